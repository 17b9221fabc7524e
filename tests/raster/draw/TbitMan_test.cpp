// The raster manager: georeference lookups by type, the savers with their georeference as GDAL
// reads it, the tile list.
#include "raster/draw/TbitMan.h"

#include "raster/TgeoTiff.h"
#include "raster/draw/Ttile.h"
#include "raster/r_BitBase.h"

#include "foundation/FoundationFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/RasterTestSupport.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <sys/stat.h>

namespace qv::test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
using plat::gfx::PixelFormat;

// A picture whose pixels differ, so that a decoded copy shows where each came from.
Bitmap picture(int w, int h, PixelFormat f = PixelFormat::Bgr24) {
    Bitmap b(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y,
                       f == PixelFormat::Mono1 ? ((x + y) % 3 ? 0xFFFFFF : 0)
                                               : plat::gfx::RGB(x * 7, y * 5, x + y));
    return b;
}

// The world file of an image of pixel size mp whose outer top-left corner is (left, top): lines
// 5 and 6 are the centre of its top-left pixel.
std::string worldText(double mp, double left, double top) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%.8f\n0\n0\n%.8f\n%.8f\n%.8f\n", mp, -mp, left + mp / 2,
                  top - mp / 2);
    return buf;
}

// The six numbers of gdalinfo's geotransform (origin x, pixel x, row x, origin y, pixel y,
// row y), from "Origin"/"Pixel Size" or from a "GeoTransform =" block.
bool geoTransform(const std::string& text, double (&gt)[6]) {
    if (const std::size_t at = text.find("GeoTransform ="); at != std::string::npos)
        return std::sscanf(text.c_str() + at, "GeoTransform = %lf, %lf, %lf %lf, %lf, %lf", &gt[0],
                           &gt[1], &gt[2], &gt[3], &gt[4], &gt[5]) == 6;
    const std::size_t o = text.find("Origin = (");
    const std::size_t p = text.find("Pixel Size = (");
    if (o == std::string::npos || p == std::string::npos)
        return false;
    gt[2] = gt[4] = 0;
    return std::sscanf(text.c_str() + o, "Origin = (%lf,%lf)", &gt[0], &gt[3]) == 2 &&
           std::sscanf(text.c_str() + p, "Pixel Size = (%lf,%lf)", &gt[1], &gt[5]) == 2;
}

class TbitManTest : public FoundationFixture {
protected:
    void TearDown() override {
        r_raster::finalization();
        FoundationFixture::TearDown();
    }
    std::string path(const std::string& name) const { return home->path() + name; }
    std::string save(const std::string& name, const Bitmap& b, ImageFormat f) const {
        EXPECT_TRUE(plat::gfx::saveImage(path(name), b, f));
        return path(name);
    }
    TbitMan man;
};

// ---- the full lookup, type by type

