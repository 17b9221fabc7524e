#include "styles/TmicroSymbols.h"

#include "StylesFixture.h"
#include "foundation/TQVini.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/TStringList.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {
namespace {

namespace g = plat::gfx;

constexpr TColor kWhite = 0xFFFFFF;

// A white 24-bit bitmap with a canvas on it.
struct Surface {
    g::Bitmap bm;
    g::DC dc;
    g::Canvas cv;
    Surface(int32_t w, int32_t h) : bm(w, h, g::PixelFormat::Bgr24), dc(&bm), cv(&dc) {
        bm.fillBytes(0xFF);
    }
    [[nodiscard]] TColor at(int32_t x, int32_t y) const { return bm.pixel(x, y); }
    // The box (right and bottom included) of every pixel that is not white; empty when none.
    [[nodiscard]] TRect inked() const {
        TRect r{0, 0, -1, -1};
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (at(x, y) != kWhite) {
                    if (r.right < r.left)
                        r = TRect{x, y, x, y};
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    r.bottom = std::max(r.bottom, y);
                }
        return r;
    }
    [[nodiscard]] int count(TColor c) const {
        int n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += at(x, y) == c ? 1 : 0;
        return n;
    }
};

// A built-in symbol of the given code read from definition text (without code and "=").
TsymbolElements& define(TmicroSymbols& ms, int32_t code, const std::string& elements) {
    TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
    sy.setdef(std::to_string(code) + "=s" + std::to_string(code) + ";" + elements);
    sy.code = code;
    return sy;
}

bool sameBox(const TRect& a, const TRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(TmicroSymbols, MissingSymbolIsAGreyDiscWithATwelvePixelBox) {
    TmicroSymbols ms;
    Surface s(40, 40);
    ms.DrawSymbol(s.cv, 20, 20, 30, 1, 255, 255, 0.0, nullptr);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{14, 14, 26, 26}));
    EXPECT_EQ(s.at(20, 20), 0xDCDCDC);
    // No outline: the disc is grey to its rim. A shape without a pen leaves out its right and
    // bottom pixel too, so the ellipse (14, 14, 26, 26) inks columns and rows 14 to 24.
    EXPECT_TRUE(sameBox(s.inked(), TRect{14, 14, 24, 24}));
    EXPECT_EQ(s.count(0xDCDCDC) + s.count(kWhite), 40 * 40);
}

// Design y grows upwards and a positive rotation turns clockwise on the screen: a bar from the
// origin straight up ends above the point unturned, right of it at 90 degrees and left of it
// at -90 degrees.
TEST(TmicroSymbols, PositiveRotationTurnsClockwise) {
    TmicroSymbols ms;
    TsymbolElements& bar =
        define(ms, 7, "polygon,255:255,4,-10.00,0.00,10.00,0.00,10.00,90.00,-10.00,90.00,0.00");
    struct Case {
        const char* name;
        double degrees;
        TRect within; // the ink lies inside, right and bottom included
    };
    // 200 units to 20 pixels about (30, 30): the bar is 2 pixels wide and 9 long.
    const Case cases[] = {
        {.name = "upright", .degrees = 0, .within = {28, 20, 32, 30}},
        {.name = "quarter turn", .degrees = 90, .within = {30, 28, 40, 32}},
        {.name = "quarter back", .degrees = -90, .within = {20, 28, 30, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(60, 60);
        ms.DrawSymbol(s.cv, 30, 30, 20, 1, 255, 255, c.degrees, &bar);
        const TRect ink = s.inked();
        ASSERT_LE(ink.left, ink.right);
        EXPECT_GE(ink.left, c.within.left);
        EXPECT_GE(ink.top, c.within.top);
        EXPECT_LE(ink.right, c.within.right);
        EXPECT_LE(ink.bottom, c.within.bottom);
        // And it reaches out 8 pixels or more along its length.
        EXPECT_GE(std::max(ink.right - ink.left, ink.bottom - ink.top), 8);
    }
}

TEST(TmicroSymbols, HeightIsCutToMaxHeight) {
    TmicroSymbols ms;
    TsymbolElements& sq = define(
        ms, 3, "polygon,0:0,4,-100.00,-100.00,100.00,-100.00,100.00,100.00,-100.00,100.00,0.00");
    Surface s(60, 60);
    ms.maxheight = 20;
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, 0, 0, 0.0, &sq);
    EXPECT_DOUBLE_EQ(ms.maxScaling, 0.5);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{20, 20, 40, 40}));
    ms.maxheight = 0;
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, 0, 0, 0.0, &sq);
    EXPECT_DOUBLE_EQ(ms.maxScaling, 1.0);
    EXPECT_TRUE(sameBox(ms.lastSymbolBox, TRect{10, 10, 50, 50}));
}

