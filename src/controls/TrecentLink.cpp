/*
 * Forwards requests for the recent-files object to the installed function pointers and gives the
 * EPSG calls do-nothing defaults.
 */
#include "controls/TrecentLink.h"

namespace qv {

const std::vector<std::string>& TrecentLink::recentEPSG(int32_t /*count*/) {
    // Static because the caller gets a reference that must outlive the call.
    static const std::vector<std::string> none;
    return none;
}

void TrecentLink::addEPSG(int32_t /*code*/) {}

} // namespace qv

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
