// Cutting rings and polygons along a line whose ends lie on their rings.

#include "geometry/TCutLoop.h"

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Whether the direction (dx, dy) from vertex k of the closed ring leads into the ring's inside:
// it lies strictly within the corner between the ring's segments there, on the right of travel for
// a clockwise ring and on the left for an anticlockwise one.
bool entersAt(const Txyvalues& ring, size_t k, bool clockwise, double dx, double dy) {
    const size_t n = ring.size() - 1; // the last point repeats the first
    const xyrec& v = ring[k];
    const xyrec& prev = ring[k == 0 ? n - 1 : k - 1];
    const xyrec& next = ring[k + 1];
    const double in = trig->arcTan(prev.x - v.x, prev.y - v.y);
    const double out = trig->arcTan(next.x - v.x, next.y - v.y);
    const double d = trig->arcTan(dx, dy);
    if (clockwise) {
        const double a = trig->in2pi(d - out);
        return a > 0 && a < trig->in2pi(in - out);
    }
    const double a = trig->in2pi(d - in);
    return a > 0 && a < trig->in2pi(out - in);
}

// The place (vertex, fraction) where the end (x, y) of a cut lies on the ring; (dx, dy) is the
// direction from the end along the cut. A ring joined to a hole passes the ends of the join twice;
// an end found at such a point is placed at the pass from which the cut leads into the ring's
// inside, so that the ring is split between the right two places.
bool place(TlineMan& lm, const Txyvalues& ring, double x, double y, double dx, double dy,
           int32_t& vertex, double& u) {
    if (!lm.PointOnLine(x, y, ring, vertex, u))
        return false;
    if (u != 0 || ring.size() < 4 || !(ring.front() == ring.back()))
        return true;
    const xyrec at = ring[static_cast<size_t>(vertex)];
    std::vector<size_t> passes;
    for (size_t k = 0; k + 1 < ring.size(); ++k)
        if (ring[k] == at)
            passes.push_back(k);
    if (passes.size() < 2)
        return true;
    const bool clockwise = lm.area(ring) >= 0;
    for (const size_t k : passes) {
        if (entersAt(ring, k, clockwise, dx, dy)) {
            vertex = static_cast<int32_t>(k);
            return true;
        }
    }
    return true;
}

// From an end of the cut along it: the first segment from the first point, the last segment
// backwards from the last point.
xyrec leaving(const Txyvalues& xy, bool fromFirst) {
    const size_t n = xy.size();
    const xyrec& a = fromFirst ? xy[0] : xy[n - 1];
    const xyrec& b = fromFirst ? xy[1] : xy[n - 2];
    return {b.x - a.x, b.y - a.y};
}

// The place where (x, y) lies on one of the rings, the first ring in order that holds it.
bool locate(TlineMan& lm, double x, double y, const xyrec& dir, const TpolyXyValues& rings,
            size_t& ring, int32_t& vertex, double& u) {
    for (ring = 0; ring < rings.size(); ++ring)
        if (place(lm, rings[ring], x, y, dir.x, dir.y, vertex, u))
            return true;
    return false;
}

// The ring turned to run clockwise (area >= 0) or anticlockwise.
Txyvalues oriented(TlineMan& lm, const Txyvalues& ring, bool clockwise) {
    Txyvalues r = ring;
    if ((lm.area(r) >= 0) != clockwise)
        std::reverse(r.begin(), r.end());
    return r;
}

} // namespace

// --- TCutLoop ---

TCutLoop::TCutLoop(TlineMan& lm) : lm_(lm) {}

TCutLoop::~TCutLoop() {
    a.clear();
    b.clear();
}

bool TCutLoop::cut(const Txyvalues& loop, const Txyvalues& xy) {
    if (xy.size() < 2)
        return false;
    x1 = xy.front().x;
    y1 = xy.front().y;
    x2 = xy.back().x;
    y2 = xy.back().y;
    const xyrec d1 = leaving(xy, true);
    const xyrec d2 = leaving(xy, false);
    if (!place(lm_, loop, x1, y1, d1.x, d1.y, v1, u1))
        return false;
    if (!place(lm_, loop, x2, y2, d2.x, d2.y, v2, u2))
        return false;
    return apply(loop, xy);
}

bool TCutLoop::rotateTo(Txyvalues& ring, int32_t v, double u) const {
    if (v == 0 && u == 0)
        return true;
    Txyvalues tail;
    if (!lm_.splitChain(ring, tail, v, u))
        return false;
    // The tail ends where the ring closes, which is where the head begins.
    lm_.prePend(ring, tail, false);
    return true;
}

