#include "platform/ui/Popup.h"

#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <vector>

namespace qv::plat::ui {

namespace {

// The open pop-ups, in the order they opened (the last lies on top). One application runs at a
// time, and only on the main thread.
std::vector<TPopupWindow*>& openPopups() {
    static std::vector<TPopupWindow*> list;
    return list;
}

bool isButtonPress(uint32_t msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
           msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

// The shift state as of the message being handled.
TShiftState messageShiftState() {
    const Application& app = application();
    TShiftState s = 0;
    if (app.getKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (app.getKeyState(VK_MENU) < 0)
        s |= ssAlt;
    if (app.getKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    return s;
}

} // namespace

TPopupWindow::TPopupWindow(TComponent* owner) : TCustomControl(owner) {
    initVisible(false);
    parentFont = false;
    setColor(clWindow);
}

TPopupWindow::~TPopupWindow() {
    auto& list = openPopups();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (ownerControl_)
        ownerControl_->removeFreeNotification(this);
}

void TPopupWindow::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    p.style = WS_POPUP | WS_BORDER;
    p.exStyle |= WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.windowClassStyle |= CS_SAVEBITS;
}

void TPopupWindow::setOwnerControl(TControl* control) {
    if (control == ownerControl_)
        return;
    if (ownerControl_)
        ownerControl_->removeFreeNotification(this);
    ownerControl_ = control;
    if (control)
        control->freeNotification(this);
}

void TPopupWindow::notification(TComponent* component, TOperation operation) {
    TCustomControl::notification(component, operation);
    if (operation != TOperation::opRemove || component != ownerControl_ || !component)
        return;
    ownerControl_ = nullptr;
    // The owner is going: close at once, and tell no one (the handlers may be the owner's).
    auto& list = openPopups();
    if (open_) {
        while (!list.empty() && list.back() != this)
            list.back()->withdraw();
        withdraw();
    }
}

void TPopupWindow::popup(const TRect& screenRect) {
    // Kept on the monitor that holds the rectangle's top-left corner.
    const TRect desk =
        application().screen().monitorFromPoint({screenRect.left, screenRect.top}).boundsRect();
    const int32_t w = screenRect.width();
    const int32_t h = screenRect.height();
    int32_t x = std::max(std::min(screenRect.left, desk.right - w), desk.left);
    int32_t y = std::max(std::min(screenRect.top, desk.bottom - h), desk.top);
    setBounds(x, y, w, h);
    if (!open_) {
        open_ = true;
        openPopups().push_back(this);
    }
    if (visible() && showing())
        bringToFront();
    else
        showWindow(false);
    invalidate();
}

void TPopupWindow::setVisible(bool visible) {
    if (!visible && open_) {
        closeUp(TPopupCloseReason::Program);
        return;
    }
    TCustomControl::setVisible(visible);
}

void TPopupWindow::withdraw() {
    auto& list = openPopups();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    open_ = false;
    if (visible())
        TCustomControl::setVisible(false);
}

void TPopupWindow::closeUp(TPopupCloseReason reason) {
    if (!open_)
        return;
    // Those above close first; a handler may free any of them, so the list is read again.
    for (;;) {
        auto& list = openPopups();
        if (list.empty() || list.back() == this)
            break;
        TPopupWindow* above = list.back();
        above->closeUp(reason);
        if (!list.empty() && list.back() == above)
            above->withdraw();
    }
    if (!open_)
        return;
    withdraw();
    doCloseUp(reason);
}

void TPopupWindow::doCloseUp(TPopupCloseReason reason) {
    if (onCloseUp)
        onCloseUp(this, reason);
}

bool TPopupWindow::popupKey(uint16_t key, TShiftState, std::string_view) {
    if (key != VK_ESCAPE)
        return false;
    closeUp(TPopupCloseReason::Escape);
    return true;
}

TPopupWindow* TPopupWindow::topmost() {
    const auto& list = openPopups();
    return list.empty() ? nullptr : list.back();
}

bool TPopupWindow::filterInput(const TMsg& msg, std::string_view text) {
    auto& list = openPopups();
    if (list.empty())
        return false;
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        TPopupWindow* top = list.back();
        return top->popupKey(static_cast<uint16_t>(msg.wParam & 0xFFFF), messageShiftState(), text);
    }
    if (!isButtonPress(msg.message))
        return false;
    // The topmost open pop-up under the pointer stays, with those below it; those above close.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (!list[i]->boundsRect().contains(msg.pt))
            continue;
        if (i + 1 < list.size())
            list[i + 1]->closeUp(TPopupCloseReason::OutsideClick);
        return false;
    }
    TPopupWindow* bottom = list.front();
    const bool pass = bottom->passOutsideClick;
    bottom->closeUp(TPopupCloseReason::OutsideClick);
    return !pass;
}

} // namespace qv::plat::ui
