#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/ImageCodec.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace qv::TextDraw_test {
namespace {

using namespace plat::gfx;
using plat::round32;

constexpr double kPi = std::numbers::pi;

// A white Bgr24 surface with a canvas (96 pixels per inch, clear brush, black Arial).
struct Sheet {
    Bitmap bm;
    DC dc;
    Canvas cv;
    Sheet(int32_t w, int32_t h, int32_t points = 20)
        : bm(w, h, PixelFormat::Bgr24), dc(&bm), cv(&dc) {
        bm.fillBytes(0xFF);
        cv.brush().setStyle(TBrushStyle::bsClear);
        cv.font().setName("Arial");
        cv.font().setSize(points);
    }
    void clear() { bm.fillBytes(0xFF); }
    // The box of the pixels that pass `keep` (empty when none does).
    [[nodiscard]] TRect box(const std::function<bool(int32_t)>& keep) const {
        return test::pixelBox(bm, keep);
    }
    [[nodiscard]] TRect ink() const { return test::inkBox(bm); }
    [[nodiscard]] int count(int32_t colour) const { return test::countPixels(bm, colour); }
    [[nodiscard]] std::vector<int32_t> pixels() const {
        std::vector<int32_t> v;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                v.push_back(bm.pixel(x, y));
        return v;
    }
    [[nodiscard]] std::set<int32_t> colours() const {
        const std::vector<int32_t> v = pixels();
        return {v.begin(), v.end()};
    }
};

double centre(int32_t a, int32_t b) {
    return (a + b) / 2.0;
}

class TextDraw : public ::testing::Test {
protected:
    TfontMan fm;
};

// ---- placing text by its capitals

TEST_F(TextDraw, TopBaseAndMiddlePlaceTheCapitals) {
    Sheet s(200, 100, 30);
    fm.TopTextOut(s.cv, 10, 20, "HEH");
    EXPECT_NEAR(s.ink().top, 20, 1);
    EXPECT_NEAR(s.ink().left, 10, 4);

    s.clear();
    fm.BaseTextOut(s.cv, 10, 60, "HEH");
    EXPECT_NEAR(s.ink().bottom, 60, 1);

    s.clear();
    fm.VCentredText(s.cv, 10, 50, "HEH");
    EXPECT_NEAR(centre(s.ink().top, s.ink().bottom), 50, 1);
    s.clear();
    fm.VCentredText(s.cv, 10, 40, 61, "HEH");
    EXPECT_NEAR(centre(s.ink().top, s.ink().bottom), 50, 1);

    // The horizontal part of the alignment stays in force, and the whole alignment comes back.
    s.clear();
    s.dc.setTextAlign(TA_RIGHT | TA_BOTTOM);
    fm.TopTextOut(s.cv, 150, 20, "HEH");
    EXPECT_NEAR(s.ink().right, 150, 4);
    EXPECT_LE(s.ink().right, 150);
    EXPECT_NEAR(s.ink().top, 20, 1);
    EXPECT_EQ(s.dc.textAlign(), static_cast<uint32_t>(TA_RIGHT | TA_BOTTOM));
}

TEST_F(TextDraw, TopTextOutPutsTheBaselineRoundVBelowY) {
    // At 13 points Arial's capitals are 11.9 pixels high: V rounds to 12, the baseline is y + 12.
    Sheet s(120, 50, 13);
    ASSERT_EQ(round32(fm.VisualFontHeight(s.cv)), 12);
    fm.TopTextOut(s.cv, 10, 20, "Hello");
    const std::vector<int32_t> top = s.pixels();
    s.clear();
    s.dc.setTextAlign(TA_BASELINE);
    s.cv.textOut(10, 32, "Hello");
    EXPECT_EQ(s.pixels(), top);
}

TEST_F(TextDraw, HalosFollowTheirWidthRules) {
    // V = 13 at 14 points: width 0 gives Round(13 / 6) = 2, a negative width Round(13 / 4) = 3,
    // made even: 4.
    Sheet s(200, 60, 14);
    ASSERT_EQ(round32(fm.VisualFontHeight(s.cv)), 13);
    auto halo = [&](int32_t width) {
        s.clear();
        fm.TopTextOut(s.cv, 10, 10, "Halo", 0x0000FF, width);
        return s.pixels();
    };
    EXPECT_EQ(halo(0), halo(2));
    EXPECT_EQ(halo(-1), halo(4));
    EXPECT_EQ(halo(3), halo(4));
    EXPECT_NE(halo(2), halo(4));

    // The halo lies around the letters, drawn over by them; the pen comes back.
    s.cv.pen().setColor(0x00FF00);
    const std::vector<int32_t> wide = halo(8);
    EXPECT_EQ(s.cv.pen().width(), 1);
    EXPECT_EQ(s.cv.pen().color(), 0x00FF00);
    const TRect red = s.box([](int32_t c) { return c == 0x0000FF; });
    s.clear();
    fm.TopTextOut(s.cv, 10, 10, "Halo");
    const TRect text = s.ink();
    EXPECT_NEAR(text.left - red.left, 4, 1);
    EXPECT_NEAR(red.bottom - text.bottom, 4, 1);
    EXPECT_GT(std::count(wide.begin(), wide.end(), 0x000000), 10);

    // Base and middle text: at least 2 pixels.
    s.clear();
    fm.BaseTextOut(s.cv, 10, 40, "Halo", 0x0000FF);
    EXPECT_GT(s.count(0x0000FF), 50);
}

TEST_F(TextDraw, TinyTextIsGreekedOrSkipped) {
    Sheet s(100, 40, 2);
    ASSERT_LE(fm.VisualFontHeight(s.cv), 2);
    s.cv.font().setColor(0x0000FF);
    fm.BaseTextOut(s.cv, 10, 20, "Hello");
    fm.VCentredText(s.cv, 10, 20, "Hello");
    EXPECT_EQ(s.count(0xFFFFFF), 100 * 40);

    // A line of the text's width scaled from 20 points, one pixel below y, in the font colour.
    Sheet at20(4, 4, 20);
    const int32_t length = round32(at20.cv.textWidth("Hello") * 2 / 20.0);
    fm.TopTextOut(s.cv, 10, 20, "Hello");
    EXPECT_EQ(s.count(0x0000FF), length);
    EXPECT_EQ(s.ink(), (TRect{10, 21, 10 + length, 22}));
    EXPECT_EQ(s.cv.pen().color(), 0x0000FF);
    EXPECT_EQ(s.cv.font().size(), 2);
}

TEST_F(TextDraw, CharacterAttributesColourEachCharacterOnce) {
    Sheet s(220, 50, 24);
    s.cv.font().setQuality(NONANTIALIASED_QUALITY);
    const int32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0x00FFFF};
    for (int32_t c : colours)
        fm.charAtt.push_back({c, 0});
    fm.charAtt[2].style = fsBold;
    fm.TopTextOut(s.cv, 10, 10, "ABCDE");
    EXPECT_TRUE(fm.charAtt.empty());
    // Each character in its colour, left to right.
    int32_t previousRight = 0;
    for (int32_t c : colours) {
        const TRect r = s.box([c](int32_t p) { return p == c; });
        ASSERT_FALSE(r.isEmpty()) << c;
        EXPECT_GE(r.left, previousRight - 1);
        previousRight = r.right;
    }
    EXPECT_EQ(s.count(0x000000), 0);
    // The canvas keeps its own colour and style.
    EXPECT_EQ(s.cv.font().color(), 0x000000);
    EXPECT_EQ(s.cv.font().style(), 0);
    EXPECT_EQ(s.dc.textAlign(), static_cast<uint32_t>(TA_LEFT | TA_TOP));

