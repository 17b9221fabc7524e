/*
 * Exercises path recording on a DC: drawing calls made between beginPath and endPath are collected
 * as points and types instead of pixels. The finished path is then read back, flattened, widened,
 * filled, stroked, turned into a region or made the clip. Several tests produce one figure twice,
 * through a path and by direct drawing, and compare the results as text pictures of '#' and '.'. A
 * path has to be closed off with endPath before it can be used, and filling uses it up, so tests
 * record again when they need the figure once more.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Region.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_path_test {
namespace {

using Types = std::vector<uint8_t>;
using Points = std::vector<TPoint>;

// A white bitmap with a DC drawing on it. The DC is built from the bitmap's address, so bm is
// declared first: it is constructed before dc and destroyed after it.
struct Surface {
    Bitmap bm;
    DC dc;
    Surface(int32_t w, int32_t h) : bm(w, h, PixelFormat::Bgr24), dc(&bm) { bm.fillBytes(0xFF); }
    // Anything not pure white becomes '#', so two pictures can be equal although their colours
    // differ. Where colour matters, a test has to look at a pixel as well.
    [[nodiscard]] std::string art() const {
        std::string s;
        for (int32_t y = 0; y < bm.height(); ++y) {
            for (int32_t x = 0; x < bm.width(); ++x)
                s += bm.pixel(x, y) == 0xFFFFFF ? '.' : '#';
            s += '\n';
        }
        return s;
    }
    [[nodiscard]] int count() const {
        const std::string a = art();
        return static_cast<int>(std::count(a.begin(), a.end(), '#'));
    }
};

// Uses the same format as Surface::art, so a region and a surface can be compared as strings. Pass
// the surface's width and height, or the rows will not line up.
std::string art(const Region& r, int32_t w, int32_t h) {
    std::string s;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            s += r.contains(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST(GfxPath, GetPathGivesPointsAndTypes) {
    DC dc;
    EXPECT_TRUE(dc.beginPath());
    dc.moveTo(1, 1);
    dc.lineTo(5, 1);
    dc.lineTo(5, 5);
    EXPECT_TRUE(dc.closeFigure());
    // After a closed figure, a curve starts a new one at the current position.
    const TPoint bez[] = {{6, 6}, {7, 7}, {8, 9}};
    dc.polyBezierTo(bez);
    EXPECT_TRUE(dc.endPath());
    Points pts;
    Types types;
    // Three points come from the lines, one from the start of the new figure and three from the
    // curve, which makes seven.
    ASSERT_EQ(dc.getPath(pts, types), 7);
    // (5, 5) appears twice: closing the figure leaves the current position at its last point, not
    // at its start (1, 1), and the curve's new figure begins there.
    EXPECT_EQ(pts, (Points{{1, 1}, {5, 1}, {5, 5}, {5, 5}, {6, 6}, {7, 7}, {8, 9}}));
    EXPECT_EQ(types, (Types{PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO,
                            PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO}));
    EXPECT_EQ(dc.currentPosition(), (TPoint{8, 9}));
}

TEST(GfxPath, ShapesRecordTheirOutlines) {
    struct Row {
        const char* name;
        int mode;
        int direction;
        Points pts;
    };
    // The rectangle is (0, 0, 10, 5) in each row. Compatible mode leaves out the right and bottom
    // edges, so the corners lie at 9 and 4, while advanced mode keeps 10 and 5. The direction also
    // decides the starting corner: top right when counter-clockwise, bottom right when clockwise.
    const Row table[] = {
        {"compatible", GM_COMPATIBLE, AD_COUNTERCLOCKWISE, {{9, 0}, {0, 0}, {0, 4}, {9, 4}}},
        {"clockwise", GM_COMPATIBLE, AD_CLOCKWISE, {{9, 4}, {0, 4}, {0, 0}, {9, 0}}},
        {"advanced", GM_ADVANCED, AD_COUNTERCLOCKWISE, {{10, 0}, {0, 0}, {0, 5}, {10, 5}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        DC dc;
        dc.setGraphicsMode(r.mode);
        dc.setArcDirection(r.direction);
        dc.beginPath();
        dc.rectangle(0, 0, 10, 5);
        dc.endPath();
        Points pts;
        Types types;
        ASSERT_EQ(dc.getPath(pts, types), 4);
        EXPECT_EQ(pts, r.pts);
        EXPECT_EQ(types, (Types{PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE}));
    }

    DC dc;
    dc.beginPath();
    dc.ellipse(0, 0, 21, 11);
    dc.endPath();
    Points pts;
    Types types;
    // One starting point and four quarter curves of three points each: 1 + 4 * 3 = 13. The curves
    // therefore end at indexes 3, 6, 9 and 12, and the last returns to the start.
    ASSERT_EQ(dc.getPath(pts, types), 13);
    EXPECT_EQ(types.front(), PT_MOVETO);
    EXPECT_EQ(types.back(), PT_BEZIERTO | PT_CLOSEFIGURE);
    // Starts at the right, turns counter-clockwise through top, left and bottom.
    EXPECT_EQ(pts[0], (TPoint{20, 5}));
    EXPECT_EQ(pts[3], (TPoint{10, 0}));
    EXPECT_EQ(pts[6], (TPoint{0, 5}));
    EXPECT_EQ(pts[9], (TPoint{10, 10}));
    EXPECT_EQ(pts[12], (TPoint{20, 5}));

    EXPECT_TRUE(dc.beginPath());
    dc.flattenPath(); // refused while open
    dc.ellipse(0, 0, 21, 11);
    dc.endPath();
    EXPECT_TRUE(dc.flattenPath());
    ASSERT_GT(dc.getPath(pts, types), 13);
    // Index 0 is the PT_MOVETO. The close flag is masked off because the last line carries it.
    for (std::size_t i = 1; i < types.size(); ++i)
        EXPECT_EQ(types[i] & ~PT_CLOSEFIGURE, PT_LINETO);
    EXPECT_EQ(types.back(), PT_LINETO | PT_CLOSEFIGURE);
    for (const TPoint& p : pts) {
        // This is 1 exactly on the ellipse with centre (10, 5) and radii 10 and 5. The tolerance
        // leaves room for rounding to whole coordinates: half a pixel too high at the top, y =
        // -0.5, gives 1.1 squared, or 1.21.
        const double e = std::pow((p.x - 10.0) / 10.0, 2) + std::pow((p.y - 5.0) / 5.0, 2);
        EXPECT_NEAR(e, 1.0, 0.25);
    }
}

TEST(GfxPath, DrawingIntoAPathLeavesThePixels) {
    Surface s(10, 10);
    s.dc.beginPath();
    s.dc.moveTo(0, 0);
    s.dc.lineTo(9, 9);
    s.dc.rectangle(1, 1, 8, 8);
    s.dc.ellipse(1, 1, 8, 8);
    const TPoint tri[] = {{0, 0}, {9, 0}, {0, 9}};
    s.dc.polygon(tri);
    s.dc.pie(0, 0, 9, 9, 9, 4, 4, 0);
    EXPECT_EQ(s.count(), 0);
    // Operations that have no path form still draw.
    s.dc.setPixel(3, 3, 0);
    // Exactly one pixel also shows that none of the recorded shapes was painted late.
    EXPECT_EQ(s.count(), 1);
    EXPECT_NE(s.dc.openPath(), nullptr);
    s.dc.endPath();
    EXPECT_EQ(s.dc.openPath(), nullptr);
}

TEST(GfxPath, FillPathEqualsPolygon) {
    struct Row {
        const char* name;
        std::vector<TPoint> pts;
        int mode;
    };
    // Both star rows have the same points. The middle of the star is wound twice, so ALTERNATE
    // leaves it empty and WINDING fills it, which shows whether the path honours the fill mode.
    const Row table[] = {
        {"concave", {{0, 0}, {18, 0}, {18, 14}, {9, 5}, {0, 14}}, ALTERNATE},
        {"star alternate", {{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}}, ALTERNATE},
        {"star winding", {{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}}, WINDING},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Surface byPath(20, 20), byPolygon(20, 20);
        for (Surface* s : {&byPath, &byPolygon}) {
            s->dc.setPolyFillMode(r.mode);
            // Without a pen, polygon paints just its interior, which is what fillPath paints.
            s->dc.selectPen(stockPen(NULL_PEN));
            s->dc.selectBrush(stockBrush(BLACK_BRUSH));
        }
        byPolygon.dc.polygon(r.pts);
        byPath.dc.beginPath();
        byPath.dc.polyline(r.pts); // an open figure is closed by the fill
        byPath.dc.endPath();
        EXPECT_TRUE(byPath.dc.fillPath());
        // Two blank pictures would compare equal, so this makes sure something was drawn.
        EXPECT_GT(byPolygon.count(), 50);
        EXPECT_EQ(byPath.art(), byPolygon.art());
        // The path is used up.
        Points pts;
        Types types;
        EXPECT_EQ(byPath.dc.getPath(pts, types), -1);
        EXPECT_FALSE(byPath.dc.fillPath());

        const std::vector<TPoint> v(r.pts.begin(), r.pts.end());
        // One pixel is enough, because the region is built from the path's geometry and is not cut
        // to the surface.
        Surface unused(1, 1);
        unused.dc.setPolyFillMode(r.mode);
        unused.dc.beginPath();
        unused.dc.polygon(v);
        unused.dc.endPath();
        const std::optional<Region> rgn = unused.dc.pathToRegion();
        ASSERT_TRUE(rgn.has_value());
        EXPECT_TRUE(*rgn == Region::polygon(v, r.mode));
    }
}

TEST(GfxPath, StrokePathEqualsTheLinesDrawnDirectly) {
    const TPoint pts[] = {{1, 1}, {17, 3}, {9, 15}, {2, 9}};
    for (const Pen& pen :
         {Pen::create(PS_SOLID, 0, 0), Pen::create(PS_DASHDOT, 0, 0), Pen::create(PS_SOLID, 3, 0),
          Pen::extCreate(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE | PS_JOIN_MITER, 2, 0)}) {
        SCOPED_TRACE(pen.style);
        Surface byPath(20, 20), direct(20, 20);
        for (Surface* s : {&byPath, &direct}) {
            s->dc.selectPen(pen);
            s->dc.selectBrush(stockBrush(NULL_BRUSH));
        }
        // An open and a closed figure go onto the same surface. The path side repeats them in two
        // brackets, so that each direct call has its own stroke to match.
        direct.dc.polyline(pts);
        direct.dc.polygon(pts);
        byPath.dc.beginPath();
        byPath.dc.polyline(pts);
        byPath.dc.endPath();
        EXPECT_TRUE(byPath.dc.strokePath());
        byPath.dc.beginPath();
        byPath.dc.polygon(pts);
        byPath.dc.endPath();
        EXPECT_TRUE(byPath.dc.strokePath());
        EXPECT_GT(direct.count(), 15);
        EXPECT_EQ(byPath.art(), direct.art());
    }
}

TEST(GfxPath, WidenedPathFillsAsTheStrokeWhateverTheFillMode) {
    const TPoint pts[] = {{2, 2}, {17, 4}, {3, 14}, {16, 16}};
    const Pen pen = Pen::extCreate(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 4, 0);
    // Both surfaces record the same path. One strokes it, the other replaces it with the outline
    // of the stroke and fills that.
    Surface stroked(20, 20), widened(20, 20);
    for (Surface* s : {&stroked, &widened}) {
        s->dc.selectPen(pen);
        s->dc.selectBrush(stockBrush(BLACK_BRUSH));
        s->dc.beginPath();
        s->dc.polyline(pts);
        s->dc.endPath();
    }
    EXPECT_TRUE(stroked.dc.strokePath());
    EXPECT_TRUE(widened.dc.widenPath());
    Points wp;
    Types wt;
    EXPECT_GT(widened.dc.getPath(wp, wt), 8);
    // The DC still says ALTERNATE, under which overlapping parts of the outline, as at the joins,
    // would cancel into holes. The fill must match the stroke regardless, and so must the region
    // made below.
    EXPECT_EQ(widened.dc.polyFillMode(), ALTERNATE);
    EXPECT_TRUE(widened.dc.fillPath());
    EXPECT_EQ(widened.art(), stroked.art());

    // The same outline as a region.
    Surface r(1, 1);
    r.dc.selectPen(pen);
    r.dc.beginPath();
    r.dc.polyline(pts);
    r.dc.endPath();
    r.dc.widenPath();
    const std::optional<Region> rgn = r.dc.pathToRegion();
    ASSERT_TRUE(rgn.has_value());
    std::string fromRegion = art(*rgn, 20, 20);
    EXPECT_EQ(fromRegion, stroked.art());

    Surface none(4, 4);
    none.dc.selectPen(stockPen(NULL_PEN));
    none.dc.beginPath();
    none.dc.polyline(pts);
    none.dc.endPath();
    // The path is finished and valid here, so the refusal comes from the pen, which has no stroke
    // to widen.
    EXPECT_FALSE(none.dc.widenPath());
}

TEST(GfxPath, StrokeAndFillPathAndClipPath) {
    const TPoint tri[] = {{1, 1}, {14, 2}, {4, 13}};
    Surface both(16, 16), direct(16, 16);
    for (Surface* s : {&both, &direct})
        s->dc.selectBrush(Brush::solid(RGB(255, 0, 0)));
    direct.dc.polygon(tri);
    both.dc.beginPath();
    both.dc.polygon(tri);
    both.dc.endPath();
    EXPECT_TRUE(both.dc.strokeAndFillPath());
    EXPECT_EQ(both.art(), direct.art());
    // The pictures do not tell the red inside from the outline, so the brush colour is checked at
    // a point within the triangle.
    EXPECT_EQ(both.bm.pixel(5, 5), RGB(255, 0, 0));

    // A path as clip region: filling everything paints exactly the path's fill.
    Surface clipped(16, 16), filled(16, 16);
    // The clip is the path's fill without an outline, so the polygon it is compared with must have
    // no pen.
    filled.dc.selectPen(stockPen(NULL_PEN));
    filled.dc.selectBrush(stockBrush(BLACK_BRUSH));
    filled.dc.polygon(tri);
    clipped.dc.beginPath();
    clipped.dc.polygon(tri);
    EXPECT_FALSE(clipped.dc.selectClipPath(RGN_COPY)); // the bracket is still open
    clipped.dc.endPath();
    // 9 is not a combine mode. The refused call must leave the path in place, since the next call
    // uses it.
    EXPECT_FALSE(clipped.dc.selectClipPath(9));
    EXPECT_TRUE(clipped.dc.selectClipPath(RGN_COPY));
    clipped.dc.fillRect({0, 0, 16, 16}, stockBrush(BLACK_BRUSH));
    EXPECT_EQ(clipped.art(), filled.art());
}

// A clip path far larger than the surface costs what the surface costs: the time for a path
// reaching 4 million pixels out is compared with one reaching 4 thousand.
TEST(GfxPath, HugeClipPathCostsNoMoreThanTheSurface) {
    auto clipOf = [](int32_t reach) {
        return [reach] {
            Surface s(64, 64);
            // At either reach the triangle surrounds the whole 64 x 64 surface, so both runs paint
            // the same pixels and differ only in how far the path extends beyond them.
            const TPoint tri[] = {{-reach, -reach}, {reach, -reach / 2}, {0, reach}};
            s.dc.beginPath();
            s.dc.polygon(tri);
            s.dc.endPath();
            EXPECT_TRUE(s.dc.selectClipPath(RGN_COPY));
            s.dc.fillRect({0, 0, 64, 64}, stockBrush(BLACK_BRUSH));
            EXPECT_EQ(s.bm.pixel(10, 10), 0) << "the surface lies inside the path";
        };
    };
    // The reach grows 1000 times, and the rows the path spans grow with it. Work done for each row
    // of the path would go far past the limit of 20.
    qv::test::expectTimeRatioBelow(clipOf(4'000), clipOf(4'000'000), 20.0);
}

TEST(GfxPath, BracketRules) {
    DC dc;
    Points pts;
    Types types;
    // With no bracket opened and no path finished, these calls all refuse, and getPath answers -1.
    EXPECT_FALSE(dc.endPath());
    EXPECT_FALSE(dc.closeFigure());
    EXPECT_FALSE(dc.strokePath());
    EXPECT_FALSE(dc.widenPath());
    EXPECT_FALSE(dc.pathToRegion().has_value());
    EXPECT_EQ(dc.getPath(pts, types), -1);
    dc.beginPath();
    dc.lineTo(3, 3);
    EXPECT_EQ(dc.getPath(pts, types), -1); // still open
    EXPECT_TRUE(dc.abortPath());
    // Aborting ended the bracket, so there is nothing left to end.
    EXPECT_FALSE(dc.endPath());
    // A new bracket forgets the old path.
    dc.beginPath();
    dc.moveTo(1, 2);
    dc.lineTo(3, 4);
    dc.beginPath();
    dc.moveTo(5, 6);
    dc.lineTo(7, 8);
    dc.endPath();
    ASSERT_EQ(dc.getPath(pts, types), 2);
    EXPECT_EQ(pts, (Points{{5, 6}, {7, 8}}));
}

TEST(GfxPath, PathsAreKeptInDeviceUnitsAndReadBackLogical) {
    DC dc;
    dc.setGraphicsMode(GM_ADVANCED);
    // A quarter turn with a scale of two: x' = 100 - 2y and y' = 50 + 2x, to which the viewport
    // origin adds 7 and 9. Point (5, 2) is thus kept as (103, 69). Whole points stay whole, so
    // reading back through the inverse gives the exact originals.
    dc.setWorldTransform(XFORM{0, 2, -2, 0, 100, 50});
    dc.setViewportOrg(7, 9);
    dc.beginPath();
    const TPoint tri[] = {{1, 1}, {5, 2}, {3, 7}};
    dc.polygon(tri);
    dc.endPath();
    Points pts;
    Types types;
    ASSERT_EQ(dc.getPath(pts, types), 3);
    EXPECT_EQ(pts, (Points{{1, 1}, {5, 2}, {3, 7}}));
    // Changing the transform afterwards reads the same device points through the new map.
    dc.modifyWorldTransform(XFORM{}, MWT_IDENTITY);
    dc.setViewportOrg(0, 0);
    ASSERT_EQ(dc.getPath(pts, types), 3);
    EXPECT_EQ(pts[0], (TPoint{105, 61})); // (100 - 2 * 1 + 7, 50 + 2 * 1 + 9)
}

TEST(GfxPath, OutlinesAppendClosedFigures) {
    Path p;
    const std::vector<PointD> pts{{0, 0}, {4, 0}, {4, 4}, {10, 10}, {12, 10}, {12, 12}, {10, 12}};
    const Types types{PT_MOVETO,   PT_LINETO,   PT_LINETO,  PT_MOVETO,
                      PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
    EXPECT_TRUE(p.addOutline(pts, types));
    // The outline is given without close flags. They are added to the last point of each figure,
    // here indexes 2 and 6.
    EXPECT_EQ(p.types(), (Types{PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO,
                                PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE}));
    // Malformed outlines change nothing.
    EXPECT_FALSE(p.addOutline({{0, 0}, {1, 1}}, {PT_LINETO, PT_LINETO}));
    // Curve points must come in threes, and the next outline fails because it has two types for
    // one point.
    EXPECT_FALSE(p.addOutline({{0, 0}, {1, 1}, {2, 2}}, {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO}));
    EXPECT_FALSE(p.addOutline({{0, 0}}, {PT_MOVETO, PT_LINETO}));
    EXPECT_EQ(p.points().size(), 7u);

    // Through the DC's open path, filled like any figure.
    Surface s(8, 8);
    s.dc.selectPen(stockPen(NULL_PEN));
    s.dc.selectBrush(stockBrush(BLACK_BRUSH));
    s.dc.beginPath();
    ASSERT_NE(s.dc.openPath(), nullptr);
    EXPECT_TRUE(s.dc.openPath()->addOutline({{1, 1}, {5, 1}, {5, 4}, {1, 4}},
                                            {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO}));
    s.dc.endPath();
    s.dc.fillPath();
    // Columns 1 to 4 and rows 1 to 3 are filled, 4 * 3 = 12 pixels, because the right edge at 5
    // and the bottom edge at 4 are left out.
    EXPECT_EQ(s.count(), 12);
}

} // namespace
} // namespace qv::plat::gfx::gfx_path_test
