/*
 * Pins down how r_colour turns texts, codes and packed values into colours and back, and how it
 * fades one colour towards another. A TColor holds red in its lowest byte, then green, then blue,
 * so a hexadecimal literal reads in reverse: 0x0000FF is red. The packed form adds an intensity in
 * percent in the byte above. Most checks are plain calls with fixed results, while levelcolour
 * takes its two base colours from os and so runs on FoundationFixture.
 */
#include "foundation/r_colour.h"

#include "foundation/FoundationFixture.h"
#include "foundation/Tos.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::r_colour_test {
namespace {

// rgb(255, 128, 0) is 255 + 128 x 256 = 33023. The parts are not masked, so each must be 0 to 255
// or it spills into its neighbour.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// ---- colour texts

TEST(r_colour, ColourTextsGiveTheColourFadedByTheirIntensity) {
    // Each part of the result is 255 - p x (255 - part): at 80 percent the 128 of dark red gives
    // 255 - 0.8 x 127 = 153.4, so 153, and its zeros give 51. A field of 300 keeps 300 - 256 = 44.
    struct Row {
        const char* name;
        const char* text;
        TColor result;
        TColor colour; // the out value: the colour before fading
        int32_t intensity;
    } rows[] = {
        {"name with intensity", "red:50", rgb(255, 128, 128), rgb(255, 0, 0), 50},
        {"fourth field", "255,0,0,50", rgb(255, 128, 128), rgb(255, 0, 0), 50},
        {"name with blank", "dark red:80", rgb(153, 51, 51), rgb(128, 0, 0), 80},
        {"letter case counts", "Red", rgb(220, 220, 220), rgb(220, 220, 220), 100},
        {"empty text", "", rgb(220, 220, 220), rgb(220, 220, 220), 100},
        {"decimal number", "16711680", rgb(0, 0, 255), rgb(0, 0, 255), 100},
        {"hexadecimal number", "$FF", rgb(255, 0, 0), rgb(255, 0, 0), 100},
        {"three fields", "0,128,255", rgb(0, 128, 255), rgb(0, 128, 255), 100},
        {"fields cut to 8 bits", "300,0,0", rgb(44, 0, 0), rgb(44, 0, 0), 100},
        {"field not a number", "1,x,3", rgb(1, 0, 3), rgb(1, 0, 3), 100},
        {"fourth field after the suffix", "0,0,0,10:100", rgb(230, 230, 230), rgb(0, 0, 0), 10},
        {"intensity 0 is white", "black:0", rgb(255, 255, 255), rgb(0, 0, 0), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TColor colour = 0;
        int32_t intensity = 0;
        EXPECT_EQ(r_colour::colourFromName(r.text, colour, intensity), r.result);
        EXPECT_EQ(colour, r.colour);
        EXPECT_EQ(intensity, r.intensity);
        // The short overload must return the faded colour too, not the one before fading.
        EXPECT_EQ(r_colour::colourFromName(r.text), r.result);
    }
}

TEST(r_colour, NoneIsNoColourAndLeavesTheOutValues) {
    // Odd starting values, so that a write of 0 or 100 into them would show.
    TColor colour = 12345;
    int32_t intensity = 7;
    EXPECT_EQ(r_colour::colourFromName("none", colour, intensity), -1);
    EXPECT_EQ(colour, 12345);
    EXPECT_EQ(intensity, 7);
    // Only the exact word.
    EXPECT_EQ(r_colour::colourFromName("None"), rgb(220, 220, 220));
}

TEST(r_colour, IntensityValuesPackAndUnpack) {
    // "none" does not survive packing as -1: it becomes 0, which is black at intensity 0 and so
    // unpacks to white below.
    EXPECT_EQ(r_colour::RGBPfromName("none"), 0u);
    EXPECT_EQ(r_colour::colourFromRGBP(0), rgb(255, 255, 255));
    // 40 percent is 0x28 in the high byte, and the 255 of blue sits in the third byte.
    EXPECT_EQ(r_colour::RGBPfromName("blue:40"), 0x28FF0000u);
    // 255 - 0.4 x (255 - 0) = 153.
    EXPECT_EQ(r_colour::colourFromRGBP(0x28FF0000u), rgb(153, 153, 255));
    // 255 - 0.5 x 255 = 127.5, rounded to the even 128.
    EXPECT_EQ(r_colour::colourFromRGBP(0x320000FFu), rgb(255, 128, 128));
    // No fourth-field intensity here: the high byte is 100.
    EXPECT_EQ(r_colour::RGBPfromName("255,0,0,50"), 0x640000FFu);
    EXPECT_EQ(r_colour::colourFromRGBP(0x640000FFu), rgb(255, 0, 0));
    // A high byte of 255 gives the same as 100 percent; the zero parts do not run below 0.
    EXPECT_EQ(r_colour::colourFromRGBP(0xFF00FF00u), rgb(0, 255, 0));
}

TEST(r_colour, NamesAndCodesBothWays) {
    // Two round trips for each code: through the colour to the name, and through the name back to
    // the code. Just the second is one-to-one for the whole range.
    for (int32_t code = 2001; code <= 2023; ++code) {
        const std::string name = r_colour::colourNameFromCode(code);
        if (name == "light cyan") // shares its colour with "pale blue", the later code
            EXPECT_EQ(r_colour::colourNameFromRGB(r_colour::colourFromCode(code)), "pale blue");
        else
            EXPECT_EQ(r_colour::colourNameFromRGB(r_colour::colourFromCode(code)), name);
        EXPECT_EQ(r_colour::colourCodeFromName(name), code);
    }
    EXPECT_EQ(r_colour::colourFromCode(2023), rgb(254, 3, 253));
    EXPECT_EQ(r_colour::colourFromCode(2018), rgb(255, 220, 200));
    EXPECT_EQ(r_colour::colourCodeFromName("magenta"), 2004);
    EXPECT_EQ(r_colour::colourNameFromCode(2024), "light gray");
    EXPECT_EQ(r_colour::colourFromCode(0), rgb(220, 220, 220));
    // A colour without a name becomes its decimal number, a form that colourFromName also reads.
    EXPECT_EQ(r_colour::colourNameFromRGB(1), "1");
    EXPECT_EQ(r_colour::colourNameFromRGBP(rgb(0, 0, 255), 40), "blue:40");
    // Full intensity leaves out the suffix, as a name without one already means 100.
    EXPECT_EQ(r_colour::colourNameFromRGBP(rgb(0, 0, 255), 100), "blue");
    EXPECT_EQ(r_colour::colourNameFromRGBP(rgb(1, 2, 3), 99), std::to_string(rgb(1, 2, 3)) + ":99");
}

// ---- fades

TEST(r_colour, FadeColourClampsThePercentAndKeepsNoColour) {
    EXPECT_EQ(r_colour::FadeColour(0x000000, 0xFFFFFF, 50), 0x808080); // 127.5 -> 128
    EXPECT_EQ(r_colour::FadeColour(0x000000, 0xFFFFFF, 150), 0xFFFFFF);
    EXPECT_EQ(r_colour::FadeColour(0x000000, 0xFFFFFF, -10), 0x000000);
    EXPECT_EQ(r_colour::FadeColour(0x000000, -1, 50), -1);
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    // Without the clamp to 100 percent, red would be 10 + 1.5 x 100 = 160 instead of the target's
    // 110.
    r_colour::FadeColour(rgb(10, 20, 30), rgb(110, 220, 30), 150, r, g, b);
    EXPECT_EQ(r, 110);
    EXPECT_EQ(g, 220);
    EXPECT_EQ(b, 30);
}

// Unlike FadeColour, fadeByte takes the percent as given and limits the result: 100 + 2 x 100 =
// 300 becomes 255.
TEST(r_colour, FadeByteOvershootsWithoutClampingThePercent) {
    EXPECT_EQ(r_colour::fadeByte(100, 200, 50), 150);
    EXPECT_EQ(r_colour::fadeByte(100, 200, 150), 250);
    EXPECT_EQ(r_colour::fadeByte(100, 200, 200), 255);
    // Below 0 the byte stays 0 instead of wrapping round.
    EXPECT_EQ(r_colour::fadeByte(200, 0, 150), 0);
}

using LevelColourTest = FoundationFixture;

TEST_F(LevelColourTest, LevelColourFadesFromTheHighBaseColourByThreeTimesTheLevel) {
    EXPECT_EQ(r_colour::levelcolour(10),
              r_colour::FadeColour(os->baseColourHigh, os->basecolour, 30));
    // Fixed base colours make the result computable by hand; levelcolour picks up the new values
    // at its next call.
    os->baseColourHigh = 0xFFFFFF;
    os->basecolour = 0x000000;
    // 255 - 255 x 0.3 = 178.5, rounded to the even 178.
    EXPECT_EQ(r_colour::levelcolour(10), rgb(178, 178, 178));
    EXPECT_EQ(r_colour::levelcolour(40), 0x000000); // 120 percent, clamped to 100
}

} // namespace
} // namespace qv::test::r_colour_test
