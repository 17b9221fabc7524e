/*
 * Checks pixel operations on bitmaps: masked fills, whole-bitmap changes, lines, polygons,
 * highlights, warps and drawing into a view. Most tests start from a bitmap of one colour, run one
 * operation and then count colours or read single pixels whose values can be worked out by hand.
 * Where an operation reports to a callback, the callback receives the TBitOps object and reads or
 * writes its `pending` fields, which is how position, colour and opacity pass between the two.
 * Tests that draw through a canvas or a view run under the foundation fixture.
 */
#include "bitmap/TBitOps.h"

#include "DrawTestSupport.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::TBitOps_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using test::countColour;
using test::differing;
using test::rgb;

// Red is the low byte of a TColor, then green, then blue. 0x0000FF is therefore red, and red with
// full green is yellow.
constexpr TColor white = 0xFFFFFF;
constexpr TColor black = 0;
constexpr TColor red = 0x0000FF;
constexpr TColor yellow = 0x00FFFF;

Bitmap filled(int32_t w, int32_t h, TColor c) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, c);
    return bm;
}

// ---- the highlight hatch

struct HatchCase {
    const char* name;
    int32_t x, y;
    bool yellow;     // the colour becomes yellow
    int32_t opacity; // pendingOpacity afterwards
};

// The stripe depends on r = (x + y) mod 10: 0 and 2 become yellow, 1 keeps the pending colour, and
// 3 to 9 are not painted. Point (4, 5) gives 9 and (5, 5) gives 0 again. The negative x shows that
// the pattern continues left of the origin.
TEST(TBitOps, NeedPixel2MakesStripesThreeInTen) {
    const HatchCase cases[] = {
        {.name = "r 0 yellow", .x = 0, .y = 0, .yellow = true, .opacity = 100},
        {.name = "r 1 keeps colour", .x = 1, .y = 0, .yellow = false, .opacity = 100},
        {.name = "r 2 yellow", .x = 0, .y = 2, .yellow = true, .opacity = 100},
        {.name = "r 3 untouched", .x = 3, .y = 0, .yellow = false, .opacity = 0},
        {.name = "r 9 untouched", .x = 4, .y = 5, .yellow = false, .opacity = 0},
        {.name = "(5, 5) yellow again", .x = 5, .y = 5, .yellow = true, .opacity = 100},
        {.name = "negative x keeps rhythm", .x = -10, .y = 0, .yellow = true, .opacity = 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitOps ops;
        // Input and output both pass through the pending fields. Opacity starts at 0, so 100
        // afterwards proves that the pixel was chosen, and starting from pure red means that
        // yellow differs in green alone.
        ops.pendingx = c.x;
        ops.pendingy = c.y;
        ops.pendingR = 255;
        ops.pendingG = 0;
        ops.pendingB = 0;
        ops.pendingOpacity = 0;
        ops.doNeedPixel2(&ops);
        EXPECT_EQ(ops.pendingOpacity, c.opacity);
        EXPECT_EQ(ops.pendingG, c.yellow ? 255 : 0);
        EXPECT_EQ(ops.pendingR, 255);
        EXPECT_EQ(ops.pendingB, 0);
    }
}

// ---- masked fills

TEST(TBitOps, FillMaskType11DotsSixteenPixelsOutsideAClearMask) {
    Bitmap bm = filled(8, 8, white);
    Bitmap mask(8, 8, PixelFormat::Mono1); // all clear
    TBitOps ops;
    // Type 11 paints outside the mask, but only where x + y is a multiple of 4. The clear mask
    // leaves all 64 pixels open, and one in four of them makes 16.
    ops.doFillMask(bm, mask, std::nullopt, black, 100, 11, {});
    EXPECT_EQ(countColour(bm, black), 16);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(bm.pixel(x, y) == black, (x + y) % 4 == 0) << x << "," << y;
}

// The same mask is used in both directions. The short FillMask paints where a mask bit is set, and
// type 10 paints where it is clear. With two bits set in 64, the first leaves 62 pixels white and
// the second leaves 2.
TEST(TBitOps, FillMaskModesAndBlend) {
    Bitmap mask(8, 8, PixelFormat::Mono1);
    TBitOps::setPixelMono(mask, 2, 3, true);
    TBitOps::setPixelMono(mask, 7, 7, true);
    TBitOps ops;

    Bitmap inside = filled(8, 8, white);
    ops.FillMask(inside, mask, std::nullopt, black, 50);
    // 255 + (0 - 255) x 0.5 = 127.5, halves to even.
    EXPECT_EQ(inside.pixel(2, 3), rgb(128, 128, 128));
    EXPECT_EQ(inside.pixel(7, 7), rgb(128, 128, 128));
    EXPECT_EQ(countColour(inside, white), 62);

    Bitmap outside = filled(8, 8, white);
    ops.doFillMask(outside, mask, std::nullopt, black, 100, 10, {});
    EXPECT_EQ(countColour(outside, white), 2);
    EXPECT_EQ(outside.pixel(2, 3), white);

    // A box includes both edges.
    Bitmap boxed = filled(8, 8, white);
    // Columns 1 and 2 by rows 1 and 2 make four pixels. Both set mask bits, (2, 3) and (7, 7), lie
    // outside this box, so none of the four is held back.
    ops.doFillMask(boxed, mask, TRect{1, 1, 2, 2}, black, 100, 10, {});
    EXPECT_EQ(countColour(boxed, black), 4);
}

TEST(TBitOps, FillMaskStaysInsideTheSmallerBitmap) {
    // A mask smaller than the picture, and a box beyond both: only what both cover is touched
    // (the sanitizers watch for reads past the mask).
    Bitmap bm = filled(20, 20, white);
    Bitmap mask(4, 3, PixelFormat::Mono1);
    TBitOps ops;
    // The mask is the smaller of the two: 4 x 3 = 12 pixels are painted. Pixel (3, 2) is its last
    // corner, and the white pixels checked next to it lie just beyond the mask.
    ops.doFillMask(bm, mask, TRect{-5, -5, 40, 40}, black, 100, 10, {});
    EXPECT_EQ(countColour(bm, black), 12);
    EXPECT_EQ(bm.pixel(3, 2), black);
    EXPECT_EQ(bm.pixel(4, 2), white);
    EXPECT_EQ(bm.pixel(3, 3), white);
}

// Picks blue for each pixel and skips column 0 by giving it opacity 0. The sender may be cast
// because the fill passes its own TBitOps object.
struct PixelSink {
    int calls = 0;
    void onPixel(plat::TObject* sender) {
        auto* ops = static_cast<TBitOps*>(sender);
        ++calls;
        ops->pendingR = 0;
        ops->pendingG = 0;
        ops->pendingB = 255;
        ops->pendingOpacity = ops->pendingx == 0 ? 0 : 100;
    }
};

TEST(TBitOps, FillMaskCallbackChoosesColourAndSkips) {
    Bitmap bm = filled(4, 1, white);
    Bitmap mask(4, 1, PixelFormat::Mono1);
    // Sets every bit of the mask, so all four pixels are offered to the callback.
    mask.fillBytes(0xFF);
    PixelSink sink;
    TBitOps ops;
    ops.FillMask(bm, mask, std::nullopt, plat::TNotifyEvent(&sink, &PixelSink::onPixel));
    // Four calls for three painted pixels: a pixel is reported before its opacity is known, so a
    // skipped one counts too.
    EXPECT_EQ(sink.calls, 4);
    EXPECT_EQ(bm.pixel(0, 0), white);
    EXPECT_EQ(bm.pixel(1, 0), rgb(0, 0, 255));
}

// The box 1, 1, 4, 3 covers columns 1 to 3 and rows 1 to 2, which is 6 pixels. Unlike the box of a
// masked fill, its right and bottom edges are left out. The height of the bitmap must make no
// difference to the result.
TEST(TBitOps, FillRectExcludesRightAndBottomAndFillsShortBitmaps) {
    for (const int32_t h : {9, 10}) {
        SCOPED_TRACE(h);
        Bitmap bm = filled(6, h, white);
        TBitOps ops;
        ops.FillRect(bm, TRect{1, 1, 4, 3}, black, 100);
        EXPECT_EQ(countColour(bm, black), 6);
        EXPECT_EQ(bm.pixel(1, 1), black);
        EXPECT_EQ(bm.pixel(4, 1), white);
        EXPECT_EQ(bm.pixel(1, 3), white);
    }
}

// ---- whole bitmaps

TEST(TBitOps, AdjustColoursGreysAndLightens) {
    Bitmap bm(3, 1, PixelFormat::Bgr24);
    bm.setPixel(0, 0, black);
    bm.setPixel(1, 0, white);
    bm.setPixel(2, 0, rgb(10, 20, 61));
    // At 50 percent black moves half way to white, 127.5, which rounds to 128; white has no way
    // left to go.
    TBitOps::adjustColours(bm, false, 50);
    EXPECT_EQ(bm.pixel(0, 0), rgb(128, 128, 128));
    EXPECT_EQ(bm.pixel(1, 0), white);

    Bitmap grey(1, 1, PixelFormat::Bgr24);
    grey.setPixel(0, 0, rgb(10, 20, 61));
    TBitOps::colourToGrey(grey);
    EXPECT_EQ(grey.pixel(0, 0), rgb(30, 30, 30)); // 91 div 3
}

// Decides black or white from the red channel alone, which is enough for a picture holding only
// pure black and pure white.
struct Threshold {
    void onPixel(plat::TObject* sender) {
        auto* ops = static_cast<TBitOps*>(sender);
        ops->pendingWhite = ops->pendingR > 127;
    }
};

// Without a callback nothing can decide between black and white, so the call leaves the target as
// it was, still 3 wide. With one, the target takes the size of the source.
TEST(TBitOps, ColourToMonoNeedsTheCallback) {
    Bitmap bm = filled(10, 2, black);
    bm.setPixel(0, 0, white);
    // With 10 pixels to a row, x = 9 is the second bit of the second byte, which tests a row that
    // does not end on a byte boundary.
    bm.setPixel(9, 1, white);
    Bitmap mono(3, 3, PixelFormat::Mono1);
    TBitOps ops;
    ops.colourToMono(bm, mono);
    EXPECT_EQ(mono.width(), 3);

    Threshold t;
    ops.onSetPixel = plat::TNotifyEvent(&t, &Threshold::onPixel);
    ops.colourToMono(bm, mono);
    ASSERT_EQ(mono.width(), 10);
    EXPECT_TRUE(TBitOps::getPixelMono(mono, 0, 0));
    EXPECT_FALSE(TBitOps::getPixelMono(mono, 1, 0));
    EXPECT_TRUE(TBitOps::getPixelMono(mono, 9, 1)); // last pixel of a row in a partial byte
    EXPECT_FALSE(TBitOps::getPixelMono(mono, 9, 0));
}

TEST(TBitOps, ShrinkAveragesAreasAndLeavesWhiteOut) {
    // 4 x 4 shrunk to 2 x 2: each new pixel averages a 2 x 2 block.
    Bitmap bm = filled(4, 4, white);
    bm.setPixel(0, 0, black);
    bm.setPixel(1, 0, rgb(100, 100, 100));
    bm.setPixel(0, 1, rgb(100, 100, 100));
    bm.setPixel(1, 1, rgb(100, 100, 100)); // block: 0, 100, 100, 100 -> 75
    bm.setPixel(3, 3, rgb(40, 40, 40));    // with three white pixels -> 40
    // White counts as empty and does not enter the average. The block with one grey pixel gives
    // 40; a plain average with its three white pixels would give about 201. A block of nothing but
    // white stays white.
    const auto out = TBitOps::shrink(bm, 2);
    ASSERT_EQ(out->width(), 2);
    ASSERT_EQ(out->height(), 2);
    EXPECT_EQ(out->pixel(0, 0), rgb(75, 75, 75));
    EXPECT_EQ(out->pixel(1, 1), rgb(40, 40, 40));
    EXPECT_EQ(out->pixel(1, 0), white);

    // A requested size of 1 still gives a height of 2, and the width follows the proportions of
    // the source.
    const auto tiny = TBitOps::shrink(filled(100, 50, black), 1);
    EXPECT_EQ(tiny->height(), 2);
    EXPECT_EQ(tiny->width(), 4); // round(100 x 2 / 50)
    EXPECT_EQ(tiny->pixel(3, 1), black);
}

TEST(TBitOps, MergeAndRevolve) {
    Bitmap base = filled(4, 4, white);
    Bitmap top = filled(2, 2, red); // smaller than the base: read only where it exists
    top.setPixel(1, 1, black);
    // The last argument is the colour treated as transparent. Three of the four top pixels are red
    // and are copied; the black one lets the white base show through.
    TBitOps::merge(base, top, black);
    EXPECT_EQ(countColour(base, red), 3);
    EXPECT_EQ(base.pixel(1, 1), white);

    Bitmap src(2, 1, PixelFormat::Bgr24);
    src.setPixel(0, 0, red);
    src.setPixel(1, 0, yellow);
    Bitmap target = filled(3, 3, white);
    // The source row becomes a column: (0, 0) lands on (2, 0) and (1, 0) on (2, 1). Two of the
    // nine target pixels change, so seven stay white.
    TBitOps::revolve(target, src, true, 0, 2); // (c, r) -> row c, column 2 - r
    EXPECT_EQ(target.pixel(2, 0), red);
    EXPECT_EQ(target.pixel(2, 1), yellow);
    EXPECT_EQ(countColour(target, white), 7);
}

// ---- lines

TEST(TBitOps, DrawLineStepsTheLongerAxisAndDrawsBothEnds) {
    Bitmap bm = filled(6, 6, white);
    TBitOps ops;
    // The line covers 5 rows but only 2 columns, so it takes one step per row and x is rounded.
    // Swapping the axes would leave gaps.
    ops.DrawLine(bm, 0, 0, 2, 5, black, 100);
    const std::map<TColor, char> legend{{white, '.'}, {black, '#'}};
    // The picture is compared as text, so a failure prints the drawn line next to the expected
    // one.
    std::string got;
    for (int32_t y = 0; y < 6; ++y)
        got += test::rowText(bm, y, legend) + "|";
    // x = round(2 y / 5): 0, 0 (0.4), 1 (0.8), 1 (1.2), 2 (1.6), then the end (2, 5).
    EXPECT_EQ(got, "#.....|#.....|.#....|.#....|..#...|..#...|");
}

TEST(TBitOps, TintLineRampsFromStartToEndPercent) {
    Bitmap bm = filled(11, 1, white);
    TBitOps ops;
    // The last two arguments are the percentages at the start and the end. The line is 10 pixels
    // long, so pixel 5 lies half way and gets 50 percent black.
    ops.tintLine(bm, Tpoints{{0, 0}, {10, 0}}, 0, 0, 0, 0, 100);
    EXPECT_EQ(bm.pixel(0, 0), white);
    EXPECT_EQ(bm.pixel(5, 0), rgb(128, 128, 128)); // 50 %: 127.5 to even
    EXPECT_EQ(bm.pixel(10, 0), black);
}

// ---- polygons and the highlight

class TBitOpsDraw : public test::FoundationFixture {};

TEST_F(TBitOpsDraw, PolygonBlendsFillAndEdge) {
    TcanvasBitmap cbm(40, 40);
    cbm.fill(white);
    TBitOps ops;
    const Tpoints square{{5, 5}, {35, 5}, {35, 35}, {5, 35}};
    // Black at 50 percent over white gives 128 in the middle. The edge is painted at full opacity,
    // so on the outline pure red replaces the blend.
    ops.polygon(cbm, square, {}, black, 50, 2, red, 100, nullptr);
    const Bitmap& bm = cbm.bitmap();
    EXPECT_EQ(bm.pixel(20, 20), rgb(128, 128, 128));
    EXPECT_EQ(bm.pixel(5, 20), red);   // on the outline, inside the fill
    EXPECT_EQ(bm.pixel(3, 20), white); // edge outside the fill is not painted
    EXPECT_EQ(bm.pixel(0, 0), white);

    // Opacity 100 without an edge or mask: the plain fill, nothing outside.
    TcanvasBitmap plain(20, 20);
    plain.fill(white);
    ops.polygon(plain, Tpoints{{2, 2}, {10, 2}, {10, 10}, {2, 10}}, black, 100);
    EXPECT_EQ(plain.bitmap().pixel(5, 5), black);
    EXPECT_EQ(plain.bitmap().pixel(15, 15), white);
}

// With the flag false a red and a yellow ring are drawn; with it true only the red one. The
// samples lie on one horizontal line through the centre, at distances chosen to hit one ring, the
// other, or neither.
TEST_F(TBitOpsDraw, HighlightOfAPointDrawsTwoRingsOrOne) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        TcanvasBitmap cbm(60, 60);
        cbm.fill(white);
        TBitOps ops;
        ops.highLightObject(cbm, 1, Tpoints{{30, 30}}, {}, flag);
        const Bitmap& bm = cbm.bitmap();
        EXPECT_GT(countColour(bm, red), 0);
        EXPECT_EQ(countColour(bm, yellow) > 0, !flag);
        // On the yellow ring (radius 10, pen 4) but inside the red one (radius 12, pen 4).
        EXPECT_EQ(bm.pixel(30 + 8, 30), flag ? white : yellow);
        EXPECT_EQ(bm.pixel(30, 30), white); // no brush
        // The red ring has its middle line at radius 12, and half the pen width, 2, lies on each
        // side. Distance 12 is therefore red and 14 is just outside.
        EXPECT_EQ(bm.pixel(30 + 12, 30), red);
        EXPECT_EQ(bm.pixel(30 + 14, 30), white);
        // The highlight must put the pen back to black and width 1, or later drawing on the same
        // canvas would inherit its thick coloured pen.
        EXPECT_EQ(cbm.canvas().pen().color(), black);
        EXPECT_EQ(cbm.canvas().pen().width(), 1);
    }
}

