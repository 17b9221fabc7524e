/*
 * Checks Ttrig's arithmetic for angles, distances, boxes, snap sizes, line sides and triangles,
 * much of it through tables whose row names are traced so that a failure tells which case broke.
 * The fixture puts a new object in the global trig before a test and frees it afterwards, and t()
 * reads that same global. Fields such as equality, u, xc and yc therefore carry over from call to
 * call inside one test but not into the next. The services test stands outside the fixture because
 * it needs trig to be null at its start and makes and frees the object through the hooks.
 */
#include "geometry/Ttrig.h"

#include "foundation/r_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qv::Ttrig_test {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class TtrigTest : public ::testing::Test {
protected:
    void SetUp() override { trig = new Ttrig(); }
    void TearDown() override {
        delete trig;
        // The null matters as much as the delete: createTrig keeps an object it finds, so a
        // dangling pointer would pass for a live one, and the services test asserts null before it
        // begins.
        trig = nullptr;
    }
    Ttrig& t() { return *trig; }
};

TEST(TtrigServices, HooksCreateOnceAndFree) {
    registerGeometryServices();
    // An assertion that stops the test, because createTrig would keep a leftover object and the
    // checks below would then examine and free that one.
    ASSERT_EQ(trig, nullptr);
    serviceHooks().createTrig();
    ASSERT_NE(trig, nullptr);
    Ttrig* first = trig;
    serviceHooks().createTrig(); // an existing object is kept
    EXPECT_EQ(trig, first);
    EXPECT_EQ(trig->equality, 0.000001);
    EXPECT_EQ(trig->defEquality, 0.000001);
    EXPECT_EQ(trig->ClassName(), "Ttrig");
    EXPECT_EQ(trig->UnitName(), "r_Geom");
    serviceHooks().freeTrig();
    EXPECT_EQ(trig, nullptr);
}

TEST_F(TtrigTest, ArcTanCoversTheFullCircleAndTheZeroAdjacent) {
    struct Row {
        const char* name;
        double opposite, adjacent, want;
    } rows[] = {
        {"origin", 0, 0, pi / 2},
        {"straight up", 5, 0, pi / 2},
        {"straight down", -1, 0, -pi / 2},
        {"backwards", 0, -1, pi},
        {"negative zero backwards stays in range", -0.0, -1, pi},
        {"east bearing", 1, 1, pi / 4},
        {"third quadrant", -1, -1, -3 * pi / 4},
    };
    // The arguments come in the order of std::atan2, but two rows differ from it: (0, 0) gives pi
    // / 2 where atan2 gives 0, and (-0.0, -1) gives pi where atan2 gives -pi. The value -pi is
    // thus kept out of the results for a line pointing straight back.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(t().arcTan(r.opposite, r.adjacent), r.want);
    }
}

TEST_F(TtrigTest, ArcCosAndArcSinClampAndKeepExactZeros) {
    // Rounding can push a cosine just past 1, where the library's arc cosine answers NaN; clamping
    // to 1 first gives exactly 0. The -5 below is taken as -1 in the same way and gives pi.
    EXPECT_EQ(t().ArcCos(1.0000001L), 0.0L);
    EXPECT_EQ(t().ArcCos(0), std::numbers::pi_v<long double> / 2);
    EXPECT_NEAR(static_cast<double>(t().ArcCos(-5)), pi, 1e-15);
    EXPECT_NEAR(static_cast<double>(t().ArcCos(0.5L)), pi / 3, 1e-15);
    EXPECT_EQ(t().ArcSin(0), 0.0L);
    EXPECT_NEAR(static_cast<double>(t().ArcSin(-2)), -pi / 2, 1e-15);
    EXPECT_NEAR(static_cast<double>(t().ArcSin(0.5L)), pi / 6, 1e-15);
    double s = 0;
    double c = 0;
    t().sinCos(pi / 6, s, c);
    EXPECT_NEAR(s, 0.5, 1e-15);
    EXPECT_NEAR(c, std::sqrt(3.0) / 2, 1e-15);
}

