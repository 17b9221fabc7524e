// The legacy text renderer, both generations, on white sheets. Text is antialiased: positions
// are compared within 1 pixel, and "ink" is any pixel that is not white.

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/LegacyStyleFixture.h"
#include "styles/legacy/TtextDraw.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test {
namespace legacy_text_draw {

using r_style::TtextDraw;

constexpr int32_t kWhite = 0xFFFFFF;

// The limit of 160 applies to the three channels separately, so faint antialiased fringes do not
// count: 0x808080 is dark, 0xC0C0C0 is not. A pure red 0x0000FF is not dark either, since its low
// byte is 255, which keeps red frames out of bandInk.
bool dark(int32_t c) {
    return (c & 0xFF) < 160 && ((c >> 8) & 0xFF) < 160 && ((c >> 16) & 0xFF) < 160;
}

// The ink box of the rows top..bottom.
TRect bandInk(const plat::gfx::Bitmap& bm, int32_t top, int32_t bottom) {
    // Starts inside out, so that the first dark pixel sets all four sides. The right and bottom
    // sides lie one past the last dark pixel. A band without dark pixels returns this inverted
    // box, with its right side left of its left side.
    TRect r{bm.width(), bottom, 0, top};
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (dark(bm.pixel(x, y)))
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                     std::max(r.bottom, y + 1)};
    return r;
}

// The sides are checked one by one without stopping, so a failure reports each side that is off
// together with the name of the case.
void expectNear(const TRect& a, const TRect& b, int32_t within, const std::string& what) {
    EXPECT_LE(std::abs(a.left - b.left), within) << what << " left " << a.left << " " << b.left;
    EXPECT_LE(std::abs(a.top - b.top), within) << what << " top " << a.top << " " << b.top;
    EXPECT_LE(std::abs(a.right - b.right), within)
        << what << " right " << a.right << " " << b.right;
    EXPECT_LE(std::abs(a.bottom - b.bottom), within)
        << what << " bottom " << a.bottom << " " << b.bottom;
}

// A view showing one metre a pixel, the world origin at the middle of a 300 x 250 sheet.
struct MetreView {
    Tview view;
    // At 1:4000 a millimetre of the sheet is 4 metres of ground, and it is also 4 pixels, which
    // gives one metre a pixel. The view keeps a pointer to the canvas, so the sheet has to outlive
    // it: declare the sheet first.
    explicit MetreView(plat::gfx::Canvas& cv) {
        view.setppmm(4);
        view.setscale(4000);
        view.box = {0, 0, 300, 250};
        view.canvas = &cv;
    }
};

// One renderer serves a whole test, so settings such as effect, opacity or list stay on it from
// one Draw to the next unless the test or the drawing itself changes them.
class LegacyTextDraw : public LegacyStyleFixture {
protected:
    // The renderer is constructed with the fixture, before the base SetUp has made the services
    // object and the style manager. It is cleared only once both exist.
    void SetUp() override {
        LegacyStyleFixture::SetUp();
        td.clear();
    }
    TtextDraw td;
};

