#pragma once

#include <cstdint>
#include <string>

// Helpers shared by the sources of the raster unit.
namespace qv::r_BitBase::detail {

// A size an image may claim: both sides above 0 and at most 2^30, at most 2^36 pixels.
[[nodiscard]] bool sizeFits(int64_t w, int64_t h);
// Sets the unit's last depth.
void setLastDepth(uint32_t depth);
// The width and height of a BMP, TIFF, JPEG or PNG image, told by its first bytes; false for
// anything else.
[[nodiscard]] bool measure(const std::string& filename, int32_t& width, int32_t& height);
// The world file of an image: its name with the extension's first and last letters and "w"
// ("tfw", "jgw", "pgw", "bpw"), else with "w" appended to the extension ("tifw"), else ".wld";
// either letter case. Empty when there is none.
[[nodiscard]] std::string findWorldFile(const std::string& filename);
// The name up to and including its last "." in the last path component; empty when it has none.
[[nodiscard]] std::string stemWithDot(const std::string& filename);

} // namespace qv::r_BitBase::detail
