/*
 * Supplies the plane geometry that other code reaches through the global trig object: angles,
 * tolerant comparisons, boxes, distances and side-of-line tests. The side and triangle tests rest
 * largely on the sign of a cross product, and the segment distances share one projection helper.
 * Apart from the tolerance in equality and the u, xc and yc left by the segment form of
 * DistanceLessThan, calls do not depend on earlier ones. The object lives between two service
 * hooks, which registerGeometryServices installs.
 */
#include "geometry/Ttrig.h"

#include "foundation/Angles.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "geometry/r_Geom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qv {

// Null until the createTrig hook has run and again after freeTrig, so geometry calls belong
// between the two.
Ttrig* trig = nullptr;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;
// Angles within this many turns are normalised by repeated addition or subtraction, which keeps
// the exact results at the range ends; beyond it fmod brings them near first so the loops end.
constexpr double fewTurns = 8.0 * twoPi;

// Sign of (xb - xa)(py - ya) - (px - xa)(yb - ya): +1 when the point lies left of a->b.
int orientation(double px, double py, double xa, double ya, double xb, double yb) {
    const double v = (xb - xa) * (py - ya) - (px - xa) * (yb - ya);
    if (v > 0)
        return 1;
    if (v < 0)
        return -1;
    // Also reached for NaN, for which both comparisons fail.
    return 0;
}

} // namespace

// equality is the tolerance that equal() uses when none is passed.
Ttrig::Ttrig() : defEquality(0.000001), equality(0.000001) {}

// --- Angles ---

double Ttrig::arcTan(double opposite, double adjacent) const {
    return angles::arcTan(opposite, adjacent);
}

void Ttrig::sinCos(double angle, double& sinA, double& cosA) const {
    angles::sinCos(angle, sinA, cosA);
}

// Result from 0 to pi. Rounding can push a cosine slightly past 1, and the clamp keeps the square
// root from getting a negative argument.
long double Ttrig::ArcCos(long double X) const {
    if (X == 0)
        return std::numbers::pi_v<long double> / 2;
    X = std::clamp(X, -1.0L, 1.0L);
    return std::atan2(std::sqrt(1.0L - X * X), X);
}

// Result from -pi/2 to pi/2, with the same clamp as ArcCos.
long double Ttrig::ArcSin(long double X) const {
    if (X == 0)
        return 0;
    X = std::clamp(X, -1.0L, 1.0L);
    return std::atan2(X, std::sqrt(1.0L - X * X));
}

double Ttrig::Tan(double angle) const {
    return std::tan(angle);
}

