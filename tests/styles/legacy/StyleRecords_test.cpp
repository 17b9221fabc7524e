/*
 * Checks the legacy style records by writing textual keys to them and reading the typed fields
 * back. A plain key changes a value of the record itself, while a dotted one is passed down to a
 * sub-record, which in many cases is created by the first key that needs it. The same key names
 * drive the slides, which move a value by a percentage towards a target, and the listings, which
 * turn a record back into "key=value" rows with numeric ids. Most records here are built on a null
 * definition, so their starting values show without a style set; the first test uses the manager's
 * own.
 */
#include "LegacyStyleFixture.h"

#include "platform/sys/TStringList.h"
#include "styles/legacy/TFancyLineData.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TarrowData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TlineEndData.h"
#include "styles/legacy/TpanelData.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolMan.h"

#include <functional>
#include <string>

namespace qv::test::StyleRecords_test {
namespace {

using r_style::TarrowData;
using r_style::TcaptionData;
using r_style::TeffectData;
using r_style::TFancyLineData;
using r_style::TFillData;
using r_style::TFontData;
using r_style::TLineData;
using r_style::TlineEndData;
using r_style::TpanelData;
using r_style::Tstyledef;
using r_style::TSymbolData;
using LegacyStyleRecords = LegacyStyleFixture;

// The manager's default records start from its defaults; the blank line draws nothing, and the
// symbol record, whose definition belongs to no set, has taken no name.
TEST_F(LegacyStyleRecords, ManagerMakesItsDefaultRecords) {
    // These pointers are dereferenced below, so a missing record has to end the test here instead
    // of crashing it.
    ASSERT_TRUE(man->defLine && man->defBlankLine && man->defFill && man->defSymbol &&
                man->defFont && man->defArrow && man->basicStyle);
    // The addresses are compared: the line must refer to the manager's own default definition, not
    // to an equal one elsewhere.
    EXPECT_EQ(man->defLine->fsd, &man->defaultStyleDef());
    EXPECT_EQ(man->defLine->linetype, 20);
    EXPECT_DOUBLE_EQ(man->defLine->width, 0.2);
    EXPECT_DOUBLE_EQ(man->defLine->gap, 1.0);
    EXPECT_EQ(man->defBlankLine->linetype, 19);
    EXPECT_EQ(man->defFill->colour, 0xDCFFFF);
    EXPECT_EQ(man->defFill->opacity, 60);
    EXPECT_EQ(man->defFont->font, "Arial");
    EXPECT_DOUBLE_EQ(man->defFont->height, 2.0);
    EXPECT_EQ(man->defArrow->tipType, 4);
    EXPECT_EQ(man->defSymbol->symbolType, "");
    EXPECT_DOUBLE_EQ(man->defSymbol->size, 4.0);
    EXPECT_NE(man->fsym, nullptr);
    // The symbol library comes on first use, once.
    r_style::TsymbolMan& library = man->symbolMan();
    // Comparing addresses proves that the second call returns the library built by the first, so
    // references to it taken earlier stay good.
    EXPECT_EQ(&man->symbolMan(), &library);
    EXPECT_GE(library.basicSymbols.indexOf("solid circle"), 0);
    // Every key is ignored without a set.
    man->defSymbol->setProperty("size", "7");
    man->defSymbol->setProperty("type", "solid star");
    // 4.0 and the empty name are the values seen before the two keys, so neither "7" nor "solid
    // star" got through.
    EXPECT_DOUBLE_EQ(man->defSymbol->size, 4.0);
    EXPECT_EQ(man->defSymbol->symbolType, "");
}

// Line values: the lengths keep above their floors, whatever a file wrote.
TEST_F(LegacyStyleRecords, LineValuesAndTheirFloors) {
    // The accessor returns a double so that lengths, type numbers and flags can share one table;
    // the small whole numbers used here convert exactly.
    struct Case {
        const char* key;
        const char* value;
        std::function<double(const TLineData&)> field;
        double want;
    };
    // A refused value does not leave the field as it was. Width "0" becomes 0.1, although a fresh
    // record holds 0.2, as the last row shows with a key that is not recognised. Text that is no
    // number is replaced too: spacing "abc" gives 2.0 and back extra width "x" gives 0. An unknown
    // type name gives 19, the type number of the manager's blank line.
    const Case cases[] = {
        {"width", "0", [](const TLineData& l) { return l.width; }, 0.1},
        {"width", "0.35", [](const TLineData& l) { return l.width; }, 0.35},
        {"gap", "-2", [](const TLineData& l) { return l.gap; }, 1.5},
        {"gap", "2.5", [](const TLineData& l) { return l.gap; }, 2.5},
        {"dot", "0.05", [](const TLineData& l) { return l.dot; }, 0.1},
        {"dot", "0.1", [](const TLineData& l) { return l.dot; }, 0.1},
        {"dash", "0", [](const TLineData& l) { return l.dash; }, 3.0},
        {"spacing", "abc", [](const TLineData& l) { return l.spacing; }, 2.0},
        {"back extra width", "x", [](const TLineData& l) { return l.backextrawidth; }, 0},
        {"type", "dot dash", [](const TLineData& l) { return l.linetype; }, 23},
        {"type", "no such", [](const TLineData& l) { return l.linetype; }, 19},
        {"autocolour", "12", [](const TLineData& l) { return l.autocolour; }, 12},
        {"back line", "T", [](const TLineData& l) { return l.withBackLine; }, 1},
        {"Width", "5", [](const TLineData& l) { return l.width; }, 0.2}, // keys match exactly
    };
    for (const Case& c : cases) {
        // Each row gets a fresh record, so no result depends on a key set by an earlier row.
        TLineData line(nullptr);
        line.setProperty(c.key, c.value);
        EXPECT_DOUBLE_EQ(c.field(line), c.want) << c.key << "=" << c.value;
    }
    TLineData line(nullptr);
    // The text after the colon is the tint, which a line stores beside the colour without mixing
    // the two. Colours keep red in the lowest byte, so plain red is 0x0000FF. "none" is stored as
    // -1, which differs from black, the 0 that the untouched back colour still holds.
    line.setProperty("colour", "red:50");
    line.setProperty("dot colour", "none");
    EXPECT_EQ(line.colour, 0x0000FF);
    EXPECT_EQ(line.tint, 50);
    EXPECT_EQ(line.dotcolour, -1);
    EXPECT_EQ(line.backcolour, 0);
}

// The two records read the same key by different rules: the line takes "yes", "Yes" and "t" as
// true, while the arrow takes "yes" and refuses the other two. Sharing one parser between them
// would change what existing styles mean.
TEST_F(LegacyStyleRecords, CurvedArrowsAndLines) {
    const struct {
        const char* value;
        bool arrow, line;
    } cases[] = {
        {"yes", true, true}, {"Yes", false, true}, {"t", false, true}, {"no", false, false}};
    for (const auto& c : cases) {
        TarrowData arrow(nullptr);
        TFancyLineData line(nullptr);
        arrow.setProperty("curved", c.value);
        line.setProperty("curved", c.value);
        EXPECT_EQ(arrow.curved, c.arrow) << c.value;
        EXPECT_EQ(line.curved, c.line) << c.value;
    }
    // Unlike a line, the arrow stores the mixed colour: at tint 50 red stays at 0xFF while green
    // and blue rise halfway from 0 to 255, to 0x80, giving 0x8080FF.
    TarrowData arrow(nullptr);
    arrow.setProperty("colour", "red:50");
    EXPECT_EQ(arrow.colour, 0x8080FF); // the tint is applied
}

// The caption's offsets by the definition's object type, keys handed to its font, and keys
// that change nothing.
TEST_F(LegacyStyleRecords, CaptionKeysByObjectType) {
    for (int32_t obType : {1, 2}) {
        SCOPED_TRACE(obType);
        // The definition is declared before the caption that points to it, so it is destroyed
        // after it.
        Tstyledef sd;
        sd.obType = obType;
        TcaptionData cap(&sd);
        EXPECT_DOUBLE_EQ(cap.pointLabelOffsetY, -8.0);
        cap.setProperty("offset y", "3");
        EXPECT_DOUBLE_EQ(cap.labelOffsetY, 3.0);
        // "offset y" reaches the label offset for both object types, but moves the point label
        // offset for type 1 alone; for type 2 that one stays at its starting -8.
        EXPECT_DOUBLE_EQ(cap.pointLabelOffsetY, obType == 1 ? 3.0 : -8.0);
    }
    TcaptionData cap(nullptr);
    cap.setProperty("font.bold", "yes");
    EXPECT_TRUE(cap.font->bold);
    cap.setProperty("colour", "blue");
    EXPECT_EQ(cap.font->colour, 0xFF0000);
    // A prefix that names no part of the caption does not block this key: "x.location" still sets
    // the caption's own location.
    cap.setProperty("x.location", "label above");
    EXPECT_EQ(cap.location, 3);
    // The key is peeled off one part at a time: "panel" selects the caption's panel, "border" the
    // panel's line record, and "width" the value in it.
    cap.setProperty("panel.border.width", "0.5");
    EXPECT_DOUBLE_EQ(cap.panel->linedata->width, 0.5);
    cap.setProperty("panel.opacity", "80");
    EXPECT_EQ(cap.panel->opacity, 80);
    // Font and panel exist from construction, but the arrow is null until a key addresses it, so
    // code that reads it must allow for null.
    EXPECT_EQ(cap.arrow, nullptr);
    cap.setProperty("arrow.type", "ring");
    ASSERT_NE(cap.arrow, nullptr);
    EXPECT_EQ(cap.arrow->tipType, 6);
    // The symbol record made here is named "none".
    cap.setProperty("symbol.size", "3");
    ASSERT_NE(cap.symbol, nullptr);
    EXPECT_EQ(cap.symbol->symbolType, "none");
    // "tip size" reaches the font, which has no such key.
    TFontData before(nullptr);
    before.assign(*cap.font);
    cap.setProperty("tip size", "9");
    plat::TStringList a;
    plat::TStringList b;
    // Both fonts are listed with the same empty parent and base id, so the texts can differ
    // through the fonts' values alone. This covers every listed key at once.
    before.properties("", a, 0);
    cap.font->properties("", b, 0);
    EXPECT_EQ(a.text(), b.text());
    EXPECT_EQ(cap.font->height, before.height);
    EXPECT_EQ(cap.font->percentSize, before.percentSize);
}

// Clearing keeps the caption's own font and panel, with the panel back at opacity 60.
TEST_F(LegacyStyleRecords, ClearingACaptionKeepsFontAndPanel) {
    TcaptionData cap(nullptr);
    EXPECT_EQ(cap.panel->opacity, 60);
    // The raw pointers record identity and own nothing. Had clear replaced the objects these would
    // dangle, so they are compared and not dereferenced.
    const TFontData* font = cap.font.get();
    const TpanelData* panel = cap.panel.get();
    cap.setProperty("panel.opacity", "90");
    cap.setProperty("height", "7");
    cap.setProperty("rotation", "45");
    cap.clear();
    EXPECT_EQ(cap.font.get(), font);
    EXPECT_EQ(cap.panel.get(), panel);
    // The same panel object went from 90 back to 60, so clear resets the contents in place;
    // holders of a pointer to the panel see the new values.
    EXPECT_EQ(cap.panel->opacity, 60);
    EXPECT_DOUBLE_EQ(cap.font->height, 2.0);
    EXPECT_DOUBLE_EQ(cap.rotation, 0);
}

TEST_F(LegacyStyleRecords, FillKeys) {
    TFillData fill(nullptr);
    EXPECT_EQ(fill.symbol, nullptr);
    // Choosing the symbol fill also creates the symbol record it draws with, so the type key alone
    // is enough to make that pointer usable.
    fill.setProperty("type", "symbols");
    EXPECT_EQ(fill.filltype, 9);
    EXPECT_NE(fill.symbol, nullptr);
    // The edge colour sets the tint as well: a tint given before it is lost.
    fill.setProperty("edge tint", "50");
    EXPECT_EQ(fill.edgetint, 50);
    // "green" has no tint part, which counts as 100. To keep a tint of 50, the colour key must
    // come first and the tint key after it.
    fill.setProperty("edge colour", "green");
    EXPECT_EQ(fill.edgetint, 100);
    EXPECT_EQ(fill.edgecolour, 0x00FF00);
    fill.setProperty("hatch2.width", "0.7");
    ASSERT_NE(fill.hatch2, nullptr);
    // The hatch line starts as type 20 before its width is applied, and creating the second hatch
    // does not create the first.
    EXPECT_EQ(fill.hatch2->linetype, 20);
    EXPECT_DOUBLE_EQ(fill.hatch2->width, 0.7);
    EXPECT_EQ(fill.hatch, nullptr);
    fill.setProperty("other.width", "3"); // an unknown part changes nothing
    fill.setProperty("type", "");
    // An empty type name is stored as -1, which is distinct from 1, the type that clear puts back
    // below.
    EXPECT_EQ(fill.filltype, -1);
    fill.setProperty("symbols spill out", "y");
    EXPECT_TRUE(fill.symbolsspillout);
    // Clearing drops the sub-records.
    fill.clear();
    EXPECT_EQ(fill.hatch2, nullptr);
    EXPECT_EQ(fill.symbol, nullptr);
    EXPECT_EQ(fill.filltype, 1);
}

TEST_F(LegacyStyleRecords, LineWithEndsRoutesDottedKeys) {
    TFancyLineData line(nullptr);
    // "right.effect" is matched as a whole: the width goes to the side's effect, and the side line
    // itself stays null until a key of its own arrives.
    line.setProperty("right.effect.width", "4");
    ASSERT_NE(line.righteffect, nullptr);
    EXPECT_DOUBLE_EQ(line.righteffect->width, 4);
    EXPECT_EQ(line.right, nullptr);
    line.setProperty("right.width", "4");
    ASSERT_NE(line.right, nullptr);
    // A side line made by a plain key starts as type 19, so giving it a width does not turn it on;
    // its type has to be set as well. A slide behaves differently, as the next test shows.
    EXPECT_EQ(line.right->linetype, 19);
    EXPECT_DOUBLE_EQ(line.right->width, 4);
    line.setProperty("width", "1");
    ASSERT_NE(line.base, nullptr);
    EXPECT_DOUBLE_EQ(line.base->width, 1);
    EXPECT_EQ(line.symbol, nullptr);
    // The type is stored in the main line, while the symbol record is created beside it in the
    // line with ends.
    line.setProperty("type", "symbol");
    EXPECT_EQ(line.base->linetype, 25);
    EXPECT_NE(line.symbol, nullptr);
    line.setProperty("finish.type", "arrow");
    ASSERT_NE(line.finishEnd, nullptr);
    EXPECT_EQ(line.finishEnd->endType, 3);
    line.setProperty("centre.effect.type", "hedge");
    ASSERT_NE(line.centreeffect, nullptr);
    EXPECT_EQ(line.centreeffect->effectType, 7);
    line.setProperty("symbol orientation", "vertical axis follows line");
    EXPECT_EQ(line.symbolOrientation, 1);
    line.setProperty("max gap", "4.5");
    EXPECT_DOUBLE_EQ(line.maxgap, 4.5);
    line.setProperty("middle.width", "9"); // an unknown part changes nothing
    EXPECT_EQ(line.left, nullptr);
    line.setProperty("has second symbol", "yes");
    line.clear();
    EXPECT_EQ(line.base, nullptr);
    EXPECT_EQ(line.right, nullptr);
    EXPECT_EQ(line.righteffect, nullptr);
    // clear resets most of the record, with max gap going from 4.5 back to 10, but this flag keeps
    // its value. Code that reuses a cleared record must set the flag itself.
    EXPECT_TRUE(line.hassecondsymbol);
    EXPECT_DOUBLE_EQ(line.maxgap, 10);
}

// Slides interpolate and extrapolate numbers; colours fade and stop at the target.
TEST_F(LegacyStyleRecords, SlidesMoveValuesTowardsTheirTargets) {
    for (const auto& [percent, want] :
         {std::pair{50.0, 2.0}, std::pair{0.0, 1.0}, std::pair{150.0, 4.0}}) {
        TLineData line(nullptr);
        line.setProperty("width", "1");
        // The result is start + (target - start) * percent / 100. From 1 towards 3, 50 percent
        // gives 2, 0 leaves 1, and 150 overshoots to 4.
        line.slideProperty("width", 3.0, percent);
        EXPECT_DOUBLE_EQ(line.width, want) << percent;
    }
    TLineData line(nullptr);
    // From black towards white, 150 percent would carry each channel past 255, so the colour stops
    // at the target where a width would go on.
    line.slideProperty("colour", 0xFFFFFF, 150);
    EXPECT_EQ(line.colour, 0xFFFFFF);
    TLineData back(nullptr);
    back.slideProperty("back colour", 0x0000FF, 50);
    EXPECT_EQ(back.backcolour, 0x000080); // 127.5 goes to the even 128
    EXPECT_EQ(back.colour, 0);
    // A line's dot colour is -1 when nothing has set it, as the listing test shows, so black gives
    // the fade a real colour to start from.
    back.setProperty("dot colour", "black");
    back.slideProperty("dot colour", 0x0000FF, 100);
    EXPECT_EQ(back.dotcolour, 0x0000FF);
    EXPECT_EQ(back.colour, 0);
    back.slideProperty("colour", -5, 50);
    EXPECT_EQ(back.colour, -1) << "a negative target is no colour";
    // Converting a double that an integer cannot hold is undefined in C++, so the range of the
    // target has to be tested before any conversion.
    back.slideProperty("colour", 1e300, 50);
    EXPECT_EQ(back.colour, -1) << "a target beyond a colour value is none";

    // Sliding reaches sub-records, making them.
    TFancyLineData fancy(nullptr);
    fancy.slideProperty("left.width", 1.2, 100);
    ASSERT_NE(fancy.left, nullptr);
    // A side line created by a slide starts as type 20, not the 19 that a plain key gives, so the
    // sliding width belongs to a line that has a type.
    EXPECT_EQ(fancy.left->linetype, 20);
    EXPECT_DOUBLE_EQ(fancy.left->width, 1.2);
    // Line ends take no part in slides: the key is ignored and no end record is made for it.
    fancy.slideProperty("start.size", 9, 100);
    EXPECT_EQ(fancy.startEnd, nullptr);
    TcaptionData cap(nullptr);
    cap.slideProperty("panel.colour", 0, 100);
    EXPECT_EQ(cap.panel->colour, 0);
    // "text" is another prefix that reaches the caption's font; its height goes from 2 halfway to
    // 4, which is 3.
    cap.slideProperty("text.height", 4, 50);
    EXPECT_DOUBLE_EQ(cap.font->height, 3);
    TFillData fill(nullptr);
    fill.slideProperty("hatch.width", 1.0, 100);
    ASSERT_NE(fill.hatch, nullptr);
    EXPECT_DOUBLE_EQ(fill.hatch->width, 1.0);
    fill.slideProperty("edge width", 2, 50);
    // The edge width starts at 0, so halfway to 2 is 1.
    EXPECT_DOUBLE_EQ(fill.edgewidth, 1);
}

TEST_F(LegacyStyleRecords, EffectsAndFontsCopyTheirValues) {
    TeffectData e(nullptr);
    e.setProperty("type", "band");
    e.setProperty("colour", "red:40");
    e.setProperty("random width", "3");
    TeffectData copy(nullptr);
    // The 9 is there to be overwritten: the source never set a width, and assign must still
    // replace it with the source's starting value of 6. Assigning null afterwards puts the type
    // back to 0.
    copy.setProperty("width", "9");
    copy.assign(&e);
    EXPECT_EQ(copy.effectType, 20);
    // An effect keeps its colour as the text it was given, tint included, whereas the font below
    // splits "red:30" into a colour and a tint.
    EXPECT_EQ(copy.colourStr, "red:40");
    EXPECT_EQ(copy.randomwidth, 3);
    EXPECT_DOUBLE_EQ(copy.width, 6);
    copy.assign(nullptr);
    EXPECT_EQ(copy.effectType, 0);

    Tstyledef sd;
    TFontData f(nullptr);
    f.setProperty("hjustify", "right");
    f.setProperty("effect", "gray halo");
    f.setProperty("outline colour", "red:30");
    TFontData g(&sd);
    g.assign(f);
    // assign copies the values but not the link to a definition: the source has none, and the
    // target keeps its own.
    EXPECT_EQ(g.fsd, &sd);
    EXPECT_EQ(g.hJustify, 2);
    EXPECT_EQ(g.effect, 2);
    EXPECT_EQ(g.outlinecolour, 0x0000FF);
    EXPECT_EQ(g.outlinetint, 30);
}

// The listing of a line with ends: the main line's rows under the parent itself, then its own,
// the ends', the side lines', the effects' and the symbols'.
TEST_F(LegacyStyleRecords, ListingCarriesIds) {
    TFancyLineData line(nullptr);
    plat::TStringList list;
    // The last argument is the base from which row ids are counted. The main line's rows begin
    // 10000 above it, so its type is 110000 and its width 110001.
    line.properties("line", list, 100000);
    ASSERT_GE(list.count(), 3);
    EXPECT_EQ(list[0], "line.type=solid (none, solid, dashed, dots, dot dash, dot dot dash, "
                       "symbol, zig-zag, wavy)");
    EXPECT_EQ(list.tag(0), 110000);
    EXPECT_EQ(list[1], "line.width=0.2");
    EXPECT_EQ(list.tag(1), 110001);
    // Returns the first row that starts with the prefix, or -1. The keys below end in "=", which
    // keeps "line.symbol.size=" from matching a row of the second symbol.
    auto find = [&](const std::string& prefix) {
        for (int i = 0; i < list.count(); ++i)
            if (list[i].rfind(prefix, 0) == 0)
                return i;
        return -1;
    };
    // A null text means that the id alone is checked for that row.
    const struct {
        const char* key;
        intptr_t id;
        const char* text;
    } rows[] = {
        {"line.symbol orientation=", 100801,
         "upright (upright, vertical axis follows line, horizontal axis follows line)"},
        {"line.max gap=", 100802, "10"},
        {"line.start.type=", 111701, nullptr},
        {"line.finish.size=", 112202, "3"},
        {"line.right.type=", 112000, "none (none, solid, dashed, dots, dot dash, dot dot dash)"},
        {"line.centre.dot colour=", 114009, "-1"},
        {"line.left.effect.spacing=", 116903, "10"},
        {"line.symbol.size=", 118102, "4"},
        {"line.symbol2.transparent=", 119107, "yes (yes, no)"},
    };
    for (const auto& r : rows) {
        const int i = find(r.key);
        // The index must be proved good before it is used, since a missing row comes back as -1.
        ASSERT_GE(i, 0) << r.key;
        EXPECT_EQ(list.tag(i), r.id) << r.key;
        if (r.text) {
            EXPECT_EQ(list[i], std::string(r.key) + r.text);
        }
    }
    // Listing made the sub-records it reads.
    EXPECT_NE(line.base, nullptr);
    EXPECT_NE(line.startEnd, nullptr);
    EXPECT_NE(line.righteffect, nullptr);
    EXPECT_NE(line.symbol, nullptr);

    // A record with no parent lists its keys bare; the caption's panel border under ".border".
    TcaptionData cap(nullptr);
    plat::TStringList c;
    cap.properties("caption", c, 100000);
    EXPECT_EQ(c[0], "caption.line justify=50");
    EXPECT_EQ(c.tag(0), 100501);
    // The id is checked inside the loop, so without this flag a listing that lacks the row would
    // pass unnoticed.
    bool border = false;
    for (int i = 0; i < c.count(); ++i)
        if (c[i].rfind("caption.panel.border.width=", 0) == 0) {
            border = true;
            EXPECT_EQ(c.tag(i), 101021);
        }
    EXPECT_TRUE(border);
    plat::TStringList bare;
    TlineEndData end(nullptr);
    end.properties("", bare, 0);
    // With an empty parent there is no leading dot. The id is 702 from base 0 and 112202 under the
    // finish end above, so that end is listed from base 111500.
    EXPECT_EQ(bare[1], "size=3");
    EXPECT_EQ(bare.tag(1), 702);
}

} // namespace
} // namespace qv::test::StyleRecords_test
