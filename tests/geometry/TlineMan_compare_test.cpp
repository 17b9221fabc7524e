// Overlap, identity, shared edges and joins of the polyline toolbox, with GEOS as the judge of
// spatial relations and unions.

#include "GeosPeer.h"
#include "GrowthTiming.h"
#include "LineManTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv::TlineMan_compare_test {
namespace {

using testing_geos::polygonWkt;
using testing_geos::TgeosPeer;
using testing_lm::LineManTest;
using testing_lm::starRing;
using testing_lm::TrandomSource;

// A clockwise (y up) axis-aligned square ring starting at its lower-left corner.
Txyvalues square(double x, double y, double size) {
    // Segment 0 is the left side going up, 1 the top, 2 the right side going down and 3 the
    // bottom. The segment numbers expected in the tests below rest on this order.
    return {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}, {x, y}};
}

// A closed ring keeps its first point when reversed, because that point is also its last; only the
// direction changes.
Txyvalues reversed(Txyvalues xy) {
    std::reverse(xy.begin(), xy.end());
    return xy;
}

// The ring started at vertex k (of its distinct vertices), closed again.
Txyvalues startedAt(const Txyvalues& ring, size_t k) {
    Txyvalues out;
    // The closing point is left out here, or it would turn up in the middle of the restarted ring.
    // The ring must therefore be closed and not empty.
    const size_t m = ring.size() - 1;
    for (size_t i = 0; i < m; ++i)
        out.push_back(ring[(k + i) % m]);
    out.push_back(out.front());
    return out;
}

// The overlap code GEOS gives two polygons: 0 disjoint, 1 a within b, 3 a contains b, else 2.
int32_t geosOverlap(const TgeosPeer& g, const Txyvalues& a, const Txyvalues& b) {
    // Disjoint is asked first and within before contains, so two equal polygons give 1. GEOS
    // predicates return 1 for true, 0 for false and 2 on an exception; comparing with 1 keeps a
    // failure from reading as true.
    const auto ga = g.read(polygonWkt({a}));
    const auto gb = g.read(polygonWkt({b}));
    if (GEOSDisjoint_r(g.h(), ga.get(), gb.get()) == 1)
        return 0;
    if (GEOSWithin_r(g.h(), ga.get(), gb.get()) == 1)
        return 1;
    if (GEOSContains_r(g.h(), ga.get(), gb.get()) == 1)
        return 3;
    return 2;
}

class OverlapTest : public LineManTest {
protected:
    TgeosPeer geos;
};

TEST_F(OverlapTest, RingPairsGiveTheCodeOfTheirRelation) {
    struct Row {
        const char* name;
        Txyvalues a;
        Txyvalues b;
        int32_t expected;
    };
    // In "apart with meeting boxes" the slanted side from (1, 10) to (10, 0) passes x = 8 at y of
    // about 2.2, so the small square at (8, 8) is outside although it lies within the other's box.
    // In "strip across" neither ring has a vertex inside the other, so only the crossing edges
    // reveal the overlap.
    const std::vector<Row> rows = {
        {"inner inside outer", square(2, 2, 2), square(0, 0, 10), 1},
        {"outer around inner", square(0, 0, 10), square(2, 2, 2), 3},
        {"crossing", square(0, 0, 10), square(5, 5, 10), 2},
        {"apart", square(0, 0, 1), square(5, 5, 1), 0},
        {"apart with meeting boxes",
         {{0, 0}, {0, 10}, {1, 10}, {10, 0}, {0, 0}},
         square(8, 8, 1),
         0},
        {"strip across", {{4, -1}, {4, 11}, {6, 11}, {6, -1}, {4, -1}}, square(0, 0, 10), 2},
    };
    for (const Row& r : rows) {
        // The toolbox and GEOS are both held to the written code, so a wrong entry in the table
        // shows up as a GEOS failure too.
        EXPECT_EQ(lm.Overlap(r.a, r.b), r.expected) << r.name;
        EXPECT_EQ(geosOverlap(geos, r.a, r.b), r.expected) << r.name << " (GEOS)";
    }
}

