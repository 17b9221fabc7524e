/*
 * Tests picture export at several levels: the size a typed width gives, the refusal of an
 * oversized image, the calibration files written beside a saved image, and the drawing of a view's
 * layers into a bitmap. The panel tests hand over a picture through sbm, call prepare, then type a
 * width and pump messages before asking for the image. The other tests call the saving and drawing
 * functions directly and compare files and pixels with map positions worked out by hand.
 */
#include "page/panels/TimagePage.h"

#include "controls/ControlsFixture.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "page/OutputPeers.h"
#include "platform/gfx/Bitmap.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "raster/r_BitBase.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using r_imageSave::TimagePage;

class TimagePageTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        dir = home->path();
        const char* data = std::getenv("QV_TEST_DATA");
        // A fatal failure here leaves SetUp before the next line, where building a std::string
        // from a null pointer would be undefined, and gtest then skips the test body.
        ASSERT_NE(data, nullptr);
        os->resourcedir = std::string(data) + "/../../resources/";
    }
    // File names are appended straight to this, so it has to end in a separator.
    std::string dir;
};

TEST_F(TimagePageTest, WidthSetsTheHeightInThePicturesProportions) {
    plat::gfx::Bitmap picture(1000, 600, plat::gfx::PixelFormat::Bgr24);
    TimagePage page(nullptr);
    page.setParent(form.get());
    // The page holds a plain pointer. The picture is declared first, so it is destroyed after the
    // page.
    page.sbm = &picture;
    int drawn = 0;
    page.onDraw = [&](plat::gfx::Bitmap& bm) {
        ++drawn;
        EXPECT_EQ(bm.width(), 2500);
    };
    page.prepare();
    EXPECT_EQ(page.wid, 1000);
    EXPECT_EQ(page.hei, 600);
    ASSERT_TRUE(page.minibm);
    EXPECT_EQ(page.minibm->width(), 400);
    // 400 x 600 / 1000 = 240.
    EXPECT_EQ(page.minibm->height(), 240);
    EXPECT_EQ(page.widedit->gettext(), "1000");

    // The cases run in order on one page, and a refused text leaves the size of the case before
    // it. 50 is refused and 51 accepted; 51 x 0.6 = 30.6 rounds to 31. The last case shows that
    // the height comes from the picture and not from the current rounded size: 2500 x 31 / 51
    // would give about 1520 instead of 1500.
    const struct {
        const char* text;
        int32_t wid, hei;
    } cases[] = {{"2500", 2500, 1500}, {"40", 2500, 1500}, {"abc", 2500, 1500},
                 {"51", 51, 31},       {"50", 51, 31},     {"2500", 2500, 1500}};
    for (const auto& c : cases) {
        page.widedit->setText(c.text);
        app->processMessages();
        EXPECT_EQ(page.wid, c.wid) << c.text;
        EXPECT_EQ(page.hei, c.hei) << c.text;
    }
    ASSERT_TRUE(page.makeImage());
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(page.tbm->width(), 2500);
    EXPECT_EQ(page.tbm->height(), 1500);
}

TEST_F(TimagePageTest, ImageTooLargeToHoldIsRefusedWithItsSize) {
    plat::gfx::Bitmap picture(1000, 600, plat::gfx::PixelFormat::Bgr24);
    TimagePage page(nullptr);
    page.sbm = &picture;
    std::vector<std::string> told;
    page.onMessage = [&](const std::string& t) { told.push_back(t); };
    page.prepare();
    // At 1000 x 600 this width asks for 100000 x 60000, which is 6e9 pixels and more than a 32-bit
    // count can hold.
    page.widedit->setText("100000");
    app->processMessages();
    EXPECT_FALSE(page.makeImage());
    EXPECT_FALSE(page.tbm);
    // The check is fatal because told[0] is read next.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("100000 x 60000 pixels"), std::string::npos) << told[0];
}

