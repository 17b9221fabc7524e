/*
 * Exercises image decoding, sampling, drawing and saving through Twic. getBuf and doGetBuf decode
 * a rectangle, and getPixel and getPixelD then read it with coordinates counted from its corner; a
 * decode by another Twic ends that extract. A world file beside the image calibrates it, which
 * lets Draw place it in a view and SaveAs write a matching world file. Results are checked against
 * computed pixel patterns and against GDAL and ImageMagick run as commands.
 */
#include "bitmap/Twic.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/r_BitBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::Twic_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// Runs a shell command and returns its output with the error stream mixed in. The exit status is
// dropped, so callers compare the text: a message from a failing tool then breaks a comparison
// with "" or "0".
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    // The length is passed to append because the output may be binary: the raw pixels read with
    // cat contain zero bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

bool exists(const std::string& name) {
    return std::ifstream(name).good();
}

// A picture whose every pixel differs from its neighbours.
Bitmap pattern(int32_t w, int32_t h) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, plat::gfx::RGB(x * 7 % 256, y * 11 % 256, (x * y + 40) % 256));
    return bm;
}

class TwicTest : public test::FoundationFixture {
protected:
    void TearDown() override {
        // r_wic is finalized after each test, while the base fixture is still in place.
        r_wic::finalization();
        test::FoundationFixture::TearDown();
    }
    std::string savePng(const std::string& name, const Bitmap& bm) {
        const std::string path = home->path() + name;
        // An ASSERT would not compile here, as it returns without a value. The path is joined
        // without a separator, so the home path must end in one.
        EXPECT_TRUE(plat::gfx::saveImage(path, bm, plat::gfx::ImageFormat::Png));
        return path;
    }
};

TEST_F(TwicTest, RectangleDecodesAreClampedWithTheirStrides) {
    Twic w(savePng("p.png", pattern(40, 30)));
    EXPECT_EQ(w.fwidth, 40);
    EXPECT_EQ(w.fheight, 30);
    EXPECT_EQ(w.fdepth, 24u);
    // The rectangle is cut to the 40 x 30 image, and a row takes 40 x 3 = 120 bytes.
    ASSERT_TRUE(w.doGetBuf(-10, -10, 50, 50, false));
    EXPECT_EQ(w.wid, 40);
    EXPECT_EQ(w.hei, 30);
    EXPECT_EQ(w.rowL, 120);
    // The buffer is top-down and starts at the extract's corner.
    ASSERT_TRUE(w.doGetBuf(5, 6, 9, 9, false));
    Tbgr c;
    // Position (1, 2) in the extract is image pixel (5 + 1, 6 + 2) = (6, 8). Tbgr lists blue
    // first, so the expected values run in the reverse order of pattern's RGB.
    ASSERT_TRUE(w.getPixel(1, 2, c));
    EXPECT_EQ(c, (Tbgr{static_cast<uint8_t>(6 * 8 + 40), 8 * 11, 6 * 7}));
    // The right side is exclusive: 5 .. 9 gives 4 columns, so column 4 is outside. A rectangle
    // starting at column 40 is empty after clamping and fails.
    EXPECT_FALSE(w.getPixel(4, 0, c));
    EXPECT_FALSE(w.doGetBuf(40, 0, 60, 10, false));

    ASSERT_TRUE(w.doGetBuf(0, 0, 33, 5, true));
    // With the last argument true, rows hold one bit a pixel and are padded to 4 bytes: 33 bits
    // need 5 bytes and take 8.
    EXPECT_EQ(w.rowL, 8);
}

TEST_F(TwicTest, AnotherDecodeInvalidatesTheExtract) {
    Twic a(savePng("a.png", pattern(10, 10)));
    Twic b(savePng("b.png", pattern(10, 10)));
    ASSERT_TRUE(a.getBuf(0, 0, 10, 10));
    ASSERT_TRUE(b.getBuf(0, 0, 3, 3));
    Tbgr c;
    // Pixel (5, 5) lies inside a's own 10 x 10 extract, so the failure comes from b's decode in
    // between.
    EXPECT_FALSE(a.getPixel(5, 5, c));
    EXPECT_TRUE(b.getPixel(1, 1, c));
}

