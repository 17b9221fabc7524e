/*
 * Checks how the style manager reads and fades colour texts, converts sizes to pixels, reports
 * progress, captions size edits and finds defaults for style properties. Most checks are tables of
 * inputs and expected results, with the failing row named through a trace or message. The global
 * pointer styleman is the state they share: plain tests use whatever manager ensure() returns and
 * must put back what they change, while fixture tests get a new services object and manager.
 * Property lookups run from the layers of a definition down to built-in defaults, some of which
 * are read from the manager's own fields.
 */
#include "styles/Tcolour.h"
#include "styles/TstyleMan.h"

#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Control.h"
#include "styles/legacy/Tstyledef.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace qv::test::TstyleMan_test {
namespace {

// Colour texts through both readings: the colour and tint before fading, and the colour as drawn.
TEST(TstyleManColour, ColourTextsGiveColourAndTint) {
    // The colour and tint are what the three-argument reading must return; drawn is what the
    // one-argument reading must return, with the tint already applied.
    struct Case {
        const char* text = "";
        TColor colour = 0;
        int32_t tint = 0;
        TColor drawn = 0;
    };
    // Red is the low byte, so "0,0,255" is 0xFF0000. Fading moves each channel towards white: 255
    // - (255 - channel) * tint / 100, so "none:50" takes 220 to 237.5, rounded to the even 238
    // (0xEE). Names match by exact case, and unknown text falls back to 0xDCDCDC. In lists a value
    // keeps its low byte (300 becomes 44, 0x2C), a missing third value is 0, and a fourth is the
    // tint, which also wins over one after a colon.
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
    // Plain tests share this manager with one another, so settings changed on it carry over into
    // whichever test runs next.
    const TstyleMan& man = TstyleMan::ensure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Neither 7 is an expected result, so a reading that left an output unwritten would fail
        // here instead of passing on an old value.
        TColor colour = 7;
        int32_t tint = 7;
        EXPECT_TRUE(man.colourFromName(c.text, colour, tint));
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(tint, c.tint);
        EXPECT_EQ(man.colourFromName(c.text), c.drawn);
    }
    // The global pointer and the accessor must name one object, because other tests and callers
    // reach the manager either way.
    EXPECT_EQ(&TstyleMan::ensure(), styleman);
}

TEST(TstyleManColour, GrayscaleReadsEveryColourButNoneAsGrey) {
    TstyleMan& man = TstyleMan::ensure();
    // Grey is the plain mean of the three channels: red gives 255 / 3 = 85 (0x55), and 10, 20, 30
    // give 20 (0x14). The tint passes through unchanged, and -1 stays -1 because it marks the
    // absence of a colour.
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
    // The manager outlives this test, so the flag has to be cleared or later plain tests would
    // read their colours as grey. The reading that follows proves that the switch takes effect at
    // once.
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
    // A value without a name comes back as its decimal text, which the colour reading accepts
    // again: 0x123456 is written as 1193046.
    EXPECT_EQ(TstyleMan::colourNameFromRGB(5), "5");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(-1), "-1");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0x123456), "1193046");
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(0x0000FF), 2021);
    // Codes run from 2001 to 2023. A value or name that matches nothing gets 2004, and the codes
    // just outside the range, 2000 and 2024, read as light gray.
    EXPECT_EQ(TstyleMan::colourCodeFromRGB(5), 2004);
    EXPECT_EQ(TstyleMan::colourCodeFromName("purple"), 2023);
    EXPECT_EQ(TstyleMan::colourCodeFromName("Purple"), 2004);
    EXPECT_EQ(TstyleMan::colourFromCode(2014), 0xEAC8AC);
    EXPECT_EQ(TstyleMan::colourFromCode(2024), 0xDCDCDC);
    EXPECT_EQ(TstyleMan::colourNameFromCode(2001), "blue");
    EXPECT_EQ(TstyleMan::colourNameFromCode(2000), "light gray");
    EXPECT_EQ(TstyleMan::colourToGray(0x0000FF), 0x555555);
    // Unlike the reading of "none" in grey mode, the bare conversion has no special case for -1:
    // its three low bytes are all 255, so the mean is white.
    EXPECT_EQ(TstyleMan::colourToGray(-1), 0xFFFFFF);

    // The list starts with one foreign entry and one that is also a colour name. A count of 23
    // afterwards shows that colourList replaces the contents; appending would give 25.
    plat::TStringList list;
    list.add("left over");
    list.add("blue");
    TstyleMan::colourList(list);
    ASSERT_EQ(list.count(), 23);
    EXPECT_EQ(list[0], "blue");
    EXPECT_EQ(list[7], "light cyan");
    EXPECT_EQ(list[22], "purple");
    // A name's position fixes its code as 2001 plus the index, so "light cyan" at 7 is 2008.
    // Reordering the list would change the meaning of codes already stored.
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(TstyleMan::colourCodeFromName(list[i]), 2001 + i) << list[i];
}

