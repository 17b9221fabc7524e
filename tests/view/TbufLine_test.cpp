/*
 * Checks fades, pen strokes, halos, highlights and text boxes by drawing into small bitmaps in
 * memory and reading single pixels back. Most tests build a bitmap with known pixel and padding
 * values, make one or more calls on a TbufLine, then compare pixels well inside and well outside
 * the expected shape. The tests share no state, but a TbufLine carries some from call to call:
 * fadePixel works on the target an earlier fadeRect prepared, and getMonoPixel reads the mask the
 * last polyline left. The text test draws on a canvas bitmap instead and derives the expected box
 * from the measured text.
 */
#include "view/TbufLine.h"

#include "bitmap/TbitmapMono.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace qv::TbufLine_test {
namespace {

namespace gfx = plat::gfx;

// Takes y from the top, while the rows lie bottom-up in memory: in a bitmap 4 high, y = 0 is read
// from storage row 3. The result is in blue, green, red order, so the first argument of gfx::RGB
// turns up at index 2.
std::array<uint8_t, 3> bgrAt(const gfx::Bitmap& bm, int32_t x, int32_t y) {
    const uint8_t* p = bm.bits() + bm.stride() * static_cast<size_t>(bm.height() - 1 - y) +
                       3 * static_cast<size_t>(x);
    return {p[0], p[1], p[2]};
}

// A 24-bit bitmap of an odd width, so each row ends in padding bytes; the pixels get the grey
// `grey` and the padding 0xA5, which no blend may reach.
gfx::Bitmap paddedBitmap(int32_t w, int32_t h, uint8_t grey) {
    gfx::Bitmap bm(w, h, gfx::PixelFormat::Bgr24);
    // The whole buffer gets the padding value first, then each row's pixel bytes are overwritten.
    // The other way round, the pixels would be lost.
    std::memset(bm.bits(), 0xA5, bm.sizeBytes());
    for (int32_t y = 0; y < h; ++y)
        std::memset(bm.bits() + bm.stride() * static_cast<size_t>(y), grey,
                    3 * static_cast<size_t>(w));
    return bm;
}

// Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper, so the
// calling test still runs on after the first damaged byte.
void expectPaddingUntouched(const gfx::Bitmap& bm) {
    const size_t used = 3 * static_cast<size_t>(bm.width());
    for (int32_t y = 0; y < bm.height(); ++y)
        for (size_t i = used; i < bm.stride(); ++i)
            ASSERT_EQ(bm.bits()[bm.stride() * static_cast<size_t>(y) + i], 0xA5)
                << "row " << y << " byte " << i;
}

TEST(TbufLine, FadePixelRoundsEachChannelToTheNearestInteger) {
    struct Case {
        const char* name;
        uint8_t start;
        uint8_t target;
        double percent;
        uint8_t expected;
    };
    // Worked by hand: c + p/100 x (t - c).
    const Case cases[] = {
        {.name = "up 10 %", .start = 100, .target = 200, .percent = 10, .expected = 110},
        {.name = "up 33 %: 100 + 33 = 133",
         .start = 100,
         .target = 201,
         .percent = 33,
         .expected = 133},
        {.name = "down 60 %: 200 - 119.4",
         .start = 200,
         .target = 1,
         .percent = 60,
         .expected = 81},
        {.name = "up 25 %: 0 + 63.75", .start = 0, .target = 255, .percent = 25, .expected = 64},
        {.name = "down 35 %: 10 - 3.15", .start = 10, .target = 1, .percent = 35, .expected = 7},
        {.name = "0 % leaves", .start = 77, .target = 0, .percent = 0, .expected = 77},
        {.name = "100 % replaces", .start = 77, .target = 3, .percent = 100, .expected = 3},
    };
    for (const Case& c : cases) {
        gfx::Bitmap bm = paddedBitmap(3, 2, c.start);
        TbufLine buf;
        // The box lies outside the 3 x 2 bitmap and the opacity is 0, so this call changes no
        // pixel before the one under test.
        buf.fadeRect(bm, TRect{5, 5, 6, 6}, 0, 0); // prepares the target only
        buf.fadePixel(bm, 1, 1, c.target, c.target, c.target, c.percent);
        const auto px = bgrAt(bm, 1, 1);
        EXPECT_EQ(px[0], c.expected) << c.name;
        EXPECT_EQ(px[1], c.expected) << c.name;
        EXPECT_EQ(px[2], c.expected) << c.name;
        // The left neighbour must keep its start value: the blend is confined to one pixel.
        EXPECT_EQ(bgrAt(bm, 0, 1)[0], c.start) << c.name;
    }
}

TEST(TbufLine, FadeRectIncludesTheEdgesButStopsAtTheLastColumnAndRow) {
    gfx::Bitmap bm = paddedBitmap(5, 4, 0);
    TbufLine buf;
    // Right and bottom edges are the bitmap's width and height: one past the last pixel.
    buf.fadeRect(bm, TRect{2, 1, 5, 4}, 100, gfx::RGB(10, 20, 30));
    expectPaddingUntouched(bm);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // No upper limits are needed here, because the loops end at the last column and row,
            // which the fade must reach.
            const bool in = x >= 2 && y >= 1;
            const auto px = bgrAt(bm, x, y);
            EXPECT_EQ(px[2], in ? 10 : 0) << x << "," << y;
            EXPECT_EQ(px[0], in ? 30 : 0) << x << "," << y;
        }
    // A box wholly outside, negative included, touches nothing.
    buf.fadeRect(bm, TRect{-9, -9, -1, -1}, 100, 0xFFFFFF);
    // This box starts exactly one pixel past the last column and row, the nearest miss on that
    // side.
    buf.fadeRect(bm, TRect{5, 4, 50, 40}, 100, 0xFFFFFF);
    EXPECT_EQ(bgrAt(bm, 0, 0)[0], 0);
    expectPaddingUntouched(bm);
}

