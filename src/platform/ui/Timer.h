#pragma once

#include "platform/base/Messages.h"
#include "platform/ui/Component.h"

#include <cstdint>

namespace qv::plat::ui {

// The class library's timer: raises onTimer every `interval` milliseconds while it is enabled
// and has a handler. Its WM_TIMER messages come through the application's queue (after the
// posted, input and paint messages) and pass the message hook, in modal loops too. A missed
// interval is not made up: the next tick is due one interval after the last one was taken.
//
// One-shot use: disable the timer in its handler. The handler may free the timer (and the
// object that owns it); nothing of the timer is touched after the handler returns.
class TTimer : public TComponent {
public:
    QV_CLASS_NAMES(TTimer, "ExtCtrls")

    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Milliseconds; 0 stops the timer. Intervals below USER_TIMER_MINIMUM are raised to it.
    [[nodiscard]] uint32_t interval() const { return interval_; }
    void setInterval(uint32_t ms);
    [[nodiscard]] TNotifyEvent onTimer() const { return onTimer_; }
    void setOnTimer(TNotifyEvent handler);

protected:
    // Raises onTimer.
    virtual void timer();

private:
    void update();
    void wndProc(TMessage& message);

    HWND window_ = 0;
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    TNotifyEvent onTimer_;
};

} // namespace qv::plat::ui
