#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>

namespace qv {

namespace plat::ui {
class TTimer;
}

// A one-shot deferred call: after `interval` milliseconds the message loop (modal loops
// included) calls `fevent` once, with `sender` as its sender (nullptr: the deferred event
// itself), and the deferred event frees itself. Nobody owns it and it cannot be cancelled; a
// holder may restart it until it fires. Handlers that serve a direct call and a deferred second
// half tell them apart by testing whether their sender is a TDelayedEvent.
class TDelayedEvent : public TqvObject {
public:
    QV_CLASS_NAMES(TDelayedEvent, "r_base")

    // Starts a deferred event (Tos::delay is the usual way). An interval below 1 ms counts as
    // 1, which the window layer raises to its shortest timer.
    static TDelayedEvent* create(int32_t interval, TNotifyEvent event);

    std::unique_ptr<plat::ui::TTimer> timer;
    TNotifyEvent fevent;
    TObject* sender = nullptr;
    intptr_t tag = 0;

    // The interval starts over.
    void restart();

private:
    TDelayedEvent(int32_t interval, TNotifyEvent event);
    ~TDelayedEvent() override;
    void doTimer(TObject* timerSender);
};

} // namespace qv