TEST_F(TtrigTest, In2piAndInPiKeepTheirEndsExactly) {
    // The range is closed at both ends, so a full turn stays 2 * pi and does not fold to 0. inPi
    // likewise keeps both pi and -pi as they are, although they name one direction. Other values
    // move by whole turns: 5 * pi less 4 * pi is pi, and 3 * pi / 2 less 2 * pi is -pi / 2.
    EXPECT_EQ(t().in2pi(2 * pi), 2 * pi);
    EXPECT_EQ(t().in2pi(0), 0);
    EXPECT_DOUBLE_EQ(t().in2pi(-0.5), 2 * pi - 0.5);
    EXPECT_DOUBLE_EQ(t().in2pi(5 * pi), pi);
    EXPECT_EQ(t().inPi(pi), pi);
    EXPECT_EQ(t().inPi(-pi), -pi);
    EXPECT_DOUBLE_EQ(t().inPi(3 * pi / 2), -pi / 2);
    EXPECT_DOUBLE_EQ(t().inPi(-3 * pi / 2), pi / 2);
}

TEST_F(TtrigTest, In2piAndInPiEndForHugeAndNonFiniteValues) {
    struct Row {
        const char* name;
        double value;
    } finite[] = {{"1e300", 1e300}, {"-1e300", -1e300}, {"max", 1.7976931348623157e308},
                  {"1e17", 1e17},   {"-1e9", -1e9},     {"20 turns", 40 * pi + 1}};
    // Neighbouring doubles near 1e17 are 16 apart, so taking 2 * pi from such a value leaves it
    // unchanged, and a reduction by repeated subtraction would never end. These rows hang or leave
    // the range if the reduction is ever written that way.
    for (const Row& r : finite) {
        SCOPED_TRACE(r.name);
        const double a = t().in2pi(r.value);
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 2 * pi);
        const double b = t().inPi(r.value);
        EXPECT_GE(b, -pi);
        EXPECT_LE(b, pi);
        // Both name the same direction.
        EXPECT_NEAR(std::cos(a), std::cos(b), 1e-12);
        EXPECT_NEAR(std::sin(a), std::sin(b), 1e-12);
    }
    EXPECT_NEAR(t().in2pi(40 * pi + 1), 1, 1e-12);
    // A non-finite value has no direction, so NaN is the wanted answer and the call must still
    // return.
    for (double v : {nan, inf, -inf}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(std::isnan(t().in2pi(v)));
        EXPECT_TRUE(std::isnan(t().inPi(v)));
    }
}

TEST_F(TtrigTest, AngleBetweenLinesIsZeroForStraightCoincidentAndFoldedPoints) {
    struct Row {
        const char* name;
        double x1, y1, x2, y2, x3, y3, want;
    } rows[] = {
        {"straight, middle between", 0, 0, 5, 0, 10, 0, 0},
        {"middle on first neighbour", 0, 0, 0, 0, 10, 0, 0},
        {"middle on last neighbour", 0, 0, 10, 0, 10, 0, 0},
        {"fold-back onto the first leg", 0, 0, 10, 0, 5, 0, 0},
        {"right angle", 0, 10, 0, 0, 10, 0, pi / 2},
        {"acute 45 degrees", 10, 10, 0, 0, 10, 0, pi / 4},
        {"obtuse 135 degrees", -10, 10, 0, 0, 10, 0, 3 * pi / 4},
    };
    // The angle is measured at the middle point, between the legs to its two neighbours: (0, 10),
    // (0, 0), (10, 0) gives pi / 2. A straight run is wanted as 0 and not pi, the same as a
    // fold-back or a middle point lying on a neighbour, so a result of 0 does not tell these cases
    // apart.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(t().AngleBetweenLines(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3), r.want, 1e-12);
    }
    // The form with nine numbers takes points in space: here the legs run along x and z, and in
    // the next call three points in line along z give 0 as they do in the plane.
    EXPECT_NEAR(t().AngleBetweenLines(5, 0, 0, 0, 0, 0, 0, 0, 5), pi / 2, 1e-12);
    EXPECT_EQ(t().AngleBetweenLines(0, 0, 0, 0, 0, 1, 0, 0, 2), 0);
    // The cosine rule would give (4 + 9 - 25) / 12 = -1 and so pi; sides that close up flat answer
    // 0 instead, which agrees with the straight rows above.
    EXPECT_EQ(t().AngleFromKnownSides(5, 2, 3), 0); // a >= b + c
}

