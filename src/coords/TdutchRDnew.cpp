#include "coords/TdutchRDnew.h"
#include "coords/Projection_p.h"

#include "foundation/Angles.h"

#include <cmath>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;

// The grid's constants: Bessel 1841 eccentricity, conformal latitude and longitude of the
// origin, the sphere's exponent n and factor c, 2 R k0, the two auxiliary lengths g and h of the
// reverse, and the false origin.
constexpr double e = 0.08169683;
constexpr double chi0 = 0.909684757;
constexpr double lambda0 = 0.094032038;
constexpr double nn = 1.000475857;
constexpr double cc = 1.007576465;
constexpr double twoRk0 = 12764113.4588700218;
constexpr double g = 4379954.188;
constexpr double h = 37197327.96;
constexpr double falseEasting = 155000;
constexpr double falseNorthing = 463000;

} // namespace

TdutchRDnew::TdutchRDnew() {
    sinXo = std::sin(chi0);
    cosXo = std::cos(chi0);
    e2 = e * e;
    wgs.loadTowgs("565.417,50.3319,465.552,-0.398957,0.343988,-1.8774,4.0725", 6377397.155,
                  299.15281);
}

bool TdutchRDnew::getXY(double lon, double lat, double& x, double& y) const {
    double lambda = lon * degToRad;
    double phi = lat * degToRad;
    if (!wgs.reverseTransform(lambda, phi))
        return false;
    const double s = std::sin(phi);
    const double w = ((1 + s) / (1 - s)) * std::pow((1 - e * s) / (1 + e * s), e);
    const double w1 = cc * std::pow(w, nn);
    const double chi = std::asin((w1 - 1) / (w1 + 1));
    const double dL = nn * (lambda - lambda0);
    const double sinChi = std::sin(chi);
    const double cosChi = std::cos(chi);
    const double B = 1 + sinChi * sinXo + cosChi * cosXo * std::cos(dL);
    const double xx = twoRk0 * cosChi * std::sin(dL) / B + falseEasting;
    const double yy = twoRk0 * (sinChi * cosXo - cosChi * sinXo * std::cos(dL)) / B + falseNorthing;
    return projection::answer(xx, yy, x, y);
}

bool TdutchRDnew::getLL(double x, double y, double& lon, double& lat) const {
    const double E = x - falseEasting;
    const double N = y - falseNorthing;
    const double i = angles::arcTan(E, h + N);
    const double j = angles::arcTan(E, g - N) - i;
    const double chi = chi0 + 2 * std::atan((N - E * std::tan(j / 2)) / twoRk0);
    const double L = j + 2 * i + lambda0;
    double lambda = (L - lambda0) / nn + lambda0;
    const double sinChi = std::sin(chi);
    const double psi = 0.5 * std::log((1 + sinChi) / (cc * (1 - sinChi))) / nn;
    double phi = 2 * std::atan(std::exp(psi)) - pi / 2;
    for (int k = 0; k < 4; ++k) {
        const double es = e * std::sin(phi);
        const double psiI =
            std::log(std::tan(phi / 2 + pi / 4) * std::pow((1 - es) / (1 + es), e / 2));
        const double sinPhi = std::sin(phi);
        phi = phi - (psiI - psi) * std::cos(phi) * (1 - e2 * sinPhi * sinPhi) / (1 - e2);
    }
    if (!std::isfinite(lambda) || !std::isfinite(phi) || !wgs.transform(lambda, phi))
        return false;
    lon = lambda * radToDeg;
    lat = phi * radToDeg;
    return true;
}

} // namespace qv
