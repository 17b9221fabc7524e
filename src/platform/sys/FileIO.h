#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::plat {

// Whole-file reading and writing. Every file the program writes over is written to a temporary
// file in the same folder and renamed over the target only when complete: on failure the old file
// stays as it was and the caller is told.

[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path);

// Writes `data` to `path` atomically. On failure returns false and, when `error` is given,
// a text that says what failed.
[[nodiscard]] bool writeFileAtomic(const std::string& path, std::string_view data,
                                   std::string* error = nullptr);

// Creates a new file that must not exist yet (O_EXCL, mode 0600). Returns the descriptor, or -1.
[[nodiscard]] int createExclusive(const std::string& path);

} // namespace qv::plat
