#include "foundation/TDelayedEvent.h"

#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

namespace {

// The deferred events that have not fired yet. Objects may be freed on any thread, so the list
// is guarded; the hook costs nothing more than a load while the list is empty.
struct Pending {
    std::mutex mu;
    std::vector<TDelayedEvent*> events;
    // The list's size, read without the lock: most objects are freed while nothing is pending.
    std::atomic<std::size_t> count{0};
};

Pending& pending() {
    // Never destroyed: objects freed during the program's exit still reach the hook.
    static Pending* const p = new Pending;
    return *p;
}

} // namespace

void TDelayedEvent::objectFreed(const TObject* object) {
    Pending& p = pending();
    if (p.count.load(std::memory_order_acquire) == 0)
        return;
    const std::lock_guard lock(p.mu);
    for (TDelayedEvent* e : p.events) {
        if (e == object)
            continue;
        if (e->sender == object || e->fevent.object() == static_cast<const void*>(object)) {
            e->cancelled_ = true;
            e->sender = nullptr;
            e->fevent.clear();
        }
    }
}

std::size_t TDelayedEvent::pendingCount() {
    const std::lock_guard lock(pending().mu);
    std::size_t n = 0;
    for (const TDelayedEvent* e : pending().events)
        n += e->cancelled_ ? 0 : 1;
    return n;
}

bool TDelayedEvent::cancelled() const {
    const std::lock_guard lock(pending().mu);
    return cancelled_;
}

bool TDelayedEvent::available() {
    return plat::ui::hasApplication();
}

TDelayedEvent* TDelayedEvent::create(int32_t interval, TNotifyEvent event) {
    // Nobody owns a deferred event: it frees itself when its timer has fired.
    return new TDelayedEvent(interval, event);
}

TDelayedEvent::TDelayedEvent(int32_t interval, TNotifyEvent event) {
    log("TdelayedEvent create");
    delayActive = true;
    timer = std::make_unique<plat::ui::TTimer>(nullptr);
    timer->setEnabled(false);
    timer->setInterval(static_cast<uint32_t>(std::max(interval, 1)));
    timer->setOnTimer({this, &TDelayedEvent::doTimer});
    fevent = event;
    {
        Pending& p = pending();
        const std::lock_guard lock(p.mu);
        p.events.push_back(this);
        p.count.store(p.events.size(), std::memory_order_release);
        TObject::freeHook().store(&TDelayedEvent::objectFreed, std::memory_order_release);
    }
    timer->setEnabled(true);
}

TDelayedEvent::~TDelayedEvent() {
    Pending& p = pending();
    const std::lock_guard lock(p.mu);
    p.events.erase(std::remove(p.events.begin(), p.events.end(), this), p.events.end());
    p.count.store(p.events.size(), std::memory_order_release);
}

void TDelayedEvent::restart() {
    if (!timer)
        return;
    timer->setEnabled(false);
    timer->setEnabled(true);
}

void TDelayedEvent::cancel() {
    const std::lock_guard lock(pending().mu);
    cancelled_ = true;
    sender = nullptr;
    fevent.clear();
}

void TDelayedEvent::doTimer(TObject* /*timerSender*/) {
    setproc("doTimer");
    // Unhooked before the timer goes, so that nothing can call back into this object; the timer
    // may be freed inside its own handler.
    timer->setEnabled(false);
    timer->setOnTimer(nullptr);
    timer.reset();
    // What the call needs is taken under the lock: another thread may free the sender until then.
    TNotifyEvent event;
    TObject* target = nullptr;
    bool dropped = false;
    {
        Pending& p = pending();
        const std::lock_guard lock(p.mu);
        p.events.erase(std::remove(p.events.begin(), p.events.end(), this), p.events.end());
        p.count.store(p.events.size(), std::memory_order_release);
        dropped = cancelled_;
        event = fevent;
        target = sender;
    }
    if (dropped) {
        // Its sender or handler is gone: nothing is called, and the flag of the deferred events
        // that do fire stays as it is.
        setproc("");
        delete this;
        return;
    }
    delayActive = false;
    if (event) {
        std::string hint;
        if (!key.empty())
            hint = " key=" + key;
        // Named now: the handler may free its sender.
        const std::string senderName = target ? target->ClassName() : std::string();
        log(std::string("TdelayedEvent trigger event") + (target ? " " + senderName : "") + hint);
        try {
            event(target ? target : this);
            log("TdelayedEvent event over");
        } catch (const plat::ui::EAbortRun&) {
            // The run is over (a test's watchdog): the deferred event still frees itself.
            setproc("");
            delete this;
            throw;
        } catch (...) {
            log("TdelayedEvent failed " + (target ? senderName : std::string("no sender")) + hint);
        }
    }
    setproc("");
    delete this;
}

} // namespace qv
