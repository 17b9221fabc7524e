// Segment crossings, distances from points to lines and polygons, and point-on-line tests.

#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <optional>

namespace qv {

using lineman_p::distance;
using lineman_p::toIndex;

namespace {

// Inserts a value so that the list stays ascending; an equal value goes after those present.
void insertAscending(Tdlist& list, double value) {
    list.insert(std::upper_bound(list.begin(), list.end(), value), value);
}

// The same, but a value equal to its neighbour at the insertion point is not added again.
void insertAscendingOnce(Tdlist& list, double value) {
    // upper_bound puts an equal value directly before the insertion point, so looking at that one
    // neighbour finds a duplicate anywhere in the ascending list. The test against begin keeps an
    // empty list, or a new smallest value, from reading before the first element.
    const auto at = std::upper_bound(list.begin(), list.end(), value);
    if (at != list.begin() && *(at - 1) == value)
        return;
    list.insert(at, value);
}

// Positions of the ends of two segments on one line: B's ends along A (b1, b2) and A's ends
// along B (a1, a2). Each is taken on the coordinate that varies, y for a vertical segment.
struct collinearPositions {
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;
};

// The positions are fractions of the segment measured along, 0 at its start and 1 at its end, and
// they run outside that range beyond the ends. A (0,0)-(10,0) with B (4,0)-(14,0) gives b1 = 0.4,
// b2 = 1.4, a1 = -0.4 and a2 = 0.6. Neither segment may have zero length, since its length along
// the chosen axis is the divisor.
collinearPositions positionsOnOneLine(double x1, double y1, double x2, double y2, double x3,
                                      double y3, double x4, double y4) {
    collinearPositions p;
    if (x1 == x2) {
        p.b1 = (y3 - y1) / (y2 - y1);
        p.b2 = (y4 - y1) / (y2 - y1);
    } else {
        p.b1 = (x3 - x1) / (x2 - x1);
        p.b2 = (x4 - x1) / (x2 - x1);
    }
    if (x3 == x4) {
        p.a1 = (y1 - y3) / (y4 - y3);
        p.a2 = (y2 - y3) / (y4 - y3);
    } else {
        p.a1 = (x1 - x3) / (x4 - x3);
        p.a2 = (x2 - x3) / (x4 - x3);
    }
    return p;
}

bool strictlyInside01(double v) {
    return 0 < v && v < 1;
}

// A point index held to 0 .. n.
size_t clampIndex(int32_t v, size_t n) {
    // The sign has to be tested before the cast: a negative index turned into size_t becomes huge
    // and would be held to n instead of 0.
    if (v < 0)
        return 0;
    return std::min(static_cast<size_t>(v), n);
}

} // namespace

// --- Segment crossings ---

// Vocabulary: A is (x1, y1)-(x2, y2), B is (x3, y3)-(x4, y4). Shared ends are compared exactly
// and never count as a crossing. Parallel segments (|denominator| below the equality tolerance)
// either lie apart (their distance relative to A's length is at least 0.001) or on one line,
// where they cross when they overlap beyond one point. Otherwise the crossing's positions u1 on A
// and u2 on B are tested with the tolerance, so a crossing just beyond an end counts.
bool TlineMan::linesCross(double x1, double y1, double x2, double y2, double x3, double y3,
                          double x4, double y4, int32_t& status) {
    const double eq = trig->equality;
    status = 0;
    // Leaving here keeps u1, u2, fxc and fyc as an earlier call set them; only status is reset.
    // With assumeBounds set the extents are not compared at all.
    if (!assumeBounds && !trig->ExtentsIntersect(x1, y1, x2, y2, x3, y3, x4, y4))
        return false;
    u1 = 0;
    u2 = 0;
    // A shared end is no crossing, yet its place is written to u1, u2, fxc and fyc and its kind to
    // status, so a caller can still tell which ends coincide after the false result.
    const auto sharedEnd = [&](int32_t flag, double ua, double ub, double x, double y) {
        status = flag;
        u1 = ua;
        u2 = ub;
        fxc = x;
        fyc = y;
    };
    // The four tests are not exclusive, and a later match overwrites an earlier one. Two identical
    // segments match A1-B1 and then A2-B2, and leave with crossA2B2 and positions 1, 1.
    if (x1 == x3 && y1 == y3)
        sharedEnd(crossA1B1, 0, 0, x1, y1);
    if (x1 == x4 && y1 == y4)
        sharedEnd(crossA1B2, 0, 1, x1, y1);
    if (x2 == x3 && y2 == y3)
        sharedEnd(crossA2B1, 1, 0, x2, y2);
    if (x2 == x4 && y2 == y4)
        sharedEnd(crossA2B2, 1, 1, x2, y2);
    if (status > 0)
        return false;

    const double a = x2 - x1;
    const double b = y2 - y1;
    const double c = x4 - x3;
    const double d = y4 - y3;
    // The denominator is the cross product of the two directions, so it grows with both lengths as
    // well as with the angle: perpendicular segments of lengths 10 and 5 give 50 in size, two of
    // length 0.1 give 0.01.
    const double denom = d * a - c * b;
    if (std::fabs(denom) < eq) {
        const double len = trig->getdistance(x1, y1, x2, y2);
        if (len < eq)
            return false;
        // Only B's first end is measured, which is enough for parallel segments. With A 100 long,
        // a B lying 0.05 away gives 0.0005 and counts as on A's line, while 0.2 away gives 0.002
        // and counts as parallel. The call also writes u1, fxc and fyc. The length is already
        // known not to be below the tolerance, which guards the division.
        const double apart = DistanceToInfiniteLine(x3, y3, x1, y1, x2, y2, u1, fxc, fyc) / len;
        // Written as a negation so that a NaN distance also leaves as parallel.
        if (!(apart < 0.001)) {
            status = crossParallel;
            return false;
        }
        status = crossCollinear;
        // A zero-length B has no positions of A's ends along it.
        if (x3 == x4 && y3 == y4)
            return false;
        const collinearPositions p = positionsOnOneLine(x1, y1, x2, y2, x3, y3, x4, y4);
        // On one line u1 and u2 are two positions along the same segment, not one on each: B's
        // ends along A, or A's ends along B as soon as an end of A lies strictly inside B. Callers
        // that need both sets must compute them again from the points.
        u1 = p.b1;
        u2 = p.b2;
        if (strictlyInside01(p.b1))
            status += crossB1InsideA;
        if (strictlyInside01(p.b2))
            status += crossB2InsideA;
        const bool a1Inside = strictlyInside01(p.a1);
        const bool a2Inside = strictlyInside01(p.a2);
        if (a1Inside)
            status += crossA1InsideB;
        if (a2Inside)
            status += crossA2InsideB;
        if (a1Inside || a2Inside) {
            u1 = p.a1;
            u2 = p.a2;
        }
        // At least one end strictly inside the other segment is needed. Segments on one line with
        // a gap between them add no flag, so the status stays crossCollinear and the result is
        // false.
        return status > crossCollinear;
    }
    // Reached with a zero denominator only when the tolerance itself is not positive, as the
    // parallel branch takes it otherwise. It keeps the divisions below from dividing by zero.
    if (denom == 0)
        return false;

    const double e = x1 - x3;
    const double f = y1 - y3;
    // Solves A1 + u1 * (A2 - A1) = B1 + u2 * (B2 - B1). For A (0,0)-(4,0) and B (1,-1)-(1,3) the
    // denominator is 16, e is -1 and f is 1, so u1 = 4/16 = 0.25 and u2 = 4/16 = 0.25, the point
    // (1,0). Both positions are stored even when the test below fails.
    u1 = (c * f - d * e) / denom;
    u2 = (a * f - b * e) / denom;
    // The tolerance applies to the fractions, so the reach beyond an end grows with the length of
    // the segment.
    const bool crosses = -eq <= u1 && u1 <= 1 + eq && -eq <= u2 && u2 <= 1 + eq;
    if (crosses) {
        // Flags are added only for positions strictly between the ends. A T-junction with u1 =
        // 0.25 and u2 = 1 gets crossInsideA alone, and a crossing at an end of both returns true
        // with status 0.
        if (strictlyInside01(u1))
            status += crossInsideA;
        if (strictlyInside01(u2))
            status += crossInsideB;
        fxc = x1 + a * u1;
        fyc = y1 + b * u1;
    }
    return crosses;
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, double x3, double y3,
                          double x4, double y4) {
    // The status goes to the crossstatus member, which the list-building linescross reads straight
    // after each call; another crossing test in between would replace it.
    return linesCross(x1, y1, x2, y2, x3, y3, x4, y4, crossstatus);
}

bool TlineMan::linesCross(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4) {
    return linesCross(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y);
}

// Tests the segments between points first and last, and stops at the first one crossed in line
// order, which need not be the one nearest to (x1, y1). Both indexes are held to the last point,
// so xy[j + 1] always exists, and first >= last tests nothing.
bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                          int32_t first, int32_t last) {
    const size_t n = xy.size();
    if (n < 2)
        return false;
    const size_t from = clampIndex(first, n - 1);
    const size_t to = clampIndex(last, n - 1);
    for (size_t j = from; j < to; ++j) {
        if (linesCross(x1, y1, x2, y2, xy[j].x, xy[j].y, xy[j + 1].x, xy[j + 1].y)) {
            fxc = x1 + (x2 - x1) * u1;
            fyc = y1 + (y2 - y1) * u1;
            return true;
        }
    }
    return false;
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy) {
    return linescross(x1, y1, x2, y2, xy, 0, toIndex(xy.size()) - 1);
}

