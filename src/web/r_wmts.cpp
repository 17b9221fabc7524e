#include "web/r_wmts.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"

#include <cerrno>
#include <cstdlib>

namespace qv::r_wmts {

std::string servicesFile() {
    if (!os || os->fconfig.empty())
        return {};
    return os->fconfig + "WMTS.ini";
}

void getWMTSlist(std::vector<std::string>& list) {
    list.clear();
    const std::string file = servicesFile();
    if (file.empty())
        return;
    const TQVini ini(file, true);
    for (const TQVini::Tsection& s : ini.sections())
        if (!s.name.empty())
            list.push_back(s.name);
}

bool getUrl(const std::string& name, int32_t& level, std::string& url) {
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
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end != text.c_str() && *end == '\0' && errno == 0 && v >= 0 && v <= 30)
        level = static_cast<int32_t>(v);
    return true;
}

} // namespace qv::r_wmts
