/*
 * Turns the backend's pointer, key and window reports into queued messages, and keeps the capture,
 * focus, hover, cursor and key state that goes with them. Pointer and key reports enter d_->input
 * without a target window; resolveInput() finds it later, from the capture, the focus and the
 * window layout of that moment. inputRetrieved() then brings the state up to a message taken from
 * the queue. Keys and buttons are therefore tracked twice: asyncDown follows the reports at once,
 * syncState follows the retrieved messages. Many steps send messages whose handlers can change the
 * same state, so it is stored before sending and looked at again afterwards.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Region.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Application_p.h"
#include "platform/ui/ControlCanvas_p.h"
#include "platform/ui/Form.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <cstdlib>

namespace qv::plat::ui {

namespace {

// A child's bounds count from its parent's client origin and are shifted by it; without a parent
// the bounds are used as screen coordinates already.
TRect screenWindowRect(const TControl* c) {
    TRect r = c->boundsRect();
    if (c->parent()) {
        const TPoint p = c->parent()->clientOrigin();
        r.offset(p.x, p.y);
    }
    return r;
}

// The deepest enabled, visible window of the tree under the screen point; a disabled child
// passes the point to its parent.
TWinControl* hitTest(TWinControl* w, TPoint screen) {
    // Goes from the last child to the first, so the later one wins where siblings overlap.
    // Controls that are not TWinControl are passed over here; controlAtScreen() looks for those.
    for (int i = w->controlCount() - 1; i >= 0; --i) {
        auto* c = dynamic_cast<TWinControl*>(w->controls(i));
        if (!c || !c->visible() || !screenWindowRect(c).contains(screen))
            continue;
        if (!c->enabled())
            return w;
        return hitTest(c, screen);
    }
    return w;
}

uint16_t buttonVk(PointerButton b) {
    switch (b) {
    case PointerButton::Left:
        return VK_LBUTTON;
    case PointerButton::Right:
        return VK_RBUTTON;
    case PointerButton::Middle:
        return VK_MBUTTON;
    }
    return VK_LBUTTON;
}

uint32_t buttonMessage(PointerButton b, bool down) {
    switch (b) {
    case PointerButton::Left:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case PointerButton::Right:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case PointerButton::Middle:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
    return WM_LBUTTONDOWN;
}

bool isButtonDown(uint32_t msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN ||
           msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

// Whether a showing window of the tree waits for painting.
bool anyPending(const TWinControl* w) {
    // A hidden window ends the search for its whole subtree: what waits inside it does not count
    // as pending.
    if (!w->visible())
        return false;
    if (w->updatePending())
        return true;
    for (int i = 0; i < w->controlCount(); ++i)
        if (const auto* c = dynamic_cast<const TWinControl*>(w->controls(i)); c && anyPending(c))
            return true;
    return false;
}

} // namespace

// ---- hit testing

HWND Application::windowFromPoint(TPoint screen) const {
    // The later entry wins where two top-levels overlap. A hidden or disabled one is skipped, and
    // the search goes on with the windows before it in the list.
    const auto& tl = d_->topLevels;
    for (auto it = tl.rbegin(); it != tl.rend(); ++it) {
        TWinControl* top = *it;
        if (!top->showing() || !top->enabled() || !top->boundsRect().contains(screen))
            continue;
        return hitTest(top, screen)->handle();
    }
    return 0;
}

TControl* Application::controlAtScreen(TPoint screen) const {
    TWinControl* w = findControl(windowFromPoint(screen));
    if (!w)
        return nullptr;
    // First asks the window for a control of its own at that point; the window itself is the
    // answer when there is none.
    if (TControl* g = w->controlAtPos(w->screenToClient(screen), false))
        return g;
    return w;
}

HWND Application::inputTarget(NativeWindow window, TPoint screen) const {
    if (d_->capture)
        return d_->capture;
    // Without a capture the window under the pointer takes it (the display may hold the pointer
    // for the window a button went down in; we follow the pointer).
    TWinControl* top = topLevelForNative(window);
    if (!top || !top->boundsRect().contains(screen))
        return windowFromPoint(screen);
    // Unlike in windowFromPoint(), a disabled window that was reported with the point stops the
    // input; it does not fall through to a window behind it.
    if (!top->showing() || !top->enabled())
        return 0;
    return hitTest(top, screen)->handle();
}

// Reads the state at the time of the report. pointerButton() updates asyncDown before calling
// this, so the message for a left press carries MK_LBUTTON and the one for its release does not.
WPARAM Application::mouseKeys() const {
    WPARAM k = 0;
    const auto& down = d_->asyncDown;
    if (down[VK_LBUTTON])
        k |= MK_LBUTTON;
    if (down[VK_RBUTTON])
        k |= MK_RBUTTON;
    if (down[VK_MBUTTON])
        k |= MK_MBUTTON;
    if (down[VK_SHIFT])
        k |= MK_SHIFT;
    if (down[VK_CONTROL])
        k |= MK_CONTROL;
    return k;
}

void Application::queueInput(const TMsg& msg, int kind, NativeWindow native, std::string text) {
    QueuedMsg q;
    q.msg = msg;
    q.kind = static_cast<QueuedMsg::Kind>(kind);
    q.native = native;
    q.text = std::move(text);
    // Numbers rise by one with each entry, and inputSeq is the last one given out.
    // Application::runQueuedCall() takes it as a mark and waits until no entry up to that number
    // is left, so an entry must not enter the queue without a fresh number.
    q.seq = ++d_->inputSeq;
    d_->input.push_back(std::move(q));
}

// Works on a copy and leaves the queue entry as it was, so the same entry can resolve to another
// window if capture or focus changes before the next try. False means that there is no window to
// take the message.
bool Application::resolveInput(const QueuedMsg& q, TMsg& out) const {
    out = q.msg;
    switch (q.kind) {
    case QueuedMsg::Kind::Fixed:
        return isWindow(out.hwnd);
    case QueuedMsg::Kind::Focus:
        // Without a valid focus window the keys go to the active form; with neither, the message
        // has no target.
        out.hwnd = isWindow(focus_) ? focus_ : (activeForm_ ? activeForm_->handle() : 0);
        return out.hwnd != 0;
    case QueuedMsg::Kind::Pointer:
        // Leaving has no window to go to; inputWithoutWindow() deals with it.
        if (out.message == WM_MOUSELEAVE)
            return false;
        break;
    }
    out.hwnd = inputTarget(q.native, q.msg.pt);
    TWinControl* c = findControl(out.hwnd);
    if (!c)
        return false;
    // lParam becomes client coordinates of the window found, while out.pt keeps the screen
    // position.
    out.lParam = pointToLParam(c->screenToClient(q.msg.pt));
    // A second press of the same button on the same window, soon and near enough, is a double
    // click when the window asks for them.
    const uint32_t m = out.message;
    // The size limits are halved because they span both sides of the first press: a width of 4
    // would allow 2 pixels to the left or right. Adding 2 turns a press into its double click
    // message, such as WM_LBUTTONDOWN (0x0201) into WM_LBUTTONDBLCLK (0x0203).
    if ((m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) && d_->lastDownValid &&
        d_->lastDownHwnd == out.hwnd && d_->lastDownMsg == m &&
        out.time - d_->lastDownTime <= kDoubleClickTime &&
        std::abs(out.pt.x - d_->lastDownPos.x) <= kDoubleClickWidth / 2 &&
        std::abs(out.pt.y - d_->lastDownPos.y) <= kDoubleClickHeight / 2 &&
        (c->params().windowClassStyle & CS_DBLCLKS))
        out.message = m + 2;
    return true;
}

// The pointer is over none of our windows, so the control it was over gets its leave message and
// the hint goes. Other input without a target has no effect here.
void Application::inputWithoutWindow(const QueuedMsg& q) {
    if (q.kind == QueuedMsg::Kind::Pointer &&
        (q.msg.message == WM_MOUSEMOVE || q.msg.message == WM_MOUSELEAVE)) {
        trackHover(nullptr);
        cancelHint();
    }
}

// ---- reports from the backend

void Application::pointerMoved(NativeWindow window, TPoint screen) {
    // Stored first, because updateCursor() looks up the control at this position.
    d_->cursor = screen;
    updateCursor();
    queueInput(TMsg{0, WM_MOUSEMOVE, mouseKeys(), 0, tickCount(), screen},
               static_cast<int>(QueuedMsg::Kind::Pointer), window);
}

void Application::pointerButton(NativeWindow window, TPoint screen, PointerButton button,
                                bool down) {
    d_->cursor = screen;
    const uint16_t vk = buttonVk(button);
    d_->asyncDown[vk] = down;
    if (down) {
        // Stays set after the release until getAsyncKeyState() reads it, so a press shorter than
        // the time between two reads is still noticed.
        d_->asyncPressed[vk] = true;
        noteInput("button " + std::to_string(vk) + " down");
    }
    queueInput(TMsg{0, buttonMessage(button, down), mouseKeys(), 0, tickCount(), screen},
               static_cast<int>(QueuedMsg::Kind::Pointer), window);
}

void Application::pointerWheel(NativeWindow, TPoint screen, int32_t delta) {
    // lParam is filled with the screen position right here, since resolveInput() computes it for
    // pointer messages and leaves it alone for those that follow the focus.
    d_->cursor = screen;
    noteInput("wheel " + std::to_string(delta));
    // The wheel goes to the focused window, as on the system the program's design comes from.
    queueInput(TMsg{0, WM_MOUSEWHEEL, makeWParam(static_cast<int32_t>(mouseKeys()), delta),
                    pointToLParam(screen), tickCount(), screen},
               static_cast<int>(QueuedMsg::Kind::Focus));
}

void Application::pointerLeft() {
    queueInput(TMsg{0, WM_MOUSELEAVE, 0, 0, tickCount(), d_->cursor},
               static_cast<int>(QueuedMsg::Kind::Pointer));
}

void Application::keyChanged(uint16_t vk, bool down, std::string_view text) {
    // The key tables are indexed with vk, so codes outside 1 to 255 are dropped before they are
    // touched.
    if (vk == 0 || vk > 255)
        return;
    // Read before the new state is stored; it tells a repeated press from a first one.
    const bool wasDown = d_->asyncDown[vk];
    d_->asyncDown[vk] = down;
    if (down) {
        d_->asyncPressed[vk] = true;
        noteInput("key " + std::to_string(vk) + " down");
    }
    // When Alt itself is released, asyncDown is already false for it. The second test keeps that
    // release a system key, so it arrives as WM_SYSKEYUP like its press.
    const bool alt = d_->asyncDown[VK_MENU] || vk == VK_MENU;
    const bool ctrl = d_->asyncDown[VK_CONTROL];
    // Ctrl together with Alt gives ordinary key messages; F10 is a system key even without Alt.
    const bool sys = vk == VK_F10 || (alt && !ctrl);
    const uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // lParam: repeat count 1, the context bit (Alt), the previous state and the transition.
    uint32_t l = 1;
    if (alt)
        l |= 1u << 29;
    // Bit 30 is set for a repeat and for every release. Without Alt, a first press gives
    // 0x00000001, a repeat 0x40000001 and a release 0xC0000001.
    if (wasDown || !down)
        l |= 1u << 30;
    if (!down)
        l |= 1u << 31;
    // The typed text travels with the press; a release carries none.
    queueInput(
        TMsg{0, msg, vk, static_cast<LPARAM>(static_cast<int32_t>(l)), tickCount(), d_->cursor},
        static_cast<int>(QueuedMsg::Kind::Focus), 0, down ? std::string(text) : std::string());
}

void Application::closeRequested(NativeWindow window) {
    // Queued and not sent, so that input reported earlier keeps its place before it. The target is
    // fixed now, and resolveInput() drops the message if the window is gone by then.
    if (TWinControl* top = topLevelForNative(window))
        queueInput(TMsg{top->handle(), WM_SYSCOMMAND, SC_CLOSE, 0, tickCount(), d_->cursor},
                   static_cast<int>(QueuedMsg::Kind::Fixed));
}

void Application::activationChanged(NativeWindow window, bool active) {
    if (active) {
        d_->focusedNative = window;
    } else if (d_->focusedNative == window) {
        d_->focusedNative = 0;
        d_->clipCheck = clip_.has_value();
    }
    auto* form = dynamic_cast<TCustomForm*>(topLevelForNative(window));
    if (!form)
        return;
    if (active) {
        // Another window takes the keyboard: the open pop-ups close.
        if (form != activeForm_)
            TPopupWindow::closeAll(TPopupCloseReason::Deactivate);
        activateForm(form, false);
    } else {
        cancelHint();
        TPopupWindow::closeAll(TPopupCloseReason::Deactivate);
    }
}

void Application::windowMoved(NativeWindow window, const TRect& rect) {
    TWinControl* top = topLevelForNative(window);
    if (!top)
        return;
    TRect b = rect;
    // The reported rectangle leaves out the frame, while the control's bounds include it. With a
    // frame of 4 at the sides and bottom and 24 on top, (100, 100, 500, 400) becomes (96, 76, 504,
    // 404).
    if (top->wmDecorated()) {
        const TRect f = top->ncFrame();
        b = {rect.left - f.left, rect.top - f.top, rect.right + f.right, rect.bottom + f.bottom};
    }
    const bool sized = b.width() != top->width() || b.height() != top->height();
    // Kept because handlers run by the resize may destroy the control; the handle is looked up
    // again below before top is used.
    const HWND h = top->handle();
    top->setBoundsRect(b);
    // The new size is painted before the display asks for the uncovered parts.
    if (sized && findControl(h) == top && top->showing())
        updateTree(top);
}

void Application::windowExposed(NativeWindow window, const TRect& area) {
    TWinControl* top = topLevelForNative(window);
    if (!top || !top->backing_)
        return;
    // The display may ask for more than the store holds, for instance while a resize is under way,
    // so the area is cut to the store.
    const TRect r = TRect::intersect(area, {0, 0, top->backing_->width(), top->backing_->height()});
    if (r.isEmpty())
        return;
    // A store that waits for painting is shown once painted (flushPresents), not before.
    if (top->present_ && anyPending(top)) {
        top->present_->combine(*top->present_, gfx::Region(r), gfx::RGN_OR);
        return;
    }
    backend_.present(window, *top->backing_, {r});
}

void Application::windowStateChanged(NativeWindow window, WindowState state) {
    if (auto* form = dynamic_cast<TCustomForm*>(topLevelForNative(window)))
        form->nativeStateChanged(state);
}

void Application::windowLost(NativeWindow window) {
    TWinControl* top = topLevelForNative(window);
    if (!top)
        return;
    // The control forgets its native window (showing it again makes a new one) and leaves the
    // shown windows.
    const HWND h = top->handle();
    // Read before the flag is cleared below; topLevelShown() is told of the loss if the window had
    // been on the display.
    const bool shown = top->nativeShown_;
    // Forgotten so that updateCursor() does not take a later window for one that already has its
    // cursor.
    if (d_->shownCursorWindow == top->native_)
        d_->shownCursorWindow = 0;
    top->native_ = 0;
    top->nativeShown_ = false;
    top->freeStore();
    top->initVisible(false);
    geometryChanged();
    if (shown)
        topLevelShown(top, false);
    auto* form = dynamic_cast<TCustomForm*>(top);
    if (!form || form != mainForm_)
        return;
    // Without its main window the program cannot go on: it closes as if asked to (so that what
    // closing saves is saved) and ends, whatever the close handlers answer.
    try {
        // EAbortRun passes through to the caller, skipping terminate() below. Another standard
        // exception is reported, if the form still exists, and the program ends all the same.
        form->close();
    } catch (const EAbortRun&) {
        throw;
    } catch (const std::exception& e) {
        if (findControl(h) == form)
            handleException(form, e);
    }
    terminate();
}

void Application::displayChanged() {
    // Refreshed first, so that forms handling WM_DISPLAYCHANGE find the new monitor layout.
    screen_->refreshMonitors();
    const std::vector<TWinControl*> tl = d_->topLevels;
    for (TWinControl* c : tl)
        if (isWindow(c->handle()) && dynamic_cast<TCustomForm*>(c))
            sendMessage(c->handle(), WM_DISPLAYCHANGE);
}

// ---- a message taken from the input queue

void Application::inputRetrieved(const TMsg& msg) {
    auto& sync = d_->syncState;
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        const auto vk = static_cast<uint16_t>(msg.wParam & 0xFF);
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            // Bit 0x80 means down, and bit 1 flips with each new press but not with repeats.
            // Starting from 0, a press gives 0x81, a repeat leaves it, the release gives 0x01, and
            // the next press gives 0x80.
            if (!(sync[vk] & 0x80))
                sync[vk] ^= 1;
            sync[vk] |= 0x80;
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
            sync[vk] &= static_cast<uint8_t>(~0x80u);
        }
        return;
    }
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST &&
        msg.message != WM_MOUSEWHEEL) {
        // The buttons are taken from the state carried in the message, not from asyncDown, which
        // may already be ahead of it. The toggle bit is left alone.
        auto set = [&](uint16_t vk, bool down) {
            sync[vk] = static_cast<uint8_t>(down ? (sync[vk] | 0x80) : (sync[vk] & ~0x80u));
        };
        set(VK_LBUTTON, (msg.wParam & MK_LBUTTON) != 0);
        set(VK_RBUTTON, (msg.wParam & MK_RBUTTON) != 0);
        set(VK_MBUTTON, (msg.wParam & MK_MBUTTON) != 0);
        if (isButtonDown(msg.message)) {
            const bool dbl = msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK ||
                             msg.message == WM_MBUTTONDBLCLK;
            // A double click does not count as a first press, so a quick third press is an
            // ordinary one again.
            d_->lastDownValid = !dbl;
            d_->lastDownHwnd = msg.hwnd;
            d_->lastDownMsg = msg.message;
            d_->lastDownTime = msg.time;
            d_->lastDownPos = msg.pt;
            // A press on an inactive form activates it first.
            TWinControl* top = nullptr;
            // Climbs to the control without a parent; the last assignment leaves the top-level
            // window, or null if that control is not a TWinControl.
            for (TControl* c = findControl(msg.hwnd); c; c = c->parent())
                top = dynamic_cast<TWinControl*>(c);
            if (auto* form = dynamic_cast<TCustomForm*>(top);
                form && form != activeForm_ && !(form->params().exStyle & WS_EX_NOACTIVATE))
                activateForm(form, true);
        }
    }
}

// ---- capture

HWND Application::getCapture() const {
    return d_->capture;
}

HWND Application::setCapture(HWND hwnd) {
    const HWND old = d_->capture;
    // An invalid handle, 0 included, leaves the capture as it is; giving it up goes through
    // releaseCapture().
    if (!isWindow(hwnd))
        return old;
    // A control that captured through its parent's window loses its claim when another window
    // takes the capture.
    if (d_->captureControl && d_->captureControl->parent() &&
        d_->captureControl->parent()->handle() != hwnd)
        d_->captureControl = nullptr;
    if (old == hwnd)
        return old;
    // Stored before the old window is told, so its WM_CAPTURECHANGED handler already finds the new
    // owner.
    d_->capture = hwnd;
    TWinControl* top = nullptr;
    for (TControl* c = findControl(hwnd); c; c = c->parent())
        top = dynamic_cast<TWinControl*>(c);
    // The pointer is grabbed for the native window of the top-level, since the capturing window
    // may be a child inside it.
    backend_.grabPointer(top ? top->nativeWindow() : 0);
    if (old && isWindow(old))
        sendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
    d_->drag->captureChanged();
    return old;
}

void Application::releaseCapture() {
    const HWND old = d_->capture;
    // Cleared even when no window holds the capture, so no old control stays behind for the next
    // one.
    d_->captureControl = nullptr;
    if (!old)
        return;
    // Cleared before the message goes out: a handler that calls releaseCapture() again then
    // returns early and sends no second message.
    d_->capture = 0;
    backend_.grabPointer(0);
    if (isWindow(old))
        sendMessage(old, WM_CAPTURECHANGED, 0, 0);
    d_->drag->captureChanged();
}

TControl* Application::captureControl() const {
    if (!d_->capture)
        return nullptr;
    TControl* cc = d_->captureControl;
    // This test fits controls that captured through their parent. For a TWinControl that captured
    // by itself the parent's handle differs, and the lookup below returns that control.
    if (cc && cc->parent() && cc->parent()->handle() == d_->capture)
        return cc;
    return findControl(d_->capture);
}

void Application::setCaptureControl(TControl* control) {
    // Any earlier capture ends first, so its window is told of the loss even when the same window
    // captures again. Null therefore means release.
    releaseCapture();
    if (!control)
        return;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        setCapture(w->handle());
        d_->captureControl = w;
        return;
    }
    if (!control->parent())
        return;
    // A control that is not a TWinControl has no handle to capture with, so its parent's window
    // takes the capture and captureControl remembers who asked for it.
    setCapture(control->parent()->handle());
    d_->captureControl = control;
}

// ---- focus

HWND Application::setFocus(HWND hwnd) {
    const HWND old = focus_;
    // A handle of 0 is allowed and takes the focus away from all windows; an invalid one changes
    // nothing.
    if (hwnd && !isWindow(hwnd))
        return old;
    if (hwnd == old)
        return old;
    // Changed before any message goes out, so that both handlers see the new focus.
    focus_ = hwnd;
    if (old && isWindow(old))
        sendMessage(old, WM_KILLFOCUS, hwnd);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere. That inner call has sent its
    // own messages, and this window must not be told it has a focus it lost.
    if (hwnd && focus_ == hwnd)
        sendMessage(hwnd, WM_SETFOCUS, old);
    return old;
}

// ---- hover

void Application::trackHover(TControl* control) {
    if (control == hover_)
        return;
    TControl* old = hover_;
    hover_ = control;
    if (old)
        old->perform(CM_MOUSELEAVE);
    // The leave handler may have changed the hover; the enter message is sent if this control
    // still holds it.
    if (control && hover_ == control)
        control->perform(CM_MOUSEENTER);
}

// ---- pointer

TPoint Application::cursorPos() const {
    return d_->cursor;
}

void Application::setCursorPos(TPoint screen) {
    // d_->cursor is not touched here; it changes with the pointer reports.
    backend_.warpPointer(screen);
}

void Application::clipCursor(const std::optional<TRect>& rect) {
    clip_ = rect;
    backend_.confinePointer(rect);
}

void Application::updateCursor() {
    // While a window holds the capture its control decides the cursor, even when the pointer is
    // over something else.
    TControl* c = d_->capture ? captureControl() : controlAtScreen(d_->cursor);
    // The first choice other than crDefault wins: the screen's cursor, then that of a running
    // drag, then the nearest one set on the control or its parents.
    TCursor index = screen_->cursor();
    if (const std::optional<TCursor> dragged = d_->drag->cursor(); index == crDefault && dragged)
        index = *dragged;
    if (index == crDefault)
        for (TControl* p = c; p; p = p->parent())
            if (p->cursor() != crDefault) {
                index = p->cursor();
                break;
            }
    TWinControl* top = c ? topLevelOf(c) : nullptr;
    const NativeWindow native = top ? top->nativeWindow() : 0;
    if (!native)
        return;
    const HCURSOR h = screen_->cursors(index);
    // updateCursor() runs on each pointer move, so the backend is called just when the cursor or
    // the window differs from last time.
    if (h == d_->shownCursor && native == d_->shownCursorWindow)
        return;
    d_->shownCursor = h;
    d_->shownCursorWindow = native;
    backend_.setCursor(native, h);
}

// ---- keys

int16_t Application::getAsyncKeyState(uint16_t vk) {
    if (vk == 0 || vk > 255)
        return 0;
    // Reads waiting key events first, so a loop that calls this without handling messages still
    // sees keys change.
    backend_.pollKeyEvents();
    int r = 0;
    if (d_->asyncDown[vk])
        r |= 0x8000;
    if (d_->asyncPressed[vk])
        r |= 1;
    // Reading uses up the press mark. A key tapped between two calls gives 1 once and then 0; a
    // newly held key gives 0x8001, which is negative as int16_t, and 0x8000 on the next call.
    d_->asyncPressed[vk] = false;
    return static_cast<int16_t>(static_cast<uint16_t>(r));
}

bool Application::takeKeyPress(uint16_t vk) {
    if (getAsyncKeyState(vk) == 0)
        return false;
    // The key's queued presses and releases are removed, so the press taken here is not handled a
    // second time by the message loop. The message test is needed because wheel messages also
    // follow the focus, and their wParam holds other data.
    std::erase_if(d_->input, [vk](const QueuedMsg& q) {
        const uint32_t m = q.msg.message;
        return q.kind == QueuedMsg::Kind::Focus && q.msg.wParam == vk &&
               (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP);
    });
    return true;
}

int16_t Application::getKeyState(uint16_t vk) const {
    if (vk == 0 || vk > 255)
        return 0;
    // Gives the state as of the last retrieved message, so it can lag behind getAsyncKeyState()
    // while input is still queued. The low bit is the toggle here, not a press since the last
    // call.
    const uint8_t s = d_->syncState[vk];
    int r = 0;
    if (s & 0x80)
        r |= 0x8000;
    if (s & 1)
        r |= 1;
    return static_cast<int16_t>(static_cast<uint16_t>(r));
}

TShiftState Application::shiftState() const {
    // Uses the reported state, so a modifier released while older messages still wait no longer
    // shows up here.
    const auto& down = d_->asyncDown;
    TShiftState s = 0;
    if (down[VK_SHIFT])
        s |= ssShift;
    if (down[VK_MENU])
        s |= ssAlt;
    if (down[VK_CONTROL])
        s |= ssCtrl;
    if (down[VK_LBUTTON])
        s |= ssLeft;
    if (down[VK_RBUTTON])
        s |= ssRight;
    if (down[VK_MBUTTON])
        s |= ssMiddle;
    return s;
}

} // namespace qv::plat::ui
