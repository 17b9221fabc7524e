#include "ukdata/TprojectionBase.h"

#include "objects/TgobArray.h"
#include "objects/TlatLong2.h"
#include "ukdata/TpredefinedOptions.h"

#include <algorithm>
#include <cmath>

namespace qv {

TprojectionBase* projection = nullptr;

void TukRender::Draw(const TpredefinedOptions& options, Tview& /*view*/) {
    log("basemap drawing is not built yet (library " + std::to_string(options.predefined) + ")");
}

void TzoomStack::MakeExtract(Tview& /*view*/, TgobArray& g, double /*x1*/, double /*y1*/,
                             double /*x2*/, double /*y2*/) {
    g.clear();
    log("Zoomstack extracts are not built yet");
}

TprojectionBase::TprojectionBase()
    : fLL(TlatLong2::create()), ukRender(std::make_unique<TukRender>()),
      zoomStack(std::make_unique<TzoomStack>()) {}

TprojectionBase::~TprojectionBase() = default;

std::string TprojectionBase::projectionString(int32_t code, int32_t epsg) {
    if (code == 0)
        return "British National Grid";
    if (code >= 1 && code <= 60)
        return "UTM zone " + std::to_string(code) + " north";
    if (code >= 201 && code <= 260)
        return "UTM zone " + std::to_string(code - 200) + " south";
    switch (code) {
    case 61:
        return "custom Transverse Mercator";
    case 62:
        return "Lambert conformal conic";
    case 66:
        return "Irish National Grid";
    case 67:
        return "Irish Transverse Mercator";
    case 69:
        return "web Mercator";
    case 70:
        return "Netherlands RD New";
    case 100:
        return "latitude and longitude";
    case 10000:
        return "EPSG:" + std::to_string(epsg);
    default:
        return "none";
    }
}

double TprojectionBase::defaultX() const {
    return projectionCode == 0 ? 400000 : 0;
}

double TprojectionBase::defaultY() const {
    return projectionCode == 0 ? 500000 : 0;
}

double TprojectionBase::defaultScale() const {
    return projectionCode == 0 ? 2500000 : 10000000;
}

std::string TprojectionBase::coordStr(int32_t /*format*/, double /*scale*/, double x, double y) {
    auto metres = [](double v) {
        if (!std::isfinite(v))
            return std::string("?");
        return std::to_string(static_cast<int64_t>(std::nearbyint(std::clamp(v, -1e15, 1e15))));
    };
    std::string s = metres(x) + ", " + metres(y);
    coordLength = static_cast<int32_t>(s.size());
    return s;
}

} // namespace qv
