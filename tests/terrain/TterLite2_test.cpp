#include "terrain/TterLite2.h"

#include "platform/base/Delegate.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/TTer.h"
#include "terrain/TaltColours.h"
#include "terrain/TerrainDb.h"
#include "terrain/TgridGeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace qv {
namespace tterlite2_test {

using test::DbDataset;
using test::DbTile;
using test::nodeTile;

// A 50 m dataset over (0, 0)-(5000, 5000) at 100 m plus a slope, and a 10 m dataset over
// (2000, 2000)-(3000, 3000) at 500 m plus the same slope, so that every answer tells its source.
// One node of the 10 m dataset, (2500, 2500), is null.
std::vector<DbDataset> twoDatasets() {
    const auto coarse = [](double x, double y) { return 100 + 0.01 * x + 0.02 * y; };
    const auto fine = [](double x, double y) { return 500 + 0.01 * x + 0.02 * y; };
    DbDataset d50{.name = "fifty",
                  .cellSize = 50,
                  .minx = 0,
                  .miny = 0,
                  .maxx = 5000,
                  .maxy = 5000,
                  .tiles = {}};
    d50.tiles.push_back(nodeTile(1, 0, 0, 100, 100, 50, coarse));
    DbDataset d10{.name = "ten",
                  .cellSize = 10,
                  .minx = 2000,
                  .miny = 2000,
                  .maxx = 3000,
                  .maxy = 3000,
                  .tiles = {}};
    d10.tiles.push_back(nodeTile(1, 2000, 2000, 100, 100, 10, fine));
    d10.tiles[0].mm[50 * 100 + 50] = -999000;
    return {d50, d10};
}

TEST(TterLite2, ChoosesTheFinestDatasetThatAnswers) {
    test::TestHome home;
    const std::string file = home.path() + "two.db";
    test::writeTerrainDb(home, file, twoDatasets());
    TterLite2 db(file);
    ASSERT_EQ(db.cellSize(), 50);
    // Opening made the colours table the file lacked, with the default colours.
    EXPECT_EQ(
        test::python(home,
                     "import sqlite3, sys\n"
                     "db = sqlite3.connect(sys.argv[1])\n"
                     "print(db.execute(\"SELECT count(*), sum(r) FROM colours\").fetchone())\n",
                     {file}),
        "(11, 1647)\n");
    ASSERT_TRUE(db.StartView(0, 0, 5000, 5000));
    struct Case {
        const char* name;
        double x;
        double y;
        bool found;
        double z;
        double resolution;
    };
    const Case cases[] = {
        {.name = "inside the 10 m tile",
         .x = 2203,
         .y = 2404,
         .found = true,
         .z = 500 + 22.03 + 48.08,
         .resolution = 10},
        {.name = "outside every 10 m tile",
         .x = 1003,
         .y = 1204,
         .found = true,
         .z = 100 + 10.03 + 24.08,
         .resolution = 50},
        {.name = "a 10 m cell touching the null node",
         .x = 2495,
         .y = 2505,
         .found = true,
         .z = 100 + 24.95 + 50.10,
         .resolution = 50},
        {.name = "the same cell again",
         .x = 2496,
         .y = 2506,
         .found = true,
         .z = 100 + 24.96 + 50.12,
         .resolution = 50},
        {.name = "outside every tile",
         .x = 7000,
         .y = 200,
         .found = false,
         .z = 0,
         .resolution = 50},
    };
    for (const Case& k : cases) {
        double z = -1;
        EXPECT_EQ(db.ViewZ(z, k.x, k.y), k.found) << k.name;
        // The curved surface meets a plane to the resolution of its edge tables.
        EXPECT_NEAR(z, k.z, 0.02) << k.name;
        double slope = -1;
        double bearing = -1;
        EXPECT_EQ(db.ViewZ(z, slope, bearing, k.x, k.y), k.found) << k.name;
        EXPECT_NEAR(z, k.z, 0.02) << k.name;
        if (k.found) {
            EXPECT_EQ(db.lastResolution(), k.resolution) << k.name;
            // The ground rises towards the north-north-east and falls the other way.
            EXPECT_NEAR(std::tan(slope), std::hypot(0.01, 0.02), 1e-3) << k.name;
            EXPECT_NEAR(bearing, std::atan2(0.01, 0.02) - std::numbers::pi, 0.05) << k.name;
        } else {
            EXPECT_EQ(slope, 0) << k.name;
            EXPECT_EQ(bearing, 0) << k.name;
        }
    }
}

// Datasets are ordered by their cell sizes as text keys: 10, 5, 2.5; a dataset whose cell size is
// not above 0 or not finite is left out. A box that only touches an extent starts no tile of it.
TEST(TterLite2, OrdersDatasetsAndStartsOnlyTheTilesInView) {
    test::TestHome home;
    const std::string file = home.path() + "keys.db";
    const auto flat = [](double, double) { return 7.0; };
    std::vector<DbDataset> sets;
    for (const double cell : {5.0, 10.0, 2.5, 0.0, std::nan("")}) {
        DbDataset d{.name = "c" + std::to_string(sets.size()),
                    .cellSize = cell,
                    .minx = 0,
                    .miny = 0,
                    .maxx = 100,
                    .maxy = 100,
                    .tiles = {}};
        d.tiles.push_back(
            nodeTile(1, 0, 0, 4, 4, std::isfinite(cell) && cell > 0 ? cell : 1, flat));
        sets.push_back(d);
    }
    test::writeTerrainDb(home, file, sets);
    TterLite2 db(file);
    db.StartView(0, 0, 10, 10);
    ASSERT_EQ(db.ts.size(), 3u);
    EXPECT_EQ(db.ts[0]->cellsize, 10);
    EXPECT_EQ(db.ts[1]->cellsize, 5);
    EXPECT_EQ(db.ts[2]->cellsize, 2.5);
    EXPECT_FALSE(db.StartView(100, 100, 200, 200));
    for (const auto& s : db.ts) {
        EXPECT_TRUE(s->a.empty());
        EXPECT_FALSE(s->inView);
    }
    EXPECT_FALSE(db.StartView(-50, 0, 0, 100));
    EXPECT_TRUE(db.StartView(-50, 0, 0.5, 100));
}

// The node at a tile's east edge (x = x2) is read from the tile to the east.
TEST(TterLite2, TheEastEdgeNodeBelongsToTheNextTile) {
    test::TestHome home;
    const std::string file = home.path() + "edge.db";
    DbDataset d{
        .name = "d", .cellSize = 50, .minx = 0, .miny = 0, .maxx = 2000, .maxy = 1000, .tiles = {}};
    d.tiles.push_back(nodeTile(1, 0, 0, 20, 20, 50, [](double, double) { return 10.0; }));
    d.tiles.push_back(nodeTile(2, 1000, 0, 20, 20, 50, [](double, double) { return 20.0; }));
    // The boxes of the Part's layout: each tile reaching exactly to the next.
    d.tiles[0].maxx = 1000;
    d.tiles[1].maxx = 2000;
    test::writeTerrainDb(home, file, {d});
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(0, 0, 2000, 1000));
    r_TerLite::TterSet& s = *db.ts[0];
    const int32_t t = s.inTile(1000, 500);
    ASSERT_GE(t, 0);
    double z = 0;
    ASSERT_TRUE(s.gridZ(t, z, 1000, 500));
    EXPECT_EQ(z, 20);
    ASSERT_TRUE(s.gridZ(s.inTile(999.99, 500), z, 999.99, 500));
    EXPECT_EQ(z, 10);
}