bool TlineMan::linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                          int32_t first, int32_t last, bool /*wantClosest*/) {
    const size_t n = xy.size();
    if (n < 2)
        return false;
    const size_t from = clampIndex(first, n - 1);
    const size_t to = clampIndex(last, n - 1);
    bool found = false;
    double bestU1 = 0;
    double bestU2 = 0;
    for (size_t j = from; j < to; ++j) {
        if (!linesCross(x1, y1, x2, y2, xy[j].x, xy[j].y, xy[j + 1].x, xy[j + 1].y))
            continue;
        // A smaller u1 is nearer to (x1, y1). The comparison is strict, so of equal positions the
        // earlier segment's is kept.
        if (!found || u1 < bestU1) {
            bestU1 = u1;
            bestU2 = u2;
            found = true;
        }
    }
    if (found) {
        // Each call to linesCross overwrites u1 and u2, even for segments that do not cross, so
        // the best pair is put back once the loop has ended.
        u1 = bestU1;
        u2 = bestU2;
        fxc = x1 + (x2 - x1) * u1;
        fyc = y1 + (y2 - y1) * u1;
    }
    return found;
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                          Tdlist& u) {
    u.clear();
    std::optional<double> previous;
    for (size_t j = 0; j + 1 < xy.size(); ++j) {
        if (!linesCross(x1, y1, x2, y2, xy[j].x, xy[j].y, xy[j + 1].x, xy[j + 1].y))
            continue;
        // A line through a vertex crosses both segments that meet there. For (0,0)-(4,0) and a
        // line through (1,-1), (1,0), (2,3), both segments give 0.25, which is listed once. Only
        // the crossing found just before is compared, so the same position met again later, after
        // a different one, is listed again.
        if (!previous || *previous != u1)
            insertAscending(u, u1);
        previous = u1;
    }
    return !u.empty();
}

