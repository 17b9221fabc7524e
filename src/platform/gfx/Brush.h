#pragma once

#include "platform/gfx/GdiConst.h"

#include <cstdint>
#include <memory>

namespace qv::plat::gfx {

class Bitmap;

// A brush as a value: solid, null, hatched (8 x 8 on the background colour) or a pattern taken
// from a bitmap. A monochrome pattern paints 0 bits in the text colour and 1 bits in the
// background colour of the DC it is used on; other patterns paint their own colours.
struct Brush {
    int style = BS_SOLID;
    int32_t colour = 0xFFFFFF;
    int hatch = HS_HORIZONTAL;
    std::shared_ptr<const Bitmap> pattern;

    [[nodiscard]] static Brush solid(int32_t colour);
    [[nodiscard]] static Brush null();
    // An unknown hatch index gives a null brush.
    [[nodiscard]] static Brush hatched(int hatch, int32_t colour);
    // The bitmap is copied, so later changes to it do not change the brush. An empty bitmap
    // gives a null brush.
    [[nodiscard]] static Brush patterned(const Bitmap& pattern);

    [[nodiscard]] bool isNull() const { return style == BS_NULL; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

// WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH and NULL_BRUSH; anything
// else gives the white brush.
[[nodiscard]] Brush stockBrush(int which);

// The 8 x 8 hatch pattern: row y of hatch h, the leftmost pixel in the top bit, a set bit drawn
// in the brush colour.
[[nodiscard]] uint8_t hatchRow(int hatch, int y);

} // namespace qv::plat::gfx