// Heights at random points equal the curved surface over the source nodes, and a view's queries
// read each node of a cell once per cell change.
TEST(TterLite2, HeightsFollowTheCurvedSurfaceWithOneReadPerNode) {
    test::TestHome home;
    const std::string file = home.path() + "hill.db";
    const double cell = 10;
    const auto hill = [](double x, double y) {
        return std::round((200 + 80 * std::sin(x / 170) * std::cos(y / 230)) * 1000) / 1000;
    };
    DbDataset d{.name = "hill",
                .cellSize = cell,
                .minx = 1000,
                .miny = 2000,
                .maxx = 1800,
                .maxy = 2600,
                .tiles = {}};
    // Four tiles of 40 × 30 nodes meeting at (1400, 2300).
    int64_t id = 1;
    for (const double x0 : {1000.0, 1400.0})
        for (const double y0 : {2000.0, 2300.0})
            d.tiles.push_back(nodeTile(id++, x0, y0, 40, 30, cell, hill));
    test::writeTerrainDb(home, file, {d});
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(1000, 2000, 1800, 2600));
    struct Source : plat::TObject {
        std::function<double(double, double)> f;
        double cell = 0;
        void fetch(plat::TObject* sender) {
            auto* g = dynamic_cast<TgridGeom3*>(sender);
            g->requestedZ = f(g->requestedcol * cell, g->requestedrow * cell);
        }
    } src;
    src.f = hill;
    src.cell = cell;
    TgridGeom3 truth(plat::TNotifyEvent(&src, &Source::fetch), "");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(1020, 1780);
    std::uniform_real_distribution<double> uy(2020, 2580);
    for (int i = 0; i < 400; ++i) {
        const double x = ux(rng);
        const double y = uy(rng);
        double z = 0;
        ASSERT_TRUE(db.ViewZ(z, x, y)) << x << " " << y;
        EXPECT_NEAR(z, truth.getZ(x / cell, y / cell), 1e-9) << x << " " << y;
        double slope = 0;
        double bearing = 0;
        double s2 = 0;
        double b2 = 0;
        ASSERT_TRUE(db.ViewZ(z, slope, bearing, x, y));
        EXPECT_NEAR(z, truth.getZ(s2, b2, x / cell, y / cell, cell), 1e-9);
        EXPECT_NEAR(slope, s2, 1e-9);
        EXPECT_NEAR(std::remainder(bearing - b2 - std::numbers::pi, 2 * std::numbers::pi), 0, 1e-9);
    }
    // Many queries in one cell read its twelve nodes once; a walk over k cells reads at most 12k.
    const int64_t before = db.nodeReads();
    double z = 0;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(db.ViewZ(z, 1501 + i * 0.05, 2401 + i * 0.03));
    EXPECT_EQ(db.nodeReads() - before, 12);
    const int64_t walk = db.nodeReads();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(db.ViewZ(z, 1100 + i * 1.0, 2100.5));
    EXPECT_LE(db.nodeReads() - walk, 12 * 21);
}

