#include "coords/Ttm.h"

#include "coords/Projection_p.h"
#include "coords/Tdatums.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;
// The arc is settled when it is within this many metres of the northing (the general reverse then
// takes the rest out against the forward series).
constexpr double arcTolerance = 0.01;
constexpr int32_t maxPasses = 10;

// The sine and cosine of an angle, by their series when it is small (below 0.02 radians, where
// the terms up to the eighth power leave less than 1e-20), else by the library.
void smallSinCos(double x, double& sinX, double& cosX) {
    if (!(std::fabs(x) < 0.02)) {
        sinX = std::sin(x);
        cosX = std::cos(x);
        return;
    }
    const double x2 = x * x;
    sinX = x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42)));
    cosX = 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30 * (1 - x2 / 56)));
}

// The coefficients of the meridional arc's series in the third flattening n, and b F0.
struct TarcSeries {
    double c1, c2, c3, c4, bF0;
};

TarcSeries arcSeries(double n, double b, double F0) {
    const double n2 = n * n;
    const double n3 = n2 * n;
    return {1.0 + n + 1.25 * n2 + 1.25 * n3, 3.0 * n + 3.0 * n2 + 2.625 * n3,
            1.875 * n2 + 1.875 * n3, (35.0 / 24.0) * n3, b * F0};
}

// The arc from the latitude of origin to a latitude d radians from it, from the sines and
// cosines of the two latitudes: with s their sum, the multiples of d and s come by the double-
// and triple-angle rules (sin 2d = 2 sin d cos d, cos 2s = 2 cos^2 s - 1, sin 3d = sin d (3 - 4
// sin^2 d), cos 3s = cos s (4 cos^2 s - 3)). The terms beyond the first are a few metres' worth of
// radians at most, so doubles hold them to far below a micrometre; the sum is taken in extended
// precision.
inline long double arcOf(const TarcSeries& k, double d, double sinLat, double cosLat, double sin0,
                         double cos0) {
    const double sinD = sinLat * cos0 - cosLat * sin0;
    const double cosD = cosLat * cos0 + sinLat * sin0;
    const double cosS = cosLat * cos0 - sinLat * sin0;
    const double sin2D = 2.0 * sinD * cosD;
    const double cos2S = 2.0 * cosS * cosS - 1.0;
    const double sin3D = sinD * (3.0 - 4.0 * sinD * sinD);
    const double cos3S = cosS * (4.0 * cosS * cosS - 3.0);
    const long double t1 = static_cast<long double>(k.c1) * d;
    const double rest = k.c2 * sinD * cosS - k.c3 * sin2D * cos2S + k.c4 * sin3D * cos3S;
    return static_cast<long double>(k.bF0) * (t1 - rest);
}

} // namespace

void Ttm::setDatum(Tdatum* value) {
    fdatum = value;
    if (value)
        init(value->param.a, value->param.b);
}

void Ttm::init(double semiMajor, double semiMinor) {
    a = semiMajor;
    b = semiMinor;
    n = (a - b) / (a + b);
    e2 = 1.0 - (b / a) * (b / a);
}

void Ttm::setRefLat(double value) {
    flat0 = value;
    lat0 = value * degToRad;
}

void Ttm::setRefLong(double value) {
    flong0 = value;
    long0 = value * degToRad;
}

double Ttm::rp(int32_t power, double base) {
    double r = base;
    for (int32_t i = 1; i < power; ++i)
        r *= base;
    return r;
}

void Ttm::originSinCos(double& sin0, double& cos0) const {
    // The bit patterns are compared so that a latitude of origin that is not a number is worked
    // out (and stays not a number) rather than never matching.
    if (std::memcmp(&cachedLat0_, &lat0, sizeof lat0) != 0) {
        cachedLat0_ = lat0;
        sinLat0_ = std::sin(lat0);
        cosLat0_ = std::cos(lat0);
    }
    sin0 = sinLat0_;
    cos0 = cosLat0_;
}

long double Ttm::getM(double lat) const {
    double sin0 = 0, cos0 = 0;
    originSinCos(sin0, cos0);
    return arc(lat, std::sin(lat), std::cos(lat), sin0, cos0);
}

long double Ttm::arc(double lat, double sinLat, double cosLat, double sin0, double cos0) const {
    return arcOf(arcSeries(n, b, F0), lat - lat0, sinLat, cosLat, sin0, cos0);
}

void Ttm::getPvn2(double lat, double& rho, double& nu, double& eta2) const {
    radii(std::sin(lat), rho, nu, eta2);
}

