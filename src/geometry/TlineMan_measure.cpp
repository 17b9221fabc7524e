// Lengths, areas, bounds, seed points, shape measures and points along a line.

#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <numbers>
#include <vector>

namespace qv {

using lineman_p::distance;
using lineman_p::pointAt;

namespace {

// A position clamped to the line 0 .. n - 1 (NaN becomes 0), split into its whole vertex and the
// fraction; the last point has no fraction.
struct linePos {
    size_t vertex = 0;
    double fraction = 0;
};

linePos splitPosition(size_t n, double u) {
    const double last = static_cast<double>(n - 1);
    if (!(u > 0))
        u = 0;
    if (u > last)
        u = last;
    const double whole = std::trunc(u);
    return {static_cast<size_t>(whole), u - whole};
}

// The factor that places an irregular seed off the centre of its stretch.
constexpr double irregularFactor = 0.4321;

} // namespace

// --- Lengths ---

double TlineMan::linelength(const Txyvalues& xy) const {
    double sum = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        sum += distance(xy[i], xy[i + 1]);
    return sum;
}

double TlineMan::linelength(const Tpoints& xy) const {
    double sum = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        sum += trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    return sum;
}

double TlineMan::linelength(const TpolyXyValues& xy) const {
    double sum = 0;
    for (const Txyvalues& part : xy)
        sum += linelength(part);
    return sum;
}

double TlineMan::linelength(const Txyvalues& xy, double startU, double endU) const {
    if (xy.size() < 2)
        return 0;
    if (startU > endU)
        std::swap(startU, endU);
    const linePos s = splitPosition(xy.size(), startU);
    const linePos e = splitPosition(xy.size(), endU);
    const xyrec S = pointAt(xy, s.vertex, s.fraction);
    const xyrec E = pointAt(xy, e.vertex, e.fraction);
    if (s.vertex >= e.vertex)
        return distance(S, E);
    double sum = distance(S, xy[s.vertex + 1]);
    for (size_t k = s.vertex + 1; k < e.vertex; ++k)
        sum += distance(xy[k], xy[k + 1]);
    return sum + distance(xy[e.vertex], E);
}

double TlineMan::linelength(const Txyvalues& xy, double vertex) const {
    if (xy.size() < 2)
        return 0;
    const linePos p = splitPosition(xy.size(), vertex);
    double sum = 0;
    for (size_t k = 0; k < p.vertex; ++k)
        sum += distance(xy[k], xy[k + 1]);
    if (p.fraction != 0)
        sum += p.fraction * distance(xy[p.vertex], xy[p.vertex + 1]);
    return sum;
}

// --- Areas and direction ---

double TlineMan::area(const Txyvalues& xy) {
    double sum = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        sum += (xy[i + 1].x - xy[i].x) * (xy[i + 1].y + xy[i].y) / 2;
    fclockwise = sum >= 0;
    return sum;
}

double TlineMan::area(const TpolyXyValues& xy) {
    double sum = 0;
    for (const Txyvalues& part : xy)
        sum += area(part);
    return sum;
}

double TlineMan::area(const Tpoints& xy) {
    double sum = 0;
    // A difference and a sum of 32-bit values each stay below 2^32 in magnitude, so their product
    // stays below 2^64, which the 64-bit mantissa of an x86-64 long double holds exactly (and no
    // integer type overflows on the way).
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const int64_t dx = int64_t{xy[i + 1].x} - xy[i].x;
        const int64_t sy = int64_t{xy[i + 1].y} + xy[i].y;
        sum += static_cast<double>(static_cast<long double>(dx) * static_cast<long double>(sy) / 2);
    }
    fclockwise = sum >= 0;
    return sum;
}

double TlineMan::area(const Txyvalues& xy, double endx, double endy) {
    double sum = area(xy);
    if (!xy.empty())
        sum += (endx - xy.back().x) * (endy + xy.back().y) / 2;
    fclockwise = sum >= 0;
    return sum;
}

// --- Bounds ---