TEST_F(OverlapTest, AgreesWithGeosRelateOnRandomRings) {
    TrandomSource rnd(104);
    for (int k = 0; k < 300; ++k) {
        const Txyvalues a = starRing(rnd, rnd.next(0, 30), rnd.next(0, 30), rnd.next(1, 4),
                                     rnd.next(5, 12), 7, true);
        const Txyvalues b = starRing(rnd, rnd.next(0, 30), rnd.next(0, 30), rnd.next(1, 4),
                                     rnd.next(5, 12), 9, true);
        // The loop stops at the first disagreement and prints both rings as WKT, so that the pair
        // can be replayed by itself.
        ASSERT_EQ(lm.Overlap(a, b), geosOverlap(geos, a, b)) << "case " << k << "\n"
                                                             << polygonWkt({a}) << "\n"
                                                             << polygonWkt({b});
    }
}

TEST_F(OverlapTest, OnePointAndPartForms) {
    // A single point counts as a within b when it is inside and as disjoint when it is outside.
    EXPECT_EQ(lm.Overlap(Txyvalues{{5, 5}}, square(0, 0, 10)), 1);
    EXPECT_EQ(lm.Overlap(Txyvalues{{15, 5}}, square(0, 0, 10)), 0);
    // An open line half inside.
    EXPECT_EQ(lm.Overlap(Txyvalues{{5, 5}, {15, 5}, {15, 6}}, square(0, 0, 10)), 2);
    // The first part's answer stands unless a later part gives 2.
    const TpolyXyValues donut = {square(0, 0, 10), reversed(square(4, 4, 2))};
    // The square from 1 to 2 is inside the outer ring and apart from the hole at 4 to 6: the first
    // part gives 1 and the hole's 0 does not replace it.
    EXPECT_EQ(lm.Overlap(square(1, 1, 1), donut), 1);
    // This square spans 3 to 5 and so crosses the hole's corner at (4, 4); that 2 overrides the 1
    // from the outer ring.
    EXPECT_EQ(lm.Overlap(square(3, 3, 2), donut), 2);
    EXPECT_EQ(lm.Overlap(TpolyXyValues{square(1, 1, 1), square(20, 20, 1)}, donut), 1);
    // The second square spans 9 to 11 and crosses the outer ring at 10, which turns the first
    // square's 1 into 2.
    EXPECT_EQ(lm.Overlap(TpolyXyValues{square(1, 1, 1), square(9, 9, 2)}, donut), 2);
    EXPECT_EQ(lm.Overlap(square(1, 1, 1), TpolyXyValues{}), 0);
}

TEST_F(OverlapTest, AssumedBoundsSkipOnlyThePreTest) {
    // Both pairs also stand in the table of RingPairsGiveTheCodeOfTheirRelation, as "apart" and
    // "outer around inner", and must keep the codes they have there.
    lm.assumeBounds = true;
    EXPECT_EQ(lm.Overlap(square(0, 0, 1), square(5, 5, 1)), 0);
    EXPECT_EQ(lm.Overlap(square(0, 0, 10), square(2, 2, 2)), 3);
}

using IdenticalTest = LineManTest;

TEST_F(IdenticalTest, RingsMatchFromAnyStartButNotReversed) {
    const Txyvalues ring = {{0, 0}, {0, 4}, {3, 6}, {6, 4}, {6, 0}, {0, 0}};
    // The condition stops before the closing point, so each of the five distinct vertices serves
    // once as the start.
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        EXPECT_TRUE(lm.identical(ring, startedAt(ring, k))) << "start " << k;
    EXPECT_FALSE(lm.identical(ring, reversed(ring)));
    EXPECT_FALSE(lm.identical(ring, startedAt(reversed(ring), 2)));
    // Started at vertex 3 the ring reads (6, 4), (6, 0), (0, 0), (0, 4), (3, 6), (6, 4). Index 4
    // is the tip (3, 6), not the repeated point, so the ring stays closed and differs in one
    // vertex only.
    Txyvalues moved = startedAt(ring, 3);
    moved[4].y += 0.5;
    EXPECT_FALSE(lm.identical(ring, moved));
}

