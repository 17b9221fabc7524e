// Segment crossings, distances and point-on-line tests of the polyline toolbox.

#include "LineManTestSupport.h"

#include <cmath>
#include <optional>

namespace qv::TlineMan_cross_test {
namespace {

using testing_lm::LineManTest;

constexpr double bigDistance = 2147483647.0;

TEST_F(LineManTest, LinesCrossStatusFlags) {
    struct Row {
        const char* name;
        xyrec a1, a2, b1, b2;
        bool want;
        int32_t status;
        std::optional<double> u1, u2;
        std::optional<xyrec> at;
    } rows[] = {
        {"proper crossing",
         {0, 0},
         {10, 10},
         {0, 10},
         {10, 0},
         true,
         64 + 128,
         0.5,
         0.5,
         xyrec{5, 5}},
        // B's first point lies on A's interior.
        {"T-junction", {0, 0}, {10, 0}, {4, 0}, {4, 5}, true, 64, 0.4, 0, xyrec{4, 0}},
        {"shared first ends", {0, 0}, {1, 1}, {0, 0}, {1, 0}, false, 256, 0, 0, xyrec{0, 0}},
        {"A1 is B2", {0, 0}, {1, 1}, {1, 0}, {0, 0}, false, 512, 0, 1, xyrec{0, 0}},
        {"A2 is B1", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false, 1024, 1, 0, xyrec{1, 1}},
        {"shared second ends", {0, 0}, {1, 1}, {2, 0}, {1, 1}, false, 2048, 1, 1, xyrec{1, 1}},
        // The last match wins: A1 = B2 and then A2 = B1.
        {"the same segment reversed",
         {0, 0},
         {3, 0},
         {3, 0},
         {0, 0},
         false,
         1024,
         1,
         0,
         xyrec{3, 0}},
        {"collinear, end to end", {0, 0}, {2, 0}, {2, 0}, {3, 0}, false, 1024, 1, 0, xyrec{2, 0}},
        // Distance ratio 0.707 / 141.4 = 0.005 is not below 0.001.
        {"parallel and apart", {0, 0}, {100, 100}, {0, 1}, {100, 101}, false, 1, {}, {}, {}},
        // B's first point inside A and A's second point inside B: the positions of A's ends
        // along B.
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, 2 + 4 + 32, -0.5, 0.5, {}},
        {"collinear overlap, vertical",
         {0, 0},
         {0, 2},
         {0, 1},
         {0, 3},
         true,
         2 + 4 + 32,
         -0.5,
         0.5,
         {}},
        {"B inside A", {0, 0}, {4, 0}, {1, 0}, {2, 0}, true, 2 + 4 + 8, 0.25, 0.5, {}},
        {"A inside B", {1, 0}, {2, 0}, {0, 0}, {4, 0}, true, 2 + 16 + 32, 0.25, 0.5, {}},
        // Within 0.001 of A's length of one line, B beginning where A ends.
        {"nearly on one line, no overlap",
         {0, 0},
         {1000, 1000},
         {1000, 999.9},
         {1001, 1000.9},
         false,
         2,
         {},
         {},
         {}},
        {"zero-length B on A", {0, 0}, {2, 0}, {1, 0}, {1, 0}, false, 2, {}, {}, {}},
        {"boxes apart", {0, 0}, {1, 1}, {5, 0}, {6, 1}, false, 0, {}, {}, {}},
        {"lines cross beyond both segments",
         {0, 0},
         {1, 0},
         {0.5, 0.5},
         {0.6, 2},
         false,
         0,
         {},
         {},
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int32_t status = -1;
        EXPECT_EQ(
            lm.linesCross(r.a1.x, r.a1.y, r.a2.x, r.a2.y, r.b1.x, r.b1.y, r.b2.x, r.b2.y, status),
            r.want);
        EXPECT_EQ(status, r.status);
        if (r.u1) {
            EXPECT_DOUBLE_EQ(lm.u1, *r.u1);
        }
        if (r.u2) {
            EXPECT_DOUBLE_EQ(lm.u2, *r.u2);
        }
        if (r.at) {
            EXPECT_DOUBLE_EQ(lm.xc(), r.at->x);
            EXPECT_DOUBLE_EQ(lm.yc(), r.at->y);
        }
        // The point form reports through crossstatus.
        EXPECT_EQ(lm.linesCross(r.a1, r.a2, r.b1, r.b2), r.want);
        EXPECT_EQ(lm.crossstatus, r.status);
    }
}

TEST_F(LineManTest, SegmentAgainstLineCrossings) {
    // A zigzag across the segment (0,0)-(10,0), touching it at the vertex (5,0) on the way.
    const Txyvalues zig{{1, -1}, {2, 1}, {3, -1}, {5, 0}, {6, 1}};
    Tdlist u{99};
    ASSERT_TRUE(lm.linesCross(0, 0, 10, 0, zig, u));
    // The vertex on the segment is met by two segments in a row and counted once.
    ASSERT_EQ(u.size(), 3u);
    EXPECT_DOUBLE_EQ(u[0], 0.15);
    EXPECT_DOUBLE_EQ(u[1], 0.25);
    EXPECT_DOUBLE_EQ(u[2], 0.5);
    // Ascending whatever the order of the parts.
    const TpolyXyValues parts{{{8, -1}, {8, 1}}, {{2, -1}, {2, 1}}};
    ASSERT_TRUE(lm.linesCross(0, 0, 10, 0, parts, u));
    EXPECT_EQ(u, (Tdlist{0.2, 0.8}));
    EXPECT_FALSE(lm.linesCross(0, 5, 10, 5, zig, u));
    EXPECT_TRUE(u.empty());

    // The first crossing found, or the one nearest the segment's start.
    const Txyvalues hook{{8, -1}, {8, 1}, {2, 1}, {2, -1}};
    ASSERT_TRUE(lm.linescross(0, 0, 10, 0, hook));
    EXPECT_DOUBLE_EQ(lm.xc(), 8);
    ASSERT_TRUE(lm.linescross(0, 0, 10, 0, hook, 0, 3, true));
    EXPECT_DOUBLE_EQ(lm.xc(), 2);
    EXPECT_DOUBLE_EQ(lm.u1, 0.2);
    // A range that leaves out the first segment.
    ASSERT_TRUE(lm.linescross(0, 0, 10, 0, hook, 1, 3));
    EXPECT_DOUBLE_EQ(lm.xc(), 2);
    EXPECT_FALSE(lm.linescross(0, 0, 10, 0, hook, 1, 2));
}

TEST_F(LineManTest, LineAgainstLineCrossings) {
    const Txyvalues a{{0, 0}, {10, 0}, {10, 10}};
    const Txyvalues b{{5, -5}, {5, 5}, {15, 5}};
    EXPECT_TRUE(lm.linescross(a, b));
    Tdlist ca, cb;
    ASSERT_TRUE(lm.linescross(a, b, ca, cb));
    EXPECT_EQ(ca, (Tdlist{0.5, 1.5}));
    EXPECT_EQ(cb, (Tdlist{0.5, 1.5}));
    // Overlapping along one line: where each enters the other.
    const Txyvalues c{{5, 0}, {20, 0}};
    ASSERT_TRUE(lm.linescross(a, c, ca, cb));
    EXPECT_EQ(ca, (Tdlist{0.5, 1}));
    EXPECT_EQ(cb, (Tdlist{0, 5.0 / 15}));
    EXPECT_FALSE(lm.linescross(a, Txyvalues{{20, 20}, {30, 30}}));
    EXPECT_FALSE(lm.linescross(a, Txyvalues{{20, 20}, {30, 30}}, ca, cb));
    EXPECT_TRUE(ca.empty() && cb.empty());
}

TEST_F(LineManTest, GetCutClampsToTheLine) {
    const Txyvalues xy{{0, 0}, {10, 0}, {10, 10}};
    struct Row {
        const char* name;
        double u;
        xyrec want;
    } rows[] = {{"inside a segment", 1.5, {10, 5}},
                {"a vertex", 1, {10, 0}},
                {"beyond the end", 5, {10, 10}},
                {"before the start", -2, {0, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double x = -1, y = -1;
        lm.getCut(xy, r.u, x, y);
        EXPECT_EQ((xyrec{x, y}), r.want);
    }
    double x = 7, y = 8;
    lm.getCut(Txyvalues{}, 1, x, y);
    EXPECT_EQ((xyrec{x, y}), (xyrec{7, 8}));
}

TEST_F(LineManTest, DistancesToInfiniteLinesAndSegments) {
    double u = 0, xc = 0, yc = 0;
    bool right = true;
    // Exactly on the line: exactly 0.
    EXPECT_EQ(lm.DistanceToInfiniteLine(3, 3, 0, 0, 7, 7, u, xc, yc, right), 0);
    EXPECT_FALSE(right);
    EXPECT_DOUBLE_EQ(lm.DistanceToInfiniteLine(20, -1, 0, 0, 10, 0, u, xc, yc, right), 1);
    EXPECT_TRUE(right); // south of an east-going line
    EXPECT_DOUBLE_EQ(u, 2);
    EXPECT_EQ((xyrec{xc, yc}), (xyrec{20, 0}));
    EXPECT_DOUBLE_EQ(lm.DistanceToInfiniteLine(20, 1, 0, 0, 10, 0, u, xc, yc, right), 1);
    EXPECT_FALSE(right);
    // A zero-length segment: the foot is its point.
    EXPECT_DOUBLE_EQ(lm.DistanceToInfiniteLine(4, 3, 0, 0, 0, 0, u, xc, yc), 5);
    EXPECT_EQ(u, 0);
    double zc = 0;
    EXPECT_DOUBLE_EQ(lm.DistanceToInfiniteLine(5, 3, 4, 0, 0, 0, 10, 0, 0, u, xc, yc, zc), 5);
    EXPECT_DOUBLE_EQ(u, 0.5);

    // The segment distance clamps the fraction.
    EXPECT_DOUBLE_EQ(lm.DistanceTo(15, 4, 0, 0, 10, 0, u, xc, yc), std::sqrt(41.0));
    EXPECT_EQ(u, 1);
    EXPECT_EQ((xyrec{xc, yc}), (xyrec{10, 0}));
    EXPECT_DOUBLE_EQ(lm.DistanceTo(-3, 4, 0, 0, 10, 0, u, xc, yc), 5);
    EXPECT_EQ(u, 0);
}

TEST_F(LineManTest, DistancesToLinesAndPolygons) {
    const Txyvalues line{{0, 0}, {10, 0}, {10, 10}};
    struct Row {
        const char* name;
        xyrec p;
        double d, u;
        xyrec at;
    } rows[] = {
        {"beside the first segment", {5, 2}, 2, 0.5, {5, 0}},
        {"beside the second segment", {12, 5}, 2, 1.5, {10, 5}},
        {"beyond the start", {-3, -4}, 5, 0, {0, 0}},
        {"beyond the end", {10, 13}, 3, 2, {10, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double u = -1, xc = 0, yc = 0;
        EXPECT_DOUBLE_EQ(lm.DistanceTo(r.p.x, r.p.y, line, u, xc, yc), r.d);
        EXPECT_DOUBLE_EQ(u, r.u);
        EXPECT_EQ((xyrec{xc, yc}), r.at);
        // Strictly closer: the distance itself is not enough.
        EXPECT_FALSE(lm.DistanceLessThan(r.p.x, r.p.y, line, r.d));
        EXPECT_TRUE(lm.DistanceLessThan(r.p.x, r.p.y, line, r.d * 1.001));
        double d = r.d;
        EXPECT_FALSE(lm.DistanceLessThan(r.p.x, r.p.y, line, u, xc, yc, d));
        EXPECT_EQ(d, r.d);
    }
    EXPECT_EQ(lm.DistanceTo(1, 1, Txyvalues{}), bigDistance);
    EXPECT_EQ(lm.DistanceTo(1, 1, Txyvalues{{0, 0}}), bigDistance);
    EXPECT_TRUE(lm.DistanceLessThan(3, 4, Txyvalues{{0, 0}}, 5.01));
    EXPECT_FALSE(lm.DistanceLessThan(3, 4, Txyvalues{{0, 0}}, 5));
    EXPECT_FALSE(lm.DistanceLessThan(3, 4, Txyvalues{}, 100));

    // The nearest part of a polygon.
    const TpolyXyValues poly{{{0, 0}, {10, 0}}, {{0, 3}, {10, 3}}, {{0, 5}, {10, 5}}};
    int32_t loop = -1;
    double u = 0, xc = 0, yc = 0;
    EXPECT_DOUBLE_EQ(lm.DistanceTo(4, 4.5, poly, loop, u, xc, yc), 0.5);
    EXPECT_EQ(loop, 2);
    EXPECT_EQ(lm.DistanceTo(4, 4.5, TpolyXyValues{}), bigDistance);
    double d = 2;
    loop = -1;
    // The first part closer than d, not the nearest.
    EXPECT_TRUE(lm.DistanceLessThan(4, 4.5, poly, loop, u, xc, yc, d));
    EXPECT_EQ(loop, 1);
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_TRUE(lm.DistanceLessThan(4, 4.5, poly, 1.6));
    EXPECT_FALSE(lm.DistanceLessThan(4, 8, poly, 3));
}

TEST_F(LineManTest, DistancesBetweenLinesGoFromVertices) {
    double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
    // Two lines crossing between their vertices: the vertex distance, not 0.
    EXPECT_DOUBLE_EQ(lm.DistanceTo(Txyvalues{{0, 0}, {10, 10}}, Txyvalues{{0, 10}, {10, 0}}, ua, xa,
                                   ya, ub, xb, yb),
                     std::sqrt(50.0));
    // Vertex 1 of b is nearest to a's segment.
    const Txyvalues a{{0, 0}, {10, 0}};
    const Txyvalues b{{0, 5}, {4, 1}, {8, 5}};
    EXPECT_DOUBLE_EQ(lm.DistanceTo(a, b, ua, xa, ya, ub, xb, yb), 1);
    EXPECT_EQ(ub, 1);
    EXPECT_EQ((xyrec{xb, yb}), (xyrec{4, 1}));
    EXPECT_DOUBLE_EQ(ua, 0.4);
    EXPECT_EQ((xyrec{xa, ya}), (xyrec{4, 0}));
    EXPECT_FALSE(lm.DistanceLessThan(a, b, 1));
    EXPECT_TRUE(lm.DistanceLessThan(a, TpolyXyValues{{{50, 50}}, b}, 1.5));

    const TpolyXyValues pa{{{100, 100}, {110, 100}}, a};
    const TpolyXyValues pb{{{200, 0}, {200, 10}}, b};
    int32_t loopa = -1, loopb = -1;
    EXPECT_DOUBLE_EQ(lm.DistanceTo(pa, pb, loopa, ua, xa, ya, loopb, ub, xb, yb), 1);
    EXPECT_EQ(loopa, 1);
    EXPECT_EQ(loopb, 1);
    double d = 5;
    EXPECT_TRUE(lm.DistanceLessThan(pa, pb, loopa, ua, xa, ya, loopb, ub, xb, yb, d));
    EXPECT_DOUBLE_EQ(d, 1);
    EXPECT_FALSE(lm.DistanceLessThan(pa, TpolyXyValues{}, loopa, ua, xa, ya, loopb, ub, xb, yb, d));
}

TEST_F(LineManTest, PointOnSegment) {
    struct Row {
        const char* name;
        bool snapToCorners;
        xyrec p;
        double snap;
        bool want;
        double u;
    } rows[] = {
        {"exactly snap away", false, {5, 0.5}, 0.5, true, 0.5},
        {"just beyond snap", false, {5, 0.5000001}, 0.5, false, -7},
        {"beyond the end within snap", false, {10.3, 0}, 0.5, false, 1.03},
        {"beyond the end, snapping to corners", true, {10.3, 0}, 0.5, true, 1},
        {"before the start, snapping to corners", true, {-0.3, 0.1}, 0.5, true, 0},
        {"outside the grown box", true, {5, 3}, 0.5, false, -7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        lm.snaptocorners = r.snapToCorners;
        double u = -7;
        EXPECT_EQ(lm.PointOnLine(r.p.x, r.p.y, 0, 0, 10, 0, r.snap, u), r.want);
        EXPECT_NEAR(u, r.u, 1e-12);
    }
    lm.snaptocorners = false;
    double u = -7;
    EXPECT_FALSE(lm.PointOnLine(2, 2, 2, 2, 2, 2, 1, u)); // zero-length segment
    EXPECT_EQ(u, 0);
    EXPECT_TRUE(lm.PointOnInfiniteLine(30, 0.5, 0, 0, 10, 0, 0.5, u));
    EXPECT_DOUBLE_EQ(u, 3);
    EXPECT_DOUBLE_EQ(lm.vc(), 0.5);
}

TEST_F(LineManTest, PointOnLinePromotesVertices) {
    const Txyvalues open{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Txyvalues ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const double eq = trig->equality;
    struct Row {
        const char* name;
        const Txyvalues* line;
        bool snapToCorners;
        xyrec p;
        double snap;
        int32_t vertex;
        double u;
        xyrec at;
    } rows[] = {
        // The hit on segment 1 at u = 1 is vertex 2.
        {"exactly on vertex 2", &open, false, {10, 10}, eq, 2, 0, {10, 10}},
        {"on segment 1", &open, false, {10, 4}, eq, 1, 0.4, {10, 4}},
        {"near segment 2", &open, false, {5, 10.2}, 0.5, 2, 0.5, {5, 10}},
        {"last point of an open line", &open, false, {0, 10}, eq, 3, 0, {0, 10}},
        // Snapped to the end of the last segment of a closed ring: vertex 0, the answer point
        // staying the foot.
        {"snapped to the closing point", &ring, true, {-0.9, 0.9}, 1, 0, 0, {0, 0.9}},
        {"snapped to a vertex", &ring, true, {10.3, 9.6}, 1, 2, 0, {10, 9.6}},
        // Without snapping to corners the fraction stays.
        {"near a vertex, no snapping", &ring, false, {9.6, 10.3}, 1, 2, 0.04, {9.6, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        lm.snaptocorners = r.snapToCorners;
        int32_t vertex = -1;
        double u = -1;
        if (r.snap == eq) {
            ASSERT_TRUE(lm.PointOnLine(r.p.x, r.p.y, *r.line, vertex, u));
        } else {
            ASSERT_TRUE(lm.PointOnLine(r.p.x, r.p.y, r.snap, *r.line, vertex, u));
        }
        EXPECT_EQ(vertex, r.vertex);
        EXPECT_NEAR(u, r.u, 1e-12);
        EXPECT_NEAR(lm.xc(), r.at.x, 1e-12);
        EXPECT_NEAR(lm.yc(), r.at.y, 1e-12);
    }
    lm.snaptocorners = false;
    int32_t vertex = -1;
    double u = -1;
    EXPECT_FALSE(lm.PointOnLine(5, 5, 1, open, vertex, u));
    EXPECT_EQ(lm.vc(), 1); // the snap, without a hit
    EXPECT_FALSE(lm.PointOnLine(0, 0, 1, Txyvalues{{0, 0}}, vertex, u));

    // The polygon form names the part, or the number of parts.
    const TpolyXyValues poly{{{20, 20}, {30, 20}}, open};
    int32_t loop = -1;
    EXPECT_TRUE(lm.PointOnLine(10, 4, 0.1, poly, loop, vertex, u));
    EXPECT_EQ(loop, 1);
    EXPECT_FALSE(lm.PointOnLine(50, 50, 0.1, poly, loop, vertex, u));
    EXPECT_EQ(loop, 2);
}

TEST_F(LineManTest, PointOnLineListsEveryHit) {
    // A thin loop: the point lies within snap of segments 0 and 2.
    const Txyvalues xy{{0, 0}, {10, 0}, {10, 1}, {0, 1}};
    Txyzvalues vud{{9, 9, 9}};
    int32_t closest = -1;
    ASSERT_TRUE(lm.PointOnLine(4, 0.6, 1, xy, vud, closest));
    ASSERT_EQ(vud.size(), 2u);
    EXPECT_EQ(vud[0].x, 0);
    EXPECT_DOUBLE_EQ(vud[0].y, 0.4);
    EXPECT_DOUBLE_EQ(vud[0].z, 0.6);
    EXPECT_EQ(vud[1].x, 2);
    EXPECT_DOUBLE_EQ(vud[1].y, 0.6);
    EXPECT_NEAR(vud[1].z, 0.4, 1e-12);
    EXPECT_EQ(closest, 1);
    EXPECT_NEAR(lm.xc(), 4, 1e-12);
    EXPECT_NEAR(lm.yc(), 1, 1e-12);
    // Vertices within snap when snapping to corners.
    lm.snaptocorners = true;
    ASSERT_TRUE(lm.PointOnLine(10.2, 0.5, 1, xy, vud, closest));
    // Vertices 1 and 2, equally near; segment 0 ends at vertex 1 and adds nothing.
    ASSERT_EQ(vud.size(), 2u);
    EXPECT_EQ(closest, 0);
    EXPECT_EQ(vud[0].x, 1);
    EXPECT_EQ(vud[0].y, 0);
    EXPECT_EQ(vud[1].x, 2);
    lm.snaptocorners = false;
    EXPECT_FALSE(lm.PointOnLine(50, 50, 1, xy, vud, closest));
    EXPECT_TRUE(vud.empty());
}

TEST_F(LineManTest, PointOnVertexAndInsertVertex) {
    const Txyvalues xy{{0, 0}, {2, 0}, {1, 1}, {1, -1}};
    double snap = 2;
    int32_t vertex = -9;
    // (0,0) and (2,0) are both 1 away: the later one wins.
    ASSERT_TRUE(lm.PointOnVertex(1, 0, snap, xy, vertex));
    EXPECT_EQ(vertex, 3);
    EXPECT_EQ(snap, 1);
    snap = 0.5;
    EXPECT_FALSE(lm.PointOnVertex(1, 0, snap, xy, vertex));
    EXPECT_EQ(vertex, -1);

    TpolyXyValues poly{{{0, 0}, {10, 0}, {10, 10}, {0, 0}}};
    const TpolyXyValues before = poly;
    EXPECT_FALSE(lm.insertVertex(10, 0, 0.1, poly)); // an existing vertex
    EXPECT_FALSE(lm.insertVertex(5, 5.5, 0.1, poly));
    EXPECT_EQ(poly, before);
    // The point itself goes in, not its foot.
    ASSERT_TRUE(lm.insertVertex(10, 4.05, 0.1, poly));
    EXPECT_EQ(poly[0], (Txyvalues{{0, 0}, {10, 0}, {10, 4.05}, {10, 10}, {0, 0}}));
}

} // namespace
} // namespace qv::TlineMan_cross_test
