// Where images lie: the lookup order, GeoTIFF tags against gdalinfo, projection sidecars and
// national grid tile names.
#include "raster/r_BitBase.h"

#include "foundation/FoundationFixture.h"
#include "raster/RasterTestSupport.h"
#include "raster/TgeoTiff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace qv {
namespace {

using test::gdalinfo;
using test::sh;
using test::TiffBuilder;

class RBitBaseGeoref : public test::FoundationFixture {};

struct Box {
    double x1, y1, x2, y2, mp;
    int32_t width, height;
};

void expectBox(const Box& got, const Box& want) {
    EXPECT_NEAR(got.x1, want.x1, 1e-6);
    EXPECT_NEAR(got.y1, want.y1, 1e-6);
    EXPECT_NEAR(got.x2, want.x2, 1e-6);
    EXPECT_NEAR(got.y2, want.y2, 1e-6);
    EXPECT_NEAR(got.mp, want.mp, 1e-9);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
}

// The lookup takes the world file first, then the tile name, then GeoTIFF tags, then the trailer;
// with none the image lies at the origin with one unit a pixel.
TEST_F(RBitBaseGeoref, LookupOrder) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("cd " + dir + " && convert -size 40x20 xc:gray -depth 8 -type Grayscale bare.tif"),
              "");
    // GeoTIFF tags: left 1000, top 2200, 5 a pixel.
    ASSERT_EQ(
        sh("cd " + dir + " && gdal_translate -q -a_ullr 1000 2200 1200 2100 bare.tif geo.tif"), "");
    const Box world{3000, 3960, 3080, 4000, 2, 40, 20};
    const Box tile{530000, 180000, 540000, 190000, 250, 40, 40};
    const Box geo{1000, 2100, 1200, 2200, 5, 40, 20};
    const Box trailer{7000, 7980, 7040, 8000, 1, 40, 20};
    const Box none{0, 0, 40, 20, 1, 40, 20};
    const auto place = [&](const std::string& from, const std::string& to, bool withTrailer,
                           bool withWorld) {
        ASSERT_EQ(sh("cp " + dir + from + " " + dir + to), "");
        if (withTrailer) {
            ASSERT_TRUE(
                r_BitBase::QVcalibrate(dir + to, 40, 20, trailer.x1, trailer.y2, trailer.mp));
        }
        if (withWorld) {
            ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + to, 40, 20, world.x1, world.y1, world.mp));
        }
    };
    place("geo.tif", "TQ38.tif", true, true);
    ASSERT_EQ(sh("mkdir " + dir + "t"), "");
    place("geo.tif", "t/TQ38.tif", true, false);
    place("geo.tif", "geo2.tif", true, false);
    place("bare.tif", "plain.tif", true, false);
    // File names are UTF-8: a folder and a name with letters outside ASCII.
    ASSERT_EQ(sh("mkdir " + dir + "Bl\u00e4tter"), "");
    place("geo.tif", "Bl\u00e4tter/TQ38.tif", true, true);
    place("bare.tif", "Bl\u00e4tter/Stra\u00dfe.tif", true, false);

    struct Case {
        const char* name;
        const char* file;
        Box want;
        bool found;
    };
    const Case cases[] = {
        {.name = "world file first", .file = "TQ38.tif", .want = world, .found = true},
        {.name = "then the tile name", .file = "t/TQ38.tif", .want = tile, .found = true},
        {.name = "then GeoTIFF tags", .file = "geo2.tif", .want = geo, .found = true},
        {.name = "then the trailer", .file = "plain.tif", .want = trailer, .found = true},
        {.name = "then none", .file = "bare.tif", .want = none, .found = false},
        {.name = "a world file in a UTF-8 folder",
         .file = "Bl\u00e4tter/TQ38.tif",
         .want = world,
         .found = true},
        {.name = "a trailer of a UTF-8 name",
         .file = "Bl\u00e4tter/Stra\u00dfe.tif",
         .want = trailer,
         .found = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Box got{-1, -1, -1, -1, -1, -1, -1};
        EXPECT_EQ(r_BitBase::doGetCalibration(dir + c.file, got.x1, got.y1, got.x2, got.y2, got.mp,
                                              got.width, got.height),
                  c.found);
        expectBox(got, c.want);
        // The short form finds the same corner and pixel size.
        double x1 = -1, y2 = -1, mp = -1;
        EXPECT_EQ(r_BitBase::getCalibration(dir + c.file, x1, y2, mp), c.found);
        EXPECT_NEAR(x1, c.found ? c.want.x1 : 0, 1e-6);
        EXPECT_NEAR(y2, c.found ? c.want.y2 : 0, 1e-6);
        EXPECT_NEAR(mp, c.want.mp, 1e-9);
    }
}

