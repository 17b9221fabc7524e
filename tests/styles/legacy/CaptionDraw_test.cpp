// The caption renderer: placement by location, panel margins, symbols alone or above the text,
// the split circle's area, turned captions kept upright, and measuring without drawing. Text is
// antialiased: its boxes are compared with the renderer's own measure, not with fixed pixels.

#include "LegacyStyleFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TcaptionDraw.h"
#include "styles/legacy/TrectPanel.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/TtextDraw.h"
#include "support/BitmapInk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numbers>
#include <string>

namespace qv::test::CaptionDraw_test {
namespace {

using r_style::TcaptionDraw;
using LegacyCaption = LegacyStyleFixture;

struct Sheet : LegacySheet {
    Sheet() : LegacySheet(300, 200) {}
};

// A caption of 5 mm text at 4 px/mm, without panel or symbol.
void plainCaption(TcaptionDraw& c, const std::string& text) {
    c.load(nullptr);
    c.text->height = 5;
    c.panel->backType = 0;
    c.setcaption(text);
}

TEST_F(LegacyCaption, PlacementByLocation) {
    TcaptionDraw c;
    struct Case {
        int32_t location, hjustify, vjustify;
        double offsety, percent;
        TPoint shift;
    } cases[] = {
        {3, 0, 0, 2, 50, {0, -12}},                              // 2 + 50 % of 20
        {4, 0, 0, 2, 50, {0, 12}},    {5, 0, 0, 1, 0, {-21, 0}}, // half of 40, then the offset
        {6, 0, 0, 1, 0, {21, 0}},     {2, 1, 100, 9, 9, {0, 0}}, {1, 1, 100, 0, 10, {22, -10}},
        {1, 2, 500, 0, 0, {-20, 10}}, {1, 0, 0, 5, 5, {0, 0}},   {0, 1, 100, 5, 5, {0, 0}},
    };
    for (const Case& k : cases) {
        c.location = k.location;
        c.hjustify = k.hjustify;
        c.vjustify = k.vjustify;
        EXPECT_EQ(c.placement(40, 20, k.offsety, k.percent), k.shift) << k.location;
    }
}

TEST_F(LegacyCaption, UnplaceableOffsetIsReportedAndTheCaptionDrawnInPlace) {
    const double huge = 1e12;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int32_t location;
        double offsety;
    } cases[] = {{3, huge}, {4, -huge}, {5, inf}, {6, nan}, {1, inf}};
    for (const Case& k : cases) {
        Sheet s;
        Sheet ref;
        TcaptionDraw c;
        plainCaption(c, "Hill");
        c.panel->backType = 1;
        c.panel->hmargin = 4;
        c.location = k.location;
        c.hjustify = 1;
        TRect box;
        TRect plain;
        reports.clear();
        c.draw(s.cv(), 150, 100, -1000, 0, 0, k.offsety, 0, box);
        // One diagnostic: the step mark and six numbers, the margin first and offsety last.
        ASSERT_EQ(reports.size(), 1u) << k.location;
        EXPECT_EQ(reports[0].substr(0, 4), "a\r4\r") << k.location;
        EXPECT_EQ(std::count(reports[0].begin(), reports[0].end(), '\r'), 6) << k.location;
        // Drawn where a caption without offset goes.
        c.location = 2;
        c.draw(ref.cv(), 150, 100, -1000, 0, 0, 0, 0, plain);
        EXPECT_EQ(box, plain) << k.location;
        EXPECT_FALSE(inkBox(s.pic()).isEmpty()) << k.location;
        EXPECT_TRUE(samePixels(s.pic(), ref.pic())) << k.location;
    }
}

TEST_F(LegacyCaption, MeasuredBoxesByPanelAndLocation) {
    Sheet s;
    TcaptionDraw c;
    plainCaption(c, "Hill");
    TRect bare;
    c.measure(s.cv(), 150, 100, -1000, 0, 0, 0, 0, bare);
    ASSERT_FALSE(bare.isEmpty());
    // Centred on the point within two pixels (the letters' side bearings).
    EXPECT_NEAR((bare.left + bare.right) / 2.0, 150, 2);
    EXPECT_NEAR((bare.top + bare.bottom) / 2.0, 100, 2);

    c.panel->backType = 1;
    c.panel->hmargin = 5;
    c.panel->vmargin = 3;
    TRect framed;
    c.measure(s.cv(), 150, 100, -1000, 0, 0, 0, 0, framed);
    EXPECT_EQ(framed, (TRect{bare.left - 5, bare.top - 3, bare.right + 6, bare.bottom + 5}));

    c.location = 3;
    TRect above;
    c.measure(s.cv(), 150, 100, -1000, 0, 0, 2, 50, above);
    const int32_t H = framed.bottom - 1 - framed.top;
    const int32_t up = plat::round32(2 + 0.5 * H);
    EXPECT_EQ(above, (TRect{framed.left, framed.top - up, framed.right, framed.bottom - up}));
    // Measuring draws nothing, whatever the caption has.
    c.symbol->load(nullptr);
    c.measure(s.cv(), 150, 100, 20, 20, 0.4, 2, 50, above);
    EXPECT_TRUE(inkBox(s.pic()).isEmpty());
    // A location of 0 draws nothing and leaves the result.
    c.location = 0;
    TRect untouched{1, 2, 3, 4};
    c.draw(s.cv(), 150, 100, untouched);
    EXPECT_EQ(untouched, (TRect{1, 2, 3, 4}));
    EXPECT_TRUE(inkBox(s.pic()).isEmpty());
}

TEST_F(LegacyCaption, DrawnTextLiesInItsBox) {
    Sheet s;
    TcaptionDraw c;
    plainCaption(c, "Hill\nFarm");
    c.panel->backType = 1;
    c.panel->colour = 0xE0E0E0;
    c.panel->opacity = 100;
    TRect box;
    c.draw(s.cv(), 150, 100, box);
    const TRect ink = inkBox(s.pic());
    EXPECT_EQ(ink, box);
    // The panel's fill inside its border, and dark text on it.
    EXPECT_EQ(s.pic().pixel(box.left + 1, box.top + 1), 0xE0E0E0);
    const TRect inner{box.left + 2, box.top + 2, box.right - 3, box.bottom - 3};
    EXPECT_GT(innerInk(s.pic(), inner, [](int32_t p) { return (p & 0xFF) < 100; }), 0);
}

TEST_F(LegacyCaption, EmptyCaptionDrawsOnlyItsSymbol) {
    Sheet s;
    Sheet ref;
    TcaptionDraw c;
    plainCaption(c, "");
    c.panel->backType = 1;
    c.symbol->load(nullptr);
    ASSERT_TRUE(c.justSymbol);
    TRect result{7, 7, 8, 8};
    c.draw(s.cv(), 100, 80, result);
    EXPECT_EQ(result, (TRect{7, 7, 8, 8}));
    c.symbol->Draw(ref.cv(), 100, 80);
    EXPECT_FALSE(inkBox(ref.pic()).isEmpty());
    EXPECT_TRUE(samePixels(s.pic(), ref.pic()));
    c.setcaption("just_symbol");
    EXPECT_TRUE(c.justSymbol);
}

TEST_F(LegacyCaption, SplitCircleShowsTheAreaInHectares) {
    Sheet s;
    TcaptionDraw c;
    plainCaption(c, "Field 7\nsecond line");
    r_style::Tsymbol split;
    split.uid = 20;
    c.symbol->load(nullptr);
    c.symbol->symbolType = "split circle";
    c.symbol->symb = &split;
    man->pendingArea = 123456.0;
    TRect result;
    c.draw(s.cv(), 100, 80, result);
    EXPECT_EQ(split.ch, "12.35");
    EXPECT_EQ(split.fontname, "Field 7");
    // Only the symbol: no ink beyond its box.
    const TRect ink = inkBox(s.pic());
    const TRect sym = c.symbol->extent;
    EXPECT_GE(ink.left, sym.left - 1);
    EXPECT_GE(ink.top, sym.top - 1);
    EXPECT_LE(ink.right, sym.right + 1);
    EXPECT_LE(ink.bottom, sym.bottom + 1);
}

TEST_F(LegacyCaption, TextBelowASymbol) {
    Sheet s;
    TcaptionDraw c;
    plainCaption(c, "Mill");
    c.symbol->load(nullptr);
    TRect m;
    c.measure(s.cv(), 150, 60, -1000, 0, 0, 0, 0, m);
    TRect box;
    c.draw(s.cv(), 150, 60, box);
    // The caption moves down by its half height and a gap below the symbol's centre.
    EXPECT_GT(box.top, c.symbol->extent.bottom - 2);
    EXPECT_GT(box.top, m.top);
}

TEST_F(LegacyCaption, TurnedCaptionsStayUpright) {
    Sheet a;
    Sheet b;
    TcaptionDraw c;
    plainCaption(c, "Upright");
    TRect r;
    c.draw(a.cv(), 150, 100, -1000, 0, 2.0, 0, 0, r);
    c.draw(b.cv(), 150, 100, -1000, 0, 2.0 - std::numbers::pi, 0, 0, r);
    EXPECT_FALSE(inkBox(a.pic()).isEmpty());
    EXPECT_TRUE(samePixels(a.pic(), b.pic()));
    // A tip at the caption point draws the panel without one.
    Sheet t;
    Sheet n;
    c.panel->backType = 1;
    c.panel->opacity = 100;
    c.panel->arrowType = 2;
    c.draw(t.cv(), 150, 100, 150, 100, 0, 0, 0, r);
    c.draw(n.cv(), 150, 100, -1000, 0, 0, 0, 0, r);
    EXPECT_TRUE(samePixels(t.pic(), n.pic()));
}

} // namespace
} // namespace qv::test::CaptionDraw_test
