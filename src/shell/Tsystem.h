#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>

namespace qv {

class TmicroStyle;
class Tslope;
class Tview;

// The program-wide resources that belong to no project, made once per run by the main window
// before the project and freed near the end of its close: the shared macro record, the colour
// library, the system style set ("styles.ini" of the configuration folder), the system
// gazetteers, the token manager, the terrain settings, the custom symbols, the help texts and the
// function keys. It also takes the start-up project from the command line (`paramstring`).
// Needs the services object with its configuration folder set.
class Tsystem : public TqvObject {
public:
    QV_CLASS_NAMES(Tsystem, "VantorMain")

    Tsystem();
    // Saves what the user may have changed: [fkeys] and [terraform] of the settings file at every
    // close, "gazetteers.gaz" and "styles.ini" only when they changed.
    ~Tsystem() override;
    Tsystem(const Tsystem&) = delete;
    Tsystem& operator=(const Tsystem&) = delete;

    // The system style set (also `sysMs`).
    std::unique_ptr<TmicroStyle> ms;
    int32_t page = 1;
    int32_t projection = 0;
    // The Map page's view (not owned).
    Tview* view = nullptr;
    // The terrain renderer with the user's settings (the global r_slope::slope, not owned),
    // section [terraform] of the settings file.
    Tslope* slope = nullptr;
    // Whether the UK services are on: the system's locale is the United Kingdom's, or [settings]
    // "is uk" is "yes".
    bool ukServices = false;

    // The resources that outlive the system object (the macro record, the token manager, the
    // function keys and the terrain renderer), freed at the program's end.
    static void finalization();
};

// The one system object; null outside the main window's life.
extern Tsystem* sys;

} // namespace qv