TEST_F(TbitManTest, CalibratedFindsEachSourceInItsOrder) {
    // 36 rows: the JPEG 2000 writer enlarges pictures smaller than 32 pixels.
    const Bitmap rgb = picture(40, 36);
    const Bitmap mono = picture(40, 36, PixelFormat::Mono1);
    struct Row {
        const char* name;
        std::function<std::string()> make;
        bool found;
        int32_t type;
        int32_t depth;
        double x1, y2, mp;
        // gdalinfo reads the same georeference (a world file it finds under its own name, the
        // GeoTIFF tags, the JPEG 2000 header).
        enum { none, same } gdal;
    };
    const std::vector<Row> rows = {
        {"BMP and bpw",
         [&] {
             writeBytes(path("a.bpw"), worldText(2, 1000, 5000));
             return save("a.bmp", rgb, ImageFormat::Bmp);
         },
         true, 1, 24, 1000, 5000, 2, Row::same},
        {"BMP and bmw",
         [&] {
             writeBytes(path("b.bmw"), worldText(3, 100, 900));
             return save("b.bmp", mono, ImageFormat::Bmp);
         },
         true, 1, 1, 100, 900, 3, Row::none},
        {"JPEG with jgw and jpw takes jgw",
         [&] {
             writeBytes(path("c.jgw"), worldText(0.5, 10, 20));
             writeBytes(path("c.jpw"), worldText(9, 90, 90));
             return save("c.jpg", rgb, ImageFormat::Jpeg);
         },
         true, 1, 24, 10, 20, 0.5, Row::same},
        {"JPEG and jpw",
         [&] {
             writeBytes(path("d.jpw"), worldText(4, 40, 400));
             return save("d.jpg", rgb, ImageFormat::Jpeg);
         },
         true, 1, 24, 40, 400, 4, Row::none},
        {"PNG and pgw",
         [&] {
             writeBytes(path("e.pgw"), worldText(5, -50, 60));
             return save("e.png", rgb, ImageFormat::Png);
         },
         true, 1, 24, -50, 60, 5, Row::same},
        {"TIFF with tfw and GeoTIFF tags takes tfw",
         [&] {
             const std::string f = save("f.tif", rgb, ImageFormat::Tiff);
             TgeoTiff g;
             EXPECT_TRUE(g.setcalibration(f, 7, 7000, 8000));
             writeBytes(path("f.tfw"), worldText(1, 1, 2));
             return f;
         },
         true, 1, 24, 1, 2, 1, Row::none},
        {"one-bit TIFF with GeoTIFF tags",
         [&] {
             const std::string f = save("g.tif", mono, ImageFormat::Tiff);
             TgeoTiff g;
             EXPECT_TRUE(g.setcalibration(f, 2.5, 300000, 600000));
             return f;
         },
         true, 3, 1, 300000, 600000, 2.5, Row::same},
        {"TIFF with the tags in the second directory of its chain",
         [&] {
             TiffBuilder t(false);
             t.bytes = TiffBuilder::image(false, 40, 36, true, {});
             const auto first =
                 static_cast<uint32_t>(uint8_t(t.bytes[7]) << 24 | uint8_t(t.bytes[6]) << 16 |
                                       uint8_t(t.bytes[5]) << 8 | uint8_t(t.bytes[4]));
             t.setNext(first, t.addDirectory({TiffBuilder::doubles(33550, {3, 3, 0}),
                                              TiffBuilder::doubles(33922, {0, 0, 0, 70, 90, 0})}));
             writeBytes(path("h.tif"), t.bytes);
             return path("h.tif");
         },
         true, 3, 8, 70, 90, 3, Row::none},
        {"trailer version 4",
         [&] {
             const std::string f = save("i.bmp", rgb, ImageFormat::Bmp);
             EXPECT_TRUE(TbitMan::QVcalibrate(f, 40, 36, 500, 700, 1.5));
             return f;
         },
         true, 4, 24, 500, 700, 1.5, Row::none},
        {"trailer version 3 (bottom edge and the header's height)",
         [&] {
             const std::string f = save("j.png", rgb, ImageFormat::Png);
             std::string bytes = readBytes(f);
             uint8_t r[6];
             for (double v : {200.0, 100.0, 2 * 300 / 25.4 * 1000}) {
                 EXPECT_TRUE(r_BitBase::toReal48(v, r));
                 bytes.append(reinterpret_cast<const char*>(r), 6);
             }
             bytes += std::string("\x2c\x01", 2) + std::string("\x03\xed", 2);
             writeBytes(f, bytes);
             return f;
         },
         true, 4, 24, 200, 172, 2, Row::none},
        {"a file ending in 02 ED is tried as a tile name",
         [&] {
             const std::string f = save("TQ3481.bmp", rgb, ImageFormat::Bmp);
             writeBytes(f, readBytes(f) + std::string("\x02\xed", 2));
             return f;
         },
         true, 5, 24, 534000, 182000, 1000.0 / 40, Row::none},
        {"a world file of five lines is no world file",
         [&] {
             writeBytes(path("k.pgw"), "1\n0\n0\n-1\n10\n");
             return save("k.png", rgb, ImageFormat::Png);
         },
         false, 5, 24, 0, 36, 1, Row::none},
        {"a world file whose corner is no number is no world file",
         [&] {
             writeBytes(path("l.pgw"), "1\n0\n0\n-1\nten\n20\n");
             return save("l.png", rgb, ImageFormat::Png);
         },
         false, 5, 24, 0, 36, 1, Row::none},
        {"JPEG 2000 from its own header",
         [&] {
             EXPECT_TRUE(man.savetofile(rgb, path("m.jp2"), 1000.5, 2000.5, 1.0));
             return path("m.jp2");
         },
         true, 2, 24, 1000, 2036, 1, Row::same},
        {"no georeference at all", [&] { return save("n.png", rgb, ImageFormat::Png); }, false, 5,
         24, 0, 36, 1, Row::none},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string f = r.make();
        int32_t w = 0, h = 0, depth = -1;
        double x1 = -1, y1 = -1, x2 = -1, y2 = -1, mp = -1;
        EXPECT_EQ(man.calibrated(f, w, h, depth, x1, y1, x2, y2, mp), r.found);
        EXPECT_EQ(man.calibType, r.type);
        EXPECT_EQ(depth, r.depth);
        EXPECT_EQ(man.isMono(f), r.depth == 1);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 36);
        EXPECT_NEAR(x1, r.x1, 1e-6);
        EXPECT_NEAR(y2, r.y2, 1e-6);
        EXPECT_NEAR(mp, r.mp, 1e-9);
        EXPECT_NEAR(x2, x1 + 40 * mp, 1e-6);
        // A grid tile is square on the ground whatever the picture's shape.
        if (r.type != 5 || !r.found)
            EXPECT_NEAR(y1, y2 - 36 * mp, 1e-6);
        else
            EXPECT_NEAR(y1, y2 - 1000, 1e-6);
        if (r.gdal != Row::none) {
            const GdalInfo g = gdalinfo(f);
            ASSERT_TRUE(g.corners) << g.text;
            EXPECT_NEAR(g.left, x1, 1e-6);
            EXPECT_NEAR(g.top, y2, 1e-6);
            EXPECT_NEAR(g.right, x2, 1e-6);
            EXPECT_NEAR(g.bottom, y1, 1e-6);
        }
    }
}

