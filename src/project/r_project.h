#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TlayerFile;
class TQVini;

// The version and section names of a project file, as both the project and a page map core read
// them.
struct TprojectSections {
    int32_t version = 5;
    std::string project = "Project";
    std::string map = "Map";
    std::string layerPrefix = "Map-layer ";
    std::string live = "live";
};

namespace r_project {
// The configuration folder's "instance <n>/" of the running window ("instance 1" until the
// instance number is known); made when missing.
[[nodiscard]] std::string instanceFolder();
// The configuration folder, ending in "/".
[[nodiscard]] std::string configFolder();
// Renames without replacing an existing target; false when the target exists or the rename
// failed.
bool moveFileNoReplace(const std::string& from, const std::string& to);
// The version and section names of an open project file.
[[nodiscard]] TprojectSections sectionsOf(const TQVini& ini);
// The companions of a project file: x.geo gives x.livelayer, x.styles and x.stl.
[[nodiscard]] std::string liveFileOf(const std::string& geo);
[[nodiscard]] std::string stylesFileOf(const std::string& geo);
[[nodiscard]] std::string oldStylesFileOf(const std::string& geo);
// The name as an absolute path (empty stays empty).
[[nodiscard]] std::string absolutePath(const std::string& name);
// Whether a regular file of that name is there.
[[nodiscard]] bool isFile(const std::string& name);
// Whether a project may be written over the file: there is none, it is empty, or it is a
// settings-style text (its first byte "["), as project files of every version are.
[[nodiscard]] bool isProjectFile(const std::string& name);
// A new project number, 1000 to 9998.
[[nodiscard]] int32_t newPin();
// Reads a live-objects file into the live layer's file; false (logged) when it cannot be read,
// the objects then as they were.
bool readLiveObjects(TlayerFile& file, const std::string& liveObjects);
// Why a live-objects file (a drawing file under its own extension) cannot be read whole, in words
// for the user; empty when it can.
[[nodiscard]] std::string unreadableReason(const std::string& liveObjects);
// Moves a file aside under the first free name of its own followed by ".unread" (then
// ".unread2", ...), never over another file; the new name, or empty when it could not be moved.
[[nodiscard]] std::string setAside(const std::string& name);
// The layer sections to read: "layers" of the map section, but never more than the file has
// sections (a hand-edited count must not loop or allocate).
[[nodiscard]] int32_t layerCount(const TQVini& ini, const std::string& mapSection);
} // namespace r_project

} // namespace qv
