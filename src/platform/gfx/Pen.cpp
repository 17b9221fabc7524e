/*
 * Turns requested pen attributes into a normalized pen value. The classic route repairs what it
 * cannot represent, falling back to a solid style or zero width, while the extended route rejects
 * bad combinations with a null pen. Stock pens go through the classic route with width 0, so they
 * are cosmetic.
 */
#include "platform/gfx/Pen.h"

#include <utility>

namespace qv::plat::gfx {

Pen Pen::create(int style, int32_t width, int32_t colour) {
    Pen p;
    const int base = style & PS_STYLE_MASK;
    p.colour = colour;
    p.width = width < 0 ? 0 : width;
    if (base > PS_ALTERNATE || base == PS_USERSTYLE) {
        p.style = PS_SOLID;
    } else {
        p.style = base;
    }
    // A null pen stays free of type bits at any width; a PS_DASH pen of width 3 becomes geometric
    // and keeps its dashes.
    if (p.width > 1 && base != PS_NULL) {
        // A wide pen cannot alternate pixels; it draws solid.
        if (base == PS_ALTERNATE)
            p.style = PS_SOLID;
        p.style |= PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND;
    }
    return p;
}

Pen Pen::extCreate(int style, int32_t width, int32_t colour, std::vector<uint32_t> userStyle) {
    Pen p;
    p.colour = colour;
    const int base = style & PS_STYLE_MASK;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    bool ok = base <= PS_ALTERNATE;
    if (base == PS_USERSTYLE) {
        ok = ok && !userStyle.empty() && userStyle.size() <= 16;
        // Summed in 64 bits, as sixteen 32-bit lengths could wrap. A zero total is refused because
        // such a pattern would never advance.
        uint64_t total = 0;
        for (uint32_t v : userStyle)
            total += v;
        ok = ok && total > 0;
    }
    if (!geometric)
        ok = ok && width <= 1 && base != PS_INSIDEFRAME;
    else
        ok = ok && base != PS_ALTERNATE;
    if (!ok) {
        p.style = PS_NULL;
        return p;
    }
    p.style = style;
    p.width = geometric ? (width < 0 ? 0 : width) : 1;
    // Lengths passed with another style are dropped, so they do not affect pen equality.
    if (base == PS_USERSTYLE)
        p.userStyle = std::move(userStyle);
    return p;
}

Pen stockPen(int which) {
    switch (which) {
    case WHITE_PEN:
        return Pen::create(PS_SOLID, 0, 0xFFFFFF);
    case NULL_PEN:
        return Pen::create(PS_NULL, 0, 0);
    default:
        return Pen::create(PS_SOLID, 0, 0);
    }
}

} // namespace qv::plat::gfx