TEST_F(IdenticalTest, OpenLinesMustStartTogether) {
    const Txyvalues line = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    EXPECT_TRUE(lm.identical(line, line));
    // Within the tolerance after the exactly matched first point.
    Txyvalues near = line;
    near[2].x += 1e-7;
    EXPECT_TRUE(lm.identical(line, near));
    EXPECT_FALSE(lm.identical(line, reversed(line)));
    // The same four points with the first two swapped: the start differs, and an open line may not
    // be rotated to fit.
    EXPECT_FALSE(lm.identical(line, Txyvalues{{1, 1}, {0, 0}, {2, 0}, {3, 1}}));
    EXPECT_FALSE(lm.identical(line, Txyvalues{{0, 0}, {1, 1}, {2, 0}}));
}

TEST_F(IdenticalTest, PolygonsMatchPartsByTheirFirstPoint) {
    const Txyvalues outer = square(0, 0, 10);
    const Txyvalues hole = reversed(square(2, 2, 2));
    const TpolyXyValues a = {outer, hole};
    // The parts come in the other order and each starts at another vertex, yet every ring still
    // finds its partner.
    EXPECT_TRUE(lm.identical(a, TpolyXyValues{startedAt(hole, 1), startedAt(outer, 2)}));
    EXPECT_FALSE(lm.identical(a, TpolyXyValues{outer}));
    // The reversed hole covers the same points, so the direction alone makes the polygons differ.
    EXPECT_FALSE(lm.identical(a, TpolyXyValues{outer, reversed(hole)}));
}

class AdjacentJoinTest : public LineManTest {
protected:
    TgeosPeer geos;
};

TEST_F(AdjacentJoinTest, SideBySideSquaresShareOneEdge) {
    const Txyvalues left = square(0, 0, 1);
    const Txyvalues right = square(1, 0, 1);
    TiList la, lb;
    // Neighbouring rings of the same orientation run along their common edge in opposite
    // directions: segment 2 of left goes from (1, 1) to (1, 0), segment 0 of right from (1, 0) to
    // (1, 1).
    ASSERT_TRUE(lm.Adjacent(left, right, la, lb, true));
    EXPECT_EQ(la, TiList{2});
    EXPECT_EQ(lb, TiList{0});
    EXPECT_TRUE(lm.Adjacent(left, right));
    // Running the same way is no shared edge.
    EXPECT_FALSE(lm.Adjacent(left, reversed(right)));
    EXPECT_FALSE(lm.Adjacent(left, square(3, 0, 1), la, lb, true));
    // The list still held 2 from the successful search, so a search that finds nothing has to
    // clear it.
    EXPECT_TRUE(la.empty());
}

