#pragma once

namespace qv {

// Escape down now or pressed since the last query (the window system's asynchronous key state);
// false without an application. For work below the window layers that a person may stop: a press
// that answers true is used up, so the window shown when the work ends does not take it as well.
[[nodiscard]] bool escapePressed();

} // namespace qv
