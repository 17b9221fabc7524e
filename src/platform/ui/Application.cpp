/*
 * Runs the message loop and keeps the registry that ties window handles to controls or plain
 * procedures. A turn of the loop runs one call queued by another thread or takes one message,
 * which passes pop-ups, the hook and the drag before dispatch delivers it; with nothing to do,
 * idle presents the drawing and sleeps in the backend. The rest keeps the shared state (capture,
 * focus, hover, hint, active form, order of top-level windows) from pointing at controls that go,
 * and moves activation between forms. Handlers may change that state, so activation checks it
 * again after calling them.
 */
#include "platform/ui/Application.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Region.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application_p.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace qv::plat::ui {

namespace {
Application* g_app = nullptr;
} // namespace

Application& application() {
    if (!g_app)
        throw std::logic_error("No application exists");
    return *g_app;
}

bool hasApplication() {
    return g_app != nullptr;
}

TScreen& screen() {
    return application().screen();
}

TClipboard& clipboard() {
    return application().clipboard();
}

// Zero is refused first, since it would match a top-level control that has no native window.
TWinControl* Application::topLevelForNative(NativeWindow w) const {
    if (!w)
        return nullptr;
    for (TWinControl* c : d_->topLevels)
        if (c->nativeWindow() == w)
            return c;
    return nullptr;
}

Application::Application(Backend& backend)
    : TComponent(nullptr), hintColor(clInfoBk), backend_(backend), d_(std::make_unique<Impl>()) {
    // A throw here does not run this class's destructor, so g_app keeps pointing at the first
    // application.
    if (g_app)
        throw std::logic_error("Another application exists");
    // Set before the members below are built, so that application() already answers while their
    // constructors run.
    g_app = this;
    hintClass_ = hintWindowClassOf<THintWindow>();
    screen_ = std::make_unique<TScreen>(*this);
    clipboard_ = std::make_unique<TClipboard>(backend_);
    d_->drag = std::make_unique<DragController>(*this);
    d_->hintTimerWindow = allocateHWnd({this, &Application::hintWndProc});
    backend_.attach(this);
    d_->cursor = backend_.pointerPosition();
    const char* latency = std::getenv("QUORVANE_INPUT_LATENCY");
    d_->logLatency = latency && *latency && std::string_view(latency) != "0";
    attachCalls(&backend_);
}

Application::~Application() {
    // Threads waiting for the main thread are let go: their calls will never run now.
    attachCalls(nullptr);
    markDestroying();
    cancelHint();
    hintWindow_.reset();
    // The forms and components the application owns go while the application still exists.
    destroyComponents();
    deallocateHWnd(d_->hintTimerWindow);
    backend_.attach(nullptr);
    // The screen has to outlive the owned forms, because formDestroyed takes a form out of
    // screen_->forms_.
    screen_.reset();
    g_app = nullptr;
}

// ---- the loop

void Application::run() {
    if (mainForm_ && !mainForm_->visible())
        mainForm_->show();
    while (!terminated_) {
        try {
            handleMessage();
        } catch (const EAbortRun&) {
            // EAbortRun is the one exception derived from std::exception that leaves the loop;
            // after the others the loop goes on with the next message.
            throw;
        } catch (const std::exception& e) {
            handleException(this, e);
        }
    }
}

void Application::terminate() {
    terminated_ = true;
    // The loop may be asleep in waitEvents and would not look at terminated_ until some event
    // came.
    backend_.wake();
}

void Application::handleMessage() {
    if (!processMessage())
        idle();
}

// Does not wait, and so does not reach idle, which is why it presents the drawing itself. Messages
// that handlers post meanwhile are handled too before it returns.
void Application::processMessages() {
    while (processMessage()) {
    }
    flushPresents();
}

