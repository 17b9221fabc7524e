#pragma once

#include "platform/ui/FileDialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::plat::ui {

// A client of the desktop's file-chooser portal on the session bus: the desktop draws the open
// and save dialogs and the folder browser, and answers with the chosen files.

// What the dialog asks the portal.
struct FilePortalRequest {
    TFileDialogKind kind = TFileDialogKind::fdOpen;
    std::string title;
    std::vector<TFileFilter> filters;
    // 1-based; 0 or out of range: none proposed.
    int32_t filterIndex = 1;
    bool multiple = false;
    // Save: the name proposed (no folder).
    std::string currentName;
    // The folder shown first (empty: the portal's choice).
    std::string currentFolder;
    // The parent window as the portal names it ("x11:<hex id>"); empty for none.
    std::string parent;
};

enum class FilePortalOutcome {
    // The user chose; `files` holds the choice.
    chosen,
    // The user cancelled (or the dialog ended without a choice).
    cancelled,
    // No portal, or it failed before showing a dialog: the caller uses a dialog of its own.
    unavailable,
};

struct FilePortalAnswer {
    FilePortalOutcome outcome = FilePortalOutcome::unavailable;
    std::vector<std::string> files;
    // 1-based type the user left selected; 0 when the portal did not say.
    int32_t filterIndex = 0;
};

// Whether the session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus) has the portal.
[[nodiscard]] bool filePortalPresent();

// Asks the portal and waits for its answer, calling `pump` (which runs the program's loop for a
// moment) until the answer arrives. When `pump` answers false the dialog is closed and counts
// as cancelled.
[[nodiscard]] FilePortalAnswer askFilePortal(const FilePortalRequest& request,
                                             const std::function<bool()>& pump);

// A file:// URI as a local path ("" for any other URI); %XX escapes decoded.
[[nodiscard]] std::string pathFromFileUri(const std::string& uri);

} // namespace qv::plat::ui
