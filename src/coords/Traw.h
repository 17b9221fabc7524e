#pragma once

#include "platform/base/TObject.h"

namespace qv {

class Tdatum;
class Tdatums;

// Latitude and longitude in decimal degrees on a chosen datum of the table. Both conversions
// answer false, with the outputs as they were, for a result that is not finite or without a
// datum and table.
class Traw : public plat::TObject {
public:
    QV_CLASS_NAMES(Traw, "r_LL")

    Tdatum* fdatum = nullptr;
    Tdatums* datums = nullptr;

    // WGS84 to the engine's datum.
    [[nodiscard]] bool getRaw(double lon84, double lat84, double& lon, double& lat) const;
    // The engine's datum to WGS84.
    [[nodiscard]] bool getWGS84(double lon, double lat, double& lon84, double& lat84) const;
};

} // namespace qv
