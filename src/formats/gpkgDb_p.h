#pragma once

// Read-only access to a GeoPackage's SQLite database for the GeoPackage readers: handles that
// close themselves, statements that log when they cannot be prepared and that are stopped when
// they run without end or give more than the file holds, and names from the file quoted as
// identifiers so that they never become SQL of their own.

#include "storage/TsqlGuard.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace qv::gpkgdb {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// An open file: the connection, the guard that stops a statement running without end, and the
// size of the file, which bounds what one statement over it may give (Rows).
class Db {
public:
    Db() = default;
    Db(std::nullptr_t) {}
    [[nodiscard]] sqlite3* get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }
    [[nodiscard]] const TsqlGuard* guard() const { return guard_.get(); }
    // The bytes of the file and its write-ahead log.
    [[nodiscard]] int64_t bytes() const { return bytes_; }
    // Why reading the file stopped: the guard stopped a statement, or one gave more than the
    // file holds. Every later statement stepped through Rows, firstRow or extentRow then gives
    // nothing, so that one read never waits on a stop twice; empty while nothing stopped.
    [[nodiscard]] const std::string& failure() const { return failure_; }
    [[nodiscard]] bool failed() const { return !failure_.empty(); }
    void fail(std::string why) const {
        failure_ = std::move(why);
        escaped_ = false;
    }
    // Whether the failure was the person's Esc, which stops one read, not the file for good.
    [[nodiscard]] bool escaped() const { return escaped_; }
    // A read that starts afresh (a direct layer's next view after the person pressed Esc).
    void clearFailure() const {
        failure_.clear();
        escaped_ = false;
    }
    // Whether a step's result code is a stop of the guard; when it is, the file has failed.
    bool stoppedBy(int rc) const;

private:
    friend Db openReadOnly(const std::string& filename);
    std::unique_ptr<sqlite3, DbCloser> handle_;
    std::unique_ptr<TsqlGuard> guard_; // goes before the connection closes
    int64_t bytes_ = 0;
    mutable std::string failure_;
    mutable bool escaped_ = false;
};

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The file opened read-only (it is never changed, no journal is made), its statements under a
// guard, and no value a statement makes longer than the file (a stored value cannot be); an empty
// Db when it is missing or is no database.
[[nodiscard]] Db openReadOnly(const std::string& filename);

// Steps through the rows of one statement over the file, within what the file can hold: no more
// rows than the file has bytes, and no more bytes of values than 16 times that (each number
// counted as 8 bytes, each NULL as 1). A table of the file never reaches either bound; a view can
// (one that joins tables repeats values; one over a recursive query gives rows without end), and
// is stopped there. A stop of the guard (a step without end, Esc) ends the rows too; both fail
// the file (Db::failure says why). An error of the library ends the rows with its message in
// `error`, and is left to the reader.
class Rows {
public:
    Rows(const Db& file, sqlite3_stmt* stmt) : file_(file), stmt_(stmt) {}
    // The next row: false at the end of the rows and when they ended early.
    bool next();
    // The library's message when a step failed; empty otherwise.
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    const Db& file_;
    sqlite3_stmt* stmt_;
    int64_t rows_ = 0;
    int64_t bytes_ = 0;
    bool ended_ = false;
    std::string error_;
};

// The statement's first row, stepped as Rows steps it.
bool firstRow(const Db& file, sqlite3_stmt* stmt);
// The statement prepared; nullptr, logged with the database's message, when it cannot be, and
// for a file that has failed. A prepare runs under the guard's budget as a whole (the file's
// schema is read within it); a stop fails the file.
[[nodiscard]] Stmt prepare(const Db& file, const std::string& sql);
// The name as an SQL identifier: in double quotes, with its own double quotes doubled.
[[nodiscard]] std::string ident(std::string_view name);
// Whether a table or view of this name exists (letter case ignored, as SQLite's names are).
[[nodiscard]] bool tableExists(const Db& db, const std::string& name);
// A result column as text; empty for NULL.
[[nodiscard]] std::string text(sqlite3_stmt* stmt, int col);
// The same written into `out`, whose room is used again: a reader filling the same strings row
// after row allocates nothing for them.
void textInto(sqlite3_stmt* stmt, int col, std::string& out);
// A result column's bytes (text or blob); empty for NULL.
[[nodiscard]] std::span<const uint8_t> bytes(sqlite3_stmt* stmt, int col);
// Binds a text parameter (1-based), copied by SQLite.
void bindText(sqlite3_stmt* stmt, int param, const std::string& value);

// Steps the statement and reads its first four columns as min x, min y, max x, max y; false, the
// outputs untouched, when there is no row or its first value is NULL.
bool extentRow(const Db& file, sqlite3_stmt* stmt, double& minx, double& miny, double& maxx,
               double& maxy);
// The extent of every table that `gpkg_contents` gives one for (rows with a NULL side left
// out); false, the outputs untouched, when none does.
bool contentsExtent(const Db& file, double& minx, double& miny, double& maxx, double& maxy);

struct ColumnInfo {
    std::string name;
    std::string type;        // the declared type word
    bool integerKey = false; // the table's INTEGER PRIMARY KEY
};
// The table's columns in table order; empty when there is no such table.
[[nodiscard]] std::vector<ColumnInfo> tableColumns(const Db& db, const std::string& table);

} // namespace qv::gpkgdb
