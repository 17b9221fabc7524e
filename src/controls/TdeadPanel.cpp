/*
 * Fills the client area with white and draws the caption over it from the left edge; an empty
 * caption leaves just the fill.
 */
#include "controls/TdeadPanel.h"

#include "foundation/TfontMan.h"
#include "foundation/r_Font.h"
#include "platform/gfx/Canvas.h"

namespace qv {

void TdeadPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    if (fontsize > 0)
        c.font().setSize(fontsize);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.fillRect(clientRect());
    const std::string t = caption();
    if (t.empty())
        return;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (fontman)
        fontman->VCentredText(c, 0, 0, height(), t);
    else
        c.textOut(0, (height() - c.textHeight(t)) / 2, t);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
