#include "coords/Tlunmere.h"
#include "coords/Projection_p.h"

#include "foundation/Angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using projection::degToRad;
using projection::pi;
using projection::radToDeg;
// Centre meridians of the western, middle and eastern lobes, degrees.
constexpr double lobeCentre0 = -67;
constexpr double lobeCentre1 = 20;
constexpr double lobeCentre3 = 125;
// The western lobe's correction beyond 30 degrees from its own parallel.
constexpr double westCorrection = 0.08235985040664673;
// A point the reverse found lies on the map when the forward puts it within this many metres.
constexpr double landsWithin = 0.001;
// Degrees within which a point the reverse found may lie on either side of a piece's boundary
// (where the pieces meet, both formulas put it in the same place).
constexpr double onBoundary = 1e-9;

// A longitude in degrees brought into lo .. lo + 360.
double into(double lon, double lo) {
    if (!std::isfinite(lon))
        return lon;
    double v = lo + std::fmod(lon - lo, 360.0);
    if (v < lo)
        v += 360;
    return v;
}

} // namespace

Tlunmere::Tlunmere(double centreX, double centreY) {
    long0 = -20 * degToRad;
    ear = 6367467.0;
    c = 1.4;
    p0 = ear * c;
    k = 15 * degToRad;
    leftSplit = -28.0;
    leftK = 35 * degToRad;
    leftP0 = p0 - (leftK - k) * ear;
    leftRk = std::cos(leftK) * ear;
    rk = std::cos(k) * ear;
    centrex = centreX;
    centrey = centreY;
    double x = 0, y = 0;
    if (getXY(20, -60, x, y))
        step = y;
    if (getXY(20, -90, x, y)) {
        ax = x;
        ay = y;
    }
    step = (step - ay) / 30;
    if (getXY(0, 90, x, y)) {
        ax = x;
        by = y;
    }
    if (getXY(0, -90, x, y)) {
        polex = x;
        poley = y;
    }
    started = true;
}

void Tlunmere::clear() {
    results.clear();
    lookup.clear();
}

double Tlunmere::LunmereEdge(double lon) const {
    if (lon < 20)
        lon += 360;
    return -40 - (lon - 20) / 15;
}

bool Tlunmere::InAntarctica(double lon, double lat) const {
    return lat < LunmereEdge(lon);
}

double Tlunmere::Getalaska(double lat) const {
    if (lat < 52)
        return -190 + (1 - std::cos((52 - lat) * pi / 80)) * 28.88;
    return -179.5 - 10.5 * std::cos((lat - 52) * pi / 15);
}

double Tlunmere::LunmereLeftedge(double lat) const {
    if (lat >= 0 && lat <= 67)
        return Getalaska(lat);
    if (lat >= -56 && lat < 0)
        return -148 - lat;
    return -169;
}

double Tlunmere::integral(double lat) const {
    const double d = lat - k;
    return (1 + 0.007 * std::sin(3.5 * d)) * d * (1 + 0.0003 * d * radToDeg);
}

void Tlunmere::antArcticLLtoXY(double lon, double lat, double& x, double& y) const {
    const double radius = (lat + 90) * step;
    if (lon > 360)
        lon -= 360;
    double a = (lon - 20) * degToRad;
    if (a < -0.0001)
        a += 2 * pi;
    const double r = radius == 0 ? 1 : std::cos(lat * degToRad) * ear / radius;
    x = std::sin(a * r) * radius + ax;
    y = std::cos(a * r) * radius + ay;
}

int32_t Tlunmere::lobeOf(double lon) {
    if (lon <= -28)
        return 0;
    return lon <= 70 ? 1 : 3;
}

int32_t Tlunmere::inZone(double lon, double lat) {
    inNorth = lat >= (lon < leftSplit ? 35 : 15);
    if (InAntarctica(lon, lat))
        return 4;
    int32_t z = lobeOf(lon);
    if (z == 0 && lon < LunmereLeftedge(lat))
        z = 3;
    else if (z == 3 && lon > LunmereLeftedge(lat) + 360)
        z = 0;
    return z;
}

