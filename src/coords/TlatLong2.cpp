/*
 * Converts between longitude/latitude and plane coordinates for one selected system at a time.
 * Choosing by projection code or by EPSG code sets a shared projection type, and the conversion
 * and validity methods switch on it. The British and Irish grids go to OSTN15 first and then to
 * table definitions, two codes pass coordinates straight through, and the rest goes to the inner
 * converter while the system is marked usable. Select a system before converting; a new object
 * starts on the British grid.
 */
#include "coords/TlatLong2.h"

#include "coords/TProjParams.h"
#include "coords/Tepsg2.h"
#include "coords/TlatLong.h"
#include "coords/Tostn15.h"
#include "foundation/Angles.h"

#include <cmath>
#include <numbers>

namespace qv {

namespace {

// EPSG codes that stand for built-in projection codes; -1 for any other.
int32_t mappedProjection(int32_t epsg) {
    // A block of nine codes shifted by a constant: 3942 gives 542 and 3950 gives 550. The test in
    // epsgOfProjection must stay its exact inverse.
    if (epsg >= 3942 && epsg <= 3950)
        return epsg - 3400;
    switch (epsg) {
    case 27700:
        return 0;
    case 29902:
        return 66;
    case 2157:
        return 67;
    case 3857:
        return 69;
    case 28992:
        return 70;
    // Not symmetrical with epsgOfProjection, which gives 4326 for 101 and nothing for 100, so
    // setEpsg has to put the reported code right itself.
    case 4326:
        return 100;
    case 2154:
        return 500;
    default:
        return -1;
    }
}

// The EPSG code a built-in projection code stands for; -1 for codes that keep the inner
// object's.
int32_t epsgOfProjection(int32_t code) {
    if (code >= 542 && code <= 550)
        return code + 3400;
    switch (code) {
    case 0:
        return 27700;
    case 66:
        return 29902;
    case 67:
        return 2157;
    case 69:
        return 3857;
    case 70:
        return 28992;
    case 101:
        return 4326;
    case 500:
        return 2154;
    // Zero still counts as an answer in setProj, so these two overwrite the stored EPSG code with
    // 0, whereas -1 leaves the inner object's in place.
    case 99:
    case 10000:
        return 0;
    default:
        return -1;
    }
}

} // namespace

TlatLong2::TlatLong2() {
    ll = std::make_unique<TlatLong>();
    setProj(0);
}

// Defined here because the header only forward-declares the types its unique_ptr members own, and
// deleting them needs the complete types.
TlatLong2::~TlatLong2() = default;

// One lookup object serves both setEpsg and the grid fallbacks, so a fallback leaves it set to the
// fallback's code.
Tepsg2& TlatLong2::getEpsg() {
    if (!fepsg)
        fepsg = std::make_unique<Tepsg2>();
    return *fepsg;
}

void TlatLong2::setProj(int32_t projection) {
    fProjType = projection;
    usable_ = true;
    ll->setcode(projection);
    const int32_t epsg = epsgOfProjection(projection);
    if (epsg >= 0) {
        ll->epsgCode = epsg;
        fEpsgCode = epsg;
    } else {
        // Read after setcode has run, so it is whatever code the inner object holds by then.
        fEpsgCode = ll->epsgCode;
    }
}

void TlatLong2::setEpsg(int32_t code) {
    // Skips a repeated table lookup only; a built-in code such as 27700 is applied again each
    // time.
    if (code == fEpsgCode && fProjType == 10000)
        return;
    const int32_t mapped = mappedProjection(code);
    if (mapped >= 0) {
        setProj(mapped);
        if (code == 4326) {
            // Latitude and longitude on WGS84 by its EPSG code: the datum is WGS84 whatever the
            // engine held before, and the converter reports the code it was given.
            ll->setP([&] {
                TProjParams p;
                p.projection = 100;
                p.epsgcode = -1;
                return p;
            }());
            ll->epsgCode = 4326;
            fEpsgCode = 4326;
        }
        return;
    }
    fEpsgCode = code;
    // A zero or negative code is recorded, but the projection type and the usable flag stay as
    // they were.
    if (code <= 0)
        return;
    if (!pp)
        pp = std::make_unique<TProjParams>();
    pp->projection = 10000;
    // When the lookup fails the type still becomes 10000, and the false flag makes getXY, getLL,
    // validLL and validXY answer false without asking the inner object.
    usable_ = TlatLong::readEpsg(getEpsg(), *pp, code);
    ll->setP(*pp);
    fProjType = 10000;
}

bool TlatLong2::fallbackXY(int32_t code, double lon, double lat, double& x, double& y) {
    Tepsg2& e = getEpsg();
    // Set before setEPSG and cleared after the conversion, so that the flag does not stay on in
    // the shared lookup object.
    e.includeUK = code == 27700;
    e.setEPSG(code);
    const bool ok = e.getXY(lon, lat, x, y);
    e.includeUK = false;
    return ok;
}

bool TlatLong2::fallbackLL(int32_t code, double x, double y, double& lon, double& lat) {
    Tepsg2& e = getEpsg();
    e.includeUK = code == 27700;
    e.setEPSG(code);
    const bool ok = e.getLL(x, y, lon, lat);
    e.includeUK = false;
    return ok;
}

bool TlatLong2::getXY(double lon, double lat, double& x, double& y) {
    switch (fProjType) {
    case 0:
        return getOstn().getXY(lon, lat, x, y) || fallbackXY(27700, lon, lat, x, y);
    // The second attempt flips the Northern Ireland flag, so isNi decides the order of the
    // attempts, not which are made. The table fallback uses 29903, although this projection
    // reports 29902.
    case 66:
        return getOstn().getIrishXY(lon, lat, isNi, x, y) ||
               getOstn().getIrishXY(lon, lat, !isNi, x, y) || fallbackXY(29903, lon, lat, x, y);
    case 67:
        return getOstn().getIrishTmXY(lon, lat, isNi, x, y) ||
               getOstn().getIrishTmXY(lon, lat, !isNi, x, y) || fallbackXY(2157, lon, lat, x, y);
    case 99:
    case 101:
        if (!std::isfinite(lon) || !std::isfinite(lat))
            return false;
        x = lon;
        y = lat;
        return true;
    default:
        return usable_ && ll->getXY(lon, lat, x, y);
    }
}

bool TlatLong2::getLL(double& lon, double& lat, double x, double y) {
    switch (fProjType) {
    case 0: {
        if (getOstn().getLL(x, y, lon, lat))
            return true;
        // Off the grid the table's definition answers only when the caller accepts it; the
        // outputs stay as they were otherwise.
        if (!acceptNonOSTN)
            return false;
        return fallbackLL(27700, x, y, lon, lat);
    }
    case 66:
        return getOstn().getIrishLL(x, y, isNi, lon, lat) ||
               getOstn().getIrishLL(x, y, !isNi, lon, lat) || fallbackLL(29903, x, y, lon, lat);
    case 67:
        return getOstn().getIrishTmLL(x, y, isNi, lon, lat) ||
               getOstn().getIrishTmLL(x, y, !isNi, lon, lat) || fallbackLL(2157, x, y, lon, lat);
    case 99:
    case 101:
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        lon = x;
        lat = y;
        return true;
    default:
        // The inner converter takes the point first and the outputs last, the reverse of this
        // method's own order.
        return usable_ && ll->getLL(x, y, lon, lat);
    }
}

bool TlatLong2::validLL(double lon, double lat) {
    const int32_t c = fProjType;
    if (c == 0) {
        double x = 0, y = 0;
        // Stricter than getXY: a point that only the table fallback could convert is not valid
        // here. The range test comes first and spares the grid conversion.
        return Tostn15::BroadlyInRange(lon, lat) && getOstn().getXY(lon, lat, x, y);
    }
    if (c == 64 || c == 69 || c == 101 || (c >= 3001 && c <= 3008))
        return lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90;
    return usable_ && ll->validLL(lon, lat);
}

bool TlatLong2::validXY(double x, double y) {
    switch (fProjType) {
    case 0:
        // The limits themselves are excluded: x = 0 and x = 700000 both fail.
        return x > 0 && x < 700000 && y > 0 && y < 1250000;
    case 99:
        return true;
    case 101:
        return x >= -180 && x <= 180 && y >= -90 && y <= 90;
    default:
        return usable_ && ll->validXY(x, y);
    }
}

// Finds the bearing numerically: converts the point to longitude and latitude, moves 0.001 degrees
// north, converts back, and takes the angle of the displacement from the y axis, in degrees.
double TlatLong2::TrueNorthBearing(double x, double y) {
    double lon = 0, lat = 0;
    (void)getLL(lon, lat, x, y);
    double x2 = 0, y2 = 0;
    (void)getXY(lon, lat + 0.001, x2, y2);
    return angles::arcTan(x2 - x, y2 - y) * 180.0 / std::numbers::pi;
}

// Each call of the installed factory builds a separate converter, so a system selected on one does
// not affect another.
void installLatLongConverter() {
    TlatLongConverter::install([] { return std::make_unique<TlatLong2>(); });
}

} // namespace qv