    // A count that does not match draws plainly and keeps the entries.
    s.clear();
    fm.charAtt.assign(4, attRec{0x0000FF, 0});
    fm.TopTextOut(s.cv, 10, 10, "ABCDE");
    EXPECT_EQ(fm.charAtt.size(), 4u);
    EXPECT_EQ(s.count(0x0000FF), 0);
    EXPECT_GT(s.count(0x000000), 50);
}

TEST_F(TextDraw, WithoutAntiAliasingTheOutlineIsFilled) {
    Sheet s(200, 50, 20);
    s.cv.font().setColor(0x800000);
    fm.antiAlias = false;
    fm.TopTextOut(s.cv, 10, 10, "ALIASED");
    EXPECT_EQ(s.colours(), (std::set<int32_t>{0x800000, 0xFFFFFF}));
    EXPECT_EQ(s.cv.brush().color(), 0x800000);
    EXPECT_EQ(s.cv.pen().color(), 0x800000);
    EXPECT_NEAR(s.ink().top, 10, 1);
}

TEST_F(TextDraw, ShadowTextIsOutlinedInBlack) {
    Sheet s(200, 50, 20);
    s.cv.font().setColor(0xFFFFFF);
    s.cv.pen().setColor(0x0000FF);
    fm.ShadowTopTextOut(s.cv, 10, 10, "Shadow");
    EXPECT_GT(s.count(0x000000), 100);
    EXPECT_EQ(s.cv.pen().color(), 0x000000);
    EXPECT_EQ(s.cv.pen().width(), 1);
}

