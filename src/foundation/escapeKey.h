#pragma once

namespace qv {

// Escape down now or pressed since the last query (the window system's asynchronous key state);
// false without an application. For work below the window layers that a person may stop.
[[nodiscard]] bool escapePressed();

} // namespace qv
