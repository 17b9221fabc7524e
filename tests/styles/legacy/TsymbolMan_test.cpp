/*
 * Checks how TsymbolMan writes the basic symbols as text into a TQVini and turns them back into
 * Tsymbol objects. One test builds into a private store and inspects the raw text, along with the
 * basicSymbols list of names and codes that doMakeBasicSymbols leaves behind. The other builds
 * into the shared settings, then asks getbasic for symbols by name and compares their elements
 * with a table. In both, doMakeBasicSymbols has to run before anything is looked up.
 */
#include "LegacyStyleFixture.h"

#include "foundation/TQVini.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/Telement.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolMan.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TsymbolMan_test {
namespace {

using r_style::Telement;
using r_style::Tsymbol;
using r_style::TsymbolMan;
using BasicSymbols = LegacyStyleFixture;

TEST_F(BasicSymbols, StoredInTheSymbolsSection) {
    TsymbolMan sm;
    const std::unique_ptr<TQVini> held = TQVini::createEmpty();
    TQVini& ini = *held;
    ini.writestring("symbols", "old", "gone");
    ini.writestring("other", "kept", "yes");
    sm.doMakeBasicSymbols(ini, false);
    // The "-" is the default passed to readString, so getting it back shows that the build removed
    // the stale key. The next check shows that other sections are left alone.
    EXPECT_EQ(ini.readString("symbols", "old", "-"), "-");
    EXPECT_EQ(ini.readString("other", "kept", "-"), "yes");
    // The definition is held on one line, with "|" ending each item. The width is twice the
    // radius: 2 * 95 = 190.
    EXPECT_EQ(ini.readString("symbols", "solid circle", ""),
              "name=solid circle|count=1|element.0.type=circle|element.0.radius=95|"
              "element.0.width=190|");
    EXPECT_EQ(ini.readString("symbols", "none", ""), "name=none|count=0|");
    ASSERT_EQ(sm.basicSymbols.count(), 40);
    EXPECT_EQ(sm.basicSymbols[0], "none");
    EXPECT_EQ(sm.basicSymbols.tag(0), 1000);
    EXPECT_EQ(sm.basicSymbols[1], "solid circle");
    EXPECT_EQ(sm.basicSymbols.tag(1), 1);
    EXPECT_EQ(sm.basicSymbols.indexOf("split circle"), -1);
    const int last = sm.basicSymbols.count() - 1;
    EXPECT_EQ(sm.basicSymbols[last], "font symbol");
    EXPECT_EQ(sm.basicSymbols.tag(last), 15);
    // Only a user in the United Kingdom has the split circle.
    sm.doMakeBasicSymbols(ini, true);
    // The second build replaces the list instead of adding to it: the count goes from 40 to 41,
    // not to 81. The extra name is inserted just before "bitmap symbol", so the positions after it
    // shift by one.
    const int split = sm.basicSymbols.indexOf("split circle");
    ASSERT_GE(split, 0);
    EXPECT_EQ(sm.basicSymbols.count(), 41);
    EXPECT_EQ(sm.basicSymbols.tag(split), 20);
    EXPECT_EQ(sm.basicSymbols[split + 1], "bitmap symbol");
    // The codes of the vocabulary's names are the vocabulary's.
    for (int i = 0; i < sm.basicSymbols.count(); ++i) {
        // Only names that survive the trip from name to code and back are compared; the others are
        // skipped.
        const int32_t code = TstyleMan::SymbolCode(sm.basicSymbols[i]);
        if (TstyleMan::SymbolName(code) == sm.basicSymbols[i]) {
            EXPECT_EQ(sm.basicSymbols.tag(i), code) << sm.basicSymbols[i];
        }
    }
}

// Each basic symbol read back: its elements with their vertex counts, inside the design square.
TEST_F(BasicSymbols, ReadBackWithTheirShapes) {
    TsymbolMan sm;
    // getbasic is given a name but no TQVini, so the symbols are built into the shared settings
    // here.
    sm.doMakeBasicSymbols(r_base::settings(), false);
    const struct {
        const char* name;
        // Checked against the first element only; 1 is a polygon, 3 a text and 4 a circle.
        int32_t kind;
        std::vector<std::size_t> vertices; // per element; 0 for a kind without vertices
    } rows[] = {
        {"solid square", 1, {5}},
        {"empty triangle", 0, {4}},
        {"solid star", 1, {11}},
        {"narrow arrow 25%", 1, {8}},
        {"target", 4, {0, 0}},
        {"diagonal cross", 0, {2, 2}},
        {"deciduous tree", 0, {26, 2}},
        {"coniferous tree", 0, {2, 3, 3, 3, 3}},
        {"pasture", 0, std::vector<std::size_t>(9, 2)},
        {"rock", 0, {3, 7, 15}},
        {"marsh", 0, {5, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"radio tower", 0, {8, 2, 5}},
        {"lighthouse", 0, {2, 8, 6, 6, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"wind generator", 0, {2, 10, 12, 4, 4, 3, 3}},
        {"mound", 0, std::vector<std::size_t>(24, 2)},
        {"airstrip", 0, {21}},
        {"airport", 0, {37, 21}},
        {"heliport", 0, {16, 2, 2, 37}},
        {"lightship", 0, {2, 2, 2, 5, 2, 4, 5, 4, 2, 2, 2, 2, 2, 2}},
        {"windmill", 0, {7, 8, 5, 5, 5, 5}},
        {"battle", 0, {14, 14}},
        {"benchmark", 0, {2, 3, 2}},
        {"boundary post", 0, {2, 37, 37}},
        {"pylon", 0, {6, 5, 5}},
        {"flow direction", 0, {5, 5}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const Tsymbol& s = sm.getbasic(r.name);
        EXPECT_TRUE(s.isPredefined);
        EXPECT_EQ(s.name(), r.name);
        // An assertion, because the loop below indexes elements by the table's length.
        ASSERT_EQ(s.count(), static_cast<int32_t>(r.vertices.size()));
        for (std::size_t i = 0; i < r.vertices.size(); ++i) {
            const Telement& e = *s.elements[i];
            if (i == 0) {
                EXPECT_EQ(e.obType, r.kind);
            }
            if (r.vertices[i] == 0)
                continue;
            // Vertices are grouped in rings; a basic shape must have exactly one before xy[0] is
            // read.
            ASSERT_EQ(e.xy.size(), 1u);
            EXPECT_EQ(e.xy[0].size(), r.vertices[i]) << "element " << i;
            for (const xyrec& p : e.xy[0]) {
                // The design square runs from -100 to 100 on both axes, with half a unit of slack.
                EXPECT_LE(std::abs(p.x), 100.5);
                EXPECT_LE(std::abs(p.y), 100.5);
            }
        }
    }
    // The battle's swords are mirror images.
    const Tsymbol& battle = sm.getbasic("battle");
    // The table has already asserted 14 vertices for both swords, so one index serves both.
    // Vertices pair up in the same order, with x negated and y equal; x may differ by about 0.1.
    for (std::size_t i = 0; i < battle.elements[0]->xy[0].size(); ++i) {
        EXPECT_NEAR(battle.elements[0]->xy[0][i].x, -battle.elements[1]->xy[0][i].x, 0.11);
        EXPECT_NEAR(battle.elements[0]->xy[0][i].y, battle.elements[1]->xy[0][i].y, 1e-9);
    }
    // Kinds and values beyond vertices.
    const Tsymbol& star = sm.getbasic("solid star");
    EXPECT_EQ(star.uid, 7);
    const Tsymbol& q = sm.getbasic("question mark");
    EXPECT_EQ(q.uid, 14);
    ASSERT_EQ(q.count(), 1);
    EXPECT_EQ(q.elements[0]->obType, 3);
    EXPECT_EQ(q.elements[0]->text, "?");
    EXPECT_TRUE(q.elements[0]->bold);
    EXPECT_DOUBLE_EQ(q.elements[0]->height, 190);
    // A text's bounding box starts at cy and extends by its height, so -95 to -95 + 190 = 95 is
    // centred on the origin.
    EXPECT_DOUBLE_EQ(q.elements[0]->cy, -95);
    const Tsymbol& cross = sm.getbasic("diagonal cross");
    EXPECT_DOUBLE_EQ(cross.elements[1]->size, 35);
    const Tsymbol& empty = sm.getbasic("empty circle");
    EXPECT_TRUE(empty.elements[0]->transparent);
    EXPECT_DOUBLE_EQ(empty.elements[0]->width, 190);
    // A name that was not built gives an empty symbol.
    const Tsymbol& none = sm.getbasic("no such symbol");
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.uid, 0);
    EXPECT_EQ(none.name(), "no such symbol");

    plat::TStringList lines;
    EXPECT_TRUE(sm.GetBasicSymbolDef("solid circle", lines));
    EXPECT_EQ(lines.count(), 5);
    EXPECT_EQ(lines[2], "element.0.type=circle");
    // A failed lookup also empties the list, so the five lines from the previous call do not
    // linger.
    EXPECT_FALSE(sm.GetBasicSymbolDef("no such symbol", lines));
    EXPECT_EQ(lines.count(), 0);
}

} // namespace
} // namespace qv::test::TsymbolMan_test
