#include "terrain/TterSet.h"

#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/Parallel_p.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/TerrainDb.h"
#include "terrain/TerrainTiles.h"
#include "terrain/TterLite2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace ttterset_test {

using test::writeTile;

// Square SU (400 km east, 100 km north) and its 10 km squares.
constexpr double SUx = 400000;
constexpr double SUy = 100000;

TEST(TterSet, TileBoxesComeFromGridReferencesOrHeaders) {
    test::TestHome home;
    const std::string dir = home.path() + "tiles/";
    writeTile(dir, "SU12", SUx + 10000, SUy + 20000, 200, 200, 50,
              [](double, double) { return 1; });
    writeTile(dir + "sub/", "hill", 1000, 2000, 10, 12, 50, [](double, double) { return 2; });
    TterSet set(dir, "ter");
    ASSERT_EQ(set.files.size(), 2u);
    EXPECT_EQ(set.ftype, 11);
    const TterTile& su = *set.tiles[0];
    EXPECT_EQ(su.x1, SUx + 10000);
    EXPECT_EQ(su.y1, SUy + 20000);
    EXPECT_EQ(su.x2, SUx + 20000);
    EXPECT_EQ(su.y2, SUy + 30000);
    const TterTile& hill = *set.tiles[1];
    EXPECT_EQ(hill.x1, 1000);
    EXPECT_EQ(hill.y1, 2000);
    EXPECT_EQ(hill.x2, 1450);
    EXPECT_EQ(hill.y2, 2550);
    EXPECT_EQ(set.x1, 1000);
    EXPECT_EQ(set.y2, SUy + 30000);
}

// A tile of 200 × 200 samples falls 50 m short of its square and answers up to the square's edge,
// where open sea beyond it draws the ground down to 0; one of 201 × 201 reaches its edge.
TEST(TterSet, EdgesOfTilesAndPlacesWithoutTiles) {
    test::TestHome home;
    struct Case {
        const char* name;
        uint32_t samples;
        bool falseedge;
    };
    for (const Case& k : {Case{"200 samples", 200, true}, Case{"201 samples", 201, false}}) {
        const std::string dir = home.path() + std::to_string(k.samples) + "/";
        writeTile(dir, "SU00", SUx, SUy, k.samples, k.samples, 50, [](double x, double y) {
            return 100 + (x - SUx) / 50 + 1000 * ((y - SUy) / 50);
        });
        TterSet set(dir, "ter");
        set.initView(SUx, SUy, SUx + 10000, SUy + 10000);
        double z = -1;
        ASSERT_TRUE(set.getZ(z, SUx + 5000, SUy + 5000)) << k.name;
        EXPECT_NEAR(z, 100 + 100 + 100000, 1e-4) << k.name;
        const double inland = z;
        EXPECT_EQ(set.tiles[0]->falseedge, k.falseedge) << k.name;
        if (k.falseedge) {
            // The east edge of the square is the first sample of the (missing) next tile: the
            // ground there is drawn down towards sea level.
            ASSERT_TRUE(set.getZ(z, SUx + 10000, SUy + 5000)) << k.name;
            EXPECT_LT(z, 0.75 * inland) << k.name;
        }
        // A third of a cell outside the tile, the nearest sample of the tile answers.
        EXPECT_EQ(set.gridZ(SUx - 16, SUy + 101), 100 + 0 + 2000) << k.name;
        EXPECT_EQ(set.gridZ(SUx + 74, SUy - 16), 100 + 1 + 0) << k.name;
        EXPECT_EQ(set.gridZ(SUx - 17, SUy + 101), 0) << k.name;
        double slope = -1;
        double bearing = -1;
        EXPECT_FALSE(set.getZ(z, slope, bearing, SUx - 5000, SUy + 5000)) << k.name;
        EXPECT_EQ(z, 0);
        EXPECT_EQ(slope, 0);
        EXPECT_EQ(bearing, 0);
    }
}