TEST_F(TtrigTest, ChangeOfDirectionIsPositiveForRightTurns) {
    struct Row {
        const char* name;
        double x1, y1, x2, y2, x3, y3, want;
    } rows[] = {
        {"north then east", 0, 0, 0, 1, 1, 1, pi / 2},
        {"north then west", 0, 0, 0, 1, -1, 1, -pi / 2},
        {"straight on", 0, 0, 0, 1, 0, 2, 0},
        {"west then north across the south axis", 1, 0, 0, 0, 0, 1, pi / 2},
        {"south then west across the wrap", 0, 0, 0, -1, -1, -1, pi / 2},
    };
    // Bearings run clockwise from north, so a right turn adds to them. In the last row the bearing
    // goes from pi (south) to -pi / 2 (west); the plain difference is -3 * pi / 2, and one turn
    // added makes it pi / 2. Without that wrap a right turn would be reported as a long left one.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(t().changeOfDirection(r.x1, r.y1, r.x2, r.y2, r.x3, r.y3), r.want, 1e-12);
    }
}

TEST_F(TtrigTest, EqualityIsInclusiveAtTheTolerance) {
    EXPECT_TRUE(t().equal(0, 0.000001));
    EXPECT_FALSE(t().equal(0, 0.0000011));
    // Each coordinate is held against the tolerance by itself: both are off by about 0.000001
    // here, which is some 1.4 times that as a distance, and the points still count as equal.
    EXPECT_TRUE(t().equal(xyrec{1, 2}, xyrec{1.000001, 1.999999}));
    EXPECT_FALSE(t().equal(xyrec{1, 2}, xyrec{1, 2.0000011}));
    EXPECT_TRUE(t().equal(3, 3.5, 0.5));
    EXPECT_FALSE(t().equal(3, 3.5001, 0.5));
    {
        // The scope changes equality on the global trig, so calls through t() see 0.1 until the
        // inner block closes; the checks after the brace depend on that block.
        TequalityScope scope(0.1);
        EXPECT_EQ(trig->equality, 0.1);
        EXPECT_TRUE(t().equal(0, 0.1));
    }
    EXPECT_EQ(trig->equality, 0.000001);
    EXPECT_FALSE(t().equal(0, 0.1));
}

