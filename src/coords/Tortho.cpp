/*
 * Converts between latitude and longitude and the flat disc of a globe seen from afar, and derives
 * bearings, rim points and a graticule from those conversions. Going forward, CentreLL turns the
 * sphere to face the viewer and getXY flattens it; going back, doOrthoLL undoes both steps at
 * once, with getLL as its bounds check. The view centre and the radius ER are shared state: the
 * bearing and graticule calls leave the centre where they moved it, so later conversions use the
 * new view. Read hidden directly after the getXY call it belongs to.
 */
#include "coords/Tortho.h"

#include "coords/Projection_p.h"
#include "foundation/Angles.h"
#include "platform/gfx/DC.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;
// 90.09 degrees: the band beyond the limb that still counts as visible.
constexpr double visibleLimit = 1.5723671231216916;
// A graticule never draws more than this many whole degrees across.
constexpr int gridSpan = 720;

// Rounding can carry a ratio such as x / ER just past 1, where asin would give not-a-number; the
// clamp yields 90 degrees instead.
double arcSin(double v) {
    return std::asin(std::clamp(v, -1.0, 1.0));
}

double arcCos(double v) {
    return std::acos(std::clamp(v, -1.0, 1.0));
}

// A longitude brought into -180..180 by whole turns; not-a-number stays so.
double wrapLongitude(double lon) {
    if (!std::isfinite(lon))
        return lon;
    // fmod keeps the sign and leaves less than one full turn, so a single correction is enough:
    // 550 becomes 190, then -170.
    lon = std::fmod(lon, 360.0);
    if (lon > 180)
        lon -= 360;
    else if (lon < -180)
        lon += 360;
    return lon;
}

} // namespace

void Tortho::setreflong(double value) {
    if (value < -180)
        value += 360;
    if (value > 180)
        value -= 360;
    mapCentreLong = value;
    initialized = false;
}

void Tortho::setreflat(double value) {
    mapCentreLat = value;
    initialized = false;
}

// q is the point's distance from the sphere's east-west axis and theta its angle about that axis,
// so subtracting the centre latitude does the whole tilt. With the centre at latitude 40, a point
// at 60 on the same meridian comes out at 20 degrees. ER cancels out. The arguments go in as
// degrees and come back as radians.
bool Tortho::CentreLL(double& lon, double& lat) {
    if (lat > 90 || lat < -90)
        return false;
    hidden = false;
    const double dl = (lon - mapCentreLong) * degToRad;
    const double phi = lat * degToRad;
    const double r = std::cos(phi) * ER;
    const double sinPhiER = std::sin(phi) * ER;
    const double cosDl = std::cos(dl);
    const double q = std::sqrt(cosDl * r * cosDl * r + sinPhiER * sinPhiER);
    const double theta = angles::arcTan(sinPhiER, cosDl * r) - mapCentreLat * degToRad;
    lat = arcSin(std::sin(theta) * q / ER);
    lon = angles::arcTan(std::sin(dl) * r, std::cos(theta) * q);
    return true;
}

bool Tortho::getXY(double lon, double lat, double& x, double& y) {
    if (!std::isfinite(lon) || !std::isfinite(lat) || !CentreLL(lon, lat))
        return false;
    // lon and lat are now the turned values in radians, no longer the caller's degrees.
    hidden = lon < -visibleLimit || lon > visibleLimit;
    double yy = std::sin(lat) * ER;
    double xx = std::sin(lon) * std::cos(lat) * ER;
    if (hidden) {
        // On the rim, in the point's own direction from the centre.
        const double a = angles::arcTan(xx, yy);
        xx = ER * std::sin(a);
        yy = ER * std::cos(a);
    }
    x = xx + refeasting;
    y = yy + refnorthing;
    return true;
}

// At a given x the sphere's cross-section is a circle of radius cx, so y / cx is the sine of the
// angle up that circle; adding the centre latitude undoes the tilt. Where cx is 0 the quotient is
// not finite, and the angle is taken as 0. Points outside the disc are clamped, not refused.
bool Tortho::doOrthoLL(double x, double y, double& lon, double& lat) {
    hidden = false;
    const double cx = ER * std::sin(arcCos(x / ER));
    const double q = y / cx;
    double theta = (std::isfinite(q) ? arcSin(q) : 0.0) + mapCentreLat * degToRad;
    while (theta > pi)
        theta -= 2 * pi;
    while (theta < -pi)
        theta += 2 * pi;
    const double la = arcSin(cx * std::sin(theta) / ER);
    const double cosLa = std::cos(la);
    double lo = 0;
    if (cosLa > 1e-12) {
        lo = arcSin(x / (cosLa * ER)) * radToDeg;
        // Past 90 degrees the point lies over the pole, on the opposite meridian. With the centre
        // at latitude 60, longitude 10, x = 0 and y = ER * sin(50 degrees), theta is 110: the
        // latitude is 70 and the longitude -180 + 10 = -170.
        if (std::fabs(theta) > pi / 2)
            lo = lo > 0 ? 180 - lo : -180 - lo;
        lo += mapCentreLong;
        if (lo > 180)
            lo -= 360;
        else if (lo < -180)
            lo += 360;
    }
    // At a pole every longitude is the same point: it is given as 0.
    lon = lo;
    lat = la * radToDeg;
    return true;
}

