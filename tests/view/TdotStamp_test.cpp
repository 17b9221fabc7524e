/*
 * Checks a stamp that repeats one small ellipse against the device context's own ellipse drawing,
 * byte for byte. Pairs of bitmaps start with the same pattern; one gets the ellipse, the other the
 * stamp, and their pixel bytes are then compared. A stamp is first prepared from a device context
 * and a radius, which captures the pen, brush and target, and is then painted at a centre. The
 * last test covers device context states for which both steps must return false.
 */
#include "view/TdotStamp.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::TdotStamp_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::Brush;
using plat::gfx::DC;
using plat::gfx::Pen;
using plat::gfx::PixelFormat;

constexpr int32_t kW = 23;
constexpr int32_t kH = 17;

// A bitmap whose every byte differs from its neighbours', so that a pixel painted or left
// alone shows.
Bitmap patterned(PixelFormat format) {
    // Every helper here assumes this one size. A row of 23 pixels takes 69 bytes in Bgr24 and 92
    // in Bgra32.
    Bitmap bm(kW, kH, format);
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* row = bm.scanLine(y);
        // The loop runs over the whole stride, so any padding is filled too. Values wrap at 256:
        // byte 2 of row 1 is 37 + 22 + 5 = 64.
        for (std::size_t i = 0; i < bm.stride(); ++i)
            row[i] = static_cast<uint8_t>(static_cast<std::size_t>(y) * 37 + i * 11 + 5);
    }
    return bm;
}

std::string bytesOf(const Bitmap& bm) {
    std::string s;
    // Rows are copied one at a time and cut to their pixel bytes, so padding at the end of a row
    // never decides a comparison.
    for (int32_t y = 0; y < kH; ++y)
        s.append(reinterpret_cast<const char*>(bm.scanLine(y)),
                 static_cast<std::size_t>(kW * bm.bpp() / 8));
    return s;
}

struct Look {
    const char* name;
    PixelFormat format;
    Pen pen;
    Brush brush;
};

// The stamp paints exactly what the ellipse paints, for each size and look, at positions inside,
// across every edge of the bitmap and off it.
TEST(TdotStamp, PaintsTheEllipsesPixels) {
    const std::vector<Look> looks = {
        {"bgr24 red pen, yellow brush", PixelFormat::Bgr24,
         Pen::create(plat::gfx::PS_SOLID, 1, 0xFF), Brush::solid(0xFFFF)},
        {"bgr24 no pen", PixelFormat::Bgr24, Pen::create(plat::gfx::PS_NULL, 1, 0),
         Brush::solid(0x123456)},
        {"bgr24 no brush", PixelFormat::Bgr24, Pen::create(plat::gfx::PS_SOLID, 0, 0x00FF00),
         Brush::null()},
        {"bgr24 dotted pen", PixelFormat::Bgr24, Pen::create(plat::gfx::PS_DOT, 1, 0xFF0000),
         Brush::solid(0xFFFFFF)},
        {"bgra32", PixelFormat::Bgra32, Pen::create(plat::gfx::PS_SOLID, 1, 0xFF),
         Brush::solid(0xFFFF)},
    };
    const std::vector<int32_t> radii = {0, 1, 2, 3, 4, 5, 7, 10};
    // With radius 10 even the centre (11, 8) spans rows -2 to 18 and crosses the top and bottom,
    // while (60, 60) misses the bitmap at every radius.
    const std::vector<std::pair<int32_t, int32_t>> centres = {
        {11, 8},  {12, 9}, {0, 8},   {-1, 3},  {-3, -3}, {2, 0},   {8, -2},  {22, 8},
        {23, 16}, {25, 5}, {10, 16}, {10, 18}, {7, 20},  {-30, 4}, {60, 60}, {3, 3}};
    for (const Look& look : looks)
        for (int32_t r : radii)
            for (const auto& [x, y] : centres) {
                SCOPED_TRACE(std::string(look.name) + " r " + std::to_string(r) + " at " +
                             std::to_string(x) + "," + std::to_string(y));
                Bitmap want = patterned(look.format);
                Bitmap got = patterned(look.format);
                DC wantDc(&want);
                DC gotDc(&got);
                for (DC* dc : {&wantDc, &gotDc}) {
                    dc->selectPen(look.pen);
                    dc->selectBrush(look.brush);
                }
                // Radius 0 gives a box with no width or height, and the stamp must still match
                // whatever the ellipse does with it.
                wantDc.ellipse(x - r, y - r, x + r, y + r);
                // A new stamp for each case keeps one case from leaning on what an earlier one
                // prepared.
                TdotStamp stamp;
                ASSERT_TRUE(stamp.prepare(gotDc, r));
                ASSERT_TRUE(stamp.paint(x, y));
                EXPECT_EQ(bytesOf(got), bytesOf(want));
            }
}

