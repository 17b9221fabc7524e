/*
 * Converts between longitude/latitude and Lambert conic grid coordinates, and sets up the French
 * zones on top of that. Both directions first ask cone() for the constants of the datum and
 * current parameters, then work with a radius from the cone's apex and an angle from the reference
 * meridian. The constants sit in one cached record per engine, which the next call with other
 * values overwrites.
 */
#include "coords/TLambertsConic.h"

#include "coords/Projection_p.h"
#include "coords/Tdatums.h"
#include "foundation/Angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;
// A system with one standard parallel is given the parallel and one this much south of it.
constexpr double oneParallelOffset = 0.00001 * degToRad;
// An upper bound only: latitudeFromT stops as soon as a pass settles.
constexpr int32_t latitudePasses = 15;

// The radius of the parallel at phi, as a fraction of the semi-major axis a.
double mOf(double phi, double e2) {
    const double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1.0 - e2 * s * s);
}

// Falls from 1 at the equator towards 0 at the north pole, and grows without bound towards the
// south pole.
double tOf(double phi, double e) {
    const double es = e * std::sin(phi);
    return std::tan(pi / 4.0 - phi / 2.0) / std::pow((1.0 - es) / (1.0 + es), e / 2.0);
}

} // namespace

// The public fields hold radians, so degrees must go through these setters.
void TLambertsConic::setreflong(double value) {
    reflong = value * degToRad;
}

void TLambertsConic::setreflat(double value) {
    reflat = value * degToRad;
}

void TLambertsConic::setps(double value) {
    parallel1 = value * degToRad;
}

void TLambertsConic::setpn(double value) {
    parallel2 = value * degToRad;
}

const TLambertsConic::Tcone* TLambertsConic::cone(const Tdatum* d) {
    if (!d)
        return nullptr;
    const double a = d->param.a;
    const double e2 = d->param.e2;
    const double k = d->sfactor;
    const double p1 = parallel1;
    // Equal parallels would divide zero by zero: take them as one standard parallel.
    const double p2 = parallel2 == parallel1 ? parallel1 - oneParallelOffset : parallel2;
    // The key compares values, not the datum's address, so a changed scale factor on the same row
    // is noticed. A record that is not valid never matches and is worked out again.
    Tcone& c = cone_;
    if (c.valid && c.a == a && c.e2 == e2 && c.k == k && c.p1 == p1 && c.p2 == p2 && c.p0 == reflat)
        return &c;
    c.a = a;
    c.e2 = e2;
    c.k = k;
    c.p1 = p1;
    c.p2 = p2;
    c.p0 = reflat;
    c.e = std::sqrt(e2);
    const double m1 = mOf(p1, e2);
    const double m2 = mOf(p2, e2);
    const double t1 = tOf(p1, c.e);
    const double t2 = tOf(p2, c.e);
    // The cone constant, close to the sine of a latitude between the parallels: 44 and 49 degrees
    // give about 0.7256. Parallels at -30 and 30 give 0, a cylinder instead of a cone, which the
    // valid test below rejects.
    c.n = std::log(m1 / m2) / std::log(t1 / t2);
    c.F = m1 / (c.n * std::pow(t1, c.n));
    c.rho0 = a * c.F * std::pow(tOf(reflat, c.e), c.n);
    c.valid = std::isfinite(c.n) && c.n != 0 && std::isfinite(c.F) && std::isfinite(c.rho0) &&
              a > 0 && k != 0 && std::isfinite(k);
    return &c;
}

bool TLambertsConic::getXY(double lon, double lat, double& x, double& y) {
    return getXY(fdatum, lon, lat, x, y);
}

bool TLambertsConic::getLL(double x, double y, double& lon, double& lat) {
    return getLL(fdatum, x, y, lon, lat);
}

bool TLambertsConic::getXY(const Tdatum* d, double lon, double lat, double& x, double& y) {
    const Tcone* c = cone(d);
    if (!c || !c->valid)
        return false;
    // The pole the cone opens away from lies at infinity.
    if ((c->n > 0 && lat <= -90) || (c->n < 0 && lat >= 90))
        return false;
    const double phi = lat * degToRad;
    const double rho = c->a * c->F * std::pow(tOf(phi, c->e), c->n);
    const double theta = c->n * (lon * degToRad - reflong);
    const double xx = rho * std::sin(theta) * c->k + refeasting;
    // At the reference point theta is 0 and rho equals rho0, leaving only the false origin: for
    // Lambert-93, 3 east and 46.5 north give 700000, 6600000.
    const double yy = (c->rho0 - rho * std::cos(theta)) * c->k + refnorthing;
    return projection::answer(xx, yy, x, y);
}

bool TLambertsConic::getLL(const Tdatum* d, double x, double y, double& lon, double& lat) {
    const Tcone* c = cone(d);
    if (!c || !c->valid)
        return false;
    double xp = (x - refeasting) / c->k;
    double yp = c->rho0 - (y - refnorthing) / c->k;
    double rho = std::sqrt(xp * xp + yp * yp);
    // A cone opening to the north (n < 0) has negative radii: turn the signs so that the angle
    // and the radius come out as for one opening to the south.
    if (c->n < 0) {
        rho = -rho;
        xp = -xp;
        yp = -yp;
    }
    const double theta = angles::arcTan(xp, yp);
    // Inverts rho = a F t^n. F has the sign of n, so the sign turn above keeps this ratio
    // positive; a negative base with a fractional exponent would give NaN.
    const double t = std::pow(rho / (c->a * c->F), 1.0 / c->n);
    const double phi = projection::latitudeFromT(t, c->e, latitudePasses);
    const double lo = (theta / c->n + reflong) * radToDeg;
    const double la = phi * radToDeg;
    return projection::answer(lo, la, lon, lat);
}

Tfrance::Tfrance(Tdatums* table) {
    datums = table;
    setZone(0);
    rgf93 = table ? table->find("RGF93: France") : nullptr;
    // With no table or no such row the datum is null, and both conversions answer false.
    fdatum = rgf93;
    if (rgf93)
        rgf93->setfactor(1);
}

void Tfrance::setZone(int32_t value) {
    setreflong(3);
    if (value == 0) {
        fzone = 0;
        setreflat(46.5);
        setps(44);
        setpn(49);
        refeasting = 700000;
        refnorthing = 6600000;
        return;
    }
    // Zone 46 gets parallels 45.25 and 46.75 and a false northing of 4 * 1000000 + 1200000 =
    // 5200000; a value of 10 becomes zone 42.
    fzone = std::clamp(value, 42, 50);
    setreflat(fzone);
    setps(fzone - 0.75);
    setpn(fzone + 0.75);
    refeasting = 1700000;
    refnorthing = (fzone - 42) * 1000000.0 + 1200000.0;
}

} // namespace qv
