/*
 * Writes a collection of objects as a GeoPackage, an SQLite database with a feature table for each
 * kind of object present. begin() opens a temporary file and points the database at it,
 * makeTables() lays down the fixed tables, doType() writes one kind, and commit() puts the
 * finished file in place or abandon() throws it away. The steps share `dbFailure`, the first
 * database error met: commit() decides by it, so a step that fails must leave a reason there.
 * `epsgCode` goes into the geometry blobs and the table rows alike, and makeTables() may change
 * it, so it has to run before any object is written.
 */
#include "formats/TwriteGpkg.h"

#include "coords/Tepsg2.h"

#include "formats/r_gpkg.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/FileIO.h"
#include "storage/Tcolumns.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <vector>

namespace qv {

namespace {

// The value of an object's `state` that doType() looks for when only selected objects are wanted.
constexpr int32_t kSelected = 4;
constexpr const char* kSoftware = "quorvane.example";
constexpr const char* kMetadata = "Quorvane_metadata";

// Held here because each GeoPackage gets a row for this system, whether or not a definition file
// or the EPSG table is at hand.
constexpr const char* kWkt4326 =
    "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS "
    "84\",6378137,298.257223563,AUTHORITY[\"EPSG\",\"7030\"]],AUTHORITY[\"EPSG\",\"6326\"]],"
    "PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,"
    "AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4326\"]]";

// Built in for the same reason, but written only when the data is in system 27700.
constexpr const char* kWkt27700 =
    "PROJCS[\"OSGB 1936 / British National Grid\",GEOGCS[\"OSGB 1936\",DATUM[\"OSGB_1936\","
    "SPHEROID[\"Airy 1830\",6377563.396,299.3249646,AUTHORITY[\"EPSG\",\"7001\"]],"
    "TOWGS84[446.448,-125.157,542.06,0.15,0.247,0.842,-20.489],AUTHORITY[\"EPSG\",\"6277\"]],"
    "PRIMEM[\"Greenwich\",0,AUTHORITY[\"EPSG\",\"8901\"]],UNIT[\"degree\",0.0174532925199433,"
    "AUTHORITY[\"EPSG\",\"9122\"]],AUTHORITY[\"EPSG\",\"4277\"]],PROJECTION[\"Transverse_"
    "Mercator\"],PARAMETER[\"latitude_of_origin\",49],PARAMETER[\"central_meridian\",-2],"
    "PARAMETER[\"scale_factor\",0.9996012717],PARAMETER[\"false_easting\",400000],"
    "PARAMETER[\"false_northing\",-100000],UNIT[\"metre\",1,AUTHORITY[\"EPSG\",\"9001\"]],"
    "AXIS[\"Easting\",EAST],AXIS[\"Northing\",NORTH],AUTHORITY[\"EPSG\",\"27700\"]]";

// UTC, as the closing Z says, with milliseconds. The constructor calls it once, so the tables of a
// file carry the same stamp.
std::string nowStamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

// A number for SQL text: "." and fixed decimals; NULL for a value that is no number.
std::string num(int32_t decimals, double v) {
    return std::isfinite(v) ? Tos::DoubleToStrUK(decimals, v) : std::string("NULL");
}

// An extent with 3 decimals, rounded away from the inside (down for a minimum, up for a
// maximum), so that the written extent holds every object.
std::string outward(double v, bool up) {
    if (!std::isfinite(v))
        return "NULL";
    // 1.2345 is written as 1.235 for a maximum and 1.234 for a minimum.
    double r = (up ? std::ceil(v * 1000.0) : std::floor(v * 1000.0)) / 1000.0;
    // The division can land a hair inside the value; one more step of 0.001 then puts the limit
    // outside again.
    if (up ? r < v : r > v)
        r += up ? 0.001 : -0.001;
    return Tos::DoubleToStrUK(3, r);
}

std::string col(const std::string& name, int32_t type, const std::string& def = {},
                int32_t option = 0) {
    return TliteDB::getColDef(name, type, def, option);
}

// Letters beyond ASCII stay as they are, which is also how SQLite compares column names.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Only the table name is quoted here; the definitions go in as they stand and are expected to come
// from col().
std::string createStr(const std::string& table, const std::vector<std::string>& defs) {
    std::string s = "CREATE TABLE " + TsqlBase::quoteName(table) + " (";
    for (size_t i = 0; i < defs.size(); ++i)
        s += (i ? ", " : "") + defs[i];
    return s + ");";
}

// The values are SQL literals put in unchanged, so a text must already have gone through
// TsqlBase::q(). No columns are named, so there must be one value for each column, in the order of
// the CREATE TABLE.
std::string insertStr(const std::string& table, const std::vector<std::string>& values) {
    std::string s = "INSERT INTO " + TsqlBase::quoteName(table) + " VALUES (";
    for (size_t i = 0; i < values.size(); ++i)
        s += (i ? "," : "") + values[i];
    return s + ")";
}

// An INSERT into one table, prepared once and run for each row with the row's values bound: a
// table of many rows would otherwise parse and plan a statement of its own for every row. The
// values come as the SQL literals a statement's text would hold (NULL, a quoted text, a number,
// or "?" for the blob), and each is stored as the same literal in a statement would be: a whole
// number as an integer, another number as its text, which the column's type turns into a number
// exactly as it does a number written in a statement.
class TrowInsert {
public:
    // Builds "VALUES (?,?,?)" for three columns. The table has to exist already, since SQLite
    // looks it up while preparing; if that fails the statement stays null and run() returns false.
    TrowInsert(sqlite3* db, const std::string& table, size_t columns) {
        std::string sql = "INSERT INTO " + TsqlBase::quoteName(table) + " VALUES (";
        for (size_t i = 0; i < columns; ++i)
            sql += i ? ",?" : "?";
        sql += ")";
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    // The statement has to be gone before its connection closes. doType() keeps its inserts as
    // locals, so they end before commit() or abandon() lets the database go.
    ~TrowInsert() { sqlite3_finalize(stmt); }
    TrowInsert(const TrowInsert&) = delete;
    TrowInsert& operator=(const TrowInsert&) = delete;

    [[nodiscard]] bool valid() const { return stmt != nullptr; }

    // Inserts one row; false when the row was not stored.
    bool run(const std::vector<std::string>& values, const std::vector<uint8_t>* blob) {
        // A row with too few values would otherwise be stored with NULL in the columns left
        // unbound.
        if (!stmt || static_cast<int>(values.size()) != sqlite3_bind_parameter_count(stmt))
            return false;
        int rc = SQLITE_OK;
        // SQLite numbers its parameters from 1, and the first value that cannot be bound stops the
        // row.
        for (size_t i = 0; rc == SQLITE_OK && i < values.size(); ++i)
            rc = bind(static_cast<int>(i) + 1, values[i], blob);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        // Done after a failure as well, so that the next row starts from a clean statement.
        // Clearing the bindings also drops the pointer to the caller's blob, which is valid only
        // during this call. `rc` keeps the result of the step.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc == SQLITE_DONE;
    }

private:
    // The order of the tests matters: a quoted '12' is taken as text before the number test could
    // turn it into an integer.
    int bind(int at, const std::string& literal, const std::vector<uint8_t>* blob) {
        if (literal == "?") {
            if (!blob)
                return sqlite3_bind_null(stmt, at);
            // The blob is not copied, so it must stay unchanged until run() has stepped the
            // statement and cleared the bindings.
            return sqlite3_bind_blob64(stmt, at, blob->data(), blob->size(), SQLITE_STATIC);
        }
        if (literal == "NULL")
            return sqlite3_bind_null(stmt, at);
        // Takes off the outer quotes and halves the doubled ones: 'King''s Lane' is stored as
        // King's Lane. SQLite is told to copy the result because `text` ends with this block.
        if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
            std::string text;
            text.reserve(literal.size() - 2);
            for (size_t i = 1; i + 1 < literal.size(); ++i) {
                text += literal[i];
                if (literal[i] == '\'' && literal[i + 1] == '\'')
                    ++i;
            }
            return sqlite3_bind_text64(stmt, at, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        // The number must use up the whole literal: "12" is bound as an integer, while "12.500"
        // stops at the point and goes on as text.
        int64_t whole = 0;
        const char* end = literal.data() + literal.size();
        if (const auto r = std::from_chars(literal.data(), end, whole);
            r.ec == std::errc() && r.ptr == end)
            return sqlite3_bind_int64(stmt, at, whole);
        return sqlite3_bind_text64(stmt, at, literal.data(), literal.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }

    sqlite3_stmt* stmt = nullptr;
};

// The `qv_` columns of a feature table of the kind, after the attribute columns.
std::vector<std::pair<std::string, int32_t>> ownColumns(int32_t obtype) {
    // These columns and the values of ownValues() are matched by position alone, because the
    // INSERT names no columns. A column added, dropped or moved here needs the same change there,
    // under the same test of the kind.
    constexpr int32_t text = 1, integer = 2, real = 6;
    std::vector<std::pair<std::string, int32_t>> c;
    if (obtype == obPoint)
        c = {{"qv_x", real}, {"qv_y", real}};
    else
        c = {{"qv_minx", real}, {"qv_miny", real}, {"qv_maxx", real}, {"qv_maxy", real}};
    c.insert(c.end(), {{"qv_caption", text}, {"qv_id", text}, {"qv_style_number", integer}});
    if (obtype == obLine)
        c.emplace_back("qv_length", real);
    if (obtype == obPolygon)
        c.emplace_back("qv_hectares", real);
    if (obtype == obText)
        c.insert(c.end(), {{"qv_rotation", real}, {"qv_height", real}});
    else
        c.insert(c.end(), {{"qv_rotation", real},
                           {"qv_label_x", real},
                           {"qv_label_y", real},
                           {"qv_tip_x", real},
                           {"qv_tip_y", real}});
    c.insert(c.end(), {{"qv_hjustify", integer}, {"qv_vjustify", integer}});
    return c;
}

// The values of the `qv_` columns, in the order of ownColumns.
std::vector<std::string> ownValues(Tgob& gob, int32_t obtype) {
    std::vector<std::string> v;
    // The first vertex can be taken unchecked because doType() has already skipped the objects
    // that gave no geometry blob.
    if (obtype == obPoint) {
        const xyrec p = gob.xy.front().front();
        v = {num(6, p.x), num(6, p.y)};
    } else {
        v = {num(6, gob.x1), num(6, gob.y1), num(6, gob.x2), num(6, gob.y2)};
    }
    v.insert(v.end(),
             {TsqlBase::q(gob.fcaption), TsqlBase::q(gob.fid), std::to_string(gob.styleNumber)});
    if (obtype == obLine)
        v.push_back(num(3, gob.getlength()));
    // Square metres to hectares: an area of 25000 is written as 2.500.
    if (obtype == obPolygon)
        v.push_back(num(3, gob.getarea() / 10000.0));
    if (obtype == obText)
        v.insert(v.end(), {num(3, gob.textrotation), num(3, gob.textheight)});
    else
        v.insert(v.end(), {num(3, gob.labelRotation), num(3, gob.labelx), num(3, gob.labely),
                           num(3, gob.tipx), num(3, gob.tipy)});
    v.insert(v.end(), {std::to_string(gob.fHjustify), std::to_string(gob.fVjustify)});
    return v;
}

// The folder of EPSG definition files, or empty when it is not set or not there.
std::string epsgFolder() {
    // The error code form is used so that a path that cannot be looked at counts as no folder
    // instead of throwing.
    if (os == nullptr || os->epsgDir.empty())
        return {};
    std::error_code ec;
    if (!std::filesystem::is_directory(os->epsgDir, ec))
        return {};
    std::string dir = os->epsgDir;
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// The code's definition from the EPSG table beside the program; nothing when the table has no
// row of the code.
std::optional<std::string> tableDefinition(int32_t code) {
    Tepsg2 table;
    std::string wkt = table.definitionWKT(code);
    if (wkt.empty())
        return std::nullopt;
    return wkt;
}

// The text of the code's definition file ("<code>.prj" in the EPSG folder) without its line
// breaks, else the definition the EPSG table gives; nothing when there is neither (a file that
// cannot be read or is too large to be one counts as none).
std::optional<std::string> definition(int32_t code) {
    // One mebibyte, checked before the file is read into memory.
    constexpr std::uintmax_t kLargest = 1 << 20;
    const std::string dir = epsgFolder();
    if (dir.empty())
        return tableDefinition(code);
    const std::string name = dir + std::to_string(code) + ".prj";
    std::error_code ec;
    // A failing file_size() returns the largest possible value, so a file that vanishes between
    // the two calls also falls back to the table.
    if (!std::filesystem::is_regular_file(name, ec) ||
        std::filesystem::file_size(name, ec) > kLargest || ec)
        return tableDefinition(code);
    auto text = plat::readWholeFile(name);
    if (!text)
        return tableDefinition(code);
    std::string def;
    for (char c : *text)
        if (c != '\r' && c != '\n')
            def += c;
    return def;
}

} // namespace

// The database reports its errors to dbError(), which is how a failure deep in a batch still
// reaches commit().
TwriteGpkg::TwriteGpkg() : datestr(nowStamp()), db(TliteDB::createForWriting()) {
    db->onError = {this, &TwriteGpkg::dbError};
}

// A file begun but not committed is discarded with its writer.
TwriteGpkg::~TwriteGpkg() {
    abandon();
}

// Keeps the first message only, since later errors often just follow from it. The log gets each
// one, with the statement cut to 500 characters because a row's SQL can be very long.
void TwriteGpkg::dbError(plat::TObject* /*sender*/) {
    const char* why = db->db() != nullptr ? sqlite3_errmsg(db->db()) : "no database";
    r_base::log("GeoPackage: " + std::string(why) + ": " + db->errorStr.substr(0, 500));
    if (dbFailure.empty())
        dbFailure = why;
}

// Supplies a general reason if the statement failed without one being recorded; with `dbFailure`
// empty, commit() would take the file as good.
bool TwriteGpkg::run(const std::string& sql) {
    if (db->ExecSQL(sql))
        return true;
    if (dbFailure.empty())
        dbFailure = "a statement failed";
    return false;
}

// Drops whatever an earlier call left unfinished and clears its messages, so one writer can make
// several files in turn. On false there is nothing to commit and `error` holds the reason.
bool TwriteGpkg::begin(const std::string& name) {
    abandon();
    error.clear();
    warning.clear();
    dbFailure.clear();
    file = std::make_unique<plat::AtomicFile>();
    if (name.empty() || !file->open(name)) {
        error = "the GeoPackage cannot be written: " + name +
                (name.empty() ? std::string() : ": " + std::string(std::strerror(errno)));
        file.reset();
        return false;
    }
    // SQLite works on the temporary name; the target is not touched before commit().
    db->setfile(file->tempName());
    if (!db->valid()) {
        error = "the GeoPackage cannot be made: " + name;
        abandon();
        return false;
    }
    return true;
}

// The one place where success is judged. A recorded failure, or a database that is no longer open,
// throws the temporary file away and leaves the target as it was.
bool TwriteGpkg::commit() {
    if (!dbFailure.empty() || !db->valid()) {
        // The message is put together before abandon(), which releases the object that knows the
        // target's name.
        error = "the GeoPackage could not be written: " + file->target() + ": " +
                (dbFailure.empty() ? std::string("the database closed") : dbFailure);
        abandon();
        return false;
    }
    // The database must let go of the file before it takes its final name, so that its content is
    // complete by then.
    db->setfile("");
    const std::string target = file->target();
    if (!file->commit()) {
        error = "the GeoPackage could not be saved as " + target + ": " + std::strerror(errno);
        abandon();
        return false;
    }
    file.reset();
    return true;
}

// The database leaves the file first and the file is discarded after it. With no file under way
// there is nothing to discard, so begin() and the destructor can call it at any time.
void TwriteGpkg::abandon() {
    db->setfile("");
    if (file) {
        file->discard();
        file.reset();
    }
}

// A query that fails counts as not having the system.
bool TwriteGpkg::hasSrs(int32_t code) {
    int64_t n = 0;
    return db->queryInt64("SELECT count(*) FROM `gpkg_spatial_ref_sys` WHERE `srs_id` = ?",
                          {static_cast<int64_t>(code)}, n) &&
           n > 0;
}

// True also when there is nothing to add, because no definition is known or the row is there
// already; false means only that the insert failed.
bool TwriteGpkg::addEpsg() {
    const auto def = definition(epsgCode);
    if (!def || hasSrs(epsgCode))
        return true;
    std::string srsName = "unknown";
    // The first quoted text of a definition is the system's name: PROJCS["OSGB 1936 / British
    // National Grid",... gives OSGB 1936 / British National Grid. Without a pair of quotes the
    // name stays "unknown".
    const size_t a = def->find('"');
    const size_t b = a == std::string::npos ? a : def->find('"', a + 1);
    if (b != std::string::npos)
        srsName = def->substr(a + 1, b - a - 1);
    const int64_t code = epsgCode;
    // The values are bound in the column order makeTables() gives this table, with the name
    // serving as the description too.
    if (db->ExecSQL("INSERT INTO `gpkg_spatial_ref_sys` VALUES (?, ?, 'EPSG', ?, ?, ?)",
                    {srsName, code, code, *def, srsName}))
        return true;
    if (dbFailure.empty())
        dbFailure = "the coordinate system could not be written";
    return false;
}

bool TwriteGpkg::makeTables(bool withMetadata) {
    bool ok = run("PRAGMA application_id = 1196437808");
    // The library's own default page cache (2 MB) rather than the writing connection's large
    // one: a cache as large as the file takes every page of a big layer fresh from memory, which
    // costs more than writing spilled pages through the system's file cache.
    ok = ok && run("PRAGMA cache_size = -2000");
    // From here on `ok &&` comes before each statement, so the first failure keeps the rest from
    // running.
    ok =
        ok && run(createStr("gpkg_contents",
                            {col("table_name", 1), col("data_type", 1), col("identifier", 1),
                             col("description", 1), col("last_change", 1), col("min_x", 6),
                             col("min_y", 6), col("max_x", 6), col("max_y", 6), col("srs_id", 2)}));
    ok = ok &&
         run(createStr("gpkg_geometry_columns",
                       {col("table_name", 1), col("column_name", 1), col("geometry_type_name", 1),
                        col("srs_id", 2), col("z", 2), col("m", 2)}));
    ok = ok &&
         run(createStr("gpkg_spatial_ref_sys",
                       {col("srs_name", 1, "1", 3), col("srs_id", 2, "", 1),
                        col("organization", 1, "1", 3), col("organization_coordsys_id", 2, "", 3),
                        col("definition", 1, "", 3), col("description", 1)}));
    if (!ok)
        return false;
    // The rows go in as one batch. endUpdate() is later called before `ok` is looked at, so that
    // the batch is closed after a failure too.
    db->beginUpdate();
    // The GeoPackage standard asks for the rows -1, 0 and 4326 in each file, whatever system the
    // data uses.
    ok = run(insertStr("gpkg_spatial_ref_sys",
                       {"'Undefined cartesian SRS'", "-1", "'NONE'", "-1", "'undefined'",
                        "'undefined cartesian coordinate reference system'"}));
    ok = ok && run(insertStr("gpkg_spatial_ref_sys",
                             {"'Undefined geographic SRS'", "0", "'NONE'", "0", "'undefined'",
                              "'undefined cartesian coordinate reference system'"}));
    ok = ok && run(insertStr("gpkg_spatial_ref_sys",
                             {"'WGS 84 geodetic'", "4326", "'EPSG'", "4326", TsqlBase::q(kWkt4326),
                              "'longitude/latitude coordinates in decimal degrees on the WGS 84 "
                              "spheroid'"}));
    // The codes 4326, 0 and -1 have their rows by now, and 27700 uses the built-in text; only
    // other codes need a definition looked up.
    if (epsgCode == 27700) {
        ok = ok && run(insertStr("gpkg_spatial_ref_sys",
                                 {"'OSGB 1936 / British National Grid'", "27700", "'EPSG'", "27700",
                                  TsqlBase::q(kWkt27700), "'British National Grid'"}));
    } else if (epsgCode != 4326 && epsgCode != 0 && epsgCode != -1) {
        if (definition(epsgCode)) {
            ok = ok && addEpsg();
        } else {
            // Labelling the data with another system would place it wrongly in every program
            // that reads it; an undefined system says only what is known.
            warning = "no definition of EPSG " + std::to_string(epsgCode) +
                      " was found: the GeoPackage is written with an undefined coordinate "
                      "system (srs_id -1)";
            r_base::log("GeoPackage: " + warning);
            // Changed before any object is written, so the blobs, gpkg_contents and
            // gpkg_geometry_columns agree on -1.
            epsgCode = -1;
        }
    }
    ok = db->endUpdate() && ok;
    ok = ok && run(createStr("gpkg_ogr_contents", {col("table_name", 1), col("feature_count", 2)}));
    if (!ok || !withMetadata)
        return ok;
    ok = run(createStr(kMetadata, {col("key", 1), col("value", 1)}));
    db->beginUpdate();
    // The zeros are placeholders. writeAll() and updateBounds() change them with UPDATE, which
    // does nothing for a key that has no row, so the rows must be made here.
    const std::pair<const char*, std::string> rows[] = {{"software", kSoftware},
                                                        {"version", num(3, version)},
                                                        {"date created", datestr},
                                                        {"data sets", "0"},
                                                        {"minx", "0"},
                                                        {"miny", "0"},
                                                        {"maxx", "0"},
                                                        {"maxy", "0"}};
    for (const auto& [key, value] : rows)
        ok = ok && run(insertStr(kMetadata, {TsqlBase::q(key), TsqlBase::q(value)}));
    return db->endUpdate() && ok;
}

bool TwriteGpkg::MakeEmpty(const std::string& name, bool withMetadata) {
    if (!begin(name))
        return false;
    // The result can be left aside, as a failure is recorded in `dbFailure` and commit() then
    // refuses the file.
    makeTables(withMetadata);
    return commit();
}

// Keeps a table name to ASCII letters, digits and underscores: "Road names (A)" becomes
// "Road_names_A". Other characters, accented letters among them, are dropped without a substitute.
std::string TwriteGpkg::groupName(const std::string& group) {
    std::string s;
    for (char c : group) {
        if (c == ' ')
            s += '_';
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            s += c;
    }
    return s;
}

// A group "Main roads" gives tables such as Main_roads_Polygon and Main_roads_Line.
bool TwriteGpkg::write(TgobArray* collection, const std::string& group, const std::string& name) {
    return writeAll(collection, groupName(group) + "_", name, false);
}

// With no prefix the tables are named Polygon_1, Line_1, Point_1 and Text_1.
bool TwriteGpkg::write(TgobArray* collection, const std::string& name, bool selectedOnly) {
    return writeAll(collection, {}, name, selectedOnly);
}

// A null or empty collection still gives a complete file, only without feature tables. `ok` just
// keeps later steps from running after a failure; what the caller gets is the verdict of commit().
bool TwriteGpkg::writeAll(TgobArray* collection, const std::string& prefix, const std::string& name,
                          bool selectedOnly) {
    if (!begin(name))
        return false;
    bool ok = makeTables(true);
    if (ok && collection != nullptr && collection->count() > 0) {
        if (!hasSrs(epsgCode)) {
            db->beginUpdate();
            ok = addEpsg();
            ok = db->endUpdate() && ok;
        }
        // Ends up in the descriptions in gpkg_contents, where the tables of all four kinds read
        // "dataset 1".
        flayer = 1;
        const struct {
            int32_t obtype;
            const char* kind;
        } kinds[] = {
            {obPolygon, "Polygon"}, {obLine, "Line"}, {obPoint, "Point"}, {obText, "Text"}};
        // Each kind is a separate pass over the collection, as a feature table holds one kind of
        // geometry.
        for (const auto& k : kinds) {
            const std::string table = prefix.empty() ? std::string(k.kind) + "_1" : prefix + k.kind;
            ok = ok && doType(*collection, k.obtype, selectedOnly, table);
        }
        ok = ok && run(std::string("UPDATE `") + kMetadata +
                       "` SET `value` = '1' WHERE `key` = 'data sets'");
        // Has to come after the last doType(), since it reads the extents those calls put in
        // gpkg_contents.
        ok = ok && updateBounds();
    }
    return commit();
}

// Writes the objects of one kind into a feature table and their boxes into a second one. Both are
// made when the first object with a geometry turns up, so a kind with none leaves no trace and
// counts as success. The two rows in the GeoPackage's own tables come last, when the full extent
// is known.
bool TwriteGpkg::doType(TgobArray& collection, int32_t obtype, bool selectedOnly,
                        const std::string& table) {
    const std::string index = "rtree_" + table + "_geom";
    const auto own = ownColumns(obtype);
    const int32_t columnCount = collection.hasColumns() ? collection.columns().getcount() : 0;
    bool made = false;
    bool ok = true;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    int64_t n = 0;
    std::vector<int32_t> types;
    std::optional<TrowInsert> rowInsert;
    std::optional<TrowInsert> boxInsert;
    for (int32_t i = 0; ok && i < collection.count(); ++i) {
        Tgob* gob = collection.getItem(i);
        if (gob == nullptr || gob->obType() != obtype || (selectedOnly && gob->state != kSelected))
            continue;
        // Objects without a vertex to write are left out.
        std::vector<uint8_t> blob = r_gpkg::geomBlob(*gob, obtype, epsgCode);
        if (blob.empty())
            continue;
        if (!made) {
            made = true;
            // Attribute columns keep their names, but one that would clash with another
            // column (letter case ignored, as the database compares them) gets a number.
            std::set<std::string> taken = {"fid", "geom"};
            for (const auto& o : own)
                taken.insert(o.first);
            std::vector<std::string> defs = {col("fid", 2, "", 1), col("geom", 15)};
            // A column called "Geom" clashes with the geometry column and becomes "Geom_2"; of
            // "Name" and "name" the second becomes "name_2". A nameless third column is called
            // "field3".
            for (int32_t c = 0; c < columnCount; ++c) {
                const Tcolumn* column = collection.columns().getitem(c);
                // A column without a definition is treated as text, type 1. Types 14 and 25 are
                // declared as type 2, the integer type in ownColumns().
                int32_t type = column ? static_cast<int32_t>(column->datatype()) : 1;
                if (type == 14 || type == 25)
                    type = 2;
                // Kept by column position, as the rows below need the type again to tell a blank
                // number from an empty text.
                types.push_back(type);
                std::string base = collection.columns().getName(c);
                if (base.empty())
                    base = "field" + std::to_string(c + 1);
                std::string name = base;
                for (int k = 2; taken.count(lowerAscii(name)); ++k)
                    name = base + "_" + std::to_string(k);
                taken.insert(lowerAscii(name));
                defs.push_back(col(name, type));
            }
            // The order is now fid, geom, the attributes, then the `qv_` columns; each row's
            // values must be gathered the same way.
            for (const auto& o : own)
                defs.push_back(col(o.first, o.second));
            ok = run(createStr(table, defs));
            ok = ok && run(createStr(index, {col("id", 2), col("minx", 6), col("maxx", 6),
                                             col("miny", 6), col("maxy", 6)}));
            // The extent starts from the first object's own box; starting from zeros would pull
            // the origin into it.
            bx1 = gob->x1;
            by1 = gob->y1;
            bx2 = gob->x2;
            by2 = gob->y2;
            // Begun before `ok` is tested, so that the break below also leaves a batch for the
            // endUpdate() after the loop to close.
            db->beginUpdate();
            if (!ok)
                break;
            // Prepared only now that both tables exist, and used for the rest of the kind.
            rowInsert.emplace(db->db(), table, defs.size());
            boxInsert.emplace(db->db(), index, 5);
        }
        // Counts the objects written, not their places in the collection, so the ids run 1, 2, 3
        // even when some are skipped. The same number ties the row to its box.
        ++n;
        // "?" is the mark TrowInsert replaces with the geometry blob.
        std::vector<std::string> values = {std::to_string(n), "?"};
        for (int32_t c = 0; c < columnCount; ++c) {
            const std::string v = gob->rawValue(c);
            // Generic types 3 and 6 are the numeric ones here. A blank in another column is stored
            // as an empty text.
            const int32_t generic = TsqlBase::genericType(types[static_cast<size_t>(c)]);
            // A blank number is no value, not a text in a number column.
            values.push_back(v.empty() && (generic == 3 || generic == 6) ? std::string("NULL")
                                                                         : TsqlBase::q(v));
        }
        // For a polygon this measures the area, so it has to come before the blob is made again
        // below.
        const auto mine = ownValues(*gob, obtype);
        values.insert(values.end(), mine.begin(), mine.end());
        // The area may turn rings that run the wrong way, so the blob is made again after it.
        if (obtype == obPolygon)
            blob = r_gpkg::geomBlob(*gob, obtype, epsgCode);
        // The box table takes both x limits and then both y limits, unlike the `qv_` columns,
        // which hold the minimum corner first.
        ok = rowInsert->run(values, &blob) &&
             boxInsert->run({std::to_string(n), num(6, gob->x1), num(6, gob->x2), num(6, gob->y1),
                             num(6, gob->y2)},
                            nullptr);
        if (!ok) {
            // Read at once, because another call on the connection would replace the message.
            const std::string why = sqlite3_errmsg(db->db());
            r_base::log("GeoPackage: " + why + ": a row of " + table + " was not stored");
            if (dbFailure.empty())
                dbFailure = why;
        }
        // Widened with the limits at full precision; rounding happens only when the extent is
        // written.
        bx1 = std::min<double>(bx1, gob->x1);
        by1 = std::min<double>(by1, gob->y1);
        bx2 = std::max<double>(bx2, gob->x2);
        by2 = std::max<double>(by2, gob->y2);
    }
    if (!made)
        return ok;
    // endUpdate() stands first so that it runs even if a row failed.
    ok = db->endUpdate() && ok;
    if (!ok) {
        if (dbFailure.empty())
            dbFailure = "the table " + table + " could not be written";
        return false;
    }
    const std::string code = std::to_string(epsgCode);
    // The ten values follow the columns of gpkg_contents: the table name serves as the identifier,
    // and the extent is rounded outwards so that no object sticks out of it.
    ok = run(
        insertStr("gpkg_contents", {TsqlBase::q(table), "'features'", TsqlBase::q(table),
                                    TsqlBase::q("dataset " + std::to_string(flayer)),
                                    TsqlBase::q(datestr), outward(bx1, false), outward(by1, false),
                                    outward(bx2, true), outward(by2, true), code}));
    // The closing zeros say that the geometries have neither z nor m values.
    return ok && run(insertStr("gpkg_geometry_columns",
                               {TsqlBase::q(table), "'geom'",
                                TsqlBase::q(r_gpkg::geomTypeName(obtype)), code, "0", "0"}));
}

// Takes the overall extent from the rows of gpkg_contents instead of going over the objects again.
// SQLite's min and max pass over NULL, so a table whose limit was not finite does not disturb the
// others.
bool TwriteGpkg::updateBounds() {
    const std::pair<const char*, const char*> sides[] = {{"minx", "min(`min_x`)"},
                                                         {"miny", "min(`min_y`)"},
                                                         {"maxx", "max(`max_x`)"},
                                                         {"maxy", "max(`max_y`)"}};
    bool ok = true;
    db->beginUpdate();
    for (const auto& [key, aggregate] : sides) {
        const std::string v =
            db->getstr(std::string("SELECT ") + aggregate + " FROM `gpkg_contents`");
        // No text comes back when there is no feature table or every limit is NULL; the bound is
        // then written as 0.
        const double d = v.empty() ? 0 : std::strtod(v.c_str(), nullptr);
        ok = ok && run(std::string("UPDATE `") + kMetadata + "` SET `value` = '" + num(8, d) +
                       "' WHERE `key` = '" + key + "'");
    }
    return db->endUpdate() && ok;
}

} // namespace qv