bool TlineMan::linesCross(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                          Tdlist& u) {
    u.clear();
    // Kept across parts, so when one part's last crossing and the next crossing found in a later
    // part have the same position, that position is listed once.
    std::optional<double> previous;
    for (const Txyvalues& part : xy) {
        for (size_t j = 0; j + 1 < part.size(); ++j) {
            if (!linesCross(x1, y1, x2, y2, part[j].x, part[j].y, part[j + 1].x, part[j + 1].y))
                continue;
            if (!previous || *previous != u1)
                insertAscending(u, u1);
            previous = u1;
        }
    }
    return !u.empty();
}

bool TlineMan::linescross(const Txyvalues& a, const Txyvalues& b) {
    if (a.empty() || b.empty())
        return false;
    double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(ax1, ay1, ax2, ay2, a);
    bounds(bx1, by1, bx2, by2, b);
    if (!trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2))
        return false;
    for (size_t i = 0; i + 1 < a.size(); ++i)
        if (linescross(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b))
            return true;
    return false;
}

// Collects the crossings as positions along each line: the whole part is the segment index and the
// rest the fraction in it, so 3.25 is a quarter along segment 3. Each list is sorted and freed of
// duplicates by itself. They may therefore differ in length, and entries of equal index need not
// belong to the same crossing.
bool TlineMan::linescross(const Txyvalues& a, const Txyvalues& b, Tdlist& ca, Tdlist& cb) {
    ca.clear();
    cb.clear();
    if (a.empty() || b.empty())
        return false;
    double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(ax1, ay1, ax2, ay2, a);
    bounds(bx1, by1, bx2, by2, b);
    if (!trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2))
        return false;
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        const xyrec& p1 = a[i];
        const xyrec& p2 = a[i + 1];
        const auto di = static_cast<double>(i);
        for (size_t j = 0; j + 1 < b.size(); ++j) {
            const xyrec& p3 = b[j];
            const xyrec& p4 = b[j + 1];
            const auto dj = static_cast<double>(j);
            if (!linesCross(p1, p2, p3, p4))
                continue;
            if ((crossstatus & crossCollinear) == 0) {
                // A crossing at a vertex is found as the end of one segment and the start of the
                // next. Both give the same whole number when the fractions are exactly 1 and 0,
                // and the second is then not added.
                insertAscendingOnce(ca, di + u1);
                insertAscendingOnce(cb, dj + u2);
                continue;
            }
            // An overlap along one line: record where each segment's end lies inside the other.
            const collinearPositions p =
                positionsOnOneLine(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y);
            // Each end inside the other segment adds one position to both lists. If segment 2 of a
            // is (0,0)-(10,0) and segment 5 of b is (4,0)-(14,0), B's first end adds 2.4 and 5,
            // and A's second end adds 3 and 5.6.
            if (crossstatus & crossB1InsideA) {
                insertAscendingOnce(ca, di + p.b1);
                insertAscendingOnce(cb, dj);
            }
            if (crossstatus & crossB2InsideA) {
                insertAscendingOnce(ca, di + p.b2);
                insertAscendingOnce(cb, dj + 1);
            }
            if (crossstatus & crossA1InsideB) {
                insertAscendingOnce(ca, di);
                insertAscendingOnce(cb, dj + p.a1);
            }
            if (crossstatus & crossA2InsideB) {
                insertAscendingOnce(ca, di + 1);
                insertAscendingOnce(cb, dj + p.a2);
            }
        }
    }
    return !ca.empty();
}

