#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv {

namespace plat::gfx {
class Canvas;
}
namespace plat::ui {
class TControl;
class TWinControl;
} // namespace plat::ui

// Paints the side captions of the edit boxes on a window (one instance, `cm`, made at start-up).
class TcontrolMan {
public:
    // Draws each child Tedit's left caption to its left and its right caption to its right; the
    // right caption's unit keywords become the current units' names.
    void paint(const plat::ui::TWinControl& window, plat::gfx::Canvas& canvas) const;
    // The x at which an edit box starts: 4 design pixels, plus its left caption's width and 4
    // more for a Tedit with a left caption.
    [[nodiscard]] int32_t left(const plat::ui::TControl* control) const;
    // The caption with "area unit(s)", "linear unit(s)" and "paper unit(s)" replaced by the
    // current units' names.
    [[nodiscard]] static std::string unitCaption(std::string caption);
};

// The one painter of edit-box captions (made by r_edit::initialization).
extern TcontrolMan* cm;

} // namespace qv
