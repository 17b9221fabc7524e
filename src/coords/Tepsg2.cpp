#include "coords/Tepsg2.h"

#include "coords/Projection_p.h"
#include "coords/TLambertsConic.h"
#include "coords/Tdatums.h"
#include "coords/TdoubleStereo.h"
#include "coords/TdutchRDnew.h"
#include "coords/Tglobe.h"
#include "coords/Ttm.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TStringList.h"
#include "storage/TliteDB.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qv {

namespace {

constexpr const char* defaultSpheroid = "6377563.396,299.3249646";
// Degrees in one radian's worth of the WKT's angular unit factor: the first UNIT of a WKT gives
// radians per unit, and the list keeps degrees per unit.
constexpr double radiansPerDegree = 0.017453292519943;

// A parameter of the list, or `fallback` when the key is absent.
double number(const plat::TStringList& list, std::string_view key, double fallback) {
    const int i = list.indexOfName(key);
    return i < 0 ? fallback : Tos::StrToDoubleUK(Tos::Trim(list.valueFromIndex(i)));
}

bool has(const plat::TStringList& list, std::string_view key) {
    return list.indexOfName(key) >= 0;
}

// "epsg,a,f,k" (the word "epsg" skipped) into a, f and k; false when a or f is missing.
bool parseEllipsoid(const std::string& text, double& a, double& f, double& k) {
    std::string rest = text;
    std::array<double, 3> v{0, 0, 1};
    size_t got = 0;
    while (!rest.empty() && got < v.size()) {
        const std::string field = Tos::Trim(Tos::getnext(rest));
        if (field == "epsg")
            continue;
        v[got++] = Tos::StrToDoubleUK(field);
    }
    if (got < 2 || !(v[0] > 0))
        return false;
    a = v[0];
    f = v[1];
    k = got > 2 ? v[2] : 1;
    return true;
}

// The lower-case form of a node name (A-Z only).
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The n-th comma-separated field (from 1) of a node's content, quotes removed.
std::string field(const std::string& content, int n) {
    std::string rest = content;
    std::string f;
    for (int i = 0; i < n; ++i)
        f = Tos::getnext(rest);
    return f;
}

} // namespace

Tepsg2::Tepsg2() : Tepsg2((os ? os->fbasedir : plat::folders().programDir) + "epsg.db") {}

Tepsg2::Tepsg2(const std::string& tableFile) : datum(std::make_unique<Tdatum>()) {
    // The table is read, never written: a missing file is not opened, since opening would make
    // an empty database beside the program.
    if (!tableFile.empty() && plat::isRegularFile(tableFile)) {
        db = std::make_unique<TliteDB>();
        db->suppressErrorMessages = true;
        db->setfile(tableFile);
        if (!db->valid() || !db->tableExists("epsg"))
            db.reset();
    }
}

Tepsg2::~Tepsg2() = default;

bool Tepsg2::hasTable() const {
    return db != nullptr;
}

bool Tepsg2::row(int32_t code, TepsgRow& out) {
    if (!db)
        return false;
    sqlite3_stmt* stmt = db->start("SELECT * FROM epsg WHERE code=" + std::to_string(code));
    if (!stmt)
        return false;
    const bool found = db->getnext(stmt);
    if (found) {
        out.code = code;
        out.name = db->getstr(stmt, 1);
        out.projection = db->getstr(stmt, 2);
        out.params = db->getstr(stmt, 3);
    }
    db->finish(stmt);
    return found;
}

std::string Tepsg2::definitionWKT(int32_t code) {
    TepsgRow r;
    return row(code, r) ? WKTofRow(r) : std::string();
}

