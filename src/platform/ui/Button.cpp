/*
 * Turns mouse, key and dialog messages into the pressed look and the clicks of a push button. The
 * mouse and Space each have a held flag, and the face is drawn down while either is set; active_
 * follows the form's focus and decides whether Enter clicks and how thick the frame is.
 * setDrawnDown and focusChanged repaint only when a flag really changes. Space, Enter, Esc and
 * BM_CLICK call click() here, while a mouse click is left to the base class.
 */
#include "platform/ui/Button.h"

#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DrawText.h"
#include "platform/ui/Form.h"

namespace qv::plat::ui {

namespace {

// The face of a button held down: halfway from the face to the shadow colour.
int32_t pushedFace(int32_t face, int32_t shadow) {
    // Both colours must already be resolved, or a system colour's index would be averaged as a
    // channel. Face 0xF0F0F0 and shadow 0xA0A0A0 give (240 + 160) / 2 = 200 per channel, so
    // 0xC8C8C8.
    int32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t a = (face >> shift) & 0xFF;
        const int32_t b = (shadow >> shift) & 0xFF;
        out |= ((a + b) / 2) << shift;
    }
    return out;
}

} // namespace

TButton::TButton(TComponent* owner) : TCustomControl(owner) {
    setControlStyle(csCaptureMouse | csClickEvents | csOpaque);
    setColor(clBtnFace);
    setBounds(0, 0, 75, 25);
    tabStop = true;
}

void TButton::setDefault(bool value) {
    default_ = value;
    const TCustomForm* form = getParentForm(this);
    // The focus has not moved, so active_ is worked out again from the form's present one. Without
    // a form, null counts as no button and a default button becomes active.
    focusChanged(form ? form->activeControl() : nullptr);
    invalidate();
}

void TButton::focusChanged(const TWinControl* focused) {
    const bool active =
        focused == this || (default_ && dynamic_cast<const TButton*>(focused) == nullptr);
    if (active == active_)
        return;
    active_ = active;
    invalidate();
}

void TButton::setDrawnDown(bool mouse, bool space) {
    if (mouse == mouseDown_ && space == spaceDown_)
        return;
    mouseDown_ = mouse;
    spaceDown_ = space;
    invalidate();
}

void TButton::click() {
    if (modalResult != mrNone)
        if (TCustomForm* form = getParentForm(this))
            form->setModalResult(modalResult);
    TCustomControl::click();
}

void TButton::wndProc(TMessage& m) {
    switch (m.msg) {
    case WM_GETDLGCODE:
        m.result = DLGC_BUTTON | (active_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        return;
    case CM_DIALOGKEY:
        // Bit 29 of lParam is set while Alt is held, so Alt+Enter does not click.
        if (((m.wParam == VK_RETURN && active_) || (m.wParam == VK_ESCAPE && cancel)) &&
            (m.lParam & (LPARAM{1} << 29)) == 0 && canFocus()) {
            m.result = 1;
            click();
            return;
        }
        break;
    case CM_FOCUSCHANGED:
        focusChanged(reinterpret_cast<const TWinControl*>(m.lParam));
        return;
    case BM_CLICK:
        click();
        return;
    case WM_SETFOCUS:
        invalidate();
        break;
    case WM_KILLFOCUS:
        // The release of Space goes to whichever control has the focus by then, so the flag is
        // dropped here or the face would stay pushed. The separate invalidate removes the focus
        // rectangle even when no flag changed.
        setDrawnDown(mouseDown_, false);
        invalidate();
        break;
    default:
        break;
    }
    TCustomControl::wndProc(m);
}

void TButton::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft) {
        if (!focused() && canFocus())
            setFocus();
        setDrawnDown(true, spaceDown_);
    }
    TCustomControl::mouseDown(button, shift, x, y);
}

void TButton::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    // While the left button is held, the face shows whether a release would click.
    if (mouseCapture())
        setDrawnDown(clientRect().contains({x, y}), spaceDown_);
    TCustomControl::mouseMove(shift, x, y);
}

void TButton::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (button == TMouseButton::mbLeft)
        setDrawnDown(false, spaceDown_);
    TCustomControl::mouseUp(button, shift, x, y);
}

void TButton::keyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::keyDown(key, shift);
    // The base class runs first and gets the key by reference, so a handler that changes it keeps
    // the button up.
    if (key == VK_SPACE)
        setDrawnDown(mouseDown_, true);
}

void TButton::keyUp(uint16_t& key, TShiftState shift) {
    TCustomControl::keyUp(key, shift);
    // A Space pressed elsewhere but released here does not click, because spaceDown_ was never
    // set.
    if (key == VK_SPACE && spaceDown_) {
        setDrawnDown(mouseDown_, false);
        click();
    }
}

void TButton::textChanged() {
    TCustomControl::textChanged();
    invalidate();
}

void TButton::paint() {
    gfx::Canvas& c = canvas();
    TRect r = clientRect();
    const int32_t shadow = colorToRGB(clBtnShadow);
    const int32_t face = colorToRGB(color());
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(down() ? pushedFace(face, shadow) : face);
    c.fillRect(r);
    // The button Enter presses has a frame of two pixels in the text colour.
    c.brush().setColor(active_ ? colorToRGB(clWindowText) : shadow);
    c.frameRect(r);
    if (active_) {
        TRect inner = r;
        inner.inflate(-1, -1);
        c.frameRect(inner);
    }
    if (!caption().empty()) {
        TRect text = r;
        text.inflate(-4, -2);
        if (down())
            text.offset(1, 1);
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        c.font().assign(font());
        c.font().setColor(colorToRGB(enabled() ? clBtnText : clGrayText));
        drawText(*c.handle(), caption(), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (focused()) {
        // A dotted rectangle inside the frame, every other pixel.
        TRect f = r;
        // Right and bottom are exclusive, hence the - 1 below. A 75 by 25 button gets its dots
        // from 3 to 71 across and 3 to 21 down.
        f.inflate(-3, -3);
        const int32_t ink = colorToRGB(clWindowText);
        for (int32_t x = f.left; x < f.right; x += 2) {
            c.setPixels(x, f.top, ink);
            c.setPixels(x, f.bottom - 1, ink);
        }
        for (int32_t y = f.top; y < f.bottom; y += 2) {
            c.setPixels(f.left, y, ink);
            c.setPixels(f.right - 1, y, ink);
        }
    }
}

} // namespace qv::plat::ui
