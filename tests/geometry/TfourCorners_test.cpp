// Mapping points between two four-cornered figures along their top and bottom edges, and the
// value interpolated from four corner values.

#include "geometry/TfourCorners.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::TfourCorners_test {
namespace {

struct Quad {
    xyrec tl, tr, br, bl;
};

// A is the rectangle 0..10 by 0..10 in every case.
TfourCorners withB(const Quad& b) {
    TfourCorners fc;
    fc.setTopLeft(0, 10, b.tl.x, b.tl.y);
    fc.setTopRight(10, 10, b.tr.x, b.tr.y);
    fc.setBottomRight(10, 0, b.br.x, b.br.y);
    fc.setBottomLeft(0, 0, b.bl.x, b.bl.y);
    return fc;
}

TEST(TfourCorners, CornersAreStoredInTheirPlaces) {
    TfourCorners fc = withB({{1, 2}, {3, 4}, {5, 6}, {7, 8}});
    EXPECT_EQ(fc.ClassName(), "TfourCorners");
    EXPECT_EQ(fc.a, (Txyvalues{{0, 10}, {10, 10}, {10, 0}, {0, 0}}));
    EXPECT_EQ(fc.b, (Txyvalues{{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
}

TEST(TfourCorners, DoubledRectangleMapsBothWays) {
    TfourCorners fc = withB({{0, 20}, {20, 20}, {20, 0}, {0, 0}});
    double bx = 0;
    double by = 0;
    ASSERT_TRUE(fc.AtoB(5, 5, bx, by));
    EXPECT_DOUBLE_EQ(bx, 10);
    EXPECT_DOUBLE_EQ(by, 10);
    double ax = 0;
    double ay = 0;
    ASSERT_TRUE(fc.BtoA(ax, ay, 10, 10));
    EXPECT_DOUBLE_EQ(ax, 5);
    EXPECT_DOUBLE_EQ(ay, 5);
    // Between two axis-parallel rectangles the edge fractions agree, so the two are inverse.
    ASSERT_TRUE(fc.AtoB(2.5, 7, bx, by));
    ASSERT_TRUE(fc.BtoA(ax, ay, bx, by));
    EXPECT_DOUBLE_EQ(ax, 2.5);
    EXPECT_DOUBLE_EQ(ay, 7);
}

// From a rectangle the mapping is bilinear: the weights of B's corners are products of the
// point's fractions across and up the rectangle.
TEST(TfourCorners, RectangleOntoAQuadrilateralIsBilinear) {
    const Quad b{{0, 10}, {12, 14}, {10, -2}, {-1, 1}};
    TfourCorners fc = withB(b);
    const double pts[][2] = {{0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}, {2, 7}, {9, 1}, {13, -4}};
    for (const auto& p : pts) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        const double s = p[0] / 10;
        const double t = p[1] / 10;
        const double wx = (1 - s) * (1 - t) * b.bl.x + s * (1 - t) * b.br.x + (1 - s) * t * b.tl.x +
                          s * t * b.tr.x;
        const double wy = (1 - s) * (1 - t) * b.bl.y + s * (1 - t) * b.br.y + (1 - s) * t * b.tl.y +
                          s * t * b.tr.y;
        double bx = 0;
        double by = 0;
        ASSERT_TRUE(fc.AtoB(p[0], p[1], bx, by));
        EXPECT_NEAR(bx, wx, 1e-12);
        EXPECT_NEAR(by, wy, 1e-12);
    }
}

// BtoA measures its fractions in x along B's own edges; for a figure whose top and bottom edges
// differ it does not undo AtoB.
TEST(TfourCorners, BtoAIsNotTheInverseOfAtoB) {
    TfourCorners fc = withB({{0, 10}, {10, 10}, {20, 0}, {-10, 0}});
    double ax = 0;
    double ay = 0;
    // On B's left edge: a third of the way along the bottom edge, half way up.
    ASSERT_TRUE(fc.BtoA(ax, ay, 0, 5));
    EXPECT_DOUBLE_EQ(ax, 5.0 / 3);
    EXPECT_DOUBLE_EQ(ay, 5);
    double bx = 0;
    double by = 0;
    ASSERT_TRUE(fc.AtoB(ax, ay, bx, by));
    EXPECT_NEAR(bx, -5.0 / 3, 1e-12);
    EXPECT_NEAR(by, 5, 1e-12);
}

// An edge without width gives no point: the call fails and leaves the outputs alone.
TEST(TfourCorners, DegenerateEdgeIsRefused) {
    TfourCorners fc;
    fc.setTopLeft(0, 10, 0, 10);
    fc.setTopRight(0, 10, 10, 10);
    fc.setBottomRight(10, 0, 10, 0);
    fc.setBottomLeft(0, 0, 0, 0);
    double bx = 7;
    double by = 8;
    EXPECT_FALSE(fc.AtoB(5, 5, bx, by));
    EXPECT_EQ(bx, 7);
    EXPECT_EQ(by, 8);
    // B is whole, so the other way works.
    double ax = 7;
    double ay = 8;
    EXPECT_TRUE(fc.BtoA(ax, ay, 0, 5));
    EXPECT_TRUE(std::isfinite(ax));
    // Top and bottom at one height: no vertical fraction.
    TfourCorners flat = withB({{0, 0}, {10, 0}, {10, 0}, {0, 0}});
    ax = 7;
    EXPECT_FALSE(flat.BtoA(ax, ay, 5, 0));
    EXPECT_EQ(ax, 7);
}

TEST(TfourCorners, ValueFromTheFourCorners) {
    TfourCorners fc;
    fc.setTopLeft(1.0);
    fc.setTopRight(2.0);
    fc.setBottomRight(3.0);
    fc.setBottomLeft(4.0);
    struct Row {
        const char* name;
        double ux, uy, want;
    } const rows[] = {
        {"bottom-left", 0, 0, 4},
        {"top-right", 1, 1, 2},
        {"centre", 0.5, 0.5, 2.5},
        {"bottom-right", 1, 0, 3},
        {"top-left", 0, 1, 1},
        {"bottom middle", 0.5, 0, 3.5},
        {"left, a quarter up", 0, 0.25, 3.25},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(fc.getZ(r.ux, r.uy), r.want) << r.name;
}

} // namespace
} // namespace qv::TfourCorners_test