void Ttm::radii(double sinLat, double& rho, double& nu, double& eta2) const {
    const double s = 1.0 - e2 * sinLat * sinLat;
    const double rootS = std::sqrt(s);
    nu = a * F0 / rootS;
    rho = a * F0 * (1.0 - e2) / (s * rootS);
    eta2 = nu / rho - 1.0;
}

bool Ttm::inBand(double lon) const {
    // A not-a-number difference counts as inside, as the comparison below gives.
    return !(zonewidth < std::fabs(lon - flong0));
}

bool Ttm::getXY(double lon, double lat, double& x, double& y) const {
    const bool band = inBand(lon);
    if (southPositive) {
        lat = -lat;
        lon = flong0 - (lon - flong0);
    }
    double xx = 0, yy = 0;
    grid(lat * degToRad, lon * degToRad - long0, xx, yy);
    return projection::answer(xx, yy, x, y) && band;
}

void Ttm::grid(double phi, double dl, double& xx, double& yy) const {
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double tanPhi = sinPhi / cosPhi;
    const double tan2 = rp(2, tanPhi);
    const double tan4 = rp(4, tanPhi);
    double rho = 0, nu = 0, eta2 = 0;
    radii(sinPhi, rho, nu, eta2);
    double sin0 = 0, cos0 = 0;
    originSinCos(sin0, cos0);
    const long double M = arc(phi, sinPhi, cosPhi, sin0, cos0);
    const long double I = M + n0;
    const long double II = nu / 2.0 * sinPhi * cosPhi;
    const long double III = nu / 24.0 * sinPhi * rp(3, cosPhi) * (5.0 - tan2 + 9.0 * eta2);
    const long double IIIA = nu / 720.0 * sinPhi * rp(5, cosPhi) * (61.0 - 58.0 * tan2 + tan4);
    const long double IV = nu * cosPhi;
    const long double V = nu / 6.0 * rp(3, cosPhi) * (nu / rho - tan2);
    const long double VI =
        nu / 120.0 * rp(5, cosPhi) * (5.0 - 18.0 * tan2 + tan4 + 14.0 * eta2 - 58.0 * tan2 * eta2);
    const long double dl2 = static_cast<long double>(dl) * dl;
    yy = static_cast<double>(I + II * dl2 + III * dl2 * dl2 + IIIA * dl2 * dl2 * dl2);
    xx = static_cast<double>(e0 + IV * dl + V * dl2 * dl + VI * dl2 * dl2 * dl);
}

void Ttm::refine(double x, double y, double& phi, double& dl) const {
    // The reverse series leave some millimetres within 3 degrees of the central meridian and
    // more beyond; a few Newton steps on the forward series take them out. The projection is
    // conformal: its derivative along the longitude (A, B) gives the whole Jacobian in longitude
    // and isometric latitude, [[A, -B], [B, A]].
    constexpr double h = 1e-5; // radians of longitude for the derivative
    for (int32_t step = 0; step < 3; ++step) {
        double gx = 0, gy = 0;
        grid(phi, dl, gx, gy);
        const double dE = x - gx;
        const double dN = y - gy;
        if (!std::isfinite(dE) || !std::isfinite(dN) || std::hypot(dE, dN) < 1e-5)
            return;
        double hx = 0, hy = 0;
        grid(phi, dl + h, hx, hy);
        const double A = (hx - gx) / h;
        const double B = (hy - gy) / h;
        const double det = A * A + B * B;
        if (!(det > 0) || !std::isfinite(det))
            return;
        const double dLambda = (A * dE + B * dN) / det;
        const double dPsi = (A * dN - B * dE) / det;
        double rho = 0, nu = 0, eta2 = 0;
        radii(std::sin(phi), rho, nu, eta2);
        const double nextPhi = phi + dPsi * nu * std::cos(phi) / rho;
        const double nextDl = dl + dLambda;
        // A step that does not bring the point nearer (far outside the band, where the series
        // part ways) is not taken.
        double nx = 0, ny = 0;
        grid(nextPhi, nextDl, nx, ny);
        if (!(std::hypot(x - nx, y - ny) < std::hypot(dE, dN)))
            return;
        phi = nextPhi;
        dl = nextDl;
    }
}

bool Ttm::getLL(double x, double y, double& lon, double& lat) {
    return reverse(x, y, lon, lat, arcTolerance, true);
}

bool Ttm::getLLWithin(double x, double y, double& lon, double& lat, double tolerance) {
    return reverse(x, y, lon, lat, tolerance, false);
}

