#pragma once

// Helpers shared by the side bar's units (sections, side menus, quick menus, pop-outs).

#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <string>

namespace qv::plat::gfx {
class Canvas;
}
namespace qv::plat::ui {
class TControl;
class TWinControl;
} // namespace qv::plat::ui

namespace qv::sidepanel {

// Design pixels to screen pixels.
[[nodiscard]] int32_t gp(double v);
// The interface font's name and size, and a design size through the services object.
[[nodiscard]] std::string uiFont();
[[nodiscard]] int32_t uiSize();
[[nodiscard]] int32_t sizeOf(double n);
// A font alias ("Wingdings", "Arial") resolved through the font manager.
[[nodiscard]] std::string namedFont(const std::string& name);
// One code point as UTF-8.
[[nodiscard]] std::string glyph(char32_t cp);
// The colour moved p % toward another.
[[nodiscard]] TColor fade(TColor from, TColor to, double p);
// The canvas font: face, size (points), style and colour.
void setFont(plat::gfx::Canvas& c, const std::string& face, int32_t size, uint8_t style,
             TColor colour);
// A menu row: the box (0, 0, w, h) filled with `back` and a line in `pen` along its last row.
void fillRow(plat::gfx::Canvas& c, int32_t w, int32_t h, TColor back, TColor pen);
// A vertical gradient over the box, `top` at its first row and `bottom` at its last.
void vgradient(plat::gfx::Canvas& c, const TRect& box, TColor top, TColor bottom);
// A horizontal gradient over the box, `left` at its first column and `right` at its last.
void hgradient(plat::gfx::Canvas& c, const TRect& box, TColor left, TColor right);
// A line every other pixel along y from x0 to x1 (excluded).
void dottedLine(plat::gfx::Canvas& c, int32_t x0, int32_t x1, int32_t y, TColor colour);
// The main window: the application's main form, else its active form.
[[nodiscard]] plat::ui::TWinControl* mainWindow();
// The control under the pointer (none over no window of the program).
[[nodiscard]] plat::ui::TControl* underPointer();
// The pointer on the screen.
[[nodiscard]] TPoint pointer();
// Whether the control is `outer` or lies inside it.
[[nodiscard]] bool isWithin(const plat::ui::TControl* control, const plat::ui::TControl* outer);
// The text cut at its end, whole characters at a time, until it fits the width with "..."
// appended; the text itself when it fits.
[[nodiscard]] std::string fitText(const plat::gfx::Canvas& c, const std::string& text,
                                  int32_t width);
// The hourglass on the screen for the lifetime of the object.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace qv::sidepanel