// Turns a position along a line back into a point: 2.25 is a quarter of the way from point 2 to
// point 3. Positions outside the line are held to its ends, and an empty line leaves x and y as
// they were.
void TlineMan::getCut(const Txyvalues& xy, double u, double& x, double& y) const {
    if (xy.empty())
        return;
    const double last = static_cast<double>(xy.size() - 1);
    if (!(u > 0))
        u = 0; // also NaN
    if (u > last)
        u = last;
    const double whole = std::trunc(u);
    const xyrec p = lineman_p::pointAt(xy, static_cast<size_t>(whole), u - whole);
    x = p.x;
    y = p.y;
}

// --- Distances to infinite lines and segments ---

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2,
                                        double y2, double& u, double& xc, double& yc,
                                        bool& rightofline) const {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // The cross product of the line's direction and the vector to the point, negative to the right
    // of the direction when y points up. For the line (0,0)-(10,0) and the point (3,-2) it is -20:
    // right of the line, with u = 0.3, foot (3,0) and distance 2.
    const double side = (y - y1) * dx - (x - x1) * dy;
    rightofline = side < 0;
    const double len2 = dx * dx + dy * dy;
    // A line whose ends coincide has no direction; its first point then serves as the foot and the
    // distance is taken to that.
    u = len2 == 0 ? 0.0 : ((x - x1) * dx + (y - y1) * dy) / len2;
    xc = x1 + dx * u;
    yc = y1 + dy * u;
    // A point exactly on the line gets 0 rather than a rounding remainder from the computed foot.
    // The length has to be checked too, since a zero-length line makes side 0 for every point.
    if (side == 0 && len2 != 0)
        return 0;
    return trig->getdistance(x, y, xc, yc);
}

