/*
 * Keeps the one converter factory of the process; each create calls it anew, and gives null while
 * none is installed.
 */
#include "objects/TlatLongConverter.h"

namespace qv {

namespace {
TlatLongConverter::Tfactory& installed() {
    static TlatLongConverter::Tfactory factory;
    return factory;
}
} // namespace

void TlatLongConverter::install(Tfactory factory) {
    installed() = std::move(factory);
}

std::unique_ptr<TlatLongConverter> TlatLongConverter::create() {
    return installed() ? installed()() : nullptr;
}

} // namespace qv
