#pragma once

#include "platform/ui/WinControl.h"

#include <cstdint>

namespace qv::plat::ui {

// The platform's push button, drawn flat by our own code: a face in its colour, a one-pixel
// frame (two pixels, darker, while it is the button Enter presses), the caption centred, and a
// dotted focus rectangle while it has the focus.
//
// A click by mouse (press and release over it), by Space (pressed and let go while it has the
// focus) or through Enter and Esc raises onClick; a button with a modal result gives it to its
// form first, which ends the form's modal loop. Enter presses the focused button, or the default
// button while the focus is on a control that is no button; Esc presses the cancel button.
// Controls that keep Enter or Esc for themselves (they answer WM_GETDLGCODE with
// DLGC_WANTALLKEYS) keep them from the buttons.
class TButton : public TCustomControl {
public:
    QV_CLASS_NAMES(TButton, "StdCtrls")

    explicit TButton(TComponent* owner);

    [[nodiscard]] bool isDefault() const { return default_; }
    void setDefault(bool value);
    // Esc presses the button.
    bool cancel = false;
    // Given to the parent form on a click when not mrNone.
    int32_t modalResult = mrNone;

    // Whether Enter presses the button now (it is focused, or it is the default button and no
    // other button is).
    [[nodiscard]] bool active() const { return active_; }
    // Whether it is drawn pushed in (the left button or Space held down on it).
    [[nodiscard]] bool down() const { return mouseDown_ || spaceDown_; }

    void wndProc(TMessage& message) override;
    void click() override;

protected:
    void paint() override;
    void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void mouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    void keyUp(uint16_t& key, TShiftState shift) override;
    void textChanged() override;

private:
    void focusChanged(const TWinControl* focused);
    void setDrawnDown(bool mouse, bool space);

    bool default_ = false;
    bool active_ = false;
    bool mouseDown_ = false;
    bool spaceDown_ = false;
};

} // namespace qv::plat::ui
