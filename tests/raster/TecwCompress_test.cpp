#include "raster/draw/TecwCompress.h"

#include "RasterTestSupport.h"
#include "platform/gfx/Bitmap.h"
#include "raster/Tecw.h"
#include "raster/draw/TecwDraw.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// A picture whose every pixel differs from its neighbours in each band.
Bitmap pattern(int32_t w, int32_t h, PixelFormat format = PixelFormat::Bgr24) {
    Bitmap bm(w, h, format);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, plat::gfx::RGB(x * 7 + y, y * 11 + 3 * x, (x * y) % 256));
    return bm;
}

// The reader's pixels of the whole file as 0x00BBGGRR, row by row from the top.
std::vector<int32_t> readBack(Tecw& r) {
    std::vector<int32_t> px;
    std::vector<uint8_t> buf(static_cast<size_t>(r.BMProwL) * static_cast<size_t>(r.height()));
    if (!r.GetBand(0, r.width(), 0, r.height(), buf))
        return px;
    for (int32_t y = 0; y < r.height(); ++y) {
        const uint8_t* row = buf.data() + static_cast<size_t>(r.height() - 1 - y) * r.BMProwL;
        for (int32_t x = 0; x < r.width(); ++x)
            px.push_back(plat::gfx::RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]));
    }
    return px;
}

std::vector<int32_t> pixelsOf(const Bitmap& bm) {
    std::vector<int32_t> px;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            px.push_back(bm.pixel(x, y));
    return px;
}

class TecwCompressTest : public ::testing::Test {
protected:
    test::TestHome home;
    std::string at(const std::string& name) const { return home.path() + name; }
};

// A JP2 keeps every pixel (lossless) and its georeference, read alike by our reader and by GDAL.
TEST_F(TecwCompressTest, Jp2IsLosslessAndCarriesItsGeoreference) {
    const Bitmap bm = pattern(45, 37);
    ASSERT_TRUE(TecwDraw::NewCalibratedFile(at("a.jp2"), bm, 1000, 2000, 2.5));

    Tecw r;
    r.setname(at("a.jp2"));
    ASSERT_TRUE(r.isOpen()) << r.lastError;
    EXPECT_TRUE(r.calibrated);
    EXPECT_EQ(r.width(), 45);
    EXPECT_EQ(r.height(), 37);
    EXPECT_DOUBLE_EQ(r.x1(), 1000);
    EXPECT_DOUBLE_EQ(r.y1(), 2000);
    EXPECT_DOUBLE_EQ(r.y2(), 2000 + 37 * 2.5);
    EXPECT_DOUBLE_EQ(r.mp(), 2.5);
    EXPECT_EQ(readBack(r), pixelsOf(bm));

    const test::GdalInfo g = test::gdalinfo(at("a.jp2"));
    ASSERT_TRUE(g.corners) << g.text;
    EXPECT_EQ(g.width, 45);
    EXPECT_EQ(g.bands, 3);
    EXPECT_DOUBLE_EQ(g.left, 1000);
    EXPECT_DOUBLE_EQ(g.top, 2092.5);
    EXPECT_DOUBLE_EQ(g.right, 1112.5);
    EXPECT_DOUBLE_EQ(g.bottom, 2000);
    // GDAL decodes the same pixels.
    const std::string raw = test::gdalWindow(at("a.jp2"), 0, 0, 45, 37, 45, 37, at("window.raw"));
    ASSERT_EQ(raw.size(), 45u * 37 * 3);
    const auto want = pixelsOf(bm);
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(plat::gfx::RGB(static_cast<uint8_t>(raw[i * 3]),
                                 static_cast<uint8_t>(raw[i * 3 + 1]),
                                 static_cast<uint8_t>(raw[i * 3 + 2])),
                  want[i])
            << "pixel " << i;
}

// NewFile puts the lower left corner at the origin with pixels of 1; a palette picture goes
// through the row conversion; a ".j2k" is a bare code stream at the compressor's ratio.
TEST_F(TecwCompressTest, NewFileOriginPaletteRowsAndCodeStream) {
    const Bitmap pal = pattern(40, 34, PixelFormat::Pal8);
    ASSERT_TRUE(TecwDraw::NewFile(at("p.jp2"), pal));
    Tecw r;
    r.setname(at("p.jp2"));
    ASSERT_TRUE(r.isOpen()) << r.lastError;
    EXPECT_DOUBLE_EQ(r.x1(), 0);
    EXPECT_DOUBLE_EQ(r.y2(), 34);
    EXPECT_DOUBLE_EQ(r.mp(), 1);
    EXPECT_EQ(readBack(r), pixelsOf(pal));

    const Bitmap bm = pattern(64, 48);
    TecwCompress w;
    w.setBM(&bm);
    ASSERT_TRUE(w.saveToFile(at("c.j2k")));
    EXPECT_DOUBLE_EQ(w.compressionRatio, 10);
    EXPECT_EQ(test::readBytes(at("c.j2k")).substr(0, 4), std::string("\xFF\x4F\xFF\x51", 4));
    EXPECT_LT(test::readBytes(at("c.j2k")).size(), 64u * 48 * 3 / 4);
    ASSERT_TRUE(w.saveToFile(at("c.jp2")));
    EXPECT_DOUBLE_EQ(w.compressionRatio, 1); // a ".jp2" makes it lossless for good
}

