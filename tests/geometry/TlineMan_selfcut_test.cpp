// Self cuts, loop splitting and ring orientation of the polyline toolbox; GEOS judges simplicity.

#include "GeosPeer.h"
#include "LineManTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qv::TlineMan_selfcut_test {
namespace {

using testing_geos::lineWkt;
using testing_geos::TgeosPeer;
using testing_lm::LineManTest;
using testing_lm::TrandomSource;

const Txyvalues bowTie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};

Txyvalues reversed(Txyvalues xy) {
    std::reverse(xy.begin(), xy.end());
    return xy;
}

class SelfCutTest : public LineManTest {
protected:
    TgeosPeer geos;
};

TEST_F(SelfCutTest, LineCrossesItself) {
    struct Row {
        const char* name;
        Txyvalues xy;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"closed square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, false},
        {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}, true},
        {"open bow tie", bowTie, true},
        {"zigzag", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, false},
        {"three points", {{0, 0}, {10, 10}, {10, 0}}, false},
        // A ring closing through the middle of its first segment.
        {"closing across the start", {{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, -5}}, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(lm.selfCuts(r.xy), r.expected) << r.name;
}

TEST_F(SelfCutTest, SimpleLinesAgreeWithGeos) {
    TrandomSource rnd(115);
    int crossing = 0;
    for (int k = 0; k < 300; ++k) {
        Txyvalues line;
        const int n = 3 + k % 6;
        for (int i = 0; i < n; ++i)
            line.push_back({rnd.next(0, 100), rnd.next(0, 100)});
        const auto g = geos.read(lineWkt(line));
        const bool simple = GEOSisSimple_r(geos.h(), g.get()) == 1;
        crossing += simple ? 0 : 1;
        ASSERT_EQ(!lm.selfCuts(line), simple) << lineWkt(line);
        // Every crossing is listed exactly when there is one.
        Tdlist u;
        ASSERT_EQ(lm.selfcuts(line, u), !simple) << lineWkt(line);
        ASSERT_TRUE(std::is_sorted(u.begin(), u.end()));
    }
    // Both kinds of line were met.
    EXPECT_GT(crossing, 30);
    EXPECT_LT(crossing, 270);
}

TEST_F(SelfCutTest, ChordAgainstTheRestOfTheLine) {
    // Up the middle, left, down, then right along the bottom and up the right side.
    const Txyvalues l = {{5, -5}, {5, 5}, {0, 5}, {0, 0}, {10, 0}, {10, 10}};
    // (0, 5) -> (10, 0) crosses segment 0; the segments it spans are not tested.
    EXPECT_TRUE(lm.selfCuts(l, 2, 4));
    EXPECT_TRUE(lm.selfCuts(l, 4, 2));
    // (5, -5) -> (0, 5) crosses the bottom, a segment after the chord.
    EXPECT_TRUE(lm.selfCuts(l, 0, 2));
    EXPECT_FALSE(lm.selfCuts(l, 2, 5));
    // Spanning the whole line leaves nothing to test.
    EXPECT_FALSE(lm.selfCuts(l, 0, 5));
    EXPECT_FALSE(lm.selfCuts(l, -1, 3));
    EXPECT_FALSE(lm.selfCuts(l, 0, 6));
}

TEST_F(SelfCutTest, RingsCrossingEachOther) {
    const Txyvalues a = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Txyvalues b = {{5, 5}, {5, 15}, {15, 15}, {15, 5}, {5, 5}};
    const Txyvalues c = {{20, 20}, {20, 21}, {21, 21}, {21, 20}, {20, 20}};
    EXPECT_TRUE(lm.selfCuts(TpolyXyValues{a, b}));
    EXPECT_FALSE(lm.selfCuts(TpolyXyValues{a, c}));
    EXPECT_TRUE(lm.selfCuts(TpolyXyValues{c, bowTie}));
    // Segment 2 of a, (10, 10) -> (10, 0), crosses b; segment 0 does not.
    EXPECT_TRUE(lm.selfCuts(TpolyXyValues{a, b}, 0, 2, 2));
    EXPECT_FALSE(lm.selfCuts(TpolyXyValues{a, b}, 0, 0, 0));
    // -1 names the last segment, (10, 0) -> (0, 0), which b does not reach.
    EXPECT_FALSE(lm.selfCuts(TpolyXyValues{a, b}, 0, -1, -1));
    EXPECT_FALSE(lm.selfCuts(TpolyXyValues{a, b}, 5, 0, 0));

    TpolyDlist u;
    ASSERT_TRUE(lm.selfcuts(TpolyXyValues{a, b, c}, u));
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0], (Tdlist{1.5, 2.5}));
    EXPECT_EQ(u[1], (Tdlist{0.5, 3.5}));
    EXPECT_TRUE(u[2].empty());
    EXPECT_FALSE(lm.assumeBounds);
    EXPECT_FALSE(lm.selfcuts(TpolyXyValues{a}, u));
    EXPECT_EQ(u.size(), 1u);
}

TEST_F(SelfCutTest, BowTieCutPositionsAndInsertedVertices) {
    Tdlist u;
    ASSERT_TRUE(lm.selfcuts(bowTie, u));
    EXPECT_EQ(u, (Tdlist{0.5, 2.5}));
    Txyvalues xy = bowTie;
    lm.applySelfCuts(xy, u);
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {5, 5}, {10, 10}, {10, 0}, {5, 5}, {0, 10}}));
    // Run the other way, the same crossing lies at the mirrored positions.
    ASSERT_TRUE(lm.selfcuts(reversed(bowTie), u));
    EXPECT_EQ(u, (Tdlist{0.5, 2.5}));
}

