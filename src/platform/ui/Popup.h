#pragma once

#include "platform/ui/WinControl.h"

#include <cstdint>
#include <string_view>

namespace qv::plat::ui {

// Why an open pop-up window closed.
enum class TPopupCloseReason {
    // The program closed it (closeUp).
    Program,
    // The user pressed Esc.
    Escape,
    // The user pressed a mouse button outside it.
    OutsideClick,
};

class TPopupWindow;
using TPopupCloseEvent = Delegate<void(TObject* sender, TPopupCloseReason reason)>;

// A pop-up window (drop-down list, menu): a borderless top-level window with a one-pixel frame,
// kept above the other windows and shown without taking the activation, so the keyboard focus
// stays on the control that opened it. On X11 it is an override-redirect window that the window
// manager never sees.
//
// While it is open it sees the input the message loop takes, before the message hook:
// - a key press goes to popupKey first; the default closes the pop-up on Esc, and a key that
//   popupKey uses reaches no other window (nor the hook);
// - a mouse button pressed outside every open pop-up closes them all; the press is swallowed
//   unless passOutsideClick is set, in which case it goes on to the window under the pointer.
// Pop-ups opened while another is open (sub-menus) lie above it; closing one closes those above
// it first.
//
// onCloseUp is raised whenever an open pop-up closes, except when its owner control is freed:
// the pop-up then closes at once without raising anything, so nothing reaches the freed control
// or a handler it held.
class TPopupWindow : public TCustomControl {
public:
    QV_CLASS_NAMES(TPopupWindow, "Controls")

    explicit TPopupWindow(TComponent* owner);
    ~TPopupWindow() override;

    // The control the pop-up belongs to (a combo box, the window that tracks a menu); null for
    // none.
    [[nodiscard]] TControl* ownerControl() const { return ownerControl_; }
    void setOwnerControl(TControl* control);

    // Places the pop-up at the screen rectangle, moved (not resized) onto the monitor that holds
    // its top-left corner, and shows it above the other windows without activating it.
    void popup(const TRect& screenRect);
    // Closes the pop-up (and those above it) and raises onCloseUp; nothing when it is not open.
    void closeUp(TPopupCloseReason reason = TPopupCloseReason::Program);
    [[nodiscard]] bool isOpen() const { return open_; }
    // Hiding an open pop-up closes it (closeUp).
    void setVisible(bool visible) override;

    // A click outside goes on to the window under the pointer after closing the pop-up (menus
    // do this); off, the click only closes it (drop-down lists).
    bool passOutsideClick = false;

    TPopupCloseEvent onCloseUp;

    // Offers an input message that the loop took to the open pop-ups; true when it was used and
    // must not be dispatched. `text` is what a key press types. The application calls it.
    static bool filterInput(const TMsg& msg, std::string_view text);
    // The pop-up opened last that is still open (null when none is).
    [[nodiscard]] static TPopupWindow* topmost();

protected:
    void createParams(TCreateParams& params) const override;
    void notification(TComponent* component, TOperation operation) override;
    // A key pressed while the pop-up is the topmost open one (vk with the shift state, and the
    // text it types); true when the pop-up used it. The default closes on Esc.
    virtual bool popupKey(uint16_t key, TShiftState shift, std::string_view text);
    // The pop-up has closed (hidden); raises onCloseUp.
    virtual void doCloseUp(TPopupCloseReason reason);

private:
    // Takes the pop-up out of the open ones and hides it.
    void withdraw();

    TControl* ownerControl_ = nullptr;
    bool open_ = false;
};

} // namespace qv::plat::ui
