#include "styles/TtextMan.h"

#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TtextMan_test {
namespace {

constexpr int32_t kGrey = 0x808080;

std::string str(const TRect& r) {
    std::ostringstream s;
    s << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return s.str();
}

// Every ink pixel lies in the extent, and each edge of the extent is within one pixel of the
// ink's.
void expectHoldsInk(const TRect& extent, const TRect& ink) {
    SCOPED_TRACE("extent " + str(extent) + " ink " + str(ink));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(extent.left, ink.left);
    EXPECT_LE(extent.top, ink.top);
    EXPECT_GE(extent.right, ink.right);
    EXPECT_GE(extent.bottom, ink.bottom);
    EXPECT_LE(ink.left - extent.left, 1);
    EXPECT_LE(ink.top - extent.top, 1);
    EXPECT_LE(extent.right - ink.right, 1);
    EXPECT_LE(extent.bottom - ink.bottom, 1);
}

// A 400 x 300 grey bitmap (so that white halos show) under a view of 4 pixels a millimetre at
// 1 : 1000, a quarter metre a pixel, centred on the world origin.
class TtextManTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        bm.setsize(400, 300);
        clearBitmap();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, 400, 300};
        view.setppmm(4);
        view.setscale(1000);
        view.canvas = canvas.get();
        tm = std::make_unique<TtextMan>();
    }
    void TearDown() override {
        tm.reset();
        canvas.reset();
        StylesFixture::TearDown();
    }
    void clearBitmap() { bm.fillAll(Tbgr{0x80, 0x80, 0x80}); }
    TRect ink() {
        return pixelBox(*bm.getBitmap(), [](int32_t c) { return c != kGrey; });
    }
    static void textObject(Tgob& g, const std::string& caption, const Txyvalues& part,
                           double height) {
        g.fobtype = obText;
        g.fcaption = caption;
        g.textheight = height;
        g.xy = {part};
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TtextMan> tm;
};

