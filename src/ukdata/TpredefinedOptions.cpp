#include "ukdata/TpredefinedOptions.h"

#include "foundation/TQVini.h"
#include "platform/base/Utf8.h"

#include <algorithm>
#include <charconv>

namespace qv {

namespace {
std::string trimmed(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

bool isKey(const std::string& key, const char* name) {
    return plat::asciiLower(key) == name;
}
} // namespace

void TpredefinedOptions::LoadFromIni(const std::string& group, const TQVini& ini,
                                     const std::vector<std::string>& otherKeys) {
    lines.clear();
    const TStringList* section = ini.getSection(group);
    if (!section)
        return;
    std::vector<std::string> skip;
    skip.reserve(otherKeys.size());
    for (const std::string& k : otherKeys)
        skip.push_back(plat::asciiLower(k));
    for (int32_t i = 0; i < section->count(); ++i) {
        const std::string& line = (*section)[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (std::find(skip.begin(), skip.end(), plat::asciiLower(key)) != skip.end())
            continue;
        lines.push_back(key + "=" + value);
        if (predefined != 33)
            continue;
        if (isKey(key, "dataset")) {
            dataset = value;
        } else if (isKey(key, "url")) {
            url = value;
        } else if (isKey(key, "zoom level")) {
            int32_t z = 0;
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), z);
            // A zoom level outside what tile services offer is no zoom level.
            zoomLevel = (ec == std::errc() && p == value.data() + value.size() && z >= 0 && z <= 30)
                            ? z
                            : 0;
        }
    }
}

void TpredefinedOptions::SaveToIni(const std::string& group, TQVini& ini) const {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        if (predefined == 33 &&
            (isKey(key, "dataset") || isKey(key, "url") || isKey(key, "zoom level")))
            continue;
        ini.writestring(group, key, line.substr(eq + 1));
    }
    if (predefined == 33) {
        ini.writestring(group, "dataset", dataset);
        ini.writestring(group, "zoom level", std::to_string(zoomLevel));
        ini.writestring(group, "url", url);
    }
}

} // namespace qv
