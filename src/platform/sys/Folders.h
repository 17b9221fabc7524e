#pragma once

#include <string>

namespace qv::plat {

// The program's folders on Linux. Every folder ends with "/".
//
// When QUORVANE_HOME is set, it stands in for the home folder and the XDG variables are ignored,
// so that tests and CI never touch the user's files:
//   config      $XDG_CONFIG_HOME/quorvane/           (QUORVANE_HOME/.config/quorvane/)
//   documents   the XDG documents folder             (QUORVANE_HOME/Documents/)
//   myMaps      documents + "Quorvane/My Maps/"
//   localData   $XDG_DATA_HOME/quorvane/             (QUORVANE_HOME/.local/share/quorvane/)
//   commonData  localData + "common data/"
//   logDir      $XDG_STATE_HOME/quorvane/log/        (QUORVANE_HOME/.local/state/quorvane/log/)
//   tempRoot    $XDG_RUNTIME_DIR/quorvane/ or /tmp/quorvane-<uid>/ (QUORVANE_HOME/tmp/)
//   programDir  the folder of the running executable
struct Folders {
    std::string home;
    std::string config;
    std::string documents;
    std::string myMaps;
    std::string localData;
    std::string commonData;
    std::string logDir;
    std::string tempRoot;
    std::string programDir;
    std::string programFile;
};

// Computed from the environment on first use.
const Folders& folders();
// Computes the folders again (tests that change QUORVANE_HOME call it).
void resetFolders();

// Makes `dir` (and its parents) as a folder private to this user: created 0700, must be a real
// folder (not a link) owned by this user; group and other permissions are removed. Throws
// std::runtime_error when the folder is owned by someone else or cannot be made.
void ensurePrivateDir(const std::string& dir);

// The temporary root above, made private on first use.
const std::string& privateTempRoot();

} // namespace qv::plat
