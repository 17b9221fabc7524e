#include "terrain/Tgrid.h"

#include "geometry/r_Geom3D.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/GdaldemHill.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace tgrid_test {

// A grid whose sample (c, r) is f(c, r).
std::unique_ptr<Tgrid> makeGrid(uint32_t cols, uint32_t rows,
                                const std::function<double(int32_t, int32_t)>& f, double minx = 0,
                                double miny = 0, double step = 1) {
    auto g = std::make_unique<Tgrid>(cols, rows, minx, miny, step);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c)
            g->setItem(c, r, f(static_cast<int32_t>(c), static_cast<int32_t>(r)));
    }
    return g;
}

double ramp(int32_t c, int32_t r) {
    return 3.0 * c + 0.5 * r * r;
}

TEST(Tgrid, SamplesOutsideTheGridAreExtrapolatedFromItsEdges) {
    const auto grid = makeGrid(5, 4, ramp);
    Tgrid& g = *grid;
    const auto z = [&](int32_t c, int32_t r) { return g.getItem(c, r); };
    struct Case {
        const char* name;
        int32_t col;
        int32_t row;
        double expected;
    };
    const Case cases[] = {
        {.name = "inside", .col = 2, .row = 3, .expected = z(2, 3)},
        {.name = "west", .col = -1, .row = 3, .expected = 2 * z(0, 3) - z(1, 3)},
        {.name = "far west as one step", .col = -5, .row = 3, .expected = 2 * z(0, 3) - z(1, 3)},
        {.name = "east", .col = 5, .row = 1, .expected = 2 * z(4, 1) - z(3, 1)},
        {.name = "south", .col = 2, .row = -1, .expected = 2 * z(2, 0) - z(2, 1)},
        {.name = "north", .col = 2, .row = 9, .expected = 2 * z(2, 3) - z(2, 2)},
        // Corner: 2b − 2a + c, b down the column extrapolation, c along the row one.
        {.name = "bottom left",
         .col = -1,
         .row = -1,
         .expected = 2 * (2 * z(0, 0) - z(1, 0)) - 2 * z(0, 0) + (2 * z(0, 0) - z(0, 1))},
        {.name = "bottom right",
         .col = 5,
         .row = -2,
         .expected = 2 * (2 * z(4, 0) - z(3, 0)) - 2 * z(4, 0) + (2 * z(4, 0) - z(4, 1))},
        {.name = "top left",
         .col = -1,
         .row = 4,
         .expected = 2 * (2 * z(0, 3) - z(1, 3)) - 2 * z(0, 3) + (2 * z(0, 3) - z(0, 2))},
        {.name = "top right",
         .col = 7,
         .row = 4,
         .expected = 2 * (2 * z(4, 3) - z(3, 3)) - 2 * z(4, 3) + (2 * z(4, 3) - z(4, 2))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_DOUBLE_EQ(g.gridZ(k.col, k.row), k.expected);
    }
}

TEST(Tgrid, ALoneGridWhoseColumnCountEndsIn01KeepsItsEdgeSamples) {
    // Curved along the rows, so that an extrapolated last row would differ from the real one.
    const auto grid = makeGrid(101, 101, [](int32_t c, int32_t r) { return c * 10.0 + r * r; });
    Tgrid& g = *grid;
    EXPECT_DOUBLE_EQ(g.gridZ(100, 100), 11000);
    EXPECT_DOUBLE_EQ(g.gridZ(101, 50), 2 * 3500 - 3490);
    double z = 0;
    ASSERT_TRUE(g.GetZ(z, 100, 100));
    EXPECT_NEAR(z, 11000, 1e-9);
    ASSERT_TRUE(g.GetZ(z, 37, 100));
    EXPECT_NEAR(z, 10370, 1e-9);
}

TEST(Tgrid, CurvedHeightsAndTheirMargin) {
    const auto grid = makeGrid(
        6, 5, [](int32_t c, int32_t r) { return 2.0 * c - r; }, 1000, 2000, 10);
    Tgrid& g = *grid;
    double z = 0;
    ASSERT_TRUE(g.GetZ(z, 1023, 2017));
    EXPECT_NEAR(z, 2 * 2.3 - 1.7, 1e-9);
    // Half a unit east of the last column is inside the margin and uses samples extrapolated
    // beyond it; one and a half is not.
    ASSERT_TRUE(g.GetZ(z, 1050.5, 2010));
    // Nodes past the edge continue the slope (a clamped grid would stay at 9 there); the cubic
    // across the repeated far node bends slightly.
    EXPECT_NEAR(z, 2 * 5.05 - 1, 0.01);
    EXPECT_GT(z, 9.05);
    EXPECT_FALSE(g.GetZ(z, 1051.5, 2010));
    double s = 0;
    double b = 0;
    EXPECT_FALSE(g.GetZ(z, s, b, 1050.5, 2010));
    ASSERT_TRUE(g.GetZ(z, s, b, 1020, 2020));
    // z = 0.2 x − 0.1 y (per metre): downhill is towards −x, +y.
    EXPECT_NEAR(std::tan(s), std::hypot(0.2, 0.1), 1e-9);
    EXPECT_NEAR(b, std::atan2(-0.2, 0.1), 1e-9);

    TplaneMin* plane = g.getPlane(1020, 2020);
    ASSERT_NE(plane, nullptr);
    EXPECT_NEAR(plane->z(1000, 2000), 0, 1e-9);
    EXPECT_NEAR(plane->z(1030, 2000), 6, 1e-9);
    EXPECT_EQ(g.getPlane(2, 1030, 2030), plane);
    EXPECT_EQ(lastA, plane->A);
    EXPECT_EQ(lastC, plane->C);
    EXPECT_EQ(g.getPlane(999, 2000), nullptr);
}

TEST(Tgrid, NullsAndTheHeightRange) {
    Tgrid g(3, 3, 0, 0, 1);
    g.setItem(0, 0, 5);
    g.setItem(1, 0, -999.0);
    g.setItem(2, 0, -2);
    g.setItem(3, 0, 100); // outside: ignored
    EXPECT_EQ(g.fminz, -2);
    EXPECT_EQ(g.fmaxz, 5);
    EXPECT_EQ(g.getItem(1, 0), -999.0);
    EXPECT_EQ(g.getItem(-4, -4), 5);
    EXPECT_EQ(g.getItem(9, 0), -2);
    // Without a tile set a null takes part in the curve as its value.
    EXPECT_EQ(g.gridZ(1, 0), -999.0);
}

// A tile set of grids side by side that records which handler was asked with which sender.
struct TileSet {
    std::vector<std::unique_ptr<Tgrid>> grids;
    std::vector<std::pair<char, Tgrid*>> asked;
    double offWorld = 0;
    int32_t cols = 0;
    int32_t rows = 0;

    // Tile (i, j), i eastwards and j northwards, each with heights that tell the tiles apart.
    Tgrid* tile(int32_t i, int32_t j) {
        for (auto& g : grids) {
            if (g->key == std::to_string(i) + "," + std::to_string(j))
                return g.get();
        }
        auto g = std::make_unique<Tgrid>(static_cast<uint32_t>(cols), static_cast<uint32_t>(rows),
                                         i * (cols - 1.0), j * (rows - 1.0), 1);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c)
                g->setItem(c, r, 1000 * i + 100 * j + c * 0.01 + r * 0.0001);
        }
        g->key = std::to_string(i) + "," + std::to_string(j);
        g->onNeedNgrid = {this, &TileSet::needN};
        g->onNeedEgrid = {this, &TileSet::needE};
        g->onNeedSgrid = {this, &TileSet::needS};
        g->onNeedWgrid = {this, &TileSet::needW};
        g->onOffWorld = {this, &TileSet::off};
        grids.push_back(std::move(g));
        return grids.back().get();
    }
    static std::pair<int32_t, int32_t> where(Tgrid* g) {
        const auto comma = g->key.find(',');
        return {std::stoi(g->key.substr(0, comma)), std::stoi(g->key.substr(comma + 1))};
    }
    void need(char side, TObject* sender, int32_t di, int32_t dj, Tgrid* Tgrid::*field) {
        auto* g = dynamic_cast<Tgrid*>(sender);
        asked.emplace_back(side, g);
        const auto [i, j] = where(g);
        g->*field = tile(i + di, j + dj);
    }
    void needN(TObject* s) { need('N', s, 0, 1, &Tgrid::nGrid); }
    void needE(TObject* s) { need('E', s, 1, 0, &Tgrid::eGrid); }
    void needS(TObject* s) { need('S', s, 0, -1, &Tgrid::sGrid); }
    void needW(TObject* s) { need('W', s, -1, 0, &Tgrid::wGrid); }
    void off(TObject* s) {
        asked.emplace_back('O', dynamic_cast<Tgrid*>(s));
        dynamic_cast<Tgrid*>(s)->pendingz = offWorld;
    }
};

