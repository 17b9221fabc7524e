/*
 * Exercises the polyline toolbox on small hand-computed point lists: area and bounds, point in
 * ring, ring closing, three clean-up passes, cutting out a part, and nesting rings into polygons.
 * Most tests walk a table of named rows, run one call per row and compare the resulting list with
 * the expected one. Clean-up calls change the list in place, so each row owns its input. Both
 * fixtures share one setup, which installs the global `trig` before a test body runs and removes
 * it afterwards.
 */
#include "geometry/TlineMan.h"

#include "LineManTestSupport.h"

#include "geometry/Ttrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace qv::TlineMan_test {

namespace {

// `lm` is a member, so it is constructed before SetUp assigns `trig` and destroyed after TearDown
// has cleared it. Its construction and destruction therefore cannot count on the object made here;
// only calls from a test body can.
class TlineManTest : public ::testing::Test {
protected:
    void SetUp() override { trig = new Ttrig(); }
    void TearDown() override {
        delete trig;
        // The pointer is global and outlives the fixture, so it must not keep the deleted address
        // between tests.
        trig = nullptr;
    }
    TlineMan lm;
};

// Builds a closed ring of five points. The anticlockwise list begins and ends at (x0, y0), so its
// reversal does too and stays closed without further work.
Txyvalues square(double x0, double y0, double size, bool clockwise) {
    Txyvalues ccw{{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}, {x0, y0}};
    if (clockwise)
        return {ccw.rbegin(), ccw.rend()};
    return ccw;
}

// The values match summing (x2 - x1) * (y1 + y2) / 2 over the listed sides. For the open list only
// (1, 2) -> (0, 2) contributes, giving -1 * 2 = -2; closing it along y = 1 adds 1 * 1, giving -1.
TEST_F(TlineManTest, AreaIsPositiveForClockwiseRings) {
    EXPECT_EQ(lm.area(square(0, 0, 1, false)), -1);
    EXPECT_EQ(lm.area(square(0, 0, 1, true)), 1);
    // An open list: the closing side, which would add +1, is not counted.
    EXPECT_EQ(lm.area(Txyvalues{{1, 1}, {1, 2}, {0, 2}, {0, 1}}), -2);
    EXPECT_EQ(lm.area(Txyvalues{{1, 1}, {1, 2}, {0, 2}, {0, 1}, {1, 1}}), -1);
    EXPECT_EQ(lm.area(Txyvalues{{3, 3}}), 0);
    double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    // An empty list must leave all four outputs alone, hence 4 * 7 = 28.
    lm.bounds(x1, y1, x2, y2, Txyvalues{});
    EXPECT_EQ(x1 + y1 + x2 + y2, 28);
    // The outputs still hold 7 here, yet the maxima become 3 and 4: old values are overwritten,
    // not widened.
    lm.bounds(x1, y1, x2, y2, Txyvalues{{3, -1}, {-2, 4}, {1, 1}});
    EXPECT_EQ(x1, -2);
    EXPECT_EQ(y1, -1);
    EXPECT_EQ(x2, 3);
    EXPECT_EQ(y2, 4);
}

// The diamond rows place vertices in line with the point, where two sides meet and a crossing
// could be counted twice or missed. Straight up from (10, -5) lie both (10, 0) and (10, 20), from
// (0, -5) only the touching vertex (0, 10). From (3, 10) the way up meets one side, at (3, 13), so
// the point is inside.
TEST_F(TlineManTest, InLoopCountsTheBoundaryAsOutside) {
    const Txyvalues sq{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Txyvalues diamond{{0, 10}, {10, 0}, {20, 10}, {10, 20}, {0, 10}};
    struct Row {
        const char* name;
        const Txyvalues* ring;
        double x, y;
        bool want;
    } rows[] = {
        {"square centre", &sq, 5, 5, true},
        {"on a vertical side", &sq, 0, 5, false},
        {"on the top side", &sq, 5, 10, false},
        {"within the tolerance of the top", &sq, 5, 10.0000005, false},
        {"beside", &sq, 15, 5, false},
        {"diamond centre", &diamond, 10, 10, true},
        {"below the bottom vertex", &diamond, 10, -5, false},
        {"below the left vertex", &diamond, 0, -5, false},
        {"level with the side vertices", &diamond, 3, 10, true},
    };
    // The rows share the same assertion, so the trace is what tells which one failed.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.inLoop(r.x, r.y, *r.ring), r.want);
    }
    EXPECT_FALSE(lm.inLoop(5, 5, Txyvalues{{0, 0}}));
    EXPECT_FALSE(lm.inLoop(5, 5, Txyvalues{}));
    // An open ring is tested without its closing side (here the top one).
    EXPECT_FALSE(lm.inLoop(5, 5, Txyvalues{{10, 10}, {10, 0}, {0, 0}, {0, 10}}));
}

TEST_F(TlineManTest, CloseLoopOverwritesANearlyEqualEndOrAppends) {
    Txyvalues a{{0, 0}, {1, 0}, {1, 1}, {0, 1e-9}};
    lm.closeLoop(a);
    EXPECT_EQ(a, (Txyvalues{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    Txyvalues b{{0, 0}, {1, 0}, {1, 1}};
    lm.closeLoop(b);
    EXPECT_EQ(b, (Txyvalues{{0, 0}, {1, 0}, {1, 1}, {0, 0}}));
    // Two points enclose nothing and are left as they are, although their ends differ.
    Txyvalues c{{0, 0}, {1, 0}};
    lm.closeLoop(c);
    EXPECT_EQ(c, (Txyvalues{{0, 0}, {1, 0}}));
    EXPECT_TRUE(lm.closed(Txyvalues{{0, 0}, {1, 0}, {0, 0}}));
    // A single point equals itself at both ends but still does not count as a closed ring.
    EXPECT_FALSE(lm.closed(Txyvalues{{0, 0}}));
}

TEST_F(TlineManTest, EliminateDuplicatesMergesRunsFromTheEnd) {
    // Marks rows that call the function without a snap, so that its own default applies; the -1
    // itself is never passed.
    constexpr double defaultSnap = -1;
    struct Row {
        const char* name;
        Txyvalues in;
        double snap;
        Txyvalues want;
    } rows[] = {
        {"a near pair becomes its midpoint",
         {{0, 0}, {5, 0}, {5, 0.0000004}, {10, 0}},
         defaultSnap,
         {{0, 0}, {5, 0.0000002}, {10, 0}}},
        // The merged point, not the original one, is compared with the point before it.
        {"a merged point moves away from its neighbour",
         {{0, 0}, {4, 0}, {4, 0.0000008}, {4, 0.0000016}, {9, 0}},
         defaultSnap,
         {{0, 0}, {4, 0}, {4, 0.0000012}, {9, 0}}},
        {"all points equal", {{1, 1}, {1, 1}, {1, 1}}, defaultSnap, {{1, 1}}},
        {"ends of a ring are not compared",
         {{0, 0}, {1, 0}, {0, 0}},
         defaultSnap,
         {{0, 0}, {1, 0}, {0, 0}}},
        {"within a snap", {{0, 0}, {0.4, 0}, {5, 0}}, 0.5, {{0.2, 0}, {5, 0}}},
        {"one point", {{3, 4}}, defaultSnap, {{3, 4}}},
        {"empty", {}, defaultSnap, {}},
    };
    // In the moving-point row the last pair, 0.8e-6 apart, merges to 1.2e-6, which is then too far
    // from (4, 0) to merge again. Walking from the front would leave 0.4e-6 and 1.6e-6 instead.
    // The default tolerance thus lies between these two gaps.
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.snap == defaultSnap)
            lm.eliminateDuplicates(r.in);
        else
            lm.eliminateDuplicates(r.in, r.snap);
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // expected size.
        ASSERT_EQ(r.in.size(), r.want.size());
        for (size_t i = 0; i < r.want.size(); ++i) {
            // Midpoints are computed, so the last bits may differ from the literals; this
            // comparison allows a few units in the last place.
            EXPECT_DOUBLE_EQ(r.in[i].x, r.want[i].x);
            EXPECT_DOUBLE_EQ(r.in[i].y, r.want[i].y);
        }
    }
}

// A tip is a point whose two neighbours coincide; it goes together with one of those neighbours,
// which may expose another tip. On a ring the neighbours are also sought across the closing point,
// so the result can start at a different corner: with (15, 10) gone, the ring begins and ends at
// (0, 10).
TEST_F(TlineManTest, EliminateSpikesRemovesThereAndBackSpurs) {
    struct Row {
        const char* name;
        Txyvalues in;
        Txyvalues want;
    } rows[] = {
        {"spur on a ring",
         {{0, 0}, {10, 0}, {10, 10}, {15, 10}, {10, 10}, {0, 10}, {0, 0}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"spur on an open line",
         {{0, 0}, {5, 0}, {5, 5}, {5, 0}, {10, 0}},
         {{0, 0}, {5, 0}, {10, 0}}},
        {"spur at the end of an open line", {{0, 0}, {5, 0}, {8, 0}, {5, 0}}, {{0, 0}, {5, 0}}},
        {"a ring's first point as the tip",
         {{15, 10}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {15, 10}},
         {{0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"two spurs in a row across a ring's end",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {-5, -5}, {-10, -10}, {-5, -5}, {0, 0}},
         {{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}}},
        // An open line does not wrap: its end coming back to its second point is no spike.
        {"open line returning to its second point",
         {{0, 0}, {5, 0}, {10, 5}, {5, 10}, {5, 0}},
         {{0, 0}, {5, 0}, {10, 5}, {5, 10}, {5, 0}}},
        {"two points", {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
        {"closed there-and-back of three points",
         {{0, 0}, {5, 0}, {0, 0}},
         {{0, 0}, {5, 0}, {0, 0}}},
        {"coincident points end the walk",
         {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}},
         {{2, 2}, {2, 2}}},
        {"empty", {}, {}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        lm.eliminateSpikes(r.in);
        EXPECT_EQ(r.in, r.want);
    }
}

TEST_F(TlineManTest, RemoveShortSegmentsJoinsToTheShorterNeighbour) {
    struct Row {
        const char* name;
        Txyvalues in;
        double minlength;
        bool result;
        Txyvalues want;
    } rows[] = {
        {"inner short segment, previous longer",
         {{0, 0}, {10, 0}, {10.5, 0}, {20, 0}},
         1,
         true,
         {{0, 0}, {10, 0}, {20, 0}}},
        {"short first segment", {{0, 0}, {0.5, 0}, {10, 0}}, 1, true, {{0, 0}, {10, 0}}},
        {"short last segment", {{0, 0}, {10, 0}, {10.5, 0}}, 1, true, {{0, 0}, {10.5, 0}}},
        // The near point goes and the joined segment, still short, goes in turn.
        {"joined segment removed in turn",
         {{0, 0}, {0.3, 0}, {0.6, 0}, {10, 0}},
         1,
         true,
         {{0, 0}, {10, 0}}},
        {"two points stay", {{0, 0}, {0.5, 0}}, 1, true, {{0, 0}, {0.5, 0}}},
        {"zero-length segments", {{0, 0}, {0, 0}, {0, 0}, {5, 0}}, 1, true, {{0, 0}, {5, 0}}},
        {"all points equal", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}, 1, true, {{3, 3}, {3, 3}}},
        {"nothing short", {{0, 0}, {2, 0}, {4, 0}}, 1, false, {{0, 0}, {2, 0}, {4, 0}}},
        {"minimum of zero", {{0, 0}, {0.1, 0}, {4, 0}}, 0, false, {{0, 0}, {0.1, 0}, {4, 0}}},
        {"minimum not a number",
         {{0, 0}, {0.1, 0}, {4, 0}},
         std::numeric_limits<double>::quiet_NaN(),
         false,
         {{0, 0}, {0.1, 0}, {4, 0}}},
        {"empty", {}, 1, false, {}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.removeShortSegments(r.in, r.minlength), r.result);
        // Exact comparison works because survivors are input points, not computed ones.
        EXPECT_EQ(r.in, r.want);
    }
}

// A position is a segment index plus the fraction along it: 1.5 is halfway along segment 1, at
// (15, 0), and 2 is the end of this three-point line. The fractions used are exact in binary, so
// the results can be compared exactly.
TEST_F(TlineManTest, ExtractTakesThePartBetweenTwoPositions) {
    const Txyvalues src{{0, 0}, {10, 0}, {20, 0}};
    struct Row {
        const char* name;
        double pos1, pos2;
        Txyvalues want;
    } rows[] = {
        {"across a vertex", 0.5, 1.5, {{5, 0}, {10, 0}, {15, 0}}},
        {"reversed positions", 1.5, 0.5, {{5, 0}, {10, 0}, {15, 0}}},
        {"whole line", 0, 2, {{0, 0}, {10, 0}, {20, 0}}},
        {"within one segment", 0.25, 0.75, {{2.5, 0}, {7.5, 0}}},
        {"ending on a vertex", 0.5, 2, {{5, 0}, {10, 0}, {20, 0}}},
        {"starting on a vertex", 1, 1.5, {{10, 0}, {15, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The stray point shows that the result replaces the earlier content instead of being
        // appended.
        Txyvalues out{{99, 99}};
        EXPECT_TRUE(lm.extract(out, src, r.pos1, r.pos2));
        EXPECT_EQ(out, r.want);
    }
    Txyvalues out;
    // The same positions given as separate index and fraction pairs: 0 + 0.5 and 1 + 0.5.
    EXPECT_TRUE(lm.extract(out, src, 0, 0.5, 1, 0.5));
    EXPECT_EQ(out, (Txyvalues{{5, 0}, {10, 0}, {15, 0}}));
    // The result may replace its own source.
    Txyvalues self = src;
    EXPECT_TRUE(lm.extract(self, self, 0.5, 1.5));
    EXPECT_EQ(self, (Txyvalues{{5, 0}, {10, 0}, {15, 0}}));
}

// Valid positions here run from 0 to 2. NaN fails every ordered comparison, so a test for being
// too small or too large would let it pass, and 1e300 fits no integer index, so the range has to
// be checked before any conversion.
TEST_F(TlineManTest, ExtractRefusesEqualAndOffLinePositions) {
    const Txyvalues src{{0, 0}, {10, 0}, {20, 0}};
    const Txyvalues untouched{{99, 99}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double pos1, pos2;
    } rows[] = {{"equal", 1, 1},
                {"beyond the end", 0.5, 2.5},
                {"before the start", -0.5, 1},
                {"not a number", nan, 1},
                {"huge", 0, 1e300}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Txyvalues out = untouched;
        EXPECT_FALSE(lm.extract(out, src, r.pos1, r.pos2));
        EXPECT_EQ(out, untouched);
    }
    // One list serves all the calls below, since a refused call must leave the output untouched.
    Txyvalues out = untouched;
    EXPECT_FALSE(lm.extract(out, src, 0, 1.0, 1, 0.0)); // the same position written two ways
    EXPECT_FALSE(lm.extract(out, src, 2, 0.5, 0, 0));   // no segment after the last point
    EXPECT_FALSE(lm.extract(out, src, -1, 0.5, 1, 0));
    EXPECT_FALSE(lm.extract(out, Txyvalues{}, 0, 0, 0, 0.5));
    EXPECT_EQ(out, untouched);
}

class ParentPolysTest : public TlineManTest {
protected:
    // Outer rings clockwise, holes anticlockwise.
    void expectOriented(const TpolyPolyXYvalues& polys) {
        // The first ring of a polygon is its outer one and the rest are holes. The area checks are
        // strict, so a ring with zero area fails in either place.
        for (const TpolyXyValues& poly : polys)
            for (size_t k = 0; k < poly.size(); ++k) {
                const double a = lm.area(poly[k]);
                if (k == 0)
                    EXPECT_GT(a, 0) << "outer ring";
                else
                    EXPECT_LT(a, 0) << "hole " << k;
                EXPECT_TRUE(poly[k].front() == poly[k].back()) << "closed";
            }
    }
    // The absolute areas of each polygon's rings, to name them.
    std::vector<std::vector<double>> areas(const TpolyPolyXYvalues& polys) {
        // The sign is dropped because orientation is checked separately. The rings in the nesting
        // table have distinct areas, so an area identifies a ring.
        std::vector<std::vector<double>> out;
        for (const TpolyXyValues& poly : polys) {
            out.emplace_back();
            for (const Txyvalues& ring : poly)
                out.back().push_back(std::fabs(lm.area(ring)));
        }
        return out;
    }
    using Areas = std::vector<std::vector<double>>;
};

// The outer ring arrives anticlockwise and the hole clockwise, so both must be turned to pass. A
// ring is listed only under its direct parent: the island appears with the hole, not with the
// outer ring. The hole then serves twice, anticlockwise in {100, 4} and clockwise in {4, 1}.
// Without saved islands, a contained ring holding no others gets no polygon of its own.
TEST_F(ParentPolysTest, NestsRingsByContainment) {
    const Txyvalues outer = square(0, 0, 10, false);    // area 100, anticlockwise
    const Txyvalues hole = square(2, 2, 2, true);       // area 4, clockwise
    const Txyvalues island = square(2.5, 2.5, 1, true); // area 1 inside the hole
    const Txyvalues other = square(20, 0, 5, true);     // area 25, apart
    struct Row {
        const char* name;
        TpolyXyValues rings;
        bool saveInnerIslands;
        Areas want;
    } rows[] = {
        {"outer with hole", {hole, outer}, false, {{100, 4}}},
        {"outer with hole, islands kept", {hole, outer}, true, {{4}, {100, 4}}},
        {"two separate outers", {outer, other}, false, {{100}, {25}}},
        {"island in a hole", {outer, hole, island}, false, {{100, 4}, {4, 1}}},
        {"island in a hole, islands kept", {outer, hole, island}, true, {{100, 4}, {4, 1}, {1}}},
        {"single reversed ring", {outer}, false, {{100}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts with a leftover polygon, which would show up as an extra area if the call did not
        // clear it.
        TpolyPolyXYvalues polys{{{{1, 1}}}};
        lm.ParentPolys(r.rings, polys, r.saveInnerIslands);
        EXPECT_EQ(areas(polys), r.want);
        expectOriented(polys);
    }
}

TEST_F(ParentPolysTest, ClosesRingsAndHandlesDegenerateInput) {
    TpolyPolyXYvalues polys{{{{1, 1}}}};
    lm.ParentPolys(TpolyXyValues{}, polys);
    EXPECT_TRUE(polys.empty());

    // A single open anticlockwise ring is closed and turned round.
    lm.ParentPolys(TpolyXyValues{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}, polys);
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 1u);
    // The start stays at (0, 0), which is what closing first and reversing afterwards gives;
    // reversing the open list would start at (0, 4).
    EXPECT_EQ(polys[0][0], (Txyvalues{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}));

    // A ring on one vertical line has no boundary point to test and so no parent.
    const Txyvalues sliver{{5, 5}, {5, 6}, {5, 7}};
    // The three points lie inside the square, yet they form a separate polygon and the square gets
    // no hole. Their area is zero, so expectOriented cannot be applied here.
    lm.ParentPolys(TpolyXyValues{square(0, 0, 10, true), sliver}, polys, false);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0].size(), 1u);
    EXPECT_EQ(polys[1][0].size(), 4u); // closed by appending its first point
}

} // namespace
} // namespace qv::TlineMan_test
