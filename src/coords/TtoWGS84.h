#pragma once

#include "coords/Tdatums.h"
#include "platform/base/TObject.h"

#include <string>

namespace qv {

// One datum transformation to WGS84, read from the three or seven values of a TOWGS84 clause:
// dx, dy, dz in metres, then rx, ry, rz in arc-seconds (position-vector rotations) and the scale
// difference in parts per million. Kept in `p`: rotations in radians, `ppm` as a plain factor.
// Heights are taken as 0 and dropped.
class TtoWGS84 : public plat::TObject {
public:
    QV_CLASS_NAMES(TtoWGS84, "r_LL")

    TtoWGS84();

    // A transformation is loaded.
    bool valid = false;
    // It is three-parameter.
    bool param3 = false;
    // The source datum's ellipsoid and the parameters.
    TdatumParam p;
    // The WGS84 ellipsoid.
    TdatumParam wgs84;

    // Replaces the transformation by the one `def` gives for a source ellipsoid of semi-major
    // axis a and inverse flattening `flattening`. Empty or all-zero text leaves none loaded;
    // three values (or three followed by "0,0,0,0") give a three-parameter shift; six values are
    // no transformation; seven give the Helmert transformation. A value that is not a number
    // reads as 0.
    void loadTowgs(const std::string& def, double a, double flattening);

    // Source datum to WGS84 and back, radians. Without a transformation nothing changes; a result
    // that is not finite leaves the point as it was and answers false.
    bool transform(double& lon, double& lat) const { return shift(true, lon, lat); }
    bool reverseTransform(double& lon, double& lat) const { return shift(false, lon, lat); }
    // The same in decimal degrees.
    bool transformDegrees(double& lon, double& lat) const { return shiftDegrees(true, lon, lat); }
    bool reverseTransformDegrees(double& lon, double& lat) const {
        return shiftDegrees(false, lon, lat);
    }

    // Geodetic (radians, height in metres) to earth-centred coordinates on an ellipsoid.
    static void GeoToXYZ(const TdatumParam& e, double lon, double lat, double h, double& x,
                         double& y, double& z);
    // Earth-centred to geodetic by one pass of Bowring's formula (no iteration); sub-millimetre
    // for points near the ellipsoid's surface.
    static void XYZtoGeo(const TdatumParam& e, double x, double y, double z, double& lon,
                         double& lat, double& h);
    // The seven-parameter step to WGS84 with scale factor 1 + ppm, and its reverse (every
    // parameter's sign turned, scale 1 - ppm). `ppm` here is the plain factor.
    static void BursaWolf(const TdatumParam& t, double ppm, double& x, double& y, double& z);
    static void ReverseBursaWolf(const TdatumParam& t, double ppm, double& x, double& y, double& z);

private:
    bool shift(bool toWgs84, double& lon, double& lat) const;
    bool shiftDegrees(bool toWgs84, double& lon, double& lat) const;
};

} // namespace qv