// Names from the file are bound or quoted: quotes and backquotes in a dataset's name neither
// break nor change a statement. Tiles whose counts do not describe their blobs are never read,
// and the next coarser dataset answers there.
TEST(TterLite2, OddNamesAndInconsistentTilesAreHandledSafely) {
    test::TestHome home;
    const std::string file = home.path() + "odd.db";
    const auto flat = [](double, double) { return 42.0; };
    DbDataset coarse{.name = "it's `odd`",
                     .cellSize = 50,
                     .minx = 0,
                     .miny = 0,
                     .maxx = 1000,
                     .maxy = 1000,
                     .tiles = {}};
    coarse.tiles.push_back(nodeTile(1, 0, 0, 20, 20, 50, flat));
    DbDataset fine{.name = "x' OR '1'='1",
                   .cellSize = 10,
                   .minx = 0,
                   .miny = 0,
                   .maxx = 1000,
                   .maxy = 1000,
                   .tiles = {}};
    DbTile shortBlob = nodeTile(1, 0, 0, 50, 50, 10, [](double, double) { return 7.0; });
    shortBlob.cols = 5000; // far more nodes than the blob holds
    DbTile noColumns = nodeTile(2, 500, 0, 50, 50, 10, [](double, double) { return 7.0; });
    noColumns.cols = 0;
    DbTile negative = nodeTile(3, 0, 500, 50, 50, 10, [](double, double) { return 7.0; });
    negative.rows = -50;
    negative.cols = -50;
    fine.tiles = {shortBlob, noColumns, negative};
    test::writeTerrainDb(home, file, {coarse, fine});
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(0, 0, 1000, 1000));
    ASSERT_EQ(db.ts.size(), 2u);
    EXPECT_EQ(db.ts[0]->name, "it's `odd`");
    EXPECT_EQ(db.ts[1]->a.size(), 3u);
    for (const auto& t : db.ts[1]->a)
        EXPECT_TRUE(t.empty && t.pt == nullptr);
    for (const auto& [x, y] : {std::pair{250.0, 250.0}, {750.0, 250.0}, {250.0, 750.0}}) {
        double z = 0;
        ASSERT_TRUE(db.ViewZ(z, x, y));
        EXPECT_NEAR(z, 42, 1e-9);
        EXPECT_EQ(db.lastResolution(), 50);
    }
}

