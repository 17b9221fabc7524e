/*
 * Turns key=value lines into the fields and drawing records of one style. Each key goes through
 * setProperty, which first records it in the lists being kept, then raises onChanged, and only
 * then changes a field or passes the rest of the key to the record its prefix names. The lists and
 * the applied values are thus two separate states: revert touches only the lists, getResolved
 * reads only the lists and the type, and slideProperty goes straight to the records. refresh
 * brings the two together again by having the owning set refill the whole definition.
 */
#include "styles/legacy/Tstyledef.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFancyLineData.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

namespace {

// The key of a key=value line: what stands before its first "=".
std::string_view keyOf(std::string_view line) {
    // Without an "=" find gives npos, so the whole line counts as the key.
    return line.substr(0, line.find('='));
}

// Compares keys exactly, so letter case and stray blanks count; the first match wins and -1 means
// none.
int indexOfKey(const plat::TStringList& list, std::string_view key) {
    for (int i = 0; i < list.count(); ++i)
        if (keyOf(list[i]) == key)
            return i;
    return -1;
}

// The style's own keys that hold texts (or a yes/no) although their key type says number.
bool isTextKey(std::string_view key) {
    return key == "name" || key == "category" || key == "based on" || key == "hidden";
}

// Both ends trimmed and one pair of surrounding double quotes taken off.
std::string unquoted(std::string_view text) {
    std::string t = Tos::Trim(text);
    // The size test keeps a lone quote character from being taken for a pair; a value of just two
    // quotes becomes empty. Blanks inside the quotes survive, because trimming came first.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return t;
}

} // namespace

Tstyledef::Tstyledef() {
    TstyleMan::ensure();
    clear();
}

// The records and lists go with the members: clearing would ask for the manager, which may be
// the one being freed.
Tstyledef::~Tstyledef() = default;

// The need methods return the existing record or make it. The reference holds only until clear
// frees the record.
TcaptionData& Tstyledef::needCaption() {
    if (!cap)
        cap = std::make_unique<TcaptionData>(this);
    return *cap;
}

TFillData& Tstyledef::needFill() {
    if (!Fill)
        Fill = std::make_unique<TFillData>(this);
    return *Fill;
}

TFancyLineData& Tstyledef::needLine() {
    if (!Line)
        Line = std::make_unique<TFancyLineData>(this);
    return *Line;
}

TSymbolData& Tstyledef::needSymbol() {
    if (!Symbol)
        Symbol = std::make_unique<TSymbolData>(this);
    return *Symbol;
}

TFontData& Tstyledef::needText() {
    if (!Text)
        Text = std::make_unique<TFontData>(this);
    return *Text;
}

// Empties the modifiers too, so a caller that wants to lay them over the style again has to copy
// them first, as refresh does.
void Tstyledef::clear() {
    Fill.reset();
    Line.reset();
    Symbol.reset();
    Text.reset();
    cap.reset();
    obType = 6;
    caption = TstyleMan::ensure().defLegendCaption;
    description.clear();
    name.clear();
    category.clear();
    basedon.clear();
    previewscale = 10000;
    sizeOnTheGround = false;
    showInLegend = true;
    hidden = false;
    priority = 0;
    styleNum = 0;
    thisdef.clear();
    basedondef.clear();
    modifiers.clear();
    resList.clear();
    rectangularPreview = true;
    straightPreview = false;
}

// Only the recorded line goes; the field or record keeps the value it has until the definition is
// resolved again.
void Tstyledef::revert(std::string_view key) {
    if (storeValues)
        if (const int i = indexOfKey(thisdef, key); i >= 0)
            thisdef.remove(i);
    if (storeModifiedValues)
        if (const int i = indexOfKey(modifiers, key); i >= 0)
            modifiers.remove(i);
}

