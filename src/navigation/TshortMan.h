#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tview;
class TmacroRec;
namespace plat {
class TStringList;
}

// The project shortcuts as far as the map page wires them: the project's list and the pending
// place or project of the last shortcut. Carrying shortcuts out, building and editing them and
// shortcut files belong to the navigation subsystem, which is not built yet.
class TshortMan : public TqvObject {
public:
    QV_CLASS_NAMES(TshortMan, "r_shortcuts")
    // The project's shortcut lines (not owned).
    plat::TStringList* shortCuts = nullptr;
    Tview* view = nullptr;
    int32_t pendingShort = 0;
    std::string pendingProject;
    double pendingx = 0;
    double pendingy = 0;
    double pendingscale = 0;
    plat::TNotifyEvent onShortcut;
    std::function<void(TmacroRec&)> onMacro;
    plat::TNotifyEvent onChange;
};

// The shortcut buttons over the map as a list: the shortcuts they show. Drawing the buttons
// belongs to the navigation subsystem, which is not built yet.
class TshortGroup : public TqvObject {
public:
    QV_CLASS_NAMES(TshortGroup, "r_shortcuts")
    explicit TshortGroup(plat::TObject* panel = nullptr) : viewPanel(panel) {}
    plat::TObject* viewPanel = nullptr;
    TshortMan* shortMan = nullptr;
    // The shortcut lines shown (not owned).
    plat::TStringList* list = nullptr;
    void setList(plat::TStringList* shortcuts) { list = shortcuts; }
    // Refreshes the buttons from the list: nothing to draw until the bar is built.
    void doUpdate() {}
};

} // namespace qv
