// Crossing points of the segment calculator and the polyline intersector against GEOS, through
// its C API, on random segment pairs and random walks from a fixed seed.
//
// Away from the tolerances (a crossing within 1e-4 of either segment's end is moved onto that
// end, an end within 1e-4 of the other segment's line counts as on it) the points agree within
// 1e-9. Near a vertex the snapped points may lie up to 1e-4 of a step from GEOS's.

#include "LineManTestSupport.h"

#include "geometry/TlinesIntersect.h"
#include "geometry/TpolyIntersect.h"

#include <geos_c.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace qv::TpolyIntersect_geos_test {
namespace {

using testing_lm::TrandomSource;

class IntersectGeosTest : public testing_lm::LineManTest {
protected:
    struct deleter {
        GEOSContextHandle_t h;
        void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(h, g); }
    };
    using geometry = std::unique_ptr<GEOSGeometry, deleter>;

    void SetUp() override {
        LineManTest::SetUp();
        h = GEOS_init_r();
        GEOSContext_setErrorMessageHandler_r(h, onError, nullptr);
    }
    void TearDown() override {
        GEOS_finish_r(h);
        LineManTest::TearDown();
    }
    static void onError(const char* message, void*) { ADD_FAILURE() << "GEOS: " << message; }

    geometry lineString(const Txyvalues& xy) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size()), 2);
        for (size_t k = 0; k < xy.size(); ++k)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(k), xy[k].x, xy[k].y);
        return geometry(GEOSGeom_createLineString_r(h, seq), deleter{h});
    }

    // The points of GEOSIntersection of two lines; false when GEOS also returned something that
    // is no point.
    bool crossings(const Txyvalues& a, const Txyvalues& b, Txyvalues& points) const {
        points.clear();
        const geometry ga = lineString(a);
        const geometry gb = lineString(b);
        const geometry cut(GEOSIntersection_r(h, ga.get(), gb.get()), deleter{h});
        if (!cut)
            return false;
        bool onlyPoints = true;
        const int n = GEOSGetNumGeometries_r(h, cut.get());
        for (int k = 0; k < n; ++k) {
            const GEOSGeometry* part = GEOSGetGeometryN_r(h, cut.get(), k);
            if (GEOSGeomTypeId_r(h, part) != GEOS_POINT) {
                onlyPoints = onlyPoints && GEOSisEmpty_r(h, part) == 1;
                continue;
            }
            if (GEOSisEmpty_r(h, part) == 1)
                continue;
            double x = 0, y = 0;
            GEOSGeomGetX_r(h, part, &x);
            GEOSGeomGetY_r(h, part, &y);
            points.push_back({x, y});
        }
        return onlyPoints;
    }

    GEOSContextHandle_t h = nullptr;
    TrandomSource rnd{271828};
};

double nearest(const xyrec& p, const Txyvalues& points) {
    double best = INFINITY;
    for (const xyrec& q : points)
        best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
    return best;
}

TEST_F(IntersectGeosTest, RandomSegmentPairs) {
    TlinesIntersect li(lm);
    int compared = 0;
    int borderline = 0;
    for (int k = 0; k < 20000; ++k) {
        const xyrec a1{rnd.next(0, 1000), rnd.next(0, 1000)};
        const xyrec a2{a1.x + rnd.next(-100, 100), a1.y + rnd.next(-100, 100)};
        const xyrec b1{rnd.next(0, 1000), rnd.next(0, 1000)};
        const xyrec b2 = k % 2 == 0 ? xyrec{b1.x + rnd.next(-100, 100), b1.y + rnd.next(-100, 100)}
                                    // Every other pair is made to meet A near its middle.
                                    : xyrec{a1.x + a2.x - b1.x + rnd.next(-1, 1),
                                            a1.y + a2.y - b1.y + rnd.next(-1, 1)};
        li.setx1(a1.x);
        li.sety1(a1.y);
        li.setx2(a2.x);
        li.sety2(a2.y);
        li.setx3(b1.x);
        li.sety3(b1.y);
        li.setx4(b2.x);
        li.sety4(b2.y);
        const bool ours = li.intersects();
        Txyvalues theirs;
        ASSERT_TRUE(crossings({a1, a2}, {b1, b2}, theirs));
        ASSERT_LE(theirs.size(), 1u);
        const auto clear = [](double u) { return 1e-3 < u && u < 1 - 1e-3; };
        if (ours && theirs.size() == 1 && clear(li.U1()) && clear(li.U2())) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(li.x0(), theirs[0].x, 1e-9);
            EXPECT_NEAR(li.y0(), theirs[0].y, 1e-9);
            ++compared;
            continue;
        }
        if (ours == (theirs.size() == 1))
            continue;
        // A disagreement is only allowed where the tolerance decides: the segments come within
        // 1e-4 of a segment length of each other.
        ++borderline;
        const geometry ga = lineString({a1, a2});
        const geometry gb = lineString({b1, b2});
        double apart = 0;
        ASSERT_EQ(GEOSDistance_r(h, ga.get(), gb.get(), &apart), 1);
        EXPECT_LT(apart, 1e-4 * 150) << "pair " << k;
    }
    EXPECT_GT(compared, 9000);
    EXPECT_LT(borderline, 20);
}

// Two random walks of unit steps, against GEOSIntersection of the two line strings: every
// crossing either finds has a partner in the other's list.
TEST_F(IntersectGeosTest, RandomWalks) {
    TpolyIntersect pi(lm);
    size_t total = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const auto walk = [&](size_t n) {
            Txyvalues xy{{rnd.next(-5, 5), rnd.next(-5, 5)}};
            for (size_t k = 1; k < n; ++k) {
                const double angle = rnd.next(0, 2 * std::numbers::pi);
                xy.push_back({xy.back().x + std::cos(angle), xy.back().y + std::sin(angle)});
            }
            return xy;
        };
        const Txyvalues a = walk(500);
        const Txyvalues b = walk(500);
        pi.intersects(a, b);
        Txyvalues theirs;
        ASSERT_TRUE(crossings(a, b, theirs));
        const auto nearVertex = [&](const xyrec& p) {
            return nearest(p, a) < 1e-3 || nearest(p, b) < 1e-3;
        };
        for (const xyrec& p : theirs)
            EXPECT_LE(nearest(p, pi.resultsXY), nearVertex(p) ? 2e-4 : 1e-9)
                << "GEOS point " << p.x << " " << p.y;
        // Near a vertex the tolerance may also make a crossing where the lines only come
        // within 1e-4 of each other, which GEOS does not count.
        for (const xyrec& p : pi.resultsXY) {
            if (nearest(p, theirs) <= 1e-9)
                continue;
            EXPECT_TRUE(nearVertex(p)) << "our point " << p.x << " " << p.y;
            EXPECT_LE(lm.DistanceTo(p.x, p.y, a), 2e-4);
            EXPECT_LE(lm.DistanceTo(p.x, p.y, b), 2e-4);
        }
        total += theirs.size();
    }
    EXPECT_GT(total, 1000u);
}

} // namespace
} // namespace qv::TpolyIntersect_geos_test