TEST(TbufLine, OpacityZeroLeavesTheBitmapAndHundredPaintsTheColourExactly) {
    const Tpoints line{{5, 10}, {35, 10}};
    gfx::Bitmap before = paddedBitmap(41, 21, 90);
    gfx::Bitmap bm = paddedBitmap(41, 21, 90);
    TbufLine buf;
    buf.polyline(bm, line, 0, 0x0000FF, 5);
    // Comparing all the bytes covers the padding too, since both bitmaps were filled the same way.
    EXPECT_EQ(std::memcmp(bm.bits(), before.bits(), bm.sizeBytes()), 0);

    buf.polyline(bm, line, 100, gfx::RGB(200, 100, 7), 5);
    int painted = 0;
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 41; ++x) {
            bool white = false;
            // The mask of the last polyline tells which pixels the pen covered. Each of these must
            // have exactly the new colour and each other pixel the old grey, so the test needs no
            // outline of its own for the round or square ends of the stroke.
            buf.getMonoPixel(x, y, white);
            const auto px = bgrAt(bm, x, y);
            if (white) {
                ++painted;
                EXPECT_EQ(px, (std::array<uint8_t, 3>{7, 100, 200})) << x << "," << y;
            } else {
                EXPECT_EQ(px, (std::array<uint8_t, 3>{90, 90, 90})) << x << "," << y;
            }
        }
    // A 5-pixel pen along 30 pixels: at least the 31 x 5 body.
    EXPECT_GE(painted, 31 * 5);
    // The line runs along row 10. Row 8 is 2 pixels away, the last one a 5-pixel pen covers, and
    // row 4 is well clear of it.
    EXPECT_EQ(bgrAt(bm, 20, 8)[2], 200);
    EXPECT_EQ(bgrAt(bm, 20, 4)[2], 90);
    expectPaddingUntouched(bm);
}

TEST(TbufLine, PointHaloIsARingOrWithInnerWidthZeroAFullDisc) {
    for (const int32_t inner : {0, 4}) {
        gfx::Bitmap bm = paddedBitmap(31, 31, 0);
        TbufLine buf;
        buf.halo(bm, 15, 15, 10, inner, 0xFFFFFF, 100);
        for (int32_t y = 0; y < 31; ++y)
            for (int32_t x = 0; x < 31; ++x) {
                const double d = std::hypot(x - 15, y - 15);
                const uint8_t v = bgrAt(bm, x, y)[0];
                // Pixels within 1.5 of either radius are left unchecked, as the rasterised circle
                // may fall either way there. With inner 4, distances from 5.5 to 8.5 must be white
                // and those up to 2.5 or from 11.5 black.
                if (d <= 8.5 && d >= inner + 1.5) {
                    EXPECT_EQ(v, 255) << "inner " << inner << " at " << x << "," << y;
                }
                if (d >= 11.5 || d <= inner - 1.5) {
                    EXPECT_EQ(v, 0) << "inner " << inner << " at " << x << "," << y;
                }
            }
        // With inner 0 the loop checks nothing closer than 1.5 to the centre, so the middle of the
        // full disc is checked here.
        EXPECT_EQ(bgrAt(bm, 15, 15)[0], inner == 0 ? 255 : 0);
    }
}

