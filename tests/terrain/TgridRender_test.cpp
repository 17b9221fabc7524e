/*
 * Checks the heights, slopes and contours of triangulated surfaces, and the colours and pixels
 * with which terrain is previewed. The colour tests set a renderer's fields and ask it for single
 * colours. The drawing tests write a small grid to a file in a temporary home, open it with a
 * reader, preview it on a white bitmap and read pixels back, taking white as unpainted. World
 * points are turned into pixels by the view itself, so the expectations follow its scale and
 * rounding. Tests that triangulate points hold a WithTrig object, declared first so that it
 * outlives the surfaces.
 */
#include "terrain/TgridRender.h"

#include "TerrainTiles.h"
#include "WithTrig.h"
#include "geometry/Ttrig.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/legacy/TcolourRange.h"
#include "terrain/TTer.h"
#include "terrain/TTriangles3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace qv {
namespace tgridrender_test {

using test::WithTrig;

constexpr double pi = std::numbers::pi;

// All three channels are equal, so the result does not depend on channel order. Nothing is masked,
// so v must stay within 0 to 255.
TColor grey(int32_t v) {
    return v | (v << 8) | (v << 16);
}

// A white view with a canvas on its bitmap.
struct CanvasView : test::WhiteView {
    // The order of these members matters: dc is built on the base class's bitmap and canvas on dc,
    // so each must exist before the next. The view then keeps a pointer to canvas, which a copy of
    // this struct would still aim at the original.
    plat::gfx::DC dc;
    plat::gfx::Canvas canvas;
    CanvasView(int32_t w, int32_t h, double scale, double cx, double cy)
        : WhiteView(w, h, scale, cx, cy, 1), dc(&bm), canvas(&dc) {
        view.canvas = &canvas;
    }
    // The bitmap stores blue, green, red, while a TColor holds red in its lowest byte, so the
    // bytes are swapped here. That is why 0x0000FF means red in these tests.
    [[nodiscard]] TColor colour(int32_t x, int32_t y) const {
        const uint8_t* p = px(x, y);
        return p[2] | (p[1] << 8) | (p[0] << 16);
    }
};

TEST(TTriangles3d, HeightsSlopesAndContoursComeFromThePlaneOfEachTriangle) {
    WithTrig t;
    TTriangles3d s;
    s.setXYZ({{0, 0, 10}, {30, 0, 20}, {0, 30, 30}});
    ASSERT_EQ(s.count(), 1);
    double z = 0;
    ASSERT_TRUE(s.getZ(z, 10, 10));
    EXPECT_NEAR(z, 20, 1e-9) << "the centroid";
    EXPECT_FALSE(s.getZ(z, 100, 100));
    // The overloads that return the height have no way to report failure: a point outside the
    // surface or a triangle index of -1 gives 0, the same as ground at zero.
    EXPECT_EQ(s.getZ(100, 100), 0);
    EXPECT_EQ(s.getZ(-1, 10, 10), 0);
    double slope = 0;
    double bearing = 0;
    EXPECT_TRUE(s.getSlopeBearing(0, slope, bearing));
    // The plane through the three points is z = 10 + x/3 + 2y/3, since it rises 10 over 30 m
    // eastwards and 20 over 30 m northwards.
    EXPECT_NEAR(slope, std::atan(std::hypot(1.0 / 3, 2.0 / 3)), 1e-9);
    EXPECT_FALSE(s.getSlopeBearing(1, slope, bearing));
    TpolyXyValues lines;
    ASSERT_TRUE(s.GetContour(15, lines));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 2u);
    // 15 lies half way from 10 to 20 (x 15) and a quarter of the way from 10 to 30 (y 7.5).
    const xyrec a = lines[0][0].x < lines[0][1].x ? lines[0][0] : lines[0][1];
    const xyrec b = lines[0][0].x < lines[0][1].x ? lines[0][1] : lines[0][0];
    EXPECT_NEAR(a.x, 0, 1e-9);
    EXPECT_NEAR(a.y, 7.5, 1e-9);
    EXPECT_NEAR(b.x, 15, 1e-9);
    EXPECT_NEAR(b.y, 0, 1e-9);
    // At 30 the level only touches the highest corner, which makes no line, so it is refused like
    // a level outside the data.
    EXPECT_FALSE(s.GetContour(30, lines)) << "at the top";
    EXPECT_FALSE(s.GetContour(5, lines)) << "below the data";
}