// A database the user may not write is read as it is: no fixed tables are added, the colours are
// the defaults and the heights still answer.
TEST(TterLite2, ReadsADatabaseTheUserCannotWrite) {
    test::TestHome home;
    const std::string folder = home.path() + "locked/";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "ro.db";
    DbDataset d{
        .name = "d", .cellSize = 50, .minx = 0, .miny = 0, .maxx = 1000, .maxy = 1000, .tiles = {}};
    d.tiles.push_back(nodeTile(1, 0, 0, 20, 20, 50, [](double, double) { return 12.5; }));
    test::writeTerrainDb(home, file, {d}, false);
    const auto before = test::slurp(file);
    test::giveTreeToUnprivileged(home.path());
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string failed = test::runUnprivileged([&]() -> std::string {
        TterLite2 db(file);
        if (!db.StartView(0, 0, 1000, 1000))
            return "no tile started";
        double z = 0;
        if (!db.ViewZ(z, 400, 400) || std::fabs(z - 12.5) > 1e-9)
            return "height " + std::to_string(z);
        const TaltColours& c = db.colours();
        if (!(c.withsea && c.m0 == Tbgr{70, 235, 180}))
            return "colours are not the defaults";
        return {};
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(test::slurp(file), before);
    ::chmod(folder.c_str(), 0755);
}

// The writer: python3 finds the tables, columns and blob layout of the format, and the reader
// gives every source node back where it lies: at the cell centres of the grids, 25 m inside
// their corners, off the multiples of the cell.
TEST(TterLite2, AddWritesTheFormatAndEveryNodeReadsBack) {
    test::TestHome home;
    const std::string src = home.path() + "asc/";
    std::filesystem::create_directories(src);
    const auto height = [](double x, double y) {
        return 0.001 * std::round(x * 3.7 + y * 1.3 - 5000);
    };
    // Two tiles side by side of 6 × 4 nodes at 50 m, and one of another cell size that is skipped.
    for (const auto& [name, x0, y0] :
         {std::tuple{"a", 1000.0, 2000.0}, std::tuple{"b", 1300.0, 2000.0}}) {
        std::ostringstream asc;
        asc.precision(12);
        asc << "ncols 6\nnrows 4\nxllcorner " << x0 << "\nyllcorner " << y0 << "\ncellsize 50\n";
        for (int r = 3; r >= 0; --r)
            for (int c = 0; c < 6; ++c)
                asc << height(x0 + 25 + 50 * c, y0 + 25 + 50 * r) << (c < 5 ? " " : "\n");
        home.writeFile(std::string("asc/") + name + ".asc", asc.str());
    }
    home.writeFile("asc/c.asc",
                   "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\n1 2\n3 4\n");
    const std::string file = home.path() + "made.db";
    ASSERT_EQ(test::runProgram({qv::test::buildFile(QV_TERLITE), file, src, "dtm", "asc"},
                               home.path() + "tool.log"),
              0)
        << test::slurp(home.path() + "tool.log");
    const std::string seen = test::python(home, R"PY(
import sqlite3, struct, sys
db = sqlite3.connect(sys.argv[1])
def cols(t):
    return [r[1] for r in db.execute("PRAGMA table_info(`%s`)" % t)]
print(cols("datasets"), cols("dtm"), cols("dtm_index"))
print(db.execute("SELECT name, cellSize, count FROM datasets").fetchall())
for tid, name, blob in db.execute("SELECT id, name, tile FROM dtm ORDER BY id"):
    row = db.execute("SELECT minx, miny, columns, rows FROM dtm_index WHERE id = ?", (str(tid),)).fetchone()
    n = row[2] * row[3]
    values = struct.unpack("<%di" % n, blob)
    print(tid, name, row, len(blob), values[0], values[row[2] + 1])
)PY",
                                          {file});
    const auto mm = [&](double x, double y) {
        return std::to_string(static_cast<int64_t>(std::llround(height(x, y) * 1000)));
    };
    EXPECT_EQ(seen, "['name', 'cellSize', 'count', 'minx', 'miny', 'maxx', 'maxy'] "
                    "['id', 'name', 'tile'] "
                    "['id', 'minx', 'miny', 'maxx', 'maxy', 'columns', 'rows']\n"
                    "[('dtm', 50.0, 2)]\n"
                    "1 a (1025.0, 2025.0, 6, 4) 96 " +
                        mm(1025, 2025) + " " + mm(1075, 2075) +
                        "\n"
                        "2 b (1325.0, 2025.0, 6, 4) 96 " +
                        mm(1325, 2025) + " " + mm(1375, 2075) + "\n");
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(0, 0, 5000, 5000));
    r_TerLite::TterSet& s = *db.ts[0];
    EXPECT_EQ(s.ox, 25);
    EXPECT_EQ(s.oy, 25);
    for (int c = 0; c < 12; ++c) {
        for (int r = 0; r < 4; ++r) {
            const double x = 1025 + 50 * c;
            const double y = 2025 + 50 * r;
            double z = 0;
            ASSERT_TRUE(s.gridZ(s.inTile(x, y), z, x, y)) << x << " " << y;
            EXPECT_NEAR(z, height(x, y), 1e-9) << x << " " << y;
            // The curved surface passes through the nodes where they lie (inside the data, where
            // every node it reads is there).
            if (c >= 1 && c <= 9 && r >= 1 && r <= 1) {
                ASSERT_TRUE(db.ViewZ(z, x, y)) << x << " " << y;
                EXPECT_NEAR(z, height(x, y), 1e-6) << x << " " << y;
            }
        }
    }
}

} // namespace tterlite2_test

