// Colour ranges: colours, sizes and styles of values, the band and range texts, band splitting
// and the presets.

#include "LegacyStyleFixture.h"

#include "foundation/r_colour.h"
#include "styles/legacy/TcolourRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qv::test::ColourRange_test {
namespace {

using r_style::Tbandrec;
using r_style::TcolourRange;
using ColourRange = LegacyStyleFixture;

TEST_F(ColourRange, TerrainColoursAtItsEdges) {
    TcolourRange r;
    r.TerrainColours(300);
    ASSERT_EQ(r.getcount(), 6);
    EXPECT_DOUBLE_EQ(r.topvalue, 300);
    const struct {
        double value;
        TColor colour;
    } cases[] = {
        {-1000, 0x400000},
        {-300, 0x400000},
        {-50, r_colour::FadeColour(0xFF8080, 0xFFF5F0, 50)},
        // The boundary of a "use max" band below belongs to that band, at its end colour.
        {0, 0xFFF5F0},
        {300, 0xFFD0D8},
        {5000, 0xFFD0D8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.getColour(c.value), c.colour) << c.value;
    // Inside a "use next min" band the colour runs towards the next band's start.
    EXPECT_EQ(r.getColour(50), r_colour::FadeColour(0x008000, 0x90BCD0, 50));
}

TEST_F(ColourRange, OneBandGradesToTopValueAndStopsThere) {
    TcolourRange r;
    r.initRange({0x000000}, 2, 0, 0);
    ASSERT_EQ(r.getcount(), 1);
    r.getItem(0)->maxColour = 0xFFFFFF;
    EXPECT_EQ(r.getColour(50), r_colour::FadeColour(0, 0xFFFFFF, 50));
    EXPECT_EQ(r.getColour(150), 0xFFFFFF);
    // A band of no width gives its start colour and size.
    r.topvalue = 0;
    r.getItem(0)->minsize = 2;
    r.getItem(0)->maxsize = 9;
    EXPECT_EQ(r.getColour(10), 0x000000);
    EXPECT_DOUBLE_EQ(r.getSize(-5), 2);
}

TEST_F(ColourRange, SizesGradeTheLastBandUpToTopValue) {
    TcolourRange r;
    r.initRange({0x0000FF, 0x00FF00}, 2, 100, 0);
    r.topvalue = 200;
    r.getItem(0)->minsize = 1;
    r.getItem(0)->maxsize = 3;
    r.getItem(1)->minsize = 10;
    r.getItem(1)->maxsize = 20;
    EXPECT_DOUBLE_EQ(r.getSize(-1), 1);
    EXPECT_DOUBLE_EQ(r.getSize(50), 2);
    EXPECT_DOUBLE_EQ(r.getSize(150), 15);
    EXPECT_DOUBLE_EQ(r.getSize(250), 20);
    // The colour of the last band is its start colour, not graded.
    EXPECT_EQ(r.getColour(150), 0x00FF00);
    // Two bands of equal start: the band between them has no width.
    r.getItem(1)->min = 0;
    EXPECT_DOUBLE_EQ(r.getSize(0), 1);
    EXPECT_TRUE(std::isfinite(r.getSize(0.0)));
}

TEST_F(ColourRange, StylesOfValuesAndTexts) {
    TcolourRange r;
    r.initRange({1, 2, 3}, 0, 200, 0);
    const char* names[] = {"low", "mid", "high"};
    const char* texts[] = {"a", "b", "a"};
    for (int32_t i = 0; i < 3; ++i) {
        r.getItem(i)->stylename = names[i];
        r.getItem(i)->strValue = texts[i];
    }
    r.topvalue = 300;
    EXPECT_EQ(r.getStyle(-5), "low");
    EXPECT_EQ(r.getStyle(150), "mid");
    EXPECT_EQ(r.getStyle(250), "high");
    EXPECT_EQ(r.getStyle(900), "high");
    EXPECT_EQ(r.getStrStyle("a"), "high");
    EXPECT_EQ(r.getStrStyle("b"), "mid");
    EXPECT_EQ(r.getStrStyle("c"), "default");
    TcolourRange empty;
    EXPECT_EQ(empty.getColour(1), 0xFFFFFF);
    EXPECT_DOUBLE_EQ(empty.getSize(1), 1);
    EXPECT_EQ(empty.getStyle(1), "");
}

TEST_F(ColourRange, InitRangeWithFewColours) {
    TcolourRange r;
    r.initRange({0x112233, 0x445566, 0x778899}, 1, 100, -100);
    ASSERT_EQ(r.getcount(), 3);
    EXPECT_DOUBLE_EQ(r.getItem(1)->min, 0);
    EXPECT_DOUBLE_EQ(r.getItem(2)->min, 100);
    EXPECT_EQ(r.getItem(2)->maxColour, 0x778899);
    EXPECT_EQ(r.getItem(2)->mode, 1u);
    r.initRange({0x112233}, 1, 100, -100);
    ASSERT_EQ(r.getcount(), 1);
    EXPECT_DOUBLE_EQ(r.getItem(0)->min, -100);
    r.initRange({}, 1, 100, -100);
    EXPECT_EQ(r.getcount(), 0);
}

TEST_F(ColourRange, InsertSplitsABand) {
    TcolourRange r;
    r.initRange({0x000000, 0x0000FE}, 2, 100, 0);
    r.getItem(0)->minIntensity = 70;
    r.getItem(0)->stylename = "kept";
    r.insert(0);
    ASSERT_EQ(r.getcount(), 3);
    const Tbandrec& fresh = *r.getItem(0);
    const Tbandrec& split = *r.getItem(1);
    EXPECT_DOUBLE_EQ(fresh.min, 0);
    EXPECT_EQ(fresh.minColour, 0x000000);
    EXPECT_EQ(fresh.minIntensity, 70);
    EXPECT_EQ(fresh.maxIntensity, 70);
    EXPECT_EQ(fresh.mode, 2u);
    EXPECT_EQ(fresh.stylename, "");
    EXPECT_DOUBLE_EQ(split.min, 50);
    EXPECT_EQ(split.minColour, 0x00007F);
    EXPECT_EQ(fresh.maxColour, 0x00007F);
    EXPECT_EQ(split.stylename, "kept");
    // The last band splits towards top value and its own end colour.
    r.getItem(2)->maxColour = 0x00FEFE;
    r.insert(2);
    EXPECT_DOUBLE_EQ(r.getItem(3)->min, 100);
    EXPECT_EQ(r.getItem(3)->minColour, 0x007FFE);
    // Indexes outside the array do nothing.
    r.insert(9);
    r.insert(-1);
    EXPECT_EQ(r.getcount(), 4);
}

TEST_F(ColourRange, BandTextsReadBackEqual) {
    Tbandrec b;
    b.minColour = 0x0000FF;
    b.minIntensity = 40;
    b.maxColour = 0x123456;
    b.maxIntensity = 100;
    b.minsize = 2.25;
    b.mode = 1;
    b.min = -12.5;
    b.stylename = "a, b";
    b.strValue = "x,y";
    b.caption = "up to 5, then more";
    const std::string text = b.getdef();
    EXPECT_EQ(text.find("maxsize"), std::string::npos) << text;
    Tbandrec back;
    back.setdef(text);
    EXPECT_EQ(back.minColour, b.minColour);
    EXPECT_EQ(back.minIntensity, 40);
    EXPECT_EQ(back.maxColour, b.maxColour);
    EXPECT_EQ(back.maxIntensity, 100);
    EXPECT_DOUBLE_EQ(back.minsize, 2.25);
    EXPECT_DOUBLE_EQ(back.maxsize, 5);
    EXPECT_EQ(back.mode, 1u);
    EXPECT_DOUBLE_EQ(back.min, -12.5);
    EXPECT_EQ(back.stylename, "a, b");
    EXPECT_EQ(back.strValue, "x,y");
    EXPECT_EQ(back.caption, "up to 5, then more");
    // Texts with double quotes, separators and blanks at their ends read back as they were.
    const char* texts[] = {"say \"hi\", ok", "\"quoted\"", "a\"\"b",
                           " padded ",       "\",\"",      "x\" , y"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        Tbandrec q;
        q.caption = t;
        q.strValue = t;
        q.stylename = t;
        Tbandrec r;
        r.setdef(q.getdef());
        EXPECT_EQ(r.caption, t);
        EXPECT_EQ(r.strValue, t);
        EXPECT_EQ(r.stylename, t);
        EXPECT_EQ(r.minColour, q.minColour);
    }
    // Texts written unquoted, as earlier versions wrote them, read as they always did: up to the
    // separator, without their double quotes.
    Tbandrec old;
    old.setdef("mincolour=red,caption=say \"hi\",style=\"a, b\",string=5\" wide");
    EXPECT_EQ(old.caption, "say hi");
    EXPECT_EQ(old.stylename, "a, b");
    EXPECT_EQ(old.strValue, "5 wide");
    // Reading starts from full tints, solid mode and the default style.
    Tbandrec plain;
    plain.setdef("mincolour=red,mode=odd,junk");
    EXPECT_EQ(plain.mode, 0u);
    EXPECT_EQ(plain.stylename, "default");
    EXPECT_EQ(plain.minIntensity, 100);
    EXPECT_EQ(plain.minColour, 0x0000FF);
}

TEST_F(ColourRange, RangeTextsReadBackEqual) {
    // Numbers are written and read with "." whatever the user's decimal separator.
    os->decimalseparator = ",";
    TcolourRange r;
    r.UKterraincolours();
    r.name = "hills";
    r.getItem(2)->minsize = 1.5;
    r.getItem(2)->caption = "low, green";
    r.withcontours = false;
    r.withseacontour = true;
    r.contourspacing = 12.5;
    r.slopemax = 30;
    r.hidden = true;
    r.legTitle = "Height, m";
    r.legWidth = 62.5;
    r.legTitleFontColour = "red";
    r.Legbackcolour = "light gray";
    r.legUnderline = true;
    r.legTitleUnderline = true;
    r.legFontSize = 2.75;
    r.LegTerrain = true;
    r.allOtherStr = "others";
    const std::string text = r.getdef();
    EXPECT_TRUE(text.starts_with("type=range\r\n")) << text;
    EXPECT_NE(text.find("legend back colour=light gray\r\n"), std::string::npos) << text;
    TcolourRange back;
    back.setdef(text);
    EXPECT_EQ(back.getdef(), text);
    ASSERT_EQ(back.getcount(), 7);
    EXPECT_DOUBLE_EQ(back.getItem(2)->minsize, 1.5);
    EXPECT_EQ(back.getItem(2)->caption, "low, green");
    EXPECT_EQ(back.getItem(1)->mode, 1u);
    EXPECT_EQ(back.name, "hills");
    EXPECT_FALSE(back.withcontours);
    EXPECT_DOUBLE_EQ(back.legWidth, 62.5);
    EXPECT_DOUBLE_EQ(back.legFontSize, 2.75);
    EXPECT_TRUE(back.legUnderline && back.legTitleUnderline && back.LegTerrain);
    EXPECT_EQ(back.Legbackcolour, "light gray");
    EXPECT_EQ(back.allOtherStr, "others");

    // A text range of another type keeps its default style.
    TcolourRange s;
    s.setType("point");
    s.asStrings = true;
    s.defaultstyle = "big, red";
    TcolourRange sb;
    sb.setdef(s.getdef());
    EXPECT_EQ(sb.fType, "point");
    EXPECT_TRUE(sb.asStrings);
    EXPECT_EQ(sb.defaultstyle, "big, red");
}

TEST_F(ColourRange, LegendLengthsOutOfRangeKeepTheirDefaults) {
    TcolourRange r;
    r.setdef("legend width=-4\r\nlegend height=1e300\r\nlegend margin=20000\r\n"
             "legend column width=abc\r\nlegend font size=0.5\r\nlegend title font size=-1");
    EXPECT_DOUBLE_EQ(r.legWidth, 80);
    EXPECT_DOUBLE_EQ(r.legHeight, 80);
    EXPECT_DOUBLE_EQ(r.legMargin, 6);
    // A value that is no number reads as 0, which is a length.
    EXPECT_DOUBLE_EQ(r.legColWidth, 0);
    EXPECT_DOUBLE_EQ(r.legFontSize, 0.5);
    EXPECT_DOUBLE_EQ(r.legTitleFontSize, 4);
    // A text without bands gets one: black, "use next min", ending white in a colour range.
    ASSERT_EQ(r.getcount(), 1);
    EXPECT_EQ(r.getItem(0)->maxColour, 0xFFFFFF);
    EXPECT_EQ(r.getItem(0)->mode, 2u);
}

TEST_F(ColourRange, SetTypeAndPresets) {
    TcolourRange r;
    r.TerrainColours(300);
    r.name = "kept";
    r.setType("fill");
    EXPECT_EQ(r.fType, "fill");
    EXPECT_EQ(r.name, "kept");
    ASSERT_EQ(r.getcount(), 1);
    EXPECT_EQ(r.getItem(0)->minColour, 0);
    EXPECT_EQ(r.getItem(0)->maxColour, 0);
    EXPECT_EQ(r.getItem(0)->mode, 2u);

    r.UKterraincolours();
    EXPECT_DOUBLE_EQ(r.topvalue, 1500);
    ASSERT_EQ(r.getcount(), 7);
    EXPECT_EQ(r.getItem(3)->minColour, 0x32D264);
    EXPECT_DOUBLE_EQ(r.getmax(), 1000);

    r.DataSurface(5, 5);
    ASSERT_EQ(r.getcount(), 2);
    EXPECT_DOUBLE_EQ(r.getmin(), -8000);
    EXPECT_DOUBLE_EQ(r.getmax(), 8000);
    EXPECT_EQ(r.getItem(0)->maxColour, 16000000);
    EXPECT_DOUBLE_EQ(r.topvalue, 100);
    // As set, the surface is black throughout.
    EXPECT_EQ(r.getColour(0), 0);
}

} // namespace
} // namespace qv::test::ColourRange_test