// A cone cut into four tiles answers along a line across the tile edges exactly as the same cone
// in one grid: the neighbour links carry the curved surface across. Moving the view away frees
// tiles without leaving any grid a link to a freed one (a grid that linked one-way included).
TEST(TterSet, NeighbourLinksJoinTilesAndDieWithThem) {
    test::TestHome home;
    const std::string dir = home.path() + "cone/";
    const auto cone = [](double x, double y) {
        return std::max(0.0, 600 - 0.05 * std::hypot(x - SUx - 10000, y - SUy - 10000));
    };
    for (int e = 0; e < 2; ++e)
        for (int n = 0; n < 2; ++n)
            writeTile(dir, "SU" + std::to_string(e) + std::to_string(n), SUx + 10000 * e,
                      SUy + 10000 * n, 200, 200, 50, cone);
    Tgrid merged(400, 400, SUx, SUy, 50);
    for (uint32_t r = 0; r < 400; ++r)
        for (uint32_t c = 0; c < 400; ++c)
            // The tiles hold 32-bit floats.
            merged.setItem(c, r, static_cast<float>(cone(SUx + 50 * c, SUy + 50 * r)));
    merged.smoothen = true;
    TterSet set(dir, "ter");
    const auto compare = [&](const char* what) {
        for (int i = 0; i <= 400; ++i) {
            const double x = SUx + 5000 + i * 25.3;
            const double y = SUy + 6000 + i * 19.7;
            double ours = 0;
            double theirs = 0;
            ASSERT_TRUE(set.getZ(ours, x, y)) << what << " " << x << " " << y;
            ASSERT_TRUE(merged.GetZ(theirs, x, y));
            ASSERT_NEAR(ours, theirs, 1e-6) << what << " " << x << " " << y;
        }
    };
    set.initView(SUx, SUy, SUx + 20000, SUy + 20000);
    compare("first pass");
    set.initView(SUx + 100000, SUy, SUx + 110000, SUy + 10000);
    for (const auto& t : set.tiles)
        EXPECT_EQ(t->loaded(), nullptr);
    set.initView(SUx, SUy, SUx + 20000, SUy + 20000);
    compare("after moving away and back");

    // SU00 links east to SU10; SU10 never links back. Freeing SU10 must clear SU00's link.
    TterSet oneWay(dir, "ter");
    oneWay.initView(SUx, SUy, SUx + 20000, SUy + 20000);
    double z = 0;
    ASSERT_TRUE(oneWay.getZ(z, SUx + 9990, SUy + 5000));
    TterTile& su00 = *oneWay.tiles[0];
    TterTile& su10 = *oneWay.tiles[2];
    ASSERT_NE(su00.loaded(), nullptr);
    ASSERT_NE(su10.loaded(), nullptr);
    EXPECT_EQ(su00.loaded()->eGrid, su10.loaded());
    oneWay.initView(SUx, SUy, SUx + 5000, SUy + 5000);
    EXPECT_EQ(su10.loaded(), nullptr);
    EXPECT_EQ(su00.loaded()->eGrid, nullptr);
    ASSERT_TRUE(oneWay.getZ(z, SUx + 9970, SUy + 6000));
    double theirs = 0;
    ASSERT_TRUE(merged.GetZ(theirs, SUx + 9970, SUy + 6000));
    EXPECT_NEAR(z, theirs, 1e-6);
    EXPECT_EQ(su00.loaded()->eGrid, su10.loaded());
}