TEST(TTriangles3d, ContextPointsRingTheDataAtTheMeanHeight) {
    WithTrig t;
    TTriangles3d s;
    s.withContext = true;
    s.setXYZ({{0, 0, 10}, {100, 0, 30}, {100, 50, 20}, {0, 50, 15}, {40, 20, 25}});
    EXPECT_EQ(s.datacnt, 5);
    ASSERT_EQ(s.xy1.size(), 13u);
    // The data's extent, 100 by 50, is widened by its own width and height on each side, and the
    // ring runs from the lower left corner up the west side with a point half way along each side.
    // The mean height is (10 + 30 + 20 + 15 + 25) / 5 = 20.
    const xyrec want[8] = {{-100, -50}, {-100, 25}, {-100, 100}, {50, 100},
                           {200, 100},  {200, 25},  {200, -50},  {50, -50}};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(s.xy1[static_cast<size_t>(5 + i)], want[i]) << i;
        EXPECT_EQ(s.heights[static_cast<size_t>(5 + i)], 20);
    }
    // Contours use only the data's triangles; the context reaches heights beyond the data.
    double z = 0;
    EXPECT_TRUE(s.getZ(z, -50, 25));
    TpolyXyValues lines;
    // A side from the data point at height 10 to a ring point at 20 would pass 12 a fifth of the
    // way out, for example at (-20, -10) towards (-100, -50). Points outside 0 to 100 would
    // therefore betray a context triangle.
    ASSERT_TRUE(s.GetContour(12, lines));
    for (const Txyvalues& l : lines)
        for (const xyrec& p : l) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 100);
        }
}

TEST(TTriangles3d, TheSettingsFileBringsBackPointsTrianglesAndHeights) {
    WithTrig t;
    test::TestHome home;
    TTriangles3d s;
    s.setXYZ({{0, 0, 10}, {30, 0, 20}, {0, 30, 30}, {30, 30, 5}});
    const std::string file = home.path() + "t.ini";
    ASSERT_TRUE(s.savetofile(file));
    TTriangles3d back;
    ASSERT_TRUE(back.setname(file));
    EXPECT_EQ(back.count(), s.count());
    EXPECT_EQ(back.heights, s.heights);
    // The four points form a square that either diagonal can split, and this point tells the two
    // apart: about 22.3 if the diagonal joins (30, 0) and (0, 30), about 10.7 with the other.
    // Equal heights show that the same triangles came back.
    EXPECT_NEAR(back.getZ(20, 12), s.getZ(20, 12), 1e-9);
    TTriangles3d none;
    EXPECT_FALSE(none.setname(home.path() + "missing.ini"));
}

TEST(TgridRender, HeightColoursFollowTheRampTheRangeOrTheSettings) {
    r_style::TcolourRange red;
    red.initRange({0x0000FF}, 0, 100, 0);
    struct Case {
        const char* name;
        bool showAltitude;
        double minz;
        double maxz;
        int32_t altIntensity;
        r_style::TcolourRange* cr;
        double z;
        TColor want;
    };
    // At 40 percent the greys run from 0.6 × 255 = 153 to 255, so half way is 153 + 51 = 204.
    // Strength 0 does not continue that series to plain white but turns fading off, which leaves
    // the ramp's own 128.
    const Case cases[] = {
        {"no height colour: white", false, 0, 100, 40, nullptr, 50, 0xFFFFFF},
        {"a flat grid: light grey", true, 7, 7, 40, nullptr, 7, grey(220)},
        {"half way at 40 percent: 80 percent along the ramp", true, 0, 100, 40, nullptr, 50,
         grey(204)},
        {"the top of the ramp", true, 0, 100, 40, nullptr, 100, grey(255)},
        {"the bottom at 40 percent", true, 0, 100, 40, nullptr, 0, grey(153)},
        {"no strength: the ramp itself", true, 0, 100, 0, nullptr, 50, grey(128)},
        {"a colour range faded towards white by 60 percent", true, 0, 100, 40, &red, 50, 0x9999FF},
    };
    for (const Case& c : cases) {
        TgridRender r;
        r.showAltitude = c.showAltitude;
        r.minz = c.minz;
        r.maxz = c.maxz;
        r.altIntensity = c.altIntensity;
        r.cr = c.cr;
        EXPECT_EQ(r.getColour(0, 0, c.z), c.want) << c.name;
    }
    TgridRender r;
    r.minz = 0;
    r.maxz = 1000;
    r.mincolourZ = 0;
    r.maxcolourZ = 100;
    // Measured against 0 to 1000, a height of 50 would be only a twentieth of the way up and give
    // about 158.
    EXPECT_EQ(r.getColour(0, 0, 50), grey(204)) << "the ramp's own heights";
}

