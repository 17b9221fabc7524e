#include "coords/TdutchRDnew.h"
#include "coords/Projection_p.h"

#include <cmath>

namespace qv {

TdutchRDnew::TdutchRDnew() {
    // The grid's published constants: Bessel 1841 eccentricity, conformal latitude and longitude
    // of the origin, the sphere's exponent n and factor c, 2 R k0, the reverse's lengths g and h,
    // and the false origin.
    stereo.setConstants(0.08169683, 0.909684757, 0.094032038, 1.000475857, 1.007576465,
                        12764113.4588700218, 4379954.188, 37197327.96, 155000, 463000);
    wgs.loadTowgs("565.417,50.3319,465.552,-0.398957,0.343988,-1.8774,4.0725", 6377397.155,
                  299.15281);
}

bool TdutchRDnew::getXY(double lon, double lat, double& x, double& y) const {
    double lambda = lon * projection::degToRad;
    double phi = lat * projection::degToRad;
    if (!wgs.reverseTransform(lambda, phi))
        return false;
    return stereo.getXY(lambda * projection::radToDeg, phi * projection::radToDeg, x, y);
}

bool TdutchRDnew::getLL(double x, double y, double& lon, double& lat) const {
    double l = NAN, p = NAN;
    if (!stereo.getLL(x, y, l, p))
        return false;
    l *= projection::degToRad;
    p *= projection::degToRad;
    if (!wgs.transform(l, p))
        return false;
    return projection::answer(l * projection::radToDeg, p * projection::radToDeg, lon, lat);
}

} // namespace qv
