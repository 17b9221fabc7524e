/*
 * Checks the colour calls of Tutil: reading a colour text with an optional tint, matching names,
 * codes and RGB values against r_colour, and turning CMYK percentages into RGB. The text and CMYK
 * cases are tables whose rows run through both the long and the short form of a call. SCOPED_TRACE
 * puts the row's name into a failure message.
 */
#include "foundation/Tutil.h"
#include "foundation/r_colour.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::Tutil_colours_test {
namespace {

// Red sits in the lowest byte, so the text "16711680", which is 255 << 16, must come out as pure
// blue.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

TEST(TutilColours, ColourTextsWithoutFourthFieldOrFading) {
    const Tutil u;
    struct Row {
        const char* name;
        const char* text;
        TColor colour;
        int32_t tint;
        TColor shown; // the one-argument form
    } rows[] = {
        {"none", "none", -1, 100, -1},
        {"name with tint", "red:50", rgb(255, 0, 0), 50, rgb(255, 128, 128)},
        {"fourth field ignored", "255,0,0,50", rgb(255, 0, 0), 100, rgb(255, 0, 0)},
        {"number", "16711680", rgb(0, 0, 255), 100, rgb(0, 0, 255)},
        {"unknown name", "Red", rgb(220, 220, 220), 100, rgb(220, 220, 220)},
        {"none with tint stays none", "none:50", rgb(220, 220, 220), 50, rgb(238, 238, 238)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // No row expects 0 in either variable, so a call that leaves them unwritten fails.
        TColor colour = 0;
        int32_t tint = 0;
        EXPECT_TRUE(u.colourFromName(r.text, colour, tint));
        EXPECT_EQ(colour, r.colour);
        EXPECT_EQ(tint, r.tint);
        EXPECT_EQ(u.colourFromName(r.text), r.shown);
    }
}

TEST(TutilColours, NamesAndCodesFollowTheColourTable) {
    const Tutil u;
    for (int32_t code = 2001; code <= 2023; ++code) {
        EXPECT_EQ(u.colourNameFromCode(code), r_colour::colourNameFromCode(code));
        EXPECT_EQ(u.colourFromCode(code), r_colour::colourFromCode(code));
        // The round trip can hold only if no two codes in this range share a name.
        EXPECT_EQ(u.colourCodeFromName(u.colourNameFromCode(code)), code);
    }
    EXPECT_EQ(u.colourNameFromRGB(rgb(220, 255, 255)), "pale blue");
    EXPECT_EQ(u.colourCodeFromRGB(rgb(220, 255, 255)), 2015); // the last code of the colour
    EXPECT_EQ(u.colourCodeFromRGB(rgb(255, 0, 0)), 2021);
    EXPECT_EQ(u.colourCodeFromRGB(rgb(1, 2, 3)), 2004);
}

TEST(TutilColours, ColourFromCMYK) {
    const Tutil u;
    struct Row {
        const char* name;
        double c, m, y, k;
        uint8_t r, g, b;
    } rows[] = {
        {"no ink", 0, 0, 0, 0, 255, 255, 255},
        {"red", 0, 100, 100, 0, 255, 0, 0},
        {"full black", 30, 60, 90, 100, 0, 0, 0},
        {"half magenta", 0, 50, 0, 0, 255, 128, 255}, // 127.5 rounds to the even 128
        {"inks and black", 20, 40, 60, 50, 102, 76, 51},
        {"inks beyond the range", -50, 150, 0, 0, 255, 0, 255},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // No row expects 1, so an unwritten channel shows up. Ink and black multiply: 20 percent
        // ink under 50 percent black gives 255 * 0.8 * 0.5 = 102.
        uint8_t red = 1;
        uint8_t green = 1;
        uint8_t blue = 1;
        const TColor c = u.colourFromCMYK(r.c, r.m, r.y, r.k, red, green, blue);
        EXPECT_EQ(red, r.r);
        EXPECT_EQ(green, r.g);
        EXPECT_EQ(blue, r.b);
        EXPECT_EQ(c, rgb(r.r, r.g, r.b));
        EXPECT_EQ(u.colourFromCMYK(r.c, r.m, r.y, r.k), c);
    }
}

} // namespace
} // namespace qv::Tutil_colours_test