TEST_F(TBitOpsDraw, HighlightOfAPolygonHatchesInside) {
    TcanvasBitmap cbm(60, 60);
    cbm.fill(white);
    TBitOps ops;
    // The inside gets the same ten-pixel stripes as the NeedPixel2 test. The four neighbours
    // sampled below walk through r = 0, 1, 2 and 3, so each kind of stripe is seen once.
    ops.highLightObject(cbm, 6, Tpoints{{10, 10}, {50, 10}, {50, 50}, {10, 50}}, {}, true);
    const Bitmap& bm = cbm.bitmap();
    EXPECT_EQ(bm.pixel(20, 20), yellow); // (20 + 20) mod 10 = 0
    EXPECT_EQ(bm.pixel(21, 20), red);    // r 1: the caller's red
    EXPECT_EQ(bm.pixel(22, 20), yellow); // r 2
    EXPECT_EQ(bm.pixel(23, 20), white);  // r 3 untouched
    EXPECT_EQ(bm.pixel(5, 5), white);
}

// ---- storage start and row length

// A bottom-up pixel store wider than the bitmap's own rows: the row length, not the bitmap's
// stride, must lead from the storage start to a row.
TEST(TBitOps, StorageFormsAddressRowsUpFromTheStart) {
    // Five pixels of three bytes need only 15 bytes a row. With 64 between rows, code that used
    // the bitmap's own stride would write to the wrong place.
    constexpr std::ptrdiff_t rowLength = 64;
    Bitmap shape(5, 4, PixelFormat::Bgr24);
    std::vector<uint8_t> store(static_cast<std::size_t>(rowLength * 4), 0);
    uint8_t* start = store.data();
    // Row 0 of 4 starts at 3 x 64 in the store, and column 2 is 6 bytes further. Bytes run blue,
    // green, red, so blue is at offset 6 and red at offset 8.
    TBitOps::setPixel(shape, start, rowLength, 2, 0, 10, 20, 30); // row 0 is the top: last stored
    EXPECT_EQ(store[3 * rowLength + 6], 30);                      // blue
    EXPECT_EQ(store[3 * rowLength + 8], 10);                      // red
    // Row 3 is the bottom one and starts at offset 0. Column 4 begins at byte 12, which holds
    // blue, 3.
    TBitOps::setPixel(shape, start, rowLength, 4, 3, rgb(1, 2, 3));
    EXPECT_EQ(store[12], 3);
    uint8_t r = 0, g = 0, b = 0;
    EXPECT_TRUE(TBitOps::getPixel(shape, start, rowLength, 2, 0, r, g, b));
    EXPECT_EQ(rgb(r, g, b), rgb(10, 20, 30));
    // Column 5 is one past the last. The read reports false and sets the three channels to 0, so
    // values from the previous read do not survive.
    EXPECT_FALSE(TBitOps::getPixel(shape, start, rowLength, 5, 0, r, g, b));
    EXPECT_EQ(rgb(r, g, b), black);
    TBitOps::setPixel(shape, start, rowLength, -1, 0, 255, 255, 255); // ignored
    TBitOps::getPixelD(shape, start, rowLength, 2.5, 0, r, g, b);     // half the pixel, half black
    EXPECT_EQ(rgb(r, g, b), rgb(5, 10, 15));

    TBitOps ops;
    // The stored pixel is 10, 20, 30. Half way to 110 the red channel becomes 60.
    ops.fadePixel(shape, start, rowLength, 2, 0, 110, 120, 130, 50);
    EXPECT_EQ(store[3 * rowLength + 8], 60);
    // Row 1 of 4 is stored at 2 x 64. Both ends are drawn, so five pixels, or 15 bytes, turn to
    // 255.
    ops.DrawLine(shape, start, rowLength, 0, 1, 4, 1, white, 100);
    for (std::ptrdiff_t i = 0; i < 15; ++i)
        EXPECT_EQ(store[static_cast<std::size_t>(2 * rowLength + i)], 255) << i;

    // Mono and 8-bit forms by the same rule; the leftmost pixel is bit 7.
    Bitmap monoShape(12, 3, PixelFormat::Mono1);
    std::vector<uint8_t> bits(static_cast<std::size_t>(rowLength * 3), 0);
    // Column 9 is in byte 1, second bit from the left, which is 0x40. Row 0 of 3 is stored last,
    // at 2 x 64.
    TBitOps::setPixelMono(monoShape, bits.data(), rowLength, 9, 0, true);
    EXPECT_EQ(bits[2 * rowLength + 1], 0x40);
    EXPECT_TRUE(TBitOps::getPixelMono(monoShape, bits.data(), rowLength, 9, 0));
    EXPECT_FALSE(TBitOps::getPixelMono(monoShape, bits.data(), rowLength, 8, 0));
    TBitOps::setPixelMono(monoShape, bits.data(), rowLength, 9, 0, false);
    EXPECT_EQ(bits[2 * rowLength + 1], 0);
    Bitmap byteShape(4, 3, PixelFormat::Pal8);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(rowLength * 3), 0);
    // Row 1 of 3 is the middle one, so it lies at 64 counted from either end, and column 3 is one
    // byte per pixel further.
    bytes[rowLength + 3] = 77;
    EXPECT_EQ(TBitOps::getPixel8(byteShape, bytes.data(), rowLength, 3, 1), 77);
}

