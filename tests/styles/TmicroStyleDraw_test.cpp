/*
 * Draws single map objects with a TmicroStyle into a small in-memory bitmap and reads the pixels
 * back to check colours, extents, hatches, borders, symbols and text. A fixture owns the bitmap,
 * its canvas, a view with a fixed scale and the style. A typical case builds an object from
 * vertices and a list of style codes, calls Draw or DrawId, and then inspects the bitmap. Bitmap
 * and style are shared by all cases of one test, so the loops wipe the picture and set the style's
 * switches again before drawing. Expected numbers follow from four pixels a metre and from x = 40,
 * y = 30 being the world origin.
 */
#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/TpolyClip.h"
#include "styles/TtextMan.h"
#include "support/BitmapInk.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TmicroStyleDraw_test {
namespace {

// With QV_TEST_DATA set to /w/tests/data the parent is /w/tests, and the result is
// /w/tests/../resources/symbols.ini. The variable must not end in a slash, because parent_path
// would then strip only the slash. Without it the folder is found from the path this source was
// compiled under.
std::string symbolsFile() {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::filesystem::path tests = data != nullptr
                                            ? std::filesystem::path(data).parent_path()
                                            : std::filesystem::path(__FILE__).parent_path() / "..";
    return (tests / ".." / "resources" / "symbols.ini").string();
}

// Red sits in the low byte, so rgb(112, 17, 1) is 112 + 17 * 256 + 1 * 65536 = 70000, the object
// index used in the id tests below. Nothing is masked: each part must lie in 0 to 255 or it spills
// into its neighbour.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// A white 80 x 60 bitmap under a view of 4 pixels a millimetre at 1 : 1000 (a quarter metre a
// pixel) centred on the world origin, which is pixel (40, 30); a style with the built-in symbols.
class DrawTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        make(80, 60);
        ms = std::make_unique<TmicroStyle>();
        // The symbol table is loaded anew for each test, so a test may add symbols or alter
        // elements without affecting the next one.
        ms->fsymbols = std::make_unique<TmicroSymbols>(symbolsFile());
    }
    void TearDown() override {
        ms.reset();
        canvas.reset();
        // This value is static and outlives the fixture. Resetting it here keeps a legend scale
        // from leaking into other tests when a test ends early.
        r_microStyle::scaleForLegend = 0;
        if (fontman != nullptr)
            fontman->antiAlias = true;
        StylesFixture::TearDown();
    }
    // The canvas draws on the bitmap's device context, so it is dropped before the bitmap is
    // resized and made again afterwards. The view holds only a raw pointer to it, which is why
    // view.canvas has to be set again each time.
    void make(int32_t w, int32_t h) {
        canvas.reset();
        bm.setsize(w, h);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, w, h};
        view.setppmm(4);
        // At 1 : 1000 a metre on the ground is a millimetre on the map, hence four pixels.
        view.setscale(1000);
        view.canvas = canvas.get();
        view.fbm24 = &bm;
    }
    // Only repaints the pixels. Canvas and view stay valid, so this is enough between the cases of
    // a loop.
    void clearBitmap() { bm.fillWhite(); }
    [[nodiscard]] TColor px(int32_t x, int32_t y) { return bm.getBitmap()->pixel(x, y); }
    [[nodiscard]] TRect ink() { return inkBox(*bm.getBitmap()); }
    // Pixels row by row from the top. Two of these lists are equal only if the pictures match in
    // every pixel, which the hatch and symbol tests rely on.
    [[nodiscard]] std::vector<TColor> pixels() {
        std::vector<TColor> out;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                out.push_back(px(x, y));
        return out;
    }
    // The white background counts as a colour too, so a drawing in one flat colour gives a set of
    // two.
    [[nodiscard]] std::set<TColor> colours() {
        std::set<TColor> out;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                out.insert(px(x, y));
        return out;
    }

    // World objects; a pixel is a quarter metre and y grows up.
    static std::unique_ptr<Tgob> gob(int32_t type, TpolyXyValues xy, Tpoints styles = {}) {
        auto g = std::make_unique<Tgob>();
        g->fobtype = type;
        g->xy = std::move(xy);
        g->microstyle = std::move(styles);
        // The box starts inside out so that the first vertex sets all four sides. With no vertices
        // it would stay inside out.
        double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
        for (const auto& part : g->xy)
            for (const auto& p : part) {
                x1 = std::min(x1, p.x);
                y1 = std::min(y1, p.y);
                x2 = std::max(x2, p.x);
                y2 = std::max(y2, p.y);
            }
        g->x1 = x1;
        g->y1 = y1;
        g->x2 = x2;
        g->y2 = y2;
        return g;
    }
    // A square of half side h metres about (cx, cy).
    static TpolyXyValues square(double cx, double cy, double h) {
        // Anticlockwise from the lower left in world coordinates. The ring is left open: the first
        // vertex is not repeated at the end.
        return {{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}}};
    }

    // Declared ahead of the canvas, so that it is destroyed after it; the canvas works on this
    // bitmap's device context.
    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
};

