/*
 * Maps style properties between three forms: a numeric code, a dotted text key and an int32_t
 * value whose meaning depends on the property's type. One table, built on first use from reusable
 * blocks plus single entries, drives the lookups in both directions. Text read from a style goes
 * through strToCode and then textToValue; writing goes through codeToStr and valueToText. Reals
 * travel as hundredths, fonts as ids and enumerations as the numbers in the word lists. The same
 * table and lists also produce the reference text that savestylecodes writes, so a new property or
 * word appears there by being added to them.
 */
#include "styles/r_fancyStyle.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::r_fancyStyle {
namespace {

// One property. The type decides how its integer value is turned into text and back, so changing
// it changes how stored styles are read.
struct Tprop {
    int32_t code;
    std::string key;
    int32_t type;
};

// One entry of a block; the full code is the block's base plus the offset, and the full key is the
// prefix, a "." and the suffix.
struct Toffset {
    int32_t offset;
    const char* suffix;
    int32_t type;
};

// Blocks: a fixed list of offsets and key suffixes placed at a base code under a key prefix.
constexpr Toffset linePattern[] = {{0, "type", enumLineType},
                                   {1, "width", typeReal},
                                   {2, "dash", typeReal},
                                   {3, "gap", typeReal},
                                   {4, "dot", typeReal},
                                   {5, "spacing", typeReal},
                                   {6, "back extra width", typeReal},
                                   {7, "colour", typeInteger},
                                   {8, "back colour", typeInteger},
                                   {9, "dot colour", typeInteger},
                                   {10, "opacity", typeInteger},
                                   {11, "back line", typeBoolean},
                                   {12, "symbols", typeBoolean}};

// Offsets 1 to 9 are used by all the symbol properties; 10, 11, 12 and 16 are picked per symbol in
// buildTable, so an entry added here appears only where its offset is selected.
constexpr Toffset symbolBlock[] = {
    {1, "type", enumSymbolType},      {2, "size", typeReal},      {3, "spacing", typeReal},
    {4, "rotation", typeReal},        {5, "colour", typeInteger}, {6, "font", typeFont},
    {7, "transparent", typeBoolean},  {8, "bold", typeBoolean},   {9, "italic", typeBoolean},
    {10, "char", typeInteger},        {11, "align", typeInteger}, {12, "random", typeInteger},
    {16, "spacing type", typeInteger}};

// A font entry serves both text and captions, which share offsets and suffixes but may differ in
// type.
struct TfontOffset {
    int32_t offset;
    const char* suffix;
    int32_t textType; // 0: absent
    int32_t captionType;
};

// The two columns are not interchangeable: "hjustify" is a plain number for text (7211) but a word
// for captions (1211), and "hidden" exists for captions only.
constexpr TfontOffset fontBlock[] = {{1, "font", typeFont, typeFont},
                                     {2, "bold", typeBoolean, typeBoolean},
                                     {3, "italic", typeBoolean, typeBoolean},
                                     {4, "outline", typeBoolean, typeInteger},
                                     {5, "underline", typeBoolean, typeBoolean},
                                     {6, "colour", typeInteger, typeInteger},
                                     {7, "opacity", typeInteger, typeInteger},
                                     {8, "outline colour", typeInteger, typeInteger},
                                     {9, "outline width", typeReal, typeReal},
                                     {10, "height", typeReal, typeReal},
                                     {11, "hjustify", typeInteger, enumHJustify},
                                     {12, "vjustify", typeInteger, enumVJustify},
                                     {13, "percent size", typeReal, typeInteger},
                                     {14, "effect", typeInteger, typeInteger},
                                     {15, "extraspace", typeReal, typeReal},
                                     {16, "halo", typeBoolean, typeBoolean},
                                     {17, "autoheight", typeBoolean, 0},
                                     {18, "textheight", typeReal, 0},
                                     {20, "hidden", 0, typeBoolean}};

constexpr Toffset effectBlock[] = {{1, "type", enumLineEffectType}, {2, "width", typeReal},
                                   {3, "spacing", typeReal},        {4, "random width", typeReal},
                                   {5, "random spacing", typeReal}, {6, "opacity", typeInteger},
                                   {7, "colour", typeInteger}};

constexpr Toffset endBlock[] = {{1, "type", enumLineEndType}, {2, "size", typeReal}};

// Here the offset is already the complete code and the suffix the complete key, since these
// properties follow no shared block.
constexpr Toffset singles[] = {{601, "fill.type", enumFillType},
                               {602, "fill.opacity", typeInteger},
                               {603, "fill.colour", typeInteger},
                               {604, "fill.randomness", typeReal},
                               {605, "fill.dot colour", typeInteger},
                               {606, "fill.dot size", typeReal},
                               {607, "fill.dot size randomness", typeReal},
                               {608, "fill.dot space randomness", typeReal},
                               {609, "fill.dot spacing", typeReal},
                               {610, "fill.edge width", typeReal},
                               {611, "fill.edge colour", typeInteger},
                               {612, "fill.edge tint", typeInteger},
                               {613, "fill.edge opacity", typeInteger},
                               {614, "fill.edge graded", typeBoolean},
                               {615, "fill.edge out", typeBoolean},
                               {616, "fill.has second hatch", typeBoolean},
                               {617, "fill.has second symbol", typeBoolean},
                               {618, "fill.symbols spill out", typeBoolean},
                               {619, "fill.second fill", typeBoolean},
                               {620, "fill.square spacing", typeBoolean},
                               {621, "fill.symbol trim", typeInteger},
                               {622, "fill.polygon dots", typeBoolean},
                               {623, "fill.symbol mix", typeInteger},
                               {801, "line.symbol orientation", typeInteger},
                               {802, "line.max gap", typeReal},
                               {803, "line.curved", typeBoolean},
                               {804, "line.label mode", typeInteger},
                               {805, "line.label percent", typeInteger},
                               {1301, "caption.panel.type", enumPanelType},
                               {1302, "caption.panel.colour", typeInteger},
                               {1303, "caption.panel.opacity", typeInteger},
                               {1304, "caption.panel.vmargin", typeReal},
                               {1305, "caption.panel.hmargin", typeReal},
                               {1306, "caption.panel.shadow", typeReal},
                               {1307, "caption.panel.margin", typeInteger},
                               {1401, "caption.arrow.type", enumArrowType},
                               {1402, "caption.arrow.colour", typeInteger},
                               {1403, "caption.arrow.line width", typeReal},
                               {1404, "caption.arrow.size", typeReal},
                               {1405, "caption.arrow.curved", typeBoolean},
                               {1501, "caption.line justify", typeInteger},
                               {1502, "caption.location", typeInteger},
                               {1503, "caption.offset x", typeReal},
                               {1504, "caption.offset y", typeReal},
                               {1508, "caption.rotation", typeReal},
                               {20004, "size on ground", typeBoolean},
                               {20007, "style number", typeInteger},
                               {20008, "preview scale", typeInteger},
                               {20009, "rectangular preview", typeBoolean},
                               {20010, "straight preview", typeBoolean},
                               {20011, "type", enumObjectType},
                               {20012, "name", typeString},
                               {20013, "priority", typeInteger}};

// byCode holds positions in props, so props must not be reordered or have entries inserted once
// the maps are filled. codes repeats the codes in the same order, so that allCodes can hand out a
// plain array.
struct Ttable {
    std::vector<Tprop> props; // ascending by code
    std::vector<int32_t> codes;
    std::unordered_map<int32_t, std::size_t> byCode;
    std::unordered_map<std::string, int32_t> byKey;
};

// Adds the entries whose offset lies in from..to, plus those named in extra. With base 10000 and
// prefix "line", offset 1 becomes code 10001 with key "line.width".
void addBlock(std::vector<Tprop>& out, int32_t base, const std::string& prefix,
              const Toffset* block, std::size_t n, int32_t from, int32_t to,
              std::initializer_list<int32_t> extra = {}) {
    for (std::size_t i = 0; i < n; ++i) {
        const Toffset& o = block[i];
        const bool inRange = o.offset >= from && o.offset <= to;
        const bool isExtra = std::find(extra.begin(), extra.end(), o.offset) != extra.end();
        if (inRange || isExtra)
            out.push_back({base + o.offset, prefix + "." + o.suffix, o.type});
    }
}

// Collects the properties in any order, sorts them, and only then fills the lookup maps. Bases
// must be spaced so that no two properties get the same code; the byCode map would keep just the
// first of them.
Ttable buildTable() {
    Ttable t;
    auto& p = t.props;
    constexpr std::size_t nLine = std::size(linePattern);
    constexpr std::size_t nSym = std::size(symbolBlock);
    addBlock(p, 10000, "line", linePattern, nLine, 0, 12);
    addBlock(p, 2000, "fill.hatch", linePattern, nLine, 0, 10);
    addBlock(p, 3000, "fill.hatch2", linePattern, nLine, 0, 10);
    addBlock(p, 12000, "line.right", linePattern, nLine, 0, 9);
    addBlock(p, 13000, "line.left", linePattern, nLine, 0, 9);
    addBlock(p, 14000, "line.centre", linePattern, nLine, 0, 9);
    addBlock(p, 1020, "caption.panel.border", linePattern, nLine, 0, 9);
    // The border's type is handled as a plain number, not as a line type word, so its entry is
    // changed after the shared block has been placed.
    for (Tprop& e : p)
        if (e.code == 1020)
            e.type = typeInteger;
    // The upper limit and the extra list select what each symbol supports: "symbol" gets 8101 to
    // 8110 and also 8116 for "spacing type", while "fill.symbol" below gets 4112 for "random".
    addBlock(p, 8100, "symbol", symbolBlock, nSym, 1, 10, {16});
    addBlock(p, 4100, "fill.symbol", symbolBlock, nSym, 1, 10, {12});
    addBlock(p, 5100, "fill.symbol2", symbolBlock, nSym, 1, 10);
    addBlock(p, 18100, "line.symbol", symbolBlock, nSym, 1, 11, {16});
    addBlock(p, 19100, "line.symbol2", symbolBlock, nSym, 1, 11);
    addBlock(p, 1100, "caption.symbol", symbolBlock, nSym, 1, 9);
    // A type of 0 leaves the property out for that side, so "autoheight" becomes 7217 for text and
    // has no caption code.
    for (const TfontOffset& f : fontBlock) {
        if (f.textType != 0)
            p.push_back({7200 + f.offset, std::string("text.") + f.suffix, f.textType});
        if (f.captionType != 0)
            p.push_back({1200 + f.offset, std::string("caption.") + f.suffix, f.captionType});
    }
    constexpr std::size_t nEff = std::size(effectBlock);
    addBlock(p, 15900, "line.right effect", effectBlock, nEff, 1, 7);
    addBlock(p, 16900, "line.left effect", effectBlock, nEff, 1, 7);
    addBlock(p, 17900, "line.centre effect", effectBlock, nEff, 1, 7);
    addBlock(p, 11700, "line.start", endBlock, 2, 1, 2);
    addBlock(p, 12200, "line.finish", endBlock, 2, 1, 2);
    for (const Toffset& s : singles)
        p.push_back({s.offset, s.suffix, s.type});
    // Must come before the loop below, which records each entry's position in the sorted list.
    std::sort(p.begin(), p.end(), [](const Tprop& a, const Tprop& b) { return a.code < b.code; });
    for (std::size_t i = 0; i < p.size(); ++i) {
        t.codes.push_back(p[i].code);
        t.byCode.emplace(p[i].code, i);
        t.byKey.emplace(p[i].key, p[i].code);
    }
    // Version-4 style files gave the line symbol spacing this key; the line's own pattern
    // spacing (10005) keeps it on writing but never reads back.
    t.byKey["line.spacing"] = 18103;
    // A second spelling for reading only: codeToStr still gives "style number" for 20007.
    t.byKey.emplace("number", 20007);
    return t;
}

// Built once, on the first call, and never changed afterwards, so references and pointers into it
// stay valid while the program runs.
const Ttable& table() {
    static const Ttable t = buildTable();
    return t;
}

using Twords = std::vector<std::pair<int32_t, const char*>>;

// Gives the value and word pairs of an enumeration, or an empty list for a type that has none, so
// callers can loop without a test. The words are kept in lower case because lookups compare them
// with lowered text.
const Twords& wordsOf(int32_t typeId) {
    static const std::map<int32_t, Twords> lists = {
        {enumObjectType, {{1, "point"}, {2, "line"}, {6, "polygon"}, {20, "text"}}},
        {enumFillType,
         {{0, "empty"},
          {1, "solid"},
          {2, "left hatch"},
          {3, "right hatch"},
          {4, "diamond hatch"},
          {5, "vertical hatch"},
          {6, "horizontal hatch"},
          {7, "cross hatch"},
          {8, "offset horizontal hatch"},
          {9, "symbols"},
          {10, "dots"},
          {11, "bitmap"},
          {20, "deciduous"},
          {21, "conifer"},
          {22, "orchard"},
          {23, "mixed woodland"},
          {24, "pasture"},
          {25, "rocks"},
          {26, "marsh"},
          {27, "sand"}}},
        {enumLineType,
         {{19, "none"},
          {20, "solid"},
          {21, "dashed"},
          {22, "dots"},
          {23, "dot dash"},
          {24, "dot dot dash"}}},
        {enumSymbolType,
         {{1, "solid circle"},
          {2, "empty circle"},
          {3, "solid square"},
          {4, "empty square"},
          {5, "solid triangle"},
          {6, "empty triangle"},
          {7, "solid star"},
          {8, "empty star"},
          {9, "arrow"},
          {10, "narrow arrow 75%"},
          {11, "narrow arrow 50%"},
          {12, "narrow arrow 25%"},
          {13, "arrow head"},
          {14, "question mark"},
          {15, "font"},
          {16, "target"},
          {17, "diagonal cross"},
          {18, "bitmap"},
          {20, "split circle"},
          {100, "deciduous tree"},
          {101, "deciduous tree group"},
          {102, "coniferous tree"},
          {103, "coniferous tree group"},
          {104, "pasture"},
          {105, "pasture group"},
          {106, "rock"},
          {107, "rock group"},
          {108, "marsh"},
          {109, "marsh group"},
          {110, "radio tower"},
          {111, "lighthouse"},
          {112, "wind generator"},
          {113, "mound"},
          {114, "airstrip"},
          {115, "airport"},
          {116, "heliport"},
          {117, "lightship"},
          {118, "windmill"},
          {119, "battle"},
          {120, "benchmark"},
          {121, "flow arrow"},
          {122, "cross"},
          {123, "boundary post"},
          {124, "pylon"},
          {125, "flow direction"},
          {1000, "none"}}},
        {enumPanelType,
         {{0, "none"},
          {1, "panel"},
          {2, "panel and border"},
          {3, "halo"},
          {4, "circle"},
          {5, "split circle"},
          {6, "no label"}}},
        {enumLineEndType,
         {{0, "none"},
          {1, "blob"},
          {2, "ring"},
          {3, "arrow"},
          {4, "squat arrow"},
          {5, "medium arrow"},
          {6, "fine arrow"}}},
        {enumLineEffectType,
         {{0, "none"},
          {1, "zigzag"},
          {2, "diamonds"},
          {3, "zipper"},
          {4, "beads"},
          {5, "crosses"},
          {6, "diagonal crosses"},
          {7, "hedge"},
          {8, "arrow head"},
          {20, "band"},
          {21, "variable band"},
          {22, "embankment"},
          {24, "lines"},
          {25, "random lines"},
          {26, "sloped lines"},
          {27, "dots"},
          {28, "footsteps"},
          {29, "variable embankment"}}},
        {enumArrowType,
         {{1, "simple"},
          {2, "bubble"},
          {3, "arrow"},
          {4, "sharp arrow"},
          {5, "blob"},
          {6, "ring"},
          {7, "grocer"},
          {8, "none"}}},
        {enumVJustify, {{0, "top"}, {6, "centre"}, {8, "bottom"}, {24, "baseline"}}},
        {enumHJustify,
         {{0, "left"}, {2, "right"}, {6, "centre"}, {32, "stretched"}, {64, "curve"}}},
    };
    static const Twords none;
    const auto it = lists.find(typeId);
    return it == lists.end() ? none : it->second;
}

// Changes only the letters A to Z, so the result does not depend on the locale and the bytes of
// other characters pass through unchanged.
std::string lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Compares exactly, so the word must already be lowered; the caller chooses the value that stands
// for an unknown word.
int32_t lookupWord(int32_t typeId, const std::string& word, int32_t unknown) {
    for (const auto& [value, w] : wordsOf(typeId))
        if (word == w)
            return value;
    return unknown;
}

// Fonts are listed as strings because their text form is a font name, not the id held as the
// value. Enumerations give the same name that heads their section in styleCodesText, which links a
// property to its words.
std::string typeWord(int32_t type) {
    switch (type) {
    case typeString:
    case typeFont:
        return "string";
    case typeInteger:
        return "integer";
    case typeBoolean:
        return "boolean";
    case typeReal:
        return "real";
    default:
        return enumerationName(type);
    }
}

} // namespace

