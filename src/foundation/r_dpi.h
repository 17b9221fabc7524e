#pragma once

#include <cstdint>

namespace qv::plat::ui {
class TMonitor;
}

namespace qv::r_dpi {

// The physical pixel density the monitor reports; 96 when it reports none.
[[nodiscard]] int32_t getdPI(const plat::ui::TMonitor& monitor);

} // namespace qv::r_dpi
