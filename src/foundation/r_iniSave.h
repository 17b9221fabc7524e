#pragma once

#include <string>

namespace qv::r_iniSave {

// Why the last settings-file save failed (TQVini::saveAs, TQVini::save): the system's reason,
// such as "Permission denied", for a caller that tells the user. Empty after a save that
// succeeded. Saves run on the main thread; the text is the process's last.
[[nodiscard]] std::string lastError();

} // namespace qv::r_iniSave