bool Application::processMessage() {
    // A queued call counts as a turn of its own: the result is true although no message was taken.
    if (runQueuedCall())
        return true;
    TMsg msg;
    if (!getMessage(msg, 0, 0, 0, true))
        return false;
    // The key's text moves to a local because the pop-up filter, the hook or the drag may run a
    // nested loop, which takes and clears keyText for its own messages.
    std::string text = std::move(d_->keyText);
    d_->keyText.clear();
    // Open pop-ups (menus, drop-downs) take their keys and the clicks that close them first.
    if (TPopupWindow::filterInput(msg, text)) {
        if (hintShowing())
            cancelHint();
        return true;
    }
    bool handled = false;
    if (onMessage) {
        try {
            onMessage(msg, handled);
        } catch (const EAbortRun&) {
            throw;
        } catch (const std::exception& e) {
            // A hook that throws before it sets `handled` does not stop the message, which goes on
            // to the drag and to dispatch.
            handleException(this, e);
        }
    }
    // Keys and button presses end a hint that is showing, whatever the hook did.
    if (hintShowing() && ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                          (msg.message > WM_MOUSEMOVE && msg.message <= WM_MOUSELAST)))
        cancelHint();
    // A drag under way takes the pointer and Esc; its handlers' exceptions are reported as a
    // window procedure's are.
    if (!handled) {
        try {
            handled = d_->drag->filter(msg);
        } catch (const EAbortRun&) {
            throw;
        } catch (const std::exception& e) {
            // Unlike a failed hook, a failed drag handler uses the message up, so it is not
            // dispatched as well.
            handled = true;
            handleException(this, e);
        }
    }
    if (!handled) {
        // The text is back only while translateMessage reads it. The characters are queued before
        // the key press is dispatched, but as they wait in the posted queue, the window gets the
        // key message first and its characters afterwards.
        d_->keyText = std::move(text);
        translateMessage(msg);
        d_->keyText.clear();
        dispatch(msg);
    }
    return true;
}

// Posts one character message for each code point of the key's text, not for each byte: "é" gives
// a single WM_CHAR with wParam 0xE9. Keys without text post nothing, and a WM_SYSKEYDOWN gives
// WM_SYSCHAR instead.
void Application::translateMessage(const TMsg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return;
    if (d_->keyText.empty())
        return;
    const uint32_t charMsg = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // Other threads post to this queue too, so the lock is held until the whole text is in and its
    // characters stay together.
    std::lock_guard lock(d_->postedMu);
    const std::string& t = d_->keyText;
    std::size_t pos = 0;
    while (pos < t.size()) {
        const char32_t cp = decodeAt(t, pos);
        QueuedMsg q;
        q.msg = TMsg{msg.hwnd, charMsg, static_cast<WPARAM>(cp), msg.lParam, msg.time, msg.pt};
        q.fromInput = true;
        d_->posted.push_back(std::move(q));
    }
}

void Application::dispatch(TMsg& msg) {
    if (msg.message == WM_MOUSEMOVE && isWindow(msg.hwnd)) {
        TControl* under = controlAtScreen(msg.pt);
        // While a window holds the capture, only the capturing control can count as hovered.
        // Dragging off a pressed button therefore makes `under` null, even when another control
        // lies below the pointer.
        if (d_->capture) {
            TControl* cc = captureControl();
            under = under == cc ? cc : nullptr;
        }
        trackHover(under);
        hintMouseMessage(under, msg.pt);
    }
    // The paint count before delivery is kept to compare with afterwards. The handler may free the
    // control, so the handle is looked up again before `painted` is used.
    TWinControl* painted = msg.message == WM_PAINT ? findControl(msg.hwnd) : nullptr;
    const uint32_t paints = painted ? painted->paints_ : 0;
    TMessage m{msg.message, msg.wParam, msg.lParam, 0};
    deliver(msg.hwnd, m);
    // A window that did not answer WM_PAINT is taken as painted, so that the loop does not
    // come back to it for ever.
    if (painted && findControl(msg.hwnd) == painted && painted->paints_ == paints)
        painted->update_.reset();
    releaseCanvases();
}

// Calls the window procedure of a control or of a plain window from allocateHWnd. An unknown
// handle answers 0, and exceptions other than EAbortRun end here, so the caller gets whatever
// result was set before the throw.
LRESULT Application::deliver(HWND hwnd, TMessage& m) {
    auto it = d_->windows.find(hwnd);
    if (it == d_->windows.end())
        return 0;
    if (TWinControl* c = it->second.control) {
        try {
            c->wndProc(m);
        } catch (const EAbortRun&) {
            throw;
        } catch (const std::exception& e) {
            handleException(c, e);
        }
    } else {
        // A copy: the procedure may free its window.
        const Delegate<void(TMessage&)> proc = it->second.proc;
        try {
            proc.raise(m);
        } catch (const EAbortRun&) {
            throw;
        } catch (const std::exception& e) {
            handleException(this, e);
        }
    }
    return m.result;
}

