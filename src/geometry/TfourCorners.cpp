/*
 * Converts points between two quadrilaterals and blends values held at four corners. The setters
 * fill matching corners of both figures, and each conversion then hands the figures to one shared
 * helper in opposite order. The corner values are independent of the figures, since getZ takes
 * fractions rather than coordinates.
 */
#include "geometry/TfourCorners.h"

#include <cmath>

namespace qv {

namespace {

// The mapping from figure `from` to figure `to`: the fractions of x along from's top edge (0 to
// 1) and bottom edge (3 to 2), the height between the edge points at those fractions, and the
// same fractions and height on to's edges.
bool mapCorners(const Txyvalues& from, const Txyvalues& to, double x, double y, double& outx,
                double& outy) {
    if (from.size() < 4 || to.size() < 4)
        return false;
    // Neither fraction is clamped, so points beyond an edge are extrapolated: on an edge from x 0
    // to 10, x 15 gives 1.5.
    const double ut = (x - from[0].x) / (from[1].x - from[0].x);
    const double ub = (x - from[3].x) / (from[2].x - from[3].x);
    const double yt = from[0].y + ut * (from[1].y - from[0].y);
    const double yb = from[3].y + ub * (from[2].y - from[3].y);
    const double uy = (y - yb) / (yt - yb);
    const double tx = to[0].x + ut * (to[1].x - to[0].x);
    const double ty = to[0].y + ut * (to[1].y - to[0].y);
    const double bx = to[3].x + ub * (to[2].x - to[3].x);
    const double by = to[3].y + ub * (to[2].y - to[3].y);
    const double rx = bx + (tx - bx) * uy;
    const double ry = by + (ty - by) * uy;
    // The divisions above are unguarded; a zero divisor surfaces here as infinity or NaN, before
    // the outputs are written.
    if (!std::isfinite(rx) || !std::isfinite(ry))
        return false;
    outx = rx;
    outy = ry;
    return true;
}

} // namespace

// Sized here because the setters assign by index and never grow the lists.
TfourCorners::TfourCorners() : a(4), b(4) {}

void TfourCorners::setTopLeft(double ax, double ay, double bx, double by) {
    a[0] = {ax, ay};
    b[0] = {bx, by};
}

void TfourCorners::setTopRight(double ax, double ay, double bx, double by) {
    a[1] = {ax, ay};
    b[1] = {bx, by};
}

void TfourCorners::setBottomRight(double ax, double ay, double bx, double by) {
    a[2] = {ax, ay};
    b[2] = {bx, by};
}

void TfourCorners::setBottomLeft(double ax, double ay, double bx, double by) {
    a[3] = {ax, ay};
    b[3] = {bx, by};
}

void TfourCorners::setTopLeft(double z) {
    z1 = z;
}

void TfourCorners::setTopRight(double z) {
    z2 = z;
}

void TfourCorners::setBottomRight(double z) {
    z3 = z;
}

void TfourCorners::setBottomLeft(double z) {
    z4 = z;
}

bool TfourCorners::AtoB(double ax, double ay, double& bx, double& by) const {
    return mapCorners(a, b, ax, ay, bx, by);
}

bool TfourCorners::BtoA(double& ax, double& ay, double bx, double by) const {
    return mapCorners(b, a, bx, by, ax, ay);
}

double TfourCorners::getZ(double ux, double uy) const {
    // With z1 to z4 as 10, 20, 30, 40, the point (0.5, 0.25) gives zb 35, zt 15 and result 30.
    const double zb = z4 + ux * (z3 - z4);
    const double zt = z1 + ux * (z2 - z1);
    return zb + (zt - zb) * uy;
}

} // namespace qv
