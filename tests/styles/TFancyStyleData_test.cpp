/*
 * Checks how numbered property codes reach the fields of a style and how the style is cleared and
 * loaded. A snapshot flattens the whole style into a map from field path to text, so two snapshots
 * around one setProperty call show each listed field that it changed. The expected table gives the
 * path and default of each code, and its paths must be spelled as the snapshot writes them. The
 * later tests cover value limits, fading of the fill colour, which records clear() resets, and the
 * two ways of loading a list of code and value pairs. The tests share a fixture that makes the
 * global font list before each one and puts the global fill opacity back to 100 after it.
 */
#include "styles/TFancyStyleData.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "foundation/r_colour.h"
#include "styles/r_fancyStyle.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qv::TFancyStyleData_test {
namespace {

using Tsnap = std::map<std::string, std::string>;

// Uses the stream's default format, so a double is written with six significant digits and a
// smaller change would not show: 2 and 2.0000001 give the same text. The changes made in the
// tests, such as 0.2 to 0.57, are well above that.
template <class T> std::string str(const T& v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Needs `out`, `prefix` and `r` in the scope where it is used. The key takes the field's own
// spelling, so F(width) with the prefix "line.base" writes "line.base.width".
#define F(name) out[prefix + "." #name] = str(r.name)

// The fields are listed by hand, so a new one goes unnoticed until it is added here. The `changed`
// mark is left out: a pair sets it along with its field, and it would show up as a second
// difference.
void snapLine(Tsnap& out, const std::string& prefix, const TLineData& r) {
    F(linetype), F(width), F(dash), F(gap), F(dot), F(spacing), F(backextrawidth), F(colour);
    F(backcolour), F(dotcolour), F(opacity), F(withBackLine), F(withSymbols), F(tint);
    F(dottint), F(backtint), F(autocolour), F(fdefault);
}
// `symbolElements` is not listed, being a pointer rather than a value; the value rules test checks
// it by itself.
void snapSymbol(Tsnap& out, const std::string& prefix, const TSymbolData& r) {
    F(symbolType), F(size), F(spacing), F(rotation), F(colour), F(fontname), F(transparent);
    F(bold), F(italic), F(ch), F(alignment), F(randomness), F(customID), F(insertionx);
    F(insertiony), F(spacingType), F(tint), F(fdefault);
}
// `font` holds the font's name while the code's value is a font id, so setting a font code shows
// here as a change of name.
void snapFont(Tsnap& out, const std::string& prefix, const TFontData& r) {
    F(font), F(bold), F(italic), F(outline), F(underline), F(colour), F(opacity);
    F(outlinecolour), F(outlinewidth), F(height), F(hJustify), F(vjustify), F(percentSize);
    F(effect), F(extraspace), F(halo), F(autoHeight), F(textHeight), F(hidden), F(tint);
    F(outlinetint);
}
// Used for the right, left and centre effects, which differ only in their prefix.
void snapEffect(Tsnap& out, const std::string& prefix, const TeffectData& r) {
    F(effectType), F(width), F(spacing), F(randomwidth), F(randomspacing), F(opacity), F(colour);
}
void snapEnd(Tsnap& out, const std::string& prefix, const TlineEndData& r) {
    F(endType), F(size);
}

// Every field of the tree by its path, so that a change anywhere shows.
Tsnap snapshot(const TFancyStyleData& d) {
    Tsnap out;
    // These two belong to the style itself and not to one of its records, so their paths have no
    // prefix.
    out["fmetres"] = str(d.fmetres);
    out["uid"] = str(d.uid);
    {
        // Each record has a block of its own, so that `r` and `prefix` can be declared anew for F.
        const TFillData& r = d.fillD;
        const std::string prefix = "fill";
        F(filltype), F(opacity), F(colour), F(randomness), F(dotcolour), F(dotsize);
        F(dotsizerandomness), F(dotspacerandomness), F(dotspacing), F(edgewidth), F(edgecolour);
        F(edgetint), F(edgeopacity), F(edgegraded), F(edgeout), F(hassecondhatch);
        F(hassecondsymbol), F(symbolsspillout), F(squarespacing), F(symbolTrim), F(polygonDots);
        F(symbolMix), F(secondfill), F(tint), F(dottint);
        snapLine(out, "fill.hatch", r.hatch);
        snapLine(out, "fill.hatch2", r.hatch2);
        snapSymbol(out, "fill.symbol", r.symbol);
        snapSymbol(out, "fill.symbol2", r.symbol2);
    }
    {
        // The nested records go through the helpers with their full path as the prefix. Each needs
        // a different one, or a later record would overwrite the entries of an earlier one in the
        // map.
        const TFancyLineData& r = d.lineD;
        const std::string prefix = "line";
        F(symbolOrientation), F(maxgap), F(curved);
        snapEnd(out, "line.startEnd", r.startEnd);
        snapEnd(out, "line.finishEnd", r.finishEnd);
        snapLine(out, "line.base", r.base);
        snapLine(out, "line.right", r.right);
        snapLine(out, "line.left", r.left);
        snapLine(out, "line.centre", r.centre);
        snapEffect(out, "line.righteffect", r.righteffect);
        snapEffect(out, "line.lefteffect", r.lefteffect);
        snapEffect(out, "line.centreeffect", r.centreeffect);
        snapSymbol(out, "line.symbol", r.symbol);
        snapSymbol(out, "line.symbol2", r.symbol2);
    }
    snapSymbol(out, "symbol", d.symbolD);
    snapFont(out, "text", d.textD);
    {
        const TcaptionData& r = d.captionD;
        const std::string prefix = "caption";
        F(lineJustify), F(location), F(labeloffsetX), F(labelOffsetY), F(rotation);
        snapFont(out, "caption.font", r.font);
        snapSymbol(out, "caption.symbol", r.symbol);
        {
            // F reads from `r`, which is the caption here, so the arrow's keys are written out by
            // hand. They must match the paths in the expected table letter for letter.
            const TarrowData& a = r.arrow;
            out["caption.arrow.tipType"] = str(a.tipType);
            out["caption.arrow.colour"] = str(a.colour);
            out["caption.arrow.linewidth"] = str(a.linewidth);
            out["caption.arrow.size"] = str(a.size);
            out["caption.arrow.curved"] = str(a.curved);
        }
        {
            // Written by hand like the arrow, except for the border line, which has all the fields
            // of a line record and goes through snapLine.
            const TpanelData& p = r.panel;
            out["caption.panel.backType"] = str(p.backType);
            out["caption.panel.colour"] = str(p.colour);
            out["caption.panel.opacity"] = str(p.opacity);
            out["caption.panel.vmargin"] = str(p.vmargin);
            out["caption.panel.hmargin"] = str(p.hmargin);
            out["caption.panel.shadow"] = str(p.shadow);
            out["caption.panel.backMargin"] = str(p.backMargin);
            out["caption.panel.tint"] = str(p.tint);
            snapLine(out, "caption.panel.linedata", p.linedata);
        }
    }
    return out;
}
#undef F

// The expected routing and defaults, written out from the record tables: one row per code with
// the field it sets (empty: none) and its default.
struct Texpect {
    int32_t code;
    std::string field;
    // The default as the pair carries it, a whole number: 20 for a line width stands for 0.2 in
    // the record.
    int32_t def;
};

// Builds most rows as a base code plus an offset, since records of the same kind number their
// fields alike. Codes that follow no such pattern are listed one by one at the end.
std::vector<Texpect> expectedTable() {
    // The id is asked for at run time instead of being written as a number; the fixture has made
    // the font list by then.
    const int32_t arial = r_fancyStyle::arialFontId();
    std::vector<Texpect> rows;
    // The position in this array is the offset from a record's base code, and the defaults below
    // run parallel to it. Offset 1 of base 10000 is therefore code 10001, "line.base.width", with
    // default 20.
    const char* lineFields[] = {"linetype",   "width",     "dash",           "gap",
                                "dot",        "spacing",   "backextrawidth", "colour",
                                "backcolour", "dotcolour", "opacity",        "withBackLine",
                                "withSymbols"};
    const int32_t lineDefaults[] = {0, 20, 200, 100, 50, 300, 0, 0, 0, -1, 100, 0, 0};
    // `last` is the highest offset that a record has, itself included: 9 for line.right means the
    // codes 12000 to 12009. `type` is the default line type, the one default that differs from
    // record to record.
    const struct {
        int32_t base;
        const char* path;
        int32_t last;
        int32_t type;
    } lines[] = {{10000, "line.base", 12, 20},
                 {2000, "fill.hatch", 10, 20},
                 {3000, "fill.hatch2", 10, 19},
                 {12000, "line.right", 9, 19},
                 {13000, "line.left", 9, 19},
                 {14000, "line.centre", 9, 19},
                 {1020, "caption.panel.linedata", 9, 20}};
    for (const auto& l : lines)
        for (int32_t o = 0; o <= l.last; ++o)
            rows.push_back({l.base + o, std::string(l.path) + "." + lineFields[o],
                            o == 0 ? l.type : lineDefaults[o]});

    // Keyed by offset because the numbers have a gap: 13 to 15 are not used.
    const std::map<int32_t, std::pair<const char*, int32_t>> symbolFields = {
        {1, {"symbolType", 0}},  {2, {"size", 400}},     {3, {"spacing", 500}},
        {4, {"rotation", 0}},    {5, {"colour", 0}},     {6, {"fontname", arial}},
        {7, {"transparent", 1}}, {8, {"bold", 0}},       {9, {"italic", 0}},
        {10, {"ch", 32}},        {11, {"alignment", 0}}, {12, {"randomness", 0}},
        {16, {"spacingType", 0}}};
    // Symbol records do not all take the same codes, so each lists its own offsets: 11, the
    // alignment, is there only for the two line symbols, and 12, the randomness, only for the
    // first fill symbol. The last column is the default symbol type.
    const struct {
        int32_t base;
        const char* path;
        std::vector<int32_t> offsets;
        int32_t type;
    } symbols[] = {{8100, "symbol", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16}, 1},
                   {4100, "fill.symbol", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}, 1},
                   {5100, "fill.symbol2", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1000},
                   {18100, "line.symbol", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16}, 1000},
                   {19100, "line.symbol2", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1000},
                   {1100, "caption.symbol", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1000}};
    for (const auto& s : symbols)
        for (const int32_t o : s.offsets) {
            // at() throws for an offset that has no field, so a wrong entry in the lists above
            // stops the test instead of adding a row without a name.
            const auto& [name, def] = symbolFields.at(o);
            // Offset 1 is the symbol type and takes the record's own default, so code 5101 expects
            // 1000 while 8101 expects 1. The other offsets use the shared default.
            rows.push_back({s.base + o, std::string(s.path) + "." + name, o == 1 ? s.type : def});
        }

    const std::map<int32_t, std::pair<const char*, int32_t>> fontFields = {
        {1, {"font", arial}},       {2, {"bold", 0}},          {3, {"italic", 0}},
        {4, {"outline", 0}},        {5, {"underline", 0}},     {6, {"colour", 0}},
        {7, {"opacity", 100}},      {8, {"outlinecolour", 0}}, {9, {"outlinewidth", 300}},
        {10, {"height", 200}},      {11, {"hJustify", 6}},     {12, {"vjustify", 6}},
        {13, {"percentSize", 100}}, {14, {"effect", 0}},       {15, {"extraspace", 0}},
        {16, {"halo", 0}},          {17, {"autoHeight", 1}},   {18, {"textHeight", 500}},
        {20, {"hidden", 0}}};
    // The text record has the offsets 1 to 18, which include the automatic height and the text
    // height.
    for (int32_t o = 1; o <= 18; ++o)
        rows.push_back(
            {7200 + o, std::string("text.") + fontFields.at(o).first, fontFields.at(o).second});
    // The caption font stops at 16 and adds 20, the hidden flag; the offsets 17 and 18 are left to
    // the text record.
    for (const int32_t o : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20})
        rows.push_back({1200 + o, std::string("caption.font.") + fontFields.at(o).first,
                        fontFields.at(o).second});

    // The empty first entry keeps the position equal to the offset, as the codes start at base +
    // 1: 15901 is the effect type of the right effect.
    const char* effectFields[] = {
        "", "effectType", "width", "spacing", "randomwidth", "randomspacing", "opacity", "colour"};
    const int32_t effectDefaults[] = {0, 0, 600, 1000, 0, 0, 100, 0};
    for (const auto& [base, path] :
         {std::pair{15900, "line.righteffect"}, std::pair{16900, "line.lefteffect"},
          std::pair{17900, "line.centreeffect"}})
        for (int32_t o = 1; o <= 7; ++o)
            rows.push_back(
                {base + o, std::string(path) + "." + effectFields[o], effectDefaults[o]});
    // The four codes of the line ends. The finish end's 12201 and 12202 lie in the same thousand
    // as line.right but clear of its 12000 to 12009.
    rows.push_back({11701, "line.startEnd.endType", 0});
    rows.push_back({11702, "line.startEnd.size", 300});
    rows.push_back({12201, "line.finishEnd.endType", 0});
    rows.push_back({12202, "line.finishEnd.size", 300});

    // An empty field marks a code that is in the table and has a default, but must change nothing
    // in the snapshot when it is set.
    const std::vector<Texpect> singles = {
        {601, "fill.filltype", 1},
        {602, "fill.opacity", 60},
        {603, "fill.colour", 14483455},
        {604, "fill.randomness", 0},
        {605, "fill.dotcolour", 0},
        {606, "fill.dotsize", 30},
        {607, "fill.dotsizerandomness", 0},
        {608, "fill.dotspacerandomness", 0},
        {609, "fill.dotspacing", 100},
        {610, "fill.edgewidth", 0},
        {611, "fill.edgecolour", 180},
        {612, "fill.edgetint", 100},
        {613, "fill.edgeopacity", 50},
        {614, "fill.edgegraded", 0},
        {615, "fill.edgeout", 0},
        {616, "fill.hassecondhatch", 0},
        {617, "fill.hassecondsymbol", 0},
        {618, "fill.symbolsspillout", 0},
        {619, "", 0},
        {620, "fill.squarespacing", 0},
        {621, "fill.symbolTrim", 0},
        {622, "fill.polygonDots", 0},
        {623, "fill.symbolMix", 50},
        {801, "", 0},
        {802, "", 0},
        {803, "", 0},
        {804, "", 0},
        {805, "", 0},
        {1301, "caption.panel.backType", 1},
        {1302, "caption.panel.colour", 0xFFFFFF},
        {1303, "caption.panel.opacity", 100},
        {1304, "caption.panel.vmargin", 80},
        {1305, "caption.panel.hmargin", 150},
        {1306, "caption.panel.shadow", 0},
        {1307, "caption.panel.backMargin", 33},
        {1401, "caption.arrow.tipType", 8},
        {1402, "caption.arrow.colour", 0},
        {1403, "caption.arrow.linewidth", 25},
        {1404, "caption.arrow.size", 300},
        {1405, "caption.arrow.curved", 0},
        {1501, "caption.lineJustify", 50},
        {1502, "caption.location", 1},
        {1503, "caption.labeloffsetX", 0},
        {1504, "caption.labelOffsetY", 0},
        {1508, "caption.rotation", 0},
        {20004, "fmetres", 0},
        {20007, "", 0},
        {20008, "", 0},
        {20009, "", 0},
        {20010, "", 0},
        {20011, "", 0},
        {20012, "", 0},
        {20013, "", 0},
    };
    rows.insert(rows.end(), singles.begin(), singles.end());
    return rows;
}

class StyleRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // Two fonts, so that a font code can be given a value other than its default, Arial.
        fontman = new TfontMan(std::vector<std::string>{"Arial", "Courier New"});
    }
    // Runs after a failed assertion too, so the font list and the lowered fill opacity of one test
    // do not reach the next.
    void TearDown() override {
        delete fontman;
        fontman = nullptr;
        r_fancyStyle::fillOpacity = 100;
    }
};

TEST_F(StyleRecords, EveryCodeHasItsDefaultAndSetsExactlyItsField) {
    const std::vector<Texpect> rows = expectedTable();
    // Guards against rows lost or doubled when the table is edited: 75 for lines, 64 for symbols,
    // 35 for fonts, 25 for effects and line ends, and 53 single ones.
    ASSERT_EQ(rows.size(), 252u);
    int32_t n = 0;
    const int32_t* codes = r_fancyStyle::allCodes(n);
    std::set<int32_t> tableCodes(codes, codes + n);
    const int32_t courier = r_fancyStyle::fontIdOfName("Courier New");
    // If both names gave the same id, setting a font code would change nothing and the comparison
    // below would fail for the wrong reason.
    ASSERT_NE(courier, r_fancyStyle::arialFontId());
    for (const Texpect& e : rows) {
        EXPECT_EQ(tableCodes.count(e.code), 1u) << e.code;
        // A new style for each code, so that the difference comes from this one pair.
        TFancyStyleData d;
        EXPECT_EQ(d.getDefault(e.code), e.def) << e.code;
        const Tsnap before = snapshot(d);
        const int32_t type = r_fancyStyle::codeType(e.code);
        // The value has to differ from the default or no change would show. A boolean is flipped,
        // a font becomes Courier New, and other values get 37 added: 20 becomes 57, and the fill
        // opacity goes from 60 to 97, which stays under its limit of 100.
        const int32_t value = type == r_fancyStyle::typeFont      ? courier
                              : type == r_fancyStyle::typeBoolean ? 1 - e.def
                                                                  : e.def + 37;
        d.setProperty(e.code, value);
        const Tsnap after = snapshot(d);
        std::set<std::string> diff;
        // Both snapshots come from the same function and so have the same keys, which is why at()
        // finds each one. Comparing all of them also catches a pair that changes a second field.
        for (const auto& [k, v] : after)
            if (before.at(k) != v)
                diff.insert(k);
        const std::set<std::string> want =
            e.field.empty() ? std::set<std::string>{} : std::set<std::string>{e.field};
        EXPECT_EQ(diff, want) << e.code;
    }
    // Codes that are not in the expected table, below, between and above its ranges: asking for
    // their default must give 0.
    TFancyStyleData d;
    for (const int32_t code : {0, 1, 2, 99, 1600, 1700, 1999, 6101, 9101, 20005, 30000})
        EXPECT_EQ(d.getDefault(code), 0) << code;
}