// A view picture 600 pixels high at 2 m a pixel, exported 1500 pixels high: each image pixel is
// 2 x 600 / 1500 = 0.8 m, and the image is centred on the view's centre.
TEST_F(TimagePageTest, CalibratedImageCarriesTrailerWorldFileAndBritishProjection) {
    plat::gfx::Bitmap bm(2500, 1500, plat::gfx::PixelFormat::Bgr24);
    bm.fillBytes(0x80);
    std::string why;
    ASSERT_TRUE(r_imageSave::saveCalibrated(bm, dir + "v.jpg", 450000, 200000, 600, 2, true, why))
        << why;
    const double mp = 0.8;
    double x1 = 0, y2 = 0, gotMp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(dir + "v.jpg", x1, y2, gotMp));
    // 1250 is half the image width, so the left edge is 450000 - 1000 = 449000. Half the height,
    // 750 pixels, puts the top edge at 200000 + 600 = 200600.
    EXPECT_NEAR(x1, 450000 - 1250 * mp, 1e-6);
    EXPECT_NEAR(y2, 200000 + 750 * mp, 1e-6);
    EXPECT_NEAR(gotMp, mp, 1e-9);
    std::string world = slurp(dir + "v.jgw");
    std::erase(world, '\r');
    // Lines 5 and 6 centre the top-left pixel, half a pixel in from the corner.
    EXPECT_EQ(world, "          0.80000000\n          0.00000000\n          0.00000000\n"
                     "         -0.80000000\n     449000.40000000\n     200599.60000000\n");
    EXPECT_EQ(slurp(dir + "v.prj"), slurp(os->resourcedir + "uk.prj"));
    // GDAL places the image where the program's own reader and the trailer do.
    const std::string info = peer({"gdalinfo", dir + "v.jpg"}, dir);
    // GDAL reports the outer corner of the first pixel, so the half pixel of the world file is
    // gone again here.
    EXPECT_NE(info.find("Origin = (449000.000000000000000,200600.000000000000000)"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("Pixel Size = (0.800000000000000,-0.800000000000000)"), std::string::npos)
        << info;
    const std::string srs = peer({"gdalsrsinfo", "-o", "proj4", dir + "v.prj"}, dir);
    EXPECT_NE(srs.find("+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000"),
              std::string::npos)
        << srs;

    // Another projection gets no projection file.
    ASSERT_TRUE(r_imageSave::saveCalibrated(bm, dir + "w.tif", 450000, 200000, 600, 2, false, why))
        << why;
    EXPECT_FALSE(slurp(dir + "w.tfw").empty());
    EXPECT_TRUE(slurp(dir + "w.prj").empty());

    // The directory "none" was not created, so the save has to fail and give its reason in why.
    EXPECT_FALSE(r_imageSave::saveCalibrated(bm, dir + "none/v.jpg", 0, 0, 600, 2, false, why));
    EXPECT_FALSE(why.empty());
}

TEST_F(TimagePageTest, TheViewIsDrawnFromTheLayersWithTheLiveLayerOverThem) {
    // A view 200 x 100 pixels of 2 m about (1000, 1000), drawn 400 pixels wide: 1 m a pixel,
    // (800, 1100) at the top-left corner. A drawing layer's square from (850, 950) to
    // (950, 1050) lies in pixels 50 to 150 across, the live layer's from (1050, 950) to
    // (1150, 1050) in 250 to 350; both 50 to 150 down.
    const auto square = [](double x) {
        // The first point is repeated at the end to close the ring.
        return Txyvalues{{x, 950}, {x, 1050}, {x + 100, 1050}, {x + 100, 950}, {x, 950}};
    };
    TgobArray drawing;
    drawing.add(6, square(850))->updateBounds();
    ASSERT_TRUE(r_Dra::SaveDraFile(drawing, dir + "square.dra"));
    Tproject p(nullptr, nullptr);
    // A negative result would mean that the layer was not added.
    ASSERT_GE(p.layers->add(dir + "square.dra"), 0);
    p.live->fg->add(6, square(1050))->updateBounds();
    Tview view;
    view.centrex = 1000;
    view.centrey = 1000;
    // At 1:8000 and 4 pixels per mm, a pixel covers 8000 / 4 = 2000 mm, or 2 m. The positions
    // above depend on this, so it is asserted below.
    view.setppmm(4);
    view.setscale(8000);
    ASSERT_DOUBLE_EQ(view.mp(), 2);
    const auto inked = [](const plat::gfx::Bitmap& bm, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) {
        int32_t n = 0;
        // The upper bounds are exclusive, so neighbouring rectangles count no pixel twice. The
        // mask drops the top byte before the comparison with white.
        for (int32_t y = y1; y < y2; ++y)
            for (int32_t x = x1; x < x2; ++x)
                n += (bm.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    // Ink within two pixels of each square, none elsewhere.
    const auto outside = [&](const plat::gfx::Bitmap& bm) {
        // These five rectangles tile the whole bitmap except columns 48 to 152 and 248 to 352 of
        // rows 48 to 152. The bitmap is not filled beforehand, so a count of 0 also needs drawView
        // to leave a white ground.
        return inked(bm, 0, 0, 400, 48) + inked(bm, 0, 153, 400, 200) + inked(bm, 0, 48, 48, 153) +
               inked(bm, 153, 48, 248, 153) + inked(bm, 353, 48, 400, 153);
    };
    plat::gfx::Bitmap with(400, 200, plat::gfx::PixelFormat::Bgr24);
    r_imageSave::drawView(view, 200, 100, *p.layers, p.live.get(), with);
    // A one-pixel outline over 50 to 150 inclusive has 4 x 101 - 4 = 400 pixels, so more ink than
    // that is required.
    EXPECT_GT(inked(with, 48, 48, 153, 153), 400) << "the layer's square";
    EXPECT_GT(inked(with, 248, 48, 353, 153), 400) << "the live square";
    EXPECT_EQ(outside(with), 0);
    plat::gfx::Bitmap without(400, 200, plat::gfx::PixelFormat::Bgr24);
    // With a null live layer, the drawing layer must still appear while the live square's area
    // stays white.
    r_imageSave::drawView(view, 200, 100, *p.layers, nullptr, without);
    EXPECT_GT(inked(without, 48, 48, 153, 153), 400);
    EXPECT_EQ(inked(without, 248, 48, 353, 153), 0);
}

} // namespace
} // namespace qv::test
