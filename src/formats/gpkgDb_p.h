#pragma once

// Read-only access to a GeoPackage's SQLite database for the GeoPackage readers: handles that
// close themselves, statements that log when they cannot be prepared, and names from the file
// quoted as identifiers so that they never become SQL of their own.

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
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// The file opened read-only (it is never changed, no journal is made); nullptr when it is
// missing or is no database.
[[nodiscard]] Db openReadOnly(const std::string& filename);
// The statement prepared; nullptr, logged with the database's message, when it cannot be.
[[nodiscard]] Stmt prepare(sqlite3* db, const std::string& sql);
// The name as an SQL identifier: in double quotes, with its own double quotes doubled.
[[nodiscard]] std::string ident(std::string_view name);
// Whether a table or view of this name exists (letter case ignored, as SQLite's names are).
[[nodiscard]] bool tableExists(sqlite3* db, const std::string& name);
// A result column as text; empty for NULL.
[[nodiscard]] std::string text(sqlite3_stmt* stmt, int col);
// A result column's bytes (text or blob); empty for NULL.
[[nodiscard]] std::span<const uint8_t> bytes(sqlite3_stmt* stmt, int col);
// Binds a text parameter (1-based), copied by SQLite.
void bindText(sqlite3_stmt* stmt, int param, const std::string& value);

// Steps the statement and reads its first four columns as min x, min y, max x, max y; false, the
// outputs untouched, when there is no row or its first value is NULL.
bool extentRow(sqlite3_stmt* stmt, double& minx, double& miny, double& maxx, double& maxy);
// The extent of every table that `gpkg_contents` gives one for (rows with a NULL side left
// out); false, the outputs untouched, when none does.
bool contentsExtent(sqlite3* db, double& minx, double& miny, double& maxx, double& maxy);

struct ColumnInfo {
    std::string name;
    std::string type;        // the declared type word
    bool integerKey = false; // the table's INTEGER PRIMARY KEY
};
// The table's columns in table order; empty when there is no such table.
[[nodiscard]] std::vector<ColumnInfo> tableColumns(sqlite3* db, const std::string& table);

} // namespace qv::gpkgdb