std::string Tepsg2::WKTofRow(const TepsgRow& row) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::size_t start = 0;
    while (start <= row.params.size()) {
        std::size_t end = row.params.find('\n', start);
        if (end == std::string::npos)
            end = row.params.size();
        std::string line = row.params.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        start = end + 1;
    }
    auto value = [&keys](const std::string& key, const std::string& fallback) {
        for (const auto& [k, v] : keys)
            if (k == key)
                return v;
        return fallback;
    };
    // Names go between double quotes, which they cannot hold themselves.
    auto quoted = [](std::string text) {
        std::replace(text.begin(), text.end(), '"', '\'');
        return "\"" + text + "\"";
    };
    // Numbers stay as the table writes them; anything else makes the definition unusable.
    auto number = [](const std::string& text) {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size() && std::isfinite(v);
    };
    auto numbers = [&number](const std::string& list, std::size_t least, std::size_t most) {
        std::size_t count = 0;
        std::size_t from = 0;
        while (true) {
            const std::size_t comma = list.find(',', from);
            if (!number(list.substr(from, comma == std::string::npos ? comma : comma - from)))
                return false;
            ++count;
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        return count >= least && count <= most;
    };
    const std::string spheroid = value("spheroid", "6377563.396,299.3249646");
    const std::string towgs84 = value("towgs84", "");
    const std::string primem = value("primem", "0");
    const std::string angle = value("angle units", "1");
    const std::string unit = value("unit", "1");
    if (!numbers(spheroid, 2, 2) || (!towgs84.empty() && !numbers(towgs84, 3, 7)) ||
        !number(primem) || !number(angle) || !number(unit))
        return {};
    // Radians per angular unit of so many degrees.
    auto radiansPer = [](const std::string& degrees) {
        if (degrees == "1")
            return std::string("0.0174532925199433");
        char text[32];
        std::snprintf(text, sizeof text, "%.17g",
                      0.0174532925199433 * std::strtod(degrees.c_str(), nullptr));
        return std::string(text);
    };
    const std::string authority = "AUTHORITY[\"EPSG\",\"" + std::to_string(row.code) + "\"]";
    const std::string geogcsName = value("geogcs", row.projection.empty() ? row.name : "unknown");
    std::string geogcs = "GEOGCS[" + quoted(geogcsName) + ",DATUM[" +
                         quoted(value("datum", "unknown")) + ",SPHEROID[" +
                         quoted(value("ellipsoid", "unnamed")) + "," + spheroid + "]" +
                         (towgs84.empty() ? "" : ",TOWGS84[" + towgs84 + "]") + "],PRIMEM[" +
                         (primem == "0" ? "\"Greenwich\"" : "\"unnamed\"") + "," + primem +
                         "],UNIT[\"degree\"," + radiansPer(angle) + "]";
    if (row.projection.empty())
        return geogcs + "," + authority + "]";
    // A method without a name says nothing another program could use. Krovak and polar
    // stereographic systems count their axes other than east and north, which the table does
    // not record: a definition without them would place the data elsewhere.
    if (row.projection == "unknown" || row.projection.starts_with("Krovak") ||
        row.projection.starts_with("Polar_Stereographic"))
        return {};
    geogcs += "]";
    static const char* const kNotParameters[] = {
        "spheroid",  "towgs84",     "datum",      "primem", "geogcs",   "unit",
        "ellipsoid", "angle units", "projection", "projcs", "extension"};
    // A system that the method and parameters do not describe (the web's spherical Mercator)
    // carries its definition in an extension node, as the table has it.
    const std::string extensionText = value("extension", "");
    const std::string extension =
        extensionText.empty() ? std::string() : ",EXTENSION[" + extensionText + "]";
    std::string params;
    for (const auto& [k, v] : keys) {
        if (std::find(std::begin(kNotParameters), std::end(kNotParameters), k) !=
            std::end(kNotParameters))
            continue;
        if (!number(v))
            return {};
        params += ",PARAMETER[" + quoted(k) + "," + v + "]";
    }
    return "PROJCS[" + quoted(value("projcs", row.name)) + "," + geogcs + ",PROJECTION[" +
           quoted(row.projection) + "]" + params + ",UNIT[" +
           (unit == "1" ? std::string("\"metre\"") : std::string("\"unit\"")) + "," + unit + "]" +
           extension + "," + authority + "]";
}

std::vector<TepsgRow> Tepsg2::rows() {
    std::vector<TepsgRow> all;
    if (!db)
        return all;
    sqlite3_stmt* stmt = db->start("SELECT * FROM epsg ORDER BY code");
    if (!stmt)
        return all;
    while (db->getnext(stmt)) {
        TepsgRow r;
        r.code = Tos::StrToInt(db->getstr(stmt, 0));
        r.name = db->getstr(stmt, 1);
        r.projection = db->getstr(stmt, 2);
        r.params = db->getstr(stmt, 3);
        all.push_back(std::move(r));
    }
    db->finish(stmt);
    return all;
}

