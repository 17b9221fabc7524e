/*
 * Builds Brush values and looks up the rows of the hatch patterns. The factories turn requests
 * they cannot meet, an unknown hatch or an empty bitmap, into a null brush instead of failing, and
 * stockBrush is made from the same factories.
 */
#include "platform/gfx/Brush.h"

#include "platform/gfx/Bitmap.h"

namespace qv::plat::gfx {

namespace {

// Horizontal line on row 6, vertical line in column 4, diagonals through the corners.
constexpr uint8_t kHatch[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00}, // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08}, // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0xFF, 0x08}, // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // HS_DIAGCROSS
};

} // namespace

uint8_t hatchRow(int hatch, int y) {
    // The hatch constant is used directly as the table index, so the range must be checked first.
    // An unknown hatch reads as a row with no bits set.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return 0;
    // The pattern repeats every 8 rows; the mask also works for negative y, where -1 gives row 7.
    return kHatch[hatch][y & 7];
}

Brush Brush::solid(int32_t colour) {
    Brush b;
    b.style = BS_SOLID;
    b.colour = colour;
    return b;
}

Brush Brush::null() {
    Brush b;
    b.style = BS_NULL;
    b.colour = 0;
    return b;
}

Brush Brush::hatched(int hatch, int32_t colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return null();
    Brush b;
    b.style = BS_HATCHED;
    b.hatch = hatch;
    b.colour = colour;
    return b;
}

Brush Brush::patterned(const Bitmap& pattern) {
    if (pattern.empty())
        return null();
    Brush b;
    b.style = BS_PATTERN;
    b.colour = 0;
    // Copies of the brush share this one const bitmap.
    b.pattern = std::make_shared<const Bitmap>(pattern);
    return b;
}

Brush stockBrush(int which) {
    switch (which) {
    case LTGRAY_BRUSH:
        return Brush::solid(0xC0C0C0);
    case GRAY_BRUSH:
        return Brush::solid(0x808080);
    case DKGRAY_BRUSH:
        return Brush::solid(0x404040);
    case BLACK_BRUSH:
        return Brush::solid(0);
    case NULL_BRUSH:
        return Brush::null();
    default:
        return Brush::solid(0xFFFFFF);
    }
}

} // namespace qv::plat::gfx
