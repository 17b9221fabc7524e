/*
 * Converts between longitude and latitude in degrees and flat world-map coordinates in metres,
 * with one formula pair per projection code. The owner sets fcode, and fdatum for code 64, before
 * converting; getXY and getLL turn degrees into radians, branch on the code and pass the result to
 * projection::answer, which writes the outputs. The reference point is shared by codes 3006 and
 * 3007, and the false origin by 64 and 3007, so a change of code inherits what the last one left
 * there.
 */
#include "coords/Tglobe.h"

#include "coords/Projection_p.h"
#include "coords/Tdatums.h"
#include "foundation/Angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;
// The cosine of 45 degrees, about 0.7071: the latitude at which the cylinders of codes 3001, 3003
// and 3004 take their east-west scale.
const double cosQuarter = std::cos(pi / 4);
constexpr int32_t mercatorPasses = 6;

} // namespace

// Keeps the angle twice: the formulas read the radians, while definition strings and records read
// the degrees and so get back exactly the number that was set.
void Tglobe::setreflong(double value) {
    reflongd = value;
    reflong = value * degToRad;
}

void Tglobe::setreflat(double value) {
    reflatd = value;
    reflat = value * degToRad;
}

// The power term corrects the sphere's formula for the flattening and becomes 1 when e is 0. At a
// pole the logarithm has no finite value, so getXY turns poles away before calling. Taking a from
// the scaled ellipsoid puts the scale factor into both axes.
void Tglobe::MercatorXY(double lon, double lat, double& x, double& y) const {
    const TdatumParam& s = fdatum->scaled;
    const double e = std::sqrt(s.e2);
    const double sinLat = std::sin(lat);
    const double es = e * sinLat;
    x = s.a * lon + refeasting;
    y = s.a / 2 * std::log((1 + sinLat) / (1 - sinLat) * std::pow((1 - es) / (1 + es), e)) +
        refnorthing;
}

// Uses the sphere of radius R and adds no false origin. Longitude 180 gives x = 6378137 * pi,
// about 20037508 m.
void Tglobe::webMercatorXY(double lon, double lat, double& x, double& y) const {
    x = R * lon;
    y = R * std::log(std::tan(lat / 2 + pi / 4));
}

void Tglobe::MercatorLL(double x, double y, double& lon, double& lat) const {
    const TdatumParam& s = fdatum->scaled;
    const double e = std::sqrt(s.e2);
    x -= refeasting;
    y -= refnorthing;
    lon = x / s.a;
    // The ellipsoid has no closed formula for this latitude, so it is approached in a fixed number
    // of passes. On the equator y is 0 and the starting value is exp(0) = 1.
    lat = projection::latitudeFromT(std::exp(-y / s.a), e, mercatorPasses);
}

void Tglobe::WebMercatorLL(double x, double y, double& lon, double& lat) const {
    lon = x / R;
    lat = pi / 2 - 2 * std::atan(std::exp(-y / R));
}

