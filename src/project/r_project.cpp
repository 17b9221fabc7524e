/*
 * File-level work around a project: naming its companion files, telling its version, moving files
 * without overwriting and explaining why live objects cannot be read. Failures come back as false,
 * an empty string or a reason in words instead of exceptions thrown by the file system calls.
 * setAside depends on the errno that moveFileNoReplace leaves behind, so nothing that could change
 * errno may come between them.
 */
#include "project/r_project.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TdraRecords.h"
#include "objects/TreadDra2.h"
#include "platform/sys/Folders.h"
#include "project/TlayerFile.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace r_project {

std::string configFolder() {
    return r_backUp::configFolder();
}

std::string instanceFolder() {
    return r_backUp::instanceFolder();
}

bool moveFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors lead to the hard link below. Others, such as EEXIST for a taken
    // target, are final, and errno stays set for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link refuses an existing target as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// The version 4 section is tested first and wins; a "type" key under "Project" then means version
// 3, which differs from the defaults only in its live section. Anything else keeps the version 5
// defaults.
TprojectSections sectionsOf(const TQVini& ini) {
    TprojectSections s;
    if (ini.sectionExists("version 4 project")) {
        s.version = 4;
        s.project = "version 4 project";
        s.map = "map 1";
        s.layerPrefix = "layer ";
    } else if (ini.valueExists("Project", "type")) {
        s.version = 3;
        s.live = "live layer";
    }
    return s;
}

std::string liveFileOf(const std::string& geo) {
    const std::size_t dot = geo.rfind('.');
    const std::size_t slash = geo.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/map" gives "/a.b/map.livelayer", not
    // "/a.livelayer".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return geo + ".livelayer";
    return geo.substr(0, dot + 1) + "livelayer";
}

std::string stylesFileOf(const std::string& geo) {
    // Cuts three characters whatever they are, so the name must end in a three-letter extension:
    // "x.geo" leaves "x." and gives "x.styles".
    return geo.substr(0, geo.size() >= 3 ? geo.size() - 3 : 0) + "styles";
}

std::string oldStylesFileOf(const std::string& geo) {
    return geo.substr(0, geo.size() >= 3 ? geo.size() - 3 : 0) + "stl";
}

bool isFile(const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(name, ec);
}

std::string absolutePath(const std::string& name) {
    if (name.empty())
        return name;
    std::error_code ec;
    const fs::path whole = fs::absolute(name, ec);
    return ec ? name : whole.lexically_normal().string();
}

bool isProjectFile(const std::string& name) {
    std::error_code ec;
    // A missing file may be written, but a failed lookup leaves ec set and counts as a refusal.
    if (!fs::exists(name, ec))
        return !ec;
    if (!fs::is_regular_file(name, ec))
        return false;
    std::ifstream in(name, std::ios::binary);
    char first = 0;
    if (!in)
        return false;
    // End of file on the first byte means an empty file, which is acceptable; another read error
    // is not.
    if (!in.get(first))
        return in.eof();
    return first == '[';
}

int32_t newPin() {
    static std::mt19937 gen{std::random_device{}()};
    // The remainder is 0 to 8998, which makes 9998 the highest number. The generator is seeded
    // once and kept between calls.
    return 1000 + static_cast<int32_t>(gen() % 8999U);
}

bool readLiveObjects(TlayerFile& file, const std::string& liveObjects) {
    // The live-objects file is a drawing under its own extension: it is read in place (a copy
    // named as a drawing would cost a second pass over a file of hundreds of megabytes).
    const bool ok = file.replace(liveObjects, true);
    if (!ok)
        r_base::log("live objects not read: " + liveObjects + " " + file.lasterror);
    return ok;
}

// The tests run from cheap to costly, and each relies on the ones before: size and access first,
// then the header bytes, and only then a full open by the drawing reader.
std::string unreadableReason(const std::string& liveObjects) {
    std::error_code ec;
    const auto size = fs::file_size(liveObjects, ec);
    if (ec)
        return "it cannot be opened (" + ec.message() + ")";
    if (::access(liveObjects.c_str(), R_OK) != 0)
        return std::string("it cannot be opened (") + std::strerror(errno) + ")";
    if (size < static_cast<std::uintmax_t>(dra::headerSize))
        return "it is too short to be a drawing file (" + std::to_string(size) + " bytes)";
    // A drawing begins with its file header record: its code, then its own length.
    uint8_t head[dra::headerSize];
    std::ifstream in(liveObjects, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(head), dra::headerSize) ||
        head[1] != dra::code::fileHeader || dra::getI32(head + 2) != dra::headerSize)
        return "it is not a drawing file";
    in.close();
    TreadDra2 reader;
    if (!reader.Open(liveObjects) || reader.damaged())
        return "it is damaged: its records end part-way through the file";
    return {};
}

std::string setAside(const std::string& name) {
    for (int k = 1; k < 1000; ++k) {
        const std::string to = name + ".unread" + (k == 1 ? std::string() : std::to_string(k));
        if (moveFileNoReplace(name, to))
            return to;
        // Only a taken name is worth another try; other errors would most likely meet the next
        // name too. At most 999 names are tried.
        if (errno != EEXIST)
            break;
    }
    return {};
}

int32_t layerCount(const TQVini& ini, const std::string& mapSection) {
    const int32_t n = ini.readInteger(mapSection, "layers", 0);
    // A count of 5000 in a file with 12 sections gives 12, and a negative count gives 0.
    return std::clamp(n, 0, ini.sectionCount());
}

} // namespace r_project

} // namespace qv
