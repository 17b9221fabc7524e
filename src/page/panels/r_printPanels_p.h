#pragma once

// Helpers shared by the print, poster and printer set-up panels.

#include "foundation/Tos.h"

#include <cmath>
#include <cstdint>

namespace qv::print_panels {

// Design pixels scaled to the screen.
inline int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::nearbyint(v));
}

// To the nearest whole number, halves to even.
inline int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace qv::print_panels
