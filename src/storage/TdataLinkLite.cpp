/*
 * Carries a layer's "external..." settings from its ini section to the saved project without
 * interpreting them. Loading splits each line into a key and a value held in order in keys, and
 * saving writes these pairs back.
 */
#include "storage/TdataLinkLite.h"

#include "foundation/TQVini.h"

namespace qv {

bool TdataLinkLite::setValue(const void* /*object*/, int32_t /*fieldId*/,
                             const std::string& /*text*/) const {
    return hasTable();
}

bool TdataLinkLite::isLinkKey(const std::string& key) {
    return key.compare(0, 8, "external") == 0;
}

void TdataLinkLite::loadfromIni(const std::string& section, const TQVini& ini,
                                const Tcolumns* /*columns*/) {
    keys.clear();
    const plat::TStringList* lines = ini.getSection(section);
    if (!lines)
        return;
    for (int i = 0; i < lines->count(); ++i) {
        const std::string& line = (*lines)[i];
        // Only the first equals sign splits the line, since a value can hold more: "external
        // data=file=a,table=b" gives the key "external data" and the value "file=a,table=b".
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string key = line.substr(0, eq);
        if (isLinkKey(key))
            keys.emplace_back(key, line.substr(eq + 1));
    }
}

void TdataLinkLite::saveToIni(const std::string& section, TQVini& ini,
                              const Tcolumns* /*columns*/) const {
    for (const auto& [key, value] : keys)
        ini.writestring(section, key, value);
}

void TdataLinkLite::loadFromStr(const std::string& text) {
    if (text.empty())
        return;
    // Cleared before the test, so "close" ends with no keys.
    keys.clear();
    if (text != "close")
        keys.emplace_back("external data", text);
}

void TdataLinkLite::assign(const TdataLinkLite& source) {
    keys = source.keys;
    projectVersion = source.projectVersion;
}

} // namespace qv
