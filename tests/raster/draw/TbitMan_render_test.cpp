// The raster manager's rendering into views and its reprojection.
#include "raster/draw/TbitMan.h"

#include "raster/draw/Ttile.h"

#include "bitmap/TcanvasBitmap.h"
#include "coords/TLLlink.h"
#include "coords/TProjParams.h"
#include "coords/TlatLong.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tview.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
using plat::gfx::PixelFormat;
using plat::gfx::RGB;

// Draws pictures made of coloured blocks through a TbitMan into in-memory views, then reads pixels
// back at known ground points. The block colour expected at a point follows from the point's
// coordinates, so a shift, flip or wrong scale shows as a wrong colour. Each view starts grey,
// which tells untouched pixels from drawn ones. The later tests call Reproject directly and check
// its output bitmap and lower-left corner, once against gdalwarp run on the same input. Tests
// share the fixture's manager setup, and teardown clears the raster module's global state between
// them.
constexpr int32_t kPaper = 0xFFFFFF;
constexpr int32_t kGrey = RGB(90, 90, 90);
// A thread message of the application's own range, posted to see when the queue is handled.
constexpr uint32_t kRenderProbe = 0x8000 + 77;

// Blocks of 8 x 8 pixels, each of its own colour.
int32_t blockColour(int bx, int by) {
    // Red steps by 9 a column and green by 7 a row, so neighbouring blocks differ. Blue wraps at
    // 200 and stays within 40 to 239. Block (7, 12) gives 83, 114 and 71 + 40 = 111.
    return RGB(20 + bx * 9, 30 + by * 7, (bx * 5 + by * 3) % 200 + 40);
}
Bitmap blocks(int w, int h) {
    Bitmap b(w, h, PixelFormat::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, blockColour(x / 8, y / 8));
    return b;
}

// A view of w x h pixels on a canvas filled grey, centred on (cx, cy) at fmp ground units a pixel.
struct ViewFixture {
    ViewFixture(int w, int h, double cx, double cy, double fmp, double rotation = 0)
        : surface(w, h) {
        surface.fill(kGrey);
        view.setppmm(1);
        view.setmp(fmp);
        view.centrex = cx;
        view.centrey = cy;
        view.rotation = rotation;
        view.box = TRect{0, 0, w, h};
        // The view only points at the canvas inside surface, so a copied fixture would draw into
        // the original's pixels.
        view.canvas = &surface.canvas();
    }
    // Goes through the view's own screenXY, so rotation and scale are applied as the view defines
    // them. The point must fall inside the surface; the loops below skip those that don't.
    int32_t at(double gx, double gy) {
        int32_t x = 0, y = 0;
        view.screenXY(gx, gy, x, y);
        return surface.bitmap().pixel(x, y);
    }
    TcanvasBitmap surface;
    Tview view;
};

class TbitManRender : public FoundationFixture {
protected:
    // The print limit may still point at a local variable of the finished test, so it is cleared
    // before anything else runs.
    void TearDown() override {
        r_raster::printMaxBMsize = nullptr;
        r_raster::finalization();
        FoundationFixture::TearDown();
    }
    TbitMan man;
};

