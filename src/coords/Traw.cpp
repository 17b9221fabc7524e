/*
 * Converts a longitude and latitude between WGS84 and one chosen datum through the datum table.
 */
#include "coords/Traw.h"

#include "coords/Tdatums.h"

#include <cmath>

namespace qv {

bool Traw::getRaw(double lon84, double lat84, double& lon, double& lat) const {
    if (!fdatum || !datums || !datums->wgs84 || !std::isfinite(lon84) || !std::isfinite(lat84))
        return false;
    // The same pointer means no shift is needed. The by-value parameters serve as workspace, so a
    // failed transform leaves lon and lat untouched.
    if (fdatum != datums->wgs84 && !datums->transformdegrees(*datums->wgs84, *fdatum, lon84, lat84))
        return false;
    lon = lon84;
    lat = lat84;
    return true;
}

bool Traw::getWGS84(double lon, double lat, double& lon84, double& lat84) const {
    if (!fdatum || !datums || !datums->wgs84 || !std::isfinite(lon) || !std::isfinite(lat))
        return false;
    if (fdatum != datums->wgs84 && !datums->transformdegrees(*fdatum, *datums->wgs84, lon, lat))
        return false;
    lon84 = lon;
    lat84 = lat;
    return true;
}

} // namespace qv
