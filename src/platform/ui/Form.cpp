/*
 * Implements top-level windows: their native style and frame, placing, showing, the modal loop,
 * closing, focus and window state. Showing runs through setVisible, which places the form, raises
 * the event, shows the window and activates it. In a modal run, showModal pumps messages until
 * modalResult_ is set and closeModal lets it stand; close then just sets that result. Freeing goes
 * through a posted message, so the form is deleted from its own wndProc. Window state changes come
 * either from the program (setWindowState, which tells the backend) or from the window manager
 * (nativeStateChanged, which records them).
 */
#include "platform/ui/Form.h"

#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <stdexcept>

namespace qv::plat::ui {

// Climbs to the outermost parent, and returns it if it is a form. A form without a parent returns
// itself; null, or a control whose topmost parent is no form, gives null.
TCustomForm* getParentForm(const TControl* control) {
    const TControl* c = control;
    while (c && c->parent())
        c = c->parent();
    return const_cast<TCustomForm*>(dynamic_cast<const TCustomForm*>(c));
}

TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
    initVisible(false);
    parentFont = false;
    setControlStyle(controlStyle() | csAcceptsControls);
    setColor(clBtnFace);
    setBounds(0, 0, 320, 240);
    // The screen's list holds a plain pointer; the destructor reports the form's end to the
    // application.
    application().screen().forms_.push_back(this);
}

TCustomForm::~TCustomForm() {
    markDestroying();
    // A form may be destroyed after the application object is gone, and then there is nobody to
    // tell.
    if (hasApplication())
        application().formDestroyed(this);
}

void TCustomForm::createParams(TCreateParams& p) const {
    TCustomControl::createParams(p);
    // The base class sets up a child window; a form stands on its own, so those bits are cleared
    // before the border style adds its own.
    p.style &= ~(WS_CHILD | WS_CLIPSIBLINGS);
    p.style |= WS_CLIPCHILDREN;
    switch (borderStyle_) {
    case TFormBorderStyle::bsNone:
        p.style |= WS_POPUP;
        break;
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsToolWindow:
        p.style |= WS_CAPTION | WS_SYSMENU;
        break;
    case TFormBorderStyle::bsSizeable:
    case TFormBorderStyle::bsSizeToolWin:
        p.style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        break;
    case TFormBorderStyle::bsDialog:
        p.style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
        p.exStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    // The tool styles got their caption bits above, shared with the normal styles; this adds what
    // sets them apart.
    if (borderStyle_ == TFormBorderStyle::bsToolWindow ||
        borderStyle_ == TFormBorderStyle::bsSizeToolWin)
        p.exStyle |= WS_EX_TOOLWINDOW;
    // Set here as well as in setFormStyle, so a window created or recreated later is on top from
    // the start.
    if (formStyle_ == TFormStyle::fsStayOnTop)
        p.exStyle |= WS_EX_TOPMOST;
}

// A minimised form also answers SIZE_RESTORED: maximised is the one state told apart.
WPARAM TCustomForm::sizeType() const {
    return windowState_ == TWindowState::wsMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

bool TCustomForm::wmDecorated() const {
    return borderStyle_ != TFormBorderStyle::bsNone;
}

TRect TCustomForm::ncFrame() const {
    // The frame the window manager draws, at 96 DPI: side borders, and the caption above.
    switch (borderStyle_) {
    case TFormBorderStyle::bsNone:
        return {};
    case TFormBorderStyle::bsSingle:
    case TFormBorderStyle::bsDialog:
        // The second value is the border plus the caption: 3 + 23 = 26 here, 8 + 23 = 31 for a
        // sizeable form, and 3 + 17 = 20 for a tool window with its lower caption.
        return {3, 3 + 23, 3, 3};
    case TFormBorderStyle::bsSizeable:
        return {8, 8 + 23, 8, 8};
    case TFormBorderStyle::bsToolWindow:
        return {3, 3 + 17, 3, 3};
    case TFormBorderStyle::bsSizeToolWin:
        return {8, 8 + 17, 8, 8};
    }
    return {};
}

void TCustomForm::setBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_)
        return;
    // Another border can leave another client area, and recreating the window is not relied on to
    // report it. The sizes before and after are compared, and WM_SIZE is sent when they differ, so
    // that the contents can be laid out again.
    const TRect before = clientRect();
    borderStyle_ = style;
    recreateNative();
    const TRect after = clientRect();
    if (after.width() != before.width() || after.height() != before.height())
        application().sendMessage(handle(), WM_SIZE, sizeType(),
                                  makeLParam(after.width(), after.height()));
}

