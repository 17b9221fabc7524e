#include "coords/Tostn15.h"

#include "coords/Projection_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>

#ifndef QV_OSTN15_DIR
#define QV_OSTN15_DIR ""
#endif

namespace qv {

Tostn15* ostn = nullptr;

Tostn15& getOstn() {
    if (!ostn)
        ostn = new Tostn15();
    return *ostn;
}

void freeOstn() {
    Tostn15* o = ostn;
    ostn = nullptr;
    delete o;
}

namespace {

// The values are millimetres above these offsets (the files' names carry them).
constexpr double eastOffset = 82140.0;
constexpr double northOffset = -84180.0;
constexpr const char* eastFile = "ostn_east_shift_82140";
constexpr const char* northFile = "ostn_north_shift_-84180";
constexpr double gridEast = 700000.0;
constexpr double gridNorth = 1250000.0;
constexpr double tenthMm = 0.0001;

constexpr double grs80a = 6378137.0;
constexpr double grs80b = 6378137.0 * (1.0 - 1.0 / 298.257222101);
constexpr double airyModA = 6377340.189;
constexpr double airyModInvF = 299.3249646;
// EPSG's TM75 to WGS 84 (2), position-vector rotations in arc-seconds.
constexpr const char* tm75ToWgs84 = "482.5,-130.6,564.6,-1.042,-0.214,-0.631,8.15";

// EPSG's area of use of the Irish Grid and Irish Transverse Mercator.
constexpr double irelandSouth = 51.39;
constexpr double irelandNorth = 55.43;
constexpr double irelandWest = -10.56;
constexpr double irelandEast = -5.34;

bool readTable(const std::string& path, std::vector<uint16_t>& values) {
    struct Tclose {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Tclose> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    const size_t count = static_cast<size_t>(Tostn15::eastNodes) * Tostn15::northNodes;
    values.resize(count);
    // Read straight into the table; the file's byte order is turned only on a big-endian host.
    if (std::fread(values.data(), sizeof(uint16_t), count, f.get()) != count)
        return false;
    if constexpr (std::endian::native == std::endian::big)
        for (uint16_t& v : values)
            v = static_cast<uint16_t>((v >> 8) | (v << 8));
    return true;
}

void setTm(Ttm& tm, double a, double b, double k, double lat0, double lon0, double e0, double n0) {
    tm.init(a, b);
    tm.F0 = k;
    tm.setRefLat(lat0);
    tm.setRefLong(lon0);
    tm.e0 = e0;
    tm.n0 = n0;
    // These grids are used far beyond a UTM band's 6 degrees; the caller bounds the area.
    tm.zonewidth = 180.0;
}

} // namespace

bool Tostn15::load(const std::string& folder) {
    folder_.clear();
    east_.clear();
    north_.clear();
    if (!readTable(folder + eastFile, east_) || !readTable(folder + northFile, north_)) {
        east_.clear();
        north_.clear();
        return false;
    }
    folder_ = folder;
    return true;
}

namespace {} // namespace

std::vector<std::string> Tostn15::searchFolders(const std::string& programFolder) {
    std::vector<std::string> folders;
    if (!programFolder.empty())
        folders.push_back(programFolder + (programFolder.back() == '/' ? "" : "/") + "OSTN15/");
    std::string pkg = QV_OSTN15_DIR;
    if (!pkg.empty())
        folders.push_back(pkg + (pkg.back() == '/' ? "" : "/"));
    return folders;
}

namespace {

// The reverse of the grids' engines settles the meridional arc to 0.01 mm.
bool preciseLL(Ttm& tm, double x, double y, double& lon, double& lat) {
    return tm.getLLWithin(x, y, lon, lat, 0.00001);
}

// WGS84 to TM75 by the exact reverse of the seven-parameter step (the translation taken off
// before the transposed rotation and the scale): turning every sign instead is millimetres out
// with a translation of some 600 m and a scale of 8 ppm.
bool wgs84ToTm75(const TtoWGS84& t, double& lon, double& lat) {
    const TdatumParam& p = t.p;
    double x = 0, y = 0, z = 0;
    TtoWGS84::GeoToXYZ(t.wgs84, lon * projection::degToRad, lat * projection::degToRad, 0, x, y, z);
    const double m = 1.0 / (1.0 + p.ppm);
    x -= p.dx;
    y -= p.dy;
    z -= p.dz;
    const double xs = (x + p.rz * y - p.ry * z) * m;
    const double ys = (-p.rz * x + y + p.rx * z) * m;
    const double zs = (p.ry * x - p.rx * y + z) * m;
    double lo = 0, la = 0, h = 0;
    TtoWGS84::XYZtoGeo(p, xs, ys, zs, lo, la, h);
    return projection::answer(lo * projection::radToDeg, la * projection::radToDeg, lon, lat);
}

// Writes a result to the outputs unless it is exactly the origin (0, 0), which the British and
// the Irish Grid's reverse never give for a point they convert.
bool giveUnlessOrigin(double a, double b, double& outA, double& outB) {
    if (a == 0.0 && b == 0.0)
        return false;
    outA = a;
    outB = b;
    return true;
}

} // namespace

Tostn15::Tostn15() : Tostn15(searchFolders(os ? os->fbasedir : std::string())) {}

Tostn15::Tostn15(const std::string& folder) : Tostn15(std::vector<std::string>{folder}) {}

Tostn15::Tostn15(const std::vector<std::string>& folders) {
    setEngines();
    for (const std::string& folder : folders)
        if ((fvalid = load(folder)))
            break;
}

void Tostn15::setEngines() {
    setTm(pseudo_, grs80a, grs80b, 0.9996012717, 49.0, -2.0, 400000.0, -100000.0);
    setTm(itm_, grs80a, grs80b, 0.99982, 53.5, -8.0, 600000.0, 750000.0);
    setTm(irish_, airyModA, airyModA * (1.0 - 1.0 / airyModInvF), 1.000035, 53.5, -8.0, 200000.0,
          250000.0);
    tm75_.loadTowgs(tm75ToWgs84, airyModA, airyModInvF);
}

bool Tostn15::shiftAt(double e, double n, double& dx, double& dy) const {
    // The negated tests let not-a-number through to false.
    if (!fvalid || !(e >= 0.0 && e <= gridEast && n >= 0.0 && n <= gridNorth))
        return false;
    // A point on the far edge of the grid lies in the last cell, at its far side.
    const int32_t ek = std::min(static_cast<int32_t>(e / 1000.0), eastNodes - 2);
    const int32_t nk = std::min(static_cast<int32_t>(n / 1000.0), northNodes - 2);
    const double t = e / 1000.0 - ek;
    const double u = n / 1000.0 - nk;
    const size_t ll = static_cast<size_t>(ek) + static_cast<size_t>(nk) * eastNodes;
    const size_t lr = ll + 1;
    const size_t ul = ll + eastNodes;
    const size_t ur = ul + 1;
    const auto blend = [&](const std::vector<uint16_t>& v, double offset) {
        return ((1 - t) * (1 - u) * v[ll] + t * (1 - u) * v[lr] + (1 - t) * u * v[ul] +
                t * u * v[ur] + offset) /
               1000.0;
    };
    dx = blend(east_, eastOffset);
    dy = blend(north_, northOffset);
    return true;
}

bool Tostn15::getXY(double lon, double lat, double& x, double& y) const {
    double e = 0;
    double n = 0;
    double dx = 0;
    double dy = 0;
    return fvalid && pseudo_.getXY(lon, lat, e, n) && shiftAt(e, n, dx, dy) &&
           giveUnlessOrigin(e + dx, n + dy, x, y);
}

bool Tostn15::getLL(double x, double y, double& lon, double& lat) const {
    double dx = 0;
    double dy = 0;
    if (!shiftAt(x, y, dx, dy))
        return false;
    double lastDx = dx;
    double lastDy = dy;
    for (int pass = 0; pass < 20; ++pass) {
        if (!shiftAt(x - lastDx, y - lastDy, dx, dy))
            return false; // moved off the grid
        const bool settled = std::abs(dx - lastDx) < tenthMm && std::abs(dy - lastDy) < tenthMm;
        lastDx = dx;
        lastDy = dy;
        if (settled)
            break;
    }
    double lo = 0;
    double la = 0;
    return preciseLL(pseudo_, x - dx, y - dy, lo, la) && giveUnlessOrigin(lo, la, lon, lat);
}

bool Tostn15::inIreland(double lon, double lat) const {
    return lon >= irelandWest && lon <= irelandEast && lat >= irelandSouth && lat <= irelandNorth;
}

bool Tostn15::getIrishTmXY(double lon, double lat, bool /*isNI*/, double& x, double& y) const {
    if (!inIreland(lon, lat))
        return false;
    return itm_.getXY(lon, lat, x, y);
}

bool Tostn15::getIrishTmLL(double x, double y, bool /*isNI*/, double& lon, double& lat) const {
    double lo = 0;
    double la = 0;
    if (!preciseLL(itm_, x, y, lo, la) || !inIreland(lo, la))
        return false;
    lon = lo;
    lat = la;
    return true;
}

bool Tostn15::getIrishXY(double lon, double lat, bool /*isNI*/, double& x, double& y) const {
    if (!inIreland(lon, lat))
        return false;
    double lo = lon;
    double la = lat;
    if (!wgs84ToTm75(tm75_, lo, la))
        return false;
    return irish_.getXY(lo, la, x, y);
}

bool Tostn15::getIrishLL(double x, double y, bool /*isNI*/, double& lon, double& lat) const {
    double lo = 0;
    double la = 0;
    return preciseLL(irish_, x, y, lo, la) && tm75_.transformDegrees(lo, la) && inIreland(lo, la) &&
           giveUnlessOrigin(lo, la, lon, lat);
}

bool Tostn15::BroadlyInRange(double lon, double lat) {
    return lon > -8.0 && lon < 2.0 && lat > 49.0 && lat < 61.0;
}

double Tostn15::TrueNorthBearing(double x, double y) const {
    double lon = 0;
    double lat = 0;
    double x2 = x;
    double y2 = y;
    // The flags are not consulted: a point off the grid leaves x2, y2 at the point itself and
    // answers 90.
    (void)getLL(x, y, lon, lat);
    (void)getXY(lon, lat + 0.001, x2, y2);
    const double dx = x2 - x;
    const double dy = y2 - y;
    if (dy == 0.0)
        return dx >= 0.0 ? 90.0 : -90.0;
    return std::atan2(dx, dy) * projection::radToDeg;
}

} // namespace qv