// The extent the renderer reports is held against the ink found on the sheet, for the forms of
// drawing that change a text's outline box in different ways.
TEST_F(LegacyTextDraw, ExtentHoldsTheInkWithinAPixel) {
    struct Case {
        const char* name;
        Tpoints a;
        int32_t hjustify = 0;
        double rotation = 0;
        int32_t effect = 0;
        bool outline = false;
        bool lines = false;
    };
    // One point anchors a text, while two give the stretched and curved forms a start and an end.
    // The curved case also needs hjustify 1000 and the world line passed to Draw.
    const std::vector<Case> cases{
        {.name = "straight", .a = {{150, 120}}},
        {.name = "rotated", .a = {{150, 120}}, .rotation = 0.5},
        {.name = "multi-line", .a = {{150, 120}}, .lines = true},
        {.name = "hard halo", .a = {{150, 120}}, .effect = 6},
        {.name = "soft halo", .a = {{150, 120}}, .effect = 3},
        {.name = "outline", .a = {{150, 120}}, .outline = true},
        {.name = "stretched", .a = {{60, 100}, {240, 160}}},
        {.name = "curved", .a = {{50, 125}, {250, 125}}, .hjustify = 1000},
    };
    for (const Case& c : cases) {
        WhiteSheet s(300, 250);
        MetreView mv(s.cv);
        // With x = 0 at screen x 150 and one metre a pixel, these ends fall on x 50 and 250 at y
        // 125, the same points the curved case passes in screen coordinates.
        const Txyvalues world{{-100, 0}, {100, 0}};
        plat::TStringList block;
        block.add("First");
        block.add("Second line");
        td.list = c.lines ? &block : nullptr;
        td.effect = c.effect;
        td.outline = c.outline;
        td.outlinecolour = 0x0000FF;
        td.Draw(&s.cv, c.a, 24, c.hjustify, 0, c.rotation, "Hagrid", &mv.view, nullptr, 0, &world,
                false);
        expectNear(td.fextent, s.ink(), 1, c.name);
        // The renderer holds only a pointer, and the block ends with this pass of the loop, so the
        // pointer must not stay behind.
        td.list = nullptr;
    }
}

// Capitals have no descenders, so the bottom of the ink is the baseline. With 0 the text is
// centred on the anchor, rows 90 to 110. With 100 the baseline lies on the anchor, and with 500
// the capitals hang from it, rows 100 to 120. The values 50 and 950 act as 0 does.
TEST_F(LegacyTextDraw, VerticalJustification) {
    struct Case {
        int32_t vjustify;
        int32_t baseline; // below the anchor at 100
    };
    // Capitals 20 pixels high sit on the baseline.
    for (const Case c : {Case{0, 10}, Case{100, 0}, Case{500, 20}, Case{300, 40}, Case{700, 60},
                         Case{50, 10}, Case{950, 10}}) {
        WhiteSheet s(200, 250);
        td.Draw(&s.cv, Tpoints{{50, 100}}, 20, 1, c.vjustify, 0, "HH", nullptr, nullptr, 0, nullptr,
                false);
        EXPECT_NEAR(s.ink().bottom, 100 + c.baseline, 1) << c.vjustify;
        EXPECT_NEAR(s.ink().height(), 20, 1) << c.vjustify;
    }
}

// The baselines are 28 pixels apart, 1.4 times the text height. The capitals fill rows 76 to 96
// and 104 to 124, so the block from 76 to 124 has its middle on the anchor.
TEST_F(LegacyTextDraw, LinesOfABlock) {
    // Two lines of 20 pixels, centred on y = 100: baselines at 96 and 124.
    struct Case {
        const char* name;
        int32_t multiLineJustify;
        int32_t hjustify;
    };
    for (const Case c : {Case{"left at the anchor", 0, 1}, Case{"left in a centred block", 1, 0},
                         Case{"right in a centred block", 2, 0}}) {
        WhiteSheet s(300, 200);
        plat::TStringList block;
        block.add("HHHHHH");
        block.add("HH");
        td.list = &block;
        td.multiLineJustify = c.multiLineJustify;
        td.Draw(&s.cv, Tpoints{{150, 100}}, 20, c.hjustify, 0, 0, "", nullptr, nullptr, 0, nullptr,
                false);
        td.list = nullptr;
        // Row 99 lies in the gap between the lines, which ends the first at 96 and starts the
        // second at 104, so each band holds one line only.
        const TRect first = bandInk(s.bm, 60, 99);
        const TRect second = bandInk(s.bm, 99, 140);
        EXPECT_NEAR(first.bottom, 96, 1) << c.name;
        EXPECT_NEAR(second.bottom, 124, 1) << c.name;
        const int32_t w = first.width();
        // The first line is the longer one and sets the width of the block. A centred block
        // therefore starts half that width left of 150, and the short line shows which edge the
        // lines share.
        switch (c.multiLineJustify) {
        case 0:
            EXPECT_NEAR(first.left, 150, 2) << c.name;
            EXPECT_NEAR(second.left, 150, 2) << c.name;
            break;
        case 1:
            EXPECT_NEAR(first.left, 150 - w / 2, 2) << c.name;
            EXPECT_NEAR(second.left, first.left, 1) << c.name;
            break;
        default:
            EXPECT_NEAR(first.left, 150 - w / 2, 2) << c.name;
            EXPECT_NEAR(second.right, first.right, 1) << c.name;
            break;
        }
    }
}