bool Ttm::reverse(double x, double y, double& lon, double& lat, double tolerance, bool toForward) {
    passes_ = 0;
    // An engine that was never given an ellipsoid and scale has nothing to divide by.
    if (!(a > 0) || !(b > 0) || F0 == 0 || !std::isfinite(a * F0))
        return false;
    const double aF0 = a * F0;
    const double perAF0 = 1.0 / aF0;
    // The arc is some ten thousand kilometres at most: doubles hold it to a few nanometres,
    // far inside the centimetre the passes settle to.
    const double north = y - n0;
    double phi = north * perAF0 + lat0;
    double sin0 = 0, cos0 = 0;
    originSinCos(sin0, cos0);
    // The sine and cosine of the latitude the passes end on (the pass that settles leaves it).
    // Each pass moves the latitude a little: its sine and cosine follow by the addition rules
    // rather than by new trigonometry.
    double sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const TarcSeries series = arcSeries(n, b, F0);
    bool settled = false;
    while (passes_ < maxPasses) {
        ++passes_;
        const double rest =
            north - static_cast<double>(arcOf(series, phi - lat0, sinPhi, cosPhi, sin0, cos0));
        if (std::fabs(rest) <= tolerance) {
            settled = true;
            break;
        }
        const double step = rest * perAF0;
        phi += step;
        double sinStep = 0, cosStep = 0;
        smallSinCos(step, sinStep, cosStep);
        const double s = sinPhi * cosStep + cosPhi * sinStep;
        cosPhi = cosPhi * cosStep - sinPhi * sinStep;
        sinPhi = s;
    }
    if (!settled)
        return false;
    double rho = 0, nu = 0, eta2 = 0;
    radii(sinPhi, rho, nu, eta2);
    const double t = sinPhi / cosPhi;
    const double t2 = rp(2, t);
    const double t4 = rp(4, t);
    const double secPhi = 1.0 / cosPhi;
    // Powers of 1/nu serve every term: two divisions in place of eleven.
    const double perNu = 1.0 / nu;
    const double perNu2 = perNu * perNu;
    const double perRhoNu = perNu / rho;
    const double VII = t * perRhoNu / 2.0;
    const double VIII = t * perRhoNu * perNu2 / 24.0 * (5.0 + 3.0 * t2 + eta2 - 9.0 * t2 * eta2);
    const double IX = t * perRhoNu * perNu2 * perNu2 / 720.0 * (61.0 + 90.0 * t2 + 45.0 * t4);
    const double X = secPhi * perNu;
    const double XI = X * perNu2 / 6.0 * (nu / rho + 2.0 * t2);
    const double XII = X * perNu2 * perNu2 / 120.0 * (5.0 + 28.0 * t2 + 24.0 * t4);
    const double XIIA = X * perNu2 * perNu2 * perNu2 / 5040.0 *
                        (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * rp(6, t));
    const long double dE = static_cast<long double>(x) - e0;
    const long double dE2 = dE * dE;
    double phiOut = static_cast<double>(phi - dE2 * (VII - dE2 * (VIII - dE2 * IX)));
    double dl = static_cast<double>(dE * (X - dE2 * (XI - dE2 * (XII - dE2 * XIIA))));
    if (toForward && std::fabs(phiOut) < pi / 2)
        refine(x, y, phiOut, dl);
    double la = phiOut * radToDeg;
    double lo = (long0 + dl) * radToDeg;
    // A northing beyond the pole's arc gives a latitude past 90 degrees: the series have no
    // place there (the grid's far side is the opposite meridian, which they do not reach).
    if (!(std::fabs(la) <= 90.0))
        return false;
    if (southPositive) {
        la = -la;
        lo = flong0 - (lo - flong0);
    }
    return projection::answer(lo, la, lon, lat) && inBand(lo);
}

TuTM::TuTM() {
    v = 298.257223563;
    F0 = 0.9996;
    init(6378137.0, (1.0 - 1.0 / v) * 6378137.0);
    setZone(30);
    setRefLat(0);
    e0 = 500000;
    setSouth(false);
}

void TuTM::setSouth(bool value) {
    fsouth = value;
    n0 = value ? 10000000.0 : 0.0;
}

void TuTM::setZone(int32_t z) {
    fzone = z;
    setRefLong(6.0 * z - 183.0);
}

Taus::Taus() {
    set94(true);
    setZone(54);
}

void Taus::set94(bool value) {
    f94 = value;
    double semiMajor = 0;
    if (value) {
        v = 298.257222101;
        semiMajor = 6378137.0;
    } else {
        v = 298.25;
        semiMajor = 6378160.0;
    }
    F0 = 0.9996;
    init(semiMajor, (1.0 - 1.0 / v) * semiMajor);
    setRefLat(0);
    e0 = 500000;
    n0 = 10000000;
}

void Taus::setZone(int32_t z) {
    fzone = z;
    setRefLong((z - 47) * 6.0 + 99.0);
}

} // namespace qv
