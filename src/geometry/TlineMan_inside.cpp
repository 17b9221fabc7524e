// Point in ring and polygon, and the ring-or-boundary tests that fill the hit record.

#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

using lineman_p::toIndex;

namespace {

// x lies in the segment's x-range with the smaller end included and the larger excluded.
bool inHalfOpen(double v, double a, double b) {
    return (a <= v && v < b) || (b <= v && v < a);
}

// Bit k of below is set when v[k].x < x, of above when v[k].x > x, for k < count <= 64. A NaN
// sets neither, so its segments are always looked at.
void sidesOfX(const xyrec* v, size_t count, double x, uint64_t& below, uint64_t& above) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d vx = _mm_set1_pd(x);
    for (; k + 2 <= count; k += 2) {
        const __m128d xs = _mm_unpacklo_pd(_mm_loadu_pd(&v[k].x), _mm_loadu_pd(&v[k + 1].x));
        below |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmplt_pd(xs, vx))) << k;
        above |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(xs, vx))) << k;
    }
#endif
    for (; k < count; ++k) {
        below |= static_cast<uint64_t>(v[k].x < x) << k;
        above |= static_cast<uint64_t>(v[k].x > x) << k;
    }
}

constexpr int32_t hitInside = 1;
constexpr int32_t hitSegment = 2;
constexpr int32_t hitVertex = 4;
constexpr int32_t hitFirst = 8;
constexpr int32_t hitLast = 16;
constexpr int32_t hitSinglePoint = 32;

} // namespace

// A ray from the point towards increasing y; inside when it crosses the ring an odd number of
// times. A segment takes part when x lies in its x-range with the smaller end included and the
// larger excluded, so a vertex the ring passes through in x is counted once. A point on the
// boundary is outside; that includes the vertices the half-open ranges leave out, where the ring
// turns back at its largest x or at the top of a vertical spike: no segment's crossing sees
// them, so they are looked at on their own.
bool TlineMan::inLoop(double x, double y, const Txyvalues& xy) const {
    const double eq = trig->equality;
    const size_t n = xy.size();
    if (n < 2)
        return false;
    bool inside = false;
    // Most segments lie wholly to one side of x and can play no part; they are found 63 at a time
    // from the vertices' sides, and only the others go through the full test, in ring order.
    const size_t segments = n - 1;
    for (size_t base = 0; base < segments; base += 63) {
        const size_t m = std::min<size_t>(63, segments - base);
        uint64_t below = 0;
        uint64_t above = 0;
        sidesOfX(xy.data() + base, m + 1, x, below, above);
        uint64_t part =
            ~((below & (below >> 1)) | (above & (above >> 1))) & ((uint64_t{1} << m) - 1);
        while (part != 0) {
            const size_t i = base + static_cast<size_t>(std::countr_zero(part));
            part &= part - 1;
            const double xi = xy[i].x;
            const double yi = xy[i].y;
            const double xj = xy[i + 1].x;
            const double yj = xy[i + 1].y;
            if (xi == xj) {
                if (x == xi && std::min(yi, yj) <= y && y <= std::max(yi, yj))
                    return false;
                continue;
            }
            if (!inHalfOpen(x, xi, xj)) {
                if (x == std::max(xi, xj) && !(std::fabs((xi > xj ? yi : yj) - y) > eq))
                    return false; // on the larger-x end
                continue;
            }
            const double h = yi + (yj - yi) * ((x - xi) / (xj - xi));
            if (h - y > eq)
                inside = !inside;
            else if (!(y - h > eq))
                return false; // on the boundary
        }
    }
    return inside;
}

bool TlineMan::inLoop(int32_t x, int32_t y, const Tpoints& xy) const {
    const size_t n = xy.size();
    bool inside = false;
    for (size_t i = 0; i + 1 < n; ++i) {
        const int32_t xi = xy[i].x;
        const int32_t xj = xy[i + 1].x;
        if (xi == xj || !((xi <= x && x < xj) || (xj <= x && x < xi)))
            continue;
        const double u =
            static_cast<double>(int64_t{x} - xi) / static_cast<double>(int64_t{xj} - xi);
        const double h = xy[i].y + (xy[i + 1].y - static_cast<double>(xy[i].y)) * u;
        if (h > y)
            inside = !inside;
    }
    return inside;
}