// GeoTIFF boxes are gdalinfo's outer corners, whatever the byte order, the tie point and the
// raster type: a pixel-is-point file's tie point names a pixel's centre.
TEST_F(RBitBaseGeoref, GeoTiffBoxesEqualGdalinfo) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("cd " + dir + " && convert -size 33x21 gradient: -depth 8 src.tif" +
                 " && gdal_translate -q -a_srs EPSG:27700 -a_ullr 530000.5 180210.25 530066.5"
                 " 180168.25 -co ENDIANNESS=LITTLE src.tif little.tif" +
                 " && gdal_translate -q -a_srs EPSG:27700 -a_ullr 412.125 990 445.125 969"
                 " -co ENDIANNESS=BIG src.tif big.tif" +
                 " && gdal_translate -q -a_srs EPSG:27700 -a_ullr 250000 700063 250066 700021"
                 " -mo AREA_OR_POINT=Point src.tif point.tif" +
                 " && gdal_translate -q -a_srs EPSG:27700 -a_ullr 250000 700063 250066 700021"
                 " -mo AREA_OR_POINT=Area src.tif area.tif"),
              "");
    // GDAL keeps the box it was given: the point file's tie point is the first pixel's centre.
    EXPECT_NE(gdalinfo(dir + "point.tif").text.find("AREA_OR_POINT=Point"), std::string::npos);
    // A pixel-is-point file written field by field: the tie point (0, 0) -> (100, 500) is the
    // centre of the top-left pixel of 4 m.
    test::writeBytes(dir + "pointhand.tif",
                     TiffBuilder::image(
                         false, 30, 10, true,
                         {TiffBuilder::doubles(33550, {4, 4, 0}),
                          TiffBuilder::doubles(33922, {0, 0, 0, 100, 500, 0}),
                          TiffBuilder::shorts(34735, {1, 1, 0, 2, 1024, 0, 1, 1, 1025, 0, 1, 2})}));
    // A tie point at raster (0.5, 0.5), with a description, written field by field.
    test::writeBytes(dir + "half.tif",
                     TiffBuilder::image(false, 30, 10, true,
                                        {TiffBuilder::ascii(270, "scanned sheet 7"),
                                         TiffBuilder::doubles(33550, {4, 4, 0}),
                                         TiffBuilder::doubles(33922, {0.5, 0.5, 0, 100, 500, 0})}));
    test::writeBytes(dir + "halfbig.tif",
                     TiffBuilder::image(true, 30, 10, true,
                                        {TiffBuilder::doubles(33550, {4, 4, 0}),
                                         TiffBuilder::doubles(33922, {0.5, 0.5, 0, 100, 500, 0})}));
    for (const char* file : {"little.tif", "big.tif", "half.tif", "halfbig.tif", "point.tif",
                             "area.tif", "pointhand.tif"}) {
        SCOPED_TRACE(file);
        const test::GdalInfo g = gdalinfo(dir + file);
        ASSERT_TRUE(g.corners) << g.text;
        EXPECT_EQ(g.text.find("ERROR"), std::string::npos) << g.text;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
        int32_t w = 0, h = 0;
        std::string description;
        ASSERT_TRUE(r_BitBase::GetGeoTiff(dir + file, x1, y1, x2, y2, mp, w, h, description));
        EXPECT_NEAR(x1, g.left, 1e-3);
        EXPECT_NEAR(y2, g.top, 1e-3);
        EXPECT_NEAR(x2, g.right, 1e-3);
        EXPECT_NEAR(y1, g.bottom, 1e-3);
        EXPECT_EQ(w, g.width);
        EXPECT_EQ(h, g.height);
        // The chain reader of the raster manager places it the same way.
        TgeoTiff chain;
        double cmp = 0, cx1 = 0, cy2 = 0;
        ASSERT_TRUE(chain.getcalibration(dir + file, cmp, cx1, cy2));
        EXPECT_NEAR(cx1, g.left, 1e-3);
        EXPECT_NEAR(cy2, g.top, 1e-3);
    }
    const test::GdalInfo point = gdalinfo(dir + "pointhand.tif");
    EXPECT_NEAR(point.left, 98, 1e-9);
    EXPECT_NEAR(point.top, 502, 1e-9);
    // The tie point at (0.5, 0.5) puts the left edge half a pixel left of X.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    std::string description;
    ASSERT_TRUE(r_BitBase::GetGeoTiff(dir + "half.tif", x1, y1, x2, y2, mp, w, h, description));
    EXPECT_DOUBLE_EQ(x1, 98);
    EXPECT_DOUBLE_EQ(y2, 502);
    EXPECT_EQ(description, "scanned sheet 7");
    EXPECT_EQ(r_BitBase::lastDepth(), 8u);

    // Without a pixel scale: the image's own box and false.
    test::writeBytes(dir + "plain.tif", TiffBuilder::image(false, 30, 10, true, {}));
    EXPECT_FALSE(r_BitBase::GetGeoTiff(dir + "plain.tif", x1, y1, x2, y2, mp));
    EXPECT_EQ(x2, 30);
    EXPECT_EQ(y2, 10);
    EXPECT_EQ(mp, 1);
}