TEST_F(TwicTest, BilinearSampleWeightsAndWhiteOutside) {
    Bitmap bm(2, 2, PixelFormat::Bgr24);
    bm.setPixel(0, 0, plat::gfx::RGB(0, 0, 0));
    bm.setPixel(1, 0, plat::gfx::RGB(255, 0, 0));
    bm.setPixel(0, 1, plat::gfx::RGB(0, 255, 0));
    bm.setPixel(1, 1, plat::gfx::RGB(0, 0, 101));
    Twic w(bm);
    ASSERT_TRUE(w.getBuf(0, 0, 2, 2));
    Tbgr c;
    // The centre: a quarter of each; 101 / 4 = 25.25 and 255 / 4 = 63.75.
    w.getPixelD(c, 0.5, 0.5);
    EXPECT_EQ(c, (Tbgr{25, 64, 64}));
    // At the bottom-right pixel only that pixel exists.
    w.getPixelD(c, 1.25, 1.75);
    // The pixel's own weight here is 0.75 * 0.25 = 0.1875. The full 101 shows that missing
    // neighbours are left out instead of being counted as black or white.
    EXPECT_EQ(c, (Tbgr{101, 0, 0}));
    w.getPixelD(c, 5, 5);
    EXPECT_EQ(c, (Tbgr{255, 255, 255}));
}

TEST_F(TwicTest, BitmapToBoxFitsKeepingTheAspect) {
    Twic w(savePng("wide.png", pattern(200, 100)));
    Bitmap target(120, 120, PixelFormat::Bgr24);
    target.fillBytes(255);
    plat::gfx::DC dc(&target);
    plat::gfx::Canvas cv(&dc);
    // The rectangle starts out non-empty, so the test can see that it is cleared when the box is
    // too narrow to draw in.
    TRect used{1, 1, 1, 1};
    w.BitmapToBox(cv, TRect{0, 0, 19, 100}, used);
    EXPECT_EQ(used, TRect{});
    EXPECT_EQ(target.pixel(5, 50), 0xFFFFFF);
    w.BitmapToBox(cv, TRect{0, 0, 100, 100}, used);
    // The 200 x 100 image is halved to 100 x 50 and centred, leaving (100 - 50) / 2 = 25 rows free
    // above and below. Row 24 therefore stays white.
    EXPECT_EQ(used, (TRect{0, 25, 100, 75}));
    EXPECT_EQ(target.pixel(50, 24), 0xFFFFFF);
    EXPECT_NE(target.pixel(50, 50), 0xFFFFFF);
}

TEST_F(TwicTest, DrawIntoAGeoreferencedView) {
    const std::string name = savePng("geo.png", pattern(40, 30));
    // The top-left pixel's centre: the image's outer corner is (5000, 7030).
    home->writeFile("geo.pgw", "1\n0\n0\n-1\n5000.5\n7029.5\n");
    Twic w(name);
    ASSERT_TRUE(w.fcalibrated);
    // The lower edge is the upper one less 30 rows of 1 metre: 7030 - 30 = 7000.
    EXPECT_DOUBLE_EQ(w.fy1, 7000);

    Tbm24 bm24;
    bm24.setsize(40, 30);
    Tview view;
    view.setppmm(1);
    view.setscale(1000); // 1 metre a pixel
    view.box = TRect{0, 0, 40, 30};
    // The centre is that of the image, (5000 + 20, 7000 + 15), so the view covers it exactly and
    // each view pixel must equal the image pixel at the same place.
    view.centrex = 5020;
    view.centrey = 7015;
    // Draw paints into this bitmap, which is why it is given the size of the view's box first.
    view.fbm24 = &bm24;
    ASSERT_TRUE(w.Draw(view));
    Bitmap original = pattern(40, 30);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            Tbgr c;
            bm24.getPixel(x, y, c);
            ASSERT_EQ(plat::gfx::RGB(c.r, c.g, c.b), original.pixel(x, y)) << x << "," << y;
        }

    view.centrex = 9000;
    EXPECT_FALSE(w.Draw(view));
}