TEST_F(TextDraw, MultiLineTextStepsByOnePointFourV) {
    Sheet s(200, 120, 16);
    const double v = fm.VisualFontHeight(s.cv);
    const int32_t step = round32(1.4 * v);
    EXPECT_EQ(fm.TopMultiTextOut(s.cv, 10, 10, "Ab|Cd|EH"), round32(v) + 2 * step);
    const TRect third = s.box([](int32_t c) { return c != 0xFFFFFF; });
    EXPECT_NEAR(third.bottom, 10 + 2 * step + round32(v), 1);
}

// ---- word wrap

TEST_F(TextDraw, WordWrapBreaksLinesAndParagraphs) {
    Sheet s(300, 200, 10);
    const int32_t lineStep = 15; // 10 points x 1.5
    const int32_t v = round32(fm.VisualFontHeight(s.cv));
    const int32_t twoWords = s.cv.textWidth("one two");

    EXPECT_EQ(fm.WordWrap(s.cv, 10, 20, twoWords + 2, "one two three"), lineStep + v);
    EXPECT_EQ(fm.lastWordWrapWidth, twoWords);
    // The second line stands one line step lower.
    const TRect lower = s.box([](int32_t c) { return c != 0xFFFFFF; });
    EXPECT_NEAR(lower.top, 20, 1);
    EXPECT_LE(lower.bottom, 20 + lineStep + v + 3);
    s.clear();
    fm.TopTextOut(s.cv, 10, 20 + lineStep, "three");
    const std::vector<int32_t> three = s.pixels();
    s.clear();
    fm.WordWrap(s.cv, 10, 20, twoWords + 2, "xxx xxx three");
    Sheet only(300, 200, 10);
    fm.TopTextOut(only.cv, 10, 20, "xxx xxx");
    fm.TopTextOut(only.cv, 10, 20 + lineStep, "three");
    EXPECT_EQ(s.pixels(), only.pixels());

    struct Row {
        const char* name;
        std::string caption;
        int32_t width;
        int32_t height;
    } rows[] = {
        {.name = "bars", .caption = "a|b", .width = 200, .height = lineStep + v},
        {.name = "final bar adds nothing", .caption = "a|b|", .width = 200, .height = lineStep + v},
        {.name = "empty paragraph", .caption = "a||b", .width = 200, .height = 2 * lineStep + v},
        {.name = "line breaks", .caption = "a\r\nb\nc\r", .width = 200, .height = 2 * lineStep + v},
        {.name = "word wider than the width",
         .caption = "Extraordinarily",
         .width = 20,
         .height = lineStep + v},
        {.name = "one line", .caption = "one two", .width = 200, .height = v},
        {.name = "empty", .caption = "", .width = 200, .height = 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        s.clear();
        EXPECT_EQ(fm.WordWrap(s.cv, 10, 20, r.width, r.caption, false), r.height);
        EXPECT_EQ(s.count(0xFFFFFF), 300 * 200);
        EXPECT_EQ(fm.WordWrap(s.cv, 10, 20, r.width, r.caption, true, 1.5), r.height);
    }
    // The wide word overflows on the second line.
    s.clear();
    fm.WordWrap(s.cv, 10, 20, 20, "Extraordinarily");
    EXPECT_NEAR(s.ink().top, 20 + lineStep, 1);
    EXPECT_GT(s.ink().right, 30 + 50);
    EXPECT_EQ(fm.lastWordWrapWidth, s.cv.textWidth("Extraordinarily"));
}

// ---- ink-centred text, characters in boxes, stretched and bracket text

TEST_F(TextDraw, VerticallyCentredTextCentresItsInk) {
    Sheet s(200, 100, 24);
    fm.drawCentredText(s.cv, "Hxg", 100, 50);
    EXPECT_NEAR(centre(s.ink().left, s.ink().right), 100, 1);
    EXPECT_NEAR(centre(s.ink().top, s.ink().bottom), 50, 1);

    // 0 draws the text from x, 2 an ink width further left: the ink's left bearing stays.
    s.clear();
    fm.drawVerticallyCentredText(s.cv, "Hxg", 100, 50, 0);
    const TRect fromX = s.ink();
    EXPECT_NEAR(fromX.left, 100, 3);
    EXPECT_GE(fromX.left, 100);
    s.clear();
    fm.drawVerticallyCentredText(s.cv, "Hxg", 100, 50, 2);
    EXPECT_NEAR(s.ink().right - 100, fromX.left - 100, 1);
    EXPECT_EQ(s.ink().width(), fromX.width());
    s.clear();
    fm.drawVerticallyCentredText(s.cv, "Hxg", 100, 50, 1);
    EXPECT_TRUE(s.ink().isEmpty());
}

TEST_F(TextDraw, CharacterFillsItsBox) {
    Sheet s(120, 120);
    s.cv.font().setName("Times New Roman");
    const Bitmap before = s.bm;
    const HFONT canvasFont = s.cv.font().handle();

    // W is wider than tall: the box's width decides, and it is centred vertically.
    const TRect box{10, 10, 30, 50};
    fm.drawCharInBox(s.cv, "W", "Arial", box);
    const TRect ink = s.ink();
    EXPECT_NEAR(ink.width(), 20, 1);
    EXPECT_NEAR(centre(ink.left, ink.right), 20, 1);
    EXPECT_NEAR(centre(ink.top, ink.bottom), 30, 1);
    EXPECT_EQ(s.cv.font().handle(), canvasFont);
    EXPECT_EQ(s.cv.font().name(), "Times New Roman");

    // A name that is no screen font is drawn as Arial.
    const std::vector<int32_t> arial = s.pixels();
    s.clear();
    fm.drawCharInBox(s.cv, "W", "No Such Face", box);
    EXPECT_EQ(s.pixels(), arial);

    // Turned a quarter turn, a tall letter fills a wide box.
    s.clear();
    fm.drawCharInBox(s.cv, "I", "Arial", {10, 60, 110, 80}, 90);
    EXPECT_GT(s.ink().width(), 3 * s.ink().height());
    EXPECT_NEAR(centre(s.ink().top, s.ink().bottom), 70, 1);

    // A character without ink draws nothing.
    s.clear();
    fm.drawCharInBox(s.cv, " ", "Arial", box);
    EXPECT_TRUE(s.ink().isEmpty());
}

TEST_F(TextDraw, StretchTextSpreadsToTheWidth) {
    Sheet s(300, 60, 16);
    s.dc.setTextCharacterExtra(1);
    fm.StretchText(s.cv, 10, 10, 200, "ABCD");
    EXPECT_NEAR(s.ink().width(), 200, 6);
    EXPECT_EQ(s.dc.textCharacterExtra(), 1);
    s.clear();
    fm.StretchText(s.cv, 10, 10, 5, "ABCD"); // narrower than the text: no extra spacing
    EXPECT_NEAR(s.ink().width(), s.cv.textWidth("ABCD"), 4);
}

TEST_F(TextDraw, BracketPartsAreBlueUnlessTheTextIsWhiteOrGrey) {
    struct Row {
        const char* name;
        int32_t colour;
        bool centred;
        bool blue;
    } rows[] = {
        {.name = "black", .colour = 0x000000, .centred = false, .blue = true},
        {.name = "grey 128", .colour = 0x808080, .centred = false, .blue = false},
        {.name = "grey 180 in top text", .colour = 0xB4B4B4, .centred = false, .blue = true},
        {.name = "grey 180 centred", .colour = 0xB4B4B4, .centred = true, .blue = false},
        {.name = "grey 128 centred", .colour = 0x808080, .centred = true, .blue = true},
        {.name = "white", .colour = 0xFFFFFF, .centred = false, .blue = false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Sheet s(300, 60, 16);
        s.cv.font().setQuality(NONANTIALIASED_QUALITY);
        s.bm.fillBytes(0x40); // a dark ground so that white text shows
        s.cv.font().setColor(r.colour);
        if (r.centred)
            fm.VcentredBracketText(s.cv, 10, 30, "Road", "A40");
        else
            fm.BracketText(s.cv, 10, 10, "Road", "A40");
        EXPECT_EQ(s.count(0xFF0000) > 0, r.blue);
        EXPECT_GT(s.count(r.colour), 20);
        EXPECT_EQ(s.cv.font().color(), r.colour);
    }
    Sheet s(10, 10, 16);
    EXPECT_EQ(TfontMan::BracketTextWidth(s.cv, "Road", "A40"), s.cv.textWidth("Road [A40]"));
    EXPECT_EQ(TfontMan::BracketTextWidth(s.cv, "Road", ""), s.cv.textWidth("Road"));
}

// ---- measurement

TEST_F(TextDraw, TextExtentIsTheInkBox) {
    Sheet s(200, 100, 24);
    TRect box;
    const TRect got = fm.TextExtent(s.cv, 20, 30, "Ink box", box);
    EXPECT_EQ(got, box);
    EXPECT_EQ(s.count(0xFFFFFF), 200 * 100);
    s.cv.textOut(20, 30, "Ink box");
    const TRect ink = s.ink();
    EXPECT_NEAR(box.left, ink.left, 1);
    EXPECT_NEAR(box.top, ink.top, 1);
    EXPECT_NEAR(box.right, ink.right, 1);
    EXPECT_NEAR(box.bottom, ink.bottom, 1);

    // Turned a quarter turn clockwise: tall; the canvas font is as it was afterwards.
    const HFONT before = s.cv.font().handle();
    fm.TextExtent(s.cv, 100, 10, "Ink box", kPi / 2, box);
    EXPECT_GT(box.height(), 2 * box.width());
    EXPECT_GE(box.top, 9);
    EXPECT_EQ(s.cv.font().handle(), before);

    // Measuring a font for the first time leaves the reference canvas as it was asked for.
    TfontMan fresh;
    const TSize lato = fresh.TextExtent("Lato", 24, "Ink box");
    Sheet latoSheet(4, 4, 24);
    latoSheet.cv.font().setName("Lato");
    EXPECT_EQ(lato.cx, latoSheet.cv.textWidth("Ink box"));
    EXPECT_EQ(lato.cy, round32(fm.VisualFontHeight(latoSheet.cv)));
    TfontMan other;
    Canvas& ref = other.refCanvas("Open Sans", 24);
    (void)other.VisualFontHeight(ref);
    EXPECT_EQ(ref.font().name(), "Open Sans");
    EXPECT_EQ(ref.font().height(), -32);

    const TSize size = fm.TextExtent(s.cv, "Ink box");
    EXPECT_EQ(size.cx, s.cv.textWidth("Ink box"));
    EXPECT_EQ(size.cy, round32(fm.VisualFontHeight(s.cv)));
    EXPECT_EQ(fm.TextExtent("Arial", 24, "Ink box"), size);
    EXPECT_EQ(fm.TextWidth("Arial", 24, "Ink box"), size.cx);
}

TEST_F(TextDraw, CaptionsSitBesideTheirBox) {
    Sheet s(300, 120, 10);
    const double v = fm.VisualFontHeight(s.cv);
    const TRect box{100, 40, 150, 60};

    fm.CaptionL(s.cv, box, "Left", 0x0000FF);
    EXPECT_NEAR(s.ink().right, 95, 2);
    EXPECT_LE(s.ink().right, 95);
    EXPECT_NEAR(centre(s.ink().top, s.ink().bottom), 50, 1);
    EXPECT_GT(s.count(0x0000FF), 0);
    EXPECT_EQ(s.dc.textAlign(), static_cast<uint32_t>(TA_LEFT | TA_TOP));

    s.clear();
    fm.CaptionR(s.cv, box, "Right");
    EXPECT_NEAR(s.ink().left, 152, 2);
    EXPECT_GE(s.ink().left, 152);

    s.clear();
    fm.CaptionT(s.cv, box, "TOP");
    EXPECT_NEAR(s.ink().bottom, 40 - round32(v * 0.5), 1);
    EXPECT_NEAR(s.ink().left, 100, 2);

    s.clear();
    fm.CaptionB(s.cv, box, "Below");
    EXPECT_NEAR(s.ink().top, 60 + round32(v / 2), 1);

    // With `opaque` the caption's cell takes the background colour.
    s.clear();
    s.cv.brush().setColor(0x00FFFF);
    s.dc.setBkMode(TRANSPARENT);
    fm.opaque = true;
    fm.CaptionR(s.cv, box, "Right");
    EXPECT_GT(s.count(0x00FFFF), 50);
}

// ---- text at an angle

TEST_F(TextDraw, AngleTextTurnsClockwiseAboutItsAnchor) {
    Sheet s(240, 240, 20);
    fm.AngleText(s.cv, 50, 40, 0, 0, 0, 0, "HELLO");
    EXPECT_NEAR(s.ink().left, 50, 3);
    EXPECT_GE(s.ink().left, 50);
    EXPECT_NEAR(s.ink().top, 40, 1);
    const int32_t straight = s.ink().width();

    // A quarter turn: the text runs down the screen from the anchor, its top edge on the right.
    s.clear();
    fm.AngleText(s.cv, 150, 40, 0, 0, kPi / 2, 0, "HELLO");
    EXPECT_NEAR(s.ink().top, 40, 3);
    EXPECT_NEAR(s.ink().right, 150, 1);
    EXPECT_NEAR(s.ink().height(), straight, 2);

    // Centred in both directions on the anchor, the spacing after the last letter included;
    // the spacing is reset afterwards.
    s.clear();
    fm.AngleText(s.cv, 120, 120, 6, 6, 0, 50, "HELLO");
    const int32_t extra = round32(50 * 27 / 100.0);
    EXPECT_NEAR(centre(s.ink().left, s.ink().right), 120 - extra / 2.0, 2);
    EXPECT_NEAR(centre(s.ink().top, s.ink().bottom), 120, 1);
    EXPECT_GT(s.ink().width(), straight + 4 * 5);
    EXPECT_EQ(s.dc.textCharacterExtra(), 0);
    EXPECT_EQ(s.dc.graphicsMode(), GM_COMPATIBLE);
}

// ---- text along arcs

// Directions (radians from up, clockwise) of the ink pixels around a centre.
struct Span {
    double lo = 10;
    double hi = -10;
};
Span inkDirections(const Sheet& s, int32_t cx, int32_t cy) {
    Span sp;
    for (int32_t y = 0; y < s.bm.height(); ++y)
        for (int32_t x = 0; x < s.bm.width(); ++x)
            if (s.bm.pixel(x, y) != 0xFFFFFF) {
                const double a = std::atan2(x + 0.5 - cx, cy - (y + 0.5));
                sp.lo = std::min(sp.lo, a);
                sp.hi = std::max(sp.hi, a);
            }
    return sp;
}

TEST_F(TextDraw, ArcTextStandsUprightOnBothHalves) {
    Sheet s(300, 300, 18);
    const double v = fm.VisualFontHeight(s.cv);
    fm.Arctext3(s.cv, 150, 150, 100, 0, 0.1, 0, "T.", false);
    TRect ink = s.ink();
    EXPECT_NEAR(centre(ink.top, ink.bottom), 50, v / 2 + 1);
    EXPECT_NEAR(centre(ink.left, ink.right), 150, 4);
    EXPECT_EQ(s.dc.graphicsMode(), GM_COMPATIBLE);
    const XFORM identity;
    EXPECT_EQ(s.dc.worldTransform(), identity);
    auto dotIs = [&](bool right, bool low) {
        // The "." is the only ink in its quarter of the box, at the baseline's side.
        const int32_t x0 = right ? ink.right - ink.width() / 4 : ink.left;
        const int32_t x1 = right ? ink.right : ink.left + ink.width() / 4;
        const int32_t mid = (ink.top + ink.bottom) / 2;
        int inLow = 0;
        int inHigh = 0;
        for (int32_t y = ink.top; y < ink.bottom; ++y)
            for (int32_t x = x0; x < x1; ++x)
                if (s.bm.pixel(x, y) != 0xFFFFFF)
                    (y >= mid ? inLow : inHigh)++;
        return low ? inLow > 0 && inHigh == 0 : inHigh > 0 && inLow == 0;
    };
    EXPECT_TRUE(dotIs(true, true));

    // At the bottom it reads left to right, upright.
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, kPi, 0.1, 0, "T.", false);
    ink = s.ink();
    EXPECT_NEAR(centre(ink.top, ink.bottom), 250, v / 2 + 1);
    EXPECT_TRUE(dotIs(true, true));
    const std::vector<int32_t> bottom = s.pixels();

    // Inverted at the top: upside down, reading right to left on the screen.
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, 0, 0.1, 0, "T.", true);
    ink = s.ink();
    EXPECT_NEAR(centre(ink.top, ink.bottom), 50, v / 2 + 1);
    EXPECT_TRUE(dotIs(false, false));

    // Angles above half a turn come down by whole turns; negative ones stay.
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, -3 * kPi, 0.1, 0, "T.", false);
    EXPECT_EQ(s.pixels(), bottom);
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, -3 * kPi, 0.1, 0, "T.", true);
    EXPECT_NE(s.pixels(), bottom);
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, 5 * kPi / 2, 0.1, 0, "ARC", false);
    const std::vector<int32_t> fiveHalves = s.pixels();
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, kPi / 2, 0.1, 0, "ARC", false);
    EXPECT_EQ(s.pixels(), fiveHalves);
    EXPECT_GT(s.ink().left, 150 + 100 - v);
}