// Each row sets one code on a new style and reads one field back. Sizes and spacings of 0 fall
// back to the default, the fill opacity is held between 0 and 100, and a character keeps its low
// 16 bits, so 0x10041 becomes 0x41. A symbol size of 25 or 30 also means the default of 4.0, while
// 31 is taken as 0.31.
TEST_F(StyleRecords, ValueRules) {
    const struct {
        const char* name;
        int32_t code;
        int32_t value;
        // A plain function pointer, so the lambdas in the rows may not capture anything. It
        // returns a double, which lets whole numbers, flags and sizes share one column.
        double (*read)(const TFancyStyleData&);
        double want;
    } rows[] = {
        {"symbol size 25 is the default", 8102, 25,
         [](const TFancyStyleData& d) { return d.symbolD.size; }, 4.0},
        {"symbol size 30 is the default", 8102, 30,
         [](const TFancyStyleData& d) { return d.symbolD.size; }, 4.0},
        {"symbol size 31", 8102, 31, [](const TFancyStyleData& d) { return d.symbolD.size; }, 0.31},
        {"symbol spacing 0", 18103, 0,
         [](const TFancyStyleData& d) { return d.lineD.symbol.spacing; }, 5.0},
        {"line spacing 0", 10005, 0, [](const TFancyStyleData& d) { return d.lineD.base.spacing; },
         3.0},
        {"text height 0", 7210, 0, [](const TFancyStyleData& d) { return d.textD.height; }, 2.0},
        {"text textheight 0", 7218, 0, [](const TFancyStyleData& d) { return d.textD.textHeight; },
         5.0},
        {"arrow width 0", 1403, 0,
         [](const TFancyStyleData& d) { return d.captionD.arrow.linewidth; }, 0.25},
        {"end size 0", 12202, 0, [](const TFancyStyleData& d) { return d.lineD.finishEnd.size; },
         3.0},
        {"dot size 0", 606, 0, [](const TFancyStyleData& d) { return d.fillD.dotsize; }, 0.3},
        {"dot spacing 0", 609, 0, [](const TFancyStyleData& d) { return d.fillD.dotspacing; }, 1.0},
        {"fill opacity above 100", 602, 250,
         [](const TFancyStyleData& d) { return double(d.fillD.opacity); }, 100},
        {"fill opacity below 0", 602, -4,
         [](const TFancyStyleData& d) { return double(d.fillD.opacity); }, 0},
        {"second symbol 0", 617, 0,
         [](const TFancyStyleData& d) { return double(d.fillD.hassecondsymbol); }, 0},
        {"second symbol 1", 617, 1,
         [](const TFancyStyleData& d) { return double(d.fillD.hassecondsymbol); }, 1},
        {"char low 16 bits", 8110, 0x10041,
         [](const TFancyStyleData& d) { return double(d.symbolD.ch); }, 0x41},
        {"line justify unchanged", 1501, 70,
         [](const TFancyStyleData& d) { return d.captionD.lineJustify; }, 70},
        {"random width not divided", 15904, 7,
         [](const TFancyStyleData& d) { return double(d.lineD.righteffect.randomwidth); }, 7},
        {"hidden label", 1220, 1,
         [](const TFancyStyleData& d) { return double(d.captionD.font.hidden); }, 1},
        {"panel H7 goes to the panel", 1701, 5,
         [](const TFancyStyleData& d) { return double(d.captionD.panel.backType); }, 5},
    };
    for (const auto& r : rows) {
        TFancyStyleData d;
        d.setProperty(r.code, r.value);
        // Compares with a tolerance of a few units in the last place, because values such as 0.31
        // have no exact binary form.
        EXPECT_DOUBLE_EQ(r.read(d), r.want) << r.name;
    }
    TFancyStyleData d;
    // Symbol type 999 must give the symbol its elements, and clear() must take them away again.
    // The pair has marked the record as changed, so clear() does reset it.
    d.setProperty(8101, 999);
    EXPECT_NE(d.symbolD.symbolElements, nullptr);
    d.clear();
    EXPECT_EQ(d.symbolD.symbolElements, nullptr);
}