double TlineMan::DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2,
                                        double y2, double& u, double& xc, double& yc) const {
    bool right = false;
    return DistanceToInfiniteLine(x, y, x1, y1, x2, y2, u, xc, yc, right);
}

double TlineMan::DistanceToInfiniteLine(double x, double y, double z, double x1, double y1,
                                        double z1, double x2, double y2, double z2, double& u,
                                        double& xc, double& yc, double& zc) const {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    const double len2 = dx * dx + dy * dy + dz * dz;
    u = len2 == 0 ? 0.0 : ((x - x1) * dx + (y - y1) * dy + (z - z1) * dz) / len2;
    xc = x1 + dx * u;
    yc = y1 + dy * u;
    zc = z1 + dz * u;
    return trig->getdistance(x, y, z, xc, yc, zc);
}

double TlineMan::DistanceTo(double x, double y, double x1, double y1, double x2, double y2,
                            double& u, double& xc, double& yc) const {
    const double d = trig->DistanceTo(x, y, x1, y1, x2, y2, u, xc, yc);
    // Callers add the segment index to u, so it has to stay within 0 to 1 for the sum to remain in
    // this segment.
    u = std::clamp(u, 0.0, 1.0);
    return d;
}

// --- Distances to lines and polygons ---

bool TlineMan::DistanceLessThan(double x, double y, const Txyvalues& xy, double& u, double& xc,
                                double& yc, double& d) const {
    bool found = false;
    const size_t n = xy.size();
    // d is both the limit and the result, and narrows with each nearer segment: starting at 5,
    // distances of 7, 3 and 4 leave it at 3. Nothing can be nearer than 0, so the search ends
    // there.
    for (size_t i = 0; d > 0 && i + 1 < n; ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        // Segments whose extents miss the square of half-width d around the point cannot be nearer
        // than d. The square shrinks along with d, so later segments are discarded more readily.
        if (i > 0 && !trig->ExtentsIntersect(p.x, p.y, q.x, q.y, x - d, y - d, x + d, y + d))
            continue;
        double f = 0, px = 0, py = 0;
        const double dist = DistanceTo(x, y, p.x, p.y, q.x, q.y, f, px, py);
        if (d > dist) {
            d = dist;
            u = static_cast<double>(i) + f;
            xc = px;
            yc = py;
            found = true;
        }
    }
    // This also runs when nothing was found, so the caller's u may change on a false result, while
    // xc, yc and d do not.
    if (n > 0)
        u = std::clamp(u, 0.0, static_cast<double>(n - 1));
    return found;
}

double TlineMan::DistanceTo(double x, double y, const Txyvalues& xy, double& u, double& xc,
                            double& yc) const {
    // A line of fewer than two points has no segment to measure; noDistance is then returned and
    // xc, yc stay unset.
    double d = noDistance;
    DistanceLessThan(x, y, xy, u, xc, yc, d);
    return d;
}

double TlineMan::DistanceTo(double x, double y, const Txyvalues& xy) const {
    double u = 0, px = 0, py = 0;
    return DistanceTo(x, y, xy, u, px, py);
}

bool TlineMan::DistanceLessThan(double x, double y, const TpolyXyValues& xy, int32_t& loop,
                                double& u, double& xc, double& yc, double& d) const {
    for (size_t k = 0; k < xy.size(); ++k) {
        // Stops at the first part nearer than d. On return d is the distance to that part, and
        // later parts are not compared; DistanceTo is the search over all parts.
        if (DistanceLessThan(x, y, xy[k], u, xc, yc, d)) {
            loop = toIndex(k);
            return true;
        }
    }
    return false;
}

bool TlineMan::DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const {
    if (xy.size() == 1)
        return trig->getdistance(x, y, xy[0].x, xy[0].y) < d;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        if (trig->DistanceLessThan(x, y, xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, d))
            return true;
    return false;
}

bool TlineMan::DistanceLessThan(double x, double y, const TpolyXyValues& xy, double d) const {
    return std::any_of(xy.begin(), xy.end(),
                       [&](const Txyvalues& part) { return DistanceLessThan(x, y, part, d); });
}

