/*
 * Computes heights inside a grid cell from the surrounding nodes, requested one by one through an
 * event: the node's indexes go into fields, the result field is zeroed and the handler writes the
 * height there. TgridGeom2 works bicubically on 4 × 4 nodes and can average in two diagonal
 * lattices, while TgridGeom3 spans a cell between four TgridEdge curves. Both keep the nodes of
 * the last cell and ask again when the cell changes, so a height altered meanwhile may go
 * unnoticed.
 */
#include "terrain/TgridGeom.h"

#include "geometry/TlineMan.h"
#include "geometry/r_Geom3D.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Bicubic evaluation of a 4 × 4 patch: along the first index with s, then along the second with t.
double patchZ(const std::array<double, 16>& p, double s, double t) {
    // p[4i + j] is the node i along the first axis and j along the second, so r[j] is the height
    // at s on line j.
    double r[4];
    for (size_t j = 0; j < 4; ++j)
        r[j] = TgridGeom2::bez(p[j], p[4 + j], p[8 + j], p[12 + j], s);
    return TgridGeom2::bez(r[0], r[1], r[2], r[3], t);
}

// A position beyond any grid (a file's tiny spacing makes huge indexes) is held 2^30 cells out,
// where its cell's neighbours and lattices are still representable; not a number is cell 0.
int32_t truncCell(double v) {
    constexpr double farthest = 1 << 30;
    if (std::isnan(v))
        return 0;
    // Truncation goes towards zero, so -0.3 lies in cell 0 with a fraction of -0.3, and the cell's
    // curves are run on past their start.
    return static_cast<int32_t>(std::clamp(std::trunc(v), -farthest, farthest));
}

} // namespace

// --- TgridGeom2 ---

double TgridGeom2::bez(double p0, double p1, double p2, double p3, double t) {
    // A cubic from p1 at t = 0 to p2 at t = 1 with end slopes (p2 - p0) / 2 and (p3 - p1) / 2. The
    // next cell has the same slope at the shared node, so there is no crease. Heights 0, 0, 10, 0
    // give 5.625 at t = 0.5.
    const double c1 = p1 + (p2 - p0) / 6;
    const double c2 = p2 + (p1 - p3) / 6;
    const double b = 3 * (c1 - p1);
    const double c = 3 * (c2 - c1) - b;
    const double a = p2 - p1 - b - c;
    return ((a * t + c) * t + b) * t + p1;
}

TgridGeom2::TgridGeom2(plat::TNotifyEvent onWantZ, double cell) : TgridGeom2(onWantZ, cell, cell) {}

TgridGeom2::TgridGeom2(plat::TNotifyEvent onWantZ, double axcell, double aycell)
    : pl(std::make_unique<TplaneMin>()), xcell(axcell), ycell(aycell), fonWantZ(onWantZ) {}

TgridGeom2::~TgridGeom2() = default;

double TgridGeom2::ask(int32_t c, int32_t r) {
    col = c;
    row = r;
    requestedZ = 0;
    fonWantZ.raise(this);
    return requestedZ;
}

void TgridGeom2::init(double X, double Y) {
    const int32_t c0 = truncCell(X);
    const int32_t r0 = truncCell(Y);
    fx = X - c0;
    fy = Y - r0;
    if (!fhave || c0 != fcol || r0 != frow) {
        // Stays true when the four corners of the cell are exactly 0; getCurvedZ then returns 0,
        // so that flat zero ground takes no bulge from the outer nodes.
        isZero = true;
        for (int32_t r = r0 - 1; r <= r0 + 2; ++r) {
            for (int32_t c = c0 - 1; c <= c0 + 2; ++c) {
                const double v = ask(c, r);
                z[static_cast<size_t>(4 * (c - c0 + 1) + (r - r0 + 1))] = v;
                const bool corner = (c == c0 || c == c0 + 1) && (r == r0 || r == r0 + 1);
                if (corner && v != 0)
                    isZero = false;
            }
        }
        fcol = c0;
        frow = r0;
        fhave = true;
    }
    if (!smoothen)
        return;
    int32_t state2 = 0;
    int32_t state3 = 0;
    // The parity of col + row, without the sum (cells far out are numbered up to 2^30).
    if (((fcol ^ frow) & 1) != 0) {
        // Swapping the states by parity keeps z2 on nodes of odd col + row and z3 on even ones, so
        // each lattice carries on unbroken from cell to cell.
        state2 = fy <= fx ? 0 : 3;
        state3 = fx + fy <= 1 ? 2 : 1;
    } else {
        state2 = fx + fy <= 1 ? 2 : 1;
        state3 = fy <= fx ? 0 : 3;
    }
    fetchLattice(z2, fcol2, frow2, fhave2, state2, angleX, angleY);
    fetchLattice(z3, fcol3, frow3, fhave3, state3, angleX3, angleY3);
}