// Keeps at most one line per key. The old line goes first, so a value equal to the default leaves
// no line at all, and a changed key moves to the end of the list.
void Tstyledef::store(plat::TStringList& list, std::string_view key, std::string_view value) const {
    const std::string def = TstyleMan::ensure().defProp(obType, key, &basedondef);
    if (const int i = indexOfKey(list, key); i >= 0)
        list.remove(i);
    if (value != def)
        list.add(std::string(key) + "=" + std::string(value));
}

// Records, announces and applies one change, in that order. The key "preview" is dropped before
// any of this.
void Tstyledef::setProperty(std::string_view key, std::string_view value) {
    if (key == "preview")
        return;
    // Declared outside the block because value may become a view of it and is still read when the
    // key is applied.
    std::string normalised;
    if (storeValues || storeModifiedValues) {
        // Numbers are kept in one form, so that a value equal to its default is seen to be. The
        // key types name the style's own texts and its hidden flag numbers too; written as
        // numbers they would lose the name, the category, the uid of the parent style and the
        // flag, so those are kept as they stand.
        if (TstyleMan::PropertyType(key) == 6 && !isTextKey(key)) {
            normalised = Tos::DoubleToStrUK(6, real(value));
            value = normalised;
        }
        if (storeValues)
            store(thisdef, key, value);
        if (storeModifiedValues)
            store(modifiers, key, value);
    }
    // When the handler runs, the lists already hold the new value while the fields and records
    // still hold the old one.
    if (onChanged.assigned()) {
        modifiedKey = std::string(key);
        onChanged(this);
    }
    // The parent style is only recorded and announced here; neither basedon nor any record
    // changes.
    if (key == "based on")
        return;
    std::string prefix;
    std::string rest;
    if (!splitKey(key, prefix, rest)) {
        if (key == "type") {
            // While changes are being kept, store looks up defaults by obType, so a type line has
            // to come before the keys whose defaults depend on it.
            obType = TstyleMan::ObjectCode(value);
            if (obType == 1)
                needSymbol();
        } else if (key == "caption") {
            caption = std::string(value);
        } else if (key == "description") {
            description = std::string(value);
            // A value is a single line, so "|" stands for a line break: "a|b" becomes a, a
            // carriage return, b. The kept lists still hold the "|".
            for (char& c : description)
                if (c == '|')
                    c = '\r';
        } else if (key == "hidden") {
            hidden = yes(value);
        } else if (key == "size on ground") {
            sizeOnTheGround = yes(value);
        } else if (key == "show in legend") {
            showInLegend = yes(value);
        } else if (key == "category") {
            category = std::string(value);
        } else if (key == "priority") {
            priority = integer(value);
        } else if (key == "style number") {
            double v = 0;
            // A text that is no number leaves styleNum as it was.
            if (Tos::StrToDoubleUK(value, v))
                styleNum = v;
        } else if (key == "preview scale") {
            previewscale = real(value);
        } else if (key == "rectangular preview") {
            // This sets both flags, so a "straight preview" line counts only if it comes later:
            // "straight preview=no" followed by "rectangular preview=yes" ends with both true.
            rectangularPreview = yes(value);
            straightPreview = rectangularPreview;
        } else if (key == "straight preview") {
            straightPreview = yes(value);
        }
        return;
    }
    if (prefix == "fill") {
        needFill().setProperty(rest, value);
        // The record has to take the key first, because the lookup below reads secondfill from it.
        // The definition for the second fill is made once and then filled again on each change.
        if (rest == "second fill") {
            if (!Fill->secondSD)
                Fill->secondSD = std::make_unique<Tstyledef>();
            // A second fill that leads back to a style being resolved is left unresolved.
            TstyleMan::ensure().getStyle(ssr, Fill->secondfill, 6, *Fill->secondSD);
        }
    } else if (prefix == "line") {
        needLine().setProperty(rest, value);
    } else if (prefix == "symbol") {
        needSymbol().setProperty(rest, value);
    } else if (prefix == "caption") {
        needCaption().setProperty(rest, value);
    } else if (prefix == "text") {
        needText().setProperty(rest, value);
    }
}