namespace tterlite2_more_test {

using test::DbDataset;
using test::nodeTile;

// One 10 m dataset of 20 × 20 nodes from (1000, 2000) whose nodes are not on a plane, so that the
// two triangles of a cell differ; node (5, 5) is null.
DbDataset saddle() {
    DbDataset d{.name = "saddle",
                .cellSize = 10,
                .minx = 1000,
                .miny = 2000,
                .maxx = 1200,
                .maxy = 2200,
                .tiles = {}};
    d.tiles.push_back(nodeTile(1, 1000, 2000, 20, 20, 10, [](double x, double y) {
        return 50 + 0.001 * (x - 1000) * (y - 2000) + 0.3 * (x - 1000);
    }));
    d.tiles[0].mm[5 * 20 + 5] = -999000;
    return d;
}

// A 50 m dataset of one 100 × 100 tile over (0, 0)-(5000, 5000), heights from a function.
DbDataset fiftyMetres(const std::string& name, const std::function<double(double, double)>& z) {
    DbDataset d{.name = name,
                .cellSize = 50,
                .minx = 0,
                .miny = 0,
                .maxx = 5000,
                .maxy = 5000,
                .tiles = {}};
    d.tiles.push_back(nodeTile(1, 0, 0, 100, 100, 50, z));
    return d;
}

double saddleNode(double x, double y) {
    return 50 + 0.001 * (x - 1000) * (y - 2000) + 0.3 * (x - 1000);
}

// Flat facets: the height of the triangle of the cell's three corners, chosen by the
// south-west to north-east diagonal; a facet with a missing corner falls back to the coarser
// dataset, and the bearing is the one in which the ground falls.
TEST(TterLite2, FacetHeightsComeFromTheTriangleOfTheCell) {
    test::TestHome home;
    const std::string file = home.path() + "facet.db";
    const DbDataset coarse =
        fiftyMetres("coarse", [](double x, double y) { return 7 + 0.01 * x - 0.02 * y; });
    test::writeTerrainDb(home, file, {coarse, saddle()});
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(0, 0, 5000, 5000));
    // The expected height from the corners by barycentric weights, not through a plane.
    const auto facet = [](double x, double y) {
        const double c0 = 1000 + std::floor((x - 1000) / 10) * 10;
        const double r0 = 2000 + std::floor((y - 2000) / 10) * 10;
        const double fx = (x - c0) / 10;
        const double fy = (y - r0) / 10;
        const double z00 = saddleNode(c0, r0);
        const double z11 = saddleNode(c0 + 10, r0 + 10);
        if (fy <= fx)
            return z00 + fx * (saddleNode(c0 + 10, r0) - z00) +
                   fy * (z11 - saddleNode(c0 + 10, r0));
        return z00 + fy * (saddleNode(c0, r0 + 10) - z00) + fx * (z11 - saddleNode(c0, r0 + 10));
    };
    struct Case {
        const char* name;
        double x;
        double y;
        bool fine;
    };
    const Case cases[] = {
        {"lower-right triangle", 1123, 2071, true},
        {"upper-left triangle, same cell", 1121, 2078, true},
        {"on the diagonal", 1125, 2075, true},
        {"at a node", 1130, 2080, true},
        {"a cell with the null corner", 1052, 2054, false},
        {"west of the fine dataset", 800, 2100, false},
    };
    for (const Case& k : cases) {
        double z = 0;
        double slope = 0;
        double bearing = 0;
        ASSERT_TRUE(db.FacetZ(z, slope, bearing, k.x, k.y)) << k.name;
        if (k.fine) {
            EXPECT_EQ(db.lastResolution(), 10) << k.name;
            EXPECT_NEAR(z, facet(k.x, k.y), 1e-6) << k.name;
        } else {
            EXPECT_EQ(db.lastResolution(), 50) << k.name;
            EXPECT_NEAR(z, 7 + 0.01 * k.x - 0.02 * k.y, 1e-6) << k.name;
            // The coarse plane rises to the east and to the south: the ground falls towards
            // the north-north-west.
            EXPECT_NEAR(std::tan(slope), std::hypot(0.01, 0.02), 1e-9) << k.name;
            EXPECT_NEAR(bearing, std::atan2(-0.01, 0.02), 1e-9) << k.name;
        }
    }
    double z = -1;
    double slope = -1;
    double bearing = -1;
    EXPECT_FALSE(db.FacetZ(z, slope, bearing, 9000, 100));
    EXPECT_EQ(z, 0);
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(bearing, 0);
    // The draft form of getZ answers the facets and keeps slope and bearing.
    db.draft = true;
    EXPECT_NEAR(db.getZ(1123, 2071), facet(1123, 2071), 1e-6);
    EXPECT_NEAR(db.getZ(200, 300), 7 + 2 - 6, 1e-6);
    EXPECT_NEAR(db.lastBearing, std::atan2(-0.01, 0.02), 1e-9);
    db.draft = false;
    EXPECT_NEAR(db.getZ(200, 300), 7 + 2 - 6, 0.02);
    EXPECT_NEAR(db.lastBearing, std::atan2(-0.01, 0.02), 0.05);
    EXPECT_EQ(db.getZ(9000, 100), 0);
    EXPECT_EQ(db.lastSlope, 0);
    // Stored nodes, the finest dataset first, the coarser where its node is null.
    struct Node {
        double x;
        double y;
        bool found;
        double z;
    };
    for (const Node& n :
         {Node{1037, 2041, true, saddleNode(1030, 2040)},
          Node{1051, 2052, true, 7 + 0.01 * 1050 - 0.02 * 2050}, Node{9000, 100, false, 0}}) {
        z = -1;
        EXPECT_EQ(db.GridZ(z, n.x, n.y), n.found) << n.x << " " << n.y;
        EXPECT_NEAR(z, n.z, 1e-9) << n.x << " " << n.y;
    }
    // The one-argument node read finds the tile itself.
    r_TerLite::TterSet& fine = *db.ts.back();
    EXPECT_NEAR(fine.gridZ(1037, 2041), saddleNode(1030, 2040), 1e-9);
    EXPECT_EQ(fine.gridZ(1051, 2052), r_TerLite::TterSet::nullZ);
    EXPECT_EQ(fine.gridZ(999, 2041), r_TerLite::TterSet::nullZ);
}

