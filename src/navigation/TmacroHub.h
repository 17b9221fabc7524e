#pragma once

#include "foundation/TqvObject.h"
#include "navigation/Tmacro.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TbackUpLive;
class Tview;

// The macro hub: carries out command records against the open project. Built so far: "redraw"
// (11), "load live layer" (50), "clear live layer" (52), "load project" (62) and "save project"
// (63). The other view, layer, live-layer and object commands belong to the macro subsystem,
// which is not built yet: the hub logs each of them as not built and only records it in
// `received`.
class TmacroHub : public TqvObject {
public:
    QV_CLASS_NAMES(TmacroHub, "r_macro")
    // Every record the hub was given, carried out or not.
    struct Treceived {
        int32_t command = 0;
        std::string filename;
        bool append = false;
    };
    std::vector<Treceived> received;
    // Commands received since the last redraw.
    int32_t redrawcnt = 0;
    int32_t lastCommand = -1;
    // The layer a layer command acted on (none yet: no layer command is built).
    Tlayer* lastLay = nullptr;
    // The project's view; set by the main window.
    Tview* view = nullptr;
    // The live layer's undo store, which takes the snapshot "load file" after a load; set by the
    // map page while its drawing manager lives (none: no snapshot).
    TbackUpLive* liveBackUp = nullptr;
    // Raised after each command that was carried out.
    plat::TNotifyEvent onPostMacro;

    // Carries out one command; the record is cleared after a command that was carried out.
    // False when the command was not carried out (not built, or it ended early).
    bool doMacro(TmacroRec& mr);
    // Redraws the project when commands left a redraw pending; answers whether it did.
    bool RedrawIfNeeded();
};

} // namespace qv
