#pragma once

#include <cstdint>
#include <cstdlib>

namespace qv::terrain_detail {

// Every pixel of the segment from (x0, y0) to (x1, y1), both ends included, in order from the
// first (Bresenham's walk).
template <class Dot> void walkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Dot&& dot) {
    const int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0);
    const int64_t dy = -std::llabs(static_cast<int64_t>(y1) - y0);
    const int32_t sx = x0 < x1 ? 1 : -1;
    const int32_t sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    int32_t x = x0;
    int32_t y = y0;
    for (;;) {
        dot(x, y);
        if (x == x1 && y == y1)
            break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace qv::terrain_detail
