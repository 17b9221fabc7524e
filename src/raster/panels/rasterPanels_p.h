#pragma once

#include "controls/r_edit.h"
#include "foundation/Tos.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv::rasterPanels {

// Design pixels (96 DPI) to screen pixels, as the services object scales them.
inline int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

// A number typed into an edit: false for text that is not a number, and for infinite and
// not-a-number values, which no size or place can take.
inline bool readNumber(std::string_view text, double& value) {
    double v = 0;
    const bool ok = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// As readNumber, 0 for what does not read.
inline double numberOr0(std::string_view text) {
    double v = 0;
    return readNumber(text, v) ? v : 0;
}

// The width and height of an image in pixels: the image manager's when it holds the file, else
// the file header's by type (BMP, TIFF, JPEG); false when neither gives a size above 0.
bool imageSize(const std::string& filename, int32_t& width, int32_t& height);

// An image the bitmap utilities take: one the image manager holds with a depth of 1, 8 or 24
// bits (or 32 when `with32`), or else one the file-header test accepts. A refused image shows
// its depth followed by " bit depth images not supported".
bool accepted(const std::string& filename, bool with32);

// The name with what follows its last point (in the file name, not the folder) replaced by the
// extension; the extension is appended to a name without a point.
std::string withExtension(const std::string& name, const std::string& ext);

// Text at (x, y) in the canvas's font and colour over an outline of its letters `width` pixels
// wide in `halo`, so that it reads over any picture.
void haloText(plat::gfx::Canvas& c, int32_t x, int32_t y, const std::string& text, int32_t halo,
              int32_t width);

// The "DONE" badge, or a test's own record of it.
inline void showDone(const std::function<void()>& hook) {
    if (hook)
        hook();
    else
        r_edit::done();
}

} // namespace qv::rasterPanels