TEST_F(SelfCutTest, PositionsAtTheLineEndsAreNoCuts) {
    // The last segment ends exactly on segment 0: its position there (j + 1 = n - 1) is dropped,
    // the one on segment 0 kept.
    const Txyvalues hook = {{0, 0}, {10, 0}, {10, 5}, {5, 0}};
    Tdlist u;
    ASSERT_TRUE(lm.selfcuts(hook, u));
    EXPECT_EQ(u, (Tdlist{0.5}));
    // Starting on a later segment: the position 0 on segment 0 is dropped.
    const Txyvalues tail = {{5, 0}, {5, 5}, {0, 5}, {0, 0}, {10, 0}};
    ASSERT_TRUE(lm.selfcuts(tail, u));
    EXPECT_EQ(u, (Tdlist{3.5}));
}

TEST_F(SelfCutTest, ApplyingSeveralCutsOnOneSegmentRescalesTheEarlierOnes) {
    Txyvalues xy = {{0, 0}, {8, 0}, {8, 8}};
    lm.applySelfCuts(xy, {0.25, 0.5, 1.5});
    EXPECT_EQ(xy, (Txyvalues{{0, 0}, {2, 0}, {4, 0}, {8, 0}, {8, 4}, {8, 8}}));
    // Given out of order, the positions are still taken ascending.
    Txyvalues again = {{0, 0}, {8, 0}, {8, 8}};
    lm.applySelfCuts(again, {1.5, 0.5, 0.25});
    EXPECT_EQ(again, xy);
    Txyvalues same = again;
    lm.applySelfCuts(same, {});
    EXPECT_EQ(same, xy);
}

TEST_F(SelfCutTest, SplitIntoLoopsCutsOffClosedLoops) {
    TpolyXyValues loops;
    ASSERT_TRUE(lm.splitIntoLoops(Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, -10}}, loops));
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0], (Txyvalues{{0, 0}, {5, 0}, {0, -10}}));
    EXPECT_EQ(loops[1], (Txyvalues{{5, 0}, {10, 0}, {10, 10}, {5, 0}}));
}

TEST_F(SelfCutTest, SplitIntoLoopsWithOneSegmentCrossingThePathThreeTimes) {
    // The last segment, from (20, 20) down to (5, -5), crosses the path at (14, 10), (10, 10/3)
    // and (8, 0), in that order along it: each crossing cuts off the loop behind it.
    const Txyvalues line = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {5, -5}};
    TpolyXyValues loops;
    ASSERT_TRUE(lm.splitIntoLoops(line, loops));
    ASSERT_EQ(loops.size(), 4u);
    const Txyvalues path = {{0, 0}, {8, 0}, {5, -5}};
    ASSERT_EQ(loops[0].size(), path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_NEAR(loops[0][i].x, path[i].x, 1e-9) << i;
        EXPECT_NEAR(loops[0][i].y, path[i].y, 1e-9) << i;
    }
    const std::vector<double> areas = {30, 40 / 3.0, 10 / 3.0};
    for (size_t k = 1; k < loops.size(); ++k) {
        EXPECT_TRUE(lm.closed(loops[k])) << k;
        EXPECT_EQ(loops[k].size(), 4u) << k;
        EXPECT_NEAR(std::fabs(lm.area(loops[k])), areas[k - 1], 1e-9) << k;
    }
}

TEST_F(SelfCutTest, SplitIntoLoopsShortAndSimpleLines) {
    TpolyXyValues loops = {{{1, 1}}};
    EXPECT_FALSE(lm.splitIntoLoops(Txyvalues{{0, 0}, {1, 0}}, loops));
    EXPECT_EQ(loops.size(), 1u);
    EXPECT_FALSE(lm.splitIntoLoops(Txyvalues{{0, 0}, {1, 0}, {1, 1}}, loops));
    EXPECT_EQ(loops, (TpolyXyValues{{{0, 0}, {1, 0}, {1, 1}}}));
    const Txyvalues zigzag = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
    EXPECT_FALSE(lm.splitIntoLoops(zigzag, loops));
    EXPECT_EQ(loops, (TpolyXyValues{zigzag}));
}

TEST_F(SelfCutTest, OrientationPutsTheLargestRingFirstClockwise) {
    const Txyvalues hole = {{4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}};      // clockwise, area 4
    const Txyvalues outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}; // anticlockwise
    TpolyXyValues xy = {hole, outer};
    lm.CheckClockwiseAndOrder(xy);
    ASSERT_EQ(xy.size(), 2u);
    EXPECT_EQ(xy[0], reversed(outer));
    EXPECT_NEAR(lm.area(xy[0]), 100, 1e-12);
    EXPECT_NEAR(lm.area(xy[1]), -4, 1e-12);

    TpolyXyValues single = {outer};
    lm.CheckClockwiseAndOrder(single);
    EXPECT_GT(lm.area(single[0]), 0);

    // CheckClockwise keeps the order.
    TpolyXyValues kept = {hole, outer};
    lm.CheckClockwise(kept);
    EXPECT_EQ(kept[0], hole);
    EXPECT_EQ(kept[1], outer);
}

} // namespace
} // namespace qv::TlineMan_selfcut_test