// What counts is the height after the percentage: 6 at 50 is 3 and becomes a line, 8 at 50 is 4
// and is still drawn as text. A percentage of 0 also gives the line, not an empty sheet.
TEST_F(LegacyTextDraw, TextsOfThreePixelsOrLessAreAMiniLine) {
    struct Case {
        int32_t textHeight;
        int32_t percent;
        bool asText;
    };
    for (const Case c : {Case{3, 100, false}, Case{4, 100, true}, Case{6, 50, false},
                         Case{8, 50, true}, Case{20, 0, false}}) {
        td.percentsize = c.percent;
        WhiteSheet s(200, 100);
        const bool result = td.Draw(&s.cv, Tpoints{{100, 50}}, c.textHeight, 0, 0, 0, "A long text",
                                    nullptr, nullptr, 0, nullptr, false);
        // Draw returns false when it has put the line in place of the text, and that line is
        // exactly one pixel high.
        EXPECT_EQ(result, c.asText) << c.textHeight << " at " << c.percent;
        EXPECT_EQ(s.ink().height() == 1, !c.asText) << c.textHeight << " at " << c.percent;
        EXPECT_FALSE(s.ink().isEmpty());
    }
}

TEST_F(LegacyTextDraw, BlendingChangesNothingOutsideItsBox) {
    struct Case {
        int32_t opacity;
        int32_t effect;
        bool withBox;
    };
    // Opacity has no effect on other texts, so without this the cases that rely on it alone would
    // not blend.
    td.isTextObject = true;
    const TRect pbox{120, 70, 170, 140};
    for (const Case c : {Case{50, 0, false}, Case{50, 0, true}, Case{100, 1, false},
                         Case{50, 3, true}, Case{40, 6, false}, Case{100, 5, true}}) {
        WhiteSheet s(300, 200);
        // Stripes, so that a blend in the wrong place shows.
        for (int32_t x = 0; x < 300; x += 6) {
            // The colour changes with x, so a piece of background put back a few stripes away
            // would not match: x = 0 gives 0x30A0F0 and x = 6 gives 0x36B2EE.
            s.cv.brush().setColor(0x30A0F0 ^ (x * 0x010305));
            s.cv.fillRect({x, 0, x + 3, 200});
        }
        // Taken after the stripes and before the text, so that only what Draw does counts as a
        // change.
        const plat::gfx::Bitmap before = s.bm;
        td.opacity = c.opacity;
        td.effect = c.effect;
        td.colour = 0x202020;
        td.Draw(&s.cv, Tpoints{{150, 100}}, 40, 0, 0, 0, "Blend", nullptr,
                c.withBox ? &pbox : nullptr, 0, nullptr, false);
        int32_t outside = 0;
        int32_t inside = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 300; ++x) {
                // The box that Draw leaves in t is half open: its right column and bottom row
                // already count as outside, where not one pixel may change.
                const bool in =
                    x >= td.t.left && x < td.t.right && y >= td.t.top && y < td.t.bottom;
                const bool changed = s.bm.pixel(x, y) != before.pixel(x, y);
                (in ? inside : outside) += changed;
            }
        EXPECT_EQ(outside, 0) << c.opacity << "/" << c.effect << "/" << c.withBox;
        EXPECT_GT(inside, 0) << c.opacity << "/" << c.effect << "/" << c.withBox;
        if (c.withBox) {
            // The box is the clip box, grown for a halo by half the font's size (under 40).
            const int32_t grow = c.effect != 0 ? 40 : 0;
            // For a halo the box may reach from (80, 30) to (210, 180). Without one it must stay
            // within the clip box, from (120, 70) to (170, 140).
            EXPECT_GE(td.t.left, pbox.left - grow);
            EXPECT_LE(td.t.right, pbox.right + grow);
            EXPECT_GE(td.t.top, pbox.top - grow);
            EXPECT_LE(td.t.bottom, pbox.bottom + grow);
        }
    }
}