TEST_F(AdjacentJoinTest, FirstMatchingIndexMissesAnEdgeEndingAtTheRepeatedStart) {
    const Txyvalues right = square(1, 0, 1);
    // The shared edge (1, 1) -> (1, 0) is b's last segment and ends at its repeated first point:
    // (1, 0) matches index 0 first, so the edge is not found.
    const Txyvalues leftEndingThere = {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_FALSE(lm.Adjacent(right, leftEndingThere));
    // Started elsewhere, the same ring shares the edge.
    TiList la, lb;
    // The ring now reads (0, 0), (0, 1), (1, 1), (1, 0), (0, 0). The point (1, 0) occurs only at
    // index 3, so the edge is found as segment 2.
    EXPECT_TRUE(lm.Adjacent(right, startedAt(leftEndingThere, 1), la, lb, false));
    EXPECT_EQ(la, TiList{0});
    EXPECT_EQ(lb, TiList{2});
}

TEST_F(AdjacentJoinTest, PolygonFormsPairPartsAndSegments) {
    const TpolyXyValues a = {square(0, 0, 1), square(5, 5, 1)};
    const TpolyXyValues b = {square(7, 7, 1), square(6, 5, 1)};
    Tpoints la, lb;
    ASSERT_TRUE(lm.Adjacent(a, b, la, lb, true));
    ASSERT_EQ(la.size(), 1u);
    // Each entry holds the part in x and the segment in y: the right side (segment 2) of the
    // square at (5, 5) meets the left side (segment 0) of the square at (6, 5), both being part 1
    // of their polygon.
    EXPECT_EQ(la[0], (TPoint{1, 2}));
    EXPECT_EQ(lb[0], (TPoint{1, 0}));
    EXPECT_TRUE(lm.Adjacent(a, b));
    EXPECT_FALSE(lm.Adjacent(a, TpolyXyValues{square(20, 20, 1)}, la, lb, true));
    EXPECT_FALSE(lm.Adjacent(a, TpolyXyValues{square(20, 20, 1)}));
}

TEST_F(AdjacentJoinTest, JoinOfTwoSquaresIsTheirUnion) {
    struct Row {
        const char* name;
        Txyvalues a;
        Txyvalues b;
    };
    // "stacked" starts its upper square at vertex 1, since the shared edge would otherwise end at
    // the repeated first point (0, 2), the case the index search misses. The notch shares two
    // edges in a row with the L, and starts at (2, 2) for the same reason.
    const std::vector<Row> rows = {
        {"side by side", square(0, 0, 1), square(1, 0, 1)},
        {"stacked", square(0, 0, 2), startedAt(square(0, 2, 2), 1)},
        {"started elsewhere", startedAt(square(0, 0, 1), 2), startedAt(square(1, 0, 1), 2)},
        {"L shape and its notch",
         {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}},
         startedAt(square(1, 1, 1), 2)},
    };
    for (const Row& r : rows) {
        // Join writes its result into the first argument, and r.a is needed unchanged for the GEOS
        // union.
        Txyvalues joined = r.a;
        ASSERT_TRUE(lm.Join(joined, r.b, true)) << r.name;
        ASSERT_TRUE(lm.closed(joined)) << r.name;
        const auto got = geos.read(polygonWkt({joined}));
        const auto ga = geos.read(polygonWkt({r.a}));
        const auto gb = geos.read(polygonWkt({r.b}));
        const auto want = geos.own(GEOSUnion_r(geos.h(), ga.get(), gb.get()));
        EXPECT_EQ(geos.invalidReason(got.get()), "") << r.name;
        // The comparison is by area of the symmetric difference, so the start vertex and leftover
        // points on a straight side, such as (1, 0) between two squares, do not matter.
        EXPECT_NEAR(geos.symDifferenceArea(got.get(), want.get()), 0, 1e-9) << r.name;
        EXPECT_GT(lm.area(joined), 0) << r.name;
    }
}

TEST_F(AdjacentJoinTest, JoinWithoutSharedEdgeOrAlongEveryEdge) {
    Txyvalues a = square(0, 0, 1);
    EXPECT_FALSE(lm.Join(a, square(5, 0, 1), true));
    // A refused join leaves its first argument as it was.
    EXPECT_EQ(a, square(0, 0, 1));
    // Every segment of a runs back along b: nothing of it is left.
    Txyvalues along = {{0, 0}, {0, 1}, {1, 1}};
    // True together with an empty line is a valid outcome, so callers must allow for it; the
    // reference in PolygonJoinAgreesWithTryingEveryPair drops such parts.
    EXPECT_TRUE(lm.Join(along, Txyvalues{{2, 2}, {1, 1}, {0, 1}, {0, 0}, {2, 2}}, true));
    EXPECT_TRUE(along.empty());
}

TEST_F(AdjacentJoinTest, PolygonJoinMergesAndKeepsTheRest) {
    TpolyXyValues a = {square(0, 0, 1)};
    ASSERT_FALSE(lm.Join(a, TpolyXyValues{square(5, 0, 1)}, true, false));
    EXPECT_EQ(a.size(), 1u);
    // The last argument decides: the same two separate squares are refused with false and put side
    // by side as two parts with true.
    ASSERT_TRUE(lm.Join(a, TpolyXyValues{square(5, 0, 1)}, true, true));
    EXPECT_EQ(a.size(), 2u);

    TpolyXyValues two = {square(0, 0, 1), square(10, 0, 1)};
    // The square at 1 merges into the one at 0, giving area 2. Since something was joined, the
    // unrelated square at 30 is appended even without allowseparated, after the parts that were
    // already there.
    ASSERT_TRUE(lm.Join(two, TpolyXyValues{square(1, 0, 1), square(30, 0, 1)}, true, false));
    ASSERT_EQ(two.size(), 3u);
    EXPECT_NEAR(lm.area(two[0]), 2, 1e-12);
    EXPECT_EQ(two[1], square(10, 0, 1));
    EXPECT_EQ(two[2], square(30, 0, 1));
    // Boxes apart: nothing happens without allowseparated.
    TpolyXyValues far = {square(0, 0, 1), square(2, 0, 1)};
    EXPECT_FALSE(lm.Join(far, TpolyXyValues{square(50, 0, 1), square(60, 0, 1)}, true, false));
    EXPECT_EQ(far.size(), 2u);
}