TEST_F(TbitManTest, EcwAndOtherTypesAnswerFalse) {
    writeBytes(path("a.ecw"), "not an ecw");
    EXPECT_FALSE(man.calibrated(path("a.ecw")));
    EXPECT_EQ(reports, std::vector<std::string>{"ecw absent"});
    writeBytes(path("b.sid"), "not a sid");
    writeBytes(path("c.dxf"), "0\nEOF\n");
    EXPECT_FALSE(man.calibrated(path("b.sid")));
    EXPECT_FALSE(man.calibrated(path("c.dxf")));
    EXPECT_EQ(man.calibType, 0);
    EXPECT_EQ(reports.size(), 1u);
    // The lookup of an image that is not there finds nothing, and the box is the default.
    double x1 = 5, y1 = 5, x2 = 5, y2 = 5, mp = 5;
    EXPECT_FALSE(man.calibrated(path("missing.png"), x1, y1, x2, y2, mp));
    EXPECT_EQ(mp, 1);
}

TEST_F(TbitManTest, DepthsAndSizes) {
    const std::string bmp = save("a.bmp", picture(20, 10), ImageFormat::Bmp);
    // A BMP whose header gives 0 bits a pixel counts as 24 bits.
    std::string bytes = readBytes(bmp);
    bytes[28] = 0;
    bytes[29] = 0;
    writeBytes(path("zero.bmp"), bytes);
    int32_t d = -1;
    EXPECT_TRUE(man.getBitDepth(path("zero.bmp"), d));
    EXPECT_EQ(d, 24);
    EXPECT_TRUE(
        man.getBitDepth(save("m.tif", picture(20, 10, PixelFormat::Mono1), ImageFormat::Tiff), d));
    EXPECT_EQ(d, 1);
    EXPECT_TRUE(
        man.getBitDepth(save("p.png", picture(20, 10, PixelFormat::Mono1), ImageFormat::Png), d));
    EXPECT_EQ(d, 24);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(man.getWidthHeight(save("j.jpg", picture(21, 11), ImageFormat::Jpeg), w, h));
    EXPECT_EQ(w, 21);
    EXPECT_EQ(h, 11);
    EXPECT_FALSE(man.getWidthHeight(save("g.gif", picture(21, 11), ImageFormat::Gif), w, h));

    for (const auto& [f, depth] :
         std::vector<std::pair<PixelFormat, int32_t>>{{PixelFormat::Mono1, 1},
                                                      {PixelFormat::Pal8, 8},
                                                      {PixelFormat::Bgr24, 24},
                                                      {PixelFormat::Bgrx32, 32}}) {
        EXPECT_EQ(TbitMan::depthFromFormat(f), depth);
        EXPECT_EQ(TbitMan::PixelFormat(depth), f);
    }
    EXPECT_EQ(TbitMan::depthFromFormat(PixelFormat::Bgra32), 32);
    EXPECT_EQ(TbitMan::PixelFormat(16), PixelFormat::Bgr24);
}

