/*
 * Runs doMask on small bitmaps and checks which pixels get the inner effect, which the outer one
 * and which stay as they were. A call takes a target, an optional source, an optional mask and a
 * box, followed by mode, colour and opacity for the inside and the same three for the outside.
 * With a mask, a pixel counts as inside when the mask has it and the clip polygon and meta clip,
 * where set, allow it. Clips stay in the op between calls, so the order of setClip, clearClip and
 * doMask matters.
 */
#include "bitmap/TmaskOp.h"

#include "RgnTestSupport.h"
#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qv::TmaskOp_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::RGB;

class TmaskOpTest : public test::RgnFixture {
protected:
    // Set pixel by pixel because fillBytes gives the three channels the same value and so can make
    // nothing but greys.
    static Bitmap filled(int32_t w, int32_t h, TColor c) {
        Bitmap bm(w, h, PixelFormat::Bgr24);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setPixel(x, y, c);
        return bm;
    }
    static Bitmap mono(int32_t w, int32_t h) { return Bitmap(w, h, PixelFormat::Mono1); }
    TmaskOp op;
};

// One row of the mode table. Mode 1 copies the source, 2 lays on the colour, 3 writes the grey of
// the source and 4 highlights in yellow; the unknown mode 7 leaves the pixel alone.
struct PixelCase {
    const char* name;
    int32_t mode;
    TColor colour;
    int32_t opacity;
    TColor old;
    TColor source;
    TColor expected;
};

TEST_F(TmaskOpTest, ModesSetOrBlendEachByte) {
    // Opacity moves the old value towards the new one in each channel, and halves round to even:
    // copying 101 and 51 over 0 at 50 gives 50.5 and 25.5, hence 50 and 26. The highlight at 50
    // over black gives 127.5, hence 128. Grey is the mean of the channels, (200 + 100 + 51) / 3 =
    // 117.
    const std::vector<PixelCase> cases = {
        {.name = "colour at 100 writes the exact bytes",
         .mode = 2,
         .colour = RGB(12, 34, 56),
         .opacity = 100,
         .old = RGB(255, 255, 255),
         .source = 0,
         .expected = RGB(12, 34, 56)},
        // 255 + (0 - 255) x 0.3 = 178.5, half to even.
        {.name = "red at 30 over white",
         .mode = 2,
         .colour = 255,
         .opacity = 30,
         .old = RGB(255, 255, 255),
         .source = 0,
         .expected = RGB(255, 178, 178)},
        {.name = "half way from 253 to 0 rounds to even",
         .mode = 2,
         .colour = 0,
         .opacity = 50,
         .old = RGB(253, 253, 253),
         .source = 0,
         .expected = RGB(126, 126, 126)},
        {.name = "copy",
         .mode = 1,
         .colour = 0,
         .opacity = 100,
         .old = RGB(1, 2, 3),
         .source = RGB(200, 100, 50),
         .expected = RGB(200, 100, 50)},
        {.name = "copy at 50",
         .mode = 1,
         .colour = 0,
         .opacity = 50,
         .old = RGB(0, 0, 0),
         .source = RGB(200, 101, 51),
         .expected = RGB(100, 50, 26)},
        {.name = "grey",
         .mode = 3,
         .colour = 0,
         .opacity = 100,
         .old = RGB(1, 2, 3),
         .source = RGB(200, 100, 51),
         .expected = RGB(117, 117, 117)},
        {.name = "highlight",
         .mode = 4,
         .colour = 0,
         .opacity = 100,
         .old = RGB(9, 9, 9),
         .source = 0,
         .expected = RGB(255, 255, 0)},
        {.name = "highlight at 50 over black",
         .mode = 4,
         .colour = 0,
         .opacity = 50,
         .old = RGB(0, 0, 0),
         .source = 0,
         .expected = RGB(128, 128, 0)},
        {.name = "unknown mode",
         .mode = 7,
         .colour = 255,
         .opacity = 100,
         .old = RGB(9, 8, 7),
         .source = 0,
         .expected = RGB(9, 8, 7)},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap target = filled(4, 3, c.old);
        const Bitmap source = filled(4, 3, c.source);
        Bitmap m = mono(4, 3);
        m.fillBytes(255);
        // The box includes its right and bottom values, so {1, 1, 2, 1} covers two pixels of row
        // 1. Outer mode 0 means no outer effect.
        op.doMask(target, &source, &m, TRect{1, 1, 2, 1}, c.mode, c.colour, c.opacity, 0, 0, 0);
        EXPECT_EQ(target.pixel(1, 1), c.expected);
        EXPECT_EQ(target.pixel(2, 1), c.expected);
        EXPECT_EQ(target.pixel(0, 1), c.old) << "outside the box";
        EXPECT_EQ(target.pixel(1, 0), c.old) << "outside the box";
    }
}

