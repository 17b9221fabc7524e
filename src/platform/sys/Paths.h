#pragma once

#include <string>
#include <string_view>

namespace qv::plat {

// Paths inside the program use "/". Stored paths may come from Windows: they are read with either
// separator, looked up again ignoring letter case when they do not exist, and an absolute Windows
// path is tried by its file name in the folder of the file that stored it.

[[nodiscard]] std::string toSlashes(std::string_view path);
[[nodiscard]] bool isWindowsAbsolute(std::string_view path); // "C:\..", "C:/..", "\\server.."
[[nodiscard]] bool pathExists(const std::string& path);      // file or folder, links followed
[[nodiscard]] bool isDirectory(const std::string& path);
[[nodiscard]] bool isRegularFile(const std::string& path);
// The folder with one "/" at its end; empty stays empty.
[[nodiscard]] std::string withTrailingSlash(std::string folder);
// The folder without "/" at its end ("/" itself stays).
[[nodiscard]] std::string withoutTrailingSlash(std::string folder);

// The existing path that matches `path` when each component is compared ignoring the letter case
// of A-Z; the path itself when it exists; empty when nothing matches. Components are looked up one
// by one from the root (or from the current folder for a relative path).
[[nodiscard]] std::string resolveIgnoringCase(const std::string& path);

// Resolves a path read from a stored file: separators, case, and an absolute Windows path by its
// file name inside `storingFolder`. Returns the path with "/" as it stands when nothing exists.
[[nodiscard]] std::string resolveStoredPath(std::string_view stored,
                                            const std::string& storingFolder);

} // namespace qv::plat