TEST(TbufLine, HaloTwoPixelsFromTheEdgeIsClippedAtTheEdge) {
    // Corners and sides: each halo reaches 8 pixels past the edge.
    const std::vector<TPoint> centres{{2, 2}, {18, 2}, {2, 14}, {18, 14}, {10, 2}};
    for (const TPoint c : centres) {
        gfx::Bitmap bm = paddedBitmap(21, 17, 0);
        TbufLine buf;
        buf.halo(bm, c.x, c.y, 10, 0, 0xFFFFFF, 100);
        expectPaddingUntouched(bm);
        EXPECT_EQ(bgrAt(bm, c.x, c.y)[1], 255);
        // The edge pixel 2 pixels above or below the centre is inside the disc.
        EXPECT_EQ(bgrAt(bm, c.x, c.y < 8 ? 0 : 16)[1], 255) << c.x << "," << c.y;
    }
}

TEST(TbufLine, LineHaloLeavesTheMiddleAndPolygonHaloOnlyTheOutside) {
    gfx::Bitmap bm = paddedBitmap(61, 41, 0);
    TbufLine buf;
    // For a line the two sizes act as pen widths, not radii as for a point: 9 and 3 leave a casing
    // from about 1.5 to 4.5 pixels off row 20. Rows 17 and 23 are in it, row 26 is not.
    buf.halo(bm, Tpoints{{5, 20}, {55, 20}}, 9, 3, 0xFFFFFF, 100);
    EXPECT_EQ(bgrAt(bm, 30, 20)[0], 0);   // under the inner pen
    EXPECT_EQ(bgrAt(bm, 30, 17)[0], 255); // in the casing
    EXPECT_EQ(bgrAt(bm, 30, 23)[0], 255);
    EXPECT_EQ(bgrAt(bm, 30, 26)[0], 0); // beyond it

    gfx::Bitmap pb = paddedBitmap(61, 41, 0);
    const Tpoints square{{20, 10}, {40, 10}, {40, 30}, {20, 30}, {20, 10}};
    // The list entry 5 matches the square's five points, the closing one included. The last
    // argument switches the hatch inside the polygon on or off.
    buf.halo(pb, square, TiList{5}, 8, 2, 0xFFFFFF, 100, false);
    EXPECT_EQ(bgrAt(pb, 30, 20)[0], 0);  // inside stays
    EXPECT_EQ(bgrAt(pb, 30, 7)[0], 255); // band above the top edge
    EXPECT_EQ(bgrAt(pb, 43, 20)[0], 255);
    EXPECT_EQ(bgrAt(pb, 30, 2)[0], 0);

    gfx::Bitmap hb = paddedBitmap(61, 41, 0);
    buf.halo(hb, square, TiList{5}, 8, 2, 0xFFFFFF, 100, true);
    int inside = 0;
    int hatched = 0;
    // The window stays 3 pixels or more inside each edge, so the band along the outline is not
    // counted as hatch. It holds 15 x 15 = 225 pixels, which makes the limits below 22 and 112.
    for (int32_t y = 13; y < 28; ++y)
        for (int32_t x = 23; x < 38; ++x) {
            ++inside;
            hatched += bgrAt(hb, x, y)[0] == 255 ? 1 : 0;
        }
    // A diagonal cross hatch covers part of the inside, never all of it.
    EXPECT_GT(hatched, inside / 10);
    EXPECT_LT(hatched, inside / 2);
    EXPECT_EQ(bgrAt(hb, 30, 7)[0], 255);
}