bool TlineMan::inPolygon(double x, double y, const TpolyXyValues& xy) {
    if (xy.empty())
        return false;
    bool result = inLoop(x, y, xy[0]);
    for (size_t k = 1; result && k < xy.size(); ++k)
        result = !inLoop(x, y, xy[k]);
    if (result)
        fhit.hittype = hitInside;
    return result;
}

bool TlineMan::inPolygon(double x, double y, const TpolyXyValues& xy, double minx, double miny,
                         double maxx, double maxy) {
    if (!trig->inBox(x, y, minx, miny, maxx, maxy))
        return false;
    return inPolygon(x, y, xy);
}

int32_t TlineMan::inPolygon(double x, double y, const TpolyPolyXYvalues& xy) {
    for (size_t k = 0; k < xy.size(); ++k)
        if (inPolygon(x, y, xy[k]))
            return toIndex(k);
    return -1;
}

int32_t TlineMan::inHole(double x, double y, const TpolyXyValues& xy) const {
    for (size_t k = 1; k < xy.size(); ++k)
        if (inLoop(x, y, xy[k]))
            return toIndex(k);
    return -1;
}

bool TlineMan::inLoops(double x, double y, const TpolyXyValues& xy) {
    bool odd = false;
    for (const Txyvalues& ring : xy)
        if (inLoop(x, y, ring))
            odd = !odd;
    if (odd)
        fhit.hittype = hitInside;
    return odd;
}

int32_t TlineMan::inWhichLoop(double x, double y, const TpolyXyValues& xy) {
    int32_t best = -1;
    double bestArea = 0;
    for (size_t k = 0; k < xy.size(); ++k) {
        const double a = area(xy[k]);
        if (a > 0 && (best < 0 || a < bestArea) && inLoop(x, y, xy[k])) {
            best = toIndex(k);
            bestArea = a;
        }
    }
    return best;
}

