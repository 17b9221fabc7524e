#include "controls/TquickmenuMonitor.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <algorithm>

namespace qv {

TquickmenuMonitor* QuickMenuMonitor = nullptr;

TquickmenuMonitor::TquickmenuMonitor() {
    if (os)
        os->onMouseActivity = TNotifyEvent(this, &TquickmenuMonitor::doMouseActivity);
}

TquickmenuMonitor::~TquickmenuMonitor() {
    clear();
    if (os && os->onMouseActivity == TNotifyEvent(this, &TquickmenuMonitor::doMouseActivity))
        os->onMouseActivity.clear();
}

void TquickmenuMonitor::add(plat::TObject* menu) {
    if (menu)
        a.push_back(menu);
}

void TquickmenuMonitor::remove(const plat::TObject* menu) {
    setproc("remove");
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] == menu)
            a.erase(a.begin() + static_cast<std::ptrdiff_t>(i));
    setproc("");
}

void TquickmenuMonitor::clear() {
    // Each menu leaves the registry before it is freed, so its own unregistering finds nothing
    // and the loop never reads a freed entry.
    while (!a.empty()) {
        plat::TObject* menu = a.back();
        a.pop_back();
        a.erase(std::remove(a.begin(), a.end(), menu), a.end());
        delete menu;
    }
}

void TquickmenuMonitor::doMouseActivity(plat::TObject* /*sender*/) {}

namespace r_sidePanel {

TquickmenuMonitor& quickMenuMonitor() {
    if (!QuickMenuMonitor)
        QuickMenuMonitor = new TquickmenuMonitor();
    return *QuickMenuMonitor;
}

void finalization() {
    delete QuickMenuMonitor;
    QuickMenuMonitor = nullptr;
}

} // namespace r_sidePanel
} // namespace qv
