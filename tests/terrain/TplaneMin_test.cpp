/*
 * Checks that a plane set from three x, y, z points returns their heights, extends beyond them,
 * and flags level and vertical cases.
 */
#include "terrain/TplaneMin.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(TplaneMin, PassesThroughItsThreePointsAndIsLinearBetween) {
    TplaneMin p;
    p.init(0, 0, 1, 10, 0, 21, 0, 5, -4);
    EXPECT_FALSE(p.isFlat);
    EXPECT_FALSE(p.isVertical);
    EXPECT_DOUBLE_EQ(p.z(0, 0), 1);
    EXPECT_DOUBLE_EQ(p.z(10, 0), 21);
    EXPECT_DOUBLE_EQ(p.z(0, 5), -4);
    // z = 1 + 2x - y
    EXPECT_DOUBLE_EQ(p.z(3, 7), 1 + 6 - 7);
}

TEST(TplaneMin, FlatAndVerticalPlanes) {
    TplaneMin flat;
    flat.init(0, 0, 7, 5, 0, 7, 0, 5, 7);
    EXPECT_TRUE(flat.isFlat);
    EXPECT_DOUBLE_EQ(flat.z(100, -3), 7);

    TplaneMin vertical;
    vertical.init(0, 0, 1, 1, 1, 2, 2, 2, 5); // collinear in x, y
    EXPECT_TRUE(vertical.isVertical);
    // No single height exists here, so z gives 0 even at the second point, whose own height is 2.
    EXPECT_DOUBLE_EQ(vertical.z(1, 1), 0);
}

} // namespace
} // namespace qv
