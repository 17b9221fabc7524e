/*
 * Estimates a height from scattered points. getZ sorts the points into eight sectors by bearing,
 * keeps the nearest of each and blends those few, using the member sectors as scratch that it
 * refills for a query.
 */
#include "terrain/Tinterpolate.h"

#include <cmath>
#include <numbers>

namespace qv {

void Tinterpolate::clear() {
    xyz.clear();
    sectors.fill({});
}

int32_t Tinterpolate::sectorOf(double dx, double dy) {
    constexpr double pi = std::numbers::pi;
    // Bearing clockwise from +y; +pi/8 brought into 0 .. 2pi, in eighths of a turn.
    double b = std::atan2(dx, dy) + pi / 8;
    while (b < 0)
        b += 2 * pi;
    while (b > 2 * pi)
        b -= 2 * pi;
    // Due east, dx = 1 and dy = 0, makes b 5pi/8, and 5/8 * 4 = 2.5 truncates to sector 2. A b of
    // exactly 2pi gives 8, which wraps to 0.
    const auto s = static_cast<int32_t>(std::trunc(b / pi * 4));
    return s >= 8 ? 0 : s;
}

double Tinterpolate::getZ(double x, double y) {
    if (xyz.empty())
        return 0;
    if (xyz.size() == 1)
        return xyz[0].z;
    sectors.fill({});
    for (size_t i = 0; i < xyz.size(); ++i) {
        const double dx = xyz[i].x - x;
        const double dy = xyz[i].y - y;
        const double d = std::hypot(dx, dy);
        // Returning here keeps the division by the squared distance below away from zero.
        if (d == 0)
            return xyz[i].z;
        Tsector& s = sectors[static_cast<size_t>(sectorOf(dx, dy))];
        if (s.index < 0 || d < s.d) {
            s.d = d;
            s.index = static_cast<int32_t>(i);
        }
    }
    double S = 0;
    double W = 0;
    for (const Tsector& s : sectors) {
        if (s.index < 0)
            continue;
        const double w = 1 / (s.d * s.d);
        S += w * xyz[static_cast<size_t>(s.index)].z;
        W += w;
    }
    return S > 0 ? S / W : 0;
}

} // namespace qv