// The factors of many shade values at once (as the shading's rows take them) are darkening's, on
// the wide lanes and without: around every half-way point where the rounding turns, a few units
// in the last place either side, at every strength up to twice full, in both modes, with values
// past the factors' range and not-a-number among them.
TEST(TterSet, DarkeningOfManyValuesIsDarkeningOfEach) {
    struct WideBack {
        ~WideBack() { TterSet::wideArithmetic = true; }
    } wideBack;
    for (const int32_t option : {TterSet::ter_slope, TterSet::ter_hybrid}) {
        for (int32_t strength = 0; strength <= 200; ++strength) {
            std::vector<double> values = {-1e300, -3e9, -1, 0, 1e-300, 2.5e9, 1e300, std::nan("")};
            // The value whose lost brightness is k + ½ before rounding.
            const double per =
                option == TterSet::ter_hybrid ? strength * 255.0 / 10000 : 5.0 * strength / 100;
            for (int32_t k = -3; strength > 0 && k <= 260; ++k) {
                const double half = (k + 0.5) / per;
                double below = half;
                double above = half;
                values.push_back(half);
                for (int step = 0; step < 4; ++step) {
                    below = std::nextafter(below, -INFINITY);
                    above = std::nextafter(above, INFINITY);
                    values.push_back(below);
                    values.push_back(above);
                }
                values.push_back(half * (1 + 1e-10));
                values.push_back(half * (1 - 1e-10));
            }
            for (const bool wide : {true, false}) {
                TterSet::wideArithmetic = wide;
                std::vector<uint8_t> factors(values.size());
                TterSet::darkenings(option, values.data(), values.size(), strength, factors.data());
                for (size_t i = 0; i < values.size(); ++i)
                    ASSERT_EQ(factors[i], TterSet::darkening(option, values[i], strength))
                        << option << " " << strength << " " << values[i] << (wide ? " wide" : "");
            }
        }
    }
}

// The shading's rows are shared out item by item: each item is worked once, whichever thread
// takes it; a failing item's exception comes back once the others are done; and helpers that
// start after the call has returned touch nothing of it (each call's state lives on its stack).
TEST(TterSet, ItemsSharedAmongThreadsAreEachWorkedOnce) {
    for (const size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{300}}) {
        for (int call = 0; call < 50; ++call) {
            std::vector<std::atomic<int>> seen(n);
            // Items that take a while, so that the helpers take some of them.
            terrain_detail::takeItems(n, 7, [&](size_t k) {
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                ++seen[k];
            });
            for (size_t k = 0; k < n; ++k)
                ASSERT_EQ(seen[k].load(), 1) << n << " item " << k;
        }
    }
    std::vector<std::atomic<int>> seen(100);
    EXPECT_THROW(terrain_detail::takeItems(100, 3,
                                           [&](size_t k) {
                                               ++seen[k];
                                               if (k == 42)
                                                   throw std::runtime_error("item 42");
                                           }),
                 std::runtime_error);
    for (size_t k = 0; k < seen.size(); ++k)
        EXPECT_EQ(seen[k].load(), 1) << k;
}

