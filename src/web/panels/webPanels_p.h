#pragma once

#include "foundation/Tos.h"
#include "foundation/r_types.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

namespace webPanels {

// Design pixels (96 DPI) to screen pixels, as the services object scales them.
inline int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

// The background of the utility panels.
[[nodiscard]] TColor panelColour();

[[nodiscard]] bool startsWithNoCase(const std::string& s, const std::string& prefix);

// A number typed in the locale's form; false for anything else, infinities included.
[[nodiscard]] bool readNumber(const std::string& text, double& value);

// The largest pixel count a size may stand for: products of two such counts stay inside 64 bits
// with room to spare, and anything larger is far beyond every limit anyway.
inline constexpr int64_t kCountCeiling = int64_t{1} << 30;

// A pixel count from a size in pixels, rounded half to even; NaN gives 0 and anything beyond the
// ceiling (infinity included) the ceiling, with the sign kept.
[[nodiscard]] int64_t pixelCount(double pixels);

// Copies `tile` into `target` with its top-left corner at (x, y), clipped to the target.
void paste(plat::gfx::Bitmap& target, const plat::gfx::Bitmap& tile, int32_t x, int32_t y);

// Draws lines separated by "\n", each word-wrapped to the width, in the colour.
void wrapText(plat::gfx::Canvas& canvas, const std::string& text, int32_t x, int32_t y,
              int32_t width, TColor colour);

// The close cross in the box.
void closeCross(plat::gfx::Canvas& canvas, const TRect& box);

} // namespace webPanels
} // namespace qv
