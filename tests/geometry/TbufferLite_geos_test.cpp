// Buffers against GEOS on random rings and lines from a fixed seed, with GEOS drawing round joins
// and caps in 6 segments a quadrant (15 degrees). The outlines cannot agree to the sagitta of a
// 15-degree chord: the arcs here take round(sweep / 15 degrees) steps, at least two, so a step can
// reach 18.75 degrees; GEOS simplifies its input by 1 % of the distance before it offsets; and
// where two arcs cross at a shallow angle the crossing of GEOS's chords slides along them, while
// the crossings here lie on the arcs themselves. So the outlines must lie within 5 % of v of each
// other everywhere and within 1 % of v on average (symmetric difference over outline length),
// and every vertex here must lie at exactly v from the source. GEOS offsets to the left of a line
// for a positive distance, the buffers here to the right: offset lines are compared with the sign
// flipped.

#include "geometry/TbufferLite.h"

#include "GeosPeer.h"
#include "LineManTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qv::TbufferLite_geos_test {
namespace {

using testing_geos::TgeosPeer;
using testing_lm::TrandomSource;

constexpr double pi = std::numbers::pi;

class BufferGeosTest : public testing_lm::LineManTest {
protected:
    TgeosPeer geos;
    TrandomSource rnd{57721};
    TbufferLite buf{lm};

    TgeosPeer::geometry geosBuffer(const std::string& wkt, double v, int cap) const {
        const auto g = geos.read(wkt);
        return geos.own(GEOSBufferWithStyle_r(geos.h(), g.get(), v, 6, cap, GEOSBUF_JOIN_ROUND, 5));
    }

    // The area that our rings enclose, nested by GEOS.
    TgeosPeer::geometry areaOf(const TpolyXyValues& rings) const {
        for (const Txyvalues& ring : rings)
            EXPECT_TRUE(lm.closed(ring)) << "every piece is closed into a ring";
        const auto lines = geos.read(testing_geos::multiLineWkt(rings));
        return geos.own(GEOSBuildArea_r(geos.h(), lines.get()));
    }

    void expectSameArea(const GEOSGeometry* ours, const GEOSGeometry* theirs, double v) const {
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(theirs, nullptr);
        const auto b1 = geos.own(GEOSBoundary_r(geos.h(), ours));
        const auto b2 = geos.own(GEOSBoundary_r(geos.h(), theirs));
        ASSERT_NE(b1, nullptr);
        ASSERT_NE(b2, nullptr);
        double length = 0;
        ASSERT_EQ(GEOSLength_r(geos.h(), b2.get(), &length), 1);
        EXPECT_LE(geos.symDifferenceArea(ours, theirs), 0.01 * std::fabs(v) * length);
        EXPECT_LE(geos.hausdorff(b1.get(), b2.get()), 0.05 * std::fabs(v));
    }

    // Every vertex of the lines lies at |v| from the source.
    void expectAtDistance(const TpolyXyValues& lines, const Txyvalues& source, double v) {
        double worst = 0;
        for (const Txyvalues& line : lines)
            for (const xyrec& p : line)
                worst = std::max(worst, std::fabs(lm.DistanceTo(p.x, p.y, source) - std::fabs(v)));
        EXPECT_LT(worst, 1e-7);
    }

