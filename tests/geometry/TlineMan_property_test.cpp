// Properties that hold for every simple polygon, checked on random star-shaped rings from a fixed
// seed.

#include "LineManTestSupport.h"

#include <cmath>

namespace qv::TlineMan_property_test {
namespace {

using testing_lm::LineManTest;
using testing_lm::starRing;
using testing_lm::TrandomSource;

constexpr int polygonCount = 200;

TEST_F(LineManTest, SeedPointLiesInsideEveryPolygon) {
    TrandomSource rnd(20240611);
    for (int k = 0; k < polygonCount; ++k) {
        SCOPED_TRACE(k);
        // With at least 8 vertices no edge of the outer ring comes nearer than 29 to the centre,
        // so a hole of radius up to 20 lies inside it.
        const int n = 8 + static_cast<int>(rnd.next(0, 60));
        const double cx = rnd.next(-1000, 1000);
        const double cy = rnd.next(-1000, 1000);
        TpolyXyValues poly{starRing(rnd, cx, cy, 40, 100, n, true)};
        if (k % 2 == 1) // half of them with a hole around the centre, where the seed line runs
            poly.push_back(starRing(rnd, cx, cy, 5, 20, 3 + k % 9, false));
        for (const bool irregular : {false, true}) {
            double x = 0, y = 0;
            ASSERT_TRUE(lm.seedPoint(x, y, poly, irregular));
            EXPECT_TRUE(lm.inPolygon(x, y, poly)) << "seed (" << x << "," << y << ")";
        }
    }
}

TEST_F(LineManTest, ReversingARingFlipsItsArea) {
    TrandomSource rnd(7);
    for (int k = 0; k < polygonCount; ++k) {
        SCOPED_TRACE(k);
        const Txyvalues ring =
            starRing(rnd, rnd.next(-1e5, 1e5), rnd.next(-1e5, 1e5), 1, 500, 3 + k % 40, k % 2 == 0);
        const Txyvalues reversed(ring.rbegin(), ring.rend());
        const double a = lm.area(ring);
        EXPECT_EQ(lm.clockwise(), k % 2 == 0);
        EXPECT_EQ(a > 0, k % 2 == 0);
        const double b = lm.area(reversed);
        EXPECT_EQ(lm.clockwise(), k % 2 != 0);
        EXPECT_NEAR(b, -a, std::fabs(a) * 1e-9);
        double x = 0, y = 0, xr = 0, yr = 0;
        EXPECT_NEAR(lm.Centroid(ring, x, y), lm.Centroid(reversed, xr, yr), std::fabs(a) * 1e-9);
        EXPECT_NEAR(x, xr, 1e-6);
        EXPECT_NEAR(y, yr, 1e-6);
    }
}

// A position anywhere on the line: a vertex and a fraction, sometimes exactly a vertex.
double randomPosition(TrandomSource& rnd, size_t n) {
    const double u = rnd.next(0, static_cast<double>(n - 1));
    return rnd.next() < 0.2 ? std::trunc(u) : u;
}

TEST_F(LineManTest, ExtractAndTruncateAgreeWithLineLength) {
    TrandomSource rnd(99);
    for (int k = 0; k < polygonCount; ++k) {
        SCOPED_TRACE(k);
        const Txyvalues line = starRing(rnd, 0, 0, 10, 1000, 3 + k % 30, false);
        const size_t n = line.size();
        const double total = lm.linelength(line);
        const double p1 = randomPosition(rnd, n);
        const double p2 = randomPosition(rnd, n);
        const double between = lm.linelength(line, p1, p2);
        const double tolerance = total * 1e-12;

        Txyvalues part;
        if (p1 != p2) {
            ASSERT_TRUE(lm.extract(part, line, p1, p2));
            EXPECT_NEAR(lm.linelength(part), between, tolerance);
        }
        // Truncating keeps the length up to the position; truncating between two positions keeps
        // the length between them.
        Txyvalues cut = line;
        lm.truncate(cut, p1);
        EXPECT_NEAR(lm.linelength(cut), lm.linelength(line, p1), tolerance);
        cut = line;
        const double w1 = std::trunc(p1);
        const double w2 = std::trunc(p2);
        lm.truncate(cut, static_cast<int32_t>(w1), p1 - w1, static_cast<int32_t>(w2), p2 - w2);
        EXPECT_NEAR(lm.linelength(cut), between, tolerance);
        // The pieces of a multiple cut add up to the whole.
        TpolyXyValues pieces;
        lm.splitchain(line, pieces, Tdlist{p1, p2});
        EXPECT_NEAR(lm.linelength(pieces), total, tolerance);
        // The point at a percentage lies that far along the line.
        double u = 0;
        const double percent = rnd.next(0, 100);
        lm.LinePercentPoint(u, line, percent);
        EXPECT_NEAR(lm.linelength(line, u), total * percent / 100, tolerance);
    }
}

} // namespace
} // namespace qv::TlineMan_property_test