// The array belongs to the table, so the caller must not free it; it is sorted ascending.
const int32_t* allCodes(int32_t& count) {
    count = static_cast<int32_t>(table().codes.size());
    return table().codes.data();
}

// An unknown code gives an empty string.
std::string codeToStr(int32_t code) {
    const auto& t = table();
    const auto it = t.byCode.find(code);
    return it == t.byCode.end() ? std::string() : t.props[it->second].key;
}

// Matches case exactly and looks in the table first. The keys tested afterwards have no table
// entry, so codeToStr cannot turn their codes back into keys. A result of 0 means the key is
// unknown.
int32_t strToCode(std::string_view key) {
    const auto& t = table();
    const auto it = t.byKey.find(std::string(key));
    if (it != t.byKey.end())
        return it->second;
    if (key == "based on")
        return codeBasedOn;
    // Whatever follows "element." is accepted and gives the same code, so a caller that needs the
    // remainder must take it from the key. For a key shorter than eight characters substr just
    // returns what is there.
    if (key.substr(0, 8) == "element.")
        return codeElement;
    if (key == "count")
        return codeCount;
    if (key == "id")
        return codeId;
    if (key == "description")
        return codeDescription;
    return 0;
}

// Unknown codes count as integers, so their values are still written and read as plain numbers.
int32_t codeType(int32_t code) {
    const auto& t = table();
    const auto it = t.byCode.find(code);
    return it == t.byCode.end() ? typeInteger : t.props[it->second].type;
}