// Brings an angle into 0 to 2 pi, both ends included: a value of exactly 2 pi stays and does not
// become 0. For example -pi/2 becomes 3 pi/2.
double Ttrig::in2pi(double value) const {
    // An infinite value would keep the loops below running forever, since adding a turn does not
    // change it.
    if (!std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    // The limit is 8 turns, about 50.3. A value of 60 is cut to about 3.45 here. fmod keeps the
    // sign, so a negative value still needs the loop after it.
    if (value < -fewTurns || value > fewTurns)
        value = std::fmod(value, twoPi);
    while (value < 0)
        value += twoPi;
    while (value > twoPi)
        value -= twoPi;
    return value;
}

// Brings an angle into -pi to pi, both ends included, by the same steps as in2pi: 3 pi/2 becomes
// -pi/2.
double Ttrig::inPi(double value) const {
    if (!std::isfinite(value))
        return std::numeric_limits<double>::quiet_NaN();
    if (value < -fewTurns || value > fewTurns)
        value = std::fmod(value, twoPi);
    while (value < -pi)
        value += twoPi;
    while (value > pi)
        value -= twoPi;
    return value;
}

// Cosine rule: the angle opposite side a, between sides b and c. Three sides of 1 give (1 - 1 - 1)
// / -2 = 0.5 and so pi/3.
double Ttrig::AngleFromKnownSides(double a, double b, double c) const {
    if (a >= b + c)
        return 0;
    return static_cast<double>(ArcCos((a * a - b * b - c * c) / (-2 * b * c)));
}

// The angle at the second point, between its directions to the first and the third. It carries no
// sign, so swapping the outer points gives the same value; changeOfDirection tells left from
// right.
double Ttrig::AngleBetweenLines(double x1, double y1, double x2, double y2, double x3,
                                double y3) const {
    return AngleFromKnownSides(getdistance(x1, y1, x3, y3), getdistance(x2, y2, x1, y1),
                               getdistance(x2, y2, x3, y3));
}

double Ttrig::AngleBetweenLines(double x1, double y1, double z1, double x2, double y2, double z2,
                                double x3, double y3, double z3) const {
    return AngleFromKnownSides(getdistance(x1, y1, z1, x3, y3, z3),
                               getdistance(x2, y2, z2, x1, y1, z1),
                               getdistance(x2, y2, z2, x3, y3, z3));
}

// How far the path turns at the second point. Passing the x difference first measures directions
// from the y axis, so a right turn is positive: (0,0), (0,1), (1,1) gives pi/2. The difference of
// two directions can exceed half a turn, so inPi folds it back.
double Ttrig::changeOfDirection(double x1, double y1, double x2, double y2, double x3,
                                double y3) const {
    return inPi(arcTan(x3 - x2, y3 - y2) - arcTan(x2 - x1, y2 - y1));
}

// --- Tolerant equality and ordering ---

bool Ttrig::equal(double a, double b) const {
    // The limit itself counts as equal. Such equality does not chain: a may equal b and b equal c
    // while a and c are too far apart.
    return std::fabs(a - b) <= equality;
}

bool Ttrig::equal(double a, double b, double snap) const {
    return std::fabs(a - b) <= snap;
}

// Each axis is compared on its own, so the tolerance is a square around the point and not a
// circle.
bool Ttrig::equal(const xyrec& a, const xyrec& b) const {
    return equal(a.x, b.x) && equal(a.y, b.y);
}

void Ttrig::swap(double& a, double& b) const {
    std::swap(a, b);
}

// Works on the caller's variables through the references.
void Ttrig::order(double& min, double& max) const {
    if (min > max)
        std::swap(min, max);
}

void Ttrig::order(int32_t& min, int32_t& max) const {
    if (max < min)
        std::swap(min, max);
}

double Ttrig::greatest(double a, double b) const {
    return a > b ? a : b;
}

double Ttrig::greatest(double a, double b, double c) const {
    return greatest(greatest(a, b), c);
}

double Ttrig::greatest(double a, double b, double c, double d) const {
    return greatest(greatest(a, b), greatest(c, d));
}

double Ttrig::least(double a, double b) const {
    return a < b ? a : b;
}

double Ttrig::least(double a, double b, double c) const {
    return least(least(a, b), c);
}

double Ttrig::least(double a, double b, double c, double d) const {
    return least(least(a, b), least(c, d));
}

namespace {
bool fuzzyEqual(double a, double b) {
    // The tolerance grows with the smaller of the two sizes but does not fall below 1e-12: near
    // 5000000 it is 0.000005, while for values under 1 it is the fixed 1e-12. It is independent of
    // the equality member.
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= tolerance;
}
} // namespace

// This and the next three comparisons treat nearly equal values as equal, so for finite values
// greater is the exact opposite of lesserEqual, and lesser of greaterEqual.
bool Ttrig::greaterEqual(double a, double b) const {
    return fuzzyEqual(a, b) || a > b;
}

bool Ttrig::lesserEqual(double a, double b) const {
    return fuzzyEqual(a, b) || a < b;
}

bool Ttrig::greater(double a, double b) const {
    return !fuzzyEqual(a, b) && a > b;
}

bool Ttrig::lesser(double a, double b) const {
    return !fuzzyEqual(a, b) && a < b;
}

bool Ttrig::lessthan(double v, double v1, double v2) const {
    return v < v1 && v < v2;
}

bool Ttrig::lessthan(double v, double v1, double v2, double v3) const {
    return v < v1 && v < v2 && v < v3;
}

bool Ttrig::morethan(double v, double v1, double v2) const {
    return v > v1 && v > v2;
}

bool Ttrig::morethan(double v, double v1, double v2, double v3) const {
    return v > v1 && v > v2 && v > v3;
}

// --- Boxes ---

bool Ttrig::inBox(double x, double y, double x1, double y1, double x2, double y2) const {
    // The border belongs to the box. The corners must come in ascending order, or no point fits,
    // and NaN fits nowhere.
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

bool Ttrig::BoxesIntersect(double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4) const {
    // Boxes that merely touch count here, whereas BoxesOverlap asks for a shared area: 0 to 2 and
    // 2 to 4 intersect but do not overlap. Both need corners in ascending order.
    return x3 <= x2 && x4 >= x1 && y3 <= y2 && y4 >= y1;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4) const {
    return x4 > x1 && x3 < x2 && y4 > y1 && y3 < y2;
}

bool Ttrig::BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3,
                         double x4, double y4, boxrec& box) const {
    if (!BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4))
        return false;
    // The shared part runs from the larger lower side to the smaller upper side: 0 to 4 and 3 to 6
    // share 3 to 4. When there is no overlap, box is left as it was.
    box.left = greatest(x1, x3);
    box.bottom = greatest(y1, y3);
    box.right = least(x2, x4);
    box.top = least(y2, y4);
    return true;
}

