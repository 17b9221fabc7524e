#pragma once

// Drawing helpers shared by the data grid, its row and column lists and the table dialogs.

#include "controls/r_sidePanel_p.h"
#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "foundation/r_types.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace qv::r_gridDraw {

inline constexpr TColor kWhite = 0xFFFFFF;
inline constexpr TColor kBlack = 0;
inline constexpr TColor kBlue = 0xFF0000;
inline constexpr TColor kGrey = 0x808080;
inline constexpr TColor kSilver = 0xC0C0C0;

[[nodiscard]] constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// The box in a solid colour.
inline void fillBox(plat::gfx::Canvas& c, const TRect& r, TColor colour) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(static_cast<int32_t>(colour));
    c.fillRect(r);
}

// A one-pixel solid line.
inline void line(plat::gfx::Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 TColor colour) {
    c.pen().setColor(static_cast<int32_t>(colour));
    c.pen().setWidth(1);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.moveTo(x0, y0);
    c.lineTo(x1, y1);
}

// The canvas font (plain) in a colour, texts drawn without a background.
inline void face(plat::gfx::Canvas& c, const std::string& name, int32_t size, TColor colour) {
    c.font().setName(name);
    c.font().setSize(size);
    c.font().setStyle({});
    c.font().setColor(static_cast<int32_t>(colour));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
}

// The interface font in black, for captions.
inline void captionFont(plat::gfx::Canvas& c) {
    face(c, sidepanel::uiFont(), sidepanel::uiSize(), kBlack);
}

// A text centred in the box (clipped to it).
inline void centred(plat::gfx::Canvas& c, const TRect& box, const std::string& text) {
    const auto ext = c.textExtent(text);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textRect(box, box.left + (box.width() - ext.cx) / 2, box.top + (box.height() - ext.cy) / 2,
               text);
}

// A "▼" of the Arial alias centred in the box.
inline void downArrow(plat::gfx::Canvas& c, const TRect& box, TColor colour) {
    face(c, sidepanel::namedFont("Arial"), sidepanel::uiSize(), colour);
    centred(c, box, sidepanel::glyph(0x25BC));
}

// A strip's ground: the box filled and framed in black.
inline void strip(plat::gfx::Canvas& c, int32_t w, int32_t h, TColor colour) {
    fillBox(c, {0, 0, w, h}, colour);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setColor(static_cast<int32_t>(kBlack));
    c.rectangle(0, 0, w, h);
}

// The ticked box in green for yes, the crossed box in dark red for no. The symbol font has no
// crossed box: it is the empty box with a cross drawn over its ink.
inline void yesNoSymbol(plat::gfx::Canvas& c, const TRect& box, bool yes, int32_t size) {
    const TColor colour = yes ? rgb(0, 128, 0) : rgb(128, 0, 0);
    face(c, sidepanel::namedFont("Wingdings"), size, colour);
    const std::string g = sidepanel::glyph(yes ? 254 : 168);
    const auto ext = c.textExtent(g);
    const int32_t x = box.left + (box.width() - ext.cx) / 2;
    const int32_t y = box.top + (box.height() - ext.cy) / 2;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textRect(box, x, y, g);
    if (yes)
        return;
    TRect ink{x, y, x + ext.cx, y + ext.cy};
    if (fontman)
        (void)fontman->TextExtent(c, x, y, g, ink);
    const int32_t side = std::min(ink.width(), ink.height());
    const int32_t m = std::max(2, side / 4);
    if (side <= 2 * m)
        return;
    c.pen().setColor(static_cast<int32_t>(colour));
    c.pen().setWidth(std::max(1, side / 9));
    c.moveTo(ink.left + m, ink.top + m);
    c.lineTo(ink.right - m, ink.bottom - m);
    c.moveTo(ink.right - m - 1, ink.top + m);
    c.lineTo(ink.left + m - 1, ink.bottom - m);
    c.pen().setWidth(1);
}

} // namespace qv::r_gridDraw
