#pragma once

#include <functional>
#include <string>

namespace qv::r_backUp {

// The configuration folder (the services object's, unless that is the program folder, else the
// user's), ending in "/".
[[nodiscard]] std::string configFolder();

// The folder of this main window's own files: the configuration folder's "instance <n>/", n
// being the instance number, 1 until it is known; made when missing.
// Each main window keeps its undo store there, so two windows never touch each other's history.
[[nodiscard]] std::string instanceFolder();

// The local date-time the stores stamp their rows with (the date manager's local time); tests
// replace it to set dates.
extern std::function<double()> nowHook;
[[nodiscard]] double now();

} // namespace qv::r_backUp