TEST(TstyleManColour, TcolourFadesAndKeepsItsText) {
    Tcolour c;
    EXPECT_EQ(c.base, 0);
    EXPECT_EQ(c.tint, 100);
    c.setColour(0x0000FF, 50);
    EXPECT_EQ(c.getcol(), 0x8080FF);
    // The argument replaces the stored tint for this one call: 0 gives white and 100 the base
    // colour, whatever the object holds.
    EXPECT_EQ(c.faded(0), 0xFFFFFF);
    EXPECT_EQ(c.gettint(100), 0x0000FF);
    EXPECT_EQ(c.tint, 50); // fading by another tint leaves the stored one alone
    c.setColour(0, 25);
    EXPECT_EQ(c.getcol(), 0xBFBFBF); // 191: black a quarter of the way from white
    c.setColour(0x020202, 50);
    EXPECT_EQ(c.getcol(), 0x808080); // 128.5 goes to the even 128
    c.setColour(0x0000FF, 150);
    EXPECT_EQ(c.getcol(), 0x0000FF);
    // Tints outside 0 to 100 are limited only when the colour is computed. The field keeps the
    // number it was given, so that the text form can write it back.
    c.setColour(0x0000FF, -20);
    EXPECT_EQ(c.getcol(), 0xFFFFFF);
    EXPECT_EQ(c.tint, -20);

    // -1 is exempt from fading at any tint; treating it as three channels would turn "none" into a
    // real colour. The loop leaves c at -1 with tint 250, which the copy below starts from.
    for (int32_t tint : {0, 37, 100, 250}) {
        c.setColour(-1, tint);
        EXPECT_EQ(c.getcol(), -1);
        EXPECT_EQ(c.faded(50), -1);
        EXPECT_EQ(c.getS(), "none");
    }

    Tcolour other;
    other.assign(c);
    EXPECT_EQ(other.base, -1);
    // Setting only the colour also resets the tint: the 250 copied from c becomes 100.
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
    // The tint is written only when it differs from 100, so a full-strength colour stays a bare
    // number.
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
    // The old manager is deleted before ensure() is called, since ensure() hands back an existing
    // one with its changed fields. This relies on the deletion clearing styleman; a stale pointer
    // would otherwise be returned.
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        delete styleman; // one left by an earlier test
        man = &TstyleMan::ensure();
    }
    // The shutdown runs first, while the temporary home still exists, and the home is removed
    // last.
    void TearDown() override {
        r_base::finalization();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
    // Borrowed from the global, not owned. It dangles once finalization has run, so a test that
    // shuts down early must go through ensure() again.
    TstyleMan* man = nullptr;
};