// The angle of a point of a southern lobe: the lobe's centre meridian keeps the angle the cone
// gives it, the rest of the lobe spreads from it as on a cone touching at that latitude, with a
// small correction that shapes the lobe's edges.
double Tlunmere::lobeTheta(int32_t zone, double lat, double lambdaP, double rho) const {
    const double phi = lat * degToRad;
    double phiP = phi - k;
    const double spread = std::cos(phi) * ear / rho;
    switch (zone) {
    case 1: {
        const double C = lobeCentre1 * degToRad + long0;
        return (lambdaP - C) * spread + rk / p0 * C;
    }
    case 3: {
        const double C = lobeCentre3 * degToRad + long0;
        const double d =
            std::fabs(phiP) < 30 * degToRad ? 0.03 * std::sin(3 * std::fabs(phiP)) : 0.03;
        return C * rk / p0 + (lambdaP - C) * spread - 5 * d;
    }
    default: {
        const double C = lobeCentre0 * degToRad + long0;
        phiP = phi - leftK;
        const double d = std::fabs(phiP) < 30 * degToRad
                             ? 0.03 * std::sin(3 * std::fabs(phiP)) + 0.1 * std::fabs(phiP)
                             : westCorrection;
        return C * leftRk / leftP0 + (lambdaP - C) * spread + d;
    }
    }
}

int32_t Tlunmere::pieceOf(double lon, double lat) const {
    if (started && InAntarctica(lon, lat))
        return polarPiece;
    const int32_t zone = lobeOf(lon);
    if (lat * degToRad - k >= 0 && (zone != 0 || lat >= 35))
        return northPiece;
    return zone;
}

void Tlunmere::pieceXY(int32_t piece, double lon, double lat, double& x, double& y) const {
    if (piece == polarPiece) {
        antArcticLLtoXY(lon, lat, x, y);
        return;
    }
    const double phi = lat * degToRad;
    const double lambdaP = lon * degToRad + long0;
    double rho = 0, theta = 0;
    if (piece == northPiece) {
        rho = p0 - integral(phi) * ear;
        theta = std::cos(phi) * ear * lambdaP / rho;
    } else {
        rho = p0 - (phi - k) * ear;
        theta = lobeTheta(piece, lat, lambdaP, rho);
    }
    x = rho * std::sin(theta) + centrex;
    y = p0 - rho * std::cos(theta) + centrey;
}

bool Tlunmere::getXY(double lon, double lat, double& x, double& y) const {
    double xx = 0, yy = 0;
    pieceXY(pieceOf(lon, lat), lon, lat, xx, yy);
    return projection::answer(xx, yy, x, y);
}

// Whether the piece's own formula puts (lon, lat) at (x, y): a candidate of the reverse is only
// taken when it comes back to the point it was worked out from.
bool Tlunmere::lands(int32_t piece, double lon, double lat, double x, double y) const {
    double fx = 0, fy = 0;
    pieceXY(piece, lon, lat, fx, fy);
    return std::fabs(fx - x) <= landsWithin && std::fabs(fy - y) <= landsWithin;
}

// The latitude (radians) at which the cone's radius is rho, north of the standard parallel;
// false beyond the pole.
bool Tlunmere::northLatitude(double rho, double& phi) {
    if (lookup.empty()) {
        lookup.resize(76);
        for (size_t i = 0; i < lookup.size(); ++i)
            lookup[i] = p0 - integral((15.0 + static_cast<double>(i)) * degToRad) * ear;
    }
    if (!(rho <= lookup.front()) || rho < lookup.back())
        return false;
    size_t i = 1;
    while (i + 1 < lookup.size() && rho < lookup[i])
        ++i;
    // The radius falls monotonically with latitude: bisect within the degree, Newton's step
    // inside the bracket when it stays there.
    double lo = (14.0 + static_cast<double>(i)) * degToRad;
    double hi = lo + degToRad;
    const double target = (p0 - rho) / ear;
    double p = lo + (hi - lo) * (lookup[i - 1] - rho) / (lookup[i - 1] - lookup[i]);
    for (int pass = 0; pass < 60 && hi - lo > 1e-15; ++pass) {
        const double f = integral(p) - target;
        if (f == 0)
            break;
        if (f < 0)
            lo = p;
        else
            hi = p;
        const double h = 1e-7;
        const double slope = (integral(p + h) - integral(p - h)) / (2 * h);
        const double next = p - f / slope;
        p = next > lo && next < hi ? next : (lo + hi) / 2;
    }
    phi = p;
    return true;
}