// The angle between the ground's plane and the line to the sun: on a plane z = ax + by with the
// upward normal n = (−a, −b, 1), asin(|n · sun| / (|n| |sun|)); the ground falling along bearing
// β at slope s has n = (tan s sin β, tan s cos β, 1).
TEST(TterLite2, AngleToTheSunFollowsTheGroundAndTheSunPosition) {
    test::TestHome home;
    const std::string file = home.path() + "sun.db";
    const double a = 0.3;
    const double b = -0.2;
    const DbDataset d =
        fiftyMetres("plane", [&](double x, double y) { return 1000 + a * x + b * y; });
    test::writeTerrainDb(home, file, {d});
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(0, 0, 5000, 5000));
    const double deg = std::numbers::pi / 180;
    for (const auto& [elevation, azimuth] :
         std::vector<std::pair<double, double>>{{30, 135}, {45, 315}, {10, 0}, {60, 240}}) {
        db.setSunPosition(elevation, azimuth);
        const double sx = std::sin(azimuth * deg);
        const double sy = std::cos(azimuth * deg);
        const double sz = std::tan(elevation * deg);
        const auto angleFrom = [&](double na, double nb) {
            return std::asin(
                std::fabs(na * sx + nb * sy + sz) /
                (std::sqrt(na * na + nb * nb + 1) * std::sqrt(sx * sx + sy * sy + sz * sz)));
        };
        double z = 0;
        double angle = -1;
        ASSERT_TRUE(db.ViewZ(z, angle, 2013, 1507)) << elevation << " " << azimuth;
        EXPECT_NEAR(z, 1000 + a * 2013 + b * 1507, 0.05);
        // Against the true plane, to the accuracy of the curved surface's slope there.
        EXPECT_NEAR(angle, angleFrom(-a, -b), 1e-2) << elevation << " " << azimuth;
        // Exactly the plane whose slope and downhill bearing the surface answers.
        double slope = 0;
        double bearing = 0;
        ASSERT_TRUE(db.ViewZ(z, slope, bearing, 2013, 1507));
        EXPECT_NEAR(
            angle,
            angleFrom(std::tan(slope) * std::sin(bearing), std::tan(slope) * std::cos(bearing)),
            1e-9)
            << elevation << " " << azimuth;
    }
    double z = -1;
    double angle = -1;
    EXPECT_FALSE(db.ViewZ(z, angle, 8000, 100));
    EXPECT_EQ(z, 0);
    EXPECT_EQ(angle, 0);
}

