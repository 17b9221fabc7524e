#pragma once

#include <cstdint>
#include <string>

namespace qv::r_basemap2 {

// The display name of a basemap library code; empty for a code that names no library.
[[nodiscard]] std::string libraryName(int32_t code);
// The code of a library name, compared without regard to letter case; 0 for a name that is no
// library's.
[[nodiscard]] int32_t libraryCode(const std::string& name);

} // namespace qv::r_basemap2