TEST_F(TstyleManObject, FreshManagerHasItsDefaultsAndTypeLists) {
    EXPECT_EQ(styleman, man);
    EXPECT_EQ(man->styleDef(), &man->defaultStyleDef());
    // Four pixels a millimetre is the factor behind the paper widths expected further down.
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

    // Fill types are numbered without gaps, so here the tag, the position and the argument of
    // FillName are the same number.
    const plat::TStringList& fills = man->filltypes();
    ASSERT_EQ(fills.count(), 12);
    for (int i = 0; i < fills.count(); ++i) {
        EXPECT_EQ(fills.tag(i), i);
        EXPECT_EQ(fills[i], TstyleMan::FillName(i));
    }
    EXPECT_EQ(fills[11], "bitmap");

    // Line types carry their number in the tag, and it can't be derived from the position: tags
    // start at 19 and skip 28, so "random wavy" is at position 9 with tag 29.
    const plat::TStringList& lines = man->linetypes();
    const std::vector<std::pair<intptr_t, std::string>> want = {
        {19, "none"},     {20, "solid"},        {21, "dashed"}, {22, "dots"},
        {23, "dot dash"}, {24, "dot dot dash"}, {25, "symbol"}, {26, "zig-zag"},
        {27, "wavy"},     {29, "random wavy"},  {30, "custom"}};
    // A wrong count stops the test here, before the loop could index past the end of the expected
    // list.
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
    // Paper sizes are millimetres times 4. The minimum lifts only positive results: 0.1 gives 0.4,
    // raised to 1 under a minimum of 1 but kept under 0.25, while 0 and negative sizes pass
    // unchanged. Halves round to even: 2.5 to 2 and 3.5 to 4.
    const Case paper[] = {
        {1.0, 1.0, 4.0, 4},    {0.1, 1.0, 1.0, 1},   {0.1, 0.25, 0.4, 0},  {0.0, 1.0, 0.0, 0},
        {-1.0, 1.0, -4.0, -4}, {0.625, 1.0, 2.5, 2}, {0.875, 1.0, 3.5, 4}, {0.3, 1.0, 1.2, 1},
    };
    for (const Case& c : paper) {
        SCOPED_TRACE(c.mms);
        EXPECT_DOUBLE_EQ(man->PixelWidthD(c.mms, c.min), c.px);
        // PixelWidth takes no minimum and behaves as if it were 1, so only rows with that minimum
        // can be compared.
        if (c.min == 1.0) {
            EXPECT_EQ(man->PixelWidth(c.mms), c.rounded);
        }
    }

    // Sizes from files may be anything: no size passes the largest, so that sums of sizes stay
    // within 32 bits; NaN gives 0.
    const auto most = static_cast<int32_t>(TstyleMan::kMostPixels);
    EXPECT_EQ(man->PixelWidth(1e300), most);
    EXPECT_EQ(man->PixelWidth(-1e300), -most);
    EXPECT_DOUBLE_EQ(man->PixelWidthD(-1e300), -TstyleMan::kMostPixels);
    EXPECT_EQ(man->PixelWidth(std::nan("")), 0);

    r_style::Tstyledef ground;
    // For sizes on the ground the width is the size divided by currentMp, 5 / 0.5 = 10, and the 4
    // pixels a millimetre play no part.
    ground.sizeOnTheGround = true;
    man->setStyleDef(&ground);
    EXPECT_EQ(man->styleDef(), &ground);
    man->currentMp = 0.5;
    EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 10.0);
    // A zero scale can't be divided by, so it counts as 1. The call also writes that 1 back into
    // the field, which makes a width query change the manager.
    man->currentMp = 0;
    EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 5.0);
    EXPECT_EQ(man->currentMp, 1.0);
    man->currentMp = 1e-320; // a scale too fine for the size: no wrap, the largest width
    EXPECT_EQ(man->PixelWidth(5), most);
    // Negative, NaN and infinite scales are repaired in the same way as zero. The tiny positive
    // one above is accepted, and its overflowing quotient is cut to the largest width.
    for (double bad : {-2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        man->currentMp = bad;
        EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 5.0) << bad;
        EXPECT_EQ(man->currentMp, 1.0);
    }
    // The manager keeps only the address of the definition, and ground is a local, so it has to be
    // detached before the test ends. Null selects the built-in definition, whose sizes are on
    // paper again: 5 * 4 = 20.
    man->setStyleDef(nullptr);
    EXPECT_EQ(man->styleDef(), &man->defaultStyleDef());
    EXPECT_DOUBLE_EQ(man->PixelWidthD(5), 20.0);
}

// Stores the percentage at the moment of the call, since the sender's value may move on
// afterwards. The sender has to be a TqvObject, because the result of the cast is used without a
// check.
struct ProgressHeard {
    std::vector<std::pair<plat::TObject*, int32_t>> calls;
    void heard(plat::TObject* sender) {
        calls.emplace_back(sender, dynamic_cast<TqvObject*>(sender)->percent());
    }
};

TEST_F(TstyleManObject, ProgressReachesTheServicesObjectOrTheManagersEvent) {
    // With no handler set, the manager's progress is passed to the services object, so both show
    // the same figure.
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
    // Once the manager has a handler of its own, the services object is no longer told and keeps
    // the 12 from before.
    EXPECT_EQ(os->percent(), 12);
}

