// Partitioning a region along chains, checked by hand on small cases and against GEOS: the pieces
// are valid polygons that do not overlap and together cover the region.

#include "GeosPeer.h"
#include "GrowthTiming.h"
#include "LineManTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv::TlineMan_manifold_test {
namespace {

using testing_geos::TgeosPeer;
using testing_lm::LineManTest;
using testing_lm::TrandomSource;

class ManifoldTest : public LineManTest {
protected:
    // The polygon's box as {left, bottom, right, top}.
    std::vector<double> boxOf(const TpolyXyValues& p) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm.bounds(x1, y1, x2, y2, p);
        return {x1, y1, x2, y2};
    }
    // The pieces whose seed point lies in the region.
    TpolyPolyXYvalues piecesIn(const TpolyPolyXYvalues& polys, const TpolyXyValues& region) {
        TpolyPolyXYvalues kept;
        for (const TpolyXyValues& p : polys) {
            double x = 0, y = 0;
            if (lm.seedPoint(x, y, p) && lm.inPolygon(x, y, region))
                kept.push_back(p);
        }
        return kept;
    }
    // Every piece is valid, no two overlap, and their union is the region.
    void expectPartition(const TpolyPolyXYvalues& pieces, const TpolyXyValues& region,
                         size_t count) {
        EXPECT_EQ(pieces.size(), count);
        double sum = 0;
        for (const TpolyXyValues& p : pieces) {
            const auto g = geos.read(testing_geos::polygonWkt(p));
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(geos.invalidReason(g.get()), "") << testing_geos::polygonWkt(p);
            sum += geos.area(g.get());
        }
        const auto all = geos.read(testing_geos::multiPolygonWkt(pieces));
        const auto whole = geos.read(testing_geos::polygonWkt(region));
        ASSERT_NE(all, nullptr);
        const auto united = geos.own(GEOSUnaryUnion_r(geos.h(), all.get()));
        ASSERT_NE(united, nullptr);
        const double area = geos.area(whole.get());
        EXPECT_NEAR(sum, area, 1e-9 * area);
        EXPECT_NEAR(geos.symDifferenceArea(united.get(), whole.get()), 0, 1e-9 * area);
    }
    TgeosPeer geos;
};

const TpolyXyValues noChains;

TEST_F(ManifoldTest, ABoxCutByAChainAcrossItGivesTheTwoHalves) {
    TpolyPolyXYvalues results;
    lm.MakeManifold(0, 0, 10, 10, {{{5, -1}, {5, 11}}}, results);
    ASSERT_EQ(results.size(), 2u);
    std::vector<std::vector<double>> boxes{boxOf(results[0]), boxOf(results[1])};
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes[0], (std::vector<double>{0, 0, 5, 10}));
    EXPECT_EQ(boxes[1], (std::vector<double>{5, 0, 10, 10}));
    for (const TpolyXyValues& p : results) {
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(lm.area(p[0]), 50); // clockwise
    }
}

TEST_F(ManifoldTest, AClosedChainIsAHoleOfTheBoxAndAPolygonOfItsOwn) {
    const Txyvalues ring{{2, 2}, {2, 4}, {4, 4}, {4, 2}, {2, 2}};
    TpolyPolyXYvalues results;
    lm.MakeManifold(0, 0, 10, 10, {ring}, results);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results[0].size(), 2u);
    EXPECT_EQ(lm.area(results[0][0]), 100);
    EXPECT_EQ(lm.area(results[0][1]), -4);
    ASSERT_EQ(results[1].size(), 1u);
    EXPECT_EQ(lm.area(results[1][0]), 4);
}

