/*
 * Draws with the TosDraw helpers on small surfaces and checks pixels, returned rectangles and the
 * state left in the canvas. Much of the checking turns a row or column of pixels into text through
 * a legend of colours, so the expected pattern can be read in the source. Static helpers are
 * called on the class, while those that keep a work bitmap, such as GraphicToBox and Ellipse, need
 * a TosDraw object. Later tests drive the redraw throttle with a virtual clock and follow the
 * global os and osDraw from creation to release.
 */
#include "bitmap/TosDraw.h"

#include "bitmap/DrawTestSupport.h"
#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/r_ColourBase.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TosDraw_test {
namespace {

using namespace plat::gfx;

// Legend for rowText and columnText, which write one character per pixel: '.' for white and '#'
// for black.
const std::map<TColor, char> bw{{0xFFFFFF, '.'}, {0x000000, '#'}};

using TosDrawTest = DrawFixture;

// ---- colours

TEST(TosDrawColours, TheServicesFadeOvershootsWhereTheToolkitFadeStopsAt100) {
    // 100 + (200 - 100) x 1.5 = 250, while the toolkit form stops at the second value, 200. At 50
    // per cent both give 150.
    EXPECT_EQ(r_colour::fadeByte(100, 200, 150), 250);
    EXPECT_EQ(r_ColourBase::fadeByte(100, 200, 150), 200);
    EXPECT_EQ(r_colour::fadeByte(100, 200, 50), r_ColourBase::fadeByte(100, 200, 50));
}

TEST(TosDrawColours, SmoothenColourWeighsFourPixelsAndWrapsOrClampsAtEdges) {
    Bitmap bm(2, 1, PixelFormat::Bgr24);
    bm.setPixel(0, 0, 0x000000);
    bm.setPixel(1, 0, 0xFFFFFF);
    // Half way between black and white: round(255 x 0.5) = 128 (127.5 to even).
    EXPECT_EQ(TosDraw::SmoothenColour(&bm, 0.5, 0, false), rgb(128, 128, 128));
    EXPECT_EQ(TosDraw::SmoothenColour(&bm, 0, 0, false), 0x000000);
    // Half a pixel beyond the last column: clamped it reads white twice, wrapped it reads the
    // black first column.
    EXPECT_EQ(TosDraw::SmoothenColour(&bm, 1.5, 0, false), 0xFFFFFF);
    EXPECT_EQ(TosDraw::SmoothenColour(&bm, 1.5, 0, true), rgb(128, 128, 128));
    // The valid range runs from 0 up to but not including the width of 2. Clamping -0.1 would find
    // the black column 0, so white shows that a position out of range gets a fixed answer instead.
    for (const double x : {-0.1, 2.0})
        EXPECT_EQ(TosDraw::SmoothenColour(&bm, x, 0, false), 0xFFFFFF) << x;
    EXPECT_EQ(TosDraw::SmoothenColour(&bm, 0, 1, false), 0xFFFFFF);
    EXPECT_EQ(TosDraw::SmoothenColour(nullptr, 0, 0, false), 0xFFFFFF);
}

TEST(TosDrawColours, SetPixel24BlendsIntoTheBottomUpBlock) {
    Bitmap bm(3, 2, PixelFormat::Bgr24);
    bm.fillBytes(0);
    // Row 0 is the top row, stored last.
    TosDraw::setPixel24(bm.bits(), bm.stride(), 3, 2, 2, 0, 255, 100, 0, 50);
    EXPECT_EQ(bm.pixel(2, 0), rgb(128, 50, 0));
    TosDraw::setPixel24(bm, 0, 1, 255, 255, 255, 100);
    EXPECT_EQ(bm.pixel(0, 1), 0xFFFFFF);
    TosDraw::setPixel24(bm, 1, 1, 1, 2, 3);
    EXPECT_EQ(bm.pixel(1, 1), rgb(1, 2, 3));
    // Outside: ignored.
    const Bitmap before = bm;
    // 3 equals the width, -1 lies above the first row and 2 equals the height; unchecked, they
    // would address bytes that belong to no such pixel.
    TosDraw::setPixel24(bm.bits(), bm.stride(), 3, 2, 3, 0, 9, 9, 9, 100);
    TosDraw::setPixel24(bm.bits(), bm.stride(), 3, 2, 0, -1, 9, 9, 9, 100);
    TosDraw::setPixel24(bm, 0, 2, 9, 9, 9);
    EXPECT_EQ(differing(bm, before), 0);
}

// ---- pens

TEST_F(TosDrawTest, PenFactoriesDrawTheirPatterns) {
    // The patterns follow from the lengths passed in: dashDotPen(0, 2, 6, 2, 3) gives 6 on, 3 off,
    // 2 on, 3 off, so its period is 14 and the second dash ends at column 19. The text runs to
    // column 23 so that ink past the end of the line would show.
    struct Row {
        const char* name;
        Pen pen;
        const char* row5; // columns 0 to 23 of the line (0, 5) to (20, 5)
    } rows[] = {
        {"dotted", TosDraw::dottedpen(0), "#.#.#.#.#.#.#.#.#.#....."},
        {"solid", TosDraw::solidpen(0), "####################...."},
        {"square dots", TosDraw::dottedpen(0, 2, 3), "##...##...##...##......."},
        {"sparse dots", TosDraw::dottedpensparse(0, 3), "#...#...#...#...#......."},
        {"dashes", TosDraw::dashpen(0, 2, 6, 4), "######....######........"},
        {"dash dot", TosDraw::dashDotPen(0, 2, 6, 2, 3), "######...##...######...."},
        {"square ends", TosDraw::solidpenSquare(0, 4), "####################...."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        surface.fill(0xFFFFFF);
        DC& dc = surface.dc();
        dc.selectPen(r.pen);
        dc.moveTo(0, 5);
        // lineTo leaves the end point (20, 5) out, so the ink stops at column 19 at the latest.
        dc.lineTo(20, 5);
        EXPECT_EQ(rowText(bm(), 5, bw, 0, 24), r.row5);
    }
    // The wide solid pen has round ends that reach past the end point.
    surface.fill(0xFFFFFF);
    surface.dc().selectPen(TosDraw::solidpen(0, 4));
    surface.dc().moveTo(0, 5);
    surface.dc().lineTo(20, 5);
    // Columns 18 to 21 are black: the cap adds two pixels, half the width of 4, past column 19.
    EXPECT_EQ(rowText(bm(), 5, bw, 18, 24), "####..");
    EXPECT_EQ(rowText(bm(), 3, bw, 4, 6), "##");
}

// ---- marks

TEST_F(TosDrawTest, CloseCrossAndTickAtTheRightEndOfTheBox) {
    TcanvasBitmap strip(100, 20);
    strip.fill(0xFFFFFF);
    Canvas& cv = strip.canvas();
    cv.font().setColor(rgb(200, 0, 0));
    TRect hit;
    // The hit box is 12 x 12, ends 4 pixels before the right edge and is centred in the height of
    // 20. The cross takes the font's colour, and the pen keeps that colour and width 1 afterwards.
    TosDraw::drawCloseCross(cv, TRect{0, 0, 100, 20}, hit);
    EXPECT_EQ(hit, (TRect{84, 4, 96, 16}));
    EXPECT_EQ(strip.bitmap().pixel(90, 10), rgb(200, 0, 0));
    EXPECT_EQ(strip.bitmap().pixel(86, 6), rgb(200, 0, 0));
    EXPECT_EQ(strip.bitmap().pixel(90, 6), 0xFFFFFF);
    EXPECT_EQ(cv.pen().width(), 1);
    EXPECT_EQ(cv.pen().color(), rgb(200, 0, 0));

    TosDraw::tick(cv, TRect{0, 0, 60, 20}, hit);
    // The tick's box has the same height and right margin as the cross but is 8 wide.
    EXPECT_EQ(hit, (TRect{48, 4, 56, 16}));

    TosDraw::drawCloseCross(cv, TRect{0, 0, 100, 20}, 2, hit);
    // The extra 2 pulls the box in by 2 on each side, from {84, 4, 96, 16} to {86, 6, 94, 14}.
    EXPECT_EQ(hit, (TRect{86, 6, 94, 14}));
}

TEST_F(TosDrawTest, DotBoxOutlinesEveryOtherPixelAndPutsThePenBack) {
    Canvas& cv = surface.canvas();
    cv.pen().setColor(rgb(0, 0, 255));
    cv.pen().setWidth(3);
    const Pen before = cv.pen().handle();
    TosDraw::dotBox(cv, 0x000000, TRect{2, 2, 12, 8});
    const std::string top = rowText(bm(), 2, bw, 2, 12);
    // The first dot may fall on the corner or one pixel after it, so both phases are accepted.
    EXPECT_TRUE(top == "#.#.#.#.#." || top == ".#.#.#.#.#") << top;
    EXPECT_EQ(rowText(bm(), 5, bw, 3, 11), "........"); // not filled
    EXPECT_EQ(surface.dc().pen(), before);
    EXPECT_EQ(cv.brush().style(), TBrushStyle::bsSolid);
}

TEST_F(TosDrawTest, AnchorOfPlainLines) {
    TosDraw::anchor(surface.canvas(), 20, 12);
    // The shaft covers rows 4 to 21, which is 8 rows above and 9 below the given y of 12.
    EXPECT_EQ(columnText(bm(), 20, bw).substr(4, 20), "##################..");
    EXPECT_EQ(rowText(bm(), 8, bw, 13, 28), ".############..");
    EXPECT_EQ(rowText(bm(), 4, bw, 18, 24), ".###..");
}

TEST_F(TosDrawTest, ArrowsAreDrawnAndHitFromSixteenPixelsLeftOfTheRightEdge) {
    TcanvasBitmap strip(100, 20);
    strip.fill(0xFFFFFF);
    Canvas& cv = strip.canvas();
    cv.font().setName("Tahoma");
    TRect hit;
    TosDraw::drawRightArrow(cv, TRect{0, 0, 100, 20}, true, hit);
    EXPECT_EQ(hit, (TRect{84, 0, 100, 20}));
    EXPECT_EQ(cv.font().name(), "Tahoma");
    EXPECT_EQ(strip.dc().textAlign(), static_cast<uint32_t>(TA_LEFT | TA_TOP));
    int32_t ink = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 84; x < 100; ++x)
            ink += strip.bitmap().pixel(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 4);
    strip.fill(0xFFFFFF);
    TosDraw::drawDownArrow(cv, TRect{0, 0, 100, 20}, false, hit);
    EXPECT_EQ(hit.left, 84);
}

// ---- hatches and fills

TEST_F(TosDrawTest, HatchLinesAreAnchoredToMultiplesOfTheGap) {
    Canvas& cv = surface.canvas();
    // Code 5 draws vertical lines. The first multiple of 10 from 15 on is 20, so the lines stand
    // at 20 and 30, not at 15 or 25.
    TosDraw::drawHatch(cv, TRect{15, 0, 40, 10}, 5, 10);
    EXPECT_EQ(rowText(bm(), 4, bw), std::string(20, '.') + "#.........#.........");
    EXPECT_EQ(columnText(bm(), 20, bw).substr(8, 4), "##..");

    // Left of the origin the lines keep to the multiples: logical -15 .. 5 (device 5 .. 25)
    // gets its lines at -10 and 0.
    surface.fill(0xFFFFFF);
    surface.dc().setWindowOrg(-20, 0);
    TosDraw::drawHatch(cv, TRect{-15, 0, 5, 10}, 5, 10);
    surface.dc().setWindowOrg(0, 0);
    EXPECT_EQ(rowText(bm(), 4, bw, 0, 30), "..........#.........#.........");

    // Horizontal lines from multiples of the gap below the top.
    surface.fill(0xFFFFFF);
    // With a top of 3 and a gap of 8 the lines fall on rows 8, 16 and 24, not on 3, 11 and 19.
    TosDraw::drawHatch(cv, TRect{0, 3, 40, 30}, 6, 8);
    EXPECT_EQ(columnText(bm(), 5, bw), "........#.......#.......#.....");
}

TEST_F(TosDrawTest, HatchesOfNeighbouringBoxesLineUp) {
    for (const int32_t code : {2, 3, 4, 7}) {
        SCOPED_TRACE(code);
        TcanvasBitmap whole(40, 30);
        whole.fill(0xFFFFFF);
        TosDraw::drawHatch(whole.canvas(), TRect{0, 0, 40, 30}, code, 7);
        surface.fill(0xFFFFFF);
        // The cut at 17 is no multiple of the gap 7, so lines counted from each box's own edge
        // would not meet those of the whole drawing.
        for (const TRect& part : {TRect{0, 0, 17, 30}, TRect{17, 0, 40, 30}}) {
            DC& dc = surface.dc();
            dc.saveDC();
            // The clip confines each half to its own box; restoreDC(-1) lifts it again before the
            // next half is drawn.
            dc.intersectClipRect(part.left, part.top, part.right, part.bottom);
            TosDraw::drawHatch(surface.canvas(), part, code, 7);
            dc.restoreDC(-1);
        }
        EXPECT_EQ(differing(bm(), whole.bitmap()), 0);
        // Guards against two blank bitmaps comparing equal.
        EXPECT_GT(countColour(bm(), 0x000000), 60);
    }
}

TEST_F(TosDrawTest, HatchWithoutGapOrSizeDrawsNothing) {
    // Each row breaks one condition: a gap above 0, a box with width and height, or a known code.
    // Without a positive gap there are no multiples to place lines on.
    struct Row {
        const char* name;
        TRect box;
        int32_t code;
        int32_t gap;
    } rows[] = {
        {"gap 0", {0, 0, 40, 30}, 7, 0},        {"negative gap", {0, 0, 40, 30}, 4, -3},
        {"no width", {10, 0, 10, 30}, 7, 5},    {"no height", {0, 10, 40, 10}, 2, 5},
        {"unknown code", {0, 0, 40, 30}, 8, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TosDraw::drawHatch(surface.canvas(), r.box, r.code, r.gap);
        EXPECT_EQ(countColour(bm(), 0xFFFFFF), 40 * 30);
    }
}

TEST_F(TosDrawTest, NullFillCrossHatchesOverTheBackground) {
    struct Row {
        const char* name;
        void (*fill)(Canvas&, const TRect&);
        TColor hatch;
        TColor back;
    } rows[] = {
        {"empty area", &TosDraw::NullFill, 0xFFF0E1, 0xFFFAF0},
        {"pale", &TosDraw::PaleFill, 0xF5F5F5, 0xFFFFFF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Black is in neither fill, so a pixel the fill misses is left out of both counts and the
        // sum falls short of 256.
        surface.fill(0x000000);
        r.fill(surface.canvas(), TRect{0, 0, 16, 16});
        const int32_t hatch = countColour(bm(), r.hatch);
        const int32_t back = countColour(bm(), r.back);
        EXPECT_GT(hatch, 0);
        EXPECT_GT(back, hatch);
        EXPECT_EQ(hatch + back, 16 * 16);
        EXPECT_EQ(surface.canvas().brush().style(), TBrushStyle::bsSolid);
    }
}

TEST_F(TosDrawTest, PageHasASoftShadowOfEightSteps) {
    TcanvasBitmap sheet(60, 60);
    TosDraw::drawPage(sheet.canvas(), TRect{0, 0, 60, 60}, TRect{5, 5, 30, 30});
    // A shade part way from 0x786450 to white; the lower the percentage, the darker it is, so
    // shadow steps show up as lower numbers.
    const auto faded = [](double p) { return r_colour::FadeColour(0x786450, 0xFFFFFF, p); };
    // The background is itself hatched, so a pixel may be on a line or in a gap. Accepting both
    // shades spares the test the exact position of the hatch.
    const auto either = [&](int32_t x, int32_t y, double hatch, double back) {
        const TColor c = sheet.bitmap().pixel(x, y);
        return c == faded(hatch) || c == faded(back);
    };
    EXPECT_EQ(sheet.bitmap().pixel(10, 10), 0xFFFFFF);
    EXPECT_EQ(sheet.bitmap().pixel(29, 29), 0xFFFFFF);
    EXPECT_TRUE(either(50, 50, 75, 80)); // background
    EXPECT_TRUE(either(2, 40, 75, 80));
    EXPECT_TRUE(either(44, 25, 70, 76)); // only the first step reaches here
    EXPECT_TRUE(either(31, 25, 56, 62)); // under all eight steps
    EXPECT_TRUE(either(25, 31, 56, 62));
    EXPECT_TRUE(either(20, 40, 75, 80)); // left of the offset shadow
}

// ---- fitting into boxes

class FitTest : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        box.fill(0xFFFFFF);
        // The brush colour is what the bands beside a fitted picture are painted with, so 'b' in
        // the texts below means a band.
        box.canvas().brush().setColor(rgb(0, 0, 255));
    }
    static Bitmap filled(int32_t w, int32_t h, TColor c) {
        Bitmap b(w, h, PixelFormat::Bgr24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                b.setPixel(x, y, c);
        return b;
    }
    TcanvasBitmap box{100, 100};
    TosDraw draw;
    const std::map<TColor, char> legend{
        {0xFFFFFF, '.'}, {rgb(255, 0, 0), 'r'}, {rgb(0, 0, 255), 'b'}, {rgb(0, 255, 0), 'g'}};
};

TEST_F(FitTest, WidePictureTakesTheFullWidthWithBandsAboveAndBelow) {
    TboxFit fit;
    // The width limits the size: 100 wide gives 100 x 100 / 200 = 50 high, and the 50 spare rows
    // split into 25 and 25.
    ASSERT_TRUE(TosDraw::fitBox(TRect{0, 0, 100, 100}, 200, 100, fit));
    EXPECT_EQ(fit.fitted, (TRect{0, 25, 100, 75}));
    EXPECT_EQ(fit.band1, (TRect{0, 0, 100, 25}));
    EXPECT_EQ(fit.band2, (TRect{0, 75, 100, 100}));

    const Bitmap red = filled(200, 100, rgb(255, 0, 0));
    TRect used;
    draw.BitmapToBox(box.canvas(), red, TRect{0, 0, 100, 100}, used);
    EXPECT_EQ(used, (TRect{0, 25, 100, 75}));
    EXPECT_EQ(columnText(box.bitmap(), 50, legend),
              std::string(25, 'b') + std::string(50, 'r') + std::string(25, 'b'));
}

TEST_F(FitTest, OddMarginsLeaveNoColumnUncovered) {
    TboxFit fit;
    // The full height of 2 makes the picture 6 wide. Of the 3 spare columns the first band gets 3
    // / 2 = 1 and the second the remaining 2.
    ASSERT_TRUE(TosDraw::fitBox(TRect{0, 0, 9, 2}, 3, 1, fit));
    EXPECT_EQ(fit.fitted, (TRect{1, 0, 7, 2}));
    EXPECT_EQ(fit.band1, (TRect{0, 0, 1, 2}));
    EXPECT_EQ(fit.band2, (TRect{7, 0, 9, 2}));
    const Bitmap red = filled(3, 1, rgb(255, 0, 0));
    draw.BitmapToBox(box.canvas(), red, TRect{0, 0, 9, 2});
    EXPECT_EQ(rowText(box.bitmap(), 1, legend, 0, 10), "brrrrrrbb.");
}

TEST_F(FitTest, ZeroSizesDrawNothing) {
    const Bitmap red = filled(4, 4, rgb(255, 0, 0));
    const Bitmap none(0, 0, PixelFormat::Bgr24);
    // Filled with ones so that the check below proves the call wrote it: an empty rectangle at the
    // box's top left.
    TRect used{1, 1, 1, 1};
    draw.BitmapToBox(box.canvas(), red, TRect{5, 5, 5, 50}, used);
    EXPECT_EQ(used, (TRect{5, 5, 5, 5}));
    draw.BitmapToBox(box.canvas(), red, TRect{5, 5, 50, 5});
    draw.BitmapToBox(box.canvas(), none, TRect{0, 0, 50, 50});
    // The bitmap has pixels here, but the part asked for is 0 wide.
    draw.BitmapToBox(box.canvas(), red, TRect{0, 0, 50, 50}, 0, 4);
    draw.GraphicToBox(box.canvas(), none, TRect{0, 0, 50, 50});
    TosDraw::MetafileToBox(box.canvas(), frameMetafile(0, 100, 0), TRect{0, 0, 50, 50}, used);
    // Not even the blue bands may be painted when there is nothing to fit.
    EXPECT_EQ(countColour(box.bitmap(), 0xFFFFFF), 100 * 100);
    TboxFit fit;
    EXPECT_FALSE(TosDraw::fitBox(TRect{0, 0, 10, 10}, 5, -1, fit));
}

TEST_F(FitTest, TallPictureTakesTheFullHeight) {
    const Bitmap red = filled(10, 40, rgb(255, 0, 0));
    TRect used;
    draw.BitmapToBox(box.canvas(), red, TRect{0, 0, 100, 100}, used, 10, 20, COLORONCOLOR);
    // Only the top 10 x 20 of the picture is shown: half as wide as high.
    EXPECT_EQ(used, (TRect{25, 0, 75, 100}));
    EXPECT_EQ(rowText(box.bitmap(), 50, legend),
              std::string(25, 'b') + std::string(50, 'r') + std::string(25, 'b'));
}

TEST_F(FitTest, MetafileFitComesFromTheHeaderSize) {
    TRect used;
    // The ratio of 2 to 1 decides the fit. This metafile leaves no visible shape, so its place
    // stays white between the bands.
    TosDraw::MetafileToBox(box.canvas(), frameMetafile(2000, 1000), TRect{0, 0, 100, 100}, used);
    EXPECT_EQ(used, (TRect{0, 25, 100, 75}));
    EXPECT_EQ(columnText(box.bitmap(), 10, legend),
              std::string(25, 'b') + std::string(50, '.') + std::string(25, 'b'));
    box.fill(0xFFFFFF);
    // The extra true leaves the bands unpainted, hence a box that stays fully white. 1000 to 3000
    // in a height of 90 gives a width of 30.
    TosDraw::MetafileToBox(box.canvas(), frameMetafile(1000, 3000), TRect{0, 0, 90, 90}, true,
                           used);
    EXPECT_EQ(used, (TRect{30, 0, 60, 90}));
    EXPECT_EQ(countColour(box.bitmap(), 0xFFFFFF), 100 * 100);
}

// The picture is played into the fitted rectangle: a polygon filling its frame covers exactly
// the rectangle between the bands.
TEST_F(FitTest, MetafileIsPlayedIntoTheFittedRectangle) {
    TRect used;
    TosDraw::MetafileToBox(box.canvas(), frameMetafile(2540, 1270, rgb(0, 255, 0)),
                           TRect{0, 0, 100, 100}, used);
    EXPECT_EQ(used, (TRect{0, 25, 100, 75}));
    for (int32_t x : {0, 50, 99})
        EXPECT_EQ(columnText(box.bitmap(), x, legend),
                  std::string(25, 'b') + std::string(50, 'g') + std::string(25, 'b'))
            << x;
    box.fill(0xFFFFFF);
    TosDraw::MetafileToBox(box.canvas(), frameMetafile(1270, 3810, rgb(255, 0, 0)),
                           TRect{0, 0, 90, 90}, true, used);
    EXPECT_EQ(rowText(box.bitmap(), 45, legend, 0, 92),
              std::string(30, '.') + std::string(30, 'r') + std::string(32, '.'));

    // What cannot be played is logged; the rest is drawn.
    std::string bytes = frameMetafile(2540, 1270, rgb(0, 255, 0)).emfBytes();
    bytes.resize(bytes.size() - 20); // the end record goes
    // A record is its type, its length in bytes including these two numbers, and its data. This
    // one has an unknown type and no data, and is skipped.
    plat::gfx::putU32(bytes, 0x4321);
    plat::gfx::putU32(bytes, 8);
    // A rectangle record that claims 4000 bytes although the data ends here.
    plat::gfx::putU32(bytes, plat::gfx::EMR_RECTANGLE);
    plat::gfx::putU32(bytes, 4000);
    plat::gfx::Metafile broken;
    // Loading still succeeds; the damage is met while playing, and the green polygon recorded
    // earlier is drawn all the same.
    ASSERT_TRUE(broken.loadFromBytes(bytes));
    box.fill(0xFFFFFF);
    TosDraw::MetafileToBox(box.canvas(), broken, TRect{0, 0, 100, 100}, used);
    EXPECT_EQ(box.bitmap().pixel(50, 50), rgb(0, 255, 0));
    EXPECT_TRUE(logged("metafile played in part"));
    EXPECT_TRUE(logged("1 skipped"));
    EXPECT_TRUE(logged("declares 4000 bytes"));
}

TEST_F(FitTest, GraphicIsDrawnIntoTheStripBeforeItIsShown) {
    const Bitmap red = filled(20, 10, rgb(255, 0, 0));
    // 20 x 10 fits as 10 x 5, and of the 5 spare rows 2 go above and 3 below.
    draw.GraphicToBox(box.canvas(), red, TRect{0, 0, 10, 10});
    EXPECT_EQ(columnText(box.bitmap(), 4, legend).substr(0, 11), "bbrrrrrbbb.");
    // The work bitmap stays with the object after the call and has the fitted size, not that of
    // the box.
    ASSERT_TRUE(draw.stripBM);
    EXPECT_EQ(draw.stripBM->width(), 10);
    EXPECT_EQ(draw.stripBM->height(), 5);
}

TEST_F(FitTest, TransparentFormsLeaveTheTransparentColourOut) {
    Bitmap picture = filled(10, 10, 0xFFFFFF);
    for (int32_t y = 3; y < 7; ++y)
        for (int32_t x = 3; x < 7; ++x)
            picture.setPixel(x, y, rgb(255, 0, 0));
    box.fill(rgb(0, 255, 0));
    // Box and picture have the same size, so there are no bands, and the green in the rows below
    // is the background left showing where the picture is white.
    draw.BitmapToBox(box.canvas(), picture, TRect{0, 0, 10, 10}, TColor{0xFFFFFF});
    EXPECT_EQ(rowText(box.bitmap(), 5, legend, 0, 11), "gggrrrrgggg");
    EXPECT_EQ(rowText(box.bitmap(), 1, legend, 0, 11), "ggggggggggg");

    box.fill(rgb(0, 255, 0));
    draw.GraphicToBox(box.canvas(), picture, TRect{0, 0, 10, 10}, 0xFFFFFF);
    EXPECT_EQ(rowText(box.bitmap(), 5, legend, 0, 11), "gggrrrrgggg");

    // Through the work bitmap without a transparent colour, and from a raw bitmap.
    box.fill(rgb(0, 255, 0));
    draw.BitmapToBox(box.canvas(), picture, TRect{0, 0, 10, 10}, true);
    // White is copied like the red here; column 10 lies outside the box and stays green.
    EXPECT_EQ(rowText(box.bitmap(), 5, legend, 0, 11), "...rrrr...g");
    Tbm24 raw;
    raw.setsize(4, 4);
    raw.fillAll(Tbgr{0, 0, 255});
    box.fill(rgb(0, 255, 0));
    // A 4 x 4 picture in an 8 x 4 box leaves 2 columns on each side, and they stay green: this
    // form paints no bands.
    draw.BitmapToBox(box.canvas(), raw, TRect{0, 0, 8, 4});
    EXPECT_EQ(rowText(box.bitmap(), 2, legend, 0, 9), "ggrrrrggg");
}

// ---- shapes

TEST_F(TosDrawTest, TranslucentPolygonTintsInsideAndOutlinesTheRing) {
    const Tpoints square{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}};
    TosDraw draw;
    Canvas& cv = surface.canvas();
    cv.brush().setColor(rgb(255, 0, 0));
    cv.pen().setColor(0x000000);
    // The clip ends at x = 12 and cuts the tint but not the outline, which is still drawn at x =
    // 15.
    draw.polygon(cv, TRect{0, 0, 12, 30}, square, TiList{5}, 50);
    EXPECT_EQ(bm().pixel(10, 10), rgb(255, 127, 127)); // alpha 128 of red over white
    EXPECT_EQ(bm().pixel(13, 10), 0xFFFFFF);           // beyond the clip
    EXPECT_EQ(bm().pixel(20, 10), 0xFFFFFF);
    EXPECT_EQ(bm().pixel(5, 10), 0x000000); // the outline
    EXPECT_EQ(bm().pixel(15, 10), 0x000000);

    surface.fill(0xFFFFFF);
    draw.polygon(cv, square, TiList{5}, 100);
    EXPECT_EQ(bm().pixel(10, 10), rgb(255, 0, 0));
}

TEST_F(TosDrawTest, RingsDrawAsPolyPolylinesAndPolyPolygons) {
    const Tpoints pts{{2, 2}, {10, 2}, {10, 10}, {2, 10}, {20, 2}, {28, 2}, {28, 10}, {20, 10}};
    Canvas& cv = surface.canvas();
    cv.brush().setColor(rgb(255, 0, 0));
    TosDraw::polygon(cv, pts, TiList{4, 4});
    // Two squares, not one polygon through all points.
    EXPECT_EQ(bm().pixel(15, 6), 0xFFFFFF);
    EXPECT_EQ(bm().pixel(6, 6), rgb(255, 0, 0));
    EXPECT_EQ(bm().pixel(24, 6), rgb(255, 0, 0));
    surface.fill(0xFFFFFF);
    // An empty list of counts makes one line through all eight points. The joining segment goes
    // from y = 10 to y = 2 over 18 columns, so at x = 11 it is at 10 - 8 x 9 / 18 = 6.
    TosDraw::polyline(surface.dc(), pts, TiList{});
    EXPECT_EQ(bm().pixel(11, 6), 0x000000); // on the joining segment (2, 10) to (20, 2)
}

TEST_F(TosDrawTest, EllipseIsSmoothedOnItsEdge) {
    TosDraw draw;
    Canvas& cv = surface.canvas();
    cv.brush().setColor(rgb(255, 0, 0));
    draw.Ellipse(cv, 25, 22, 5, 5); // corners in any order
    EXPECT_EQ(bm().pixel(15, 13), rgb(255, 0, 0));
    EXPECT_EQ(bm().pixel(2, 2), 0xFFFFFF);
    EXPECT_EQ(bm().pixel(30, 25), 0xFFFFFF);
    int32_t blended = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const TColor c = bm().pixel(x, y);
            blended += c != 0xFFFFFF && c != 0 && c != rgb(255, 0, 0);
        }
    EXPECT_GT(blended, 10);
    ASSERT_TRUE(draw.ebm);
    // The work bitmap has twice the columns needed, 22 x 2 = 44, which gives pairs of pixels to
    // average at the edge.
    EXPECT_EQ(draw.ebm->width(), 2 * (25 + 1 - 5 + 1));
}