TEST_F(TextDraw, ArcTextTakesHugeAnglesByWholeTurnsAndDrawsNothingForNonFiniteOnes) {
    // A damaged label angle must neither freeze drawing nor scribble: a huge angle is drawn at
    // its direction within one turn, a non-finite one not at all. Every arc layout is asked.
    using Draw = std::function<void(Canvas&, double)>;
    const struct {
        const char* name;
        Draw draw;
    } layouts[] = {
        {"Arctext3",
         [&](Canvas& c, double a) { fm.Arctext3(c, 150, 150, 100, a, 0.1, 0, "ARC", false); }},
        {"prefix",
         [&](Canvas& c, double a) { fm.Arctext(c, 150, 150, 100, a, 0.1, "ARC", "", "", false); }},
        {"gaps",
         [&](Canvas& c, double a) {
             fm.Arctext(c, 150, 150, 100, a, {0.1, 0.1}, "ARC", false);
         }},
    };
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double angle;
        bool drawn;
    } angles[] = {{1e17, true}, {1e300, true}, {-1e300, true},
                  {inf, false}, {-inf, false}, {std::nan(""), false}};
    for (const auto& layout : layouts)
        for (const auto& row : angles) {
            SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(row.angle));
            Sheet s(300, 300, 18);
            layout.draw(s.cv, row.angle);
            if (!row.drawn) {
                EXPECT_TRUE(s.ink().isEmpty());
                continue;
            }
            const std::vector<int32_t> huge = s.pixels();
            EXPECT_FALSE(s.ink().isEmpty());
            if (row.angle < 0)
                continue; // negative angles are drawn as they are
            // The same picture as the angle less whole turns of 2 pi, brought to -pi..pi.
            double rest = std::fmod(row.angle, 2 * kPi);
            if (rest > kPi)
                rest -= 2 * kPi;
            s.clear();
            layout.draw(s.cv, rest);
            EXPECT_EQ(s.pixels(), huge);
        }
}