// World files that GDAL writes beside a JPEG, a BMP and a TIFF (lines 5 and 6 the centre of the
// top-left pixel) place the image where gdalinfo places it, to the millimetre.
TEST_F(RBitBaseGeoref, GdalWorldFilesPlaceImagesAsGdalinfoDoes) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 37x23 gradient: -depth 8 -type TrueColor " + dir + "src.tif"), "");
    const struct {
        const char* file;
        const char* options;
        const char* world;
    } cases[] = {
        {"g.jpg", "-of JPEG -co WORLDFILE=YES", "g.jgw"},
        {"g.bmp", "-of BMP -co WORLDFILE=YES", "g.bpw"},
        {"g.tif", "-of GTiff -co TFW=YES -co PROFILE=BASELINE", "g.tfw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Without GDAL's own sidecar, so that gdalinfo reads the world file too.
        ASSERT_EQ(sh("cd " + dir + " && rm -f g.* && GDAL_PAM_ENABLED=NO gdal_translate -q " +
                     c.options + " -a_ullr 530000.125 180400.375 530009.375 180394.625 src.tif " +
                     c.file + " && (test -f " + c.world + " || mv g.wld " + c.world + ")"),
                  "");
        // The world file is the image's only georeference: GDAL's own sidecar is off.
        ASSERT_TRUE(std::ifstream(dir + c.world).good());
        const test::GdalInfo g = gdalinfo(dir + c.file);
        ASSERT_TRUE(g.corners) << g.text;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(r_BitBase::getCalibration(dir + c.file, x1, y1, x2, y2, mp, w, h));
        EXPECT_NEAR(x1, g.left, 1e-3);
        EXPECT_NEAR(y2, g.top, 1e-3);
        EXPECT_NEAR(x2, g.right, 1e-3);
        EXPECT_NEAR(y1, g.bottom, 1e-3);
        EXPECT_NEAR(x1, 530000.125, 1e-3);
        EXPECT_NEAR(y2, 180400.375, 1e-3);
        EXPECT_DOUBLE_EQ(mp, 0.25);
        // And the world file the program writes for that box is the one GDAL wrote.
        const std::string theirs = test::readBytes(dir + c.world);
        ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + c.file, w, h, x1, y1, mp));
        double a[6], b[6];
        test::writeBytes(dir + "theirs.wld", theirs);
        ASSERT_TRUE(r_BitBase::readWorldValues(dir + "theirs.wld", a));
        ASSERT_TRUE(r_BitBase::readWorldValues(dir + c.world, b));
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-6) << "line " << i + 1;
    }
}