bool Tepsg2::getPP(TProjParams& record, int32_t code) {
    record.scaling = 1;
    record.epsgcode = code;
    if (code == 27700 && !includeUK) {
        record.projection = 0;
        return true;
    }
    if (code == 28992) {
        record.projection = 70;
        return true;
    }
    if (code == 3857) {
        record.projection = 69;
        return true;
    }
    TepsgRow r;
    if (!row(code, r)) {
        // Not found: the record names no system, so nothing runs it as some other one.
        record.projection = -1;
        record.epsgcode = 0;
        unsupportedName = std::to_string(code);
        return false;
    }
    plat::TStringList list;
    list.setText(r.params);
    if (getPP(record, r.projection, list))
        return true;
    record.epsgcode = 0;
    return false;
}

bool Tepsg2::getPP(TProjParams& record, const std::string& projectionName,
                   const plat::TStringList& list) {
    record.scaling = 1;
    std::string name = projectionName;
    std::replace(name.begin(), name.end(), ' ', '_');
    record.projection = projCode(name);
    if (record.projection < 0) {
        unsupportedName = name;
        return false;
    }
    unsupportedName.clear();
    record.southPositive = name == "Transverse_Mercator_South_Orientated";
    record.singleParallel = record.projection == 62 && name.find("_1SP") != std::string::npos;

    const int si = list.indexOfName("spheroid");
    const std::string s = si < 0 ? std::string(defaultSpheroid) : list.valueFromIndex(si);
    const double k = number(list, "scale_factor", 1);
    record.datumName = "epsg," + s + "," + Tos::DoubleToString(10, ".", k);
    std::string rest = s;
    const double a = Tos::StrToDoubleUK(Tos::Trim(Tos::getnext(rest)));
    const double f = Tos::StrToDoubleUK(Tos::Trim(Tos::getnext(rest)));
    record.towgs84str = list.values("towgs84");
    setCode(record.epsgcode, record.towgs84str, a, f);

    const double d = number(list, "angle units", 1);
    const double u = number(list, "unit", 1);
    record.refeasting = number(list, "false_easting", 0) * u;
    record.refnorthing = number(list, "false_northing", 0) * u;
    const double longitude = number(list, "central_meridian", 0) + number(list, "primem", 0);
    switch (record.projection) {
    case 61:
        record.reflatitude = number(list, "latitude_of_origin", 0) * d;
        record.reflongitude = longitude;
        record.scaling = k;
        return true;
    case 62:
        record.reflongitude = longitude;
        if (!record.singleParallel &&
            (!has(list, "standard_parallel_1") || !has(list, "standard_parallel_2")))
            record.singleParallel = true;
        if (record.singleParallel) {
            record.parallelNorth = number(list, "latitude_of_origin", 40) * d;
            record.parallelSouth = record.parallelNorth - 0.00001;
            record.reflatitude = record.parallelNorth;
        } else {
            record.reflatitude = number(list, "latitude_of_origin", 40) * d;
            record.parallelNorth = number(list, "standard_parallel_2", 40) * d;
            record.parallelSouth = number(list, "standard_parallel_1", 40) * d;
            if (record.parallelSouth > record.parallelNorth)
                std::swap(record.parallelSouth, record.parallelNorth);
        }
        return true;
    case 68:
        record.reflatitude = number(list, "latitude_of_origin", 40) * d;
        record.reflongitude = longitude;
        record.scaling = k;
        return true;
    default:
        return false; // 69, 70 and 100 are not made from a row
    }
}

int32_t Tepsg2::projCode(const std::string& name) {
    if (name.empty())
        return 100;
    if (name == "Netherlands RD New" || name == "Oblique_Stereographic")
        return 68;
    if (name == "WGS 84 / Pseudo-Mercator" || name == "Web Pseudo-Mercator")
        return 69;
    if (name == "Transverse_Mercator" || name == "Transverse_Mercator_South_Orientated")
        return 61;
    // The west-orientated cone counts x westwards and the Belgian variant turns its grid by a
    // small angle: the conic engine makes neither, and a plain cone would put their points
    // kilometres or metres out, so they are not taken.
    if (name.find("West_Orientated") != std::string::npos || name.ends_with("_Belgium"))
        return -1;
    if (name.starts_with("Lambert_Conformal_Conic") || name.starts_with("Lambert_Conic_Conformal"))
        return 62;
    return -1;
}

