#pragma once

#include <memory>
#include <string>

namespace qv {

class TQVini;

// The help texts of the side bar: "help.ini" of the program's resource folder, read-only. A
// value is a title and a text separated by ";".
namespace r_help {
// The help settings, read on first use (empty when the file is missing).
[[nodiscard]] TQVini& helpIni();
// The value named by a help-file section and a key joined by "|"; empty for an empty key, a key
// without a part after "|", or a missing value.
[[nodiscard]] std::string lookup(const std::string& helpKey);
// Forgets the settings (program end; the next use reads the file again).
void finalization();
} // namespace r_help

} // namespace qv
