/*
 * Checks how a style definition takes its properties as key and value. Plain keys set fields of
 * the definition itself; keys with a prefix such as "line." go to a record that is made when first
 * needed. With storing on, setProperty also keeps the lines that differ from the defaults, in
 * thisdef and modifiers, and getResolved merges these with the based-on lines. Further tests cover
 * change notices, sliding, the catalogue of keys, refreshing without a set, and the global manager
 * that a definition makes when there is none.
 */
#include "LegacyStyleFixture.h"

#include "platform/sys/TStringList.h"
#include "styles/legacy/TFancyLineData.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/Tstyledef.h"

#include <string>
#include <vector>

namespace qv::test::Tstyledef_test {
namespace {

using r_style::Tstyledef;
using StyleDefinition = LegacyStyleFixture;

// Hears each change before it is applied.
struct Listener : plat::TObject {
    std::vector<std::string> heard;
    // The caption is noted at the moment of the call, so it shows whether the change was already
    // applied. The cast holds because the listener is attached to style definitions only.
    void changed(plat::TObject* sender) {
        auto* sd = static_cast<Tstyledef*>(sender);
        heard.push_back(sd->modifiedKey + ":" + sd->caption);
    }
};

TEST_F(StyleDefinition, StyleLevelKeys) {
    Tstyledef sd;
    EXPECT_EQ(sd.obType, 6);
    EXPECT_EQ(sd.caption, "Abc");
    EXPECT_TRUE(sd.rectangularPreview);
    sd.setProperty("rectangular preview", "yes");
    // The key turns on straightPreview, which is off by default. Turning "straight preview" off
    // again leaves rectangularPreview alone.
    EXPECT_TRUE(sd.straightPreview);
    sd.setProperty("straight preview", "no");
    EXPECT_FALSE(sd.straightPreview);
    EXPECT_TRUE(sd.rectangularPreview);
    sd.setProperty("description", "one|two|three");
    // A description keeps its line breaks as "|" in the property and as carriage returns in the
    // field.
    EXPECT_EQ(sd.description, "one\rtwo\rthree");
    sd.setProperty("style number", "2.5");
    // An unreadable style number leaves the old 2.5 standing, unlike priority and preview scale
    // below, which fall to 0.
    sd.setProperty("style number", "many");
    EXPECT_DOUBLE_EQ(sd.styleNum, 2.5);
    sd.setProperty("priority", "7");
    sd.setProperty("preview scale", "2500");
    EXPECT_EQ(sd.priority, 7);
    EXPECT_DOUBLE_EQ(sd.previewscale, 2500);
    sd.setProperty("priority", "high");
    sd.setProperty("preview scale", "x");
    EXPECT_EQ(sd.priority, 0);
    EXPECT_DOUBLE_EQ(sd.previewscale, 0);
    sd.setProperty("size on ground", "Y");
    sd.setProperty("hidden", "true");
    sd.setProperty("show in legend", "0");
    EXPECT_TRUE(sd.sizeOnTheGround);
    EXPECT_TRUE(sd.hidden);
    EXPECT_FALSE(sd.showInLegend);
    // These two set no field. With storing on they are kept as lines instead, as the next test
    // shows.
    sd.setProperty("name", "road");
    sd.setProperty("based on", "10001");
    EXPECT_EQ(sd.name, "");
    EXPECT_EQ(sd.basedon, "");
    sd.setProperty("category", "roads");
    EXPECT_EQ(sd.category, "roads");
    // Only a point style makes a record for its type at once.
    for (const char* type : {"line", "polygon", "text", "Polygon"}) {
        Tstyledef other;
        other.setProperty("type", type);
        EXPECT_EQ(other.Symbol, nullptr) << type;
        EXPECT_EQ(other.Line, nullptr) << type;
    }
    sd.setProperty("type", "point");
    EXPECT_EQ(sd.obType, 1);
    EXPECT_NE(sd.Symbol, nullptr);
    // "fill" is no type name, and an unknown one reads as polygon.
    sd.setProperty("type", "fill");
    EXPECT_EQ(sd.obType, 6);
    // Prefixed keys reach their records, made on first use; others change nothing.
    sd.setProperty("line.width", "0.5");
    sd.setProperty("text.bold", "yes");
    sd.setProperty("caption.location", "label below");
    sd.setProperty("fill.type", "cross hatch");
    // No record goes by this prefix, so the line is ignored without an error.
    sd.setProperty("other.width", "9");
    ASSERT_TRUE(sd.Line && sd.Line->base && sd.Text && sd.cap && sd.Fill);
    EXPECT_DOUBLE_EQ(sd.Line->base->width, 0.5);
    EXPECT_TRUE(sd.Text->bold);
    EXPECT_EQ(sd.cap->location, 4);
    EXPECT_EQ(sd.Fill->filltype, 7);
    sd.setProperty("fill.second fill", "meadow");
    EXPECT_EQ(sd.Fill->secondfill, "meadow");
    // The second fill gets its definition at once, although there is no set here in which to look
    // for "meadow".
    EXPECT_NE(sd.Fill->secondSD, nullptr);
    // Clearing frees the records and keeps the uid.
    sd.uid = "5";
    sd.clear();
    EXPECT_EQ(sd.Line, nullptr);
    EXPECT_EQ(sd.Fill, nullptr);
    EXPECT_EQ(sd.obType, 6);
    EXPECT_EQ(sd.uid, "5");
    EXPECT_FALSE(sd.sizeOnTheGround);
}

// With storeValues set the own lines keep exactly the keys that differ from their defaults,
// numbers in their six-decimal form.
TEST_F(StyleDefinition, StoringKeepsOnlyChangedValues) {
    // The steps share one definition, so each sees what the ones before left. The width 0.35 is
    // stored, 0.20 equals the default and takes the line out again, and 1.25 puts a new one in.
    Tstyledef sd;
    sd.storeValues = true;
    const struct {
        const char* key;
        const char* value;
        const char* stored; // nullptr: no line for the key
    } steps[] = {
        {"line.width", "0.35", "line.width=0.350000"},
        {"line.width", "0.20", nullptr},
        {"line.width", "1.25", "line.width=1.250000"},
        {"name", "road", "name=road"},
        {"name", "12", "name=12"},
        {"category", "roads", "category=roads"},
        {"based on", "10001", "based on=10001"},
        {"hidden", "yes", "hidden=yes"},
        {"fill.colour", "14483455", nullptr},
        {"fill.colour", "red", "fill.colour=red"},
        {"line.right.type", "none", nullptr},
        {"preview", "anything", nullptr},
        {"show in legend", "yes", nullptr},
        {"priority", "3", "priority=3"},
        {"fill.opacity", "60", nullptr},
    };
    for (const auto& s : steps) {
        sd.setProperty(s.key, s.value);
        std::string found;
        int lines = 0;
        for (int i = 0; i < sd.thisdef.count(); ++i)
            if (sd.thisdef[i].rfind(std::string(s.key) + "=", 0) == 0) {
                found = sd.thisdef[i];
                ++lines;
            }
        // Counting catches a changed value that was added beside the old line instead of replacing
        // it.
        EXPECT_LE(lines, 1) << s.key;
        EXPECT_EQ(found, s.stored ? s.stored : "") << s.key << "=" << s.value;
    }
    EXPECT_DOUBLE_EQ(sd.Line->base->width, 1.25);
    EXPECT_TRUE(sd.hidden);
    EXPECT_EQ(sd.category, "roads");
    // Modifier lines are kept only under their own switch, which is still off.
    EXPECT_EQ(sd.modifiers.count(), 0);
    // The modifier lines are kept the same way; revert takes a key out of both.
    sd.storeModifiedValues = true;
    sd.setProperty("caption", "Road");
    EXPECT_EQ(sd.modifiers.values("caption"), "Road");
    EXPECT_EQ(sd.thisdef.values("caption"), "Road");
    sd.revert("caption");
    EXPECT_EQ(sd.modifiers.indexOfName("caption"), -1);
    EXPECT_EQ(sd.thisdef.indexOfName("caption"), -1);
    EXPECT_EQ(sd.thisdef.values("name"), "12");
    // A based-on value is the default a value is compared with.
    Tstyledef child;
    child.storeValues = true;
    child.basedondef.add("line.width=0.500000");
    // 0.5 and 0.500000 are the same value, so nothing is stored.
    child.setProperty("line.width", "0.5");
    EXPECT_EQ(child.thisdef.count(), 0);
    // 0.2 is the built-in default but differs from the base's 0.5, so it must be stored or the
    // child would fall back to 0.5.
    child.setProperty("line.width", "0.2");
    EXPECT_EQ(child.thisdef.values("line.width"), "0.200000");
}

TEST_F(StyleDefinition, ChangesAreHeardBeforeTheyApply) {
    Tstyledef sd;
    Listener l;
    sd.onChanged = {&l, &Listener::changed};
    sd.setProperty("caption", "New");
    sd.setProperty("based on", "3");
    sd.setProperty("preview", "x");
    // Three properties were set but only two are heard: "preview" is not announced.
    ASSERT_EQ(l.heard.size(), 2u);
    EXPECT_EQ(l.heard[0], "caption:Abc");
    // The first notice still carried the old caption. By the second one "New" is in place.
    EXPECT_EQ(l.heard[1], "based on:New");
}

TEST_F(StyleDefinition, ResolvedLinesTakeTheFirstOfEachKey) {
    Tstyledef sd;
    // Storing is off, so this sets the type without adding a line to thisdef.
    sd.setProperty("type", "line");
    sd.modifiers.add("line.colour=red");
    sd.thisdef.add("type=polygon");
    sd.thisdef.add("line.colour=blue");
    sd.thisdef.add("line.width=0.500000");
    sd.basedondef.add("line.width=0.900000");
    sd.basedondef.add("caption=Lane");
    const plat::TStringList& r = sd.getResolved();
    // The answer refers to the definition's own list, so a later call refills what r shows.
    EXPECT_EQ(&r, &sd.resList);
    std::vector<std::string> got;
    for (int i = 0; i < r.count(); ++i)
        got.push_back(r[i]);
    // The current type comes first and beats the stored polygon. Then modifiers go before own
    // lines and own lines before based-on ones: red beats blue, and 0.5 beats 0.9. Only the
    // caption is left for the base to give.
    EXPECT_EQ(got, (std::vector<std::string>{"type=line", "line.colour=red", "line.width=0.500000",
                                             "caption=Lane"}));
    // Resolving again starts afresh.
    EXPECT_EQ(sd.getResolved().count(), 4);
}

TEST_F(StyleDefinition, PropertiesFromLinesAndText) {
    Tstyledef sd;
    plat::TStringList lines;
    // Blanks around key and value are dropped, as are quotes around a value, and only the first
    // "=" divides the line.
    lines.add(" line.width = 0.4 ");
    lines.add("caption=\"Main road\"");
    lines.add("description=a=b");
    sd.setProperties(lines);
    EXPECT_DOUBLE_EQ(sd.Line->base->width, 0.4);
    EXPECT_EQ(sd.caption, "Main road");
    EXPECT_EQ(sd.description, "a=b");
    // The text may mix both kinds of line ends; a carriage return left on "point" would spoil the
    // type name.
    sd.setProperties("type=point\r\nsymbol.size=3\npriority=2");
    EXPECT_EQ(sd.obType, 1);
    EXPECT_EQ(sd.priority, 2);
}

TEST_F(StyleDefinition, CatalogueListsItsOwnKeysThenTheRecords) {
    Tstyledef sd;
    plat::TStringList list;
    sd.properties(list);
    // The checks below reach index 10, so a shorter list has to stop the test here.
    ASSERT_GT(list.count(), 10);
    EXPECT_EQ(list[0], "type=polygon (polygon, line, point, text)");
    EXPECT_EQ(list.tag(0), 120001);
    EXPECT_EQ(list[1], "caption=Abc");
    EXPECT_EQ(list[9], "straight preview=no (yes, no)");
    // The ten keys of the definition itself carry consecutive tags, 120001 to 120010. The records'
    // keys follow with numbers of their own.
    EXPECT_EQ(list.tag(9), 120010);
    EXPECT_EQ(list[10].rfind("fill.type=solid (empty, solid, left hatch", 0), 0u);
    EXPECT_EQ(list.tag(10), 100601);
    // Finds the first "text." line, as its place depends on how many keys the records before it
    // list.
    int text = -1;
    for (int i = 0; i < list.count(); ++i)
        if (list[i].rfind("text.", 0) == 0 && text < 0)
            text = i;
    ASSERT_GE(text, 0);
    EXPECT_EQ(list[text], "text.font=Arial");
    EXPECT_EQ(list.tag(text), 100201);
    // Listing the keys makes all five records, even on a definition that had none.
    EXPECT_TRUE(sd.Fill && sd.Line && sd.Symbol && sd.cap && sd.Text);
}

TEST_F(StyleDefinition, SlidesGoToTheRecords) {
    Tstyledef sd;
    sd.slideProperty("line.width", 1.2, 50);
    ASSERT_NE(sd.Line, nullptr);
    // The last argument is a percentage of the way from the present value to the given one: 0.2 +
    // (1.2 - 0.2) * 50 / 100 = 0.7. By the same sum the size below starts at 4 and reaches 5.
    EXPECT_DOUBLE_EQ(sd.Line->base->width, 0.7);
    sd.slideProperty("symbol.size", 8, 25);
    EXPECT_DOUBLE_EQ(sd.Symbol->size, 5);
    // A plain key and an unknown prefix have no record to slide, so both are ignored and no record
    // is made.
    sd.slideProperty("priority", 8, 100);
    sd.slideProperty("other.size", 8, 100);
    EXPECT_EQ(sd.priority, 0);
    EXPECT_EQ(sd.Fill, nullptr);
}

// Without a set there is nothing to resolve against: the user is told and nothing changes.
TEST_F(StyleDefinition, RefreshWithoutASet) {
    Tstyledef sd;
    sd.setProperty("caption", "Kept");
    sd.thisdef.add("caption=Kept");
    sd.refresh();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Tstyledef.refresh needs styles");
    EXPECT_EQ(sd.caption, "Kept");
    EXPECT_EQ(sd.thisdef.count(), 1);
}

// A definition made before any manager makes one; the manager's own definitions do not make a
// second.
TEST_F(StyleDefinition, MakesTheManagerWhenThereIsNone) {
    // Nothing here sets the global pointer to null, so the manager's destructor has to do it, or
    // the next definition would use a freed manager.
    delete styleman;
    ASSERT_EQ(styleman, nullptr);
    auto sd = std::make_unique<Tstyledef>();
    ASSERT_NE(styleman, nullptr);
    // The manager's own parts belong to its default definition, not to the one whose making
    // brought the manager about.
    EXPECT_EQ(styleman->defLine->fsd, &styleman->defaultStyleDef());
    EXPECT_EQ(styleman->styleDef(), &styleman->defaultStyleDef());
    sd.reset();
    // The manager outlives the definition that made it.
    EXPECT_NE(styleman, nullptr);
}

} // namespace
} // namespace qv::test::Tstyledef_test
