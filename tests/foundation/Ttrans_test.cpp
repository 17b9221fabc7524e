/*
 * Checks the nesting of world transforms and clip regions on a canvas, using a real bitmap so that
 * results show as pixels or mapped points. Ttrans keeps two separate stacks: move pushes onto a,
 * and clear or clearAll pops it; clip, saveclip and clipToPath push saved device states onto dcr,
 * and unclip pops them. Each push needs its own pop, in reverse order, and popping an empty stack
 * must do nothing. Sheet supplies the surface and the two probes, dev and paintedThroughClip, that
 * the tests read.
 */
#include "foundation/Ttrans.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numbers>

namespace qv::Ttrans_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::Canvas;
using plat::gfx::DC;
using plat::gfx::PixelFormat;
using plat::gfx::XFORM;

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kRed = 0x0000FF;

// A white 120 x 120 surface with a canvas over its DC.
struct Sheet {
    Bitmap bm{120, 120, PixelFormat::Bgr24};
    DC dc{&bm};
    Canvas cv{&dc};
    Sheet() { bm.fillBytes(0xFF); }
    // Where the logical point lands on the device.
    [[nodiscard]] TPoint dev(int32_t x, int32_t y) const {
        std::array<TPoint, 1> p{TPoint{x, y}};
        dc.lpToDp(p);
        return p[0];
    }
    // The box of the red pixels after filling the whole surface red through the clip.
    [[nodiscard]] TRect paintedThroughClip() {
        bm.fillBytes(0xFF);
        cv.brush().setColor(kRed);
        // Far larger than the bitmap, so the fill still covers all of it when a transform has
        // shifted the origin; only the clip limits what turns red.
        cv.fillRect(TRect{-1000, -1000, 1000, 1000});
        // Starts inside out, so the first red pixel sets all four sides. If none is found the box
        // stays empty and an all-zero one is returned. Right and bottom are exclusive, hence the +
        // 1 below.
        TRect r{bm.width(), bm.height(), 0, 0};
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (bm.pixel(x, y) == kRed) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.isEmpty() ? TRect{} : r;
    }
};

TEST(Ttrans, PushedTransformMovesDrawingAndSetsAdvancedModeAndHalftone) {
    Sheet s;
    Ttrans t;
    t.move(s.cv, 100, 50, 0, 1);
    EXPECT_EQ(s.dc.graphicsMode(), plat::gfx::GM_ADVANCED);
    EXPECT_EQ(s.dc.stretchBltMode(), plat::gfx::HALFTONE);
    EXPECT_EQ(t.fcanvas, &s.cv);
    s.dc.setPixel(0, 0, kRed);
    EXPECT_EQ(s.bm.pixel(100, 50), kRed);
    EXPECT_EQ(s.bm.pixel(0, 0), kWhite);
}

TEST(Ttrans, PushesNestInsideAndPopInReverse) {
    Sheet s;
    Ttrans t;
    t.move(s.cv, 100, 50, 0, 1);
    // A quarter turn nested inside turns about the first translation.
    t.move(s.cv, 0, 0, std::numbers::pi / 2);
    // The turn maps (x, y) to (-y, x) and the outer move then adds (100, 50): (10, 0) becomes (0,
    // 10) and lands on (100, 60).
    EXPECT_EQ(s.dev(10, 0), (TPoint{100, 60}));
    EXPECT_EQ(s.dev(0, 10), (TPoint{90, 50}));
    // A scaling nested inside the turn acts first.
    t.move(s.cv, 5, 0, 0, 1, 2, 3);
    // Innermost first: (1, 1) scales to (2, 3), moves by 5 to (7, 3), turns to (-3, 7) and ends at
    // (97, 57).
    EXPECT_EQ(s.dev(1, 1), (TPoint{97, 57}));
    ASSERT_EQ(t.a.size(), 3u);

    EXPECT_TRUE(t.clear());
    EXPECT_EQ(s.dev(10, 0), (TPoint{100, 60}));
    EXPECT_TRUE(t.clear());
    EXPECT_EQ(s.dev(10, 0), (TPoint{110, 50}));
    EXPECT_TRUE(t.clear());
    EXPECT_EQ(s.dc.worldTransform(), XFORM{});
    EXPECT_EQ(s.dc.graphicsMode(), plat::gfx::GM_COMPATIBLE);
    EXPECT_FALSE(t.clear());
    EXPECT_EQ(s.dc.graphicsMode(), plat::gfx::GM_COMPATIBLE);
}

TEST(Ttrans, ClearAllRestoresTheStateBeforeTheFirstPush) {
    Sheet s;
    s.dc.setGraphicsMode(plat::gfx::GM_ADVANCED);
    const XFORM before{1, 0, 0, 1, 7, 9};
    // A GDI world transform can only be set in advanced mode, so the mode is switched first.
    s.dc.setWorldTransform(before);
    Ttrans t;
    t.move(s.cv, 10, 20, 0.6, 0.8);
    t.move(s.cv, 1, 2, 0, 1, 4);
    t.clearAll();
    EXPECT_TRUE(t.a.empty());
    EXPECT_EQ(s.dc.worldTransform(), before);
    EXPECT_EQ(s.dc.graphicsMode(), plat::gfx::GM_ADVANCED);
    EXPECT_FALSE(t.clear());
}

