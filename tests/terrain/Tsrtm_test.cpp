#include "terrain/Tsrtm.h"

#include "coords/TlatLong2.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/TTer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace tsrtm_test {

// Writes a raster of a height pattern with voids through GDAL's GeoTIFF driver, turns it into a
// tile with gdal_translate's SRTMHGT or DTED driver, and dumps the samples GDAL reads back from the
// tile (rows from the north, little-endian 16-bit).
const char* const generator = R"(import sys, subprocess
import numpy as np
from osgeo import gdal
fmt, cols, rows, lon0, lat0, tif, out, dump = sys.argv[1:]
cols = int(cols); rows = int(rows); lon0 = float(lon0); lat0 = float(lat0)
c = np.arange(cols)[None, :]
r = np.arange(rows)[:, None]
a = ((c * 37 + r * 11) % 3000 - 200).astype(np.int16)
void = -32768 if fmt == 'SRTMHGT' else -32767
a[rows // 3, cols // 2] = void
a[rows // 2 - 6:rows // 2 + 7, cols // 3 - 6:cols // 3 + 7] = void
rx = 1.0 / (cols - 1)
ry = 1.0 / (rows - 1)
ds = gdal.GetDriverByName('GTiff').Create(tif, cols, rows, 1, gdal.GDT_Int16)
ds.SetGeoTransform((lon0 - rx / 2, rx, 0, lat0 + 1 + ry / 2, 0, -ry))
ds.SetProjection('EPSG:4326')
ds.GetRasterBand(1).WriteArray(a)
ds = None
subprocess.run(['gdal_translate', '-q', '-of', fmt, tif, out], check=True)
gdal.Open(out).ReadAsArray().astype('<i2').tofile(dump)
)";

struct GdalTile {
    std::string file;
    std::vector<int16_t> samples; // as GDAL reads them, rows from the north
    int32_t cols = 0;
    int32_t rows = 0;
    [[nodiscard]] int16_t at(int32_t c, int32_t r) const {
        return samples[static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c)];
    }
};

GdalTile makeTile(const test::TestHome& home, const std::string& folder, const std::string& fmt,
                  int32_t cols, int32_t rows, const std::string& name, int32_t lon, int32_t lat) {
    const std::string script = home.writeFile("gen.py", generator);
    std::filesystem::create_directories(home.path() + folder);
    GdalTile t;
    t.file = home.path() + folder + "/" + name;
    t.cols = cols;
    t.rows = rows;
    const std::string dump = home.path() + "dump.raw";
    const int rc = test::runProgramSplit(
        {"python3", script, fmt, std::to_string(cols), std::to_string(rows), std::to_string(lon),
         std::to_string(lat), home.path() + "src.tif", t.file, dump},
        home.path() + "gen.out", home.path() + "gen.err");
    EXPECT_EQ(rc, 0) << test::slurp(home.path() + "gen.err");
    const std::string bytes = test::slurp(dump);
    t.samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < t.samples.size(); ++i)
        t.samples[i] = static_cast<int16_t>(
            static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                  (static_cast<unsigned char>(bytes[2 * i + 1]) << 8)));
    std::filesystem::remove(home.path() + "src.tif");
    return t;
}

// Writes an n x n .hgt tile by hand: big-endian heights, rows from the north.
std::string writeHgt(const std::string& path, int32_t n,
                     const std::function<int32_t(int32_t, int32_t)>& h) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string bytes;
    for (int32_t r = 0; r < n; ++r)
        for (int32_t c = 0; c < n; ++c) {
            const auto v = static_cast<uint16_t>(static_cast<int16_t>(h(c, r)));
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v & 0xff);
        }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The rounded mean a void takes from its eight neighbours when each is the nearest sample of its
// sector: weight 1 for the four at distance 1, 1/2 for the diagonals.
double eightNeighbourMean(const std::function<int32_t(int32_t, int32_t)>& h, int32_t c, int32_t r) {
    double s = 0;
    double w = 0;
    for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0)
                continue;
            const double k = (dr == 0 || dc == 0) ? 1 : 0.5;
            s += k * h(c + dc, r + dr);
            w += k;
        }
    return std::nearbyint(s / w);
}

