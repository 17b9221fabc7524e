/*
 * Turns the WM_TIMER messages of a window of its own into onTimer events; the setters go through
 * update(), which decides from interval, enabled flag and handler whether the timer runs.
 */
#include "platform/ui/Timer.h"

#include "platform/ui/Application.h"

namespace qv::plat::ui {

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    window_ = application().allocateHWnd({this, &TTimer::wndProc});
}

TTimer::~TTimer() {
    enabled_ = false;
    if (hasApplication()) {
        auto& app = application();
        app.killTimer(window_, 1);
        app.deallocateHWnd(window_);
    }
}

void TTimer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    update();
}

void TTimer::setInterval(uint32_t ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    update();
}

void TTimer::setOnTimer(TNotifyEvent handler) {
    onTimer_ = handler;
    update();
}

void TTimer::update() {
    auto& app = application();
    // Stopping first means that a change begins a full new interval, and that a cleared handler or
    // an interval of 0 leaves nothing running.
    app.killTimer(window_, 1);
    if (interval_ != 0 && enabled_ && onTimer_)
        app.setTimer(window_, 1, interval_);
}

void TTimer::wndProc(TMessage& m) {
    if (m.msg != WM_TIMER)
        return;
    try {
        timer();
    } catch (const EAbortRun&) {
        // Must reach the caller, so it is caught ahead of the general handler that would report
        // it.
        throw;
    } catch (const std::exception& e) {
        // The handler may have freed the timer: the application is the sender then.
        application().handleException(nullptr, e);
    }
}

void TTimer::timer() {
    // A copy: the handler may free the timer.
    const TNotifyEvent handler = onTimer_;
    handler.raise(this);
}

} // namespace qv::plat::ui
