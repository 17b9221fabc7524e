#include "web/TwmsLayer2.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"

#include <cmath>

namespace qv {

namespace {

constexpr const char* kSection = "WMS";

double readScale(const TQVini& ini, const char* key, double def) {
    double v = def;
    if (!Tos::StrToDoubleUK(ini.readString(kSection, key, ""), v) || !std::isfinite(v) || v < 0)
        return def;
    return v;
}

} // namespace

bool TwmsLayer2::loadFromLinkFile(const std::string& filename) {
    *this = TwmsLayer2();
    const TQVini ini(filename, true);
    if (!ini.valid || !ini.sectionExists(kSection))
        return false;
    const TwmsLayer2 defaults;
    dropIn = readScale(ini, "drop in", defaults.dropIn);
    dropOut = readScale(ini, "drop out", defaults.dropOut);
    if (dropOut <= dropIn)
        *this = defaults;
    return true;
}

} // namespace qv