    // A line that turns by at most maxTurn degrees at each vertex.
    Txyvalues wanderingLine(int n, double step, double maxTurn) {
        Txyvalues xy{{rnd.next(-1e5, 1e5), rnd.next(-1e5, 1e5)}};
        double bearing = rnd.next(0, 2 * pi);
        for (int k = 1; k < n; ++k) {
            bearing += rnd.next(-maxTurn, maxTurn) * pi / 180;
            const double s = step * rnd.next(0.5, 1.5);
            xy.push_back(
                {xy.back().x + s * std::sin(bearing), xy.back().y + s * std::cos(bearing)});
        }
        return xy;
    }
    // A smooth track: each step turns by a little more or less than the last, within maxTurn
    // degrees, and each vertex is moved at random by up to jitter, as a GPS records it.
    static Txyvalues smoothTrack(TrandomSource& rnd, int n, double step, double maxTurn,
                                 double jitter) {
        Txyvalues xy{{rnd.next(-1e5, 1e5) + 4e5, rnd.next(-1e5, 1e5) + 2e5}};
        double bearing = rnd.next(0, 2 * pi);
        double turn = 0;
        for (int k = 1; k < n; ++k) {
            turn = std::clamp(turn + rnd.next(-0.1, 0.1) * maxTurn, -maxTurn, maxTurn);
            bearing += turn * pi / 180;
            xy.push_back({xy.back().x + step * std::sin(bearing) + rnd.next(-jitter, jitter),
                          xy.back().y + step * std::cos(bearing) + rnd.next(-jitter, jitter)});
        }
        return xy;
    }
};

// Star rings of every shape, anticlockwise so that a positive distance goes outward, buffered
// outward and inward.
TEST_F(BufferGeosTest, ClosedRingsMatchBufferWithStyle) {
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const double r = rnd.next(50, 500);
        const Txyvalues ring =
            testing_lm::starRing(rnd, rnd.next(-1e5, 1e5), rnd.next(-1e5, 1e5), 0.4 * r, r,
                                 5 + static_cast<int>(rnd.next(0, 60)), false);
        const double v = (k % 2 == 0 ? 1 : -1) * r * rnd.next(0.02, 0.25);
        buf.executeClosed(ring, v);
        ASSERT_FALSE(buf.results.empty());
        expectAtDistance(buf.results, ring, v);
        expectSameArea(areaOf(buf.results).get(),
                       geosBuffer(testing_geos::polygonWkt({ring}), v, GEOSBUF_CAP_ROUND).get(), v);
    }
}

// Lines that wander and may cross themselves: the round-ended outline, with holes where the
// line loops, covers what GEOS's round-capped buffer covers.
TEST_F(BufferGeosTest, RoundEndedLinesMatchBufferWithStyle) {
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const Txyvalues line =
            wanderingLine(2 + static_cast<int>(rnd.next(0, 60)), 20, k % 3 == 0 ? 120 : 40);
        const double v = rnd.next(1, 15);
        buf.ExecuteRoundEnded(line, v);
        ASSERT_FALSE(buf.results.empty());
        expectAtDistance(buf.results, line, v);
        expectSameArea(areaOf(buf.results).get(),
                       geosBuffer(testing_geos::lineWkt(line), v, GEOSBUF_CAP_ROUND).get(), v);
    }
}

// Gently turning lines with the distance well inside their curvature: the right-hand offset is
// GEOS's offset curve at minus the distance, the left-hand one at plus.
TEST_F(BufferGeosTest, OffsetLinesMatchOffsetCurveWithTheSignFlipped) {
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const Txyvalues line = wanderingLine(2 + static_cast<int>(rnd.next(0, 60)), 20, 25);
        const double v = rnd.next(0.5, 6);
        const auto g = geos.read(testing_geos::lineWkt(line));
        for (const double side : {1.0, -1.0}) {
            if (side > 0)
                buf.ExecuteRightLine(line, v);
            else
                buf.ExecuteLeftLine(line, v);
            ASSERT_FALSE(buf.results.empty());
            const auto ours = geos.read(testing_geos::multiLineWkt(buf.results));
            const auto theirs =
                geos.own(GEOSOffsetCurve_r(geos.h(), g.get(), -side * v, 6, GEOSBUF_JOIN_ROUND, 5));
            ASSERT_NE(theirs, nullptr);
            EXPECT_LE(geos.hausdorff(ours.get(), theirs.get()), 0.05 * v) << "side " << side;
            expectAtDistance(buf.results, line, v);
        }
    }
}

