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

void wait(const std::string& caption);
void wait(const std::string& caption, const std::string& subCaption);
void wait(int32_t percent);
void wait(const std::string& caption, int32_t percent);
void waitHide();
void waitFree();

} // namespace qv::r_wait2
