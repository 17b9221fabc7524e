#pragma once

#include <cstdint>

namespace qv::plat {

// Millisecond tick count, 32-bit and wrapping, as the program's timers and delays read it.
// The real clock follows the monotonic system clock; the virtual clock moves only when told,
// so that tests of timers and time-outs are exact and fast.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual uint32_t tickCount() const = 0;
    // Waits (real) or advances (virtual) the given milliseconds.
    virtual void sleep(uint32_t ms) = 0;
};

class RealClock final : public Clock {
public:
    [[nodiscard]] uint32_t tickCount() const override;
    void sleep(uint32_t ms) override;
};

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(uint32_t start = 0) : now_(start) {}
    [[nodiscard]] uint32_t tickCount() const override { return now_; }
    void sleep(uint32_t ms) override { advance(ms); }
    void advance(uint32_t ms) { now_ += ms; } // wraps modulo 2^32
    void set(uint32_t t) { now_ = t; }

private:
    uint32_t now_;
};

// The clock in force for the process (the real clock unless a test installs another).
Clock& clock();
void setClock(Clock* c); // nullptr restores the real clock
[[nodiscard]] inline uint32_t tickCount() {
    return clock().tickCount();
}
// Milliseconds from `start` to now, correct across the wrap of the 32-bit counter.
[[nodiscard]] inline uint32_t ticksSince(uint32_t start) {
    return tickCount() - start;
}

} // namespace qv::plat
