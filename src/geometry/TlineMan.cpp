#include "geometry/TlineMan.h"

#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>

namespace qv {

TlineMan* lineman = nullptr;

namespace {

// Work record of one ring while rings are sorted into polygons.
struct looprec {
    int32_t parent = -1;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double area = 0;
    bool hasChildren = false;
};

double distance(const xyrec& a, const xyrec& b) {
    return trig->getdistance(a.x, a.y, b.x, b.y);
}

// A point position (vertex + fraction) lies on a line of n points when the vertex exists and,
// for a fraction other than 0, so does the segment after it.
bool onLine(size_t n, int32_t vertex, double fraction) {
    if (vertex < 0 || static_cast<size_t>(vertex) >= n || !std::isfinite(fraction))
        return false;
    return fraction == 0 || static_cast<size_t>(vertex) + 1 < n;
}

xyrec pointAt(const Txyvalues& xy, int32_t vertex, double fraction) {
    const auto v = static_cast<size_t>(vertex);
    if (fraction == 0)
        return xy[v];
    const xyrec& a = xy[v];
    const xyrec& b = xy[v + 1];
    return {a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction};
}

} // namespace

TlineMan::TlineMan() = default;

TlineMan::~TlineMan() = default;

// --- Measures ---

double TlineMan::area(const Txyvalues& xy) {
    double sum = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        sum += (xy[i + 1].x - xy[i].x) * (xy[i + 1].y + xy[i].y) / 2;
    fclockwise = sum >= 0;
    return sum;
}

void TlineMan::bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const {
    if (xy.empty())
        return;
    x1 = x2 = xy[0].x;
    y1 = y2 = xy[0].y;
    for (const xyrec& p : xy) {
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
    }
}

// --- Point in ring ---

// A ray from the point towards increasing y; inside when it crosses the ring an odd number of
// times. A segment takes part when x lies in its x-range with the smaller end included and the
// larger excluded, so a vertex the ring passes through in x is counted once.
bool TlineMan::inLoop(double x, double y, const Txyvalues& xy) const {
    const double eq = trig->equality;
    bool inside = false;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const double xi = xy[i].x;
        const double yi = xy[i].y;
        const double xj = xy[i + 1].x;
        const double yj = xy[i + 1].y;
        if (xi == xj) {
            if (x == xi && std::min(yi, yj) <= y && y < std::max(yi, yj))
                return false;
            continue;
        }
        if (!((xi <= x && x < xj) || (xj <= x && x < xi)))
            continue;
        const double h = yi + (yj - yi) * ((x - xi) / (xj - xi));
        if (h - y > eq)
            inside = !inside;
        else if (!(y - h > eq))
            return false; // on the boundary
    }
    return inside;
}

// --- Points, closure and extraction ---

bool TlineMan::equal(const xyrec& a, const xyrec& b) const {
    return trig->equal(a, b);
}

bool TlineMan::equal(const xyrec& a, const xyrec& b, double snap) const {
    return std::fabs(a.x - b.x) <= snap && std::fabs(a.y - b.y) <= snap;
}

bool TlineMan::closed(const Txyvalues& xy) const {
    return xy.size() >= 2 && equal(xy.front(), xy.back());
}

void TlineMan::closeLoop(Txyvalues& xy) const {
    if (xy.size() < 3)
        return;
    if (equal(xy.front(), xy.back()))
        xy.back() = xy.front();
    else
        xy.push_back(xy.front());
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, int32_t vertex1, double frac1,
                       int32_t vertex2, double frac2) const {
    const size_t n = source.size();
    if (!onLine(n, vertex1, frac1) || !onLine(n, vertex2, frac2))
        return false;
    const double e1 = vertex1 + frac1;
    const double e2 = vertex2 + frac2;
    if (e1 == e2)
        return false;
    if (e2 < e1) {
        std::swap(vertex1, vertex2);
        std::swap(frac1, frac2);
    }
    // Inner points run from vertex1 + 1 to vertex2, or to vertex2 - 1 when the end point is
    // vertex2 itself or lies before it.
    const int32_t lastInner = frac2 > 0 ? vertex2 : vertex2 - 1;
    Txyvalues part;
    part.reserve(static_cast<size_t>(std::max(lastInner - vertex1, 0)) + 2);
    part.push_back(pointAt(source, vertex1, frac1));
    for (int32_t k = vertex1 + 1; k <= lastInner; ++k)
        part.push_back(source[static_cast<size_t>(k)]);
    part.push_back(pointAt(source, vertex2, frac2));
    xy = std::move(part);
    return true;
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, double pos1, double pos2) const {
    // Positions off the line (NaN, negative, beyond the last point) are refused before they are
    // split into a vertex and a fraction.
    const double last = static_cast<double>(source.size()) - 1;
    if (!(pos1 >= 0 && pos1 <= last && pos2 >= 0 && pos2 <= last))
        return false;
    const double t1 = std::trunc(pos1);
    const double t2 = std::trunc(pos2);
    return extract(xy, source, static_cast<int32_t>(t1), pos1 - t1, static_cast<int32_t>(t2),
                   pos2 - t2);
}

