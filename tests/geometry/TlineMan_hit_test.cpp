// Hit tests of the polyline toolbox: a point on one line, and point, circle, box, polygon and
// line queries against point, line and polygon objects.

#include "LineManTestSupport.h"

namespace qv::TlineMan_hit_test {
namespace {

using testing_lm::LineManTest;

// A clockwise square with an anticlockwise hole near its left side.
const TpolyXyValues holed{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                          {{1, 4}, {3, 4}, {3, 6}, {1, 6}, {1, 4}}};
const Txyvalues corner{{0, 0}, {10, 0}, {10, 10}};

TEST_F(LineManTest, PointHitOnOneLine) {
    struct Row {
        const char* name;
        xyrec at;
        int32_t hittype, vertex;
        double u;
        xyrec hit;
    } rows[] = {
        {"on a segment", {5, 0.5}, 2, 0, 0.5, {5, 0}},
        {"near the corner", {10.2, 0.1}, 2 + 4, 1, 0, {10, 0}},
        {"near the first vertex", {0.1, 0}, 2 + 4 + 8, 0, 0, {0, 0}},
        {"on the last vertex", {10, 10}, 2 + 4 + 16, 2, 0, {10, 10}},
        // Beyond the line's start, within snap of the first vertex.
        {"beyond the start", {-0.5, 0.2}, 2 + 4 + 8, 0, 0, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        lm.snaptocorners = false;
        ASSERT_TRUE(lm.PointHit(corner, r.at.x, r.at.y, 1));
        const Thitrec& h = lm.hit();
        EXPECT_EQ(h.hittype, r.hittype);
        EXPECT_EQ(h.vertex, r.vertex);
        EXPECT_DOUBLE_EQ(h.u, r.u);
        EXPECT_EQ((xyrec{h.x, h.y}), r.hit);
        ASSERT_FALSE(h.allhits.empty());
        EXPECT_EQ(h.allhits[static_cast<size_t>(h.closest)].x, r.vertex);
        EXPECT_TRUE(lm.snaptocorners) << "switched on and left on";
    }
}

TEST_F(LineManTest, PointHitMissLeavesThePosition) {
    ASSERT_TRUE(lm.PointHit(corner, 5, 0.5, 1));
    EXPECT_FALSE(lm.PointHit(corner, 5, 3, 1));
    EXPECT_EQ((xyrec{lm.hit().x, lm.hit().y}), (xyrec{5, 0}));
    EXPECT_EQ(lm.hit().hittype, 2) << "a miss on one line writes nothing";
    EXPECT_TRUE(lm.hit().allhits.empty());
}

TEST_F(LineManTest, CircleHitOnObjects) {
    const TpolyXyValues point{{{3, 4}}};
    const TpolyXyValues line{{{0, 0}, {10, 0}, {10, 10}}, {{50, 50}, {60, 60}}};
    const TpolyXyValues straight{{{0, 0}, {100, 0}}};
    struct Row {
        const char* name;
        const TpolyXyValues* xy;
        int32_t obtype;
        xyrec at;
        double radius;
        bool want;
        int32_t hittype = 0, loop = 0;
        xyrec hit{};
    } rows[] = {
        {"point object", &point, 1, {3.5, 4}, 1, true, 36, 0, {3, 4}},
        // Strictly closer than the radius.
        {"point object at the radius", &point, 1, {4, 4}, 1, false},
        {"line", &line, 2, {5, 0.5}, 1, true, 2, 0, {5, 0}},
        {"text as a line", &line, 20, {10, 10.5}, 1, true, 2 + 4 + 16, 0, {10, 10}},
        {"a line's second part is not tested", &line, 2, {55, 55}, 1, false},
        // Near an end, inside the end's square of half-side r but beyond r of the end itself:
        // the nearest point lies within r, so the segment is hit. Near the first vertex the
        // position is taken as that vertex; near the last the segment keeps its own.
        {"near a line's last vertex", &straight, 2, {95, 8}, 9, true, 2, 0, {95, 0}},
        {"near a line's first vertex", &straight, 2, {5, -8}, 9, true, 2 + 4 + 8, 0, {0, 0}},
        {"beyond r of the segment", &straight, 2, {95, 9.5}, 9, false},
        // An interior hit names no ring: loop keeps what it held.
        {"polygon interior", &holed, 6, {7, 5}, 0.5, true, 1, 7, {7, 5}},
        {"polygon 101 interior", &holed, 101, {7, 5}, 0.5, true, 1, 7, {7, 5}},
        {"inside the hole", &holed, 6, {2, 5}, 0.5, false},
        // Both rings within the radius: the outer ring wins though the hole lies nearer.
        {"outer ring first", &holed, 6, {1.6, 5}, 2, true, 2, 0, {0, 5}},
        {"only the hole within reach", &holed, 6, {1.6, 5}, 1, true, 2, 1, {1, 5}},
        {"type 11", &line, 11, {5, 0.5}, 1, false},
        {"type 12", &holed, 12, {7, 5}, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // An earlier hit leaves its fields; a miss must not be read from them.
        lm.hit().loop = 7;
        const bool got = lm.CircleHit(*r.xy, r.obtype, 0, 0, 0, 0, r.at.x, r.at.y, r.radius);
        ASSERT_EQ(got, r.want);
        const Thitrec& h = lm.hit();
        EXPECT_EQ((xyrec{lm.lastx, lm.lasty}), r.at);
        if (!r.want) {
            EXPECT_EQ(h.hittype, 0);
            EXPECT_EQ(h.obType, 0);
            EXPECT_TRUE(h.xy.empty());
            continue;
        }
        EXPECT_EQ(h.hittype, r.hittype);
        EXPECT_EQ(h.loop, r.loop);
        EXPECT_EQ((xyrec{h.x, h.y}), r.hit);
        EXPECT_EQ(h.obType, r.obtype);
        EXPECT_EQ(h.xy, *r.xy);
    }
}

TEST_F(LineManTest, StaleFieldsAfterAMiss) {
    ASSERT_TRUE(lm.CircleHit(holed, 6, 0, 0, 0, 0, 9.5, 3, 1));
    const Thitrec before = lm.hit();
    EXPECT_EQ(before.vertex, 2);
    EXPECT_DOUBLE_EQ(before.u, 0.7);
    ASSERT_FALSE(lm.CircleHit(holed, 6, 0, 0, 0, 0, 20, 20, 1));
    const Thitrec& h = lm.hit();
    EXPECT_EQ(h.hittype, 0);
    EXPECT_EQ(h.obType, 0);
    EXPECT_TRUE(h.xy.empty());
    EXPECT_EQ(h.x, before.x);
    EXPECT_EQ(h.y, before.y);
    EXPECT_EQ(h.u, before.u);
    EXPECT_EQ(h.vertex, before.vertex);
    EXPECT_EQ(h.loop, before.loop);
}

TEST_F(LineManTest, BoxPreTest) {
    const TpolyXyValues line{{{100, 0}, {110, 0}}};
    // Four zeros: no pre-test, the geometry decides.
    EXPECT_TRUE(lm.CircleHit(line, 2, 0, 0, 0, 0, 105, 0.5, 1));
    // A box the query does not reach: the geometry is not looked at.
    EXPECT_FALSE(lm.CircleHit(line, 2, 200, 200, 210, 210, 105, 0.5, 1));
    // The object-level PointHit always makes the pre-test, both boxes grown by snap.
    EXPECT_FALSE(lm.PointHit(line, 2, 0, 0, 0, 0, 105, 0.5, 1));
    EXPECT_TRUE(lm.PointHit(line, 2, 100, 0, 110, 0, 105, 0.5, 1));
    EXPECT_TRUE(lm.PointHit(line, 2, 100, 1.9, 110, 1.9, 105, 0.5, 1));
    EXPECT_FALSE(lm.PointHit(line, 2, 100, 2.6, 110, 2.6, 105, 0.5, 1));
}

TEST_F(LineManTest, PointHitOnObjects) {
    const TpolyXyValues point{{{3, 4}}};
    EXPECT_TRUE(lm.PointHit(point, 1, 3, 4, 3, 4, 3.5, 4, 1));
    EXPECT_EQ(lm.hit().hittype, 36);
    EXPECT_TRUE(lm.PointHit(holed, 6, 0, 0, 10, 10, 7, 5, 0.5));
    EXPECT_EQ(lm.hit().hittype, 1);
    EXPECT_TRUE(lm.PointHit(holed, 6, 0, 0, 10, 10, 9.8, 9.9, 0.5));
    EXPECT_EQ(lm.hit().hittype, 2 + 4);
    EXPECT_EQ(lm.hit().vertex, 2);
}

TEST_F(LineManTest, BoxHit) {
    const TpolyXyValues point{{{3, 3}}};
    const TpolyXyValues diagonal{{{0, 0}, {10, 10}}};
    const TpolyXyValues horizontal{{{0, 5}, {10, 5}}};
    struct Row {
        const char* name;
        const TpolyXyValues* xy;
        int32_t obtype;
        xyrec lo, hi;
        bool want;
        int32_t hittype;
    } rows[] = {
        {"point on the box edge", &point, 1, {3, 3}, {4, 4}, true, 36},
        {"point outside", &point, 1, {3.1, 3}, {4, 4}, false, 0},
        {"box inside the polygon", &holed, 6, {6, 7}, {7, 8}, true, 1},
        {"box inside the hole", &holed, 6, {1.5, 4.5}, {2.5, 5.5}, false, 0},
        {"box across a ring", &holed, 6, {9, 4}, {11, 5}, true, 0},
        {"box within the line's extent, off the line", &diagonal, 2, {6, 1}, {8, 3}, false, 0},
        {"box round the line's first point", &diagonal, 2, {-1, -1}, {1, 1}, true, 0},
        {"box crossed by the line", &horizontal, 20, {4, 4}, {6, 6}, true, 0},
        {"type 10", &horizontal, 10, {4, 4}, {6, 6}, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm.bounds(x1, y1, x2, y2, *r.xy);
        ASSERT_EQ(lm.BoxHit(*r.xy, r.obtype, x1, y1, x2, y2, r.lo.x, r.lo.y, r.hi.x, r.hi.y),
                  r.want);
        EXPECT_EQ(lm.hit().hittype, r.hittype);
        EXPECT_EQ(lm.lastx, (r.lo.x + r.hi.x) / 2);
        EXPECT_EQ(lm.lasty, (r.lo.y + r.hi.y) / 2);
        if (r.want) {
            EXPECT_EQ(lm.hit().obType, r.obtype);
        }
    }
    // An interior hit is placed at the box centre.
    ASSERT_TRUE(lm.BoxHit(holed, 6, 0, 0, 0, 0, 6, 7, 7, 8));
    EXPECT_EQ((xyrec{lm.hit().x, lm.hit().y}), (xyrec{6.5, 7.5}));
    // A ring hit names its ring.
    ASSERT_TRUE(lm.BoxHit(holed, 6, 0, 0, 0, 0, 2.5, 5, 3.5, 5.5));
    EXPECT_EQ(lm.hit().loop, 1);
}

TEST_F(LineManTest, PolyHit) {
    const TpolyXyValues query{{{20, 20}, {20, 30}, {30, 30}, {30, 20}, {20, 20}}};
    const TpolyXyValues big{{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}};
    struct Row {
        const char* name;
        TpolyXyValues xy;
        int32_t obtype;
        bool want;
        int32_t hittype;
    } rows[] = {
        {"point inside", {{{25, 26}}}, 1, true, 36},
        {"point outside", {{{35, 26}}}, 1, false, 0},
        {"line starting inside", {{{25, 25}, {40, 40}}}, 2, true, 0},
        {"line crossing", {{{15, 25}, {35, 25}}}, 2, true, 0},
        {"line outside", {{{15, 15}, {18, 19}}}, 20, false, 0},
        {"polygon holding the query", big, 6, true, 1},
        {"polygon 101 holding the query", big, 101, true, 1},
        {"polygon crossing the query",
         {{{25, 25}, {25, 50}, {50, 50}, {50, 25}, {25, 25}}},
         6,
         true,
         0},
        {"type 11", big, 11, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(lm.PolyHit(r.xy, r.obtype, 0, 0, 0, 0, query), r.want);
        EXPECT_EQ(lm.hit().hittype, r.hittype);
        EXPECT_EQ((xyrec{lm.lastx, lm.lasty}), (xyrec{25, 25}));
    }
    ASSERT_TRUE(lm.PolyHit(big, 6, 0, 0, 100, 100, query));
    EXPECT_EQ((xyrec{lm.hit().x, lm.hit().y}), (xyrec{25, 25}));
    // The object's box does not reach the query.
    EXPECT_FALSE(lm.PolyHit(TpolyXyValues{{{25, 25}, {40, 40}}}, 2, 40, 40, 50, 50, query));
}

TEST_F(LineManTest, LineHit) {
    const TpolyXyValues diagonal{{{0, 0}, {10, 10}}};
    const TpolyXyValues square{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    struct Row {
        const char* name;
        const TpolyXyValues* xy;
        int32_t obtype;
        Txyvalues line;
        double snap;
        bool want;
    } rows[] = {
        {"crossing a line", &diagonal, 2, {{0, 10}, {10, 0}}, 0, true},
        {"alongside a line, within snap", &diagonal, 20, {{0, 0.5}, {10, 10.5}}, 1, true},
        {"alongside a line, snap 0", &diagonal, 2, {{0, 0.5}, {10, 10.5}}, 0, false},
        {"starting inside the polygon", &square, 6, {{5, 5}, {6, 6}}, 0, true},
        {"crossing a ring", &square, 6, {{-5, 5}, {5, 5}}, 0, true},
        {"outside, within snap", &square, 6, {{10.5, 5}, {15, 5}}, 1, true},
        {"outside, beyond snap", &square, 6, {{11.5, 5}, {15, 5}}, 1, false},
        // From a corner of the ring, inwards and outwards: no crossing, the first point on the
        // boundary; with snap 0 the middle of the first segment decides.
        {"from a corner inwards", &square, 6, {{0, 0}, {5, 5}}, 0, true},
        {"from a corner outwards", &square, 6, {{0, 0}, {-5, -5}}, 0, false},
        {"polygon 101", &square, 101, {{5, 5}, {15, 5}}, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(lm.LineHit(*r.xy, r.obtype, 0, 0, 0, 0, r.line, r.snap), r.want);
        EXPECT_EQ(lm.hit().hittype, 0) << "LineHit sets no hit type";
        if (r.want) {
            EXPECT_EQ(lm.hit().obType, r.obtype);
        }
    }
    const TpolyXyValues point{{{3, 3}}};
    EXPECT_TRUE(lm.LineHit(point, 1, 0, 0, 0, 0, Txyvalues{{0, 0}, {5, 5}}, 0.1));
    EXPECT_EQ(lm.hit().hittype, 0);
    EXPECT_EQ((xyrec{lm.lastx, lm.lasty}), (xyrec{2.5, 2.5}));
}

} // namespace
} // namespace qv::TlineMan_hit_test
