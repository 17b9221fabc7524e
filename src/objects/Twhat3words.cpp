/*
 * Keeps one process-wide factory in a function-local static, which install replaces and create
 * calls for a new service.
 */
#include "objects/Twhat3words.h"

namespace qv {

namespace {
Twhat3words::Tfactory& installed() {
    static Twhat3words::Tfactory factory;
    return factory;
}
} // namespace

void Twhat3words::install(Tfactory factory) {
    installed() = std::move(factory);
}

std::unique_ptr<Twhat3words> Twhat3words::create() {
    return installed() ? installed()() : nullptr;
}

} // namespace qv
