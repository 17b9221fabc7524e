// Colour range swatches and legends: the layout in pixels, band captions and value labels, the
// drawing of colour, terrain and point ranges, and a range with no value scale.

#include "LegacyStyleFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tunits.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TcolourRange.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::RangeLegend_test {
namespace {

using r_style::TcolourRange;
using RangeLegend = LegacySetFixture;

constexpr TColor kRed = 0x0000FF;

struct Sheet : LegacySheet {
    Sheet() : LegacySheet(340, 340) {}
};

// Two solid bands, 0 and 100, up to 200.
void twoSolid(TcolourRange& r) {
    r.initRange({kRed, 0x00FF00}, 0, 100, 0);
    r.topvalue = 200;
}

// Where the ink of `glyph` (drawn alone on white) appears in `pic` within `area`, pixel for
// pixel, the white round it included; (-1, -1) when nowhere.
TPoint findGlyph(const plat::gfx::Bitmap& pic, const plat::gfx::Bitmap& glyph, const TRect& area) {
    const TRect g = inkBox(glyph);
    if (g.isEmpty())
        return {-1, -1};
    for (int32_t y = area.top; y + g.height() <= area.bottom; ++y)
        for (int32_t x = area.left; x + g.width() <= area.right; ++x) {
            bool same = true;
            for (int32_t j = 0; j < g.height() && same; ++j)
                for (int32_t i = 0; i < g.width() && same; ++i)
                    same = pic.pixel(x + i, y + j) == glyph.pixel(g.left + i, g.top + j);
            if (same)
                return {x, y};
        }
    return {-1, -1};
}

// A character alone in a font at a size (negative: pixel height) on a white sheet.
plat::gfx::Bitmap glyphOf(const char* text, const char* font, int32_t size, bool pixels) {
    LegacySheet s(80, 80);
    s.cv().brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    s.cv().font().setName(font);
    if (pixels)
        s.cv().font().setHeight(size);
    else
        s.cv().font().setSize(size);
    s.cv().font().setColor(0);
    s.cv().textOut(20, 20, text);
    return s.pic();
}

TEST_F(RangeLegend, GreaterSignIsDrawnInArial) {
    // A ">= " caption: the sign in Arial whatever the label font, the number on its right and
    // nothing on its left.
    Sheet s;
    TcolourRange r;
    twoSolid(r);
    r.getItem(1)->min = 100.5;
    ASSERT_EQ(r.bandCaption(1), ">= 100.5");
    r.legFont = "Times New Roman";
    r.DrawLegend(s.cv(), 0, 4, 0);
    const char* sign = "\xE2\x89\xA5";
    const TRect left{0, 0, 176, 340};
    const plat::gfx::Bitmap arial = glyphOf(sign, "Arial", -12, true);
    const TPoint at = findGlyph(s.pic(), arial, left);
    ASSERT_GE(at.x, 0);
    EXPECT_LT(findGlyph(s.pic(), glyphOf(sign, "Times New Roman", -12, true), left).x, 0);
    const int32_t signRight = at.x + inkBox(arial).width();
    int32_t before = 0;
    int32_t after = 0;
    for (int32_t y = at.y - 4; y < at.y + 16; ++y)
        for (int32_t x = 0; x < 176 - 12; ++x)
            if (s.at(x, y) != 0xFFFFFF) {
                before += x < at.x;
                after += x >= signRight;
            }
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 0);
}