TEST(TBitOps, StorageFormsOfABitmapMatchItsScanLines) {
    Bitmap bm = filled(7, 5, white);
    TBitOps ops;
    // Given the bitmap's own storage start and stride, this form must draw exactly what the form
    // working on the bitmap itself draws.
    ops.DrawLine(bm, bm.bits(), static_cast<std::ptrdiff_t>(bm.stride()), 0, 0, 6, 4, red, 100);
    Bitmap byLines = filled(7, 5, white);
    ops.DrawLine(byLines, 0, 0, 6, 4, red, 100);
    EXPECT_EQ(differing(bm, byLines), 0);
    EXPECT_EQ(bm.pixel(6, 4), red);
}

// ---- warps

// A picture in which every pixel differs from its neighbours.
Bitmap pattern(int32_t w, int32_t h) {
    // Red changes with x, green with y and blue with both, so a warp that is off by one pixel in
    // either direction gives a different colour. Pixel (0, 0) is black, which matters to tests
    // that count black.
    Bitmap bm(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, rgb(x * 9 % 256, y * 13 % 256, (x * 7 + y * 5) % 256));
    return bm;
}

// Counts the pixels bittri reports.
struct HitCounter : plat::TObject {
    // The counter does not own the TBitOps object. `hits` has one entry for each target pixel, row
    // after row: in a target 20 wide, pixel (3, 2) is entry 43.
    TBitOps* ops = nullptr;
    std::vector<int32_t> hits;
    int32_t w = 0;
    void onPixel(plat::TObject* sender) {
        EXPECT_EQ(sender, ops);
        ++hits[static_cast<std::size_t>(ops->pendingy * w + ops->pendingx)];
    }
    // Call this before the first bittri. The event keeps a pointer to this counter, so the counter
    // must live as long as warps run on that object. Attaching again clears the counts.
    void attach(TBitOps& o, int32_t width, int32_t height) {
        ops = &o;
        w = width;
        hits.assign(static_cast<std::size_t>(width * height), 0);
        o.onSetPixel = plat::TNotifyEvent(this, &HitCounter::onPixel);
    }
};

