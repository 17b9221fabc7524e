#pragma once

#include <cstdint>

namespace qv {

// One calibration control point: its world position, its position under the image's current
// georeference, its pixel column and row, and where the preview shows it.
struct TcontrolPt {
    double x = 0;
    double y = 0;
    double dx = 0;
    double dy = 0;
    int32_t xi = 0;
    int32_t yi = 0;
    int32_t screenxi = 0;
    int32_t screenyi = 0;
};

} // namespace qv
