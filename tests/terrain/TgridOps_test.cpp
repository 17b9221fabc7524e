#include "geometry/r_Geom3D.h"
#include "support/TestHome.h"
#include "terrain/TTer.h"
#include "terrain/Tgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace qv {
namespace tgridops_test {

// A grid whose sample at world (x, y) is f(x, y).
std::unique_ptr<Tgrid> gridOf(uint32_t cols, uint32_t rows, double minx, double miny, double step,
                              const std::function<double(double, double)>& f) {
    auto g = std::make_unique<Tgrid>(cols, rows, minx, miny, step);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < cols; ++c)
            g->setItem(c, r, f(minx + c * step, miny + r * step));
    }
    return g;
}

bool closed(const Txyvalues& line) {
    return line.size() > 2 && line.front() == line.back();
}

// The largest distance of a line's points from the circle of radius rad around (cx, cy).
double worstRadialError(const Txyvalues& line, double cx, double cy, double rad) {
    double worst = 0;
    for (const auto& p : line)
        worst = std::max(worst, std::abs(std::hypot(p.x - cx, p.y - cy) - rad));
    return worst;
}

double shoelace(const Txyvalues& ring) {
    double a = 0;
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::abs(a) / 2;
}

// A cone of slope 1 whose top (100) stands at (520, 1020) on a 41 × 41 grid of 1 m from
// (500, 1000): the contour at 90 is the circle of radius 10.
std::unique_ptr<Tgrid> cone() {
    return gridOf(41, 41, 500, 1000, 1,
                  [](double x, double y) { return 100 - std::hypot(x - 520, y - 1020); });
}

TEST(TgridContour, ConeGivesOneClosedCircleAndCurvedSubcellsFollowItCloser) {
    auto g = cone();
    TpolyXyValues plain;
    g->GetContour(90, plain);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(closed(plain[0]));
    // Straight pieces across 1 m cells cut inside a circle of 10 m by about a hundredth.
    const double plainError = worstRadialError(plain[0], 520, 1020, 10);
    EXPECT_LT(plainError, 0.03);
    EXPECT_NEAR(shoelace(plain[0]), std::numbers::pi * 100, 0.01 * std::numbers::pi * 100);

    TpolyXyValues fine;
    g->GetContour(90, fine, 4);
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_TRUE(closed(fine[0]));
    EXPECT_GT(fine[0].size(), 3 * plain[0].size());
    EXPECT_LT(worstRadialError(fine[0], 520, 1020, 10), plainError / 2);

    // A lattice of sub-cells too large to hold is refused, not attempted.
    TpolyXyValues huge;
    g->GetContour(90, huge, 1000);
    EXPECT_TRUE(huge.empty());
}