TEST(TBitOps, BittriIdentityReproducesTheSourceAndMirrorFlips) {
    const Bitmap src = pattern(20, 15);
    Bitmap target = filled(20, 15, black);
    TBitOps ops;
    HitCounter counter;
    counter.attach(ops, 20, 15);
    // Each corner is given as target x, y followed by source x, y. The two triangles share the
    // diagonal from (0, 0) to (20, 15) and together cover the whole target.
    ops.bittri(target, 0, 0, 0, 0, 20, 0, 20, 0, 20, 15, 20, 15, src);
    ops.bittri(target, 0, 0, 0, 0, 20, 15, 20, 15, 0, 15, 0, 15, src);
    EXPECT_EQ(differing(target, src), 0);
    // A minimum and a maximum of 1 together prove that no pixel is missed and that none on the
    // shared diagonal is painted twice.
    EXPECT_EQ(*std::min_element(counter.hits.begin(), counter.hits.end()), 1);
    EXPECT_EQ(*std::max_element(counter.hits.begin(), counter.hits.end()), 1);

    // Corner (0, 0) to source (19, 0) and (20, 0) to (-1, 0): x turns into 19 - x.
    Bitmap mirrored = filled(20, 15, black);
    ops.bittri(mirrored, 0, 0, 19, 0, 20, 0, -1, 0, 20, 15, -1, 15, src);
    ops.bittri(mirrored, 0, 0, 19, 0, 20, 15, -1, 15, 0, 15, 19, 15, src);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 20; ++x)
            wrong += mirrored.pixel(x, y) != src.pixel(19 - x, y);
    EXPECT_EQ(wrong, 0);

    // Shifted 5 to the right in the source: the last 5 columns map outside it and stay.
    Bitmap shifted = filled(20, 15, black);
    // The source column is x + 5, so column 14 reads 19, the last one, and column 15 would read 20
    // and is left alone. The black source pixel at (0, 0) is never copied, so exactly 5 x 15 black
    // pixels remain.
    ops.bittri(shifted, 0, 0, 5, 0, 20, 0, 25, 0, 0, 15, 5, 15, src);
    ops.bittri(shifted, 20, 0, 25, 0, 20, 15, 25, 15, 0, 15, 5, 15, src);
    EXPECT_EQ(shifted.pixel(14, 7), src.pixel(19, 7));
    EXPECT_EQ(shifted.pixel(15, 7), black);
    EXPECT_EQ(countColour(shifted, black), 5 * 15);
}