namespace {

template <typename P, typename V> void widen(V& x1, V& y1, V& x2, V& y2, const P& p, bool& first) {
    if (first) {
        x1 = x2 = p.x;
        y1 = y2 = p.y;
        first = false;
        return;
    }
    x1 = std::min(x1, p.x);
    x2 = std::max(x2, p.x);
    y1 = std::min(y1, p.y);
    y2 = std::max(y2, p.y);
}

} // namespace

void TlineMan::bounds(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Tpoints& xy) const {
    bool first = true;
    for (const TPoint& p : xy)
        widen(x1, y1, x2, y2, p, first);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const {
    bool first = true;
    for (const xyrec& p : xy)
        widen(x1, y1, x2, y2, p, first);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2,
                      const TpolyXyValues& xy) const {
    // Only the first part's first point starts the box.
    bool first = !xy.empty() && !xy[0].empty();
    for (const Txyvalues& part : xy)
        for (const xyrec& p : part)
            widen(x1, y1, x2, y2, p, first);
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2,
                      const TpolyPolyXYvalues& xy) const {
    // Only the first point of the first polygon's first part starts the box.
    bool first = !xy.empty() && !xy[0].empty() && !xy[0][0].empty();
    for (const TpolyXyValues& poly : xy)
        for (const Txyvalues& part : poly)
            for (const xyrec& p : part)
                widen(x1, y1, x2, y2, p, first);
}

// --- Seed points ---

bool TlineMan::seedPoint(double& x, double& y, const Txyvalues& xy) {
    if (xy.size() == 1) {
        x = xy[0].x;
        y = xy[0].y;
        return true;
    }
    return seedPoint(x, y, TpolyXyValues{xy}, false);
}

bool TlineMan::seedPoint(double& x, double& y, const TpolyXyValues& xy) {
    return seedPoint(x, y, xy, false);
}

bool TlineMan::seedPoint(double& x, double& y, const TpolyXyValues& xy, bool irregular) {
    if (xy.empty() || xy[0].empty())
        return false;
    if (xy.size() == 1 && xy[0].size() == 1) {
        x = xy[0][0].x;
        y = xy[0][0].y;
        return true;
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy[0]);
    y = (y1 + y2) / 2;
    if (y1 == y2) {
        x = irregular ? x1 + (x2 - x1) * irregularFactor : (x1 + x2) / 2;
        return true;
    }
    return seedPointForY(x, y, x1, x2, xy, irregular);
}

// The crossings of all parts with the horizontal line at y, ascending, bound the stretches that
// lie inside the polygon in pairs (holes take part like the outer ring). The widest stretch wins;
// among equally wide ones, the one whose seed lies nearest the middle of x1 .. x2.
bool TlineMan::seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy,
                             bool irregular) {
    Tdlist crossings;
    for (const Txyvalues& part : xy) {
        if (part.size() <= 3)
            continue;
        for (size_t i = 0; i + 1 < part.size(); ++i) {
            const xyrec& a = part[i];
            const xyrec& b = part[i + 1];
            if (!((a.y <= y && y < b.y) || (b.y <= y && y < a.y)))
                continue;
            try {
                const double cx = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
                crossings.insert(std::upper_bound(crossings.begin(), crossings.end(), cx), cx);
            } catch (const std::exception&) {
                r_base::yo("seed aa");
            }
        }
    }
    if (crossings.empty())
        return false;
    const double factor = irregular ? irregularFactor : 0.5;
    if (crossings.size() == 2) {
        x = crossings[0] + (crossings[1] - crossings[0]) * factor;
        return true;
    }
    std::vector<double> seeds;
    double widest = -std::numeric_limits<double>::infinity();
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double w = crossings[k + 1] - crossings[k];
        if (w < widest)
            continue;
        if (w > widest)
            seeds.clear();
        widest = w;
        seeds.push_back(crossings[k] + w * factor);
    }
    if (seeds.empty())
        return false; // a single crossing bounds no stretch
    const double middle = (x1 + x2) / 2;
    size_t best = 0;
    for (size_t k = 1; k < seeds.size(); ++k)
        if (std::fabs(seeds[k] - middle) < std::fabs(seeds[best] - middle))
            best = k;
    x = seeds[best];
    return true;
}