// The global fill opacity acts at the moment the colour pair is set: at 80 the stored colour is
// the given one faded against white. For that reason the pair is set again after the opacity goes
// back to 100, where the colour is kept as given.
TEST_F(StyleRecords, FillColourFadesWhileFillOpacityIsLow) {
    const TColor c = 0x0000FF;
    r_fancyStyle::fillOpacity = 80;
    TFancyStyleData d;
    d.setProperty(603, c);
    EXPECT_EQ(d.fillD.colour, r_colour::FadeColour(0xFFFFFF, c, 80));
    // Makes sure that the fade at 80 does change this colour; otherwise the comparison above would
    // also pass without any fading.
    EXPECT_NE(d.fillD.colour, c);
    r_fancyStyle::fillOpacity = 100;
    d.setProperty(603, c);
    EXPECT_EQ(d.fillD.colour, c);
}

TEST_F(StyleRecords, ClearResetsOnlyChangedRecordsButEndsAndSecondFillsAlways) {
    TFancyStyleData d;
    // Brings the new style to a known state before the fields are written behind its back.
    d.clear();
    // Fields written directly, not through a pair: the records are not marked.
    d.lineD.base.width = 9;
    d.symbolD.size = 9;
    d.textD.height = 9;
    d.lineD.startEnd.size = 9;
    d.captionD.symbol.symbolType = 5;
    d.fillD.hatch2.linetype = 20;
    d.fillD.symbol2.symbolType = 3;
    d.clear();
    // These three records were not marked, so their values survive the clear.
    EXPECT_EQ(d.lineD.base.width, 9);
    EXPECT_EQ(d.symbolD.size, 9);
    EXPECT_EQ(d.textD.height, 9);
    // The line ends, the caption's symbol and the second hatch and symbol of the fill go back to
    // their defaults without any mark.
    EXPECT_EQ(d.lineD.startEnd.size, 3.0);
    EXPECT_EQ(d.captionD.symbol.symbolType, 1000);
    EXPECT_EQ(d.fillD.hatch2.linetype, 19);
    EXPECT_EQ(d.fillD.symbol2.symbolType, 1000);
    // A pair marks the record, and the next clear resets all of it.
    d.setProperty(10002, 400);
    d.clear();
    // The pair set only the dash, to 4.0, yet the width of 9 written directly is gone as well: a
    // marked record is reset as a whole, and its mark is then taken off.
    EXPECT_EQ(d.lineD.base.width, 0.2);
    EXPECT_EQ(d.lineD.base.dash, 2.0);
    EXPECT_FALSE(d.lineD.base.changed);
}

