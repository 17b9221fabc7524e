#include "coords/TobliqueStereo.h"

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
// Below this the point lies at the antipode of the origin, which has no image.
constexpr double antipodeLimit = 1e-12;

} // namespace

TobliqueStereo::TobliqueStereo() {
    e0 = 1.0 / 299.15281;
    F0 = 1.0;
    r0 = 1.0;
    setEllipsoid(6377397.155, 299.15281);
    setRefLong(0);
}

void TobliqueStereo::setEllipsoid(double a, double f) {
    fa = a;
    e2 = 2.0 / f - 1.0 / (f * f);
    ecc = std::sqrt(e2);
    setRefLat(flat0);
}

void TobliqueStereo::setDatum(Tdatum* value) {
    fdatum = value;
    if (value)
        setEllipsoid(value->param.a, value->param.a / (value->param.a - value->param.b));
}

void TobliqueStereo::setRefLat(double value) {
    flat0 = value;
    lat0 = value * degToRad;
    sina1 = std::sin(lat0);
    cosa1 = std::cos(lat0);
    m1 = cosa1 / std::sqrt(1.0 - e2 * sina1 * sina1);
    cLat = conformalLat(lat0, m0, sina0, cosa0);
}

void TobliqueStereo::setRefLong(double value) {
    flong0 = value;
    long0 = value * degToRad;
    sing0 = std::sin(long0);
    cosg0 = std::cos(long0);
}

void TobliqueStereo::setP(const TProjParams& value) {
    pp = value;
    east0 = value.refeasting;
    north0 = value.refnorthing;
    setRefLat(value.reflatitude);
    setRefLong(value.reflongitude);
    F0 = value.scaling;
}

double TobliqueStereo::conformalLat(double lat, double& m, double& sing, double& cosg) const {
    sing = std::sin(lat);
    cosg = std::cos(lat);
    const double es = ecc * sing;
    const double chi = 2.0 * std::atan(std::tan(pi / 4.0 + lat / 2.0) *
                                       std::pow((1.0 - es) / (1.0 + es), ecc / 2.0)) -
                       pi / 2.0;
    m = cosg / std::sqrt(1.0 - e2 * sing * sing);
    sing = std::sin(chi);
    cosg = std::cos(chi);
    return chi;
}

bool TobliqueStereo::getXY(double lon, double lat, double& x, double& y) const {
    double m = 0, sinChi = 0, cosChi = 0;
    conformalLat(lat * degToRad, m, sinChi, cosChi);
    const double dl = lon * degToRad - long0;
    const double cosDl = std::cos(dl);
    const double denominator = 1.0 + sina0 * sinChi + cosa0 * cosChi * cosDl;
    if (!(denominator > antipodeLimit))
        return false;
    const double A = 2.0 * fa * F0 * m0 / (cosa0 * denominator);
    const double xx = A * cosChi * std::sin(dl) + east0;
    const double yy = A * (cosa0 * sinChi - sina0 * cosChi * cosDl) + north0;
    return projection::answer(xx, yy, x, y);
}

bool TobliqueStereo::getLL(double x, double y, double& lon, double& lat) const {
    const double xp = x - east0;
    const double yp = y - north0;
    const double rho = std::sqrt(xp * xp + yp * yp);
    if (!std::isfinite(rho))
        return false;
    if (rho == 0) {
        // The false origin is the origin (the formulas below would divide zero by zero).
        lon = flong0;
        lat = flat0;
        return true;
    }
    const double c = 2.0 * angles::arcTan(rho * cosa0, 2.0 * fa * F0 * m0);
    const double sinC = std::sin(c);
    const double cosC = std::cos(c);
    const double chi = std::asin(std::clamp(cosC * sina0 + yp * sinC * cosa0 / rho, -1.0, 1.0));
    // The two-argument arc tangent keeps the quadrant for points more than a quarter of the
    // sphere from the origin, where the one-argument form turns them through 180 degrees.
    const double lambda = angles::arcTan(xp * sinC, rho * cosa0 * cosC - yp * sina0 * sinC) + long0;
    // The series from the conformal latitude alone is a couple of millimetres out at worst; four
    // passes of the exact relation from it settle the latitude.
    const double phi = projection::latitudeFromT(std::tan(pi / 4.0 - chi / 2.0), ecc, 4);
    const double lo = lambda * radToDeg;
    const double la = phi * radToDeg;
    return projection::answer(lo, la, lon, lat);
}

} // namespace qv
