#include "controls/TrecentLink.h"

namespace qv::r_recentLink {

namespace {
Thooks hooks_;
} // namespace

void install(const Thooks& hooks) {
    hooks_ = hooks;
}

TrecentLink* existing() {
    return hooks_.existing ? hooks_.existing() : nullptr;
}

TrecentLink* obtain() {
    if (hooks_.obtain)
        return hooks_.obtain();
    return existing();
}

} // namespace qv::r_recentLink
