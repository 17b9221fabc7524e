// The sliver test, the side directions of a ring and the squaring of near-rectangular rings.

#include "LineManTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qv::TlineMan_sliver_test {
namespace {

using testing_lm::LineManTest;

constexpr double pi = std::numbers::pi;

// The ring turned clockwise by `angle` radians about the origin (bearings grow by angle).
Txyvalues turned(const Txyvalues& xy, double angle) {
    Txyvalues out;
    for (const xyrec& p : xy)
        out.push_back({p.x * std::cos(angle) + p.y * std::sin(angle),
                       -p.x * std::sin(angle) + p.y * std::cos(angle)});
    return out;
}

using SliverTest = LineManTest;

TEST_F(SliverTest, FoldsBackScoreAsSlivers) {
    struct Row {
        const char* name;
        Txyvalues xy;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"hairpin", {{0, 0}, {10, 0}, {0, 0}}, true},
        {"needle with a blunt end", {{0, 0}, {10, 0.1}, {10, 0.2}, {0, 0.3}, {0, 0}}, false},
        {"rectangle", {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}}, false},
        // One turn of 179 degrees scores 2 on its own.
        {"thin triangle", {{0, 0}, {10, 0.0873}, {0, 0.0873 * 2}, {0, 0}}, true},
        {"ten points",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {0, 0}},
         false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(lm.isSliver(r.xy), r.expected) << r.name;
}

TEST_F(SliverTest, TurnsBetween175And178DegreesScoreOneEach) {
    // Corners of 3.5 degrees turn by 176.5 degrees: a needle with two of them is a sliver, a thin
    // triangle with one (its other corners turn by about 92 degrees) is not.
    const double h = 10 * std::tan(1.75 * pi / 180);
    const Txyvalues needle = {{0, 0}, {10, -h}, {20, 0}, {10, h}, {0, 0}};
    const Txyvalues triangle = {{0, 0}, {10, -h}, {10, h}, {0, 0}};
    EXPECT_TRUE(lm.isSliver(needle));
    EXPECT_FALSE(lm.isSliver(triangle));
}

TEST_F(SliverTest, AxesOfARectangle) {
    const Txyvalues rect = {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}};
    EXPECT_NEAR(lm.findPolyAxis(rect), 0, 1e-12);
    EXPECT_NEAR(lm.findLongPolyAxis(rect), pi / 2, 1e-12);
    // Standing upright, the long side runs north.
    const Txyvalues tall = {{0, 0}, {0, 10}, {5, 10}, {5, 0}, {0, 0}};
    EXPECT_NEAR(lm.findLongPolyAxis(tall), 0, 1e-12);
    // Turned by 30 degrees, both axes turn with it.
    const double a = pi / 6;
    EXPECT_NEAR(lm.findPolyAxis(turned(rect, a)), a, 1e-9);
    EXPECT_NEAR(lm.findLongPolyAxis(turned(rect, a)), a + pi / 2, 1e-9);
    // Sides a few degrees off average out, weighted by their lengths.
    const Txyvalues skew = {{0, 0}, {0, 10}, {10 * std::cos(0.1), 10 + 10 * std::sin(-0.1)}};
    EXPECT_NEAR(lm.findPolyAxis(skew), 0.05, 1e-9);
    EXPECT_EQ(lm.findPolyAxis(Txyvalues{{1, 1}}), 0);
}

// Every side of every ring is parallel or perpendicular to `axis`, and the rings are closed.
void expectSquare(const TpolyXyValues& xy, double axis, const std::string& name) {
    for (const Txyvalues& ring : xy) {
        ASSERT_GE(ring.size(), 4u) << name;
        EXPECT_EQ(ring.front(), ring.back()) << name;
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            const double dx = ring[i + 1].x - ring[i].x;
            const double dy = ring[i + 1].y - ring[i].y;
            const double len = std::hypot(dx, dy);
            ASSERT_GT(len, 1e-6) << name << " side " << i;
            // Components along and across the axis: one of them must vanish.
            const double along = (dx * std::sin(axis) + dy * std::cos(axis)) / len;
            const double across = (dx * std::cos(axis) - dy * std::sin(axis)) / len;
            EXPECT_LT(std::min(std::fabs(along), std::fabs(across)), 1e-4) << name << " side " << i;
        }
    }
}

