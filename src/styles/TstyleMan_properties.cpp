// Style property keys of the older style model: the value type of a key, the built-in default of
// every key, and the layers of a style definition that are searched for a value.

#include "styles/TstyleMan.h"

#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "styles/legacy/Tstyledef.h"

#include <initializer_list>
#include <utility>

namespace qv {

namespace {

using Tdefaults = std::initializer_list<std::pair<std::string_view, std::string>>;

std::string pick(std::string_view key, Tdefaults table) {
    for (const auto& [k, v] : table)
        if (k == key)
            return v;
    return {};
}

bool isAny(std::string_view key, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (key == w)
            return true;
    return false;
}

bool hasDot(std::string_view key) {
    return key.find('.') != std::string_view::npos;
}

// The first dotted component of `rest` (all of it when there is no dot); `rest` keeps what
// follows the dot.
std::string_view takeFirst(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view first = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return first;
}

std::string sixDecimals(double v) {
    return Tos::DoubleToStrUK(6, v);
}

// The value of the first line whose key (the text before its first "=") is `key`, in any case.
bool findLine(const plat::TStringList& lines, std::string_view key, std::string& value) {
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos &&
            plat::sameTextAscii(std::string_view(line).substr(0, eq), key)) {
            value = line.substr(eq + 1);
            return true;
        }
    }
    return false;
}

} // namespace

int32_t TstyleMan::PropertyType(std::string_view key) {
    std::string_view last = key;
    while (hasDot(last))
        takeFirst(last);
    auto contains = [last](std::initializer_list<std::string_view> parts) {
        for (std::string_view p : parts)
            if (last.find(p) != std::string_view::npos)
                return true;
        return false;
    };
    auto is = [last](std::initializer_list<std::string_view> words) { return isAny(last, words); };
    // Later rules override earlier ones.
    int32_t type = 6;
    if (contains({"colour"}))
        type = 51;
    if (contains({"type"}))
        type = 1;
    if (contains({"attribute"}))
        type = 1;
    if (is({"description", "caption", "location", "hjustify", "vjustify", "chart", "effect"}))
        type = 1;
    if (contains({"back line", "has second symbol", "size on ground", "show in legend"}))
        type = 5;
    if (is({"priority"}))
        type = 3;
    if (is({"style number"}))
        type = 6;
    if (contains({"edge graded", "edge out", "has second"}))
        type = 5;
    if (is({"curved"}))
        type = 5;
    if (contains({"spill"}))
        type = 5;
    if (is({"rectangular preview", "straight preview"}))
        type = 5;
    if (is({"arrow", "arrow path"}))
        type = 1;
    if (is({"bold", "italic", "underline", "outline"}))
        type = 5;
    if (is({"filename", "second fill", "font", "char"}))
        type = 1;
    if (contains({"opacity"}))
        type = 3;
    if (contains({"start", "finish", "orientation"}))
        type = 1;
    if (is({"transparent"}))
        type = 5;
    return type;
}

std::string TstyleMan::symbolDefault(std::string_view prop) const {
    if (hasDot(prop))
        return {};
    return pick(prop, {{"type", "solid circle"},
                       {"colour", "black:100"},
                       {"size", sixDecimals(defSymbolSize)},
                       {"rotation", "0"},
                       {"spacing", "5"}});
}

std::string TstyleMan::fontDefault(int32_t obType, std::string_view prop) const {
    if (isAny(prop, {"bold", "italic", "outline", "underline"}))
        return "no";
    if (isAny(prop, {"colour", "outline colour"}))
        return "black:100";
    if (isAny(prop, {"hjustify", "vjustify"}))
        return "centre";
    if (isAny(prop, {"offset x", "arrow x", "arrow y"}))
        return "0";
    return pick(prop, {{"font", defFontName},
                       {"opacity", "100"},
                       {"outline width", "3"},
                       {"height", sixDecimals(defFontSize)},
                       {"location", "horizontal label"},
                       {"offset y", obType == 1 ? "-8" : "0"},
                       {"line justify", "50"},
                       {"arrow", "none"},
                       {"arrow path", "curved line"},
                       {"tip size", "5"},
                       {"effect", "none"}});
}

