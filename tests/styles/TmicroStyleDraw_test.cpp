#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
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
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {
namespace {

std::string symbolsFile() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
            "resources" / "symbols.ini")
        .string();
}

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
        ms->fsymbols = std::make_unique<TmicroSymbols>(symbolsFile());
    }
    void TearDown() override {
        ms.reset();
        canvas.reset();
        r_microStyle::scaleForLegend = 0;
        if (fontman != nullptr)
            fontman->antiAlias = true;
        StylesFixture::TearDown();
    }
    void make(int32_t w, int32_t h) {
        canvas.reset();
        bm.setsize(w, h);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, w, h};
        view.setppmm(4);
        view.setscale(1000);
        view.canvas = canvas.get();
        view.fbm24 = &bm;
    }
    void clearBitmap() { bm.fillWhite(); }
    [[nodiscard]] TColor px(int32_t x, int32_t y) { return bm.getBitmap()->pixel(x, y); }
    [[nodiscard]] TRect ink() { return inkBox(*bm.getBitmap()); }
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
        return {{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}}};
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
};

// Style codes used below.
constexpr int32_t kFillType = 601;
constexpr int32_t kFillOpacity = 602;
constexpr int32_t kFillColour = 603;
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
        if (row.type == 6)
            g = gob(6, square(0, 0, 4));
        g->fcaption = "Hg";
        g->textheight = 3;
        ms->Draw(view, *g);
        EXPECT_EQ(!ink().isEmpty(), row.draws);
        EXPECT_TRUE(ms->procName.empty());
    }
}

TEST_F(DrawTest, MultilineDrawsTheStyleLineOnEveryPart) {
    auto g = gob(11, {{{-8, 4}, {8, 4}}, {{-8, -4}, {8, -4}}}, {{kLineColour, rgb(0, 0, 255)}});
    ms->Draw(view, *g);
    // y = 4 m is pixel row 14, y = -4 m row 46.
    EXPECT_EQ(px(40, 14), rgb(0, 0, 255));
    EXPECT_EQ(px(40, 46), rgb(0, 0, 255));
}

TEST_F(DrawTest, OpaqueAndTintedFills) {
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
        bool widens;
    } rows[] = {
        {"plain text", "Wide text", 3, true},
        {"empty text", "", 3, false},
        {"text too small to draw", "Wide text", 0.5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A text drawn before leaves its rectangle behind in the text drawer.
        auto before = gob(20, {{{-9, 0}}});
        before->fcaption = "Somewhere else entirely";
        before->textheight = 3;
        ms->Draw(view, *before);
        ASSERT_FALSE(ms->textMan->textExtenti.isEmpty());

        auto g = gob(20, {{{0, 0}}});
        g->fcaption = row.caption;
        g->textheight = row.height;
        ms->Draw(view, *g);
        const bool wider = g->x2 > 0.5 && g->x1 <= 0 && g->y1 <= 0;
        EXPECT_EQ(wider, row.widens);
        if (!row.widens) {
            EXPECT_EQ(g->x1, 0);
            EXPECT_EQ(g->x2, 0);
            EXPECT_EQ(g->y1, 0);
            EXPECT_EQ(g->y2, 0);
        }
    }
}

} // namespace
} // namespace qv::test
