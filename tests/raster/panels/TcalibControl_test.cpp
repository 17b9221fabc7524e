/*
 * Drives TdragCalibrate, which shows an image to be moved, stretched and turned over a map, and
 * TcalibControl, a panel with buttons to choose and save such an image, by calling their handlers
 * directly. Most tests first set an image with setName. Pointer steps then go through moveTo,
 * which also settles what lies under the pointer, followed by press and doMouseUp, so a press acts
 * on the hit left by the last move. Results are read from the control's own fields, and saved
 * images are checked through GDAL.
 */
#include "raster/panels/TcalibControl.h"

#include "RasterPanelsFixture.h"
#include "bitmap/Tbm24.h"
#include "controls/TfileButton.h"
#include "controls/TsliderLite.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "raster/draw/TbmTriangle.h"
#include "view/TviewPanel.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace qv::test {
namespace {

// Sets up one drag control without an image; tests that need one call setName themselves, so the
// state before any image can be tested too.
class DragCalibrate : public RasterPanelsFixture {
protected:
    void SetUp() override {
        RasterPanelsFixture::SetUp();
        dg = new TdragCalibrate(form.get());
        dg->setParent(form.get());
        dg->setBounds(0, 0, 400, 300);
        app->processMessages();
        // A checkerboard of 10-pixel squares: the sum is 0 at (0, 0), which is white, and 1 at
        // (10, 0), which is black.
        image = colourImage("scan.bmp", 200, 100, [](int32_t x, int32_t y) {
            return (x / 10 + y / 10) % 2 ? 0 : 0xFFFFFF;
        });
    }
    // The pointer at a view pixel, as the view panel reports a move.
    void moveTo(int32_t x, int32_t y) {
        // The handler is given no position, so the view's cursor fields must be set before it
        // runs.
        dg->view->cursorx = x;
        dg->view->cursory = y;
        dg->doMouseMove(dg->panel);
    }
    // The button pressed where the pointer was last reported, as the view panel reports a press.
    void press() {
        dg->view->downx = dg->view->cursorx;
        dg->view->downy = dg->view->cursory;
        dg->doMouseDown(dg->panel);
    }
    TdragCalibrate* dg = nullptr;
    std::string image;
};

TEST_F(DragCalibrate, AnImageAloneShowsCentredOverAnEmptyView) {
    ASSERT_TRUE(dg->setName(image));
    EXPECT_DOUBLE_EQ(dg->x0, 500);
    EXPECT_DOUBLE_EQ(dg->y0, 500);
    // The image is held by its middle pixel, (100, 50) of 200 x 100, on the world point (500,
    // 500). With 400 screen pixels for 500 units a screen pixel is 1.25 units, and the height
    // keeps the image's shape: 500 x 100 / 200 = 250.
    EXPECT_DOUBLE_EQ(dg->px, 100);
    EXPECT_DOUBLE_EQ(dg->py, 50);
    EXPECT_EQ(dg->imageWid, 400);
    EXPECT_EQ(dg->opacity, 50);
    EXPECT_DOUBLE_EQ(dg->wid, 500);
    EXPECT_DOUBLE_EQ(dg->hei, 250);
    EXPECT_EQ(dg->bt->x2 - dg->bt->x1, 400);
    // The words under the reference point are outlined in yellow.
    const plat::gfx::Bitmap& shown = *dg->basebm->getBitmap();
    int yellow = 0;
    for (int32_t y = dg->centreYi + 8; y < dg->centreYi + 40; ++y)
        for (int32_t x = dg->centreXi - 40; x < dg->centreXi + 40; ++x)
            yellow += (shown.pixel(x, y) & 0xFFFFFF) == 0x00FFFF;
    EXPECT_GT(yellow, 20);
}

// Drawing the image a million pixels wide (the deepest zoom) costs about what drawing it at its
// first size does: only the view's part of it is painted.
TEST_F(DragCalibrate, AnImageZoomedFarInDrawsAsQuicklyAsAtItsFirstSize) {
    ASSERT_TRUE(dg->setName(image));
    const auto drawnAt = [&](int32_t wid) -> Tmeasure {
        // wid is copied because the returned callable runs after drawnAt has ended, when a
        // reference to the parameter would dangle.
        return [&, wid] {
            // Set outside the timed part, so only the five redraws count. A cost that grew with
            // the width would rise 2,500-fold from 400 to 1,000,000 pixels, far past the limit of
            // 4.
            dg->imageWid = wid;
            return processCpuSeconds([&] {
                for (int i = 0; i < 5; ++i)
                    dg->redraw();
            });
        };
    };
    // The image then covers the whole view: half as many pixels again.
    expectRatioBelow(drawnAt(400), drawnAt(TdragCalibrate::kMaxImageWid), 4.0, 3,
                     "the image at its first size and at the deepest zoom");
}

TEST_F(DragCalibrate, TheCircleStretchesAndTurnsAndIgnoresItsCentre) {
    ASSERT_TRUE(dg->setName(image));
    const int32_t cx = dg->centreXi, cy = dg->centreYi;
    moveTo(cx + 300, cy);
    ASSERT_EQ(dg->hit, TdragCalibrate::kHitCircle);
    press();
    moveTo(cx + 600, cy);
    EXPECT_EQ(dg->imageWid, 800) << "outwards by 2 doubles the width";
    // Screen y grows downwards, so going from right of the centre to below it is a clockwise
    // quarter turn. The distance stays 600, so the width must stay 800.
    moveTo(cx, cy + 600);
    EXPECT_NEAR(dg->rotation, 90, 1e-9) << "a quarter turn clockwise";
    EXPECT_EQ(dg->imageWid, 800);
    // On the centre the distance is 0 and there is no direction. A factor or angle taken from it
    // could turn infinite or NaN and spoil the moves that follow, so the next move must still find
    // usable values.
    moveTo(cx, cy);
    moveTo(cx + 3, cy + 600);
    EXPECT_TRUE(std::isfinite(dg->rotation));
    EXPECT_GE(dg->imageWid, TdragCalibrate::kMinImageWid);
    dg->doMouseUp(dg->panel);
    EXPECT_EQ(dg->hit, TdragCalibrate::kHitNone);
    // The zoom buttons keep the width between 1 and 1,000,000 pixels.
    dg->imageWid = 600000;
    dg->doClick(dg->plusBut);
    EXPECT_EQ(dg->imageWid, TdragCalibrate::kMaxImageWid);
    dg->imageWid = 3;
    dg->doClick(dg->minusBut);
    dg->doClick(dg->minusBut);
    EXPECT_EQ(dg->imageWid, TdragCalibrate::kMinImageWid);
}

TEST_F(DragCalibrate, ThreeWheelNotchesZoomOnceAfterTheySettle) {
    ASSERT_TRUE(dg->setName(image));
    const double scale = dg->view->scale();
    const int32_t wid = dg->imageWid;
    const TPoint at = dg->panel->clientToScreen({200, 150});
    bool handled = false;
    for (int i = 0; i < 3; ++i) {
        // The 100 ms between notches is too short for the zoom to start; the notches only add up
        // until they stop.
        dg->doWheel(dg->panel, 0, -120, at, handled);
        settle(100);
        EXPECT_DOUBLE_EQ(dg->view->scale(), scale) << "nothing applied while notches come";
    }
    moveTo(10, 10);
    EXPECT_EQ(dg->hit, TdragCalibrate::kHitNone) << "pointer moves wait for the zoom";
    settle(200);
    // Three notches multiply the scale by 1.05 cubed, 1.157625, and divide the image's width in
    // pixels by the same: 400 / 1.157625 = 345.5, rounded to 346.
    EXPECT_NEAR(dg->view->scale(), scale * 1.05 * 1.05 * 1.05, scale * 1e-9);
    EXPECT_EQ(dg->imageWid, static_cast<int32_t>(std::nearbyint(wid / (1.05 * 1.05 * 1.05))));
    // No pending factor and no timer: if either were left over, the long wait below could bring a
    // second zoom.
    EXPECT_EQ(dg->newscale, 0);
    EXPECT_EQ(dg->wheeltimer, nullptr);
    settle(1000);
    EXPECT_NEAR(dg->view->scale(), scale * 1.05 * 1.05 * 1.05, scale * 1e-9) << "once only";
}

// A redraw reads the pointer where it is by then, which on a busy machine is already past the
// press: the drag is measured from where the button went down.
TEST_F(DragCalibrate, ADragBoxDragCountsFromWhereTheButtonWentDown) {
    ASSERT_TRUE(dg->setName(image));
    const TRect b = dg->dragBox;
    const int32_t x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    moveTo(x, y);
    ASSERT_EQ(dg->hit, TdragCalibrate::kHitDragBox);
    dg->view->downx = x;
    dg->view->downy = y;
    // The pointer has already moved 40 left and 30 down when the handler runs. A drag counted from
    // the cursor instead of downx and downy would come out as (0, 0).
    dg->view->cursorx = x - 40;
    dg->view->cursory = y + 30;
    dg->doMouseDown(dg->panel);
    moveTo(x - 40, y + 30);
    EXPECT_EQ(dg->dragx, -40);
    EXPECT_EQ(dg->dragy, 30);
}

TEST_F(DragCalibrate, AReferencePointOffTheViewGivesACircleThroughItsMiddle) {
    ASSERT_TRUE(dg->setName(image));
    dg->x0 = 5000;
    dg->redraw();
    const TRect& box = dg->view->box;
    EXPECT_EQ(dg->radiusi,
              static_cast<int32_t>(std::nearbyint(std::hypot(dg->centreXi - box.width() / 2.0,
                                                             dg->centreYi - box.height() / 2.0))));
}

TEST_F(DragCalibrate, AClickOnAReferenceLineMovesTheReferencePoint) {
    TgobArray g;
    // One line lies along y = 300 and one along x = 100. The point clicked below, (600, 300), is
    // on the first and 500 units from the second.
    g.add(obLine, Txyvalues{{100, 300}, {900, 300}});
    g.add(obLine, Txyvalues{{100, 100}, {100, 700}});
    const std::string dra = home->path() + "ref.dra";
    TwriteDra writer;
    ASSERT_TRUE(writer.write(g, dra));
    ASSERT_TRUE(dg->setDra(dra));
    ASSERT_TRUE(dg->setName(image));
    int32_t xi = 0, yi = 0;
    dg->view->screenXY(600, 300, xi, yi);
    moveTo(xi, yi);
    // Nothing to drag may lie under the pointer, or the press would start a drag instead of
    // picking the line.
    ASSERT_EQ(dg->hit, TdragCalibrate::kHitNone);
    press();
    dg->doMouseUp(dg->panel);
    // x comes from the pointer and is only as exact as whole view pixels allow, while y is the
    // line's own and must be 300.
    EXPECT_NEAR(dg->x0, 600, dg->view->mp() * 4);
    EXPECT_NEAR(dg->y0, 300, 1e-9);
    // The image follows: its pixel (px, py) is drawn on the new point.
    int32_t cx = 0, cy = 0;
    dg->view->screenXY(dg->x0, dg->y0, cx, cy);
    EXPECT_EQ(dg->centreXi, cx);
    EXPECT_EQ(dg->centreYi, cy);
}

TEST_F(DragCalibrate, SavingWritesTheImageWhereItIsPlaced) {
    EXPECT_FALSE(dg->SaveAs(home->path() + "early.bmp")) << "no image drawn yet";
    EXPECT_EQ(reports.size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(home->path() + "early.bmp"));
    ASSERT_TRUE(dg->setName(image));
    // 400 screen pixels for the 200 image pixels: 2 screen pixels a pixel.
    const double mp = dg->view->mp() * 2;
    for (const char* ext : {"bmp", "tif", "jpg"}) {
        SCOPED_TRACE(ext);
        const std::string out = home->path() + "placed." + ext;
        ASSERT_TRUE(dg->SaveAs(out));
        EXPECT_TRUE(std::filesystem::exists(r_BitBase::worldFileName(out)));
        // GDAL must find the pixel size within 1 %, about 204 x 104 pixels, which is the 200 x 100
        // image with 2 more on each side, and the middle within a pixel of (500, 500).
        std::ostringstream script;
        script << "from osgeo import gdal\n"
               << "d = gdal.Open('" << out << "')\n"
               << "g = d.GetGeoTransform()\n"
               << "cx = g[0] + g[1] / 2 + d.RasterXSize * g[1] / 2\n"
               << "cy = g[3] + g[5] / 2 + d.RasterYSize * g[5] / 2\n"
               << "print(abs(g[1] - " << mp << ") < " << mp * 0.01 << ", abs(d.RasterXSize - 204)"
               << " <= 1, abs(d.RasterYSize - 104) <= 1, abs(cx - 500) <= g[1],"
               << " abs(cy - 500) <= g[1])\n";
        EXPECT_EQ(python(script.str()), "True True True True True\n");
    }
}

TEST_F(DragCalibrate, ThePanelFinishesAfterItsHandlerWithDoneOnlyOnSuccess) {
    auto* panel = new TcalibControl(form.get());
    panel->setParent(form.get());
    panel->setBounds(0, 0, 400, 300);
    int dones = 0;
    panel->onDone = [&] { ++dones; };
    struct Count {
        int n = 0;
        void hit(plat::TObject*) { ++n; }
    } finishes;
    panel->onFinish = {&finishes, &Count::hit};
    EXPECT_FALSE(panel->saveBut->enabled());
    panel->bmBut->fname = image;
    panel->doClick(panel->bmBut);
    EXPECT_TRUE(panel->saveBut->enabled());
    EXPECT_TRUE(panel->opacityBox->enabled());
    // The folder does not exist, so the save fails. The wait gives an onFinish queued by mistake
    // time to arrive before the counts are checked.
    panel->saveBut->fname = home->path() + "missing/out.bmp";
    panel->doClick(panel->saveBut);
    settle(20);
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(finishes.n, 0);
    panel->saveBut->fname = home->path() + "out.bmp";
    panel->doClick(panel->saveBut);
    // onDone comes during the click, onFinish only when messages run afterwards, so an owner that
    // removes the panel in onFinish does not destroy it under its own running handler.
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(finishes.n, 0);
    settle(20);
    EXPECT_EQ(finishes.n, 1);
}

} // namespace
} // namespace qv::test
