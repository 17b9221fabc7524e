// Makes the EPSG table "epsg.db" that the program reads beside itself, from the EPSG registry
// that PROJ's proj.db carries: one row for each projected and geographic 2D system of EPSG that
// is not deprecated. Each row holds the code, the name, the projection method as PROJ's WKT1 (GDAL
// flavour) names it (empty for a geographic system) and the parameter list the program's own
// WKT reader makes of that WKT, with "ellipsoid=" (the ellipsoid's name) and "towgs84=" added: the
// Helmert transformation of the system's base datum to WGS 84 (EPSG, not deprecated, whose area of
// use covers the system's, the most accurate of them), with coordinate-frame rotations turned into
// the position-vector sense.
//
// Usage: qv_epsgdb <output file>. The output is written to a temporary file in the same folder
// and renamed over the target only when complete.

#include "coords/Tepsg2.h"
#include "platform/sys/TStringList.h"

#include <proj.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A transformation must cover at least this share of a system's area of use: EPSG draws the area
// of a datum transformation around the land it was fitted on, and that of a grid out to sea.
constexpr double minimumCover = 0.9;

struct Tbox {
    double south = 0, north = 0, west = 0, east = 0; // east may exceed 180 across the antimeridian
    [[nodiscard]] double area() const { return (north - south) * (east - west); }
};

struct Tdb {
    sqlite3* h = nullptr;
    // Closes once the last statement on the connection is finished.
    ~Tdb() { sqlite3_close_v2(h); }
};

