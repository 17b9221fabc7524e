#include "objects/r_wait2.h"

namespace qv::r_wait2 {

namespace {
Twaiter* current = nullptr;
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
