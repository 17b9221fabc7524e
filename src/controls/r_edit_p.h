#pragma once

#include "controls/TQVbutton.h"
#include "foundation/Tos.h"
#include "foundation/r_types.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Control.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// Small helpers the pop-up editors share; each works without the services object too.
namespace qv::r_edit_detail {

// Scaled pixels.
[[nodiscard]] inline int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// The interface font at its standard size, plain.
inline void uiFont(plat::gfx::Canvas& c) {
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setStyle(0);
}
// A number with a fixed count of decimals in the user's format.
[[nodiscard]] inline std::string fixedText(int32_t decimals, double v) {
    return os ? os->DoubleToStr(decimals, v) : Tos::DoubleToStrUK(decimals, v);
}
// A finite number in the user's format; `v` is left alone for any other text.
[[nodiscard]] inline bool readNumber(std::string_view text, double& v) {
    double r = 0;
    if (!(os ? os->StrToDouble(text, r) : Tos::StrToDoubleUK(text, r)) || !std::isfinite(r))
        return false;
    v = r;
    return true;
}
// A step button with a glyph (3 left arrow, 4 right arrow) and a hint of the "data" group, on
// the parent.
inline Tbutton* arrowButton(plat::ui::TWinControl* parent, uint32_t option, const std::string& hint,
                            plat::TNotifyEvent onClick) {
    auto* b = new Tbutton(parent);
    b->setParent(parent);
    b->option = option;
    b->setHint(word("data", hint));
    b->setShowHint(true);
    b->onClick = onClick;
    return b;
}
// Two digits from 0 to 9.
[[nodiscard]] inline std::string two(int32_t v) {
    return v < 10 ? "0" + std::to_string(v) : std::to_string(v);
}

// A whole number as the pop-up editors read one: an optional sign and decimal digits, nothing
// else, fitting 32 bits.
[[nodiscard]] inline bool wholeNumber(std::string_view text, int32_t& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (b != e && *b == '+')
        ++b;
    if (b == e)
        return false;
    int32_t v = 0;
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    value = v;
    return true;
}

// The control's client area in screen coordinates.
[[nodiscard]] inline TRect screenRectOf(const plat::ui::TControl& control) {
    const TPoint tl = control.clientToScreen({0, 0});
    return TRect{tl.x, tl.y, tl.x + control.clientWidth(), tl.y + control.clientHeight()};
}

} // namespace qv::r_edit_detail