TEST_F(TextDraw, ArcTextSpacesTakeTheWidthOfAHash) {
    Sheet s(300, 200, 18);
    ASSERT_NE(s.cv.textWidth(" "), s.cv.textWidth("#"));
    fm.Arctext3(s.cv, 150, 150, 100, 0, 0, 0, "H H", false);
    const TRect spaced = s.ink();
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, 0, 0, 0, "H#H", false);
    EXPECT_EQ(s.ink().left, spaced.left);
    EXPECT_EQ(s.ink().right, spaced.right);
}

TEST_F(TextDraw, ArcTextKeepsWithinItsAngularLimitWhenItCan) {
    Sheet s(400, 400, 16);
    const double gap = 0.6;
    fm.Arctext3(s.cv, 200, 200, 120, 0, 0, 0, "QUORVANE", false);
    const std::vector<int32_t> tight = s.pixels();
    const Span noGap = inkDirections(s, 200, 200);
    s.clear();
    fm.Arctext3(s.cv, 200, 200, 120, 0, gap, 0, "QUORVANE", false);
    const Span free = inkDirections(s, 200, 200);
    ASSERT_GT(free.hi - free.lo, 1.4);

    // A limit the text fits in: the gap shrinks so that the text spans no more than it.
    s.clear();
    fm.Arctext3(s.cv, 200, 200, 120, 0, gap, 1.2, "QUORVANE", false);
    const Span limited = inkDirections(s, 200, 200);
    EXPECT_LE(limited.hi - limited.lo, 1.2);
    EXPECT_GT(limited.hi - limited.lo, noGap.hi - noGap.lo + 0.2);

    // A limit it cannot fit: no gap at all, and the limit is exceeded.
    s.clear();
    fm.Arctext3(s.cv, 200, 200, 120, 0, gap, 0.3, "QUORVANE", false);
    EXPECT_EQ(s.pixels(), tight);
    EXPECT_GT(noGap.hi - noGap.lo, 0.3);
}

