/*
 * Reads the user's tile services from an ini file in the configuration folder, and creates that
 * file with default entries when it is missing. Listing the names triggers the creation; looking
 * up one service by name does not. The file is opened afresh on each call, so edits made in
 * between are seen.
 */
#include "web/r_wmts.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "web/TtileGrid.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qv::r_wmts {

std::string servicesFile() {
    if (!os || os->fconfig.empty())
        return {};
    return os->fconfig + "WMTS.ini";
}

std::vector<TdefaultService> defaultServices() {
    // The agency's road template is the one the tile services give the built-in key and the
    // zoom limit 16.
    return {{"Open Street Map", "http://tile.openstreetmap.org/{Z}/{X}/{Y}.png", 19},
            {"Open Street Map - no labels",
             "https://tiles.wmflabs.org/osm-no-labels/{Z}/{X}/{Y}.png", 19},
            {"Ordnance Survey", r_tiles::roadTemplate(), 16}};
}

bool writeDefaults(bool withLevels) {
    const std::string file = servicesFile();
    std::error_code ec;
    // An existing file is never overwritten. When its existence cannot be determined, `ec` is set
    // and nothing is written either.
    if (file.empty() || std::filesystem::exists(file, ec) || ec)
        return false;
    std::unique_ptr<TQVini> ini = TQVini::createEmpty();
    for (const TdefaultService& s : defaultServices()) {
        ini->writestring(s.name, "url", s.url);
        if (withLevels)
            ini->writeInteger(s.name, "level", s.level);
    }
    const bool saved = ini->saveAs(file);
    ini->changed = false;
    return saved;
}

void getWMTSlist(std::vector<std::string>& list) {
    list.clear();
    const std::string file = servicesFile();
    if (file.empty())
        return;
    (void)writeDefaults(false);
    // The result of the default write is ignored: false is also the normal answer when the file
    // already exists.
    const TQVini ini(file, true);
    for (const TQVini::Tsection& s : ini.sections())
        if (!s.name.empty())
            list.push_back(s.name);
}

bool getUrl(const std::string& name, int32_t& level, std::string& url) {
    // Both outputs are set before the first return, so a caller that gets false still has the
    // default level and an empty template.
    level = kDefaultLevel;
    url.clear();
    const std::string file = servicesFile();
    if (file.empty() || name.empty())
        return false;
    const TQVini ini(file, true);
    if (!ini.sectionExists(name))
        return false;
    url = ini.readString(name, "url", "");
    // A level that is no whole number, or one no tile server has, keeps the default.
    const std::string text = ini.readString(name, "level", "");
    // strtol stops at the first character that is no digit, so the whole text must have been used:
    // "17" gives 17, while "17x", "31" and "-1" keep 19. errno is cleared first because strtol
    // sets it only on overflow.
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end != text.c_str() && *end == '\0' && errno == 0 && v >= 0 && v <= 30)
        level = static_cast<int32_t>(v);
    // True means only that the section exists; the template is empty when the section has no
    // `url`.
    return true;
}

} // namespace qv::r_wmts
