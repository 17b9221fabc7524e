#include "raster/draw/TecwDraw.h"

#include "bitmap/Tbm24.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tview.h"
#include "raster/RasterTestSupport.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace qv {
namespace {

using test::largestDifference;
using test::sh;

// Lossless JPEG 2000 files that GDAL writes, made once for the suite: a detailed picture 1300
// rows tall placed at one metre a pixel, and a smooth gradient.
class TecwDrawTest : public test::FoundationFixture {
protected:
    static void SetUpTestSuite() {
        files.make("convert -size 120x1300 -seed 5 plasma: -depth 8 tall.tif"
                   " && convert -size 200x300 gradient:red-blue -rotate 90 -depth 8 grad.tif"
                   " && gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100"
                   " -a_ullr 0 1300 120 0 tall.tif tall.jp2"
                   " && gdal_translate -q -of JP2OpenJPEG -co REVERSIBLE=YES -co QUALITY=100"
                   " -a_ullr 0 200 300 0 grad.tif grad.jp2");
    }
    static void TearDownTestSuite() { files.drop(); }
    void SetUp() override {
        FoundationFixture::SetUp();
        ASSERT_TRUE(files) << "the JPEG 2000 fixtures could not be made: " << files.failure;
    }

    std::string gdalWindow(const std::string& file, int l, int t, int w, int h, int ow, int oh,
                           const std::string& resampling = "near") {
        return test::gdalWindow(files.path() + file, l, t, w, h, ow, oh,
                                home->path() + "window.raw", "-r " + resampling);
    }

    static inline test::SuiteFiles files;
};

// A box drawn smaller than the file is read at the bitmap's resolution and equals GDAL's window;
// a box drawn larger is read at the file's resolution and enlarged bilinearly.
TEST_F(TecwDrawTest, DrawToBitmaps) {
    TecwDraw reader;
    reader.setname(files.path() + "grad.jp2");
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    Tbm24 small;
    small.setsize(75, 50);
    ASSERT_TRUE(reader.DrawToBMP(small, 75, TRect{0, 0, 300, 200}, 50));
    EXPECT_EQ(
        largestDifference(small, 0, 0, 75, 50, gdalWindow("grad.jp2", 0, 0, 300, 200, 75, 50)), 0);

    // Four times larger: the bilinear stretch and GDAL's bilinear resampling differ by their
    // half-pixel offset, at most two levels on this gradient of under two levels a pixel.
    Tbm24 large;
    large.setsize(200, 120);
    ASSERT_TRUE(reader.DrawToBMP(large, 200, TRect{100, 60, 150, 90}, 120));
    EXPECT_EQ(reader.temp->width(), 50);
    EXPECT_EQ(reader.temp->height(), 30);
    EXPECT_LE(largestDifference(large, 0, 0, 200, 120,
                                gdalWindow("grad.jp2", 100, 60, 50, 30, 200, 120, "bilinear")),
              2);

    // Only the bitmap's own pixels are written, whatever size the caller names.
    Tbm24 narrow;
    narrow.setsize(10, 10);
    EXPECT_TRUE(reader.DrawToBMP(narrow, 75, TRect{0, 0, 300, 200}, 50));
    EXPECT_FALSE(reader.DrawToBMP(narrow, 0, TRect{0, 0, 300, 200}, 50));
    EXPECT_FALSE(reader.DrawToBMP(narrow, 10, TRect{5, 5, 5, 10}, 10));
}

// A view 1200 rows high is drawn in bands of 500, 500 and 200 rows, which together equal the
// file's pixels; a view beside the file draws nothing.
TEST_F(TecwDrawTest, DrawsAViewInBands) {
    TecwDraw reader;
    reader.setname(files.path() + "tall.jp2");
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    ASSERT_EQ(reader.mp(), 1);
    Tbm24 bm;
    bm.setsize(120, 1200);
    bm.fillWhite();
    Tview view;
    view.setppmm(1);
    view.setscale(1000); // one metre a pixel
    view.box = TRect{0, 0, 120, 1200};
    view.centrex = 60;
    view.centrey = 650; // rows 50 to 1250 of the file
    view.fbm24 = &bm;
    ASSERT_TRUE(reader.Draw(view));
    ASSERT_TRUE(reader.tempbm);
    EXPECT_EQ(reader.tempbm->height(), 200);
    EXPECT_EQ(
        largestDifference(bm, 0, 0, 120, 1200, gdalWindow("tall.jp2", 0, 50, 120, 1200, 120, 1200)),
        0);

    // Half the scale: two metres a pixel, one band.
    Tbm24 half;
    half.setsize(60, 300);
    view.setscale(2000);
    view.box = TRect{0, 0, 60, 300};
    view.centrey = 700; // rows 300 to 900
    view.fbm24 = &half;
    ASSERT_TRUE(reader.Draw(view));
    EXPECT_EQ(
        largestDifference(half, 0, 0, 60, 300, gdalWindow("tall.jp2", 0, 300, 120, 600, 60, 300)),
        0);

    view.centrex = 500;
    half.fillWhite();
    EXPECT_FALSE(reader.Draw(view));
    uint8_t r = 0, g = 0, b = 0;
    half.getPixel(30, 150, r, g, b);
    EXPECT_EQ(r + g + b, 3 * 255);
}

} // namespace
} // namespace qv