// The ring is turned to start at the first end and cut at the last end. The pieces are made to
// meet the cutting line exactly at its end points (they were found within the tolerance), so the
// joins below drop the repeated points and the rings close exactly.
bool TCutLoop::apply(const Txyvalues& ring, const Txyvalues& xy) {
    if (ring.size() < 2 || xy.size() < 2)
        return false;
    Txyvalues head = ring;
    if (v1 > 0 || u1 > 0) {
        if (!rotateTo(head, v1, u1))
            return false;
        const xyrec d2 = leaving(xy, false);
        if (!place(lm_, head, x2, y2, d2.x, d2.y, v2, u2))
            return false;
    }
    const xyrec first{x1, y1};
    const xyrec last{x2, y2};
    head.front() = first;
    head.back() = first;
    // Ends at the same place of the ring (the split refuses position 0) enclose nothing.
    Txyvalues tail;
    if (!lm_.splitChain(head, tail, v2, u2))
        return false;
    head.back() = last;
    tail.front() = last;

    Txyvalues left = std::move(head);
    util->append(left, xy, true);
    Txyvalues right = xy;
    util->append(right, tail);
    a = std::move(left);
    b = std::move(right);
    return true;
}

// --- TCutPoly ---

TCutPoly::TCutPoly(TlineMan& lm) : cl(lm), lm_(lm) {}

TCutPoly::~TCutPoly() = default;

bool TCutPoly::cut(const TpolyXyValues& poly, const Txyvalues& xy) {
    results.clear();
    if (poly.empty() || xy.size() < 2)
        return false;
    if (poly.size() == 1) {
        if (!cl.cut(poly[0], xy))
            return false;
        results.push_back({cl.a});
        results.push_back({cl.b});
        return true;
    }

    cl.x1 = xy.front().x;
    cl.y1 = xy.front().y;
    cl.x2 = xy.back().x;
    cl.y2 = xy.back().y;
    size_t l1 = 0;
    size_t l2 = 0;
    if (!locate(lm_, cl.x1, cl.y1, leaving(xy, true), poly, l1, cl.v1, cl.u1) ||
        !locate(lm_, cl.x2, cl.y2, leaving(xy, false), poly, l2, cl.v2, cl.u2))
        return false;

    TpolyXyValues rings;
    rings.reserve(poly.size() + 1);
    if (l1 == l2) {
        if (!cl.apply(poly[l1], xy))
            return false;
        if (l1 > 0) {
            splitHole(poly, l1);
            return true;
        }
        rings.push_back(cl.a);
        rings.push_back(cl.b);
    } else {
        Txyvalues r1 = poly[l1];
        Txyvalues r2 = poly[l2];
        if (!cl.rotateTo(r1, cl.v1, cl.u1) || !cl.rotateTo(r2, cl.v2, cl.u2))
            return false;
        r1.front() = r1.back() = xyrec{cl.x1, cl.y1};
        r2.front() = r2.back() = xyrec{cl.x2, cl.y2};
        const double s1 = lm_.area(r1);
        const double s2 = lm_.area(r2);
        // The joined ring only bounds the area between the two rings when they run opposite
        // ways, as an outer ring and its holes do; rings given the same way are made to.
        const bool firstLarger = std::fabs(s1) > std::fabs(s2);
        if ((s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0))
            util->reverse(firstLarger ? r2 : r1);
        Txyvalues joined;
        if (firstLarger) {
            joined = std::move(r1);
            util->append(joined, xy);
            util->append(joined, r2);
            util->append(joined, xy, true);
        } else {
            joined = std::move(r2);
            util->append(joined, xy, true);
            util->append(joined, r1);
            util->append(joined, xy);
        }
        rings.push_back(std::move(joined));
    }
    for (size_t k = 0; k < poly.size(); ++k)
        if (k != l1 && k != l2)
            rings.push_back(poly[k]);
    // Only rings without a parent become polygons: the inside of a hole is no piece of the polygon
    // (after earlier cuts a grown hole even covers pieces already made).
    lm_.ParentPolys(rings, results, false);
    return true;
}

// The two rings of a split hole share the cut, and the larger holds the smaller: it is the hole
// grown by the piece between the cut and the hole. Nesting by a point of the smaller ring's
// boundary cannot see that when the point falls on the shared cut, so the polygons are put
// together here: the outer ring with the grown hole and the other holes, and the piece with the
// holes inside it.
void TCutPoly::splitHole(const TpolyXyValues& poly, size_t hole) {
    const bool aLarger = std::fabs(lm_.area(cl.a)) >= std::fabs(lm_.area(cl.b));
    const Txyvalues& grown = aLarger ? cl.a : cl.b;
    const Txyvalues& piece = aLarger ? cl.b : cl.a;
    TpolyXyValues outer{oriented(lm_, poly[0], true), oriented(lm_, grown, false)};
    TpolyXyValues inner{oriented(lm_, piece, true)};
    for (size_t k = 1; k < poly.size(); ++k) {
        if (k == hole || poly[k].empty())
            continue;
        const bool inPiece = lm_.inLoop(poly[k][0].x, poly[k][0].y, piece);
        (inPiece ? inner : outer).push_back(oriented(lm_, poly[k], false));
    }
    results.push_back(std::move(outer));
    results.push_back(std::move(inner));
}

} // namespace qv
