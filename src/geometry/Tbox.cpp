/*
 * Finds where segments, lines and rings cross an axis-parallel box, and clips polygons to it. The
 * edge tests rest on one exact segment solver, whose fractions the line tests turn into positions,
 * points and the fields minu, maxu and isOutside. Those fields are overwritten by the next test,
 * so clipPolygon reads them straight after each segment. Clipping takes one of two routes per
 * ring: a ring with a vertex in the box gets its crossings inserted and its outer vertices pulled
 * in, while a ring without one goes through the half-plane clip in clipRing.
 */
#include "geometry/Tbox.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace qv {

namespace {

// Inserts a value so that the list stays ascending; a value already present is not added again.
void insertAscendingOnce(Tdlist& list, double value) {
    // The search returns the first element greater than the value, so an equal one can only stand
    // directly before it: adding 0.5 to 0.5, 1.5 lands on 1.5 and finds 0.5 just before. The
    // comparison is exact, so positions that differ in the last bit are both kept.
    const auto at = std::upper_bound(list.begin(), list.end(), value);
    if (at != list.begin() && *(at - 1) == value)
        return;
    list.insert(at, value);
}

xyrec between(const xyrec& a, const xyrec& b, double u) {
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
}

// Twice the signed area of a ring (the closing segment is taken from the last point back to the
// first).
double doubleArea(const Txyvalues& ring) {
    double s = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const xyrec& p = ring[i];
        const xyrec& q = ring[(i + 1) % ring.size()];
        // Twice the trapezoid between the segment and the x axis. With y upwards a clockwise ring
        // sums to a positive value: (0,0), (0,1), (1,1), (1,0) gives 2. A repeated closing point
        // adds 0, so closed and open rings give the same result.
        s += (q.x - p.x) * (q.y + p.y);
    }
    return s;
}

} // namespace

Tbox::Tbox(TlineMan& lm) : flineMan(lm) {}

bool Tbox::linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4, double& u1, double& u2) {
    setproc("linesCross");
    const double a = x2 - x1;
    const double b = y2 - y1;
    const double c = x4 - x3;
    const double d = y4 - y3;
    const double e = x1 - x3;
    const double f = y1 - y3;
    // Zero for parallel directions, which includes a segment lying along an edge and a segment of
    // no length; u1 and u2 then keep their values. For (0,0)-(4,0) against (2,-1)-(2,3) it is 16,
    // giving u1 = 8/16 = 0.5 and u2 = 4/16 = 0.25.
    const double denom = d * a - c * b;
    bool result = false;
    if (denom != 0) {
        u1 = (c * f - d * e) / denom;
        u2 = (a * f - b * e) / denom;
        result = 0 <= u1 && u1 <= 1 && 0 <= u2 && u2 <= 1;
    }
    setproc("");
    return result;
}

bool Tbox::lineintersects(double x1, double y1, double x2, double y2) {
    setproc("LineIntersects");
    // Set before the extent test so that the early return reports the segment as outside. That
    // return leaves minu and maxu from an earlier test, so they are to be read only after a true
    // result.
    isOutside = true;
    if (!trig->BoxesOverlap(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                            minx + snap, miny + snap, maxx - snap, maxy - snap)) {
        setproc("");
        return false;
    }
    // Starting at the opposite ends of 0..1 lets the first crossing set both values, even one at
    // exactly 0 or 1, because the comparisons below include equality. A single crossing at 0.3
    // ends with minu = maxu = 0.3.
    minu = 1;
    maxu = 0;
    isOutside = false;
    minfound = false;
    maxfound = false;
    const double edges[4][4] = {{minx, miny, minx, maxy},
                                {maxx, miny, maxx, maxy},
                                {minx, miny, maxx, miny},
                                {minx, maxy, maxx, maxy}};
    bool crossed = false;
    for (const auto& edge : edges) {
        double u1 = 0;
        double u2 = 0;
        if (!linesCross(x1, y1, x2, y2, edge[0], edge[1], edge[2], edge[3], u1, u2))
            continue;
        crossed = true;
        if (u1 <= minu) {
            minu = u1;
            minfound = true;
        }
        if (u1 >= maxu) {
            maxu = u1;
            maxfound = true;
        }
    }
    // Without a crossing the segment does not change sides, so its first point speaks for all of
    // it.
    if (!crossed)
        isOutside = !trig->inBox(x1, y1, minx, miny, maxx, maxy);
    setproc("");
    return crossed;
}