// The manager goes with the services object, before the font registry, and a later user makes
// a new one.
TEST_F(TstyleManObject, ShutdownFreesTheManagerBeforeTheFontRegistry) {
    ASSERT_NE(fontman, nullptr);
    // From here on the fixture's man points to a freed object. TearDown calls finalization a
    // second time, so the shutdown has to tolerate being repeated.
    r_base::finalization();
    EXPECT_EQ(styleman, nullptr);
    EXPECT_EQ(fontman, nullptr);
    EXPECT_EQ(TstyleMan::ensure().lastcolour, -1);
    EXPECT_NE(styleman, nullptr);
}

// A size edit's caption lies left of the edit and its unit right of it, the edit's own area left
// untouched; the unit follows the size's kind, and a hidden edit has neither.
TEST_F(TstyleManObject, SizeCaptionFlanksTheEdit) {
    ASSERT_NE(units, nullptr);
    // The units object is global, so both settings are remembered here and put back at the end.
    const int32_t ground = units->LinearUnits;
    const int32_t paper = units->PaperUnits;
    units->LinearUnits = 53; // feet
    units->PaperUnits = 55;  // points
    plat::ui::TControl edit(nullptr);
    // The edit covers columns 120 to 179 and rows 30 to 49, leaving white space on both sides of
    // the 320 x 80 bitmap for the caption and the unit.
    edit.setBounds(120, 30, 60, 20);
    const TRect box = edit.boundsRect();
    struct Drawn {
        TRect left, inside, right;
        plat::gfx::Bitmap picture;
    };
    // Each call starts from a fresh white bitmap, so pixels that aren't white come from
    // SizeCaption alone. The edit is captured by reference, so hiding it later affects the next
    // drawing.
    auto draw = [&](bool onGround) {
        plat::gfx::Bitmap bm(320, 80, plat::gfx::PixelFormat::Bgr24);
        bm.fillBytes(0xFF);
        plat::gfx::DC dc(&bm);
        plat::gfx::Canvas cv(&dc);
        cv.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        cv.font().setName("Arial");
        cv.font().setSize(10);
        TstyleMan::SizeCaption(cv, &edit, "width", onGround);
        // The box of the ink between two columns.
        auto ink = [&](int32_t x0, int32_t x1) {
            // Starts inside out, so that the first ink pixel sets all four sides: for columns 0 to
            // 120, {120, 80, 0, 0} and a pixel at (50, 40) give {50, 40, 51, 41}. Right and bottom
            // are exclusive. Without ink the box stays inverted and is returned as an empty one.
            TRect r{x1, bm.height(), x0, 0};
            for (int32_t y = 0; y < bm.height(); ++y)
                for (int32_t x = x0; x < x1; ++x)
                    if (bm.pixel(x, y) != 0xFFFFFF)
                        r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                             std::max(r.bottom, y + 1)};
            return r.isEmpty() ? TRect{} : r;
        };
        return Drawn{ink(0, box.left), ink(box.left, box.right), ink(box.right, bm.width()), bm};
    };
    for (bool onGround : {false, true}) {
        SCOPED_TRACE(onGround ? "on the ground" : "on paper");
        const Drawn d = draw(onGround);
        EXPECT_FALSE(d.left.isEmpty());
        EXPECT_TRUE(d.inside.isEmpty());
        EXPECT_FALSE(d.right.isEmpty());
        // Both sit on the edit's row, close to it.
        for (const TRect& r : {d.left, d.right}) {
            // The slack of 10 pixels above and below allows for text taller than the edit: ink may
            // lie in rows 20 to 59.
            EXPECT_GE(r.top, box.top - 10);
            EXPECT_LE(r.bottom, box.bottom + 10);
        }
        // The near edges are checked: the caption has to end past column 100 and the unit has to
        // begin before column 200.
        EXPECT_GT(d.left.right, box.left - 20);
        EXPECT_LT(d.right.left, box.right + 20);
    }
    // The unit differs ("ft" against "pt") while the caption stays.
    const Drawn paperSize = draw(false);
    const Drawn groundSize = draw(true);
    // Compares the two pictures pixel by pixel over the full height between two columns, x1
    // excluded.
    auto same = [&](int32_t x0, int32_t x1) {
        for (int32_t y = 0; y < paperSize.picture.height(); ++y)
            for (int32_t x = x0; x < x1; ++x)
                if (paperSize.picture.pixel(x, y) != groundSize.picture.pixel(x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE(same(0, box.left));
    EXPECT_FALSE(same(box.right, paperSize.picture.width()));
    // Guards the comparison above: with equal unit names the pictures would have no reason to
    // differ on the right.
    ASSERT_NE(units->shortUnitName(53), units->shortUnitName(55));

    edit.setVisible(false);
    const Drawn hidden = draw(true);
    EXPECT_TRUE(hidden.left.isEmpty());
    EXPECT_TRUE(hidden.right.isEmpty());
    units->LinearUnits = ground;
    units->PaperUnits = paper;
}

} // namespace
} // namespace qv::test::TstyleMan_test

