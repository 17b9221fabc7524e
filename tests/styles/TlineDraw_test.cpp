/*
 * Draws strokes into a small white bitmap and reads single pixels back, which pins down sizes,
 * clipping, blending, arrow ends and dash patterns. A drawing case builds a Scene from a view box,
 * fills in a TLineData, calls doDraw with points, a width, a colour and optional end styles, then
 * compares colours. Colours hold red in the low byte, so 0x0000FF is red. The scale for legends is
 * a global value and is set back to 0 after use.
 */
#include "styles/TlineDraw.h"

#include "LineDrawScene.h"
#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"
#include "styles/TpolyClip.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test::TlineDraw_test {
namespace {

TEST(TlineDraw, SizesToPixels) {
    Scene s({0, 0, 60, 40});
    s.view.setppmm(3.78);
    // 0.01 mm is 0.0378 of a pixel and still gives 1, so a thin line does not vanish, while 0
    // stays 0. A negative size keeps its sign and is rounded, -3.78 to -4.
    EXPECT_EQ(s.ld.px(0.01), 1);
    EXPECT_EQ(s.ld.px(0), 0);
    EXPECT_EQ(s.ld.px(-1), -4);

    // Ground sizes at a legend's scale: 10 m at 1:25,000 and 4 pixels a mm is 1.6 pixels,
    // whatever the view's own scale, which is left alone.
    s.view.setppmm(4);
    s.view.setscale(1234);
    // Listens for scale changes. Sizing that set the view's scale for a moment and put it back
    // would leave scale() at 1234 but would raise events here.
    struct Counter : plat::TObject {
        int events = 0;
        void onScale(plat::TObject*) { ++events; }
    } counter;
    s.view.onScale = plat::TNotifyEvent(&counter, &Counter::onScale);
    s.ld.asMetres = true;
    r_microStyle::scaleForLegend = 25000;
    EXPECT_DOUBLE_EQ(s.ld.pxd(10), 1.6);
    // The value is global, so leaving 25000 in it would change sizes in later tests.
    r_microStyle::scaleForLegend = 0;
    EXPECT_DOUBLE_EQ(s.view.scale(), 1234);
    EXPECT_EQ(counter.events, 0);
}

TEST(TlineDraw, TranslucentStrokeBlendsInsideTheViewBoxOnly) {
    // The same stroke with the box at the bitmap's origin, away from it, and partly off it.
    for (const TRect box : {TRect{0, 0, 60, 40}, TRect{10, 5, 50, 35}, TRect{-6, -4, 30, 20}}) {
        SCOPED_TRACE("box " + std::to_string(box.left) + "," + std::to_string(box.top));
        Scene s(box);
        TLineData line;
        line.linetype = 20;
        line.opacity = 50;
        // Both ends lie outside the 60-pixel bitmap, so the stroke has to be clipped at left and
        // right.
        const Tpoints pts = {{-20, 12}, {80, 12}};
        // The sign of the width must make no difference to the pixels.
        for (int32_t width : {5, -5}) {
            s.bm.fillWhite();
            s.ld.doDraw(pts, width, 0x0000FF, nullptr, line);
            for (int32_t x = 0; x < 60; ++x) {
                // Right and bottom edges are exclusive: the box from 10 to 50 colours columns 10
                // to 49.
                const bool inBox =
                    x >= box.left && x < box.right && 12 >= box.top && 12 < box.bottom;
                // Half red over white: red stays at 255, green and blue fall to 127.5 and are
                // rounded to 128.
                EXPECT_EQ(at(s.bm, x, 12), inBox ? (Rgb{255, 128, 128}) : (Rgb{255, 255, 255}))
                    << "x " << x << " width " << width;
            }
            EXPECT_EQ(at(s.bm, 30, 20), (Rgb{255, 255, 255}));
        }
    }
}

TEST(TlineDraw, NoneDrawsNothingOnEitherPath) {
    Scene s({0, 0, 60, 40});
    TLineData line;
    line.linetype = 19;
    // Opaque and translucent strokes take separate paths, and line type 19 has to draw nothing on
    // both.
    for (int32_t opacity : {100, 50}) {
        line.opacity = opacity;
        s.ld.doDraw({{0, 10}, {50, 10}}, 4, 0, nullptr, line);
        EXPECT_EQ(at(s.bm, 20, 10), (Rgb{255, 255, 255}));
    }
}

TEST(TlineDraw, ArrowEndHasItsTipOnTheEndPoint) {
    Scene s({0, 0, 60, 40});
    TLineData line;
    line.linetype = 20;
    line.width = 0.5; // 2 pixels
    TFancyLineData fancy;
    fancy.finishEnd.endType = 3;
    fancy.finishEnd.size = 3; // disc radius 6 pixels, arrow 12 long and 12 each side
    s.ld.doDraw({{2, 20}, {45, 20}}, 2, 0, &fancy, line);
    EXPECT_EQ(at(s.bm, 44, 20), (Rgb{0, 0, 0})) << "next to the tip";
    EXPECT_EQ(at(s.bm, 47, 20), (Rgb{255, 255, 255})) << "beyond the tip";
    // The tip is at x 45 and the base at x 33. At x 35 the arrow reaches 10 pixels to each side of
    // row 20, so row 12 is covered, while x 30 lies behind the base.
    EXPECT_EQ(at(s.bm, 35, 12), (Rgb{0, 0, 0})) << "inside the arrow's wide part";
    EXPECT_EQ(at(s.bm, 30, 12), (Rgb{255, 255, 255})) << "behind the base";
    EXPECT_EQ(at(s.bm, 20, 20), (Rgb{0, 0, 0})) << "the line";

    // Degenerate ends: the last two points equal, and a one-point line: no arrow, no crash.
    s.bm.fillWhite();
    // The last segment has no length and gives the arrow no direction. The rest of the line must
    // still be drawn.
    s.ld.doDraw({{2, 20}, {45, 20}, {45, 20}}, 2, 0, &fancy, line);
    EXPECT_EQ(at(s.bm, 35, 12), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(s.bm, 20, 20), (Rgb{0, 0, 0}));
    s.bm.fillWhite();
    s.ld.doDraw({{30, 20}}, 2, 0, &fancy, line);
    EXPECT_EQ(at(s.bm, 30, 12), (Rgb{255, 255, 255}));
}

TEST(TlineDraw, DashPatternsWithoutAPeriodDrawSolid) {
    struct Case {
        int type;
        double dash, dot, gap;
    };
    for (const Case c : {Case{21, 0, 0, 0}, Case{21, 2, 0, -1}, Case{23, 0, 0, 0},
                         Case{24, 2, -1, 1}, Case{22, 0, 0, 1}}) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        Scene s({0, 0, 60, 40});
        TLineData line;
        line.linetype = c.type;
        line.dash = c.dash;
        line.dot = c.dot;
        line.gap = c.gap;
        // Black at half opacity over white gives 128. A gap would leave 255 and a pixel blended
        // twice would fall to about 64, so the one value rules out both.
        line.opacity = 50;
        s.ld.doDraw({{5, 10}, {55, 10}}, 1, 0, nullptr, line);
        for (int32_t x = 5; x < 55; ++x)
            EXPECT_EQ(at(s.bm, x, 10).r, 128) << "x " << x;
    }
}

