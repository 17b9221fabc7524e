#pragma once

#include <cmath>
#include <numbers>

// The bearing and sine-cosine rules that the geometry engine (Ttrig) and the view transform share.
namespace qv::angles {

// The angle of opposite/adjacent in -pi < a <= pi: a bearing arcTan(dx, dy) is measured from +y
// towards +x. An adjacent of exactly 0 gives +pi/2 when opposite >= 0 (so arcTan(0, 0) is +pi/2)
// and -pi/2 otherwise.
[[nodiscard]] inline double arcTan(double opposite, double adjacent) {
    if (adjacent == 0)
        return opposite >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    const double a = std::atan2(opposite, adjacent);
    // atan2 gives -pi for a negative zero opposite; the range is -pi < a <= pi.
    return a == -std::numbers::pi ? std::numbers::pi : a;
}

// Sine and cosine computed in extended precision and rounded once.
inline void sinCos(double angle, double& sinA, double& cosA) {
    const long double a = angle;
    sinA = static_cast<double>(std::sin(a));
    cosA = static_cast<double>(std::cos(a));
}

} // namespace qv::angles
