#pragma once

#include "platform/base/TObject.h"

namespace qv {

// The oblique stereographic double projection: the ellipsoid is mapped conformally onto a sphere
// (Gauss), and the sphere stereographically onto the plane about the origin. This is the form the
// EPSG tables use for "Oblique_Stereographic" systems and the Dutch grid is built on. Latitude and
// longitude are decimal degrees on the engine's own ellipsoid (no datum shift), grid values
// metres.
//
// Vocabulary: n and c fix the conformal sphere so that it touches the ellipsoid at the origin; chi
// is the conformal latitude and Lambda the conformal longitude; R the sphere's radius (the mean of
// the radii of curvature at the origin); g and h are lengths of the reverse.
//
// Both conversions answer false, with the outputs as they were, for a result that is not finite
// and for the antipode of the origin.
class TdoubleStereo : public plat::TObject {
public:
    QV_CLASS_NAMES(TdoubleStereo, "r_LL")

    // Semi-major axis, inverse flattening, origin latitude and longitude in degrees, scale at
    // the origin and false origin.
    void setup(double a, double inverseFlattening, double lat0, double long0, double k0,
               double falseEasting, double falseNorthing);

    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) const;
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat) const;

private:
    double e = 0;
    double e2 = 0;
    double long0 = 0; // radians, also the conformal longitude of the origin
    double n = 1;
    double c = 1;
    double chi0 = 0;
    double sinChi0 = 0;
    double cosChi0 = 1;
    double twoRk0 = 0;
    double g = 0;
    double h = 0;
    double fe = 0;
    double fn = 0;
    bool ready = false;
};

} // namespace qv
