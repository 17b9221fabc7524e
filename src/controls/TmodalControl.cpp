/*
 * Runs a small borderless form as a modal pop-up and returns how it was closed. The execute
 * overloads for a rectangle and a control work out a screen point and pass it to the one taking
 * coordinates, which adjusts it to the main form, calls onPreShow, blocks in showModal and calls
 * onOk for mrOk. doResize sets the button places and closeBox, on which paint and the mouse
 * handlers rely.
 */
#include "controls/TmodalControl.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"

namespace qv {

using namespace plat::ui;

namespace {

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// Puts the services object's wheel event back however the modal loop ends.
class TwheelSwap {
public:
    explicit TwheelSwap(const plat::TNotifyEvent& replacement) {
        if (replacement && os) {
            swapped_ = true;
            saved_ = os->onMouseWheel;
            os->onMouseWheel = replacement;
        }
    }
    ~TwheelSwap() {
        // Tests os again, since it is a global that may have changed during the modal loop.
        if (swapped_ && os)
            os->onMouseWheel = saved_;
    }
    TwheelSwap(const TwheelSwap&) = delete;
    TwheelSwap& operator=(const TwheelSwap&) = delete;

private:
    bool swapped_ = false;
    plat::TNotifyEvent saved_;
};

} // namespace

TmodalControl::TmodalControl() : TmodalControl(nullptr) {}

TmodalControl::TmodalControl(TComponent* aowner) : TForm(aowner) {
    setVisible(false);
    setPosition(TPosition::poDesigned);
    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    okbut = new Tbutton(this);
    okbut->setParent(this);
    okbut->setCaption(word("general", "OK"));
    okbut->modalResult = mrOk;
    cancelBut = new Tbutton(this);
    cancelBut->setParent(this);
    cancelBut->setCaption(word("general", "Cancel"));
    cancelBut->modalResult = mrCancel;
    colour = dlgColour;
    // Attached only now because doResize uses both buttons, which must exist before the setBounds
    // below changes the size.
    onResize = {this, &TmodalControl::doResize};
    setBounds(left(), top(), gp(300), gp(60));
    ++modalControlCount;
}

TmodalControl::~TmodalControl() {
    --modalControlCount;
}

int32_t TmodalControl::execute(int32_t x, int32_t y) {
    int32_t l = x;
    int32_t t = y;
    // Lives until the function returns, so onPreShow and onOk also run with the replacement wheel
    // event in place.
    const TwheelSwap wheel(onMouseWheel2);
    if (withClose) {
        onMouseMove = {this, &TmodalControl::doMouseMove};
        onMouseUp = {this, &TmodalControl::doMouseUp};
    }
    if (const TCustomForm* m = application().mainForm()) {
        const TRect mb = m->boundsRect();
        // With the main form's bottom at 1000 and a height of 60, a y of 970 exceeds 940 and
        // becomes 916.
        if (y > mb.bottom - height())
            t = mb.bottom - height() - 24;
        if (x > mb.right - width())
            l = mb.right - width() - 24;
    }
    setBounds(l, t, width(), height());
    if (onPreShow)
        onPreShow(this);
    const int32_t result = showModal();
    if (result == mrOk && onOk)
        onOk(this);
    return result;
}

bool TmodalControl::execute(const TRect& box) {
    int32_t l = box.left;
    if (const TCustomForm* m = application().mainForm()) {
        const int32_t right = m->boundsRect().right;
        // With a right edge of 1000 and a width of 300, 800 becomes 696; the call below then
        // leaves it, as its own limit is 700.
        if (l + width() > right)
            l = right - width() - 4;
    }
    return execute(l, box.bottom) == mrOk;
}

int32_t TmodalControl::execute(const TControl& control) {
    const TPoint p = control.clientToScreen({control.width() - 1, 0});
    return execute(p.x, p.y);
}

void TmodalControl::doResize(plat::TObject*) {
    const int32_t t = height() - gp(24);
    // With a width of 300, gp(4) giving 4 and both buttons 70 wide, Cancel starts at 152 and OK at
    // 226, ending 4 short of the edge.
    const int32_t cl = width() - (2 * gp(4) + cancelBut->width() + okbut->width());
    cancelBut->setBoundsL(cl, t, cancelBut->width(), gp(20));
    okbut->setBoundsL(cl + cancelBut->width() + gp(4), t, okbut->width(), gp(20));
    closeBox = TRect{width() - gp(16), 2, width() - 2, gp(16)};
    if (onPostResize)
        onPostResize(this);
}

void TmodalControl::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    hit = TosDraw::PtInRect(closeBox, x, y) ? 1 : 0;
    setCursor(hit == 1 ? crHandPoint : crDefault);
}

void TmodalControl::doMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    // Relies on the last mouse move for hit; ending with mrCancel makes execute skip onOk.
    if (hit == 1)
        setModalResult(mrCancel);
}

void TmodalControl::paint() {
    TForm::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.pen().setWidth(1);
    c.pen().setColor(0x0000FF);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    c.rectangle(clientRect());
    c.pen().setColor(0);
    if (withClose) {
        TRect hitBox;
        TosDraw::drawCloseCross(c, closeBox, hitBox);
    }
    if (!title.empty() && fontman) {
        const int32_t std = os ? os->fontsize() : 8;
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setStyle(plat::gfx::fsBold);
        c.font().setColor(0x800000);
        c.font().setSize(os ? os->fontsize(11.0) : 11);
        fontman->BaseTextOut(c, gp(6), gp(18), title);
        if (!subTitle.empty()) {
            // Measured while the title's bold font is still set, because the subtitle's font would
            // give another width.
            const int32_t x = gp(6) + c.textWidth(title) + gp(12);
            c.font().setStyle(0);
            c.font().setColor(0);
            c.font().setSize(std);
            fontman->BaseTextOut(c, x, gp(18), subTitle);
        }
        c.font().setStyle(0);
        c.font().setColor(0);
        c.font().setSize(std);
    }
    if (onPaint2)
        onPaint2(this);
}

} // namespace qv