// ---- texts

TEST_F(TosDrawTest, MultilineTextSplitsAtBarsAndCarriageReturns) {
    TcanvasBitmap page(80, 80);
    page.fill(0xFFFFFF);
    Canvas& cv = page.canvas();
    cv.font().setName("Arial");
    cv.font().setHeight(-12);
    cv.brush().setStyle(TBrushStyle::bsClear);
    const auto inkRows = [&](int32_t y0, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < 80; ++x)
                n += page.bitmap().pixel(x, y) != 0xFFFFFF;
        return n;
    };
    TosDraw::textOutMultiline(cv, 2, 2, "HH|HH\rHH|");
    // With a font height of 12 the three lines start at about rows 2, 14 and 26, so each window of
    // 12 rows belongs to one line.
    EXPECT_GT(inkRows(2, 14), 0);
    EXPECT_GT(inkRows(14, 26), 0);
    EXPECT_GT(inkRows(26, 38), 0);
    EXPECT_EQ(inkRows(38, 80), 0); // the trailing "|" writes nothing more
}

TEST_F(TosDrawTest, BracketTextsMeasureAndCentreAsAWhole) {
    TcanvasBitmap page(200, 30);
    page.fill(0xFFFFFF);
    Canvas& cv = page.canvas();
    cv.font().setName("Arial");
    cv.font().setHeight(-12);
    EXPECT_EQ(TosDraw::TextWidthBracket(cv, "Roads", ""), cv.textWidth("Roads"));
    const int32_t whole = TosDraw::TextWidthBracket(cv, "Roads", "2");
    // The bracket part brings two leading spaces of its own, and they count towards the width.
    EXPECT_EQ(whole, cv.textWidth("Roads") + cv.textWidth("  [2]"));

    page.dc().setTextAlign(TA_CENTER | TA_TOP);
    TosDraw::TextOutBracket(cv, 100, 5, "Roads", "22");
    EXPECT_EQ(page.dc().textAlign(), static_cast<uint32_t>(TA_CENTER | TA_TOP));
    int32_t left = 200;
    int32_t right = 0;
    int32_t blue = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const TColor c = page.bitmap().pixel(x, y);
            if (c == 0xFFFFFF)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            blue += ((c >> 16) & 0xFF) > (c & 0xFF) + 100;
        }
    // Also proves that something was drawn: without ink the middle below would be (200 + 0) / 2 =
    // 100 and pass.
    EXPECT_GT(blue, 0);
    EXPECT_NEAR((left + right) / 2.0, 100, 4);
}

