/*
 * Shows one EPSG panel in a modal form and reports whether a system was picked. execute creates
 * the panel on its first call, sizes the form around it, loads fcode into it and blocks in
 * showModal. The form and the panel share doClick, which tells a pick from a dismissal by the
 * sender and so ends the modal loop. After that the caller reads the choice with getCode, as the
 * form's own fcode keeps the starting code.
 */
#include "coords/panels/TepsgPopup.h"

#include "bitmap/TosDraw.h"
#include "controls/TcomboBox.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/panels_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

#include <cmath>

namespace qv {

namespace {

using coordsPanels::gp;

} // namespace

TepsgPopup::TepsgPopup() : plat::ui::TForm(nullptr) {
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    // The position is left to the setBounds call in execute.
    setPosition(plat::ui::TPosition::poDesigned);
    setCursor(plat::ui::crHandPoint);
    onClick = {this, &TepsgPopup::doClick};
}

TepsgPopup::~TepsgPopup() = default;

int32_t TepsgPopup::getCode() const {
    return ep ? ep->fcode : fcode;
}

bool TepsgPopup::execute(Tepsg2& lookup, int32_t x, int32_t y) {
    const int32_t w = gp(400);
    // Built once and owned by the form; the panel keeps the lookup it is given here.
    if (!ep) {
        ep = new TepsgPanel(this, lookup);
        ep->setParent(this);
    }
    // A title strip, the list's height and one pixel below. With gp(18) at 18 and a list 22 high
    // the form is 41 high and the panel gets 22, leaving a one-pixel rim at the left, right and
    // bottom.
    const int32_t h = gp(18) + ep->epsgBox->height() + 1;
    setBounds(x, y, w, h);
    ep->setBounds(1, gp(18), w - 2, h - gp(18) - 1);
    // Starts again from fcode, replacing a code that an earlier showing left in the panel.
    ep->setCode(fcode);
    ep->onChange = {this, &TepsgPopup::doClick};
    return showModal() == plat::ui::mrOk;
}

void TepsgPopup::doClick(plat::TObject* sender) {
    // The second test keeps a null sender from counting as a pick while there is no panel.
    setModalResult(sender == ep && ep ? plat::ui::mrOk : plat::ui::mrCancel);
}

void TepsgPopup::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0x800000); // dark blue
    // Fills the whole form; the panel covers its part, and what stays visible is the title strip
    // and the rim.
    c.fillRect({0, 0, width(), height()});
    if (os) {
        c.font().setName(os->fontname());
        c.font().setSize(os->fontsize());
    }
    c.font().setColor(0xFFFFFF);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string title = word("latlong", "Choose EPSG code");
    c.textOut(gp(4), (gp(18) - c.textHeight(title)) / 2, title);
    TRect hit;
    const TRect box{width() - gp(20), 0, width(), gp(20)};
    // The hit area is not needed afterwards, because a click on the form itself cancels wherever
    // it falls.
    TosDraw::drawCloseCross(c, box, hit);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