TEST_F(TextDraw, ArcTextUsesTheFontsKerningPairs) {
    Sheet s(400, 80, 30);
    std::vector<KerningPair> pairs;
    ASSERT_GT(getKerningPairs(s.dc, pairs), 0u);
    const std::string text = "AVAVAVAV";
    int32_t kerns = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        for (const KerningPair& k : pairs)
            if (k.first == static_cast<uint32_t>(text[i]) &&
                k.second == static_cast<uint32_t>(text[i + 1]))
                kerns = kerns + k.amount;
    ASSERT_LE(kerns, -7);

    // On a very large circle the arc is a straight line: the ink is narrower than the unkerned
    // text by the kerning amounts.
    s.cv.textOut(20, 10, text);
    const int32_t plain = s.ink().width();
    s.clear();
    fm.Arctext3(s.cv, 200, 100000 + 50, 100000, 0, 0, 0, text, false);
    EXPECT_NEAR(s.ink().width(), plain + kerns, 2);
}

TEST_F(TextDraw, OlderArcLayoutsShareTheirSpacing) {
    Sheet s(300, 300, 18);
    fm.Arctext(s.cv, 150, 150, 100, 0.3, 0.2, "ABC", "", "");
    const std::vector<int32_t> plain = s.pixels();
    EXPECT_FALSE(s.ink().isEmpty());

    // A prefix in the canvas's own font lays out exactly as part of the text.
    s.clear();
    fm.Arctext(s.cv, 150, 150, 100, 0.3, 0.2, "BC", "A", "Arial");
    EXPECT_EQ(s.pixels(), plain);
    // Per-character gaps equal to the one gap give the same layout.
    s.clear();
    fm.Arctext(s.cv, 150, 150, 100, 0.3, std::vector<double>{0.2, 0.2, 0.2}, "ABC", false);
    EXPECT_EQ(s.pixels(), plain);
    // A short gap list leaves the rest without gaps rather than reading past it.
    s.clear();
    fm.Arctext(s.cv, 150, 150, 100, 0.3, std::vector<double>{0.2}, "ABC", false);
    EXPECT_NE(s.pixels(), plain);

    // A prefix in another font, and the canvas's font name back afterwards.
    s.clear();
    fm.Arctext(s.cv, 150, 150, 100, 0.3, 0.2, "BC", "A", "Courier New");
    EXPECT_NE(s.pixels(), plain);
    EXPECT_EQ(s.cv.font().name(), "Arial");

    // ArcText with an invert flag takes the older layout; without one, the kerned layout.
    s.clear();
    fm.ArcText(s.cv, 150, 150, 100, 0.3, 0.2, "ABC", false);
    EXPECT_EQ(s.pixels(), plain);
    s.clear();
    fm.ArcText(s.cv, 150, 150, 100, 0.3, 0.2, "ABC");
    const std::vector<int32_t> kerned = s.pixels();
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 100, 0.3, 0.2, 0, "ABC", false);
    EXPECT_EQ(s.pixels(), kerned);
    s.clear();
    fm.Arctext2(s.cv, 150, 150, 100, 0.3, 0.2, "ABC", false);
    EXPECT_EQ(s.pixels(), kerned);

    // No radius, nothing drawn.
    s.clear();
    fm.Arctext3(s.cv, 150, 150, 0, 0, 0.2, 0, "ABC", false);
    fm.Arctext(s.cv, 150, 150, 0, 0, 0.2, "ABC", "", "");
    EXPECT_TRUE(s.ink().isEmpty());
}

