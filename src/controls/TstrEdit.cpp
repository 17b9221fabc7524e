/*
 * Implements two modal pop-up editors, one for a single line and one for lines joined by bars.
 * Both follow the same path: execute places the form, loads the text into the child control,
 * blocks in showModal and writes the text back only for mrOk. Layout runs from onPostResize, so a
 * setBounds on the form is what moves the children. Both doLayout and paint look at the caption to
 * decide whether a heading takes room above the edit.
 */
#include "controls/TstrEdit.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/r_edit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

using namespace r_edit_detail;

namespace {

void uiFont(Canvas& c, int32_t size) {
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(size);
}
int32_t stdSize() {
    return os ? os->fontsize() : 8;
}

} // namespace

// ---- TstrEdit

TstrEdit::TstrEdit() {
    edit = new TeditPlus(this);
    simpleEdit = new Tedit(this);
    simpleEdit->setParent(this);
    onPostResize = {this, &TstrEdit::doLayout};
    setBounds(left(), top(), gp(300), gp(60));
}

TstrEdit::~TstrEdit() = default;

void TstrEdit::doLayout(plat::TObject*) {
    // A heading moves the edits from gp(4) down to gp(22). Both get the same place because execute
    // shows only one of them.
    const int32_t t = caption().empty() ? gp(4) : gp(22);
    for (TControl* e : {static_cast<TControl*>(edit), static_cast<TControl*>(simpleEdit)})
        e->setBounds(gp(4), t, width() - gp(8), gp(20));
}

bool TstrEdit::execute(std::string& text, int32_t x, int32_t y) {
    if (rightaligned)
        x -= width();
    int32_t h = height();
    if (!caption().empty())
        h += gp(18);
    // Both edits are loaded, but only the one chosen by simple is shown and read back after OK.
    edit->setText(text);
    simpleEdit->settext(text);
    simpleEdit->font().setSize(14);
    edit->setVisible(!simple);
    simpleEdit->setVisible(simple);
    setBounds(x, y, width(), h);
    if (showModal() != mrOk)
        return false;
    text = simple ? simpleEdit->gettext() : edit->getText();
    return true;
}

bool TstrEdit::execute(std::string& text, const TControl& control) {
    // The point is the control's last pixel column, width() - 1. With rightaligned the other
    // execute subtracts the form's width, so the pop-up hangs from the control's bottom right
    // corner and reaches left.
    const TPoint p =
        control.clientToScreen({control.width() - 1, rightaligned ? control.height() - 1 : 0});
    return execute(text, p.x, p.y);
}

void TstrEdit::paint() {
    TmodalControl::paint();
    if (caption().empty())
        return;
    Canvas& c = canvas();
    uiFont(c, os ? os->fontsize(10) : 10);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (fontman)
        fontman->TopTextOut(c, gp(4), gp(4), caption());
    c.font().setStyle(0);
}

// ---- TmemoEdit

TmemoEdit::TmemoEdit() {
    memo = new TMemoPlus(this);
    abortBut = new Tbutton(this);
    abortBut->setParent(this);
    abortBut->modalResult = mrAbort;
    abortBut->hide();
    onPreShow = {this, &TmemoEdit::doPreShow};
    onPostResize = {this, &TmemoEdit::doLayout};
    setBounds(left(), top(), gp(300), gp(120));
}

TmemoEdit::~TmemoEdit() = default;

void TmemoEdit::doLayout(plat::TObject*) {
    const int32_t t = caption().empty() ? gp(4) : gp(16);
    memo->setBounds(gp(4), t, width() - gp(8), gp(80));
}

bool TmemoEdit::execute(std::string& text, int32_t x, int32_t y) {
    int32_t h = height();
    if (!caption().empty())
        h += gp(12);
    setBounds(x, y, width(), h);
    memo->setbartext(text);
    // Must follow setBounds, since the button's place is taken from the form's height.
    doPreShow(this);
    const int32_t result = showModal();
    if (result == mrOk) {
        text = memo->getbartext();
        return true;
    }
    // The form has already closed here. The caller's text is untouched and the result is false, as
    // for a cancel, so onAbort is the only sign of the third button.
    if (result == mrAbort && onAbort)
        onAbort(this);
    return false;
}

bool TmemoEdit::execute(std::string& text, const TControl& button) {
    const TPoint p = button.clientToScreen({button.width() - 1, 0});
    return execute(text, p.x, p.y);
}

std::string TmemoEdit::getBarText() const {
    return memo->getbartext();
}

void TmemoEdit::doPreShow(plat::TObject*) {
    if (!abortBut->caption().empty() && onAbort) {
        abortBut->setBoundsL(gp(4), height() - gp(24), abortBut->width(), gp(20));
        abortBut->show();
    } else {
        abortBut->hide();
    }
}

void TmemoEdit::paint() {
    TmodalControl::paint();
    if (caption().empty() || !fontman)
        return;
    Canvas& c = canvas();
    uiFont(c, stdSize());
    c.font().setColor(0);
    fontman->CaptionT(c, memo, caption());
}

} // namespace qv