TEST_F(AdjacentJoinTest, RetracedSegmentsAreFoundSnappedAndCutOut) {
    // Out along the x axis, round a loop and back along the same segment.
    Txyvalues line = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {10, 1e-7}, {0, -1e-7}};
    TiList links;
    ASSERT_TRUE(lm.SelfAdjacent(line, links));
    // Links come in pairs: segment 0 and segment 4, which runs back along it.
    EXPECT_EQ(links, (TiList{0, 4}));
    // SelfAdjacent changes the line it is given: points 4 and 5 were 1e-7 off and are now exact
    // copies of points 1 and 0.
    EXPECT_EQ(line[4], (xyrec{10, 0}));
    EXPECT_EQ(line[5], (xyrec{0, 0}));

    TpolyXyValues pieces;
    ASSERT_TRUE(lm.SelfJoin(line, pieces));
    ASSERT_EQ(pieces.size(), 1u);
    // With segments 0 and 4 cut out, segments 1 to 3 remain. They close exactly because their last
    // point was snapped to (10, 0).
    EXPECT_EQ(pieces[0], (Txyvalues{{10, 0}, {10, 10}, {20, 10}, {10, 0}}));

    Txyvalues plain = square(0, 0, 1);
    TpolyXyValues untouched = {{{9, 9}}};
    EXPECT_FALSE(lm.SelfAdjacent(plain, links));
    // The single-line form leaves the output alone when it finds nothing, whereas the polygon form
    // below empties it.
    EXPECT_FALSE(lm.SelfJoin(plain, untouched));
    EXPECT_EQ(untouched.size(), 1u);

    TpolyXyValues out;
    // A part without retraced segments is passed on whole and in its place, followed by the piece
    // left of the line.
    ASSERT_TRUE(lm.SelfJoin(TpolyXyValues{square(50, 50, 1), line}, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], square(50, 50, 1));
    EXPECT_FALSE(lm.SelfJoin(TpolyXyValues{square(50, 50, 1)}, out));
    EXPECT_TRUE(out.empty());
}

// --- The searches over shared and retraced edges against the plain comparison of every pair.

// The first point of b within the tolerance of each point of a, by walking b: the plain form of
// the shared-edge search, as a reference.
bool plainAdjacent(const TlineMan& lm, const Txyvalues& a, const Txyvalues& b, TiList& la,
                   TiList& lb, bool checkBounds) {
    // Cleared before any early return, so that false goes with empty lists, as the test expects of
    // the toolbox.
    la.clear();
    lb.clear();
    if (a.size() < 2 || b.size() < 2)
        return false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    lm.bounds(bx1, by1, bx2, by2, b);
    const double e = trig->equality;
    if (checkBounds) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
        // Both boxes are grown by the tolerance, so boxes that merely touch are not rejected.
        lm.bounds(ax1, ay1, ax2, ay2, a);
        if (!trig->BoxesIntersect(ax1 - e, ay1 - e, ax2 + e, ay2 + e, bx1 - e, by1 - e, bx2 + e,
                                  by2 + e))
            return false;
    }
    // Holds for each point of a the index of its first match in b, or -1 for none.
    TiList m(a.size(), -1);
    for (size_t i = 0; i < a.size(); ++i) {
        // Here b's box is passed without the growth used above. The test demands identical lists,
        // so the handling of points at the box's rim has to stay in step with the toolbox.
        if (checkBounds && !trig->inBox(a[i].x, a[i].y, bx1, by1, bx2, by2))
            continue;
        // Stopping at the first match makes a ring's repeated start count as index 0, never as its
        // last index.
        for (size_t j = 0; j < b.size() && m[i] < 0; ++j)
            if (std::fabs(b[j].x - a[i].x) <= e && std::fabs(b[j].y - a[i].y) <= e)
                m[i] = static_cast<int32_t>(j);
    }
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        // Falling indexes mean that a runs back along b: matches 1 and 0 give b's segment 0. The
        // test for more than 0 also keeps a match at index 0 followed by an unmatched point (-1)
        // from passing as a pair.
        if (m[i] > 0 && m[i + 1] == m[i] - 1) {
            la.push_back(static_cast<int32_t>(i));
            lb.push_back(m[i] - 1);
        }
    }
    return !la.empty();
}