TEST(TBitOps, BittriKeepsToTargetAndViewBox) {
    // One triangle and an optional view box, with the number of pixels that must be painted.
    struct Case {
        const char* name;
        TPoint a, b, c;
        std::optional<TRect> viewBox;
        int32_t painted;
    };
    // The large triangle ends at the line x + y = 60, and inside the target x + y stays below 40,
    // so all 400 pixels are covered. In the last case the box keeps columns 15 to 17 of rows 0 and
    // 1, and all six lie inside the triangle.
    const Case cases[] = {
        {.name = "left of the target",
         .a = {-40, 0},
         .b = {-10, 0},
         .c = {-10, 10},
         .viewBox = std::nullopt,
         .painted = 0},
        {.name = "below the target",
         .a = {0, 30},
         .b = {20, 30},
         .c = {20, 50},
         .viewBox = std::nullopt,
         .painted = 0},
        {.name = "view box elsewhere",
         .a = {0, 0},
         .b = {10, 0},
         .c = {0, 10},
         .viewBox = TRect{12, 12, 20, 20},
         .painted = 0},
        {.name = "view box larger than the target",
         .a = {-30, -30},
         .b = {90, -30},
         .c = {-30, 90},
         .viewBox = TRect{-100, -100, 100, 100},
         .painted = 20 * 20},
        {.name = "view box cuts",
         .a = {0, 0},
         .b = {20, 0},
         .c = {20, 20},
         .viewBox = TRect{15, 0, 18, 2},
         .painted = 3 * 2},
    };
    const Bitmap src = filled(20, 20, red);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap target = filled(20, 20, white);
        TBitOps ops;
        HitCounter counter;
        counter.attach(ops, 20, 20); // a pixel reported outside the target trips the vector
        // All three corners map to source point (0, 0), so every covered pixel finds a red source
        // pixel and only the clipping decides what is painted.
        ops.bittri(target, c.a.x, c.a.y, 0, 0, c.b.x, c.b.y, 0, 0, c.c.x, c.c.y, 0, 0, src,
                   c.viewBox);
        EXPECT_EQ(countColour(target, red), c.painted);
        // Counting the entries equal to 1 also catches a pixel reported twice, which the colour
        // count alone would not show.
        EXPECT_EQ(std::count(counter.hits.begin(), counter.hits.end(), 1), c.painted);
    }
}