// For corners in any order, such as the ends of two segments. The parameters are copies, so
// sorting them does not reach the caller.
bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4) const {
    order(x1, x2);
    order(y1, y2);
    order(x3, x4);
    order(y3, y4);
    return BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4);
}

bool Ttrig::ExtentsIntersect(double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4, double snap) const {
    order(x1, x2);
    order(y1, y2);
    order(x3, x4);
    order(y3, y4);
    // Widening one box is enough to let gaps up to snap pass; widening both would allow twice
    // that.
    return BoxesIntersect(x1 - snap, y1 - snap, x2 + snap, y2 + snap, x3, y3, x4, y4);
}

// Compares the triangle's extent with the box, so true means that the two may meet, not that they
// do. The triangle (0,0), (4,0), (0,4) passes for the box from (3,3) to (4,4), though no part of
// it lies there.
bool Ttrig::TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3, double ty3,
                          double x1, double y1, double x2, double y2) const {
    return BoxesIntersect(least(tx1, tx2, tx3), least(ty1, ty2, ty3), greatest(tx1, tx2, tx3),
                          greatest(ty1, ty2, ty3), x1, y1, x2, y2);
}

bool Ttrig::TriangleInBox(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2, int32_t tx3,
                          int32_t ty3, const TRect& box) const {
    const auto d = [](int32_t v) { return static_cast<double>(v); };
    // Rows grow downwards in a TRect, so top is the smaller value and goes in as the lower y.
    return TriangleInBox(d(tx1), d(ty1), d(tx2), d(ty2), d(tx3), d(ty3), d(box.left), d(box.top),
                         d(box.right), d(box.bottom));
}

void Ttrig::triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3,
                           double& left, double& bottom, double& right, double& top) const {
    left = least(x1, x2, x3);
    bottom = least(y1, y2, y3);
    right = greatest(x1, x2, x3);
    top = greatest(y1, y2, y3);
}

// --- Distances ---

double Ttrig::getdistance(double x1, double y1, double x2, double y2) const {
    return getdistance(x2 - x1, y2 - y1);
}

double Ttrig::getdistance(double x, double y) const {
    if (x == 0 && y == 0)
        return 0;
    return std::sqrt(x * x + y * y);
}