TEST(TmicroSymbols, ElementColoursFollowTheCallerAndTheOverride) {
    struct Case {
        const char* name;
        const char* pair; // the element's colour pair
        TColor caller;
        bool override;
        TColor forced;
        TColor expected;
    };
    const Case cases[] = {
        {.name = "own red kept",
         .pair = "255:255",
         .caller = 0,
         .override = false,
         .forced = 0,
         .expected = 255},
        {.name = "override to black",
         .pair = "255:255",
         .caller = 0x00FF00,
         .override = true,
         .forced = 0,
         .expected = 0},
        {.name = "unset takes caller",
         .pair = "-1:-1",
         .caller = 0xFF0000,
         .override = false,
         .forced = 0,
         .expected = 0xFF0000},
        {.name = "unset with -1 is black",
         .pair = "-1:-1",
         .caller = -1,
         .override = false,
         .forced = 0,
         .expected = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroSymbols ms;
        TsymbolElements& sq = define(ms, 3,
                                     std::string("polygon,") + c.pair +
                                         ",4,-50.00,-50.00,50.00,-50.00,50.00,50.00,-50.00,"
                                         "50.00,0.00");
        ms.overrideColours = c.override;
        ms.forcedColour = c.forced;
        Surface s(40, 40);
        ms.DrawSymbol(s.cv, 20, 20, 20, 1, c.caller, c.caller, 0.0, &sq);
        EXPECT_EQ(s.at(20, 20), c.expected);
    }
}

TEST(TmicroSymbols, CircleOutlineFollowsLineWidthAndTransparency) {
    TmicroSymbols ms;
    // Red outline, blue fill; line width 0.
    TsymbolElements& filled = define(ms, 1, "circle,0.00,0.00,95.00,255:16711680,0.00");
    TsymbolElements& hollow = define(ms, 2, "circle,0.00,0.00,95.00,255:16711680,yes,0.00");
    Surface a(60, 60);
    ms.DrawSymbol(a.cv, 30, 30, 40, 3, -1, -1, 0.0, &filled);
    EXPECT_EQ(a.count(255), 0);
    EXPECT_EQ(a.at(30, 30), 0xFF0000);
    Surface b(60, 60);
    ms.DrawSymbol(b.cv, 30, 30, 40, 3, -1, -1, 0.0, &hollow);
    EXPECT_GT(b.count(255), 0);
    EXPECT_EQ(b.at(30, 30), kWhite);
    // Base pen width 3: the ring is 3 pixels thick across the middle row at the left.
    int red = 0;
    for (int32_t x = 0; x < 30; ++x)
        red += b.at(x, 30) == 255 ? 1 : 0;
    EXPECT_EQ(red, 3);
}

TEST(TmicroSymbols, PickingDrawsEveryElementInItsIndex) {
    TmicroSymbols ms;
    TsymbolElements& sy =
        define(ms, 9,
               "polygon,255:255,4,-90.00,-90.00,-10.00,-90.00,-10.00,90.00,-90.00,90.00,0.00;"
               "polygon,255:255,4,10.00,-90.00,90.00,-90.00,90.00,90.00,10.00,90.00,0.00;"
               "circle,50.00,50.00,20.00,65280:65280,0.00");
    sy.a[1]->selected = true;
    Surface s(60, 60);
    ms.DrawSymbol(s.cv, 30, 30, 40, 1, -2, -2, 0.0, &sy);
    EXPECT_EQ(s.at(24, 30), 0); // element 0
    EXPECT_EQ(s.at(36, 36), 1); // element 1
    EXPECT_EQ(s.at(40, 20), 2); // element 2 over element 1
    // The selected element 1 is drawn again on top as an outline: its edge crosses element 2.
    EXPECT_EQ(s.at(38, 12), 1);
    EXPECT_EQ(s.count(255), 0);
    EXPECT_EQ(s.count(65280), 0);
}

// A symbol that holds itself, directly or through another, is drawn once at each level that is
// not already being drawn; a chain of distinct symbols stops at the depth limit.
TEST(TmicroSymbols, NestedSymbolsStop) {
    TmicroSymbols ms;
    // Each symbol: a 3-pixel dot at its origin and the next symbol 10 units (pixels at height
    // 200) to the right, at the same size.
    const std::string dot = "circle,0.00,0.00,1.50,0:0,0.00;";
    TsymbolElements& self = define(ms, 50, dot + "symbol,50,10.00,0.00,100.00,0:0,1.00");
    define(ms, 60, dot + "symbol,61,10.00,0.00,100.00,0:0,1.00");
    TsymbolElements& viaOther = *ms.getSymbolFromIndex(ms.getcount() - 1); // 60 -> 61 -> 60
    define(ms, 61, dot + "symbol,60,10.00,0.00,100.00,0:0,1.00");
    for (int32_t k = 0; k < 12; ++k)
        define(ms, 100 + k,
               dot + "symbol," + std::to_string(101 + k) + ",10.00,0.00,100.00,0:0,1.00");
    TsymbolElements& chain = *ms.getSymbol(100);

    struct Case {
        const char* name;
        TsymbolElements* sy;
        int dots;
    };
    const Case cases[] = {
        {.name = "holds itself", .sy = &self, .dots = 1},
        {.name = "through another", .sy = &viaOther, .dots = 2},
        {.name = "chain", .sy = &chain, .dots = TmicroSymbols::kMaxNesting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(200, 20);
        ms.DrawSymbol(s.cv, 10, 10, 200, 1, 0, 0, 0.0, c.sy);
        int dots = 0;
        for (int32_t x = 0; x < 200; ++x)
            dots += s.at(x, 10) == 0 && s.at(x - 1, 10) != 0 ? 1 : 0;
        EXPECT_EQ(dots, c.dots);
    }
}

} // namespace
} // namespace qv::test
