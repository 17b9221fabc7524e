/*
 * Turns the text of style records into numbers, flags and colours, builds the listing rows for
 * them, and blends values between two states. Parsing and number formatting are delegated to Tos
 * and the style manager, so the record code shares one set of conventions.
 */
#include "styles/legacy/r_styleValues_p.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"

#include <cmath>

namespace qv::r_style::values {

double real(std::string_view text) {
    return Tos::StrToDoubleUK(text);
}

int32_t integer(std::string_view text) {
    return Tos::StrToInt(text);
}

bool yes(std::string_view text) {
    return Tos::StrAsBool(text);
}

void colour(std::string_view text, TColor& colour, int32_t& tint) {
    TstyleMan::ensure().colourFromName(text, colour, tint);
}

// On false both outputs keep their old contents.
bool splitKey(std::string_view key, std::string& first, std::string& rest) {
    const std::size_t dot = key.find('.');
    if (dot == std::string_view::npos)
        return false;
    first = Tos::Trim(key.substr(0, dot));
    rest = Tos::Trim(key.substr(dot + 1));
    return true;
}

// The "." test stops partial matches: with head "line", "line.width" gives "width" but
// "lines.width" fails. The rest is not trimmed, unlike in splitKey.
bool under(std::string_view key, std::string_view head, std::string& rest) {
    if (key.size() <= head.size() || key.substr(0, head.size()) != head || key[head.size()] != '.')
        return false;
    rest = std::string(key.substr(head.size() + 1));
    return true;
}

std::string number(double value) {
    return os ? os->DoubleToString(6, value) : Tos::DoubleToStringUK(6, value);
}

std::string choices(std::string_view def, std::initializer_list<std::string> words) {
    std::string out(def);
    out += " (";
    bool first = true;
    for (const std::string& w : words) {
        if (!first)
            out += ", ";
        out += w;
        first = false;
    }
    return out + ")";
}

void row(plat::TStringList& list, std::string_view parent, std::string_view key,
         std::string_view text, int32_t id) {
    std::string line;
    if (!parent.empty()) {
        line = parent;
        line += '.';
    }
    line += key;
    line += '=';
    line += text;
    Tos::addListID(list, std::move(line), id);
}

// With v = 10 and t = 20, p = 50 gives 15 and p = 150 overshoots to 25.
double slide(double v, double t, double p) {
    return v + (t - v) * p / 100;
}

TColor slideColour(TColor c, double t, double p) {
    // A target beyond the 32-bit range is no colour value.
    const double r = std::nearbyint(t);
    // The range is tested before the cast because converting an out-of-range double is undefined.
    // A NaN fails both comparisons and also becomes -1.
    const TColor target = r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<TColor>(r) : -1;
    return r_colour::FadeColour(c, target, p);
}

} // namespace qv::r_style::values
