#include "geometry/Tsinuous.h"

#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace qv {

namespace {

constexpr double pi = std::numbers::pi;
// The share of a segment's chord that each control arm takes.
constexpr double armShare = 0.35;
// The chords that measure one Bezier.
constexpr int bezierChords = 20;
// Half the window over which getDirection looks.
constexpr double directionHalfWindow = 0.005;

} // namespace

void Tsinuous::setXYi(const Tpoints& xy) {
    Txyvalues v;
    v.reserve(xy.size());
    for (const TPoint& p : xy)
        v.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    setXY(v);
}

// The control points of segment i sit on the tangents at both of its vertices, each an arm of
// 0.35 of the chord away. The tangent at vertex i turns from the incoming bearing by half the
// turning angle t[i], so both arms at a vertex lie on one line.
void Tsinuous::setXY(const Txyvalues& xy) {
    fxy = xy;
    const std::size_t n = fxy.size();
    if (n < 2) {
        // Nothing to build; dropping the last curve keeps evaluations from answering for it.
        a = fxy;
        lengths.clear();
        control.assign(n, 0.0);
        total = 0;
        isClosed = false;
        return;
    }
    a.assign(3 * n - 2, xyrec{});
    for (std::size_t i = 0; i < n; ++i)
        a[3 * i] = fxy[i];

    if (n == 2) {
        const xyrec& p = fxy[0];
        const xyrec& q = fxy[1];
        a[1] = {p.x + (q.x - p.x) / 3, p.y + (q.y - p.y) / 3};
        a[2] = {p.x + 2 * (q.x - p.x) / 3, p.y + 2 * (q.y - p.y) / 3};
        total = trig->getdistance(p.x, p.y, q.x, q.y);
        isClosed = false;
        // One segment: its fractions are the line's ends, so the evaluations index it like any
        // other curve.
        lengths.assign(1, total);
        control = {0.0, 1.0};
        return;
    }

    isClosed = fxy.front().x == fxy.back().x && fxy.front().y == fxy.back().y;

    Tdlist t(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i)
        t[i] = trig->changeOfDirection(fxy[i - 1].x, fxy[i - 1].y, fxy[i].x, fxy[i].y, fxy[i + 1].x,
                                       fxy[i + 1].y);
    if (isClosed) {
        t[0] = trig->changeOfDirection(fxy[n - 2].x, fxy[n - 2].y, fxy[0].x, fxy[0].y, fxy[1].x,
                                       fxy[1].y);
        t[n - 1] = t[0];
    } else {
        t[0] = t[1];
        t[n - 1] = endchange != -1.0 ? endchange : t[n - 2];
    }

    total = 0;
    lengths.assign(n - 1, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const xyrec& p = fxy[i];
        const xyrec& q = fxy[i + 1];
        const double s = armShare * trig->getdistance(p.x, p.y, q.x, q.y);
        const double bearing = trig->arcTan(q.x - p.x, q.y - p.y);
        const double out = bearing - t[i] / 2;
        const double in = bearing + pi + t[i + 1] / 2;
        a[3 * i + 1] = {p.x + s * std::sin(out), p.y + s * std::cos(out)};
        a[3 * i + 2] = {q.x + s * std::sin(in), q.y + s * std::cos(in)};
        const xyrec& c1 = a[3 * i + 1];
        const xyrec& c2 = a[3 * i + 2];
        lengths[i] = getBezierLength(p.x, p.y, c1.x, c1.y, c2.x, c2.y, q.x, q.y);
        total += lengths[i];
    }

    // Summing in the same order as total makes the last fraction exactly 1. A curve without
    // length spreads its vertices evenly instead of dividing by 0.
    control.assign(n, 0.0);
    double r = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        r += lengths[i];
        control[i + 1] =
            total > 0 ? r / total : static_cast<double>(i + 1) / static_cast<double>(n - 1);
    }
}

