// Shape regularisation of small, roughly rectangular rings such as building outlines: the sliver
// test, the side direction of a ring, and the squaring of corners.
//
// A side's quarter is its bearing relative to the reference axis in whole quarter turns; two
// sides of the same quarter run the same way, so the vertex between them is no corner.

#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qv {

using lineman_p::distance;

namespace {

constexpr double quarterTurn = std::numbers::pi / 2;
constexpr double degreesPerRadian = 57.29577951308232;

double bearing(const xyrec& a, const xyrec& b) {
    return trig->arcTan(b.x - a.x, b.y - a.y);
}

// The bearing brought into a0 - pi/4 .. a0 + pi/4 by whole quarter turns.
double intoWindow(double b, double a0) {
    const double lo = a0 - quarterTurn / 2;
    const double hi = a0 + quarterTurn / 2;
    // Bounded: bearings lie within a turn or two of each other, so a few steps suffice.
    for (int32_t k = 0; b < lo && k < 16; ++k)
        b += quarterTurn;
    for (int32_t k = 0; b > hi && k < 16; ++k)
        b -= quarterTurn;
    return b;
}

// Whole quarter turns from a0, rounded half to even.
double quarters(double b, double a0) {
    return std::nearbyint((b - a0) / quarterTurn);
}

// The quarter 0..3 of a bearing.
int32_t quarterOf(double b, double a0) {
    auto q = static_cast<int32_t>(quarters(b, a0)) % 4;
    if (q < 0)
        q += 4;
    return q;
}

void ringBearings(const Txyvalues& ring, std::vector<double>& out) {
    out.clear();
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        out.push_back(bearing(ring[i], ring[i + 1]));
}

} // namespace

bool TlineMan::isSliver(const Txyvalues& xy) const {
    const size_t n = xy.size();
    if (n >= 10 || n < 3)
        return false;
    int32_t score = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        // The ring is closed: vertex 0 comes after vertex n - 2.
        const xyrec& prev = xy[i == 0 ? n - 2 : i - 1];
        const xyrec& here = xy[i];
        const xyrec& next = xy[i + 1];
        const double turn =
            std::fabs(trig->changeOfDirection(prev.x, prev.y, here.x, here.y, next.x, next.y)) *
            degreesPerRadian;
        if (turn > 178)
            score += 2;
        else if (turn > 175)
            score += 1;
    }
    return score > 1;
}

double TlineMan::findPolyAxis(const Txyvalues& xy) const {
    if (xy.size() < 2)
        return 0;
    const double a0 = bearing(xy[0], xy[1]);
    double sum = 0;
    double weight = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const double len = distance(xy[i], xy[i + 1]);
        sum += intoWindow(bearing(xy[i], xy[i + 1]), a0) * len;
        weight += len;
    }
    return weight > 0 ? sum / weight : a0;
}

double TlineMan::findLongPolyAxis(const Txyvalues& xy) const {
    double axis = findPolyAxis(xy);
    if (xy.size() < 2)
        return axis;
    const double s = std::sin(axis);
    const double c = std::cos(axis);
    double acrossMin = 0, acrossMax = 0, alongMin = 0, alongMax = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        // r sin(b - axis) and r cos(b - axis) with b the point's bearing from the origin.
        const double across = xy[i].x * c - xy[i].y * s;
        const double along = xy[i].y * c + xy[i].x * s;
        if (i == 0) {
            acrossMin = acrossMax = across;
            alongMin = alongMax = along;
            continue;
        }
        acrossMin = std::min(acrossMin, across), acrossMax = std::max(acrossMax, across);
        alongMin = std::min(alongMin, along), alongMax = std::max(alongMax, along);
    }
    if (acrossMax - acrossMin > alongMax - alongMin)
        axis = trig->inPi(axis + quarterTurn);
    return axis;
}

void TlineMan::MakeSquare(TpolyXyValues& xy) {
    if (xy.empty() || xy[0].size() < 2)
        return;
    // 1. The axis: the length-weighted mean of every side of every ring, within a quarter turn
    // of ring 0's first side.
    const double ref = bearing(xy[0][0], xy[0][1]);
    double sum = 0;
    double weight = 0;
    std::vector<std::vector<double>> bearings(xy.size());
    for (size_t r = 0; r < xy.size(); ++r) {
        ringBearings(xy[r], bearings[r]);
        for (size_t i = 0; i + 1 < xy[r].size(); ++i) {
            const double len = distance(xy[r][i], xy[r][i + 1]);
            sum += intoWindow(bearings[r][i], ref) * len;
            weight += len;
        }
    }
    if (!(weight > 0))
        return;
    const double a0 = sum / weight;

    // 2. Points between two sides of the same quarter go.
    for (size_t r = 0; r < xy.size(); ++r) {
        Txyvalues& ring = xy[r];
        if (ring.size() < 3)
            continue;
        std::vector<int32_t> q;
        for (const double b : bearings[r])
            q.push_back(quarterOf(b, a0));
        bool lost = false;
        for (size_t k = q.size() - 1; k-- > 0;) {
            if (q[k] != q[k + 1])
                continue;
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k + 1));
            q.erase(q.begin() + static_cast<std::ptrdiff_t>(k + 1));
            lost = true;
        }
        if (lost)
            ringBearings(ring, bearings[r]);
    }

    // 3. Each vertex moves to where the lines through its two sides' midpoints, turned to the
    // nearest multiple of a quarter turn from the axis, cross. The lines are taken as a point and
    // a direction, so sides of every bearing square alike; parallel sides leave the vertex alone.
    for (int32_t pass = 0; pass < 5; ++pass) {
        for (size_t r = 0; r < xy.size(); ++r) {
            Txyvalues& ring = xy[r];
            const size_t n = ring.size();
            if (n < 4)
                continue;
            const std::vector<double>& b = bearings[r];
            for (size_t k = 0; k + 1 < n; ++k) {
                const size_t in = k == 0 ? n - 2 : k - 1;
                const size_t out = k;
                const double bin = trig->in2pi(a0 + quarters(b[in], a0) * quarterTurn);
                const double bout = trig->in2pi(a0 + quarters(b[out], a0) * quarterTurn);
                const xyrec m1{(ring[in].x + ring[in + 1].x) / 2,
                               (ring[in].y + ring[in + 1].y) / 2};
                const xyrec m2{(ring[out].x + ring[out + 1].x) / 2,
                               (ring[out].y + ring[out + 1].y) / 2};
                const double d1x = std::sin(bin), d1y = std::cos(bin);
                const double d2x = std::sin(bout), d2y = std::cos(bout);
                const double det = d1x * d2y - d1y * d2x;
                if (std::fabs(det) < 1e-9)
                    continue;
                const double t = ((m2.x - m1.x) * d2y - (m2.y - m1.y) * d2x) / det;
                ring[k] = {m1.x + t * d1x, m1.y + t * d1y};
            }
            ring[n - 1] = ring[0];
            ringBearings(ring, bearings[r]);
        }
    }

    // 4. Vertices that hardly turn (below 9 degrees) go.
    for (Txyvalues& ring : xy) {
        for (size_t k = ring.size() >= 2 ? ring.size() - 2 : 0; k >= 1; --k) {
            const xyrec& p = ring[k - 1];
            const xyrec& c = ring[k];
            const xyrec& nx = ring[k + 1];
            if (std::fabs(trig->changeOfDirection(p.x, p.y, c.x, c.y, nx.x, nx.y)) <
                std::numbers::pi / 20)
                ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
}

} // namespace qv