void Tepsg2::setCode(int32_t /*code*/, const std::string& towgs84, double a, double f) {
    w.loadTowgs(towgs84, a, f);
}

bool Tepsg2::codeExists(int32_t code) {
    return db && db->exists("epsg", "code=" + std::to_string(code));
}

std::string Tepsg2::EPSGname(int32_t code) {
    return db ? db->getS("epsg", "name", "code=" + std::to_string(code)) : std::string();
}

bool Tepsg2::supported(const std::string& name) {
    return projCode(name) >= 0;
}

bool Tepsg2::supported(int32_t code) {
    unsupportedName.clear();
    const std::string name =
        db ? db->getS("epsg", "projection", "code=" + std::to_string(code)) : std::string();
    if (name.empty() || name == "unknown") {
        unsupportedName = std::to_string(code);
        return false;
    }
    if (supported(name))
        return true;
    unsupportedName = std::to_string(code) + " \"" + name + "\"";
    return false;
}

void Tepsg2::setEPSG(int32_t code) {
    // 27700 loaded as the OSTN15 grid (which converts nothing here) is read again from its row
    // once includeUK asks for the row.
    if (code == fcode && !(includeUK && fp.projection == 0))
        return;
    TProjParams record;
    const bool usable = getPP(record, code);
    // A geographic row is latitude and longitude on its own datum: it converts here too.
    const bool geographic = !usable && record.projection == 100 && codeExists(code);
    if (!usable && !geographic) {
        fcode = 0;
        return;
    }
    fp = record;
    fp.epsgcode = code;
    fcode = code;
    double a = 0, f = 0, k = 1;
    const bool parsed = parseEllipsoid(fp.datumName, a, f, k);
    if (parsed) {
        datum->param.setEllipsoid(a, f);
        datum->setfactor(k);
    }
    switch (fp.projection) {
    case 61:
        if (!tm)
            tm = std::make_unique<Ttm>();
        tm->setRefLat(fp.reflatitude);
        tm->setRefLong(fp.reflongitude);
        tm->e0 = fp.refeasting;
        tm->n0 = fp.refnorthing;
        tm->F0 = fp.scaling;
        tm->southPositive = fp.southPositive;
        tm->setDatum(datum.get());
        break;
    case 62:
        if (!lc)
            lc = std::make_unique<TLambertsConic>();
        lc->setreflat(fp.reflatitude);
        lc->setreflong(fp.reflongitude);
        lc->refeasting = fp.refeasting;
        lc->refnorthing = fp.refnorthing;
        lc->setps(fp.parallelSouth);
        lc->setpn(fp.parallelNorth);
        lc->fdatum = datum.get();
        break;
    case 68:
        if (!stereo)
            stereo = std::make_unique<TdoubleStereo>();
        stereo->setup(a, f, fp.reflatitude, fp.reflongitude, fp.scaling, fp.refeasting,
                      fp.refnorthing);
        break;
    case 69:
        if (!wm) {
            wm = std::make_unique<Tglobe>();
            wm->fcode = 69;
        }
        break;
    case 70:
        if (!dutch)
            dutch = std::make_unique<TdutchRDnew>();
        break;
    default:
        break;
    }
    w.loadTowgs(fp.towgs84str, datum->param.a, parsed ? f : 0);
}

bool Tepsg2::getXY(double lon, double lat, double& x, double& y) {
    if (fcode < 1 || !std::isfinite(lon) || !std::isfinite(lat))
        return false;
    if (fp.projection == 70)
        return dutch->getXY(lon, lat, x, y);
    double l = lon, p = lat;
    if (!w.reverseTransformDegrees(l, p))
        return false;
    switch (fp.projection) {
    case 61: {
        // The engine also says whether the point lies in its 6-degree band; a table system takes
        // every point that converts.
        double xx = NAN, yy = NAN;
        (void)tm->getXY(l, p, xx, yy);
        return projection::answer(xx, yy, x, y);
    }
    case 62:
        return lc->getXY(l, p, x, y);
    case 68:
        return stereo->getXY(l, p, x, y);
    case 69:
        return wm->getXY(l, p, x, y);
    case 100:
        x = l;
        y = p;
        return true;
    default:
        return false;
    }
}