TEST_F(RangeLegend, RangePreviewBandsSideBySide) {
    // Three solid bands across 120 pixels: each from nearest(w i / n + left), one pixel further
    // left after the first; a disabled preview greys them (the mean of the bytes, truncated).
    TcolourRange r;
    r.initRange({0x0000FE, 0x00FF00, 0xFF0000}, 0, 300, 0);
    for (const bool enabled : {true, false}) {
        Sheet s;
        man->RangePatch(s.cv(), {10, 10, 130, 40}, nullptr, r, 4, enabled);
        const auto shown = [enabled](TColor c) { return enabled ? c : 0x555555; };
        EXPECT_EQ(s.at(48, 25), enabled ? 0x0000FE : 0x545454) << enabled;
        EXPECT_EQ(s.at(49, 25), shown(0x00FF00)) << enabled;
        EXPECT_EQ(s.at(88, 25), shown(0x00FF00)) << enabled;
        EXPECT_EQ(s.at(89, 25), shown(0xFF0000)) << enabled;
        EXPECT_EQ(s.at(129, 25), shown(0xFF0000)) << enabled;
    }

    // A fill range: each band a patch of its style shrunk by 2 and 6 pixels, dotted grey lines at
    // the inner borders; a band of no style draws nothing; point sizes stay actual afterwards.
    entry("1", 6, {"name=wood", "fill.colour=green", "fill.opacity=100"});
    TcolourRange f;
    f.setType("fill");
    f.getItem(f.add())->min = 100;
    ASSERT_EQ(f.getcount(), 2);
    f.getItem(0)->stylename = "wood";
    f.getItem(1)->stylename = "nothing of that name";
    Sheet s;
    man->actualSizePointsInPatch = false;
    man->RangePatch(s.cv(), {10, 10, 130, 50}, set.get(), f, 4);
    EXPECT_TRUE(man->actualSizePointsInPatch);
    const TColor green = s.at(40, 30);
    EXPECT_NE(green, 0xFFFFFF);
    EXPECT_EQ(s.at(40, 13), 0xFFFFFF); // the shrunk patch leaves 6 pixels above
    EXPECT_EQ(s.at(100, 30), 0xFFFFFF);
    int32_t dots = 0;
    for (int32_t y = 11; y < 49; ++y)
        dots += s.at(70, y) == 0x808080;
    EXPECT_GT(dots, 8);
    EXPECT_LT(dots, 30);
}

TEST_F(RangeLegend, LayoutOfAnEightyMillimetreLegend) {
    TcolourRange r;
    twoSolid(r);
    TcolourRange::TlegendLayout l = r.legendLayout(4);
    EXPECT_EQ(l.colLeft, 176);
    EXPECT_EQ(l.colRight, 296);
    EXPECT_EQ(l.barTop, 24);
    EXPECT_EQ(l.barBottom, 296);
    EXPECT_EQ(l.valueTop, 24);
    EXPECT_TRUE(l.valueScale);
    // Graded end bands leave room for their end labels: half the 3 mm label size.
    r.getItem(0)->mode = 2;
    r.getItem(1)->mode = 1;
    l = r.legendLayout(4);
    EXPECT_EQ(l.valueTop, 30);
    EXPECT_EQ(l.valueBottom, 290);
    // A title moves the bar down by 2.4 title sizes.
    r.legTitle = "Height";
    EXPECT_EQ(r.legendLayout(4).barTop, 24 + 38);
    r.topvalue = 0;
    EXPECT_FALSE(r.legendLayout(4).valueScale);
}

TEST_F(RangeLegend, BandCaptionsAndValueLabels) {
    TcolourRange r;
    twoSolid(r);
    EXPECT_EQ(r.bandCaption(0), "0...99");
    EXPECT_EQ(r.bandCaption(1), "100...199");
    r.getItem(1)->min = 100.5;
    EXPECT_EQ(r.bandCaption(0), "< 100.5");
    EXPECT_EQ(r.bandCaption(1), ">= 100.5");
    r.legUserUnits = "m";
    EXPECT_EQ(r.bandCaption(1), ">= 100.5 m");
    EXPECT_EQ(r.valueLabel(2.25), "2.25 m");
    r.getItem(0)->caption = "low";
    EXPECT_EQ(r.bandCaption(0), "low m");
    // The only band of a one-band range whose values are not whole.
    TcolourRange one;
    one.initRange({kRed}, 0, 0, 0.5);
    EXPECT_EQ(one.bandCaption(0), ">= 0.5");
    // Terrain labels: whole numbers in the altitude unit, 0 as the sea level.
    one.LegTerrain = true;
    EXPECT_EQ(one.valueLabel(0), "Sea level");
    EXPECT_EQ(one.valueLabel(0.3), "Sea level");
    EXPECT_EQ(one.valueLabel(300), "300 " + units->LongUnitsName(units->altitudeUnits));
}

