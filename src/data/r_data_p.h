#pragma once

#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"

#include <cstdint>
#include <string>

// Small helpers of the record editor and the attribute table; each works without the services
// object too.
namespace qv::r_data_detail {

// Scaled pixels.
[[nodiscard]] inline int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// A text through the word lookup.
[[nodiscard]] inline std::string word(const std::string& group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}

} // namespace qv::r_data_detail
