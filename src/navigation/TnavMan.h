#pragma once

#include "foundation/TqvObject.h"
#include "objects/TgobArray.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TshortMan;

// The navigation manager as far as the map view's redraw uses it: where the view was last drawn,
// the gazetteer place being gone to, and the objects a search found. The go-to commands, the
// search dialogs and the gazetteers that fill these belong to the navigation subsystem, which is
// not built yet.
class TnavMan : public TqvObject {
public:
    QV_CLASS_NAMES(TnavMan, "r_navigate")

    // The view's centre and scale at the last full redraw.
    double currentx = 0;
    double currenty = 0;
    double currentscale = 0;
    // The gazetteer place being gone to, with its centre and scale; the name is dropped once the
    // view has left that centre.
    std::string pendingGazLoc;
    double pendingx = 0;
    double pendingy = 0;
    double pendingscale = 0;
    // Objects found by a search, highlighted once on the map and then cleared.
    TgobArray results;
    // The go-to request the map page carries out (onNavigate, sender the manager): a project
    // ("default" for the project's start view, "previous" for the project before, empty for a
    // place), whether `results` came with it, whether it adds markers, and whether the found
    // objects are selected on layer `layerIndex` (-1 the live layer).
    std::string pendingProject;
    bool pendingObjects = false;
    bool asMarkers = false;
    bool selOnGoTo = false;
    int32_t layerIndex = -1;
    plat::TNotifyEvent onNavigate;

    // The screen point where the last menu opened (the scale strip, a layer row, the object
    // editor store it); dialogs and pick lists started from a menu open there.
    int32_t screenx = 0;
    int32_t screeny = 0;

    // The command of the last doCommand, and the shortcut manager (not owned).
    int32_t lastCommand = 0;
    TshortMan* shortMan = nullptr;
    // Runs a go-to command by its code, with the key of the menu item (a stored location
    // "x,y,scale"). The go-to dialogs and moves belong to the navigation subsystem, which is
    // not built yet: the command is recorded and logged as not built.
    void doCommand(int32_t code, const std::string& itemKey);

    // Answers the token manager's request for the place the view shows: the pending gazetteer
    // place.
    void doNamedLocation(plat::TObject* sender);
};

// The one navigation manager; nullptr while there is none.
extern TnavMan* navman;

} // namespace qv