TEST_F(LegacyTextDraw, SelectedTextIsYellowWithABlackOutlineOnce) {
    td.selected = true;
    WhiteSheet s(300, 120);
    td.Draw(&s.cv, Tpoints{{150, 60}}, 48, 0, 0, 0, "MW", nullptr, nullptr, 0, nullptr, false);
    // Only exact colours are counted, which leaves out the blended edges. Letters 48 pixels high
    // have strokes broad enough to hold plenty of both.
    EXPECT_GT(countPixels(s.bm, 0x00FFFF), 50);
    EXPECT_GT(countPixels(s.bm, 0x000000), 50);
    // The outline belongs to the selected drawing alone. If it stayed set, the next text drawn
    // with the same renderer would be outlined too.
    EXPECT_FALSE(td.outline);
    EXPECT_EQ(td.outlinePixelwidth, 0);
}

TEST_F(LegacyTextDraw, OnlyBlendingMakesTheBackgroundCopy) {
    WhiteSheet s(200, 100);
    td.Draw(&s.cv, 100, 50, 30, "Plain", nullptr);
    EXPECT_EQ(td.temp, nullptr);
    // Opacity counts only for text objects.
    td.opacity = 50;
    td.Draw(&s.cv, 100, 50, 30, "Plain", nullptr);
    EXPECT_EQ(td.temp, nullptr);
    td.isTextObject = true;
    td.opacity = 50;
    td.Draw(&s.cv, 100, 50, 30, "Plain", nullptr);
    ASSERT_NE(td.temp, nullptr);
}

TEST_F(LegacyTextDraw, CurvedTextSharesOutTheLineAndLeavesSpacesEmpty) {
    WhiteSheet s(300, 250);
    MetreView mv(s.cv);
    // 200 metres from screen x 50 to 250 at y 125.
    const Txyvalues world{{-100, 0}, {100, 0}};
    td.Draw(&s.cv, Tpoints{{50, 125}, {250, 125}}, 24, 1000, 0, 0, "H H", &mv.view, nullptr, 0,
            &world, false);
    // The curved drawing leaves its font on the canvas: the letters' advance is measured there.
    const int32_t c = s.cv.textWidth("H");
    const TRect all = s.ink();
    // The ink as a whole is centred on the line, which also shows that the letters are shared out
    // evenly from both ends.
    EXPECT_NEAR((all.left + all.right) / 2.0, 150, 1);
    // First H centred c/2 from the start, the last c/2 from the end, the space on the middle.
    TRect h1{300, 250, 0, 0};
    TRect h2{300, 250, 0, 0};
    for (int32_t y = 0; y < 250; ++y)
        for (int32_t x = 0; x < 300; ++x)
            if (s.bm.pixel(x, y) != kWhite) {
                // The middle of the line, x = 150, falls in the space, so it parts the two letters
                // cleanly.
                TRect& h = x < 150 ? h1 : h2;
                h = {std::min(h.left, x), std::min(h.top, y), std::max(h.right, x + 1),
                     std::max(h.bottom, y + 1)};
            }
    EXPECT_NEAR((h1.left + h1.right) / 2.0, 50 + c / 2.0, 1);
    EXPECT_NEAR((h2.left + h2.right) / 2.0, 250 - c / 2.0, 1);
    EXPECT_NEAR((h1.top + h1.bottom) / 2.0, 125, 1);
    // Row 125 runs through the middle of the letters, so a stem drawn anywhere near the place of
    // the space would be hit here.
    for (int32_t x = 150 - c; x < 150 + c; ++x)
        EXPECT_EQ(s.bm.pixel(x, 125), kWhite) << x;
    expectNear(td.fextent, TRect::unite(h1, h2), 1, "curved");
}

