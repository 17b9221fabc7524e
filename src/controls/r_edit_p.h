#pragma once

#include "foundation/r_types.h"
#include "platform/ui/Control.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace qv::r_edit_detail {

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
