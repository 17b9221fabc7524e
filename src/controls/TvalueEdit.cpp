/*
 * Runs a modal box around one number field. Before showing, the current value is written into the
 * field as text; from then on each change is parsed, range checked and, when valid, stored at
 * once. The same check sets the OK button and the field's colour, and Enter repeats it before
 * closing.
 */
#include "controls/TvalueEdit.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

namespace qv {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// The low byte of a colour is red and the high byte blue.
constexpr TColor kRed = 0x0000FF;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

} // namespace

TvalueEdit::TvalueEdit() {
    setBounds(left(), top(), gp(200), gp(60));
    edit = new Tedit(this);
    edit->onChange = {this, &TvalueEdit::doChange};
    edit->onReturn = {this, &TvalueEdit::doReturn};
    onPreShow = {this, &TvalueEdit::doPreShow};
    onPostResize = {this, &TvalueEdit::doPostResize};
    // The size was set before the handler was attached, so the field is placed here once by hand.
    doPostResize(this);
}

TvalueEdit::~TvalueEdit() = default;

void TvalueEdit::doPostResize(plat::TObject* /*sender*/) {
    edit->setBounds(gp(50), gp(8), gp(80), gp(20));
}

void TvalueEdit::doPreShow(plat::TObject* /*sender*/) {
    // Writing and parsing use the same number format, with or without os. The check reads the text
    // back, so value takes on the rounding shown.
    edit->settext(os ? os->DoubleToStr(decplaces, value) : Tos::DoubleToStrUK(decplaces, value));
    (void)check(this);
}

bool TvalueEdit::check(plat::TObject* /*sender*/) {
    double v = 0;
    const std::string text = edit->text();
    const bool parsed = os ? os->StrToDouble(text, v) : Tos::StrToDoubleUK(text, v);
    // Both limits are allowed. Text that fails leaves value at the last valid number, and a valid
    // one is stored even if the box is later cancelled.
    const bool valid = parsed && v >= min && v <= max;
    if (valid)
        value = v;
    okbut->setEnabled(valid);
    // The box shows its remembered background: white, or red faded towards white.
    edit->colour = valid ? kWhite : r_colour::FadeColour(kRed, kWhite, 10);
    edit->setColor(edit->colour);
    return valid;
}

void TvalueEdit::doChange(plat::TObject* sender) {
    (void)check(sender);
}

void TvalueEdit::doReturn(plat::TObject* sender) {
    // Enter confirms what OK would; leaving the box after typing (towards Cancel) does not.
    const bool enter = plat::ui::hasApplication() &&
                       (plat::ui::application().getKeyState(plat::ui::VK_RETURN) & 0x8000) != 0;
    if (enter && check(sender))
        setModalResult(plat::ui::mrOk);
}

int32_t TvalueEdit::execute() {
    const TPoint p = plat::ui::application().cursorPos();
    // With a height of 60 and the pointer at y = 300, the top is 270.
    return TmodalControl::execute(p.x, p.y - height() / 2);
}

void TvalueEdit::paint() {
    TmodalControl::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.font().setSize(os ? os->fontsize() : 8);
    const std::string caption = word("general", "Value");
    const TRect b = edit->boundsRect();
    // Measured on a capital and a descender, so caption and units share one line whatever their
    // letters.
    const int32_t ty = b.top + (b.bottom - b.top - c.textHeight("Ag")) / 2;
    c.textOut(b.left - gp(4) - c.textWidth(caption), ty, caption);
    if (!units.empty())
        c.textOut(b.right + gp(4), ty, units);
}

} // namespace qv