double TlineMan::DistanceTo(double x, double y, const TpolyXyValues& xy, int32_t& loopIndex,
                            double& u, double& xc, double& yc) const {
    double best = noDistance;
    for (size_t k = 0; k < xy.size() && best > 0; ++k) {
        // Each part is measured into its own variables, so the caller's results change only when a
        // part is nearer than the best so far.
        double pu = 0, px = 0, py = 0;
        const double d = DistanceTo(x, y, xy[k], pu, px, py);
        if (d < best) {
            best = d;
            u = pu;
            xc = px;
            yc = py;
            loopIndex = toIndex(k);
        }
    }
    return best;
}

double TlineMan::DistanceTo(double x, double y, const TpolyXyValues& xy) const {
    int32_t loop = 0;
    double u = 0, px = 0, py = 0;
    return DistanceTo(x, y, xy, loop, u, px, py);
}

// --- Distances between lines and polygons ---

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa,
                                double& ya, double& ub, double& xb, double& yb, double& d) const {
    bool found = false;
    // Between lines that do not cross, the smallest distance is reached at a vertex of one of
    // them. So the vertices of a are measured against b, then those of b against a. Both loops
    // narrow the same d, and the second replaces an answer of the first only with a strictly
    // nearer one.
    for (size_t i = 0; i < a.size() && d > 0; ++i) {
        double u = 0, px = 0, py = 0;
        if (DistanceLessThan(a[i].x, a[i].y, b, u, px, py, d)) {
            ua = static_cast<double>(i);
            xa = a[i].x;
            ya = a[i].y;
            ub = u;
            xb = px;
            yb = py;
            found = true;
        }
    }
    for (size_t j = 0; j < b.size() && d > 0; ++j) {
        double u = 0, px = 0, py = 0;
        if (DistanceLessThan(b[j].x, b[j].y, a, u, px, py, d)) {
            ub = static_cast<double>(j);
            xb = b[j].x;
            yb = b[j].y;
            ua = u;
            xa = px;
            ya = py;
            found = true;
        }
    }
    return found;
}

double TlineMan::DistanceTo(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa,
                            double& ya, double& ub, double& xb, double& yb) const {
    double d = noDistance;
    DistanceLessThan(a, b, ua, xa, ya, ub, xb, yb, d);
    return d;
}

bool TlineMan::DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double d) const {
    double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
    return DistanceLessThan(a, b, ua, xa, ya, ub, xb, yb, d);
}

bool TlineMan::DistanceLessThan(const Txyvalues& a, const TpolyXyValues& b, double d) const {
    return std::any_of(b.begin(), b.end(),
                       [&](const Txyvalues& part) { return DistanceLessThan(a, part, d); });
}

bool TlineMan::DistanceLessThan(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa,
                                double& ua, double& xa, double& ya, int32_t& loopb, double& ub,
                                double& xb, double& yb, double& d) const {
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            if (DistanceLessThan(a[i], b[j], ua, xa, ya, ub, xb, yb, d)) {
                loopa = toIndex(i);
                loopb = toIndex(j);
                return true;
            }
        }
    }
    return false;
}

double TlineMan::DistanceTo(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa,
                            double& ua, double& xa, double& ya, int32_t& loopb, double& ub,
                            double& xb, double& yb) const {
    double d = noDistance;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            // The same d is narrowed over all pairs, so the last pair to succeed is the nearest:
            // distances 8, 5 and 6 succeed twice and leave the second pair's indexes.
            if (DistanceLessThan(a[i], b[j], ua, xa, ya, ub, xb, yb, d)) {
                loopa = toIndex(i);
                loopb = toIndex(j);
            }
        }
    }
    return d;
}

// --- Points on lines ---

