#pragma once

#include <cstdint>
#include <string>

namespace qv::r_Page {

// The display name of a page box type (0 the page itself) in the user's words (group
// "furniture"); a type without a name gives the word lookup of an empty text.
[[nodiscard]] std::string TypeName(int32_t boxType);

} // namespace qv::r_Page
