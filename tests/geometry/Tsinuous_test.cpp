// Smooth curves through vertices: the control polygon, the fractions at the vertices, evaluation
// by fraction, sampling, direction, and the Bezier lengths against a numerical integral.

#include "geometry/Tsinuous.h"

#include "GrowthTiming.h"

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

namespace qv::Tsinuous_test {
namespace {

constexpr double pi = std::numbers::pi;

class SinuousTest : public ::testing::Test {
protected:
    void SetUp() override { trig = new Ttrig(); }
    void TearDown() override {
        delete trig;
        trig = nullptr;
    }

    static double bearing(const xyrec& from, const xyrec& to) {
        return std::atan2(to.x - from.x, to.y - from.y);
    }
    static double dist(const xyrec& p, const xyrec& q) { return std::hypot(q.x - p.x, q.y - p.y); }
    // The difference of two angles, brought into -pi .. pi.
    static double angleDiff(double a, double b) { return std::remainder(a - b, 2 * pi); }

    Tsinuous c;
};

const Txyvalues corner{{0, 0}, {10, 0}, {10, 10}};
const Txyvalues zigzag{{0, 0}, {12, 3}, {15, 14}, {4, 20}, {-6, 18}, {-3, 30}};

// Every arm is 0.35 of its segment's chord, and both arms at an inner vertex lie on the tangent
// whose bearing is the mean of the bearings into and out of the vertex. At the ends of an open
// line the turning angle of the neighbouring vertex is reused.
TEST_F(SinuousTest, ControlPointsSitOnTheMeanBearingAtAThirdAndABitOfTheChord) {
    for (const Txyvalues* line : {&corner, &zigzag}) {
        const Txyvalues& v = *line;
        const size_t n = v.size();
        c.setXY(v);
        ASSERT_EQ(c.a.size(), 3 * n - 2);
        EXPECT_FALSE(c.isClosed);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(c.a[3 * i], v[i]);
        // The tangent bearing at each vertex: the mean of the bearings around it.
        std::vector<double> tangent(n);
        for (size_t i = 1; i + 1 < n; ++i) {
            const double in = bearing(v[i - 1], v[i]);
            tangent[i] = in + angleDiff(bearing(v[i], v[i + 1]), in) / 2;
        }
        const double t1 = angleDiff(bearing(v[1], v[2]), bearing(v[0], v[1]));
        const double tn = angleDiff(bearing(v[n - 2], v[n - 1]), bearing(v[n - 3], v[n - 2]));
        tangent[0] = bearing(v[0], v[1]) - t1 / 2;
        tangent[n - 1] = bearing(v[n - 2], v[n - 1]) + tn / 2;
        for (size_t i = 0; i + 1 < n; ++i) {
            SCOPED_TRACE(i);
            const double arm = 0.35 * dist(v[i], v[i + 1]);
            const xyrec& c1 = c.a[3 * i + 1];
            const xyrec& c2 = c.a[3 * i + 2];
            EXPECT_NEAR(dist(v[i], c1), arm, 1e-9);
            EXPECT_NEAR(dist(c2, v[i + 1]), arm, 1e-9);
            EXPECT_NEAR(angleDiff(bearing(v[i], c1), tangent[i]), 0, 1e-12);
            EXPECT_NEAR(angleDiff(bearing(c2, v[i + 1]), tangent[i + 1]), 0, 1e-12);
        }
    }
    // The right-angle corner: bearing pi/2 then 0, a turn of -pi/2, the tangent at pi/4.
    c.setXY(corner);
    const double h = 3.5 / std::sqrt(2.0);
    EXPECT_NEAR(c.a[2].x, 10 - h, 1e-12);
    EXPECT_NEAR(c.a[2].y, -h, 1e-12);
    EXPECT_NEAR(c.a[4].x, 10 + h, 1e-12);
    EXPECT_NEAR(c.a[4].y, h, 1e-12);
}

TEST_F(SinuousTest, VertexFractionsFollowTheBezierLengths) {
    c.setXY(zigzag);
    ASSERT_EQ(c.lengths.size(), zigzag.size() - 1);
    ASSERT_EQ(c.control.size(), zigzag.size());
    double sum = 0;
    for (double l : c.lengths)
        sum += l;
    EXPECT_EQ(c.totalLength(), sum);
    EXPECT_EQ(c.control.front(), 0);
    EXPECT_EQ(c.control.back(), 1); // exactly
    double r = 0;
    for (size_t i = 0; i + 1 < zigzag.size(); ++i) {
        r += c.lengths[i];
        EXPECT_DOUBLE_EQ(c.control[i + 1], r / sum);
        EXPECT_LT(c.control[i], c.control[i + 1]);
        // A Bezier is never shorter than its chord.
        EXPECT_GE(c.lengths[i], dist(zigzag[i], zigzag[i + 1]) * (1 - 1e-12));
    }

    // The curve passes through every vertex at its fraction; the ends are exact.
    for (size_t i = 0; i < zigzag.size(); ++i) {
        SCOPED_TRACE(i);
        double x = 0;
        double y = 0;
        c.getXY(x, y, c.control[i]);
        EXPECT_NEAR(x, zigzag[i].x, 1e-9);
        EXPECT_NEAR(y, zigzag[i].y, 1e-9);
    }
    struct Clamp {
        const char* name;
        double u;
        xyrec want;
    } const clamps[] = {
        {"0", 0, zigzag.front()},
        {"1", 1, zigzag.back()},
        {"below 0", -0.5, zigzag.front()},
        {"above 1", 7, zigzag.back()},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), zigzag.front()},
    };
    for (const Clamp& k : clamps) {
        SCOPED_TRACE(k.name);
        double x = 99;
        double y = 99;
        c.getXY(x, y, k.u);
        EXPECT_EQ(x, k.want.x);
        EXPECT_EQ(y, k.want.y);
    }
    double x = 0;
    double y = 0;
    c.getXY(x, y, 1);
    EXPECT_EQ(c.controlIndex, static_cast<int32_t>(zigzag.size()) - 1);
    EXPECT_EQ(c.localU, 0);
}