bool TlineMan::PointOnLine(double x, double y, double x1, double y1, double x2, double y2,
                           double snap, double& u) {
    if (!trig->inBox(x, y, std::min(x1, x2) - snap, std::min(y1, y2) - snap,
                     std::max(x1, x2) + snap, std::max(y1, y2) + snap))
        return false;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    // There is no direction to project on. Even a point right at this spot is refused here; the
    // line search reaches it through its vertex test when snaptocorners is set.
    if (len2 == 0) {
        u = 0;
        return false;
    }
    u = ((x - x1) * dx + (y - y1) * dy) / len2;
    // With snaptocorners the nearest end stands in for a foot beyond it. On (0,0)-(10,0) with snap
    // 1, the point (10.5,0) has u = 1.05, which becomes 1 at distance 0.5, a hit; without it the
    // point is refused.
    if (snaptocorners) {
        u = std::clamp(u, 0.0, 1.0);
    } else if (!(0 <= u && u <= 1)) {
        return false;
    }
    fxc = x1 + dx * u;
    fyc = y1 + dy * u;
    fvc = trig->getdistance(x, y, fxc, fyc);
    return fvc <= snap;
}

bool TlineMan::PointOnLine(double x, double y, double x1, double y1, double x2, double y2,
                           double& u) {
    return PointOnLine(x, y, x1, y1, x2, y2, trig->equality, u);
}

bool TlineMan::PointOnInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                   double snap, double& u) {
    fvc = DistanceToInfiniteLine(x, y, x1, y1, x2, y2, u, fxc, fyc);
    return fvc <= snap;
}

double TlineMan::snapFraction(double x, double y, double snap, const Txyvalues& xy, size_t pos,
                              double f) const {
    if (!snaptocorners)
        return f;
    const xyrec& p = xy[pos];
    const xyrec& q = xy[pos + 1];
    // The half in which the fraction lies picks the end to try, so a segment shorter than snap
    // still goes to its nearer end. The test is a square around the vertex, which reaches farther
    // than snap along the diagonals. A fraction of exactly 0.5 is left alone.
    if (0 < f && f < 0.5 && trig->inBox(x, y, p.x - snap, p.y - snap, p.x + snap, p.y + snap))
        return 0;
    if (0.5 < f && f < 1 && trig->inBox(x, y, q.x - snap, q.y - snap, q.x + snap, q.y + snap))
        return 1;
    return f;
}