bool Tortho::getLL(double x, double y, double& lon, double& lat) {
    x -= refeasting;
    y -= refnorthing;
    if (!std::isfinite(x) || !std::isfinite(y) || x * x + y * y > ER * ER)
        return false;
    return doOrthoLL(x, y, lon, lat);
}

double Tortho::OrthoBearing(double lon0, double lat0, double lon1, double lat1) {
    lon0 = wrapLongitude(lon0);
    lon1 = wrapLongitude(lon1);
    if (!(lat0 >= -90 && lat0 <= 90 && lat1 >= -90 && lat1 <= 90))
        return 0;
    setreflong(lon0);
    setreflat(lat0);
    const double keptRadius = ER;
    // A direction depends only on the ratio of x to y, so any positive radius serves; the caller's
    // is put back before either return.
    ER = 100;
    double x = 0, y = 0;
    const bool ok = getXY(lon1, lat1, x, y);
    ER = keptRadius;
    if (!ok)
        return 0;
    return angles::arcTan(x - refeasting, y - refnorthing) * radToDeg;
}

double Tortho::OrthoBearing(double lon1, double lat1) {
    double b = OrthoBearing(mapCentreLong, mapCentreLat, lon1, lat1);
    if (b < 0)
        b += 360;
    return b;
}

void Tortho::OrthoPerimeter(double bearing, double& lon, double& lat) {
    const double b = bearing * degToRad;
    doOrthoLL(ER * std::sin(b), ER * std::cos(b), lon, lat);
}

void Tortho::OrthoPerimeter(double bearing, double factor, double& lon, double& lat) {
    const double b = bearing * degToRad;
    doOrthoLL(factor * ER * std::sin(b), factor * ER * std::cos(b), lon, lat);
    const double keptLong = mapCentreLong;
    const double keptLat = mapCentreLat;
    // The view moves to the antipode for one conversion, then back. The factor scales only the
    // first point.
    setreflong(keptLong + 180);
    setreflat(-keptLat);
    doOrthoLL(ER * std::sin(b), -ER * std::cos(b), hiddenLong, hiddenLat);
    setreflong(keptLong);
    setreflat(keptLat);
}

void Tortho::orthoGrid(plat::gfx::DC& dc, int x1, int y1, int x2, int y2, double elevation,
                       double bearing, double scope) {
    const double sinScope = std::sin(scope * degToRad);
    if (!std::isfinite(elevation) || !std::isfinite(bearing) || !(sinScope > 0))
        return;
    // A point scope degrees from the centre lands ER * sin(scope) away: a box 200 wide with scope
    // 30 gives ER = 200.
    ER = (x2 - x1) / 2.0 / sinScope;
    setreflong(bearing);
    setreflat(elevation);
    hidden = false;
    const auto whole = [](double v) {
        return static_cast<int>(std::clamp(std::trunc(v), -1e6, 1e6));
    };
    const int lat1 = whole(elevation - 2 * scope);
    const int lat2 = std::min(whole(elevation + 2 * scope + 1), lat1 + gridSpan);
    const int lon1 = whole(bearing - 2 * scope);
    const int lon2 = std::min(whole(bearing + 2 * scope + 1), lon1 + gridSpan);
    const double cx = (x1 + x2) / 2.0;
    const double cy = (y1 + y2) / 2.0;
    bool started = false;
    const auto vertex = [&](int lonDeg, int latDeg) {
        double lat = latDeg;
        double lon = lonDeg;
        // Rows past the north pole continue down the far meridian, so 100 becomes 80 with the
        // longitude turned by 180. Rows below -90 are refused by getXY and skipped.
        if (lat > 90) {
            lat = 180 - lat;
            lon += 180;
        }
        lon = wrapLongitude(lon);
        double x = 0, y = 0;
        if (!getXY(lon, lat, x, y) || hidden)
            return;
        const int px = static_cast<int>(std::nearbyint(cx + x - refeasting));
        const int py = static_cast<int>(std::nearbyint(cy - (y - refnorthing)));
        if (started) {
            dc.lineTo(px, py);
        } else {
            dc.moveTo(px, py);
            started = true;
        }
    };
    for (int la = lat1; la <= lat2; ++la) {
        started = false;
        for (int lo = lon1; lo <= lon2; ++lo)
            vertex(lo, la);
    }
    for (int lo = lon1; lo <= lon2; ++lo) {
        started = false;
        for (int la = lat1; la <= lat2; ++la)
            vertex(lo, la);
    }
    // The radius returns to the earth's, not to the value held before the call.
    ER = earthRadius;
}

void Tortho::OrthoPath(double lon, double lat, double /*bearing*/) {
    setreflong(lon);
    setreflat(lat);
    hidden = false;
}

} // namespace qv