TEST_F(TosDrawTest, TextHeightAllowsForTheFontsCapitals) {
    Canvas& cv = surface.canvas();
    cv.font().setName("Liberation Sans");
    TosDraw::setTextHeight(cv, 20);
    const int32_t plain = cv.font().height();
    cv.font().setName("Arial"); // the same face with the factor 1.1
    TosDraw::setTextHeight(cv, 20);
    // Heights are negative here, so a value below -20 means a larger font than the 20 asked for.
    EXPECT_LT(plain, -20);
    EXPECT_NEAR(cv.font().height(), plain * 1.1, 1.0);
}

TEST_F(TosDrawTest, CharOutPutsTheFontNameBack) {
    Canvas& cv = surface.canvas();
    cv.font().setName("Tahoma");
    TosDraw::CharOut(cv, 5, 5, u'W');
    EXPECT_EQ(cv.font().name(), "Tahoma");
    EXPECT_EQ(surface.dc().bkMode(), TRANSPARENT);
    EXPECT_LT(countColour(bm(), 0xFFFFFF), 40 * 30);
}

// ---- partial redraws and hits

class PartialDrawTest : public DrawFixture {
protected:
    // The virtual clock lets the tests pass time without waiting. The base class goes first
    // because the view points at its surface.
    void SetUp() override {
        DrawFixture::SetUp();
        plat::setClock(&clock);
        view = std::make_unique<Tview>();
        view->fbm = &surface.bitmap();
    }
    // Runs in the reverse order of SetUp: the view goes before the surface it points at, and the
    // clock is taken out before the fixture that owns it is destroyed.
    void TearDown() override {
        view.reset();
        plat::setClock(nullptr);
        DrawFixture::TearDown();
    }
    void install() { os->onPartialDraw = {this, &PartialDrawTest::onDraw}; }
    void onDraw(plat::TObject* sender) {
        ++raised;
        EXPECT_EQ(sender, &surface.bitmap());
        clock.advance(30); // the handler takes time
    }
    plat::VirtualClock clock{10000};
    std::unique_ptr<Tview> view;
    int raised = 0;
};