// Inside a segment the fraction maps linearly onto the Bezier parameter, not onto arc length.
TEST_F(SinuousTest, FractionInsideASegmentIsTheBezierParameter) {
    c.setXY(zigzag);
    const size_t i = 2;
    const double u = c.control[i] + 0.3 * (c.control[i + 1] - c.control[i]);
    double x = 0;
    double y = 0;
    c.getXY(x, y, u);
    EXPECT_EQ(c.controlIndex, 2);
    EXPECT_NEAR(c.localU, 0.3, 1e-12);
    const xyrec* p = &c.a[3 * i];
    double bx = 0;
    double by = 0;
    Tsinuous::GetBezier(bx, by, 0.3, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x,
                        p[3].y);
    EXPECT_NEAR(x, bx, 1e-12);
    EXPECT_NEAR(y, by, 1e-12);
    // The same through the segment overload.
    double sx = 0;
    double sy = 0;
    c.getXY(sx, sy, 0.3, 2);
    EXPECT_EQ(sx, bx);
    EXPECT_EQ(sy, by);
    // An index without a segment leaves the outputs alone.
    sx = 5;
    c.getXY(sx, sy, 0.3, static_cast<int32_t>(zigzag.size()) - 1);
    c.getXY(sx, sy, 0.3, -1);
    EXPECT_EQ(sx, 5);

    // The Bezier's own form at its ends and middle.
    double mx = 0;
    double my = 0;
    Tsinuous::GetBezier(mx, my, 0.5, 0, 0, 0, 8, 8, 8, 8, 0);
    EXPECT_DOUBLE_EQ(mx, 4);
    EXPECT_DOUBLE_EQ(my, 6);
}

TEST_F(SinuousTest, CollinearVerticesGiveAStraightCurve) {
    c.setXY({{0, 0}, {10, 0}, {20, 0}});
    for (const xyrec& p : c.a)
        EXPECT_NEAR(p.y, 0, 1e-12);
    EXPECT_NEAR(c.totalLength(), 20, 1e-9);
    EXPECT_NEAR(c.control[1], 0.5, 1e-12);
    Txyvalues samples;
    ASSERT_TRUE(c.GetXY(samples, 1.5));
    for (const xyrec& p : samples) {
        EXPECT_NEAR(p.y, 0, 1e-12);
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 20);
    }
}

