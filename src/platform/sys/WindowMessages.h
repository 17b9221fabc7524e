#pragma once

#include <cstdint>
#include <string_view>

namespace qv::plat {

// Registered window messages: the same name always gives the same id, ids start at 0xC000 and are
// unique per name (names compared ignoring A-Z case), as on the system the program's design comes
// from.
[[nodiscard]] uint32_t registerWindowMessage(std::string_view name);

} // namespace qv::plat
