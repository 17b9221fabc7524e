/*
 * Sizes a label to its caption, paints it as a link and on a click runs the owner's handler or
 * opens the stored address. Only setAddress measures the text, so a caption changed later needs
 * another call to fit.
 */
#include "controls/ThyperLink.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

namespace qv {

using namespace plat::ui;

ThyperLink::ThyperLink(TComponent* aowner) : TQVcontrol(aowner) {
    colour = dlgColour;
    if (os) {
        font().setName(os->fontname());
        font().setSize(os->fontsize());
    }
    // Blue, since red is the low byte.
    font().setColor(0xFF0000);
    font().setStyle(plat::gfx::fsUnderline);
    setCursor(crHandPoint);
}

void ThyperLink::setAddress(const std::string& address) {
    faddress = address;
    // A caption that is already there stays when the address changes.
    if (caption().empty())
        setCaption(address);
    plat::gfx::Canvas& c = canvas();
    // The canvas needs the control's font before it measures, or the width would belong to another
    // font.
    c.font().assign(font());
    const int32_t w = c.textWidth(caption());
    setBounds(left(), top(), w, os ? os->gp(20) : 20);
}

void ThyperLink::click() {
    TQVcontrol::click();
    if (onLink) {
        onLink.raise(this);
        return;
    }
    if (os)
        os->gotoWeb(faddress);
}

void ThyperLink::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    c.fillRect(clientRect());
    // The grey goes to the canvas font only, so the control's own font keeps its blue for when the
    // link is enabled again.
    c.font().assign(font());
    // Disabled by whoever owns it, the link is drawn grey like any other disabled text.
    if (!enabled())
        c.font().setColor(0x808080);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (fontman)
        fontman->VCentredText(c, 0, height() / 2, caption());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
