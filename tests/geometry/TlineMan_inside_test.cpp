// Point in ring and polygon, and the ring-or-boundary tests.

#include "LineManTestSupport.h"

#include <cmath>
#include <cstddef>

namespace qv::TlineMan_inside_test {
namespace {

using testing_lm::LineManTest;

// Clockwise outer ring and an anticlockwise hole.
const Txyvalues outer{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const Txyvalues hole1{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};
const Txyvalues hole2{{6, 6}, {8, 6}, {8, 8}, {6, 8}, {6, 6}};

TEST_F(LineManTest, ScreenInLoopHasNoBoundaryRule) {
    const Tpoints sq{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const Tpoints diamond{{0, 10}, {10, 0}, {20, 10}, {10, 20}, {0, 10}};
    struct Row {
        const char* name;
        const Tpoints* ring;
        int32_t x, y;
        bool want;
    } rows[] = {
        {"inside", &sq, 5, 5, true},
        {"on the left side", &sq, 0, 5, true}, // no boundary rule: x = 0 is in [0, 10)
        {"on the right side", &sq, 10, 5, false},
        {"diamond centre", &diamond, 10, 10, true},
        {"below the bottom vertex", &diamond, 10, -5, false},
        {"below the left vertex", &diamond, 0, -5, false},
        {"beside", &sq, 15, 5, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.inLoop(r.x, r.y, *r.ring), r.want);
    }
    // The closing vertex counts like any other: below it the ray meets the closing segment's end
    // (its smaller x) and the top edge, so the point is outside; above it, the top edge alone.
    const Tpoints through{{0, 10}, {-10, 15}, {-10, 25}, {10, 25}, {10, 0}, {0, 10}};
    EXPECT_FALSE(lm.inLoop(0, 5, through));
    EXPECT_TRUE(lm.inLoop(0, 20, through));
    EXPECT_FALSE(lm.inLoop(0, 0, Tpoints{{0, 0}}));
}

TEST_F(LineManTest, PolygonsWithHoles) {
    const TpolyXyValues poly{outer, hole1, hole2};
    struct Row {
        const char* name;
        double x, y;
        bool inside;
        int32_t hole;
    } rows[] = {
        {"in the polygon", 5, 5, true, -1},
        {"in the first hole", 3, 3, false, 1},
        {"in the second hole", 7, 7, false, 2},
        {"on a hole's edge", 4, 3, true, -1}, // outside the hole, so inside the polygon
        {"on the outer edge", 0, 5, false, -1},
        {"outside", 15, 5, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        lm.hit().hittype = 0;
        EXPECT_EQ(lm.inPolygon(r.x, r.y, poly), r.inside);
        EXPECT_EQ(lm.hit().hittype, r.inside ? 1 : 0);
        EXPECT_EQ(lm.inHole(r.x, r.y, poly), r.hole);
    }
    EXPECT_EQ(lm.inHole(5, 5, TpolyXyValues{outer}), -1);
    EXPECT_FALSE(lm.inPolygon(5, 5, TpolyXyValues{}));
    // The box decides first; a point on its edge goes on to the rings.
    EXPECT_FALSE(lm.inPolygon(5, 5, poly, 6, 0, 10, 10));
    EXPECT_TRUE(lm.inPolygon(5, 5, poly, 5, 0, 10, 10));
    // The first polygon of a set that holds the point.
    const TpolyPolyXYvalues set{{hole2}, poly, {outer}};
    EXPECT_EQ(lm.inPolygon(5, 5, set), 1);
    EXPECT_EQ(lm.inPolygon(7, 7, set), 0); // a ring alone holds what it encloses
    EXPECT_EQ(lm.inPolygon(3, 3, set), 2); // in poly's hole, then in the plain square
    EXPECT_EQ(lm.inPolygon(50, 5, set), -1);
}

// A ring with a notch cut in from its left side: the notch's tip is a vertex where the ring
// turns back at its largest x, so neither of its segments takes part in the crossing count there.
const Txyvalues notched{{0, 0}, {0, 10}, {15, 15}, {0, 20}, {0, 30}, {30, 30}, {30, 0}, {0, 0}};
// A ring with a spike of zero width standing up from its bottom edge.
const Txyvalues spiked{{0, 0}, {0, 30}, {30, 30}, {30, 0}, {20, 0}, {20, 15}, {20, 0}, {0, 0}};

TEST_F(LineManTest, VerticesWhereTheRingTurnsBackLieOnTheBoundary) {
    struct Row {
        const char* name;
        const Txyvalues* ring;
        double x, y;
        bool want;
    } rows[] = {
        {"tip of the notch", &notched, 15, 15, false},
        {"within the tolerance of the tip", &notched, 15, 15 + 1e-7, false},
        {"just right of the tip", &notched, 15.001, 15, true},
        {"in the notch", &notched, 5, 15, false},
        {"inside beside the notch", &notched, 20, 15, true},
        {"tip of the spike", &spiked, 20, 15, false},
        {"on the spike", &spiked, 20, 7, false},
        {"above the spike", &spiked, 20, 16, true},
        {"beside the spike", &spiked, 21, 15, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.inLoop(r.x, r.y, *r.ring), r.want);
    }
}

// A square of 200 segments, started at many vertices, so that the crossings, the vertical sides
// and the vertices the points sit on fall at every place in the ring: inside only strictly
// within the square.
TEST_F(LineManTest, ALongRingAnswersTheSameWhereverItStarts) {
    Txyvalues corners;
    for (int i = 0; i < 50; ++i)
        corners.push_back({2.0 * i, 0});
    for (int i = 0; i < 50; ++i)
        corners.push_back({100, 2.0 * i});
    for (int i = 0; i < 50; ++i)
        corners.push_back({100 - 2.0 * i, 100});
    for (int i = 0; i < 50; ++i)
        corners.push_back({0, 100 - 2.0 * i});
    const double xs[] = {-1, 0, 1, 2, 37, 50, 63, 98, 99, 100, 101};
    const double ys[] = {-1, 0, 1, 2, 50, 99, 100, 101};
    for (size_t start = 0; start < corners.size(); start += 7) {
        Txyvalues ring(corners.begin() + static_cast<std::ptrdiff_t>(start), corners.end());
        ring.insert(ring.end(), corners.begin(),
                    corners.begin() + static_cast<std::ptrdiff_t>(start) + 1);
        for (const double x : xs)
            for (const double y : ys)
                ASSERT_EQ(lm.inLoop(x, y, ring), x > 0 && x < 100 && y > 0 && y < 100)
                    << "start " << start << " at " << x << "," << y;
        EXPECT_FALSE(lm.inLoop(std::nan(""), 50, ring));
        EXPECT_FALSE(lm.inLoop(50, std::nan(""), ring));
    }
}

// Two parts that touch at the notch's tip are two outer rings, not an outer ring and its hole.
TEST_F(LineManTest, PartTouchingATurnBackVertexIsNotNestedInIt) {
    const Txyvalues wedge{{15, 15}, {3, 14}, {3, 16}, {15, 15}}; // in the notch, area 12
    TpolyXyValues rings{wedge, notched};
    lm.CheckPolygon(rings);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_DOUBLE_EQ(lm.area(rings[0]), 825);
    EXPECT_DOUBLE_EQ(lm.area(rings[1]), 12); // clockwise: an outer ring of its own
}

TEST_F(LineManTest, WhichLoopHoldsThePoint) {
    // The rings in any order and any direction: an odd count is inside.
    EXPECT_TRUE(lm.inLoops(5, 5, TpolyXyValues{hole1, outer}));
    EXPECT_FALSE(lm.inLoops(3, 3, TpolyXyValues{hole1, outer}));
    // Only clockwise rings count, the smallest first.
    const Txyvalues inner{{1, 1}, {1, 5}, {5, 5}, {5, 1}, {1, 1}}; // clockwise, area 16
    EXPECT_EQ(lm.inWhichLoop(3, 3, TpolyXyValues{outer, hole1, inner}), 2);
    EXPECT_EQ(lm.inWhichLoop(8, 8, TpolyXyValues{outer, hole1, inner}), 0);
    EXPECT_EQ(lm.inWhichLoop(3, 3, TpolyXyValues{hole1}), -1); // holds it, runs anticlockwise
    EXPECT_EQ(lm.inOrOnWhichLoop(1, 3, 0.1, TpolyXyValues{outer, inner}), 1); // on inner's edge
    EXPECT_EQ(lm.closestToWhichLoop(3.5, 4.5, TpolyXyValues{outer, hole1, hole2}), 1);
    EXPECT_EQ(lm.closestToWhichLoop(3.5, 4.5, TpolyXyValues{hole2}), 0);
}

TEST_F(LineManTest, InOrOnLoopReportsWhereThePointLies) {
    struct Row {
        const char* name;
        const Txyvalues line;
        xyrec p;
        double snap;
        bool want;
        int32_t hittype, vertex;
        xyrec at;
    } rows[] = {
        {"one point within snap", {{0, 0}}, {3, 0}, 5, true, 32, 0, {}},
        {"one point beyond snap", {{0, 0}}, {3, 0}, 2, false, 0, 0, {}},
        {"inside", outer, {5, 5}, 0.1, true, 1, 0, {}},
        {"middle of an edge", outer, {10, 5}, 0.1, true, 2, 2, {10, 5}},
        {"near an edge, moved onto it", outer, {10.05, 5}, 0.1, true, 2, 2, {10, 5}},
        {"first corner", outer, {0, 0}, 0.1, true, 2 + 4 + 8, 0, {0, 0}},
        {"second corner", outer, {0, 10}, 0.1, true, 2 + 4, 1, {0, 10}},
        {"third corner", outer, {10, 10}, 0.1, true, 2 + 4, 2, {10, 10}},
        {"near the third corner, outside", outer, {10.05, 10.05}, 0.1, true, 2 + 4, 2, {10, 10}},
        {"fourth corner", outer, {10, 0}, 0.1, true, 2 + 4, 3, {10, 0}},
        {"outside", outer, {15, 5}, 0.1, false, 0, 0, {}},
        {"last point of an open line",
         {{0, 0}, {10, 0}, {10, 10}},
         {10, 10},
         0.1,
         true,
         2 + 4 + 16,
         2,
         {10, 10}},
        // An open line holds nothing: only its boundary counts.
        {"inside an open line's bend",
         {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
         {5, 5},
         0.1,
         false,
         0,
         0,
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        trig->equality = 0.000001;
        EXPECT_EQ(lm.inOrOnLoop(r.p.x, r.p.y, r.snap, r.line), r.want);
        EXPECT_EQ(lm.hit().hittype, r.hittype);
        EXPECT_EQ(lm.hit().vertex, r.vertex);
        if (r.hittype & 2) {
            EXPECT_NEAR(lm.hit().x, r.at.x, 1e-12);
            EXPECT_NEAR(lm.hit().y, r.at.y, 1e-12);
        }
        EXPECT_EQ(trig->equality, 0.000001); // restored
    }
    // The ring's signed area is left behind, also after a hit on the way.
    lm.inOrOnLoop(0, 0, 0.1, outer);
    EXPECT_EQ(lm.lastLoopArea(), 100);
    EXPECT_TRUE(lm.clockwise());
}

TEST_F(LineManTest, InOrOnPolygonTellsHolesFromOuterRings) {
    const TpolyXyValues poly{outer, hole1};
    struct Row {
        const char* name;
        xyrec p;
        bool want;
        int32_t hittype, loop;
    } rows[] = {
        {"inside", {5, 5}, true, 1, 0},
        {"in the hole", {3, 3}, false, 0, 0},
        {"on the hole's edge", {4, 3}, true, 2, 1},
        {"on the outer corner", {0, 0}, true, 2 + 4 + 8, 0},
        {"outside", {20, 5}, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lm.inOrOnPolygon(r.p.x, r.p.y, 0.01, poly), r.want);
        EXPECT_EQ(lm.hit().hittype, r.hittype);
        EXPECT_EQ(lm.hit().loop, r.loop);
    }
    EXPECT_FALSE(lm.inOrOnPolygon(1, 1, 0.01, TpolyXyValues{}));
}

} // namespace
} // namespace qv::TlineMan_inside_test
