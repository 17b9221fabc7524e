/*
 * Builds the datum table from row texts and moves points between datums by way of WGS84. The build
 * parses each row once into a heap record and hangs its pointer on the list item, so lookups by
 * key, number or address all go through the list. A conversion adds the source datum's step to
 * reach WGS84, then takes the target's step backwards. Ellipsoids must be loaded before datum rows
 * are parsed, and the WGS84 pointer is looked up last because conversions compare against it and
 * use its axes.
 */
#include "coords/Tdatums.h"

#include "coords/Projection_p.h"
#include "coords/Tdatums_p.h"
#include "coords/TtoWGS84.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

Tdatums* datumMan = nullptr;

// A call after freeDatumMan builds a new table, so Tdatum pointers taken from the earlier one must
// not be kept across it.
Tdatums& getDatumMan() {
    if (!datumMan)
        datumMan = new Tdatums();
    return *datumMan;
}

void freeDatumMan() {
    Tdatums* d = datumMan;
    datumMan = nullptr;
    delete d;
}

// WGS 1984 with 6378137 and 298.257223563 gives b = 6356752.314 and e2 = 0.00669438. An inverse
// flattening of 0 would divide by zero; loaddatum lets only values above 1 through.
void TdatumParam::setEllipsoid(double semiMajor, double inverseFlattening) {
    a = semiMajor;
    b = semiMajor * (1.0 - 1.0 / inverseFlattening);
    e2 = (a * a - b * b) / (a * a);
    n = (a - b) / (a + b);
}

void Tdatum::setfactor(double value) {
    if (value == sfactor)
        return;
    sfactor = value;
    // The copy carries the shift and n along. n is a ratio of the axes, so scaling both leaves it
    // valid.
    scaled = param;
    // With factor 0.9996 the Airy axis 6377563.396 becomes 6375012.371.
    scaled.a = param.a * value;
    scaled.b = param.b * value;
    scaled.e2 = (scaled.a * scaled.a - scaled.b * scaled.b) / (scaled.a * scaled.a);
}

namespace {

using projection::degToRad;
// Arc-seconds to radians as the table's rows have always been read.
constexpr double arcSecondsPerRadian = 206265.0;
constexpr double defaultFactor = 0.9996;

// The number stands apart from the text here because these rows do not pass through the stripping
// and sorting that the regional rows get.
struct TglobalRow {
    const char* text;
    int32_t mif;
};
// Inserted at the front in this order, so that the list begins WGS84, WGS72, ... GRS67.
constexpr TglobalRow kGlobalRows[] = {
    {"GRS67: Global=GRS 67,0,0,0,0,0", 32},    {"GRS80: Global=GRS 80,0,0,0,0,0", 0},
    {"WGS60: Global=WGS 1960,0,0,0,0,0", 101}, {"WGS66: Global=WGS 1966,0,0,0,0,0", 102},
    {"WGS72: Global=WGS 1972,0,0,0,0,0", 103}, {"WGS84: Global=WGS 1984,0,0,0,0,0", 104},
};

// A row text without a leading "(number)"; the number goes to `id` when asked.
std::string withoutNumber(const std::string& text, int32_t* id) {
    if (text.empty() || text.front() != '(')
        return text;
    // The first ")" ends the number, so later brackets stay in the key: "(14)BELLEVUE (IGN);: ..."
    // gives 14 and "BELLEVUE (IGN);: ...". Without a ")" the text is returned whole and `id` is
    // untouched.
    const std::size_t close = text.find(')');
    if (close == std::string::npos)
        return text;
    if (id)
        *id = Tos::StrToInt(text.substr(1, close - 1));
    return text.substr(close + 1);
}

// Takes the next field off `rest`. One that does not read counts as 0, and the fields after it
// keep their places.
double nextValue(std::string& rest) {
    double v = 0;
    if (!Tos::StrToDoubleUK(Tos::getnext(rest), v))
        return 0;
    return v;
}

// Appends the non-blank lines of a configuration file; a file that is there but cannot be read
// is logged.
void appendLines(plat::TStringList& list, const std::string& path) {
    if (path.empty())
        return;
    plat::TStringList lines;
    int error = 0;
    if (!lines.loadFromFile(path, &error)) {
        // The custom files are optional, so a missing one passes silently.
        if (!plat::isMissingFileError(error))
            r_base::log("r_LL.Tdatums: cannot read " + path);
        return;
    }
    for (int i = 0; i < lines.count(); ++i)
        if (!Tos::Trim(lines[i]).empty())
            list.add(lines[i]);
}

// The Molodensky differences at a point (radians, metres) for the parameters of `d`, evaluated
// on d's own ellipsoid.
void molodensky(const TdatumParam& d, double lon, double lat, double h, double& dLon, double& dLat,
                double& dH) {
    // `rho` is the radius of curvature along the meridian and `nu` the one across it; they turn
    // metres into radians of latitude and longitude. At latitude 0, longitude 0 and height 0 with
    // dx 375, dy -111 and da 573.604 on Airy 1830, dLon is -111 / 6377563 = -0.0000174 and dH is
    // 375 - 573.604 = -198.604.
    const double sinLat = std::sin(lat);
    const double cosLat = std::cos(lat);
    const double sinLon = std::sin(lon);
    const double cosLon = std::cos(lon);
    const double q = std::sqrt(1.0 - d.e2 * sinLat * sinLat);
    const double rho = d.a * (1.0 - d.e2) / (q * q * q);
    const double nu = d.a / q;
    dLat = (-d.dx * sinLat * cosLon - d.dy * sinLat * sinLon + d.dz * cosLat +
            d.da * (nu * d.e2 * sinLat * cosLat) / d.a +
            d.df * (rho * d.a / d.b + nu * d.b / d.a) * sinLat * cosLat) /
           (rho + h);
    dLon = (-d.dx * sinLon + d.dy * cosLon) / ((nu + h) * cosLat);
    dH = d.dx * cosLat * cosLon + d.dy * cosLat * sinLon + d.dz * sinLat - d.da * d.a / nu +
         d.df * (d.b / d.a) * nu * sinLat * sinLat;
}

} // namespace

