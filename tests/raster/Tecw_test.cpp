// The JPEG 2000 reader against GDAL's reading of the same files.
#include "raster/Tecw.h"

#include "foundation/FoundationFixture.h"
#include "raster/RasterTestSupport.h"
#include "raster/r_ecw.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::gdalinfo;
using test::sh;

// JPEG 2000 fixtures that GDAL writes losslessly, made once for the suite in a folder of their
// own: a GeoJP2 file on the national grid, bare code streams named as a tile and not, and files
// of one and of four bands.
class TecwTest : public test::FoundationFixture {
protected:
    static void SetUpTestSuite() {
        files.make(std::string("convert -size 300x200 -seed 7 plasma: -depth 8 src.tif"
                               " && convert -size 2400x40 -seed 3 plasma: -depth 8 wide.tif"
                               " && gdal_translate -q -of JP2OpenJPEG ") +
                   kLossless +
                   " -a_srs EPSG:27700 -a_ullr 530000 180400 530600 180000 src.tif geo.jp2"
                   " && gdal_translate -q -of JP2OpenJPEG -co CODEC=J2K " +
                   kLossless + " src.tif TQ38.j2k && cp TQ38.j2k plain.j2k" +
                   " && gdal_translate -q -of JP2OpenJPEG " + kLossless +
                   " -b 1 -b 2 -b 3 -b 1 -co ALPHA=YES src.tif rgba.jp2"
                   " && gdal_translate -q -of JP2OpenJPEG " +
                   kLossless + " -b 2 src.tif grey.jp2" + " && gdal_translate -q -of JP2OpenJPEG " +
                   kLossless + " wide.tif wide.jp2" +
                   // GMLJP2 files without a GeoJP2 box, in the national grid and in latitude
                   // and longitude (whose GML names latitude first).
                   " && GDAL_PAM_ENABLED=NO gdal_translate -q -of JP2OpenJPEG " + kLossless +
                   " -co GMLJP2=YES -co GeoJP2=NO -a_srs EPSG:27700"
                   " -a_ullr 412345.5 812345.25 413545.5 811545.25 src.tif gml.jp2"
                   " && GDAL_PAM_ENABLED=NO gdal_translate -q -of JP2OpenJPEG " +
                   kLossless +
                   " -co GMLJP2=YES -co GeoJP2=NO -a_srs EPSG:4326"
                   " -a_ullr -7.5 58.25 -4.5 56.25 src.tif gmlll.jp2");
    }
    static void TearDownTestSuite() { files.drop(); }
    void SetUp() override {
        FoundationFixture::SetUp();
        ASSERT_TRUE(files) << "the JPEG 2000 fixtures could not be made: " << files.failure;
        dir = files.path();
    }
    void TearDown() override {
        r_ecw::tiled = false;
        r_ecw::finalization();
        FoundationFixture::TearDown();
    }

    std::string gdalWindow(const std::string& file, int l, int t, int w, int h, int ow, int oh) {
        return test::gdalWindow(dir + file, l, t, w, h, ow, oh, home->path() + "window.raw");
    }

    static constexpr const char* kLossless = "-co REVERSIBLE=YES -co QUALITY=100";
    static inline test::SuiteFiles files;
    std::string dir;
};

// Bottom-up rows of 3-byte pixels with guard bytes after each row and around the buffer.
struct Rows {
    Rows(int32_t w, int32_t h, int32_t guard = 16)
        : width(w), height(h), stride(int64_t{w} * 3 + guard),
          bytes(static_cast<std::size_t>(stride * h + 2 * guard), 0xA5), guardBytes(guard) {}
    [[nodiscard]] TextractTarget target() {
        return {bytes.data() + guardBytes, stride, height, width};
    }
    // The pixel (blue, green, red) of a row counted from the top.
    [[nodiscard]] const uint8_t* at(int32_t x, int32_t y) const {
        return bytes.data() + guardBytes + (height - 1 - y) * stride + 3 * x;
    }
    // Whether every byte outside the rows' pixels still holds the guard value.
    [[nodiscard]] bool guardsKept() const {
        for (int64_t i = 0; i < static_cast<int64_t>(bytes.size()); ++i) {
            const int64_t in = i - guardBytes;
            const bool pixel = in >= 0 && in < stride * height && in % stride < width * 3;
            if (!pixel && bytes[static_cast<std::size_t>(i)] != 0xA5)
                return false;
        }
        return true;
    }
    int32_t width, height;
    int64_t stride;
    std::vector<uint8_t> bytes;
    int32_t guardBytes;
};