TEST_F(TtrigTest, EqualityScopeRestoresOnException) {
    try {
        TequalityScope scope(*trig, 5);
        // Unwinding destroys the scope before the handler is entered, so the old tolerance must be
        // back by the time the test reads it.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(trig->equality, 0.000001);
}

TEST_F(TtrigTest, FuzzyComparisonsAndExtremes) {
    const double a = 1e6;
    // near lies 5e-7 above a, thousands of representable doubles away, yet it counts as equal
    // because the tolerance grows with the size of the values. Next to 0 the far smaller gap of
    // 2e-12 does count.
    const double near = a + a * 0.5e-12;
    EXPECT_TRUE(t().greaterEqual(a, near));
    EXPECT_TRUE(t().lesserEqual(near, a));
    EXPECT_FALSE(t().greater(near, a));
    EXPECT_FALSE(t().lesser(a, near));
    EXPECT_TRUE(t().greater(a + 1, a));
    EXPECT_TRUE(t().lesser(0, 2e-12));
    EXPECT_FALSE(t().lesser(0, 0.5e-12)); // below the absolute floor
    EXPECT_EQ(t().greatest(1, 4, 3, 2), 4);
    EXPECT_EQ(t().least(3, 1, 4, 2), 1);
    EXPECT_EQ(t().greatest(-1, -2, -3), -1);
    EXPECT_EQ(t().least(2, 1), 1);
    EXPECT_TRUE(t().lessthan(1, 2, 3));
    EXPECT_FALSE(t().lessthan(2, 2, 3, 4));
    // The first value is compared with each of the others, not as a chain: 5 is above 2, 3 and 4
    // although those three rise. A tie, as in the calls either side, makes the answer false.
    EXPECT_TRUE(t().morethan(5, 2, 3, 4));
    EXPECT_FALSE(t().morethan(3, 3, 1));
    double lo = 5;
    double hi = 2;
    t().order(lo, hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 5);
    int32_t ilo = 7;
    int32_t ihi = -1;
    t().order(ilo, ihi);
    EXPECT_EQ(ilo, -1);
    EXPECT_EQ(ihi, 7);
}

TEST_F(TtrigTest, TouchingBoxesIntersectButDoNotOverlap) {
    struct Row {
        const char* name;
        double x3, y3, x4, y4;
        bool intersect, overlap;
    } rows[] = {
        {"shared edge", 10, 0, 20, 10, true, false},
        {"shared corner", 10, 10, 20, 20, true, false},
        {"overlapping", 5, 5, 15, 15, true, true},
        {"inside", 2, 2, 3, 3, true, true},
        {"apart to the right", 10.5, 0, 20, 10, false, false},
        {"apart above", 0, 11, 10, 20, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(t().BoxesIntersect(0, 0, 10, 10, r.x3, r.y3, r.x4, r.y4), r.intersect);
        EXPECT_EQ(t().BoxesOverlap(0, 0, 10, 10, r.x3, r.y3, r.x4, r.y4), r.overlap);
    }
    // The -1 values are a marker that no overlap with the first box could produce, so finding them
    // unchanged shows that a false answer leaves the output box alone.
    boxrec box{-1, -1, -1, -1};
    EXPECT_FALSE(t().BoxesOverlap(0, 0, 10, 10, 10, 0, 20, 10, box));
    EXPECT_EQ(box, (boxrec{-1, -1, -1, -1}));
    // The shared part takes the larger of the lower bounds and the smaller of the upper ones: left
    // 5 from (0, 5), bottom 0 from (0, -5), right 10 from (10, 15), top 8 from (10, 8).
    EXPECT_TRUE(t().BoxesOverlap(0, 0, 10, 10, 5, -5, 15, 8, box));
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.top, 8);
    EXPECT_TRUE(t().inBox(10, 0, 0, 0, 10, 10));
    EXPECT_FALSE(t().inBox(10.0001, 0, 0, 0, 10, 10));
}

TEST_F(TtrigTest, ExtentsIntersectIgnoresPointOrder) {
    // Segments (0,0)-(4,4) and (5,0)-(6,3) in every order of their points.
    const double a[2][2] = {{0, 0}, {4, 4}};
    const double b[2][2] = {{5, 0}, {6, 3}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            SCOPED_TRACE(i * 2 + j);
            EXPECT_FALSE(t().ExtentsIntersect(a[i][0], a[i][1], a[1 - i][0], a[1 - i][1], b[j][0],
                                              b[j][1], b[1 - j][0], b[1 - j][1]));
            // The x extents, 0 to 4 and 5 to 6, lie 1 apart, so a margin of 1 just makes them
            // touch, and touching counts.
            EXPECT_TRUE(t().ExtentsIntersect(a[i][0], a[i][1], a[1 - i][0], a[1 - i][1], b[j][0],
                                             b[j][1], b[1 - j][0], b[1 - j][1], 1));
        }
    // Only the triangle's extent is compared: at y = 10 the triangle itself reaches no further
    // than x = 5, but its extent has a corner at (10, 10), where the box begins. A true answer
    // therefore does not prove that the shapes meet.
    EXPECT_TRUE(t().TriangleInBox(0.0, 0.0, 10.0, 0.0, 5.0, 10.0, 10.0, 10.0, 20.0, 20.0));
    EXPECT_FALSE(t().TriangleInBox(0.0, 0.0, 10.0, 0.0, 5.0, 10.0, 11.0, 0.0, 20.0, 20.0));
    EXPECT_TRUE(t().TriangleInBox(0, 0, 10, 0, 5, 10, TRect{10, 10, 20, 20}));
    double l = 0, b2 = 0, r = 0, top = 0;
    t().triangleExtent(3, 1, -2, 7, 5, -4, l, b2, r, top);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(b2, -4);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(top, 7);
}

TEST_F(TtrigTest, PointDistanceLessThanIsStrictAndLowersD) {
    // d is both the limit and the result, so running through candidates with one d ends with the
    // nearest distance, and a later candidate equally far away does not replace an earlier one.
    double d = 5;
    EXPECT_FALSE(t().DistanceLessThan(3, 4, 0, 0, d)); // exactly d apart
    EXPECT_EQ(d, 5);
    EXPECT_FALSE(t().DistanceLessThan(4.9, 4.9, 0, 0, d)); // inside the box, not the circle
    EXPECT_EQ(d, 5);
    EXPECT_TRUE(t().DistanceLessThan(3, 3.9, 0, 0, d));
    EXPECT_DOUBLE_EQ(d, std::sqrt(9 + 3.9 * 3.9));
    const double lowered = d;
    EXPECT_FALSE(t().DistanceLessThan(3, 3.9, 0, 0, d)); // the same distance is no longer less
    EXPECT_EQ(d, lowered);
    EXPECT_EQ(t().getdistance(2, 3, 2, 3), 0);
    // With two arguments the values are the differences in x and y, not points; the call with six
    // takes two points in space, and sqrt(4 + 9 + 36) is 7.
    EXPECT_EQ(t().getdistance(3, 4), 5);
    EXPECT_EQ(t().getdistance(0, 0, 0, 2, 3, 6), 7);
}

TEST_F(TtrigTest, SegmentDistanceLessThanMeasuresToTheNearestPart) {
    struct Row {
        const char* name;
        double x, y, d;
        bool want;
        double u, xc, yc;
    } rows[] = {
        {"above the middle", 5, 2, 3, true, 0.5, 5, 0},
        {"exactly d away", 5, 3, 3, false, 0.5, 5, 0},
        {"beyond the far end", 12, 0, 3, true, 1.2, 10, 0},
        {"before the start", -1, 1, 3, true, -0.1, 0, 0},
        {"within the box, outside the corner circle", 12, 2.5, 3, false, 1.2, 10, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // u is the position along the endless line and may leave 0 to 1, while (xc, yc) is held to
        // the segment: x = 12 gives u = 1.2 but the end point (10, 0). Two rows want these results
        // filled in although the answer is false, so a false answer does not mean they are stale.
        // The row is const, so this form cannot lower d as the point form does.
        EXPECT_EQ(t().DistanceLessThan(r.x, r.y, 0, 0, 10, 0, r.d), r.want);
        EXPECT_DOUBLE_EQ(t().u, r.u);
        EXPECT_EQ(t().xc, r.xc);
        EXPECT_EQ(t().yc, r.yc);
    }
    // Outside the grown box: false and the previous results are kept.
    t().u = 42;
    EXPECT_FALSE(t().DistanceLessThan(5, 3.5, 0, 0, 10, 0, 3));
    EXPECT_EQ(t().u, 42);
    // A zero-length segment measures to its point.
    EXPECT_TRUE(t().DistanceLessThan(1, 1, 2, 2, 2, 2, 2));
    // A position along a segment of no length would be 0 / 0, so u is wanted as 0 and the nearest
    // point as the shared end.
    EXPECT_EQ(t().u, 0);
    EXPECT_EQ(t().xc, 2);
    double u = -1, xc = -1, yc = -1;
    EXPECT_DOUBLE_EQ(t().DistanceTo(1, 1, 2, 2, 2, 2, u, xc, yc), std::sqrt(2.0));
    EXPECT_EQ(u, 0);
    EXPECT_EQ(xc, 2);
    EXPECT_EQ(yc, 2);
    EXPECT_EQ(t().DistanceTo(20, 0, 0, 0, 10, 0, u, xc, yc), 10);
    EXPECT_EQ(u, 2);
    EXPECT_EQ(t().DistanceTo(5, -4, 0, 0, 10, 0), 4);
    double x = 0, y = 0;
    // The fraction is not held to 0 to 1: 1.5 times (10, 20) gives (15, 30), beyond the end of the
    // segment.
    t().getCut(0, 0, 10, 20, 1.5, x, y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 30);
}

TEST_F(TtrigTest, DefaultSnapIsANeatFractionOfTheExtent) {
    struct Row {
        const char* name;
        double extent, want;
    } rows[] = {
        {"100 km gives 1", 100000, 1},
        {"120 km steps to 1.25", 120000, 1.25},
        {"130 km steps to 2.5", 130000, 2.5},
        {"3 km steps to 0.05", 3000, 0.05},
        {"10 m gives 1e-4", 10, 0.0001},
        {"tiny gives the floor", 0.001, 0.000001},
        {"1.25e-6 is cut to seven places", 0.11, 0.0000012},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The wanted values follow the larger side divided by 100000, raised to the next of 1,
        // 1.25, 2.5 or 5 times a power of ten: 130000 gives 1.3 and then 2.5, 3000 gives 0.03 and
        // then 0.05. The larger side is x in this call and y in the next, so the choice of side is
        // tested too.
        EXPECT_DOUBLE_EQ(t().DefaultSnap(0, 0, r.extent, r.extent / 2), r.want);
        EXPECT_DOUBLE_EQ(t().DefaultSnap(0, 0, r.extent / 3, r.extent), r.want);
    }
    EXPECT_TRUE(std::isnan(t().DefaultSnap(0, 0, nan, nan)));
    EXPECT_EQ(t().DefaultSnap(0, 0, inf, 0), inf);
}

TEST_F(TtrigTest, SidesOfADirectedLine) {
    bool on = true;
    EXPECT_TRUE(t().rightOfLine(1, 0, 0, 0, 0, 1));
    EXPECT_FALSE(t().rightOfLine(-1, 0, 0, 0, 0, 1));
    EXPECT_TRUE(t().rightOfLine(1, 5, 0, 0, 0, 1, on));
    EXPECT_FALSE(on);
    // The line has no ends for this test: (0, 5) lies beyond (0, 1) and is still on it. A point on
    // the line is not to its right, so callers that want to include it need the flag or
    // rightOrOnLine.
    EXPECT_FALSE(t().rightOfLine(0, 5, 0, 0, 0, 1, on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(t().rightOrOnLine(0, 5, 0, 0, 0, 1));
    EXPECT_FALSE(t().rightOrOnLine(-0.001, 5, 0, 0, 0, 1));
}

TEST_F(TtrigTest, TrianglesHoldTheirBorderForInOrOn) {
    // Triangle (0,0), (10,0), (5,10) in both windings.
    struct Row {
        const char* name;
        double x, y;
        bool inOrOn, strictly;
    } rows[] = {
        {"inside", 5, 3, true, true},
        {"below the apex", 5, 5, true, true},
        {"on the base", 5, 0, true, false},
        {"on a sloping edge", 2.5, 5, true, false},
        {"at the apex", 5, 10, true, true},
        {"at a base corner", 0, 0, true, true},
        {"above the apex", 5, 10.5, false, false},
        {"beside, within the box", 1, 8, false, false},
        {"left of every corner", -1, 1, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(t().InOrOnTriangle(r.x, r.y, 0, 0, 10, 0, 5, 10), r.inOrOn);
        EXPECT_EQ(t().InOrOnTriangle(r.x, r.y, 5, 10, 10, 0, 0, 0), r.inOrOn);
        // Points on an edge are left out here, but the corners are taken, so the two methods
        // differ on the edges and agree at the corners. The second call of each pair gives the
        // corners in reverse, as the winding must not matter.
        EXPECT_EQ(t().pointInTriangle(r.x, r.y, 0, 0, 10, 0, 5, 10), r.strictly);
        EXPECT_EQ(t().pointInTriangle(r.x, r.y, 5, 10, 10, 0, 0, 0), r.strictly);
    }
    // A vertical edge: (0,0), (0,10), (10,0).
    EXPECT_TRUE(t().InOrOnTriangle(0, 5, 0, 0, 0, 10, 10, 0));
    EXPECT_TRUE(t().InOrOnTriangle(0, 10, 0, 0, 0, 10, 10, 0));
    EXPECT_TRUE(t().InOrOnTriangle(2, 7, 0, 0, 0, 10, 10, 0)); // on the hypotenuse
    // The long edge from (0, 10) to (10, 0) is x + y = 10, so (2, 7), with a sum of 9, lies within
    // it and (5, 6), with a sum of 11, lies outside.
    EXPECT_FALSE(t().InOrOnTriangle(5, 6, 0, 0, 0, 10, 10, 0));
}

} // namespace
} // namespace qv::Ttrig_test
