#pragma once

#include "coords/TdoubleStereo.h"
#include "coords/TtoWGS84.h"
#include "platform/base/TObject.h"

namespace qv {

// The Netherlands RD New grid: the oblique stereographic double projection on Bessel 1841 about
// Amersfoort, and its own seven-parameter shift from WGS84. Latitude and longitude are decimal
// degrees on WGS84. Both conversions answer false, with the outputs as they were, for a result
// that is not finite.
class TdutchRDnew : public plat::TObject {
public:
    QV_CLASS_NAMES(TdutchRDnew, "r_LL")

    TdutchRDnew();

    TtoWGS84 wgs;
    TdoubleStereo stereo;

    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) const;
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat) const;
};

} // namespace qv
