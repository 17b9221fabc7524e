/*
 * Warps small generated pictures onto quadrilaterals and reads the result back to check geometry,
 * sampling and clipping. A test hands the source over with setBM or set24, may set clipBox, and
 * then calls Draw with the four corners in order round the shape, starting at the picture's top
 * left. Source, clip rectangle and callback receiver are passed by address, so they have to
 * outlive the drawing calls. Output goes to a platform bitmap, a Tbm24 or, with no destination
 * argument, to the onPixel callback.
 */
#include "bitmap/TbmTriangle2.h"

#include "DrawTestSupport.h"
#include "bitmap/Tbm24.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qv::TbmTriangle2_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// Side by side pixels differ in red and in the 20 or 250 of blue, so a warp that is off by a
// column or a row shows up. No pixel is white, which lets a test tell drawn pixels from a white
// background.
Bitmap pattern(int32_t w, int32_t h) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, plat::gfx::RGB(x * 9 % 256, y * 13 % 256, (x + y) % 2 ? 250 : 20));
    return bm;
}

TEST(TbmTriangle2, IdentityWarpReproducesThePicture) {
    Bitmap src = pattern(23, 17);
    struct Row {
        const char* name;
        bool raw;
    } rows[] = {{"platform bitmap source and destination", false}, {"Tbm24 both", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TbmTriangle2 t;
        Tbm24 src24;
        Tbm24 dst24;
        Bitmap dst(23, 17, PixelFormat::Bgr24);
        if (r.raw) {
            src24.setsize(23, 17);
            for (int32_t y = 0; y < 17; ++y)
                for (int32_t x = 0; x < 23; ++x) {
                    const int32_t c = src.pixel(x, y);
                    src24.setPixel(x, y, plat::gfx::getR(c), plat::gfx::getG(c),
                                   plat::gfx::getB(c));
                }
            dst24.setsize(23, 17);
            t.set24(&src24);
            // The corners are edges, not last pixels: 23 and 17 are the width and the height, so
            // the scale is exactly 1. With 22 and 16 the picture would shrink.
            t.Draw(dst24, 0, 0, 23, 0, 23, 17, 0, 17);
        } else {
            t.setBM(&src);
            t.Draw(dst, 0, 0, 23, 0, 23, 17, 0, 17);
        }
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 23; ++x) {
                int32_t got = dst.pixel(x, y);
                if (r.raw) {
                    Tbgr c;
                    dst24.getPixel(x, y, c);
                    got = plat::gfx::RGB(c.r, c.g, c.b);
                }
                ASSERT_EQ(got, src.pixel(x, y)) << x << "," << y;
            }
    }
}

TEST(TbmTriangle2, GetBMPixelTruncatesAndClamps) {
    Bitmap src(2, 1, PixelFormat::Bgr24);
    src.setPixel(1, 0, 0xFFFFFF);
    TbmTriangle2 t;
    t.setBM(&src);
    uint8_t r = 0, g = 0, b = 0;
    // Half way from black to white is 127.5, and the fraction is cut off to give 127.
    t.getBMPixel(0.5, 0, r, g, b);
    EXPECT_EQ(r, 127);
    EXPECT_EQ(b, 127);
    t.getBMPixel(2, 0, r, g, b); // the right edge reads the last column
    EXPECT_EQ(r, 255);
    // Both coordinates lie outside the 2 x 1 picture, so the read falls back to the black pixel at
    // (0, 0); r still held 255 before the call.
    t.getBMPixel(-3, 5, r, g, b);
    EXPECT_EQ(r, 0);
}

TEST(TbmTriangle2, EmptyAndClippedTriangles) {
    Bitmap src = pattern(8, 8);
    TbmTriangle2 t;
    t.setBM(&src);
    Tbm24 dst;
    dst.setsize(10, 10);
    dst.fillWhite();
    // Collinear corners: no region.
    t.drawTriangle(dst, 0, 0, 5, 5, 9, 9, true);
    // A clip outside the destination.
    const TRect away{20, 20, 40, 40};
    t.clipBox = &away;
    t.Draw(dst, 0, 0, 10, 0, 10, 10, 0, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            Tbgr c;
            dst.getPixel(x, y, c);
            ASSERT_EQ(c, (Tbgr{255, 255, 255}));
        }
}

// A clip larger than a platform bitmap destination is cut to the bitmap.
TEST(TbmTriangle2, ClipIsCutToThePlatformDestination) {
    Bitmap src = pattern(8, 8);
    TbmTriangle2 t;
    t.setBM(&src);
    Bitmap dst(6, 6, PixelFormat::Bgr24);
    const TRect wide{-50, -50, 50, 50};
    t.clipBox = &wide;
    // The quadrilateral is 16 wide for 8 source columns, so destination x reads source (x + 4) /
    // 2: 0 gives 2 and 4 gives 4.
    t.Draw(dst, -4, -4, 12, -4, 12, 12, -4, 12); // twice the size, reaching outside
    EXPECT_EQ(dst.pixel(0, 0), src.pixel(2, 2));
    EXPECT_EQ(dst.pixel(4, 4), src.pixel(4, 4));
}

// The onPixel form gets the pixels of the clip only.
TEST(TbmTriangle2, PixelsGoToTheCallback) {
    struct Counter {
        int n = 0;
        void hit(plat::TObject*) { ++n; }
    } counter;
    Bitmap src = pattern(4, 4);
    TbmTriangle2 t;
    t.setBM(&src);
    t.onPixel = plat::TNotifyEvent(&counter, &Counter::hit);
    t.Draw(0, 0, 4, 0, 4, 4, 0, 4);
    EXPECT_EQ(counter.n, 0); // no clip box: nothing
    const TRect clip{0, 0, 4, 2};
    t.clipBox = &clip;
    // The clip keeps 4 columns by 2 rows of the quadrilateral, which makes 8 calls; a pixel
    // reported twice would raise the count.
    t.Draw(0, 0, 4, 0, 4, 4, 0, 4);
    EXPECT_EQ(counter.n, 8);
}

// A sheet to look at: the picture warped onto a slanted quadrilateral, written as
// $QV_BUILD_DIR/test-output/warp_sheet.png.
TEST(TbmTriangle2, WarpSheet) {
    Bitmap src(64, 48, PixelFormat::Bgr24);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            src.setPixel(x, y,
                         (x / 8 + y / 8) % 2 ? plat::gfx::RGB(x * 4, 80, 255 - y * 5) : 0xFFFFFF);
    TbmTriangle2 t;
    t.setBM(&src);
    Bitmap dst(200, 150, PixelFormat::Bgr24);
    dst.fillBytes(230);
    t.Draw(dst, 30, 20, 170, 40, 150, 130, 10, 110);
    // (90, 75) is the average of the four corners and so lies inside the shape, and neither
    // checker colour is the 230 grey.
    EXPECT_NE(dst.pixel(90, 75), plat::gfx::RGB(230, 230, 230));
    EXPECT_EQ(dst.pixel(0, 0), plat::gfx::RGB(230, 230, 230));
    EXPECT_TRUE(plat::gfx::saveImage(test::outputFolder() + "/warp_sheet.png", dst,
                                     plat::gfx::ImageFormat::Png));
}

} // namespace
} // namespace qv::TbmTriangle2_test
