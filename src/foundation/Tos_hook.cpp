// The message hook, the key states, the abort flag, the queue helpers and deferred events of the
// services object, and its joining of the application (hook, hint window, cursors, metrics).
#include "foundation/Tos.h"

#include "foundation/TDelayedEvent.h"
#include "foundation/TQVcontrol.h"
#include "foundation/TQVhintWindow.h"
#include "foundation/TmyMonitors.h"
#include "foundation/r_base.h"
#include "foundation/r_dpi.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinApi.h"

namespace qv {

using plat::ui::Application;
using plat::ui::HWND;
using plat::ui::TMsg;
using plat::ui::TWinControl;
namespace ui = plat::ui;

namespace {

// The program's control of a window (null for other windows and for handles that are gone).
TQVcontrol* qvControl(HWND h) {
    if (!h || !ui::hasApplication())
        return nullptr;
    return dynamic_cast<TQVcontrol*>(ui::application().findControl(h));
}

// Feeds the control's input channel.
void channel(TQVcontrol& c, int32_t code) {
    c.mouseEvent = code;
    c.onMouseEvent.raise(&c);
}

int32_t mouseCode(uint32_t msg) {
    switch (msg) {
    case ui::WM_LBUTTONDOWN:
        return 2;
    case ui::WM_LBUTTONUP:
        return 3;
    case ui::WM_RBUTTONDOWN:
        return 4;
    case ui::WM_RBUTTONUP:
        return 5;
    default:
        return 1;
    }
}

bool isDown(uint16_t vk) {
    if (!ui::hasApplication())
        return false;
    return (static_cast<uint16_t>(ui::application().getAsyncKeyState(vk)) & 0x8000u) != 0;
}

// What the foundation reads as "the screen": the primary monitor. The DPI is the logical one
// that text and layout use; a monitor that reports no physical size is given the size its raw
// DPI implies.
TscreenMetrics primaryMetrics() {
    if (!ui::hasApplication())
        return TscreenMetrics{};
    const ui::TScreen& scr = ui::screen();
    const ui::TMonitor& m = scr.primaryMonitor();
    TscreenMetrics r;
    r.pixwidth = m.width();
    r.pixheight = m.height();
    const double rawPpmm = r_dpi::getdPI(m) / 25.4;
    r.mmwidth = m.mmWidth() > 0 ? m.mmWidth() : r.pixwidth / rawPpmm;
    r.mmheight = m.mmHeight() > 0 ? m.mmHeight() : r.pixheight / rawPpmm;
    r.dpi = scr.pixelsPerInch() > 0 ? scr.pixelsPerInch() : 96;
    return r;
}

} // namespace

// ---- joining the application

void Tos::installHook() {
    if (!ui::hasApplication() || hookApp_ == &ui::application())
        return;
    Application& app = ui::application();
    // Modal pop-ups need no mode here: pop-ups of this window layer always stay above their
    // owner.
    app.onMessage = {this, &Tos::MsgHandler};
    hookApp_ = &app;
    setScreenMetricsSource(&primaryMetrics);
}

void Tos::installHints() {
    if (!hookApp_ || hintsInstalled_)
        return;
    Application& app = *hookApp_;
    const bool wasOn = app.showHint();
    app.setShowHint(false);
    hintclass = app.hintWindowClass();
    app.setHintWindowClass(ui::hintWindowClassOf<TQVhintWindow>());
    app.setShowHint(true);
    if (!wasOn)
        app.setShowHint(false);
    app.onShowHint = {this, &Tos::doShowHint};
    hintsInstalled_ = true;
}

void Tos::attachApplication() {
    if (!ui::hasApplication())
        return;
    // Joined already when the application in force holds our hook (a new application may lie
    // where a freed one did); otherwise everything is installed on it.
    Application& app = ui::application();
    if (hookApp_ == &app && app.onMessage == ui::TMessageEvent(this, &Tos::MsgHandler))
        return;
    hookApp_ = nullptr;
    hintsInstalled_ = false;
    installHook();
    // What was measured before the application existed came from the defaults.
    ffdpi = 0;
    fRawPpmm = screenDPI() / 25.4 * fcorrect;
    fppmm = fRawPpmm;
    if (monitors)
        monitors->refresh();
    if (monitors)
        monitors->setIndex(monitors->currentIndex());
    if (fscreenInfo)
        fscreenInfo->refresh();
    installCursors();
    installHints();
}

void Tos::detachApplication() {
    Application* app = hookApp_;
    hookApp_ = nullptr;
    const bool hints = hintsInstalled_;
    hintsInstalled_ = false;
    if (!app || !ui::hasApplication() || &ui::application() != app)
        return;
    if (app->onMessage == ui::TMessageEvent(this, &Tos::MsgHandler))
        app->onMessage.clear();
    if (app->onShowHint == ui::TShowHintEvent(this, &Tos::doShowHint))
        app->onShowHint.clear();
    if (hints && app->hintWindowClass() == ui::hintWindowClassOf<TQVhintWindow>()) {
        const bool wasOn = app->showHint();
        app->setShowHint(false);
        app->setHintWindowClass(hintclass);
        if (wasOn)
            app->setShowHint(true);
    }
}

void Tos::doShowHint(std::string& /*hintStr*/, bool& /*canShow*/, ui::THintInfo& hintInfo) {
    hintInfo.reshowTimeout = 50;
}

// ---- the hook

void Tos::MsgHandler(TMsg& msg, bool& handled) {
    handled = false;
    lastWindowsMessage = msg.message;
    lastwparam = static_cast<uint32_t>(msg.wParam);
    lastLparam = msg.lParam;
    const uint32_t m = msg.message;

    if (wm_quorvane != 0 && m == wm_quorvane)
        onWmQuorvane.raise(this);

    if (onMousePress &&
        (m == ui::WM_LBUTTONDOWN || m == ui::WM_RBUTTONDOWN || m == ui::WM_MBUTTONDOWN)) {
        TWinControl* target =
            ui::hasApplication() ? ui::application().findControl(msg.hwnd) : nullptr;
        const TPoint p = ui::pointFromLParam(msg.lParam);
        pressPos = target ? target->clientToScreen(p) : p;
        onMousePress.raise(target);
    }
    if (m == ui::WM_MOUSEMOVE || m == ui::WM_LBUTTONDOWN || m == ui::WM_RBUTTONDOWN)
        onMouseActivity.raise(ui::hasApplication() ? ui::application().findControl(msg.hwnd)
                                                   : nullptr);

    switch (m) {
    case ui::WM_MOUSEMOVE:
        mouseStep(msg);
        if (onMouseMoving) {
            lastMsg = msg;
            onMouseMoving(ui::hasApplication() ? ui::application().findControl(msg.hwnd) : nullptr);
        }
        break;
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONUP:
    case ui::WM_RBUTTONDOWN:
    case ui::WM_RBUTTONUP:
        mouseStep(msg);
        break;
    case ui::WM_MOUSEWHEEL:
        wheelStep(msg);
        break;
    case ui::WM_KEYUP:
        keyStep(msg, false);
        break;
    case ui::WM_KEYDOWN: {
        keyStep(msg, true);
        const TWinControl* target =
            ui::hasApplication() ? ui::application().findControl(msg.hwnd) : nullptr;
        const ui::WPARAM vk = msg.wParam;
        if (!(target && target->isEditControl()) && ((vk >= ui::VK_LEFT && vk <= ui::VK_DOWN) ||
                                                     vk == ui::VK_ADD || vk == ui::VK_SUBTRACT)) {
            handled = true;
            arrowCode = static_cast<uint16_t>(vk);
            onArrowKey.raise(this);
        }
        break;
    }
    default:
        break;
    }

    fsizing = false;

    if (m == ui::WM_SIZE || m == ui::WM_SIZING)
        sizeStep(msg);

    if (m == ui::WM_RBUTTONUP)
        comboStep(msg, handled);
}

void Tos::mouseStep(const TMsg& msg) {
    const HWND w = msg.hwnd;
    if (w != priorWin) {
        // The pointer went from one window to another: the old one hears that it left, the new
        // one that it entered. Handlers may free controls, so each is looked up by its handle.
        if (TQVcontrol* old = qvControl(priorWin); old && old->onMouseEvent)
            channel(*old, 6);
        if (TQVcontrol* now = qvControl(w); now && now->onMouseEvent)
            channel(*now, 7);
        priorWin = w;
    }
    TQVcontrol* c = qvControl(w);
    if (!c)
        return;
    const TPoint p = ui::pointFromLParam(msg.lParam);
    c->mousex = p.x;
    c->mousey = p.y;
    if (!c->onMouseEvent)
        return;
    channel(*c, mouseCode(msg.message));
    if (msg.message == ui::WM_LBUTTONUP && fsizing)
        if (TQVcontrol* again = qvControl(w); again && again->onMouseEvent)
            channel(*again, 13);
}

void Tos::wheelStep(const TMsg& msg) {
    const int16_t delta = ui::hiWordSigned(msg.wParam);
    wheelPos = ui::pointFromLParam(msg.lParam);
    wheelWin = ui::hasApplication() ? ui::application().windowFromPoint(wheelPos) : 0;
    wheelPositive = delta > 0;
    TQVcontrol* c = qvControl(wheelWin);
    if (!c) {
        onMouseWheel.raise(this);
        return;
    }
    if (c->onMouseWheel2) {
        c->onMouseWheel2(c);
    } else if (c->onMouseEvent) {
        c->mousex = wheelPos.x;
        c->mousey = wheelPos.y;
        c->mouseParam = wheelPositive ? 1 : 0;
        channel(*c, 8);
    } else {
        onMouseWheel.raise(this);
    }
}

void Tos::keyStep(const TMsg& msg, bool down) {
    // The control under the pointer hears the key, not the focused one.
    TQVcontrol* c = qvControl(priorWin);
    if (!c || !c->onMouseEvent)
        return;
    c->mouseParam = static_cast<int32_t>(msg.wParam);
    channel(*c, down ? 10 : 9);
}

void Tos::sizeStep(const TMsg& msg) {
    TQVcontrol* c = qvControl(msg.hwnd);
    if (!c || !c->onMouseEvent)
        return;
    c->mouseParam = static_cast<int32_t>(msg.wParam);
    if (msg.message == ui::WM_SIZE) {
        c->mousex = ui::loWord(static_cast<uintptr_t>(msg.lParam));
        c->mousey = ui::hiWord(static_cast<uintptr_t>(msg.lParam));
        channel(*c, 11);
    } else {
        channel(*c, 12);
        fsizing = true;
    }
}

void Tos::comboStep(const TMsg& msg, bool& handled) {
    // A right click in a combo box's drop-down list goes to the program's combo box.
    if (!ui::hasApplication() || ui::getClassName(msg.hwnd) != "ComboLBox" ||
        ui::hiWordSigned(static_cast<uintptr_t>(msg.lParam)) <= 0)
        return;
    Application& app = ui::application();
    TPoint p{10, -10};
    if (!ui::clientToScreen(msg.hwnd, p))
        return;
    const TWinControl* at = app.findControl(app.windowFromPoint(p));
    const TWinControl* combo = at && at->parent() ? at->parent()->parent() : nullptr;
    if (combo && combo->ClassName() == "TcomboBox") {
        app.postMessage(combo->handle(), ui::WM_RBUTTONUP, 0, msg.lParam);
        handled = true;
    }
}

TWinControl* Tos::wheelCtrl() const {
    return ui::hasApplication() ? ui::application().findControl(wheelWin) : nullptr;
}

// ---- abort flag and key states

bool Tos::getabort() {
    fabort = fabort || (ui::hasApplication() && ui::application().takeKeyPress(ui::VK_ESCAPE));
    return fabort;
}

void Tos::setabort(bool value) {
    fabort = value || isDown(ui::VK_ESCAPE);
}

bool Tos::isMouseButtonDown() const {
    return isDown(ui::VK_LBUTTON);
}

bool Tos::isShiftKeyDown() const {
    return isDown(ui::VK_SHIFT);
}

bool Tos::isControlKeyDown() const {
    return isDown(ui::VK_CONTROL);
}

bool Tos::isAltKeyDown() const {
    return isDown(ui::VK_MENU);
}

bool Tos::isEditActive() const {
    if (!ui::hasApplication())
        return false;
    const TWinControl* c = ui::screen().activeControl();
    return c && c->isEditControl();
}

bool Tos::checkmenu() {
    const uint32_t now = plat::tickCount();
    const bool result = now - static_cast<uint32_t>(menuTickcount) > 200;
    menuTickcount = static_cast<int32_t>(now);
    return result;
}

// ---- queue helpers

void Tos::ClearNull() {
    if (!ui::hasApplication())
        return;
    // Only what nobody misses: a pointer move (the next one brings the position again) or the
    // wait window's keep-alive. User input, paints, timers and program messages are never lost.
    const HWND keepAlive = keepAliveWin;
    TMsg gone;
    (void)ui::application().peekMessage(
        gone,
        [keepAlive](const TMsg& q) {
            return q.message == ui::WM_MOUSEMOVE ||
                   (keepAlive != 0 && q.hwnd == keepAlive && q.message == ui::WM_USER);
        },
        true);
}

void Tos::absorbMouseUp(HWND win) {
    if (!ui::hasApplication())
        return;
    Application& app = ui::application();
    if (!app.isWindow(win))
        return;
    app.backend().pollEvents();
    TMsg up;
    if (app.peekMessage(
            up, [win](const TMsg& q) { return q.hwnd == win && q.message == ui::WM_LBUTTONUP; },
            true))
        return;
    if ((app.shiftState() & ui::ssLeft) != 0)
        app.discardButtonUp(win);
}

void Tos::toScreen(HWND win, int32_t& x, int32_t& y) const {
    if (!ui::hasApplication())
        return;
    TPoint p{x, y};
    if (ui::clientToScreen(win, p)) {
        x = p.x;
        y = p.y;
    }
}

// ---- delays

void Tos::delay(uint32_t milliseconds) {
    // Blocks without handling messages; the clock in force waits (or, in tests, moves on).
    plat::clock().sleep(milliseconds);
}

TDelayedEvent* Tos::delay(int32_t milliseconds, TNotifyEvent event) {
    return TDelayedEvent::create(milliseconds, event);
}

TDelayedEvent* Tos::delay(int32_t milliseconds, TNotifyEvent event, const std::string& logHint) {
    TDelayedEvent* d = TDelayedEvent::create(milliseconds, event);
    d->key = logHint;
    return d;
}

TDelayedEvent* Tos::delay(int32_t milliseconds, TNotifyEvent event, TObject* sender) {
    TDelayedEvent* d = TDelayedEvent::create(milliseconds, event);
    d->sender = sender;
    return d;
}

TDelayedEvent* Tos::delay(int32_t milliseconds, TNotifyEvent event, TObject* sender,
                          const std::string& logHint) {
    TDelayedEvent* d = TDelayedEvent::create(milliseconds, event);
    d->sender = sender;
    d->key = logHint;
    return d;
}

} // namespace qv
