#include "ukdata/r_basemap2.h"

#include "platform/base/Utf8.h"

#include <array>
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
} // namespace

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
