/*
 * Exercises the drawing context DC against in-memory bitmaps by comparing pixels. Small cases draw
 * on a white Surface and check its text picture, its list of changed pixels or a few single
 * pixels. The larger cases draw one shape by two routes, such as a shortcut and the general steps
 * it replaces, and require equal results. State set on a DC carries over from one call to the next
 * inside a test, so the order of select, set and draw calls matters. Tests that compare two
 * blank-able pictures often add a minimum count, so that drawing nothing cannot pass.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/DC_p.h"
#include "platform/gfx/PixelRuns.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_dc_test {
namespace {

// A white surface and a DC on it; '#' marks pixels that are no longer white.
struct Surface {
    // bm must stay declared before dc: members are built in declaration order, and dc is handed
    // bm's address.
    Bitmap bm;
    DC dc;
    Surface(int32_t w, int32_t h, PixelFormat f = PixelFormat::Bgr24) : bm(w, h, f), dc(&bm) {
        // Bytes of all ones read back as white in each format used here: 0xFFFFFF in the colour
        // formats, bit 1 in Mono1, and index 255 of the grey palette in Pal8.
        bm.fillBytes(0xFF);
    }
    // Each row ends in a newline, so row y starts at character y * (width + 1);
    // BeziersFlattenOntoTheCurve cuts out one row that way.
    [[nodiscard]] std::string art() const {
        std::string s;
        for (int32_t y = 0; y < bm.height(); ++y) {
            for (int32_t x = 0; x < bm.width(); ++x)
                s += bm.pixel(x, y) == 0xFFFFFF ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    // Scans row by row, so the points come out ordered by y, then x. Expected lists must be in
    // that order too, or be passed through sorted() first.
    [[nodiscard]] std::vector<TPoint> marked() const {
        std::vector<TPoint> v;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if (bm.pixel(x, y) != 0xFFFFFF)
                    v.push_back({x, y});
        return v;
    }
    [[nodiscard]] int count() const { return static_cast<int>(marked().size()); }
};

// Adds the same newline after each line that Surface::art() adds after each row, including the
// last, so the two strings can be compared whole.
std::string rows(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

// Puts points into the order Surface::marked() yields, y first and x second, so a table may list
// its pixels in drawing order.
std::vector<TPoint> sorted(std::vector<TPoint> v) {
    std::sort(v.begin(), v.end(),
              [](TPoint a, TPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return v;
}

// The formats differ in how a pixel is stored: three bytes, a palette index, one bit and two
// layouts of four bytes. Box and ellipse tests run over the whole list because the shape must not
// depend on storage.
const PixelFormat kFormats[] = {PixelFormat::Bgr24, PixelFormat::Pal8, PixelFormat::Mono1,
                                PixelFormat::Bgrx32, PixelFormat::Bgra32};

// Labels a format in failure traces. The final return answers for a value outside the five cases.
const char* name(PixelFormat f) {
    switch (f) {
    case PixelFormat::Mono1:
        return "Mono1";
    case PixelFormat::Pal8:
        return "Pal8";
    case PixelFormat::Bgr24:
        return "Bgr24";
    case PixelFormat::Bgrx32:
        return "Bgrx32";
    case PixelFormat::Bgra32:
        return "Bgra32";
    }
    return "?";
}

// ---------------------------------------------------------------------------------------------
// Fills and box rules

// A palette's nearest entry to a colour: the first entry nearest, whether the palette holds the
// colour itself (perhaps more than once) or not.
TEST(GfxBitmap, NearestPaletteIndexIsTheFirstNearestEntry) {
    // The untouched palette is a grey ramp, with entry i holding grey i, which the first checks
    // rely on.
    Bitmap grey(4, 4, PixelFormat::Pal8);
    EXPECT_EQ(grey.nearestIndex(RGB(255, 255, 255)), 255);
    EXPECT_EQ(grey.nearestIndex(RGB(0, 0, 0)), 0);
    EXPECT_EQ(grey.nearestIndex(RGB(90, 90, 90)), 90);
    // Grey 92 misses the three channels by 2, 0 and 2. Grey 91 misses by 1, 1 and 3 and grey 93 by
    // 3, 1 and 1, which is farther both as a sum and as a sum of squares.
    EXPECT_EQ(grey.nearestIndex(RGB(90, 92, 94)), 92);
    // The reference writes into the bitmap's own palette, so the lookups below must see the edits;
    // an answer kept from the calls above would fail.
    std::vector<RGBQuad>& pal = grey.palette();
    pal[10] = RGBQuad{255, 255, 255, 0}; // white twice: the first is given
    // The quad's fields run blue, green, red, spare. The spare 7 must not count in the distance,
    // or the exact match for red would be lost.
    pal[20] = RGBQuad{0, 0, 200, 7};     // red, the spare byte set
    EXPECT_EQ(grey.nearestIndex(RGB(255, 255, 255)), 10);
    EXPECT_EQ(grey.nearestIndex(RGB(200, 0, 0)), 20);
    EXPECT_EQ(grey.nearestIndex(RGB(190, 5, 0)), 20);
    // Greys 9 and 11 are both one step away in each channel, and the tie goes to the lower index.
    EXPECT_EQ(grey.nearestIndex(RGB(10, 10, 10)), 9); // 10 is white now
}

TEST(GfxDc, FillRectCoversItsPixelsExactlyOnEveryFormat) {
    for (PixelFormat f : kFormats) {
        SCOPED_TRACE(name(f));
        Surface s(16, 9, f);
        // The right and bottom edges are exclusive: columns 3 to 12 and rows 2 to 6, so 10 * 5 =
        // 50 pixels. The four single checks sit on either side of those limits.
        s.dc.fillRect({3, 2, 13, 7}, stockBrush(BLACK_BRUSH));
        EXPECT_EQ(s.count(), 50);
        EXPECT_EQ(s.bm.pixel(3, 2), 0);
        EXPECT_EQ(s.bm.pixel(12, 6), 0);
        EXPECT_EQ(s.bm.pixel(13, 6), 0xFFFFFF);
        EXPECT_EQ(s.bm.pixel(12, 7), 0xFFFFFF);
    }
}

// The box (1, 1, 11, 6) means columns 1 to 10 and rows 1 to 5 in the default graphics mode. The
// outline comes from the DC's default black pen, since none is selected.
TEST(GfxDc, RectangleLeavesOutRightAndBottomEdges) {
    for (PixelFormat f : kFormats) {
        SCOPED_TRACE(name(f));
        Surface s(13, 8, f);
        s.dc.selectBrush(stockBrush(NULL_BRUSH));
        s.dc.rectangle(1, 1, 11, 6);
        EXPECT_EQ(s.art(), rows({".............", //
                                 ".##########..", //
                                 ".#........#..", //
                                 ".#........#..", //
                                 ".#........#..", //
                                 ".##########..", //
                                 ".............", //
                                 "............."}));

        // Brush and pen together cover the box once; without a pen the fill is one pixel
        // smaller on the right and at the bottom.
        s.bm.fillBytes(0xFF);
        // The pen is still the default one, so outline and fill together give the full 10 * 5 = 50
        // pixels.
        s.dc.selectBrush(stockBrush(BLACK_BRUSH));
        s.dc.rectangle(1, 1, 11, 6);
        EXPECT_EQ(s.count(), 50);
        s.bm.fillBytes(0xFF);
        // Without a pen the fill covers columns 1 to 9 and rows 1 to 4, so 9 * 4 = 36. The checks
        // below look at its last pixel and its two outside neighbours.
        s.dc.selectPen(stockPen(NULL_PEN));
        s.dc.rectangle(1, 1, 11, 6);
        EXPECT_EQ(s.count(), 36);
        EXPECT_EQ(s.bm.pixel(9, 4), 0);
        EXPECT_EQ(s.bm.pixel(10, 4), 0xFFFFFF);
        EXPECT_EQ(s.bm.pixel(9, 5), 0xFFFFFF);
    }
}

// The same box as in the test above, but in advanced mode the outline also takes column 11 and row
// 6, which makes it 11 by 6 pixels instead of 10 by 5.
TEST(GfxDc, AdvancedModeKeepsTheRightAndBottomEdges) {
    Surface s(13, 8);
    s.dc.setGraphicsMode(GM_ADVANCED);
    s.dc.selectBrush(stockBrush(NULL_BRUSH));
    s.dc.rectangle(1, 1, 11, 6);
    EXPECT_EQ(s.art(), rows({".............", //
                             ".###########.", //
                             ".#.........#.", //
                             ".#.........#.", //
                             ".#.........#.", //
                             ".#.........#.", //
                             ".###########.", //
                             "............."}));
}

// The box (0, 0, 10, 6) gives an outline whose extreme pixels lie in columns 0 and 9 and rows 0
// and 5, so it never touches the exclusive right and bottom edges.
TEST(GfxDc, EllipseStaysInsideItsBox) {
    for (PixelFormat f : kFormats) {
        SCOPED_TRACE(name(f));
        Surface s(12, 7, f);
        s.dc.selectBrush(stockBrush(NULL_BRUSH));
        s.dc.ellipse(0, 0, 10, 6);
        EXPECT_EQ(s.art(), rows({"..######....", //
                                 ".#......#...", //
                                 "#........#..", //
                                 "#........#..", //
                                 ".#......#...", //
                                 "..######....", //
                                 "............"}));
        // The pen-less fill is the polygon through the outline's pixel centres.
        s.bm.fillBytes(0xFF);
        s.dc.selectPen(stockPen(NULL_PEN));
        s.dc.selectBrush(stockBrush(BLACK_BRUSH));
        // A polygon leaves out its right and bottom edges, so each row stops one pixel before the
        // outline did, row 0 at column 6 instead of 7, and the outline's last row 5 stays empty.
        s.dc.ellipse(0, 0, 10, 6);
        EXPECT_EQ(s.art(), rows({"..#####.....", //
                                 ".#######....", //
                                 "#########...", //
                                 "#########...", //
                                 ".#######....", //
                                 "............", //
                                 "............"}));
    }
}

// An odd size has a middle row and column, so the picture must be the same mirrored either way.
// Steps between neighbouring outline pixels may be diagonal, which is what eight-connected means.
TEST(GfxDc, CircleOutlineIsRoundAndEightConnected) {
    Surface s(11, 11);
    s.dc.selectBrush(stockBrush(NULL_BRUSH));
    s.dc.ellipse(0, 0, 11, 11);
    EXPECT_EQ(s.art(), rows({"...#####...", //
                             "..#.....#..", //
                             ".#.......#.", //
                             "#.........#", //
                             "#.........#", //
                             "#.........#", //
                             "#.........#", //
                             "#.........#", //
                             ".#.......#.", //
                             "..#.....#..", //
                             "...#####..."}));
}

TEST(GfxDc, RoundRectCornersFollowTheirEllipse) {
    Surface s(12, 8);
    s.dc.selectBrush(stockBrush(NULL_BRUSH));
    // The corner size 6 by 6 is the full ellipse, so each corner takes a 3 by 3 quarter of it. The
    // result is a circle of six pixels with its quarters pulled apart and joined by straight
    // sides.
    s.dc.roundRect(0, 0, 12, 8, 6, 6);
    EXPECT_EQ(s.art(), rows({"..########..", //
                             ".#........#.", //
                             "#..........#", //
                             "#..........#", //
                             "#..........#", //
                             "#..........#", //
                             ".#........#.", //
                             "..########.."}));
}

// ---------------------------------------------------------------------------------------------
// Cosmetic lines

struct LineCase {
    const char* name;
    TPoint from, to;
    std::vector<TPoint> pixels;
};

TEST(GfxDc, LineToLeavesOutTheLastPixelAndRoundsTiesUpOrLeft) {
    // In the shallow case y is x / 4. At x = 2 that is 0.5, a tie, and the upper row 0 wins; at x
    // = 3 it is 0.75, so row 1. Reversed, the pixels between are the same and only the omitted end
    // changes from (4, 1) to (0, 0).
    const LineCase cases[] = {
        {"horizontal", {1, 1}, {6, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"leftwards", {6, 1}, {1, 1}, {{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
        {"vertical", {2, 0}, {2, 4}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        // A line passing exactly between two pixels lights the upper one (x-major) or the
        // left one (y-major), whichever way it is drawn.
        {"shallow tie", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        {"shallow tie reversed", {4, 1}, {0, 0}, {{1, 0}, {2, 0}, {3, 1}, {4, 1}}},
        {"steep tie", {0, 0}, {1, 4}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        {"steep tie reversed", {1, 4}, {0, 0}, {{0, 1}, {0, 2}, {1, 3}, {1, 4}}},
        {"zero length", {2, 2}, {2, 2}, {}},
    };
    for (const LineCase& c : cases) {
        for (PixelFormat f : {PixelFormat::Bgr24, PixelFormat::Pal8, PixelFormat::Mono1}) {
            SCOPED_TRACE(std::string(c.name) + " on " + name(f));
            Surface s(8, 6, f);
            s.dc.moveTo(c.from.x, c.from.y);
            s.dc.lineTo(c.to.x, c.to.y);
            EXPECT_EQ(s.marked(), sorted(c.pixels));
            // The current position goes to the end point although its pixel is not drawn, so a
            // following lineTo starts with that pixel and a chain has neither gaps nor double
            // pixels.
            EXPECT_EQ(s.dc.currentPosition(), c.to);
        }
    }
}

// Each side leaves out its last pixel and the next side begins with it, including the closing side
// back to the first vertex. The three sides thus give 5 + 5 + 5 = 15 pixels, each inverted once.
TEST(GfxDc, PolygonOutlineDrawsEachVertexOnce) {
    Surface s(8, 8);
    s.dc.setROP2(R2_NOT);
    s.dc.selectBrush(stockBrush(NULL_BRUSH));
    const TPoint tri[] = {{1, 1}, {6, 1}, {1, 6}};
    s.dc.polygon(tri);
    // With R2_NOT a pixel drawn twice would come back white.
    EXPECT_EQ(s.art(), rows({"........", //
                             ".######.", //
                             ".#...#..", //
                             ".#..#...", //
                             ".#.#....", //
                             ".##.....", //
                             ".#......", //
                             "........"}));
}

// The expected texts show the runs in pixels: a dot is 3 on and 3 off, a dash 18 on and 6 off, and
// the mixed styles use 9 on for the dash part. The alternate style switches at each pixel.
TEST(GfxDc, DashPatternsStartAtTheBeginningOfEachCall) {
    struct Row {
        const char* name;
        int style;
        int32_t length;
        const char* expected;
    };
    const Row table[] = {
        {"dot", PS_DOT, 20, "###...###...###...##"},
        {"dash", PS_DASH, 30, "##################......######"},
        {"dashdot", PS_DASHDOT, 30, "#########......###......######"},
        {"dashdotdot", PS_DASHDOTDOT, 24, "#########...###...###...."},
        {"alternate", PS_ALTERNATE, 9, "#.#.#.#.#"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Surface s(r.length + 1, 2);
        // In this mode the gaps are left unpainted, so they keep the surface's white.
        s.dc.setBkMode(TRANSPARENT);
        // The alternate style is built through extCreate as a cosmetic pen; the others use the
        // plain constructor with width 0, which draws lines one pixel wide.
        s.dc.selectPen(r.style == PS_ALTERNATE ? Pen::extCreate(PS_COSMETIC | PS_ALTERNATE, 1, 0)
                                               : Pen::create(r.style, 0, 0));
        // Two calls: the second starts the pattern again.
        s.dc.moveTo(0, 0);
        s.dc.lineTo(r.length, 0);
        s.dc.moveTo(0, 1);
        s.dc.lineTo(r.length, 1);
        std::string row0, row1;
        for (int32_t x = 0; x < r.length; ++x) {
            row0 += s.bm.pixel(x, 0) == 0 ? '#' : '.';
            row1 += s.bm.pixel(x, 1) == 0 ? '#' : '.';
        }
        // Cuts the expected text to the drawn length. The dashdotdot text has 25 characters for 24
        // pixels, and the extra one is dropped here.
        EXPECT_EQ(row0, std::string(r.expected).substr(0, static_cast<std::size_t>(r.length)));
        EXPECT_EQ(row1, row0);
    }
}

// Background mode is left at its default, OPAQUE, so gaps are painted in the background colour.
// Were they merely skipped, they would show as '.' and not as 'r'.
TEST(GfxDc, DashPatternRunsOnAcrossPolylineVerticesAndGapsTakeTheBackground) {
    Surface s(8, 8);
    s.dc.selectPen(Pen::create(PS_DOT, 0, 0));
    s.dc.setBkColor(RGB(255, 0, 0));
    // The path has 4 + 6 = 10 pixels, because the vertex (4, 0) belongs to the second side only.
    // The pattern reads 3 black, 3 red across that vertex, 3 black and 1 red; restarting at the
    // vertex would give "###r###rrr".
    const TPoint pts[] = {{0, 0}, {4, 0}, {4, 6}};
    s.dc.polyline(pts);
    std::string path;
    for (int32_t x = 0; x < 4; ++x)
        path += s.bm.pixel(x, 0) == 0 ? '#' : (s.bm.pixel(x, 0) == RGB(255, 0, 0) ? 'r' : '.');
    for (int32_t y = 0; y < 6; ++y)
        path += s.bm.pixel(4, y) == 0 ? '#' : (s.bm.pixel(4, y) == RGB(255, 0, 0) ? 'r' : '.');
    EXPECT_EQ(path, "###rrr###r");
}

TEST(GfxDc, StyledRectangleRunsCounterClockwiseFromTheTopRight) {
    Surface s(9, 6);
    s.dc.setBkMode(TRANSPARENT);
    s.dc.selectPen(Pen::create(PS_DOT, 0, 0));
    s.dc.selectBrush(stockBrush(NULL_BRUSH));
    // The walk starts at (7, 0) going left: 7, 6, 5 are on, 4, 3, 2 off, then 1, 0 and (0, 1) on
    // round the corner. It goes down the left side, along the bottom and up the right side, ending
    // with the gap at (7, 1).
    s.dc.rectangle(0, 0, 8, 5);
    EXPECT_EQ(s.art(), rows({"##...###.", //
                             "#........", //
                             ".......#.", //
                             ".......#.", //
                             ".###...#.", //
                             "........."}));
}

TEST(GfxDc, BeziersFlattenOntoTheCurve) {
    Surface s(12, 8);
    // Four points make one curve: a start, two control points and an end. All lie on y = 1, so the
    // curve is a plain horizontal line and, as with lineTo, its last pixel at x = 9 is left out.
    const TPoint straight[] = {{0, 1}, {3, 1}, {6, 1}, {9, 1}};
    s.dc.polyBezier(straight);
    // A row of the 12-wide surface takes 13 characters with its newline, so the text from 13 on is
    // row 1.
    EXPECT_EQ(s.art().substr(13, 12), "#########...");
    // A symmetric arch: highest in the middle, ends on its end points.
    s.bm.fillBytes(0xFF);
    // At the halfway point the curve is at x = (1 + 3 + 30 + 10) / 8 = 5.5 and y = (7 + 3 + 3 + 7)
    // / 8 = 2.5. The top therefore lies in row 2 at columns 5 and 6, and row 1 must stay white.
    const TPoint arch[] = {{1, 7}, {1, 1}, {10, 1}, {10, 7}};
    s.dc.polyBezier(arch);
    EXPECT_EQ(s.bm.pixel(1, 7), 0);
    EXPECT_EQ(s.bm.pixel(5, 2), 0);
    EXPECT_EQ(s.bm.pixel(6, 2), 0);
    EXPECT_EQ(s.bm.pixel(5, 1), 0xFFFFFF);
    s.dc.moveTo(0, 0);
    // polyBezierTo takes the current position (0, 0) as the start, so three points complete one
    // curve, and it leaves the position at the last of them.
    const TPoint to[] = {{3, 3}, {6, 3}, {9, 0}};
    EXPECT_TRUE(s.dc.polyBezierTo(to));
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{9, 0}));
    // polyBezier needs one start point plus three for each curve, so 3 points are refused.
    EXPECT_FALSE(s.dc.polyBezier(std::span<const TPoint>(arch, 3)));
}

// ---------------------------------------------------------------------------------------------
// Geometric pens

TEST(GfxDc, GeometricEndCaps) {
    struct Row {
        const char* name;
        int cap;
        int32_t left, right; // covered columns
    };
    // The pen is 3 wide and the line runs from 4 to 12. A flat end covers 4 up to but not
    // including 12; a square end adds half the width, giving 2.5 to 13.5 and so columns 3 to 13.
    // Both rows of the table use inclusive columns.
    const Row table[] = {
        {"flat", PS_ENDCAP_FLAT, 4, 11},
        {"square", PS_ENDCAP_SQUARE, 3, 13},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Surface s(16, 9);
        s.dc.selectPen(Pen::extCreate(PS_GEOMETRIC | PS_SOLID | r.cap, 3, 0));
        s.dc.moveTo(4, 4);
        s.dc.lineTo(12, 4);
        std::vector<TPoint> expected;
        // Half the width on each side of y = 4 gives 2.5 to 5.5, so rows 3 to 5. The loops build
        // the list in marked()'s order, and no sort is needed.
        for (int32_t y = 3; y <= 5; ++y)
            for (int32_t x = r.left; x <= r.right; ++x)
                expected.push_back({x, y});
        EXPECT_EQ(s.marked(), expected);
    }
    // The round end is checked on the line's own row, where it reaches one pixel past each end
    // point, and once above the body. The curved corners are not pinned down.
    Surface s(16, 9);
    s.dc.selectPen(Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 3, 0));
    s.dc.moveTo(4, 4);
    s.dc.lineTo(12, 4);
    EXPECT_EQ(s.bm.pixel(3, 4), 0);
    EXPECT_EQ(s.bm.pixel(13, 4), 0);
    EXPECT_EQ(s.bm.pixel(2, 4), 0xFFFFFF);
    EXPECT_EQ(s.bm.pixel(14, 4), 0xFFFFFF);
    EXPECT_EQ(s.bm.pixel(8, 2), 0xFFFFFF);
}

TEST(GfxDc, GeometricJoins) {
    struct Row {
        const char* name;
        int join;
        bool outerCorner;
    };
    const Row table[] = {{"miter", PS_JOIN_MITER, true}, {"bevel", PS_JOIN_BEVEL, false}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Surface s(16, 14);
        s.dc.selectPen(Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | r.join, 4, 0));
        // With width 4 the horizontal arm covers rows 6 to 9 and the vertical one columns 8 to 11.
        // The bevel cuts the outer corner from (10, 10) to (12, 8): (10, 9) is inside the cut,
        // while (11, 9) lies exactly on it, and a right edge is not filled.
        const TPoint pts[] = {{2, 8}, {10, 8}, {10, 0}};
        s.dc.polyline(pts);
        EXPECT_EQ(s.bm.pixel(10, 9), 0);                  // the join's inner part
        EXPECT_EQ(s.bm.pixel(11, 9) == 0, r.outerCorner); // the miter's tip
        EXPECT_EQ(s.bm.pixel(12, 9), 0xFFFFFF);
        EXPECT_EQ(s.bm.pixel(2, 6), 0);
        EXPECT_EQ(s.bm.pixel(1, 6), 0xFFFFFF);
    }
}

TEST(GfxDc, GeometricUserStyleDashesFromThePathStart) {
    Surface s(22, 3);
    // Dashes of 4 and gaps of 2 give a period of 6. The 20 pixels hold three whole periods and 2
    // pixels of a fourth, which is how the picture ends in "##".
    s.dc.selectPen(Pen::extCreate(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 1, 0, {4, 2}));
    s.dc.moveTo(0, 1);
    s.dc.lineTo(20, 1);
    EXPECT_EQ(s.art(), rows({"......................", //
                             "####..####..####..##..", //
                             "......................"}));

    // Far beyond the surface the pattern keeps its phase: 600,000,000 is a whole number of
    // periods, so the visible dashes are the same.
    Surface far(22, 3);
    // Takes the pen from the first DC, so that the start point is the one difference between the
    // two strokes.
    far.dc.selectPen(s.dc.pen());
    far.dc.moveTo(-600000000, 1);
    far.dc.lineTo(20, 1);
    EXPECT_EQ(far.art(), s.art());
}

// The polyline's segments overlap where they join. Both strokes must cover the same pixels, which
// holds only if the whole stroke is united into one area before it is painted.
TEST(GfxDc, WidePenStrokeIsPaintedOnceWithXor) {
    const TPoint pts[] = {{3, 3}, {16, 5}, {5, 16}, {15, 15}};
    Surface copy(20, 20), xored(20, 20);
    copy.dc.selectPen(Pen::create(PS_SOLID, 5, 0));
    copy.dc.polyline(pts);
    // White XOR white is black: a pixel the stroke covered twice would be white again.
    xored.dc.setROP2(R2_XORPEN);
    xored.dc.selectPen(Pen::create(PS_SOLID, 5, 0xFFFFFF));
    xored.dc.polyline(pts);
    // Guards the comparison below, which two empty surfaces would also pass.
    EXPECT_GT(copy.count(), 100);
    EXPECT_EQ(xored.art(), copy.art());
}

// ---------------------------------------------------------------------------------------------
// Polygon fills

TEST(GfxDc, AlternateAndWindingOnASelfOverlappingStar) {
    // The five points are joined every second one round, so the sides cross and enclose a middle
    // area that the path goes round twice.
    const TPoint star[] = {{20, 2}, {31, 36}, {3, 14}, {37, 14}, {9, 36}};
    Surface alt(40, 40), wind(40, 40);
    // No pen is selected for either surface, so the pictures show the fill alone and differ by
    // fill mode only.
    for (Surface* s : {&alt, &wind}) {
        s->dc.selectPen(stockPen(NULL_PEN));
        s->dc.selectBrush(stockBrush(BLACK_BRUSH));
    }
    wind.dc.setPolyFillMode(WINDING);
    alt.dc.polygon(star);
    wind.dc.polygon(star);
    // The centre is wound twice: out for ALTERNATE, in for WINDING; the tips are in for both.
    EXPECT_EQ(alt.bm.pixel(20, 21), 0xFFFFFF);
    EXPECT_EQ(wind.bm.pixel(20, 21), 0);
    for (TPoint tip : {TPoint{20, 5}, TPoint{33, 15}, TPoint{7, 15}}) {
        EXPECT_EQ(alt.bm.pixel(tip.x, tip.y), 0);
        EXPECT_EQ(wind.bm.pixel(tip.x, tip.y), 0);
    }
    // Switching to WINDING may only add pixels: whatever has an odd crossing count is wound at
    // least once. The count below then asks for a middle of more than 50 pixels.
    for (TPoint p : alt.marked())
        EXPECT_EQ(wind.bm.pixel(p.x, p.y), 0);
    EXPECT_GT(wind.count(), alt.count() + 50);
}

// fillPolygonsWithin against the steps it stands for: save, cut the clip by the rectangle, a
// null pen, a solid brush and R2_COPYPEN, polyPolygon, restore. Where it takes the shortcut the
// pixels must be the same and the state untouched; where it declines it draws nothing.
struct FillWithinCase {
    const char* name;
    std::function<void(DC&)> setup;
    std::vector<TPoint> pts;
    std::vector<int32_t> counts;
    TRect within;
    // The expected return value: true where the shortcut applies, even if there is nothing to
    // fill, as with a single point.
    bool taken;
};

TEST(GfxDc, FillPolygonsWithinMatchesTheStepsItStandsFor) {
    const std::vector<TPoint> star = {{20, 2}, {31, 36}, {3, 14}, {37, 14}, {9, 36}};
    // Two rings of four points: an outer shape and a square inside it. Under the default ALTERNATE
    // mode the square is crossed twice and becomes a hole.
    const std::vector<TPoint> framed = {{2, 2},   {30, 3},  {28, 33}, {4, 30},
                                        {10, 10}, {20, 10}, {20, 20}, {10, 20}};
    // Reaching past every edge of the surface.
    const std::vector<TPoint> overhanging = {{-9, 5}, {52, -7}, {45, 47}, {-3, 44}};
    // Small shapes, a few crossings a row (scanned straight from their points).
    const std::vector<TPoint> smallStar = {{6, 1}, {9, 10}, {1, 4}, {11, 4}, {3, 10}};
    const std::vector<TPoint> smallFramed = {{1, 1}, {9, 1}, {9, 8}, {1, 8},
                                             {3, 3}, {6, 3}, {6, 6}, {3, 6}};
    const std::vector<TPoint> smallCorner = {{-3, 36}, {5, 33}, {4, 44}};
    const auto noSetup = [](DC&) {};
    // In the cases taken, within covers the whole clip, or the whole surface without one. In the
    // three declined it cuts the surface, the map scales, or a path is open; the scaled case uses
    // 80 so that within still covers the surface after halving.
    const FillWithinCase cases[] = {
        {.name = "small and crossing itself",
         .setup = noSetup,
         .pts = smallStar,
         .counts = {5},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "small and crossing itself, winding",
         .setup = [](DC& dc) { dc.setPolyFillMode(WINDING); },
         .pts = smallStar,
         .counts = {5},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "small with a hole",
         .setup = noSetup,
         .pts = smallFramed,
         .counts = {4, 4},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "small over a corner",
         .setup = noSetup,
         .pts = smallCorner,
         .counts = {3},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "small through a clip of two bands",
         .setup =
             [](DC& dc) {
                 // The bands are rows 2 to 4 and 7 to 37 with rows 5 and 6 between them shut. The
                 // small star spans rows 1 to 10, so it crosses both bands and the gap.
                 Region r(2, 2, 30, 5);
                 const Region b(4, 7, 36, 38);
                 r.combine(r, b, RGN_OR);
                 // r ends with this lambda while the clip stays in force for the later drawing, so
                 // the case relies on the DC holding no pointer to it.
                 dc.selectClipRgn(&r);
             },
         .pts = smallStar,
         .counts = {5},
         .within = {1, 1, 37, 39},
         .taken = true},
        {.name = "small, origins shifting by whole pixels",
         .setup =
             [](DC& dc) {
                 // Device x is x - 3 - 1 = x - 4 and device y is y + 2 + 4 = y + 6. The rectangle
                 // (4, -6, 44, 34) therefore lands exactly on the 40 by 40 surface.
                 dc.setWindowOrg(3, -2);
                 dc.setViewportOrg(-1, 4);
             },
         .pts = smallStar,
         .counts = {5},
         .within = {4, -6, 44, 34},
         .taken = true},
        {.name = "plain",
         .setup = noSetup,
         .pts = star,
         .counts = {5},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "a ring with a hole",
         .setup = noSetup,
         .pts = framed,
         .counts = {4, 4},
         .within = {-100, -100, 100, 100},
         .taken = true},
        {.name = "winding",
         .setup = [](DC& dc) { dc.setPolyFillMode(WINDING); },
         .pts = star,
         .counts = {5},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "over the edges",
         .setup = noSetup,
         .pts = overhanging,
         .counts = {4},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "a clip of two bands inside the rectangle",
         .setup =
             [](DC& dc) {
                 // These bands are rows 2 to 11 and 20 to 37 with different left and right edges,
                 // so a row of the large star is cut differently in each.
                 Region r(2, 2, 30, 12);
                 const Region b(8, 20, 36, 38);
                 r.combine(r, b, RGN_OR);
                 dc.selectClipRgn(&r);
             },
         .pts = star,
         .counts = {5},
         .within = {1, 1, 37, 39},
         .taken = true},
        {.name = "origins shifting by whole pixels",
         .setup =
             [](DC& dc) {
                 // The shift is again (-4, +6). It moves the star's lowest points from y = 36 to
                 // 42, past the bottom of the surface.
                 dc.setWindowOrg(3, -2);
                 dc.setViewportOrg(-1, 4);
             },
         .pts = star,
         .counts = {5},
         .within = {4, -6, 44, 34},
         .taken = true},
        {.name = "a selected pen and mix left as they are",
         .setup =
             [](DC& dc) {
                 // None of these three may show in the result, since the shortcut paints a plain
                 // solid colour, and the checks after the call ask for them to be still selected.
                 dc.selectPen(Pen::create(PS_SOLID, 5, RGB(0, 0, 255)));
                 dc.selectBrush(Brush::hatched(HS_CROSS, RGB(255, 0, 0)));
                 dc.setROP2(R2_XORPEN);
             },
         .pts = star,
         .counts = {5},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "too few points",
         .setup = noSetup,
         .pts = {{1, 1}},
         .counts = {1},
         .within = {0, 0, 40, 40},
         .taken = true},
        {.name = "a rectangle cutting the surface",
         .setup = noSetup,
         .pts = star,
         .counts = {5},
         .within = {0, 0, 25, 40},
         .taken = false},
        {.name = "a scaled map",
         .setup =
             [](DC& dc) {
                 // Advanced mode has to come first, because setWorldTransform is refused without
                 // it.
                 dc.setGraphicsMode(GM_ADVANCED);
                 dc.setWorldTransform(XFORM{0.5f, 0, 0, 0.5f, 0, 0});
             },
         .pts = star,
         .counts = {5},
         .within = {0, 0, 80, 80},
         .taken = false},
        {.name = "an open path",
         .setup = [](DC& dc) { dc.beginPath(); },
         .pts = star,
         .counts = {5},
         .within = {0, 0, 40, 40},
         .taken = false},
    };
    // The three channels differ, so swapping any two of them would show up in the pixel
    // comparison.
    constexpr int32_t colour = RGB(40, 90, 200);
    for (const FillWithinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both surfaces get the same setup. general is drawn by the long way and direct by the
        // shortcut.
        Surface general(40, 40), direct(40, 40);
        c.setup(general.dc);
        c.setup(direct.dc);
        // Copies of the state before the call, to be compared after it. The clip is compared by
        // its bounding box only.
        const Pen pen = direct.dc.pen();
        const Brush brush = direct.dc.brush();
        const int rop = direct.dc.rop2();
        TRect clipBefore;
        direct.dc.getClipBox(clipBefore);

        // A wrong answer ends the whole test here, because an ASSERT returns from the function,
        // and the remaining cases are not run.
        ASSERT_EQ(direct.dc.fillPolygonsWithin(c.pts, c.counts, colour, c.within), c.taken);
        EXPECT_EQ(direct.dc.pen(), pen);
        EXPECT_EQ(direct.dc.brush(), brush);
        EXPECT_EQ(direct.dc.rop2(), rop);
        TRect clipAfter;
        direct.dc.getClipBox(clipAfter);
        EXPECT_EQ(clipAfter, clipBefore);
        // A declined call must leave the surface white, so that a caller can go on to the general
        // steps without painting twice.
        if (!c.taken) {
            EXPECT_EQ(direct.count(), 0);
            continue;
        }
        // The clip cut must come after saveDC, so that restoreDC can undo it together with the
        // pen, brush and mix chosen for the fill.
        const int saved = general.dc.saveDC();
        general.dc.intersectClipRect(c.within.left, c.within.top, c.within.right, c.within.bottom);
        general.dc.selectPen(stockPen(NULL_PEN));
        general.dc.selectBrush(Brush::solid(colour));
        general.dc.setROP2(R2_COPYPEN);
        general.dc.polyPolygon(c.pts, c.counts);
        general.dc.restoreDC(saved);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(direct.bm.pixel(x, y), general.bm.pixel(x, y)) << x << "," << y;
    }
}

// blendThroughMask declines, drawing nothing, wherever its one pass could differ from the
// copy, blend and mask-blit steps it stands for (those are compared pixel for pixel with the
// tints that use it).
TEST(GfxDc, BlendThroughMaskDeclinesWhereItCouldDiffer) {
    struct Row {
        const char* name;
        PixelFormat target;
        std::function<void(DC&)> setup;
        int32_t maskWidth;
        PixelFormat maskFormat;
        bool taken;
    };
    const auto noSetup = [](DC&) {};
    // The blended rectangle is 12 wide. A mask of 16 covers it and one of 11 falls a column short.
    // Inside this test the table's name hides the rows() helper.
    const Row rows[] = {
        {"plain", PixelFormat::Bgr24, noSetup, 16, PixelFormat::Mono1, true},
        {"a scaled map", PixelFormat::Bgr24,
         [](DC& dc) {
             dc.setGraphicsMode(GM_ADVANCED);
             dc.setWorldTransform(XFORM{2, 0, 0, 2, 0, 0});
         },
         16, PixelFormat::Mono1, false},
        {"an open path", PixelFormat::Bgr24, [](DC& dc) { dc.beginPath(); }, 16, PixelFormat::Mono1,
         false},
        {"a palette target", PixelFormat::Pal8, noSetup, 16, PixelFormat::Mono1, false},
        {"a 32-bit target", PixelFormat::Bgra32, noSetup, 16, PixelFormat::Mono1, false},
        {"a mask short of the rectangle", PixelFormat::Bgr24, noSetup, 11, PixelFormat::Mono1,
         false},
        {"a colour mask", PixelFormat::Bgr24, noSetup, 16, PixelFormat::Bgr24, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Surface s(16, 8, r.target);
        r.setup(s.dc);
        // A copy with pixels of its own, taken after the setup; the count below compares against
        // it.
        const Bitmap before = s.bm;
        Bitmap mask(r.maskWidth, 8, r.maskFormat); // all zero: black, every pixel chosen
        // Blends black at 255 over white inside columns 2 to 13 and rows 1 to 6. Each of the 12 *
        // 6 = 72 pixels must change if the call is taken, so the count shows both gaps and spills.
        ASSERT_EQ(s.dc.blendThroughMask(2, 1, 12, 6, mask, 0, 0, false, RGB(0, 0, 0), 255),
                  r.taken);
        int changed = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x)
                changed += s.bm.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(changed, r.taken ? 12 * 6 : 0);
    }
}

TEST(GfxDc, TrianglesSharingAnEdgeCoverTheirUnionOnce) {
    struct Row {
        const char* name;
        XFORM xf;
    };
    // The second transform maps (x, y) to (1.2x - 0.7y + 14.25, 0.7x + 1.2y + 3.5). The far corner
    // (15, 13) goes to about (23.2, 29.6), so the shape stays on the surface, with vertices off
    // the pixel grid.
    const Row table[] = {
        {"identity", XFORM{}},
        {"rotated and scaled", XFORM{1.2f, 0.7f, -0.7f, 1.2f, 14.25f, 3.5f}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        // a and b share the side from (13, 0) to (2, 11), and together they make quad. Pixels
        // along that side must fall to exactly one of the two.
        const TPoint a[] = {{0, 0}, {13, 0}, {2, 11}};
        const TPoint b[] = {{13, 0}, {15, 13}, {2, 11}};
        const TPoint quad[] = {{0, 0}, {13, 0}, {15, 13}, {2, 11}};
        Surface twice(40, 40), once(40, 40);
        for (Surface* s : {&twice, &once}) {
            s->dc.setGraphicsMode(GM_ADVANCED);
            s->dc.setWorldTransform(r.xf);
            s->dc.selectPen(stockPen(NULL_PEN));
            // The black brush is kept for the single quad only; the other surface gets a white one
            // below, because XOR with black would change nothing.
            s->dc.selectBrush(stockBrush(BLACK_BRUSH));
        }
        // With XOR, a pixel painted by both triangles would turn white again.
        twice.dc.setROP2(R2_XORPEN);
        twice.bm.fillBytes(0xFF);
        twice.dc.selectBrush(stockBrush(WHITE_BRUSH));
        twice.dc.polygon(a);
        twice.dc.polygon(b);
        once.dc.polygon(quad);
        EXPECT_GT(once.count(), 100);
        EXPECT_EQ(twice.art(), once.art());
    }
}

// Both end points of the slanted side, (6, 0) and (0, 6), stay white: the first lies on a right
// edge and the second on the bottom limit. The rows shrink from 6 pixels to 1, 21 in all.
TEST(GfxDc, FillPixelCentresWithTopLeftRule) {
    Surface s(8, 8);
    s.dc.selectPen(stockPen(NULL_PEN));
    s.dc.selectBrush(stockBrush(BLACK_BRUSH));
    const TPoint tri[] = {{0, 0}, {6, 0}, {0, 6}};
    s.dc.polygon(tri);
    // Row y holds the lattice points x < 6 - y: the hypotenuse is a right edge, so its points
    // stay out.
    EXPECT_EQ(s.art(), rows({"######..", //
                             "#####...", //
                             "####....", //
                             "###.....", //
                             "##......", //
                             "#.......", //
                             "........", //
                             "........"}));
}

// ---------------------------------------------------------------------------------------------
// Colours and raster operations

TEST(GfxDc, ColoursOnGreyPal8MapToTheRoundedMean) {
    struct Row {
        int32_t colour;
        uint32_t index;
    };
    // (10 + 200 + 31) / 3 is 80.33 and gives 80, while (2 + 2 + 1) / 3 is 1.67 and gives 2, so the
    // mean is rounded and not cut off. The grey nearest by squared distance is this same value.
    const Row table[] = {{RGB(10, 200, 31), 80}, {RGB(255, 0, 1), 85},      {RGB(1, 1, 2), 1},
                         {RGB(2, 2, 1), 2},      {RGB(254, 255, 255), 255}, {RGB(0, 0, 0), 0}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.colour);
        Surface s(4, 4, PixelFormat::Pal8);
        s.dc.fillRect({0, 0, 2, 2}, Brush::solid(r.colour));
        EXPECT_EQ(s.bm.rawPixel(1, 1), r.index);
        // The pen must map a colour to the same index as the brush. The line is on row 3, outside
        // the filled 2 by 2 square, so the fill cannot stand in for it.
        s.dc.selectPen(Pen::create(PS_SOLID, 0, r.colour));
        s.dc.moveTo(0, 3);
        s.dc.lineTo(2, 3);
        EXPECT_EQ(s.bm.rawPixel(1, 3), r.index);
        // setPixel answers the colour as stored, not as asked: (10, 200, 31) comes back as grey 80
        // in the three channels.
        EXPECT_EQ(
            s.dc.setPixel(3, 0, r.colour),
            RGB(static_cast<int>(r.index), static_cast<int>(r.index), static_cast<int>(r.index)));
    }
}

TEST(GfxDc, Mono1TakesTheNearerOfBlackAndWhite) {
    struct Row {
        int32_t colour;
        uint32_t bit;
    };
    // A colour is nearer to white when its channels add up to more than 382.5, half of 765. The
    // last two rows sit on either side of that: 0 + 255 + 128 = 383 gives 1 and 0 + 255 + 127 =
    // 382 gives 0.
    const Row table[] = {{RGB(128, 128, 128), 1}, {RGB(127, 127, 127), 0}, {RGB(255, 0, 0), 0},
                         {RGB(255, 255, 0), 1},   {RGB(0, 255, 128), 1},   {RGB(0, 255, 127), 0}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.colour);
        Surface s(4, 4, PixelFormat::Mono1);
        // Starts from the opposite bit, so a fill that does nothing fails.
        s.bm.fillBytes(r.bit ? 0x00 : 0xFF);
        s.dc.fillRect({0, 0, 4, 4}, Brush::solid(r.colour));
        EXPECT_EQ(s.bm.rawPixel(2, 2), r.bit);
    }
}

// The operands' bits contain the four pairings of destination and pen bit, so a wrong truth table
// cannot pass. For R2_XORPEN, 0xC6 ^ 0xAA = 0x6C in the top byte, and on the indexes 0x5A ^ 0x33 =
// 0x69.
TEST(GfxDc, Rop2OnColourBitsAndOnPaletteIndexes) {
    // Destination and pen: colour 0x00C6330F under pen 0x00AA55F0; grey index 0x5A under 0x33.
    const uint32_t rgb[16] = {0x000000, 0x118800, 0x44220F, 0x55AA0F, 0x2844F0, 0x39CCF0,
                              0x6C66FF, 0x7DEEFF, 0x821100, 0x939900, 0xC6330F, 0xD7BB0F,
                              0xAA55F0, 0xBBDDF0, 0xEE77FF, 0xFFFFFF};
    const uint32_t idx[16] = {0x00, 0x84, 0x48, 0xCC, 0x21, 0xA5, 0x69, 0xED,
                              0x12, 0x96, 0x5A, 0xDE, 0x33, 0xB7, 0x7B, 0xFF};
    const uint32_t bit[16] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    // The mix codes run on without gaps from 1 to 16, so rop - 1 indexes the three tables.
    for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
        SCOPED_TRACE(rop);
        Surface c(3, 1), p(3, 1, PixelFormat::Pal8), m(3, 1, PixelFormat::Mono1);
        // Puts the destination value down with fillRect before the mix is set, so the line drawn
        // afterwards is the one operation being tested.
        c.dc.fillRect({0, 0, 3, 1}, Brush::solid(0xC6330F));
        p.dc.fillRect({0, 0, 3, 1}, Brush::solid(RGB(0x5A, 0x5A, 0x5A)));
        m.dc.fillRect({0, 0, 3, 1}, stockBrush(BLACK_BRUSH));
        c.dc.selectPen(Pen::create(PS_SOLID, 0, 0xAA55F0));
        p.dc.selectPen(Pen::create(PS_SOLID, 0, RGB(0x33, 0x33, 0x33)));
        m.dc.selectPen(stockPen(WHITE_PEN));
        for (Surface* s : {&c, &p, &m}) {
            s->dc.setROP2(rop);
            s->dc.moveTo(0, 0);
            s->dc.lineTo(3, 0);
        }
        EXPECT_EQ(static_cast<uint32_t>(c.bm.pixel(1, 0)), rgb[rop - 1]);
        // In a palette bitmap the mix works on the stored indexes, not on the colours they stand
        // for, so the raw pixel is read.
        EXPECT_EQ(p.bm.rawPixel(1, 0), idx[rop - 1]);
        // Pen bit 1 over destination bit 0.
        EXPECT_EQ(m.bm.rawPixel(1, 0), bit[rop - 1]);
    }
}

TEST(GfxDc, BrushesHatchedAndPatterned) {
    Surface s(8, 8);
    s.dc.setBkColor(RGB(255, 0, 0));
    // The horizontal hatch has its line in row 6 of an 8-row cell. The other rows are gaps, which
    // the default OPAQUE mode paints in the background colour.
    s.dc.fillRect({0, 0, 8, 8}, Brush::hatched(HS_HORIZONTAL, 0));
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(s.bm.pixel(3, y), y == 6 ? 0 : RGB(255, 0, 0)) << y;

    // Transparent background leaves the gaps; the brush origin moves the pattern.
    s.bm.fillBytes(0xFF);
    s.dc.setBkMode(TRANSPARENT);
    // Moving the origin by 2 puts the hatch line, which is in column 4 of its cell, at column 6.
    s.dc.setBrushOrg(2, 0);
    s.dc.fillRect({0, 0, 8, 8}, Brush::hatched(HS_VERTICAL, 0));
    EXPECT_EQ(s.art(), rows({"......#.", "......#.", "......#.", "......#.", "......#.", "......#.",
                             "......#.", "......#."}));

    // A monochrome pattern paints 0 bits in the text colour and 1 bits in the background.
    Bitmap checker(2, 2, PixelFormat::Mono1);
    // Sets two diagonal bits and leaves the other two at 0. The pattern repeats each 2 pixels, so
    // (2, 1) reads bit (0, 1), a 1, and (3, 3) reads bit (1, 1), a 0.
    checker.setRawPixel(1, 0, 1);
    checker.setRawPixel(0, 1, 1);
    s.dc.setBrushOrg(0, 0);
    s.dc.setTextColor(RGB(0, 0, 255));
    s.dc.setBkColor(RGB(0, 255, 0));
    // The background mode is still TRANSPARENT from the hatch above, yet the 1 bits are painted
    // too: that mode leaves out the gaps of a hatch, not the bits of a pattern.
    s.dc.fillRect({0, 0, 4, 4}, Brush::patterned(checker));
    EXPECT_EQ(s.bm.pixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(s.bm.pixel(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(s.bm.pixel(2, 1), RGB(0, 255, 0));
    EXPECT_EQ(s.bm.pixel(3, 3), RGB(0, 0, 255));
}

TEST(GfxDc, FrameInvertAndRegionPainting) {
    Surface s(10, 8);
    // The frame lies inside the box, one pixel thick: two rows of 5 and two columns of 2 between
    // them make 14.
    s.dc.frameRect({1, 1, 6, 5}, stockBrush(BLACK_BRUSH));
    EXPECT_EQ(s.art(), rows({"..........", ".#####....", ".#...#....", ".#...#....", ".#####....",
                             "..........", "..........", ".........."}));
    // Inverting twice must give back the same picture, so the count is still the frame's 14.
    s.dc.invertRect({0, 0, 10, 8});
    s.dc.invertRect({0, 0, 10, 8});
    EXPECT_EQ(s.count(), 14);

    s.bm.fillBytes(0xFF);
    Region rgn(1, 1, 9, 7);
    // The frame is 2 pixels thick at the sides and 1 at the top and bottom. The region is 8 by 6,
    // which leaves a hole of 4 by 4.
    s.dc.frameRgn(rgn, stockBrush(BLACK_BRUSH), 2, 1);
    EXPECT_EQ(s.art(), rows({"..........", ".########.", ".##....##.", ".##....##.", ".##....##.",
                             ".##....##.", ".########.", ".........."}));
    // Turns the black frame white and the white hole black, so 16 pixels remain marked.
    s.dc.invertRgn(rgn);
    EXPECT_EQ(s.count(), 16);
}

TEST(GfxDc, PixelsOutsideTheClipAreInvalid) {
    Surface s(6, 6, PixelFormat::Pal8);
    // The clip holds columns and rows 1 to 3, so (3, 3) is the last pixel inside and (4, 4) the
    // first one out.
    s.dc.intersectClipRect(1, 1, 4, 4);
    EXPECT_EQ(s.dc.setPixel(0, 0, 0), CLR_INVALID);
    EXPECT_EQ(s.dc.getPixel(0, 0), CLR_INVALID);
    EXPECT_EQ(s.dc.getPixel(9, 9), CLR_INVALID);
    // The mean of 30, 60 and 90 is 60, and both the write's answer and the later read give the
    // stored grey.
    EXPECT_EQ(s.dc.setPixel(2, 2, RGB(30, 60, 90)), RGB(60, 60, 60));
    EXPECT_EQ(s.dc.getPixel(2, 2), RGB(60, 60, 60));
    EXPECT_TRUE(s.dc.setPixelV(3, 3, 0));
    EXPECT_FALSE(s.dc.setPixelV(4, 4, 0));
}

// ---------------------------------------------------------------------------------------------
// Arcs

TEST(GfxDc, FullArcIsTheEllipseOutlineAndPieStaysInItsQuadrant) {
    Surface e(14, 10), a(14, 10);
    e.dc.selectBrush(stockBrush(NULL_BRUSH));
    e.dc.ellipse(1, 1, 13, 10);
    // Both radials go through the same point (13, 5), which means a full turn and not an empty
    // arc.
    a.dc.arc(1, 1, 13, 10, 13, 5, 13, 5);
    EXPECT_EQ(a.art(), e.art());

    Surface p(14, 10);
    p.dc.selectBrush(stockBrush(BLACK_BRUSH));
    // From the right radial counter-clockwise to the upward one: the upper right quarter.
    p.dc.pie(1, 1, 13, 10, 13, 5, 7, 0);
    // The box's middle is at (7, 5.5). The limits of 6 leave about a pixel for the outline of the
    // two straight sides.
    for (TPoint q : p.marked()) {
        EXPECT_GE(q.x, 6) << q.x << "," << q.y;
        EXPECT_LE(q.y, 6) << q.x << "," << q.y;
    }
    EXPECT_EQ(p.bm.pixel(9, 3), 0);
    EXPECT_EQ(p.bm.pixel(4, 7), 0xFFFFFF);

    // Clockwise, the same radials take the other three quarters.
    Surface q(14, 10);
    q.dc.setArcDirection(AD_CLOCKWISE);
    q.dc.selectBrush(stockBrush(BLACK_BRUSH));
    q.dc.pie(1, 1, 13, 10, 13, 5, 7, 0);
    EXPECT_EQ(q.bm.pixel(9, 3), 0xFFFFFF);
    EXPECT_EQ(q.bm.pixel(4, 7), 0);
}

// arcTo first draws a line from the current position to the arc's start and then moves the
// position to the arc's end; angleArc moves it likewise.
TEST(GfxDc, ArcToAndAngleArcMoveTheCurrentPosition) {
    Surface s(20, 20);
    s.dc.moveTo(0, 0);
    s.dc.arcTo(2, 2, 19, 19, 19, 10, 10, 0);
    // Ends on the upward radial, at the top of the ellipse.
    EXPECT_EQ(s.dc.currentPosition().x, 10);
    EXPECT_EQ(s.dc.currentPosition().y, 2);
    EXPECT_EQ(s.bm.pixel(1, 1), 0); // the line from the old position
    s.dc.moveTo(10, 10);
    // Angles run counter-clockwise from the right while y grows downwards, so 90 degrees ends
    // straight above the centre, at y = 10 - 5 = 5.
    s.dc.angleArc(10, 10, 5, 0.0f, 90.0f);
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{10, 5}));
}

// ---------------------------------------------------------------------------------------------
// Flood fill

TEST(GfxDc, FloodFillBorderAndSurfaceAreFourConnected) {
    Surface s(10, 8);
    s.dc.selectBrush(stockBrush(NULL_BRUSH));
    // Draws the closed black border. The wall added next goes from (2, 6) to (7, 1) and meets the
    // border at both ends, which cuts the inside into an upper left and a lower right part.
    s.dc.rectangle(0, 0, 10, 8);
    // A diagonal wall: four-connected filling does not pass between its pixels.
    for (int32_t i = 0; i < 6; ++i)
        s.dc.setPixel(2 + i, 6 - i, 0);
    s.dc.selectBrush(Brush::solid(RGB(0, 0, 255)));
    // floodFill takes the colour to stop at, here black, and spreads over whatever else it meets.
    // (8, 6) lies beyond the wall and must stay white.
    EXPECT_TRUE(s.dc.floodFill(1, 1, 0));
    EXPECT_EQ(s.bm.pixel(1, 1), RGB(0, 0, 255));
    EXPECT_EQ(s.bm.pixel(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(s.bm.pixel(8, 6), 0xFFFFFF);
    EXPECT_EQ(s.bm.pixel(0, 0), 0);

    // Starting on the border colour, or outside the clip, fails.
    EXPECT_FALSE(s.dc.floodFill(0, 0, 0));
    s.dc.selectBrush(Brush::solid(RGB(0, 255, 0)));
    // FLOODFILLSURFACE turns the colour's meaning round: the fill spreads only over pixels of that
    // colour, white here.
    EXPECT_TRUE(s.dc.extFloodFill(8, 6, 0xFFFFFF, FLOODFILLSURFACE));
    EXPECT_EQ(s.bm.pixel(8, 6), RGB(0, 255, 0));
    EXPECT_EQ(s.bm.pixel(1, 1), RGB(0, 0, 255));
    // The start pixel is green by now, so it no longer has the colour asked for, and the call
    // fails.
    EXPECT_FALSE(s.dc.extFloodFill(8, 6, 0xFFFFFF, FLOODFILLSURFACE));
    // Columns and rows 0 to 4 remain. The next call names the right colour, so it can fail only
    // because (8, 6) is outside the clip.
    s.dc.intersectClipRect(0, 0, 5, 5);
    EXPECT_FALSE(s.dc.extFloodFill(8, 6, RGB(0, 255, 0), FLOODFILLSURFACE));
}

// The area has 300,000 pixels. A fill that called itself for each neighbour would need a stack
// about that deep, so this checks that the pending work is kept elsewhere.
TEST(GfxDc, FloodFillOfALargeAreaDoesNotRecurse) {
    Surface s(600, 500, PixelFormat::Pal8);
    s.dc.selectBrush(stockBrush(BLACK_BRUSH));
    EXPECT_TRUE(s.dc.extFloodFill(300, 250, 0xFFFFFF, FLOODFILLSURFACE));
    EXPECT_EQ(s.count(), 600 * 500);
}

// ---------------------------------------------------------------------------------------------
// Clipping, saved states, transforms

TEST(GfxDc, ClipRegionsLimitDrawing) {
    Surface s(10, 8);
    s.dc.setWindowOrg(-1, 0); // logical x + 1 = device x
    // The rectangle is logical: with the shift, columns 1 to 4 become device columns 2 to 5. The
    // excluded square (2, 3) becomes the hole at (3, 3) in the picture.
    EXPECT_EQ(s.dc.intersectClipRect(1, 2, 5, 5), SIMPLEREGION);
    EXPECT_EQ(s.dc.excludeClipRect(2, 3, 3, 4), COMPLEXREGION);
    TRect box;
    EXPECT_EQ(s.dc.getClipBox(box), COMPLEXREGION);
    // The box comes back in logical coordinates, and the hole does not shrink it.
    EXPECT_EQ(box, (TRect{1, 2, 5, 5}));
    s.dc.fillRect({-5, -5, 20, 20}, stockBrush(BLACK_BRUSH));
    EXPECT_EQ(s.art(), rows({"..........", "..........", "..####....", "..#.##....", "..####....",
                             "..........", "..........", ".........."}));

    // Device regions: OR adds, XOR toggles, DIFF without a clip takes from the whole surface.
    s.bm.fillBytes(0xFF);
    // Regions given to selectClipRgn are in device pixels, so the window origin set above does not
    // move them.
    const Region a(0, 0, 2, 2);
    EXPECT_EQ(s.dc.selectClipRgn(&a), SIMPLEREGION);
    const Region b(1, 1, 3, 3);
    EXPECT_EQ(s.dc.extSelectClipRgn(&b, RGN_XOR), COMPLEXREGION);
    s.dc.fillRect({-5, -5, 20, 20}, stockBrush(BLACK_BRUSH));
    // The two 2 by 2 squares share (1, 1). XOR drops it from both, leaving 4 + 4 - 2 = 6 pixels.
    EXPECT_EQ(s.count(), 6);
    EXPECT_EQ(s.bm.pixel(1, 1), 0xFFFFFF);
    s.bm.fillBytes(0xFF);
    // A null region with RGN_COPY removes the clip and leaves the whole surface. With another mode
    // there is nothing to combine, so it is an error.
    EXPECT_EQ(s.dc.extSelectClipRgn(nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(s.dc.extSelectClipRgn(nullptr, RGN_AND), RGN_ERROR);
    EXPECT_EQ(s.dc.extSelectClipRgn(&b, RGN_DIFF), COMPLEXREGION);
    s.dc.fillRect({-5, -5, 20, 20}, stockBrush(BLACK_BRUSH));
    EXPECT_EQ(s.count(), 80 - 4);
    Region got;
    // getClipRgn answers 1 when a clip is set and 0 when there is none.
    EXPECT_EQ(s.dc.getClipRgn(got), 1);
    EXPECT_FALSE(got.contains(2, 2));
    s.dc.selectClipRgn(nullptr);
    EXPECT_EQ(s.dc.getClipRgn(got), 0);
}

TEST(GfxDc, LinesAndShapesAreClipped) {
    Surface s(10, 10);
    // A curved clip changes its limits from row to row, so a line cut only to the clip's bounding
    // box would leave pixels outside it.
    const Region e = Region::ellipse(0, 0, 10, 10);
    s.dc.selectClipRgn(&e);
    s.dc.selectPen(Pen::create(PS_SOLID, 3, 0));
    s.dc.moveTo(-100, 5);
    s.dc.lineTo(100, 5);
    // The ends are 2,000,000 apart on both axes. Products of such lengths reach 4,000,000,000,000,
    // far above the 32-bit range, so the stroke must be computed in a wider type or cut first.
    s.dc.moveTo(-1000000, -1000000);
    s.dc.lineTo(1000000, 1000000);
    for (TPoint p : s.marked())
        EXPECT_TRUE(e.contains(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(s.bm.pixel(0, 5), 0);
    EXPECT_EQ(s.bm.pixel(5, 5), 0);
}

TEST(GfxDc, SaveAndRestoreStates) {
    Surface s(6, 6);
    s.dc.selectPen(Pen::create(PS_SOLID, 0, RGB(255, 0, 0)));
    s.dc.setViewportOrg(1, 1);
    // saveDC answers the new depth of the stack, which restoreDC takes as a positive number.
    EXPECT_EQ(s.dc.saveDC(), 1);
    s.dc.selectPen(Pen::create(PS_SOLID, 0, RGB(0, 0, 255)));
    s.dc.setROP2(R2_XORPEN);
    s.dc.intersectClipRect(0, 0, 1, 1);
    s.dc.moveTo(3, 3);
    EXPECT_EQ(s.dc.saveDC(), 2);
    s.dc.setROP2(R2_NOP);
    s.dc.setViewportOrg(0, 0);
    EXPECT_EQ(s.dc.saveDC(), 3);

    // 0 and a level deeper than the stack are refused and must leave the three saves in place, as
    // the relative restore below depends on them.
    EXPECT_FALSE(s.dc.restoreDC(0));
    EXPECT_FALSE(s.dc.restoreDC(4));
    // A negative number counts back from the top: with 3 saves, -2 means the second. That one and
    // the one above it are removed.
    EXPECT_TRUE(s.dc.restoreDC(-2)); // back to the second save; one save left
    EXPECT_EQ(s.dc.rop2(), R2_XORPEN);
    EXPECT_EQ(s.dc.pen().colour, RGB(0, 0, 255));
    EXPECT_EQ(s.dc.currentPosition(), (TPoint{3, 3}));
    EXPECT_EQ(s.dc.viewportOrg(), (TPoint{1, 1}));
    TRect box;
    s.dc.getClipBox(box);
    // The clip was set as logical (0, 0, 1, 1) under origin (1, 1). Clip and origin are restored
    // together, so it reads the same again.
    EXPECT_EQ(box, (TRect{0, 0, 1, 1}));
    EXPECT_FALSE(s.dc.restoreDC(2));
    EXPECT_TRUE(s.dc.restoreDC(1));
    EXPECT_EQ(s.dc.pen().colour, RGB(255, 0, 0));
    EXPECT_EQ(s.dc.rop2(), R2_COPYPEN);
    s.dc.getClipBox(box);
    // No clip was set at the first save, so the box is the 6 by 6 surface seen through origin (1,
    // 1).
    EXPECT_EQ(box, (TRect{-1, -1, 5, 5}));
    EXPECT_FALSE(s.dc.restoreDC(-1));
}

TEST(GfxDc, WorldTransformRotatesARectangle) {
    Surface s(20, 20);
    EXPECT_FALSE(s.dc.setWorldTransform(XFORM{0, 1, -1, 0, 10, 10})); // needs GM_ADVANCED
    s.dc.setGraphicsMode(GM_ADVANCED);
    // A quarter turn: (x, y) -> (10 - y, 10 + x).
    EXPECT_TRUE(s.dc.setWorldTransform(XFORM{0, 1, -1, 0, 10, 10}));
    s.dc.selectPen(stockPen(NULL_PEN));
    s.dc.selectBrush(stockBrush(BLACK_BRUSH));
    // The 4 by 2 box becomes 2 wide and 4 high: x is 10 - y, so 8 to 10, and y is 10 + x, so 10 to
    // 14. In advanced mode the pen-less fill covers the whole box.
    s.dc.rectangle(0, 0, 4, 2);
    std::vector<TPoint> expected;
    for (int32_t y = 10; y < 14; ++y)
        for (int32_t x = 8; x < 10; ++x)
            expected.push_back({x, y});
    EXPECT_EQ(s.marked(), expected);
    EXPECT_EQ(s.dc.setGraphicsMode(GM_COMPATIBLE), 0);             // refused while transformed
    EXPECT_FALSE(s.dc.setWorldTransform(XFORM{1, 2, 2, 4, 0, 0})); // not invertible
}

TEST(GfxDc, ModifyWorldTransformMultipliesOnTheLeft) {
    // No bitmap is selected; converting points needs the map alone.
    DC dc;
    dc.setGraphicsMode(GM_ADVANCED);
    const XFORM shift{1, 0, 0, 1, 5, 5};
    const XFORM twice{2, 0, 0, 2, 0, 0};
    dc.setWorldTransform(shift);
    // Left multiplication applies the new transform before the existing one: 1 * 2 + 5 = 7.
    EXPECT_TRUE(dc.modifyWorldTransform(twice, MWT_LEFTMULTIPLY));
    std::array<TPoint, 1> p{TPoint{1, 1}};
    dc.lpToDp(p);
    EXPECT_EQ(p[0], (TPoint{7, 7})); // scaled first, then shifted
    // Sets the plain shift again, because the call above replaced it by the product.
    dc.setWorldTransform(shift);
    // On the right the new transform comes last: (1 + 5) * 2 = 12.
    EXPECT_TRUE(dc.modifyWorldTransform(twice, MWT_RIGHTMULTIPLY));
    p[0] = {1, 1};
    dc.lpToDp(p);
    EXPECT_EQ(p[0], (TPoint{12, 12}));
    // MWT_IDENTITY ignores the matrix passed with it and resets the transform, so dpToLp then
    // leaves the point as it is.
    EXPECT_TRUE(dc.modifyWorldTransform(twice, MWT_IDENTITY));
    EXPECT_EQ(dc.worldTransform(), XFORM{});
    EXPECT_TRUE(dc.dpToLp(p));
    EXPECT_EQ(p[0], (TPoint{12, 12}));
}

TEST(GfxDc, DeviceCaps) {
    Bitmap bm(960, 480, PixelFormat::Pal8);
    DC dc(&bm);
    EXPECT_EQ(dc.getDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(dc.getDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(dc.getDeviceCaps(HORZRES), 960);
    EXPECT_EQ(dc.getDeviceCaps(VERTRES), 480);
    // Without caps of its own the DC derives the size from pixels and resolution: 960 / 96 = 10
    // inches, or 254 mm, and 480 / 96 = 5 inches, or 127 mm.
    EXPECT_EQ(dc.getDeviceCaps(HORZSIZE), 254); // 10 inches
    EXPECT_EQ(dc.getDeviceCaps(VERTSIZE), 127);
    EXPECT_EQ(dc.getDeviceCaps(BITSPIXEL), 8);
    DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = 144;
    caps.horzRes = 2880;
    caps.vertRes = 1800;
    // A width in millimetres is given and is answered as it stands, not the 508 mm that 2880 / 144
    // would yield. The height is left unset and is derived: 12.5 * 25.4 = 317.5, rounded to 318.
    caps.horzSizeMm = 600;
    dc.setDeviceCaps(caps);
    EXPECT_EQ(dc.getDeviceCaps(LOGPIXELSY), 144);
    EXPECT_EQ(dc.getDeviceCaps(HORZSIZE), 600);
    EXPECT_EQ(dc.getDeviceCaps(VERTSIZE), 318); // 1800 / 144 inches, rounded
}

// The first select or set of each kind also shows the DC's default, since the answer is what was
// there before.
TEST(GfxDc, SelectingObjectsAnswersThePreviousOnes) {
    Bitmap a(2, 2, PixelFormat::Bgr24), b(3, 3, PixelFormat::Bgr24);
    DC dc(&a);
    EXPECT_EQ(dc.selectBitmap(&b), &a);
    EXPECT_EQ(dc.selectBitmap(nullptr), &b);
    EXPECT_EQ(dc.selectPen(stockPen(WHITE_PEN)), stockPen(BLACK_PEN));
    EXPECT_EQ(dc.selectBrush(stockBrush(BLACK_BRUSH)), stockBrush(WHITE_BRUSH));
    EXPECT_EQ(dc.setBkMode(TRANSPARENT), OPAQUE);
    // A value outside the allowed ones is refused with 0, which is not a valid mode, so a caller
    // can tell it from a previous value.
    EXPECT_EQ(dc.setBkMode(7), 0);
    EXPECT_EQ(dc.setROP2(0), 0);
    EXPECT_EQ(dc.setPolyFillMode(WINDING), ALTERNATE);
    EXPECT_EQ(dc.setStretchBltMode(HALFTONE), BLACKONWHITE);
    EXPECT_EQ(dc.setTextAlign(TA_BASELINE | TA_CENTER), uint32_t{TA_LEFT | TA_TOP});
    EXPECT_EQ(dc.setTextCharacterExtra(2), 0);
    // Drawing without a bitmap changes nothing and fails nothing.
    EXPECT_TRUE(dc.rectangle(0, 0, 5, 5));
    EXPECT_EQ(dc.getPixel(0, 0), CLR_INVALID);
}

TEST(GfxDc, BitmapResizedWhileSelectedIsNotOverrun) {
    Bitmap bm(50, 50, PixelFormat::Bgr24);
    DC dc(&bm);
    dc.fillRect({0, 0, 50, 50}, stockBrush(BLACK_BRUSH));
    // The DC still points at this bitmap. The next fill must go by the new 5 by 5 size; limits
    // remembered from selection would write beyond the smaller pixel store.
    bm.resize(5, 5, PixelFormat::Bgr24);
    dc.fillRect({0, 0, 50, 50}, stockBrush(WHITE_BRUSH));
    EXPECT_EQ(bm.pixel(4, 4), 0xFFFFFF);
}

// ---------------------------------------------------------------------------------------------
// Transfers through the DC: mapping and clipping

TEST(GfxDc, BlitsMapOriginsAndKeepToTheClip) {
    // Each source pixel's colour encodes its place, and the constant 7 keeps it from being black
    // or white, so a wrong offset shows up as a wrong colour.
    Bitmap srcBm(4, 4, PixelFormat::Bgr24);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            srcBm.setPixel(x, y, RGB(x * 60, y * 60, 7));
    DC src(&srcBm);
    src.setWindowOrg(1, 1); // logical (1, 1) is the source's first pixel

    Surface s(8, 8);
    s.dc.setViewportOrg(2, 3);
    // In device pixels the clip is columns 2 to 4 and rows 3 and 4, 6 pixels in all. Device (4, 4)
    // is logical (2, 1) and must hold source pixel (2, 1), RGB(120, 60, 7).
    s.dc.intersectClipRect(0, 0, 3, 2);
    EXPECT_TRUE(s.dc.bitBlt(0, 0, 4, 4, &src, 1, 1, SRCCOPY));
    EXPECT_EQ(s.bm.pixel(2, 3), RGB(0, 0, 7));
    EXPECT_EQ(s.bm.pixel(4, 4), RGB(120, 60, 7));
    EXPECT_EQ(s.bm.pixel(5, 3), 0xFFFFFF); // clipped
    EXPECT_EQ(s.bm.pixel(2, 5), 0xFFFFFF);
    EXPECT_EQ(s.count(), 6);

    // Starts at device (0, 0) and spans the whole surface, so the clip alone keeps the count at 6.
    EXPECT_TRUE(s.dc.patBlt(-2, -3, 8, 8, BLACKNESS));
    EXPECT_EQ(s.bm.pixel(2, 3), 0);
    EXPECT_EQ(s.count(), 6);
    EXPECT_FALSE(s.dc.bitBlt(0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    // SRCCOPY needs a source, which patBlt does not have, so the operation is refused.
    EXPECT_FALSE(s.dc.patBlt(0, 0, 4, 4, SRCCOPY));

    // A scaling world transform turns a copy into a stretch.
    Surface t(8, 8);
    t.dc.setGraphicsMode(GM_ADVANCED);
    // Two by two source pixels become four by four on the target. Device (3, 1) lies in the second
    // column of doubled pixels and so shows source pixel (1, 0).
    t.dc.setWorldTransform(XFORM{2, 0, 0, 2, 0, 0});
    EXPECT_TRUE(t.dc.bitBlt(0, 0, 2, 2, &src, 1, 1, SRCCOPY));
    EXPECT_EQ(t.bm.pixel(1, 1), RGB(0, 0, 7));
    EXPECT_EQ(t.bm.pixel(3, 1), RGB(60, 0, 7));
    EXPECT_EQ(t.count(), 16);
}

// One-pixel round pens draw straight into 24 and 32-bit pixels where they can: the pixels must
// be those of the general stroke, whatever the direction, length, clip, map, pen width and mix;
// mixes that read the pixels under them, clips of more than one rectangle and polylines that
// reach beyond the clip take the general stroke.
TEST(GfxDc, OnePixelPolylinesDrawTheirStrokesPixels) {
    constexpr int32_t kW = 72;
    constexpr int32_t kH = 56;
    // Every direction from a centre (the 16 compass points and slopes between them), a point
    // met twice, a line coming straight back, a lone repeated point, lines touching and
    // crossing each edge of the inner clip, and lines longer than the kept segments.
    std::vector<std::vector<TPoint>> lines;
    for (int32_t dx = -6; dx <= 6; dx += 3)
        for (int32_t dy = -6; dy <= 6; dy += 3)
            lines.push_back({{36, 28}, {36 + dx, 28 + dy}});
    for (const std::vector<TPoint>& l :
         std::vector<std::vector<TPoint>>{{{20, 20}, {20, 20}},
                                          {{20, 20}, {25, 22}, {25, 22}, {30, 30}},
                                          {{20, 20}, {28, 24}, {20, 20}, {14, 30}},
                                          {{9, 8}, {62, 8}, {62, 46}, {9, 46}, {9, 8}},
                                          {{8, 7}, {63, 7}, {63, 47}, {8, 47}, {8, 7}},
                                          {{10, 9}, {61, 9}, {61, 45}, {10, 45}, {10, 9}},
                                          {{2, 30}, {70, 31}},
                                          {{30, 1}, {31, 55}},
                                          {{-300, 10}, {400, 40}},
                                          {{12, 12}, {12 + 64, 13}},
                                          {{12, 12}, {12 + 65, 13}},
                                          {{12, 12}, {13, 12 + 40}, {14, 14}}})
        lines.push_back(l);
    // Straight on through several points in every short direction: the points between are no
    // turns, and their pixels must still be drawn as the stroke draws them.
    for (int32_t dx = -4; dx <= 4; ++dx)
        for (int32_t dy = -4; dy <= 4; ++dy)
            if (dx != 0 || dy != 0)
                lines.push_back({{30, 26},
                                 {30 + dx, 26 + dy},
                                 {30 + 2 * dx, 26 + 2 * dy},
                                 {30 + 3 * dx, 26 + 3 * dy},
                                 {30 + 5 * dx, 26 + 5 * dy}});
    // The seed is fixed and the standard defines this generator's output, so a failing line number
    // means the same line on the next run.
    std::mt19937 rng(20261215u);
    for (int k = 0; k < 300; ++k) {
        std::vector<TPoint> l{{static_cast<int32_t>(rng() % kW), static_cast<int32_t>(rng() % kH)}};
        const auto n = 1 + rng() % 8;
        for (uint32_t i = 0; i < n; ++i) {
            // About one line in five takes steps of up to 40 pixels, the others up to 6, so short
            // and long segments both occur, and some leave the bitmap.
            const uint32_t reach = rng() % 5 == 0 ? 40 : 6;
            const auto step = [&] {
                // With reach 6 the remainder is 0 to 12 and the result -6 to 6. Both parts are
                // cast before subtracting, because an unsigned difference below zero would wrap
                // round.
                return static_cast<int32_t>(rng() % (2 * reach + 1)) - static_cast<int32_t>(reach);
            };
            l.push_back({l.back().x + step(), l.back().y + step()});
        }
        lines.push_back(l);
    }
    // Sized for the widest format, four bytes a pixel, plus 256 bytes, so one array can fill the
    // bitmaps of each format.
    std::vector<uint8_t> noise(static_cast<std::size_t>(kW) * kH * 4 + 64 * 4);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(rng());

    // rects are device pixels and do not move with viewport, which shifts the lines against the
    // clip.
    struct ClipCase {
        const char* name;
        std::vector<TRect> rects; // none: the whole bitmap
        TPoint viewport;
    };
    const ClipCase clips[] = {{"no clip", {}, {0, 0}},
                              {"a clip inside", {{8, 7, 64, 48}}, {0, 0}},
                              {"a shifted map", {{8, 7, 64, 48}}, {-3, 5}},
                              {"two rectangles", {{4, 4, 30, 30}, {34, 20, 70, 50}}, {0, 0}}};
    // The first four mixes set a pixel whatever was there. R2_XORPEN and R2_MASKPEN read the old
    // pixel, and the direct route must decline them.
    const int rops[] = {R2_COPYPEN, R2_BLACK, R2_WHITE, R2_NOTCOPYPEN, R2_XORPEN, R2_MASKPEN};
    int64_t direct = 0;
    for (const PixelFormat format :
         {PixelFormat::Bgr24, PixelFormat::Bgrx32, PixelFormat::Bgra32, PixelFormat::Pal8})
        for (const ClipCase& c : clips)
            for (const int rop : rops)
                for (const int32_t width : {0, 1}) {
                    SCOPED_TRACE(std::string(c.name) + " format " +
                                 std::to_string(static_cast<int>(format)) + " rop " +
                                 std::to_string(rop) + " width " + std::to_string(width));
                    Bitmap fast(kW, kH, format);
                    Bitmap general(kW, kH, format);
                    // Both bitmaps start from the same noise, not from one flat colour, so a stray
                    // write or a wrongly kept byte is very likely to make them differ.
                    std::memcpy(fast.bits(), noise.data(), fast.sizeBytes());
                    std::memcpy(general.bits(), noise.data(), general.sizeBytes());
                    DC fastDc(&fast);
                    DC generalDc(&general);
                    for (DC* dc : {&fastDc, &generalDc}) {
                        if (!c.rects.empty()) {
                            const Region r = Region::fromRects(c.rects);
                            dc->selectClipRgn(&r);
                        }
                        dc->setViewportOrg(c.viewport.x, c.viewport.y);
                        dc->setROP2(rop);
                        dc->selectPen(Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND |
                                                         PS_JOIN_ROUND,
                                                     width, 0x00A05010));
                    }
                    // States the conditions for the direct route: at most one clip rectangle, no
                    // palette, and a mix that does not read the target.
                    const bool mayTake = c.rects.size() < 2 && format != PixelFormat::Pal8 &&
                                         rop != R2_XORPEN && rop != R2_MASKPEN;
                    int64_t taken = 0;
                    for (std::size_t i = 0; i < lines.size(); ++i) {
                        const std::span<const TPoint> pts(lines[i]);
                        // The direct route may refuse any single line. It must then have drawn
                        // nothing, because polyline draws that line in full.
                        if (DCAccess::onePixelPolyline(fastDc, pts))
                            ++taken;
                        else
                            fastDc.polyline(pts);
                        // This switch is shared by all DCs: it is turned off so the reference
                        // takes the general stroke, then on again for the next line. It has to be
                        // reset before the ASSERT, which leaves the test on failure and would
                        // otherwise leave it off for later tests.
                        DCAccess::onePixelDirect = false;
                        generalDc.polyline(pts);
                        DCAccess::onePixelDirect = true;
                        // Compares the raw bytes after each line, including the fourth byte of
                        // 32-bit pixels. The lines pile up in both bitmaps, so the first mismatch
                        // names the line that caused it.
                        ASSERT_EQ(std::memcmp(fast.bits(), general.bits(), fast.sizeBytes()), 0)
                            << "line " << i;
                    }
                    // Without a minimum the test would pass with a direct route that always
                    // declines. There are 417 lines, so more than 83 must be taken; where the
                    // route may not apply, none may.
                    if (mayTake)
                        EXPECT_GT(taken, static_cast<int64_t>(lines.size() / 5));
                    else
                        EXPECT_EQ(taken, 0);
                    direct += taken;
                }
    EXPECT_GT(direct, 0);
}

// Runs written straight into the pixels light exactly what polyline draws, for wide pens of
// every join, end and dash, maps and clips; a clip of two rectangles is left to polyline.
TEST(GfxDc, PolylineRunsAreThePixelsPolylineDraws) {
    constexpr int32_t kW = 90;
    constexpr int32_t kH = 70;
    std::vector<std::vector<TPoint>> lines{{{10, 10}, {80, 10}, {80, 60}, {10, 60}, {10, 10}},
                                           {{5, 50}, {45, 8}, {52, 55}, {60, 9}},
                                           {{20, 20}, {20, 20}, {40, 21}, {40, 21}},
                                           {{-50, -20}, {140, 90}},
                                           {{30, 30}, {31, 30}}};
    // A different fixed seed from the test above, again so that a failure can be repeated.
    std::mt19937 rng(20261216u);
    for (int k = 0; k < 40; ++k) {
        std::vector<TPoint> l;
        // Gives 2 to 7 points. Their x runs from -10 to 99 and y from -10 to 79, so lines overhang
        // the 90 by 70 bitmap on each side.
        for (auto i = 0UL, n = 2 + rng() % 6; i < n; ++i)
            l.push_back(
                {static_cast<int32_t>(rng() % 110) - 10, static_cast<int32_t>(rng() % 90) - 10});
        lines.push_back(l);
    }
    struct PenCase {
        const char* name;
        Pen pen;
    };
    constexpr int32_t kColour = 0x00A05010;
    // The pens cover thin to very wide strokes, both rounded and flat ends, a mitred join, a
    // dashed stroke and the one-pixel case.
    const PenCase pens[] = {
        {"round 2", Pen::create(PS_SOLID, 2, kColour)},
        {"round 3", Pen::create(PS_SOLID, 3, kColour)},
        {"round 17", Pen::create(PS_SOLID, 17, kColour)},
        {"round 40", Pen::create(PS_SOLID, 40, kColour)},
        {"flat miter 9",
         Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 9, kColour)},
        {"dashed 5", Pen::extCreate(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_ROUND, 5, kColour)},
        {"one pixel",
         Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 1, kColour)}};
    struct ClipCase {
        const char* name;
        std::vector<TRect> rects; // none: the whole bitmap
        TPoint viewport;
        // Whether polylineRuns is expected to take this clip; with false the line is drawn with
        // polyline instead.
        bool runs;
    };
    const ClipCase clips[] = {
        {"no clip", {}, {0, 0}, true},
        {"a clip inside", {{8, 7, 64, 48}}, {0, 0}, true},
        {"a shifted map", {{8, 7, 64, 48}}, {-3, 5}, true},
        {"two rectangles", {{4, 4, 30, 30}, {34, 20, 70, 50}}, {0, 0}, false}};
    for (const PenCase& p : pens)
        for (const ClipCase& c : clips) {
            SCOPED_TRACE(std::string(p.name) + ", " + c.name);
            Bitmap drawn(kW, kH, PixelFormat::Bgr24);
            Bitmap written(kW, kH, PixelFormat::Bgr24);
            // A grey background that differs from the pen's colour in the three bytes, and equal
            // in both bitmaps, so the strokes are the only possible difference.
            std::memset(drawn.bits(), 0xEE, drawn.sizeBytes());
            std::memset(written.bits(), 0xEE, written.sizeBytes());
            DC drawDc(&drawn);
            DC runDc(&written);
            for (DC* dc : {&drawDc, &runDc}) {
                if (!c.rects.empty()) {
                    const Region r = Region::fromRects(c.rects);
                    dc->selectClipRgn(&r);
                }
                dc->setViewportOrg(c.viewport.x, c.viewport.y);
                dc->selectPen(p.pen);
            }
            std::vector<PixelRun> runs;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                drawDc.polyline(lines[i]);
                // Leaves only the current line's runs for the checks that follow.
                runs.clear();
                ASSERT_EQ(polylineRuns(runDc, lines[i], runs), c.runs) << "line " << i;
                for (const PixelRun& r : runs) {
                    // A run covers x0 up to but not including x1 and is never empty. It must
                    // already be cut to the bitmap, because the loop below writes through a raw
                    // pointer with no check of its own; the ASSERT has to stay ahead of it.
                    ASSERT_TRUE(r.y >= 0 && r.y < kH && r.x0 >= 0 && r.x0 < r.x1 && r.x1 <= kW);
                    for (int32_t x = r.x0; x < r.x1; ++x) {
                        uint8_t* px = written.scanLine(r.y) + 3 * x;
                        px[0] = 0xA0; // blue, green, red of kColour
                        px[1] = 0x50;
                        px[2] = 0x10;
                    }
                }
                // Draws the declined line the ordinary way, so that both bitmaps stay in step for
                // this comparison and the lines after it.
                if (!c.runs)
                    runDc.polyline(lines[i]);
                ASSERT_EQ(std::memcmp(drawn.bits(), written.bits(), drawn.sizeBytes()), 0)
                    << "line " << i;
            }
        }
}

} // namespace
} // namespace qv::plat::gfx::gfx_dc_test
