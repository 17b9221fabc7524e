#include "raster/draw/r_ReVurav.h"

#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "foundation/FoundationFixture.h"
#include "foundation/Tview.h"
#include "raster/RasterTestSupport.h"
#include "raster/r_BitBase.h"
#include "storage/TliteDB.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::sh;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// What sqlite3 prints for a query, rows separated by newlines.
std::string sql(const std::string& file, const std::string& query) {
    return sh("sqlite3 '" + file + "' \"" + query + "\"");
}

// The colour of the source tile in column c, row r (from the top) of a tile grid.
Tbgr tileColour(int c, int r) {
    return Tbgr{static_cast<uint8_t>(40 + 20 * c), static_cast<uint8_t>(30 + 30 * r),
                static_cast<uint8_t>(200 - 10 * c - 5 * r)};
}

// A calibrated tile of one colour: its image and its world file.
void writeTile(const std::string& name, int side, double left, double bottom, double mp,
               Tbgr colour, int height = -1) {
    Tbm24 bm;
    bm.setsize(side, height < 0 ? side : height);
    bm.fillAll(colour);
    ASSERT_TRUE(r_wic::BMsave(bm, name));
    ASSERT_TRUE(r_BitBase::MakeWorldFile(name, side, height < 0 ? side : height, left, bottom, mp));
}

// A view of w x h pixels on a 24-bit bitmap, centred on (cx, cy) at mp ground units a pixel.
struct TestView {
    Tbm24 bm;
    Tview view;
    TestView(int w, int h, double cx, double cy, double mp) {
        bm.setsize(w, h);
        bm.fillWhite();
        view.setppmm(1);
        view.setscale(mp * 1000);
        view.box = TRect{0, 0, w, h};
        view.centrex = cx;
        view.centrey = cy;
        view.fbm24 = &bm;
    }
    // The pixel over a ground point.
    Tbgr at(double x, double y) {
        int32_t px = 0, py = 0;
        view.screenXY(x, y, px, py);
        Tbgr c;
        bm.getPixel(px, py, c);
        return c;
    }
};

bool same(Tbgr a, Tbgr b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

class TreVuravTest : public test::FoundationFixture {
protected:
    // A folder of 8 x 6 calibrated 200-pixel tiles of 1 m pixels from (0, 0) to (1600, 1200),
    // each of its own colour.
    std::string gridFolder() {
        const std::string dir = home->path() + "grid/";
        ::mkdir(dir.c_str(), 0700);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c)
                writeTile(dir + "t" + std::to_string(r) + std::to_string(c) + ".tif", 200,
                          c * 200.0, (5 - r) * 200.0, 1, tileColour(c, r));
        return dir;
    }
};

TEST(TreVuravNames, LevelNamesHaveTheMakersFormOnly) {
    EXPECT_EQ(r_ReVurav::levelName(0.5), "0.5m");
    EXPECT_EQ(r_ReVurav::levelName(2), "2m");
    EXPECT_EQ(r_ReVurav::levelName(0.3333333), "0.333m");
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"1m", true},       {"0.25m", true}, {"1200m", true},  {"m", false},
                 {"1", false},       {".5m", false},  {"1.m", false},   {"1mm", false},
                 {"-1m", false},     {"1e3m", false}, {"1m'--", false}, {"x`y", false},
                 {"2m_index", false}};
    for (const Case& c : cases)
        EXPECT_EQ(r_ReVurav::validLevelName(c.name), c.valid) << c.name;
}

