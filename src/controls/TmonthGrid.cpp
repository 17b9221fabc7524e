/*
 * Draws one month as a grid of seven columns and finds the day under a point. draw fills days with
 * one rectangle a day, and hit searches such a list, so it has to come from the latest draw.
 * column supplies the weekday position for both the drawing and the row count.
 */
#include "controls/TmonthGrid.h"

#include "foundation/TdateMan.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "foundation/r_date.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr TColor kWeekday = 0xF0FBFF;
constexpr TColor kWeekend = 0xDCDCDC;
constexpr TColor kChosen = 0xDCDCFF;
constexpr TColor kInitial = 0xA0A0A0;

// The text centred on x with its visual top at y.
void centredTop(Canvas& c, int32_t x, int32_t y, const std::string& s) {
    const int32_t l = x - c.textWidth(s) / 2;
    if (fontman)
        fontman->TopTextOut(c, l, y, s);
    else
        c.textOut(l, y, s);
}

std::string firstLetter(const std::string& s) {
    if (s.empty())
        return s;
    // One whole UTF-8 character.
    std::size_t n = 1;
    // Continuation bytes have the form 10xxxxxx, so the cut falls before the next character.
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        ++n;
    return s.substr(0, n);
}

} // namespace

int32_t TmonthGrid::column(int32_t year, int32_t month, int32_t day) {
    // Turns 1 into column 0 and 0 into column 6; draw shades columns 5 and 6 as the weekend.
    return (dateman->dayOfWeek(year, month, day) + 6) % 7;
}

int32_t TmonthGrid::rows(int32_t year, int32_t month) {
    const int32_t cells = column(year, month, 1) + dateman->DaysInMonth(year, month);
    // Rounds up: a 31-day month starting in column 5 takes 36 cells and so 6 rows.
    return (cells + 6) / 7;
}

void TmonthGrid::draw(Canvas& c, int32_t year, int32_t month, int32_t chosen, int32_t left,
                      int32_t top, int32_t cw, int32_t rh, std::vector<TRect>& days) {
    const int32_t n = dateman->DaysInMonth(year, month);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(kInitial);
    // Days 1 to 7 meet each column once. The initials go in the first and sixth rows before the
    // cells, whose solid fill then hides those under a real day.
    for (int32_t d = 7; d >= 1; --d) {
        const int32_t col = column(year, month, d);
        const std::string initial = firstLetter(dateman->DayName(col));
        const int32_t x = left + col * cw + cw / 2;
        centredTop(c, x, top + 4, initial);
        centredTop(c, x, top + 5 * rh + 4, initial);
    }
    // A chosen day of 31 marks 30 in a 30-day month.
    const int32_t mark = std::min(chosen, n);
    days.assign(static_cast<std::size_t>(n), TRect{});
    int32_t col = column(year, month, 1);
    int32_t y = top;
    for (int32_t d = 1; d <= n; ++d) {
        const int32_t x = left + col * cw;
        // The extra pixel makes neighbouring cells share their border line.
        const TRect cell{x, y, x + cw + 1, y + rh + 1};
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(d == mark ? kChosen : col >= 5 ? kWeekend : kWeekday);
        c.rectangle(cell);
        days[static_cast<std::size_t>(d - 1)] = cell;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setColor(0);
        centredTop(c, x + cw / 2, y + 4, std::to_string(d));
        if (++col == 7) {
            col = 0;
            y += rh;
        }
    }
}

int32_t TmonthGrid::hit(const std::vector<TRect>& days, int32_t x, int32_t y) {
    for (std::size_t i = 0; i < days.size(); ++i) {
        const TRect& r = days[i];
        // On a shared border the earlier day wins.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace qv