double Ttrig::getdistance(double x1, double y1, double z1, double x2, double y2, double z2) const {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// d is both the limit and the result: on success it becomes the distance found, otherwise it
// stays. Calling this over a list of points with the same d therefore ends with the least
// distance, and the first of equally near points wins.
bool Ttrig::DistanceLessThan(double x1, double y1, double x2, double y2, double& d) const {
    // The box around the point is a cheap test that spares most far points the square root.
    if (!inBox(x1, y1, x2 - d, y2 - d, x2 + d, y2 + d))
        return false;
    const double dist = getdistance(x1, y1, x2, y2);
    if (dist >= d)
        return false;
    d = dist;
    return true;
}

namespace {
// The unclamped position of the point's projection on the segment's line and the closest point
// of the segment; a zero-length segment gives 0 and its first point.
void closestOnSegment(double x, double y, double x1, double y1, double x2, double y2, double& u,
                      double& xc, double& yc) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    // For the segment (0,0) to (10,0) and the point (3,4) this is 30 / 100 = 0.3, so the closest
    // point is (3,0).
    u = len2 == 0 ? 0.0 : ((x - x1) * dx + (y - y1) * dy) / len2;
    // Past an end the given end point is copied, so it comes back without rounding.
    if (u <= 0) {
        xc = x1;
        yc = y1;
    } else if (u >= 1) {
        xc = x2;
        yc = y2;
    } else {
        xc = x1 + dx * u;
        yc = y1 + dy * u;
    }
}
} // namespace

// Tells whether the point is strictly nearer than d to the segment, and leaves the position and
// closest point in u, xc and yc. Those are set only once the box test has passed; after an early
// false they still belong to a previous call.
bool Ttrig::DistanceLessThan(double x, double y, double x1, double y1, double x2, double y2,
                             double d) {
    double minx = x1;
    double maxx = x2;
    double miny = y1;
    double maxy = y2;
    order(minx, maxx);
    order(miny, maxy);
    if (!inBox(x, y, minx - d, miny - d, maxx + d, maxy + d))
        return false;
    closestOnSegment(x, y, x1, y1, x2, y2, u, xc, yc);
    const double ex = xc - x;
    const double ey = yc - y;
    // Comparing squares avoids the square root.
    return ex * ex + ey * ey < d * d;
}

// xc_ and yc_ stay on the segment while u_ is not limited: 1.4 says that the projection falls
// beyond the second end. Unlike DistanceLessThan for segments, it touches no member.
double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u_,
                         double& xc_, double& yc_) const {
    closestOnSegment(x, y, x1, y1, x2, y2, u_, xc_, yc_);
    return getdistance(x, y, xc_, yc_);
}

double Ttrig::DistanceTo(double x, double y, double x1, double y1, double x2, double y2) const {
    double pu = 0;
    double px = 0;
    double py = 0;
    return DistanceTo(x, y, x1, y1, x2, y2, pu, px, py);
}

// The point at the fraction u_ of the way from the first end to the second; values below 0 or
// above 1 continue the line past its ends.
void Ttrig::getCut(double x1, double y1, double x2, double y2, double u_, double& x,
                   double& y) const {
    x = x1 + (x2 - x1) * u_;
    y = y1 + (y2 - y1) * u_;
}

double Ttrig::DefaultSnap(double x1, double y1, double x2, double y2) const {
    // Starts from a hundred-thousandth of the longer side: an extent of 5000 by 2000 gives 0.05
    // before NeatNumber. The corners are expected in ascending order.
    return Tunits::NeatNumber(greatest(x2 - x1, y2 - y1) / 100000, 2);
}

// --- Sides of a line and triangles ---

namespace {
// Negative right of the line from point 1 to point 2, positive left of it, 0 on it, with y
// upwards. For the line (0,0) to (0,4) and the point (1,1) it is 1 * 0 - 1 * 4 = -4, so right.
// Swapping the two ends flips the sign.
double sideValue(double x, double y, double x1, double y1, double x2, double y2) {
    return (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1);
}
} // namespace

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2) const {
    return sideValue(x, y, x1, y1, x2, y2) < 0;
}

bool Ttrig::rightOfLine(double x, double y, double x1, double y1, double x2, double y2,
                        bool& onTheLine) const {
    const double d = sideValue(x, y, x1, y1, x2, y2);
    // Compared with exact 0, without tolerance, so a point that rounding has moved off the line
    // counts as beside it.
    onTheLine = d == 0;
    return d < 0;
}

