#include "GobMemSupport.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TgobMem.h"
#include "view/TgobMirror.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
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
// collection's own part and the bounds), and steps recorded from it go both ways. The largest
// layer is taken in parts on several threads where the machine has the cores.
TEST_F(GobMirror, ATakenLayerIsTheStateARecordFromEmptyGives) {
    for (const int32_t n : {0, 1, 40, 30011}) {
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

// A take that fails leaves no state rather than part of the layer: nothing is recorded from it,
// applied to it, fitted against it or written of it, and the layer itself is not touched. The
// next take that can be had gives the whole layer.
TEST_F(GobMirror, ATakeThatFailsLeavesNoStateUntilTheNextTake) {
    TgobMem gm;
    TgobArray g;
    fillLayer(g, 40);
    TgobMirror m(gm);
    m.take(g);
    std::vector<uint8_t> whole;
    m.toBlock(whole);
    g.addPoint(1, 2)->fcaption = "new";
    std::vector<uint8_t> step;
    ASSERT_TRUE(m.record(g, step));
    ASSERT_TRUE(m.apply(step, false, nullptr));
    {
        const BlockLimit limit(whole.size() / 2);
        EXPECT_THROW(m.take(g), std::length_error);
    }
    EXPECT_FALSE(m.hasState());
    EXPECT_EQ(m.count(), 0);
    EXPECT_FALSE(m.fits(step, true, g));
    EXPECT_FALSE(m.apply(step, true, &g));
    std::vector<uint8_t> none;
    EXPECT_THROW(m.record(g, none), std::logic_error);
    EXPECT_THROW(m.toBlock(none), std::logic_error);
    EXPECT_EQ(g.getcount(), 41);

    m.take(g);
    EXPECT_TRUE(m.hasState());
    TgobMirror fresh(gm);
    fresh.take(g);
    std::vector<uint8_t> a, b;
    m.toBlock(a);
    fresh.toBlock(b);
    EXPECT_EQ(a, b);
    ASSERT_TRUE(m.apply(step, false, &g));
    m.toBlock(a);
    EXPECT_EQ(a, whole);
}

// A record of added objects gives the plain record's step where only objects were added after
// the others (their changes made before the record included); an object changed in place
// among the others is not in its step, and the next plain record takes it.
TEST_F(GobMirror, ARecordOfAddedObjectsGivesThePlainStepAndLeavesAChangeInPlaceToTheNext) {
    struct Case {
        const char* name;
        std::function<void(TgobArray&)> change;
    };
    const Case cases[] = {
        {"one object added", [](TgobArray& g) { g.addPoint(1, 2)->fcaption = "new"; }},
        {"two added, the first changed after",
         [](TgobArray& g) {
             Tgob* a = g.add(obLine, Txyvalues{{0, 0}, {-50, 900}});
             a->updateBounds();
             g.addPoint(3, 4);
             a->fcaption = "changed";
         }},
        {"nothing added", [](TgobArray&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobMem gm;
        TgobArray plain, added;
        fillLayer(plain, 300);
        fillLayer(added, 300);
        TgobMirror a(gm), b(gm);
        a.take(plain);
        b.take(added);
        c.change(plain);
        c.change(added);
        std::vector<uint8_t> expected, got;
        const bool changed = a.record(plain, expected);
        EXPECT_EQ(b.recordAdded(added, got), changed);
        EXPECT_EQ(got, expected);
        std::vector<uint8_t> stateA, stateB;
        a.toBlock(stateA);
        b.toBlock(stateB);
        EXPECT_EQ(stateA, stateB);
    }

    TgobMem gm;
    TgobArray g;
    fillLayer(g, 300);
    TgobMirror m(gm);
    m.take(g);
    g.getItem(10)->fcaption = "in place";
    g.addPoint(5, 6)->fcaption = "new";
    std::vector<uint8_t> added, next;
    ASSERT_TRUE(m.recordAdded(g, added));
    ASSERT_TRUE(m.record(g, next));
    // Taken back one at a time: the change in place first, then the object added.
    ASSERT_TRUE(m.apply(next, false, &g));
    EXPECT_EQ(g.getItem(10)->fcaption, "o10");
    EXPECT_EQ(g.getcount(), 301);
    ASSERT_TRUE(m.apply(added, false, &g));
    EXPECT_EQ(g.getcount(), 300);
    EXPECT_EQ(g.getItem(10)->fcaption, "o10");
}

// The layer's whole block, its bounds as the collection finds them, with the count of data ids
// handed out left out.
std::vector<uint8_t> blockBesideCounter(TgobArray& g) {
    g.updateBounds();
    const uint32_t counter = g.highestDataId;
    g.highestDataId = 0;
    std::vector<uint8_t> block;
    TgobMem().saveToMem(g, block);
    g.highestDataId = counter;
    return block;
}

// A new object raises the count of data ids handed out, which is part of the collection's own
// part: a step that changes only that count is no change of the part when applied (nothing
// drawn follows it), and the count never goes back, so that an id is never given twice. A step
// that changes the part besides the count puts the whole part back and forth.
TEST_F(GobMirror, TheCountOfDataIdsAloneIsNoChangeOfThePartAndNeverGoesBack) {
    struct Case {
        const char* name;
        std::function<void(TgobArray&)> change;
        bool partChanged;
    };
    const Case cases[] = {
        {"a new object", [](TgobArray& g) { g.addPoint(1, 2)->fcaption = "new"; }, false},
        {"a new object and a new column",
         [](TgobArray& g) {
             g.addPoint(1, 2);
             g.addColumn("extra", "x", 1);
         },
         true},
        {"a new object and the projection",
         [](TgobArray& g) {
             g.addPoint(1, 2);
             g.projectionDef = "EPSG:27700";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobMem gm;
        TgobArray g;
        fillLayer(g, 30);
        TgobMirror m(gm);
        m.take(g);
        const std::vector<uint8_t> before = blockBesideCounter(g);
        c.change(g);
        const std::vector<uint8_t> after = blockBesideCounter(g);
        const uint32_t counter = g.highestDataId;
        std::vector<uint8_t> step;
        ASSERT_TRUE(m.record(g, step));
        ASSERT_TRUE(m.apply(step, false, &g));
        EXPECT_EQ(m.appliedPart, c.partChanged);
        EXPECT_EQ(blockBesideCounter(g), before);
        EXPECT_EQ(g.highestDataId, counter);
        ASSERT_TRUE(m.apply(step, true, &g));
        EXPECT_EQ(m.appliedPart, c.partChanged);
        EXPECT_EQ(blockBesideCounter(g), after);
        EXPECT_EQ(g.highestDataId, counter);
    }
}

} // namespace
} // namespace qv::test::TgobMirror_test
