#include "ukdata/r_basemap2.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv::r_basemap2 {

namespace {
// The national datasets and the built-in web basemaps, by the codes that project files store.
constexpr std::array<std::pair<int32_t, const char*>, 15> kLibraries{{
    {10, "Open Map"},
    {11, "VectorMap Local"},
    {12, "MasterMap"},
    {13, "Terrain 50"},
    {16, "Raster Zoomstack"},
    {17, "Zoomstack"},
    {20, "Land Registry"},
    {21, "Forestry"},
    {22, "Forest roads"},
    {23, "OSNI"},
    {24, "OSNI large scale"},
    {30, "World imagery"},
    {31, "OpenStreetMap"},
    {32, "OpenTopoMap"},
    {33, "XYZ tiles"},
}};
// The settings key under "libraries" and the default folder of each dataset kept on disk; an
// empty folder marks a dataset of one file.
struct Tstore {
    int32_t code;
    const char* key;
    const char* folder;
};
constexpr std::array<Tstore, 12> kStores{{
    {10, "open map", "OpenMap Local/"},
    {11, "vector map local", "VectorMap Local/"},
    {12, "mastermap", "MasterMap/"},
    {13, "terrain50", "terrain50/"},
    {14, "open map extras", "OpenMap extras/"},
    {15, "water bodies", "water bodies/"},
    {17, "zoomstack", ""},
    {20, "land registry", "Land Registry/"},
    {21, "forestry", ""},
    {22, "forest roads", ""},
    {23, "northern ireland", "Northern Ireland/"},
    {24, "northern ireland terrain50", "Northern Ireland terrain 50/"},
}};

const Tstore* storeOf(int32_t code) {
    for (const Tstore& s : kStores)
        if (s.code == code)
            return &s;
    return nullptr;
}

// A folder holding at least one plain file whose name does not start with a dot.
bool holdsFiles(const std::string& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (const std::filesystem::directory_entry& e : it) {
        const std::string name = e.path().filename().string();
        if (!name.empty() && name[0] != '.' && e.is_regular_file(ec))
            return true;
    }
    return false;
}

} // namespace

std::string UKdataDir(int32_t code) {
    const Tstore* s = storeOf(code);
    if (!s || s->folder[0] == '\0')
        return {};
    std::string dir = r_base::settings().readString("libraries", s->key, "");
    if (dir.empty())
        return (os ? os->documents : std::string()) + "Quorvane/UK tiles/" + s->folder;
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

bool UKdataPresent(int32_t code) {
    const Tstore* s = storeOf(code);
    if (!s)
        return false;
    if (s->folder[0] == '\0') {
        const std::string file = r_base::settings().readString("libraries", s->key, "");
        std::error_code ec;
        return !file.empty() && std::filesystem::is_regular_file(file, ec);
    }
    return holdsFiles(UKdataDir(code));
}

bool withImagery() {
    std::error_code ec;
    return os && std::filesystem::is_regular_file(os->fbasedir + "worldimagery.txt", ec);
}

bool ukEnabled() {
    return (os && os->isUK()) || r_base::settings().readString("settings", "is uk", "no") == "yes";
}

void defaultCentre(int32_t /*code*/, double& x, double& y) {
    x = 400000;
    y = 500000;
}

std::string libraryName(int32_t code) {
    for (const auto& [c, name] : kLibraries)
        if (c == code)
            return name;
    return {};
}

int32_t libraryCode(const std::string& name) {
    const std::string lower = plat::asciiLower(name);
    for (const auto& [c, n] : kLibraries)
        if (plat::asciiLower(n) == lower)
            return c;
    return 0;
}

} // namespace qv::r_basemap2