TEST(Tsrtm, TilesWrittenByGdalReadAsGdalReadsThem) {
    struct Case {
        const char* name;
        const char* fmt;
        int32_t cols;
        int32_t rows;
        const char* file;
        bool fromSouth;
    };
    const Case cases[] = {
        {.name = "3 arc-second .hgt",
         .fmt = "SRTMHGT",
         .cols = 1201,
         .rows = 1201,
         .file = "N51W002.hgt",
         .fromSouth = false},
        {.name = "1 arc-second .hgt",
         .fmt = "SRTMHGT",
         .cols = 3601,
         .rows = 3601,
         .file = "N51W002.hgt",
         .fromSouth = false},
        {.name = "DTED level 2 (negative heights, sign and magnitude)",
         .fmt = "DTED",
         .cols = 1801,
         .rows = 3601,
         .file = "n51_w002_1arc_v3.dt2",
         .fromSouth = true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TestHome home;
        const GdalTile g = makeTile(home, "t", k.fmt, k.cols, k.rows, k.file, -2, 51);
        ASSERT_EQ(g.samples.size(), static_cast<size_t>(k.cols) * static_cast<size_t>(k.rows));
        std::unique_ptr<TdemTile> tile;
        if (k.fromSouth)
            tile = std::make_unique<Tdt2>();
        else
            tile = std::make_unique<Thgt>();
        ASSERT_TRUE(tile->setname(g.file)) << tile->lastError;
        EXPECT_EQ(tile->cols, k.cols);
        EXPECT_EQ(tile->rows, k.rows);
        EXPECT_EQ(tile->minx, -2);
        EXPECT_EQ(tile->miny, 51);
        const int16_t voidValue = k.fromSouth ? -32767 : -32768;
        // Our row of GDAL's row r.
        const auto ours = [&](int32_t r) { return k.fromSouth ? k.rows - 1 - r : r; };
        int64_t negatives = 0;
        for (int32_t r = 0; r < k.rows; ++r)
            for (int32_t c = 0; c < k.cols; ++c) {
                const int16_t v = g.at(c, r);
                if (v == voidValue)
                    continue;
                negatives += v < 0;
                ASSERT_EQ(tile->getHt(c, ours(r)), v) << c << " " << r;
            }
        EXPECT_GT(negatives, 0);
        // A void among valid samples: the inverse-distance mean of its neighbours; a void with no
        // valid sample within five rows and columns: 0.
        const int32_t vc = k.cols / 2;
        const int32_t vr = k.rows / 3;
        ASSERT_EQ(g.at(vc, vr), voidValue);
        EXPECT_EQ(tile->getHt(vc, ours(vr)),
                  eightNeighbourMean([&](int32_t c, int32_t r) { return g.at(c, r); }, vc, vr));
        EXPECT_EQ(tile->getHt(k.cols / 3, ours(k.rows / 2)), 0);
        // Heights at points: bilinear between the four samples around them.
        for (const auto& [lat, lon] :
             {std::pair{51.1234, -1.8765}, std::pair{51.9, -1.02}, std::pair{51.0, -2.0},
              std::pair{52.0, -1.0}, std::pair{51.57, -1.33}}) {
            const double fe = lon + 2;
            const double fn = lat - 51;
            const double x = (k.cols - 1) * fe;
            const double y = k.fromSouth ? (k.rows - 1) * fn : (k.rows - 1) * (1 - fn);
            const auto c = static_cast<int32_t>(x);
            const auto r = static_cast<int32_t>(y);
            const int32_t c1 = std::min(c + 1, k.cols - 1);
            const int32_t r1 = std::min(r + 1, k.rows - 1);
            // GDAL's rows run from the north.
            const auto h = [&](int32_t cc, int32_t rr) {
                return static_cast<double>(g.at(cc, k.fromSouth ? k.rows - 1 - rr : rr));
            };
            const double top = h(c, r) + (h(c1, r) - h(c, r)) * (x - c);
            const double bottom = h(c, r1) + (h(c1, r1) - h(c, r1)) * (x - c);
            EXPECT_NEAR(tile->getZ(lat, lon), top + (bottom - top) * (y - r), 1e-9)
                << lat << " " << lon;
        }
        EXPECT_EQ(tile->getZ(50.99, -1.5), 0) << "outside the tile";
    }
}

TEST(Tsrtm, TheTileSizeChoosesTheCellOfABoxTile) {
    struct Case {
        int32_t n;
        int64_t bytes;
        bool highRes;
        float cell;
    };
    for (const Case& k : {Case{1201, 2884802, false, 50}, Case{3601, 25934402, true, 25}}) {
        SCOPED_TRACE(k.n);
        test::TestHome home;
        const GdalTile g = makeTile(home, "tiles", "SRTMHGT", k.n, k.n, "N51W002.hgt", -2, 51);
        EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(g.file)), k.bytes);
        Tsrtm s;
        s.setDirH(home.path() + "tiles");
        EXPECT_EQ(s.highRes, k.highRes);
        EXPECT_EQ(s.hList.size(), 1u);
        const std::string out = home.path() + "box.ter";
        (void)s.makeTile(out, 420000.0, 180000.0, 420200.0, 180100.0);
        TTerRead back(out);
        ASSERT_TRUE(back.ok()) << back.lastError;
        EXPECT_EQ(back.head.stepX, k.cell);
    }
}