bool Tlunmere::getLL(double x, double y, double& lon, double& lat) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    const double X = x - centrex;
    const double Y = p0 - (y - centrey);
    const double theta = angles::arcTan(X, Y);
    const double rho = std::sqrt(X * X + Y * Y);

    // Antarctica, drawn around its own centre.
    if (started) {
        const double d = std::sqrt((x - ax) * (x - ax) + (y - ay) * (y - ay));
        const double latDeg = d / step - 90;
        if (d / step <= 60) {
            double ang = angles::arcTan(x - ax, y - ay);
            if (ang < 0)
                ang += 2 * pi;
            const double r = d == 0 ? 1 : std::cos(latDeg * degToRad) * ear / d;
            for (const double turn : {0.0, -2 * pi}) {
                const double a = (ang + turn) / r;
                if (a < -0.0001 || a >= 2 * pi - 0.0001)
                    continue;
                const double lonDeg = into(a * radToDeg + 20, -180);
                if (latDeg < LunmereEdge(lonDeg) + onBoundary &&
                    lands(polarPiece, lonDeg, latDeg, x, y)) {
                    lon = lonDeg * degToRad;
                    lat = latDeg * degToRad;
                    return true;
                }
            }
        }
    }

    // The cone north of the standard parallel.
    double phi = 0;
    if (northLatitude(rho, phi)) {
        const double latDeg = phi * radToDeg;
        const double cosPhi = std::cos(phi);
        const double lonDeg =
            cosPhi > 1e-12 ? (theta * rho / (cosPhi * ear) - long0) * radToDeg : 0.0;
        const double left = LunmereLeftedge(latDeg);
        if (lonDeg >= left - onBoundary && lonDeg <= left + 360 + onBoundary &&
            (lonDeg > -28 - onBoundary || latDeg >= 35 - onBoundary) &&
            !(started && latDeg < LunmereEdge(lonDeg) - onBoundary) &&
            lands(northPiece, lonDeg, latDeg, x, y)) {
            lon = lonDeg * degToRad;
            lat = phi;
            return true;
        }
    }

    // The southern lobes (and the western lobe up to 35 degrees N).
    const double latDeg = ((p0 - rho) / ear + k) * radToDeg;
    const double cosPhi = std::cos(latDeg * degToRad);
    const double left = LunmereLeftedge(latDeg);
    for (const int32_t zone : {0, 1, 3}) {
        if (latDeg >= (zone == 0 ? 35 : 15) + onBoundary || !(cosPhi > 1e-12))
            continue;
        // The lobe's angle is linear in the longitude: solve for it from two evaluations.
        const double t0 = lobeTheta(zone, latDeg, 0, rho);
        const double t1 = lobeTheta(zone, latDeg, 1, rho);
        const double lambdaP = (theta - t0) / (t1 - t0);
        const double lonDeg = (lambdaP - long0) * radToDeg;
        const double e = onBoundary;
        const bool inside = zone == 0   ? lonDeg >= left - e && lonDeg <= -28 + e
                            : zone == 1 ? lonDeg > -28 - e && lonDeg <= 70 + e
                                        : lonDeg > 70 - e && lonDeg <= left + 360 + e;
        if (inside && !(started && latDeg < LunmereEdge(lonDeg) - e) &&
            lands(zone, lonDeg, latDeg, x, y)) {
            lon = lonDeg * degToRad;
            lat = latDeg * degToRad;
            return true;
        }
    }
    return false;
}

bool Tlunmere::cross(const xyrec& a, int32_t za, const xyrec& b, int32_t zb, xyrec& first,
                     xyrec& second) const {
    const auto latAt = [&](double lonCut) {
        return a.y + (lonCut - a.x) / (b.x - a.x) * (b.y - a.y);
    };
    if (za == 4 || zb == 4) {
        // Into or out of Antarctica: the mean of the fractions at which the segment meets the
        // edge at either end's longitude.
        const double f1 = (LunmereEdge(a.x) - a.y) / (b.y - a.y);
        const double f2 = (LunmereEdge(b.x) - a.y) / (b.y - a.y);
        const double lon = a.x + (f1 + f2) / 2 * (b.x - a.x);
        const double edge = LunmereEdge(lon);
        const xyrec outside{lon, edge};
        const xyrec inside{lon, edge - 0.001};
        first = za == 4 ? inside : outside;
        second = za == 4 ? outside : inside;
    } else if ((za == 0 && zb == 1) || (za == 1 && zb == 0)) {
        const double lat = latAt(-28);
        const xyrec west{-28, lat};
        const xyrec east{-27.99, lat};
        first = za == 0 ? west : east;
        second = za == 0 ? east : west;
    } else if ((za == 1 && zb == 3) || (za == 3 && zb == 1)) {
        const double lat = latAt(70);
        first = za == 1 ? xyrec{70, lat} : xyrec{70.01, lat};
        second = za == 1 ? xyrec{70.019, lat} : xyrec{70, lat};
    } else {
        // Across the map's east-west edge, with the eastern longitudes taken a turn west.
        const xyrec a2{a.x > 0 ? a.x - 360 : a.x, a.y};
        const xyrec b2{b.x > 0 ? b.x - 360 : b.x, b.y};
        const double f1 = (LunmereLeftedge(a2.y) - a2.x) / (b2.x - a2.x);
        const double f2 = (LunmereLeftedge(b2.y) - a2.x) / (b2.x - a2.x);
        const double lat = a2.y + (f1 + f2) / 2 * (b2.y - a2.y);
        const double left = LunmereLeftedge(lat);
        const xyrec east{left + 360 - 0.001, lat};
        const xyrec west{left + 0.001, lat};
        first = za == 3 ? east : west;
        second = za == 3 ? west : east;
    }
    return std::isfinite(first.x) && std::isfinite(first.y) && std::isfinite(second.x) &&
           std::isfinite(second.y);
}