TEST(TgridContour, PlanesGiveExactStraightLinesAlsoThroughSamplesAtTheLevel) {
    struct Case {
        const char* name;
        std::function<double(double, double)> f;
        double level;
    };
    // On sample nodes 0..10 (step 1): a slanting plane cutting cells in general position; a
    // level through a whole column of samples; a ridge exactly at the level with ground falling
    // away on both sides, which the triangles on either side both find.
    const std::vector<Case> cases = {
        {"slanting", [](double x, double y) { return 2 * x + 3 * y; }, 17.3},
        {"through samples", [](double x, double) { return x; }, 3},
        {"ridge at the level", [](double x, double) { return -std::abs(x - 3); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = gridOf(11, 11, 0, 0, 1, c.f);
        TpolyXyValues lines;
        g->GetContour(c.level, lines);
        ASSERT_EQ(lines.size(), 1u);
        const Txyvalues& line = lines[0];
        EXPECT_FALSE(closed(line));
        for (const auto& p : line)
            EXPECT_NEAR(c.f(p.x, p.y), c.level, 1e-9) << p.x << " " << p.y;
        // The line runs from one edge of the grid to another, without a point twice.
        for (const auto& end : {line.front(), line.back()})
            EXPECT_TRUE(end.x == 0 || end.x == 10 || end.y == 0 || end.y == 10);
        for (size_t i = 1; i < line.size(); ++i)
            EXPECT_GT(std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y), 1e-8);
    }
}

TEST(TgridContour, BoxTracesOnlyTheCellsItMeetsAndNullsBreakTheLine) {
    auto g = cone();
    TpolyXyValues east;
    // Corners given the wrong way round.
    g->GetContour(90, east, 540, 1040, 525.5, 1000);
    ASSERT_EQ(east.size(), 1u);
    EXPECT_FALSE(closed(east[0]));
    for (const auto& p : east[0])
        EXPECT_GE(p.x, 525);
    EXPECT_LT(worstRadialError(east[0], 520, 1020, 10), 0.03);

    // z = x with sample (5, 5) missing: the line x = 5.5 stops at the triangles around it.
    auto h = gridOf(11, 11, 0, 0, 1, [](double x, double) { return x; });
    h->setItem(5, 5, h->nullvalue);
    TpolyXyValues broken;
    h->GetContour(5.5, broken);
    ASSERT_EQ(broken.size(), 2u);
    for (const auto& line : broken) {
        for (const auto& p : line) {
            EXPECT_NEAR(p.x, 5.5, 1e-12);
            EXPECT_FALSE(p.y > 4.5 && p.y < 6) << p.y;
        }
    }
    // Curved sub-cells that would read the missing sample are not traced either.
    TpolyXyValues brokenFine;
    h->GetContour(5.5, brokenFine, 3);
    ASSERT_EQ(brokenFine.size(), 2u);
    for (const auto& line : brokenFine) {
        for (const auto& p : line) {
            EXPECT_NEAR(p.x, 5.5, 1e-9);
            EXPECT_FALSE(p.y > 4 && p.y < 6) << p.y;
        }
    }
}

TEST(TgridIntersection, WalksToTheFirstCrossingFromTheFirstPoint) {
    // A ridge 50 high along x = 50 falling 1 per metre on both sides, sampled every 5 m, and a
    // bowl z = 0.01 (x - 0)² sampled every metre.
    auto ridge = gridOf(21, 21, 0, 0, 5, [](double x, double) { return 50 - std::abs(x - 50); });
    auto bowl = gridOf(101, 11, 0, 0, 1, [](double x, double) { return 0.01 * x * x; });
    struct Case {
        const char* name;
        Tgrid* g;
        double x1, z1, x2, z2;
        bool meets;
        double x;
    };
    const std::vector<Case> cases = {
        {"level line over the ridge, from the west", ridge.get(), 0, 30, 100, 30, true, 30},
        {"the same from the east", ridge.get(), 100, 30, 0, 30, true, 70},
        {"falling line", ridge.get(), 0, 90, 100, -10, true, 45},
        {"line above the ridge", ridge.get(), 0, 60, 100, 60, false, 0},
        {"line leaving the grid first", ridge.get(), 0, 30, 20, 30, false, 0},
        {"level line into the bowl", bowl.get(), 0, 25, 100, 25, true, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double x = 0;
        double y = 0;
        double z = 0;
        const bool meets = c.g->GetIntersection(c.x1, 5, c.z1, c.x2, 5, c.z2, x, y, z);
        ASSERT_EQ(meets, c.meets);
        if (!meets)
            continue;
        EXPECT_NEAR(x, c.x, 0.01);
        EXPECT_NEAR(y, 5, 1e-9);
        double ground = 0;
        ASSERT_TRUE(c.g->GetZ(ground, x, y));
        EXPECT_NEAR(z, ground, 0.01);
    }
    // The line stays on the segment it was given: a line ending short of the ridge misses it.
    double x = 0;
    double y = 0;
    double z = 0;
    EXPECT_FALSE(ridge->GetIntersection(0, 5, 30, 29, 5, 30, x, y, z));
}

TEST(TgridResample, WholeMultiplesKeepSamplesOthersTakeCurvedHeights) {
    // Sample (c, r) = c + 10 r on 7 × 5 nodes 10 m apart from (1000, 2000).
    auto g = gridOf(7, 5, 1000, 2000, 10,
                    [](double x, double y) { return (x - 1000) / 10 + (y - 2000); });
    ASSERT_TRUE(g->resample(30));
    // Columns 0, 3, 6 and rows 0, 3: the extent shrinks to whole new cells.
    ASSERT_EQ(g->fcols, 3u);
    ASSERT_EQ(g->frows, 2u);
    EXPECT_EQ(g->fstep, 30);
    EXPECT_EQ(g->fmaxx, 1060);
    EXPECT_EQ(g->fmaxy, 2030);
    const std::vector<double> kept = {0, 3, 6, 30, 33, 36};
    EXPECT_EQ(g->gmem, kept);
    EXPECT_EQ(g->fminz, 0);
    EXPECT_EQ(g->fmaxz, 36);

    // A plane re-sampled from 10 m to 15 m: new nodes between samples answer the plane.
    const auto plane = [](double x, double y) { return 2 * x + 3 * y + 7; };
    auto p = gridOf(7, 5, 0, 0, 10, plane);
    ASSERT_TRUE(p->resample(15));
    ASSERT_EQ(p->fcols, 5u);
    ASSERT_EQ(p->frows, 3u);
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 5; ++c)
            EXPECT_NEAR(p->directZ(c, r), plane(c * 15.0, r * 15.0), 1e-9) << c << " " << r;
    }
    double z = 0;
    ASSERT_TRUE(p->GetZ(z, 22.5, 7.5));
    EXPECT_NEAR(z, plane(22.5, 7.5), 1e-9);

    // A missing sample makes the new nodes whose curved height would read it missing, not
    // heights pulled towards -999; new nodes on samples keep them.
    auto n = gridOf(7, 5, 0, 0, 10, plane);
    n->setItem(2, 2, n->nullvalue);
    ASSERT_TRUE(n->resample(15));
    // (15, 15) lies in the cell at sample (20, 20); (30, 15) in the next cell, which reads it.
    EXPECT_EQ(n->directZ(1, 1), n->nullvalue);
    EXPECT_EQ(n->directZ(2, 1), n->nullvalue);
    EXPECT_NEAR(n->directZ(0, 0), plane(0, 0), 1e-9);
    EXPECT_NEAR(n->directZ(2, 0), plane(30, 0), 1e-9);
    EXPECT_NEAR(n->directZ(4, 1), plane(60, 15), 1e-9);
    EXPECT_GT(n->fminz, n->nullvalue);
}