// Compares segments end by end instead of through a first matching index, so it also finds an edge
// that ends at a ring's repeated start. It is the reference for the polygon form without lists.
bool plainAdjacent(const TlineMan& lm, const TpolyXyValues& a, const TpolyXyValues& b) {
    for (const Txyvalues& pa : a)
        for (const Txyvalues& pb : b)
            for (size_t k = 0; k + 1 < pa.size(); ++k)
                for (size_t i = 0; i + 1 < pb.size(); ++i)
                    if (lm.equal(pa[k], pb[i + 1]) && lm.equal(pa[k + 1], pb[i]))
                        return true;
    return false;
}

bool plainSelfAdjacent(const TlineMan& lm, Txyvalues& xy, TiList& links) {
    links.clear();
    const auto in = [&](int64_t v) {
        return std::find(links.begin(), links.end(), static_cast<int32_t>(v)) != links.end();
    };
    const auto n = static_cast<int64_t>(xy.size());
    // The signed count matters: with fewer than three points n - 3 is negative and the loop does
    // not run, where an unsigned value would wrap.
    for (int64_t i = 0; i <= n - 3; ++i) {
        // Links holds both members of each pair, so a segment already used as a partner is not
        // matched again.
        if (in(i))
            continue;
        const auto si = static_cast<size_t>(i);
        // Searching from the far end pairs a segment with its last possible partner. Starting at i
        // + 2 leaves out the directly following segment.
        for (int64_t j = n - 2; j >= i + 2; --j) {
            const auto sj = static_cast<size_t>(j);
            if (!in(j) && lm.equal(xy[si], xy[sj + 1]) && lm.equal(xy[si + 1], xy[sj])) {
                // Snapping happens during the search, so later comparisons see the moved points;
                // changing the order of the loops could change the result.
                xy[sj + 1] = xy[si];
                xy[sj] = xy[si + 1];
                links.push_back(static_cast<int32_t>(i));
                links.push_back(static_cast<int32_t>(j));
                break;
            }
        }
    }
    return !links.empty();
}

// A walk over a small lattice, so that it comes back along its own segments and along those of
// other walks, each point moved off its lattice place by up to a third of the tolerance (or, now
// and then, by twice it, which no longer matches).
Txyvalues latticeWalk(TrandomSource& rnd, size_t n, double step) {
    const double e = trig->equality;
    Txyvalues walk;
    int x = 0;
    int y = 0;
    for (size_t k = 0; k < n; ++k) {
        // One draw picks one of four directions. At the border of the 0 to 6 lattice the step is
        // clamped and the walk stays put, which yields segments of almost no length.
        const double r = rnd.next();
        if (r < 0.25)
            x = std::min(x + 1, 6);
        else if (r < 0.5)
            x = std::max(x - 1, 0);
        else if (r < 0.75)
            y = std::min(y + 1, 6);
        else
            y = std::max(y - 1, 0);
        // Two points at the same lattice place that are each off by at most a third of the
        // tolerance differ by at most two thirds of it per axis, so they still match.
        const double off = rnd.next() < 0.05 ? 2 * e : e / 3;
        walk.push_back({x * step + rnd.next(-off, off), y * step + rnd.next(-off, off)});
    }
    return walk;
}

