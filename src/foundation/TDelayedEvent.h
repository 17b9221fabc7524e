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
// itself), and the deferred event frees itself. Nobody owns it; a holder may restart it until it
// fires. When its sender or the object of its handler is freed first, the call is dropped (the
// deferred event still frees itself when its time comes), so a handler never sees a freed object.
// Handlers that serve a direct call and a deferred second half tell them apart by testing whether
// their sender is a TDelayedEvent.
class TDelayedEvent : public TqvObject {
public:
    QV_CLASS_NAMES(TDelayedEvent, "r_base")

    // Starts a deferred event (Tos::delay is the usual way). An interval below 1 ms counts as
    // 1, which the window layer raises to its shortest timer.
    static TDelayedEvent* create(int32_t interval, TNotifyEvent event);
    // Whether a message loop exists to fire deferred events.
    [[nodiscard]] static bool available();
    // How many deferred events wait to fire (cancelled ones leave when their time comes).
    [[nodiscard]] static std::size_t pendingCount();

    std::unique_ptr<plat::ui::TTimer> timer;
    TNotifyEvent fevent;
    TObject* sender = nullptr;
    intptr_t tag = 0;

    // The interval starts over.
    void restart();
    // Drops the call: the event frees itself when its time comes, calling nothing.
    void cancel();
    // Whether the call was dropped because its sender or its handler's object was freed.
    [[nodiscard]] bool cancelled() const;

private:
    TDelayedEvent(int32_t interval, TNotifyEvent event);
    ~TDelayedEvent() override;
    void doTimer(TObject* timerSender);
    static void objectFreed(const TObject* object);

    bool cancelled_ = false;
};

} // namespace qv
