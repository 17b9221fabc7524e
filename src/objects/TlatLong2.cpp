/*
 * Keeps one process-wide factory, built on first use; create returns null for as long as it is
 * empty.
 */
#include "objects/TlatLong2.h"

namespace qv {

namespace {
TlatLong2::Tfactory& installed() {
    static TlatLong2::Tfactory factory;
    return factory;
}
} // namespace

void TlatLong2::install(Tfactory factory) {
    installed() = std::move(factory);
}

std::unique_ptr<TlatLong2> TlatLong2::create() {
    return installed() ? installed()() : nullptr;
}

} // namespace qv