// A projection sidecar's feet markers scale the world file; any other spelling changes nothing.
TEST_F(RBitBaseGeoref, ProjectionSidecarFeet) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 10x10 xc:blue -depth 8 " + dir + "f.tif"), "");
    home->writeFile("f.tfw", "2\n0\n0\n-2\n1000\n5000\n");
    struct Case {
        const char* name;
        const char* prj;
        double factor;
    };
    const Case cases[] = {
        {"no sidecar", nullptr, 1},
        {"US survey feet", "PROJCS[\"x\",UNIT[\"Feet_US\",0.3048006096012192]]", 0.304800609},
        {"feet", "PROJCS[\"x\",UNIT[\"Feet\",0.3048]]", 0.3048},
        {"capitals", "PROJCS[\"x\",UNIT[\"FEET\",0.3048]]", 1},
        {"metres", "PROJCS[\"x\",UNIT[\"Meter\",1]]", 1},
        {"a blank inside", "PROJCS[\"x\",UNIT[ \"Feet\",0.3048]]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sh("rm -f " + dir + "f.prj");
        if (c.prj)
            home->writeFile("f.prj", c.prj);
        double x1 = 0, y2 = 0, mp = 0;
        ASSERT_TRUE(r_BitBase::getWorldFile(dir + "f.tfw", x1, y2, mp));
        // Lines 5 and 6 centre the top-left pixel of 2 units: its outer corner is a unit out.
        EXPECT_EQ(mp, 2 * c.factor);
        EXPECT_EQ(x1, 999 * c.factor);
        EXPECT_EQ(y2, 5001 * c.factor);
    }
    double x1 = 0, y2 = 0, mp = 0;
    EXPECT_FALSE(r_BitBase::getWorldFile(dir + "missing.tfw", x1, y2, mp));
}

