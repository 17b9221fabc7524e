#pragma once

#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"

#include <cmath>
#include <cstdint>
#include <string>

// Small helpers the shortcut manager, bar and editor share; each works without the services
// object too.
namespace qv::r_navigate_detail {

// Scaled pixels.
[[nodiscard]] inline int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// A path argument as written: trimmed, and out of one pair of enclosing double quotes.
[[nodiscard]] inline std::string pathOf(const std::string& arguments) {
    std::string p = Tos::Trim(arguments);
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"')
        p = p.substr(1, p.size() - 2);
    return p;
}
// A number of a shortcut's place: point decimals; 0 when it does not read or is not finite.
[[nodiscard]] inline double placeNumber(const std::string& field) {
    double v = 0;
    if (!Tos::StrToDoubleUK(field, v) || !std::isfinite(v))
        return 0;
    return v;
}

} // namespace qv::r_navigate_detail
