#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

// The month calendar that both date pickers draw: one cell per day, seven columns from Monday
// to Sunday, the first row starting at the column of day 1. Each cell is cw x rh pixels and
// shares its border line with its neighbours; weekdays are cream, Saturday and Sunday grey and
// the chosen day light red. Before the cells, the weekday initials are written in grey in the
// first and the sixth row, so they stay visible only in cells that hold no day.
class TmonthGrid {
public:
    // Column of a day: 0 Monday .. 6 Sunday.
    [[nodiscard]] static int32_t column(int32_t year, int32_t month, int32_t day);
    // Rows the month needs (4 to 6).
    [[nodiscard]] static int32_t rows(int32_t year, int32_t month);
    // Draws the month with its top-left cell corner at (left, top) and fills `days` with the
    // cells in day order. A chosen day beyond the month's length marks its last day.
    static void draw(plat::gfx::Canvas& c, int32_t year, int32_t month, int32_t chosen,
                     int32_t left, int32_t top, int32_t cw, int32_t rh, std::vector<TRect>& days);
    // The index of the first cell that holds the point, -1 for none.
    [[nodiscard]] static int32_t hit(const std::vector<TRect>& days, int32_t x, int32_t y);
};

} // namespace qv