// National grid squares named by files: the box and side of each form.
TEST(RBitBaseTiles, GridSquaresOfNames) {
    struct Case {
        const char* name;
        bool tile;
        double x1, y1, side;
    };
    const Case cases[] = {
        {"/maps/TQ38.tif", true, 530000, 180000, 10000},
        {"NT25NE.jpg", true, 325000, 655000, 5000},
        {"SU.bmp", true, 400000, 100000, 100000},
        {"tq38.jpg", true, 530000, 180000, 10000},
        {"HP.tif", true, 400000, 1200000, 100000},
        {"TQNE.tif", true, 550000, 150000, 50000},
        {"TQSW.tif", true, 500000, 100000, 50000},
        {"TQ3481.tif", true, 534000, 181000, 1000},
        {"TQ34813.tif", true, 534500, 181500, 500},
        {"TQ34812.tif", true, 534000, 181500, 500},
        {"TQ3481NE.tif", true, 534500, 181500, 500},
        {"TQ348112.tif", true, 534250, 181500, 250},
        {"53001800.tif", true, 530000, 180000, 1000},
        {"TQ3481 sheet.tif", true, 534000, 181000, 1000},
        {"TQ38NE copy.tif", true, 535000, 185000, 5000},
        {"TQ3.tif", false, 0, 0, 0},
        {"TQ38N.tif", false, 0, 0, 0},
        {"XQ38.tif", false, 0, 0, 0},
        {"TI38.tif", false, 0, 0, 0},
        {"TQ3X.tif", false, 0, 0, 0},
        {"TQ38NX.tif", false, 0, 0, 0},
        {"TQ348X.tif", false, 0, 0, 0},
        {"TQ348142.tif", false, 0, 0, 0},
        {"5300180.tif", false, 0, 0, 0},
        {"map.tif", false, 0, 0, 0},
        {".tif", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double x1 = -1, y1 = -1, x2 = -1, y2 = -1;
        EXPECT_EQ(r_BitBase::OScalibration(c.name, x1, y1, x2, y2), c.tile) << c.name;
        if (c.tile) {
            EXPECT_EQ(x1, c.x1) << c.name;
            EXPECT_EQ(y1, c.y1) << c.name;
            EXPECT_EQ(x2, c.x1 + c.side) << c.name;
            EXPECT_EQ(y2, c.y1 + c.side) << c.name;
        } else {
            EXPECT_EQ(x1, -1) << c.name;
        }
    }
}

// A tile's pixel size comes from the image's width; a world file beside it wins; an image that
// cannot be measured is no tile.
TEST_F(RBitBaseGeoref, TilesAsImages) {
    const std::string dir = home->path();
    test::writeBytes(dir + "TQ38.tif", TiffBuilder::image(false, 4000, 4000, false, {}));
    Box got{};
    ASSERT_TRUE(r_BitBase::doGetCalibration(dir + "TQ38.tif", got.x1, got.y1, got.x2, got.y2,
                                            got.mp, got.width, got.height));
    expectBox(got, {530000, 180000, 540000, 190000, 2.5, 4000, 4000});

    ASSERT_EQ(sh("cd " + dir +
                 " && convert -size 50x50 xc:red NT25NE.jpg && convert -size 20x20 xc:red "
                 "-type TrueColor BMP3:SU.bmp && convert -size 10x10 xc:red TQ38.gif"),
              "");
    ASSERT_TRUE(r_BitBase::doGetCalibration(dir + "NT25NE.jpg", got.x1, got.y1, got.x2, got.y2,
                                            got.mp, got.width, got.height));
    expectBox(got, {325000, 655000, 330000, 660000, 100, 50, 50});
    ASSERT_TRUE(r_BitBase::doGetCalibration(dir + "SU.bmp", got.x1, got.y1, got.x2, got.y2, got.mp,
                                            got.width, got.height));
    expectBox(got, {400000, 100000, 500000, 200000, 5000, 20, 20});
    // No header to measure: the name places nothing.
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1, mp = -1;
    EXPECT_FALSE(r_BitBase::OScalibration(dir + "TQ38.gif", x1, y1, x2, y2, mp));
    EXPECT_EQ(mp, -1);
    EXPECT_FALSE(r_BitBase::OScalibration(dir + "NT25.jpg", x1, y1, x2, y2, mp));

    ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + "TQ38.tif", 4000, 4000, 100, 200, 0.5));
    ASSERT_TRUE(r_BitBase::doGetCalibration(dir + "TQ38.tif", got.x1, got.y1, got.x2, got.y2,
                                            got.mp, got.width, got.height));
    expectBox(got, {100, 200, 2100, 2200, 0.5, 4000, 4000});
}

// The world file of map.tiff is map.tfw, when written and when read.
TEST_F(RBitBaseGeoref, WorldFileOfATiffName) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 8x6 xc:blue -depth 8 " + dir + "map.tiff"), "");
    ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + "map.tiff", 8, 6, 10, 20, 0.25));
    EXPECT_TRUE(test::readBytes(dir + "map.tfw").size() > 0);
    Box got{};
    ASSERT_TRUE(r_BitBase::doGetCalibration(dir + "map.tiff", got.x1, got.y1, got.x2, got.y2,
                                            got.mp, got.width, got.height));
    expectBox(got, {10, 20, 12, 21.5, 0.25, 8, 6});
    // Five lines are not a world file.
    home->writeFile("map.tfw", "0.25\n0\n0\n-0.25\n10\n");
    EXPECT_FALSE(r_BitBase::doGetCalibration(dir + "map.tiff", got.x1, got.y1, got.x2, got.y2,
                                             got.mp, got.width, got.height));
}

} // namespace
} // namespace qv