// The shading samples of a view over a folder's tiles, worked out from each phase's blend of the
// tiles' nodes, are what a lookup of each sample's slope gives: over a cone cut into four tiles,
// with the samples on the nodes, between them, and off them by any amount, across the tile edges
// and over sea at 0 m (where the surface answers 0 in cells of four zero corners), smoothed and
// not, in both shading modes; and over a hill with no node at 0 but on a strip of sea and a
// block of missing nodes, whose other rows are read from the tiles in place.
TEST(TterSet, ShadingSamplesAreTheSlopesALookupGives) {
    test::TestHome home;
    const auto cone = [](double x, double y) {
        return std::max(0.0, 400 - 0.08 * std::hypot(x - SUx - 9000, y - SUy - 11000));
    };
    const auto hill = [&](double x, double y) {
        if (y < SUy + 9200)
            return 0.0;
        if (x >= SUx + 8500 && x <= SUx + 8800 && y >= SUy + 10300 && y <= SUy + 10500)
            return Tgrid::defaultNull;
        return 2 + 0.03 * cone(x, y) + 0.0005 * (x - SUx);
    };
    for (const bool withHill : {false, true}) {
        const std::string dir = home.path() + (withHill ? "hill/" : "cone/");
        for (int e = 0; e < 2; ++e)
            for (int n = 0; n < 2; ++n)
                writeTile(dir, "SU" + std::to_string(e) + std::to_string(n), SUx + 10000 * e,
                          SUy + 10000 * n, 200, 200, 50,
                          withHill ? std::function<double(double, double)>(hill)
                                   : std::function<double(double, double)>(cone));
        TterSet set(dir, "ter");
        struct Case {
            double mp;
            int32_t resolution;
            bool smoothen;
            int32_t option;
        };
        const Case cases[] = {
            {50, 1, true, TterSet::ter_slope},
            {25, 2, true, TterSet::ter_hybrid},
            {10, 5, false, TterSet::ter_slope},
            {7.3, 3, true, TterSet::ter_slope},
        };
        // The wide lanes (where this processor has them) and the path without them give the same
        // picture and the same samples.
        struct WideBack {
            ~WideBack() { TterSet::wideArithmetic = true; }
        } wideBack;
        std::vector<uint8_t> widePicture;
        for (const Case& k : cases)
            for (const bool wide : {true, false}) {
                SCOPED_TRACE(testing::Message() << (withHill ? "hill " : "cone ") << k.mp
                                                << (wide ? " wide" : " narrow"));
                TterSet::wideArithmetic = wide;
                set.smoothen = k.smoothen;
                // Across the corner where the four tiles meet, out to the sea west of the cone,
                // over a bitmap of every byte value.
                test::WhiteView v(300, 200, 1, SUx + 8000, SUy + 10000);
                for (int32_t y = 0; y < 200; ++y)
                    for (int32_t b = 0; b < 3 * 300; ++b)
                        v.bm.scanLine(y)[b] = static_cast<uint8_t>(b * 7 + y * 13);
                v.view.setmp(k.mp);
                set.generateShade(v.view, k.resolution, k.option, 100);
                ASSERT_FALSE(set.values.empty());
                std::vector<uint8_t> picture;
                for (int32_t y = 0; y < 200; ++y)
                    picture.insert(picture.end(), v.px(0, y), v.px(0, y) + 3 * 300);
                if (wide)
                    widePicture = picture;
                else
                    EXPECT_TRUE(picture == widePicture) << "the two paths' pictures differ";
                const double s = set.cellsize / k.resolution;
                const double x0 = std::trunc(v.view.leftx() / s) * s;
                const double y0 = std::trunc(v.view.bottomy() / s) * s;
                const TterSet::ShadeValues fast = set.values;
                for (size_t i = 0; i < fast.cols; ++i)
                    for (size_t j = 0; j < fast.rows; ++j) {
                        double z = 0;
                        double slope = 0;
                        double bearing = 0;
                        (void)set.getZ(z, slope, bearing, x0 + static_cast<double>(i) * s,
                                       y0 + static_cast<double>(j) * s);
                        ASSERT_NEAR(fast.at(i, j), TterSet::shadeValue(k.option, slope, bearing),
                                    1e-6)
                            << i << " " << j;
                    }
            }
    }
}

// Hill shading: the sampling follows the scale, and at full intensity a 30° plane keeps 105/255
// of the bitmap's brightness.
TEST(TterSet, HillShadingOfAPlane) {
    test::TestHome home;
    const std::string dir = home.path() + "plane/";
    const double rise = std::tan(std::numbers::pi / 6);
    writeTile(dir, "SU00", SUx, SUy, 200, 200, 50,
              [&](double x, double) { return (x - SUx) * rise; });
    TterSet set(dir, "ter");
    struct Case {
        double scale;
        double spacing;
    };
    for (const Case& k : {Case{25000, 50}, Case{10000, 25}, Case{1000, 5}}) {
        // 200 × 100 pixels at 4 per mm.
        test::WhiteView v(200, 100, k.scale, SUx + 5000, SUy + 5000);
        set.Draw(v.view);
        const double width = 200 * v.view.mp();
        ASSERT_FALSE(set.values.empty());
        EXPECT_NEAR(static_cast<double>(set.values.cols), width / k.spacing + 1, 2) << k.scale;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(v.px(x, y)[ch], 105) << k.scale << " at " << x << "," << y;
    }
    EXPECT_EQ(TterSet::darkening(TterSet::ter_hybrid, 25, 100), 255 - 64);
    EXPECT_EQ(TterSet::darkening(TterSet::ter_slope, 30, 100), 105);
    // Ground falling to the north-west gets the least shade, to the south-east the most.
    const double slope = 20 * std::numbers::pi / 180;
    EXPECT_LT(TterSet::shadeValue(TterSet::ter_hybrid, slope, -std::numbers::pi / 4),
              TterSet::shadeValue(TterSet::ter_hybrid, slope, 3 * std::numbers::pi / 4));
}

