#pragma once

// Pieces shared by the layer editor's option pages.

#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {
class TcheckBox;
class TQVcontrol;
namespace plat::gfx {
class Canvas;
}
namespace plat::ui {
class TControl;
}
} // namespace qv

namespace qv::r_layers {

// Design pixels scaled for the screen.
[[nodiscard]] int32_t pagePixels(double designPixels);
// A check box on the page in the page's colour, reporting its clicks to onClick.
TcheckBox* pageBox(TQVcontrol& page, const std::string& caption, plat::TNotifyEvent onClick);
// Sets the canvas up for a page's captions: the program font, no background behind text.
void captionFont(plat::gfx::Canvas& c);
// Writes a caption left (or right) of a control, centred on its height; grey when the control
// is disabled.
void captionBeside(plat::gfx::Canvas& c, const plat::ui::TControl& control, const std::string& text,
                   bool left);
// A number with at most 2 decimals and trailing zeros dropped: with a point, or in the user's
// number format.
[[nodiscard]] std::string upTo2Decimals(double value, bool userFormat);

} // namespace qv::r_layers