// The pixel walk hands every pixel of the view to the handler once, with the height of its
// world position, and reads each cell's nodes once rather than once per pixel row.
TEST(TterLite2, PixelWalkVisitsEveryPixelOnceCellByCell) {
    test::TestHome home;
    const std::string file = home.path() + "walk.db";
    const auto hill = [](double x, double y) {
        return std::round((200 + 80 * std::sin(x / 170) * std::cos(y / 230)) * 1000) / 1000;
    };
    const DbDataset d = fiftyMetres("hill", hill);
    test::writeTerrainDb(home, file, {d});
    Tview view;
    const int32_t w = 120;
    const int32_t h = 90;
    view.box = TRect{0, 0, w, h};
    view.setppmm(4);
    view.setmp(2.5);
    view.centrex = 2010;
    view.centrey = 2520;
    TterLite2 db(file);
    ASSERT_TRUE(db.StartView(view));
    struct Sink : plat::TObject {
        TterLite2* db = nullptr;
        std::vector<int> seen;
        std::vector<double> z;
        int32_t w = 0;
        void pixel(plat::TObject*) {
            const auto i = static_cast<size_t>(db->pendingRow * w + db->pendingcol);
            ++seen.at(i);
            z.at(i) = db->pendingZ;
        }
    } sink;
    sink.db = &db;
    sink.w = w;
    sink.seen.assign(static_cast<size_t>(w * h), 0);
    sink.z.assign(static_cast<size_t>(w * h), 0);
    const int64_t before = db.nodeReads();
    db.DrawView(plat::TNotifyEvent(&sink, &Sink::pixel));
    const int64_t reads = db.nodeReads() - before;
    // 300 × 225 m over 50 m cells: at most 7 × 6 cells, twelve nodes each.
    EXPECT_LE(reads, 12 * 7 * 6);
    TterLite2 check(file);
    ASSERT_TRUE(check.StartView(view));
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t col = 0; col < w; ++col) {
            const auto i = static_cast<size_t>(row * w + col);
            ASSERT_EQ(sink.seen[i], 1) << col << " " << row;
            double z = 0;
            ASSERT_TRUE(check.ViewZ(z, view.leftx() + col * 2.5, view.topy() - row * 2.5));
            EXPECT_NEAR(sink.z[i], z, 1e-9) << col << " " << row;
        }
    }
}

