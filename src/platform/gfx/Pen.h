#pragma once

#include "platform/gfx/GdiConst.h"

#include <cstdint>
#include <vector>

namespace qv::plat::gfx {

// A pen as a value: its style word (style, end cap, join and type bits), width in logical units
// and colour. Cosmetic pens are one pixel wide whatever the transform and step their dash
// pattern per pixel; geometric pens are outlines of the given width, filled.
struct Pen {
    int style = PS_SOLID;
    int32_t width = 0;
    int32_t colour = 0;
    // Dash and gap lengths (logical units) of a PS_USERSTYLE pen, starting with a dash.
    std::vector<uint32_t> userStyle;

    // The classic pen: widths 0 and 1 are cosmetic; wider pens are geometric with round caps
    // and joins. A negative width counts as 0.
    [[nodiscard]] static Pen create(int style, int32_t width, int32_t colour);
    // A pen of either type with explicit caps and joins. Cosmetic pens keep a width of 1.
    // Returns a null pen when the style cannot be made (a user style without lengths, a
    // cosmetic pen wider than 1, a geometric PS_ALTERNATE).
    [[nodiscard]] static Pen extCreate(int style, int32_t width, int32_t colour,
                                       std::vector<uint32_t> userStyle = {});

    [[nodiscard]] int baseStyle() const { return style & PS_STYLE_MASK; }
    [[nodiscard]] int endCap() const { return style & PS_ENDCAP_MASK; }
    [[nodiscard]] int join() const { return style & PS_JOIN_MASK; }
    [[nodiscard]] bool isGeometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
    [[nodiscard]] bool isNull() const { return baseStyle() == PS_NULL; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

// WHITE_PEN, BLACK_PEN and NULL_PEN; anything else gives the black pen.
[[nodiscard]] Pen stockPen(int which);

} // namespace qv::plat::gfx
