/*
 * Moves a point between a source datum and WGS84 by way of earth-centred coordinates: to X, Y, Z
 * on one ellipsoid, through a three- or seven-parameter step, and back to longitude and latitude
 * on the other. loadTowgs fills the parameters and flags that shift reads, so it has to run first;
 * while nothing is loaded, shift answers true and leaves the point alone. The degree versions wrap
 * the radian ones.
 */
#include "coords/TtoWGS84.h"
#include "coords/Projection_p.h"

#include "foundation/Angles.h"
#include "foundation/Tos.h"

#include <cmath>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
// About 4.848e-6 radians, so a rotation of 0.15 arc-seconds becomes about 7.3e-7.
constexpr double arcSecondToRad = std::numbers::pi / (180.0 * 3600.0);

// The next comma-separated field of `rest` as a number; 0 when it is not one.
double nextValue(std::string& rest) {
    double v = 0;
    if (!Tos::StrToDoubleUK(Tos::getnext(rest), v))
        return 0;
    return v;
}

} // namespace

TtoWGS84::TtoWGS84() {
    wgs84.setEllipsoid(6378137.0, 298.257223563);
}

void TtoWGS84::loadTowgs(const std::string& def, double a, double flattening) {
    if (def.empty() || def == "0,0,0,0,0,0,0") {
        // Only the flag is cleared: p keeps its former values, so look at `valid` before using p.
        valid = false;
        return;
    }
    p = TdatumParam{};
    p.setEllipsoid(a, flattening);
    std::string rest = def;
    // Every call takes one field off the front of `rest`, so these reads must stay in the order of
    // the clause.
    p.dx = nextValue(rest);
    p.dy = nextValue(rest);
    p.dz = nextValue(rest);
    if (Tos::Trim(rest).empty() || Tos::Trim(rest) == "0,0,0,0") {
        param3 = true;
        valid = true;
        return;
    }
    param3 = false;
    p.rx = nextValue(rest) * arcSecondToRad;
    p.ry = nextValue(rest) * arcSecondToRad;
    p.rz = nextValue(rest) * arcSecondToRad;
    // Six values leave the scale out: that is no transformation.
    valid = !Tos::Trim(rest).empty();
    // Has to follow the test for a remaining field, because this read uses it up. A scale of -20
    // ppm is kept as -0.00002.
    p.ppm = nextValue(rest) / 1e6;
}

bool TtoWGS84::shift(bool toWgs84, double& lon, double& lat) const {
    if (!valid)
        return true;
    double x = 0, y = 0, z = 0;
    GeoToXYZ(toWgs84 ? p : wgs84, lon, lat, 0, x, y, z);
    if (param3) {
        const double sign = toWgs84 ? 1 : -1;
        x += sign * p.dx;
        y += sign * p.dy;
        z += sign * p.dz;
    } else if (toWgs84) {
        BursaWolf(p, p.ppm, x, y, z);
    } else {
        ReverseBursaWolf(p, p.ppm, x, y, z);
    }
    double lo = 0, la = 0, h = 0;
    XYZtoGeo(toWgs84 ? wgs84 : p, x, y, z, lo, la, h);
    return projection::answer(lo, la, lon, lat);
}

bool TtoWGS84::shiftDegrees(bool toWgs84, double& lon, double& lat) const {
    // Works on copies, so a failed shift leaves the caller's degrees untouched.
    double lo = lon * degToRad, la = lat * degToRad;
    return shift(toWgs84, lo, la) && projection::answer(lo / degToRad, la / degToRad, lon, lat);
}

void TtoWGS84::GeoToXYZ(const TdatumParam& e, double lon, double lat, double h, double& x,
                        double& y, double& z) {
    const double sinLat = std::sin(lat);
    const double cosLat = std::cos(lat);
    const double nu = e.a / std::sqrt(1.0 - e.e2 * sinLat * sinLat);
    x = (nu + h) * cosLat * std::cos(lon);
    y = (nu + h) * cosLat * std::sin(lon);
    z = ((1.0 - e.e2) * nu + h) * sinLat;
}

void TtoWGS84::XYZtoGeo(const TdatumParam& e, double x, double y, double z, double& lon,
                        double& lat, double& h) {
    const double p = std::sqrt(x * x + y * y);
    // Bowring's starting angle, the parametric latitude; its sine and cosine feed the single
    // correction below.
    const double u = angles::arcTan(z * e.a, p * e.b);
    const double ep2 = e.e2 / (1.0 - e.e2);
    const double sinU = std::sin(u);
    const double cosU = std::cos(u);
    lon = angles::arcTan(y, x);
    lat = angles::arcTan(z + ep2 * e.b * sinU * sinU * sinU, p - e.e2 * e.a * cosU * cosU * cosU);
    const double sinLat = std::sin(lat);
    // The height along the normal: p cos(lat) + z sin(lat) - a sqrt(1 - e2 sin^2(lat)) equals
    // p / cos(lat) - nu for the latitude found, and holds at the poles too.
    h = p * std::cos(lat) + z * sinLat - e.a * std::sqrt(1.0 - e.e2 * sinLat * sinLat);
}

void TtoWGS84::BursaWolf(const TdatumParam& t, double ppm, double& x, double& y, double& z) {
    const double m = 1.0 + ppm;
    // Each output needs all three inputs, so they are copied before x is overwritten.
    const double x0 = x, y0 = y, z0 = z;
    x = (x0 - t.rz * y0 + t.ry * z0) * m + t.dx;
    y = (t.rz * x0 + y0 - t.rx * z0) * m + t.dy;
    z = (-t.ry * x0 + t.rx * y0 + z0) * m + t.dz;
}

void TtoWGS84::ReverseBursaWolf(const TdatumParam& t, double ppm, double& x, double& y, double& z) {
    // An approximate inverse: with ppm = 0.00002 the two scales multiply to 1 - 4e-10, about 2.5
    // mm at the earth's radius, so a round trip is close but not exact.
    const double m = 1.0 - ppm;
    const double x0 = x, y0 = y, z0 = z;
    x = (x0 + t.rz * y0 - t.ry * z0) * m - t.dx;
    y = (-t.rz * x0 + y0 + t.rx * z0) * m - t.dy;
    z = (t.ry * x0 - t.rx * y0 + z0) * m - t.dz;
}

} // namespace qv