// A diagonal lattice has side √2 and steps (+1, +1) along its first axis and (−1, +1) along its
// second; the diamond around the position has its lowest node at (oc, or).
void TgridGeom2::fetchLattice(std::array<double, 16>& patch, int32_t& ocol, int32_t& orow,
                              bool& have, int32_t state, double& s, double& t) {
    int32_t oc = fcol;
    int32_t orr = frow;
    switch (state) {
    case 0:
        oc = fcol + 1;
        orr = frow - 1;
        // With fx 0.75 and fy 0.25 the position is (-0.25, 1.25) from the lowest node, so s is 0.5
        // and t is 0.75.
        s = (fx + fy) / 2;
        t = 1 - (fx - fy) / 2;
        break;
    case 1:
        oc = fcol + 1;
        orr = frow;
        s = (fx + fy - 1) / 2;
        t = (fy + 1 - fx) / 2;
        break;
    case 2:
        oc = fcol;
        orr = frow - 1;
        s = (fx + fy) / 2 + 0.5;
        t = (fy - fx) / 2 + 0.5;
        break;
    default:
        s = (fx + fy) / 2;
        t = (fy - fx) / 2;
        break;
    }
    // s and t are set before this return because they move with the position even when the lattice
    // cell stays.
    if (have && oc == ocol && orr == orow)
        return;
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t j = 0; j < 4; ++j)
            patch[static_cast<size_t>(4 * k + j)] = ask(oc + k - j, orr + k + j - 2);
    ocol = oc;
    orow = orr;
    have = true;
}

double TgridGeom2::getCurvedZ(double X, double Y) {
    init(X, Y);
    if (isZero)
        return 0;
    const double v = patchZ(z, fx, fy);
    if (!smoothen)
        return v;
    return (v + patchZ(z2, angleX, angleY) + patchZ(z3, angleX3, angleY3)) / 3;
}

double TgridGeom2::getCurvedZ(double& slope, double& bearing, double X, double Y) {
    constexpr double d = slopeProbe;
    // The probe distance is in cells; xcell and ycell turn it into world units for the plane.
    const double za = getCurvedZ(X - d, Y);
    const double zb = getCurvedZ(X, Y);
    const double zc = getCurvedZ(X, Y + d);
    // Counter-clockwise: the normal points up and the bearing down the slope.
    pl->init((X - d) * xcell, Y * ycell, za, X * xcell, Y * ycell, zb, X * xcell, (Y + d) * ycell,
             zc);
    pl->slopeBearing(slope, bearing);
    return zb;
}

double TgridGeom2::facetZ(double X, double Y) {
    const bool smooth = smoothen;
    // Off for this call, because the facets need just the plain cell and the lattices would cost
    // up to 32 more requests.
    smoothen = false;
    init(X, Y);
    smoothen = smooth;
    const double z00 = z[5];
    const double z10 = z[9];
    const double z01 = z[6];
    const double z11 = z[10];
    // The cell is cut from (1, 0) to (0, 1), each half a plane through its three corners. Corners
    // z00 0, z10 10, z01 20 and z11 50 give 20 + 22.5 - 10 = 32.5 at (0.75, 0.75).
    if (fx + fy < 1)
        return z00 + fx * (z10 - z00) + fy * (z01 - z00);
    return z01 + fx * (z11 - z01) + (1 - fy) * (z10 - z11);
}

// --- TgridEdge ---

void TgridEdge::init(int32_t steps, double az0, double az1, double az2, double az3) {
    z0 = az0;
    z1 = az1;
    z2 = az2;
    z3 = az3;
    setSteps(steps);
}

void TgridEdge::setSteps(int32_t value) {
    fsteps = std::max(value, 1);
    // f has to be set before this point. At 0.4 the coefficients of x are 1.2, -0.6 and 0.4, which
    // add up to 1, the far end of the cell.
    cx = 3 * f;
    bx = 3 * ((1 - f) - f) - cx;
    ax = 1 - cx - bx;
    cy = 3 * (z1 - z0);
    by = 3 * (z2 - z1) - cy;
    ay = z3 - z0 - cy - by;
    xy.resize(static_cast<size_t>(fsteps) + 1);
    xy[0] = {0, z0};
    for (int32_t k = 1; k < fsteps; ++k) {
        const double u = static_cast<double>(k) / fsteps;
        xy[static_cast<size_t>(k)] = {((ax * u + bx) * u + cx) * u,
                                      ((ay * u + by) * u + cy) * u + z0};
    }
    xy[static_cast<size_t>(fsteps)] = {1, z3};
}

