/*
 * Checks the colour helpers with literal inputs and expected bytes, with no fixture or window.
 * Blending one byte is tried on its own first, because the colour blend applies the same
 * arithmetic to each channel; packing and unpacking of colour values come last.
 */
#include "bitmap/r_ColourBase.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::r_ColourBase_test {
namespace {

using namespace r_ColourBase;

// The result is a + (b - a) * percent / 100, rounded: 0.5 gives 0, 1.5 gives 2 and 127.5 gives
// 128. Not-a-number must give b, and -50 from 10 towards 250 would be -110, so 0.
TEST(r_ColourBase, FadeByteRoundsHalvesToEvenAndCaps) {
    struct Row {
        const char* name;
        uint8_t a, b;
        double percent;
        int expected;
    };
    const Row rows[] = {
        {.name = "white over black at 50", .a = 0, .b = 255, .percent = 50, .expected = 128},
        {.name = "1 over 0 at 50", .a = 0, .b = 1, .percent = 50, .expected = 0},
        {.name = "3 over 0 at 50", .a = 0, .b = 3, .percent = 50, .expected = 2},
        {.name = "downwards", .a = 255, .b = 0, .percent = 50, .expected = 128},
        {.name = "nothing", .a = 17, .b = 200, .percent = 0, .expected = 17},
        {.name = "above 100", .a = 200, .b = 250, .percent = 150, .expected = 250},
        {.name = "not a number",
         .a = 10,
         .b = 90,
         .percent = std::numeric_limits<double>::quiet_NaN(),
         .expected = 90},
        {.name = "below 0 stays a byte", .a = 10, .b = 250, .percent = -50, .expected = 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fadeByte(r.a, r.b, r.percent), r.expected) << r.name;
}

TEST(r_ColourBase, FadeColourClampsPercent) {
    const Tbgr from{10, 20, 30};
    const Tbgr to{110, 220, 130};
    EXPECT_EQ(FadeColour(from, to, -40), from);
    EXPECT_EQ(FadeColour(from, to, 400), to);
    // A quarter of the way: 10 + 25, 20 + 50, 30 + 25.
    EXPECT_EQ(FadeColour(from, to, 25), (Tbgr{35, 70, 55}));
    uint8_t r = 0, g = 0, b = 0;
    FadeColour(0, 0, 0, 255, 1, 3, 50, r, g, b);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 2);
}

TEST(r_ColourBase, ColourValuesAndBytes) {
    const Tbgr c = bgr(TColor{0x00332211});
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.g, 0x22);
    EXPECT_EQ(c.b, 0x33);
    EXPECT_EQ(colouri(c), 0x00332211);
    EXPECT_EQ(bgr(1, 2, 3), (Tbgr{1, 2, 3}));
    EXPECT_EQ(grayed(0x001F140A), 0x00141414); // (10 + 20 + 31) div 3 = 20
}

} // namespace
} // namespace qv::r_ColourBase_test
