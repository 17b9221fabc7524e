/*
 * Exercises brush drawing from the first press to the finished region. MouseDown and MouseMove
 * stamp the brush into a stroke bitmap, and MouseUp turns what was painted into a region and
 * notifies through onResult; Polyline does the same in one call from screen or world points.
 * MouseQuit gives up the stroke without a result but leaves its pixels readable, which is how the
 * stamp shapes are checked. The fixture counts notifications in results, so a failed stroke can be
 * told from a finished one.
 */
#include "bitmap/TrgnDraw.h"

#include "DrawTestSupport.h"
#include "RgnTestSupport.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TmaskOp.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::TrgnDraw_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::Region;

class TrgnDrawTest : public test::RgnFixture {
protected:
    // The view must be attached before the first MouseDown, since without one no stroke starts. At
    // 1 metre a pixel, widths in metres and in pixels agree unless a test changes the scale.
    void SetUp() override {
        RgnFixture::SetUp();
        view.setmp(1);
        view.box = TRect{0, 0, 60, 40};
        view.centrex = 30;
        view.centrey = 20;
        rd.vw = &view;
        rd.onResult = TNotifyEvent(this, &TrgnDrawTest::result);
    }
    void result(TObject*) { ++results; }
    [[nodiscard]] bool painted(int32_t x, int32_t y) {
        return rd.getbm().bitmap().rawPixel(x, y) != 0;
    }
    [[nodiscard]] int32_t paintedCount() {
        int32_t n = 0;
        const Bitmap& b = rd.getbm().bitmap();
        for (int32_t y = 0; y < b.height(); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                n += b.rawPixel(x, y) != 0;
        return n;
    }
    Tview view;
    TrgnDraw rd;
    int results = 0;
};

TEST_F(TrgnDrawTest, AOnePixelBrushPaintsItsPixel) {
    rd.MouseDown(10, 10);
    EXPECT_TRUE(rd.drawing());
    ASSERT_TRUE(rd.MouseUp());
    EXPECT_EQ(results, 1);
    ASSERT_NE(rd.result(), nullptr);
    EXPECT_EQ(test::regionPixels(*rd.result()), 1);
    EXPECT_TRUE(rd.result()->contains(10, 10));
    EXPECT_FALSE(rd.drawing());
}

TEST_F(TrgnDrawTest, BrushWidthInMetresBecomesPixels) {
    struct Case {
        const char* name;
        double metres;
        double mp;
        int32_t pixels;
    };
    const std::vector<Case> cases = {
        {.name = "0 metres keeps the pixel width", .metres = 0, .mp = 1, .pixels = 7},
        {.name = "below half a pixel gives 1", .metres = 0.4, .mp = 1, .pixels = 1},
        {.name = "10 m at 2 m a pixel", .metres = 10, .mp = 2, .pixels = 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rd.setPenWidth(7);
        // The scale is changed after the width is given and still counts: 10 m at 2 m a pixel
        // gives 5 pixels, so the metres are not converted here. A width of 0 falls back to the 7
        // set just before.
        rd.setwid(c.metres);
        view.setmp(c.mp);
        rd.MouseDown(20, 20);
        EXPECT_EQ(rd.penwidth(), c.pixels);
        rd.MouseQuit();
    }
}

TEST_F(TrgnDrawTest, TriangleStampsFollowTheirCorners) {
    rd.setPenWidth(10);
    rd.brushShape = 1; // corners (x, y - 6), (x + 5, y + 3), (x - 5, y + 3)
    rd.MouseDown(30, 20);
    rd.MouseQuit();
    // The corners are (30, 14), (35, 23) and (25, 23). Row 15 is only about a pixel wide, so (30,
    // 15) is in and (26, 15) is out; row 22 reaches left to about 25.6, so (26, 22) is in. Row 23
    // is the bottom edge, which the fill leaves out.
    EXPECT_TRUE(painted(30, 15));
    EXPECT_TRUE(painted(26, 22));
    EXPECT_FALSE(painted(30, 13));
    EXPECT_FALSE(painted(30, 23));
    EXPECT_FALSE(painted(26, 15));

    rd.brushShape = 2; // mirrored: (x, y + 6), (x + 5, y - 3), (x - 5, y - 3)
    rd.MouseDown(30, 20);
    rd.MouseQuit();
    EXPECT_TRUE(painted(30, 25));
    EXPECT_TRUE(painted(26, 18));
    EXPECT_FALSE(painted(30, 27));
    EXPECT_FALSE(painted(30, 16));

    rd.brushShape = 9; // paints nothing
    rd.MouseDown(30, 20);
    // A count of 0 also shows that MouseDown wiped the mirrored triangle left by the abandoned
    // stroke before it.
    EXPECT_EQ(paintedCount(), 0);
    EXPECT_FALSE(rd.MouseUp());
    EXPECT_EQ(results, 0);
}

TEST_F(TrgnDrawTest, AStrokeBecomesARegionAndWorldPolygons) {
    rd.setPenWidth(5);
    rd.brushShape = 3;
    rd.MouseDown(10, 10);
    rd.MouseMove(10, 10);
    EXPECT_EQ(rd.lastBounds(), (TRect{8, 8, 12, 12})) << "a move to the last position";
    rd.MouseMove(30, 10);
    rd.MouseMove(30, 25);
    // These bounds are inclusive and reach 2 pixels round each point for a width of 5: 10 - 2 = 8,
    // 30 + 2 = 32, 25 + 2 = 27. lastBounds covers just the latest segment, hence its left edge at
    // 30 - 2 = 28.
    EXPECT_EQ(rd.bounds(), (TRect{8, 8, 32, 27}));
    EXPECT_EQ(rd.lastBounds(), (TRect{28, 8, 32, 27}));
    ASSERT_TRUE(rd.MouseUp());
    EXPECT_EQ(results, 1);
    const Region& r = *rd.result();
    // With the pen off a square stamp fills x - 2 .. x, y - 2 .. y: an L three pixels wide.
    EXPECT_EQ(r.bounds(), (TRect{8, 8, 31, 26}));
    EXPECT_TRUE(r.contains(20, 9));
    EXPECT_FALSE(r.contains(20, 14));
    // The horizontal leg is columns 8 .. 30 by rows 8 .. 10, the vertical one columns 28 .. 30 by
    // rows 11 .. 25; the shared corner is counted once, giving 69 + 45 = 114.
    EXPECT_EQ(test::regionPixels(r), 23 * 3 + 15 * 3);

    TpolyPolyXYvalues polys;
    rd.getXY(polys);
    ASSERT_EQ(polys.size(), 1u);
    ASSERT_EQ(polys[0].size(), 1u);
    double x = 0;
    double y = 0;
    // Pixel (8, 8) is the top left corner of the L, so it must survive as a vertex. The exact
    // comparison holds only if getXY puts pixels into the world just as worldXY does.
    view.worldXY(x, y, 8, 8);
    bool corner = false;
    for (const xyrec& p : polys[0][0])
        corner = corner || (p.x == x && p.y == y);
    EXPECT_TRUE(corner);
}

TEST_F(TrgnDrawTest, AStrokeClippedAwayOrAbandonedGivesNoRegion) {
    // The clip starts at column 40 while the stroke ends near column 21, so nothing is left to
    // make a region of.
    const Region clip(40, 0, 60, 40);
    rd.clipRgn = &clip;
    rd.setPenWidth(3);
    ASSERT_FALSE(rd.Polyline(Tpoints{{5, 5}, {20, 5}, {20, 30}}));
    EXPECT_EQ(results, 0);
    EXPECT_EQ(rd.result(), nullptr);

    // The clip is taken off so that the next stroke can fail only because it was abandoned.
    rd.clipRgn = nullptr;
    rd.MouseDown(5, 5);
    rd.MouseMove(15, 5);
    rd.MouseQuit();
    EXPECT_FALSE(rd.drawing());
    EXPECT_FALSE(rd.MouseUp()) << "ups while idle are ignored";
    EXPECT_EQ(results, 0);

    TrgnDraw noView;
    noView.MouseDown(5, 5);
    EXPECT_FALSE(noView.drawing());
    EXPECT_FALSE(noView.MouseUp());
}

TEST_F(TrgnDrawTest, AWorldLineStrokesThroughTheView) {
    rd.setPenWidth(3);
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.worldXY(x1, y1, 10, 20);
    view.worldXY(x2, y2, 50, 20);
    ASSERT_TRUE(rd.Polyline(Txyvalues{{x1, y1}, {x2, y2}}));
    // A 3-pixel circle with the pen off fills the box (x - 1, y - 1, x + 1, y + 1) without its
    // right and bottom edges: one pixel up and left of the point, for each of 10 .. 50.
    EXPECT_EQ(rd.result()->bounds(), (TRect{9, 19, 50, 20}));
    EXPECT_EQ(test::regionPixels(*rd.result()), 41);
}

// A sheet to look at: a picture with a brush stroke shown as the brush tools show it (red at
// 30 % through the stroke bitmap), and the stroke's traced outline drawn over it in blue.
TEST_F(TrgnDrawTest, BrushMaskSheet) {
    view.box = TRect{0, 0, 200, 120};
    TcanvasBitmap sheet(200, 120);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 200; ++x)
            sheet.bitmap().setPixel(x, y, test::rgb(x, 255 - y * 2, 160));
    rd.setPenWidth(14);
    rd.brushShape = 0;
    ASSERT_TRUE(rd.Polyline(Tpoints{{20, 20}, {80, 90}, {130, 30}, {180, 100}}));
    TmaskOp op;
    op.doMask(sheet.bitmap(), nullptr, &rd.getbm().bitmap(), TRect{0, 0, 199, 119}, 2, 255, 30, 0,
              0, 0);
    const TColor plain = sheet.bitmap().pixel(150, 10);
    EXPECT_EQ(plain, test::rgb(150, 235, 160)) << "outside the stroke";
    // With 30 % of red (255, 0, 0), red goes from 80 to 132.5, green from 75 to 52.5 and blue from
    // 160 to 112; the halves are cut off.
    const TColor tinted = sheet.bitmap().pixel(80, 90);
    EXPECT_EQ(tinted, test::rgb(132, 52, 112)) << "(80, 75, 160) moved 30 % towards red";

    TpolyPoints rings;
    ASSERT_TRUE(rd.rm->RgnToXY(*rd.result(), rings));
    ASSERT_EQ(rings.size(), 1u);
    // The outline is drawn after the tint checks, because it overwrites sheet pixels.
    for (const TPoint& p : rings[0])
        sheet.bitmap().setPixel(p.x, p.y, test::rgb(0, 0, 255));

    const std::string path = test::outputFolder() + "/brush_mask.png";
    std::string error;
    ASSERT_TRUE(plat::gfx::saveImage(path, sheet.bitmap(), plat::gfx::ImageFormat::Png, &error))
        << error;
    Bitmap back;
    ASSERT_TRUE(plat::gfx::loadImage(path, back));
    EXPECT_EQ(test::differing(back, sheet.bitmap()), 0) << "look at " << path;
}

} // namespace
} // namespace qv::TrgnDraw_test
