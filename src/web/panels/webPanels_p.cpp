/*
 * Stateless helpers for drawing panels and reading what is typed into them: a prefix test, number
 * parsing, clamped pixel counts, a clipped bitmap copy, wrapped text and a close cross. The one
 * thing they share is the global services object `os`, which number parsing and `gp` use when it
 * exists and do without when it is null. The drawing helpers paint on the canvas or bitmap they
 * are given and keep nothing between calls.
 */
#include "web/panels/webPanels_p.h"

#include "bitmap/TosDraw.h"
#include "controls/TwordWrapLite.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cstring>

namespace qv::webPanels {

TColor panelColour() {
    return dlgColour;
}

// The size test comes first, so a string shorter than the prefix is refused; an empty prefix
// matches everything.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() &&
           plat::asciiUpper(s.substr(0, prefix.size())) == plat::asciiUpper(prefix);
}

bool readNumber(const std::string& text, double& value) {
    double v = 0;
    // Without a services object the text is read in the UK form. The result goes into a local
    // first, so `value` keeps its old content when parsing fails.
    const bool ok = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

int64_t pixelCount(double pixels) {
    if (std::isnan(pixels))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The limits are tested before the
    // cast, because converting a double that does not fit into an integer is undefined.
    const double r = std::nearbyint(pixels);
    if (r >= static_cast<double>(kCountCeiling))
        return kCountCeiling;
    if (r <= -static_cast<double>(kCountCeiling))
        return -kCountCeiling;
    return static_cast<int64_t>(r);
}

void paste(plat::gfx::Bitmap& target, const plat::gfx::Bitmap& tile, int32_t x, int32_t y) {
    // The first tile column and row that fall inside the target. With x = -5, a tile 20 wide and a
    // target 100 wide, sx is 5 and w is min(20, 105) - 5 = 15.
    const int32_t sx = std::max(0, -x);
    const int32_t sy = std::max(0, -y);
    const int32_t w = std::min(tile.width(), target.width() - x) - sx;
    const int32_t h = std::min(tile.height(), target.height() - y) - sy;
    if (w <= 0 || h <= 0)
        return;
    // Whole rows can be copied as bytes only when both bitmaps hold three bytes per pixel;
    // otherwise each pixel goes through its colour value.
    const bool rows = tile.format() == plat::gfx::PixelFormat::Bgr24 &&
                      target.format() == plat::gfx::PixelFormat::Bgr24;
    for (int32_t j = sy; j < sy + h; ++j) {
        if (rows) {
            std::memcpy(target.scanLine(y + j) + static_cast<std::size_t>(x + sx) * 3,
                        tile.scanLine(j) + static_cast<std::size_t>(sx) * 3,
                        static_cast<std::size_t>(w) * 3);
            continue;
        }
        for (int32_t i = sx; i < sx + w; ++i)
            target.setPixel(x + i, y + j, tile.pixel(i, j));
    }
}

void wrapText(plat::gfx::Canvas& canvas, const std::string& text, int32_t x, int32_t y,
              int32_t width, TColor colour) {
    std::size_t start = 0;
    const int32_t lineHeight = canvas.textHeight("Xg");
    // The test is `<=` so that a start equal to the size still gives one last, empty line. After
    // that line start is size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.empty()) {
            y += lineHeight;
        } else {
            TwordWrapLite wrap;
            wrap.canvas = &canvas;
            wrap.fwidth = width;
            wrap.fontColour = colour;
            wrap.setvalue(line);
            wrap.draw(x, y);
            y += std::max(wrap.fheight, lineHeight);
        }
        start = end + 1;
    }
}

void closeCross(plat::gfx::Canvas& canvas, const TRect& box) {
    TRect hit;
    TosDraw::drawCloseCross(
        canvas, {box.left + gp(3), box.top + gp(3), box.right - gp(3), box.bottom - gp(3)}, hit);
}

} // namespace qv::webPanels