bool Tbox::lineintersects(const Txyvalues& xy) {
    // Each segment test overwrites isOutside, so the verdict for the whole line is gathered here
    // and stored after the loop. A line of fewer than two points runs no test and ends as outside.
    bool allOutside = true;
    bool result = false;
    for (size_t i = 0; i + 1 < xy.size() && !result; ++i) {
        result = lineintersects(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
        if (!isOutside)
            allOutside = false;
    }
    isOutside = allOutside;
    return result;
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u) {
    return lineintersects(xy, u, 0);
}

bool Tbox::lineintersects(const Txyvalues& xy, Tdlist& u, int32_t ellipseSteps) {
    setproc("LineIntersects");
    u.clear();
    cutXY.clear();
    Txyvalues edges;
    if (ellipseSteps > 0) {
        const double cx = (minx + maxx) / 2;
        const double cy = (miny + maxy) / 2;
        const double hw = (maxx - minx) / 2;
        const double hh = (maxy - miny) / 2;
        const double step = 360.0 / ellipseSteps;
        // Running up to and including ellipseSteps gives one point more than there are segments,
        // which closes the outline. For a box 0..4 by 0..2 and 4 steps, k = 0 gives (2,2) and k =
        // 1 gives (4,1).
        for (int32_t k = 0; k <= ellipseSteps; ++k) {
            const double angle = k * step * std::numbers::pi / 180;
            edges.push_back({cx + hw * std::sin(angle), cy + hh * std::cos(angle)});
        }
    }
    const xyrec corners[4][2] = {{{minx, miny}, {minx, maxy}},
                                 {{maxx, miny}, {maxx, maxy}},
                                 {{minx, miny}, {maxx, miny}},
                                 {{minx, maxy}, {maxx, maxy}}};
    const auto tryEdge = [&](size_t n, const xyrec& p, const xyrec& q, const xyrec& e1,
                             const xyrec& e2) {
        double u1 = 0;
        double u2 = 0;
        if (!linesCross(p.x, p.y, q.x, q.y, e1.x, e1.y, e2.x, e2.y, u1, u2) || !(u1 > 0))
            return;
        // A crossing at 0.25 of segment 2 is stored as 2.25. A line through a corner crosses two
        // edges at one place: equal positions enter u once, but cutXY gets a point for each edge,
        // so the two lists cannot be paired by index.
        insertAscendingOnce(u, static_cast<double>(n) + u1);
        cutXY.push_back(between(e1, e2, u2));
    };
    for (size_t n = 0; n + 1 < xy.size(); ++n) {
        const xyrec& p = xy[n];
        const xyrec& q = xy[n + 1];
        if (ellipseSteps < 1) {
            for (const auto& edge : corners)
                tryEdge(n, p, q, edge[0], edge[1]);
        } else {
            for (size_t k = 0; k + 1 < edges.size(); ++k)
                tryEdge(n, p, q, edges[k], edges[k + 1]);
        }
    }
    const bool result = !u.empty();
    if (result) {
        isOutside = false;
    } else if (xy.size() >= 2) {
        // The middle is sampled because the line may start on an edge: a crossing at position 0 is
        // not recorded, and the start point would not tell which side the line runs on.
        const xyrec mid = between(xy[0], xy[1], 0.5);
        isOutside = !trig->inBox(mid.x, mid.y, minx, miny, maxx, maxy);
    } else {
        isOutside = xy.empty() || !trig->inBox(xy[0].x, xy[0].y, minx, miny, maxx, maxy);
    }
    setproc("");
    return result;
}

bool Tbox::PolygonIntersects(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                             bool isLine) {
    // The two early returns below report a meeting without looking for crossings, so cutfound
    // stays false and cutU keeps its old contents. Callers have to check cutfound before using
    // cutU.
    cutfound = false;
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2)
        return true;
    // A ring that encloses the box crosses none of its edges; testing the box centre catches that
    // case.
    if (!isLine && flineMan.inLoop((minx + maxx) / 2, (miny + maxy) / 2, xy))
        return true;
    cutfound = lineintersects(xy, cutU);
    return cutfound;
}

