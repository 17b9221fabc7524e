#include "foundation/TDelayedEvent.h"

#include "foundation/r_base.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <string>

namespace qv {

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
    timer->setEnabled(true);
}

TDelayedEvent::~TDelayedEvent() = default;

void TDelayedEvent::restart() {
    if (!timer)
        return;
    timer->setEnabled(false);
    timer->setEnabled(true);
}

void TDelayedEvent::doTimer(TObject* /*timerSender*/) {
    setproc("doTimer");
    // Unhooked before the timer goes, so that nothing can call back into this object; the timer
    // may be freed inside its own handler.
    timer->setEnabled(false);
    timer->setOnTimer(nullptr);
    timer.reset();
    delayActive = false;
    if (fevent) {
        std::string hint;
        if (!key.empty())
            hint = " key=" + key;
        log(std::string("TdelayedEvent trigger event") + (sender ? " " + sender->ClassName() : "") +
            hint);
        try {
            fevent(sender ? sender : this);
            log("TdelayedEvent event over");
        } catch (const plat::ui::EAbortRun&) {
            // The run is over (a test's watchdog): the deferred event still frees itself.
            setproc("");
            delete this;
            throw;
        } catch (...) {
            log("TdelayedEvent failed " + (sender ? sender->ClassName() : "no sender") + hint);
        }
    }
    setproc("");
    delete this;
}

} // namespace qv
