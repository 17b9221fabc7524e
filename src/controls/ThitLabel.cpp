/*
 * Paints a caption in a filled box and asks for a repaint when setcap changes the text. The other
 * settings are plain fields read at the next paint, so whoever changes them has to invalidate the
 * control.
 */
#include "controls/ThitLabel.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

namespace qv {

ThitLabel::ThitLabel(plat::ui::TComponent* aowner) : TCustomControl(aowner) {
    colour = r_colour::levelcolour(2);
    font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    font().setSize(os ? os->fontsize() : 8);
    setCursor(plat::ui::crHandPoint);
}

void ThitLabel::setcap(const std::string& value) {
    fcaption = value;
    if (visible())
        invalidate();
}

void ThitLabel::paint() {
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    if (withborder)
        c.rectangle(r);
    else
        c.fillRect(r);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // fenabled is this class's own flag, apart from the platform's enabled state. It starts as
    // false, so the caption is grey until the owner sets it.
    c.font().setColor(fenabled ? 0 : (128 | (128 << 8) | (128 << 16)));
    const int32_t x = os ? os->gp(6) : 6;
    if (fontman && !fcaption.empty())
        fontman->VCentredText(c, x, 0, r.height(), fcaption);
    // The clear style set for the text would otherwise stay on the canvas.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
