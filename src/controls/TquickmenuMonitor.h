#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <vector>

namespace qv {

// Knows every open quick menu so that all of them can be closed at once (the map view does so on
// every pointer move over the map). Menus register themselves when they are made and unregister
// themselves when they are freed; the monitor frees them only in clear.
//
// It is also the services object's mouse-activity listener, which it keeps so that no other
// part takes the listener over, and does nothing with it.
class TquickmenuMonitor : public TqvObject {
public:
    QV_CLASS_NAMES(TquickmenuMonitor, "r_sidePanel")

    // Installs the monitor as the services object's mouse-activity listener.
    TquickmenuMonitor();
    TquickmenuMonitor(const TquickmenuMonitor&) = delete;
    TquickmenuMonitor& operator=(const TquickmenuMonitor&) = delete;
    // Runs clear and gives the listener back.
    ~TquickmenuMonitor() override;

    // The open menus in the order they registered; a menu may appear more than once.
    std::vector<plat::TObject*> a;

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(a.size()); }
    void add(plat::TObject* menu);
    // Removes every occurrence of the menu.
    void remove(const plat::TObject* menu);
    // Frees every registered menu, the last registered first, and empties the registry. A menu
    // that unregisters itself (or its sub-menus) while it is freed changes nothing here, and a
    // menu registered twice is freed once.
    void clear();
    void doMouseActivity(plat::TObject* sender);
};

// The one monitor: made by the first quick menu, freed by r_sidePanel::finalization.
extern TquickmenuMonitor* QuickMenuMonitor;

namespace r_sidePanel {
// The monitor, made on first use.
TquickmenuMonitor& quickMenuMonitor();
// Frees the monitor (program end).
void finalization();
} // namespace r_sidePanel

} // namespace qv