// These names serve both as type names in the property list and as section headings, so both
// places change together. Types that are no enumeration give an empty string.
std::string enumerationName(int32_t typeId) {
    switch (typeId) {
    case enumObjectType:
        return "object type enumeration";
    case enumFillType:
        return "fill type enumeration";
    case enumLineType:
        return "line type enumeration";
    case enumSymbolType:
        return "symbol type enumeration";
    case enumPanelType:
        return "panel type enumeration";
    case enumLineEndType:
        return "line-end type enumeration";
    case enumLineEffectType:
        return "line-effect type enumeration";
    case enumArrowType:
        return "arrow type enumeration";
    case enumVJustify:
        return "vertical justify type enumeration";
    case enumHJustify:
        return "horizontal justify type enumeration";
    default:
        return {};
    }
}

// Gives an empty string for a value without a word.
std::string codeToEnumerationStr(int32_t typeId, int32_t value) {
    // Symbol types above 1000 have no word and are written as digits, which EnumerationStrToCode
    // reads back: 1234 becomes "1234" and then 1234 again. 1000 itself is still the word "none".
    if (typeId == enumSymbolType && value > 1000)
        return std::to_string(value);
    for (const auto& [v, w] : wordsOf(typeId))
        if (v == value)
            return w;
    return {};
}