// Splits at the first "=", so a value may contain more of them: name="x=y" sets name to x=y. A
// line without "=" sets its key to an empty value.
void Tstyledef::setProperties(const plat::TStringList& lines) {
    for (int i = 0; i < lines.count(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t eq = line.find('=');
        const std::string key = unquoted(line.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string() : unquoted(line.substr(eq + 1));
        setProperty(key, value);
    }
}

void Tstyledef::setProperties(std::string_view text) {
    plat::TStringList lines;
    lines.setText(text);
    setProperties(lines);
}

// Creates all five records as a side effect, since each lists its own keys.
void Tstyledef::properties(plat::TStringList& list) {
    const TstyleMan& man = TstyleMan::ensure();
    const std::pair<const char*, std::string> rows[] = {
        {"type", "polygon (polygon, line, point, text)"},
        {"caption", man.defLegendCaption},
        {"description", ""},
        {"size on ground", "no (yes, no)"},
        {"show in legend", "yes (yes, no)"},
        {"priority", "0"},
        {"style number", "0"},
        {"preview scale", "10000"},
        {"rectangular preview", "yes (yes, no)"},
        {"straight preview", "no (yes, no)"},
    };
    // Raised before each use, so the ids run from 120001 for "type" to 120010 for "straight
    // preview".
    int32_t id = 120000;
    for (const auto& [key, text] : rows)
        row(list, "", key, text, ++id);
    needFill().properties("fill", list, 100000);
    needLine().properties("line", list, 100000);
    needSymbol().properties("symbol", list, 100000);
    needCaption().properties("caption", list, 100000);
    needText().properties("text", list, 100000);
}

// Changes a record without recording a line or raising onChanged here; keys without a record's
// prefix are ignored.
void Tstyledef::slideProperty(std::string_view key, double value, double percent) {
    std::string prefix;
    std::string rest;
    if (!splitKey(key, prefix, rest))
        return;
    if (prefix == "fill")
        needFill().slideProperty(rest, value, percent);
    else if (prefix == "line")
        needLine().slideProperty(rest, value, percent);
    else if (prefix == "symbol")
        needSymbol().slideProperty(rest, value, percent);
    else if (prefix == "caption")
        needCaption().slideProperty(rest, value, percent);
    else if (prefix == "text")
        needText().slideProperty(rest, value, percent);
}

// Earlier layers win: with "line.width=2" in modifiers and "line.width=1" in thisdef, only the
// first gets in. A type line in the two lower layers is always dropped, as the type is already
// there. Each call rebuilds the same list, so a reference from an earlier call shows the new
// contents.
plat::TStringList& Tstyledef::getResolved() {
    resList.clear();
    resList.add("type=" + TstyleMan::ObjectName(obType));
    for (int i = 0; i < modifiers.count(); ++i)
        resList.add(modifiers[i]);
    for (const plat::TStringList* layer : {&thisdef, &basedondef})
        for (int i = 0; i < layer->count(); ++i)
            if (indexOfKey(resList, keyOf((*layer)[i])) < 0)
                resList.add((*layer)[i]);
    return resList;
}

void Tstyledef::refresh() {
    if (!ssr) {
        r_base::yo("Tstyledef.refresh needs styles");
        return;
    }
    // The handler and both store flags are off while the set refills the definition; otherwise
    // each line read back would be announced and recorded as a new change.
    const plat::TNotifyEvent keepChanged = onChanged;
    const bool keepStore = storeValues;
    const bool keepModified = storeModifiedValues;
    onChanged.clear();
    storeValues = false;
    storeModifiedValues = false;
    // The set clears the definition: the modifier lines go over as a copy.
    plat::TStringList mods;
    for (int i = 0; i < modifiers.count(); ++i)
        mods.add(modifiers[i]);
    // Copied for the same reason: clearing empties name, which is still needed for the lookup.
    const std::string ownName = name;
    ssr->getStyleDef(*this, obType, &mods, ownName);
    storeValues = keepStore;
    storeModifiedValues = keepModified;
    onChanged = keepChanged;
}

} // namespace qv::r_style
