/*
 * Pins down how a closed ring, or a polygon with holes, is split by a cut line whose ends lie on
 * its rings. TCutLoop cuts one ring: the left part follows the ring from the cut's start to its
 * end and returns along the cut, the right part follows the cut and then the rest of the ring.
 * TCutPoly cuts a polygon into results: a cut with both ends on one ring gives two pieces, a cut
 * between two rings merges them into one.
 */
#include "geometry/TCutLoop.h"

#include "LineManTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::TCutLoop_test {
namespace {

using testing_lm::LineManTest;

// The square (0, 0)-(10, 10) as the edge case gives it: anticlockwise with y up.
const Txyvalues square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

using CutLoopTest = LineManTest;

TEST_F(CutLoopTest, SquareCutAtXFiveGivesBothHalvesAlongTheRingAndTheCut) {
    TCutLoop cutter(lm);
    ASSERT_TRUE(cutter.cut(square, {{5, 0}, {5, 10}}));
    EXPECT_EQ(cutter.left(), (Txyvalues{{5, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 0}}));
    EXPECT_EQ(cutter.right(), (Txyvalues{{5, 0}, {5, 10}, {0, 10}, {0, 0}, {5, 0}}));
    EXPECT_EQ(cutter.v1, 0);
    EXPECT_EQ(cutter.u1, 0.5);
    // The last end was located again on the ring turned to start at (5, 0).
    EXPECT_EQ(cutter.v2, 2);
    // The turned ring runs (5, 0), (10, 0), (10, 10), (0, 10), (0, 0), (5, 0), so segment 2 goes
    // from (10, 10) to (0, 10) and x = 5 is halfway along it.
    EXPECT_EQ(cutter.u2, 0.5);
}

TEST_F(CutLoopTest, InnerVerticesOfTheCutAreKeptAndBothRingsClose) {
    TCutLoop cutter(lm);
    const Txyvalues cut{{10, 2}, {6, 3}, {4, 7}, {0, 8}};
    ASSERT_TRUE(cutter.cut(square, cut));
    EXPECT_EQ(cutter.left(),
              (Txyvalues{{10, 2}, {10, 10}, {0, 10}, {0, 8}, {4, 7}, {6, 3}, {10, 2}}));
    EXPECT_EQ(cutter.right(),
              (Txyvalues{{10, 2}, {6, 3}, {4, 7}, {0, 8}, {0, 0}, {10, 0}, {10, 2}}));
    // Together they cover the square once.
    EXPECT_NEAR(std::fabs(lm.area(cutter.left())) + std::fabs(lm.area(cutter.right())), 100, 1e-9);
}

TEST_F(CutLoopTest, ACutFromTheFirstVertexDoesNotTurnTheRing) {
    TCutLoop cutter(lm);
    ASSERT_TRUE(cutter.cut(square, {{0, 0}, {10, 10}}));
    EXPECT_EQ(cutter.v1, 0);
    EXPECT_EQ(cutter.u1, 0);
    // (10, 10) ends segment 1 and starts segment 2; it is reported on the later one.
    EXPECT_EQ(cutter.v2, 2);
    EXPECT_EQ(cutter.left(), (Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
    EXPECT_EQ(cutter.right(), (Txyvalues{{0, 0}, {10, 10}, {0, 10}, {0, 0}}));
}

TEST_F(CutLoopTest, EndsFoundWithinTheToleranceMeetTheCutExactly) {
    TCutLoop cutter(lm);
    const Txyvalues cut{{5, 0.0000004}, {5, 9.9999996}};
    ASSERT_TRUE(cutter.cut(square, cut));
    for (const Txyvalues* ring : {&cutter.left(), &cutter.right()}) {
        EXPECT_EQ(ring->front(), ring->back());
        // The rings carry the cut's own point, y = 0.0000004, not its projection onto the edge at
        // y = 0.
        EXPECT_EQ(ring->front(), cut.front());
    }
}

TEST_F(CutLoopTest, ACutThatCannotBeMadeKeepsThePreviousRings) {
    TCutLoop cutter(lm);
    ASSERT_TRUE(cutter.cut(square, {{5, 0}, {5, 10}}));
    // Copies are needed: left() and right() return references, and a reference compared with
    // itself would match even after a failed cut had changed the ring.
    const Txyvalues left = cutter.left();
    const Txyvalues right = cutter.right();
    struct Row {
        const char* name;
        Txyvalues cut;
    } const rows[] = {
        {"last point off the ring", {{5, 0}, {5, 11}}},
        {"first point off the ring", {{5, -1}, {5, 10}}},
        {"both ends at one place", {{5, 0}, {5, 5}, {6, 5}, {5, 0}}},
        {"one point", {{5, 0}}},
        {"no points", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(cutter.cut(square, r.cut));
        EXPECT_EQ(cutter.left(), left);
        EXPECT_EQ(cutter.right(), right);
    }
}

class CutPolyTest : public LineManTest {
protected:
    // A clockwise outer square (0, 0)-(10, 10) with an anticlockwise square hole (4, 4)-(6, 6).
    const TpolyXyValues withHole{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                                 {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};

    // The pieces whose seed point lies in the polygon, by absolute area.
    std::vector<double> areasInside(const TpolyPolyXYvalues& polys, const TpolyXyValues& poly) {
        std::vector<double> areas;
        for (const TpolyXyValues& p : polys) {
            double x = 0, y = 0;
            // The seed point stands for the whole piece, so a piece filling the hole would be left
            // out. Sorting makes the comparison independent of the order of the pieces.
            if (lm.seedPoint(x, y, p) && lm.inPolygon(x, y, poly))
                areas.push_back(std::fabs(lm.area(p)));
        }
        std::sort(areas.begin(), areas.end());
        return areas;
    }
};

TEST_F(CutPolyTest, OneRingGivesTheTwoHalvesAsTwoPolygons) {
    TCutPoly cutter(lm);
    ASSERT_TRUE(cutter.cut({square}, {{5, 0}, {5, 10}}));
    ASSERT_EQ(cutter.results.size(), 2u);
    EXPECT_EQ(cutter.results[0], TpolyXyValues{cutter.cl.left()});
    EXPECT_EQ(cutter.results[1], TpolyXyValues{cutter.cl.right()});
}

TEST_F(CutPolyTest, ACutFromTheOuterRingToTheHoleJoinsThemIntoOneRing) {
    TCutPoly cutter(lm);
    ASSERT_TRUE(cutter.cut(withHole, {{5, 0}, {5, 4}}));
    ASSERT_EQ(cutter.results.size(), 1u);
    ASSERT_EQ(cutter.results[0].size(), 1u);
    // Round the outer ring from (5, 0), up the cut, round the hole, back down the cut.
    EXPECT_EQ(cutter.results[0][0], (Txyvalues{{5, 0},
                                               {0, 0},
                                               {0, 10},
                                               {10, 10},
                                               {10, 0},
                                               {5, 0},
                                               {5, 4},
                                               {6, 4},
                                               {6, 6},
                                               {4, 6},
                                               {4, 4},
                                               {5, 4},
                                               {5, 0}}));
    // The cut is walked once each way and adds no area, which leaves 100 for the outer ring less 4
    // for the hole.
    EXPECT_EQ(lm.area(cutter.results[0][0]), 96);
}

TEST_F(CutPolyTest, ACutFromTheHoleToTheOuterRingJoinsThemTheSameWay) {
    TCutPoly cutter(lm);
    ASSERT_TRUE(cutter.cut(withHole, {{5, 6}, {5, 10}}));
    ASSERT_EQ(cutter.results.size(), 1u);
    ASSERT_EQ(cutter.results[0].size(), 1u);
    EXPECT_EQ(lm.area(cutter.results[0][0]), 96);
}

TEST_F(CutPolyTest, RingsGivenTheSameWayAreStillJoinedRoundTheArea) {
    // The hole runs clockwise like the outer ring.
    TpolyXyValues sameWay = withHole;
    // Area is signed, positive for clockwise rings. Joined as given, the hole would add its 4 and
    // make 104, so 96 shows that one ring was turned before joining.
    std::reverse(sameWay[1].begin(), sameWay[1].end());
    TCutPoly cutter(lm);
    ASSERT_TRUE(cutter.cut(sameWay, {{5, 0}, {5, 4}}));
    ASSERT_EQ(cutter.results.size(), 1u);
    EXPECT_EQ(lm.area(cutter.results[0][0]), 96);
}

TEST_F(CutPolyTest, ACutWithBothEndsOnTheHoleGrowsTheHoleByThePieceItCutsOff) {
    TCutPoly cutter(lm);
    // From the hole's top edge up round (4.5, 9)-(5.5, 9) and back down to the top edge.
    ASSERT_TRUE(cutter.cut(withHole, {{4.5, 6}, {4.5, 9}, {5.5, 9}, {5.5, 6}}));
    ASSERT_EQ(cutter.results.size(), 2u);
    ASSERT_EQ(cutter.results[0].size(), 2u);
    // The cut-off piece is 1 wide and 3 high, from (4.5, 6) to (5.5, 9). The hole grows from 4 to
    // 4 + 3 = 7, and the two results together still cover 96.
    EXPECT_EQ(lm.area(cutter.results[0]), 100 - 7);
    ASSERT_EQ(cutter.results[1].size(), 1u);
    EXPECT_EQ(lm.area(cutter.results[1]), 3);
    EXPECT_EQ(areasInside(cutter.results, withHole), (std::vector<double>{3, 93}));
}

TEST_F(CutPolyTest, AHoleInsideTheCutOffPieceGoesWithIt) {
    TpolyXyValues twoHoles = withHole;
    // This hole of 0.4 by 1 lies within the piece to be cut off and runs anticlockwise, so its
    // area counts as negative there.
    twoHoles.push_back({{4.8, 7}, {5.2, 7}, {5.2, 8}, {4.8, 8}, {4.8, 7}});
    TCutPoly cutter(lm);
    ASSERT_TRUE(cutter.cut(twoHoles, {{4.5, 6}, {4.5, 9}, {5.5, 9}, {5.5, 6}}));
    ASSERT_EQ(cutter.results.size(), 2u);
    EXPECT_EQ(cutter.results[0].size(), 2u);
    ASSERT_EQ(cutter.results[1].size(), 2u);
    EXPECT_NEAR(lm.area(cutter.results[1]), 3 - 0.4, 1e-12);
}

TEST_F(CutPolyTest, AnEndOnNoRingCutsNothing) {
    TCutPoly cutter(lm);
    // (5, 5) is the middle of the hole, 1 away from its edges, so only the first end lies on a
    // ring.
    EXPECT_FALSE(cutter.cut(withHole, {{5, 0}, {5, 5}}));
    EXPECT_TRUE(cutter.results.empty());
    EXPECT_FALSE(cutter.cut({}, {{5, 0}, {5, 10}}));
    EXPECT_FALSE(cutter.cut(withHole, {}));
}

} // namespace
} // namespace qv::TCutLoop_test