// Ignores the case of A to Z. An unknown word gives a default that depends on the type: solid (20)
// for lines, solid square (3) for symbols, none (8) for arrows and 0 for the others.
int32_t EnumerationStrToCode(int32_t typeId, std::string_view word) {
    const std::string w = lowered(word);
    switch (typeId) {
    case enumObjectType:
        // "symbol" is handled apart because it is not in the word list, and neither is its value
        // 17.
        return w == "symbol" ? 17 : lookupWord(typeId, w, 0);
    case enumLineType:
        return w == "symbol" ? 25 : lookupWord(typeId, w, 20);
    case enumSymbolType: {
        int32_t n = 0;
        // Digits are tried before words and accepted whatever the number, listed or not.
        if (parseInt(w, n))
            return n;
        return lookupWord(typeId, w, 3);
    }
    case enumFillType:
    case enumPanelType:
    case enumLineEndType:
    case enumLineEffectType:
        return lookupWord(typeId, w, 0);
    case enumArrowType:
        return lookupWord(typeId, w, 8);
    case enumVJustify:
    case enumHJustify: {
        // One list holds the words of both justifications.
        const int32_t v = lookupWord(enumVJustify, w, -1);
        return v >= 0 ? v : lookupWord(enumHJustify, w, 0);
    }
    case enumCaptionLocation:
        return w == "no label" ? -1 : 0;
    default:
        return 0;
    }
}