// A zoomed-out view of a TIFF with overviews, inside the file or in an ".ovr" file beside it, is
// drawn from the coarsest overview still as fine as the view: the full image is red, every
// overview holds its own pattern, and the view shows the pattern of the level GDAL reads for the
// same output size, pixel for pixel where the level maps one to one onto the view.
TEST_F(TwicTest, AZoomedOutViewIsDrawnFromTheOverviewThatSuitsIt) {
    const std::string dir = home->path();
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python reads it.
    std::ofstream(dir + "make.py") << R"(import sys
from osgeo import gdal
import numpy as np
gdal.UseExceptions()
name, external = sys.argv[1], sys.argv[2] == 'external'
d = gdal.GetDriverByName('GTiff').Create(name, 2048, 1536, 3, gdal.GDT_Byte,
                                         ['TILED=YES', 'COMPRESS=DEFLATE'])
d.SetGeoTransform((100000, 2, 0, 300000, 0, -2))
for b in range(1, 4):
    d.GetRasterBand(b).Fill(255 if b == 1 else 0)
if external:
    d = None
    d = gdal.Open(name)
d.BuildOverviews('NEAREST', [2, 4, 8, 16])
d = None
d = gdal.Open(name + '.ovr' if external else name, gdal.GA_Update)
for b in range(1, 4):
    band = d.GetRasterBand(b)
    levels = [band] if external else []
    levels += [band.GetOverview(k) for k in range(band.GetOverviewCount())]
    for k, o in enumerate(levels):
        y, x = np.mgrid[0:o.YSize, 0:o.XSize]
        o.WriteArray(((x * (3 + b) + y * (5 + k) + 40 * k) % 200).astype(np.uint8))
d = None
d = gdal.Open(name)
raw = d.ReadRaster(0, 0, 2048, 1536, 128, 96, band_list=[1, 2, 3], buf_pixel_space=3,
                   buf_line_space=3 * 128, buf_band_space=1,
                   resample_alg=gdal.GRIORA_NearestNeighbour)
open(name + '.raw', 'wb').write(raw)
)";
    for (const char* kind : {"internal", "external"}) {
        SCOPED_TRACE(kind);
        const std::string tif = dir + kind + ".tif";
        // Empty output is required, so a Python error or a printed warning stops the test here.
        ASSERT_EQ(run("/usr/bin/python3 " + dir + "make.py " + tif + " " + kind), "");
        const std::string raw = run("cat " + tif + ".raw");
        ASSERT_EQ(raw.size(), 128u * 96 * 3);
        Twic w(tif);
        ASSERT_TRUE(w.fcalibrated);
        Tbm24 bm24;
        bm24.setsize(128, 96);
        Tview view;
        view.setppmm(1);
        view.box = TRect{0, 0, 128, 96};
        view.centrex = 100000 + 2048;
        view.centrey = 300000 - 1536;
        // At 32 m a pixel the image's 4096 m by 3072 m fill exactly 128 x 96 pixels. That is the
        // size of the 1:16 overview, so no resampling blurs the comparison.
        view.setmp(32); // 1:16 of the image's 2 m
        view.fbm24 = &bm24;
        ASSERT_TRUE(w.Draw(view));
        int32_t differing = 0;
        for (int32_t y = 0; y < 96; ++y)
            for (int32_t x = 0; x < 128; ++x) {
                Tbgr c;
                bm24.getPixel(x, y, c);
                // The raw file holds red, green and blue together for each pixel, row after row
                // from the top.
                const auto* p = reinterpret_cast<const uint8_t*>(raw.data()) + (y * 128 + x) * 3;
                differing += c.r != p[0] || c.g != p[1] || c.b != p[2];
            }
        EXPECT_EQ(differing, 0);
        // A view at the image's own resolution shows the image itself.
        bm24.setsize(64, 48);
        view.box = TRect{0, 0, 64, 48};
        view.setmp(2);
        ASSERT_TRUE(w.Draw(view));
        Tbgr c;
        bm24.getPixel(30, 20, c);
        // The full image is pure red, which is 0x0000FF with red in the low byte. Overview values
        // stay below 200, so a red of 255 cannot come from an overview.
        EXPECT_EQ(plat::gfx::RGB(c.r, c.g, c.b), 0x0000FF);
    }
}