bool Tepsg2::getLL(double x, double y, double& lon, double& lat) {
    if (fcode < 1 || !std::isfinite(x) || !std::isfinite(y))
        return false;
    if (fp.projection == 70)
        return dutch->getLL(x, y, lon, lat);
    double l = 0, p = 0;
    bool ok = false;
    switch (fp.projection) {
    case 61:
        l = NAN;
        (void)tm->getLL(x, y, l, p);
        ok = std::isfinite(l) && std::isfinite(p);
        break;
    case 62:
        ok = lc->getLL(x, y, l, p);
        break;
    case 68:
        ok = stereo->getLL(x, y, l, p);
        break;
    case 69:
        ok = wm->getLL(x, y, l, p);
        break;
    case 100:
        l = x;
        p = y;
        ok = true;
        break;
    default:
        return false;
    }
    if (!ok || !w.transformDegrees(l, p))
        return false;
    lon = l;
    lat = p;
    return true;
}

// One pass over the characters with, for each depth from 0 to 10, the token being read, the name
// of the node open there, its content (its own fields, without those of its child nodes) and
// whether a child node has opened at that depth. Nodes deeper than that are read over without
// a line; a "]" at depth 0 closes nothing and is passed over.
void Tepsg2::WKTtoList(const std::string& wkt, plat::TStringList& list) {
    constexpr int maxDepth = 10;
    std::array<std::string, maxDepth + 1> token;
    std::array<std::string, maxDepth + 1> name;
    std::array<std::string, maxDepth + 1> content;
    std::array<bool, maxDepth + 1> inChild{};
    int depth = 0; // may exceed maxDepth: those levels keep no state
    bool firstUnit = true;
    const auto tracked = [&](int level) { return level >= 0 && level <= maxDepth; };
    for (const char ch : wkt) {
        if (ch == '[') {
            if (tracked(depth)) {
                if (tracked(depth + 1)) {
                    name[static_cast<size_t>(depth + 1)] = token[static_cast<size_t>(depth)];
                    content[static_cast<size_t>(depth + 1)].clear();
                    token[static_cast<size_t>(depth + 1)].clear();
                    inChild[static_cast<size_t>(depth + 1)] = false;
                }
                inChild[static_cast<size_t>(depth)] = true;
            }
            ++depth;
            continue;
        }
        if (ch == ']') {
            if (depth == 0)
                continue; // closes nothing
            if (tracked(depth)) {
                const auto d = static_cast<size_t>(depth);
                const std::string key = lower(Tos::Trim(name[d]));
                const std::string& c = content[d];
                if (!c.empty() && key != "authority" && key != "axis") {
                    if (key == "spheroid")
                        list.add(key + "=" + field(c, 2) + "," + field(c, 3));
                    else if (key == "primem")
                        list.add(key + "=" + field(c, 2));
                    else if (key == "unit") {
                        if (firstUnit) {
                            firstUnit = false;
                            const double v = Tos::StrToDoubleUK(Tos::Trim(field(c, 2)));
                            list.add("angle units=" +
                                     Tos::DoubleToString(8, ".", v / radiansPerDegree));
                        } else
                            list.add(key + "=" + field(c, 2));
                    } else if (key == "datum" || key == "projcs" || key == "geogcs")
                        list.add(key + "=" + field(c, 1));
                    else if (key == "parameter")
                        list.add(field(c, 1) + "=" + field(c, 2));
                    else
                        list.add(key + "=" + c);
                }
                content[d].clear();
                inChild[d] = false;
                token[d].clear();
            }
            --depth;
            continue;
        }
        if (!tracked(depth))
            continue;
        const auto d = static_cast<size_t>(depth);
        if (ch == ',') {
            token[d].clear();
            if (!inChild[d])
                content[d] += ch;
            continue;
        }
        token[d] += ch;
        if (!inChild[d])
            content[d] += ch;
    }
}

} // namespace qv
