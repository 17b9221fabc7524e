// Squaring polygon corners: the dominant direction, straight runs, axis-parallel outlines, the
// rings left alone, and random near-rectangles that must come out with exact right angles.

#include "TopologyFixture.h"

#include "topology/TpolySquare.h"

#include <cmath>
#include <numbers>
#include <random>

namespace qv::TpolySquare_test {
namespace {

using test::TopologyFixture;

constexpr double pi = std::numbers::pi;

// A ring from corner (x, y) walking the given lengths at bearing a, then a + pi/2, and so on
// (clockwise), closed.
Txyvalues walk(double x, double y, double a, const std::vector<double>& lengths) {
    Txyvalues r{{x, y}};
    double b = a;
    for (double len : lengths) {
        x += len * std::sin(b);
        y += len * std::cos(b);
        r.push_back({x, y});
        b += pi / 2;
    }
    r.back() = r.front();
    return r;
}

// The largest departure from a right angle over the ring's corners, in radians.
double worstCorner(const Txyvalues& r) {
    double worst = 0;
    const size_t n = r.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        const xyrec& p = r[(i + n - 1) % n];
        const xyrec& q = r[i];
        const xyrec& s = r[(i + 1) % n];
        const double a = std::atan2(q.x - p.x, q.y - p.y);
        const double b = std::atan2(s.x - q.x, s.y - q.y);
        double turn = std::remainder(b - a, 2 * pi);
        worst = std::max(worst, std::fabs(std::fabs(turn) - pi / 2));
    }
    return worst;
}

class PolySquareTest : public TopologyFixture {
protected:
    TpolySquare sq;
};

TEST_F(PolySquareTest, EdgeCasesOfOneDrawing) {
    const double deg = pi / 180;
    struct Row {
        const char* name;
        Txyvalues ring;
        size_t vertices; // after squaring
        bool unchanged;  // every remaining vertex stays where it was
    };
    Txyvalues skew{{0, 0}};
    // Edges at about 30 and 120 degrees.
    for (const auto& [len, b] :
         {std::pair{40.0, 31 * deg}, {20.0, 118 * deg}, {40.0, 212 * deg}, {20.0, 300 * deg}})
        skew.push_back({skew.back().x + len * std::sin(b), skew.back().y + len * std::cos(b)});
    skew.back() = skew.front();
    // Nearly axis-parallel, its third side heading due south with a vertex in the middle whose
    // two halves bear just under +pi and just over -pi.
    Txyvalues south = walk(0, 0, 0.001, {20, 10, 20, 10});
    south.insert(south.begin() + 3,
                 {(south[2].x + south[3].x) / 2 + 0.015, (south[2].y + south[3].y) / 2});
    const Row rows[] = {
        {.name = "near 30 and 120 degrees", .ring = skew, .vertices = 5, .unchanged = false},
        {.name = "extra vertex on a side",
         .ring = {{0, 0}, {0, 5}, {0, 10}, {20, 10}, {20, 0}, {0, 0}},
         .vertices = 5,
         .unchanged = true},
        {.name = "a straight run across due south (bearings wrap at +-pi)",
         .ring = south,
         .vertices = 5,
         .unchanged = false},
        {.name = "axis-parallel, slightly off square",
         .ring = {{0, 0}, {0.001, 10}, {20, 10}, {20, 0}, {0, 0}},
         .vertices = 5,
         .unchanged = true},
        {.name = "a run that would leave a ring of three",
         .ring = {{0, 0}, {0, 10}, {0.5, 20}, {0, 0}},
         .vertices = 4,
         .unchanged = true},
        {.name = "no length",
         .ring = {{3, 3}, {3, 3}, {3, 3}, {3, 3}},
         .vertices = 4,
         .unchanged = true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TgobArray g;
        g.add(obPolygon, TpolyXyValues{r.ring})->updateBounds();
        sq.load(g);
        const Txyvalues& out = g.getItem(0)->xy[0];
        ASSERT_EQ(out.size(), r.vertices);
        EXPECT_EQ(out.front().x, out.back().x);
        EXPECT_EQ(out.front().y, out.back().y);
        if (r.unchanged) {
            for (const xyrec& v : out) {
                bool found = false;
                for (const xyrec& w : r.ring)
                    found = found || (v.x == w.x && v.y == w.y);
                EXPECT_TRUE(found) << v.x << " " << v.y;
            }
        } else {
            EXPECT_LT(worstCorner(out), 1e-9);
            const double a = std::atan2(out[1].x - out[0].x, out[1].y - out[0].y) / deg;
            if (r.ring != south) {
                EXPECT_GT(a, 28);
                EXPECT_LT(a, 33);
            }
        }
    }
}

TEST_F(PolySquareTest, OtherObjectsAreLeftAlone) {
    TgobArray g;
    const TpolyXyValues line{{{0, 0}, {1, 7}, {9, 8}}};
    g.add(obLine, line)->updateBounds();
    g.addPoint(4, 4)->updateBounds();
    g.add(obText, TpolyXyValues{{{5, 5}, {6, 9}}})->updateBounds();
    sq.load(g);
    EXPECT_EQ(g.getItem(0)->xy, line);
    EXPECT_EQ(g.getItem(1)->xy, (TpolyXyValues{{{4, 4}}}));
    EXPECT_EQ(g.getItem(2)->xy, (TpolyXyValues{{{5, 5}, {6, 9}}}));
}

// Near rectangles at every angle, and at angles just off the axes (but beyond the band where
// squaring leaves a polygon alone), on the national grid: each comes out right-angled.
TEST_F(PolySquareTest, RandomNearRectanglesComeOutRightAngled) {
    std::mt19937 rng(1217);
    std::uniform_real_distribution<double> angle(0.05, pi / 2 - 0.05), off(2e-4, 0.05),
        size(5, 500), wobble(-0.02, 0.02), at(-1e5, 1e5), east(0, 7e5), north(0, 1.2e6);
    std::uniform_int_distribution<int> extra(0, 3), axis(0, 3), side(0, 1);
    for (int k = 0; k < 500; ++k) {
        const bool nearAxis = k >= 200;
        const double a =
            nearAxis ? axis(rng) * pi / 2 + (side(rng) ? off(rng) : -off(rng)) : angle(rng);
        const double w = size(rng), h = size(rng);
        Txyvalues ring = nearAxis ? walk(east(rng), north(rng), a, {w, h, w, h})
                                  : walk(at(rng), at(rng), a, {w, h, w, h});
        const double shortest = std::min(w, h);
        // Jitter every corner by up to a couple of degrees' worth and put vertices on sides.
        Txyvalues noisy;
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            noisy.push_back(
                {ring[i].x + wobble(rng) * shortest, ring[i].y + wobble(rng) * shortest});
            const int m = extra(rng);
            for (int e = 1; e <= m; ++e) {
                const double t = static_cast<double>(e) / (m + 1);
                noisy.push_back({ring[i].x + t * (ring[i + 1].x - ring[i].x),
                                 ring[i].y + t * (ring[i + 1].y - ring[i].y)});
            }
        }
        noisy.push_back(noisy.front());
        TgobArray g;
        g.add(obPolygon, TpolyXyValues{noisy})->updateBounds();
        sq.load(g);
        const Txyvalues& out = g.getItem(0)->xy[0];
        SCOPED_TRACE(k);
        ASSERT_EQ(out.size(), 5u);
        EXPECT_EQ(out.front().x, out.back().x);
        EXPECT_EQ(out.front().y, out.back().y);
        EXPECT_LT(worstCorner(out), 1e-9);
    }
}

} // namespace
} // namespace qv::TpolySquare_test