// EAbort is dropped before onException can see it. A handler set there replaces the report instead
// of adding to it.
void Application::handleException(TObject* sender, const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e))
        return;
    if (onException) {
        onException(sender, e);
        return;
    }
    report(ReportKind::Error, e.what());
}

void Application::idle() {
    flushPresents();
    // The focus went to another program (and did not come back in the same batch of events).
    if (d_->clipCheck) {
        d_->clipCheck = false;
        // The pointer is set free only when no native window of ours has the focus by now, so a
        // focus that moved between two of our windows keeps the clip.
        if (!d_->focusedNative && clip_)
            clipCursor(std::nullopt);
    }
    const auto due = nextTimerDue();
    {
        // Another thread may have posted since the queue was last found empty. The inner block
        // ends the lock before the wait, as a thread that posts would otherwise be stuck until the
        // wait ended.
        std::lock_guard lock(d_->postedMu);
        if (!d_->posted.empty())
            return;
    }
    if (!d_->input.empty() || terminated_ || callsQueued())
        return;
    // The wait ends when the next timer is due; -1 is passed when there is no timer. The clamp
    // keeps a long delay positive: 3000000000 ms becomes 2147483647 instead of turning negative in
    // the cast.
    backend_.waitEvents(due ? static_cast<int32_t>(std::min<uint32_t>(*due, 0x7FFFFFFF)) : -1);
}

void Application::waitMessage() {
    idle();
}

// ---- windows

HWND Application::registerWindow(TWinControl* control) {
    // The counter shared with allocateHWnd only moves forward here, so the handle of a destroyed
    // window is not given to the next one and an old copy of it finds nothing.
    const HWND h = d_->nextHandle;
    d_->nextHandle += 4;
    d_->windows[h] = WindowRec{control, {}};
    return h;
}

HWND Application::allocateHWnd(Delegate<void(TMessage&)> proc) {
    const HWND h = d_->nextHandle;
    d_->nextHandle += 4;
    // The null control is what makes deliver call the procedure.
    d_->windows[h] = WindowRec{nullptr, proc};
    return h;
}

void Application::deallocateHWnd(HWND hwnd) {
    if (!hwnd)
        return;
    dropMessagesFor(hwnd);
    d_->windows.erase(hwnd);
}

TWinControl* Application::findControl(HWND hwnd) const {
    return d_->control(hwnd);
}

bool Application::isWindow(HWND hwnd) const {
    return hwnd && d_->windows.count(hwnd) != 0;
}

// Clears what is queued for the window, and its timers, before the handle goes. Only the posted
// queue needs the lock, since other threads write to it.
void Application::dropMessagesFor(HWND hwnd) {
    {
        std::lock_guard lock(d_->postedMu);
        auto& p = d_->posted;
        p.erase(std::remove_if(p.begin(), p.end(),
                               [&](const QueuedMsg& q) { return q.msg.hwnd == hwnd; }),
                p.end());
    }
    auto& in = d_->input;
    in.erase(std::remove_if(in.begin(), in.end(),
                            [&](const QueuedMsg& q) {
                                // Only Fixed entries are bound to a handle already; the other
                                // input gets its window when it is taken from the queue, so it
                                // stays.
                                return q.kind == QueuedMsg::Kind::Fixed && q.msg.hwnd == hwnd;
                            }),
             in.end());
    auto& t = d_->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const TimerRec& r) { return r.hwnd == hwnd; }),
            t.end());
    if (d_->lastDownHwnd == hwnd)
        d_->lastDownValid = false;
}

// Takes a window that is going out of all shared state. The record is erased near the end, so code
// called on the way, such as setFocus, can still look the handle up.
void Application::windowDestroyed(TWinControl* control) {
    const HWND h = control->handle_;
    if (d_->capture == h || d_->captureControl == control) {
        // The window is going: it hears nothing of losing the capture.
        d_->capture = 0;
        d_->captureControl = nullptr;
        backend_.grabPointer(0);
    }
    if (hover_ == control)
        hover_ = nullptr;
    if (d_->hintControl == control)
        cancelHint();
    dropMessagesFor(h);
    if (focus_ == h) {
        // Cleared before setFocus, so that the dying window is no longer the previous focus there.
        focus_ = 0;
        // The focus goes back to the form the control lay on.
        TCustomForm* form = getParentForm(control);
        if (form && form != static_cast<TControl*>(control) && !form->destroying()) {
            if (form->activeControl_ == control)
                form->activeControlGone();
            if (form->active_)
                setFocus(form->handle());
        }
    }
    // The control may be its form's active control without having the focus, for instance on an
    // inactive form. A form that is itself being destroyed just drops the pointer.
    if (TCustomForm* form = getParentForm(control); form && form->activeControl_ == control) {
        if (form->destroying())
            form->activeControl_ = nullptr;
        else
            form->activeControlGone();
    }
    auto& tl = d_->topLevels;
    tl.erase(std::remove(tl.begin(), tl.end(), control), tl.end());
    if (control->native_) {
        if (d_->shownCursorWindow == control->native_)
            d_->shownCursorWindow = 0;
        backend_.destroyWindow(control->native_);
        control->native_ = 0;
        control->nativeShown_ = false;
    }
    d_->windows.erase(h);
    geometryChanged();
}