TEST_F(SliverTest, SquaringGivesRightAngledCorners) {
    struct Row {
        const char* name;
        Txyvalues ring;
        double angle;
    };
    const Txyvalues rough = {{0, 0}, {0.2, 5}, {10, 5.3}, {10, 0}, {0, 0}};
    const std::vector<Row> rows = {
        {"rough", rough, 0},
        {"rough turned 30 degrees", rough, pi / 6},
        {"rough turned 90 degrees", rough, pi / 2},
        {"rough turned -135 degrees", rough, -3 * pi / 4},
    };
    for (const Row& r : rows) {
        const Txyvalues ring = turned(r.ring, r.angle);
        TpolyXyValues xy = {ring};
        lm.MakeSquare(xy);
        ASSERT_EQ(xy.size(), 1u) << r.name;
        EXPECT_EQ(xy[0].size(), 5u) << r.name;
        double axis = lm.findPolyAxis(ring);
        expectSquare(xy, axis, r.name);
        // The area barely changes.
        EXPECT_NEAR(std::fabs(lm.area(xy[0])), std::fabs(lm.area(ring)), 2) << r.name;
    }
}

void expectRingNear(const Txyvalues& got, const Txyvalues& want, const std::string& name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << name << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << name << " point " << i;
    }
}

TEST_F(SliverTest, SquaringAxisAlignedRectanglesKeepsThemAndDropsMidSidePoints) {
    // Sides running north, east, south and west: the side lines must still meet at the corners.
    const Txyvalues corners = {{0, 0}, {0, 5}, {10, 5}, {10, 0}, {0, 0}};
    TpolyXyValues rect = {corners};
    lm.MakeSquare(rect);
    expectRingNear(rect[0], corners, "rectangle");

    TpolyXyValues extra = {{{0, 0}, {0, 5}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}};
    lm.MakeSquare(extra);
    expectRingNear(extra[0], corners, "point mid side");

    // A slightly rough axis-aligned ring squares onto its mean sides.
    TpolyXyValues rough = {{{0, 0}, {0, 5}, {10, 5}, {10, 0.2}, {0, 0}}};
    lm.MakeSquare(rough);
    expectSquare(rough, lm.findPolyAxis(rough[0]), "rough axis-aligned");
}

TEST_F(SliverTest, SquaringSquaresEveryRingToOneAxis) {
    // An outer ring and a hole, both a little off the axis of the outer ring.
    TpolyXyValues xy = {{{0, 0}, {0.1, 20}, {30, 20.2}, {30, 0}, {0, 0}},
                        {{10, 5}, {20, 5.1}, {20, 15}, {10.1, 15}, {10, 5}}};
    lm.MakeSquare(xy);
    ASSERT_EQ(xy.size(), 2u);
    EXPECT_EQ(xy[1].size(), 5u);
    // The common axis: the outer ring's sides dominate, so it is near north.
    const double axis = lm.findPolyAxis(xy[0]);
    EXPECT_NEAR(axis, 0, 0.01);
    expectSquare(xy, axis, "outer and hole");
}

TEST_F(SliverTest, SquaringLeavesRingsWithoutLength) {
    TpolyXyValues point = {{{3, 3}, {3, 3}, {3, 3}, {3, 3}}};
    lm.MakeSquare(point);
    EXPECT_EQ(point[0], (Txyvalues{{3, 3}, {3, 3}, {3, 3}, {3, 3}}));
    TpolyXyValues none;
    lm.MakeSquare(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace qv::TlineMan_sliver_test
