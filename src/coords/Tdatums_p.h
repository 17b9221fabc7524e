#pragma once

#include <span>

namespace qv {

// The built-in rows of the datum table (Tdatums_rows.cpp): ellipsoids "name=a,inverse
// flattening" in list order, and the regional datum rows, each optionally led by its MapInfo
// datum number in brackets.
[[nodiscard]] std::span<const char* const> ellipsoidRows();
[[nodiscard]] std::span<const char* const> datumRows();

} // namespace qv