TEST_F(TbitManRender, TilesLandOnTheirGroundPointsTurnedOrNot) {
    // 160 x 160 pixels of 1 m from (1000, 2000): a view of 80 x 60 pixels of 0.5 m in its
    // middle is covered at any angle.
    const Bitmap image = blocks(160, 160);
    for (const double rotation : {0.0, 30.0}) {
        SCOPED_TRACE(rotation);
        Ttile t;
        // setBm takes a pointer to a bitmap that may be changed, so each pass lends a fresh copy
        // and image stays as the reference.
        Bitmap lent = image;
        t.setBm(&lent, 1000, 2000, 1);
        ViewFixture f(80, 60, 1080, 2080, 0.5, rotation);
        man.RenderBitmap(f.view, t);
        // The render must hand the view back with the rotation and box it came with.
        EXPECT_EQ(f.view.rotation, rotation);
        EXPECT_EQ(f.view.box.right, 80);
        int uncovered = 0;
        // Grey can't be mistaken for a block: red is 20 + 9 * bx, which is never 90.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x)
                uncovered += f.surface.bitmap().pixel(x, y) == kGrey;
        EXPECT_EQ(uncovered, 0);
        // Ground points at the middle of blocks show their blocks.
        int wrong = 0;
        for (int by = 7; by <= 12; ++by)
            for (int bx = 7; bx <= 12; ++bx) {
                // Block rows count down from the top edge at 2000 + 160, while ground y grows
                // upwards. Block (10, 10) has its middle at (1084, 2076), which unrotated is 8
                // pixels right of and 8 below the view's centre.
                const double gx = 1000 + bx * 8 + 4, gy = 2160 - (by * 8 + 4);
                int32_t x = 0, y = 0;
                f.view.screenXY(gx, gy, x, y);
                // Block middles outside the view, or within two pixels of its edge, are left out.
                // Unrotated this keeps blocks 8 to 11 each way.
                if (x < 2 || y < 2 || x > 77 || y > 57)
                    continue;
                wrong += f.at(gx, gy) != blockColour(bx, by);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Messages waiting when a tile is drawn are handled before the render returns: input and timers
// go on between tiles of a long render.
TEST_F(TbitManRender, PendingMessagesRunAfterEachTile) {
    plat::backend::HeadlessBackend backend(plat::backend::HeadlessBackend::defaultMonitors());
    plat::ui::Application app(backend);
    struct Hook {
        int seen = 0;
        void on(plat::ui::TMsg& msg, bool& handled) {
            if (msg.message == kRenderProbe) {
                ++seen;
                // Marks the probe as dealt with; other messages pass on untouched.
                handled = true;
            }
        }
    } hook;
    app.onMessage = {&hook, &Hook::on};
    const Bitmap image = blocks(64, 64);
    Ttile t;
    Bitmap lent = image;
    t.setBm(&lent, 0, 0, 1);
    ViewFixture f(40, 30, 32, 32, 1);
    // The message is only queued here and the test runs no message loop, so a count of 1 must come
    // from inside RenderBitmap.
    ASSERT_TRUE(app.postMessage(0, kRenderProbe));
    man.RenderBitmap(f.view, t);
    EXPECT_EQ(hook.seen, 1);
    // hook is destroyed before app, so the application must not keep a pointer to it.
    app.onMessage = {};
}

TEST_F(TbitManRender, TilesDrawThroughAConversionIntoAnotherSystem) {
    // A British grid picture of 200 x 200 pixels of 50 m shown in a UTM zone 30 view.
    TlatLong bng;
    bng.setcode(0);
    TlatLong utm;
    utm.setcode(30);
    TLLlink link;
    link.fLL = &bng;
    link.fDisplayLL = &utm;
    link.fpp = bng.getP();
    // Points into utm, which therefore has to outlive the link.
    link.fdisplayPP = &utm.getP();
    // Compares the two systems, so it comes after both sides are set. The assertion below makes
    // sure that the converting path is the one tested.
    link.checkIfSame();
    ASSERT_FALSE(link.isSame());
    Bitmap lent = blocks(200, 200);
    Ttile t;
    t.setBm(&lent, 380000, 280000, 50);
    double cx = 385000, cy = 285000;
    // Converts in place: the middle of the picture, (385000, 285000) on the grid, becomes the
    // view's centre in UTM.
    link.ToDisplay(cx, cy);
    ViewFixture f(100, 100, cx, cy, 50);
    man.RenderBitmap(f.view, t, link);
    int wrong = 0, checked = 0;
    for (int by = 0; by < 25; ++by)
        for (int bx = 0; bx < 25; ++bx) {
            // The picture's top edge is 280000 + 200 * 50 = 290000. Block (12, 12) has its middle
            // at 100 pixels each way, which is the picture's centre (385000, 285000).
            double gx = 380000 + (bx * 8 + 4) * 50, gy = 290000 - (by * 8 + 4) * 50;
            link.ToDisplay(gx, gy);
            int32_t x = 0, y = 0;
            f.view.screenXY(gx, gy, x, y);
            if (x < 1 || y < 1 || x > 98 || y > 98)
                continue;
            ++checked;
            wrong += f.at(gx, gy) != blockColour(bx, by);
        }
    // The view shows about 12 blocks each way; without this check a view that missed the picture
    // would pass with nothing compared.
    EXPECT_GT(checked, 20);
    EXPECT_EQ(wrong, 0);
}

TEST_F(TbitManRender, TheSourceStartsOnAMultipleOfEight) {
    Bitmap lent = blocks(100, 100);
    Ttile t;
    t.setBm(&lent, 0, 0, 1);
    // The view's left edge lies 13 pixels into the image: the render starts 5 pixels left of it.
    ViewFixture f(20, 20, 23, 50, 1);
    man.RenderBitmap(f.view, t);
    // The view's left edge is at 23 - 10 = 13. The multiple of eight below it is 8, and 8 - 13 =
    // -5.
    EXPECT_EQ(man.viewBox.left, -5);
    EXPECT_EQ(man.viewBox.right, 20);
    // Source column 13 and row 100 - 50.5 = 49.5, so row 49: starting further left must not shift
    // what is seen.
    EXPECT_EQ(f.at(13.5, 50.5), lent.pixel(13, 49));
}

TEST_F(TbitManRender, NothingIsDrawnForEmptyOrMissedTiles) {
    Bitmap lent = blocks(40, 40);
    Ttile t;
    struct Row {
        const char* name;
        double mp;
        double cx;
        int32_t viewWidth;
    };
    const Row rows[] = {
        {"pixel size 0", 0, 20, 40},
        {"outside the view", 1, 500, 40},
        {"a view without width", 1, 20, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        t.setBm(&lent, 0, 0, r.mp);
        ViewFixture f(40, 40, r.cx, 20, 1, 10);
        // Only the view's box shrinks; the surface keeps its 40 columns, so stray drawing would
        // still be counted.
        f.view.box.right = r.viewWidth;
        man.RenderBitmap(f.view, t);
        int touched = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                touched += f.surface.bitmap().pixel(x, y) != kGrey;
        EXPECT_EQ(touched, 0);
        // Rotation and box must also be unchanged when the render draws nothing.
        EXPECT_EQ(f.view.rotation, 10);
        EXPECT_EQ(f.view.box.right, r.viewWidth);
    }
    EXPECT_EQ(man.find(77), nullptr);
    ViewFixture f(40, 40, 20, 20, 1);
    man.RenderBitmap(f.view, 77u); // not listed: nothing
    EXPECT_EQ(f.surface.bitmap().pixel(20, 20), kGrey);
}

TEST_F(TbitManRender, MasksAndOpacity) {
    Bitmap lent(40, 40, PixelFormat::Bgr24);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            lent.setPixel(x, y, x < 20 ? RGB(250, 10, 10) : RGB(10, 10, 250));
    Ttile t;
    t.setBm(&lent, 0, 0, 1);
    // Red at half opacity over the grey canvas: (170, 50, 50).
    const int32_t half = RGB((250 + 90) / 2, (10 + 90) / 2, (10 + 90) / 2);
    struct Row {
        const char* name;
        std::string format;
        int in, out;
        // Expected at a red pixel inside the square (10, 10)-(30, 30), a red pixel outside it and
        // a blue pixel inside it.
        int32_t redIn, redOut, blueIn;
    };
    // The in and out figures are the opacities inside and outside the mask. For "colour", pixels
    // of maskcolour count as inside, so red is drawn and blue is left out wherever the square
    // lies.
    const Row rows[] = {
        {"vector", "vector", 100, 0, RGB(250, 10, 10), kGrey, RGB(10, 10, 250)},
        {"vector, half outside", "vector", 100, 50, RGB(250, 10, 10), half, RGB(10, 10, 250)},
        {"colour", "colour", 100, 0, RGB(250, 10, 10), RGB(250, 10, 10), kGrey},
        // The owner's mask: white over the view's left half.
        {"bitmap", "bitmap", 100, 0, RGB(250, 10, 10), RGB(250, 10, 10), kGrey},
        {"no mask at half", "", 50, 0, half, half, RGB(50, 50, 170)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The mask settings stay on the manager between renders, so every pass sets all of them,
        // whichever the format uses.
        man.maskformat = r.format;
        man.percentInMask = r.in;
        man.percentOutMask = r.out;
        man.maskcolour = RGB(250, 10, 10);
        // The polygon is in ground units, not pixels.
        man.xy = {{{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
        man.maskx1 = -100;
        man.masky1 = -100;
        man.maskx2 = 100;
        man.masky2 = 100;
        man.maskBM->resize(40, 40, PixelFormat::Mono1);
        // Clears all the mask's pixels first, so that only the left 20 columns set below are 1.
        man.maskBM->fillBytes(0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 20; ++x)
                man.maskBM->setRawPixel(x, y, 1);
        ViewFixture f(40, 40, 20, 20, 1);
        man.RenderBitmap(f.view, t);
        // The first two points lie in the red half, which is also the white half of the bitmap
        // mask; the third lies in the blue half. Only the second is outside the square.
        for (const auto& [gx, gy, want] :
             {std::tuple{15.5, 20.5, r.redIn}, {5.5, 5.5, r.redOut}, {25.5, 20.5, r.blueIn}}) {
            const int32_t got = f.at(gx, gy);
            // A difference of 1 allows for rounding in the blend.
            EXPECT_NEAR(plat::gfx::getR(got), plat::gfx::getR(want), 1) << gx << ", " << gy;
            EXPECT_NEAR(plat::gfx::getB(got), plat::gfx::getB(want), 1) << gx << ", " << gy;
        }
    }
    // The mask polygon in the view's pixels.
    man.maskformat = "vector";
    ViewFixture f(40, 40, 20, 20, 1);
    man.RenderBitmap(f.view, t);
    ASSERT_EQ(man.maskPt.size(), 4u);
    EXPECT_EQ(man.maskPolys, (TiList{4}));
    // The first corner, ground (10, 10), lands on pixel (10, 30): the view's top edge is at ground
    // 40 and y is turned over.
    EXPECT_EQ(man.maskPt[0].x, 10);
    EXPECT_EQ(man.maskPt[0].y, 30);
}

TEST_F(TbitManRender, ARenderSplitForPrintingEqualsTheWholeOne) {
    const Bitmap image = blocks(120, 90);
    Ttile t;
    Bitmap lent = image;
    t.setBm(&lent, 0, 0, 1);
    ViewFixture whole(100, 80, 60, 45, 1);
    man.RenderBitmap(whole.view, t);
    // 100 x 80 x 12 bytes against a limit of a third of it: 4 x 4 parts.
    uint64_t limit = 100 * 80 * 12 / 3;
    // The manager reads the limit through this pointer, so the later change to limit takes effect
    // without setting it again.
    r_raster::printMaxBMsize = &limit;
    ViewFixture split(100, 80, 60, 45, 1);
    man.RenderBitmap(split.view, t);
    // Every pixel is compared, so a gap, overlap or shift at a seam between parts would count.
    int differ = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            differ += split.surface.bitmap().pixel(x, y) != whole.surface.bitmap().pixel(x, y);
    EXPECT_EQ(differ, 0);
    // The view's box must be whole again after the parts are drawn.
    EXPECT_EQ(split.view.box.right, 100);
    // 0 is no limit.
    limit = 0;
    ViewFixture unlimited(100, 80, 60, 45, 1);
    man.RenderBitmap(unlimited.view, t);
    EXPECT_EQ(unlimited.surface.bitmap().pixel(50, 40), whole.surface.bitmap().pixel(50, 40));
}

TEST_F(TbitManRender, PlainBitmapsGreyAndTint) {
    const Bitmap image = blocks(32, 32);
    ViewFixture f(64, 64, 16, 16, 0.5);
    man.RenderBitmap(f.view, image, 0, 0, 1, 100);
    // At 0.5 units a pixel, 4.25 is the middle of a screen pixel. The source pixel is column 4,
    // row 32 - 27.75 = 4.25, so row 4.
    EXPECT_EQ(f.at(4.25, 27.75), image.pixel(4, 4));
    EXPECT_EQ(f.at(20.25, 3.75), image.pixel(20, 28));
    ViewFixture g(64, 64, 16, 16, 0.5);
    man.RenderBitmap(g.view, image, 0, 0, 1, 50);
    const int32_t c = g.at(4.25, 27.75);
    EXPECT_NEAR(plat::gfx::getR(c), (plat::gfx::getR(image.pixel(4, 4)) + 90) / 2, 1);
    ViewFixture missed(64, 64, 500, 16, 0.5);
    man.RenderBitmap(missed.view, image, 0, 0, 1, 100);
    EXPECT_EQ(missed.surface.bitmap().pixel(32, 32), kGrey);

    Bitmap b(3, 1, PixelFormat::Bgr24);
    b.setPixel(0, 0, RGB(200, 100, 0));
    b.setPixel(1, 0, RGB(255, 255, 255));
    b.setPixel(2, 0, RGB(0, 0, 0));
    Bitmap grey = b;
    man.MakeGray(grey, 3, 1);
    // The grey is the plain mean, (200 + 100 + 0) / 3 = 100; a luminance weighting would give
    // about 118.
    EXPECT_EQ(grey.pixel(0, 0), RGB(100, 100, 100));
    EXPECT_EQ(grey.pixel(1, 0), kPaper);
    Bitmap tint = b;
    man.MakeTint(tint, 2, 1, 0, 0, 128);
    // Only the first two pixels; white stays white, black would become the tint colour.
    EXPECT_EQ(tint.pixel(1, 0), kPaper);
    // The width passed is 2, so the third pixel keeps its black.
    EXPECT_EQ(tint.pixel(2, 0), 0);
    EXPECT_EQ(plat::gfx::getB(tint.pixel(0, 0)) > plat::gfx::getR(tint.pixel(0, 0)), true);
}

TEST_F(TbitManRender, ReprojectionBetweenIdenticalRecordsOnlyAddsTheMargin) {
    TlatLong ll;
    ll.setcode(0);
    const TProjParams p = ll.getP();
    Bitmap image = blocks(500, 300);
    std::unique_ptr<Bitmap> out;
    double tx1 = 0, ty1 = 0, tmp = 0;
    ASSERT_TRUE(man.Reproject(image, &p, 400000, 300000, 10, out, &p, tx1, ty1, tmp));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width(), 504);
    // Two pixels of margin on each side: 300 + 4 rows, and 500 + 4 columns above.
    EXPECT_EQ(out->height(), 304);
    EXPECT_NEAR(tmp, 10, 1e-6);
    // The returned corner is the lower-left one, moved out by the margin of 2 pixels of 10.
    EXPECT_NEAR(tx1, 400000 - 20, 1e-3);
    EXPECT_NEAR(ty1, 300000 - 20, 1e-3);
    // The margin: the first row and column (the triangles reach one pixel up and left of their
    // corners) and the last two rows and columns stay white.
    int margin = 0;
    for (int x = 0; x < 504; ++x)
        margin += (out->pixel(x, 0) != kPaper) + (out->pixel(x, 302) != kPaper) +
                  (out->pixel(x, 303) != kPaper);
    for (int y = 0; y < 304; ++y)
        margin += (out->pixel(0, y) != kPaper) + (out->pixel(502, y) != kPaper) +
                  (out->pixel(503, y) != kPaper);
    EXPECT_EQ(margin, 0);
    // Inside, each pixel is the source's pixel two in, or a neighbour of it.
    int wrong = 0;
    for (int y = 2; y < 302; ++y)
        for (int x = 2; x < 502; ++x) {
            bool ok = false;
            for (int j = -1; j <= 1 && !ok; ++j)
                for (int i = -1; i <= 1 && !ok; ++i)
                    ok = out->pixel(x, y) == image.pixel(x - 2 + i, y - 2 + j);
            wrong += !ok;
        }
    EXPECT_EQ(wrong, 0);
    // A missing record makes nothing.
    EXPECT_FALSE(man.Reproject(image, nullptr, 0, 0, 1, out, &p, tx1, ty1, tmp));
    // out still held the first result, so null here shows that a refused call also drops the old
    // bitmap.
    EXPECT_EQ(out, nullptr);
}

TEST_F(TbitManRender, ReprojectionFromTheBritishGridToUtmMatchesGdalwarp) {
    TlatLong bng;
    bng.setcode(0);
    TlatLong utm;
    utm.setcode(30);
    const TProjParams from = bng.getP();
    const TProjParams to = utm.getP();
    // 300 x 200 pixels of 20 m, a smooth picture so that resampling differs little.
    Bitmap image(300, 200, PixelFormat::Bgr24);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixel(x, y, RGB(x * 255 / 299, y * 255 / 199, ((x / 30 + y / 30) % 2) * 200));
    const double x1 = 380000, y1 = 280000, mp = 20;
    std::unique_ptr<Bitmap> out;
    double tx1 = 0, ty1 = 0, tmp = 0;
    ASSERT_TRUE(man.Reproject(image, &from, x1, y1, mp, out, &to, tx1, ty1, tmp));
    const std::string dir = home->path();
    ASSERT_TRUE(plat::gfx::saveImage(dir + "src.tif", image, ImageFormat::Tiff));
    // A world file gives the centre of the top-left pixel: 380000 + 10 and 280000 + 200 * 20 - 10
    // = 283990.
    writeBytes(dir + "src.tfw", "20\n0\n0\n-20\n380010\n283990\n");
    // The towgs84 terms carry the datum shift to WGS84; without them the two results would not lie
    // on the same datum.
    const std::string bngDef =
        "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy "
        "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489 +units=m +no_defs";
    char te[200];
    // gdalwarp's -te wants xmin, ymin, xmax, ymax. With the same box and size as our output, pixel
    // (x, y) means the same ground in both.
    std::snprintf(te, sizeof te, "%.6f %.6f %.6f %.6f", tx1, ty1, tx1 + out->width() * tmp,
                  ty1 + out->height() * tmp);
    // The nodata value 255 makes GDAL's outside white like ours, and BIP writes the raw file as
    // interleaved RGB bytes. Both tools run quietly, so any output counts as a failure.
    EXPECT_EQ(sh("cd " + dir + " && gdalwarp -q -overwrite -r bilinear -s_srs '" + bngDef +
                 "' -t_srs '+proj=utm +zone=30 +datum=WGS84 +units=m +no_defs' -te " + te +
                 " -ts " + std::to_string(out->width()) + " " + std::to_string(out->height()) +
                 " -dstnodata 255 src.tif w.tif && gdal_translate -q -of ENVI -co "
                 "INTERLEAVE=BIP w.tif w.raw"),
              "");
    const std::string g = readBytes(dir + "w.raw");
    // gdalPixel indexes this buffer without checking, so the size is asserted first.
    ASSERT_EQ(g.size(), static_cast<std::size_t>(out->width() * out->height() * 3));
    // The image's box: the pixels that are not white, within 2 pixels of GDAL's.
    auto box = [&](auto colour) {
        // Starts inside out so that the first coloured pixel sets every side; right and bottom are
        // exclusive.
        TRect r{out->width(), out->height(), 0, 0};
        for (int y = 0; y < out->height(); ++y)
            for (int x = 0; x < out->width(); ++x)
                if (colour(x, y) != kPaper) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    };
    auto gdalPixel = [&](int x, int y) {
        const auto* p = reinterpret_cast<const uint8_t*>(g.data()) + (y * out->width() + x) * 3;
        return RGB(p[0], p[1], p[2]);
    };
    const TRect ours = box([&](int x, int y) { return out->pixel(x, y); });
    const TRect theirs = box(gdalPixel);
    EXPECT_NEAR(ours.left, theirs.left, 2);
    EXPECT_NEAR(ours.top, theirs.top, 2);
    EXPECT_NEAR(ours.right, theirs.right, 2);
    EXPECT_NEAR(ours.bottom, theirs.bottom, 2);
    // Inside both, the colours agree within the resampling's tolerance for nearly all pixels.
    int compared = 0, far = 0;
    // Four pixels in from GDAL's box, where the edges are blended with white.
    for (int y = theirs.top + 4; y < theirs.bottom - 4; ++y)
        for (int x = theirs.left + 4; x < theirs.right - 4; ++x) {
            const int32_t a = out->pixel(x, y), b = gdalPixel(x, y);
            // The picture comes out slightly turned, so the corners of its box can be white in
            // either result.
            if (a == kPaper || b == kPaper)
                continue;
            ++compared;
            // Blue is left out because its squares have hard edges, where a small shift makes a
            // large difference. A difference of 12 is about 14 columns in red or 9 rows in green.
            far += std::abs(plat::gfx::getR(a) - plat::gfx::getR(b)) > 12 ||
                   std::abs(plat::gfx::getG(a) - plat::gfx::getG(b)) > 12;
        }
    // The source has 60000 pixels, so this makes sure that a large part of it was really compared.
    EXPECT_GT(compared, 40000);
    EXPECT_LT(far, compared / 50) << far << " of " << compared;
}

TEST_F(TbitManRender, ReprojectionRefusesABoxThatBlowsUp) {
    // A picture reaching the pole in latitude and longitude, into the British grid.
    TlatLong ll;
    ll.setcode(101);
    TlatLong bng;
    bng.setcode(0);
    const TProjParams from = ll.getP();
    const TProjParams to = bng.getP();
    Bitmap image = blocks(50, 50);
    std::unique_ptr<Bitmap> out;
    double tx1 = 0, ty1 = 0, tmp = 0;
    // 50 pixels of 1 degree from (-180, 40) reach latitude 90, far outside the area the British
    // grid's projection is meant for.
    EXPECT_FALSE(man.Reproject(image, &from, -180, 40, 1, out, &to, tx1, ty1, tmp));
    EXPECT_EQ(out, nullptr);
}

} // namespace
} // namespace qv::test