// ---- golden images

// Antialiased text: a pixel differs when a channel is off by more than 24; at most 12 pixels
// may differ.
void expectGolden(const Bitmap& bm, const std::string& name) {
    qv::test::expectGolden(bm, name, 24, 12);
}

TEST_F(TextDraw, PlacedTextMatchesTheGoldenImage) {
    Sheet s(320, 160, 18);
    s.cv.font().setColor(RGB(20, 40, 120));
    fm.TopTextOut(s.cv, 8, 6, "Quorvane maps", RGB(255, 220, 80), 4);
    s.cv.font().setName("Times New Roman");
    s.cv.font().setSize(10);
    s.cv.font().setColor(0x000000);
    fm.WordWrap(s.cv, 8, 40, 150,
                "Loch Lomond and the Trossachs|Word wrap keeps each line within its width.");
    s.cv.font().setName("Open Sans");
    s.cv.font().setSize(11);
    fm.BracketText(s.cv, 8, 130, "Road", "A40");
    fm.drawCharInBox(s.cv, "u", "Wingdings", {180, 40, 220, 80});
    s.cv.font().setName("Lato");
    s.cv.font().setSize(12);
    s.cv.font().setStyle(fsBold);
    fm.AngleText(s.cv, 250, 110, 6, 6, -kPi / 6, 10, "turned 30");
    expectGolden(s.bm, "text_draw_golden.png");
}

TEST_F(TextDraw, ArcTextMatchesTheGoldenImage) {
    Sheet s(220, 220, 14);
    s.cv.pen().setColor(RGB(200, 200, 200));
    s.cv.ellipse(30, 30, 190, 190);
    s.cv.font().setColor(RGB(120, 20, 20));
    fm.Arctext3(s.cv, 110, 110, 80, 0, 0.1, 0, "ALONG THE TOP", false);
    fm.Arctext3(s.cv, 110, 110, 80, kPi, 0.1, 0, "and the bottom", false);
    s.cv.font().setName("Times New Roman");
    fm.Arctext(s.cv, 110, 110, 55, kPi / 2, 0.05, "east", "", "");
    expectGolden(s.bm, "text_arc_golden.png");
}

} // namespace
} // namespace qv::TextDraw_test