TEST_F(LegacyTextDraw, LetterSpacingEndsWithItsText) {
    WhiteSheet fresh(300, 100);
    // Drawn without spacing on its own sheet, this gives the box that the last text of the test
    // must match exactly.
    td.Draw(&fresh.cv, Tpoints{{20, 50}}, 20, 1, 0, 0, "Spaced", nullptr, nullptr, 0, nullptr,
            false);
    const TRect plain = fresh.ink();
    WhiteSheet s(300, 100);
    td.Draw(&s.cv, Tpoints{{20, 50}}, 20, 1, 0, 0, "Spaced", nullptr, nullptr, 50, nullptr, false);
    EXPECT_GT(s.ink().width(), plain.width() + 20);
    // The extra spacing is a state of the device context, not of the text, so Draw has to set it
    // back to 0 or later texts on this canvas would be spread as well.
    EXPECT_EQ(s.dc.textCharacterExtra(), 0);
    // The next text on the same canvas looks as it does on a fresh one.
    s.bm.fillBytes(0xFF);
    td.Draw(&s.cv, Tpoints{{20, 50}}, 20, 1, 0, 0, "Spaced", nullptr, nullptr, 0, nullptr, false);
    EXPECT_EQ(s.ink(), plain);
}

TEST_F(LegacyTextDraw, CurvedTextOnALineWithoutLengthIsDrawnAtItsFirstPoint) {
    WhiteSheet s(300, 250);
    MetreView mv(s.cv);
    const Txyvalues world{{0, 0}, {0, 0}};
    // Both ends are the same point, so there is no length to share out and no direction to follow.
    // Despite hjustify 1000 the text comes out whole, with its left edge at x 150.
    td.Draw(&s.cv, Tpoints{{150, 125}, {150, 125}}, 24, 1000, 0, 0, "Point", &mv.view, nullptr, 0,
            &world, false);
    const TRect ink = s.ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left, 150, 2);
    expectNear(td.fextent, ink, 1, "plain");
}

// A text 20000 pixels high would need an enormous background copy if the copy took the size of the
// text. It is held to the 200 by 150 pixels of the canvas.
TEST_F(LegacyTextDraw, GroundSizedTextBlendsNoMoreThanTheCanvas) {
    td.isTextObject = true;
    td.opacity = 50;
    WhiteSheet s(200, 150);
    td.Draw(&s.cv, Tpoints{{100, 75}}, 20000, 0, 0, 0, "Huge", nullptr, nullptr, 0, nullptr, false);
    ASSERT_NE(td.temp, nullptr);
    EXPECT_LE(td.temp->width(), 200);
    EXPECT_LE(td.temp->height(), 150);
}

// ---- the earlier generation

TEST_F(LegacyTextDraw, EarlierDrawingFramesItsPasses) {
    constexpr int32_t red = 0x0000FF;
    constexpr int32_t yellow = 0x00FFFF;
    WhiteSheet opaque(300, 150);
    // An opaque text has a red frame along its extent and no yellow one, as there is no blended
    // box to mark.
    td.Draw_old(&opaque.cv, Tpoints{{150, 75}}, 30, 0, 0, 0, "Frame", nullptr, nullptr, 0, nullptr,
                false);
    const TRect e = td.fextent;
    EXPECT_EQ(opaque.bm.pixel(e.left, (e.top + e.bottom) / 2), red);
    EXPECT_EQ(countPixels(opaque.bm, yellow), 0);
    // The band leaves out the top and bottom rows of the frame, and red is not dark, so what is
    // found here is the text itself.
    EXPECT_GT(bandInk(opaque.bm, e.top + 1, e.bottom - 1).width(), 0);

    td.isTextObject = true;
    td.opacity = 50;
    const TRect pbox{100, 40, 200, 110};
    WhiteSheet half(300, 150);
    td.Draw_old(&half.cv, Tpoints{{150, 75}}, 30, 0, 0, 0, "Frame", nullptr, &pbox, 0, nullptr,
                false);
    EXPECT_EQ(half.bm.pixel(td.t.left, (td.t.top + td.t.bottom) / 2), yellow);
    // The red is exact although the text is at half opacity. Mixed half and half with white it
    // would be near 0x8080FF.
    EXPECT_EQ(half.bm.pixel(td.fextent.left, (td.fextent.top + td.fextent.bottom) / 2), red);
}