Tdatums::Tdatums() : Tdatums(os ? os->fconfig : std::string()) {}

Tdatums::Tdatums(const std::string& configFolder) : fdefault(std::make_unique<Tdatum>()) {
    build(configFolder);
}

Tdatums::~Tdatums() = default;

void Tdatums::build(const std::string& configFolder) {
    // The built-in rows in case-insensitive order of their keys.
    struct Trow {
        std::string text;
        int32_t id = 0;
    };
    std::vector<Trow> rows;
    for (const char* row : datumRows()) {
        Trow r;
        r.text = withoutNumber(row, &r.id);
        rows.push_back(std::move(r));
    }
    const auto keyOfRow = [](const std::string& text) {
        return std::string_view(text).substr(0, text.find('='));
    };
    // Some keys occur twice, such as "INDIAN 1975: Thailand" with two different shifts. The stable
    // sort keeps such rows in table order, so their sequence in the list is fixed.
    std::stable_sort(rows.begin(), rows.end(), [&](const Trow& a, const Trow& b) {
        return plat::compareTextAscii(keyOfRow(a.text), keyOfRow(b.text)) < 0;
    });
    for (Trow& r : rows) {
        const int at = datums.add(std::move(r.text));
        datums.setTag(at, r.id);
    }
    for (const TglobalRow& g : kGlobalRows) {
        datums.insert(0, g.text);
        datums.setTag(0, g.mif);
    }
    const std::string folder = configFolder;
    appendLines(datums, folder.empty() ? std::string() : folder + "custom datums.txt");
    for (const char* row : ellipsoidRows())
        ellipsoids.add(row);
    // Custom ellipsoids have to be in before the loop below, which looks up each datum row's
    // ellipsoid by name.
    appendLines(ellipsoids, folder.empty() ? std::string() : folder + "custom ellipsoids.txt");

    // No step in the loop header: after a removal the next row has moved to index i.
    for (int i = 0; i < datums.count();) {
        const std::string text = withoutNumber(datums[i], nullptr);
        const std::size_t eq = text.find('=');
        const std::string def = eq == std::string::npos ? text : text.substr(eq + 1);
        TdatumParam p;
        if (!loaddatum(p, def)) {
            // A row whose ellipsoid the table lacks has no axes to convert with.
            r_base::log("r_LL.Tdatums: datum skipped, its ellipsoid is not in the table: " +
                        datums[i]);
            datums.remove(i);
            continue;
        }
        auto d = std::make_unique<Tdatum>();
        d->mifcode = static_cast<int32_t>(datums.tag(i));
        d->param = p;
        // Needs `param` filled first, since `scaled` is computed from it.
        d->setfactor(defaultFactor);
        // The list keeps a plain pointer while `owned_` frees the record. Growth of the vector
        // moves only the unique_ptr, so the address stays good.
        datums.setObject(i, d.get());
        owned_.push_back(std::move(d));
        ++i;
    }
    wgs84 = find("WGS84: Global");
}

Tdatum* Tdatums::datum(int i) const {
    if (i < 0 || i >= datums.count())
        return nullptr;
    return static_cast<Tdatum*>(datums.objects(i));
}

Tdatum* Tdatums::find(std::string_view key) const {
    return datum(datums.indexOfName(key));
}