// The first segment within snap wins; with snaptocorners a vertex not farther than the best so
// far replaces it. A fraction of exactly 1 names the next vertex, and the last point of a closed
// line is vertex 0.
bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex,
                           double& u, bool findfirst) {
    const size_t n = xy.size();
    double best = snap;
    bool found = false;
    // The hit is kept here because the segment test writes fxc, fyc and fvc on its way, even when
    // it then refuses the point.
    xyrec answer{};
    const auto tryVertex = [&](size_t i) {
        const double dv = trig->getdistance(x, y, xy[i].x, xy[i].y);
        if (!(dv <= best))
            return false;
        best = dv;
        found = true;
        vertex = toIndex(i);
        u = 0;
        answer = xy[i];
        return true;
    };
    for (size_t pos = 0; pos + 1 < n && !(findfirst && found); ++pos) {
        if (snaptocorners && tryVertex(pos))
            continue;
        // The last point starts no segment, so it is tried together with the last segment.
        if (pos + 2 == n && snaptocorners)
            tryVertex(pos + 1);
        // Once something is found only vertices may still replace it, and a best of 0 leaves a
        // segment nothing to improve.
        if (found || !(best > 0))
            continue;
        double f = 0;
        if (!PointOnLine(x, y, xy[pos].x, xy[pos].y, xy[pos + 1].x, xy[pos + 1].y, best, f))
            continue;
        found = true;
        vertex = toIndex(pos);
        f = snapFraction(x, y, snap, xy, pos, f);
        u = f;
        if (u == 1) {
            ++vertex;
            u = 0;
            if (static_cast<size_t>(vertex) == n - 1 && xy.front() == xy.back())
                vertex = 0;
        }
        best = fvc;
        answer = {fxc, fyc};
    }
    fxc = answer.x;
    fyc = answer.y;
    fvc = best;
    return found;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex,
                           double& u) {
    return PointOnLine(x, y, snap, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, const Txyvalues& xy, int32_t& vertex, double& u) {
    return PointOnLine(x, y, trig->equality, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy) {
    int32_t vertex = 0;
    double u = 0;
    return PointOnLine(x, y, snap, xy, vertex, u, true);
}

bool TlineMan::PointOnLine(double x, double y, double snap, const TpolyXyValues& xy, int32_t& loop,
                           int32_t& vertex, double& u) {
    // The caller's loop is the counter itself: after a false result it equals the number of parts
    // and is not a valid index.
    for (loop = 0; static_cast<size_t>(loop) < xy.size(); ++loop)
        if (PointOnLine(x, y, snap, xy[static_cast<size_t>(loop)], vertex, u, true))
            return true;
    return false;
}

bool TlineMan::PointOnLine(double x, double y, double snap, const TpolyXyValues& xy) {
    int32_t loop = 0, vertex = 0;
    double u = 0;
    return PointOnLine(x, y, snap, xy, loop, vertex, u);
}

// Records every place where the line comes within snap, each as segment index in x, fraction in y
// and distance in z. The result closest is an index into these records, not into the line.
bool TlineMan::PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud,
                           int32_t& closest) {
    vud.clear();
    try {
        const size_t n = xy.size();
        for (size_t pos = 0; pos < n; ++pos) {
            const double dv = trig->getdistance(x, y, xy[pos].x, xy[pos].y);
            // A vertex within snap gets a record of its own, and the segment that starts there is
            // then not examined, so one spot is not recorded twice.
            if (snaptocorners && dv <= snap) {
                vud.push_back({static_cast<double>(pos), 0, dv});
                continue;
            }
            double f = 0;
            if (pos + 1 >= n ||
                !PointOnLine(x, y, xy[pos].x, xy[pos].y, xy[pos + 1].x, xy[pos + 1].y, snap, f))
                continue;
            const double g = snapFraction(x, y, snap, xy, pos, f);
            // A position snapped to the next vertex is that vertex's record, made when the loop
            // reaches it. The point may lie in the vertex's square but beyond snap of the vertex
            // itself: then no record would come, and the segment keeps its own.
            if (g < 1)
                vud.push_back({static_cast<double>(pos), g, fvc});
            else if (!(snaptocorners &&
                       trig->getdistance(x, y, xy[pos + 1].x, xy[pos + 1].y) <= snap))
                vud.push_back({static_cast<double>(pos), f, fvc});
        }
    } catch (const std::exception&) {
        r_base::yo(ClassName() + " PointOnLine");
    }
    if (vud.empty())
        return false;
    // Picks the smallest distance; of equal ones the earliest along the line stays. Records made
    // before an exception are ranked here as well.
    size_t c = 0;
    for (size_t k = 1; k < vud.size(); ++k)
        if (vud[k].z < vud[c].z)
            c = k;
    closest = toIndex(c);
    const auto v = static_cast<size_t>(vud[c].x);
    const xyrec p = lineman_p::pointAt(xy, v, vud[c].y);
    fxc = p.x;
    fyc = p.y;
    fvc = vud[c].z;
    return true;
}

bool TlineMan::PointOnVertex(double x, double y, double& snap, const Txyvalues& xy,
                             int32_t& vertex) const {
    vertex = -1;
    for (size_t i = 0; i < xy.size(); ++i) {
        const xyrec& p = xy[i];
        if (!trig->inBox(p.x, p.y, x - snap, y - snap, x + snap, y + snap))
            continue;
        const double d = trig->getdistance(x, y, p.x, p.y);
        // snap narrows to the nearest distance so far and is handed back to the caller, which must
        // set it again before another search. An equal distance replaces the earlier hit, so at
        // the closing point of a ring of 5 points the answer is 4, not 0.
        if (d <= snap) {
            vertex = toIndex(i);
            snap = d;
        }
    }
    return vertex >= 0;
}

bool TlineMan::insertVertex(double x, double y, double snap, TpolyXyValues& xy) {
    int32_t loop = 0, vertex = 0;
    double u = 0;
    // A hit on an existing vertex comes back with u = 0, and no second point is placed there.
    if (!PointOnLine(x, y, snap, xy, loop, vertex, u) || !(u > 0))
        return false;
    Txyvalues& part = xy[static_cast<size_t>(loop)];
    // The new point goes behind the start of the segment that was hit: vertex 2 with u = 0.4 makes
    // it point 3. The given x, y is inserted, not its foot on the segment, so the line may bend by
    // up to snap.
    part.insert(part.begin() + vertex + 1, xyrec{x, y});
    return true;
}

} // namespace qv