// A stamp kept from one look is made again when the pen, brush or target changes.
TEST(TdotStamp, FollowsTheDeviceContext) {
    Bitmap want = patterned(PixelFormat::Bgr24);
    Bitmap got = patterned(PixelFormat::Bgr24);
    DC wantDc(&want);
    DC gotDc(&got);
    TdotStamp stamp;
    // The second colour goes over the first at the same place, so a stamp still holding the first
    // brush would show as a difference.
    for (int32_t colour : {0xFFFF, 0xFF00FF}) {
        for (DC* dc : {&wantDc, &gotDc})
            dc->selectBrush(Brush::solid(colour));
        wantDc.ellipse(5, 5, 11, 11);
        ASSERT_TRUE(stamp.prepare(gotDc, 3));
        ASSERT_TRUE(stamp.paint(8, 8));
        EXPECT_EQ(bytesOf(got), bytesOf(want));
    }
    Bitmap other = patterned(PixelFormat::Bgr24);
    Bitmap otherWant = patterned(PixelFormat::Bgr24);
    DC otherDc(&other);
    DC otherWantDc(&otherWant);
    otherWantDc.selectBrush(Brush::solid(0xFF00FF));
    otherWantDc.ellipse(10, 2, 16, 8);
    // The brush and radius equal those of the last prepare, so only the target has changed.
    otherDc.selectBrush(Brush::solid(0xFF00FF));
    ASSERT_TRUE(stamp.prepare(otherDc, 3));
    ASSERT_TRUE(stamp.paint(13, 5));
    EXPECT_EQ(bytesOf(other), bytesOf(otherWant));
    EXPECT_EQ(bytesOf(got), bytesOf(want)); // the first target is left alone
}

// Where the pixels would depend on the place or on what lies under them, no stamp is made.
TEST(TdotStamp, DeclinesStatesThatMoveOrMixPixels) {
    const std::vector<std::pair<const char*, std::function<void(DC&)>>> states = {
        {"clip region", [](DC& dc) { dc.intersectClipRect(2, 2, 20, 12); }},
        {"xor mix", [](DC& dc) { dc.setROP2(plat::gfx::R2_XORPEN); }},
        {"hatched brush",
         [](DC& dc) { dc.selectBrush(Brush::hatched(plat::gfx::HS_CROSS, 0xFF)); }},
        {"geometric pen", [](DC& dc) { dc.selectPen(Pen::create(plat::gfx::PS_SOLID, 3, 0)); }},
        {"viewport origin", [](DC& dc) { dc.setViewportOrg(1, 0); }},
        {"open path", [](DC& dc) { dc.beginPath(); }},
        {"no bitmap", [](DC& dc) { dc.selectBitmap(nullptr); }},
    };
    for (const auto& [name, apply] : states) {
        SCOPED_TRACE(name);
        Bitmap bm = patterned(PixelFormat::Bgr24);
        DC dc(&bm);
        apply(dc);
        TdotStamp stamp;
        EXPECT_FALSE(stamp.prepare(dc, 3));
        // A refused prepare must leave the stamp unable to paint. The clip case is refused
        // although this circle, spanning 5 to 11 both ways, lies wholly inside the clip rectangle.
        EXPECT_FALSE(stamp.paint(8, 8));
    }
}

} // namespace
} // namespace qv::test::TdotStamp_test
