// Lengths, areas, bounds, seed points, shape measures and percent points.

#include "LineManTestSupport.h"

#include <cmath>
#include <numbers>

namespace qv::TlineMan_measure_test {
namespace {

using testing_lm::LineManTest;

TEST_F(LineManTest, LengthsAlongALine) {
    const Txyvalues xy{{0, 0}, {3, 4}, {3, 10}, {13, 10}};
    EXPECT_DOUBLE_EQ(lm.linelength(xy), 21);
    EXPECT_DOUBLE_EQ(lm.linelength(Tpoints{{0, 0}, {3, 4}, {3, 10}}), 11);
    EXPECT_DOUBLE_EQ(lm.linelength(TpolyXyValues{xy, {{0, 0}, {0, 2}}, {}}), 23);
    EXPECT_EQ(lm.linelength(Txyvalues{{5, 5}}), 0);
    struct Row {
        const char* name;
        double from, to, want;
    } rows[] = {
        {"within one segment", 0.2, 0.6, 2}, {"across vertices", 0.5, 2.5, 2.5 + 6 + 5},
        {"reversed", 2.5, 0.5, 2.5 + 6 + 5}, {"whole line", 0, 3, 21},
        {"vertex to vertex", 1, 2, 6},       {"one position", 1.5, 1.5, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(lm.linelength(xy, r.from, r.to), r.want);
    }
    EXPECT_DOUBLE_EQ(lm.linelength(xy, 2.5), 5 + 6 + 5);
    EXPECT_DOUBLE_EQ(lm.linelength(xy, 3.0), 21);
    EXPECT_EQ(lm.linelength(xy, 0.0), 0);
    // Positions off the line are held to it.
    EXPECT_DOUBLE_EQ(lm.linelength(xy, -1, 99), 21);
}

TEST_F(LineManTest, AreasOfPolygonsScreenRingsAndExtraPoints) {
    const Txyvalues outer{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}; // clockwise, +100
    const Txyvalues hole{{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}};      // anticlockwise, -4
    EXPECT_EQ(lm.area(TpolyXyValues{outer, hole}), 96);
    EXPECT_FALSE(lm.clockwise()); // left by the last part
    EXPECT_EQ(lm.area(TpolyXyValues{}), 0);
    EXPECT_EQ(lm.area(Tpoints{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}), 100);
    EXPECT_TRUE(lm.clockwise());
    EXPECT_EQ(lm.area(Tpoints{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), -1);
    // Products that overflow 32 bits stay exact, up to the ends of the 32-bit range.
    EXPECT_EQ(lm.area(Tpoints{{0, 0}, {0, 100000}, {100000, 100000}, {100000, 0}, {0, 0}}), 1e10);
    const int32_t lo = -2147483647 - 1, hi = 2147483647;
    EXPECT_EQ(lm.area(Tpoints{{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}, {lo, lo}}),
              4294967295.0 * 4294967295.0);
    // The open square closed by an extra point.
    EXPECT_EQ(lm.area(Txyvalues{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 0), -1);
    EXPECT_FALSE(lm.clockwise());
}

TEST_F(LineManTest, BoundsStartFromTheFirstPointOnly) {
    double x1 = -50, y1 = -50, x2 = 50, y2 = 50;
    // An empty first part: the incoming values take part as a starting box.
    lm.bounds(x1, y1, x2, y2, TpolyXyValues{{}, {{1, 2}, {3, -4}}});
    EXPECT_EQ((boxrec{x1, y2, x2, y1}), (boxrec{-50, 50, 50, -50}));
    lm.bounds(x1, y1, x2, y2, TpolyXyValues{{{1, 2}}, {{3, -4}}});
    EXPECT_EQ((boxrec{x1, y2, x2, y1}), (boxrec{1, 2, 3, -4}));
    lm.bounds(x1, y1, x2, y2, TpolyPolyXYvalues{{{{5, 5}}, {{6, 7}}}, {{{-1, 6}}}});
    EXPECT_EQ((boxrec{x1, y2, x2, y1}), (boxrec{-1, 7, 6, 5}));
    int32_t i1 = 9, j1 = 9, i2 = 9, j2 = 9;
    lm.bounds(i1, j1, i2, j2, Tpoints{});
    EXPECT_EQ(i1 + j1 + i2 + j2, 36);
    lm.bounds(i1, j1, i2, j2, Tpoints{{4, 1}, {-2, 8}});
    EXPECT_EQ((TRect{i1, j2, i2, j1}), (TRect{-2, 8, 4, 1}));
}

TEST_F(LineManTest, SeedPoints) {
    const Txyvalues square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // A hole from x 3 to 4 at mid height: the stretch to its right is the wider.
    const Txyvalues hole{{3, 4}, {4, 4}, {4, 6}, {3, 6}, {3, 4}};
    // Two equal stretches (0-4 and 6-10) beside a centred hole; the polygon's x range, from 0
    // to 20 with a spike to the right, puts the middle at 10, nearer the right stretch.
    const Txyvalues withSpike{{0, 0},  {10, 0},  {10, 4}, {20, 4.5},
                              {10, 5}, {10, 10}, {0, 10}, {0, 0}};
    const Txyvalues centred{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
    struct Row {
        const char* name;
        TpolyXyValues poly;
        bool irregular;
        xyrec want;
    } rows[] = {
        {"square", {square}, false, {5, 5}},
        {"square, irregular", {square}, true, {4.321, 5}},
        {"hole: the wider stretch", {square, hole}, false, {7, 5}},
        {"equal stretches: the one nearer the middle", {withSpike, centred}, false, {8, 5}},
        // A three-point part is ignored by the crossing scan.
        {"unclosed triangle ignored", {square, {{4, 4}, {6, 5}, {4, 6}}}, false, {5, 5}},
        {"a ring without height", {{{2, 3}, {8, 3}, {2, 3}}}, true, {2 + 6 * 0.4321, 3}},
        {"one point", {{{7, 8}}}, false, {7, 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double x = -1, y = -1;
        ASSERT_TRUE(lm.seedPoint(x, y, r.poly, r.irregular));
        EXPECT_DOUBLE_EQ(x, r.want.x);
        EXPECT_DOUBLE_EQ(y, r.want.y);
    }
    double x = -1, y = -1;
    EXPECT_TRUE(lm.seedPoint(x, y, square));
    EXPECT_EQ((xyrec{x, y}), (xyrec{5, 5}));
    EXPECT_FALSE(lm.seedPoint(x, y, TpolyXyValues{}));
    EXPECT_FALSE(lm.seedPoint(x, y, Txyvalues{}));
    // The crossing scan alone: a triangle of three points has no crossings.
    EXPECT_FALSE(lm.seedPointForY(x, 5, 0, 10, TpolyXyValues{{{0, 0}, {10, 0}, {5, 10}}}, false));
}

TEST_F(LineManTest, CentroidWidthAndPlumpness) {
    const Txyvalues cw{{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 0}};
    const Txyvalues ccw(cw.rbegin(), cw.rend());
    for (const Txyvalues* ring : {&cw, &ccw}) {
        double x = 0, y = 0;
        EXPECT_DOUBLE_EQ(lm.Centroid(*ring, x, y), 8);
        EXPECT_DOUBLE_EQ(x, 2);
        EXPECT_DOUBLE_EQ(y, 1);
    }
    // A 4 x 2 hole at the left end of a 10 x 2 bar moves the centroid right.
    double x = 0, y = 0;
    lm.Centroid(TpolyXyValues{{{0, 0}, {0, 2}, {10, 2}, {10, 0}, {0, 0}}, ccw}, x, y);
    EXPECT_DOUBLE_EQ(x, (20 * 5 - 8 * 2) / 12.0);
    EXPECT_DOUBLE_EQ(y, 1);
    x = y = 7;
    lm.Centroid(Txyvalues{{1, 1}, {2, 2}, {1, 1}}, x, y);
    EXPECT_EQ((xyrec{x, y}), (xyrec{7, 7})); // no area: left alone

    EXPECT_DOUBLE_EQ(lm.psuedoWidth(cw), 8 / std::sqrt(20.0));
    EXPECT_DOUBLE_EQ(lm.psuedoWidth(ccw), -8 / std::sqrt(20.0));
    // A square inside its circle of radius half the diagonal.
    EXPECT_NEAR(lm.plumpness(Txyvalues{{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}),
                4 / (std::numbers::pi * 2), 1e-3);
}

TEST_F(LineManTest, AspectRatioFindsTheBestTurn) {
    // Turning a square keeps its box square, up to rounding.
    EXPECT_NEAR(lm.aspectRatio(Txyvalues{{0, 0}, {0, 5}, {5, 5}, {5, 0}, {0, 0}}), 1, 1e-12);
    EXPECT_DOUBLE_EQ(lm.aspectRatio(Txyvalues{{0, 0}, {0, 5}, {10, 5}, {10, 0}}), 0.5);
    // A 10 x 1 rectangle set at 45 degrees has a square box; turned back it shows 1:10.
    const double h = std::sqrt(0.5);
    const Txyvalues tilted{{0, 0}, {10 * h, 10 * h}, {10 * h + h, 10 * h - h}, {h, -h}, {0, 0}};
    EXPECT_NEAR(lm.aspectRatio(tilted), 0.1, 1e-9);
    EXPECT_NEAR(lm.aspectRatio(Txyvalues{{0, 0}, {5, 5}}), 0, 1e-12);
    EXPECT_EQ(lm.aspectRatio(Txyvalues{{3, 3}, {3, 3}}), 0);
}

TEST_F(LineManTest, BoundingCircleOfLargeShapes) {
    // A radius far above 46341 units: the squared radius is beyond every 32-bit integer.
    struct Row {
        const char* name;
        double size;
    } rows[] = {{"small", 2}, {"large", 200000}, {"national", 1.3e6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double s = r.size;
        const Txyvalues sq{{0, 0}, {0, s}, {s, s}, {s, 0}, {0, 0}};
        double xc = -1, yc = -1, radius = -1;
        lm.boundingCircle(sq, xc, yc, radius);
        EXPECT_NEAR(xc, s / 2, s * 1e-9);
        EXPECT_NEAR(yc, s / 2, s * 1e-9);
        EXPECT_NEAR(radius, s * std::sqrt(0.5), s * 1e-9);
    }
    double xc = 1, yc = 2, radius = 3;
    lm.boundingCircle(Txyvalues{}, xc, yc, radius);
    EXPECT_EQ(radius, 3);
    lm.boundingCircle(Txyvalues{{4, 5}}, xc, yc, radius);
    EXPECT_EQ((xyrec{xc, yc}), (xyrec{4, 5}));
    EXPECT_EQ(radius, 0);
}

TEST_F(LineManTest, LinePercentPoint) {
    const Txyvalues xy{{0, 0}, {10, 0}, {10, 10}};
    struct Row {
        const char* name;
        double percent;
        xyrec at, dir;
        double segment, fraction;
    } rows[] = {
        // d equal to the walked length still finishes on the first segment.
        {"half", 50, {10, 0}, {1, 0}, 0, 1},
        {"three quarters", 75, {10, 5}, {0, 1}, 1, 0.5},
        {"start", 0, {0, 0}, {1, 0}, 0, 0},
        {"end", 100, {10, 10}, {0, 1}, 1, 1},
        {"beyond the end", 150, {10, 20}, {0, 1}, 1, 2},
        {"before the start", -25, {-5, 0}, {1, 0}, 0, -0.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double x = -1, y = -1, dx = -1, dy = -1;
        lm.LinePercentPoint(x, y, dx, dy, xy, r.percent);
        EXPECT_DOUBLE_EQ(x, r.at.x);
        EXPECT_DOUBLE_EQ(y, r.at.y);
        EXPECT_DOUBLE_EQ(dx, r.dir.x);
        EXPECT_DOUBLE_EQ(dy, r.dir.y);
        EXPECT_EQ(lm.vc(), r.segment);
        EXPECT_DOUBLE_EQ(lm.u1, r.fraction);
        double u = -1;
        lm.LinePercentPoint(u, xy, r.percent);
        EXPECT_DOUBLE_EQ(u, r.segment + r.fraction);
    }
    double x = -1, y = -1;
    lm.LineMidPoint(x, y, xy);
    EXPECT_EQ((xyrec{x, y}), (xyrec{10, 0}));
    lm.LinePercentPoint(x, y, Txyvalues{}, 50);
    EXPECT_EQ((xyrec{x, y}), (xyrec{0, 0}));
    lm.LinePercentPoint(x, y, Txyvalues{{3, 4}}, 50);
    EXPECT_EQ((xyrec{x, y}), (xyrec{3, 4}));
    // A line without length has no direction; its point is its first.
    double dx = -1, dy = -1;
    lm.LinePercentPoint(x, y, dx, dy, Txyvalues{{3, 4}, {3, 4}}, 150);
    EXPECT_EQ((boxrec{x, y, dx, dy}), (boxrec{3, 4, 0, 0}));

    // Screen points round half to even.
    const Tpoints pts{{0, 0}, {5, 0}};
    int32_t ix = -1, iy = -1;
    lm.LinePercentPoint(ix, iy, pts, 50); // 2.5
    EXPECT_EQ(ix, 2);
    lm.LinePercentPoint(ix, iy, pts, 70); // 3.5
    EXPECT_EQ(ix, 4);
    lm.LineMidPoint(ix, iy, Tpoints{{0, 0}, {0, 10}});
    EXPECT_EQ((TPoint{ix, iy}), (TPoint{0, 5}));
}

TEST_F(LineManTest, LineFromEndStopsAtTheMiddle) {
    const Tpoints pts{{0, 0}, {100, 0}};
    struct Row {
        const char* name;
        double distance;
        bool fromStart;
        int32_t x;
    } rows[] = {{"from the start", 20, true, 20},
                {"from the end", 20, false, 80},
                {"beyond the middle from the start", 70, true, 50},
                {"beyond the middle from the end", 70, false, 50}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        int32_t x = -1, y = -1;
        double dx = 0, dy = 0;
        lm.lineFromEnd(x, y, dx, dy, pts, r.distance, r.fromStart);
        EXPECT_EQ(x, r.x);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(dx, 1);
    }
}

} // namespace
} // namespace qv::TlineMan_measure_test
