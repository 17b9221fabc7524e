#pragma once

// Routines shared by r_fileBase and the services object's file methods (Tos_files.cpp), so that
// both run the same code. Not for use outside the foundation.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::plat {
class TStringList;
}

namespace qv::r_fileBase::detail {

// "/" appended when the text is not empty and does not end with one.
[[nodiscard]] std::string withSlash(std::string folder);
// One trailing "/" dropped, except that the root "/" stays itself.
[[nodiscard]] std::string dropTrailingSlash(std::string folder);
// Hidden entries are those whose name begins with "." (this covers "." and ".." too).
[[nodiscard]] bool isHiddenName(const std::string& name);

// True when the entry exists (links followed) and its owner may not write it.
[[nodiscard]] bool isReadOnly(const std::string& name);
// Gives the owner write permission; false when the entry is missing or cannot be changed.
bool clearReadOnly(const std::string& name);

[[nodiscard]] int64_t filePosition(int32_t handle);

// Date-time values (days since 30 December 1899) in local time, whole seconds.
[[nodiscard]] double unixToDateTime(int64_t seconds);
// The instant of a local date-time value, rounded to whole seconds; false for a value that is not
// a usable date.
[[nodiscard]] bool dateTimeToUnix(double value, int64_t& seconds);
// Last-write time of a file (not a folder) as a date-time value; 0 when there is no such file.
[[nodiscard]] double fileLastModified(const std::string& name);

// The listing behind every file list: the files (folders and hidden entries skipped) of `folder`
// matching prefix + "." + each piece in turn, letter case ignored, with the shell's mask rules: a
// piece "*" also matches names without an extension, an empty piece matches only those. Entries
// come in the order the file system returns them; an entry found by two pieces is added twice.
// Adds full paths, or the names alone when `shortNames` is set. The list is cleared first; true
// when it ends up non-empty. An empty folder name lists nothing.
bool listFiles(const std::string& folder, const std::string& prefix,
               const std::vector<std::string>& pieces, bool shortNames, plat::TStringList& list);
// The subfolders (links followed) of `folder` whose names do not begin with ".", as folder + name
// without a trailing "/" or the names alone. The list is cleared first; true when non-empty.
bool listSubDirs(const std::string& folder, bool shortNames, plat::TStringList& list);

// Folders already entered by a walk, by device and inode (links followed): a walk that follows
// links must not enter a folder twice, or a link to an ancestor would make it endless.
using TvisitedFolders = std::set<std::pair<uint64_t, uint64_t>>;
// Adds the folder to `seen`; false when it was there already or is not a folder.
bool markVisited(const std::string& folder, TvisitedFolders& seen);

} // namespace qv::r_fileBase::detail