// Style codes used below.
constexpr int32_t kFillType = 601;
// Opacities are percentages, 100 being fully opaque.
constexpr int32_t kFillOpacity = 602;
constexpr int32_t kFillColour = 603;
// Edge width, hatch spacing and symbol size are given in hundredths of a millimetre: 100 is one
// millimetre, four pixels in this view.
constexpr int32_t kEdgeWidth = 610;
constexpr int32_t kEdgeColour = 611;
constexpr int32_t kEdgeOpacity = 613;
constexpr int32_t kHatchColour = 2007;
constexpr int32_t kHatchWidth = 2001;
constexpr int32_t kHatchSpacing = 2005;
constexpr int32_t kLineWidth = 10001;
constexpr int32_t kLineColour = 10007;
constexpr int32_t kSymbolType = 8001;
constexpr int32_t kSymbolSize = 8002;
constexpr int32_t kSymbolColour = 8005;
constexpr int32_t kTextColour = 7006;
constexpr int32_t kTextHalo = 7016;
constexpr int32_t kFillEdgeGraded = 614;
constexpr int32_t kFillEdgeOut = 615;
constexpr int32_t kHatchOpacity = 2010;
constexpr int32_t kLineOpacity = 10010;
constexpr int32_t kFinishEnd = 10201;
constexpr int32_t kSymbolChar = 8010;
constexpr int32_t kSymbolCustom = 8013;
constexpr int32_t kFillSymbolType = 2101;
constexpr int32_t kFillSymbolSize = 2102;
constexpr int32_t kFillSymbolSpacing = 2103;
constexpr int32_t kFillSymbolColour = 2105;
constexpr int32_t kFillDotColour = 605;
constexpr int32_t kFillSymbolTrim = 621;