DragController& Application::drag() const {
    return *d_->drag;
}

// Also serves controls without a window of their own: such a control can hold the capture through
// a window's handle, so both are cleared and the grab ends, without releaseCapture.
void Application::controlDestroyed(TControl* control) {
    d_->drag->controlDestroyed(control);
    if (hover_ == control)
        hover_ = nullptr;
    if (d_->captureControl == control) {
        d_->captureControl = nullptr;
        if (d_->capture) {
            d_->capture = 0;
            backend_.grabPointer(0);
        }
    }
    if (d_->hintControl == control)
        cancelHint();
}

namespace {
// A control counts as inside itself, and a null `c` is inside nothing.
bool inside(const TControl* container, const TControl* c) {
    for (; c; c = c->parent())
        if (c == container)
            return true;
    return false;
}
} // namespace

// Handles a control that leaves its parent with everything on it. It must be called while the
// parent link still stands, because getParentForm needs it. The controls are still alive, so
// capture and hover end through releaseCapture and trackHover rather than by clearing the fields.
void Application::controlRemoved(TControl* control) {
    if (d_->captureControl && inside(control, d_->captureControl))
        releaseCapture();
    else if (TControl* cc = findControl(d_->capture); cc && inside(control, cc))
        releaseCapture();
    if (hover_ && inside(control, hover_))
        trackHover(nullptr);
    if (d_->hintControl && inside(control, d_->hintControl))
        cancelHint();
    if (!control->parent())
        return;
    TCustomForm* form = getParentForm(control);
    if (!form || form->destroying())
        return;
    if (form->activeControl_ && inside(control, form->activeControl_))
        form->activeControlGone();
    // Looked up only now, because activeControlGone may already have moved the focus. On an
    // inactive form the focus is given up altogether.
    if (TControl* f = findControl(focus_); f && inside(control, f))
        setFocus(form->active_ ? form->handle() : 0);
}

void Application::formDestroyed(TCustomForm* form) {
    auto& forms = screen_->forms_;
    forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
    if (mainForm_ == form)
        mainForm_ = nullptr;
    if (TControl* f = findControl(focus_); f && inside(form, f))
        focus_ = 0;
    if (activeForm_ == form) {
        // With activeForm_ null, activateForm sees no old form and sends nothing to the one being
        // destroyed.
        activeForm_ = nullptr;
        activateNext(form);
    }
}

// Keeps topLevels, which runs from the bottom window to the top one. Showing a window twice does
// not list it twice, and a hidden one leaves the list before another form is looked for.
void Application::topLevelShown(TWinControl* control, bool shown) {
    auto& tl = d_->topLevels;
    if (shown) {
        if (std::find(tl.begin(), tl.end(), control) == tl.end())
            tl.push_back(control);
        raiseTopLevel(control);
        return;
    }
    tl.erase(std::remove(tl.begin(), tl.end(), control), tl.end());
    controlRemovedTopLevel(control);
    if (auto* form = dynamic_cast<TCustomForm*>(control); form && activeForm_ == form)
        deactivateForm(form);
}

void Application::controlRemovedTopLevel(TWinControl* control) {
    if (d_->captureControl && inside(control, d_->captureControl))
        releaseCapture();
    else if (TControl* cc = findControl(d_->capture); cc && inside(control, cc))
        releaseCapture();
    if (hover_ && inside(control, hover_))
        trackHover(nullptr);
    if (d_->hintControl && inside(control, d_->hintControl))
        cancelHint();
}

