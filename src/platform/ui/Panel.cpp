/*
 * Paints a container as nested frames, a filled middle and one line of caption. The setters store
 * a value and invalidate, and paint later reads the stored state. One rectangle runs through the
 * whole paint: each bevel draws on its edge and shrinks it, so the outer bevel must come first and
 * the caption gets what remains.
 */
#include "platform/ui/Panel.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DrawText.h"

#include <algorithm>

namespace qv::plat::ui {

namespace {

// A frame of `width` pixels inside the rectangle: top and left in one colour, bottom and right
// in the other; the rectangle shrinks by the frame.
void frame3D(gfx::Canvas& c, TRect& r, int32_t topColour, int32_t bottomColour, int32_t width) {
    // Stops early once nothing is left: width 3 on a 10x4 rectangle draws two rings (10x4, then
    // 8x2) and ends at 6x0.
    for (int32_t i = 0; i < width && !r.isEmpty(); ++i) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(topColour);
        c.fillRect({r.left, r.top, r.right, r.top + 1});
        c.fillRect({r.left, r.top, r.left + 1, r.bottom});
        // Drawn second, so the top-right and bottom-left corner pixels take this colour.
        c.brush().setColor(bottomColour);
        c.fillRect({r.left, r.bottom - 1, r.right, r.bottom});
        c.fillRect({r.right - 1, r.top, r.right, r.bottom});
        r.inflate(-1, -1);
    }
}

void bevel(gfx::Canvas& c, TRect& r, TBevelCut cut, int32_t width, int32_t face) {
    const int32_t light = colorToRGB(clBtnHighlight);
    const int32_t shadow = colorToRGB(clBtnShadow);
    switch (cut) {
    case TBevelCut::bvRaised:
        frame3D(c, r, light, shadow, width);
        break;
    case TBevelCut::bvLowered:
        frame3D(c, r, shadow, light, width);
        break;
    // Looks like the fill, but still insets the inner bevel and the caption.
    case TBevelCut::bvSpace:
        frame3D(c, r, face, face, width);
        break;
    case TBevelCut::bvNone:
        break;
    }
}

} // namespace

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    setControlStyle(controlStyle() | csAcceptsControls | csOpaque);
    setColor(clBtnFace);
    setBounds(0, 0, 185, 41);
}

void TPanel::setBevelInner(TBevelCut cut) {
    bevelInner_ = cut;
    invalidate();
}

void TPanel::setBevelOuter(TBevelCut cut) {
    bevelOuter_ = cut;
    invalidate();
}

void TPanel::setBevelWidth(int32_t width) {
    // Zero and negative widths become 1; a bevel is left out with bvNone, not by its width.
    bevelWidth_ = std::max(width, 1);
    invalidate();
}

void TPanel::textChanged() {
    TCustomControl::textChanged();
    invalidate();
}

void TPanel::paint() {
    gfx::Canvas& c = canvas();
    const int32_t face = colorToRGB(color());
    TRect r = clientRect();
    bevel(c, r, bevelOuter_, bevelWidth_, face);
    bevel(c, r, bevelInner_, bevelWidth_, face);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(face);
    // With the frames this covers the whole client area, as csOpaque promises.
    c.fillRect(r);
    if (caption().empty())
        return;
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    c.font().assign(font());
    uint32_t flags = DT_SINGLELINE | DT_VCENTER;
    if (alignment == TAlignment::taCenter)
        flags |= DT_CENTER;
    else if (alignment == TAlignment::taRightJustify)
        flags |= DT_RIGHT;
    drawText(*c.handle(), caption(), r, flags);
}

} // namespace qv::plat::ui