TEST_F(AdjacentJoinTest, EdgeSearchesAgreeWithComparingEveryPair) {
    TrandomSource rnd(104);
    for (int trial = 0; trial < 24; ++trial) {
        // Short walks take the plain comparison inside the toolbox, long ones its grid, which has
        // to place points right billions of cells out as well.
        const size_t n = trial % 3 == 0 ? 12 : 300;
        const double step = trial % 4 == 3 ? 1e3 : 1;
        // On trials 5 and 17 the step is 1 and the walks span 0 to 6, so the shift puts b far
        // away. On trials 11 and 23 the step is 1000 and the shift is just one lattice place, so
        // the walks can still meet.
        const double shift = trial % 6 == 5 ? 1e3 : 0;
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        Txyvalues a = latticeWalk(rnd, n, step);
        Txyvalues b = latticeWalk(rnd, n, step);
        for (xyrec& p : b)
            p.x += shift;
        for (const bool checkBounds : {false, true}) {
            TiList la, lb, wa, wb;
            const bool got = lm.Adjacent(a, b, la, lb, checkBounds);
            EXPECT_EQ(got, plainAdjacent(lm, a, b, wa, wb, checkBounds));
            EXPECT_EQ(la, wa);
            EXPECT_EQ(lb, wb);
        }
        const TpolyXyValues pa = {a, latticeWalk(rnd, n / 2, step)};
        const TpolyXyValues pb = {latticeWalk(rnd, n / 3, step), b};
        EXPECT_EQ(lm.Adjacent(pa, pb), plainAdjacent(lm, pa, pb));
        // Walks shifted half a lattice step share no edge: the whole search comes up empty.
        TpolyXyValues apart = pb;
        for (Txyvalues& part : apart)
            for (xyrec& p : part)
                p.y += step / 2;
        EXPECT_FALSE(lm.Adjacent(pa, apart));

        Tpoints qa, qb;
        Tpoints wantA, wantB;
        lm.Adjacent(pa, pb, qa, qb, true);
        // The expected order is by part of a, then part of b, then segment; the lists are compared
        // in that order, not as sets.
        for (size_t i = 0; i < pa.size(); ++i) {
            for (size_t j = 0; j < pb.size(); ++j) {
                TiList la, lb;
                if (!plainAdjacent(lm, pa[i], pb[j], la, lb, true))
                    continue;
                for (size_t k = 0; k < la.size(); ++k) {
                    wantA.push_back({static_cast<int32_t>(i), la[k]});
                    wantB.push_back({static_cast<int32_t>(j), lb[k]});
                }
            }
        }
        EXPECT_EQ(qa, wantA);
        EXPECT_EQ(qb, wantB);

        // Separate copies, because both searches snap points in place; the snapped lines must then
        // agree exactly.
        Txyvalues self = a;
        Txyvalues want = a;
        TiList links, wantLinks;
        EXPECT_EQ(lm.SelfAdjacent(self, links), plainSelfAdjacent(lm, want, wantLinks));
        EXPECT_EQ(links, wantLinks);
        EXPECT_EQ(self, want);
    }
}

// Rows of unit squares, those of b beside those of a in a checkerboard: every part of a joins
// the parts of b beside it, in the order of the plain walk over every pair.
TEST_F(AdjacentJoinTest, PolygonJoinAgreesWithTryingEveryPair) {
    TrandomSource rnd(105);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        TpolyXyValues a;
        TpolyXyValues b;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 12; ++x) {
                // The cast cuts the draw down to a start vertex. It is drawn before the square may
                // be skipped, so each cell uses up the same draws either way.
                Txyvalues sq = startedAt(square(x, y, 1), static_cast<size_t>(rnd.next() * 4));
                if (rnd.next() < 0.3)
                    continue;
                ((x + y) % 2 == 0 ? a : b).push_back(std::move(sq));
            }
        }
        // Seeded with the trial, so the order of b's parts varies between trials but is
        // repeatable.
        std::shuffle(b.begin(), b.end(), std::mt19937(static_cast<unsigned>(trial)));
        TpolyXyValues want = a;
        bool wantResult = false;
        std::vector<bool> joined(b.size(), false);
        // The reference calls the single-ring Join, so what is judged is the bookkeeping of the
        // polygon form. A part grows as it joins and is tried against the rest of b in one pass; a
        // square of b between two parts goes to the first that takes it.
        for (Txyvalues& part : want) {
            for (size_t j = 0; j < b.size(); ++j) {
                if (!joined[j] && lm.Join(part, b[j], true)) {
                    joined[j] = true;
                    wantResult = true;
                }
            }
        }
        erase_if(want, [](const Txyvalues& part) { return part.empty(); });
        // Parts of b that found no partner follow at the end, in b's own order.
        for (size_t j = 0; j < b.size(); ++j)
            if (!joined[j])
                want.push_back(b[j]);
        TpolyXyValues got = a;
        EXPECT_EQ(lm.Join(got, b, true, false), wantResult);
        EXPECT_EQ(got, want);
    }
}

