#pragma once

#include <cstdint>
#include <string>

namespace qv::plat {
class TStringList;
}

// Path splitting and raw-handle file access without the services object. The program log and the
// program's own bitmaps use these, since they work before or without `os`; the services object's
// file methods are built on the same routines.
namespace qv::r_fileBase {

// True when the name's entry can be read and is not a folder (links followed); false for an
// empty name.
[[nodiscard]] bool FileExists(const std::string& name);

// Path text: "\" and "/" both count as folder delimiters.
// Everything up to and including the last delimiter; a path without one is returned whole.
[[nodiscard]] std::string ExtractFilePath(const std::string& path);
// Everything after the last delimiter; a path without one is returned whole.
[[nodiscard]] std::string ExtractFileName(const std::string& path);

// Raw handles are file descriptors, -1 for none. Positions and sizes are 64-bit.
// Opens an existing file (not a folder) for reading.
bool fileOpen(int32_t& handle, const std::string& name);
// Opens for reading and writing at position 0: a read-only file is made writable for its owner
// first, a missing file is created.
bool Fileamend(int32_t& handle, const std::string& name);
// Creates the file, or truncates an existing one, open for reading and writing.
bool fileCreate(int32_t& handle, const std::string& name);
bool FileClose(int32_t handle);
// Reads up to `count` bytes at the position; the number read (0 when nothing could be read).
[[nodiscard]] int64_t FileRead(int32_t handle, void* buffer, int64_t count);
// Writes all `count` bytes at the position; false when not all could be written.
bool FileWrite(int32_t handle, const void* buffer, int64_t count);
// The size of the open file, -1 for a bad handle; the position does not move.
[[nodiscard]] int64_t filesize(int32_t handle);
// Moves to the absolute position; false when the position is negative or the handle is bad.
bool FileSeek(int32_t handle, int64_t position);

// The creation time as a date-time value in local time, whole seconds: the birth time where the
// file system keeps one, else the last-write time; 0 when the file does not exist.
[[nodiscard]] double FileDateTime(const std::string& name);

// The special folders the program asks for, numbered by the shell codes the program stores.
// On Linux the program's data folders already hold its own subfolder ("quorvane/"), so callers
// do not append the product name to LocalAppData or CommonAppData.
enum class TspecialFolder : int32_t {
    Personal = 5,       // the user's documents folder
    LocalAppData = 28,  // the program's per-user data
    CommonAppData = 35, // the program's data shared by its instances
};
// The folder with a trailing "/"; empty for a code the program has no folder for.
[[nodiscard]] std::string LocationOf(TspecialFolder folder);

// The files (not folders, not hidden) of `folder` whose names match "*." + `ext`, letter case
// ignored, as full paths in the order the file system returns them; an empty `ext` finds names
// without an extension. The list is cleared first; true when it ends up non-empty.
bool FileList(const std::string& folder, const std::string& ext, plat::TStringList& list);

} // namespace qv::r_fileBase