// The largest difference of a byte between our pixels (blue, green, red) and GDAL's
// band-interleaved ones (one band read as grey).
int largestDifference(const Rows& ours, const std::string& gdal, int bands) {
    int largest = 0;
    for (int32_t y = 0; y < ours.height; ++y)
        for (int32_t x = 0; x < ours.width; ++x) {
            const uint8_t* p = ours.at(x, y);
            const auto* g = reinterpret_cast<const uint8_t*>(gdal.data()) +
                            (int64_t{y} * ours.width + x) * bands;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(p[2 - c] - g[bands >= 3 ? c : 0]));
        }
    return largest;
}

TEST_F(TecwTest, BoundsFromGeoJp2AndTileNames) {
    EXPECT_TRUE(r_ecw::ecwValid());
    const test::GdalInfo g = gdalinfo(dir + "geo.jp2");
    ASSERT_TRUE(g.corners) << g.text;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_ecw::getBounds(dir + "geo.jp2", x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(x1, g.left);
    EXPECT_DOUBLE_EQ(y2, g.top);
    EXPECT_DOUBLE_EQ(x2, g.right);
    EXPECT_DOUBLE_EQ(y1, g.bottom);
    EXPECT_DOUBLE_EQ(mp, 2);

    // A bare code stream carries no georeference: its name's tile places it, in a folder whose
    // UTF-8 name has letters outside ASCII too.
    const std::string utf8 = home->path() + "Bl\u00e4tter/";
    ASSERT_EQ(sh("mkdir " + utf8 + " && cp " + dir + "TQ38.j2k " + utf8), "");
    for (const std::string& f : {dir + "TQ38.j2k", utf8 + "TQ38.j2k"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(r_ecw::getBounds(f, x1, y1, x2, y2, mp));
        EXPECT_EQ(x1, 530000);
        EXPECT_EQ(y1, 180000);
        EXPECT_EQ(x2, 540000);
        EXPECT_EQ(y2, 190000);
        EXPECT_DOUBLE_EQ(mp, 10000.0 / 300);
    }
    // The next file without a tile name does not keep that tile: one unit a pixel at the origin.
    ASSERT_TRUE(r_ecw::getBounds(dir + "plain.j2k", x1, y1, x2, y2, mp));
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 300);
    EXPECT_EQ(y2, 200);
    EXPECT_EQ(mp, 1);

    // A file that does not open answers false, not the previous file's values.
    const std::string broken = home->writeFile("broken.jp2", std::string(200, 'x'));
    const std::string ecw = home->writeFile("photo.ecw", std::string(200, 'x'));
    for (const std::string& f : {broken, ecw, dir + "missing.jp2"}) {
        x1 = -1;
        EXPECT_FALSE(r_ecw::getBounds(f, x1, y1, x2, y2, mp)) << f;
        EXPECT_EQ(x1, -1) << f;
    }
    Tecw reader;
    reader.setname(ecw);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(reader.lastError, "ECW files are not supported");
    reader.setname(broken);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.filename().empty());
    EXPECT_FALSE(reader.lastError.empty());
}