bool Ttrig::rightOrOnLine(double x, double y, double x1, double y1, double x2, double y2) const {
    // A line whose two ends coincide gives 0 for every finite point, so it lets them all pass.
    return sideValue(x, y, x1, y1, x2, y2) <= 0;
}

// Works for either winding, because the three orientations only have to agree with each other.
// Corners count as inside, but other points on a side give orientation 0 and do not.
bool Ttrig::pointInTriangle(double x, double y, double x1, double y1, double x2, double y2,
                            double x3, double y3) const {
    if ((x == x1 && y == y1) || (x == x2 && y == y2) || (x == x3 && y == y3))
        return true;
    const int o1 = orientation(x, y, x1, y1, x2, y2);
    const int o2 = orientation(x, y, x2, y2, x3, y3);
    const int o3 = orientation(x, y, x3, y3, x1, y1);
    return o1 != 0 && o1 == o2 && o2 == o3;
}

// Like pointInTriangle but with the sides included, and decided by heights instead of
// orientations: a vertical line through the point meets the sides at two heights, and the point
// must lie between them. For (0,0), (4,0), (0,4) and the point (1,1) the heights are 0 and 3, so
// it is inside.
bool Ttrig::InOrOnTriangle(double x, double y, double x1, double y1, double x2, double y2,
                           double x3, double y3) const {
    // Points outside the triangle's extent leave early. The comparisons are strict, so points on
    // the extent's border go on to the exact tests.
    if (lessthan(x, x1, x2, x3) || morethan(x, x1, x2, x3) || lessthan(y, y1, y2, y3) ||
        morethan(y, y1, y2, y3))
        return false;
    const double xs[3] = {x1, x2, x3};
    const double ys[3] = {y1, y2, y3};
    // Heights at x of the edges that span x, ascending, each once.
    double heights[3] = {0, 0, 0};
    int count = 0;
    for (int e = 0; e < 3; ++e) {
        const double xa = xs[e];
        const double ya = ys[e];
        const double xb = xs[(e + 1) % 3];
        const double yb = ys[(e + 1) % 3];
        if ((x == xa && y == ya) || (x == xb && y == yb))
            return true;
        if (xa == xb) {
            // A vertical edge at the point's x holds it when it lies strictly between the ends.
            if (xa == x && std::min(ya, yb) < y && y < std::max(ya, yb))
                return true;
            // An upright side has no single height at x, and t below would divide by zero.
            continue;
        }
        // Position of x along the side; outside 0 to 1 the side does not reach this x.
        const double t = (x - xa) / (xb - xa);
        if (t < 0 || t > 1)
            continue;
        const double h = ya + t * (yb - ya);
        if (h == y)
            return true;
        int pos = 0;
        while (pos < count && heights[pos] < h)
            ++pos;
        // Through a corner two sides give the same height. Counting it once keeps the total at
        // two: for (0,0), (4,0), (2,4) at x = 2 the heights are 0, 4 and 4, stored as 0 and 4.
        if (pos < count && heights[pos] == h)
            continue;
        // Moves the larger heights up one place to keep the list ascending.
        for (int k = count; k > pos; --k)
            heights[k] = heights[k - 1];
        heights[pos] = h;
        ++count;
    }
    // A single height means that the line only grazes a corner, and that corner itself was already
    // accepted above.
    return count == 2 && heights[0] < y && y < heights[1];
}

// Only installs the hooks; trig is made when the services run createTrig. A second createTrig
// keeps the existing object, so pointers to it stay good.
void registerGeometryServices() {
    serviceHooks().createTrig = [] {
        if (!trig)
            trig = new Ttrig();
    };
    // The geometry engine ends with the services object: its unit-wide objects go before trig.
    serviceHooks().freeTrig = [] {
        r_Geom::finalization();
        delete trig;
        // Back to null, so that a later createTrig makes a new object.
        trig = nullptr;
    };
}

} // namespace qv