void Tlunmere::processLine(const Txyvalues& xy) {
    clear();
    if (xy.empty())
        return;
    results.emplace_back();
    const auto add = [this](const xyrec& p) {
        double x = 0, y = 0;
        if (getXY(into(p.x, LunmereLeftedge(p.y)), p.y, x, y))
            results.back().push_back({x, y});
    };
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const xyrec& a = xy[i];
        const xyrec& b = xy[i + 1];
        add(a);
        const int32_t za = inZone(a.x, a.y);
        const int32_t zb = inZone(b.x, b.y);
        if (za == zb)
            continue;
        xyrec first, second;
        const bool found = cross(a, za, b, zb, first, second);
        if (found)
            add(first);
        results.emplace_back();
        if (found)
            add(second);
    }
    add(xy.back());
}

void Tlunmere::addXY(double x, double y) {
    results.back().push_back({x, y});
    minx = std::min(minx, x);
    miny = std::min(miny, y);
    maxx = std::max(maxx, x);
    maxy = std::max(maxy, y);
}

void Tlunmere::addLL(double lon, double lat) {
    double x = 0, y = 0;
    if (getXY(lon, lat, x, y))
        addXY(x, y);
}

void Tlunmere::LunmereSea() {
    started = false;
    doingSea = true;
    clear();
    results.emplace_back();
    minx = miny = 2147483647;
    maxx = maxy = -2147483647;
    // The western edge, then where it meets Antarctica.
    for (int lat = 90; lat >= -55; --lat)
        addLL(LunmereLeftedge(lat), lat);
    double lat = -55;
    while (lat > -90 && lat > LunmereEdge(-148 - lat))
        lat -= 0.001;
    addLL(-148 - lat, lat);
    // Antarctica's edge under the western lobe, then the -28 degree cut up and down.
    for (int lon = -85; lon <= -30; lon += 5)
        addLL(lon, LunmereEdge(lon));
    addLL(-28, LunmereEdge(-28));
    for (int la = -55; la <= 35; ++la)
        addLL(-28, la);
    for (int la = 35; la >= -60; --la)
        addLL(-27.9999, la);
    // Antarctica's edge under the middle lobe up to 20 degrees E.
    addLL(-27.9999, LunmereEdge(-27.9999));
    for (int lon = -20; lon <= 10; lon += 5)
        addLL(lon, LunmereEdge(lon));
    addLL(19.999, LunmereEdge(19.999));
    // The Antarctic piece: its centre, the meridian it is cut along, and its edge.
    double x = 0, y = 0;
    addXY(ax, ay);
    for (int la = -89; la <= -66; ++la) {
        antArcticLLtoXY(19.99, la, x, y);
        addXY(x, y);
    }
    for (int i = 1; i <= 71; ++i) {
        double lon = 20 - 5 * i;
        if (lon < -180)
            lon += 360;
        antArcticLLtoXY(lon, LunmereEdge(lon), x, y);
        addXY(x, y);
    }
    // Antarctica's edge on, the 70 degree cut up and down, and the edge to the far east.
    for (int lon = 20; lon <= 65; lon += 5)
        addLL(lon, LunmereEdge(lon));
    for (int la = -40; la <= 15; la += 5)
        addLL(70, la);
    for (int la = 15; la >= -40; la -= 5)
        addLL(70.0001, la);
    addLL(70.0001, LunmereEdge(70.0001));
    for (int lon = 75; lon <= 260; lon += 5)
        addLL(lon, LunmereEdge(lon));
    lat = -60;
    while (lat < 0 && lat < LunmereEdge(212 - lat))
        lat += 0.0001;
    addLL(212 - lat, lat);
    // The eastern edge up to the north pole.
    for (int j = -22; j <= -1; ++j)
        addLL(272 - 2.5 * (j + 24), 2.5 * j);
    for (int la = 0; la <= 67; ++la)
        addLL(Getalaska(la) + 360, la);
    for (int la = 70; la <= 90; ++la)
        addLL(191, la);
    started = true;
    doingSea = false;
}

} // namespace qv