void Application::raiseTopLevel(TWinControl* control) {
    auto& tl = d_->topLevels;
    auto it = std::find(tl.begin(), tl.end(), control);
    if (it == tl.end())
        return;
    tl.erase(it);
    tl.push_back(control);
    // Stay-on-top windows stay above the others.
    std::stable_partition(tl.begin(), tl.end(), [](const TWinControl* c) {
        return (c->params().exStyle & WS_EX_TOPMOST) == 0;
    });
    if (control->native_)
        backend_.raiseWindow(control->native_);
}

// ---- activation

void Application::activateForm(TCustomForm* form, bool clickActive) {
    if (!form || form == activeForm_ || form->destroying())
        return;
    if (!form->showing() || !form->enabled())
        return;
    TCustomForm* old = activeForm_;
    activeForm_ = form;
    if (old && !old->destroying()) {
        old->active_ = false;
        sendMessage(old->handle(), WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(form->handle()));
        if (activeForm_ != form)
            return;
        old->deactivate();
        if (activeForm_ != form)
            return;
    }
    form->active_ = true;
    raiseTopLevel(form);
    if (form->nativeWindow())
        backend_.showWindow(form->nativeWindow(), true, true);
    sendMessage(form->handle(), WM_ACTIVATE, clickActive ? WA_CLICKACTIVE : WA_ACTIVE,
                old ? static_cast<LPARAM>(old->handle()) : 0);
    if (activeForm_ != form)
        return;
    form->activate();
    if (activeForm_ != form)
        return;
    // A form that has not had a focused control since it showed gives the focus to its first Tab
    // stop. One whose focused control went (hidden, freed, a closed pop-out's box) keeps the focus
    // itself when it comes back from another form: handing it to the first Tab stop would put it
    // in whatever text box comes first, where keys meant for the window are typed.
    if (!form->activeControl_ && !form->hadActiveControl_)
        if (TWinControl* first = form->findNextControl(nullptr, true, true, false)) {
            form->setActiveControl(first);
            if (activeForm_ != form)
                return;
        }
    // A form without an active control that can take the focus gets the focus itself, so keys
    // still reach its window.
    TWinControl* target = form->activeControl_;
    if (!target || !target->canFocus())
        target = form;
    setFocus(target->handle());
    cancelHint();
}

void Application::deactivateForm(TCustomForm* form) {
    if (activeForm_ != form)
        return;
    // Cleared before the messages, so handlers already see the form as inactive. If one of them
    // activates another form, the check at the end leaves that choice alone.
    activeForm_ = nullptr;
    form->active_ = false;
    if (TControl* f = findControl(focus_); f && inside(form, f))
        setFocus(0);
    sendMessage(form->handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    form->deactivate();
    if (!activeForm_)
        activateNext(form);
}

void Application::activateNext(TCustomForm* leaving) {
    auto& tl = d_->topLevels;
    // Searches from the topmost window down. The return right after activateForm is needed,
    // because raising the form reorders this vector and makes the iterator invalid.
    for (auto it = tl.rbegin(); it != tl.rend(); ++it) {
        auto* f = dynamic_cast<TCustomForm*>(*it);
        if (f && f != leaving && !f->destroying() && f->showing() && f->enabled()) {
            activateForm(f, false);
            return;
        }
    }
}

// Lists only the windows it disables itself. If A is enabled and B already disabled, the list
// holds A alone, and enableTaskWindows later leaves B disabled; nested modal loops depend on this.
std::vector<HWND> Application::disableTaskWindows(const TWinControl* except) {
    std::vector<HWND> list;
    // A copy, so the walk stays valid if disabling a window changes the list.
    const std::vector<TWinControl*> tl = d_->topLevels;
    for (TWinControl* c : tl)
        if (c != except && c->visible() && c->enabled()) {
            list.push_back(c->handle());
            // The qualified name runs TControl's own setEnabled, even where the window's class
            // overrides it.
            c->TControl::setEnabled(false);
        }
    return list;
}

void Application::enableTaskWindows(const std::vector<HWND>& windows) {
    // Handles are kept rather than pointers because a window may be destroyed in the meantime;
    // findControl then answers null and it is passed over.
    for (HWND h : windows)
        if (TWinControl* c = findControl(h)) {
            c->TControl::setEnabled(true);
            // Controls that draw themselves greyed while their window is disabled (the
            // program's buttons) paint again now, not at the next repaint that happens to come.
            invalidateTree(c);
        }
}

} // namespace qv::plat::ui