TEST(Tgrid, NeighboursOfATileSetServeSamplesBeyondTheEdges) {
    TileSet set;
    set.cols = 201;
    set.rows = 150;
    set.offWorld = 7;
    Tgrid* home = set.tile(0, 0);
    const auto value = [](int32_t i, int32_t j, int32_t c, int32_t r) {
        return 1000 * i + 100 * j + c * 0.01 + r * 0.0001;
    };
    struct Case {
        const char* name;
        int32_t col;
        int32_t row;
        double expected;
        std::vector<char> handlers;
        // The tile (i, j) that the last handler was raised for.
        std::pair<int32_t, int32_t> sender;
    };
    // With a tile set, a grid of 201 columns and 150 rows is read as 200 × 149: its last column
    // and row belong to the neighbours.
    const Case cases[] = {
        {.name = "last column from the east neighbour",
         .col = 200,
         .row = 3,
         .expected = value(1, 0, 0, 3),
         .handlers = {'E'},
         .sender = {0, 0}},
        {.name = "last row from the north neighbour",
         .col = 4,
         .row = 149,
         .expected = value(0, 1, 4, 0),
         .handlers = {'N'},
         .sender = {0, 0}},
        {.name = "south-west from the western neighbour's southern one",
         .col = -1,
         .row = -2,
         .expected = value(-1, -1, 199, 147),
         .handlers = {'W', 'S'},
         .sender = {-1, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        set.asked.clear();
        home->wGrid = home->eGrid = home->nGrid = home->sGrid = nullptr;
        EXPECT_DOUBLE_EQ(home->gridZ(k.col, k.row), k.expected);
        ASSERT_EQ(set.asked.size(), k.handlers.size());
        for (size_t i = 0; i < k.handlers.size(); ++i)
            EXPECT_EQ(set.asked[i].first, k.handlers[i]);
        EXPECT_EQ(TileSet::where(set.asked.back().second), k.sender);
    }
    // A null sample, in a neighbour or in the grid itself, is answered by onOffWorld.
    set.tile(1, 0)->setItem(0, 5, -999.0);
    home->setItem(3, 3, -999.0);
    for (const auto& [col, row] : {std::pair{200, 5}, std::pair{3, 3}}) {
        set.asked.clear();
        EXPECT_EQ(home->gridZ(col, row), 7);
        ASSERT_FALSE(set.asked.empty());
        EXPECT_EQ(set.asked.back().first, 'O');
        EXPECT_EQ(set.asked.back().second, home);
    }
}

// The hill of GdaldemHill.h read through the ASCII grid reader: slope and bearing of the grid's
// curved surface at interior nodes match gdaldem's (Horn's 3 × 3 differences), within 0.5° of
// slope and, where the slope exceeds 2°, 2° of bearing.
TEST(Tgrid, SlopeAndBearingMatchGdaldemOnAHill) {
    test::TestHome home;
    const std::string failed = test::makeGdaldemHill(home);
    ASSERT_EQ(failed, "");
    TArcGrid hill;
    TArcGrid slopes;
    TArcGrid aspects;
    ASSERT_TRUE(hill.setname(home.path() + "hill.asc"));
    ASSERT_TRUE(slopes.setname(home.path() + "slope.asc"));
    ASSERT_TRUE(aspects.setname(home.path() + "aspect.asc"));
    ASSERT_EQ(slopes.fcols, static_cast<uint32_t>(test::hillSide));
    ASSERT_EQ(aspects.frows, static_cast<uint32_t>(test::hillSide));
    const test::HillComparison k = test::compareWithGdaldem(
        [&](int32_t c, int32_t r, double& s, double& b) {
            double z = 0;
            ASSERT_TRUE(hill.GetZ(z, s, b, test::hillX + c * test::hillCell,
                                  test::hillY + r * test::hillCell));
        },
        [&](int32_t c, int32_t r) { return slopes.getItem(c, r); },
        [&](int32_t c, int32_t r) { return aspects.getItem(c, r); });
    EXPECT_GT(k.compared, 1000);
    EXPECT_LT(k.worstSlope, 0.5);
    EXPECT_LT(k.worstAspect, 2.0);
}

TEST(TerBounds, ReadsEachKindOfFileByItsHeader) {
    test::TestHome home;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double cell = 0;
    int32_t rows = 0;
    int32_t cols = 0;
    const std::string asc = home.writeFile(
        "a.ASC", "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 5\n1 2 3 4\n");
    ASSERT_TRUE(TerBounds(asc, minx, miny, maxx, maxy, cell, rows, cols));
    // The samples' extent: the cell centres, half a cell inside the corner.
    EXPECT_EQ(std::vector<double>({minx, miny, maxx, maxy, cell}),
              std::vector<double>({102.5, 202.5, 117.5, 212.5, 5}));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 4);
    const std::string noCols =
        home.writeFile("b.asc", "nrows 3\nxllcorner 100\nyllcorner 200\ncellsize 5\n1 2 3 4\n");
    EXPECT_FALSE(TerBounds(noCols, minx, miny, maxx, maxy, cell, rows, cols));

    const std::string xyz = home.writeFile("c.xyz", "0,0,1\n10,0,2\n0,10,3\n10,10,4\n");
    ASSERT_TRUE(TerBounds(xyz, minx, miny, maxx, maxy, cell, rows, cols));
    EXPECT_EQ(std::vector<double>({minx, miny, maxx, maxy, cell}),
              std::vector<double>({0, 0, 10, 10, 10}));
    EXPECT_EQ(rows, 2);

    Tgrid g(3, 2, 500, 600, 2);
    TTer writer;
    ASSERT_TRUE(writer.saveAs(g, home.path() + "d.ter"));
    ASSERT_TRUE(TerBounds(home.path() + "d.ter", minx, miny, maxx, maxy, cell, rows, cols));
    EXPECT_EQ(std::vector<double>({minx, miny, maxx, maxy, cell}),
              std::vector<double>({500, 600, 504, 602, 2}));
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(TerBounds(home.path() + "missing.ter", minx, miny, maxx, maxy, cell, rows, cols));
    EXPECT_FALSE(TerBounds(asc + ".txt", minx, miny, maxx, maxy, cell, rows, cols));
}

} // namespace tgrid_test
} // namespace qv