TEST(TBitOps, QuadSplitIntoTwoTrianglesCoversEachPixelOnce) {
    const Bitmap src = filled(8, 8, red);
    Bitmap target = filled(40, 40, white);
    TBitOps ops;
    HitCounter counter;
    counter.attach(ops, 40, 40);
    const std::vector<TPoint> quad{{3, 2}, {33, 6}, {29, 37}, {1, 27}};
    // Source corners on pixel centres so that no pixel of the quad maps outside the source.
    ops.bittri(target, 3, 2, 0, 0, 33, 6, 7, 0, 1, 27, 0, 7, src);
    ops.bittri(target, 33, 6, 7, 0, 29, 37, 7, 7, 1, 27, 0, 7, src);
    // The graphics layer's own polygon region serves as an independent measure of which pixels
    // belong to the quad. The warp must follow the same rule for edge pixels.
    const plat::gfx::Region whole = plat::gfx::Region::polygon(quad, plat::gfx::WINDING);
    int32_t inQuad = 0;
    for (const TRect& r : whole.rects())
        inQuad += r.width() * r.height();
    // The triangles meet along the line from (33, 6) to (1, 27). A maximum of 1 shows that neither
    // repeats a pixel of the other there.
    EXPECT_EQ(*std::max_element(counter.hits.begin(), counter.hits.end()), 1);
    EXPECT_EQ(std::count(counter.hits.begin(), counter.hits.end(), 1), inQuad);
    EXPECT_EQ(countColour(target, red), inQuad);
}