TEST(TgridRender, SlopeAndDirectionDarkenTheColour) {
    WithTrig t;
    // A plane rising 40 degrees to the east through a grid.
    const double rise = std::tan(40 * pi / 180);
    Tgrid g(8, 8, 0, 0, 10);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            g.setItem(c, r, rise * c * 10);
    TgridRender r;
    r.showAltitude = false;
    r.showSlope = true;
    r.fgrid = &g;
    // With height colours off the base is white, and slope takes off one percent per degree: 255 ×
    // 0.6 = 153 here, 255 × 0.1 = 25.5, rounded to 26, for the vertical slope below.
    EXPECT_EQ(r.getColour(35, 35, 0), grey(153)) << "40 degrees at 40 percent";
    r.fgrid = nullptr;
    // Planes given through a triangulated surface's last triangle.
    TTriangles3d s;
    s.setXYZ({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    (void)s.getSlopeBearing(0, s.lastSlope, s.lastBearing);
    r.ftri = &s;
    // The renderer takes lastSlope and lastBearing as they stand, so values set by hand replace
    // those of the flat triangle.
    s.lastSlope = pi / 2;
    EXPECT_EQ(r.getColour(0, 0, 0), grey(26)) << "a vertical slope darkens by 90 percent";
    r.showSlope = false;
    r.showDirection = true;
    s.lastSlope = 0;
    s.lastBearing = pi / 4;
    EXPECT_EQ(r.getColour(0, 0, 0), grey(102)) << "facing 45 degrees: 60 percent";
    s.lastBearing = -3 * pi / 4;
    EXPECT_EQ(r.getColour(0, 0, 0), grey(255)) << "facing -135 degrees: none";
    s.lastIndex = -1;
    EXPECT_EQ(r.getColour(0, 0, 0), grey(255)) << "no plane: the height colour";
}

std::string writeRamp(const test::TestHome& home, uint32_t cols, uint32_t rows, double cell) {
    Tgrid g(cols, rows, 1000, 2000, cell);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c)
            g.setItem(c, r, 10.0 * c + 3.0 * r);
    TTer ter;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The file name is fixed, so a second call with the same home writes to the
    // same path.
    EXPECT_TRUE(ter.saveAs(g, home.path() + "ramp.ter"));
    return home.path() + "ramp.ter";
}

TEST(TgridRender, AWriterFileWithNoSamplesSetPreviewsLightGrey) {
    test::TestHome home;
    const std::string file = home.path() + "empty.ter";
    {
        TTerWrite w(file, 6, 5, 1000, 2000, 10);
        ASSERT_TRUE(w.close()) << w.lastError;
    }
    TTerRead reader(file);
    ASSERT_TRUE(reader.ok()) << reader.lastError;
    EXPECT_EQ(reader.head.minZ, 0);
    EXPECT_EQ(reader.head.maxZ, 0);
    // 10 m cells at 2 pixels a metre... 20 pixels a cell: gradient triangles.
    CanvasView v(200, 200, 500, 1030, 2025);
    TgridRender r;
    r.Preview(v.view, reader);
    int32_t painted = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const TColor k = v.colour(x, y);
            if (k == 0xFFFFFF)
                continue;
            EXPECT_EQ(k, grey(220)) << x << " " << y;
            ++painted;
        }
    // 6 × 5 samples make 5 × 4 cells of 20 × 20 pixels. Asking for half of that area keeps the
    // colour check above from passing on a view where nothing was drawn.
    EXPECT_GT(painted, 5 * 4 * 20 * 20 / 2);
}

// The pixels of the view that are not white.
int32_t paintedPixels(const CanvasView& v, TColor* only = nullptr) {
    // The caller puts the expected colour in only, and it turns to -1, which no pixel can equal,
    // once a painted pixel differs. It stays unchanged when nothing is painted, so the count must
    // be checked as well.
    int32_t n = 0;
    for (int32_t y = 0; y < v.bm.height(); ++y)
        for (int32_t x = 0; x < v.bm.width(); ++x) {
            const TColor k = v.colour(x, y);
            if (k == 0xFFFFFF)
                continue;
            ++n;
            if (only != nullptr && *only != k)
                *only = -1;
        }
    return n;
}