TEST_F(TbitManTest, InfoStrSaysSizeDepthAndPixelSize) {
    const std::string f = save("m.tif", picture(200, 100, PixelFormat::Mono1), ImageFormat::Tiff);
    EXPECT_EQ(man.InfoStr(f), "200 x 100 pixels, monochrome");
    TgeoTiff g;
    ASSERT_TRUE(g.setcalibration(f, 2, 1000, 2000));
    EXPECT_EQ(man.InfoStr(f), "200 x 100 pixels, monochrome\rcalibrated  2 metres per pixel");
    writeBytes(path("c.pgw"), worldText(0.123456, 0, 10));
    const std::string png = save("c.png", picture(30, 20), ImageFormat::Png);
    EXPECT_EQ(man.InfoStr(png), "30 x 20 pixels, 24bit\rcalibrated  0.1235 metres per pixel");
    // The pixel size is written as the user writes numbers.
    ASSERT_NE(os, nullptr);
    const std::string separator = os->decimalseparator;
    const bool uk = os->UKformatDecimals;
    os->decimalseparator = ",";
    os->UKformatDecimals = false;
    EXPECT_EQ(man.InfoStr(png), "30 x 20 pixels, 24bit\rcalibrated  0,1235 metres per pixel");
    os->decimalseparator = separator;
    os->UKformatDecimals = uk;
}

// ---- saving