TEST_F(StyleRecords, LoadRewritesOrientationAndTakesTheHeadId) {
    // The list has a head pair carrying the id 77, an old orientation code, the same width code
    // twice, and a code that is not in the expected table.
    Tpoints list = {{1, 77}, {801, 2}, {10001, 50}, {10001, 60}, {50, 9}};
    TFancyStyleData d;
    d.load(2, list);
    EXPECT_EQ(d.uid, 77u);
    EXPECT_EQ(d.fobType, 2);
    // load() rewrites the pair in the caller's list, which is why the list is not const. Code 801
    // becomes 18111, base 18100 plus offset 11, the alignment of the line's first symbol.
    EXPECT_EQ(list[1], (TPoint{18111, 2}));
    EXPECT_EQ(d.lineD.symbol.alignment, 2);
    EXPECT_EQ(d.lineD.base.width, 0.6); // the later pair wins
    // The id counts only when the head pair's code is 1. With 2 there, the reused style must drop
    // the 77 of the first load and report 0.
    Tpoints changedHead = {{2, 77}, {10001, 50}};
    d.load(2, changedHead);
    EXPECT_EQ(d.uid, 0u);
    EXPECT_EQ(d.lineD.base.width, 0.5);
}

TEST_F(StyleRecords, LoadCaptionTouchesOnlyLabelsPointSymbolAndGroundSizes) {
    TFancyStyleData d;
    // Gives the point symbol a size of 5.0, the label font a height of 3.0 and the line a width of
    // 0.5, so that the second load has something to keep or to clear.
    Tpoints first = {{8102, 500}, {1210, 300}, {10001, 50}};
    d.load(1, first);
    // Mixes codes that loadCaption must take, the label font, the point symbol's colour and the
    // ground sizes flag, with a fill type and a line width that it must pass over.
    const Tpoints list = {{1201, r_fancyStyle::fontIdOfName("Courier New")},
                          {8105, 255},
                          {20004, 1},
                          {601, 3},
                          {10001, 90}};
    d.loadCaption(1, list);
    EXPECT_EQ(d.captionD.font.font, "Courier New");
    EXPECT_EQ(d.captionD.font.height, 2.0); // the label records were cleared
    EXPECT_EQ(d.symbolD.size, 5.0);         // the point symbol was not
    EXPECT_EQ(d.symbolD.colour, 255);
    EXPECT_TRUE(d.fmetres);
    // The pairs for the fill type and the line width had no effect: the fill keeps its default of
    // 1 and the line the 0.5 of the first load.
    EXPECT_EQ(d.fillD.filltype, 1);
    EXPECT_EQ(d.lineD.base.width, 0.5);
}

} // namespace
} // namespace qv::TFancyStyleData_test