TEST(TgridResample, RefusesSpacingsThatAreNotPositive) {
    auto g = gridOf(4, 4, 0, 0, 10, [](double x, double y) { return x + y; });
    const std::vector<double> before = g->gmem;
    for (const double s : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(g->resample(s)) << s;
        EXPECT_EQ(g->gmem, before);
        EXPECT_EQ(g->fstep, 10);
    }
    Tgrid empty;
    EXPECT_FALSE(empty.resample(5));
}

TEST(Tgrid, DirectZPlanesAtSamplesAndTheRecountedRange) {
    auto g = gridOf(5, 4, 100, 200, 5, [](double x, double y) { return 2 * x + 3 * y + 1; });
    // Unlike getItem, directZ does not clamp.
    EXPECT_EQ(g->directZ(4, 3), g->getItem(4, 3));
    for (const auto& [c, r] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 4}})
        EXPECT_EQ(g->directZ(c, r), g->nullvalue) << c << " " << r;

    // The plane at an interior and an edge sample is the ground plane itself (the edge reads
    // extrapolated neighbours), its bearing downhill.
    for (const auto& [c, r] : {std::pair{2, 1}, {0, 3}}) {
        TplaneMin* pl = g->gridPlane(c, r);
        ASSERT_NE(pl, nullptr);
        EXPECT_NEAR(pl->z(117, 193), 2 * 117 + 3 * 193 + 1, 1e-9);
        EXPECT_NEAR(pl->bearing(), std::atan2(-2.0, -3.0), 1e-12);
        EXPECT_EQ(pl, g->getPlane(110, 205));
    }
    EXPECT_EQ(g->gridPlane(5, 0), nullptr);
    EXPECT_EQ(g->gridPlane(0, -1), nullptr);

    // setItem only widens the range; updateMinMax recounts it without nulls.
    g->setItem(0, 0, 5000);
    g->setItem(0, 0, g->nullvalue);
    EXPECT_EQ(g->fmaxz, 5000);
    g->updateMinMax();
    EXPECT_EQ(g->fminz, 2 * 105 + 3 * 200 + 1);
    EXPECT_EQ(g->fmaxz, 2 * 120 + 3 * 215 + 1);
    Tgrid allNull(2, 2, 0, 0, 1);
    allNull.updateMinMax();
    EXPECT_EQ(allNull.fminz, Tgrid::emptyMinZ);
    EXPECT_EQ(allNull.fmaxz, Tgrid::emptyMaxZ);
}

TEST(TTerWrite, CreateWritesAWholeGridThatReadsBack) {
    test::TestHome home;
    auto g = gridOf(7, 3, 1000, 2000, 2.5, [](double x, double y) { return x / 8 - y / 16; });
    // A grid with its own null value: its missing samples become the file's.
    g->nullvalue = -32768;
    g->setItem(4, 1, -32768);
    const std::string name = home.path() + "whole.ter";
    ASSERT_TRUE(TTerWrite::create(name, *g));
    TTer ter;
    Tgrid back;
    ASSERT_TRUE(ter.read(back, name)) << ter.lastError;
    ASSERT_EQ(back.fcols, 7u);
    ASSERT_EQ(back.frows, 3u);
    EXPECT_EQ(back.fminx, 1000);
    EXPECT_EQ(back.fminy, 2000);
    EXPECT_EQ(back.fstep, 2.5);
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 7; ++c) {
            const double want =
                c == 4 && r == 1 ? back.nullvalue : static_cast<float>(g->directZ(c, r));
            EXPECT_EQ(back.directZ(c, r), want) << c << " " << r;
        }
    }
    EXPECT_FALSE(TTerWrite::create(home.path() + "no such folder/x.ter", *g));
    EXPECT_FALSE(TTerWrite::create(home.path() + "empty.ter", Tgrid()));
}

} // namespace tgridops_test
} // namespace qv