// Over a terrain database the set answers through it, bearing downhill, and shades every pixel:
// a 30° plane keeps 105/255 of the bitmap's brightness there too.
TEST(TterSet, OverATerrainDatabase) {
    test::TestHome home;
    const std::string file = home.path() + "plane.db";
    const double rise = std::tan(std::numbers::pi / 6);
    test::DbDataset d{.name = "plane",
                      .cellSize = 50,
                      .minx = 0,
                      .miny = 0,
                      .maxx = 5000,
                      .maxy = 5000,
                      .tiles = {}};
    d.tiles.push_back(
        test::nodeTile(1, 0, 0, 100, 100, 50, [&](double x, double) { return x * rise; }));
    test::writeTerrainDb(home, file, {d});
    TterSet set(file);
    EXPECT_TRUE(set.fIsSingle);
    EXPECT_TRUE(set.files.empty());
    test::WhiteView v(100, 60, 25000, 2500, 2500);
    set.Draw(v.view);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_NEAR(v.px(x, y)[1], 105, 1) << x << "," << y;
    double z = 0;
    double slope = 0;
    double bearing = 0;
    ASSERT_TRUE(set.getZ(z, slope, bearing, 2510, 2490));
    EXPECT_NEAR(z, 2510 * rise, 0.05);
    EXPECT_NEAR(slope, std::numbers::pi / 6, 0.02);
    // The ground falls towards the west.
    EXPECT_NEAR(bearing, -std::numbers::pi / 2, 0.05);
    // The raw sample over a database is its height query.
    EXPECT_NEAR(set.gridZ(2510, 2490), 2510 * rise, 0.05);
    EXPECT_FALSE(set.getZ(z, 9000, 9000));
    EXPECT_EQ(z, 0);
}

