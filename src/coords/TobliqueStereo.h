#pragma once

#include "coords/TProjParams.h"
#include "platform/base/TObject.h"

namespace qv {

class Tdatum;
class Tdatums;

// Oblique stereographic projection on the ellipsoid through the conformal latitude (the ellipsoidal
// oblique form of the USGS projection manual). The origin's constants are recomputed whenever the
// ellipsoid or the origin changes, so they may be given in either order. Angles in and out are
// decimal degrees, grid values metres.
//
// Both conversions answer false, with the outputs as they were, for a result that is not finite
// and for the antipode of the origin; the false origin itself converts back to the origin.
class TobliqueStereo : public plat::TObject {
public:
    QV_CLASS_NAMES(TobliqueStereo, "r_LL")

    // Bessel 1841, origin at latitude 0, longitude 0, scale 1.
    TobliqueStereo();

    Tdatums* datums = nullptr;
    Tdatum* fdatum = nullptr;
    TProjParams pp;
    double lat0 = 0;
    double long0 = 0;
    double e0 = 0; // flattening of the built-in ellipsoid
    double east0 = 0;
    double north0 = 0;
    double fa = 0;
    double ecc = 0;
    double e2 = 0;
    double cLat = 0; // conformal latitude of the origin
    double m0 = 0;
    double sina0 = 0, cosa0 = 0; // of cLat
    double sing0 = 0, cosg0 = 0; // of the central meridian
    double r0 = 1.0;
    double sina1 = 0, cosa1 = 0; // of the origin's latitude
    double m1 = 0;
    double flat0 = 0, flong0 = 0;
    double F0 = 1.0;

    [[nodiscard]] double RefEasting() const { return east0; }
    [[nodiscard]] double RefNorthing() const { return north0; }
    [[nodiscard]] double RefLatitude() const { return flat0; }
    [[nodiscard]] double RefLongitude() const { return flong0; }
    [[nodiscard]] double scalefactor() const { return F0; }
    [[nodiscard]] Tdatum* datum() const { return fdatum; }
    [[nodiscard]] const TProjParams& params() const { return pp; }

    // a and the inverse flattening.
    void setEllipsoid(double a, double f);
    void setDatum(Tdatum* value);
    void setRefLat(double value);
    void setRefLong(double value);
    // Takes the false origin, origin and scale of the record and keeps a copy of it.
    void setP(const TProjParams& value);
    // The conformal latitude of lat (radians); m = cos(lat) / sqrt(1 - e2 sin^2(lat)) and the sine
    // and cosine of the conformal latitude in the outputs.
    double conformalLat(double lat, double& m, double& sing, double& cosg) const;

    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) const;
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat) const;
};

} // namespace qv
