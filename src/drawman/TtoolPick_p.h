#pragma once

// Helpers shared by the tool palette's source files.

#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv::plat::gfx {
class Canvas;
} // namespace qv::plat::gfx

namespace qv::toolpick {

// Design pixels at 96 DPI in screen pixels.
[[nodiscard]] int32_t gp(double pixels);
[[nodiscard]] std::string upper(std::string s);
// The program's font at a size, bold or not, in a colour.
void setFont(plat::gfx::Canvas& c, int32_t size, bool bold, TColor colour);
// A number with at most `decimals` decimals and a point, without trailing zeros.
[[nodiscard]] std::string shortNumber(double value, int32_t decimals);
// A typed number that reads (with the point, commas dropped) and is finite.
[[nodiscard]] bool readTypedUK(const std::string& text, double& value);
// A typed number in the user's own separators that reads and is finite.
[[nodiscard]] bool readTypedLocal(const std::string& text, double& value);
// Text in a colour with its left at x and its top at y, without filling behind it.
void textAt(plat::gfx::Canvas& c, int32_t x, int32_t y, const std::string& text);

} // namespace qv::toolpick
