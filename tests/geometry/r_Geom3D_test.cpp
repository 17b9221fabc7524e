#include "geometry/r_Geom3D.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace qv::r_Geom3D_test {
namespace {

constexpr double pi = std::numbers::pi;

struct ThreePointCase {
    const char* name;
    std::array<double, 9> pts;
    bool flat;
    bool vertical;
    // Heights expected at (0, 0), (2, 3) and (-4, 1).
    std::array<double, 3> heights;
    double slope;
    double bearing;
};

// The plane through three points: level, sloping in either winding, and collinear in plan.
TEST(TplaneMin, ThreePointFormTable) {
    const ThreePointCase cases[] = {
        {.name = "level",
         .pts = {0, 0, 5, 1, 0, 5, 0, 1, 5},
         .flat = true,
         .vertical = false,
         .heights = {5, 5, 5},
         .slope = 0,
         .bearing = pi / 2},
        // z = x; counter-clockwise: C > 0 and the bearing is the way the ground falls (west).
        {.name = "counter-clockwise",
         .pts = {0, 0, 0, 1, 0, 1, 0, 1, 0},
         .flat = false,
         .vertical = false,
         .heights = {0, 2, -4},
         .slope = pi / 4,
         .bearing = -pi / 2},
        // The same plane clockwise: C < 0 and the bearing turns uphill (east).
        {.name = "clockwise",
         .pts = {0, 0, 0, 0, 1, 0, 1, 0, 1},
         .flat = false,
         .vertical = false,
         .heights = {0, 2, -4},
         .slope = pi / 4,
         .bearing = pi / 2},
        // z = 1 + 2x - y: the ground falls along (-2, +1).
        {.name = "general",
         .pts = {0, 0, 1, 10, 0, 21, 0, 5, -4},
         .flat = false,
         .vertical = false,
         .heights = {1, 2, -8},
         .slope = std::atan(std::sqrt(5.0)),
         .bearing = std::atan2(-2.0, 1.0)},
        // Collinear in plan: vertical, no height function.
        {.name = "collinear",
         .pts = {0, 0, 0, 1, 1, 1, 2, 2, 5},
         .flat = false,
         .vertical = true,
         .heights = {0, 0, 0},
         .slope = pi / 2,
         .bearing = 3 * pi / 4},
        // Collinear with equal heights: still answers the common height.
        {.name = "collinear level",
         .pts = {0, 0, 3, 1, 1, 3, 2, 2, 3},
         .flat = true,
         .vertical = true,
         .heights = {3, 3, 3},
         .slope = 0,
         .bearing = pi / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TplaneMin p;
        const auto& v = c.pts;
        p.init(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        EXPECT_EQ(p.isFlat, c.flat);
        EXPECT_EQ(p.isVertical, c.vertical);
        EXPECT_EQ(p.sq, 0);
        EXPECT_EQ(lastA, p.A);
        EXPECT_EQ(lastB, p.B);
        EXPECT_EQ(lastC, p.C);
        EXPECT_NEAR(p.z(0, 0), c.heights[0], 1e-12);
        EXPECT_NEAR(p.z(2, 3), c.heights[1], 1e-12);
        EXPECT_NEAR(p.z(-4, 1), c.heights[2], 1e-12);
        if (!c.vertical) {
            // The plane passes through its own points.
            EXPECT_NEAR(p.z(v[0], v[1]), v[2], 1e-12);
            EXPECT_NEAR(p.z(v[3], v[4]), v[5], 1e-12);
            EXPECT_NEAR(p.z(v[6], v[7]), v[8], 1e-12);
        }
        EXPECT_NEAR(p.slope(), c.slope, 1e-12);
        EXPECT_NEAR(p.bearing(), c.bearing, 1e-12);
        double s = -1;
        double b = -1;
        p.slopeBearing(s, b);
        EXPECT_EQ(s, p.slope());
        EXPECT_EQ(b, p.bearing());
    }
}

TEST(TplaneMin, PointNormalAndCoefficientForms) {
    TplaneMin p;
    // Level through a point: the height is the point's.
    p.init(3, 4, 7.5, 0, 0, 2);
    EXPECT_TRUE(p.isFlat);
    EXPECT_EQ(p.z(-100, 100), 7.5);
    EXPECT_EQ(lastC, 2);

    // Normal (-1, 0, 1) through the origin: z = x.
    p.init(0, 0, 0, -1, 0, 1);
    EXPECT_FALSE(p.isFlat);
    EXPECT_DOUBLE_EQ(p.z(4, 9), 4);
    EXPECT_DOUBLE_EQ(p.slope(), pi / 4);
    EXPECT_EQ(lastA, -1);

    // 2z - 10 = 0: level at 5.
    p.init(0, 0, 2, -10);
    EXPECT_TRUE(p.isFlat);
    EXPECT_FALSE(p.isVertical);
    EXPECT_EQ(p.z(12, -3), 5);
    EXPECT_EQ(p.slope(), 0);
    EXPECT_EQ(lastC, 2);

    // A level plane with no height function keeps 0 rather than dividing by zero.
    p.init(0, 0, 0, 4);
    EXPECT_TRUE(p.isVertical);
    EXPECT_EQ(p.z(1, 1), 0);

    // Vertical x = 2.
    p.init(1, 0, 0, -2);
    EXPECT_TRUE(p.isVertical);
    EXPECT_EQ(p.z(1, 1), 0);
    EXPECT_DOUBLE_EQ(p.slope(), pi / 2);
}

TEST(TplaneMin, OverflowingHeightAnswersZero) {
    TplaneMin p;
    const double big = std::numeric_limits<double>::max();
    p.init(big, 0, 1e-300, 0);
    EXPECT_EQ(p.z(big, 0), 0);
}

TEST(TplaneMin, UnitVectorAndAngleToLine) {
    TplaneMin p;
    p.init(0, 0, 0, 0, 3, 4); // normal (0, 3, 4), length 5
    double ua = 0;
    double ub = 0;
    double uc = 0;
    p.UnitVector(ua, ub, uc);
    EXPECT_EQ(p.sq, 5);
    EXPECT_DOUBLE_EQ(ub, 0.6);
    EXPECT_DOUBLE_EQ(uc, 0.8);
    // A line along the normal meets the plane at a right angle; one inside it at none.
    EXPECT_DOUBLE_EQ(p.angleToLine(0, 0, 0, 0, 3, 4), pi / 2);
    EXPECT_NEAR(p.angleToLine(0, 0, 0, 0, 4, -3), 0, 1e-15);
    EXPECT_DOUBLE_EQ(p.SinOfAngleToLine(1, 1, 1, 1, 1, 2), 0.8);
    // A new initialisation drops the cached length.
    p.init(0, 0, 0, 0, 0, 2);
    EXPECT_EQ(p.sq, 0);
}

TEST(TplaneLite, DegreesAndSlopeCache) {
    TplaneLite p;
    EXPECT_TRUE(p.init(0, 0, 0, 1, 0, 1, 0, 1, 0));
    EXPECT_DOUBLE_EQ(p.bearing(), -90);
    EXPECT_EQ(p.fslope, TplaneLite::notComputed);
    EXPECT_DOUBLE_EQ(p.slope(), 45);
    EXPECT_DOUBLE_EQ(p.fslope, 45);
    EXPECT_DOUBLE_EQ(p.denom, std::sqrt(2.0));
    EXPECT_EQ(lastA, -1);

    // Coefficients after a level plane set through three points: the new plane answers.
    EXPECT_TRUE(p.init(0, 0, 5, 1, 0, 5, 0, 1, 5));
    EXPECT_EQ(p.z(9, 9), 5);
    EXPECT_EQ(p.slope(), 0);
    EXPECT_TRUE(p.init(-1, 0, 1, 0));
    EXPECT_FALSE(p.isFlat);
    EXPECT_DOUBLE_EQ(p.z(3, 8), 3);
    EXPECT_DOUBLE_EQ(p.slope(), 45);
    EXPECT_EQ(lastA, -1);
    EXPECT_EQ(lastC, 1);

    // A normal too long to measure: denom stays usable and the call says so.
    const double big = std::numeric_limits<double>::max();
    EXPECT_FALSE(p.init(big, big, 1, 0));
    EXPECT_EQ(p.denom, 1);
}

TEST(TplaneLite, QuickBearingLeavesTheRestOfThePlane) {
    TplaneLite p;
    ASSERT_TRUE(p.init(0, 0, 2, 0));
    const double c = p.C;
    const double d = p.D;
    EXPECT_DOUBLE_EQ(p.quickbearingRadians(0, 0, 0, 1, 0, 1, 0, 1, 0), -pi / 2);
    EXPECT_EQ(p.fslope, TplaneLite::notComputed);
    EXPECT_EQ(p.C, c);
    EXPECT_EQ(p.D, d);
    EXPECT_DOUBLE_EQ(p.quickbearing(0, 0, 0, 0, 1, 0, 1, 0, 1), 90);
}

TEST(TplaneLite, LineIntersectionsAndDistances) {
    TplaneLite p;
    ASSERT_TRUE(p.init(0, 0, 1, -10)); // z = 10
    double u = -1;
    double x = 0;
    double y = 0;
    double z = 0;
    // A vertical line from z = 0 to z = 20 meets the plane halfway.
    ASSERT_TRUE(p.lineintersects(3, 4, 0, 3, 4, 20, x, y, z, u));
    EXPECT_DOUBLE_EQ(u, 0.5);
    EXPECT_DOUBLE_EQ(x, 3);
    EXPECT_DOUBLE_EQ(y, 4);
    EXPECT_DOUBLE_EQ(z, 10);
    ASSERT_TRUE(p.lineintersects(3, 4, 0, 3, 4, 20, u));
    EXPECT_DOUBLE_EQ(u, 0.5);
    // Parallel lines do not meet it.
    EXPECT_FALSE(p.lineintersects(0, 0, 3, 5, 7, 3, u));
    EXPECT_FALSE(p.lineintersects(0, 0, 3, 5, 7, 3, x, y, z, u));

    EXPECT_TRUE(p.pointAbovePlane(0, 0, 11));
    EXPECT_FALSE(p.pointAbovePlane(0, 0, 9));
    EXPECT_DOUBLE_EQ(p.distanceFromPlane(1, 2, 13), 3);
    EXPECT_DOUBLE_EQ(p.distanceFromPlane(1, 2, 4), -6);
    double xp = 0;
    double yp = 0;
    double zp = 0;
    EXPECT_DOUBLE_EQ(p.DistanceFromPlaneEx(1, 2, 13, xp, yp, zp), 3);
    EXPECT_DOUBLE_EQ(xp, 1);
    EXPECT_DOUBLE_EQ(yp, 2);
    EXPECT_DOUBLE_EQ(zp, 10);

    // A tilted plane with a normal of length 2: the foot of the perpendicular lies on it.
    ASSERT_TRUE(p.init(0, std::sqrt(2.0), std::sqrt(2.0), 0));
    EXPECT_DOUBLE_EQ(p.denom, 2);
    const double s = p.DistanceFromPlaneEx(0, 0, 4, xp, yp, zp);
    EXPECT_NEAR(s, 2 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(p.distanceFromPlane(xp, yp, zp), 0, 1e-12);
}

} // namespace
} // namespace qv::r_Geom3D_test