bool Tbox::PolygonIntersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                             bool isLine) {
    cutfound = false;
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2)
        return true;
    if (!isLine && flineMan.inPolygon((minx + maxx) / 2, (miny + maxy) / 2, xy))
        return true;
    for (const Txyvalues& part : xy) {
        // This overload stops at the first crossing, so cutfound is set but cutU is not filled.
        if (lineintersects(part)) {
            cutfound = true;
            return true;
        }
    }
    return false;
}

bool Tbox::PolygonIntersects(const TpolyXyValues& xy, bool isLine) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    flineMan.bounds(x1, y1, x2, y2, xy);
    return PolygonIntersects(x1, y1, x2, y2, xy, isLine);
}

bool Tbox::radialIntersects(double x1, double y1, double& cutX, double& cutY) {
    setproc("RadialIntersects");
    const bool outside = !trig->inBox(x1, y1, minx, miny, maxx, maxy);
    if (outside) {
        const double cx = (minx + maxx) / 2;
        const double cy = (miny + maxy) / 2;
        const double edges[4][4] = {{minx, miny, minx, maxy},
                                    {maxx, miny, maxx, maxy},
                                    {minx, miny, maxx, miny},
                                    {minx, maxy, maxx, maxy}};
        for (const auto& edge : edges) {
            double u1 = 0;
            double u2 = 0;
            // The box is convex and its centre lies inside, so the way in crosses the border at
            // one place and the first hit is enough. From (6,1) to the centre (2,1) of a box 0..4
            // by 0..2, the right edge is met at u1 = 0.5, giving (4,1).
            if (linesCross(x1, y1, cx, cy, edge[0], edge[1], edge[2], edge[3], u1, u2)) {
                cutX = x1 + u1 * (cx - x1);
                cutY = y1 + u1 * (cy - y1);
                break;
            }
        }
    }
    setproc("");
    return outside;
}

// Sutherland-Hodgman against the four half-planes of the box. The ring is taken without its
// closing point and closed again at the end; what comes back without area (a ring that only runs
// along the box's edges) counts as nothing.
Txyvalues Tbox::clipRing(const Txyvalues& ring) const {
    Txyvalues poly = ring;
    if (poly.size() > 1 && poly.front() == poly.back())
        poly.pop_back();
    const auto clipTo = [&poly](auto inside, auto cross) {
        Txyvalues out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const xyrec& p = poly[i];
            const xyrec& q = poly[(i + 1) % poly.size()];
            const bool pin = inside(p);
            const bool qin = inside(q);
            if (pin)
                out.push_back(p);
            // Neighbours on different sides of the limit add the point where they cross it. Each
            // pass works on the output of the one before, and a ring emptied by one pass stays
            // empty through the rest.
            if (pin != qin)
                out.push_back(cross(p, q));
        }
        poly = std::move(out);
    };
    const auto atX = [](const xyrec& p, const xyrec& q, double x) -> xyrec {
        // The divisor cannot be 0, since this is called only for two points on different sides of
        // x. The limit itself is used as the coordinate, so the new point lies exactly on the
        // edge: (-1,0) to (3,4) at x = 0 gives (0,1).
        return {x, p.y + (q.y - p.y) * ((x - p.x) / (q.x - p.x))};
    };
    const auto atY = [](const xyrec& p, const xyrec& q, double y) -> xyrec {
        return {p.x + (q.x - p.x) * ((y - p.y) / (q.y - p.y)), y};
    };
    clipTo([this](const xyrec& p) { return p.x >= minx; },
           [&](const xyrec& p, const xyrec& q) { return atX(p, q, minx); });
    clipTo([this](const xyrec& p) { return p.x <= maxx; },
           [&](const xyrec& p, const xyrec& q) { return atX(p, q, maxx); });
    clipTo([this](const xyrec& p) { return p.y >= miny; },
           [&](const xyrec& p, const xyrec& q) { return atY(p, q, miny); });
    clipTo([this](const xyrec& p) { return p.y <= maxy; },
           [&](const xyrec& p, const xyrec& q) { return atY(p, q, maxy); });

    Txyvalues result;
    // A vertex lying on a limit whose neighbour is outside is emitted twice, once as itself and
    // once as the crossing; such repeats are dropped here, and across the ring's ends by the loop
    // below.
    for (const xyrec& p : poly)
        if (result.empty() || !(result.back() == p))
            result.push_back(p);
    while (result.size() > 1 && result.front() == result.back())
        result.pop_back();
    const double boxArea = (maxx - minx) * (maxy - miny);
    // The factor 2 matches doubleArea, and the limit scales with the box. Written as a negated
    // comparison, the test also rejects a NaN area.
    if (result.size() < 3 || !(std::fabs(doubleArea(result)) > 1e-12 * 2 * boxArea))
        return {};
    result.push_back(result.front());
    return result;
}