TEST(Tsrtm, TilesAreFoundByTheirNamesAndTheFirstLoadedAnswersOnTheirCommonEdge) {
    test::TestHome home;
    const std::string dir = home.path() + "hand/";
    const auto rowCol = [](int32_t c, int32_t r) { return 100 * r + c; };
    writeHgt(dir + "S05W003.hgt", 11, rowCol);
    writeHgt(dir + "n51w002.hgt", 5, [](int32_t, int32_t) { return 600; });
    writeHgt(dir + "N50W002.hgt", 5, [](int32_t, int32_t) { return 500; });
    writeHgt(dir + "N10E010.HGT", 3, [](int32_t, int32_t) { return 7; });
    Tsrtm s;
    s.setDirH(dir);
    EXPECT_EQ(s.hList.size(), 4u);
    double z = 0;
    // 4.3 S, 2.5 W: column 5, row 3 of the tile from -5 to -4 and -3 to -2.
    ASSERT_TRUE(s.getZLL(z, -2.5, -4.3));
    EXPECT_NEAR(z, rowCol(5, 3), 1e-9);
    ASSERT_TRUE(s.getZLL(z, 10.5, 10.5));
    EXPECT_EQ(z, 7);
    // The lower-case file answers the built name N51W002.hgt.
    ASSERT_TRUE(s.getZLL(z, -1.5, 51.5));
    EXPECT_EQ(z, 600);
    ASSERT_TRUE(s.getZLL(z, -1.5, 51.0));
    EXPECT_EQ(z, 600) << "51 N lies in both tiles: the first loaded answers";
    Tsrtm other;
    other.setDirH(dir);
    ASSERT_TRUE(other.getZLL(z, -1.5, 50.5));
    EXPECT_EQ(z, 500);
    ASSERT_TRUE(other.getZLL(z, -1.5, 51.0));
    EXPECT_EQ(z, 500);
    EXPECT_FALSE(other.getZLL(z, 20.5, 20.5)) << "no tile";
}

TEST(Tsrtm, HostileTilesAreRefusedWithAMessage) {
    struct Case {
        const char* name;
        const char* file;
        int64_t bytes;
        const char* says;
    };
    const Case cases[] = {
        {.name = "odd size", .file = "N51W002.hgt", .bytes = 2 * 1201 * 1201 + 1, .says = "bytes"},
        {.name = "short tile",
         .file = "N51W002.hgt",
         .bytes = 2 * 1201 * 1201 - 2402,
         .says = "bytes"},
        {.name = "empty", .file = "N51W002.hgt", .bytes = 0, .says = "bytes"},
        {.name = "one sample", .file = "N51W002.hgt", .bytes = 2, .says = "bytes"},
        {.name = "too large a side",
         .file = "N51W002.hgt",
         .bytes = 2LL * 3602 * 3602,
         .says = "bytes"},
        {.name = "letters for digits", .file = "N5AW002.hgt", .bytes = 18, .says = "name"},
        {.name = "no hemisphere", .file = "X51W002.hgt", .bytes = 18, .says = "name"},
        {.name = "latitude out of range", .file = "N95W002.hgt", .bytes = 18, .says = "name"},
        {.name = "longitude out of range", .file = "N51E200.hgt", .bytes = 18, .says = "name"},
        {.name = "too short a name", .file = "N51.hgt", .bytes = 18, .says = "name"},
        {.name = "truncated DTED",
         .file = "n51_w002_1arc_v3.dt2",
         .bytes = 3428 + 7214 * 1800,
         .says = "bytes"},
        {.name = "DTED of the wrong band",
         .file = "n40_w002_1arc_v3.dt2",
         .bytes = 3428 + 7214 * 1801,
         .says = "bytes"},
        {.name = "DTED above 70 degrees",
         .file = "n75_w002_1arc_v3.dt2",
         .bytes = 3428 + 7214 * 1201,
         .says = "bytes"},
        {.name = "DTED name",
         .file = "n51w002_1arc_v3.dt2",
         .bytes = 3428 + 7214 * 1801,
         .says = "name"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TestHome home;
        const std::string path = home.path() + k.file;
        { std::ofstream f(path, std::ios::binary); }
        std::filesystem::resize_file(path, static_cast<uintmax_t>(k.bytes));
        std::unique_ptr<TdemTile> tile;
        if (std::string(k.file).ends_with(".dt2"))
            tile = std::make_unique<Tdt2>();
        else
            tile = std::make_unique<Thgt>();
        EXPECT_FALSE(tile->setname(path));
        EXPECT_NE(tile->lastError.find(k.says), std::string::npos) << tile->lastError;
        EXPECT_TRUE(tile->samples.empty());
        EXPECT_EQ(tile->getZ(51.5, -1.5), 0);
    }
    // A refused tile in a folder answers no height and is not read again.
    test::TestHome home;
    const std::string dir = home.path() + "bad/";
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir + "N51W002.hgt", std::ios::binary);
        f << "abc";
    }
    Tsrtm s;
    s.setDirH(dir);
    double z = 0;
    EXPECT_FALSE(s.getZLL(z, -1.5, 51.5));
    EXPECT_TRUE(s.hList.front().refused);
    EXPECT_FALSE(s.getZLL(z, -1.5, 51.5));
}

