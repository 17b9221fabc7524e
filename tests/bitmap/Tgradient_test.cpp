/*
 * Draws colour gradients on a 12 x 12 white sheet and reads single pixels back. Boxes run between
 * two colours, triangles blend three corner colours, and gradepoly builds a fan from a ring of
 * points to a seed. The triangle calls leave the corner and index lists empty afterwards, so one
 * Tgradient can draw several shapes in turn. Without the system's gradient function the boxes fall
 * back to a flat mid colour and the triangle draws nothing.
 */
#include "bitmap/Tgradient.h"

#include "bitmap/DrawTestSupport.h"
#include "bitmap/TcanvasBitmap.h"
#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

namespace qv::test::Tgradient_test {
namespace {

using namespace plat::gfx;

// Red is the lowest byte of a TColor; for a grey it stands for the other two channels as well.
int red(TColor c) {
    return c & 0xFF;
}

class TgradientTest : public ::testing::Test {
protected:
    void SetUp() override { sheet.fill(0xFFFFFF); }
    TcanvasBitmap sheet{12, 12};
    [[nodiscard]] TColor at(int32_t x, int32_t y) const { return sheet.bitmap().pixel(x, y); }
};

TEST_F(TgradientTest, VertexChannelsAreSixteenBit) {
    Tgradient g;
    g.sc(2, 5, 6, rgb(1, 2, 255));
    ASSERT_EQ(g.corners.size(), 3u);
    EXPECT_EQ(g.corners[2].x, 5);
    EXPECT_EQ(g.corners[2].y, 6);
    // A channel byte moves into the high half of the 16 bits: 2 becomes 0x0200 and 255 becomes
    // 0xFF00, not 0xFFFF.
    EXPECT_EQ(g.corners[2].Red, 0x0100);
    EXPECT_EQ(g.corners[2].Green, 0x0200);
    EXPECT_EQ(g.corners[2].Blue, 0xFF00);
    EXPECT_EQ(g.corners[2].Alpha, 0xFF00);
    g.tr(1, 4, 5, 6);
    ASSERT_EQ(g.tri.size(), 2u);
    EXPECT_EQ(g.tri[1].Vertex3, 6u);
}

TEST_F(TgradientTest, BoxesRunFromTheFirstColourToTheSecond) {
    Tgradient g;
    g.gradBox(sheet.canvas(), TRect{0, 0, 4, 10}, 0x000000, 0xFFFFFF);
    EXPECT_EQ(at(0, 0), 0x000000);
    for (int32_t y = 1; y < 10; ++y) {
        EXPECT_GT(red(at(0, y)), red(at(0, y - 1))) << y;
        EXPECT_EQ(at(3, y), at(0, y)) << y;
    }
    // The end colour belongs to the edge at y = 10, which is outside the box, so row 9 stops short
    // of 255.
    EXPECT_LT(red(at(0, 9)), 255);
    EXPECT_EQ(at(4, 5), 0xFFFFFF);  // right edge out
    EXPECT_EQ(at(0, 10), 0xFFFFFF); // bottom edge out

    sheet.fill(0xFFFFFF);
    g.gradBoxH(sheet.canvas(), TRect{2, 2, 12, 4}, 0x000000, rgb(200, 200, 200));
    EXPECT_EQ(at(2, 2), 0x000000);
    for (int32_t x = 3; x < 12; ++x) {
        EXPECT_GT(red(at(x, 2)), red(at(x - 1, 2))) << x;
        EXPECT_EQ(at(x, 3), at(x, 2)) << x;
    }
}

TEST_F(TgradientTest, VerticalBoxNeedsTopAboveBottom) {
    Tgradient g;
    g.gradBox(sheet.canvas(), TRect{0, 5, 10, 5}, 0, 0);
    g.gradBox(sheet.canvas(), TRect{0, 8, 10, 2}, 0, 0);
    EXPECT_EQ(countColour(sheet.bitmap(), 0xFFFFFF), 12 * 12);
}

TEST_F(TgradientTest, WithoutGradientsBoxesTakeTheMidColour) {
    // Made before g, because g.pt is tested straight after construction.
    const WithoutGdiBlending off;
    Tgradient g;
    EXPECT_EQ(g.pt, nullptr);
    g.gradBox(sheet.canvas(), TRect{0, 0, 4, 4}, 0x000000, 0xFFFFFF);
    EXPECT_EQ(countColour(sheet.bitmap(), 0x808080), 16); // 127.5 rounds to 128
    g.gradBoxH(sheet.canvas(), TRect{4, 0, 8, 4}, rgb(255, 0, 0), rgb(0, 0, 255));
    EXPECT_EQ(at(5, 1), rgb(128, 0, 128));
    g.gradBox(sheet.canvas(), TRect{0, 6, 4, 6}, 0, 0); // still nothing without height
    g.GradientTriangle(sheet.canvas(), 0, 11, 0, 11, 11, 0, 5, 6, 0);
    EXPECT_EQ(at(5, 10), 0xFFFFFF);
    EXPECT_TRUE(g.corners.empty());
}

TEST_F(TgradientTest, TrianglesBlendTheirCornerColours) {
    Tgradient g;
    g.GradientTriangle(sheet.canvas(), 0, 0, rgb(255, 0, 0), 12, 0, rgb(0, 255, 0), 0, 12,
                       rgb(0, 0, 255));
    EXPECT_TRUE(g.corners.empty());
    EXPECT_TRUE(g.tri.empty());
    EXPECT_GT(red(at(0, 0)), 200);
    // Ten twelfths of the way to the green corner gives about 212, which leaves room for rounding
    // above the limit of 180.
    EXPECT_GT((at(10, 0) >> 8) & 0xFF, 180);
    EXPECT_GT((at(0, 10) >> 16) & 0xFF, 180);
    EXPECT_EQ(at(11, 11), 0xFFFFFF); // beyond the diagonal

    // A fan around a seed: edges in one colour, the seed in another.
    sheet.fill(0xFFFFFF);
    // Five points with the first repeated give four edges, and each edge forms a triangle with the
    // seed at (6, 6).
    const Tpoints ring{{1, 1}, {11, 1}, {11, 11}, {1, 11}, {1, 1}};
    g.gradepoly(sheet.canvas(), ring, 6, 6, 0x000000, 0xFFFFFF);
    EXPECT_TRUE(g.corners.empty());
    EXPECT_GT(red(at(6, 6)), 200);
    EXPECT_LT(red(at(1, 6)), 50);
    EXPECT_LT(red(at(6, 1)), 50);
    EXPECT_EQ(at(0, 0), 0xFFFFFF);
    // One point makes no triangle.
    sheet.fill(0xFFFFFF);
    g.gradepoly(sheet.canvas(), Tpoints{{3, 3}}, 6, 6, 0, 0);
    EXPECT_EQ(countColour(sheet.bitmap(), 0xFFFFFF), 12 * 12);
}

} // namespace
} // namespace qv::test::Tgradient_test