void TCustomForm::setFormStyle(TFormStyle style) {
    if (style == formStyle_)
        return;
    formStyle_ = style;
    auto& app = application();
    // Without a native window the stored style is enough: createParams applies it when the window
    // is made.
    if (nativeWindow())
        app.backend().setTopmost(nativeWindow(), style == TFormStyle::fsStayOnTop);
    if (showing())
        app.raiseTopLevel(this);
}

void TCustomForm::setAlphaBlend(bool on) {
    if (on == alphaBlend_)
        return;
    alphaBlend_ = on;
    if (nativeWindow())
        application().backend().setWindowOpacity(nativeWindow(), nativeOpacity());
}

// The value is kept even while blending is off, and takes effect when setAlphaBlend turns it on.
void TCustomForm::setAlphaBlendValue(uint8_t value) {
    if (value == alphaBlendValue_)
        return;
    alphaBlendValue_ = value;
    if (alphaBlend_ && nativeWindow())
        application().backend().setWindowOpacity(nativeWindow(), nativeOpacity());
}

// Without blending the window is fully opaque (255), whatever alphaBlendValue_ holds.
uint8_t TCustomForm::nativeOpacity() const {
    return alphaBlend_ ? alphaBlendValue_ : uint8_t{255};
}

// ---- showing

void TCustomForm::applyPosition() {
    // Runs on each transition to visible, before onShow, so a handler that resizes the form does
    // not get it centred again.
    auto& scr = application().screen();
    int32_t x = left();
    int32_t y = top();
    // Centres without changing the size: a form 320 wide on a monitor from 0 to 1920 lands at
    // (1920 - 320) / 2 = 800. A form larger than the area gets a negative offset, which the clamp
    // at the end corrects.
    auto centreOn = [&](const TRect& r) {
        x = r.left + (r.width() - width()) / 2;
        y = r.top + (r.height() - height()) / 2;
    };
    const TCustomForm* other = nullptr;
    switch (position_) {
    case TPosition::poScreenCenter: {
        // The monitor the user is working on, that of the active form, comes before the primary
        // one.
        const TCustomForm* active = application().activeForm();
        const TMonitor& m = active && active != this ? active->monitor() : scr.primaryMonitor();
        centreOn(m.boundsRect());
        break;
    }
    case TPosition::poDesktopCenter:
        centreOn(scr.desktopRect());
        break;
    case TPosition::poMainFormCenter:
        other = application().mainForm();
        [[fallthrough]];
    case TPosition::poOwnerFormCenter:
        // The test keeps the main form found above when control falls through; the owner is looked
        // up for its own position alone. An owner that is not a form gives null.
        if (position_ == TPosition::poOwnerFormCenter)
            other = dynamic_cast<const TCustomForm*>(owner());
        // A missing or hidden form, or this form itself, is no use as a reference, so the primary
        // monitor takes its place.
        if (other && other != this && other->visible())
            centreOn(other->boundsRect());
        else
            centreOn(scr.primaryMonitor().boundsRect());
        break;
    default:
        // Any other position keeps the bounds as they are.
        return;
    }
    // Keeps the top left corner, and with it the caption, on the desktop. The right and bottom
    // edges may still stick out.
    const TRect desk = scr.desktopRect();
    x = std::max(x, desk.left);
    y = std::max(y, desk.top);
    setBounds(x, y, width(), height());
}

void TCustomForm::setVisible(bool visible) {
    auto& app = application();
    // Nothing to do when both the flag and the window on the screen agree with the request. A form
    // flagged visible whose window is not showing yet goes on and is shown. Showing a form that is
    // already up just activates it.
    if (visible == this->visible() && visible == (nativeWindow() != 0 && showing())) {
        if (visible && activateOnShow_ && !active_)
            app.activateForm(this, false);
        return;
    }
    if (visible) {
        applyPosition();
        // Raised while the window is still hidden, so a handler can fill the form before it
        // appears. Activation comes last, as it needs a window that shows.
        onShow.raise(this);
        TCustomControl::setVisible(true);
        if (activateOnShow_)
            app.activateForm(this, false);
    } else {
        onHide.raise(this);
        TCustomControl::setVisible(false);
        hadActiveControl_ = false;
    }
}