// --- Cleaning ---

void TlineMan::eliminateDuplicates(Txyvalues& xy) const {
    eliminateDuplicates(xy, trig->equality);
}

// Walks from the last point back; the point being merged carries the midpoints made so far, so a
// run of coincident points collapses into one point placed by repeated halving.
void TlineMan::eliminateDuplicates(Txyvalues& xy, double snap) const {
    if (xy.size() < 2)
        return;
    Txyvalues kept; // in reverse order
    kept.reserve(xy.size());
    xyrec current = xy.back();
    for (size_t a = xy.size() - 1; a >= 1; --a) {
        const xyrec& before = xy[a - 1];
        if (equal(current, before, snap)) {
            current = {(current.x + before.x) / 2, (current.y + before.y) / 2};
        } else {
            kept.push_back(current);
            current = before;
        }
    }
    kept.push_back(current);
    std::reverse(kept.begin(), kept.end());
    xy = std::move(kept);
}

// The walk runs from the second-last point back to the first. The points not yet visited stay in
// `work` (from `start` to `cur`), the visited ones that remain go on a stack whose top is the
// point just after `cur`; each step is then constant work. A closed ring is opened first and its
// indices wrap: the neighbour before the first point is the last point, and the neighbour after
// the last is the first. An open line does not wrap: its ends have one neighbour and are no tips.
void TlineMan::eliminateSpikes(Txyvalues& xy) const {
    if (xy.size() < 3)
        return;
    const bool wasClosed = closed(xy);
    const size_t m = xy.size() - (wasClosed ? 1 : 0);
    // A closed there-and-back of three points has no point that could be a tip with two distinct
    // neighbours; it is left as it is rather than losing its closing point.
    if (m < 3)
        return;
    const Txyvalues& work = xy;
    Txyvalues stack;
    stack.reserve(m);
    stack.push_back(work[m - 1]);
    size_t start = 0;
    // cur is one past the current point, so that the walk can end below start without wrapping.
    size_t curEnd = m - 1;
    const auto count = [&] { return (curEnd - start) + stack.size(); };
    // Fewer than three points hold no spike.
    while (curEnd > start && count() >= 3) {
        const size_t cur = curEnd - 1;
        const xyrec* left = nullptr;
        if (cur > start)
            left = &work[cur - 1];
        else if (wasClosed)
            left = &stack.front();
        const xyrec* right = nullptr;
        if (!stack.empty())
            right = &stack.back();
        else if (wasClosed)
            right = &work[start];
        if (left && right && equal(*left, *right)) {
            if (!stack.empty())
                stack.pop_back();
            else
                ++start;
        } else {
            stack.push_back(work[cur]);
        }
        --curEnd; // the current point is either deleted or now on the stack
    }
    Txyvalues result;
    result.reserve(count() + 1);
    result.insert(result.end(), work.begin() + static_cast<std::ptrdiff_t>(start),
                  work.begin() + static_cast<std::ptrdiff_t>(curEnd));
    result.insert(result.end(), stack.rbegin(), stack.rend());
    if (wasClosed)
        closeLoop(result);
    xy = std::move(result);
}

