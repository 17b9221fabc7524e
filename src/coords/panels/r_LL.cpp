/*
 * Keeps one shared converter; freeLL2 destroys it, ending earlier references, and the next LL2
 * call makes another.
 */
#include "coords/panels/r_LL.h"

#include "coords/TlatLong2.h"

#include <memory>

namespace qv::r_LL {

namespace {
std::unique_ptr<TlatLong2>& shared() {
    static std::unique_ptr<TlatLong2> ll;
    return ll;
}
} // namespace

TlatLong2& LL2() {
    if (!shared())
        shared() = std::make_unique<TlatLong2>();
    return *shared();
}

void freeLL2() {
    shared().reset();
}

} // namespace qv::r_LL