// A closed ring is smooth through its closing vertex: the tangents at the first and the last
// vertex coincide. An open line with the same points has a corner there.
TEST_F(SinuousTest, ClosedRingIsSmoothAtItsJoin) {
    const Txyvalues square{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    c.setXY(square);
    EXPECT_TRUE(c.isClosed);
    const size_t n = square.size();
    const double out = bearing(square[0], c.a[1]);
    const double in = bearing(c.a[3 * n - 4], square[n - 1]);
    EXPECT_NEAR(angleDiff(out, in), 0, 1e-12);
    // The mean of the closing bearing (-pi/2, along -x) and the first one (0, along +y).
    EXPECT_NEAR(angleDiff(out, -pi / 4), 0, 1e-12);

    // The turning angle given for the last vertex changes nothing of a closed ring.
    const Txyvalues before = c.a;
    c.endchange = 1.0;
    c.setXY(square);
    EXPECT_EQ(c.a, before);
}

// The angle given for the end of an open line shapes only its last segment; the fractions of
// every vertex move with the new total.
TEST_F(SinuousTest, EndChangeShapesOnlyTheLastSegment) {
    c.setXY(zigzag);
    const Txyvalues a0 = c.a;
    const Tdlist l0 = c.lengths;
    const Tdlist f0 = c.control;
    c.endchange = 1.2;
    c.setXY(zigzag);
    const size_t last = zigzag.size() - 2;
    for (size_t k = 0; k < a0.size(); ++k) {
        if (k != 3 * last + 2) {
            EXPECT_EQ(c.a[k], a0[k]) << k;
        }
    }
    EXPECT_NE(c.a[3 * last + 2], a0[3 * last + 2]);
    for (size_t i = 0; i < last; ++i)
        EXPECT_EQ(c.lengths[i], l0[i]);
    EXPECT_NE(c.lengths[last], l0[last]);
    EXPECT_NE(c.control[1], f0[1]);
    // The tangent at the end turns from the last bearing by half the given angle.
    EXPECT_NEAR(angleDiff(bearing(c.a[3 * last + 2], zigzag.back()),
                          bearing(zigzag[last], zigzag.back()) + 0.6),
                0, 1e-12);
}

TEST_F(SinuousTest, TwoVerticesMakeTheChord) {
    c.setXY({{1, 2}, {7, 10}});
    EXPECT_EQ(c.totalLength(), 10);
    EXPECT_NEAR(c.a[1].x, 3, 1e-12);
    EXPECT_NEAR(c.a[2].y, 2 + 16.0 / 3, 1e-12);
    double x = 0;
    double y = 0;
    c.getXY(x, y, 0.25);
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_DOUBLE_EQ(y, 4);
    c.getXY(x, y, 1);
    EXPECT_EQ(c.controlIndex, 1);
    EXPECT_NEAR(c.getDirection(0.5), std::atan2(-8.0, 6.0), 1e-12);
    Txyvalues samples;
    ASSERT_TRUE(c.GetXY(samples, 100));
    EXPECT_EQ(samples, (Txyvalues{{1, 2}, {7, 10}}));
}

// Direction of travel from +x with the y difference negated, as on a screen.
TEST_F(SinuousTest, DirectionIsMeasuredFromXWithYNegated) {
    struct Row {
        const char* name;
        xyrec to;
        double want;
    } const rows[] = {
        {"towards +x", {10, 0}, 0},
        {"towards -y", {0, -10}, pi / 2},
        {"towards +y", {0, 10}, -pi / 2},
        {"towards -x", {-10, 0}, pi},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        c.setXY({{0, 0}, r.to});
        EXPECT_NEAR(c.getDirection(0.3), r.want, 1e-12);
        EXPECT_NEAR(c.getDirection(0), r.want, 1e-12); // the window is halved at the ends
    }
    // At the corner the curve travels along its tangent, half way between +x and +y.
    c.setXY(corner);
    EXPECT_NEAR(c.getDirection(0.5), -pi / 4, 1e-3);
}

TEST_F(SinuousTest, SampleCountsFollowTheStep) {
    c.setXY(zigzag);
    const double total = c.totalLength();
    struct Row {
        const char* name;
        double maxstep;
        size_t points;
    } const rows[] = {
        {"longer than the curve", total * 2, 2},
        {"three and a half steps", total / 3.5, 5},
        {"just over a tenth", total / 9.99, 11},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Txyvalues samples{{1, 1}};
        ASSERT_TRUE(c.GetXY(samples, r.maxstep));
        ASSERT_EQ(samples.size(), r.points);
        EXPECT_EQ(samples.front(), zigzag.front());
        EXPECT_EQ(samples.back(), zigzag.back());
        // Even in u.
        for (size_t k = 0; k < samples.size(); ++k) {
            double x = 0;
            double y = 0;
            c.getXY(x, y, static_cast<double>(k) / static_cast<double>(r.points - 1));
            EXPECT_EQ(samples[k].x, x);
            EXPECT_EQ(samples[k].y, y);
        }
    }
    // A quarter of the total gives 5 or 6 points depending on the rounding of the quotient.
    Txyvalues samples;
    ASSERT_TRUE(c.GetXY(samples, total / 4));
    EXPECT_TRUE(samples.size() == 5 || samples.size() == 6) << samples.size();

    // A step that is not above 0 is refused and the list is left as it was.
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        Txyvalues kept{{1, 1}};
        EXPECT_FALSE(c.GetXY(kept, bad)) << bad;
        EXPECT_EQ(kept, (Txyvalues{{1, 1}}));
    }
    // So is one that would need more samples than a 32-bit count.
    Txyvalues kept{{1, 1}};
    EXPECT_FALSE(c.GetXY(kept, total * 1e-12));
    EXPECT_EQ(kept.size(), 1u);
}