// A folder of tiles gives the finest level as stored and five coarser ones, each drawn from its
// own pixel size up to just below the next one's; the rows read back with sqlite3.
TEST_F(TreVuravTest, FolderOfTilesGivesSixLevels) {
    const std::string dir = gridFolder();
    const std::string target = home->path() + "grid.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(dir, target, 4)) << maker.ferror;
    EXPECT_EQ(maker.cell, 200);
    EXPECT_EQ(maker.cols, 8);
    EXPECT_EQ(maker.rows, 6);
    EXPECT_EQ(sql(target, "SELECT name,count,minx,miny,maxx,maxy,format,mp,dropin,dropout FROM "
                          "datasets ORDER BY mp"),
              "1m|48|0.0|0.0|1600.0|1200.0|tif|1.0|0.0|1.999\n"
              "2m|12|0.0|0.0|1600.0|1200.0|tif|2.0|2.0|3.999\n"
              "4m|4|0.0|0.0|1600.0|1600.0|tif|4.0|4.0|7.999\n"
              "8m|1|0.0|0.0|1600.0|1600.0|tif|8.0|8.0|15.999\n"
              "16m|1|0.0|0.0|3200.0|3200.0|tif|16.0|16.0|31.999\n"
              "32m|1|0.0|0.0|6400.0|6400.0|tif|32.0|32.0|9999999.0\n");
    // The 2m tiles, from the bottom row and the left column, each 200 pixels of 2 m.
    std::string expected;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            expected += std::to_string(r * 4 + c + 1) + "|" + std::to_string(c * 400) + ".0|" +
                        std::to_string(c * 400 + 400) + ".0|" + std::to_string(r * 400) + ".0|" +
                        std::to_string(r * 400 + 400) + ".0|200|200\n";
    EXPECT_EQ(sql(target, "SELECT id,minx,maxx,miny,maxy,columns,rows FROM \\`2m_index\\`"),
              expected);
    EXPECT_EQ(sql(target, "SELECT count(*) FROM \\`1m\\`"), "48\n");
    // The finest level keeps the source files byte for byte.
    EXPECT_EQ(sql(target, "SELECT hex(tile) FROM \\`1m\\` WHERE id = 1"),
              sql(target, "SELECT hex(readfile('" + dir + "t00.tif'))"));

    TreVurav set(target);
    ASSERT_TRUE(set.valid()) << set.lasterror;
    EXPECT_EQ(set.fgroups.count(), 6);
    EXPECT_EQ(set.fileFormat("2m"), 4);
    EXPECT_EQ(set.metresperPixel("16m"), 16);
    EXPECT_EQ(set.fileFormat("3m"), 0);
    EXPECT_EQ(set.metresperPixel("3m"), 0);
    EXPECT_DOUBLE_EQ(set.fx2, 1600);
    EXPECT_DOUBLE_EQ(set.fy2, 1200);
    EXPECT_DOUBLE_EQ(set.fmp1, 1);
    EXPECT_DOUBLE_EQ(set.fmp2, 32);
    struct Case {
        double mp;
        const char* level;
    } cases[] = {{0.2, "1m"}, {1, "1m"}, {1.998, "1m"}, {3, "2m"}, {4, "4m"}, {100, "32m"}};
    for (const Case& c : cases)
        EXPECT_EQ(set.levelFor(c.mp), c.level) << c.mp;
}