TEST(TbufLine, HighlightObjectsLeavesOutTypeZeroAndCoversTheOthersInOneMask) {
    // A 60 x 40 view at 1 m a pixel centred on (30, 20): world (x, y) is pixel (x, 40 - y).
    Tview view;
    view.setmp(1);
    view.box = TRect{0, 0, 60, 40};
    view.centrex = 30;
    view.centrey = 20;
    gfx::Bitmap bm = paddedBitmap(60, 40, 0);
    // The view only points at the bitmap, which must therefore live as long as the view draws into
    // it.
    view.fbm = &bm;
    const std::vector<TpolyXyValues> xys{
        TpolyXyValues{Txyvalues{{10, 30}}},           // point at pixel (10, 10)
        TpolyXyValues{Txyvalues{{45, 30}}},           // type 0 at pixel (45, 10)
        TpolyXyValues{Txyvalues{{5, 10}, {55, 10}}}}; // line along row 30
    TbufLine buf;
    // The type list runs parallel to the objects: 1 draws the point, 0 skips the second and 2
    // draws the line.
    buf.highlightObjects(view, xys, TiList{1, 0, 2}, 8, 2, 0xFFFFFF, 100);
    EXPECT_EQ(bgrAt(bm, 10, 6)[0], 255); // in the point's ring
    EXPECT_EQ(bgrAt(bm, 10, 10)[0], 0);  // its inner disc is cleared
    EXPECT_EQ(bgrAt(bm, 45, 6)[0], 0);   // the type-0 object draws nothing
    EXPECT_EQ(bgrAt(bm, 45, 10)[0], 0);
    EXPECT_EQ(bgrAt(bm, 30, 27)[0], 255); // the line's casing
    EXPECT_EQ(bgrAt(bm, 30, 30)[0], 0);   // and its cleared middle
    expectPaddingUntouched(bm);

    gfx::Bitmap one = paddedBitmap(60, 40, 0);
    view.fbm = &one;
    // Inner size 0 gives a full disc, so the centre that stayed black in the ring above is white
    // here.
    buf.highlightObject(view, xys[0], 1, 8, 0, 0xFFFFFF, 100, false);
    EXPECT_EQ(bgrAt(one, 10, 10)[0], 255);
    buf.highlightObject(view, xys[1], 7, 8, 0, 0xFFFFFF, 100, false);
    EXPECT_EQ(bgrAt(one, 45, 10)[0], 0) << "other types draw nothing";
    // The bitmaps are destroyed before the view, which was declared first, so the pointer is taken
    // back.
    view.fbm = nullptr;
}

TEST(TbufLine, TextoutPlacesItsBoxByTheJustification) {
    TcanvasBitmap cb(200, 100);
    cb.fill(0);
    gfx::Canvas& cv = cb.canvas();
    cv.font().setHeight(-16);
    // Measured with the font that textout will use. Setting another height after this would make
    // the expected box wrong.
    const gfx::TSize ext = cv.textExtent("Halo");
    ASSERT_GT(ext.cy, 0);
    struct Case {
        const char* name;
        int32_t h;
        int32_t v;
    };
    const Case cases[] = {{.name = "2/8 bottom right at the point", .h = 2, .v = 8},
                          {.name = "6/6 centred", .h = 6, .v = 6},
                          {.name = "0/0 top left at the point", .h = 0, .v = 0}};
    for (const Case& c : cases) {
        // Clears the tint of the previous case, which would otherwise show up in the checks just
        // outside the box.
        cb.fill(0);
        TbufLine buf;
        buf.hjustify = c.h;
        buf.vjustify = c.v;
        const TRect box = buf.textout(cb.bitmap(), cv, 100, 50, "Halo", 100, 0x00FF00);
        // H = round(1.2 h), W = round(w + 0.4 h).
        const int32_t hh = static_cast<int32_t>(std::lround(ext.cy * 1.2));
        const int32_t ww = static_cast<int32_t>(std::lround(ext.cx + ext.cy * 0.4));
        EXPECT_EQ(box.right - box.left, ww) << c.name;
        EXPECT_EQ(box.bottom - box.top, hh) << c.name;
        if (c.h == 2) {
            EXPECT_EQ(box.right, 100) << c.name;
            EXPECT_EQ(box.bottom, 50) << c.name;
        } else if (c.h == 6) {
            // A box of odd width cannot be centred exactly: 45 wide about x = 100 may run from 78
            // to 123, a sum of 201 instead of 200.
            EXPECT_LE(std::abs((box.left + box.right) - 200), 1) << c.name;
            EXPECT_LE(std::abs((box.top + box.bottom) - 100), 1) << c.name;
        } else {
            EXPECT_EQ(box.left, 100) << c.name;
            EXPECT_EQ(box.top, 50) << c.name;
        }
        // The box's corners are tinted, the pixels just outside are not.
        EXPECT_EQ(bgrAt(cb.bitmap(), box.left, box.top)[1], 255) << c.name;
        // The right and bottom edges are themselves tinted, as with fadeRect, so the first
        // untouched column is right + 1.
        EXPECT_EQ(bgrAt(cb.bitmap(), box.right, box.bottom)[1], 255) << c.name;
        EXPECT_EQ(bgrAt(cb.bitmap(), box.left - 1, box.top)[1], 0) << c.name;
        EXPECT_EQ(bgrAt(cb.bitmap(), box.right + 1, box.bottom)[1], 0) << c.name;
        EXPECT_EQ(bgrAt(cb.bitmap(), box.left, box.bottom + 1)[1], 0) << c.name;
    }
}

} // namespace
} // namespace qv::TbufLine_test
