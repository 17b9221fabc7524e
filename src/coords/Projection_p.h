#pragma once

#include <cmath>
#include <numbers>

// What the projection engines share: the degree and radian factors, how a conversion hands over
// its answer, and the latitude of a point from its conformal latitude on an ellipsoid of
// eccentricity e, which the Lambert conic, Mercator and oblique stereographic reverses all need.
namespace qv::projection {

constexpr double pi = std::numbers::pi;
constexpr double degToRad = pi / 180.0;
constexpr double radToDeg = 180.0 / pi;

// A conversion's answer: both values go to the outputs when both are finite; otherwise the
// conversion failed, the outputs stay as the caller had them and the answer is false.
[[nodiscard]] inline bool answer(double a, double b, double& outA, double& outB) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    outA = a;
    outB = b;
    return true;
}

// The series in the conformal latitude chi (radians): a couple of millimetres out at worst.
[[nodiscard]] inline double latitudeSeries(double chi, double e2) {
    const double s2 = std::sin(2 * chi);
    const double c2 = std::cos(2 * chi);
    // sin 4x = 2 sin 2x cos 2x, sin 6x = sin 2x (3 - 4 sin^2 2x).
    const double s4 = 2 * s2 * c2;
    const double s6 = s2 * (3 - 4 * s2 * s2);
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    return chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12) * s2 + (7 * e4 / 48 + 29 * e6 / 240) * s4 +
           (7 * e6 / 120) * s6;
}

// The latitude with tan(pi/4 - chi/2) = t, by passes of
// phi := pi/2 - 2 atan(t ((1 - e sin phi) / (1 + e sin phi))^(e/2)) from the series. Each pass
// shrinks the error about e^2 times (150 times on the earth), so once a pass moves the latitude
// less than 1e-11 radians it is left within a tenth of a micrometre; at most `passes` are made.
[[nodiscard]] inline double latitudeFromT(double t, double e, int passes) {
    constexpr double halfPi = std::numbers::pi / 2;
    double phi = latitudeSeries(halfPi - 2 * std::atan(t), e * e);
    for (int i = 0; i < passes; ++i) {
        // ((1 - x) / (1 + x))^(e/2) = exp(-e atanh(x))
        const double next =
            halfPi - 2 * std::atan(t * std::exp(-e * std::atanh(e * std::sin(phi))));
        const bool settled = std::fabs(next - phi) <= 1e-11;
        phi = next;
        if (settled)
            break;
    }
    return phi;
}

} // namespace qv::projection