// Vocabulary: the ray goes from the point towards decreasing y and counts the segments below it;
// the boundary is looked for at the same time, with `trig->equality` replaced by snap for the
// call. A segment hit records the segment's first vertex and the fraction last computed; a hit
// within snap of either end becomes a vertex hit (4, plus 8 for the first vertex and 16 for the
// last; the last point of a closed line is vertex 0). On a closed line the walk goes on after a
// hit to finish the signed area, which is left in farea.
bool TlineMan::inOrOnLoop(double x, double y, double snap, const Txyvalues& xy) {
    fhit.hittype = 0;
    fhit.vertex = 0;
    const size_t n = xy.size();
    if (n == 0)
        return false;
    if (n == 1) {
        if (!(trig->getdistance(x, y, xy[0].x, xy[0].y) <= snap))
            return false;
        fhit.hittype = hitSinglePoint;
        return true;
    }
    TequalityScope scope(*trig, snap);
    const bool isClosed = xy.front() == xy.back();
    const auto vertexOf = [&](size_t i) { return isClosed && i == n - 1 ? 0 : i; };
    const auto vertexHit = [&](size_t v) {
        fhit.vertex = toIndex(v);
        fhit.x = xy[v].x;
        fhit.y = xy[v].y;
        fhit.u = 0;
        fhit.hittype += hitVertex;
        if (v == 0)
            fhit.hittype += hitFirst;
        if (v == n - 1)
            fhit.hittype += hitLast;
    };
    double px = x;
    double py = y;
    double sum = 0;
    int32_t below = 0;
    for (size_t i = 0; i + 1 < n && (isClosed || fhit.hittype == 0); ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        sum += (q.x - p.x) * (p.y + q.y) / 2;
        if (fhit.hittype != 0)
            continue;
        double fraction = 0;
        if (inHalfOpen(px, p.x, q.x)) {
            const double u = (px - p.x) / (q.x - p.x);
            fraction = u;
            if (py > p.y + (q.y - p.y) * u)
                ++below;
            if (trig->equal(p.y, py) && trig->equal(q.y, py))
                fhit.hittype = hitSegment;
        }
        if (inHalfOpen(py, p.y, q.y)) {
            const double dx = q.x - p.x;
            const double dy = q.y - p.y;
            const double t = ((px - p.x) * dx + (py - p.y) * dy) / (dx * dx + dy * dy);
            fraction = t;
            const double fx = p.x + dx * t;
            const double fy = p.y + dy * t;
            if (trig->inBox(fx, fy, px - snap, py - snap, px + snap, py + snap)) {
                fhit.hittype = hitSegment;
                px = fx;
                py = fy;
            }
        }
        if (fhit.hittype != hitSegment)
            continue;
        fhit.x = px;
        fhit.y = py;
        fhit.vertex = toIndex(i);
        fhit.u = fraction;
        const xyrec here{px, py};
        if (trig->equal(here, p))
            vertexHit(i);
        else if (trig->equal(here, q))
            vertexHit(vertexOf(i + 1));
    }
    // A point near a vertex where the ring turns back in both x and y lies in the half-open
    // ranges of neither segment there (the top right corner of a square, for one); it is found
    // by its distance to the vertices instead.
    if (fhit.hittype == 0) {
        const xyrec here{px, py};
        for (size_t v = 0; v < n; ++v) {
            if (trig->equal(here, xy[v])) {
                fhit.hittype = hitSegment;
                vertexHit(vertexOf(v));
                break;
            }
        }
    }
    if (isClosed && below % 2 == 1)
        fhit.hittype += hitInside;
    farea = sum;
    fclockwise = sum >= 0;
    return fhit.hittype != 0;
}

int32_t TlineMan::inOrOnWhichLoop(double x, double y, double snap, const TpolyXyValues& xy) {
    int32_t best = -1;
    double bestArea = 0;
    for (size_t k = 0; k < xy.size(); ++k) {
        const double a = area(xy[k]);
        if (a > 0 && (best < 0 || a < bestArea) && inOrOnLoop(x, y, snap, xy[k])) {
            best = toIndex(k);
            bestArea = a;
        }
    }
    return best;
}

// The first ring that has the point on its boundary decides; otherwise the smallest ring that
// holds the point tells by its orientation whether it is an outer ring or a hole.
bool TlineMan::inOrOnPolygon(double x, double y, double snap, const TpolyXyValues& xy) {
    fhit.loop = 0;
    fhit.hittype = 0;
    fhit.x = x;
    fhit.y = y;
    if (xy.empty())
        return false;
    bool holds = false;
    double smallest = 0;
    for (size_t k = 0; k < xy.size(); ++k) {
        if (!inOrOnLoop(x, y, snap, xy[k]))
            continue;
        if (fhit.hittype & (hitSegment | hitSinglePoint)) {
            fhit.loop = toIndex(k);
            return true;
        }
        if ((fhit.hittype & hitInside) && (!holds || std::fabs(farea) < std::fabs(smallest))) {
            smallest = farea;
            holds = true;
        }
    }
    const bool inside = holds && smallest > 0;
    fhit.hittype = inside ? hitInside : 0;
    return inside;
}

int32_t TlineMan::closestToWhichLoop(double x, double y, const TpolyXyValues& xy) const {
    if (xy.size() < 2)
        return 0;
    int32_t best = 0;
    double bestDistance = DistanceTo(x, y, xy[0]);
    for (size_t k = 1; k < xy.size(); ++k) {
        const double d = DistanceTo(x, y, xy[k]);
        if (d < bestDistance) {
            bestDistance = d;
            best = toIndex(k);
        }
    }
    return best;
}

} // namespace qv