TEST(Ttrans, TransformHoldsSinglesAndTheSavedFormIsTheOneBefore) {
    Sheet s;
    Ttrans t;
    // 2^24 + 1 has no single-precision form; 0.1 only an approximate one.
    t.move(s.cv, 16777217.0, 0.1, 0, 1);
    EXPECT_EQ(t.space.eDx, 16777216.0f);
    EXPECT_EQ(t.space.eDy, 0.1f);
    EXPECT_EQ(s.dc.worldTransform().eDx, 16777216.0f);
    t.move(s.cv, 3, 4, 0, 1);
    ASSERT_EQ(t.a.size(), 2u);
    // Each entry holds the transform and mode found before its own push, not the ones it sets;
    // clear relies on this to step back one level.
    EXPECT_EQ(t.a[0].form, XFORM{});
    EXPECT_EQ(t.a[0].mode, plat::gfx::GM_COMPATIBLE);
    EXPECT_EQ(t.a[1].form.eDx, 16777216.0f);
    EXPECT_EQ(t.a[1].mode, plat::gfx::GM_ADVANCED);
}

TEST(Ttrans, TurnByAngleCreatesTheTrigonometryObjectFirst) {
    const auto saved = serviceHooks().createTrig;
    int created = 0;
    serviceHooks().createTrig = [&created] { ++created; };
    Sheet s;
    Ttrans t;
    t.move(s.cv, 0, 0, std::numbers::pi);
    serviceHooks().createTrig = saved;
    EXPECT_EQ(created, 1);
    EXPECT_EQ(s.dev(10, 5), (TPoint{-10, -5}));
}

TEST(Ttrans, ClipsNestAndUnclipRestoresEachLevel) {
    Sheet s;
    Ttrans t;
    t.clip(s.cv, 10, 10, 60, 60);
    t.clip(s.cv, 30, 0, 100, 40);
    // The second clip can only narrow the first: the overlap of 10..60 by 10..60 and 30..100 by
    // 0..40 is 30..60 by 10..40.
    EXPECT_EQ(s.paintedThroughClip(), (TRect{30, 10, 60, 40}));
    t.unclip();
    EXPECT_EQ(s.paintedThroughClip(), (TRect{10, 10, 60, 60}));
    t.unclip();
    EXPECT_EQ(s.paintedThroughClip(), (TRect{0, 0, 120, 120}));
    t.unclip(); // nothing saved: nothing happens
    EXPECT_TRUE(t.dcr.empty());
}

TEST(Ttrans, ClipRectangleIsLogicalAndUnclipKeepsTheTransform) {
    Sheet s;
    Ttrans t;
    t.move(s.cv, 50, 50, 0, 1);
    t.clip(s.cv, 0, 0, 20, 10);
    EXPECT_EQ(s.paintedThroughClip(), (TRect{50, 50, 70, 60}));
    t.unclip();
    EXPECT_EQ(s.dev(0, 0), (TPoint{50, 50}));
    EXPECT_TRUE(t.clear());
}

TEST(Ttrans, UnclipSelectsTheCanvasObjectsAgain) {
    Sheet s;
    Ttrans t;
    t.saveclip(s.cv);
    s.cv.pen().setColor(kRed);
    t.unclip();
    // RestoreDC put back the pen of the save; the refresh selects the canvas's own again.
    EXPECT_EQ(s.dc.pen(), s.cv.pen().handle());
}

TEST(Ttrans, ClipToPathIntersectsWithThePathOrLeavesNoStateBehind) {
    Sheet s;
    Ttrans t;
    s.dc.beginPath();
    s.dc.rectangle(20, 30, 50, 70);
    s.dc.endPath();
    EXPECT_TRUE(t.clipToPath(s.cv));
    ASSERT_EQ(t.dcr.size(), 1u);
    const TRect clipped = s.paintedThroughClip();
    EXPECT_GE(clipped.left, 20);
    EXPECT_GE(clipped.top, 30);
    // One pixel of slack on the right and bottom allows for a path outline whose edge pixels count
    // as inside.
    EXPECT_LE(clipped.right, 51);
    EXPECT_LE(clipped.bottom, 71);
    EXPECT_FALSE(clipped.isEmpty());
    t.unclip();
    EXPECT_EQ(s.paintedThroughClip(), (TRect{0, 0, 120, 120}));

    // No path: the state is popped again.
    Sheet n;
    EXPECT_FALSE(t.clipToPath(n.cv));
    EXPECT_TRUE(t.dcr.empty());
    // SaveDC returns the new nesting level, so 1 proves that the failed call left no saved state
    // on the device context.
    EXPECT_EQ(n.dc.saveDC(), 1);

    // Outside: saved, clip unchanged, and it still needs its unclip.
    Sheet o;
    EXPECT_TRUE(t.clipToPath(o.cv, true));
    EXPECT_EQ(t.dcr.size(), 1u);
    EXPECT_EQ(o.paintedThroughClip(), (TRect{0, 0, 120, 120}));
    t.unclip();
    EXPECT_TRUE(t.dcr.empty());
}

TEST(Ttrans, CanvasWithoutADeviceContextKeepsThePairsMatched) {
    Canvas bare;
    Ttrans t;
    t.move(bare, 1, 2, 0.5);
    t.clip(bare, 0, 0, 5, 5);
    EXPECT_FALSE(t.clipToPath(bare));
    // The one entry is clip's; the failed clipToPath added none. Without a device context move and
    // clip still push, so callers can pop without checking for one.
    EXPECT_EQ(t.dcr.size(), 1u);
    t.unclip();
    EXPECT_TRUE(t.clear());
    EXPECT_FALSE(t.clear());
}

} // namespace
} // namespace qv::Ttrans_test