// Finds the table piece around x, takes u linearly within it and puts u into the height cubic.
// With f 0.4 and 10 steps the first piece ends at x = 0.1144, so x = 0.0572 gives u = 0.05.
// Positions outside 0 to 1 run on from the first or last piece.
double TgridEdge::findTrueZ(double x) {
    if (xy.empty())
        setSteps(fsteps);
    int32_t k = 1;
    while (k < fsteps && x > xy[static_cast<size_t>(k)].x)
        ++k;
    const xyrec& a = xy[static_cast<size_t>(k - 1)];
    const xyrec& b = xy[static_cast<size_t>(k)];
    localU = (x - a.x) / (b.x - a.x);
    const double u = ((k - 1) + localU) / fsteps;
    return ((ay * u + by) * u + cy) * u + z0;
}

double TgridEdge::findZ(double x, double& straight) {
    straight = z0 + x * (z3 - z0);
    return findTrueZ(x);
}

// --- TgridGeom3 ---

TgridGeom3::TgridGeom3(plat::TNotifyEvent onWantZ, const std::string& data)
    : TqvObject(data), pl(std::make_unique<TplaneMin>()), fonWantz(onWantZ) {
    toolbox();
    setSteps(10);
}

TgridGeom3::~TgridGeom3() = default;

void TgridGeom3::setSteps(int32_t value) {
    fsteps = std::max(value, 10);
    // Each edge rebuilds its table from the control heights it holds, so the cached cell stays
    // usable.
    for (TgridEdge* e : {&topE, &leftE, &bottomE, &rightE})
        e->setSteps(fsteps);
}

void TgridGeom3::init(int32_t c, int32_t r) {
    if (fhave && c == lastCol && r == lastRow)
        return;
    allZero = true;
    valid = true;
    static constexpr int32_t nodes[12][2] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1},
                                             {0, 2}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}};
    for (const auto& n : nodes) {
        requestedcol = c + n[0] - 1;
        requestedrow = r + n[1] - 1;
        requestedZ = 0;
        fonWantz.raise(this);
        gz[static_cast<size_t>(4 * n[0] + n[1])] = requestedZ;
        // getZ does not consult valid, so a caller who cares about null nodes has to.
        if (requestedZ == nullZ)
            valid = false;
        if (requestedZ != 0)
            allZero = false;
    }
    if (!allZero) {
        // Tension 0.4: the inner control heights lean towards the outer neighbours by a fifth of
        // the rise across the two cells.
        const auto build = [this](TgridEdge& e, double p0, double p1, double p2, double p3) {
            // Heights 0, 10, 20, 20 give inner controls 14 and 18.
            e.f = 0.4;
            e.init(fsteps, p1, p1 + 0.2 * (p2 - p0), p2 - 0.2 * (p3 - p1), p2);
        };
        build(topE, gz[2], gz[6], gz[10], gz[14]);
        build(bottomE, gz[1], gz[5], gz[9], gz[13]);
        build(leftE, gz[4], gz[5], gz[6], gz[7]);
        build(rightE, gz[8], gz[9], gz[10], gz[11]);
    }
    lastCol = c;
    lastRow = r;
    fhave = true;
}

double TgridGeom3::getZ(double X, double Y) {
    const int32_t c = truncCell(X);
    const int32_t r = truncCell(Y);
    init(c, r);
    if (allZero)
        return 0;
    const double fx = X - c;
    const double fy = Y - r;
    const double top = topE.findTrueZ(fx);
    const double bottom = bottomE.findTrueZ(fx);
    double sl = 0;
    double sr = 0;
    const double left = leftE.findZ(fy, sl);
    const double right = rightE.findZ(fy, sr);
    // The blend of top and bottom already follows the straight chords of the sides, so just the
    // departure of the side curves from them is added; at fx = 0 this gives the left curve.
    const double dl = left - sl;
    const double dr = right - sr;
    return bottom + (top - bottom) * fy + dl + (dr - dl) * fx;
}

double TgridGeom3::getZ(double& slope, double& bearing, double X, double Y, double cellsize) {
    const double z0 = getZ(X, Y);
    if (allZero) {
        slope = 0;
        bearing = 0;
        return z0;
    }
    constexpr double d = 0.0001;
    // Probes past the cell's upper edge would read the next cell: keep them inside this one.
    const auto inside = [](double v) {
        const double t = std::trunc(v);
        // 7.99995 becomes 7.99989, and the farthest probe, 0.0001 on, stays below 8.
        return v - t > 0.9999 ? t + 1 - 0.0001 - 0.00001 : v;
    };
    const double x = inside(X);
    const double y = inside(Y);
    // A moved position needs its own height for the plane, while z0 still answers for the one
    // asked.
    const double za = x != X || y != Y ? getZ(x, y) : z0;
    const double zb = getZ(x + d / 4, y + d);
    const double zc = getZ(x + d, y + d / 2);
    // Clockwise: the normal points down and the bearing up the slope.
    pl->init(x * cellsize, y * cellsize, za, (x + d / 4) * cellsize, (y + d) * cellsize, zb,
             (x + d) * cellsize, (y + d / 2) * cellsize, zc);
    pl->slopeBearing(slope, bearing);
    return z0;
}

} // namespace qv
