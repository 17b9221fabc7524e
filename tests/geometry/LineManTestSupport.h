#pragma once

// What the polyline toolbox tests share: a fixture that owns the globals the toolbox reads, and
// random simple polygons from a fixed seed.

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <random>

namespace qv {

// Prints points in failure messages.
inline void PrintTo(const xyrec& p, std::ostream* out) {
    *out << "(" << p.x << "," << p.y << ")";
}

namespace testing_lm {

// Each test gets fresh globals: the tolerance and the duplicate rule start from their defaults.
class LineManTest : public ::testing::Test {
protected:
    void SetUp() override {
        trig = new Ttrig();
        util = new Tutil();
    }
    void TearDown() override {
        delete util;
        util = nullptr;
        delete trig;
        trig = nullptr;
    }
    TlineMan lm;
};

// Uniform doubles from a 64-bit Mersenne twister, the same on every platform (the standard
// distributions are not).
class TrandomSource {
public:
    explicit TrandomSource(uint64_t seed) : gen_(seed) {}
    double next() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }
    double next(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::mt19937_64 gen_;
};

// A closed star-shaped ring around (cx, cy): n vertices at increasing angles, each at a radius
// between rmin and rmax, so the ring never crosses itself. Clockwise (with y up) when asked.
inline Txyvalues starRing(TrandomSource& rnd, double cx, double cy, double rmin, double rmax, int n,
                          bool clockwise) {
    Txyvalues ring;
    const double step = 2 * std::numbers::pi / n;
    for (int k = 0; k < n; ++k) {
        const double angle = step * (k + rnd.next(0.05, 0.95));
        const double r = rnd.next(rmin, rmax);
        ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    // Increasing angles run anticlockwise.
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    ring.push_back(ring.front());
    return ring;
}

} // namespace testing_lm
} // namespace qv