TEST_F(PartialDrawTest, RaisesAtMostTwiceASecond) {
    TosDraw::partialDraw(*view); // no handler: nothing
    // drawCnt holds the tick of the last redraw and stays 0 when there is no handler.
    EXPECT_EQ(os->drawCnt, 0u);
    install();
    std::vector<int> calls;
    for (int i = 0; i < 30; ++i) {
        const int before = raised;
        // The first call comes at 10000 against a stored 0 and raises. The handler ends at 10030;
        // call 5 then finds exactly 500 ms gone, which is not enough, and call 6 finds 600.
        // Counted from the start of the handler, call 5 would already see 530.
        TosDraw::partialDraw(*view);
        if (raised != before)
            calls.push_back(i);
        clock.advance(100);
    }
    // Every sixth call: more than 500 ms after the tick count taken when the handler returned.
    EXPECT_EQ(calls, (std::vector<int>{0, 6, 12, 18, 24}));
    // Enough time passes below, so the missing bitmap alone holds the event back.
    view->fbm = nullptr;
    clock.advance(1000);
    TosDraw::partialDraw(*view);
    EXPECT_EQ(raised, 5);
    // The handler is bound to this fixture, so it is taken out of os before the fixture goes.
    os->onPartialDraw.clear();
}

TEST_F(PartialDrawTest, TheTickCounterMayWrap) {
    install();
    clock.set(0xFFFFFF00u);
    // Equal to the clock, so no time has passed yet. After 0x200 ms a 32-bit tick reads 0x100, and
    // the unsigned difference 0x100 - 0xFFFFFF00 is 0x200 = 512, above 500; comparing the raw
    // values would see time running backwards.
    os->drawCnt = 0xFFFFFF00u;
    TosDraw::partialDraw(*view);
    EXPECT_EQ(raised, 0);
    clock.advance(0x200); // past the wrap, 512 ms later
    TosDraw::partialDraw(*view);
    EXPECT_EQ(raised, 1);
    os->onPartialDraw.clear();
}