// A GMLJP2 file's grid places it as gdalinfo does (the GML origin is the first pixel's centre),
// in a projected system and in latitude and longitude; a grid that is turned is not taken, and
// the reader says why.
TEST_F(TecwTest, GmlJp2GridsAsGdalinfoPlacesThem) {
    for (const char* file : {"gml.jp2", "gmlll.jp2"}) {
        SCOPED_TRACE(file);
        const test::GdalInfo g = gdalinfo(dir + file);
        ASSERT_TRUE(g.corners) << g.text;
        Tecw reader;
        reader.setname(dir + file);
        ASSERT_TRUE(reader.isOpen()) << reader.lastError;
        EXPECT_TRUE(reader.calibrated);
        EXPECT_EQ(reader.header()->szProjection, "GMLJP2");
        EXPECT_NEAR(reader.x1(), g.left, 1e-9 * std::max(1.0, std::fabs(g.left)));
        EXPECT_NEAR(reader.y2(), g.top, 1e-9 * std::max(1.0, std::fabs(g.top)));
        EXPECT_NEAR(reader.x2(), g.right, 1e-9 * std::max(1.0, std::fabs(g.right)));
        EXPECT_NEAR(reader.y1(), g.bottom, 1e-9 * std::max(1.0, std::fabs(g.bottom)));
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
        ASSERT_TRUE(r_ecw::getBounds(dir + file, x1, y1, x2, y2, mp));
        EXPECT_NEAR(x1, g.left, 1e-6);
    }
    Tecw reader;
    reader.setname(dir + "gml.jp2");
    EXPECT_DOUBLE_EQ(reader.x1(), 412345.5);
    EXPECT_DOUBLE_EQ(reader.y2(), 812345.25);
    EXPECT_DOUBLE_EQ(reader.mp(), 4);

    // A turned grid (GDAL writes the geotransform's rotation into the offset vectors).
    ASSERT_EQ(sh("cd " + home->path() + " && GDAL_PAM_ENABLED=NO /usr/bin/python3 -c \"" +
                 "from osgeo import gdal\n"
                 "d = gdal.Translate('turned.tif', '" +
                 dir +
                 "src.tif', outputSRS='EPSG:27700')\n"
                 "d.SetGeoTransform((1000, 2, 0.5, 5000, 0.5, -2))\n"
                 "d = None\n\" && GDAL_PAM_ENABLED=NO gdal_translate -q -of JP2OpenJPEG"
                 " -co GMLJP2=YES -co GeoJP2=NO turned.tif turned.jp2"),
              "");
    reader.setname(home->path() + "turned.jp2");
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    EXPECT_FALSE(reader.calibrated);
    EXPECT_EQ(reader.header()->georefNote, "its GML grid is turned or its pixels are not square");
}

// The GeoJP2 box's one-pixel GeoTIFF in feet (its GeoKey directory's linear unit the foot): the
// edges and the pixel size come out in metres.
TEST_F(TecwTest, GeoJp2InFeet) {
    std::string jp2 = test::readBytes(dir + "geo.jp2");
    // Boxes: length (4 bytes, big-endian), type; the GeoJP2 box is the first "uuid" box.
    const std::size_t at = jp2.find("uuid") - 4;
    ASSERT_LT(at, jp2.size());
    const auto length =
        static_cast<std::size_t>(uint8_t(jp2[at]) << 24 | uint8_t(jp2[at + 1]) << 16 |
                                 uint8_t(jp2[at + 2]) << 8 | uint8_t(jp2[at + 3]));
    const std::string uuid = jp2.substr(at + 8, 16);
    // ProjLinearUnitsGeoKey (3076) = 9002, the foot.
    const std::string tiff = test::TiffBuilder::image(
        false, 1, 1, true,
        {test::TiffBuilder::doubles(33550, {10, 10, 0}),
         test::TiffBuilder::doubles(33922, {0, 0, 0, 1000, 5000, 0}),
         test::TiffBuilder::shorts(34735, {1, 1, 0, 1, 3076, 0, 1, 9002})});
    const std::size_t boxLength = 8 + 16 + tiff.size();
    std::string box(4, '\0');
    for (int i = 0; i < 4; ++i)
        box[static_cast<std::size_t>(i)] = static_cast<char>(boxLength >> (24 - 8 * i));
    box += "uuid" + uuid + tiff;
    jp2.replace(at, length, box);
    const std::string f = home->writeFile("feet.jp2", jp2);
    Tecw reader;
    reader.setname(f);
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    EXPECT_EQ(reader.header()->eCellSizeUnits, 3);
    EXPECT_TRUE(reader.calibrated);
    EXPECT_DOUBLE_EQ(reader.mp(), 10 * 0.3048);
    EXPECT_DOUBLE_EQ(reader.x1(), 1000 * 0.3048);
    EXPECT_DOUBLE_EQ(reader.y2(), 5000 * 0.3048);
    EXPECT_DOUBLE_EQ(reader.x2(), (1000 + 300 * 10) * 0.3048);
    EXPECT_DOUBLE_EQ(reader.y1(), (5000 - 200 * 10) * 0.3048);
}

