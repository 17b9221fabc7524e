#pragma once

#include "coords/TmapProjection.h"

#include <cstdint>
#include <string>

namespace qv {

// The world projections: 64 Mercator on the WGS84 ellipsoid with the datum's scale factor, 69
// web (pseudo-) Mercator, and the sphere-based 3001 Times, 3002 Miller, 3003 Gall, 3004 Peters
// (Gall) equal area, 3005 sinusoidal equal area, 3006 Bonne and 3007 Lambert azimuthal equal
// area. Angles in and out are decimal degrees, grid values metres. `fdatum` is the table's WGS84
// row and `fcode` the projection code, both set by the owner.
//
// Both conversions answer false, with the outputs as they were, for a result that is not finite,
// for the poles in Mercator and web Mercator, and for a code without that conversion (only 64, 69
// and 3007 have a reverse).
class Tglobe : public TmapProjection {
public:
    QV_CLASS_NAMES(Tglobe, "r_LL")

    static constexpr double R = 6378137.0;

    double reflong = 0;
    double reflat = 0;
    double reflongd = 0;
    double reflatd = 0;
    int32_t fcode = 0;
    // The last point of code 3007 lay on the far hemisphere.
    bool vertexhidden = false;
    double refeasting = 0; // false origin of codes 64 and 3007
    double refnorthing = 0;

    void setreflong(double value);
    void setreflat(double value);

    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y);
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat) const;

    // The Mercator pairs in radians (Mercator with the false origin).
    void MercatorXY(double lon, double lat, double& x, double& y) const;
    void webMercatorXY(double lon, double lat, double& x, double& y) const;
    void MercatorLL(double x, double y, double& lon, double& lat) const;
    void WebMercatorLL(double x, double y, double& lon, double& lat) const;

    // The name of a world code; empty for any other code.
    [[nodiscard]] static std::string getDisplayName(int32_t code);
};

} // namespace qv