// Works in xx and yy so that x and y stay untouched on a refusal. It is not const because code
// 3007 records vertexhidden.
bool Tglobe::getXY(double lon, double lat, double& x, double& y) {
    const double lambda = lon * degToRad;
    const double phi = lat * degToRad;
    double xx = 0, yy = 0;
    switch (fcode) {
    case 64:
        // Written as a negated comparison so that a NaN latitude is refused along with the poles.
        if (!fdatum || !(std::fabs(lat) < 90))
            return false;
        MercatorXY(lambda, phi, xx, yy);
        break;
    case 69:
        if (!(std::fabs(lat) < 90))
            return false;
        webMercatorXY(lambda, phi, xx, yy);
        break;
    case 3001: {
        // Narrows the map away from the equator: f is 1 at latitude 0 and (248 - 0.134 * 164) /
        // 248, about 0.911, at latitude 60.
        const double f = (248 - (1 - std::cos(phi / 2)) * 164) / 248;
        xx = f * R * lambda * cosQuarter * 1.3;
        yy = (1 + cosQuarter) * R * std::tan(phi / 2) * 1.3;
        break;
    }
    case 3002:
        xx = R * lambda;
        // The factor is 1.25 * R and undoes the latitude's shrinking by 1 / 2.5 * 2 = 0.8, which
        // keeps the pole finite: 90 / 2.5 + 45 is 81 degrees.
        yy = 7972671.25 * std::log(std::tan(phi / 2.5 + pi / 4));
        break;
    case 3003:
        xx = R * lambda * cosQuarter;
        yy = (1 + cosQuarter) * R * std::tan(phi / 2);
        break;
    case 3004:
        xx = R * lambda * cosQuarter;
        // Dividing by the cosine that x is multiplied by keeps areas true.
        yy = R * std::sin(phi) / cosQuarter;
        break;
    case 3005:
        yy = R * phi;
        xx = R * lambda * std::cos(phi);
        break;
    case 3006: {
        const double s = std::sin(reflat);
        const double N1 = 6378137 / std::sqrt(1 - 0.00669438 * s * s);
        // The radius of the parallel's arc, measured from the cone's apex, which is also the
        // origin of x and y. A reference latitude of 0 puts the apex at infinity and gives no
        // finite result.
        const double rho = N1 / std::tan(reflat) - N1 * (phi - reflat);
        const double theta = std::cos(phi) * N1 * (lambda - reflong) / rho;
        xx = rho * std::sin(theta);
        yy = -rho * std::cos(theta);
        break;
    }
    case 3007: {
        const double dl = lambda - reflong;
        // The cosine of the angular distance from the centre: 1 at the centre, 0 a quarter turn
        // away, -1 at the antipode, where k divides by zero.
        const double g =
            std::sin(reflat) * std::sin(phi) + std::cos(reflat) * std::cos(phi) * std::cos(dl);
        const double k = std::sqrt(2 / (1 + g));
        xx = R * k * std::cos(phi) * std::sin(dl);
        yy = R * k *
             (std::cos(reflat) * std::sin(phi) - std::sin(reflat) * std::cos(phi) * std::cos(dl));
        bool hiddenNow = false;
        if (g < 0) {
            // The far hemisphere goes to the rim of the disc in its own direction; the antipode
            // itself (no direction) to the rim's east.
            const double rim = R * std::sqrt(2.0);
            const double a = std::isfinite(xx) && std::isfinite(yy) && (xx != 0 || yy != 0)
                                 ? angles::arcTan(xx, yy)
                                 : pi / 2;
            xx = rim * std::sin(a);
            yy = rim * std::cos(a);
            // Points up to g = -0.001 are moved to the rim too but still count as visible, which
            // leaves a little room for rounding at the edge.
            hiddenNow = g < -0.001;
        }
        // Stands before vertexhidden is written, so a point without a result leaves the flag of
        // the last good one.
        if (!std::isfinite(g))
            return false;
        vertexhidden = hiddenNow;
        xx += refeasting;
        yy += refnorthing;
        break;
    }
    default:
        return false;
    }
    return projection::answer(xx, yy, x, y);
}

bool Tglobe::getLL(double x, double y, double& lon, double& lat) const {
    // An infinite coordinate has no point: the formulas would take it to a pole or the edge.
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    double lambda = 0, phi = 0;
    switch (fcode) {
    case 64:
        if (!fdatum)
            return false;
        MercatorLL(x, y, lambda, phi);
        break;
    case 69:
        WebMercatorLL(x, y, lambda, phi);
        break;
    case 3007: {
        const double xp = x - refeasting;
        const double yp = y - refnorthing;
        // The centre is answered directly because the formulas below divide by rho.
        if (xp == 0 && yp == 0) {
            lambda = reflong;
            phi = reflat;
            break;
        }
        const double rho = std::sqrt(xp * xp + yp * yp);
        // Beyond twice the radius there is no point of the sphere.
        const double c = 2 * std::asin(rho / (2 * R));
        // For a point on the rim rho is R * sqrt(2), so c is 2 * asin(0.7071) = 90 degrees. Past 2
        // * R asin gives NaN, which runs through to the final check.
        const double sinC = std::sin(c);
        const double cosC = std::cos(c);
        phi = std::asin(
            std::clamp(cosC * std::sin(reflat) + yp * sinC * std::cos(reflat) / rho, -1.0, 1.0));
        lambda = reflong + angles::arcTan(xp * sinC, rho * std::cos(reflat) * cosC -
                                                         yp * std::sin(reflat) * sinC);
        break;
    }
    default:
        return false;
    }
    const double lo = lambda * radToDeg;
    const double la = phi * radToDeg;
    return projection::answer(lo, la, lon, lat);
}

// TlatLong passes these texts to its word lookup as terms, so changing one also changes the term
// looked up.
std::string Tglobe::getDisplayName(int32_t code) {
    switch (code) {
    case 64:
        return "Mercator";
    case 69:
        return "Web Psuedo-Mercator";
    case 3001:
        return "Times";
    case 3002:
        return "Miller";
    case 3003:
        return "Gall";
    case 3004:
        return "Peters (Gall) Equal Area";
    case 3005:
        return "Cossin Equal Area";
    case 3006:
        return "Bonne Conic";
    case 3007:
        return "Azimuth Equal Area";
    default:
        return {};
    }
}

} // namespace qv