// Windows read at several output sizes equal GDAL's reading of the same window to the byte: GDAL
// too reads a reduced window from the resolution level at least as fine as the output and takes
// the nearest pixel centres.
TEST_F(TecwTest, ExtractsEqualGdalTranslate) {
    Tecw reader;
    reader.setname(dir + "geo.jp2");
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    EXPECT_EQ(reader.width(), 300);
    EXPECT_EQ(reader.height(), 200);
    EXPECT_EQ(reader.header()->nBands, 3);
    EXPECT_EQ(reader.header()->resolutions, 3);
    struct Case {
        const char* name;
        int l, t, r, b;
        int outWidth;
    };
    const Case cases[] = {
        {"the whole file at its own size", 0, 0, 300, 200, 300},
        {"a window at its own size", 40, 20, 140, 80, 100},
        {"half size (the second level)", 40, 20, 240, 120, 100},
        {"a quarter (the third level)", 0, 0, 300, 200, 75},
        {"a third (the second level, sampled)", 30, 30, 150, 90, 40},
        {"an eighth (the third level, sampled)", 0, 0, 240, 160, 30},
        {"enlarged twice (read at the file's size)", 100, 100, 150, 130, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double targetMp = (c.r - c.l) * reader.mp() / c.outWidth;
        const int outHeight = static_cast<int>((c.b - c.t) * reader.mp() / targetMp + 0.5);
        Rows rows(c.outWidth, outHeight);
        const int64_t length = reader.GetExtract(rows.target(), c.l, c.t, c.r, c.b, targetMp);
        ASSERT_EQ(length, rows.stride);
        EXPECT_TRUE(rows.guardsKept());
        const int w = std::min(c.outWidth, reader.wid);
        const int h = std::min(outHeight, reader.hei);
        if (w != c.outWidth) {
            // Enlarged windows are read at the file's own size.
            EXPECT_EQ(reader.wid, c.r - c.l);
            continue;
        }
        ASSERT_EQ(h, outHeight);
        EXPECT_EQ(
            largestDifference(rows, gdalWindow("geo.jp2", c.l, c.t, c.r - c.l, c.b - c.t, w, h), 3),
            0);
    }
}

// Windows at the edges of the file: left of it (xindent), outside it (nothing), past its right
// and bottom edges (cut at the file's last column and row, which are read).
TEST_F(TecwTest, WindowsAtTheEdges) {
    Tecw reader;
    reader.setname(dir + "geo.jp2");
    ASSERT_TRUE(reader.isOpen());
    // 20 output pixels of 2 m, starting 10 pixels left of the file.
    ASSERT_TRUE(reader.prepareView(20, 10, 530000 - 20, 180380, 2));
    EXPECT_EQ(reader.xindent, 10);
    EXPECT_EQ(reader.yindent, 0);
    EXPECT_EQ(reader.wid, 10);
    EXPECT_EQ(reader.hei, 10);

    struct Area {
        const char* name;
        double x1, y1;
    };
    const Area outside[] = {{"left of the file", 529000, 180100},
                            {"right of the file", 530600, 180100},
                            {"above the file", 530100, 180400},
                            {"below the file", 530100, 179980}};
    for (const Area& a : outside) {
        reader.rowBuf.assign(4, 7);
        EXPECT_FALSE(reader.prepareView(10, 10, a.x1, a.y1, 2)) << a.name;
        EXPECT_EQ(reader.rowBuf, std::vector<uint8_t>(4, 7)) << a.name;
    }

    // Past the right and bottom edges: the window ends at the file's edge and its last column
    // and row are GDAL's.
    ASSERT_TRUE(reader.prepareView(40, 40, 530600 - 20, 180000 - 60, 2));
    EXPECT_EQ(reader.wid, 10);
    EXPECT_EQ(reader.hei, 10);
    const std::string gdal = gdalWindow("geo.jp2", 290, 190, 10, 10, 10, 10);
    for (int row = 0; row < 10; ++row) {
        ASSERT_TRUE(reader.getNextLine());
        const auto* g = reinterpret_cast<const uint8_t*>(gdal.data()) + row * 30 + 9 * 3;
        const uint8_t* p = reader.rowBuf.data() + 9 * 3;
        EXPECT_EQ(p[2], g[0]);
        EXPECT_EQ(p[1], g[1]);
        EXPECT_EQ(p[0], g[2]);
    }
    EXPECT_FALSE(reader.getNextLine());
}

// A file of four bands is read through 4-byte lines; only three bytes a pixel reach the target.
// One band is grey in all three.
TEST_F(TecwTest, FourBandsAndOneBand) {
    Tecw reader;
    reader.setname(dir + "rgba.jp2");
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    EXPECT_EQ(reader.header()->nBands, 4);
    EXPECT_EQ(reader.header()->bitDepth, 32);
    Rows rows(60, 40);
    ASSERT_GT(reader.GetExtract(rows.target(), 10, 10, 70, 50, reader.mp()), 0);
    EXPECT_TRUE(rows.guardsKept());
    EXPECT_EQ(largestDifference(rows, gdalWindow("rgba.jp2", 10, 10, 60, 40, 60, 40), 4), 0);

    reader.setname(dir + "grey.jp2");
    ASSERT_TRUE(reader.isOpen());
    Rows grey(60, 40);
    ASSERT_GT(reader.GetExtract(grey.target(), 10, 10, 70, 50, reader.mp()), 0);
    EXPECT_EQ(largestDifference(grey, gdalWindow("grey.jp2", 10, 10, 60, 40, 60, 40), 1), 0);
    // A band read into a buffer laid out like the whole file: rows of 3 bytes a pixel.
    ASSERT_EQ(reader.BMProwL, 900u);
    std::vector<uint8_t> band(reader.BMProwL * 5, 0);
    ASSERT_TRUE(reader.GetBand(100, 120, 30, 5, band));
    const std::string gdal = gdalWindow("grey.jp2", 100, 30, 20, 5, 20, 5);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t x = 0; x < 20; ++x)
            EXPECT_EQ(band[(4 - i) * reader.BMProwL + (100 + x) * 3], uint8_t(gdal[i * 20 + x]));
    std::vector<uint8_t> tooShort(reader.BMProwL * 4 + 899, 0);
    EXPECT_FALSE(reader.GetBand(100, 120, 30, 5, tooShort));
}