// Each format with its world file; ImageMagick and gdalinfo are the peers.
TEST_F(TwicTest, SavingInEachFormatWithItsWorldFile) {
    const std::string dir = home->path();
    const std::string name = savePng("src.png", pattern(40, 30));
    // The image's outer corner is (100, 260).
    home->writeFile("src.pgw", "2\n0\n0\n-2\n101\n259\n");
    Twic w(name);
    ASSERT_TRUE(w.fcalibrated);
    struct Row {
        const char* file;
        // The world file expected beside the image, or null where none may be written.
        const char* world;
        bool lossless;
    } rows[] = {{"out.bmp", "out.bpw", true},
                {"out.tif", "out.tfw", true},
                {"out.jpg", "out.jgw", false},
                {"out.png", nullptr, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(w.SaveAs(dir + r.file));
        EXPECT_EQ(run("identify -format '%wx%h' " + dir + r.file), "40x30");
        if (r.lossless) {
            // This metric counts differing pixels and is printed on the error stream, which run
            // captures. The JPEG is left out because its compression changes pixels.
            EXPECT_EQ(run("compare -metric AE " + name + " " + dir + r.file + " null:"), "0");
        }
        if (r.world) {
            ASSERT_TRUE(exists(dir + r.world));
            double x1, y1, x2, y2, mp;
            ASSERT_TRUE(r_BitBase::getCalibration(dir + r.file, x1, y1, x2, y2, mp));
            // The source world file gives the first pixel's centre as (101, 259) with 2 m pixels,
            // so the outer corner lies 1 m further left and up, at (100, 260).
            EXPECT_DOUBLE_EQ(x1, 100);
            EXPECT_DOUBLE_EQ(y2, 260);
            EXPECT_DOUBLE_EQ(mp, 2);
        } else {
            EXPECT_FALSE(exists(dir + "out.pgw"));
        }
    }
    // gdalinfo places the saved image where the program does.
    const std::string info = run("gdalinfo " + dir + "out.tif");
    EXPECT_NE(info.find("Origin = (100.000000000000000,260.000000000000000)"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Pixel Size = (2.000000000000000,-2.000000000000000)"), std::string::npos);

    // A rectangle carries its own world file.
    ASSERT_TRUE(w.SaveAs(dir + "part.tif", 10, 5, 30, 25));
    EXPECT_EQ(run("identify -format '%wx%h' " + dir + "part.tif"), "20x20");
    // The +repage drops the offset that the crop leaves in the file, so the two 20 x 20 images are
    // compared from their own corners.
    EXPECT_EQ(run("convert " + name + " -crop 20x20+10+5 +repage " + dir + "crop.png"), "");
    EXPECT_EQ(run("compare -metric AE " + dir + "crop.png " + dir + "part.tif null:"), "0");
    double x1, y1, x2, y2, mp;
    ASSERT_TRUE(r_BitBase::getCalibration(dir + "part.tif", x1, y1, x2, y2, mp));
    // The part starts 10 columns and 5 rows in: 100 + 10 * 2 = 120 and 260 - 5 * 2 = 250. Its 20
    // rows then end at 250 - 40 = 210.
    EXPECT_DOUBLE_EQ(x1, 120);
    EXPECT_DOUBLE_EQ(y2, 250);
    EXPECT_DOUBLE_EQ(y1, 210);
}

TEST_F(TwicTest, FailedSaveKeepsTheOldImage) {
    const std::string name = home->path() + "keep.png";
    Bitmap good = pattern(5, 5);
    ASSERT_TRUE(r_wic::BMsave(good, name));
    Bitmap empty;
    // A bitmap without a size cannot be saved, and the attempt must leave the file already there
    // as it was.
    EXPECT_FALSE(r_wic::BMsave(empty, name));
    Bitmap back;
    ASSERT_TRUE(r_wic::BMload(back, name));
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.pixel(3, 4), good.pixel(3, 4));
}

TEST_F(TwicTest, GetAsBmClampsTheRectangle) {
    Twic w(savePng("s.png", pattern(15, 15)));
    TrawBitmap24 raw;
    ASSERT_TRUE(w.getAsBm(raw, 10, 10, 20, 20));
    // The request 10 .. 20 is cut at the image's edge of 15, leaving 5 x 5 pixels, and raw pixel
    // (0, 0) is image pixel (10, 10).
    EXPECT_EQ(raw.width(), 5);
    EXPECT_EQ(raw.height(), 5);
    const Bitmap original = pattern(15, 15);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            Tbgr c;
            raw.getPixel(x, y, c);
            ASSERT_EQ(plat::gfx::RGB(c.r, c.g, c.b), original.pixel(x + 10, y + 10));
        }
    // Column 15 is just past the last one, so nothing remains after clamping and the call fails.
    EXPECT_FALSE(w.getAsBm(raw, 15, 0, 20, 5));
}

TEST_F(TwicTest, MonochromeBitmapReadsBits) {
    Bitmap mono(33, 2, PixelFormat::Mono1);
    // Column 32 is the first bit of a row's fifth byte, so a slip in the byte or bit position
    // would show up here or at its clear neighbour 31.
    mono.setPixel(32, 1, 0xFFFFFF);
    Twic w(mono);
    EXPECT_TRUE(w.mono);
    EXPECT_EQ(w.fdepth, 1u);
    ASSERT_NE(w.getMonoImage(), nullptr);
    // The values start at 1, which is neither of the two expected results, so a call that writes
    // nothing is noticed.
    uint8_t r = 1, g = 1, b = 1;
    ASSERT_TRUE(w.getPixel(32, 1, r, g, b));
    EXPECT_EQ(r, 255);
    ASSERT_TRUE(w.getPixel(31, 1, r, g, b));
    EXPECT_EQ(r, 0);
    Tbgr c;
    // The Tbgr form refuses a monochrome image; only the form with separate r, g and b reads its
    // bits.
    EXPECT_FALSE(w.getPixel(32, 1, c));
}

} // namespace
} // namespace qv::Twic_test