// Lists the properties with their types first, then one section per enumeration with its words.
std::string styleCodesText() {
    std::string out = "[property names]\nname=string\ntype=object type enumeration\n";
    for (const Tprop& p : table().props)
        if (p.code < 20000)
            out += p.key + "=" + typeWord(p.type) + "\n";
    out += "\n";
    for (const int32_t e :
         {enumObjectType, enumFillType, enumLineType, enumLineEndType, enumLineEffectType,
          enumArrowType, enumSymbolType, enumPanelType, enumHJustify, enumVJustify}) {
        out += "[" + enumerationName(e) + "]\n";
        // 1000 lies beyond the loop below, so its word is added separately.
        if (e == enumSymbolType)
            out += codeToEnumerationStr(e, 1000) + "\n";
        // The limit has to cover the largest listed value, at present 125 among the symbols.
        // Numbers without a word give an empty string and are skipped.
        for (int32_t v = 0; v <= 150; ++v) {
            const std::string w = codeToEnumerationStr(e, v);
            if (!w.empty())
                out += w + "\n";
        }
        out += "\n";
    }
    return out;
}

// A failed write is reported to the user and also returned as false, so the caller need not report
// it again.
bool savestylecodes(const std::string& fileName) {
    std::string error;
    if (plat::writeFileAtomic(fileName, styleCodesText(), &error))
        return true;
    plat::report(plat::ReportKind::Error, "cannot write " + fileName + ": " + error);
    return false;
}