// The walk runs over the segments from the last to the first. Points not yet visited stay in xy
// (0 to i); the remaining visited points go on a stack whose top is point i + 1, so deleting the
// far point of segment i is a pop and deleting its near point is not pushing it. Lengths are
// always measured between the points that are neighbours at that moment.
bool TlineMan::removeShortSegments(Txyvalues& xy, double minlength) const {
    if (!(minlength > 0) || xy.size() < 2)
        return false;
    bool met = false;
    Txyvalues stack;
    stack.reserve(xy.size());
    stack.push_back(xy.back());
    for (size_t k = xy.size() - 1; k >= 1; --k) {
        const size_t i = k - 1;
        const xyrec& p = xy[i];
        if (!(distance(p, stack.back()) < minlength)) {
            stack.push_back(p);
            continue;
        }
        met = true;
        if (i == 0) {
            // The first point stays; its far point goes while the line keeps more than 2 points.
            if (1 + stack.size() > 2)
                stack.pop_back();
            stack.push_back(p);
        } else if (stack.size() >= 2) {
            // A following segment exists: join to the shorter neighbour.
            const double previous = distance(xy[i - 1], p);
            const double following = distance(stack.back(), stack[stack.size() - 2]);
            if (previous > following) {
                stack.pop_back();
                stack.push_back(p);
            }
            // else the near point goes and the joined previous segment is visited next
        }
        // else the last segment: its near point goes
    }
    std::reverse(stack.begin(), stack.end());
    xy = std::move(stack);
    return met;
}

// --- Ring nesting ---

void TlineMan::ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys) {
    ParentPolys(xy, polys, true);
}

void TlineMan::ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys,
                           bool saveInnerIslands) {
    polys.clear();
    if (xy.empty())
        return;
    setproc("ParentPolys");
    try {
        seterr("a");
        TpolyXyValues rings = xy;
        for (Txyvalues& ring : rings)
            closeLoop(ring);
        if (rings.size() == 1) {
            if (area(rings[0]) < 0)
                std::reverse(rings[0].begin(), rings[0].end());
            polys.push_back(std::move(rings));
            setproc("");
            return;
        }

        seterr("b");
        std::vector<looprec> loops(rings.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            looprec& r = loops[i];
            bounds(r.minx, r.miny, r.maxx, r.maxy, rings[i]);
            r.area = area(rings[i]);
        }

        // Test point: a point of the boundary that is no vertex, 0.12345 of the way along the
        // first segment whose x increases. A ring without such a segment has no test point and
        // so no parent.
        seterr("c");
        std::vector<bool> hasTestPoint(rings.size(), false);
        Txyvalues testPoint(rings.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            const Txyvalues& ring = rings[i];
            for (size_t f = 0; f + 1 < ring.size(); ++f) {
                if (ring[f].x < ring[f + 1].x) {
                    testPoint[i] = {ring[f].x + (ring[f + 1].x - ring[f].x) * 0.12345,
                                    ring[f].y + (ring[f + 1].y - ring[f].y) * 0.12345};
                    hasTestPoint[i] = true;
                    break;
                }
            }
        }

        // A ring's parent is the smallest ring larger than it that holds its test point; of
        // equal areas the lower index wins.
        seterr("d");
        for (size_t a = 0; a < rings.size(); ++a) {
            if (!hasTestPoint[a])
                continue;
            looprec& ra = loops[a];
            for (size_t b = 0; b < rings.size(); ++b) {
                if (b == a)
                    continue;
                const looprec& rb = loops[b];
                if (!(std::fabs(ra.area) < std::fabs(rb.area)) ||
                    !trig->BoxesIntersect(ra.minx, ra.miny, ra.maxx, ra.maxy, rb.minx, rb.miny,
                                          rb.maxx, rb.maxy))
                    continue;
                if (ra.parent >= 0 &&
                    !(std::fabs(loops[static_cast<size_t>(ra.parent)].area) > std::fabs(rb.area)))
                    continue;
                if (inLoop(testPoint[a].x, testPoint[a].y, rings[b]))
                    ra.parent = static_cast<int32_t>(b);
            }
        }
        for (const looprec& r : loops)
            if (r.parent >= 0)
                loops[static_cast<size_t>(r.parent)].hasChildren = true;

        seterr("e");
        for (size_t i = 0; i < rings.size(); ++i) {
            const looprec& r = loops[i];
            if (!(r.parent < 0 || r.hasChildren || saveInnerIslands))
                continue;
            TpolyXyValues polygon;
            polygon.push_back(rings[i]);
            if (r.area < 0)
                std::reverse(polygon[0].begin(), polygon[0].end());
            for (size_t j = 0; j < rings.size(); ++j) {
                if (loops[j].parent != static_cast<int32_t>(i))
                    continue;
                polygon.push_back(rings[j]);
                if (loops[j].area > 0)
                    std::reverse(polygon.back().begin(), polygon.back().end());
            }
            polys.push_back(std::move(polygon));
        }
    } catch (const std::exception&) {
        log("ParentPolys error: " + ferr);
    }
    setproc("");
}

} // namespace qv
