#pragma once

#include "foundation/Tos.h"

#include <cmath>
#include <cstdint>

namespace qv::coordsPanels {

// Design pixels (96 DPI) to screen pixels, as the services object scales them.
inline int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

} // namespace qv::coordsPanels
