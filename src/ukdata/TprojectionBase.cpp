#include "ukdata/TprojectionBase.h"

#include "coords/r_coords.h"

#include "foundation/TQVini.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TzoomStack.h"
#include "ukdata/r_basemap2.h"

#include <algorithm>
#include <cmath>

namespace qv {

TprojectionBase* projection = nullptr;

void TukRender::Draw(const TpredefinedOptions& options, Tview& /*view*/) {
    log("basemap drawing is not built yet (library " + std::to_string(options.predefined) + ")");
}

TprojectionBase::TprojectionBase()
    : fLL(TlatLongConverter::create()), fukenabled(r_basemap2::ukEnabled()),
      ukRender(std::make_unique<TukRender>()) {}

TprojectionBase::~TprojectionBase() = default;

r_osDraw::TzoomStack* TprojectionBase::getZoomStack() {
    if (!zoomStack && r_basemap2::UKdataPresent(17))
        zoomStack = std::make_unique<r_osDraw::TzoomStack>(
            r_base::settings().readString("libraries", "zoomstack", ""));
    return zoomStack.get();
}

std::string TprojectionBase::projectionString(int32_t code, int32_t epsg) {
    return projString(code, epsg);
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