TEST(TgridRender, CellsAreSquaresBelowFourPixelsAndGradientTrianglesFromThere) {
    test::TestHome home;
    // One cell: 2 x 2 samples. At 1 pixel a millimetre the scale picks 2.5 and 3.5 pixels a cell.
    TTerRead one(writeRamp(home, 2, 2, 10));
    ASSERT_TRUE(one.ok());
    {
        CanvasView v(60, 60, 4000, 1005, 2005);
        TgridRender r;
        r.Preview(v.view, one);
        // The node's 3-pixel square lies right of and above its screen point, over its cell.
        const TColor want = r.getColour(0, 0, 0);
        int32_t xi = 0;
        int32_t yi = 0;
        v.view.screenXY(1000, 2000, xi, yi);
        TColor only = want;
        EXPECT_EQ(paintedPixels(v, &only), 9);
        EXPECT_EQ(only, want);
        EXPECT_EQ(v.colour(xi, yi), want);
        EXPECT_EQ(v.colour(xi + 2, yi - 2), want);
    }
    {
        // 10 m is 3.5 pixels at this scale and already counts as 4, which selects triangles,
        // whereas the 2.5 above became a 3-pixel square.
        CanvasView v(60, 60, 10000.0 / 3.5, 1005, 2005);
        TgridRender r;
        r.Preview(v.view, one);
        const int32_t n = paintedPixels(v);
        EXPECT_GE(n, 9);
        EXPECT_LE(n, 16);
        int32_t xi = 0;
        int32_t yi = 0;
        v.view.screenXY(1000, 2000, xi, yi);
        // Inside the cell the colour runs from the lower left node to the upper right one.
        EXPECT_NE(v.colour(xi, yi - 1), v.colour(xi + 3, yi - 3));
    }
    // Three columns of samples: the last one is never a square of its own.
    TTerRead three(writeRamp(home, 3, 2, 10));
    ASSERT_TRUE(three.ok());
    CanvasView v(60, 60, 4000, 1010, 2005);
    TgridRender r;
    r.Preview(v.view, three);
    int32_t xi = 0;
    int32_t yi = 0;
    v.view.screenXY(1020, 2000, xi, yi);
    // A node's square covers the cell to its right and above, and the last column has no such
    // cell.
    EXPECT_EQ(v.colour(xi + 1, yi - 1), 0xFFFFFF);
    v.view.screenXY(1010, 2000, xi, yi);
    EXPECT_EQ(v.colour(xi + 1, yi - 1), r.getColour(0, 0, 10));
}

TEST(TgridRender, AViewTooFarOutDrawsTheExtentOnlyAndLeavesNoClip) {
    test::TestHome home;
    TTerRead reader(writeRamp(home, 6, 6, 10));
    ASSERT_TRUE(reader.ok());
    // 10 m at 50 m a pixel: 0.2 pixels a cell.
    CanvasView v(100, 100, 50000, 1000, 2000);
    v.canvas.brush().setColor(0x00FF00);
    v.canvas.pen().setColor(0x0000FF);
    TgridRender r;
    r.Preview(v.view, reader);
    int32_t x1 = 0;
    int32_t y1 = 0;
    v.view.screenXY(reader.minx, reader.maxy, x1, y1);
    EXPECT_EQ(v.colour(x1, y1), 0x0000FF) << "the pen the canvas holds";
    // The extent lies around the middle of the view, so a clip left on it would keep this fill out
    // of the corner.
    v.canvas.brush().setColor(0xFF0000);
    v.canvas.fillRect(TRect{0, 0, 5, 5});
    EXPECT_EQ(v.colour(2, 2), 0xFF0000) << "later drawing is not clipped";
}

TEST(TgridRender, ContoursAndTrianglesArePreviewed) {
    WithTrig t;
    CanvasView v(100, 100, 1000, 50, 50);
    TgobArray objects;
    objects.add(2, Txyvalues{{10, 50}, {90, 50}});
    objects.add(1, Txyvalues{{20, 20}});
    TgridRender r;
    r.PreviewContours(v.view, objects);
    int32_t xi = 0;
    int32_t yi = 0;
    v.view.screenXY(50, 50, xi, yi);
    EXPECT_EQ(v.colour(xi, yi), 128) << "maroon";
    v.view.screenXY(20, 20, xi, yi);
    EXPECT_EQ(v.colour(xi, yi), 0xFFFFFF) << "points are not contours";

    // A fresh view, so that the maroon line cannot pass for part of the triangle.
    CanvasView tv(100, 100, 1000, 50, 50);
    TTriangles3d s;
    s.setXYZ({{10, 10, 0}, {90, 10, 100}, {10, 90, 50}});
    r.Preview(tv.view, s);
    tv.view.screenXY(30, 30, xi, yi);
    EXPECT_NE(tv.colour(xi, yi), 0xFFFFFF);
    // Within the triangle's bounding box but beyond its long side x + y = 100.
    tv.view.screenXY(85, 85, xi, yi);
    EXPECT_EQ(tv.colour(xi, yi), 0xFFFFFF) << "outside the triangle";
}

} // namespace tgridrender_test
} // namespace qv