class TBitOpsQuad : public test::FoundationFixture {};

// The same picture as `pattern`, but in a canvas bitmap, which is the form bitquad takes as its
// source. The caller owns the result.
std::unique_ptr<TcanvasBitmap> patternCanvas(int32_t w, int32_t h) {
    auto cbm = std::make_unique<TcanvasBitmap>(w, h);
    const Bitmap p = pattern(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            cbm->bitmap().setPixel(x, y, p.pixel(x, y));
    return cbm;
}

TEST_F(TBitOpsQuad, BitquadOfTheRectangleItselfCopiesAndDropsTheClip) {
    const auto src = patternCanvas(16, 12);
    TcanvasBitmap target(16, 12);
    target.fill(black);
    // The corners run clockwise from the top left. With the source's own rectangle as the quad,
    // the result must be an exact copy.
    TBitOps::bitquad(target.canvas(), {0, 0}, {16, 0}, {16, 12}, {0, 12}, *src);
    EXPECT_EQ(differing(target.bitmap(), src->bitmap()), 0);
    plat::gfx::Region clip;
    // A result of 0 means that the DC has no clip region, so the clip used for drawing the halves
    // has been removed again.
    EXPECT_EQ(target.dc().getClipRgn(clip), 0);
}

TEST_F(TBitOpsQuad, BitquadHalvesMeetAlongTheDiagonal) {
    const auto src = std::make_unique<TcanvasBitmap>(10, 10);
    src->fill(red);
    const TPoint p1{2, 2}, p2{30, 4}, p3{26, 30}, p4{4, 26};
    TcanvasBitmap first(34, 34), second(34, 34), both(34, 34);
    for (TcanvasBitmap* t : {&first, &second, &both})
        t->fill(white);
    // The two flags choose the halves: the first call draws only the one at p1, the second only
    // the one at p3. The short form further down draws both.
    TBitOps::bitquad(first.canvas(), p1, p2, p3, p4, TRect{0, 0, 10, 10}, *src, true, false);
    TBitOps::bitquad(second.canvas(), p1, p2, p3, p4, TRect{0, 0, 10, 10}, *src, false, true);
    TBitOps::bitquad(both.canvas(), p1, p2, p3, p4, *src);
    const int32_t a = countColour(first.bitmap(), red);
    const int32_t b = countColour(second.bitmap(), red);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    // If both halves painted a pixel on the diagonal, the full quad would hold fewer red pixels
    // than the sum; a gap filled only by the full call would give more.
    EXPECT_EQ(countColour(both.bitmap(), red), a + b); // no pixel drawn by both halves
    EXPECT_EQ(first.bitmap().pixel(25, 27), white);    // beyond the diagonal p2 .. p4
    EXPECT_EQ(second.bitmap().pixel(5, 5), white);
    EXPECT_EQ(both.bitmap().pixel(33, 33), white);
}

// A sheet to look at: the source, its mirror by bittri, a rotated copy by two bittri triangles
// and a skewed copy by bitquad.
TEST_F(TBitOpsQuad, WarpSheet) {
    // Draws four pictures side by side, each 64 wide with 16 between them, so `ox` moves on by 80
    // each time. The sheet is meant to be looked at; only one pixel of the mirrored copy and the
    // saving are checked.
    constexpr int32_t n = 64;
    const auto src = std::make_unique<TcanvasBitmap>(n, n);
    Bitmap& s = src->bitmap();
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            const bool check = ((x / 8) + (y / 8)) % 2 == 0;
            s.setPixel(x, y, check ? rgb(x * 4, 40, 255 - y * 4) : rgb(250, 240, 200));
        }
    // The mark is one pixel lower in the right half than in the left, so a mirrored copy can be
    // told from a turned one.
    for (int32_t i = 0; i < n; ++i)
        s.setPixel(i, i < 32 ? 2 : 3, black); // a mark that shows the turn
    TcanvasBitmap sheet(4 * (n + 16), n + 40);
    sheet.fill(white);
    Bitmap& out = sheet.bitmap();
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            out.setPixel(8 + x, 20 + y, s.pixel(x, y));
    TBitOps ops;
    int32_t ox = 8 + n + 16;
    // Source columns run from n - 1 down to -1 rather than from n to 0, so that target column 0
    // reads the last source column and column n - 1 reads column 0.
    ops.bittri(out, ox, 20, n - 1, 0, ox + n, 20, -1, 0, ox + n, 20 + n, -1, n, s);
    ops.bittri(out, ox, 20, n - 1, 0, ox + n, 20 + n, -1, n, ox, 20 + n, n - 1, n, s);
    ox += n + 16;
    const double c = n / 2.0;
    const TPoint centre{ox + n / 2, 20 + n / 2};
    // A quarter turn clockwise: target (dx, dy) about the centre shows source (dy, -dx).
    auto src_of = [&](int32_t tx, int32_t ty, double& sx, double& sy) {
        // For the top left target corner both distances are -32, which gives source (0, 64). The
        // bottom left of the source thus appears at the top left, as a clockwise quarter turn
        // requires.
        sx = c + (ty - centre.y);
        sy = c - (tx - centre.x);
    };
    double a1, b1, a2, b2, a3, b3, a4, b4;
    src_of(ox, 20, a1, b1);
    src_of(ox + n, 20, a2, b2);
    src_of(ox + n, 20 + n, a3, b3);
    src_of(ox, 20 + n, a4, b4);
    ops.bittri(out, ox, 20, a1, b1, ox + n, 20, a2, b2, ox + n, 20 + n, a3, b3, s);
    ops.bittri(out, ox, 20, a1, b1, ox + n, 20 + n, a3, b3, ox, 20 + n, a4, b4, s);
    ox += n + 16;
    TBitOps::bitquad(sheet.canvas(), {ox + 10, 10}, {ox + n, 22}, {ox + n - 6, 20 + n + 12},
                     {ox, 20 + n}, *src);
    const std::string path = test::outputFolder() + "/bitops_warps.png";
    EXPECT_TRUE(plat::gfx::saveImage(path, out, plat::gfx::ImageFormat::Png));
    // Column 10 and row 2 of the mirrored copy, which starts at (88, 20), must show source column
    // 63 - 10 = 53 in the same row.
    EXPECT_EQ(out.pixel(8 + n + 16 + 10, 22), s.pixel(n - 1 - 10, 2));
}

