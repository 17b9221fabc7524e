/*
 * Converts between geographic degrees and grid metres by way of a conformal sphere, using closed
 * formulas except for the last step back to geodetic latitude, which is iterated. setup derives
 * every constant from the ellipsoid and origin, and the two conversions only read them, so they
 * answer false until setup has left ready true. getXY goes from latitude through w to chi and then
 * to the plane; getLL undoes those steps in reverse order.
 */
#include "coords/TdoubleStereo.h"

#include "coords/Projection_p.h"
#include "foundation/Angles.h"

#include <cmath>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;

// The conformal latitude's w term of a geodetic latitude: ((1 + s) / (1 - s)) ((1 - e s) /
// (1 + e s))^e with s its sine.
double wTerm(double phi, double e) {
    const double s = std::sin(phi);
    return ((1 + s) / (1 - s)) * std::pow((1 - e * s) / (1 + e * s), e);
}

} // namespace

void TdoubleStereo::setup(double a, double inverseFlattening, double lat0, double aLong0, double k0,
                          double falseEasting, double falseNorthing) {
    // Zero stands for a sphere: f and e become 0, and the power in wTerm is then 1.
    const double f = inverseFlattening != 0 ? 1 / inverseFlattening : 0;
    e2 = 2 * f - f * f;
    e = std::sqrt(e2);
    const double phi0 = lat0 * degToRad;
    long0 = aLong0 * degToRad;
    fe = falseEasting;
    fn = falseNorthing;
    const double s0 = std::sin(phi0);
    const double c0 = std::cos(phi0);
    const double q = 1 - e2 * s0 * s0;
    const double rho0 = a * (1 - e2) / std::pow(q, 1.5);
    const double nu0 = a / std::sqrt(q);
    // Geometric mean of the meridian radius rho0 and the prime vertical radius nu0.
    const double R = std::sqrt(rho0 * nu0);
    n = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
    const double w1 = std::pow(wTerm(phi0, e), n);
    const double sinChi00 = (w1 - 1) / (w1 + 1);
    // This c cancels w1 below: w2 comes to (n + s0) / (n - s0), so sin chi0 = s0 / n.
    c = (n + s0) * (1 - sinChi00) / ((n - s0) * (1 + sinChi00));
    const double w2 = c * w1;
    chi0 = std::asin((w2 - 1) / (w2 + 1));
    sinChi0 = std::sin(chi0);
    cosChi0 = std::cos(chi0);
    twoRk0 = 2 * R * k0;
    g = twoRk0 * std::tan(pi / 4 - chi0 / 2);
    h = 2 * twoRk0 * std::tan(chi0) + g;
    // An origin at a pole makes c NaN, which leaves ready false.
    ready = std::isfinite(twoRk0) && std::isfinite(c) && twoRk0 > 0;
}

bool TdoubleStereo::getXY(double lon, double lat, double& x, double& y) const {
    if (!ready)
        return false;
    const double phi = lat * degToRad;
    const double dL = n * (lon * degToRad - long0);
    const double w = c * std::pow(wTerm(phi, e), n);
    const double chi = std::asin((w - 1) / (w + 1));
    const double sinChi = std::sin(chi);
    const double cosChi = std::cos(chi);
    // B is 1 plus the cosine of the angular distance from the origin: 2 at the origin, 0 at its
    // antipode.
    const double B = 1 + sinChi * sinChi0 + cosChi * cosChi0 * std::cos(dL);
    // Negated so that a NaN is refused too.
    if (!(std::fabs(B) > 1e-12))
        return false;
    const double xx = fe + twoRk0 * cosChi * std::sin(dL) / B;
    const double yy = fn + twoRk0 * (sinChi * cosChi0 - cosChi * sinChi0 * std::cos(dL)) / B;
    return projection::answer(xx, yy, x, y);
}

bool TdoubleStereo::getLL(double x, double y, double& lon, double& lat) const {
    if (!ready)
        return false;
    const double E = x - fe;
    const double N = y - fn;
    const double i = angles::arcTan(E, h + N);
    const double j = angles::arcTan(E, g - N) - i;
    const double chi = chi0 + 2 * std::atan((N - E * std::tan(j / 2)) / twoRk0);
    // Dividing by n undoes the stretch getXY gives dL.
    const double lambda = (j + 2 * i) / n + long0;
    const double sinChi = std::sin(chi);
    // Inverts w = c * wTerm^n: psi is half the logarithm of wTerm, the isometric latitude.
    const double psi = 0.5 * std::log((1 + sinChi) / (c * (1 - sinChi))) / n;
    // The spherical latitude for psi, exact when e is 0, starts the iteration.
    double phi = 2 * std::atan(std::exp(psi)) - pi / 2;
    // Each pass multiplies the error by about e^2; stop once a pass moves less than 1e-12 rad.
    for (int k = 0; k < 20; ++k) {
        const double es = e * std::sin(phi);
        const double psiI =
            std::log(std::tan(phi / 2 + pi / 4) * std::pow((1 - es) / (1 + es), e / 2));
        // Newton step: the factor after the difference is dphi/dpsi at the current phi.
        const double next = phi - (psiI - psi) * std::cos(phi) * (1 - es * es) / (1 - e2);
        const bool settled = std::fabs(next - phi) < 1e-12;
        phi = next;
        if (settled)
            break;
    }
    return projection::answer(lambda * radToDeg, phi * radToDeg, lon, lat);
}

} // namespace qv
