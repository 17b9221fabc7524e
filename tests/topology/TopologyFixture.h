#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/Folders.h"
#include "support/SquareRing.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace qv::test {

// A services object on a temporary home and the geometry engine's shared objects, made fresh
// for every test so that a tolerance one test leaves set cannot reach the next.
class TopologyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
        // The services object makes `trig` itself where the geometry hooks are registered.
        ownTrig = !trig;
        if (ownTrig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
    }
    void TearDown() override {
        r_Geom::finalization();
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        r_base::finalization();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
    bool ownTrig = false;
};

// A clockwise star-shaped polygon about a random centre, on a millimetre grid, so that random
// pairs overlap in every way.
inline TpolyXyValues randomStar(std::mt19937& rng) {
    std::uniform_real_distribution<double> centre(0, 20), radius(2, 8), jitter(0.4, 1);
    std::uniform_int_distribution<int> points(3, 9);
    const double cx = centre(rng), cy = centre(rng), r = radius(rng);
    const int n = points(rng);
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double t = -2 * std::numbers::pi * i / n;
        const double d = r * jitter(rng);
        ring.push_back({std::round((cx + d * std::cos(t)) * 1000) / 1000,
                        std::round((cy + d * std::sin(t)) * 1000) / 1000});
    }
    ring.push_back(ring.front());
    return {ring};
}

// The area of a polygon with its holes: outer rings run clockwise (positive), holes the other
// way, so a wrongly turned ring shows as a wrong area. Measured from each ring's first vertex,
// so that coordinates far from the origin lose nothing.
inline double netArea(const TpolyXyValues& rings) {
    double a = 0;
    for (const Txyvalues& r : rings)
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            const double x0 = r[i].x - r[0].x, y0 = r[i].y - r[0].y;
            const double x1 = r[i + 1].x - r[0].x, y1 = r[i + 1].y - r[0].y;
            a += x1 * y0 - x0 * y1;
        }
    return a / 2;
}

inline Txyvalues reversed(Txyvalues xy) {
    std::reverse(xy.begin(), xy.end());
    return xy;
}

} // namespace qv::test