TEST_F(TbitManTest, SavedImagesArePlacedAsGdalReadsThem) {
    const int w = 50, h = 40;
    const Bitmap b = picture(w, h);
    const double x1 = 400000.5, y1 = 100000.5, mp = 2;
    struct Row {
        const char* file;
        const char* world; // empty: no world file
        // Where gdalinfo puts the outer top-left corner.
        double left, top;
    };
    // (x1, y1) is the centre of the lower-left pixel: every format puts the outer top-left
    // corner half a pixel out from the top-left pixel's centre, which the world file holds.
    const double left = x1 - mp / 2, top = y1 + (h - 0.5) * mp;
    const double centreX = x1, centreY = y1 + (h - 1) * mp;
    const std::vector<Row> rows = {
        {"a.bmp", "a.bpw", left, top}, {"a.jpg", "a.jgw", left, top}, {"a.png", "a.pgw", left, top},
        {"a.tif", "a.tfw", left, top}, {"a.jp2", "", left, top},      {"a.gif", "", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_TRUE(man.savetofile(b, path(r.file), x1, y1, mp));
        const GdalInfo g = gdalinfo(path(r.file));
        EXPECT_EQ(g.width, w) << g.text;
        EXPECT_EQ(g.height, h);
        if (*r.world) {
            ASSERT_TRUE(std::filesystem::exists(path(r.world)));
            const std::string text = readBytes(path(r.world));
            char expected[200];
            std::snprintf(expected, sizeof expected,
                          "%20.8f\r\n%20.8f\r\n%20.8f\r\n%20.8f\r\n%20.8f\r\n%20.8f\r\n", mp, 0.0,
                          0.0, -mp, centreX, centreY);
            EXPECT_EQ(text, expected);
        }
        if (std::string(r.file) == "a.gif") {
            EXPECT_EQ(g.text.find("Origin"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(g.corners) << g.text;
        EXPECT_NEAR(g.left, r.left, 1e-6);
        EXPECT_NEAR(g.top, r.top, 1e-6);
        EXPECT_NEAR(g.right - g.left, w * mp, 1e-6);
        EXPECT_NEAR(g.top - g.bottom, h * mp, 1e-6);
        // None of them carries a trailer.
        const std::string bytes = readBytes(path(r.file));
        EXPECT_NE(bytes.substr(bytes.size() - 2), std::string("\x04\xed", 2));
    }
    // Without georeference: the image alone, which GDAL places nowhere (a JPEG 2000 file always
    // has a box in its header: pixels of 1 from the origin).
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("plain ") + r.file);
        const std::string f = path(std::string("plain_") + r.file);
        ASSERT_TRUE(man.savetofile(b, f));
        const GdalInfo g = gdalinfo(f);
        EXPECT_EQ(g.width, w) << g.text;
        if (std::string(r.file) == "a.jp2")
            EXPECT_NE(g.text.find("Origin = (0.000000000000000,40.000000000000000)"),
                      std::string::npos)
                << g.text;
        else
            EXPECT_EQ(g.text.find("Origin"), std::string::npos) << g.text;
        EXPECT_FALSE(std::filesystem::exists(path(std::string("plain_") + r.world)) && *r.world);
    }
    // The pixels went through: the PNG decodes to the bitmap.
    Bitmap back;
    ASSERT_TRUE(plat::gfx::loadImage(path("a.png"), back));
    EXPECT_EQ(back.pixel(7, 9), b.pixel(7, 9));
}

TEST_F(TbitManTest, ARotatedWorldFileCentresTheImage) {
    const int w = 41, h = 21;
    const double cx = 5000, cy = 7000, mp = 3;
    for (const double rotation : {30.0, -75.0}) {
        SCOPED_TRACE(rotation);
        ASSERT_TRUE(man.savetofile(picture(w, h), path("r.png"), cx, cy, mp, rotation));
        const GdalInfo g = gdalinfo(path("r.png"));
        double gt[6] = {};
        ASSERT_TRUE(geoTransform(g.text, gt)) << g.text;
        // The centre of the centre pixel.
        const double px = w / 2.0, py = h / 2.0;
        EXPECT_NEAR(gt[0] + px * gt[1] + py * gt[2], cx, 1e-6);
        EXPECT_NEAR(gt[3] + px * gt[4] + py * gt[5], cy, 1e-6);
        // Square pixels of mp, turned clockwise by the rotation.
        const double a = -rotation * std::numbers::pi / 180;
        EXPECT_NEAR(gt[1], mp * std::cos(a), 1e-6);
        EXPECT_NEAR(gt[4], mp * std::sin(a), 1e-6);
        EXPECT_NEAR(std::hypot(gt[2], gt[5]), mp, 1e-6);
        EXPECT_NEAR(gt[1] * gt[2] + gt[4] * gt[5], 0, 1e-9);
    }
}

TEST_F(TbitManTest, CalibrationChoices) {
    const Bitmap b = picture(20, 10);
    // PNG with the program's calibration: a world file and no trailer.
    ASSERT_TRUE(man.savetofile(b, path("q.png"), 100.0, 200.0, 2.0, true));
    EXPECT_TRUE(std::filesystem::exists(path("q.pgw")));
    std::string bytes = readBytes(path("q.png"));
    EXPECT_NE(bytes.substr(bytes.size() - 2), std::string("\x04\xed", 2));
    // Other types get the trailer, at the outer top-left corner, and no world file; the program
    // reads it back as the box the lower-left pixel's centre (100, 200) gave.
    ASSERT_TRUE(man.savetofile(b, path("q.bmp"), 100.0, 200.0, 2.0, true));
    EXPECT_FALSE(std::filesystem::exists(path("q.bpw")));
    double x1 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getQVcalibration(path("q.bmp"), x1, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 99);
    EXPECT_DOUBLE_EQ(y2, 200 + 9 * 2 + 1);
    EXPECT_NEAR(mp, 2, 1e-9);
    {
        double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0, bmp = 0;
        ASSERT_TRUE(man.calibrated(path("q.bmp"), bx1, by1, bx2, by2, bmp));
        EXPECT_EQ(man.calibType, 4);
        // The trailer keeps six-byte reals.
        EXPECT_NEAR(bx1, 99, 1e-6);
        EXPECT_NEAR(by1, 199, 1e-6);
        EXPECT_NEAR(bx2, 139, 1e-6);
        EXPECT_NEAR(by2, 219, 1e-6);
    }
    // mp 0 writes the image alone.
    ASSERT_TRUE(man.savetofile(b, path("z.tif")));
    ASSERT_TRUE(man.savetofile(b, path("z.bmp"), 1.0, 1.0, 0.0, true));
    EXPECT_FALSE(std::filesystem::exists(path("z.tfw")));
    EXPECT_FALSE(man.calibrated(path("z.tif")));
    EXPECT_FALSE(man.calibrated(path("z.bmp")));
    EXPECT_EQ(readBytes(path("z.bmp")).substr(0, 2), "BM");
    // A type without a writer saves nothing.
    EXPECT_FALSE(man.savetofile(b, path("z.ecw"), 1.0, 1.0, 1.0));
    EXPECT_FALSE(man.savetofile(b, path("z.dxf")));
    EXPECT_FALSE(std::filesystem::exists(path("z.ecw")));
    // Every way at once, unrotated: world file, tags and trailer agree on the outer corner (the
    // world file by its top-left pixel's centre).
    const std::string t = save("all.tif", b, ImageFormat::Tiff);
    EXPECT_TRUE(TbitMan::CalibrateAllWays(t, 20, 10, 119.0, 209.0, 2.0, 0.0));
    TgeoTiff g;
    ASSERT_TRUE(g.getcalibration(t, mp, x1, y2));
    EXPECT_DOUBLE_EQ(x1, 99);
    EXPECT_DOUBLE_EQ(y2, 219);
    ASSERT_TRUE(r_BitBase::getQVcalibration(t, x1, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 99);
    EXPECT_DOUBLE_EQ(y2, 219);
    double world[6];
    ASSERT_TRUE(r_BitBase::readWorldValues(path("all.tfw"), world));
    EXPECT_DOUBLE_EQ(world[4], 100);
    EXPECT_DOUBLE_EQ(world[5], 218);
    // A world file needs a size and a pixel size.
    EXPECT_FALSE(TbitMan::MakeWorldFile(path("v.png"), 0, 10, 1.0, 1.0, 1.0, 0.0));
    EXPECT_FALSE(TbitMan::MakeWorldFile(path("v.png"), 10, 10, 1.0, 1.0, 0.0, 0.0));
    EXPECT_FALSE(TbitMan::MakeWorldFile(path("v.gif"), 10, 10, 1.0, 1.0, 1.0));
    EXPECT_TRUE(TbitMan::MakeWorldFile(path("v.png"), 10, 10, 1.0, 2.0, 0.5));
    EXPECT_EQ(readBytes(path("v.pgw")).substr(88),
              "          1.25000000\r\n          6.75000000\r\n");
}

TEST_F(TbitManTest, AFailedSaveKeepsTheOldFile) {
    const std::string folder = path("locked/");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(man.savetofile(picture(20, 10), folder + "old.png", 10.0, 10.0, 1.0));
    const std::string before = readBytes(folder + "old.png");
    const std::string worldBefore = readBytes(folder + "old.pgw");
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string failed = runUnprivileged([&]() -> std::string {
        TbitMan m;
        if (m.savetofile(picture(30, 30), folder + "old.png", 0.0, 0.0, 5.0))
            return "the save into a read-only folder answered true";
        if (m.savetofile(picture(30, 30), folder + "old.bmp"))
            return "a new file in a read-only folder answered true";
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(readBytes(folder + "old.png"), before);
    EXPECT_EQ(readBytes(folder + "old.pgw"), worldBefore);
}

// ---- the tile list

TEST_F(TbitManTest, FindOrAddKeepsCurrentTilesAndReplacesStaleOnes) {
    const std::string f = save("t.png", picture(20, 10), ImageFormat::Png);
    TbitMan& m = theBitMan();
    const uint32_t a = m.findOrAdd(f);
    EXPECT_EQ(m.findOrAdd(f), a);
    ASSERT_NE(m.find(a), nullptr);
    EXPECT_EQ(m.find(a)->width, 20);
    // Another file gets another id.
    const uint32_t other = m.findOrAdd(save("u.png", picture(5, 5), ImageFormat::Png));
    EXPECT_NE(other, a);
    // Rewritten, the file is loaded anew under a new id and the stale tile is gone.
    save("t.png", picture(30, 10), ImageFormat::Png);
    const uint32_t b = m.findOrAdd(f);
    EXPECT_NE(b, a);
    EXPECT_EQ(m.find(a), nullptr);
    EXPECT_EQ(m.find(b)->width, 30);
    EXPECT_EQ(m.tileCount(), 2u);
    // An id taken by hand is never handed out again.
    m.add(b + 1);
    const uint32_t c = m.findOrAdd(save("v.png", picture(5, 5), ImageFormat::Png));
    EXPECT_NE(c, b + 1);
    EXPECT_EQ(m.add(b + 1).fname, "");
    m.freeTile(b);
    m.freeTile(12345678);
    EXPECT_EQ(m.find(b), nullptr);
    EXPECT_EQ(m.tileCount(), 3u);
}

} // namespace
} // namespace qv::test