TEST_F(DrawTest, EachObjectTypeGoesToItsDrawer) {
    const struct {
        int32_t type;
        bool draws;
    } rows[] = {{1, true},   {2, true},   {6, true},   {11, true},  {20, true}, {10, false},
                {12, false}, {55, false}, {56, false}, {57, false}, {0, false}, {99, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        clearBitmap();
        // Geometry every drawer can use: two vertices in the middle of the view.
        auto g = gob(row.type, {{{-4, -2}, {4, 2}}});
        // Two vertices enclose no area, so the polygon row gets a square of its own.
        if (row.type == 6)
            g = gob(6, square(0, 0, 4));
        // Caption and height matter to the text row only, but setting them for all rows keeps the
        // setup the same.
        g->fcaption = "Hg";
        g->textheight = 3;
        ms->Draw(view, *g);
        EXPECT_EQ(!ink().isEmpty(), row.draws);
        // Draw clears procName when it ends normally. After an exception it keeps the name, as the
        // font symbol test checks.
        EXPECT_TRUE(ms->procName.empty());
    }
}

TEST_F(DrawTest, MultilineDrawsTheStyleLineOnEveryPart) {
    // The parts lie at different heights, so drawing only the first one would leave row 46 white.
    auto g = gob(11, {{{-8, 4}, {8, 4}}, {{-8, -4}, {8, -4}}}, {{kLineColour, rgb(0, 0, 255)}});
    ms->Draw(view, *g);
    // y = 4 m is pixel row 14, y = -4 m row 46.
    EXPECT_EQ(px(40, 14), rgb(0, 0, 255));
    EXPECT_EQ(px(40, 46), rgb(0, 0, 255));
}

TEST_F(DrawTest, OpaqueAndTintedFills) {
    // Below 100 the fill is mixed with the white underneath. At 60 the red part is 0.6 * 200 + 0.4
    // * 255 = 222 and the others are 0.4 * 255 = 102; at 99 the red part is 198 + 2.55, rounded to
    // 201.
    const struct {
        int32_t opacity;
        TColor inside;
    } rows[] = {
        {100, rgb(200, 0, 0)},
        // 99 % takes the tinted path: a hundredth of white is left.
        {99, rgb(201, 3, 3)},
        {60, rgb(222, 102, 102)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opacity);
        clearBitmap();
        auto g =
            gob(6, square(0, 0, 4), {{kFillOpacity, row.opacity}, {kFillColour, rgb(200, 0, 0)}});
        // Without the border line the fill is the only thing painted.
        ms->showBoundaries = false;
        ms->Draw(view, *g);
        EXPECT_EQ(px(40, 30), row.inside);
        EXPECT_EQ(px(10, 10), rgb(255, 255, 255));
    }
}

TEST_F(DrawTest, TextWidensItsBoxOnlyWhenItDrewSomething) {
    const struct {
        const char* name;
        std::string caption;
        double height;
        int32_t hJustify;
        bool widens;
    } rows[] = {
        {"plain text", "Wide text", 3, 6, true},
        {"empty text", "", 3, 6, false},
        {"text too small to draw", "Wide text", 0.5, 6, false},
        {"stretched text", "Wide", 3, 32, true},
        {"stretched empty text", "", 3, 32, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A text drawn before leaves its rectangle behind in the text drawer.
        auto before = gob(20, {{{-9, 0}}});
        before->fcaption = "Somewhere else entirely";
        before->textheight = 3;
        ms->Draw(view, *before);
        // The rows that must not widen prove something only if a stale rectangle is really there,
        // hence an assertion that stops the test.
        ASSERT_FALSE(ms->textMan->textExtenti.isEmpty());

        auto g = gob(20, {{{0, 0}, {0.5, 0}}});
        // gob took 0.5 from the second vertex. Setting x2 back to 0 shrinks the box to a point at
        // the origin, so any growth comes from the text and an untouched box reads 0 on all four
        // sides.
        g->x2 = 0;
        g->fcaption = row.caption;
        g->textheight = row.height;
        g->fHjustify = row.hJustify;
        ms->Draw(view, *g);
        // A drawn text must push the right side past the second vertex at 0.5 and grow the box
        // both below and above the origin.
        const bool wider = g->x2 > 0.5 && g->x1 <= 0 && g->y1 < 0 && g->y2 > 0;
        EXPECT_EQ(wider, row.widens);
        if (!row.widens) {
            EXPECT_EQ(g->x1, 0);
            EXPECT_EQ(g->x2, 0);
            EXPECT_EQ(g->y1, 0);
            EXPECT_EQ(g->y2, 0);
        }
    }
}

TEST_F(DrawTest, ColourFilter) {
    const TColor red = rgb(255, 0, 0);
    // The rows fix the precedence: a forced colour wins over ghost, and ghost over intensity. A
    // forced value of -1 means none, while 0 is a real colour, black. Intensity 0 leaves the
    // colour alone just as 100 does; in between, the colour keeps that percentage and the rest is
    // white, so at 50 the green part of red becomes 127.5, rounded to 128, and at 1 it becomes
    // 252.45, rounded to 252.
    const struct {
        const char* name;
        bool ghost;
        int32_t forced;
        int32_t intensity;
        TColor in;
        TColor out;
    } rows[] = {
        {"nothing set", false, -1, 0, red, red},
        {"intensity 100 leaves it", false, -1, 100, red, red},
        {"intensity 50 halves toward white", false, -1, 50, red, rgb(255, 128, 128)},
        {"intensity 1", false, -1, 1, red, rgb(255, 252, 252)},
        {"intensity on no colour", false, -1, 50, -1, -1},
        {"ghost", true, -1, 50, red, 0xDCDCDC},
        {"forced colour beats ghost", true, 70000, 0, red, 70000},
        {"forced colour is never faded", false, 70000, 50, red, 70000},
        {"forced colour 0 is black", true, 0, 50, red, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ms->ghost = row.ghost;
        ms->forcedColour = row.forced;
        ms->intensity = row.intensity;
        // The line drawer has its own ghost and intensity, so both have to be set on it as well.
        // The forced colour is set on the style alone, and the line drawer is still expected to
        // follow it.
        ms->lineDraw->ghost = row.ghost;
        ms->lineDraw->intensity = row.intensity;
        EXPECT_EQ(ms->processColour(row.in), row.out);
        // The line drawer filters the same way.
        EXPECT_EQ(ms->lineDraw->processColour(row.in), row.out);
    }
}

TEST_F(DrawTest, SizesToPixels) {
    // px1 is the plain size in pixels: 2 mm give 8. px2 divides that by 1.414: 8 / 1.414 = 5.66,
    // rounded to 6. In ground metres at a legend scale of 2000, 2 m shrink to 1 mm, giving 4 and
    // 2.83, rounded to 3. A size above zero never vanishes: it becomes at least one pixel.
    const struct {
        const char* name;
        bool metres;
        double legendScale;
        double value;
        int32_t px1, px2, px3diagonal, px3other;
    } rows[] = {
        {"a tiny size is one pixel", false, 0, 0.0001, 1, 1, 1, 1},
        {"nothing is nothing", false, 0, 0, 0, 0, 0, 0},
        {"two millimetres", false, 0, 2, 8, 6, 8, 6},
        // 2.5 mm is 10 px; 10 / 1.414 = 7.07.
        {"two and a half millimetres", false, 0, 2.5, 10, 7, 10, 7},
        {"ground metres", true, 0, 2, 8, 6, 8, 6},
        {"ground metres at the legend's scale", true, 2000, 2, 4, 3, 4, 3},
        {"a negative size stays negative", false, 0, -2, -8, -6, -8, -6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ms->fsd->fmetres = row.metres;
        r_microStyle::scaleForLegend = row.legendScale;
        EXPECT_EQ(ms->px1(view, row.value), row.px1);
        EXPECT_EQ(ms->px2(view, row.value), row.px2);
        // Kinds 2, 3 and 4 get the full size, as from px1. The kinds in the next loop get the
        // reduced one, as from px2.
        for (int32_t kind : {2, 3, 4})
            EXPECT_EQ(ms->px3(view, kind, row.value), row.px3diagonal);
        for (int32_t kind : {5, 7, 102, 0})
            EXPECT_EQ(ms->px3(view, kind, row.value), row.px3other);
    }
    r_microStyle::scaleForLegend = 0;
    // Measuring at the legend's scale must leave the view's own scale as it was.
    EXPECT_EQ(view.scale(), 1000);
}

// A polygon of 40 x 40 pixels (x 20 to 60, y 10 to 50) with the given style.
TEST_F(DrawTest, EdgedFillsWithAndWithoutFill) {
    const TColor edge = rgb(0, 128, 0);
    const TColor fill = rgb(200, 0, 0);
    // A filltype of 0 paints no interior but still allows an edge band, and an edge width of 0
    // removes the band whatever the fill.
    const struct {
        const char* name;
        int32_t filltype;
        int32_t edge;
        TColor centre;
        TColor band;
    } rows[] = {
        {"edge band only", 0, 100, rgb(255, 255, 255), edge},
        {"no fill and no edge", 0, 0, rgb(255, 255, 255), rgb(255, 255, 255)},
        {"fill with its edge band", 1, 100, fill, edge},
        {"fill without an edge", 1, 0, fill, fill},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearBitmap();
        auto g = gob(6, square(0, 0, 5),
                     {{kFillType, row.filltype},
                      {kFillOpacity, 100},
                      {kFillColour, fill},
                      {kEdgeWidth, row.edge},
                      {kEdgeColour, edge},
                      {kEdgeOpacity, 100}});
        // The border line is switched off so that column 21 shows the edge band or the fill alone.
        ms->showBoundaries = false;
        ms->Draw(view, *g);
        EXPECT_EQ(px(40, 30), row.centre);
        // One millimetre is four pixels: the band covers x 20 to 23.
        EXPECT_EQ(px(21, 30), row.band);
        // Ten pixels left of the outline the map must stay white, since this band lies inside the
        // polygon.
        EXPECT_EQ(px(10, 30), rgb(255, 255, 255));
    }
}

// The left hatch under code 2 goes to the two-hatch call with the spacing of px1, under code
// 102 to the one-hatch call with that spacing divided by 1.414: 2 mm are 8 and 6 pixels. Each
// picture is the rasteriser's own for exactly that spacing, and for no other.
TEST_F(DrawTest, LeftHatchSpacingUnderCodes2And102) {
    const TColor ink = rgb(0, 0, 255);
    const TpolyXyValues xy = square(0, 0, 7);
    // Draws through the style and hands back the picture. The fill is opaque white, so the hatch
    // lines are the only coloured pixels.
    auto drawn = [&](int32_t code) {
        clearBitmap();
        auto g = gob(6, xy,
                     {{kFillType, code},
                      {kFillOpacity, 100},
                      {kFillColour, 0xFFFFFF},
                      {kHatchColour, ink},
                      {kHatchSpacing, 200}});
        ms->showBoundaries = false;
        ms->Draw(view, *g);
        return pixels();
    };
    // The hatch's other sizes at their defaults: width 0.2, dash 2, dot 0.5, gap 1 mm.
    auto reference = [&](bool two, int32_t spacing) {
        // Polygon has to come first, because Fill and FillWithHatch are given no outline of their
        // own and work on the one set there. In pixels the defaults become a width of 1 and,
        // divided by 1.414, a dash of 8 / 1.414 = 6, a dot of 1 and a gap of 4 / 1.414 = 3.
        clearBitmap();
        ms->pc->Polygon(view, xy);
        ms->pc->Fill(bm, 0xFFFFFF);
        if (two)
            ms->pc->FillWithHatch(bm, 2, 20, ink, 1, spacing, 6, 1, 3, 100, 19, 0, 1, spacing, 6, 1,
                                  3, 100);
        else
            ms->pc->FillWithHatch(bm, 2, 20, ink, 1, spacing, 6, 1, 3);
        return pixels();
    };
    const auto two = drawn(2);
    // The bitmap still holds the picture just drawn, so this has to run before the next call of
    // drawn. It makes sure that a hatch is there at all; two blank pictures would also compare
    // equal.
    EXPECT_GT(countPixels(*bm.getBitmap(), ink), 100);
    const auto oneOhTwo = drawn(102);
    EXPECT_GT(countPixels(*bm.getBitmap(), ink), 100);
    // Each comparison must hold at one spacing and fail at the other eight. The failures show that
    // the pictures really tell one spacing from another.
    for (int32_t spacing = 4; spacing <= 12; ++spacing) {
        SCOPED_TRACE(spacing);
        EXPECT_EQ(two == reference(true, spacing), spacing == 8);
        EXPECT_EQ(oneOhTwo == reference(false, spacing), spacing == 6);
    }
}

TEST_F(DrawTest, EveryBorderOption) {
    const TColor blue = rgb(0, 0, 255);
    // The top edge of the square (half side 5 m) is row 10, from x 20 to 60.
    const struct {
        const char* name;
        int32_t option;
        bool want;
        bool show;
        int blue;
        int black;
    } rows[] = {
        {"style line 0", 0, true, true, 31, 0},
        {"style line 1", 1, true, true, 31, 0},
        {"thin black", 2, true, true, 0, 31},
        // Dots of one pixel and gaps of three.
        {"black dots", 3, true, true, 0, 8},
        {"none 4", 4, true, true, 0, 0},
        {"none -1", -1, true, true, 0, 0},
        {"borders not wanted", 0, false, true, 0, 0},
        {"boundaries hidden", 2, true, false, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearBitmap();
        // These three settings stay on the style from row to row, so every row sets all of them.
        ms->borderOption = row.option;
        ms->wantBorders = row.want;
        ms->showBoundaries = row.show;
        // With filltype 0 there is no interior, so whatever is painted along row 10 comes from the
        // border.
        auto g = gob(6, square(0, 0, 5), {{kFillType, 0}, {kLineColour, blue}});
        ms->Draw(view, *g);
        int blues = 0;
        int blacks = 0;
        // Columns 25 to 55 are 31 pixels and keep clear of the corners at 20 and 60, so a solid
        // line counts 31.
        for (int32_t x = 25; x <= 55; ++x) {
            blues += px(x, 10) == blue;
            blacks += px(x, 10) == 0;
        }
        EXPECT_EQ(blues, row.blue);
        // One dot and a gap of three repeat every four pixels, so 31 columns hold 7 or 8 dots
        // depending on where the pattern starts. The count may therefore be off by one.
        if (row.option == 3 && row.black > 0) {
            EXPECT_GE(blacks, row.black - 1);
            EXPECT_LE(blacks, row.black + 1);
        } else {
            EXPECT_EQ(blacks, row.black);
        }
        // Draw keeps the caller's boundary switch across its clear.
        EXPECT_EQ(ms->showBoundaries, row.show);
    }
}

TEST_F(DrawTest, PointSymbolTypes) {
    const TColor red = rgb(255, 0, 0);
    // Returns the pixels together with the flag that Draw leaves on the object. The forced colour
    // is put back to -1 before returning, so later calls draw in the style's colours again.
    auto picture = [&](Tpoints styles, int32_t forced = -1) {
        clearBitmap();
        auto g = gob(1, {{{0, 0}}}, std::move(styles));
        ms->forcedColour = forced;
        ms->Draw(view, *g);
        ms->forcedColour = -1;
        return std::make_pair(pixels(), g->isNoSymbol);
    };
    const auto circle = picture({{kSymbolType, 1}, {kSymbolColour, red}});
    EXPECT_GT(countPixels(*bm.getBitmap(), red), 100);
    EXPECT_FALSE(circle.second);
    // Type 0 is the solid circle.
    EXPECT_EQ(picture({{kSymbolType, 0}, {kSymbolColour, red}}).first, circle.first);
    // Type 999 draws the symbol its custom code names.
    const auto square3 = picture({{kSymbolType, 3}, {kSymbolColour, red}});
    // Without this difference the next check would pass even if type 999 ignored its custom code.
    EXPECT_NE(square3.first, circle.first);
    EXPECT_EQ(picture({{kSymbolType, 999}, {kSymbolCustom, 3}, {kSymbolColour, red}}).first,
              square3.first);
    // Type 1000 is no symbol: nothing on the map, a circle of 10 pixels in the id bitmap.
    const auto none = picture({{kSymbolType, 1000}, {kSymbolColour, red}});
    EXPECT_TRUE(none.second);
    EXPECT_TRUE(ink().isEmpty());
    // With a forced colour the same invisible symbol does leave a mark, so the object can still be
    // found in the id bitmap.
    const auto mark = picture({{kSymbolType, 1000}, {kSymbolColour, red}}, 70000);
    EXPECT_TRUE(mark.second);
    const TRect box = ink();
    // The solid circle of 10 pixels, its rim included.
    EXPECT_NEAR(box.right - box.left, 10, 1);
    EXPECT_NEAR(box.bottom - box.top, 10, 1);
    // Exactly two colours, so the rim of the mark may hold no blended pixels; a mixed colour would
    // read as the index of some other object.
    EXPECT_EQ(colours(), (std::set<TColor>{rgb(112, 17, 1), 0xFFFFFF}));
}

// A device context whose text alignment fails, as a drawing that breaks half-way.
class FailingDC : public plat::gfx::DC {
public:
    using DC::DC;
    // Throws as soon as text output sets its alignment. By then Draw has begun working on the
    // symbol, which lets the test see what is restored when an exception passes through.
    uint32_t setTextAlign(uint32_t) override { throw std::runtime_error("drawing failed"); }
};

TEST_F(DrawTest, FontSymbolTakesTheStyleCharacterAndGivesItBack) {
    TsymbolElements* sym = ms->fsymbols->getSymbol(15);
    ASSERT_NE(sym, nullptr);
    ASSERT_FALSE(sym->a.empty());
    // A reference into the shared symbol table, not a copy, so the later checks see what Draw
    // leaves behind in the symbol itself.
    TelementRec& e = *sym->a[0];
    const std::string font = e.fontname;
    const std::string text = e.textstr;
    ASSERT_EQ(text, "A");
    auto g = gob(1, {{{0, 0}}}, {{kSymbolType, 15}, {kSymbolChar, 'W'}, {kSymbolSize, 1000}});

    // "W" is wider than "A": the drawn character is the style's.
    ms->Draw(view, *g);
    const TRect w = ink();
    EXPECT_EQ(e.fontname, font);
    EXPECT_EQ(e.textstr, text);
    clearBitmap();
    g->microstyle = {{kSymbolType, 15}, {kSymbolChar, 'A'}, {kSymbolSize, 1000}};
    ms->Draw(view, *g);
    const TRect a = ink();
    EXPECT_GT(w.right - w.left, a.right - a.left);

    // A drawing that fails leaves Draw with its place recorded, and the symbol as it was.
    FailingDC dc(bm.getBitmap());
    plat::gfx::Canvas failing(&dc);
    view.canvas = &failing;
    // Starts from a known 0, so that the check after the exception can tell whether Draw left a
    // value behind.
    ms->fsymbols->insertionx = 0;
    g->microstyle = {{kSymbolType, 15}, {kSymbolChar, 'W'}, {8014, 30}};
    EXPECT_THROW(ms->Draw(view, *g), std::runtime_error);
    // The failing canvas is local to this test, so the view must not go on pointing at it.
    view.canvas = canvas.get();
    // After an exception procName and stepMark keep the place where the drawing stopped, while the
    // symbol's font and text and the offsets in the symbol table are put back.
    EXPECT_EQ(ms->procName, "Draw");
    EXPECT_EQ(ms->stepMark, "point");
    EXPECT_EQ(e.fontname, font);
    EXPECT_EQ(e.textstr, text);
    EXPECT_EQ(ms->fsymbols->insertionx, 0);
    EXPECT_EQ(ms->fsymbols->insertiony, 0);
    EXPECT_FALSE(ms->fsymbols->overrideColours);
}

TEST(DrawIdColour, IndexToColour) {
    // The index itself serves as the colour value, so it has to fit in 24 bits and differ from
    // white, the background. That leaves 0 to 0xFFFFFE; anything above gives -1.
    const struct {
        uint32_t index;
        int32_t colour;
    } rows[] = {
        {0, 0},
        {70000, rgb(112, 17, 1)},
        {0xFFFFFE, 0xFFFFFE},
        // White means no object.
        {0xFFFFFF, -1},
        {0x1000000, -1},
        {0xFFFFFFFF, -1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(r_microStyle::idColour(row.index), row.colour) << row.index;
}

// The objects of the id bitmap test: translucent, graded, hatched, faded and ghosted fills and
// lines, a symbol of coloured elements and a picture, a character of a font, a text with a halo.
class IdBitmapTest : public DrawTest {
protected:
    void SetUp() override {
        // The base has to run first, because it creates the style and the symbol table that symbol
        // 500 is added to.
        DrawTest::SetUp();
        // Symbol 500: a red disc and, right of it, a picture of four colours.
        TsymbolElements& sy = *ms->fsymbols->getSymbolFromIndex(ms->fsymbols->add());
        // This is the number that kSymbolType and kFillSymbolType refer to in the objects below.
        sy.code = 500;
        TelementRec& disc = *sy.a[static_cast<std::size_t>(sy.add())];
        disc.obType = symbolKind::circle;
        // Element coordinates from -100 to 100 span the symbol size. At size 1200, or 48 pixels,
        // one unit is 0.24 pixel: the disc is centred 12 pixels left of the insertion point and
        // the picture covers the 24 pixels to its right.
        disc.cx = -50;
        disc.radius = 40;
        disc.colour = rgb(255, 0, 0);
        disc.fillColour = rgb(255, 0, 0);
        TelementRec& pic = *sy.a[static_cast<std::size_t>(sy.add())];
        pic.obType = symbolKind::bitmap;
        pic.cx = 50;
        pic.radius = 50;
        pic.bm = std::make_unique<plat::gfx::Bitmap>(2, 2, plat::gfx::PixelFormat::Bgr24);
        // Rows top down, each pixel blue, green, red.
        const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
        // Entry 2 * y + x belongs to pixel (x, y): (0, 0) is red, (1, 0) green, (0, 1) blue and
        // (1, 1) white. The white one matters most, since on the map it looks like empty
        // background but in the id bitmap it must count as painted.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                for (int32_t c = 0; c < 3; ++c)
                    pic.bm->scanLine(y)[3 * x + c] = colours[2 * y + x][c];
    }

    // Builds new objects on every call and hands them to the caller, so changes that drawing makes
    // to one set do not reach the next.
    std::vector<std::unique_ptr<Tgob>> objects() {
        std::vector<std::unique_ptr<Tgob>> out;
        out.push_back(gob(6, square(0, 0, 6),
                          {{kFillType, 107},
                           {kFillOpacity, 40},
                           {kEdgeWidth, 100},
                           {kEdgeOpacity, 50},
                           {kFillEdgeGraded, 1},
                           {kHatchOpacity, 50},
                           {kLineOpacity, 40},
                           {kLineWidth, 100}}));
        out.push_back(gob(6, square(0, 0, 6),
                          {{kFillType, 7}, {kHatchOpacity, 30}, {kHatchColour, rgb(0, 0, 255)}}));
        // Only a graded edge band, outside the polygon.
        out.push_back(gob(6, square(0, 0, 6),
                          {{kFillType, 0},
                           {kEdgeWidth, 150},
                           {kFillEdgeGraded, 1},
                           {kFillEdgeOut, 1},
                           {kEdgeOpacity, 70}}));
        // Symbol fills of the coloured symbol with its picture, spilling out of the polygon.
        out.push_back(gob(6, square(0, 0, 6),
                          {{kFillType, 9},
                           {kFillSymbolType, 500},
                           {kFillSymbolSize, 600},
                           {kFillSymbolSpacing, 800},
                           {kFillSymbolTrim, 1}}));
        out.push_back(gob(6, square(0, 0, 6), {{kFillType, 10}, {kFillDotColour, 255}}));
        out.push_back(gob(6, square(0, 0, 6), {{kFillType, 20}, {kFillSymbolColour, 255}}));
        out.push_back(gob(2, {{{-8, -5}, {3, 4}, {8, -4}}},
                          {{kLineOpacity, 50}, {kLineWidth, 150}, {kFinishEnd, 3}}));
        out.push_back(
            gob(1, {{{0, 0}}}, {{kSymbolType, 500}, {kSymbolSize, 1200}, {kSymbolColour, 255}}));
        out.push_back(
            gob(1, {{{0, 0}}}, {{kSymbolType, 15}, {kSymbolChar, 'G'}, {kSymbolSize, 1200}}));
        // Caption and height are fields of the object rather than style codes, so the text is
        // finished here before it is moved into the list.
        auto text = gob(20, {{{-8, 0}}}, {{kTextHalo, 1}, {kTextColour, rgb(0, 90, 0)}});
        text->fcaption = "Quorn";
        text->textheight = 3;
        out.push_back(std::move(text));
        return out;
    }
};

TEST_F(IdBitmapTest, EveryPaintedPixelIsTheObjectsIdColour) {
    const TColor id = rgb(112, 17, 1);
    // Vertex marks are drawn for the eye only.
    ms->showvertices = true;
    int n = 0;
    for (const auto& g : objects()) {
        SCOPED_TRACE(n++);
        // Ghost and intensity change the colours seen on the map but must have no effect on the id
        // colour, so all four combinations are tried.
        for (bool ghost : {false, true}) {
            for (int32_t intensity : {0, 50}) {
                ms->ghost = ghost;
                ms->intensity = intensity;
                // Drawn for the eye, the object shows colours of its own.
                clearBitmap();
                // The normal drawing comes first to give the extent that the id drawing is held
                // against.
                ms->Draw(view, *g);
                const TRect seen = ink();
                EXPECT_FALSE(seen.isEmpty());

                clearBitmap();
                ms->DrawId(view, *g, 70000);
                // An exact set, not just a test that the id is present. A single smoothed or faded
                // pixel would add a third colour and fail here.
                EXPECT_EQ(colours(), (std::set<TColor>{id, 0xFFFFFF}));
                EXPECT_GT(countPixels(*bm.getBitmap(), id), 20);
                // No more than the drawn picture, give or take the smoothing of its edges.
                const TRect painted = ink();
                EXPECT_GE(painted.left, seen.left - 1);
                EXPECT_LE(painted.right, seen.right + 1);
                // Everything the style changed is put back.
                EXPECT_EQ(ms->forcedColour, -1);
                EXPECT_TRUE(fontman->antiAlias);
                EXPECT_FALSE(ms->fsymbols->solidPictures);
                EXPECT_EQ(ms->textMan->haloColour, 0xFFFFFF);
            }
        }
    }
    // The loop ends with ghost on and intensity 50, so both are cleared before the last check.
    ms->ghost = false;
    ms->intensity = 0;
    // An index without a colour paints nothing.
    clearBitmap();
    // For this index idColour gives -1, the same value that means no forced colour on the style.
    // DrawId therefore has to paint nothing at all rather than fall back to a normal drawing.
    for (const auto& g : objects())
        ms->DrawId(view, *g, 0xFFFFFF);
    EXPECT_TRUE(ink().isEmpty());
}

TEST_F(IdBitmapTest, PicturesFillTheirRectangle) {
    auto g = gob(1, {{{0, 0}}}, {{kSymbolType, 500}, {kSymbolSize, 1200}});
    ms->Draw(view, *g);
    // The picture spans x 40 to 64 (half of 48 pixels), y 18 to 42; its top-left quarter is red.
    EXPECT_EQ(px(45, 23), rgb(255, 0, 0));
    EXPECT_EQ(px(60, 23), rgb(0, 255, 0));
    EXPECT_EQ(px(60, 38), rgb(255, 255, 255));
    clearBitmap();
    ms->DrawId(view, *g, 70000);
    // One point in each quarter of the picture, the white one at (60, 38) included: all of them
    // must carry the id colour.
    for (const auto& p : std::vector<TPoint>{{45, 23}, {60, 23}, {45, 38}, {60, 38}})
        EXPECT_EQ(px(p.x, p.y), rgb(112, 17, 1)) << p.x << "," << p.y;
}

TEST_F(DrawTest, LineLabelRotation) {
    constexpr double pi = std::numbers::pi;
    // Along takes the direction of the line, across adds pi / 2. In these rows an angle past pi /
    // 2 gets another half turn, which keeps the label from standing on its head. The sum is not
    // wrapped: west is pi + pi = 2 pi, and across a line running north is pi / 2 + pi / 2 + pi = 2
    // pi, not 0.
    const struct {
        const char* name;
        int32_t type;
        int32_t mode;
        double dx, dy;
        double angle;
    } rows[] = {
        {"mode 0", 2, 0, -1, 0, 0},
        {"mode 1 is horizontal", 2, 1, 0, 1, 0},
        {"along, east", 2, 3, 1, 0, 0},
        {"along, west", 2, 3, -1, 0, 2 * pi},
        {"along, north-west", 2, 3, -1, 1, 3 * pi / 4 + pi},
        {"along, north-east", 2, 3, 1, 1, pi / 4},
        {"along in mode 10", 2, 10, -1, 0, 2 * pi},
        {"along in mode 20000", 2, 20000, 1, 0, 0},
        {"across, east", 2, 2, 1, 0, pi / 2},
        {"across, north", 2, 2, 0, 1, 2 * pi},
        {"unknown mode 4", 2, 4, 1, 1, 0},
        {"unknown mode 20001", 2, 20001, 1, 1, 0},
        {"not a line", 11, 3, -1, 0, 0},
    };
    TmicroStyle& style = *ms;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Tgob g;
        g.fobtype = row.type;
        g.symbolMultiply = row.mode;
        // With 50 the seed point falls half-way along the line: for dx = 1 the line runs from 10
        // to 14 and seedx becomes 12. This is expected even when the mode is unknown or the object
        // is not a line.
        g.tipx = 50;
        g.xy = {{{10, 20}, {10 + 4 * row.dx, 20 + 4 * row.dy}}};
        EXPECT_NEAR(style.getLineLabelRotation(g), row.angle, 1e-12);
        // For anything but a line the mode is reported as 0, whatever the object asks for.
        EXPECT_EQ(style.lineLabelMode, row.type == 2 ? row.mode : 0);
        EXPECT_NEAR(g.seedx, 10 + 2 * row.dx, 1e-9);
        EXPECT_NEAR(g.seedy, 20 + 2 * row.dy, 1e-9);
    }
}

TEST_F(DrawTest, TextAngleFromTwoVerticesOrTheStoredRotation) {
    // Two vertices set the direction and the stored rotation, in degrees, is then ignored. That
    // holds even when both are equal: the text lies level although the rotation says 90. Only a
    // single vertex uses the rotation.
    const struct {
        const char* name;
        Txyvalues points;
        double rotation;
        bool upright;
    } rows[] = {
        {"one vertex, no rotation", {{-6, 0}}, 0, false},
        {"one vertex, turned", {{0, -6}}, 90, true},
        {"two vertices run north", {{0, -6}, {0, 6}}, 0, true},
        {"two vertices run east, whatever the rotation", {{-6, 0}, {6, 0}}, 90, false},
        {"two equal vertices", {{-6, 0}, {-6, 0}}, 90, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        clearBitmap();
        auto g = gob(20, {row.points});
        g->fcaption = "Longish";
        g->textheight = 2;
        g->textrotation = row.rotation;
        ms->Draw(view, *g);
        const TRect box = ink();
        ASSERT_FALSE(box.isEmpty());
        // The text is much longer than it is high, so a box taller than it is wide means that it
        // runs upward.
        EXPECT_EQ(box.bottom - box.top > box.right - box.left, row.upright);
    }
}

TEST_F(DrawTest, PolygonOutOfViewDrawsNothing) {
    // 500 m are 2000 pixels right of the centre, far outside a bitmap 80 pixels wide.
    auto g = gob(6, square(500, 0, 5), {{kFillOpacity, 100}});
    // A thin black border is asked for as well, so neither fill nor border may appear.
    ms->borderOption = 2;
    ms->Draw(view, *g);
    EXPECT_TRUE(ink().isEmpty());
    // Leaving a polygon undrawn must still end Draw normally, with procName cleared and the metre
    // switch of the polygon drawer off.
    EXPECT_TRUE(ms->procName.empty());
    EXPECT_FALSE(ms->pc->asmetres);
}

TEST_F(DrawTest, RoadBaseDrawsNothing) {
    auto g = gob(2, {{{-8, 0}, {8, 0}}});
    EXPECT_FALSE(ms->DrawRoadBase(view, *g));
    // Passing the style list explicitly must give the same answer as leaving it out.
    EXPECT_FALSE(ms->DrawRoadBase(view, *g, &g->microstyle.list()));
    EXPECT_TRUE(ink().isEmpty());
}

TEST_F(DrawTest, GivenStylesReplaceTheObjectsOwn) {
    auto g = gob(2, {{{-8, 0}, {8, 0}}}, {{kLineColour, rgb(255, 0, 0)}});
    // The list has the same colour code as the object but another value, so the pixel shows which
    // of the two was used.
    const Tpoints given{{kLineColour, rgb(0, 0, 255)}, {801, 5}};
    ms->Draw(view, *g, false, &given);
    EXPECT_EQ(px(40, 30), rgb(0, 0, 255));
    // The given list is not rewritten.
    EXPECT_EQ(given[1].x, 801);
    clearBitmap();
    // With no list given the object's own red is back, so the replacement lasted for one call
    // only.
    ms->Draw(view, *g, true);
    EXPECT_EQ(px(40, 30), rgb(255, 0, 0));
}

} // namespace
} // namespace qv::test::TmicroStyleDraw_test