bool Tbox::clipPolygon(TpolyXyValues& xy, double x1, double y1, double x2, double y2) {
    if (minx <= x1 && miny <= y1 && maxx >= x2 && maxy >= y2)
        return false;
    setproc("clipPolygon");
    const double boxArea = (maxx - minx) * (maxy - miny);
    // Going backwards keeps the indexes of the rings still to be visited valid when a hole is
    // erased, and leaves the outer ring for last.
    for (size_t r = xy.size(); r-- > 0;) {
        Txyvalues& ring = xy[r];
        bool outside = true;
        bool inserted = false;
        for (size_t m = ring.size(); m-- > 1;) {
            // Copies, because the insertions below may move the ring's storage. Walking the
            // segments from the end keeps the lower indexes valid. Vertex 0 is not tested for
            // being in the box by itself; in a closed ring it is covered as the equal last point.
            const xyrec p = ring[m - 1];
            const xyrec q = ring[m];
            if (outside && trig->inBox(q.x, q.y, minx, miny, maxx, maxy))
                outside = false;
            if (!lineintersects(p.x, p.y, q.x, q.y))
                continue;
            const auto at = ring.begin() + static_cast<std::ptrdiff_t>(m);
            if (minu < maxu) {
                // The farther crossing goes in first and the nearer one before it, at the iterator
                // the first insertion returned, since the old one is no longer valid. From (-2,1)
                // to (6,1) across a box 0..4 by 0..2, minu = 0.25 and maxu = 0.75 give the order
                // (0,1), (4,1).
                const auto maxAt = ring.insert(at, between(p, q, maxu));
                ring.insert(maxAt, between(p, q, minu));
            } else {
                ring.insert(at, between(p, q, minu));
            }
            inserted = true;
        }
        if (outside) {
            // No vertex in the box, yet the ring may cross it or enclose it: clip it exactly.
            Txyvalues clipped = clipRing(ring);
            if (clipped.empty()) {
                if (r == 0) {
                    xy.clear();
                    break;
                }
                // The reference ring must not be used after this erase or after the clears around
                // it.
                xy.erase(xy.begin() + static_cast<std::ptrdiff_t>(r));
                continue;
            }
            // The clipped hole cannot exceed the box, so reaching its area within a billionth,
            // which allows for rounding, means full cover.
            if (r > 0 && std::fabs(doubleArea(clipped)) >= 2 * boxArea * (1 - 1e-9)) {
                // A hole that covers the whole box leaves nothing of the polygon in it.
                xy.clear();
                break;
            }
            ring = std::move(clipped);
            continue;
        }
        if (!inserted)
            continue;
        for (xyrec& p : ring) {
            // Starting from the point itself keeps the vertex in place if radialIntersects reports
            // it outside but finds no edge to cut.
            double cx = p.x;
            double cy = p.y;
            if (radialIntersects(p.x, p.y, cx, cy))
                p = {cx, cy};
        }
    }
    setproc("");
    return true;
}

} // namespace qv
