// Text outlines and text bounds of the polyline toolbox, drawn through the font system.
//
// A text height of 100 world units makes one pixel one world unit, so the boxes below are in
// pixels measured from the anchor. "H" has a flat top on the capital line, a flat foot on the
// baseline and equal side bearings, which makes its box easy to predict.

#include "LineManTestSupport.h"

#include "foundation/Tview.h"
#include "geometry/Tsinuous.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GdiConst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace qv::TlineMan_text_test {
namespace {

using testing_lm::LineManTest;

constexpr double ax = 1000;
constexpr double ay = 2000;
constexpr double height = 100;

struct Box {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// The ink height of "H" per unit of text height, measured through the font system alone: the
// font is sized so that its ascent less its internal leading is the text height, which puts the
// capitals a little below it (the descent, not the capital line, sets the size).
double capitalRatio() {
    plat::gfx::Bitmap bm(10, 10, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas cv(&dc);
    cv.font().setName("Arial");
    cv.font().setHeight(100);
    plat::gfx::TextMetric tm;
    EXPECT_TRUE(plat::gfx::getTextMetrics(dc, tm));
    dc.setTextAlign(plat::gfx::TA_BASELINE);
    dc.beginPath();
    plat::gfx::textOut(dc, 0, 0, "H");
    dc.endPath();
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    EXPECT_GT(dc.getPath(pts, types), 0);
    int32_t miny = 0;
    for (const TPoint& p : pts)
        miny = std::min(miny, p.y);
    return -miny / static_cast<double>(tm.ascent - tm.internalLeading);
}

class TextBoundsTest : public LineManTest {
protected:
    Box bounds(int32_t hJustify, int32_t vJustify, const std::string& text, double maxgap = 0,
               double rotation = 0, const Txyvalues& line = {{ax, ay}}) {
        Box b;
        EXPECT_TRUE(lm.GetTextBounds("Arial", height, hJustify, vJustify, rotation, text, maxgap,
                                     line, b.x1, b.y1, b.x2, b.y2))
            << text;
        return b;
    }
    const double capital = capitalRatio() * height;
};

TEST_F(TextBoundsTest, CapitalsFollowTheTextHeight) {
    // Nearly the text height for every usual face.
    EXPECT_GT(capital, 0.8 * height);
    EXPECT_LE(capital, height);
    const Box b = bounds(1, 100, "HH");
    EXPECT_NEAR(b.y2 - b.y1, capital, 2);
    EXPECT_GT(b.x2 - b.x1, height);
}

TEST_F(TextBoundsTest, HorizontalJustification) {
    const Box centred = bounds(0, 100, "HH");
    const Box start = bounds(1, 100, "HH");
    const Box end = bounds(2, 100, "HH");
    const double width = start.x2 - start.x1;
    EXPECT_NEAR(centred.x2 - centred.x1, width, 1);
    EXPECT_NEAR(end.x2 - end.x1, width, 1);
    // Starting at the anchor: only the left side bearing lies before the ink.
    EXPECT_GT(start.x1, ax);
    EXPECT_LT(start.x1, ax + 0.2 * height);
    // Ending there: only the right side bearing lies after it.
    EXPECT_LT(end.x2, ax);
    EXPECT_GT(end.x2, ax - 0.2 * height);
    // Centred: the symmetric letters sit evenly about the anchor.
    EXPECT_NEAR((centred.x1 + centred.x2) / 2, ax, 1.5);
    // The three placements differ by the text's advance, the same measured at either edge.
    EXPECT_NEAR(start.x1 - end.x1, start.x2 - end.x2, 1e-9);
    EXPECT_NEAR(start.x1 - centred.x1, (start.x1 - end.x1) / 2, 1);
    // Every placement keeps the baseline on the anchor.
    for (const Box& b : {centred, start, end})
        EXPECT_NEAR(b.y1, ay, 1);
}

TEST_F(TextBoundsTest, VerticalJustification) {
    struct Row {
        const char* name;
        int32_t vJustify;
        // Where the capitals' foot (the baseline) lies, in text heights above the anchor.
        double foot;
    };
    const std::vector<Row> rows = {
        {"centred", 0, -0.5},
        {"standing on the anchor", 100, 0},
        {"raised by half", 150, 0.5},
        {"hanging from the anchor", 500, -1},
        {"hanging a half lower", 550, -1.5},
    };
    for (const Row& r : rows) {
        const Box b = bounds(1, r.vJustify, "HH");
        EXPECT_NEAR(b.y1, ay + r.foot * height, 1.5) << r.name;
        EXPECT_NEAR(b.y2 - b.y1, capital, 2) << r.name;
    }
}

TEST_F(TextBoundsTest, LetterSpacingAddsAGapBetweenCharacters) {
    const Box plain = bounds(1, 100, "HH");
    // maxgap is in percent of the text height: 30 % adds 30 pixels between the two letters.
    const Box spaced = bounds(1, 100, "HH", 30);
    EXPECT_NEAR(spaced.x1, plain.x1, 1e-9);
    EXPECT_NEAR(spaced.x2 - plain.x2, 0.3 * height, 1e-9);
    // One character has no gap.
    const Box one = bounds(1, 100, "H");
    EXPECT_NEAR(bounds(1, 100, "H", 30).x2, one.x2, 1e-9);
}

TEST_F(TextBoundsTest, RotationTurnsTheLabelClockwiseOnScreen) {
    const Box plain = bounds(1, 100, "HH");
    // A quarter turn on the screen (y down): the text runs south, its capitals stand to the east.
    const Box turned = bounds(1, 100, "HH", 0, std::numbers::pi / 2);
    EXPECT_NEAR(turned.x1, ax, 1.5);
    EXPECT_NEAR(turned.x2 - turned.x1, capital, 2);
    EXPECT_NEAR(turned.y2 - turned.y1, plain.x2 - plain.x1, 1.5);
    EXPECT_LT(turned.y2, ay);
}

TEST_F(TextBoundsTest, TextAlongALineFillsItWithinTheLetterSpacing) {
    struct Row {
        const char* name;
        double length;
        double maxgap;
    };
    // Wider than the text (positive gaps, within the letter spacing) and narrower (negative gaps,
    // which any letter spacing allows).
    for (const Row& r : {Row{"long line", 600, 500}, Row{"short line", 150, 0}}) {
        const Txyvalues line = {{ax, ay}, {ax + r.length, ay}};
        const Box b = bounds(1000, 100, "HHH", r.maxgap, 0, line);
        EXPECT_GT(b.x1, ax) << r.name;
        EXPECT_LT(b.x1, ax + 0.2 * height) << r.name;
        EXPECT_LT(b.x2, ax + r.length + 1) << r.name;
        EXPECT_GT(b.x2, ax + r.length - 0.2 * height) << r.name;
        // The space before the first letter's ink matches the space after the last one's.
        EXPECT_NEAR(b.x1 - ax, ax + r.length - b.x2, 2) << r.name;
    }
    // A line running north turns the text with it.
    const Box up = bounds(1000, 100, "HHH", 500, 0, {{ax, ay}, {ax, ay + 600}});
    EXPECT_NEAR(up.y2, ay + 600, 0.2 * height);
    EXPECT_LT(up.x2, ax + 1);
}

TEST_F(TextBoundsTest, TextAlongALineWithLetterSpacingKeepsTheStraightLayout) {
    // A line long enough that the letter spacing, not the line, sets the gaps.
    constexpr double length = 800;
    const Txyvalues line = {{ax, ay}, {ax + length, ay}};
    const Box straight = bounds(1, 100, "HHH", 30);
    const Box start = bounds(1000, 100, "HHH", 30, 0, line);
    EXPECT_NEAR(start.x1, straight.x1, 1);
    EXPECT_NEAR(start.x2, straight.x2, 1);
    EXPECT_NEAR(start.y1, straight.y1, 1);
    EXPECT_NEAR(start.y2, straight.y2, 1);
    // 1200 ends the text, gaps included, at the line's end: the right side bearing of the last
    // letter mirrors the left one of the first.
    const Box end = bounds(1200, 100, "HHH", 30, 0, line);
    EXPECT_NEAR(end.x2 - end.x1, straight.x2 - straight.x1, 1);
    EXPECT_NEAR(ax + length - end.x2, start.x1 - ax, 1.5);
    const Box centred = bounds(1100, 100, "HHH", 30, 0, line);
    EXPECT_NEAR((centred.x1 + centred.x2) / 2, ax + length / 2, 1.5);
    // One character has no gap and still follows the code.
    const Box one = bounds(1100, 100, "H", 30, 0, line);
    EXPECT_NEAR((one.x1 + one.x2) / 2, ax + length / 2, 1.5);
}

TEST_F(TextBoundsTest, TextAlongALineKeepsItsShapeAtEveryScale) {
    // Half the text height on a line half as long: every length relative to the anchor halves,
    // the gaps from the letter spacing included.
    const Txyvalues line = {{ax, ay}, {ax + 800, ay}};
    const Txyvalues half = {{ax, ay}, {ax + 400, ay}};
    for (const int32_t code : {1000, 1100, 1200}) {
        const Box big = bounds(code, 100, "HHH", 30, 0, line);
        Box small;
        ASSERT_TRUE(lm.GetTextBounds("Arial", height / 2, code, 100, 0, "HHH", 30, half, small.x1,
                                     small.y1, small.x2, small.y2));
        EXPECT_NEAR(small.x1 - ax, (big.x1 - ax) / 2, 1) << code;
        EXPECT_NEAR(small.x2 - ax, (big.x2 - ax) / 2, 1) << code;
        EXPECT_NEAR(small.y2 - ay, (big.y2 - ay) / 2, 1) << code;
    }
}

// Letters laid along an arc, each an "I": in the face used a plain rectangle whose long sides
// stand across the direction of travel.
TEST_F(LineManTest, TextAlongAnArcFollowsTheCurve) {
    constexpr int32_t textHeight = 60;
    constexpr double radius = 300;
    Txyvalues arc;
    for (int i = 0; i <= 8; ++i) {
        const double t = (160.0 - 140.0 * i / 8) * std::numbers::pi / 180;
        arc.push_back({radius * std::cos(t), radius * std::sin(t)});
    }
    // One metre per pixel with world (0, 0) on pixel (0, 0); screen y runs down.
    Tview view;
    view.setmp(1);
    Tpoints a;
    for (const xyrec& p : arc) {
        int32_t xi = 0, yi = 0;
        view.screenXY(p.x, p.y, xi, yi);
        a.push_back({xi, yi});
    }
    plat::gfx::Bitmap bm(100, 100, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas cv(&dc);
    // A letter spacing wider than any gap spreads the letters over the whole arc.
    lm.GetTextPath(cv, "Arial", a, textHeight, 1000, 100, 0, "IIIII", view, 1000, arc);
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    ASSERT_GT(dc.getPath(pts, types), 0);

    // The curve as drawn, on the screen.
    Txyvalues samples;
    ASSERT_TRUE(lm.curve->GetXY(samples, 1));
    for (xyrec& p : samples) {
        double x = 0, y = 0;
        view.screenXYd(p.x, p.y, x, y);
        p = {x, y};
    }

    std::vector<std::vector<TPoint>> letters;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if ((types[i] & ~plat::gfx::PT_CLOSEFIGURE) == plat::gfx::PT_MOVETO)
            letters.emplace_back();
        ASSERT_FALSE(letters.empty());
        letters.back().push_back(pts[i]);
    }
    ASSERT_EQ(letters.size(), 5u);
    const double capital = capitalRatio() * textHeight;
    double lastAlong = -1;
    for (std::size_t k = 0; k < letters.size(); ++k) {
        // The vertices' mean (a closing point repeated would only shift it a little) finds the
        // nearest part of the curve and the axis of the stem.
        double cx = 0, cy = 0;
        for (const TPoint& p : letters[k])
            cx += p.x, cy += p.y;
        cx /= static_cast<double>(letters[k].size());
        cy /= static_cast<double>(letters[k].size());
        // The long axis from the second moments of the vertices.
        double sxx = 0, syy = 0, sxy = 0;
        for (const TPoint& p : letters[k]) {
            sxx += (p.x - cx) * (p.x - cx);
            syy += (p.y - cy) * (p.y - cy);
            sxy += (p.x - cx) * (p.y - cy);
        }
        const double stem = 0.5 * std::atan2(2 * sxy, sxx - syy);

        // The nearest sample of the curve and the direction of travel there.
        std::size_t near = 0;
        for (std::size_t i = 1; i < samples.size(); ++i)
            if (std::hypot(samples[i].x - cx, samples[i].y - cy) <
                std::hypot(samples[near].x - cx, samples[near].y - cy))
                near = i;
        const std::size_t i0 = near == 0 ? 0 : near - 1;
        const std::size_t i1 = std::min(near + 1, samples.size() - 1);
        const double travel =
            std::atan2(samples[i1].y - samples[i0].y, samples[i1].x - samples[i0].x);
        // The letter stands on the curve: its middle half a capital away on the upper side
        // (the left of travel on the screen), which is also the nearest distance to the curve.
        // Its middle from the extremes across and along the curve, measured from that sample.
        const double upx = std::sin(travel), upy = -std::cos(travel);
        double lowRise = 1e9, highRise = -1e9, lowAlong = 1e9, highAlong = -1e9;
        for (const TPoint& p : letters[k]) {
            const double dx = p.x - samples[near].x, dy = p.y - samples[near].y;
            lowRise = std::min(lowRise, dx * upx + dy * upy);
            highRise = std::max(highRise, dx * upx + dy * upy);
            lowAlong = std::min(lowAlong, dx * std::cos(travel) + dy * std::sin(travel));
            highAlong = std::max(highAlong, dx * std::cos(travel) + dy * std::sin(travel));
        }
        // The letter stands on the curve (the upper side is the left of travel on the screen)
        // and is centred on it along the way.
        EXPECT_NEAR(lowRise, 0, 2) << "letter " << k;
        EXPECT_NEAR(highRise, capital, 2) << "letter " << k;
        EXPECT_NEAR((lowAlong + highAlong) / 2, 0, 2) << "letter " << k;
        // The stem stands across the direction of travel.
        EXPECT_NEAR(std::cos(stem - travel), 0, 0.03) << "letter " << k;
        // The letters run in order along the curve.
        EXPECT_GT(static_cast<double>(near), lastAlong) << "letter " << k;
        lastAlong = static_cast<double>(near);
    }
    // Spread over the whole arc: the first and last letters sit near its ends, a letter's half
    // width in from them.
    EXPECT_LT(std::hypot(letters.front()[0].x - a.front().x, letters.front()[0].y - a.front().y),
              textHeight);
    EXPECT_LT(std::hypot(letters.back()[0].x - a.back().x, letters.back()[0].y - a.back().y),
              textHeight);
}

TEST_F(TextBoundsTest, NothingToMeasure) {
    double x1 = 7, y1 = 7, x2 = 7, y2 = 7;
    EXPECT_FALSE(lm.GetTextBounds("Arial", height, 1, 100, 0, "", 0, {{ax, ay}}, x1, y1, x2, y2));
    EXPECT_FALSE(lm.GetTextBounds("Arial", height, 1, 100, 0, "H", 0, {}, x1, y1, x2, y2));
    EXPECT_FALSE(lm.GetTextBounds("Arial", 0, 1, 100, 0, "H", 0, {{ax, ay}}, x1, y1, x2, y2));
    EXPECT_EQ(x1, 7);
    EXPECT_EQ(y2, 7);
}

TEST_F(TextBoundsTest, PathOnACanvasIsLeftForTheCaller) {
    plat::gfx::Bitmap bm(200, 200, plat::gfx::PixelFormat::Bgr24);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas cv(&dc);
    Tview view;
    lm.GetTextPath(cv, "Arial", {{50, 150}}, 40, 1, 100, 0, "H", view, 0, {});
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    ASSERT_GT(dc.getPath(pts, types), 0);
    int32_t miny = 1000, maxy = -1000;
    for (const TPoint& p : pts) {
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
        EXPECT_GE(p.x, 50);
    }
    // Path y grows downward: the capital stands on y = 150 and reaches up by its height.
    EXPECT_NEAR(maxy, 150, 1);
    EXPECT_NEAR(miny, 150 - capitalRatio() * 40, 2);
    // The character spacing and the drawing transform are back as they were.
    EXPECT_EQ(dc.textCharacterExtra(), 0);
    EXPECT_EQ(dc.worldTransform().eDx, 0);
}

} // namespace
} // namespace qv::TlineMan_text_test