std::string TstyleMan::lineDefault(std::string_view rest, std::string_view lineType) const {
    std::string result;
    if (!hasDot(rest)) {
        if (isAny(rest, {"colour", "dot colour", "back colour"}))
            result = "black:100";
        else if (isAny(rest, {"back line", "has second symbol", "curved"}))
            result = "no";
        else
            result = pick(rest, {{"type", std::string(lineType)},
                                 {"width", sixDecimals(defLineWidth)},
                                 {"dot", sixDecimals(defLineDot)},
                                 {"gap", sixDecimals(defLineGap)},
                                 {"dash", sixDecimals(defLineDash)},
                                 {"spacing", "3"},
                                 {"back extra width", "0"},
                                 {"symbol orientation", "upright"}});
    }
    const std::string_view part = takeFirst(rest);
    if (isAny(part, {"right", "left", "centre"}))
        return lineDefault(rest, "none");
    if (part == "effect") {
        if (isAny(rest, {"random width", "random spacing"}))
            return sixDecimals(0);
        return pick(rest,
                    {{"type", "none"}, {"width", sixDecimals(6)}, {"spacing", sixDecimals(10)}});
    }
    if (isAny(part, {"symbol", "symbol2"}))
        return symbolDefault(rest);
    if (isAny(part, {"start", "finish"}))
        return rest == "type" ? "none" : "";
    return result;
}

std::string TstyleMan::defProp(int32_t obType, std::string_view prop) const {
    if (!hasDot(prop)) {
        if (prop == "rectangular preview")
            return obType == 2 ? "no" : obType == 6 ? "yes" : "";
        return pick(prop, {{"based on", "none"},
                           {"type", "polygon"},
                           {"size on ground", "no"},
                           {"show in legend", "yes"},
                           {"priority", "0"},
                           {"style number", "0"},
                           {"preview scale", "10000"}});
    }
    std::string_view rest = prop;
    const std::string_view group = takeFirst(rest);
    if (group == "fill") {
        if (hasDot(rest)) {
            const std::string_view part = takeFirst(rest);
            if (isAny(part, {"hatch", "hatch2"}))
                return lineDefault(rest, "solid");
            if (isAny(part, {"symbol", "symbol2"}))
                return symbolDefault(rest);
            return {};
        }
        if (isAny(rest,
                  {"randomness", "dot size randomness", "dot space randomness", "edge width"}))
            return "0";
        if (isAny(rest, {"edge graded", "edge out", "symbols spill out", "has second hatch",
                         "has second symbol"}))
            return "no";
        return pick(rest, {{"type", "solid"},
                           {"colour", std::to_string(defaultColour)},
                           {"opacity", std::to_string(defOpacity)},
                           {"dot size", "0.3"},
                           {"dot colour", "black:100"},
                           {"dot spacing", "1"},
                           {"edge colour", "green:100"},
                           {"edge opacity", "10"}});
    }
    if (group == "line")
        return lineDefault(rest, "solid");
    if (group == "symbol")
        return symbolDefault(rest);
    if (group == "text")
        return fontDefault(obType, rest);
    if (group == "caption") {
        if (!hasDot(rest))
            return fontDefault(obType, rest);
        if (takeFirst(rest) != "panel")
            return {};
        if (!hasDot(rest))
            return pick(rest, {{"colour", "white"},
                               {"opacity", "100"},
                               {"vmargin", "0.8"},
                               {"hmargin", "1.5"},
                               {"type", "rectangular panel"}});
        if (takeFirst(rest) != "border")
            return {};
        return lineDefault(rest, "solid");
    }
    return {};
}

std::string TstyleMan::defProp(int32_t obType, std::string_view prop,
                               const plat::TStringList* basedOn) const {
    std::string value;
    if (basedOn && findLine(*basedOn, prop, value))
        return value;
    return defProp(obType, prop);
}

std::string TstyleMan::defProp(std::string_view prop) const {
    return defProp(6, prop);
}

int32_t TstyleMan::defPropI(std::string_view prop) const {
    return Tos::StrToInt(defProp(prop));
}

double TstyleMan::defPropD(std::string_view prop) const {
    return Tos::StrToDoubleUK(defProp(prop));
}

std::string TstyleMan::getProperty(const r_style::Tstyledef& def, std::string_view prop) const {
    std::string value;
    if (findLine(def.modifiers, prop, value) || findLine(def.thisdef, prop, value) ||
        findLine(def.basedondef, prop, value))
        return value;
    return defProp(6, prop);
}

} // namespace qv