// With several images in a layer the extract is 0.3% larger: 1003 columns where the box comes to
// 1000 at the caller's resolution. The reader writes only what the caller's buffer holds.
TEST_F(TecwTest, TiledExtractsStayInTheBuffer) {
    Tecw reader;
    reader.setname(dir + "wide.jp2");
    ASSERT_TRUE(reader.isOpen()) << reader.lastError;
    Rows plain(1000, 20);
    ASSERT_GT(reader.GetExtract(plain.target(), 100, 0, 2100, 40, 2 * reader.mp()), 0);
    EXPECT_EQ(reader.wid, 1000);
    EXPECT_EQ(reader.hei, 20);
    r_ecw::tiled = true;
    Rows large(1010, 30);
    ASSERT_GT(reader.GetExtract(large.target(), 100, 0, 2100, 40, 2 * reader.mp()), 0);
    EXPECT_EQ(reader.wid, 1003);
    EXPECT_EQ(reader.hei, 20);
    Rows exact(1000, 20);
    ASSERT_GT(reader.GetExtract(exact.target(), 100, 0, 2100, 40, 2 * reader.mp()), 0);
    EXPECT_EQ(reader.wid, 1003);
    EXPECT_TRUE(exact.guardsKept());
    EXPECT_TRUE(large.guardsKept());
    // The first 1000 columns are the same in both.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(std::memcmp(exact.at(0, y), large.at(0, y), 3000), 0) << y;
}

// Damaged files: the reader refuses them, or reads nothing, and never fails otherwise.
TEST_F(TecwTest, DamagedFiles) {
    const std::string jp2 = test::readBytes(dir + "geo.jp2");
    const std::string j2k = test::readBytes(dir + "TQ38.j2k");
    const auto patch = [](std::string s, std::size_t at, const std::string& bytes) {
        return s.replace(at, bytes.size(), bytes);
    };
    // The first box after the signature box (12 bytes) is "ftyp".
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in half", jp2.substr(0, jp2.size() / 2)},
        {"a code stream cut after its header", j2k.substr(0, 200)},
        {"a box length of 3", patch(jp2, 12, std::string("\0\0\0\x03", 4))},
        {"a box length past the end", patch(jp2, 12, std::string("\x7F\xFF\xFF\xFF", 4))},
        {"an extended box length of 2^63",
         patch(jp2, 12, std::string("\0\0\0\x01ftyp\x80\0\0\0\0\0\0\0", 16))},
        {"a size of 2^31 - 1 by 2^31 - 1",
         patch(j2k, 8, std::string("\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 8))},
        {"random bytes after the start of the code stream",
         j2k.substr(0, 4) + std::string(500, '\x5A')},
        {"the code stream's data overwritten",
         patch(j2k, j2k.size() / 2, std::string(300, '\xFF'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = home->writeFile("damaged.jp2", c.bytes);
        Tecw reader;
        reader.setname(f);
        if (!reader.isOpen()) {
            EXPECT_FALSE(reader.lastError.empty());
            continue;
        }
        Rows rows(50, 50);
        (void)reader.GetExtract(rows.target(), 0, 0, reader.width(), reader.height(),
                                reader.mp() * reader.width() / 50);
        EXPECT_TRUE(rows.guardsKept());
    }
}

} // namespace
} // namespace qv
