// The polyline intersector: crossings of segments and lines with lines and polygon rings, the
// end tests, the recording of crossings, breaking and inserting, and self cuts.

#include "GrowthTiming.h"
#include "LineManTestSupport.h"

#include "geometry/TpolyIntersect.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace qv::TpolyIntersect_test {
namespace {

using testing_lm::LineManTest;
using testing_lm::TrandomSource;

class PolyIntersectTest : public LineManTest {
protected:
    TpolyIntersect& pi() { return *lm.polyIntersect; }
};

// Points computed along lines may be off by a unit in the last place.
void expectNear(const Txyvalues& got, const Txyvalues& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_NEAR(got[k].x, want[k].x, 1e-12) << "point " << k;
        EXPECT_NEAR(got[k].y, want[k].y, 1e-12) << "point " << k;
    }
}

void expectNear(const TpolyXyValues& got, const TpolyXyValues& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        expectNear(got[k], want[k]);
    }
}

TEST_F(PolyIntersectTest, TheToolboxOwnsOne) {
    ASSERT_NE(lm.polyIntersect, nullptr);
    TlineMan other;
    ASSERT_NE(other.polyIntersect, nullptr);
    EXPECT_NE(other.polyIntersect.get(), lm.polyIntersect.get());
}

TEST_F(PolyIntersectTest, SegmentThroughOneEdgeOfARing) {
    // Ring 1 is the square; the segment leaves it through the edge from (10, 0) to (10, 10),
    // segment 1 of the ring.
    const TpolyXyValues poly{{{-50, -50}, {-50, -40}, {-40, -40}, {-50, -50}},
                             {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
    ASSERT_TRUE(pi().intersects(5, 2, 15, 7, poly));
    ASSERT_EQ(pi().results.size(), 1u);
    const xyzrec r = pi().results[0];
    EXPECT_DOUBLE_EQ(r.x, 0.5);
    EXPECT_DOUBLE_EQ(r.y, 1.45);
    EXPECT_EQ(r.z, 1);
    EXPECT_DOUBLE_EQ(pi().resultsXY[0].x, 10);
    EXPECT_DOUBLE_EQ(pi().resultsXY[0].y, 4.5);
    EXPECT_EQ(pi().cutB, (Tdlist{r.y}));
}

TEST_F(PolyIntersectTest, OuterRingAndHoleSortedAlongTheSegment) {
    const TpolyXyValues poly{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}},
                             {{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}};
    // The single segment and the same segment as a line of three points.
    ASSERT_TRUE(pi().intersects(-2, 5, 10.5, 5, poly));
    const std::vector<double> along{2.0 / 12.5, 6.0 / 12.5, 8.0 / 12.5, 12.0 / 12.5};
    const std::vector<double> rings{0, 1, 1, 0};
    ASSERT_EQ(pi().results.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(pi().results[k].x, along[k]) << k;
        EXPECT_EQ(pi().results[k].z, rings[k]) << k;
        EXPECT_DOUBLE_EQ(pi().resultsXY[k].y, 5) << k;
    }
    // As a line: positions are segment index + fraction along it.
    ASSERT_TRUE(pi().intersects(Txyvalues{{-2, 5}, {5, 5}, {10.5, 5}}, poly));
    const std::vector<double> alongLine{2.0 / 7, 6.0 / 7, 1 + 1.0 / 5.5, 1 + 5.0 / 5.5};
    ASSERT_EQ(pi().results.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(pi().results[k].x, alongLine[k]) << k;
        EXPECT_EQ(pi().results[k].z, rings[k]) << k;
    }
    // cutB: positions along the rings, ascending whatever the ring.
    EXPECT_TRUE(std::is_sorted(pi().cutB.begin(), pi().cutB.end()));
    EXPECT_EQ(pi().cutB.size(), 4u);
}

TEST_F(PolyIntersectTest, CrossingThroughAVertexOfB) {
    // Both segments of B meeting at (0, 0) give the position 0.25 along A exactly: kept once.
    ASSERT_TRUE(pi().intersects(-1, 0, 3, 0, Txyvalues{{0, 1}, {0, 0}, {0, -1}}));
    ASSERT_EQ(pi().results.size(), 1u);
    EXPECT_EQ(pi().results[0].x, 0.25);
    EXPECT_EQ(pi().results[0].y, 1);
    EXPECT_EQ(pi().cutB, (Tdlist{1}));

    // B's vertex lies 5e-5 above A: the first segment reaches A within the tolerance (at
    // 0.25), the second crosses A at x = 1e-4 (at 0.250025): two entries, both at B's vertex.
    ASSERT_TRUE(pi().intersects(-1, 0, 3, 0, Txyvalues{{0, 1}, {0, 0.00005}, {2, -1}}));
    ASSERT_EQ(pi().results.size(), 2u);
    EXPECT_DOUBLE_EQ(pi().results[0].x, 0.25);
    EXPECT_NEAR(pi().results[1].x, 0.250025, 1e-8);
    EXPECT_EQ(pi().results[0].y, 1);
    EXPECT_EQ(pi().results[1].y, 1);
    EXPECT_EQ(pi().cutB, (Tdlist{1, 1}));
}

TEST_F(PolyIntersectTest, EndFilterOfTheLineForms) {
    const Txyvalues b{{-5, 0}, {5, 0}};
    // a starts on b and crosses it again at 1.5; cutB keeps the dropped crossing's position.
    const Txyvalues a{{0, 0}, {0, 5}, {3, -5}};
    ASSERT_TRUE(pi().intersects(a, b));
    ASSERT_EQ(pi().results.size(), 2u);
    EXPECT_EQ(pi().results[0].x, 0);

    pi().excludeends = true;
    ASSERT_TRUE(pi().intersects(a, b));
    ASSERT_EQ(pi().results.size(), 1u);
    EXPECT_DOUBLE_EQ(pi().results[0].x, 1.5);
    EXPECT_DOUBLE_EQ(pi().results[0].y, 0.65);
    ASSERT_EQ(pi().resultsXY.size(), 1u);
    EXPECT_DOUBLE_EQ(pi().resultsXY[0].x, 1.5);
    ASSERT_EQ(pi().cutB.size(), 2u);
    EXPECT_DOUBLE_EQ(pi().cutB[0], 0.5);
    EXPECT_DOUBLE_EQ(pi().cutB[1], 0.65);
    EXPECT_TRUE(pi().excludeends) << "the caller's setting comes back";

    // a ends on b: the last entry goes; a only touching b at its end leaves nothing.
    ASSERT_FALSE(pi().intersects(Txyvalues{{1, 5}, {1, 0}}, b));
    EXPECT_TRUE(pi().resultsXY.empty());
    EXPECT_EQ(pi().cutB.size(), 1u);
    // The polygon form filters the same way.
    ASSERT_TRUE(pi().intersects(a, TpolyXyValues{b}));
    EXPECT_EQ(pi().results.size(), 1u);
}

// The end test drops positions <= 1e-4 and >= 0.999 of either segment when excludeends is set.
TEST_F(PolyIntersectTest, EndTestOfTheSingleSegmentForms) {
    struct Row {
        const char* name;
        xyrec a1, a2, b1, b2;
        bool keptWithExclusion;
    } rows[] = {
        {"0.9995 along A", {0, 0}, {1, 0}, {0.9995, -1}, {0.9995, 1}, false},
        {"0.998 along A", {0, 0}, {1, 0}, {0.998, -1}, {0.998, 1}, true},
        {"0.9995 along B", {-1, 0}, {1, 0}, {0, -1.999}, {0, 0.001}, false},
        {"0.998 along B", {-1, 0}, {1, 0}, {0, -1.996}, {0, 0.004}, true},
        {"2e-4 along B", {-1, 0}, {1, 0}, {0, -0.0004}, {0, 1.9996}, true},
        {"5e-5 along B", {-1, 0}, {1, 0}, {0, -0.0001}, {0, 1.9999}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Txyvalues b{r.b1, r.b2};
        pi().excludeends = false;
        EXPECT_TRUE(pi().intersects(r.a1.x, r.a1.y, r.a2.x, r.a2.y, b));
        pi().excludeends = true;
        EXPECT_EQ(pi().intersects(r.a1.x, r.a1.y, r.a2.x, r.a2.y, b), r.keptWithExclusion);
    }
}

TEST_F(PolyIntersectTest, ExcludingTheEndsOfB) {
    const Txyvalues b{{0, 0}, {0, 5}, {0, 10}};
    // Through b's first point, through its interior vertex, through its last point.
    EXPECT_TRUE(pi().intersects(-1, 0, 1, 0, b));
    EXPECT_FALSE(pi().intersects(-1, 0, 1, 0, b, true));
    EXPECT_TRUE(pi().intersects(-1, 5, 1, 5, b, true));
    EXPECT_FALSE(pi().intersects(-1, 10, 1, 10, b, true));
}

TEST_F(PolyIntersectTest, IdenticalSegmentsAreOverlaps) {
    // The segment is segment 1 of the line, in the same and in the opposite direction.
    ASSERT_TRUE(pi().intersects(0, 0, 1, 0, Txyvalues{{-1, 0}, {0, 0}, {1, 0}, {2, 0}}));
    ASSERT_EQ(pi().overlaps.size(), 1u);
    EXPECT_EQ(pi().overlaps[0].x1, 0);
    EXPECT_EQ(pi().overlaps[0].x2, 1);
    ASSERT_EQ(pi().results.size(), 2u);
    EXPECT_EQ(pi().results[0].x, 0);
    EXPECT_EQ(pi().results[0].y, 1);
    EXPECT_EQ(pi().results[1].x, 1);
    EXPECT_EQ(pi().results[1].y, 2);
    EXPECT_EQ(pi().resultsXY[1], (xyrec{1, 0}));

    ASSERT_TRUE(pi().intersects(0, 0, 1, 0, Txyvalues{{2, 0}, {1, 0}, {0, 0}, {-1, 0}}));
    ASSERT_EQ(pi().results.size(), 2u);
    EXPECT_EQ(pi().results[0].y, 2);
    EXPECT_EQ(pi().results[1].y, 1);
    EXPECT_EQ(pi().resultsXY[0], (xyrec{0, 0}));
}

TEST_F(PolyIntersectTest, NearlyIdenticalSegmentIsDropped) {
    for (bool exclude : {false, true}) {
        SCOPED_TRACE(exclude);
        pi().excludeends = exclude;
        // Identical within the calculator's tolerance, but A's start projects before B's.
        EXPECT_FALSE(pi().intersects(0, 0, 1, 0, Txyvalues{{0.00005, 0}, {1, 0}}));
        EXPECT_TRUE(pi().overlaps.empty());
    }
    pi().excludeends = false;
    EXPECT_TRUE(pi().intersects(0, 0, 1, 0, Txyvalues{{0, 0}, {1, 0}}));
    EXPECT_EQ(pi().overlaps.size(), 1u);
}

TEST_F(PolyIntersectTest, SegmentAgainstItsOwnLine) {
    // A closed bow tie: segment 0 crosses segment 2; it also touches the last segment at the
    // closing point, which is its neighbour and so skipped.
    const Txyvalues bowTie{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}};
    ASSERT_TRUE(pi().intersects(0, bowTie));
    ASSERT_EQ(pi().results.size(), 1u);
    EXPECT_DOUBLE_EQ(pi().results[0].x, 0.5);
    EXPECT_DOUBLE_EQ(pi().results[0].y, 2.5);
    // The same shape left open, its last segment running on through the first point: that
    // segment is no neighbour and the touch is recorded.
    Txyvalues open = bowTie;
    open.back() = {0, -1};
    ASSERT_TRUE(pi().intersects(0, open));
    EXPECT_EQ(pi().results.size(), 2u);
    // A segment that does not exist finds nothing.
    EXPECT_FALSE(pi().intersects(4, bowTie));
}

TEST_F(PolyIntersectTest, SwitchesDuplicatesOffAndLeavesThemOff) {
    util->allowduplicates = true;
    pi().intersects(0, 0, 1, 1, Txyvalues{{0, 1}, {1, 0}});
    EXPECT_FALSE(util->allowduplicates);
}

TEST_F(PolyIntersectTest, BreakingAndInserting) {
    // a zigzags across b twice on b's single segment.
    Txyvalues a{{1, -1}, {2, 1}, {3, -1}};
    Txyvalues b{{0, 0}, {10, 0}};
    ASSERT_TRUE(pi().intersects(a, b));
    ASSERT_EQ(pi().results.size(), 2u);

    TpolyXyValues pieces;
    pi().breakLine(a, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    expectNear(pieces[1], {{1.5, 0}, {2, 1}, {2.5, 0}});
    pi().breakLineB(b, pieces);
    ASSERT_EQ(pieces.size(), 3u);
    expectNear(pieces[1], {{1.5, 0}, {2.5, 0}});

    double x = 0, y = 0;
    pi().getCut(b, 1, x, y);
    EXPECT_NEAR(x, 2.5, 1e-12);
    EXPECT_EQ(y, 0);

    // Both crossings on b's one segment land where they are, not on the shortened segment.
    pi().insertresults(a, b);
    expectNear(a, {{1, -1}, {1.5, 0}, {2, 1}, {2.5, 0}, {3, -1}});
    expectNear(b, {{0, 0}, {1.5, 0}, {2.5, 0}, {10, 0}});
}

TEST_F(PolyIntersectTest, InsertingAtAVertexAddsNothing) {
    Txyvalues a{{5, -5}, {5, 0}, {5, 5}};
    Txyvalues b{{0, 0}, {10, 0}};
    ASSERT_TRUE(pi().intersects(a, b));
    pi().insertresults(a, b);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(b, (Txyvalues{{0, 0}, {5, 0}, {10, 0}}));
}

TEST_F(PolyIntersectTest, PolysIntersect) {
    const TpolyXyValues linesA{{{0, 0}, {10, 0}}};
    const TpolyXyValues linesB{{{5, -5}, {5, 5}}, {{7, -5}, {7, 5}}, {{20, 20}, {30, 30}}};
    TpolyXyValues xy;
    ASSERT_TRUE(pi().polysIntersect(linesA, linesB, xy));
    const TpolyXyValues want{{{0, 0}, {5, 0}},  {{5, 0}, {7, 0}},  {{7, 0}, {10, 0}},
                             {{5, -5}, {5, 0}}, {{7, -5}, {7, 0}}, {{20, 20}, {30, 30}},
                             {{7, 0}, {7, 5}},  {{5, 0}, {5, 5}}};
    expectNear(xy, want);

    TpolyXyValues untouched{{{1, 1}}};
    EXPECT_FALSE(pi().polysIntersect(linesA, TpolyXyValues{{{20, 20}, {30, 30}}}, untouched));
    EXPECT_EQ(untouched, (TpolyXyValues{{{1, 1}}}));
}

// Every line of the set is cut at each of its crossings, whichever line of the pair it is.
TEST_F(PolyIntersectTest, SpaghettiBreaksEveryLineAtEveryCrossing) {
    TrandomSource rnd(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TpolyXyValues xy;
        for (int k = 0; k < 6; ++k)
            xy.push_back(
                {{rnd.next(0, 100), rnd.next(0, 100)}, {rnd.next(0, 100), rnd.next(0, 100)}});
        // Crossings counted independently, with the toolbox's own crossing test.
        size_t crossings = 0;
        for (size_t i = 0; i < xy.size(); ++i)
            for (size_t j = i + 1; j < xy.size(); ++j)
                if (lm.linesCross(xy[i][0], xy[i][1], xy[j][0], xy[j][1]))
                    ++crossings;

        TpolyXyValues inserted = xy;
        pi().spaghetti(inserted, false);
        size_t vertices = 0;
        for (const Txyvalues& line : inserted)
            vertices += line.size();
        EXPECT_EQ(vertices, 2 * xy.size() + 2 * crossings);

        pi().spaghetti(xy, true);
        EXPECT_EQ(xy.size(), 6 + 2 * crossings);
        for (const Txyvalues& piece : xy)
            EXPECT_EQ(piece.size(), 2u);
        // No piece crosses another away from their ends.
        const auto inner = [](double u) { return 1e-9 < u && u < 1 - 1e-9; };
        for (size_t i = 0; i < xy.size(); ++i)
            for (size_t j = i + 1; j < xy.size(); ++j)
                EXPECT_FALSE(lm.linesCross(xy[i][0], xy[i][1], xy[j][0], xy[j][1]) &&
                             inner(lm.u1) && inner(lm.u2))
                    << i << " " << j;
    }
}

TEST_F(PolyIntersectTest, SelfCuts) {
    const Txyvalues bowTie{{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}};
    ASSERT_TRUE(pi().selfCuts(bowTie));
    ASSERT_EQ(pi().results.size(), 2u);
    EXPECT_DOUBLE_EQ(pi().results[0].x, 0.5);
    EXPECT_DOUBLE_EQ(pi().results[1].x, 2.5);
    EXPECT_EQ(pi().results[1].y, pi().results[1].x);
    ASSERT_EQ(pi().resultsXY.size(), 1u);
    EXPECT_DOUBLE_EQ(pi().resultsXY[0].x, 1);

    TpolyXyValues lines;
    ASSERT_TRUE(pi().selfCuts(bowTie, lines));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], (Txyvalues{{1, 1}, {2, 2}, {2, 0}, {1, 1}}));

    EXPECT_FALSE(pi().selfCuts(Txyvalues{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
    EXPECT_FALSE(pi().selfCuts(Txyvalues{{0, 0}, {1, 0}, {0, 0}}));
}

// A line that runs back and forth across a square k times (k odd, so that it ends on the right)
// and then down and up across it k times, from the right: k * k crossings, k of them on each
// long segment, and none on the short turns.
Txyvalues weave(size_t k) {
    Txyvalues line;
    const auto side = static_cast<double>(k + 1);
    for (size_t i = 1; i <= k; ++i) {
        const auto at = static_cast<double>(i);
        line.push_back({i % 2 ? 0 : side, at});
        line.push_back({i % 2 ? side : 0, at});
    }
    for (size_t i = k; i >= 1; --i) {
        const auto at = static_cast<double>(i) + 0.5;
        const bool down = (k - i) % 2 == 0;
        line.push_back({at, down ? side - 0.5 : 0.5});
        line.push_back({at, down ? 0.5 : side - 0.5});
    }
    return line;
}

// Breaking a line at hundreds of thousands of its own crossings grows with the crossings, not
// with their square.
TEST_F(PolyIntersectTest, SelfCutsGrowNearLinearlyInTheCrossings) {
    TpolyXyValues lines;
    ASSERT_TRUE(pi().selfCuts(weave(5), lines));
    // Each crossing is listed on both segments that meet there.
    EXPECT_EQ(lines.size(), 2u * 25 + 1);
    testing_growth::expectNLogNGrowth(
        [this](size_t crossings) {
            const auto k = static_cast<size_t>(std::sqrt(static_cast<double>(crossings))) | 1;
            const Txyvalues line = weave(k);
            return std::function<void()>([this, line] {
                TpolyXyValues pieces;
                ASSERT_TRUE(pi().selfCuts(line, pieces));
            });
        },
        4000);
}

// A random walk of unit steps, which crosses itself and another walk many times.
Txyvalues randomWalk(TrandomSource& rnd, size_t n) {
    Txyvalues walk{{0, 0}};
    for (size_t k = 1; k < n; ++k) {
        const double angle = rnd.next(0, 2 * std::numbers::pi);
        walk.push_back({walk.back().x + std::cos(angle), walk.back().y + std::sin(angle)});
    }
    return walk;
}

// The spatial index of the line forms gives the same results in the same order as trying every
// segment.
TEST_F(PolyIntersectTest, IndexedSearchMatchesThePlainWalk) {
    TrandomSource rnd(99);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const Txyvalues a = randomWalk(rnd, 400);
        Txyvalues b = randomWalk(rnd, 300);
        // Some segments of b shared exactly with a, in either direction, and a vertex of b on a.
        b.insert(b.end(), a.begin() + 50, a.begin() + 53);
        b.push_back(a[120]);
        b.push_back(a[119]);
        b.push_back({(a[200].x + a[201].x) / 2, (a[200].y + a[201].y) / 2});
        const TpolyXyValues poly{b, randomWalk(rnd, 200)};

        for (bool exclude : {false, true}) {
            pi().excludeends = exclude;
            pi().useIndex = false;
            ASSERT_TRUE(pi().intersects(a, b));
            const Txyzvalues plainResults = pi().results;
            const Txyvalues plainXY = pi().resultsXY;
            const Tdlist plainCutB = pi().cutB;
            const size_t plainOverlaps = pi().overlaps.size();
            EXPECT_GT(plainResults.size(), 20u);
            EXPECT_GT(plainOverlaps, 0u);
            pi().useIndex = true;
            ASSERT_TRUE(pi().intersects(a, b));
            EXPECT_EQ(pi().results, plainResults);
            EXPECT_EQ(pi().resultsXY, plainXY);
            EXPECT_EQ(pi().cutB, plainCutB);
            EXPECT_EQ(pi().overlaps.size(), plainOverlaps);

            pi().useIndex = false;
            pi().intersects(a, poly);
            const Txyzvalues plainPoly = pi().results;
            const Tdlist plainCut = pi().cutB;
            pi().useIndex = true;
            pi().intersects(a, poly);
            EXPECT_EQ(pi().results, plainPoly);
            EXPECT_EQ(pi().cutB, plainCut);
        }
        pi().excludeends = false;

        pi().useIndex = false;
        ASSERT_TRUE(pi().selfCuts(a));
        const Txyzvalues plainSelf = pi().results;
        const Txyvalues plainSelfXY = pi().resultsXY;
        pi().useIndex = true;
        ASSERT_TRUE(pi().selfCuts(a));
        EXPECT_EQ(pi().results, plainSelf);
        EXPECT_EQ(pi().resultsXY, plainSelfXY);
    }
}

} // namespace
} // namespace qv::TpolyIntersect_test