// --- Shape measures ---

double TlineMan::Centroid(const Txyvalues& xy, double& x, double& y) {
    double sumE = 0, sumX = 0, sumY = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        const double e = p.x * q.y - q.x * p.y;
        sumE += e;
        sumX += (p.x + q.x) * e;
        sumY += (p.y + q.y) * e;
    }
    if (sumE != 0) {
        x = sumX / (3 * sumE);
        y = sumY / (3 * sumE);
    }
    return std::fabs(area(xy));
}

void TlineMan::Centroid(const TpolyXyValues& xy, double& x, double& y) {
    if (xy.empty())
        return;
    if (xy.size() == 1) {
        Centroid(xy[0], x, y);
        return;
    }
    double ox = x, oy = y;
    const double a0 = Centroid(xy[0], ox, oy);
    double sumA = 0, sumX = 0, sumY = 0;
    for (size_t k = 1; k < xy.size(); ++k) {
        double hx = 0, hy = 0;
        const double a = Centroid(xy[k], hx, hy);
        sumA += a;
        sumX += a * hx;
        sumY += a * hy;
    }
    if (a0 - sumA != 0) {
        x = (a0 * ox - sumX) / (a0 - sumA);
        y = (a0 * oy - sumY) / (a0 - sumA);
    }
}

double TlineMan::psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop) {
    const double d = trig->getdistance(x1, y1, x2, y2);
    const double a = area(loop);
    return d == 0 ? 0.0 : a / d;
}

double TlineMan::psuedoWidth(const Txyvalues& loop) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, loop);
    return psuedoWidth(x1, y1, x2, y2, loop);
}

// The copy turns by one degree at a time about the lower-left corner of the original box, each
// point keeping its distance from the corner and its bearing growing by one degree.
double TlineMan::aspectRatio(const Txyvalues& xy) const {
    constexpr double oneDegree = 0.0174532925199433;
    const auto ratio = [](double w, double h) {
        const double larger = std::max(w, h);
        return larger > 0 ? std::min(w, h) / larger : 0.0;
    };
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy);
    double result = ratio(x2 - x1, y2 - y1);
    Txyvalues turned = xy;
    for (int step = 0; step < 90; ++step) {
        for (xyrec& p : turned) {
            const double dx = p.x - x1;
            const double dy = p.y - y1;
            const double r = trig->getdistance(dx, dy);
            const double b = trig->arcTan(dx, dy) + oneDegree;
            p = {x1 + r * std::sin(b), y1 + r * std::cos(b)};
        }
        double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
        bounds(tx1, ty1, tx2, ty2, turned);
        const double rt = ratio(tx2 - tx1, ty2 - ty1);
        if (rt < result)
            result = rt;
    }
    return result;
}

// A grid search: three passes over 9 x 9 candidate centres at eighths of a window that starts as
// the points' box and shrinks to one grid step around the best centre after each pass. A
// candidate's squared radius is its greatest squared distance to a point; the measure stops as
// soon as it reaches the best so far. The best starts unbounded, so every input gets a circle.
void TlineMan::boundingCircle(const Txyvalues& xy, double& xc, double& yc, double& r) const {
    if (xy.empty())
        return;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bounds(x1, y1, x2, y2, xy);
    double best = std::numeric_limits<double>::infinity();
    double bx = (x1 + x2) / 2;
    double by = (y1 + y2) / 2;
    for (int pass = 0; pass < 3; ++pass) {
        const double w = x2 - x1;
        const double h = y2 - y1;
        for (int row = 0; row <= 8; ++row) {
            const double cy = y1 + row * h / 8;
            for (int col = 0; col <= 8; ++col) {
                const double cx = x1 + col * w / 8;
                double worst = 0;
                for (const xyrec& p : xy) {
                    const double dx = p.x - cx;
                    const double dy = p.y - cy;
                    worst = std::max(worst, dx * dx + dy * dy);
                    if (worst >= best)
                        break;
                }
                if (worst < best) {
                    best = worst;
                    bx = cx;
                    by = cy;
                }
            }
        }
        x1 = bx - w / 16;
        x2 = bx + w / 16;
        y1 = by - h / 16;
        y2 = by + h / 16;
    }
    xc = bx;
    yc = by;
    r = std::sqrt(best);
}

