#include "styles/Tcolour.h"
#include "styles/TstyleMan.h"

#include "coords/CommaNumbers.h"
#include "foundation/Tunits.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qv::test::TstyleMan_test {
namespace {

// Colour texts through both readings: the colour and tint before fading, and the colour as drawn.
TEST(TstyleManColour, ColourTextsGiveColourAndTint) {
    struct Case {
        const char* text = "";
        TColor colour = 0;
        int32_t tint = 0;
        TColor drawn = 0;
    };
    const Case cases[] = {
        {"red", 0x0000FF, 100, 0x0000FF},
        {"Red", 0xDCDCDC, 100, 0xDCDCDC},
        {"RED", 0xDCDCDC, 100, 0xDCDCDC},
        {"", 0xDCDCDC, 100, 0xDCDCDC},
        {"none", -1, 100, -1},
        {"none:50", 0xDCDCDC, 50, 0xEEEEEE},
        {"red:50", 0x0000FF, 50, 0x8080FF},
        {"red:", 0x0000FF, 0, 0xFFFFFF},
        {"red:50x", 0x0000FF, 50, 0x8080FF},
        {"red:-5x", 0x0000FF, 5, 0xF2F2FF},
        {"red:150", 0x0000FF, 150, 0x0000FF},
        {"red:-20", 0x0000FF, -20, 0xFFFFFF},
        {"255", 0x0000FF, 100, 0x0000FF},
        {"255 ", 0xDCDCDC, 100, 0xDCDCDC},
        {"$FF0000", 0xFF0000, 100, 0xFF0000},
        {"16711680", 0xFF0000, 100, 0xFF0000},
        {"255:30", 255, 30, 0xB2B2FF}, // 178.5 goes to the even 178
        {"0,0,255", 0xFF0000, 100, 0xFF0000},
        {"0,0,255,40", 0xFF0000, 40, 0xFF9999},
        {"0,0,255:40", 0xFF0000, 40, 0xFF9999},
        {"0,0,255,4x", 0xFF0000, 100, 0xFF0000},
        {"300,0,0", 0x00002C, 100, 0x00002C},
        {"1,2", 0x000201, 100, 0x000201},
        {" 10 , 20 , 30 ", 0x1E140A, 100, 0x1E140A},
        {"10x,\"20\",30", 0x1E140A, 100, 0x1E140A},
        {"255,0,0,50:60", 0x0000FF, 50, 0x8080FF},
    };
    const TstyleMan& man = TstyleMan::ensure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TColor colour = 7;
        int32_t tint = 7;
        EXPECT_TRUE(man.colourFromName(c.text, colour, tint));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(tint, c.tint);
        EXPECT_EQ(man.colourFromName(c.text), c.drawn);
    }
    EXPECT_EQ(&TstyleMan::ensure(), styleman);
}

TEST(TstyleManColour, GrayscaleReadsEveryColourButNoneAsGrey) {
    TstyleMan& man = TstyleMan::ensure();
    man.grayscale = true;
    TColor colour = 0;
    int32_t tint = 0;
    man.colourFromName("red:40", colour, tint);
    EXPECT_EQ(colour, 0x555555);
    EXPECT_EQ(tint, 40);
    man.colourFromName("10,20,30", colour, tint);
    EXPECT_EQ(colour, 0x141414);
    man.colourFromName("none", colour, tint);
    EXPECT_EQ(colour, -1);
    man.grayscale = false;
    man.colourFromName("red", colour, tint);
    EXPECT_EQ(colour, 0x0000FF);
}

// Names, codes and values need no manager: the import of older style files calls them so.
TEST(TstyleManColour, NamesCodesAndValuesBothWays) {
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0xFFFFDC),
              "pale blue"); // light cyan is equal; last wins
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(0xFFFFDC), 2015);
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0xDCDCDC), "light gray");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0x0000FF), "red");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(5), "5");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(-1), "-1");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0x123456), "1193046");
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(0x0000FF), 2021);
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(5), 2004);
    EXPECT_EQ(TstyleMan::colourCodeFromName("purple"), 2023);
    EXPECT_EQ(TstyleMan::colourCodeFromName("Purple"), 2004);
    EXPECT_EQ(TstyleMan::colourFromCode(2014), 0xEAC8AC);
    EXPECT_EQ(TstyleMan::colourFromCode(2024), 0xDCDCDC);
    EXPECT_EQ(TstyleMan::colourNameFromCode(2001), "blue");
    EXPECT_EQ(TstyleMan::colourNameFromCode(2000), "light gray");
    EXPECT_EQ(TstyleMan::colourToGray(0x0000FF), 0x555555);
    EXPECT_EQ(TstyleMan::colourToGray(-1), 0xFFFFFF);

    plat::TStringList list;
    list.add("left over");
    list.add("blue");
    TstyleMan::colourList(list);
    ASSERT_EQ(list.count(), 23);
    EXPECT_EQ(list[0], "blue");
    EXPECT_EQ(list[7], "light cyan");
    EXPECT_EQ(list[22], "purple");
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(TstyleMan::colourCodeFromName(list[i]), 2001 + i) << list[i];
}

TEST(TstyleManColour, TcolourFadesAndKeepsItsText) {
    Tcolour c;
    EXPECT_EQ(c.base, 0);
    EXPECT_EQ(c.tint, 100);
    c.setColour(0x0000FF, 50);
    EXPECT_EQ(c.getcol(), 0x8080FF);
    EXPECT_EQ(c.faded(0), 0xFFFFFF);
    EXPECT_EQ(c.gettint(100), 0x0000FF);
    EXPECT_EQ(c.tint, 50); // fading by another tint leaves the stored one alone
    c.setColour(0, 25);
    EXPECT_EQ(c.getcol(), 0xBFBFBF); // 191: black a quarter of the way from white
    c.setColour(0x020202, 50);
    EXPECT_EQ(c.getcol(), 0x808080); // 128.5 goes to the even 128
    c.setColour(0x0000FF, 150);
    EXPECT_EQ(c.getcol(), 0x0000FF);
    c.setColour(0x0000FF, -20);
    EXPECT_EQ(c.getcol(), 0xFFFFFF);
    EXPECT_EQ(c.tint, -20);

    for (int32_t tint : {0, 37, 100, 250}) {
        c.setColour(-1, tint);
        EXPECT_EQ(c.getcol(), -1);
        EXPECT_EQ(c.faded(50), -1);
        EXPECT_EQ(c.getS(), "none");
    }

    Tcolour other;
    other.assign(c);
    EXPECT_EQ(other.base, -1);
    other.setcol(0xFF0000);
    EXPECT_EQ(other.tint, 100);
    other.clear();
    EXPECT_EQ(other.base, 0);
    EXPECT_EQ(other.tint, 100);

    // Text forms read back to the same base and tint; "none" always comes back at 100.
    const std::pair<TColor, int32_t> values[] = {{255, 100},      {255, 40},       {0, 0},
                                                 {0xFFFFFF, 150}, {0x123456, -20}, {-1, 30}};
    for (const auto& [base, tint] : values) {
        Tcolour t;
        t.setColour(base, tint);
        const std::string text = t.getS();
        SCOPED_TRACE(text);
        Tcolour back;
        back.setS(text);
        EXPECT_EQ(back.base, base);
        EXPECT_EQ(back.tint, base == -1 ? 100 : tint);
    }
    Tcolour t;
    t.setColour(255, 40);
    EXPECT_EQ(t.getS(), "255:40");
    t.setColour(255, 100);
    EXPECT_EQ(t.getS(), "255");
}

} // namespace
} // namespace qv::test::TstyleMan_test