// Where zero-length segments make vertices share a fraction, the last of them is used; a curve
// whose vertices all coincide still answers its point.
TEST_F(SinuousTest, RepeatedAndCoincidentVertices) {
    c.setXY({{0, 0}, {10, 0}, {10, 0}, {20, 5}});
    EXPECT_EQ(c.control[1], c.control[2]);
    double x = 0;
    double y = 0;
    c.getXY(x, y, c.control[1]);
    EXPECT_EQ(c.controlIndex, 2);
    EXPECT_NEAR(x, 10, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);

    c.setXY({{3, 4}, {3, 4}, {3, 4}});
    EXPECT_EQ(c.totalLength(), 0);
    for (double u : {0.0, 0.4, 1.0}) {
        c.getXY(x, y, u);
        EXPECT_EQ(x, 3);
        EXPECT_EQ(y, 4);
        EXPECT_TRUE(std::isfinite(c.getDirection(u)));
    }
    Txyvalues samples;
    ASSERT_TRUE(c.GetXY(samples, 1));
    EXPECT_EQ(samples, (Txyvalues{{3, 4}, {3, 4}}));

    // A curve given one vertex answers that vertex, not the curve before it.
    c.setXY(zigzag);
    c.setXY({{5, 6}});
    c.getXY(x, y, 0.5);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(c.totalLength(), 0);
    ASSERT_TRUE(c.GetXY(samples, 1));
    EXPECT_EQ(samples, (Txyvalues{{5, 6}}));
}

// Sampling finds each sample's segment without walking the fractions: the samples are the points
// the fractional getXY gives, to the bit, on random lines with repeated vertices, and the state
// left behind is that of the last sample.
TEST_F(SinuousTest, SamplingAgreesWithEvaluationByFraction) {
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> coord(-500, 500);
    for (int trial = 0; trial < 20; ++trial) {
        Txyvalues line;
        const size_t n = 3 + static_cast<size_t>(gen() % 300);
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && gen() % 5 == 0)
                line.push_back(line.back());
            else
                line.push_back({coord(gen), coord(gen)});
        }
        if (trial % 4 == 0)
            line.push_back(line.front());
        c.setXY(line);
        const double step = c.totalLength() / static_cast<double>(1 + gen() % 2000);
        Txyvalues samples;
        ASSERT_TRUE(c.GetXY(samples, step));
        const double localU = c.localU;
        const int32_t controlIndex = c.controlIndex;
        const size_t m = samples.size() - 1;
        for (size_t k = 0; k <= m; ++k) {
            double x = 0;
            double y = 0;
            c.getXY(x, y, static_cast<double>(k) / static_cast<double>(m));
            ASSERT_EQ(samples[k].x, x) << "trial " << trial << " sample " << k;
            ASSERT_EQ(samples[k].y, y) << "trial " << trial << " sample " << k;
        }
        EXPECT_EQ(localU, c.localU);
        EXPECT_EQ(controlIndex, c.controlIndex);
    }
}