struct Tstmt {
    sqlite3_stmt* s = nullptr;
    Tstmt(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "qv_epsgdb: %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
            s = nullptr;
        }
    }
    ~Tstmt() { sqlite3_finalize(s); }
    Tstmt(const Tstmt&) = delete;
    Tstmt& operator=(const Tstmt&) = delete;
    bool step() const { return s && sqlite3_step(s) == SQLITE_ROW; }
    [[nodiscard]] std::string text(int col) const {
        const auto* t = sqlite3_column_text(s, col);
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }
    [[nodiscard]] double real(int col) const { return sqlite3_column_double(s, col); }
    [[nodiscard]] bool null(int col) const { return sqlite3_column_type(s, col) == SQLITE_NULL; }
    void bind(int i, const std::string& v) const {
        sqlite3_bind_text(s, i, v.c_str(), -1, SQLITE_TRANSIENT);
    }
    void reset() const {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// The union of an object's areas of use, or none.
std::optional<Tbox> areaOf(const Tstmt& q, const std::string& table, const std::string& code) {
    q.reset();
    q.bind(1, table);
    q.bind(2, code);
    std::optional<Tbox> box;
    while (q.step()) {
        if (q.null(0) || q.null(1) || q.null(2) || q.null(3))
            continue;
        Tbox b{q.real(0), q.real(1), q.real(2), q.real(3)};
        if (b.east < b.west)
            b.east += 360;
        if (!box)
            box = b;
        else {
            box->south = std::min(box->south, b.south);
            box->north = std::max(box->north, b.north);
            box->west = std::min(box->west, b.west);
            box->east = std::max(box->east, b.east);
        }
    }
    q.reset();
    return box;
}

// The share of `area` that `by` covers, trying `by` shifted a turn either way.
double cover(const Tbox& area, const Tbox& by) {
    const double whole = area.area();
    if (!(whole > 0))
        return by.south <= area.south && area.north <= by.north && by.west <= area.west &&
                       area.east <= by.east
                   ? 1
                   : 0;
    double best = 0;
    for (const double shift : {-360.0, 0.0, 360.0}) {
        const double w = std::max(area.west, by.west + shift);
        const double e = std::min(area.east, by.east + shift);
        const double s = std::max(area.south, by.south);
        const double n = std::min(area.north, by.north);
        if (e > w && n > s)
            best = std::max(best, (e - w) * (n - s) / whole);
    }
    return best;
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_epsgdb <output file>\n");
        return 2;
    }
    const std::string target = argv[1];
    const std::string temporary = target + ".part";
    std::remove(temporary.c_str());

    PJ_CONTEXT* ctx = proj_context_create();
    const char* registry = proj_context_get_database_path(ctx);
    Tdb proj;
    if (!registry ||
        sqlite3_open_v2(registry, &proj.h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "qv_epsgdb: cannot open PROJ's database\n");
        return 1;
    }
    Tdb out;
    if (sqlite3_open_v2(temporary.c_str(), &out.h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "qv_epsgdb: cannot write %s\n", temporary.c_str());
        return 1;
    }
    sqlite3_exec(out.h,
                 "CREATE TABLE epsg(code INTEGER PRIMARY KEY, name TEXT NOT NULL, projection "
                 "TEXT NOT NULL, parameters TEXT NOT NULL); BEGIN;",
                 nullptr, nullptr, nullptr);

    const Tstmt systems(
        proj.h, "SELECT code, name, geodetic_crs_code FROM projected_crs WHERE auth_name='EPSG' "
                "AND deprecated=0 AND geodetic_crs_auth_name='EPSG' UNION ALL SELECT code, name, "
                "code FROM geodetic_crs WHERE auth_name='EPSG' AND deprecated=0 AND "
                "type='geographic 2D'");
    const Tstmt areas(proj.h,
                      "SELECT e.south_lat, e.north_lat, e.west_lon, e.east_lon FROM usage u "
                      "JOIN extent e ON e.auth_name=u.extent_auth_name AND "
                      "e.code=u.extent_code WHERE u.object_table_name=?1 AND "
                      "u.object_auth_name='EPSG' AND u.object_code=?2");
    const Tstmt helmert(
        proj.h,
        "SELECT h.code, h.method_code, h.accuracy, h.tx * tu.conv_factor, h.ty * tu.conv_factor, "
        "h.tz * tu.conv_factor, h.rx * ru.conv_factor, h.ry * ru.conv_factor, "
        "h.rz * ru.conv_factor, h.scale_difference * su.conv_factor FROM "
        "helmert_transformation_table h JOIN unit_of_measure tu ON "
        "tu.auth_name=h.translation_uom_auth_name AND tu.code=h.translation_uom_code LEFT JOIN "
        "unit_of_measure ru ON ru.auth_name=h.rotation_uom_auth_name AND "
        "ru.code=h.rotation_uom_code LEFT JOIN unit_of_measure su ON "
        "su.auth_name=h.scale_difference_uom_auth_name AND su.code=h.scale_difference_uom_code "
        "WHERE h.auth_name='EPSG' AND h.deprecated=0 AND h.source_crs_auth_name='EPSG' AND "
        "h.source_crs_code=?1 AND h.target_crs_auth_name='EPSG' AND h.target_crs_code='4326' AND "
        "h.method_auth_name='EPSG' AND h.method_code IN ('9603','9606','9607') "
        "ORDER BY h.accuracy IS NULL, h.accuracy, CAST(h.code AS INTEGER)");
    const Tstmt insert(out.h, "INSERT INTO epsg VALUES(?1, ?2, ?3, ?4)");
    if (!systems.s || !areas.s || !helmert.s || !insert.s)
        return 1;

    const char* const wktOptions[] = {"MULTILINE=NO", nullptr};
    constexpr double arcSecond = 4.84813681109536e-06; // radians
    int rows = 0, shifted = 0;
    while (systems.step()) {
        const std::string code = systems.text(0);
        const std::string base = systems.text(2);
        const bool geographic = code == base;
        PJ* crs = proj_create_from_database(ctx, "EPSG", code.c_str(), PJ_CATEGORY_CRS, 0, nullptr);
        const char* wkt = crs ? proj_as_wkt(ctx, crs, PJ_WKT1_GDAL, wktOptions) : nullptr;
        std::string projection;
        qv::plat::TStringList list;
        if (wkt) {
            const std::string text = wkt;
            const auto at = text.find("PROJECTION[\"");
            if (at != std::string::npos) {
                const auto from = at + 12;
                projection = text.substr(from, text.find('"', from) - from);
            }
            qv::Tepsg2::WKTtoList(text, list);
            // The ellipsoid's name, which the reader's list leaves out (its numbers are kept).
            if (const auto sph = text.find("SPHEROID[\""); sph != std::string::npos) {
                const auto from = sph + 10;
                const auto to = text.find('"', from);
                if (to != std::string::npos && to > from)
                    list.add("ellipsoid=" + text.substr(from, to - from));
            }
        }
        if (!wkt || (!geographic && projection.empty()))
            projection = "unknown"; // PROJ has no WKT1 name for the method
        proj_destroy(crs);

        if (base != "4326" && list.indexOfName("towgs84") < 0) {
            const auto area = areaOf(areas, geographic ? "geodetic_crs" : "projected_crs", code);
            helmert.reset();
            helmert.bind(1, base);
            while (area && helmert.step()) {
                const auto by = areaOf(areas, "helmert_transformation", helmert.text(0));
                if (!by || cover(*area, *by) < minimumCover)
                    continue;
                std::string values = number(helmert.real(3)) + "," + number(helmert.real(4)) + "," +
                                     number(helmert.real(5));
                if (helmert.text(1) != "9603") {
                    // Position-vector rotations in arc-seconds; coordinate-frame ones turn sign.
                    const double sign = helmert.text(1) == "9607" ? -1 : 1;
                    for (int c = 6; c <= 8; ++c)
                        values += "," + number(sign * helmert.real(c) / arcSecond);
                    values += "," + number(helmert.real(9) / 1e-6);
                }
                list.add("towgs84=" + values);
                ++shifted;
                break;
            }
            helmert.reset();
        }

        insert.reset();
        insert.bind(1, code);
        insert.bind(2, systems.text(1));
        insert.bind(3, projection);
        insert.bind(4, list.text("\n"));
        if (sqlite3_step(insert.s) != SQLITE_DONE) {
            std::fprintf(stderr, "qv_epsgdb: row %s: %s\n", code.c_str(), sqlite3_errmsg(out.h));
            return 1;
        }
        ++rows;
    }
    if (sqlite3_exec(out.h, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK || rows == 0) {
        std::fprintf(stderr, "qv_epsgdb: nothing written\n");
        return 1;
    }
    proj_context_destroy(ctx);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "qv_epsgdb: cannot rename %s\n", temporary.c_str());
        return 1;
    }
    std::printf("qv_epsgdb: %d systems, %d with a datum shift\n", rows, shifted);
    return 0;
}