TEST_F(TtextManTest, ExtentHoldsTheInkOfEveryKindOfText) {
    struct Case {
        const char* name;
        std::string text;
        int32_t h;
        double angle;
        int32_t hj, vj;
        bool halo;
        int32_t outline;
        int32_t extra;
        bool bold = false;
        bool italic = false;
    };
    const Case cases[] = {
        {.name = "plain centred",
         .text = "Quay Hg",
         .h = 20,
         .angle = 0,
         .hj = 6,
         .vj = 6,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "left top",
         .text = "HEH",
         .h = 10,
         .angle = 0,
         .hj = 0,
         .vj = 0,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "right baseline",
         .text = "Wyke",
         .h = 16,
         .angle = 0,
         .hj = 2,
         .vj = 24,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "spaced",
         .text = "MARSH",
         .h = 14,
         .angle = 0,
         .hj = 6,
         .vj = 8,
         .halo = false,
         .outline = 0,
         .extra = 40},
        {.name = "bold italic",
         .text = "Fen",
         .h = 24,
         .angle = 0,
         .hj = 0,
         .vj = 6,
         .halo = false,
         .outline = 0,
         .extra = 0,
         .bold = true,
         .italic = true},
        {.name = "halo",
         .text = "Ashby",
         .h = 18,
         .angle = 0,
         .hj = 6,
         .vj = 6,
         .halo = true,
         .outline = 0,
         .extra = 0},
        {.name = "hollow",
         .text = "MOOR",
         .h = 30,
         .angle = 0,
         .hj = 6,
         .vj = 6,
         .halo = false,
         .outline = 3,
         .extra = 0},
        {.name = "hollow with halo",
         .text = "MOOR",
         .h = 30,
         .angle = 0,
         .hj = 0,
         .vj = 0,
         .halo = true,
         .outline = 2,
         .extra = 0},
        {.name = "turned 30",
         .text = "HEH",
         .h = 20,
         .angle = 30,
         .hj = 6,
         .vj = 6,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "turned 90 left top",
         .text = "Lane",
         .h = 16,
         .angle = 90,
         .hj = 0,
         .vj = 0,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "turned -135 halo",
         .text = "Weir",
         .h = 16,
         .angle = -135,
         .hj = 2,
         .vj = 8,
         .halo = true,
         .outline = 0,
         .extra = 0},
        {.name = "turned hollow",
         .text = "DOCK",
         .h = 28,
         .angle = 200,
         .hj = 6,
         .vj = 0,
         .halo = false,
         .outline = 2,
         .extra = 0},
        {.name = "two lines",
         .text = "North|Gate",
         .h = 16,
         .angle = 0,
         .hj = 0,
         .vj = 0,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "three lines right",
         .text = "A|Long line|Mid",
         .h = 12,
         .angle = 0,
         .hj = 2,
         .vj = 24,
         .halo = false,
         .outline = 0,
         .extra = 0},
        {.name = "lines centred halo",
         .text = "Upper|Low",
         .h = 14,
         .angle = 0,
         .hj = 6,
         .vj = 6,
         .halo = true,
         .outline = 0,
         .extra = 0},
        {.name = "lines turned",
         .text = "East|Wharf road",
         .h = 14,
         .angle = 40,
         .hj = 0,
         .vj = 0,
         .halo = false,
         .outline = 0,
         .extra = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBitmap();
        tm->fontData.hJustify = c.hj;
        tm->fontData.vjustify = c.vj;
        tm->DrawText(*canvas, 200, 150, c.h, 0x000000, c.extra, c.outline, c.angle, c.bold,
                     c.italic, c.halo, "Arial", c.text);
        expectHoldsInk(tm->textExtenti, ink());
        // Measuring finds the same rectangle without the strokes around the letters.
        if (!c.halo && c.outline == 0) {
            const TRect drawn = tm->textExtenti;
            tm->MeasureText(*canvas, 200, 150, c.h, c.extra, c.angle, c.bold, c.italic, "Arial",
                            c.text);
            EXPECT_EQ(tm->textExtenti, drawn);
        }
    }
}

// Map texts in a face that lacks some of their letters (Tahoma has no Welsh w and y with
// circumflex, no Irish dotted consonants, no CJK) take those letters from a face that has them:
// they draw ink of their own, not the missing-glyph box, and measure as they draw, upright and
// turned.
TEST_F(TtextManTest, LettersTheFontLacksAreDrawnAndMeasured) {
    // U+0378 is no character: every face draws it as the missing-glyph box.
    const std::string box = "\u0378";
    const struct {
        const char* name;
        std::string text;
        std::string boxed; // the text with the letters the face lacks shown as boxes
    } cases[] = {
        {"Welsh", "T\u0175r Bach \u0177", "T" + box + "r Bach " + box},
        {"Irish", "\u00D3 \u1E0Ac\u1E41", "\u00D3 " + box + "c" + box},
        {"money", "\u20AC5 \u00A34", ""},
        {"Japanese", "\u6771\u4EAC", box + box},
    };
    auto picture = [&](const std::string& text, double angle) {
        clearBitmap();
        tm->fontData.hJustify = 6;
        tm->fontData.vjustify = 6;
        tm->DrawText(*canvas, 200, 150, 20, 0x000000, 0, 0, angle, false, false, false, "Tahoma",
                     text);
        std::vector<int32_t> px;
        for (int32_t y = 0; y < bm.getBitmap()->height(); ++y)
            for (int32_t x = 0; x < bm.getBitmap()->width(); ++x)
                px.push_back(bm.getBitmap()->pixel(x, y));
        return px;
    };
    for (const auto& c : cases)
        for (const double angle : {0.0, 30.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(angle));
            if (!c.boxed.empty()) {
                EXPECT_NE(picture(c.text, angle), picture(c.boxed, angle));
            }
            picture(c.text, angle);
            expectHoldsInk(tm->textExtenti, ink());
            const TRect drawn = tm->textExtenti;
            tm->MeasureText(*canvas, 200, 150, 20, 0, angle, false, false, "Tahoma", c.text);
            EXPECT_EQ(tm->textExtenti, drawn);
        }
}

TEST_F(TtextManTest, TurnedExtentFollowsRotateBoxOfTheUnturnedOne) {
    tm->fontData.hJustify = 6;
    tm->fontData.vjustify = 6;
    for (double angle : {15.0, 45.0, 90.0, 150.0, 270.0, -60.0}) {
        SCOPED_TRACE(angle);
        tm->MeasureText(*canvas, 200, 150, 24, 0, 0, false, false, "Arial", "HIH");
        const TRect flat = tm->textExtenti;
        tm->MeasureText(*canvas, 200, 150, 24, 0, angle, false, false, "Arial", "HIH");
        const TRect turned = tm->textExtenti;
        const TRect expected = TtextMan::rotateBox(flat, (360 - angle) * std::numbers::pi / 180);
        EXPECT_LE(std::abs(turned.left - expected.left), 1) << str(turned) << str(expected);
        EXPECT_LE(std::abs(turned.top - expected.top), 1) << str(turned) << str(expected);
        EXPECT_LE(std::abs(turned.right - expected.right), 1) << str(turned) << str(expected);
        EXPECT_LE(std::abs(turned.bottom - expected.bottom), 1) << str(turned) << str(expected);
    }
}

TEST(TtextManRotateBox, CornersTurnedAboutTheCentre) {
    struct Case {
        const char* name;
        TRect r;
        double a;
        TRect expected;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {"no turn", {0, 0, 20, 10}, 0, {0, 0, 20, 10}},
        {"half turn", {0, 0, 20, 10}, pi, {0, 0, 20, 10}},
        {"quarter turn", {0, 0, 20, 10}, pi / 2, {5, -5, 15, 15}},
        {"square at 45", {0, 0, 10, 10}, pi / 4, {-2, -2, 12, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TtextMan::rotateBox(c.r, c.a), c.expected) << str(TtextMan::rotateBox(c.r, c.a));
    }
}

TEST_F(TtextManTest, PlacementEdgeCases) {
    // Left and top justified at (100, 50): the capitals' top is at 50, their foot at 60, and
    // the ink starts at the anchor (less the side bearing) and ends by the advance width.
    tm->fontData.hJustify = 0;
    tm->fontData.vjustify = 0;
    tm->DrawText(*canvas, 100, 50, 10, 0, 0, 0, 0, false, false, false, "Arial", "HEH");
    canvas->font().setHeight(fontman->fontHeight(*canvas, 10));
    const int32_t w = canvas->textWidth("HEH");
    const TRect e = tm->textExtenti;
    // The outline's edges may cut into the pixel next to them.
    EXPECT_GE(e.top, 49);
    EXPECT_LE(e.top, 50);
    EXPECT_GE(e.bottom, 60);
    EXPECT_LE(e.bottom, 61);
    EXPECT_GE(e.left, 100);
    EXPECT_LE(e.left, 102);
    EXPECT_LE(e.right, 100 + w);
    EXPECT_GE(e.right, 100 + w - 2);

    // Two lines of height 20 are 24 pixels apart: block height 44, with a gap between them.
    clearBitmap();
    tm->DrawText(*canvas, 50, 50, 20, 0, 0, 0, 0, false, false, false, "Arial", "HH|HH");
    EXPECT_GE(tm->textExtenti.top, 49);
    EXPECT_LE(tm->textExtenti.top, 50);
    EXPECT_GE(tm->textExtenti.bottom, 94);
    EXPECT_LE(tm->textExtenti.bottom, 95);
    for (int32_t y = 71; y < 74; ++y)
        for (int32_t x = 40; x < 120; ++x)
            EXPECT_EQ(bm.getBitmap()->pixel(x, y), kGrey) << x << "," << y;

    // Text under 5 pixels draws nothing and leaves no rectangle behind, whatever came before.
    clearBitmap();
    tm->DrawText(*canvas, 50, 50, 4, 0, 0, 0, 0, false, false, false, "Arial", "HH");
    EXPECT_TRUE(ink().isEmpty());
    EXPECT_TRUE(tm->textExtenti.isEmpty());
    tm->DrawText(*canvas, 50, 50, 20, 0, 0, 0, 0, false, false, false, "Arial", "HH");
    tm->DrawText(*canvas, 50, 50, 20, 0, 0, 0, 0, false, false, false, "Arial", "");
    EXPECT_TRUE(tm->textExtenti.isEmpty());
}

TEST_F(TtextManTest, SpacingFollowsTheTextsOwnHeight) {
    // A spaced text looks the same whether a large or no text was drawn before it.
    tm->fontData.hJustify = 0;
    tm->fontData.vjustify = 0;
    tm->DrawText(*canvas, 20, 20, 12, 0, 50, 0, 0, false, false, false, "Arial", "SPACED");
    const TRect alone = tm->textExtenti;
    tm->DrawText(*canvas, 20, 100, 60, 0, 50, 0, 0, false, false, false, "Arial", "BIG");
    tm->DrawText(*canvas, 20, 20, 12, 0, 50, 0, 0, false, false, false, "Arial", "SPACED");
    EXPECT_EQ(tm->textExtenti, alone);
    // And the spacing is really there: wider than the same text without it.
    tm->DrawText(*canvas, 20, 20, 12, 0, 0, 0, 0, false, false, false, "Arial", "SPACED");
    EXPECT_GT(alone.width(), tm->textExtenti.width() + 5 * 2);
}

TEST_F(TtextManTest, StretchedAndCurvedTextsHoldTheirInk) {
    struct Case {
        const char* name;
        std::string text;
        Txyvalues part;
        bool halo;
        bool outline;
    };
    const Case cases[] = {
        {"stretched level", "SPREAD", {{-30, 0}, {30, 0}}, false, false},
        {"stretched up a slope", "Slope", {{-30, -20}, {20, 15}}, false, false},
        {"stretched down, halo", "DOWN", {{-30, 20}, {25, -20}}, true, false},
        {"stretched hollow", "HOLLOW", {{-35, 0}, {35, 5}}, false, true},
        {"curved", "Along the river", {{-40, -10}, {-10, 10}, {15, -5}, {40, 12}}, false, false},
        {"curved halo", "BEND", {{-30, 0}, {0, 20}, {30, 0}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBitmap();
        Tgob g;
        textObject(g, c.text, c.part, 4);
        tm->fontData.hJustify = 32;
        tm->fontData.vjustify = 24;
        tm->fontData.halo = c.halo;
        tm->fontData.outline = c.outline;
        tm->fontData.outlinewidth = 8;
        g.textrotation = 33;
        tm->DrawStretchText(view, g, 0x0000FF, "Arial");
        EXPECT_EQ(g.textrotation, 0);
        expectHoldsInk(tm->textExtenti, ink());
    }
}

TEST_F(TtextManTest, StretchedTextWithoutLengthIsDrawnPlainAtItsFirstPoint) {
    // One character: no gap, drawn at the first point. One vertex, two equal vertices and a
    // curve whose vertices coincide: no length to divide by, the text starts at the first
    // point.
    struct Case {
        const char* name;
        std::string text;
        Txyvalues part;
    };
    const Case cases[] = {
        {"one character", "X", {{0, 0}, {20, 0}}},
        {"one vertex", "SOLO", {{0, 0}}},
        {"equal vertices", "SAME", {{0, 0}, {0, 0}}},
        {"curve of no length", "KNOT", {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearBitmap();
        Tgob g;
        textObject(g, c.text, c.part, 5);
        tm->fontData.hJustify = 32;
        tm->fontData.vjustify = 0;
        tm->DrawStretchText(view, g, 0, "Arial");
        const TRect drawn = ink();
        expectHoldsInk(tm->textExtenti, drawn);
        // The first point is pixel (200, 150): the capitals' top left is there.
        EXPECT_GE(drawn.top, 149);
        EXPECT_LE(drawn.top, 150);
        EXPECT_GE(drawn.left, 200);
        EXPECT_LE(drawn.left, 203);
    }
}

TEST_F(TtextManTest, TextSheetMatchesTheGoldenImage) {
    // Every kind of text with its extent framed in red.
    auto frame = [&] {
        const TRect e = tm->textExtenti;
        canvas->pen().setColor(0x0000FF);
        canvas->pen().setWidth(1);
        canvas->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        canvas->rectangle(e.left - 1, e.top - 1, e.right + 1, e.bottom + 1);
        canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    };
    struct Item {
        int32_t x, y, h;
        double angle;
        int32_t hj, vj;
        bool halo;
        int32_t outline;
        std::string text;
    };
    const Item items[] = {
        {20, 20, 16, 0, 0, 0, false, 0, "Plain Quay"},
        {200, 20, 16, 0, 0, 0, true, 0, "Halo Wharf"},
        {20, 60, 26, 0, 0, 0, false, 2, "HOLLOW"},
        {200, 60, 26, 0, 0, 0, true, 2, "HALO"},
        {90, 170, 14, 35, 6, 6, false, 0, "Turned 35"},
        {250, 170, 14, -60, 6, 6, true, 0, "Turned -60"},
        {320, 40, 12, 0, 0, 0, false, 0, "Three|line|block"},
        {290, 105, 10, 20, 0, 0, false, 0, "Two|lines turned"},
    };
    for (const Item& it : items) {
        tm->fontData.hJustify = it.hj;
        tm->fontData.vjustify = it.vj;
        tm->DrawText(*canvas, it.x, it.y, it.h, 0x402000, 0, it.outline, it.angle, false, false,
                     it.halo, "Arial", it.text);
        frame();
    }
    tm->fontData.hJustify = 32;
    tm->fontData.vjustify = 24;
    Tgob s;
    textObject(s, "STRETCHED", {{-45, -30}, {-5, -22}}, 3);
    tm->DrawStretchText(view, s, 0x004000, "Arial");
    frame();
    Tgob c;
    textObject(c, "along a curve", {{12, -26}, {22, -20}, {34, -30}, {48, -24}}, 3);
    tm->fontData.halo = true;
    tm->DrawStretchText(view, c, 0x600000, "Arial");
    frame();
    expectGolden(*bm.getBitmap(), "styles/text_golden.png", 24, 40);
}

TEST_F(TtextManTest, BoundsAndJustificationChanges) {
    // A one-vertex text gets its second vertex three text heights along its rotation, and its
    // box holds the measured text.
    Tgob g;
    textObject(g, "Bridge", {{100, 200}}, 10);
    g.textrotation = 90;
    tm->LoadGobStyle(g);
    tm->UpdateTextBounds(g);
    ASSERT_EQ(g.xy[0].size(), 2u);
    EXPECT_NEAR(g.xy[0][1].x, 100, 1e-9);
    EXPECT_NEAR(g.xy[0][1].y, 230, 1e-9);
    // Centred on (100, 200) and turned upright: about one text height across, several high.
    EXPECT_LT(g.x1, 100 - 4);
    EXPECT_GT(g.x2, 100 + 4);
    EXPECT_LT(g.y1, 200 - 10);
    EXPECT_GT(g.y2, 200 + 10);

    // A text that measures nothing keeps the box of its vertices: it never takes the rectangle
    // of the text measured before it.
    Tgob blank;
    textObject(blank, "", {{500, 500}, {530, 500}}, 10);
    tm->UpdateTextBounds(blank);
    EXPECT_EQ(blank.x1, 500);
    EXPECT_EQ(blank.x2, 530);
    EXPECT_EQ(blank.y1, 500);
    EXPECT_EQ(blank.y2, 500);

    // Left justified at 30 degrees becomes stretched: the first point stays, the second lies
    // at the measured length along the old rotation.
    Tgob s;
    textObject(s, "Quay", {{0, 0}, {1, 1}}, 10);
    s.setHjustify(32);
    s.textrotation = 30;
    tm->checkTextJustify(0, s);
    tm->LoadGobStyle(s);
    ASSERT_EQ(s.xy[0].size(), 2u);
    EXPECT_EQ(s.fHjustify, 32);
    EXPECT_EQ(s.textrotation, 0);
    EXPECT_EQ(s.xy[0][0].x, 0);
    EXPECT_EQ(s.xy[0][0].y, 0);
    tm->refcv->font().setName("Arial");
    tm->refcv->font().setHeight(fontman->fontHeight(*tm->refcv, 100));
    const double len = tm->refcv->textWidth("Quay") * 10 / 100.0;
    EXPECT_NEAR(s.xy[0][1].x, len * std::cos(std::numbers::pi / 6), 1e-6);
    EXPECT_NEAR(s.xy[0][1].y, len * std::sin(std::numbers::pi / 6), 1e-6);

    // Back from stretched to curve: anchored at the first vertex, along the chord.
    s.xy[0] = {{0, 0}, {10, 5}, {20, 0}};
    s.setHjustify(64);
    tm->checkTextJustify(32, s);
    ASSERT_EQ(s.xy[0].size(), 2u);
    EXPECT_EQ(s.xy[0][0].x, 0);
    EXPECT_NEAR(s.textrotation, 0, 1e-9);
    EXPECT_NEAR(s.xy[0][1].x, 30, 1e-9);
}

} // namespace
} // namespace qv::test::TtextMan_test
