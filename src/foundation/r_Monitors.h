#pragma once

// The unit of display monitors: the monitor list (TmyMonitors.h) and its one-off queries.

#include "foundation/TmyMonitors.h"
#include "platform/base/Geometry.h"

#include <cstdint>

namespace qv::r_Monitors {

// The raw DPI of the monitor with this handle; 96 when no such monitor reports one.
[[nodiscard]] int32_t getdPI(uint64_t handle);
// box(index) of a monitor list made for the call.
[[nodiscard]] TRect getMonitorRect(int32_t index);

} // namespace qv::r_Monitors