TEST_F(TmaskOpTest, TheMaskChoosesInnerOrOuterEffectAndTheClipNarrowsIt) {
    Bitmap target = filled(20, 4, RGB(255, 255, 255));
    Bitmap m = mono(20, 4);
    for (int32_t x = 0; x < 10; ++x)
        for (int32_t y = 0; y < 4; ++y)
            m.setRawPixel(x, y, 1);
    // TiList holds the number of points per ring: here a single closed ring of five points, which
    // lets columns 5 to 19 through.
    op.setClip(20, 4, Tpoints{{5, 0}, {20, 0}, {20, 4}, {5, 4}, {5, 0}}, TiList{5});
    op.doMask(target, nullptr, &m, TRect{0, 0, 19, 3}, 2, RGB(255, 0, 0), 100, 2, RGB(0, 0, 255),
              100);
    EXPECT_EQ(target.pixel(2, 1), RGB(0, 0, 255)) << "in the mask, outside the clip";
    EXPECT_EQ(target.pixel(7, 1), RGB(255, 0, 0)) << "in the mask and the clip";
    EXPECT_EQ(target.pixel(15, 1), RGB(0, 0, 255)) << "outside the mask";

    // Without the clip the whole mask takes the inner effect.
    op.clearClip();
    target = filled(20, 4, RGB(255, 255, 255));
    op.doMask(target, nullptr, &m, TRect{0, 0, 19, 3}, 2, RGB(255, 0, 0), 100, 0, 0, 0);
    EXPECT_EQ(target.pixel(2, 1), RGB(255, 0, 0));
    EXPECT_EQ(target.pixel(15, 1), RGB(255, 255, 255));
}

TEST_F(TmaskOpTest, TheMetaClipIsTakenInAndCombinedWithTheClipPolygon) {
    Bitmap meta = mono(16, 2);
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 2; ++y)
            meta.setRawPixel(x, y, 1);
    Bitmap m = mono(16, 2);
    m.fillBytes(255);
    op.metaClipBM = &meta;
    Bitmap target = filled(16, 2, 0);
    // The mask is full, so the meta clip decides by itself: column 3 is inside, column 12 is not.
    op.doMask(target, nullptr, &m, TRect{0, 0, 15, 1}, 2, RGB(9, 9, 9), 100, 0, 0, 0);
    EXPECT_EQ(target.pixel(3, 0), RGB(9, 9, 9));
    EXPECT_EQ(target.pixel(12, 0), 0);

    // A clip polygon over columns 4 .. 15: only 4 .. 7 are allowed by both.
    op.setClip(16, 2, Tpoints{{4, 0}, {16, 0}, {16, 2}, {4, 2}, {4, 0}}, TiList{5});
    target = filled(16, 2, 0);
    // metaClipBM is not set again, so its effect has to survive the earlier call and the new
    // setClip.
    op.doMask(target, nullptr, &m, TRect{0, 0, 15, 1}, 2, RGB(9, 9, 9), 100, 0, 0, 0);
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(target.pixel(x, 1), x >= 4 && x < 8 ? RGB(9, 9, 9) : 0) << x;
}

TEST_F(TmaskOpTest, WithoutAMaskOnlyTheInnerEffectOfModesOneToThreeApplies) {
    const Bitmap source = filled(6, 2, RGB(30, 60, 90));
    Bitmap target = filled(6, 4, RGB(1, 1, 1));
    // Neither the highlight nor the outer colour (5, 5, 5) may appear when the mask is null.
    op.doMask(target, nullptr, nullptr, TRect{0, 0, 5, 3}, 4, 0, 100, 2, RGB(5, 5, 5), 100);
    EXPECT_EQ(target.pixel(2, 2), RGB(1, 1, 1)) << "highlight needs a mask";
    op.doMask(target, &source, nullptr, TRect{0, 0, 5, 3}, 1, 0, 100, 0, 0, 0);
    EXPECT_EQ(target.pixel(2, 1), RGB(30, 60, 90));
    EXPECT_EQ(target.pixel(2, 3), RGB(1, 1, 1)) << "no source row there";
    op.doMask(target, nullptr, nullptr, TRect{0, 0, 5, 3}, 1, 0, 100, 0, 0, 0);
    EXPECT_EQ(target.pixel(2, 3), RGB(1, 1, 1)) << "copy without a source";
}

TEST_F(TmaskOpTest, BitmapsOfOtherSizesAreReadOnlyWhereTheyHavePixels) {
    Bitmap target = filled(40, 10, RGB(255, 255, 255));
    Bitmap small = mono(10, 4);
    small.fillBytes(255);
    const Bitmap source = filled(12, 10, RGB(0, 0, 0));
    // The box reaches past the target on all four sides and is cut to it. In a row the mask has, a
    // column beyond it counts as outside; a row beyond the mask is skipped altogether, outer
    // effect included.
    op.doMask(target, &source, &small, TRect{-5, -5, 100, 100}, 1, 0, 100, 2, RGB(0, 255, 0), 100);
    EXPECT_EQ(target.pixel(3, 2), 0) << "inside the mask: copied";
    EXPECT_EQ(target.pixel(11, 2), RGB(0, 255, 0)) << "beyond the mask's columns: outer";
    EXPECT_EQ(target.pixel(3, 6), RGB(255, 255, 255)) << "no mask row: untouched";
    // A box wholly outside does nothing.
    Bitmap untouched = filled(4, 4, RGB(7, 7, 7));
    op.doMask(untouched, nullptr, &small, TRect{10, 10, 20, 20}, 2, 0, 100, 2, 0, 100);
    EXPECT_EQ(untouched.pixel(3, 3), RGB(7, 7, 7));
}

} // namespace
} // namespace qv::TmaskOp_test
