/*
 * Supplies the process-wide clock through a replaceable pointer that falls back to a steady real
 * clock.
 */
#include "platform/sys/Clock.h"

#include <chrono>
#include <thread>

namespace qv::plat {

uint32_t RealClock::tickCount() const {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, so a count of 4294967301 ms reads as 5.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

void RealClock::sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
RealClock& realClock() {
    static RealClock c;
    return c;
}
Clock* current = nullptr;
} // namespace

Clock& clock() {
    return current ? *current : realClock();
}
void setClock(Clock* c) {
    current = c;
}

} // namespace qv::plat