// Sampling a long line grows as n log n, not as vertices times samples.
TEST_F(SinuousTest, SamplingGrowsNearLinearly) {
    testing_growth::expectNLogNGrowth(
        [this](size_t n) {
            Txyvalues line;
            for (size_t i = 0; i < n; ++i)
                line.push_back({static_cast<double>(i), (i % 2 == 0) ? 0.0 : 0.5});
            c.setXY(line);
            const double step = c.totalLength() / static_cast<double>(n);
            return std::function<void()>([this, step] {
                Txyvalues samples;
                ASSERT_TRUE(c.GetXY(samples, step));
            });
        },
        40000);
}

TEST_F(SinuousTest, ScreenPointsBuildTheSameCurve) {
    c.setXYi({{0, 0}, {12, 3}, {15, 14}});
    Tsinuous d;
    d.setXY({{0, 0}, {12, 3}, {15, 14}});
    EXPECT_EQ(c.a, d.a);
    EXPECT_EQ(c.xy(), d.xy());
    EXPECT_EQ(c.totalLength(), d.totalLength());
}

// The length of each segment's Bezier (20 chords) lies within 0.1 % of the integral of its speed,
// computed by scipy's adaptive quadrature, on lines that turn by up to a right angle at a vertex;
// chords never exceed the arc.
TEST_F(SinuousTest, BezierLengthsAgreeWithANumericalIntegral) {
    const Txyvalues lines[] = {
        corner,
        zigzag,
        {{0, 0}, {100, 0}, {100, 5}, {0, 5}, {0, 0}},
        {{0, 0}, {30, 12}, {60, -5}, {90, 20}, {120, 0}, {125, 30}},
    };
    std::ostringstream in;
    in.precision(17);
    std::vector<double> ours;
    for (const Txyvalues& line : lines) {
        c.setXY(line);
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            for (size_t k = 3 * i; k <= 3 * i + 3; ++k)
                in << c.a[k].x << " " << c.a[k].y << " ";
            in << "\n";
            ours.push_back(c.lengths[i]);
        }
    }
    const std::string script = R"(
import math, sys
from scipy.integrate import quad
for line in sys.stdin:
    v = [float(s) for s in line.split()]
    if not v:
        continue
    x = v[0::2]; y = v[1::2]
    def speed(t):
        s = 1 - t
        dx = 3*s*s*(x[1]-x[0]) + 6*s*t*(x[2]-x[1]) + 3*t*t*(x[3]-x[2])
        dy = 3*s*s*(y[1]-y[0]) + 6*s*t*(y[2]-y[1]) + 3*t*t*(y[3]-y[2])
        return math.hypot(dx, dy)
    value, err = quad(speed, 0, 1, epsabs=1e-12, epsrel=1e-12, limit=200)
    print(repr(value))
)";
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' <<'EOF'\n" + in.str() + "EOF\n";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ASSERT_EQ(::pclose(p), 0) << out;
    std::istringstream lines2(out);
    size_t k = 0;
    for (double exact; lines2 >> exact; ++k) {
        ASSERT_LT(k, ours.size());
        SCOPED_TRACE(k);
        EXPECT_LE(ours[k], exact * (1 + 1e-12));
        EXPECT_LT(std::fabs(ours[k] - exact), 0.001 * exact);
    }
    EXPECT_EQ(k, ours.size());
}

} // namespace
} // namespace qv::Tsinuous_test
