/*
 * Passes wait window calls on to the installed handler and times long steps. The outermost
 * TlongStep fills one shared record, tick shows the window from it once the delay is over, and the
 * destructor hides it again. The record and the handler pointer have no locking.
 */
#include "objects/r_wait2.h"

#include "foundation/r_base.h"
#include "platform/sys/Clock.h"

#include <utility>

namespace qv::r_wait2 {

namespace {
Twaiter* current = nullptr;

// The outermost long step now running.
struct {
    bool running = false;
    bool shown = false;
    uint32_t start = 0;
    std::string caption;
    bool escStops = true;
} step;
} // namespace

TlongStep::TlongStep(std::string caption, bool escStops) {
    // A nested step returns with outer_ still false, so its destructor leaves the outer step's
    // record alone.
    if (step.running)
        return;
    outer_ = true;
    step.running = true;
    step.shown = false;
    step.start = plat::tickCount();
    step.caption = std::move(caption);
    step.escStops = escStops;
}

TlongStep::~TlongStep() {
    if (!outer_)
        return;
    // Remembered before the reset, so a window that tick never opened is not hidden.
    const bool wasShown = step.shown;
    step.running = false;
    step.shown = false;
    if (wasShown)
        waitHide();
}

void TlongStep::tick() {
    if (!step.running || step.shown || plat::ticksSince(step.start) < showAfterMs)
        return;
    // Set before the call, so a tick that arrives while the window opens returns at once.
    step.shown = true;
    wait(step.caption, step.escStops ? word("general", "Press Esc to stop") : std::string());
}

bool TlongStep::shown() {
    return step.running && step.shown;
}

void install(Twaiter* waiter) {
    current = waiter;
}

Twaiter* installed() {
    return current;
}

void wait(const std::string& caption) {
    wait(caption, std::string());
}

void wait(const std::string& caption, const std::string& subCaption) {
    if (current)
        current->wait(caption, subCaption);
}

void wait(int32_t percent) {
    if (current)
        current->wait(percent);
}

void wait(const std::string& caption, int32_t percent) {
    if (current)
        current->wait(caption, percent);
}

void waitHide() {
    if (current)
        current->waitHide();
}

void waitFree() {
    if (current)
        current->waitFree();
}

} // namespace qv::r_wait2
