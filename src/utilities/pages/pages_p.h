#pragma once

// Helpers the vector page's option panels share.

#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qv::pages {

// Design pixels at the interface's scale.
inline int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

// A word of the utilities' word group.
inline std::string uword(const std::string& term) {
    return word("utility", term);
}

// A number typed in the user's format; false, with value unchanged, for anything else,
// infinities and not-a-number included.
inline bool typedNumber(const std::string& text, double& value) {
    double v = 0;
    const bool ok = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace qv::pages
