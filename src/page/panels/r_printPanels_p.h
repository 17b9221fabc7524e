#pragma once

// Helpers shared by the print, poster and printer set-up panels and the page design panels.

#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Control.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qv::print_panels {

// Design pixels scaled to the screen.
inline int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::nearbyint(v));
}

// To the nearest whole number, halves to even.
inline int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// A control's caption drawn left of it (6 pixels apart) or right of it (4 apart), centred on
// its height, in the canvas's font.
inline void captionLeftOf(plat::gfx::Canvas& c, const plat::ui::TControl& ctl,
                          const std::string& text) {
    c.textOut(ctl.left() - c.textWidth(text) - gp(6),
              ctl.top() + (ctl.height() - c.textHeight(text)) / 2, text);
}
inline void captionRightOf(plat::gfx::Canvas& c, const plat::ui::TControl& ctl,
                           const std::string& text) {
    c.textOut(ctl.left() + ctl.width() + gp(4), ctl.top() + (ctl.height() - c.textHeight(text)) / 2,
              text);
}

} // namespace qv::print_panels