// The lines are 20 pixels apart here, not 28, and the first line is centred on the anchor instead
// of the whole block: rows 90 to 110, then 110 to 130.
TEST_F(LegacyTextDraw, EarlierDrawingSpacesLinesByTheTextHeight) {
    WhiteSheet s(300, 200);
    plat::TStringList block;
    block.add("HHH");
    block.add("HH");
    td.list = &block;
    td.Draw_old(&s.cv, Tpoints{{100, 100}}, 20, 1, 0, 0, "", nullptr, nullptr, 0, nullptr, false);
    td.list = nullptr;
    EXPECT_NEAR(bandInk(s.bm, 85, 111).bottom, 110, 1);
    EXPECT_NEAR(bandInk(s.bm, 111, 131).bottom, 130, 1);
}

TEST_F(LegacyTextDraw, EarlierDrawingTurnsItsExtentAboutTheAnchor) {
    WhiteSheet s(300, 300);
    td.Draw_old(&s.cv, Tpoints{{100, 100}}, 20, 1, 0, 0, "HH", nullptr, nullptr, 0, nullptr, false);
    // The width of the level text is kept because it becomes the height of the extent after a
    // quarter turn.
    const int32_t w = td.strWidth;
    WhiteSheet turned(300, 300);
    // On a screen with y downwards, a quarter turn clockwise takes (x, y) to (-y, x). The corner
    // (0, -10) goes to (10, 0) and (w, 10) to (-10, w), which gives 90 to 110 across and 100 to
    // 100 + w down.
    td.Draw_old(&turned.cv, Tpoints{{100, 100}}, 20, 1, 0, std::numbers::pi / 2, "HH", nullptr,
                nullptr, 0, nullptr, false);
    // The block from (0, -10) to (w, 10) turned a quarter clockwise about (100, 100).
    EXPECT_EQ(td.fextent, (TRect{90, 100, 110, 100 + w}));
}

TEST_F(LegacyTextDraw, HaloSteps) {
    struct Case {
        int32_t count;
        int32_t current;
        int32_t earlier;
    };
    // The step falls as the count rises, in both generations. The second argument chooses the
    // earlier one, whose steps are larger for the same count.
    for (const Case c : {Case{3, 10, 40}, Case{4, 9, 38}, Case{9, 5, 27}, Case{10, 4, 25}})
        EXPECT_EQ(TtextDraw::haloStep(c.count, false), c.current) << c.count;
    for (const Case c : {Case{3, 10, 40}, Case{4, 9, 38}, Case{9, 5, 27}, Case{10, 4, 25}})
        EXPECT_EQ(TtextDraw::haloStep(c.count, true), c.earlier) << c.count;
    // The count grows more slowly than its argument: half of 6, a third of 21, a quarter of 40.
    EXPECT_EQ(TtextDraw::haloCount(6), 3);
    EXPECT_EQ(TtextDraw::haloCount(21), 7);
    EXPECT_EQ(TtextDraw::haloCount(40), 10);
}

// The sheet of legacy line and text styles, drawn by its tool, against its golden picture; the
// picture drawn is kept under the build's test output for a person to look at. Lines are
// aliased, so only text edges may differ: by at most 48 in a channel on at most 0.5 % of the
// pixels.
TEST_F(LegacyTextDraw, SheetOfStylesMatchesItsGoldenPicture) {
    const std::string out = home->path() + "sheet.png";
    // Both paths stand in single quotes, so that a space in either does not split it into two
    // arguments for the shell.
    const std::string cmd =
        std::string("'") + qv::test::buildFile(QV_LEGACY_SHEET) + "' '" + out + "'";
    // If the tool fails there is no picture to compare, so the test stops here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    plat::gfx::Bitmap sheet;
    ASSERT_TRUE(plat::gfx::loadImage(out, sheet));
    // A 200th of the pixels is the 0.5 %: a sheet of 1000 by 800 would allow 4000. The product is
    // taken in 64 bits, so a large sheet cannot overflow it.
    expectGolden(sheet, "legacy_style_sheet_golden.png", 48,
                 static_cast<int64_t>(sheet.width()) * sheet.height() / 200);
}

} // namespace legacy_text_draw
} // namespace qv::test
