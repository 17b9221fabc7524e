#pragma once

// Names of window messages, for crash reports: which message was being handled when something
// went wrong.

#include <cstdint>
#include <string>

namespace qv::r_messages {

// The SDK constant name of a window message number ("WM_PAINT"), or "unknown message" for a
// number the table does not name: every number above 0x0400, the gaps below it, registered and
// application-defined messages. Where the SDK gives one number several names, the table keeps
// one (0x0019 "WM_CTLCOLOR", 0x0108 "WM_KEYLAST", 0x0400 "DDM_SETFMT"); 0x00B0 to 0x00F8 read as
// the edit-control, scroll-bar and button messages.
[[nodiscard]] std::string messageName(uint32_t msg);

} // namespace qv::r_messages