// ---- views

class TBitOpsRender : public test::FoundationFixture {
protected:
    // Each test gets a white screen of 100 x 100 and a view that draws on its canvas. The base
    // fixture is set up first and taken down last.
    void SetUp() override {
        FoundationFixture::SetUp();
        screen = std::make_unique<TcanvasBitmap>(100, 100);
        screen->fill(white);
        view = std::make_unique<Tview>();
        view->setppmm(4);
        view->setmp(1); // 1 metre per pixel, world x -50 .. 50, y -50 .. 50
        view->box = TRect{0, 0, 100, 100};
        view->canvas = &screen->canvas();
    }
    void TearDown() override {
        // The view holds a pointer to the screen's canvas, so it goes before the screen does.
        view.reset();
        screen.reset();
        FoundationFixture::TearDown();
    }
    std::unique_ptr<TcanvasBitmap> screen;
    std::unique_ptr<Tview> view;
};

TEST_F(TBitOpsRender, BitmapOutsideTheViewDrawsNothing) {
    TcanvasBitmap pic(10, 10);
    pic.fill(red);
    // Starts as a rectangle that is not empty, so the check below proves that the call clears it
    // when nothing is drawn.
    TRect drawn{1, 2, 3, 4};
    TBitOps::RenderBitmap(*view, pic, 1000, 1000, 1, 100, drawn);
    EXPECT_TRUE(drawn.isEmpty());
    EXPECT_EQ(countColour(screen->bitmap(), white), 100 * 100);
}

TEST_F(TBitOpsRender, BitmapIsPlacedByItsWorldBoxAndClipped) {
    // Every pixel position expected below is computed from these two edges, so the test stops here
    // if they differ.
    ASSERT_DOUBLE_EQ(view->leftx(), -50);
    ASSERT_DOUBLE_EQ(view->topy(), 50);
    TcanvasBitmap pic(20, 10);
    pic.fill(red);
    TRect drawn;
    // World 0 .. 40 x 0 .. 20 at 2 m per pixel: pixels 50 .. 90 x 30 .. 50.
    TBitOps::RenderBitmap(*view, pic, 0, 0, 2, 100, drawn);
    // World x 0 lies 50 metres right of the left edge, so at pixel 50; the top, y 20, lies 30
    // below the upper edge. The 20 x 10 picture is drawn at twice its size.
    EXPECT_EQ(drawn, (TRect{50, 30, 90, 50}));
    EXPECT_EQ(countColour(screen->bitmap(), red), 40 * 20);
    EXPECT_EQ(screen->bitmap().pixel(50, 30), red);
    EXPECT_EQ(screen->bitmap().pixel(49, 30), white);

    // Reaching past the right edge: clipped to the view.
    screen->fill(white);
    // World 30 .. 70 by -10 .. 10 would be pixels 80 .. 120 by 40 .. 60. The view ends at 100, so
    // the reported box is cut there and 20 x 20 pixels remain.
    TBitOps::RenderBitmap(*view, pic, 30, -10, 2, 100, drawn);
    EXPECT_EQ(drawn, (TRect{80, 40, 100, 60}));
    EXPECT_EQ(countColour(screen->bitmap(), red), 20 * 20);
}

} // namespace
} // namespace qv::TBitOps_test
