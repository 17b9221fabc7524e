/*
 * Runs a list box in a borderless modal window and turns the way it closed into true or false.
 * Both constructors store the anchor, let init build the list and hook the handlers, then place
 * the window, so callers fill lb between construction and execute. execute fits the window to the
 * entries before it enters the modal loop, and the click and mouse handlers end that loop through
 * the modal result.
 */
#include "controls/TPopList2.h"

#include "bitmap/TosDraw.h"
#include "controls/TlistBox.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

#include <algorithm>

namespace qv {

namespace {

constexpr TColor kStrip = 0x500000;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

} // namespace

TRect screenRectOf(const plat::ui::TControl& control) {
    const TPoint o = control.clientToScreen(TPoint{0, 0});
    return TRect{o.x, o.y, o.x + control.clientWidth(), o.y + control.clientHeight()};
}

TPopList2::TPopList2(const plat::ui::TControl& anchor) : plat::ui::TForm(nullptr) {
    t = screenRectOf(anchor);
    init();
    setBounds(t.left, t.bottom, width(), height());
}

TPopList2::TPopList2(int32_t x, int32_t y) : plat::ui::TForm(nullptr) {
    t = TRect{x, y, x, y};
    init();
    setBounds(x, y, width(), height());
}

TPopList2::~TPopList2() = default;

// Gives the window its size, so each constructor calls it before passing width() and height() to
// setBounds.
void TPopList2::init() {
    setVisible(false);
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    setColor(dlgColour);
    setBounds(left(), top(), gp(200), gp(300));
    lb = new TlistBox(this);
    lb->setParent(this);
    lb->onClick = {this, &TPopList2::doclick};
    onResize = {this, &TPopList2::doresize};
    onMouseUp = {this, &TPopList2::doMouseUp};
    onMouseMove = {this, &TPopList2::doMouseMove};
    // The bounds were set before lb and the resize handler existed, so the first layout is made by
    // hand.
    doresize(this);
}

int32_t TPopList2::strip() const {
    return gp(16);
}

void TPopList2::doresize(plat::TObject* /*sender*/) {
    if (lb)
        lb->setBounds(0, strip(), clientWidth(), clientHeight() - strip());
}

bool TPopList2::inCross(int32_t x, int32_t y) const {
    return x > width() - strip() && y < strip();
}

void TPopList2::doclick(plat::TObject* /*sender*/) {
    if (lb->fcheckList) {
        onCheckListClick.raise(this);
        return;
    }
    // A click that leaves no entry selected, with a negative index, cancels.
    setModalResult(lb->itemIndex() >= 0 ? plat::ui::mrOk : plat::ui::mrCancel);
}

void TPopList2::doMouseUp(plat::TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                          plat::ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    // For a check list the cross means done, so execute gives true; for a plain list it means
    // cancel.
    if (inCross(x, y))
        setModalResult(lb->fcheckList ? plat::ui::mrOk : plat::ui::mrCancel);
}

void TPopList2::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/, int32_t x,
                            int32_t y) {
    setCursor(inCross(x, y) ? plat::ui::crHandPoint : plat::ui::crDefault);
}

bool TPopList2::execute(const plat::ui::TControl& anchor) {
    t = screenRectOf(anchor);
    return execute();
}

bool TPopList2::execute() {
    if (totheright)
        setBounds(t.right, t.top, width(), height());
    if (lb->count() == 0)
        return false;
    // The height can only shrink here: with a strip of 16 and entries 120 high, 300 becomes 176,
    // while a longer list keeps 300.
    const int32_t natural = strip() + lb->getNheight();
    if (natural < height())
        setHeight(natural);
    // Comes after the shrinking, because the move must use the final height.
    if (above)
        setTop(top() - height());
    lb->setTopIndex(0);
    return showModal() == plat::ui::mrOk;
}

void TPopList2::paint() {
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kStrip);
    c.pen().setColor(kStrip);
    // Fills the whole client area, but lb covers all of it below the strip.
    c.rectangle(r);
    c.font().setColor(0xFFFFFF);
    TRect hit;
    TosDraw::drawCloseCross(c, TRect{0, 0, r.right, strip()}, hit);
    if (caption && fontman) {
        c.font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
        c.font().setSize(os ? os->fontsize() : 8);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        fontman->VCentredText(c, 4, strip() / 2, *caption);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
}

} // namespace qv