double TlineMan::plumpness(const Txyvalues& xy) {
    double xc = 0, yc = 0, r = 0;
    boundingCircle(xy, xc, yc, r);
    const double a = area(xy);
    const double circle = std::numbers::pi * r * r;
    return circle > 0 ? a / circle : 0.0;
}

// --- Points along a line ---

// Finishing on segment i at fraction f: the point, the unit direction of the segment, vc = i and
// u1 = f. A segment without length has no direction: (0, 0).
void TlineMan::LinePercentPoint(double& x, double& y, double& dx, double& dy, const Txyvalues& xy,
                                double percent) {
    x = 0;
    y = 0;
    if (xy.empty())
        return;
    x = xy[0].x;
    y = xy[0].y;
    const size_t n = xy.size();
    if (n == 1)
        return;
    const auto finish = [&](size_t i, double f) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        x = p.x + (q.x - p.x) * f;
        y = p.y + (q.y - p.y) * f;
        const double len = distance(p, q);
        dx = len > 0 ? (q.x - p.x) / len : 0.0;
        dy = len > 0 ? (q.y - p.y) / len : 0.0;
        fvc = static_cast<double>(i);
        u1 = f;
    };
    const auto fractionOf = [](double part, double len) { return len > 0 ? part / len : 0.0; };
    const double total = linelength(xy);
    const double d = total * percent / 100;
    if (d <= 0) {
        finish(0, fractionOf(d, distance(xy[0], xy[1])));
        return;
    }
    if (percent < 100) {
        double v = 0;
        for (size_t i = 0; i + 1 < n && d > v; ++i) {
            const double s = distance(xy[i], xy[i + 1]);
            if (d <= v + s) {
                finish(i, (d - v) / s);
                return;
            }
            v += s;
        }
        // Rounding can leave d just beyond the summed lengths: the line's end.
        finish(n - 2, 1);
        return;
    }
    const double s = distance(xy[n - 2], xy[n - 1]);
    finish(n - 2, fractionOf(s + (d - total), s));
}

void TlineMan::LinePercentPoint(double& x, double& y, const Txyvalues& xy, double percent) {
    double dx = 0, dy = 0;
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::LinePercentPoint(double& u, const Txyvalues& xy, double percent) {
    double x = 0, y = 0;
    LinePercentPoint(x, y, xy, percent);
    u = fvc + u1;
}

void TlineMan::LinePercentPoint(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy,
                                double percent) {
    double wx = 0, wy = 0;
    LinePercentPoint(wx, wy, dx, dy, lineman_p::toDoubles(xy), percent);
    x = plat::round32(wx);
    y = plat::round32(wy);
}

void TlineMan::LinePercentPoint(int32_t& x, int32_t& y, const Tpoints& xy, double percent) {
    double dx = 0, dy = 0;
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

void TlineMan::LineMidPoint(double& x, double& y, const Txyvalues& xy) {
    LinePercentPoint(x, y, xy, 50);
}

void TlineMan::LineMidPoint(int32_t& x, int32_t& y, const Tpoints& xy) {
    LinePercentPoint(x, y, xy, 50);
}

void TlineMan::lineFromEnd(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy,
                           double distance, bool fromStart) {
    const double total = linelength(xy);
    double percent = 50;
    if (total > 0) {
        percent = fromStart ? std::min(distance / total * 100, 50.0)
                            : std::max((total - distance) / total * 100, 50.0);
    }
    LinePercentPoint(x, y, dx, dy, xy, percent);
}

} // namespace qv
