/*
 * Shows a hint near the pointer some time after it enters a control, and takes it away again.
 * Mouse messages choose the control and start a timer; the timer's tick comes back through
 * hintWndProc(), which shows or cancels the hint depending on the mode stored when the timer was
 * started. All steps share d_->hintControl, hintCursorRect, hintActive and hintMode, and
 * cancelHint() is the common way back to the idle state. The hint window object is kept between
 * hints and is made anew when another window class is asked for.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Application_p.h"
#include "platform/ui/HintWindow.h"
#include "platform/ui/Screen.h"

namespace qv::plat::ui {

namespace {

// The height of the standard arrow below its hot spot: hints are placed that far below the
// pointer.
constexpr int32_t kCursorHeightMargin = 20;

// The control whose hint shows for a control: the control itself or the nearest parent that
// shows hints.
TControl* getHintControl(TControl* control) {
    TControl* c = control;
    while (c && !c->showHint())
        c = c->parent();
    return c;
}

TRect screenClientRect(const TControl* c) {
    const TPoint o = c->clientOrigin();
    const TRect r = c->clientRect();
    return Bounds(o.x, o.y, r.width(), r.height());
}

} // namespace

// "Open|Opens a file" gives "Open" here and "Opens a file" from getLongHint(). Without a bar both
// return the whole text; with several bars the first one splits.
std::string getShortHint(const std::string& hint) {
    const auto bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string getLongHint(const std::string& hint) {
    const auto bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

void Application::setShowHint(bool show) {
    if (show == showHint_)
        return;
    showHint_ = show;
    if (!show) {
        // Cancelling comes before the reset because cancelHint() still releases the handle of the
        // window object.
        cancelHint();
        hintWindow_.reset();
        return;
    }
    hintWindow_ = hintClass_(nullptr);
    d_->hintWindowClassMade = hintClass_;
    hintWindow_->setColor(hintColor);
}

// A window already made stays as it is; activateHint() compares its class with the wanted one and
// replaces it then.
void Application::setHintWindowClass(THintWindowClass cls) {
    if (!cls)
        cls = hintWindowClassOf<THintWindow>();
    hintClass_ = cls;
}

bool Application::hintShowing() const {
    return hintWindow_ && hintWindow_->visible();
}

void Application::hintMouseMessage(TControl* control, TPoint screen) {
    if (!showHint_)
        return;
    TControl* hc = getHintControl(control);
    if (!hc) {
        cancelHint();
        return;
    }
    // Moves inside the stored rectangle of the same control restart nothing, so a waiting timer
    // runs on and a shown hint stays.
    if (hc != d_->hintControl || !d_->hintCursorRect.contains(screen)) {
        // Read before cancelHint() clears it: going straight from one shown hint to the next
        // control uses the short pause.
        const bool wasActive = d_->hintActive;
        cancelHint();
        d_->hintControl = hc;
        d_->hintCursorRect = screenClientRect(hc);
        startHintTimer(wasActive ? hintShortPause : hintPause, true);
    }
}

void Application::startHintTimer(uint32_t ms, bool activate) {
    stopHintTimer();
    setTimer(d_->hintTimerWindow, 1, ms);
    // Set last, because stopHintTimer() resets the mode to None.
    d_->hintMode = activate ? HintTimerMode::Activate : HintTimerMode::Deactivate;
}

void Application::stopHintTimer() {
    killTimer(d_->hintTimerWindow, 1);
    d_->hintMode = HintTimerMode::None;
}

void Application::hintWndProc(TMessage& m) {
    if (m.msg != WM_TIMER)
        return;
    // Copied before stopHintTimer() clears it. Stopping here makes each timer fire once.
    const HintTimerMode mode = d_->hintMode;
    stopHintTimer();
    if (mode == HintTimerMode::Activate)
        activateHint(d_->cursor);
    else if (mode == HintTimerMode::Deactivate)
        cancelHint();
}

void Application::activateHint(TPoint cursor) {
    d_->hintActive = false;
    THintInfo info;
    TControl* hc = d_->hintControl;
    // The pointer may have left since the timer started, so the control under it is looked up
    // again.
    if (showHint_ && hc && hc == getHintControl(controlAtScreen(cursor))) {
        info.hintControl = hc;
        info.hintWindowClass = hintClass_;
        info.hintPos = {cursor.x, cursor.y + kCursorHeightMargin};
        info.hintMaxWidth = screen_->width();
        info.hintColor = hintColor;
        info.cursorRect = hc->clientRect();
        info.cursorPos = hc->screenToClient(cursor);
        info.hideTimeout = hintHidePause;
        info.hintStr = getShortHint(hc->hint());
        // The control may edit info through the pointer, or refuse the hint with a nonzero result.
        bool canShow = hc->perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
        if (canShow && onShowHint)
            onShowHint(info.hintStr, canShow, info);
        // The handlers above may have cancelled the hint or moved it to another control.
        d_->hintActive = canShow && d_->hintControl == hc;
        if (d_->hintActive && !info.hintStr.empty()) {
            if (!hintWindow_ || d_->hintWindowClassMade != info.hintWindowClass) {
                hintWindow_.reset();
                hintWindow_ = (info.hintWindowClass ? info.hintWindowClass : hintClass_)(nullptr);
                d_->hintWindowClassMade = info.hintWindowClass;
            }
            TRect r = hintWindow_->calcHintRect(info.hintMaxWidth, info.hintStr);
            r.offset(info.hintPos.x, info.hintPos.y);
            const TPoint o = hc->clientOrigin();
            d_->hintCursorRect = info.cursorRect;
            // info.cursorRect is in client coordinates, while hintMouseMessage() compares with
            // screen points.
            d_->hintCursorRect.offset(o.x, o.y);
            hintWindow_->setColor(info.hintColor);
            hintWindow_->activateHint(r, info.hintStr);
            if (info.reshowTimeout > 0)
                startHintTimer(info.reshowTimeout, true);
            else
                startHintTimer(info.hideTimeout, false);
            return;
        }
    }
    // Nothing was shown; a handler that set reshowTimeout is asked again after that time.
    if (info.reshowTimeout > 0)
        startHintTimer(info.reshowTimeout, true);
    else
        cancelHint();
}

void Application::cancelHint() {
    if (!d_)
        return;
    if (d_->hintControl || d_->hintActive) {
        if (hintWindow_)
            hintWindow_->releaseHandle();
        d_->hintControl = nullptr;
        d_->hintActive = false;
    }
    stopHintTimer();
}

} // namespace qv::plat::ui