TEST(TlineDraw, EachTranslucentStrokeStartsFromAClearMask) {
    Scene s({0, 0, 60, 40});
    TLineData line;
    line.linetype = 20;
    line.opacity = 50;
    s.ld.doDraw({{5, 10}, {55, 10}}, 3, 0, nullptr, line);
    // Clears the bitmap but not the mask. If the first stroke's coverage stayed in the mask, the
    // second stroke would tint the pixel at 10,10 again.
    s.bm.fillWhite();
    s.ld.doDraw({{30, 5}, {30, 35}}, 1, 0, nullptr, line);
    EXPECT_EQ(at(s.bm, 10, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(s.bm, 30, 20).r, 128);
}

// A style met again blends through a kept table: every pixel must come out as the first,
// computed, stroke made it, over any background and at any opacity.
TEST(TlineDraw, ARepeatedTranslucentStrokeBlendsAsTheFirst) {
    Scene s({0, 0, 60, 40});
    const auto paintGround = [&s] {
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x) {
                uint8_t* p = s.bm.rowPt(y) + static_cast<std::ptrdiff_t>(x) * 3;
                // Values wrap at 256, for example 59 * 4 + 39 = 275 becomes 19. The three channels
                // vary differently over the picture, so the blend meets many background values.
                p[0] = static_cast<uint8_t>(x * 4 + y);
                p[1] = static_cast<uint8_t>(255 - x * 3);
                p[2] = static_cast<uint8_t>(y * 6 + x);
            }
    };
    const Tpoints pts = {{2, 3}, {57, 36}, {8, 30}, {50, 4}};
    for (const int32_t opacity : {1, 33, 50, 67, 99}) {
        for (const TColor colour : {TColor{0x3366CC}, TColor{0x00FF80}}) {
            SCOPED_TRACE(std::to_string(opacity) + " " + std::to_string(colour));
            TLineData line;
            line.linetype = 20;
            line.opacity = opacity;
            std::vector<std::vector<uint8_t>> results;
            for (int round = 0; round < 3; ++round) {
                paintGround();
                s.ld.doDraw(pts, 3, colour, nullptr, line);
                // Copies the 180 colour bytes of each row through rowPt, so the comparison does
                // not depend on row order or padding.
                results.emplace_back(s.bm.rowPt(0), s.bm.rowPt(0) + 60 * 3);
                for (int32_t y = 1; y < 40; ++y)
                    results.back().insert(results.back().end(), s.bm.rowPt(y),
                                          s.bm.rowPt(y) + 60 * 3);
            }
            EXPECT_EQ(results[1], results[0]);
            EXPECT_EQ(results[2], results[0]);
        }
    }
}

} // namespace
} // namespace qv::test::TlineDraw_test