TEST(TosDrawHits, BoxHitFlagsTheEdgesWithinTheMargin) {
    const TRect r{10, 10, 110, 60};
    // The result is a sum of flags: 1 inside, 2 left, 4 top, 8 right, 16 bottom. With margin 3 the
    // point (109, 59) is inside and 1 away from right and bottom, so it gets 1 + 8 + 16 = 25. The
    // right edge is outside, so (110, 30) gets 8 without the 1, and 110 + 3 = 113 is already
    // beyond the margin.
    struct Row {
        const char* name;
        int32_t x, y, margin, hit;
    } rows[] = {
        {"inside near the left edge", 11, 30, 3, 1 + 2},
        {"left of the rectangle, within the margin", 8, 30, 3, 2},
        {"far outside", 0, 30, 3, 0},
        {"middle", 60, 30, 3, 1},
        {"top-left corner", 10, 10, 3, 1 + 2 + 4},
        {"right edge is outside the rectangle", 110, 30, 3, 8},
        {"bottom-right within the margin", 109, 59, 3, 1 + 8 + 16},
        {"beyond the grown rectangle", 113, 30, 3, 0},
        {"no margin", 10, 10, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TosDraw::boxHit(r, row.x, row.y, row.margin), row.hit);
    }
    EXPECT_EQ(TosDraw::boxHit(r, 11, 30), 3);
    EXPECT_TRUE(TosDraw::PtInRect(r, 10, 10));
    EXPECT_FALSE(TosDraw::PtInRect(r, 110, 10));
    EXPECT_FALSE(TosDraw::PtInRect(r, 10, 60));
}

// ---- the services object's hooks

TEST(TosDrawServices, TheServicesObjectMakesAndFreesTheHelpers) {
    TestHome home;
    // The hooks have to be in place before Tos is made, because osDraw is expected to exist
    // straight afterwards.
    registerBitmapServices();
    os = new Tos();
    ASSERT_NE(osDraw, nullptr);
    EXPECT_EQ(osDraw->blend, nullptr); // the blender is made on first use
    EXPECT_NE(&osDraw->getBlend(), nullptr);
    EXPECT_NE(osDraw->blend, nullptr);
    // Releases what new Tos() set up and resets both globals, so that no stale pointer is left for
    // a later test.
    r_base::finalization();
    EXPECT_EQ(os, nullptr);
    EXPECT_EQ(osDraw, nullptr);
    // The hooks are global; they are cleared so that a Tos made by another test does not use them.
    serviceHooks().createBlend = nullptr;
    serviceHooks().freeBlend = nullptr;
}

} // namespace
} // namespace qv::test::TosDraw_test
