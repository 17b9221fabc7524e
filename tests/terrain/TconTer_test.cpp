#include "terrain/TconTer.h"

#include "WithTrig.h"
#include "bitmap/TrawBitmap24.h"
#include "foundation/FoundationFixture.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "support/TestHome.h"
#include "terrain/TTer.h"
#include "terrain/Tinterpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qv {
namespace tconter_test {

using test::WithTrig;

TEST(Tinterpolate, OnePointPerSectorGivesTheirInverseDistanceSquaredMean) {
    Tinterpolate ip;
    EXPECT_EQ(ip.getZ(0, 0), 0) << "no points";
    ip.add(500, 500, 42);
    EXPECT_EQ(ip.getZ(0, 0), 42) << "one point, however far";
    ip.clear();
    // North, north-east, east ... north-west of the origin at squared distances 4, 2, 9, 2, 1, 8,
    // 1, 2: weights in 72nds 18, 36, 8, 36, 72, 9, 72, 36 (287 in all).
    const double pts[8][3] = {{0, 2, 10},  {1, 1, 20},   {3, 0, 30},  {1, -1, 40},
                              {0, -1, 50}, {-2, -2, 60}, {-1, 0, 70}, {-1, 1, 80}};
    for (const auto& p : pts)
        ip.add(p[0], p[1], p[2]);
    const double mean =
        (18 * 10 + 36 * 20 + 8 * 30 + 36 * 40 + 72 * 50 + 9 * 60 + 72 * 70 + 36 * 80) / 287.0;
    EXPECT_NEAR(ip.getZ(0, 0), mean, 1e-12);
    for (int32_t s = 0; s < 8; ++s)
        EXPECT_EQ(ip.sectors[static_cast<size_t>(s)].index, s) << "sector " << s;
    ip.add(0, 5, 1000);
    EXPECT_NEAR(ip.getZ(0, 0), mean, 1e-12) << "a farther point in an occupied sector";
    ip.add(1, 1, -5); // as near as the earlier NE point: the earlier stays
    EXPECT_NEAR(ip.getZ(0, 0), mean, 1e-12);
    EXPECT_EQ(ip.getZ(3, 0), 30) << "a coincident point";
}

TEST(Tinterpolate, AWeightedSumOfZeroOrBelowGivesZero) {
    struct Case {
        const char* name;
        Txyzvalues points;
    };
    const Case cases[] = {
        {.name = "negative", .points = {{1, 0, -5}, {-1, 0, 2}}},
        {.name = "zero", .points = {{1, 0, 5}, {-1, 0, -5}}},
        {.name = "all zero", .points = {{1, 0, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        Tinterpolate ip;
        for (const xyzrec& p : c.points)
            ip.add(p.x, p.y, p.z);
        EXPECT_EQ(ip.getZ(0, 0), 0) << c.name;
    }
}

TEST(Tinterpolate, SectorsRunClockwiseFromNorthWithTheirEdgesAt22AndAHalfDegrees) {
    struct Case {
        double degrees;
        int32_t sector;
    };
    const Case cases[] = {{0, 0},     {22.4, 0},  {22.5, 1},  {22.6, 1},  {-22.4, 0},
                          {-22.5, 0}, {-22.6, 7}, {67.6, 2},  {90, 2},    {180, 4},
                          {-90, 6},   {337.4, 7}, {337.6, 0}, {-157.6, 4}};
    for (const Case& c : cases) {
        const double a = c.degrees * std::numbers::pi / 180;
        EXPECT_EQ(Tinterpolate::sectorOf(std::sin(a), std::cos(a)), c.sector) << c.degrees;
    }
}

// Contours as line objects whose caption is their height.
struct Contours {
    TgobArray g;
    void add(const Txyvalues& xy, const std::string& height) {
        Tgob* o = g.add(2, xy);
        o->fcaption = height;
    }
    std::string save(const test::TestHome& home, const std::string& name) {
        const std::string file = home.path() + name;
        TwriteDra w;
        EXPECT_TRUE(w.write(g, file)) << w.err;
        return file;
    }
};

// Drawing files are told apart by the services object.
class TconTerTest : public test::FoundationFixture {};

TEST_F(TconTerTest, TheGridStartsAtTheFirstWholeCellInsideTheContours) {
    WithTrig t;
    const test::TestHome& dir = *home;
    Contours c;
    c.add({{1025, 1025}, {1975, 1025}}, "100");
    c.add({{1025, 1975}, {1975, 1975}}, "200");
    TconTer ct;
    ASSERT_TRUE(ct.setFile(c.save(dir, "c.dra"))) << ct.lastError;
    ASSERT_TRUE(ct.make(50)) << ct.lastError;
    EXPECT_EQ(ct.fter->fcols, 19u);
    EXPECT_EQ(ct.fter->frows, 19u);
    EXPECT_EQ(ct.fter->fminx, 1050);
    EXPECT_EQ(ct.fter->fminy, 1050);
    EXPECT_EQ(ct.fter->fminx + 18 * ct.fter->fstep, 1950);
    EXPECT_EQ(ct.bm->width(), 181);
    EXPECT_EQ(ct.percent(), 100);
}

TEST_F(TconTerTest, ANodeSeeingOneContourTakesItsHeightAndOneOutOfReachGetsZero) {
    WithTrig t;
    const test::TestHome& dir = *home;
    Contours c;
    c.add({{0, 0}, {4000, 0}}, "150");
    c.add({{0, 0}, {0, 4000}}, "150");
    // Heights the raster cannot carry: skipped, not wrapped into other heights.
    c.add({{0, 4000}, {4000, 4000}}, "-5");
    c.add({{4000, 0}, {4000, 4000}}, "200000");
    c.add({{1000, 1000}, {1200, 1000}}, "not a height");
    TconTer ct;
    ASSERT_TRUE(ct.setFile(c.save(dir, "c.dra")));
    ASSERT_TRUE(ct.make(100)) << ct.lastError;
    EXPECT_EQ(ct.skippedHeights, 2);
    // 41 nodes a side, 401 pixels: lines reach 100 pixels, ten cells, from a node.
    const auto at = [&](double x, double y) {
        return ct.fter->getItem(static_cast<int64_t>(x / 100), static_cast<int64_t>(y / 100));
    };
    EXPECT_EQ(at(2000, 500), 150);
    EXPECT_EQ(at(500, 2000), 150);
    EXPECT_EQ(at(300, 300), 150);
    EXPECT_EQ(at(3000, 3000), 0);
    EXPECT_EQ(at(2000, 3500), 0) << "the -5 m line was not drawn";
    EXPECT_EQ(at(3500, 2000), 0) << "the 200,000 m line was not drawn";
    // The same contours give the same grid every time.
    const std::vector<double> first = ct.fter->gmem;
    ASSERT_TRUE(ct.make(100));
    EXPECT_EQ(ct.fter->gmem, first);
}

TEST_F(TconTerTest, TheContoursOfAConeGiveTheCone) {
    WithTrig t;
    const test::TestHome& dir = *home;
    // A cone of peak 500 m at (5000, 5000) falling 1 m every 2 m: contours every 10 m.
    const auto cone = [](double x, double y) { return 500 - 0.5 * std::hypot(x - 5000, y - 5000); };
    Contours c;
    for (int32_t h = 10; h < 500; h += 10) {
        const double r = (500 - h) / 0.5;
        Txyvalues ring;
        for (int32_t k = 0; k <= 720; ++k) {
            const double a = k * std::numbers::pi / 360;
            ring.push_back({5000 + r * std::cos(a), 5000 + r * std::sin(a)});
        }
        c.add(ring, std::to_string(h));
    }
    TconTer ct;
    ASSERT_TRUE(ct.setFile(c.save(dir, "cone.dra")));
    ASSERT_TRUE(ct.make(50)) << ct.lastError;
    const Tgrid& g = *ct.fter;
    double worst = 0;
    double sum = 0;
    int32_t checked = 0;
    for (uint32_t r = 0; r < g.frows; ++r)
        for (uint32_t col = 0; col < g.fcols; ++col) {
            const double x = g.fminx + col * g.fstep;
            const double y = g.fminy + r * g.fstep;
            const double d = std::hypot(x - 5000, y - 5000);
            // Away from the peak's cell and inside the lowest contour.
            if (d < 75 || d > 900)
                continue;
            const double e = g.getItem(col, r) - cone(x, y);
            worst = std::max(worst, std::fabs(e));
            sum += std::fabs(e);
            ++checked;
        }
    EXPECT_GT(checked, 900);
    // Tolerances: 4 m at worst and 1 m on average, of a 10 m contour interval (seen: 3.2 m and
    // 0.68 m). A line through a node that runs almost along the contours meets only the contours
    // below the node on both sides, so its profile tops out under the node; averaged over eight
    // directions such profiles pull nodes between two contours down by up to a third of the
    // interval.
    EXPECT_LT(worst, 4.0);
    EXPECT_LT(sum / checked, 1.0);
}

TEST_F(TconTerTest, ContoursThatGiveNoGridAreRefusedWithAMessage) {
    WithTrig t;
    const test::TestHome& dir = *home;
    Contours small;
    small.add({{1025, 1025}, {1040, 1045}}, "10");
    Contours wide;
    wide.add({{0, 0}, {40000, 40000}}, "10");
    const std::string smallFile = small.save(dir, "small.dra");
    const std::string wideFile = wide.save(dir, "wide.dra");
    struct Case {
        const char* name;
        std::string file;
        double cell;
    };
    const Case cases[] = {
        {.name = "no whole cell", .file = smallFile, .cell = 50},
        {.name = "a raster above 1 GiB", .file = wideFile, .cell = 1},
        {.name = "a cell size of 0", .file = wideFile, .cell = 0},
        {.name = "a cell size not a number", .file = wideFile, .cell = NAN},
        {.name = "a negative cell size", .file = wideFile, .cell = -5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        reports.clear();
        TconTer ct;
        ASSERT_TRUE(ct.setFile(k.file));
        EXPECT_FALSE(ct.make(k.cell));
        EXPECT_EQ(ct.fter, nullptr);
        EXPECT_EQ(reports.size(), 1u);
        EXPECT_FALSE(ct.lastError.empty());
    }
    TconTer ct;
    EXPECT_FALSE(ct.setFile(dir.path() + "missing.dra"));
    EXPECT_FALSE(ct.make(10));
}

} // namespace tconter_test
} // namespace qv