TEST_F(RangeLegend, ColourLegendDrawsSwatchesCaptionsAndFrame) {
    Sheet s;
    TcolourRange r;
    twoSolid(r);
    r.DrawLegend(s.cv(), 10, 4, 20);
    // The red band fills the lower half of the column, the frame runs round it.
    EXPECT_EQ(s.at(10 + 236, 20 + 250), kRed);
    EXPECT_EQ(s.at(10 + 236, 20 + 60), 0x00FF00);
    EXPECT_EQ(s.at(10 + 176, 20 + 200), 0);
    EXPECT_EQ(s.at(10 + 236, 20 + 296), 0);
    // Captions lie left of the column, ending 3 mm before it; nothing right of the column.
    const TRect ink = inkBox(s.pic());
    EXPECT_LT(ink.left, 10 + 176 - 12 - 20);
    EXPECT_LE(ink.right, 10 + 297);
    const TRect captions =
        pixelBox(s.pic(), [](int32_t c) { return c != 0xFFFFFF && c != kRed && c != 0x00FF00; });
    EXPECT_LE(captions.right, 10 + 297);
}

TEST_F(RangeLegend, NoValueScaleDrawsTitleAndFrameOnly) {
    Sheet s;
    TcolourRange r;
    twoSolid(r);
    r.topvalue = -5; // not above the first band's start
    r.legTitle = "Depth";
    r.DrawLegend(s.cv(), 0, 4, 0);
    EXPECT_EQ(countPixels(s.pic(), kRed), 0);
    EXPECT_EQ(countPixels(s.pic(), 0x00FF00), 0);
    EXPECT_EQ(s.at(176, 150), 0);
    EXPECT_FALSE(pixelBox(s.pic(), [](int32_t c) { return c != 0xFFFFFF; }).isEmpty());
    // The title's ink lies in the top left.
    const TRect title = pixelBox(s.pic(), [](int32_t c) { return c != 0xFFFFFF; });
    EXPECT_LT(title.top, 40);
    EXPECT_LT(title.left, 40);
}

TEST_F(RangeLegend, TerrainOutline) {
    Sheet s;
    TcolourRange r;
    r.TerrainColours(300);
    r.LegTerrain = true;
    r.DrawLegend(s.cv(), 0, 4, 0);
    EXPECT_TRUE(plat::gfx::saveImage(outputFolder() + "/range_legend_terrain.png", s.pic(),
                                     plat::gfx::ImageFormat::Png));
    const TcolourRange::TlegendLayout l = r.legendLayout(4);
    // The profile reaches the bar's top at 180/220 of the column and is low at its left.
    const int32_t peak = l.colLeft + (l.colRight - l.colLeft) * 180 / 220;
    EXPECT_EQ(s.at(peak, l.valueTop), 0);
    EXPECT_EQ(s.at(l.colLeft + 2, l.valueTop + 2), 0xFFFFFF);
    // Swatches stay inside the outline: the deep blue at the bottom of the column.
    const int32_t deep = s.at(l.colLeft + 4, l.valueBottom - 2);
    EXPECT_NEAR((deep >> 16) & 0xFF, 0x40, 6);
    EXPECT_LT(deep & 0xFFFF, 0x0808);
    // Beside the profile, below the sea level on the right, nothing is drawn.
    EXPECT_EQ(s.at(l.colRight - 2, l.valueBottom - 2), 0xFFFFFF);
}

TEST_F(RangeLegend, PointBandsOfTwoSizesShowTwoHalves) {
    entry("1", 1, {"name=dot", "symbol.type=solid circle", "symbol.colour=blue"});
    TcolourRange r;
    r.setType("point");
    r.ssr = set.get();
    r.getItem(0)->stylename = "dot";
    r.getItem(0)->minsize = 2;
    r.getItem(0)->maxsize = 4;
    Sheet split;
    r.DrawBand(split.cv(), 0, 4, {20, 20, 140, 60});
    r.getItem(0)->maxsize = 2;
    r.getItem(0)->maxColour = r.getItem(0)->minColour;
    Sheet one;
    r.DrawBand(one.cv(), 0, 4, {20, 20, 140, 60});
    // One swatch is centred; two halves put ink in each half and the arrow between them.
    const TRect a = inkBox(one.pic());
    const TRect b = inkBox(split.pic());
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR((a.left + a.right) / 2.0, 80, 3);
    EXPECT_LT(b.left, 60);
    EXPECT_GT(b.right, 100);
    // The arrow between them: "\xC3\xA8" of WingDings at 3 points a millimetre.
    const TRect middle{60, 20, 100, 62};
    EXPECT_GE(findGlyph(split.pic(), glyphOf("\xC3\xA8", "WingDings", 12, false), middle).x, 60);
    EXPECT_LT(findGlyph(split.pic(), glyphOf("\xC3\xA8", "Arial", 12, false), middle).x, 0);
}

} // namespace
} // namespace qv::test::RangeLegend_test