// Goes by list order, and rows without a number carry 0. Asking for 0 therefore finds "GRS80:
// Global", the first row with that number. Each row must have its Tdatum; build removes those it
// could not give one.
Tdatum* Tdatums::findMif(int32_t mifcode) const {
    for (int i = 0; i < datums.count(); ++i)
        if (datum(i)->mifcode == mifcode)
            return datum(i);
    return nullptr;
}

// Matches by address, so `fdefault` or a copy of a row's datum gives an empty key.
std::string Tdatums::keyOf(const Tdatum* d) const {
    const int i = d ? datums.indexOfObject(d) : -1;
    return i < 0 ? std::string() : datums.names(i);
}

bool Tdatums::loaddatum(TdatumParam& datum, const std::string& def) const {
    std::string rest = def;
    const std::string name = Tos::getnext(rest);
    const int e = name.empty() ? -1 : ellipsoids.indexOfName(name);
    if (e < 0)
        return false;
    std::string axes = ellipsoids.valueFromIndex(e);
    const double a = nextValue(axes);
    const double f = nextValue(axes);
    // The negated comparisons also turn away NaN, and an inverse flattening above 1 keeps b
    // positive.
    if (!(a > 0) || !(f > 1) || !std::isfinite(a) || !std::isfinite(f))
        return false;
    datum.setEllipsoid(a, f);
    // The row holds the difference times 10^4: 0.1196 becomes 0.00001196.
    datum.df = nextValue(rest) / 1e4;
    datum.dx = nextValue(rest);
    datum.dy = nextValue(rest);
    datum.dz = nextValue(rest);
    datum.da = nextValue(rest);
    datum.transform = 0;
    if (!Tos::Trim(rest).empty()) {
        datum.ppm = nextValue(rest);
        // A scale of 0 or below leaves `transform` at 0 and the rotations unread. The scale and
        // rotations are written only when present, so a reused record keeps its older values.
        if (!(datum.ppm <= 0)) {
            datum.transform = 1;
            datum.rx = nextValue(rest) / arcSecondsPerRadian;
            datum.ry = nextValue(rest) / arcSecondsPerRadian;
            datum.rz = nextValue(rest) / arcSecondsPerRadian;
        }
    }
    return true;
}

void Tdatums::setDefault(double a, double f) {
    fdefault->param.setEllipsoid(a, f);
    fdefault->setfactor(1);
}

bool Tdatums::transform(const Tdatum& source, const Tdatum& target, double& lon, double& lat,
                        double& altitude) const {
    // Works on copies, so a failed conversion leaves the caller's point alone.
    double lo = lon, la = lat, h = altitude;
    // WGS84 is recognised by address, and its own step is skipped.
    if (&source != wgs84) {
        const TdatumParam& s = source.param;
        if (s.transform == 0) {
            double dLo = 0, dLa = 0, dH = 0;
            molodensky(s, lo, la, h, dLo, dLa, dH);
            lo += dLo;
            la += dLa;
            h += dH;
        } else {
            double x = 0, y = 0, z = 0;
            TtoWGS84::GeoToXYZ(s, lo, la, h, x, y, z);
            // The record holds parts per million and the call takes a plain factor: 2 ppm goes in
            // as 0.000002. The result is in WGS84 coordinates, hence the WGS84 ellipsoid on the
            // way back to latitude and longitude.
            TtoWGS84::BursaWolf(s, s.ppm / 1e6, x, y, z);
            TtoWGS84::XYZtoGeo(wgs84->param, x, y, z, lo, la, h);
        }
    }
    if (&target != wgs84) {
        const TdatumParam& t = target.param;
        if (t.transform == 0) {
            double dLo = 0, dLa = 0, dH = 0;
            // The same differences as in the source step, but taken at the WGS84 position and
            // subtracted. They are not evaluated at the target's own position, so going there and
            // back need not return exactly the starting values.
            molodensky(t, lo, la, h, dLo, dLa, dH);
            lo -= dLo;
            la -= dLa;
            h -= dH;
        } else {
            double x = 0, y = 0, z = 0;
            TtoWGS84::GeoToXYZ(wgs84->param, lo, la, h, x, y, z);
            TtoWGS84::ReverseBursaWolf(t, t.ppm / 1e6, x, y, z);
            TtoWGS84::XYZtoGeo(t, x, y, z, lo, la, h);
        }
    }
    if (!std::isfinite(lo) || !std::isfinite(la) || !std::isfinite(h))
        return false;
    lon = lo;
    lat = la;
    altitude = h;
    return true;
}

bool Tdatums::transformdegrees(const Tdatum& source, const Tdatum& target, double& lon,
                               double& lat) const {
    double lo = lon * degToRad, la = lat * degToRad, h = 0;
    if (!transform(source, target, lo, la, h))
        return false;
    lon = lo / degToRad;
    lat = la / degToRad;
    return true;
}

} // namespace qv