// Each view draws its level's tiles in view, and the picture shows the source colours at their
// ground points; records of tiles that left the view go, those in view stay with their bytes.
TEST_F(TreVuravTest, DrawsTheLevelThatSuitsTheView) {
    const std::string target = home->path() + "grid.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(gridFolder(), target, 4)) << maker.ferror;
    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    struct Case {
        double mp;
        std::size_t records;
    } cases[] = {{1, 48}, {3, 12}, {5, 4}, {100, 1}};
    for (const Case& c : cases) {
        TestView v(static_cast<int>(1800 / c.mp), static_cast<int>(1400 / c.mp), 800, 600, c.mp);
        set.Draw(v.view);
        EXPECT_EQ(set.a.size(), c.records) << c.mp;
        // The middle of every source tile has its colour at every level (flat colours).
        for (int r = 0; r < 6 && c.mp < 10; ++r)
            for (int col = 0; col < 8; ++col) {
                EXPECT_TRUE(same(v.at(col * 200 + 100, (5 - r) * 200 + 100), tileColour(col, r)))
                    << "mp " << c.mp << " tile " << col << "," << r;
            }
        if (c.mp < 10) {
            EXPECT_TRUE(same(v.at(1650, 600), Tbgr{255, 255, 255})) << c.mp;
        }
    }
    // At 1 m over the four lower left tiles: four records, the others freed; the same view
    // again keeps the records and their bytes; a view inside one tile keeps that one.
    TestView v(400, 400, 200, 200, 1);
    set.Draw(v.view);
    ASSERT_EQ(set.a.size(), 4u);
    set.Draw(v.view);
    EXPECT_EQ(set.a.size(), 4u);
    for (const auto& r : set.a)
        EXPECT_FALSE(r->mem.empty());
    TestView inner(50, 50, 100, 100, 1);
    set.Draw(inner.view);
    EXPECT_EQ(set.a.size(), 1u);
    EXPECT_TRUE(same(inner.at(100, 100), tileColour(0, 5)));
}