// Runs a nested message loop until the form gets a result, and returns it. The form must be
// hidden, enabled and not already modal. While the loop runs the other windows are disabled; on
// any exit, exceptions included, the saved state is put back.
int32_t TCustomForm::showModal() {
    if (visible() || !enabled() || modal_)
        throw std::logic_error("Cannot make a visible window modal");
    auto& app = application();
    // A control holding the mouse, say in the middle of a drag, would get no further input once
    // its window is disabled, so it is told to stop first.
    if (const HWND c = app.getCapture())
        app.sendMessage(c, WM_CANCELMODE);
    app.releaseCapture();
    TCustomForm* previous = app.activeForm();
    // Kept as a handle, not a pointer: the form may be freed during the loop, and findControl then
    // no longer finds it. 0 stands for no previous form.
    const HWND previousHandle = previous ? previous->handle() : 0;
    TScreen& scr = app.screen();
    const TCursor savedCursor = scr.cursor();
    scr.setCursor(crDefault);
    modal_ = true;
    ++app.modalLevel_;
    const std::vector<HWND> disabled = app.disableTaskWindows(this);
    // Taken while the form surely exists, since after each message isWindow(self) is the way to
    // learn whether it still does.
    const HWND self = handle();
    // What was changed for the loop is put back however it ends.
    auto restore = [&]() {
        // If the form was freed, its members must not be touched; the application's state is
        // restored all the same. The windows are enabled before the previous form is activated,
        // because a disabled one could not take the focus.
        const bool alive = app.isWindow(self);
        if (alive && visible())
            hide();
        app.enableTaskWindows(disabled);
        scr.setCursor(savedCursor);
        --app.modalLevel_;
        if (alive)
            modal_ = false;
        if (auto* prev = dynamic_cast<TCustomForm*>(app.findControl(previousHandle));
            prev && prev->showing())
            app.activateForm(prev, false);
    };
    int32_t result = mrNone;
    try {
        show();
        // Cleared after show, so a result set in onShow does not end the loop.
        modalResult_ = mrNone;
        do {
            app.handleMessage();
            // Checked straight after the message and before any member is read, because the
            // handler may have deleted the form.
            if (!app.isWindow(self))
                throw std::logic_error("A modal form was freed inside its own modal loop");
            // When the program ends the result is mrCancel without asking closeQuery, so a form
            // cannot hold up the exit. Otherwise closeModal may set the result back to mrNone, and
            // the loop goes on.
            if (app.terminated())
                modalResult_ = mrCancel;
            else if (modalResult_ != mrNone)
                closeModal();
        } while (modalResult_ == mrNone);
        result = modalResult_;
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// Decides whether a result set during the modal loop may stand. If it is reset to mrNone the form
// stays open; otherwise showModal ends its loop and hides the form in restore.
void TCustomForm::closeModal() {
    auto& app = application();
    try {
        // Starts as caNone, so a refusal by closeQuery and a handler choosing caNone take the same
        // way: the result is withdrawn.
        TCloseAction action = TCloseAction::caNone;
        if (closeQuery()) {
            action = TCloseAction::caHide;
            doClose(action);
        }
        switch (action) {
        case TCloseAction::caNone:
            modalResult_ = mrNone;
            break;
        case TCloseAction::caFree:
            // Just posts the deletion, so the form is still there for showModal to read its result
            // and hide it.
            release();
            break;
        default:
            break;
        }
    } catch (const EAbortRun&) {
        // Goes up to showModal, which restores the state and passes it on. Other standard
        // exceptions are reported through the application and leave the form open.
        throw;
    } catch (const std::exception& e) {
        modalResult_ = mrNone;
        app.handleException(this, e);
    }
}

void TCustomForm::close() {
    if (modal_) {
        // The modal loop sees the result and calls closeModal, which asks closeQuery and onClose
        // there. Asking here too would raise both twice.
        modalResult_ = mrCancel;
        return;
    }
    if (!closeQuery())
        return;
    TCloseAction action = TCloseAction::caHide;
    doClose(action);
    if (action == TCloseAction::caNone)
        return;
    auto& app = application();
    // Closing the main form ends the program, whichever action the handler chose apart from
    // caNone.
    if (app.mainForm() == this) {
        app.terminate();
        return;
    }
    switch (action) {
    case TCloseAction::caHide:
    case TCloseAction::caMinimize:
        hide();
        break;
    case TCloseAction::caFree:
        release();
        break;
    default:
        break;
    }
}

// Posts the deletion instead of doing it, so a handler running inside this form can finish first.
// A second call does nothing, which keeps a second CM_RELEASE from being posted.
void TCustomForm::release() {
    if (released_)
        return;
    released_ = true;
    application().postMessage(handle(), CM_RELEASE);
}

// With no handler attached the answer stays true and the form may close.
bool TCustomForm::closeQuery() {
    bool canClose = true;
    onCloseQuery.raise(this, canClose);
    return canClose;
}

void TCustomForm::doClose(TCloseAction& action) {
    onClose.raise(this, action);
}

void TCustomForm::activate() {
    onActivate.raise(this);
}

void TCustomForm::deactivate() {
    onDeactivate.raise(this);
}

// ---- focus

void TCustomForm::setActiveControl(TWinControl* control) {
    // The form itself as active control means none: the focus then goes to the form's own window.
    if (control == this)
        control = nullptr;
    if (control && !(getParentForm(control) == this && control->canFocus()))
        throw std::logic_error("Cannot focus a disabled or invisible window");
    if (control != activeControl_) {
        TWinControl* old = activeControl_;
        // Changed before the events run, so a handler that asks sees the new control. A handler
        // may also move the focus itself: if leaving A for B makes A's exit handler choose C,
        // activeControl_ is C afterwards, and the two checks below skip B's doEnter and its
        // CM_FOCUSCHANGED.
        activeControl_ = control;
        if (control)
            hadActiveControl_ = true;
        if (old)
            old->doExit();
        if (control && activeControl_ == control)
            control->doEnter();
        if (activeControl_ == control)
            perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    }
    // An inactive form just remembers the control. The call is made even when the control did not
    // change, so the real focus follows the form again.
    if (active_)
        application().setFocus(activeControl_ ? activeControl_->handle() : handle());
}

// Drops the pointer without calling doExit on the control that is going, and reports that nothing
// has the focus.
void TCustomForm::activeControlGone() {
    activeControl_ = nullptr;
    perform(CM_FOCUSCHANGED, 0, 0);
}

// Unlike setActiveControl, also brings the form to the front when it shows and is enabled; on a
// hidden form the choice is kept.
void TCustomForm::focusControl(TWinControl* control) {
    setActiveControl(control);
    if (!active_ && showing() && enabled())
        application().activateForm(this, false);
}

void TCustomForm::setFocus() {
    // Focusing a minimised form brings it back first.
    if (windowState_ == TWindowState::wsMinimized)
        setWindowState(stateBeforeMinimize_);
    if (active_)
        return;
    // Checked after the early return, so calling this on a form that is already active does not
    // throw.
    if (!visible() || !enabled())
        throw std::logic_error("Cannot focus a disabled or invisible window");
    application().activateForm(this, false);
}

// ---- messages

void TCustomForm::wndProc(TMessage& m) {
    switch (m.msg) {
    case WM_CLOSE:
        close();
        return;
    case CM_RELEASE:
        // The form goes now; nothing of it may be touched after this.
        delete this;
        return;
    case CM_DIALOGKEY:
        // Tab and Shift+Tab move the focus round the controls that have tabStop; Ctrl and Alt
        // with Tab are left to others.
        if (m.wParam == VK_TAB && application().getKeyState(VK_CONTROL) >= 0 &&
            (m.lParam & (LPARAM{1} << 29)) == 0) {
            // A negative key state means the key is down, so with Shift held the second argument
            // is false and the search goes backwards. Bit 29 of lParam, tested above, is set while
            // Alt is held.
            selectNext(activeControl_, application().getKeyState(VK_SHIFT) >= 0, true);
            m.result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TCustomControl::wndProc(m);
}

// ---- window states

void TCustomForm::nativeState(WindowState state) {
    if (nativeWindow())
        application().backend().setWindowState(nativeWindow(), state);
}

// Changes the state on the program's behalf. Leaving the minimised state first returns to the
// state before it: a form minimised from maximised and now set to wsNormal becomes maximised for a
// moment, then takes the normal path with its restore box.
void TCustomForm::setWindowState(TWindowState state) {
    if (state == windowState_)
        return;
    auto& app = application();
    if (windowState_ == TWindowState::wsMinimized) {
        windowState_ = stateBeforeMinimize_;
        nativeState(windowState_ == TWindowState::wsMaximized ? WindowState::Maximized
                                                              : WindowState::Normal);
        if (state == windowState_)
            return;
    }
    switch (state) {
    case TWindowState::wsMinimized:
        // Kept for the way back: setFocus, SC_RESTORE and nativeStateChanged all return to this
        // state.
        stateBeforeMinimize_ = windowState_;
        windowState_ = state;
        nativeState(WindowState::Minimized);
        if (active_)
            app.deactivateForm(this);
        break;
    case TWindowState::wsMaximized:
        // The window manager hears of it before the new size, so that the box it keeps for
        // restoring is the one the form leaves.
        restoreBounds_ = boundsRect();
        // Set before the bounds change, because sizeType reads it and has to say maximised by
        // then.
        windowState_ = state;
        nativeState(WindowState::Maximized);
        // monitor() still goes by the old bounds here, so the form fills the monitor it was on.
        setBoundsRect(monitor().workareaRect());
        break;
    case TWindowState::wsNormal:
        windowState_ = state;
        nativeState(WindowState::Normal);
        // Maximised by the window manager, the form leaves the old box to it.
        if (!restoreBounds_.isEmpty())
            setBoundsRect(restoreBounds_);
        break;
    }
}

// Follows a change that has already happened on the screen, so it records the state and does not
// call nativeState, which would send it back to the window manager. A report of the current state
// changes nothing.
void TCustomForm::nativeStateChanged(WindowState state) {
    if (state == WindowState::Minimized) {
        if (windowState_ == TWindowState::wsMinimized)
            return;
        stateBeforeMinimize_ = windowState_;
        windowState_ = TWindowState::wsMinimized;
        if (active_)
            application().deactivateForm(this);
        return;
    }
    if (windowState_ == TWindowState::wsMinimized) {
        // Brought back: to what it was before.
        windowState_ = stateBeforeMinimize_;
        // The state reported does not matter here: the remembered one is taken. The whole tree is
        // marked for painting again.
        application().invalidateTree(this);
        return;
    }
    const TWindowState now =
        state == WindowState::Maximized ? TWindowState::wsMaximized : TWindowState::wsNormal;
    if (now == windowState_)
        return;
    // The window manager sizes the window (its move reports the new box) and keeps the box to
    // restore: the form does not keep one of its own.
    if (now == TWindowState::wsMaximized)
        restoreBounds_ = {};
    windowState_ = now;
}

void TCustomForm::defaultHandler(TMessage& m) {
    if (m.msg == WM_SYSCOMMAND) {
        // The low four bits of wParam belong to the system in WM_SYSCOMMAND: 0xF032, sent for a
        // double click on the caption, must match SC_MAXIMIZE, 0xF030.
        switch (m.wParam & 0xFFF0) {
        case SC_MINIMIZE:
            setWindowState(TWindowState::wsMinimized);
            return;
        case SC_MAXIMIZE:
            setWindowState(TWindowState::wsMaximized);
            return;
        case SC_RESTORE:
            // A minimised form goes back to what it was before, maximised included.
            setWindowState(windowState_ == TWindowState::wsMinimized ? stateBeforeMinimize_
                                                                     : TWindowState::wsNormal);
            return;
        default:
            break;
        }
    }
    TCustomControl::defaultHandler(m);
}

// ---- monitors

const TMonitor& TCustomForm::monitor() const {
    return application().screen().monitorFromRect(boundsRect());
}

// Moves the form into the work area of `m`, or of its own monitor when null, without resizing it.
// With a work area from 0 to 1920, a form 400 wide at 1700 would end at 2100, so it moves to 1520.
void TCustomForm::makeFullyVisible(const TMonitor* m) {
    const TRect wa = (m ? *m : monitor()).workareaRect();
    int32_t x = left();
    int32_t y = top();
    if (x + width() > wa.right)
        x = wa.right - width();
    // Tested after the right edge, so the left one wins when the form is too wide: 2000 on 1920
    // gives -80, then 0. The same order below keeps the caption in view.
    if (x < wa.left)
        x = wa.left;
    if (y + height() > wa.bottom)
        y = wa.bottom - height();
    if (y < wa.top)
        y = wa.top;
    setBounds(x, y, width(), height());
}

} // namespace qv::plat::ui