TEST_F(ManifoldTest, ChainsThatCutNothingLeaveTheRegionWhole) {
    struct Row {
        const char* name;
        Txyvalues chain;
    } const rows[] = {
        {"first segment's middle outside", {{12, 5}, {14, 5}, {5, 5}, {5, -1}}},
        {"an end inside the region", {{5, -1}, {5, 5}}},
        {"one point", {{5, 5}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TpolyPolyXYvalues results;
        lm.MakeManifold(0, 0, 10, 10, {r.chain}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(boxOf(results[0]), (std::vector<double>{0, 0, 10, 10}));
        EXPECT_EQ(lm.area(results[0][0]), 100);
    }
}

TEST_F(ManifoldTest, WithoutChainsTheRingFormGivesNothingAndThePolygonFormTheInput) {
    const TpolyXyValues poly{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                             {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    TpolyPolyXYvalues results{poly};
    lm.MakeManifold(poly[0], noChains, results);
    EXPECT_TRUE(results.empty());
    lm.MakeManifold(poly, noChains, results);
    EXPECT_EQ(results, TpolyPolyXYvalues{poly});
}

TEST_F(ManifoldTest, TheEllipseRingClosesExactlyAndNeedsAStep) {
    TpolyPolyXYvalues results;
    lm.MakeManifold(100, 50, 20, 10, 4, {{{100, 30}, {100, 70}}}, results);
    // The four points (100, 60), (120, 50), (100, 40), (80, 50) cut from top to bottom.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NEAR(lm.area(results[0][0]) + lm.area(results[1][0]), 400, 1e-9);
    lm.MakeManifold(100, 50, 20, 10, 0, {{{100, 30}, {100, 70}}}, results);
    EXPECT_TRUE(results.empty());
}

TEST_F(ManifoldTest, PiecesOfABoxCoverItOnceForGeos) {
    const TpolyXyValues chains{
        {{3, -1}, {3, 11}},
        {{7, -1}, {7, 11}},
        {{-1, 5}, {11, 5}},                   // placed in the middle strip only
        {{0, 8}, {1, 9}, {2, 7.5}, {3, 8.5}}, // a zigzag across the left strip
        {{8, 1}, {9, 1}, {9, 2}, {8, 2}, {8, 1}},
    };
    TpolyPolyXYvalues results;
    lm.MakeManifold(0, 0, 10, 10, chains, results);
    const TpolyXyValues box{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    expectPartition(results, box, 6);
}

TEST_F(ManifoldTest, PiecesOfAnEllipseCoverItOnceForGeos) {
    TpolyPolyXYvalues results;
    lm.MakeManifold(500, 300, 80, 50, 72, {{{460, 200}, {460, 400}}, {{520, 200}, {560, 400}}},
                    results);
    TpolyXyValues ellipse{{}};
    for (int k = 0; k <= 72; ++k) {
        const double a = k * 5 * std::numbers::pi / 180;
        ellipse[0].push_back({500 + 80 * std::sin(a), 300 + 50 * std::cos(a)});
    }
    ellipse[0].back() = ellipse[0].front();
    expectPartition(results, ellipse, 3);
}

TEST_F(ManifoldTest, PiecesOfAPolygonWithAHoleCoverItOnceForGeos) {
    const TpolyXyValues poly{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                             {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    const TpolyXyValues chains{
        {{5, -1}, {5, 2}, {5, 11}},                 // outer ring to the hole: joins them
        {{5, 11}, {5, 8}, {5, 5}},                  // the hole to the outer ring: splits
        {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {1, 1}},   // an island in the left half
        {{8, 8}, {8, 9}, {9, 9}, {9, 8.5}, {8, 8}}, // and one in the right half
    };
    TpolyPolyXYvalues results;
    lm.MakeManifold(poly, chains, results);
    expectPartition(piecesIn(results, poly), poly, 4);
}

TEST_F(ManifoldTest, NestedClosedChainsNestWhateverTheirOrder) {
    const TpolyXyValues square{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}};
    const Txyvalues inner{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}};
    const Txyvalues outer{{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
    TpolyPolyXYvalues results;
    lm.MakeManifold(square, {inner, outer}, results);
    expectPartition(results, square, 3);
}

// Chains across the box (0, 0)-(100, 100): bent lines from beyond its left side to beyond its
// right one (which may cross each other), lines that start inside it, lines outside, and small
// closed rings.
TpolyXyValues randomChains(TrandomSource& rnd, size_t n) {
    TpolyXyValues chains;
    for (size_t k = 0; k < n; ++k) {
        const double kind = rnd.next();
        if (kind < 0.1) {
            const double x = rnd.next(5, 90);
            const double y = rnd.next(5, 90);
            chains.push_back({{x, y}, {x, y + 3}, {x + 3, y + 3}, {x + 3, y}, {x, y}});
        } else if (kind < 0.2) {
            chains.push_back({{rnd.next(120, 150), rnd.next(0, 100)}, {rnd.next(110, 150), 50}});
        } else {
            const double start = kind < 0.3 ? rnd.next(10, 90) : -5;
            Txyvalues chain{{start, rnd.next(0, 100)}};
            for (double x = start + 20; x < 105; x += 20)
                chain.push_back({x, rnd.next(0, 100)});
            chain.push_back({105, rnd.next(0, 100)});
            chains.push_back(std::move(chain));
        }
    }
    return chains;
}

// The index over the pieces only spares the trying of pieces that cannot hold a chain's placing
// point: the pieces, their rings and their order are those of trying every piece.
TEST_F(ManifoldTest, IndexedPlacingMatchesTryingEveryPiece) {
    TrandomSource rnd(116);
    const TpolyXyValues withHole{{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}},
                                 {{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}}};
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const TpolyXyValues chains = randomChains(rnd, 3 + static_cast<size_t>(trial) * 3);
        TpolyPolyXYvalues plain;
        TpolyPolyXYvalues indexed;
        lm.manifoldIndex = false;
        lm.MakeManifold(0, 0, 100, 100, chains, plain);
        lm.manifoldIndex = true;
        lm.MakeManifold(0, 0, 100, 100, chains, indexed);
        EXPECT_GT(plain.size(), 1u);
        EXPECT_EQ(indexed, plain);

        lm.manifoldIndex = false;
        lm.MakeManifold(withHole, chains, plain);
        lm.manifoldIndex = true;
        lm.MakeManifold(withHole, chains, indexed);
        EXPECT_GT(plain.size(), 1u);
        EXPECT_EQ(indexed, plain);
    }
}

// A box cut into n strips by n chains, given in a shuffled order, grows as n log n: each chain
// finds the strip it cuts without trying the others.
TEST_F(ManifoldTest, PlacingManyChainsGrowsNearLinearly) {
    for (const bool polygonForm : {false, true}) {
        SCOPED_TRACE(polygonForm ? "polygon form" : "ring form");
        testing_growth::expectNLogNGrowth(
            [this, polygonForm](size_t n) {
                const double step = 1000.0 / static_cast<double>(n + 1);
                TpolyXyValues chains;
                for (size_t k = 1; k <= n; ++k) {
                    const double y = step * static_cast<double>(k);
                    chains.push_back({{-1, y}, {1001, y + step / 3}});
                }
                std::shuffle(chains.begin(), chains.end(), std::mt19937(7));
                return std::function<void()>([this, chains, n, polygonForm] {
                    const Txyvalues box{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
                    TpolyPolyXYvalues results;
                    if (polygonForm)
                        lm.MakeManifold(TpolyXyValues{box}, chains, results);
                    else
                        lm.MakeManifold(box, chains, results);
                    EXPECT_EQ(results.size(), n + 1);
                });
            },
            600);
    }
}

// A box cut into n strips with a small ring in each strip grows as n log n: each ring finds the
// strip that takes it as a hole without trying the others.
TEST_F(ManifoldTest, PlacingManyRingsGrowsNearLinearly) {
    testing_growth::expectNLogNGrowth(
        [this](size_t n) {
            const double step = 1000.0 / static_cast<double>(n + 1);
            TpolyXyValues chains;
            for (size_t k = 1; k <= n; ++k) {
                const double y = step * static_cast<double>(k);
                chains.push_back({{-1, y}, {1001, y}});
                const double x = 1000 * static_cast<double>(k) / static_cast<double>(n + 1);
                const double top = y - step / 4;
                const double bottom = y - step / 2;
                chains.push_back(
                    {{x, bottom}, {x, top}, {x + 1, top}, {x + 1, bottom}, {x, bottom}});
            }
            return std::function<void()>([this, chains, n] {
                const Txyvalues box{{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
                TpolyPolyXYvalues results;
                lm.MakeManifold(TpolyXyValues{box}, chains, results);
                ASSERT_EQ(results.size(), 2 * n + 1);
                // Each strip but the top one holds one ring as its hole.
                size_t holed = 0;
                for (const TpolyXyValues& p : results)
                    holed += p.size() == 2 ? 1u : 0u;
                EXPECT_EQ(holed, n);
            });
        },
        800);
}

} // namespace
} // namespace qv::TlineMan_manifold_test
