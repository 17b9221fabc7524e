#include "formats/gpkgDb_p.h"

#include "foundation/r_base.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace qv::gpkgdb {

namespace {

// Bounds of what one statement may give, per byte of the file (Rows).
constexpr int64_t kValueBytesPerFileByte = 16;
// A value may always be this long, however small the file.
constexpr int64_t kLongestValueFloor = int64_t{1} << 20;

int64_t sizeOf(const std::string& file) {
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<int64_t>(std::min<std::uintmax_t>(n, INT64_MAX / 64));
}

} // namespace

Db openReadOnly(const std::string& filename) {
    std::error_code ec;
    if (filename.empty() || !std::filesystem::is_regular_file(filename, ec))
        return nullptr;
    sqlite3* raw = nullptr;
    // A connection is used by one thread at a time (its reader's): without the connection's
    // mutex, the calls made for every value of every row do not lock and unlock it.
    const int rc = sqlite3_open_v2(filename.c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db;
    db.handle_.reset(raw);
    if (rc != SQLITE_OK)
        return nullptr;
    db.bytes_ = sizeOf(filename) + sizeOf(filename + "-wal");
    // A stored value is never longer than the file that holds it; only a view's own making can
    // be, and none that a reader wants.
    const int64_t longest = std::max(db.bytes_, kLongestValueFloor);
    sqlite3_limit(raw, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<int64_t>(longest, INT_MAX)));
    db.guard_ = std::make_unique<TsqlGuard>(raw);
    return db;
}

bool Db::stoppedBy(int rc) const {
    if (!guard_ || !guard_->stopped(rc))
        return false;
    fail(guard_->why());
    escaped_ = guard_->byEscape();
    return true;
}

bool Rows::next() {
    if (ended_ || !stmt_ || file_.failed())
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        ++rows_;
        for (int c = 0, n = sqlite3_column_count(stmt_); c < n; ++c) {
            switch (sqlite3_column_type(stmt_, c)) {
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                bytes_ += sqlite3_column_bytes(stmt_, c);
                break;
            case SQLITE_NULL:
                bytes_ += 1;
                break;
            default:
                bytes_ += 8;
                break;
            }
        }
        if (rows_ <= file_.bytes() &&
            bytes_ <= kValueBytesPerFileByte * file_.bytes() + kLongestValueFloor)
            return true;
        ended_ = true;
        file_.fail("a query gives more than the whole file holds (a view whose query does not "
                   "end, or that repeats the file's rows without need)");
        return false;
    }
    ended_ = true;
    if (rc != SQLITE_DONE && !file_.stoppedBy(rc))
        error_ = sqlite3_errmsg(sqlite3_db_handle(stmt_));
    return false;
}

bool firstRow(const Db& file, sqlite3_stmt* stmt) {
    Rows rows(file, stmt);
    return rows.next();
}

Stmt prepare(const Db& file, const std::string& sql) {
    sqlite3* db = file.get();
    if (!db || file.failed())
        return nullptr;
    sqlite3_stmt* raw = nullptr;
    int rc = SQLITE_OK;
    {
        // The schema is read within the prepare, under the budget of the whole call.
        const TsqlGuard::Call call(file.guard());
        rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    }
    Stmt stmt(raw);
    if (rc != SQLITE_OK) {
        if (file.stoppedBy(rc))
            return nullptr;
        const std::string message = sqlite3_errmsg(db);
        r_base::log("GeoPackage: " + message + " in " + sql);
        // A damaged schema is read again by every prepare, each time as slowly: the first
        // refusal stands for the file.
        const int primary = rc & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
            primary == SQLITE_NOMEM)
            file.fail("the file is damaged (" + message + ")");
        return nullptr;
    }
    return stmt;
}

std::string ident(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

bool tableExists(const Db& db, const std::string& name) {
    Stmt stmt = prepare(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND "
                            "lower(name) = lower(?1)");
    if (!stmt)
        return false;
    bindText(stmt.get(), 1, name);
    return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

std::string text(sqlite3_stmt* stmt, int col) {
    std::string out;
    textInto(stmt, col, out);
    return out;
}

void textInto(sqlite3_stmt* stmt, int col, std::string& out) {
    // An integer is written as SQLite would write it ("%lld"), without asking SQLite to turn the
    // value into text inside the row (a conversion and an allocation per value).
    if (sqlite3_column_type(stmt, col) == SQLITE_INTEGER) {
        char digits[24];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt, col)).ptr;
        out.assign(digits, end);
        return;
    }
    const unsigned char* t = sqlite3_column_text(stmt, col);
    if (!t) {
        out.clear();
        return;
    }
    out.assign(reinterpret_cast<const char*>(t),
               static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
}

std::span<const uint8_t> bytes(sqlite3_stmt* stmt, int col) {
    const void* p = sqlite3_column_blob(stmt, col);
    const int n = sqlite3_column_bytes(stmt, col);
    if (!p || n <= 0)
        return {};
    return {static_cast<const uint8_t*>(p), static_cast<size_t>(n)};
}

void bindText(sqlite3_stmt* stmt, int param, const std::string& value) {
    sqlite3_bind_text(stmt, param, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

bool extentRow(const Db& file, sqlite3_stmt* stmt, double& minx, double& miny, double& maxx,
               double& maxy) {
    if (!firstRow(file, stmt) || sqlite3_column_type(stmt, 0) == SQLITE_NULL)
        return false;
    minx = sqlite3_column_double(stmt, 0);
    miny = sqlite3_column_double(stmt, 1);
    maxx = sqlite3_column_double(stmt, 2);
    maxy = sqlite3_column_double(stmt, 3);
    return true;
}

bool contentsExtent(const Db& file, double& minx, double& miny, double& maxx, double& maxy) {
    Stmt stmt = prepare(file, "SELECT min(min_x), min(min_y), max(max_x), max(max_y) FROM "
                              "gpkg_contents WHERE min_x IS NOT NULL AND min_y IS NOT NULL AND "
                              "max_x IS NOT NULL AND max_y IS NOT NULL");
    return extentRow(file, stmt.get(), minx, miny, maxx, maxy);
}

std::vector<ColumnInfo> tableColumns(const Db& db, const std::string& table) {
    std::vector<ColumnInfo> out;
    Stmt stmt = prepare(db, "SELECT name, type, pk FROM pragma_table_info(?1)");
    if (!stmt)
        return out;
    bindText(stmt.get(), 1, table);
    int keys = 0;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        ColumnInfo c;
        c.name = text(stmt.get(), 0);
        c.type = text(stmt.get(), 1);
        const int pk = sqlite3_column_int(stmt.get(), 2);
        keys += pk > 0 ? 1 : 0;
        std::string upper;
        for (char ch : c.type)
            upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        c.integerKey = pk > 0 && upper == "INTEGER";
        out.push_back(std::move(c));
    }
    // Only a single-column key of type INTEGER is the row id.
    if (keys != 1)
        for (ColumnInfo& c : out)
            c.integerKey = false;
    return out;
}

} // namespace qv::gpkgdb
