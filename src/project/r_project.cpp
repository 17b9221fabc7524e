#include "project/r_project.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"
#include "project/TlayerFile.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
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
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link refuses an existing target as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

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
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return geo + ".livelayer";
    return geo.substr(0, dot + 1) + "livelayer";
}

std::string stylesFileOf(const std::string& geo) {
    return geo.substr(0, geo.size() >= 3 ? geo.size() - 3 : 0) + "styles";
}

std::string oldStylesFileOf(const std::string& geo) {
    return geo.substr(0, geo.size() >= 3 ? geo.size() - 3 : 0) + "stl";
}

bool isFile(const std::string& name) {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(name, ec);
}

int32_t newPin() {
    static std::mt19937 gen{std::random_device{}()};
    return 1000 + static_cast<int32_t>(gen() % 8999U);
}

bool readLiveObjects(TlayerFile& file, const std::string& liveObjects) {
    // The live-objects file is a drawing under its own extension; the drawing reader goes by
    // extension, so it reads a copy named as a drawing.
    if (!os)
        return false;
    const std::string copy = os->tempfilename("dra");
    bool ok = !copy.empty() && os->copyfile(liveObjects, copy) && file.replace(copy);
    if (!ok)
        r_base::log("live objects not read: " + liveObjects + " " + file.lasterror);
    std::error_code ec;
    fs::remove(copy, ec);
    return ok;
}

int32_t layerCount(const TQVini& ini, const std::string& mapSection) {
    const int32_t n = ini.readInteger(mapSection, "layers", 0);
    return std::clamp(n, 0, ini.sectionCount());
}

} // namespace r_project

} // namespace qv