// A second file's datasets join the first's in order of cell size, and reading another file
// starts afresh from it.
TEST(TterLite2, SecondFileJoinsAndAnotherFileReplaces) {
    test::TestHome home;
    const std::string first = home.path() + "first.db";
    const std::string second = home.path() + "second.db";
    const DbDataset coarse = fiftyMetres("coarse", [](double x, double) { return 10 + 0.01 * x; });
    test::writeTerrainDb(home, first, {coarse});
    test::writeTerrainDb(home, second, {saddle()});
    TterLite2 db(first);
    ASSERT_EQ(db.cellSize(), 50);
    ASSERT_TRUE(db.addSecondFile(second));
    ASSERT_EQ(db.ts.size(), 2u);
    EXPECT_EQ(db.ts[0]->name, "coarse");
    EXPECT_EQ(db.ts[1]->name, "saddle");
    ASSERT_TRUE(db.StartView(0, 0, 5000, 5000));
    double z = 0;
    ASSERT_TRUE(db.ViewZ(z, 1130, 2080));
    EXPECT_EQ(db.lastResolution(), 10);
    EXPECT_NEAR(z, saddleNode(1130, 2080), 0.02);
    ASSERT_TRUE(db.ViewZ(z, 3000, 100));
    EXPECT_NEAR(z, 40, 0.02);

    // Another file: its datasets, with the second file's still joined.
    const std::string third = home.path() + "third.db";
    const DbDataset other = fiftyMetres("other", [](double, double y) { return 300 + 0.01 * y; });
    test::writeTerrainDb(home, third, {other});
    db.setFilename(third);
    EXPECT_EQ(db.filename(), third);
    ASSERT_EQ(db.ts.size(), 2u);
    EXPECT_EQ(db.ts[0]->name, "other");
    ASSERT_TRUE(db.StartView(0, 0, 5000, 5000));
    ASSERT_TRUE(db.ViewZ(z, 3000, 100));
    EXPECT_NEAR(z, 301, 0.02);
    // A file that does not exist is not made until it is needed.
    const std::string absent = home.path() + "absent.db";
    db.setFilename(absent);
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_TRUE(db.ts.empty());
}

// The slope shade: the slope in degrees capped and less 1.5, weighted by the bearing turned by
// 45° into −180..180, capped at 25.
TEST(TterLite2, SlopeShadeTable) {
    const double deg = std::numbers::pi / 180;
    struct Case {
        double maxSlope;
        double slopeDeg;
        double bearingDeg;
        double shade;
    };
    const Case cases[] = {
        {30, 10, 135, 0.9 * 260 * 3 * 8.5 / 500}, // falling south-east: the most shade
        {30, 10, -45, 0.9 * 80 * 3 * 8.5 / 500},  // falling north-west: the least
        {30, -10, -45, 0.9 * 80 * 3 * 8.5 / 500}, // the slope's sign does not count
        {30, 40, 135, 25},                        // capped at 25
        {5, 10, 170, 0.9 * 225 * 3 * 3.5 / 500},  // 215° turns to −145°
        {30, 10, 495, 0.9 * 260 * 3 * 8.5 / 500}, // a bearing past a full turn
        {30, 1.5, 135, 0},                        // flat enough: no shade
        {30, 1, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(TterLite2::SlopeShade(k.maxSlope, k.slopeDeg * deg, k.bearingDeg * deg),
                    k.shade, 1e-9)
            << k.maxSlope << " " << k.slopeDeg << " " << k.bearingDeg;
}

} // namespace tterlite2_more_test
} // namespace qv
