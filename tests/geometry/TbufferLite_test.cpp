// Buffers: offsets of lines and rings, the rounded corners and the cuts at inner corners, the
// circles and the round-ended caps, and the side a positive distance lies on.

#include "geometry/TbufferLite.h"

#include "LineManTestSupport.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace qv::TbufferLite_test {
namespace {

constexpr double pi = std::numbers::pi;

class BufferTest : public testing_lm::LineManTest {
protected:
    TbufferLite buf{lm};

    // The points of a line counted once where neighbours lie within 1e-9 of each other.
    static size_t distinctPoints(const Txyvalues& xy) {
        size_t n = 0;
        for (size_t i = 0; i < xy.size(); ++i)
            if (i == 0 || std::hypot(xy[i].x - xy[i - 1].x, xy[i].y - xy[i - 1].y) > 1e-9)
                ++n;
        return n;
    }
    // The largest distance of a vertex of the lines from where it should lie: at d from xy.
    double worstOffset(const TpolyXyValues& lines, const Txyvalues& xy, double d) {
        double worst = 0;
        for (const Txyvalues& line : lines)
            for (const xyrec& p : line)
                worst = std::max(worst, std::fabs(lm.DistanceTo(p.x, p.y, xy) - d));
        return worst;
    }
};

const Txyvalues squareAnticlockwise{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};

TEST_F(BufferTest, StraightLineIsMovedToItsRight) {
    buf.execute(Txyvalues{{0, 0}, {10, 0}}, 5, false);
    ASSERT_EQ(buf.results.size(), 1u);
    ASSERT_EQ(buf.results[0].size(), 2u);
    EXPECT_NEAR(buf.results[0][0].x, 0, 1e-12);
    EXPECT_NEAR(buf.results[0][0].y, -5, 1e-12);
    EXPECT_NEAR(buf.results[0][1].x, 10, 1e-12);
    EXPECT_NEAR(buf.results[0][1].y, -5, 1e-12);

    buf.ExecuteLeftLine(Txyvalues{{0, 0}, {10, 0}}, 5);
    ASSERT_EQ(buf.results.size(), 1u);
    ASSERT_EQ(buf.results[0].size(), 2u);
    EXPECT_NEAR(buf.results[0][0].x, 10, 1e-12);
    EXPECT_NEAR(buf.results[0][0].y, 5, 1e-12);
}

// The square ring runs anticlockwise, so its right side is outside. The outline has four sides
// and four quarter circles of radius 10 in six steps of 15 degrees: its area is the square's,
// four 100 x 10 strips, and 24 triangles of the arcs' chords.
TEST_F(BufferTest, SquareOutwardHasQuarterArcsOfSixSteps) {
    buf.executeClosed(squareAnticlockwise, 10);
    ASSERT_EQ(buf.results.size(), 1u);
    const Txyvalues& ring = buf.results[0];
    EXPECT_TRUE(lm.closed(ring));
    EXPECT_LT(worstOffset(buf.results, squareAnticlockwise, 10), 1e-9);
    const double want = 100 * 100 + 4 * 100 * 10 + 24 * 0.5 * 10 * 10 * std::sin(pi / 12);
    EXPECT_NEAR(std::fabs(lm.area(ring)), want, 1e-9);
    EXPECT_LT(lm.area(ring), 0) << "the outline runs the way the ring runs";
    // Five points inside each arc, 4 x 7 in all, and the closing point.
    int inCorners = 0;
    for (const xyrec& p : ring)
        if ((p.x < -1e-9 || p.x > 100 + 1e-9) && (p.y < -1e-9 || p.y > 100 + 1e-9))
            ++inCorners;
    EXPECT_EQ(inCorners, 20);
    EXPECT_EQ(distinctPoints(ring), 29u);
}

// Inward, each inner corner makes a small triangle of the two offsets and the connector between
// them; the triangles and the chain's two ends are cut off and the four sides joined.
TEST_F(BufferTest, SquareInwardIsTheInnerSquare) {
    buf.executeClosed(squareAnticlockwise, -10);
    ASSERT_EQ(buf.results.size(), 1u);
    const Txyvalues& ring = buf.results[0];
    EXPECT_TRUE(lm.closed(ring));
    EXPECT_NEAR(std::fabs(lm.area(ring)), 80 * 80, 1e-9);
    for (const xyrec& p : ring) {
        EXPECT_NEAR(std::clamp(p.x, 10.0, 90.0), p.x, 1e-9);
        EXPECT_NEAR(std::clamp(p.y, 10.0, 90.0), p.y, 1e-9);
        EXPECT_TRUE(std::fabs(p.x - 10) < 1e-9 || std::fabs(p.x - 90) < 1e-9 ||
                    std::fabs(p.y - 10) < 1e-9 || std::fabs(p.y - 90) < 1e-9);
    }
    // The same ring clockwise: +10 goes inward.
    buf.executeClosed(Txyvalues(squareAnticlockwise.rbegin(), squareAnticlockwise.rend()), 10);
    ASSERT_EQ(buf.results.size(), 1u);
    EXPECT_NEAR(std::fabs(lm.area(buf.results[0])), 80 * 80, 1e-9);
}

TEST_F(BufferTest, ArcStepsAreAboutFifteenDegreesAndAtLeastTwo) {
    struct Row {
        const char* name;
        double turnDegrees; // to the left, away from the right-hand offset
        size_t arcSteps;
    } rows[] = {
        {"20 degrees: round(20 / 15) = 1 raised to 2", 20, 2},
        {"5 degrees", 5, 2},
        {"37 degrees", 37, 2},
        {"38 degrees", 38, 3},
        {"90 degrees", 90, 6},
        {"150 degrees", 150, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double t = r.turnDegrees * pi / 180;
        const Txyvalues line{{0, 0}, {10, 0}, {10 + 10 * std::cos(t), 10 * std::sin(t)}};
        buf.execute(line, 1, false);
        ASSERT_EQ(buf.results.size(), 1u);
        // Two points of the first offset, the arc's inner points, two of the second offset.
        EXPECT_EQ(distinctPoints(buf.results[0]), 2 + (r.arcSteps - 1) + 2);
        EXPECT_LT(worstOffset(buf.results, line, 1), 1e-9);
    }
}

// Without the distance filter the pieces cut at an inner corner are kept, except a closed piece
// smaller than v * v / 100. At a turn of t the triangle's area is v^2 tan^2(t / 2) sin(t) / 2:
// 0.0053 for 20 degrees, 0.043 for 40, against 0.01.
TEST_F(BufferTest, SmallClosedPiecesAreDropped) {
    buf.purge = false;
    struct Row {
        const char* name;
        double turnDegrees; // to the right, towards the right-hand offset
        size_t pieces;
    } rows[] = {
        {"10 degrees: the triangle is dropped", 10, 2},
        {"20 degrees: the triangle is dropped", 20, 2},
        {"40 degrees: the triangle stays", 40, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const double t = r.turnDegrees * pi / 180;
        buf.execute(Txyvalues{{0, 0}, {10, 0}, {10 + 10 * std::cos(t), -10 * std::sin(t)}}, 1,
                    false);
        EXPECT_EQ(buf.results.size(), r.pieces);
    }
}

TEST_F(BufferTest, CirclesAndCaps) {
    buf.ExecuteRoundEnded(Txyvalues{{3, 4}}, 2);
    ASSERT_EQ(buf.results.size(), 1u);
    ASSERT_EQ(buf.results[0].size(), 41u);
    EXPECT_EQ(buf.results[0][0], (xyrec{3, 6}));
    for (size_t k = 0; k < 41; ++k)
        EXPECT_NEAR(std::hypot(buf.results[0][k].x - 3, buf.results[0][k].y - 4), 2, 1e-12);
    EXPECT_NEAR(buf.results[0][10].x, 5, 1e-12); // a quarter turn clockwise

    buf.execute(TpolyXyValues{{{-1, 7}}}, 3);
    ASSERT_EQ(buf.results.size(), 1u);
    ASSERT_EQ(buf.results[0].size(), 101u);
    EXPECT_EQ(buf.results[0][0], (xyrec{-1, 10}));
    for (const xyrec& p : buf.results[0])
        EXPECT_NEAR(std::hypot(p.x + 1, p.y - 7), 3, 1e-12);

    buf.execute(5, 5, 1);
    ASSERT_EQ(buf.results.size(), 1u);
    EXPECT_EQ(buf.results[0].size(), 101u);
}

// Right offset, a half circle of 21 points round the end, left offset, and a half circle round
// the start, joined into one ring. Each half circle is 20 triangles of 9 degrees.
TEST_F(BufferTest, RoundEndedLineIsOneRingWithTwoCaps) {
    const Txyvalues line{{0, 0}, {10, 0}};
    buf.ExecuteRoundEnded(line, 2);
    ASSERT_EQ(buf.results.size(), 1u);
    const Txyvalues& ring = buf.results[0];
    EXPECT_TRUE(lm.closed(ring));
    EXPECT_EQ(distinctPoints(ring), 2 * 21 + 1u);
    EXPECT_NEAR(std::fabs(lm.area(ring)), 10 * 4 + 40 * 0.5 * 4 * std::sin(pi / 20), 1e-9);
    EXPECT_LT(worstOffset(buf.results, line, 2), 1e-9);
    // The caps reach 2 beyond each end.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    lm.bounds(x1, y1, x2, y2, ring);
    EXPECT_NEAR(x1, -2, 1e-12);
    EXPECT_NEAR(x2, 12, 1e-12);
}

// A square path that ends 1 above where it starts: the buffer is a ring with a hole, the inner
// square of side 90, and the caps, which overlap each other and the bottom leg's buffer, only
// show where they lie on the outline.
TEST_F(BufferTest, RoundEndedLineThatComesBackHasAHole) {
    const Txyvalues line{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 1}};
    buf.ExecuteRoundEnded(line, 5);
    ASSERT_EQ(buf.results.size(), 2u);
    std::vector<double> areas;
    for (const Txyvalues& ring : buf.results) {
        EXPECT_TRUE(ring.front() == ring.back());
        areas.push_back(std::fabs(lm.area(ring)));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 90 * 90, 1e-9);
    EXPECT_GT(areas[1], 110 * 110 - 4 * 25);
    EXPECT_LT(worstOffset(buf.results, line, 5), 1e-9);
}

TEST_F(BufferTest, RoundEndedClosedLineGivesTwoRings) {
    buf.ExecuteRoundEnded(squareAnticlockwise, 10);
    ASSERT_EQ(buf.results.size(), 2u);
    std::vector<double> areas;
    for (const Txyvalues& ring : buf.results) {
        EXPECT_TRUE(lm.closed(ring));
        areas.push_back(std::fabs(lm.area(ring)));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 80 * 80, 1e-9);
    EXPECT_NEAR(areas[1], 100 * 100 + 4 * 100 * 10 + 24 * 0.5 * 10 * 10 * std::sin(pi / 12), 1e-9);
    // Taken as open, the same points get caps at the corner where they start and end.
    buf.ExecuteRoundEnded(squareAnticlockwise, 10, false);
    ASSERT_FALSE(buf.results.empty());
}

// Each line of a set starts a piece of its own, the last line too, even when it has a single
// segment: the offsets of separate lines are never joined by the chain.
TEST_F(BufferTest, SetOfLinesGivesOnePiecePerLine) {
    buf.execute(TpolyXyValues{{{0, 0}, {10, 0}}, {{0, 20}, {10, 20}}}, 1);
    ASSERT_EQ(buf.results.size(), 2u);
    EXPECT_NEAR(buf.results[0].front().y, -1, 1e-12);
    EXPECT_NEAR(buf.results[0].back().y, -1, 1e-12);
    EXPECT_NEAR(buf.results[1].front().y, 19, 1e-12);
    EXPECT_NEAR(buf.results[1].back().y, 19, 1e-12);
    EXPECT_EQ(buf.results[1].size(), 2u);
}

TEST_F(BufferTest, SmallRingsLeaveResultsAlone) {
    buf.results = {{{1, 2}}};
    buf.executeClosed(Txyvalues{{0, 0}, {1, 0}, {0, 0}}, 1);
    EXPECT_EQ(buf.results, (TpolyXyValues{{{1, 2}}}));
}

TEST_F(BufferTest, TorusHasBothSidesInnerFirst) {
    buf.executeTorus(squareAnticlockwise, 10);
    ASSERT_EQ(buf.results.size(), 5u);
    for (size_t k = 0; k < 4; ++k)
        for (const xyrec& p : buf.results[k])
            EXPECT_TRUE(p.x >= 10 - 1e-9 && p.x <= 90 + 1e-9 && p.y >= 10 - 1e-9 &&
                        p.y <= 90 + 1e-9);
    EXPECT_NEAR(std::fabs(lm.area(buf.results[4])),
                100 * 100 + 4 * 100 * 10 + 24 * 0.5 * 10 * 10 * std::sin(pi / 12), 1e-9);
}

// The line turns left by t at (10, 0). The right-hand area is two strips of width 2 and the
// corner's arc in two steps; on the left the strips overlap in a kite of area 4 tan(t / 2).
TEST_F(BufferTest, OneSidedAreas) {
    const Txyvalues line{{0, 0}, {10, 0}, {20, 5}};
    const double strips = 2 * (10 + std::sqrt(125.0));
    const double t = std::atan2(5.0, 10.0);
    buf.ExecuteRightArea(line, 2);
    ASSERT_EQ(buf.results.size(), 1u);
    EXPECT_TRUE(lm.closed(buf.results[0]));
    EXPECT_NEAR(std::fabs(lm.area(buf.results[0])), strips + 2 * 2 * std::sin(t / 2), 1e-9);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    lm.bounds(x1, y1, x2, y2, buf.results[0]);
    EXPECT_NEAR(y1, -2, 1e-12);

    buf.ExecuteLeftArea(line, 2);
    ASSERT_EQ(buf.results.size(), 1u);
    EXPECT_TRUE(lm.closed(buf.results[0]));
    EXPECT_NEAR(std::fabs(lm.area(buf.results[0])), strips - 4 * std::tan(t / 2), 1e-9);
    lm.bounds(x1, y1, x2, y2, buf.results[0]);
    EXPECT_NEAR(y1, 0, 1e-12);
}

TEST_F(BufferTest, ScreenPointsAreRoundedHalfToEven) {
    buf.execute(Tpoints{{0, 0}, {10, 0}}, 2.5, false);
    ASSERT_EQ(buf.resultsi.size(), 1u);
    EXPECT_EQ(buf.resultsi[0], (Tpoints{{0, -2}, {10, -2}}));
}

} // namespace
} // namespace qv::TbufferLite_test