// Tiles of one flat colour drawn at a scale where their edges fall on fractional pixels (as at
// 1:4000 on a screen) meet without a seam: every pixel over the set has the colour, with no
// lighter or darker column or row where two tiles join.
TEST_F(TreVuravTest, TilesMeetWithoutSeamsAtFractionalScales) {
    const std::string dir = home->path() + "flat/";
    ::mkdir(dir.c_str(), 0700);
    const Tbgr colour{90, 140, 60};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            writeTile(dir + "t" + std::to_string(r) + std::to_string(c) + ".tif", 200, c * 200.0,
                      (5 - r) * 200.0, 1, colour);
    const std::string target = home->path() + "flat.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(dir, target, 4)) << maker.ferror;
    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    // 1:4000 at 96 dots an inch (the tiles shrunk) and a scale that enlarges them, with the
    // centre off the pixel grid.
    for (const double mp : {4000 / (96 / 25.4 * 1000), 0.81}) {
        SCOPED_TRACE(mp);
        TestView v(500, 400, 733.3, 611.7, mp);
        set.Draw(v.view);
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        v.view.screenXY(0, 1200, x1, y1);
        v.view.screenXY(1600, 0, x2, y2);
        int32_t off = 0;
        int32_t checked = 0;
        std::string first;
        for (int32_t y = std::max(y1 + 1, 0); y < std::min(y2 - 1, 400); ++y)
            for (int32_t x = std::max(x1 + 1, 0); x < std::min(x2 - 1, 500); ++x) {
                Tbgr c;
                v.bm.getPixel(x, y, c);
                ++checked;
                if (!same(c, colour) && off++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_GT(checked, 100000);
        EXPECT_EQ(off, 0) << "first at " << first;
    }
}

// Tiles cut from an image of noise, drawn at scales that shrink (1:4000 on a screen) and enlarge
// them with the view's centre off the pixel grid, give the pixels the image gives drawn whole in
// the same view: no tile is shifted against its neighbours where they meet.
TEST_F(TreVuravTest, TilesDrawAsTheImageTheyWereCutFrom) {
    const std::string image = home->path() + "noise.tif";
    ASSERT_EQ(sh("convert -seed 3 -size 1000x750 xc:gray +noise Random -depth 8 -type TrueColor '" +
                 image + "'"),
              "");
    ASSERT_TRUE(r_BitBase::MakeWorldFile(image, 1000, 750, 5000, 8000, 1));
    const std::string target = home->path() + "noise.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(image, target)) << maker.ferror;
    ASSERT_EQ(maker.cell, 250);
    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    Twic one;
    one.changeFile(image);
    struct Case {
        double mp, cx, cy;
    } cases[] = {{4000 / (96 / 25.4 * 1000), 5433.37, 8311.71},
                 {4000 / (96 / 25.4 * 1000), 5517.81, 8402.26},
                 {0.81, 5491.13, 8377.49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        TestView tiles(400, 300, c.cx, c.cy, c.mp), whole(400, 300, c.cx, c.cy, c.mp);
        set.Draw(tiles.view);
        ASSERT_TRUE(one.Draw(whole.view));
        int32_t differ = 0;
        std::string first;
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 400; ++x) {
                Tbgr p, q;
                tiles.bm.getPixel(x, y, p);
                whole.bm.getPixel(x, y, q);
                if (!same(p, q) && differ++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(differ, 0) << "the first at " << first;
    }
}

// One image is cut into 250-pixel tiles when its grid would be under 12 both ways at 1000 and
// 500 pixels; tiles past the image are white.
TEST_F(TreVuravTest, OneImageIsCutIntoTiles) {
    // 3000 x 2000 in four flat quarters, 0.5 m pixels from (1000, 2000).
    const std::string image = home->path() + "big.tif";
    ASSERT_EQ(sh("convert -size 1500x1000 xc:'rgb(200,0,0)' xc:'rgb(0,200,0)' +append \\( "
                 "-size 1500x1000 xc:'rgb(0,0,200)' xc:'rgb(200,200,0)' +append \\) -append "
                 "-depth 8 -type TrueColor '" +
                 image + "'"),
              "");
    ASSERT_TRUE(r_BitBase::MakeWorldFile(image, 3000, 2000, 1000, 2000, 0.5));
    const std::string target = home->path() + "big.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(image, target)) << maker.ferror;
    EXPECT_EQ(maker.cell, 250);
    EXPECT_EQ(sql(target, "SELECT name,count,minx,miny,maxx,maxy FROM datasets ORDER BY mp"),
              "0.5m|96|1000.0|2000.0|2500.0|3000.0\n"
              "1m|24|1000.0|2000.0|2500.0|3000.0\n"
              "2m|6|1000.0|2000.0|2500.0|3000.0\n"
              "4m|2|1000.0|2000.0|3000.0|3000.0\n"
              "8m|1|1000.0|2000.0|3000.0|4000.0\n"
              "16m|1|1000.0|2000.0|5000.0|6000.0\n");
    // The work tiles are gone.
    EXPECT_EQ(sh("ls '" + os->getTempDir() + "' | grep temptiles"), "");

    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    TestView v(400, 300, 1750, 2500, 4);
    set.Draw(v.view);
    EXPECT_TRUE(same(v.at(1300, 2800), Tbgr{0, 0, 200}));
    EXPECT_TRUE(same(v.at(2200, 2800), Tbgr{0, 200, 0}));
    EXPECT_TRUE(same(v.at(1300, 2200), Tbgr{200, 0, 0}));
    EXPECT_TRUE(same(v.at(2200, 2200), Tbgr{0, 200, 200}));
}

// 12,500 x 5,300 pixels keep 1000-pixel tiles: 13 x 6, those of the last column and row white
// beyond the image.
TEST_F(TreVuravTest, LargeImageKeepsThousandPixelTiles) {
    const std::string image = home->path() + "wide.tif";
    ASSERT_EQ(sh("gdal_create -q -of GTiff -outsize 12500 5300 -bands 3 -ot Byte -burn 90 -burn "
                 "140 -burn 190 -co TILED=YES -co COMPRESS=DEFLATE -a_ullr 0 5300 12500 0 '" +
                 image + "'"),
              "");
    const std::string target = home->path() + "wide.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(image, target)) << maker.ferror;
    EXPECT_EQ(maker.cell, 1000);
    EXPECT_EQ(sql(target, "SELECT name,count,minx,miny,maxx,maxy FROM datasets ORDER BY mp"),
              "1m|78|0.0|-700.0|13000.0|5300.0\n"
              "2m|21|0.0|-700.0|14000.0|5300.0\n"
              "4m|8|0.0|-700.0|16000.0|7300.0\n"
              "8m|2|0.0|-700.0|16000.0|7300.0\n"
              "16m|1|0.0|-700.0|16000.0|15300.0\n"
              "32m|1|0.0|-700.0|32000.0|31300.0\n");
    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    TestView v(1000, 1000, 12500, 0, 2);
    set.Draw(v.view);
    EXPECT_TRUE(same(v.at(12000, 500), Tbgr{190, 140, 90}));
    EXPECT_TRUE(same(v.at(12800, 500), Tbgr{255, 255, 255}));
    EXPECT_TRUE(same(v.at(12000, -400), Tbgr{255, 255, 255}));
}

// Adding a level under a name that exists replaces the level and its row.
TEST_F(TreVuravTest, LevelAddedAgainReplacesIt) {
    const std::string dir = gridFolder();
    const std::string target = home->path() + "grid.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(dir, target, 4)) << maker.ferror;
    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    const std::vector<std::string> two{dir + "t00.tif", dir + "t01.tif"};
    ASSERT_TRUE(set.add("1m", two, 4, 1, 0, 1.999));
    EXPECT_EQ(sql(target, "SELECT name,count,minx,miny,maxx,maxy FROM datasets WHERE name='1m'"),
              "1m|2|0.0|1000.0|400.0|1200.0\n");
    EXPECT_EQ(sql(target, "SELECT count(*) FROM \\`1m\\`; SELECT count(*) FROM \\`1m_index\\`"),
              "2\n2\n");
    EXPECT_EQ(set.fgroups.count(), 6);
    // Files of another pixel size are left out: the level is replaced by one of no tiles.
    EXPECT_TRUE(set.add("2m", two, 4, 2, 2, 3.999));
    EXPECT_EQ(sql(target, "SELECT count FROM datasets WHERE name='2m'; SELECT count(*) FROM "
                          "\\`2m\\`"),
              "0\n0\n");
}

// Names in `datasets` that are not level names are left out when the file is opened, and
// nothing of them reaches SQL as text: the file keeps its tables.
TEST_F(TreVuravTest, ForeignLevelNamesAreLeftOut) {
    const std::string target = home->path() + "grid.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(gridFolder(), target, 4)) << maker.ferror;
    ASSERT_EQ(sql(target, "INSERT INTO datasets (name,count,format,mp,dropin,dropout) VALUES "
                          "('x\\` ; DROP TABLE datasets; --',1,'tif',0.5,0,1), "
                          "('1m'' OR ''1''=''1',1,'tif',0.25,0,1)"),
              "");
    TreVurav set(target);
    ASSERT_TRUE(set.valid());
    EXPECT_EQ(set.fgroups.count(), 6);
    EXPECT_DOUBLE_EQ(set.fmp1, 1);
    EXPECT_EQ(set.levelFor(0.5), "1m");
    TestView v(100, 100, 100, 100, 0.5);
    set.Draw(v.view);
    EXPECT_TRUE(same(v.at(100, 100), tileColour(0, 5)));
    EXPECT_EQ(sql(target, "SELECT count(*) FROM datasets"), "8\n");
    // Adding a level under such a name is refused.
    EXPECT_FALSE(set.add("1m; DROP TABLE datasets", std::vector<std::string>{}, 4, 1, 0, 1));
}

// Opening never creates a file; something that is not a tile set is refused.
TEST_F(TreVuravTest, OpeningNeverCreates) {
    const std::string missing = home->path() + "none.REvurav";
    TreVurav set(missing);
    EXPECT_FALSE(set.valid());
    EXPECT_NE(set.lasterror.find("none.REvurav"), std::string::npos);
    EXPECT_FALSE(exists(missing));
    const std::string text = home->writeFile("text.REvurav", "not a database at all");
    TreVurav other(text);
    EXPECT_FALSE(other.valid());
    EXPECT_EQ(test::readBytes(text), "not a database at all");
}

// Every failure of a build names its reason and leaves the target as it was, with no work file
// left beside it.
TEST_F(TreVuravTest, FailedBuildsLeaveTheTargetUntouched) {
    const std::string target = home->writeFile("out/old.REvurav", "the old tile set");
    const std::string empty = home->path() + "empty/";
    ::mkdir(empty.c_str(), 0700);
    const std::string uncal = home->path() + "uncal/";
    ::mkdir(uncal.c_str(), 0700);
    writeTile(uncal + "a.tif", 20, 0, 0, 1, tileColour(0, 0));
    writeTile(uncal + "b.tif", 20, 20, 0, 1, tileColour(1, 0));
    ::remove((uncal + "b.tfw").c_str());
    const std::string narrow = home->path() + "narrow/";
    ::mkdir(narrow.c_str(), 0700);
    writeTile(narrow + "a.tif", 20, 0, 0, 1, tileColour(0, 0));
    writeTile(narrow + "b.tif", 20, 20, 0, 1, tileColour(1, 0), 19);
    const std::string coarse = home->path() + "coarse/";
    ::mkdir(coarse.c_str(), 0700);
    writeTile(coarse + "a.tif", 20, 0, 0, 1, tileColour(0, 0));
    writeTile(coarse + "b.tif", 20, 20, 0, 2, tileColour(1, 0));
    // A tile whose header and georeference are sound but whose pixels are cut short: the
    // failure comes only when the coarser levels read it.
    const std::string broken = home->path() + "broken/";
    ::mkdir(broken.c_str(), 0700);
    writeTile(broken + "a.bmp", 20, 0, 0, 1, tileColour(0, 0));
    writeTile(broken + "b.bmp", 20, 20, 0, 1, tileColour(1, 0));
    const std::string bytes = test::readBytes(broken + "b.bmp");
    test::writeBytes(broken + "b.bmp", bytes.substr(0, 70));

    struct Case {
        const char* name;
        std::string folder;
        int32_t format;
        const char* ferror;
    } cases[] = {
        {"no files", empty, 4, "no files found"},
        {"uncalibrated", uncal, 4, "uncalibrated file found (b.tif)"},
        {"other size", narrow, 4, "the tiles differ in size and/or resolution"},
        {"other resolution", coarse, 4, "the tiles differ in size and/or resolution"},
        {"unreadable tile", broken, 3, "tile 2 of 1m cannot be read"},
    };
    for (const Case& c : cases) {
        TtileMaker maker;
        EXPECT_FALSE(maker.makeFile(c.folder, target, c.format)) << c.name;
        EXPECT_EQ(maker.ferror.substr(0, std::string(c.ferror).size()), c.ferror) << c.name;
        EXPECT_EQ(test::readBytes(target), "the old tile set") << c.name;
        EXPECT_EQ(sh("ls -A '" + home->path() + "out'"), "old.REvurav\n") << c.name;
    }
    // A source image without georeference is refused before anything is written.
    const std::string plain = home->path() + "plain.tif";
    Tbm24 bm;
    bm.setsize(30, 30);
    bm.fillWhite();
    ASSERT_TRUE(r_wic::BMsave(bm, plain));
    TtileMaker maker;
    EXPECT_FALSE(maker.makeFile(plain, target));
    EXPECT_EQ(test::readBytes(target), "the old tile set");
}

// A single small image is stored as a finest level of one tile.
TEST_F(TreVuravTest, SmallImageIsOneTile) {
    const std::string dir = home->path() + "one/";
    ::mkdir(dir.c_str(), 0700);
    writeTile(dir + "a.tif", 120, 500, 500, 2, tileColour(2, 2), 80);
    const std::string target = home->path() + "one.REvurav";
    TtileMaker maker;
    ASSERT_TRUE(maker.makeFile(dir, target, 4)) << maker.ferror;
    EXPECT_EQ(maker.cell, 250);
    EXPECT_EQ(
        sql(target, "SELECT name,count,minx,miny,maxx,maxy FROM datasets ORDER BY mp LIMIT 2"),
        "2m|1|500.0|160.0|1000.0|660.0\n4m|1|500.0|160.0|1500.0|1160.0\n");
}

// The lower tiles are sorted into their cells in one pass: four times the tiles take about four
// times as long, not sixteen.
class TileCounter : public plat::TObject {
public:
    int side = 0;
    // The step between tiles (4: side by side).
    double spread = 4;
    void bounds(plat::TObject* sender) {
        auto& set = *static_cast<TreVurav*>(sender);
        const int i = set.pendingIndex;
        set.pendingx1 = (i % side) * spread + (side == 1 ? i * spread : 0);
        set.pendingy1 = (i / side) * spread;
        set.pendingx2 = set.pendingx1 + 4;
        set.pendingy2 = set.pendingy1 + 4;
        set.pendingWidth = 4;
        set.pendingHeight = 4;
    }
};

// A coarser level of lower tiles far apart holds only the cells with tiles, however large the
// empty stretch between them.
// A maker whose finest level holds `count` copies of one 4-pixel tile placed by the counter, set
// to add coarser levels of 4-pixel cells.
void finestOfTinyTiles(TtileMaker& maker, TileCounter& counter, const std::string& file,
                       const std::string& tile, int count) {
    maker.mmt = TreVurav::createNew(file);
    ASSERT_TRUE(maker.mmt);
    maker.mmt->onNeedBounds = {&counter, &TileCounter::bounds};
    ASSERT_TRUE(maker.mmt->add(
        "1m", std::vector<std::string>(static_cast<std::size_t>(count), tile), 3, 1, 0, 9999999));
    maker.cell = 4;
    maker.ftype = 3;
    maker.bm = std::make_unique<Tbm24>();
    maker.bm->setsize(4, 4);
}

TEST_F(TreVuravTest, SparseTilesMakeOnlyTheirCells) {
    const std::string tile = home->path() + "tiny.bmp";
    writeTile(tile, 4, 0, 0, 1, tileColour(1, 1));
    TileCounter counter;
    counter.side = 1;
    counter.spread = 4e8;
    const std::string file = home->writeFile("sparse.REvurav", "");
    TtileMaker maker;
    finestOfTinyTiles(maker, counter, file, tile, 2);
    ASSERT_TRUE(maker.addlayer(2)) << maker.ferror;
    EXPECT_EQ(sql(file, "SELECT id,minx,miny FROM \\`2m_index\\`"),
              "1|0.0|0.0\n2|400000000.0|400000000.0\n");
}

TEST_F(TreVuravTest, CoarserLevelGrowsLinearlyWithTheTiles) {
    const std::string tile = home->path() + "tiny.bmp";
    writeTile(tile, 4, 0, 0, 1, tileColour(1, 1));
    auto level = [&](int side) -> test::Tmeasure {
        return [&, side] {
            TileCounter counter;
            counter.side = side;
            TtileMaker maker;
            finestOfTinyTiles(maker, counter,
                              home->writeFile("grow" + std::to_string(side) + ".REvurav", ""), tile,
                              side * side);
            const double took =
                test::cpuSeconds([&] { EXPECT_TRUE(maker.addlayer(2)) << maker.ferror; });
            EXPECT_EQ(maker.mmt->db->GetRowCount("2m_index"), side * side / 4);
            return took;
        };
    };
    // Linear is 4; a level that grew with the square of the tiles would take about 16.
    const double ratio = test::expectRatioBelow(level(32), level(64), 8.0, 2,
                                                "four times the tiles at the coarser level");
    std::printf("four times the tiles took %.2f times as long\n", ratio);
}

} // namespace
} // namespace qv