// Succeeds only when the whole text is a number that fits 32 bits: "12" passes, while "12a", " 12"
// and an empty text fail. On failure the value is left untouched.
bool parseInt(std::string_view text, int32_t& value) {
    // from_chars does not accept a leading "+", so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return false;
    value = v;
    return true;
}

// Reads a decimal number and returns it times 100, the form in which reals are stored: " 1.25 "
// gives 125. Surrounding spaces and control characters are ignored, unlike in parseInt. Text that
// is not a number gives 0, which cannot be told apart from a real zero.
int32_t hundredths(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double d = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars also reads "inf" and "nan", so the finite test is needed as well as the check for
    // leftover text.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(d))
        return 0;
    // Rounds instead of truncating, because a product such as 0.29 * 100 can fall just below the
    // whole number. In the default rounding mode exact halves go to the even neighbour, so 0.125
    // gives 12.
    const double h = std::nearbyint(d * 100.0);
    // Keeps the cast within int32_t, where it is defined; larger numbers give 0 and are not
    // clamped.
    if (h >= 2147483647.0 || h <= -2147483648.0)
        return 0;
    return static_cast<int32_t>(h);
}

// Looked up once and kept, as it serves as the fallback in both font conversions.
int32_t arialFontId() {
    static const int32_t id = TfontMan::fontIdOf("Arial");
    return id;
}

// With a font manager, a name for which it returns id 0 falls back to Arial. Without one, the id
// comes straight from TfontMan::fontIdOf.
int32_t fontIdOfName(const std::string& name) {
    if (name == "Arial")
        return arialFontId();
    if (!fontman)
        return TfontMan::fontIdOf(name);
    const int32_t id = fontman->fontID(name);
    return id == 0 ? arialFontId() : id;
}

// Without a font manager there is nothing to look an id up in, so each id reads as "Arial".
std::string fontNameOfId(int32_t id) {
    if (id == arialFontId() || !fontman)
        return "Arial";
    return fontman->fontnameFromId(id);
}

// The type of the code selects the form: 125 is "1.25" for a real and "125" for an integer. String
// properties give an empty text, since their content cannot be held in an int32_t.
std::string valueToText(int32_t code, int32_t value) {
    const int32_t type = codeType(code);
    switch (type) {
    case typeString:
        return {};
    case typeBoolean:
        // Only 1 counts as yes; other non-zero values are written as "no".
        return value == 1 ? "yes" : "no";
    case typeReal: {
        char buf[32];
        // 32 characters are ample: the longest result, "-21474836.48", has 12.
        std::snprintf(buf, sizeof buf, "%.2f", value / 100.0);
        return buf;
    }
    case typeFont:
        return fontNameOfId(value);
    case typeInteger:
        return std::to_string(value);
    // The remaining types are enumerations, written as their word.
    default:
        return codeToEnumerationStr(type, value);
    }
}

// The counterpart of valueToText, and it does not report errors: text that cannot be read becomes
// 0 or the default of its enumeration. A caller that must tell bad input from a real 0 has to
// check the text itself.
int32_t textToValue(int32_t code, std::string_view text) {
    const int32_t type = codeType(code);
    switch (type) {
    case typeBoolean:
        // Only the exact lower-case "yes" gives 1; "Yes", "true" and "1" give 0.
        return text == "yes" ? 1 : 0;
    case typeReal:
        return hundredths(text);
    case typeFont:
        return fontIdOfName(std::string(text));
    case typeInteger: {
        int32_t v = 0;
        return parseInt(text, v) ? v : 0;
    }
    case typeString:
        return 0;
    default:
        return EnumerationStrToCode(type, text);
    }
}

} // namespace qv::r_fancyStyle