// Targets that cannot be written, and stopped compressions, answer false and leave what was there.
TEST_F(TecwCompressTest, RefusalsAndAbortLeaveTheTargetAlone) {
    const Bitmap bm = pattern(40, 40);
    struct Case {
        const char* name;
        bool abort;
        const char* why;
    } cases[] = {
        {"x.ecw", false, "ECW files are not supported"},
        {"x.png", false, "not a JPEG 2000 file name"},
        {"x.jp2", true, "the compression was stopped"},
    };
    for (const Case& c : cases) {
        test::writeBytes(at(c.name), "old contents");
        TecwCompress w;
        w.setBM(&bm);
        int asked = 0;
        w.onContinue = [&] { w.abort = c.abort && ++asked == 5; };
        EXPECT_FALSE(w.saveToFile(at(c.name))) << c.name;
        EXPECT_EQ(w.lastError, c.why) << c.name;
        EXPECT_EQ(test::readBytes(at(c.name)), "old contents") << c.name;
        EXPECT_FALSE(TecwDraw::NewFile(at(c.name), c.abort ? Bitmap() : bm)) << c.name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()),
                            std::filesystem::directory_iterator()),
              3); // no temporary file left behind
}

// A picture too small for the compressor is enlarged over the same ground; one that stays too
// small after the last try is refused.
TEST_F(TecwCompressTest, SmallPicturesAreEnlargedWithinTheTries) {
    const Bitmap small = pattern(20, 12);
    ASSERT_TRUE(TecwDraw::NewCalibratedFile(at("s.jp2"), small, 500, 600, 3));
    Tecw r;
    r.setname(at("s.jp2"));
    ASSERT_TRUE(r.isOpen()) << r.lastError;
    EXPECT_EQ(r.width(), 60); // 12 x 3 is the first height of at least 32
    EXPECT_EQ(r.height(), 36);
    EXPECT_DOUBLE_EQ(r.mp(), 1);
    EXPECT_DOUBLE_EQ(r.x1(), 500);
    EXPECT_DOUBLE_EQ(r.y1(), 600);
    EXPECT_DOUBLE_EQ(r.x2(), 560);
    const auto px = readBack(r);
    ASSERT_EQ(px.size(), 60u * 36);
    EXPECT_EQ(px[static_cast<size_t>(35 * 60 + 59)], small.pixel(19, 11));
    EXPECT_EQ(px[static_cast<size_t>(4 * 60 + 7)], small.pixel(2, 1));

    // 8 tries reach 8 x 3 pixels at most: still too small.
    EXPECT_FALSE(TecwDraw::NewCalibratedFile(at("t.jp2"), pattern(3, 3), 0, 0, 1));
    EXPECT_FALSE(std::filesystem::exists(at("t.jp2")));
    EXPECT_TRUE(TecwDraw::NewCalibratedFile(at("u.jp2"), pattern(4, 4), 0, 0, 1));
}

// The in-process converter reads the source with its georeference (here a world file, whose
// lines 5 and 6 centre the top-left pixel) and raises onFinish; gdalinfo places the result where
// it places the source.
TEST_F(TecwCompressTest, ConvertKeepsTheWorldFileGeoreference) {
    Bitmap bm = pattern(40, 36);
    ASSERT_TRUE(TecwDraw::NewFile(at("seed.jp2"), bm));
    ASSERT_EQ(test::sh("cd " + home.path() + " && gdal_translate -q -of BMP seed.jp2 src.bmp"), "");
    test::writeBytes(at("src.bpw"), "2.5\n0\n0\n-2.5\n300\n900\n");
    TecwWrite w;
    int finished = 0;
    w.onFinish = [&](TecwWrite& sender) {
        EXPECT_EQ(&sender, &w);
        ++finished;
    };
    w.convert(at("src.bmp"), at("out.jp2"));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(w.success());
    Tecw r;
    r.setname(at("out.jp2"));
    ASSERT_TRUE(r.isOpen()) << r.lastError;
    EXPECT_DOUBLE_EQ(r.x1(), 298.75);
    EXPECT_DOUBLE_EQ(r.y2(), 901.25);
    EXPECT_DOUBLE_EQ(r.mp(), 2.5);
    EXPECT_EQ(readBack(r), pixelsOf(bm));
    const test::GdalInfo source = test::gdalinfo(at("src.bmp"));
    const test::GdalInfo converted = test::gdalinfo(at("out.jp2"));
    ASSERT_TRUE(source.corners && converted.corners) << source.text << converted.text;
    EXPECT_NEAR(converted.left, source.left, 1e-6);
    EXPECT_NEAR(converted.top, source.top, 1e-6);
    EXPECT_NEAR(converted.left, 298.75, 1e-6);

    w.convert(at("missing.bmp"), at("none.jp2")); // nothing runs
    EXPECT_EQ(finished, 1);
    w.convert(at("src.bmp"), at("out.ecw"));
    EXPECT_EQ(finished, 2);
    EXPECT_FALSE(w.success());

    std::filesystem::create_directory(at("into"));
    w.convert(home.path(), 3, at("into"));
    EXPECT_TRUE(w.success());
    EXPECT_TRUE(std::filesystem::exists(at("into/src.jp2")));
}

} // namespace
} // namespace qv