// A tile shaped as the national terrain data delivers it (SU12: 200 × 200 heights of 50 m cells,
// its header naming the square's south-west corner) and a grid GDAL wrote beside it land where
// gdalinfo puts their pixel centres: read alone, through a folder of the grids, through .ter
// tiles made from them and through a terrain database built from them.
TEST(TterSet, GridsLandWhereGdalPutsTheirPixelCentres) {
    ASSERT_TRUE(test::onPath("gdalinfo")) << "gdalinfo (gdal-bin) is required";
    test::TestHome home;
    const std::string asc = home.path() + "asc/";
    const std::string ter = home.path() + "ter/";
    std::filesystem::create_directories(asc);
    std::filesystem::create_directories(ter);
    const auto height = [](double x, double y) {
        return 0.01 * std::round(3700 * std::sin(x / 731) + 1.3 * (y - SUy) + 0.7 * (x - SUx));
    };
    {
        std::ofstream tile(asc + "SU12.asc");
        tile.precision(10);
        tile << "ncols 200\nnrows 200\nxllcorner 410000\nyllcorner 120000\ncellsize 50\n";
        for (int r = 199; r >= 0; --r)
            for (int c = 0; c < 200; ++c)
                tile << height(410025 + 50 * c, 120025 + 50 * r) << (c < 199 ? " " : "\n");
    }
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string script = std::string(data ? data : "tests/data") + "/terrain_gdal.py";
    ASSERT_EQ(test::runProgram({"python3", script, "grid", "hill", asc + "hill.asc", "420000",
                                "120000", "50", "41", "31"},
                               home.path() + "gdal.log"),
              0)
        << test::slurp(home.path() + "gdal.log");
    // Every fifth pixel centre of each grid with its value, as gdalinfo and GDAL read them.
    const std::string centres = test::python(home, R"PY(
import json, subprocess, sys
from osgeo import gdal
for f in sys.argv[1:]:
    info = json.loads(subprocess.run(["gdalinfo", "-json", f], capture_output=True, check=True).stdout)
    g = info["geoTransform"]
    a = gdal.Open(f).ReadAsArray()
    for r in range(0, a.shape[0], 5):
        for c in range(0, a.shape[1], 5):
            print(f, g[0] + (c + 0.5) * g[1], g[3] + (r + 0.5) * g[5], repr(float(a[r][c])))
)PY",
                                             {asc + "SU12.asc", asc + "hill.asc"});
    struct Centre {
        std::string file;
        double x, y, z;
    };
    std::vector<Centre> points;
    std::istringstream in(centres);
    for (Centre p; in >> p.file >> p.x >> p.y >> p.z;)
        points.push_back(p);
    ASSERT_EQ(points.size(), 40u * 40u + 9u * 7u);

    for (const char* name : {"SU12", "hill"}) {
        TArcGrid g;
        ASSERT_TRUE(g.setname(asc + name + ".asc"));
        TTer t;
        ASSERT_TRUE(t.saveAs(g, ter + name + ".ter"));
    }
    ASSERT_EQ(
        test::runProgram({qv::test::buildFile(QV_TERLITE), home.path() + "t.db", asc, "dtm", "asc"},
                         home.path() + "tool.log"),
        0)
        << test::slurp(home.path() + "tool.log");
    TterSet fromAsc(asc, "asc");
    TterSet fromTer(ter, "ter");
    TterLite2 db(home.path() + "t.db");
    ASSERT_TRUE(db.StartView(400000, 100000, 450000, 150000));
    for (TterSet* set : {&fromAsc, &fromTer}) {
        set->smoothen = false;
        set->initView(400000, 100000, 450000, 150000);
    }
    std::map<std::string, TArcGrid> grids;
    for (const char* name : {"SU12", "hill"})
        ASSERT_TRUE(grids[asc + name + ".asc"].setname(asc + name + ".asc"));
    for (const Centre& p : points) {
        SCOPED_TRACE(p.file + " " + std::to_string(p.x) + " " + std::to_string(p.y));
        const TArcGrid& g = grids[p.file];
        const double c = (p.x - g.fminx) / g.fstep;
        const double r = (p.y - g.fminy) / g.fstep;
        ASSERT_EQ(c, std::round(c));
        ASSERT_EQ(r, std::round(r));
        // GDAL holds the values of these grids as 32-bit floats.
        EXPECT_EQ(static_cast<float>(g.getItem(static_cast<int64_t>(c), static_cast<int64_t>(r))),
                  static_cast<float>(p.z));
        for (TterSet* set : {&fromAsc, &fromTer}) {
            EXPECT_NEAR(set->gridZ(p.x, p.y), p.z, 1e-4);
            double z = 0;
            ASSERT_TRUE(set->getZ(z, p.x, p.y));
            EXPECT_NEAR(z, p.z, 1e-4);
        }
        // The database's curved surface reads the nodes around a cell: inside the data.
        if (c >= 1 && r >= 1 && c + 2 < g.fcols && r + 2 < g.frows) {
            double z = 0;
            ASSERT_TRUE(db.ViewZ(z, p.x, p.y));
            EXPECT_NEAR(z, p.z, 1e-3);
        }
    }
}

} // namespace ttterset_test
} // namespace qv