namespace qv::test::TstyleMan_test {
namespace {

TEST(TstyleManProperties, ValueTypeFollowsTheLastComponent) {
    // The part before the last dot doesn't decide: "caption" gives 1 but "caption.bold" 5. Within
    // the last component the ending can be enough, as "autocolour" shows, and where several rules
    // fit, their order settles the result, so reordering them can change a property's type.
    const std::pair<const char*, int32_t> cases[] = {
        {"opacity", 3},
        {"fill.edge opacity", 3},
        {"colour", 51},
        {"dot colour", 51},
        {"back colour", 51},
        {"outline colour", 51},
        {"edge colour", 51},
        {"autocolour", 51},
        {"caption.panel.border.colour", 51},
        {"line.symbol orientation", 1},
        {"symbol orientation", 1},
        {"type", 1},
        {"line.start.type", 1},
        {"attribute name", 1},
        {"caption", 1},
        {"text.hjustify", 1},
        {"caption.description x", 6}, // "is", not "contains"
        {"line.back line", 5},
        {"size on ground", 5},
        {"show in legend", 5},
        {"priority", 3},
        {"style number", 6},
        {"fill.edge graded", 5},
        {"has second hatch", 5},
        {"curved", 5},
        {"fill.symbols spill out", 5},
        {"rectangular preview", 5},
        {"text.arrow", 1},
        {"arrow path", 1},
        {"caption.bold", 5},
        {"text.bold", 5},
        {"filename", 1},
        {"font", 1},
        {"start", 1},
        {"finish colour", 1}, // a later rule wins over "colour"
        {"transparent", 5},
        {"edge tint", 6},
        {"percent size", 6},
        {"random width", 6},
        {"width", 6},
        {"size", 6},
        {"rotation", 6},
        {"name", 6},
        {"based on", 6},
        {"category", 6},
        {"hidden", 6},
        {"max gap", 6},
        {"preview scale", 6},
    };
    for (const auto& [key, type] : cases)
        EXPECT_EQ(TstyleMan::PropertyType(key), type) << key;
}

TEST_F(TstyleManObject, BuiltInDefaultsByObjectType) {
    struct Case {
        int32_t obType;
        const char* key;
        const char* value;
    };
    // An empty value means that there is no default, as for "line.start.size" although
    // "line.start.type" has one. Numbers held as floating point are written with six decimals,
    // others are fixed texts such as "0.3". The fill colour is the manager's 0xDCFFFF in decimal,
    // 14483455. The object type matters for few keys, such as "text.offset y", -8 for type 1 and 0
    // for type 6.
    const Case cases[] = {
        {6, "line.width", "0.200000"},
        {6, "line.type", "solid"},
        {6, "line.dash", "2.000000"},
        {6, "line.right.type", "none"},
        {6, "line.right.width", "0.200000"},
        {6, "line.left.centre.type", "none"},
        {6, "line.right.effect.width", "6.000000"},
        {6, "line.effect.spacing", "10.000000"},
        {6, "line.effect.random width", "0.000000"},
        {6, "line.effect.type", "none"},
        {6, "line.start.type", "none"},
        {6, "line.start.size", ""},
        {6, "line.symbol.type", "solid circle"},
        {6, "line.symbol orientation", "upright"},
        {6, "line.curved", "no"},
        {6, "line.nothing", ""},
        {6, "fill.hatch.type", "solid"},
        {6, "fill.hatch2.width", "0.200000"},
        {6, "fill.symbol2.size", "4.000000"},
        {6, "fill.other.type", ""},
        {6, "fill.colour", "14483455"},
        {6, "fill.opacity", "60"},
        {6, "fill.dot size", "0.3"},
        {6, "fill.edge colour", "green:100"},
        {6, "fill.has second symbol", "no"},
        {6, "symbol.size", "4.000000"},
        {6, "symbol.type", "solid circle"},
        {6, "symbol.a.type", ""},
        {1, "text.offset y", "-8"},
        {6, "text.offset y", "0"},
        {6, "text.font", "Arial"},
        {6, "text.height", "2.000000"},
        {6, "text.arrow path", "curved line"},
        {6, "caption.bold", "no"},
        {6, "caption.symbol.type", ""},
        {6, "caption.arrow.type", ""},
        {6, "caption.panel.shadow", ""},
        {6, "caption.panel.type", "rectangular panel"},
        {6, "caption.panel.border.type", "solid"},
        {6, "caption.panel.border.width", "0.200000"},
        {6, "caption.panel.edge.type", ""},
        {2, "rectangular preview", "no"},
        {6, "rectangular preview", "yes"},
        {1, "rectangular preview", ""},
        {20, "rectangular preview", ""},
        {2, "type", "polygon"},
        {6, "based on", "none"},
        {6, "preview scale", "10000"},
        {6, "caption", ""},
        {6, "unknown", ""},
        {6, "other.type", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(man->defProp(c.obType, c.key), c.value) << c.obType << " " << c.key;

    // The defaults that come from the manager follow it.
    man->defLineWidth = 0.35;
    man->defaultColour = 255;
    EXPECT_EQ(man->defProp(6, "line.width"), "0.350000");
    EXPECT_EQ(man->defProp(6, "fill.colour"), "255");

    // A key alone is a polygon style's.
    EXPECT_EQ(man->defProp("text.offset y"), "0");
    EXPECT_EQ(man->defPropI("priority"), 0);
    EXPECT_EQ(man->defPropI("fill.opacity"), 60);
    EXPECT_EQ(man->defPropI("fill.colour"), 255);
    EXPECT_DOUBLE_EQ(man->defPropD("line.width"), 0.35);
    EXPECT_DOUBLE_EQ(man->defPropD("fill.dot size"), 0.3);
    // The numeric forms convert the default text, so a word such as "Arial" or a missing default
    // yields 0 and can't be told apart from a real 0.
    EXPECT_EQ(man->defPropI("text.font"), 0);
    EXPECT_EQ(man->defPropD("nothing"), 0.0);
}

TEST_F(TstyleManObject, BasedOnLinesAndDefinitionLayers) {
    // Lines of the base style go before the built-in defaults. A key they don't hold, like
    // "text.offset y" below, still falls through to the default for the object type, and a null
    // list acts as no base at all.
    plat::TStringList basedOn;
    basedOn.add("Line.Width=0.7");
    basedOn.add("fill.colour=red");
    EXPECT_EQ(man->defProp(6, "line.width", &basedOn), "0.7"); // the key matches in any case
    EXPECT_EQ(man->defProp(6, "fill.colour", &basedOn), "red");
    EXPECT_EQ(man->defProp(1, "text.offset y", &basedOn), "-8");
    EXPECT_EQ(man->defProp(6, "line.width", nullptr), "0.200000");

    // The first layer that holds the key wins: modifiers, then the style's own lines, then those
    // it is based on. So "fill.colour" is blue, not green, "fill.opacity" is 30, not 20, and
    // "line.width" is found only in the last layer.
    r_style::Tstyledef def;
    def.modifiers.add("fill.colour=blue");
    def.thisdef.add("fill.colour=green");
    def.thisdef.add("fill.opacity=30");
    def.basedondef.add("fill.opacity=20");
    def.basedondef.add("line.width=0.5=x"); // the value is all after the first "="
    EXPECT_EQ(man->getProperty(def, "fill.colour"), "blue");
    EXPECT_EQ(man->getProperty(def, "fill.opacity"), "30");
    EXPECT_EQ(man->getProperty(def, "line.width"), "0.5=x");
    // Not in any layer: the polygon default, whatever kind of style this is.
    def.thisdef.add("type=point");
    EXPECT_EQ(man->getProperty(def, "text.offset y"), "0");
    EXPECT_EQ(man->getProperty(def, "rectangular preview"), "yes");
}

} // namespace
} // namespace qv::test::TstyleMan_test
