#pragma once

#include <cstdint>
#include <string>

namespace qv::r_wait2 {

// The wait window of the control library, reached from the layers below it. The window layer
// installs its handlers once the program has a main form; until then (and in tests that install
// nothing) every call does nothing, as the window does without a main form.
class Twaiter {
public:
    virtual ~Twaiter() = default;
    virtual void wait(const std::string& caption, const std::string& subCaption) = 0;
    virtual void wait(int32_t percent) = 0;
    virtual void wait(const std::string& caption, int32_t percent) = 0;
    virtual void waitHide() = 0;
    virtual void waitFree() = 0;

protected:
    Twaiter() = default;
    Twaiter(const Twaiter&) = default;
    Twaiter& operator=(const Twaiter&) = default;
};

// Installs the wait window (nullptr removes it); the caller keeps ownership.
void install(Twaiter* waiter);
[[nodiscard]] Twaiter* installed();

// A piece of work that may keep the main thread busy for long, such as opening a large layer or
// drawing the map: once it has run for a second the wait window shows its caption, with the
// sub-caption saying how to stop it when Esc stops it, until the outermost step ends. A step
// that starts inside another changes nothing. The work calls tick() as it goes (the renderer for
// each object it draws, the drawing reader for each object it reads), which reads the tick count
// and does nothing more until the second has passed.
class TlongStep {
public:
    explicit TlongStep(std::string caption, bool escStops = true);
    ~TlongStep();
    TlongStep(const TlongStep&) = delete;
    TlongStep& operator=(const TlongStep&) = delete;

    static void tick();
    // Whether the wait window has been shown for the outermost step now running.
    [[nodiscard]] static bool shown();
    static constexpr uint32_t showAfterMs = 1000;

private:
    bool outer_ = false;
};

void wait(const std::string& caption);
void wait(const std::string& caption, const std::string& subCaption);
void wait(int32_t percent);
void wait(const std::string& caption, int32_t percent);
void waitHide();
void waitFree();

} // namespace qv::r_wait2
