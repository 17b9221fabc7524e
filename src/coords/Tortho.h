#pragma once

#include "platform/base/TObject.h"

namespace qv {

namespace plat::gfx {
class DC;
}
class Tdatum;

// The orthographic view of a spherical earth seen from above a chosen centre, with the bearing,
// rim, graticule and path operations that globe drawings use. Angles are decimal degrees.
//
// A point on the far side is `hidden` and is drawn on the rim in its own direction (points up to
// 0.09 degrees beyond the limb still count as visible). One object serves one caller at a time:
// `hidden` and, during a bearing, the sphere's radius are state of the object.
class Tortho : public plat::TObject {
public:
    QV_CLASS_NAMES(Tortho, "r_LL")

    static constexpr double earthRadius = 6378137.0;

    Tdatum* fdatum = nullptr;
    bool initialized = false;
    double mapCentreLong = 0;
    double mapCentreLat = 0;
    bool hidden = false;
    double hiddenLong = 0;
    double hiddenLat = 0;
    double refeasting = 0;
    double refnorthing = 0;
    double ER = earthRadius;

    // Brought once into -180..180.
    void setreflong(double value);
    void setreflat(double value);
    void orthoInit() { hidden = false; }

    // Turns the sphere so that the view centre comes to latitude 0, longitude 0: the point's
    // turned latitude and longitude in radians. False, with the point unchanged, for a latitude
    // beyond the poles.
    bool CentreLL(double& lon, double& lat);
    // False, with the outputs as they were, for a latitude beyond the poles or input that is not
    // finite.
    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y);
    // A point of the disc relative to the centre to latitude and longitude; at a pole the
    // longitude is 0.
    bool doOrthoLL(double x, double y, double& lon, double& lat);
    // False, with the outputs as they were, outside the disc and for input that is not finite.
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat);

    // The direction of the second point as seen on the globe centred on the first, clockwise from
    // the centre's north, -180..180; the view centre moves to the first point and stays there. 0
    // for a latitude beyond the poles.
    double OrthoBearing(double lon0, double lat0, double lon1, double lat1);
    // The same from the current centre, in 0..360.
    double OrthoBearing(double lon1, double lat1);
    // The point of the rim in the direction `bearing` (degrees clockwise from up).
    void OrthoPerimeter(double bearing, double& lon, double& lat);
    // The point at factor x the radius in that direction; the far-side rim point of the same
    // direction goes to hiddenLong, hiddenLat.
    void OrthoPerimeter(double bearing, double factor, double& lon, double& lat);
    // Draws a one-degree graticule of the globe seen from (longitude `bearing`, latitude
    // `elevation`) into the box x1..x2, y1..y2 of the device context, sized so that `scope`
    // degrees from the centre reach the box's half-width.
    void orthoGrid(plat::gfx::DC& dc, int x1, int y1, int x2, int y2, double elevation,
                   double bearing, double scope);
    // Centres the view on the point; the bearing is not applied.
    void OrthoPath(double lon, double lat, double bearing);
};

} // namespace qv