// Smooth dense tracks, as a GPS or a digitised river gives them: a vertex every few units and a
// turn that changes only a little from one vertex to the next, so the track winds, comes back near
// itself and, at the larger distances, bends tighter than the distance. Every piece of the outline
// must still close into a ring, and together the rings cover what GEOS's buffer covers.
TEST_F(BufferGeosTest, DenseTracksGiveClosedRingsMatchingBufferWithStyle) {
    // Each track comes from its own seed; in the first four, three offsets cross within a hair
    // of each other somewhere, which leaves short pieces that are inside the buffer by less than
    // a millionth of the distance.
    struct Case {
        const char* name;
        uint64_t seed;
        int vertices;
        double step;
        double maxTurn;
        double jitter;
        double v;
    };
    const Case cases[] = {
        {"1 500 jittered vertices at 45", 55, 1500, 4, 1, 2, 45},
        {"1 000 gently turning vertices at 48", 22, 1000, 1.3, 0.6, 0.4, 48},
        {"1 500 close vertices at 9", 43, 1500, 0.25, 6, 0.05, 9},
        {"700 vertices at 55", 9, 700, 4.4, 3, 0.45, 55},
        {"5 000 vertices at 25", 1, 5000, 1.5, 6, 0.2, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrandomSource track(c.seed);
        const Txyvalues line = smoothTrack(track, c.vertices, c.step, c.maxTurn, c.jitter);
        buf.ExecuteRoundEnded(line, c.v);
        ASSERT_FALSE(buf.results.empty());
        expectAtDistance(buf.results, line, c.v);
        expectSameArea(areaOf(buf.results).get(),
                       geosBuffer(testing_geos::lineWkt(line), c.v, GEOSBUF_CAP_ROUND).get(), c.v);
    }
}

// A loop of 577 closely spaced vertices that comes back past its start: one outline with one hole.
TEST_F(BufferGeosTest, DenseLoopIsOneOutlineWithOneHole) {
    Txyvalues line;
    for (int k = 0; k < 577; ++k) {
        const double a = 2.2 * pi * k / 576;
        line.push_back({300 * std::sin(a) + 0.05 * k, 300 * std::cos(a)});
    }
    buf.ExecuteRoundEnded(line, 50);
    ASSERT_EQ(buf.results.size(), 2u);
    expectAtDistance(buf.results, line, 50);
    expectSameArea(areaOf(buf.results).get(),
                   geosBuffer(testing_geos::lineWkt(line), 50, GEOSBUF_CAP_ROUND).get(), 50);
}

// Dense rings whose waves bend tighter than the distance, outward and inward, and the two offset
// rings of the round-ended form.
TEST_F(BufferGeosTest, DenseWavyRingsGiveClosedRings) {
    struct Case {
        const char* name;
        int vertices;
        double amplitude;
        int waves;
        double v;
    };
    const Case cases[] = {
        {"gentle waves outward", 4000, 20, 40, 30},
        {"gentle waves inward", 4000, 20, 40, -30},
        {"tight waves outward", 8000, 60, 120, 45},
        {"tight waves inward", 8000, 60, 120, -45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Txyvalues ring;
        for (int k = 0; k < c.vertices; ++k) {
            const double a = 2 * pi * k / c.vertices;
            const double r = 1000 + c.amplitude * std::sin(c.waves * a);
            ring.push_back({5e5 + r * std::cos(a), 2e5 + r * std::sin(a)});
        }
        ring.push_back(ring.front());
        const auto theirs = geosBuffer(testing_geos::polygonWkt({ring}), c.v, GEOSBUF_CAP_ROUND);
        buf.executeClosed(ring, c.v);
        ASSERT_FALSE(buf.results.empty());
        expectAtDistance(buf.results, ring, c.v);
        expectSameArea(areaOf(buf.results).get(), theirs.get(), c.v);

        if (c.v > 0) {
            // The band of the round-ended form: the outer ring less the inner one.
            buf.ExecuteRoundEnded(ring, c.v);
            ASSERT_FALSE(buf.results.empty());
            expectAtDistance(buf.results, ring, c.v);
            const auto band = geosBuffer(testing_geos::lineWkt(ring), c.v, GEOSBUF_CAP_ROUND);
            expectSameArea(areaOf(buf.results).get(), band.get(), c.v);
        }
    }
}

} // namespace
} // namespace qv::TbufferLite_geos_test