// Shared and retraced edges of long rings and of many parts are found in n log n, not by
// comparing every pair.
TEST_F(AdjacentJoinTest, EdgeSearchesGrowNearLinearly) {
    // Two rings either side of one long wavy boundary of n points.
    const auto neighbours = [](size_t n, Txyvalues& below, Txyvalues& above) {
        Txyvalues edge;
        for (size_t i = 0; i < n; ++i)
            edge.push_back({static_cast<double>(i), (i % 3 == 0) ? 0.5 : 0.0});
        const auto w = static_cast<double>(n);
        // Both rings start away from the wavy boundary, so no shared edge ends at a repeated first
        // point. The edge goes into one ring forwards and into the other backwards, as a shared
        // edge requires.
        below = {{0, -10}};
        below.insert(below.end(), edge.begin(), edge.end());
        below.push_back({w, -10});
        below.push_back({0, -10});
        above = {{w, 10}};
        above.insert(above.end(), edge.rbegin(), edge.rend());
        above.push_back({0, 10});
        above.push_back({w, 10});
    };
    {
        SCOPED_TRACE("shared boundary");
        testing_growth::expectNLogNGrowth(
            [&](size_t n) {
                Txyvalues below, above;
                neighbours(n, below, above);
                // The rings are captured by value, because the returned function outlives these
                // locals.
                return std::function<void()>([this, below, above] {
                    TiList la, lb;
                    EXPECT_TRUE(lm.Adjacent(below, above, la, lb, true));
                    // Against itself every edge runs the same way, so nothing matches and the
                    // search cannot stop early.
                    EXPECT_FALSE(lm.Adjacent(TpolyXyValues{below}, TpolyXyValues{below}));
                    Txyvalues joined = below;
                    EXPECT_TRUE(lm.Join(joined, above, true));
                });
            },
            1500);
    }
    {
        SCOPED_TRACE("out and back");
        testing_growth::expectNLogNGrowth(
            [&](size_t n) {
                Txyvalues line;
                for (size_t i = 0; i < n; ++i)
                    line.push_back({static_cast<double>(i), (i % 2 == 0) ? 0.0 : 1.0});
                // The index is unsigned, so it is tested before being lowered. The turning point
                // is stored twice, and segment k is retraced by segment 2n - 2 - k.
                for (size_t i = n; i-- > 0;)
                    line.push_back({static_cast<double>(i), (i % 2 == 0) ? 0.0 : 1.0});
                return std::function<void()>([this, line] {
                    Txyvalues copy = line;
                    TiList links;
                    EXPECT_TRUE(lm.SelfAdjacent(copy, links));
                    TpolyXyValues pieces;
                    EXPECT_TRUE(lm.SelfJoin(line, pieces));
                });
            },
            1000);
    }
    {
        SCOPED_TRACE("many parts");
        testing_growth::expectNLogNGrowth(
            [&](size_t n) {
                TpolyXyValues a;
                TpolyXyValues b;
                for (size_t i = 0; i < n; ++i) {
                    // Squares of a at even x and of b at odd x form one unbroken row: each part
                    // touches at most two others, however many there are.
                    const double x = 2 * static_cast<double>(i);
                    a.push_back(square(x, 0, 1));
                    b.push_back(square(x + 1, 0, 1));
                }
                return std::function<void()>([this, a, b] {
                    Tpoints la, lb;
                    EXPECT_TRUE(lm.Adjacent(a, b, la, lb, true));
                    // Join changes its first argument, so each run needs a fresh copy.
                    TpolyXyValues joined = a;
                    EXPECT_TRUE(lm.Join(joined, b, true, false));
                });
            },
            300);
    }
}

} // namespace
} // namespace qv::TlineMan_compare_test
