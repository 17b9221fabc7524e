// Text outlines and text bounds of the polyline toolbox, drawn through the font system.
//
// A text height of 100 world units makes one pixel one world unit, so the boxes below are in
// pixels measured from the anchor. "H" has a flat top on the capital line, a flat foot on the
// baseline and equal side bearings, which makes its box easy to predict.

#include "LineManTestSupport.h"

#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GdiConst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace qv {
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

TEST_F(TextBoundsTest, TextAlongALineFillsItsFirstSegment) {
    struct Row {
        const char* name;
        double length;
    };
    // Wider than the text (positive spacing) and narrower (negative spacing).
    for (const Row& r : {Row{"long line", 600}, Row{"short line", 150}}) {
        const Txyvalues line = {{ax, ay}, {ax + r.length, ay}};
        const Box b = bounds(1000, 100, "HHH", 0, 0, line);
        EXPECT_GT(b.x1, ax) << r.name;
        EXPECT_LT(b.x1, ax + 0.2 * height) << r.name;
        EXPECT_LT(b.x2, ax + r.length + 1) << r.name;
        EXPECT_GT(b.x2, ax + r.length - 0.2 * height) << r.name;
        // The space before the first letter's ink matches the space after the last one's.
        EXPECT_NEAR(b.x1 - ax, ax + r.length - b.x2, 2) << r.name;
    }
    // A line running north turns the text with it.
    const Box up = bounds(1000, 100, "HHH", 0, 0, {{ax, ay}, {ax, ay + 600}});
    EXPECT_NEAR(up.y2, ay + 600, 0.2 * height);
    EXPECT_LT(up.x2, ax + 1);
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
} // namespace qv
