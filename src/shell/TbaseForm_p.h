#pragma once

// What the base form and the tabbed form share inside the shell: off-screen pictures with their
// own canvas, colour fading, the look of empty areas and the shortening of status texts.

#include "foundation/r_types.h"
#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <cstdint>
#include <exception>
#include <string>

namespace qv::r_baseForm_p {

// A 24-bit picture with a DC and a canvas of its own, measured at the screen's pixel density so
// that text drawn on it matches text drawn on the controls.
class TcaptionBitmap {
public:
    TcaptionBitmap(int32_t width, int32_t height);
    TcaptionBitmap(const TcaptionBitmap&) = delete;
    TcaptionBitmap& operator=(const TcaptionBitmap&) = delete;

    [[nodiscard]] int32_t width() const { return bm.width(); }
    [[nodiscard]] int32_t height() const { return bm.height(); }
    // A new size; the picture keeps what fits of its top-left part and the new area is black.
    void setSize(int32_t width, int32_t height);
    // The whole picture in one colour.
    void fill(TColor colour);

    plat::gfx::Bitmap bm;
    plat::gfx::DC dc;
    plat::gfx::Canvas cv;
};

// Each channel of `from` moved towards `to` by `percent` (0 to 100), rounded half to even.
[[nodiscard]] TColor fadeColour(TColor from, TColor to, double percent);

// The look of an empty area: a pale blue cross-hatch (0xFFF0E1 over 0xFFFAF0). The canvas's
// brush is solid again afterwards.
void nullFill(plat::gfx::Canvas& canvas, const TRect& box);

// The text as it fits `width` pixels in the canvas's font: a path loses leading folders (which
// become "..."), any other text loses characters at its end (which become "..."). Empty stays
// empty.
[[nodiscard]] std::string shortenToWidth(const plat::gfx::Canvas& canvas, int32_t width,
                                         const std::string& text);

// The class name of an exception, without namespaces ("EZipError", "runtime_error").
[[nodiscard]] std::string exceptionClassName(const std::exception& e);

} // namespace qv::r_baseForm_p