void Tsinuous::getXY(double& x, double& y, double u) {
    if (!(u >= 0))
        u = 0;
    else if (u > 1)
        u = 1;
    localU = u;
    controlIndex = 0;
    const std::size_t n = fxy.size();
    if (n == 0)
        return;
    if (n == 1) {
        x = fxy[0].x;
        y = fxy[0].y;
        return;
    }
    if (u == 1) {
        x = fxy[n - 1].x;
        y = fxy[n - 1].y;
        localU = 0;
        controlIndex = static_cast<int32_t>(control.size()) - 1;
        return;
    }
    if (n == 2) {
        x = fxy[0].x + u * (fxy[1].x - fxy[0].x);
        y = fxy[0].y + u * (fxy[1].y - fxy[0].y);
        return;
    }
    // The last vertex whose fraction is not beyond u; u < 1 = control[n - 1] keeps it below the
    // last vertex, and the larger fraction after it keeps the division away from 0.
    std::size_t i = n - 1;
    while (i > 0 && !(control[i] <= u))
        --i;
    if (i > n - 2)
        i = n - 2;
    const double span = control[i + 1] - control[i];
    localU = span > 0 ? (u - control[i]) / span : 0;
    controlIndex = static_cast<int32_t>(i);
    getXY(x, y, localU, controlIndex);
}

void Tsinuous::getXY(double& x, double& y, double t, int32_t index) const {
    if (index < 0 || 3 * static_cast<std::size_t>(index) + 3 >= a.size())
        return;
    const std::size_t k = 3 * static_cast<std::size_t>(index);
    GetBezier(x, y, t, a[k].x, a[k].y, a[k + 1].x, a[k + 1].y, a[k + 2].x, a[k + 2].y, a[k + 3].x,
              a[k + 3].y);
}

bool Tsinuous::GetXY(Txyvalues& curve, double maxstep) {
    if (!(maxstep > 0))
        return false;
    if (fxy.size() < 2) {
        curve = fxy;
        return true;
    }
    const double q = std::trunc(total / maxstep);
    // m + 1 samples must fit a 32-bit count.
    if (!(q >= 0) || q + 2 > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return false;
    const auto m = static_cast<int32_t>(q) + 1;
    curve.assign(static_cast<std::size_t>(m) + 1, xyrec{});
    if (fxy.size() == 2 || control.size() != fxy.size()) {
        for (int32_t k = 0; k <= m; ++k) {
            xyrec& p = curve[static_cast<std::size_t>(k)];
            getXY(p.x, p.y, static_cast<double>(k) / static_cast<double>(m));
        }
        return true;
    }
    // The segment of each sample is the one the fractional getXY finds by walking down from the
    // last vertex: the last vertex whose fraction is not beyond u. The least fraction from each
    // vertex on (a NaN counting as beyond every u) rises with the index, and the samples rise in
    // u, so that vertex is found by one walk up the vertices for all the samples.
    const std::size_t n = fxy.size();
    Tdlist below(n);
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = n; i-- > 0;) {
        if (control[i] < least)
            least = control[i];
        below[i] = least;
    }
    std::size_t at = 0;
    for (int32_t k = 0; k <= m; ++k) {
        xyrec& p = curve[static_cast<std::size_t>(k)];
        const double u = static_cast<double>(k) / static_cast<double>(m);
        if (u == 1) {
            getXY(p.x, p.y, u);
            continue;
        }
        while (at + 1 < n && below[at + 1] <= u)
            ++at;
        const std::size_t i = std::min(at, n - 2);
        const double span = control[i + 1] - control[i];
        localU = span > 0 ? (u - control[i]) / span : 0;
        controlIndex = static_cast<int32_t>(i);
        getXY(p.x, p.y, localU, controlIndex);
    }
    return true;
}

void Tsinuous::GetBezier(double& x, double& y, double t, double x0, double y0, double x1, double y1,
                         double x2, double y2, double x3, double y3) {
    const auto at = [t](double p0, double p1, double p2, double p3) {
        const double c = 3 * (p1 - p0);
        const double b = 3 * (p2 - p1) - c;
        const double a3 = p3 - p0 - c - b;
        return a3 * t * t * t + b * t * t + c * t + p0;
    };
    x = at(x0, x1, x2, x3);
    y = at(y0, y1, y2, y3);
}

double Tsinuous::getDirection(double u) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    getXY(x1, y1, u - directionHalfWindow);
    getXY(x2, y2, u + directionHalfWindow);
    return trig->arcTan(y1 - y2, x2 - x1);
}

double Tsinuous::getBezierLength(double x0, double y0, double x1, double y1, double x2, double y2,
                                 double x3, double y3) {
    double length = 0;
    double px = x0;
    double py = y0;
    for (int k = 1; k <= bezierChords; ++k) {
        double x = 0;
        double y = 0;
        GetBezier(x, y, static_cast<double>(k) / bezierChords, x0, y0, x1, y1, x2, y2, x3, y3);
        length += std::hypot(x - px, y - py);
        px = x;
        py = y;
    }
    return length;
}

} // namespace qv
