#include "styles/Tcolour.h"
#include "styles/TstyleMan.h"

#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/Tstyledef.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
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

namespace qv::test::TstyleMan_test {
namespace {

// A services object on a temporary home and a manager made afresh for each test.
class TstyleManObject : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        delete styleman; // one left by an earlier test
        man = &TstyleMan::ensure();
    }
    void TearDown() override {
        r_base::finalization();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
    TstyleMan* man = nullptr;
};

TEST_F(TstyleManObject, FreshManagerHasItsDefaultsAndTypeLists) {
    EXPECT_EQ(styleman, man);
    EXPECT_EQ(man->styleDef(), &man->defaultStyleDef());
    EXPECT_EQ(man->ppmm, 4.0);
    EXPECT_EQ(man->currentMp, 1.0);
    EXPECT_EQ(man->defLineWidth, 0.2);
    EXPECT_EQ(man->defaultColour, 0xDCFFFF);
    EXPECT_EQ(man->defOpacity, 60);
    EXPECT_EQ(man->defFontName, "Arial");
    EXPECT_EQ(man->lastcolour, -1);
    EXPECT_EQ(man->ghostcolour, 0xDCDCDC);
    EXPECT_EQ(man->currentLinestyle, "none");
    EXPECT_FALSE(man->grayscale);

    const plat::TStringList& fills = man->filltypes();
    ASSERT_EQ(fills.count(), 12);
    for (int i = 0; i < fills.count(); ++i) {
        EXPECT_EQ(fills.tag(i), i);
        EXPECT_EQ(fills[i], TstyleMan::FillName(i));
    }
    EXPECT_EQ(fills[11], "bitmap");

    const plat::TStringList& lines = man->linetypes();
    const std::vector<std::pair<intptr_t, std::string>> want = {
        {19, "none"},     {20, "solid"},        {21, "dashed"}, {22, "dots"},
        {23, "dot dash"}, {24, "dot dot dash"}, {25, "symbol"}, {26, "zig-zag"},
        {27, "wavy"},     {29, "random wavy"},  {30, "custom"}};
    ASSERT_EQ(lines.count(), static_cast<int>(want.size()));
    for (int i = 0; i < lines.count(); ++i) {
        EXPECT_EQ(lines.tag(i), want[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(lines[i], want[static_cast<std::size_t>(i)].second);
    }

    // Later users find the same manager.
    EXPECT_EQ(&TstyleMan::ensure(), man);
    Tcolour c;
    c.setS("red:40");
    EXPECT_EQ(styleman, man);
}

TEST_F(TstyleManObject, PixelWidthsOnPaperAndOnTheGround) {
    struct Case {
        double mms;
        double min;
        double px;
        int32_t rounded;
    };
    const Case paper[] = {
        {1.0, 1.0, 4.0, 4},    {0.1, 1.0, 1.0, 1},   {0.1, 0.25, 0.4, 0},  {0.0, 1.0, 0.0, 0},
        {-1.0, 1.0, -4.0, -4}, {0.625, 1.0, 2.5, 2}, {0.875, 1.0, 3.5, 4}, {0.3, 1.0, 1.2, 1},
    };
    for (const Case& c : paper) {
        SCOPED_TRACE(c.mms);
        EXPECT_DOUBLE_EQ(man->PixelWidthD(c.mms, c.min), c.px);
        if (c.min == 1.0) {
            EXPECT_EQ(man->PixelWidth(c.mms), c.rounded);
        }
    }

    // Sizes from files may be anything: the whole pixels stay within 32 bits, NaN gives 0.
    EXPECT_EQ(man->PixelWidth(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(man->PixelWidth(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(man->PixelWidth(std::nan("")), 0);

    r_style::Tstyledef ground;
    ground.sizeOnTheGround = true;
    man->setStyleDef(&ground);
    EXPECT_EQ(man->styleDef(), &ground);
    man->currentMp = 0.5;
    EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 10.0);
    man->currentMp = 0;
    EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 5.0);
    EXPECT_EQ(man->currentMp, 1.0);
    man->currentMp = 1e-320; // a scale too fine for the size: no wrap, the largest width
    EXPECT_EQ(man->PixelWidth(5), std::numeric_limits<int32_t>::max());
    for (double bad : {-2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        man->currentMp = bad;
        EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 5.0) << bad;
        EXPECT_EQ(man->currentMp, 1.0);
    }
    man->setStyleDef(nullptr);
    EXPECT_EQ(man->styleDef(), &man->defaultStyleDef());
    EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 20.0);
}

struct ProgressHeard {
    std::vector<std::pair<plat::TObject*, int32_t>> calls;
    void heard(plat::TObject* sender) {
        calls.emplace_back(sender, dynamic_cast<TqvObject*>(sender)->percent());
    }
};

TEST_F(TstyleManObject, ProgressReachesTheServicesObjectOrTheManagersEvent) {
    man->setProgress(0.125); // 12.5 goes to the even 12
    EXPECT_EQ(man->percent(), 12);
    EXPECT_EQ(os->percent(), 12);

    ProgressHeard heard;
    man->onPercent = {&heard, &ProgressHeard::heard};
    man->setProgress(0.5);
    // Once as the base object passes it on, once more as the manager's own.
    ASSERT_EQ(heard.calls.size(), 2u);
    for (const auto& [sender, percent] : heard.calls) {
        EXPECT_EQ(sender, man);
        EXPECT_EQ(percent, 50);
    }
    EXPECT_EQ(os->percent(), 12);
}

// The manager goes with the services object, before the font registry, and a later user makes
// a new one.
TEST_F(TstyleManObject, ShutdownFreesTheManagerBeforeTheFontRegistry) {
    ASSERT_NE(fontman, nullptr);
    r_base::finalization();
    EXPECT_EQ(styleman, nullptr);
    EXPECT_EQ(fontman, nullptr);
    EXPECT_EQ(TstyleMan::ensure().lastcolour, -1);
    EXPECT_NE(styleman, nullptr);
}

} // namespace
} // namespace qv::test::TstyleMan_test
