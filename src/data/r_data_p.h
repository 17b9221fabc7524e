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

} // namespace qv::r_data_detail
