#include "GobMemSupport.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TgobMem.h"
#include "view/TgobMirror.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::TgobMirror_test {
namespace {

// A layer with a column and objects of each kind spread over a box that does not start at 0.
void fillLayer(TgobArray& g, int32_t n) {
    g.addColumn("name", "", 1);
    for (int32_t k = 0; k < n; ++k) {
        const double x = 500 + k % 7 * 10.0, y = -300 + k / 7 * 10.0;
        Tgob* gob = k % 3 == 0 ? g.addPoint(x, y)
                    : k % 3 == 1
                        ? g.add(obLine, Txyvalues{{x, y}, {x + 5, y + 5}})
                        : g.add(obPolygon, TpolyXyValues{{{x, y}, {x + 5, y}, {x, y + 5}, {x, y}}});
        gob->fcaption = "o" + std::to_string(k);
        gob->setcol(0, "v" + std::to_string(k));
        gob->updateBounds();
    }
}

using GobMirror = GobMemFixture;

// Taking a layer gives the state that recording it from an empty state gives (objects, the
// collection's own part and the bounds), and steps recorded from it go both ways.
TEST_F(GobMirror, ATakenLayerIsTheStateARecordFromEmptyGives) {
    for (const int32_t n : {0, 1, 40}) {
        TgobMem gm;
        TgobArray g;
        fillLayer(g, n);
        TgobMirror taken(gm);
        taken.take(g);
        TgobMirror recorded(gm);
        recorded.clear();
        std::vector<uint8_t> all;
        recorded.record(g, all);
        std::vector<uint8_t> a, b;
        taken.toBlock(a);
        recorded.toBlock(b);
        EXPECT_EQ(a, b) << n << " objects";
        EXPECT_EQ(taken.count(), n);

        // A change recorded against the taken state comes undone and done again.
        std::vector<uint8_t> before;
        taken.toBlock(before);
        g.addPoint(1, 2)->fcaption = "new";
        if (n > 0)
            g.getItem(0)->fcaption = "changed";
        std::vector<uint8_t> step;
        ASSERT_TRUE(taken.record(g, step)) << n << " objects";
        ASSERT_TRUE(taken.apply(step, false, &g)) << n << " objects";
        std::vector<uint8_t> undone;
        taken.toBlock(undone);
        EXPECT_EQ(undone, before) << n << " objects";
        ASSERT_EQ(g.getcount(), n);
        if (n > 0) {
            EXPECT_EQ(g.getItem(0)->fcaption, "o0");
        }
        ASSERT_TRUE(taken.apply(step, true, &g));
        EXPECT_EQ(g.getItem(n)->fcaption, "new");
    }
}

// A record after checks in slices gives the step a plain record gives: objects checked and
// found the same are taken as they are, an object changed before the checks reach it, one
// changed where a check stopped and objects added after the last are all in the step. A change
// of the state in between (an applied step) forgets the checks.
TEST_F(GobMirror, ARecordAfterChecksGivesThePlainRecordsStep) {
    struct Case {
        const char* name;
        std::function<void(TgobArray&)> change;
    };
    const Case cases[] = {
        {"an object added at the end", [](TgobArray& g) { g.addPoint(1, 2)->fcaption = "new"; }},
        {"the last object changed and one added",
         [](TgobArray& g) {
             g.getItem(g.getcount() - 1)->fcaption = "changed";
             g.addPoint(3, 4);
         }},
        {"an object in the middle changed",
         [](TgobArray& g) { g.getItem(g.getcount() / 2)->setcol(0, "other"); }},
        {"the first object deleted", [](TgobArray& g) { ASSERT_TRUE(g.Delete(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobMem gm;
        TgobArray plain;
        TgobArray checkedFirst;
        fillLayer(plain, 2000);
        fillLayer(checkedFirst, 2000);
        TgobMirror a(gm);
        TgobMirror b(gm);
        a.take(plain);
        b.take(checkedFirst);
        c.change(plain);
        c.change(checkedFirst);
        // Slices of no time: one block of objects each.
        int32_t slices = 0;
        while (b.checkSome(checkedFirst, 0.0))
            ++slices;
        std::vector<uint8_t> expected, got;
        const bool changed = a.record(plain, expected);
        EXPECT_EQ(b.recordChecked(checkedFirst, got), changed);
        EXPECT_EQ(got, expected);
        std::vector<uint8_t> stateA, stateB;
        a.toBlock(stateA);
        b.toBlock(stateB);
        EXPECT_EQ(stateA, stateB);
        if (std::string(c.name) == "an object added at the end") {
            EXPECT_GT(slices, 1) << "the checks came in slices";
        }
    }

    // Checked, then the state moved by a step: what was checked no longer counts.
    TgobMem gm;
    TgobArray g;
    fillLayer(g, 600);
    TgobMirror m(gm);
    m.take(g);
    g.getItem(10)->fcaption = "first";
    std::vector<uint8_t> first;
    ASSERT_TRUE(m.record(g, first));
    ASSERT_TRUE(m.apply(first, false, &g));
    while (m.checkSome(g, 0.0)) {
    }
    ASSERT_TRUE(m.apply(first, true, &g));
    g.getItem(20)->fcaption = "second";
    std::vector<uint8_t> second;
    ASSERT_TRUE(m.recordChecked(g, second));
    ASSERT_TRUE(m.apply(second, false, &g));
    EXPECT_EQ(g.getItem(10)->fcaption, "first");
    EXPECT_EQ(g.getItem(20)->fcaption, "o20");
}

} // namespace
} // namespace qv::test::TgobMirror_test