TEST(Tsrtm, ABoxTileTakesEachHeightAtThePointTheConverterGives) {
    test::TestHome home;
    const std::string dir = home.path() + "lin/";
    // Heights linear in column and row, so that the bilinear height is exact anywhere.
    constexpr int32_t n = 121;
    writeHgt(dir + "N51W002.hgt", n, [](int32_t c, int32_t r) { return 3 * c + 2 * r; });
    Tsrtm s;
    s.setDirH(dir);
    int32_t calls = 0;
    struct Counter : plat::TObject {
        int32_t* calls;
        explicit Counter(int32_t* c) : calls(c) {}
        void onPercent(TObject*) { ++*calls; }
    } counter(&calls);
    s.onPercent = plat::TNotifyEvent(&counter, &Counter::onPercent);
    TlatLong2 ll;
    const auto expected = [&](double x, double y) {
        double lon = 0;
        double lat = 0;
        EXPECT_TRUE(ll.getLL(lon, lat, x, y));
        return 3 * ((n - 1) * (lon + 2)) + 2 * ((n - 1) * (1 - (lat - 51)));
    };
    // Wholly on the tile: every sample found.
    const std::string inside = home.path() + "in.ter";
    ASSERT_TRUE(s.makeTile(inside, 11, 7, 420000, 180000, 100)) << s.lastError;
    EXPECT_EQ(s.percent, 100);
    EXPECT_EQ(calls, 7);
    TTer in;
    ASSERT_TRUE(in.setname(inside));
    for (int32_t r = 0; r < 7; ++r)
        for (int32_t c = 0; c < 11; ++c)
            EXPECT_NEAR(in.getItem(c, r), expected(420000 + 100.0 * c, 180000 + 100.0 * r), 1e-3);
    // Reaching west of 2 W, where no tile is: those samples stay null and the result is false.
    const std::string across = home.path() + "across.ter";
    EXPECT_FALSE(s.makeTile(across, 399000.0, 180000.0, 401000.0, 180400.0, 200.0));
    EXPECT_EQ(s.percent, 100);
    TTer ac;
    ASSERT_TRUE(ac.setname(across));
    int32_t nulls = 0;
    int32_t found = 0;
    for (int32_t r = 0; r < static_cast<int32_t>(ac.frows); ++r)
        for (int32_t c = 0; c < static_cast<int32_t>(ac.fcols); ++c) {
            const double x = 399000 + 200.0 * c;
            const double y = 180000 + 200.0 * r;
            double lon = 0;
            double lat = 0;
            ASSERT_TRUE(ll.getLL(lon, lat, x, y));
            if (lon < -2) {
                EXPECT_EQ(ac.getItem(c, r), -999.0);
                ++nulls;
            } else {
                EXPECT_NEAR(ac.getItem(c, r), expected(x, y), 1e-3);
                ++found;
            }
        }
    EXPECT_GT(nulls, 0);
    EXPECT_GT(found, 0);
    // Outside the national grid's area and through a writer that fails.
    double z = 0;
    EXPECT_FALSE(s.getZ(z, -10, 180000));
    EXPECT_FALSE(s.makeTile(home.path() + "no/such/folder/t.ter", 420000.0, 180000.0, 420200.0,
                            180200.0, 100.0));
    EXPECT_FALSE(s.lastError.empty());
    // Sizes that would fill the disk with nulls are refused before anything is written.
    EXPECT_FALSE(s.makeTile(home.path() + "huge.ter", 0.0, 0.0, 700000.0, 1200000.0, 0.01));
    EXPECT_FALSE(s.makeTile(home.path() + "huge.ter", 400000, 180000, 420000.0, 180000.0, 1.0));
    EXPECT_FALSE(std::filesystem::exists(home.path() + "huge.ter"));
}

} // namespace tsrtm_test
} // namespace qv
