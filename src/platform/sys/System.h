#pragma once

#include <string>

namespace qv::plat {

// Full path of the running executable.
[[nodiscard]] std::string executablePath();
// Login name of the process's user ("user" when none can be found).
[[nodiscard]] std::string userName();
// The user locale's decimal and thousands separators, read once without changing the process
// locale (numbers in files never depend on it). Each may be several bytes of UTF-8.
[[nodiscard]] const std::string& localeDecimalSeparator();
[[nodiscard]] const std::string& localeThousandSeparator();

} // namespace qv::plat
