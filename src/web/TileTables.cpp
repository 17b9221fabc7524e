/*
 * Builds and runs the SQL for tile tables that hold one zoom level each. ensure or index has to
 * run before store, because replacing a tile depends on the unique index. exists, blob and store
 * expect the table to be there, while index, purgeBefore and clear check for it themselves.
 */
#include "web/TileTables_p.h"

#include "storage/TliteDB.h"

#include <fstream>
#include <iterator>

namespace qv::r_tiles::tables {

namespace {

// The backquotes are needed because SQL does not take a bare number as a table name; level 7 gives
// `7`. tableExists is passed the plain number instead.
std::string name(int32_t level) {
    return "`" + std::to_string(level) + "`";
}

} // namespace

void index(TliteDB& db, int32_t level) {
    if (!db.tableExists(std::to_string(level)))
        return;
    const std::string t = name(level);
    const std::string idx = "`tiles_" + std::to_string(level) + "_col_row`";
    // Looking for the index first spares a finished table the full scan of the clean-up below.
    sqlite3_stmt* st =
        db.start("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'tiles_" +
                 std::to_string(level) + "_col_row'");
    const bool has = st && db.getnext(st);
    db.finish(st);
    if (has)
        return;
    // Duplicates must go before the index is made, or its creation would fail. If rows 3 and 9
    // hold the same tile, row 9 stays.
    db.ExecSQL("DELETE FROM " + t + " WHERE rowid NOT IN (SELECT max(rowid) FROM " + t +
               " GROUP BY col, row)");
    db.ExecSQL("CREATE UNIQUE INDEX IF NOT EXISTS " + idx + " ON " + t + " (col, row)");
}

void ensure(TliteDB& db, int32_t level) {
    if (!db.tableExists(std::to_string(level)))
        db.ExecSQL("CREATE TABLE " + name(level) +
                   " (col INTEGER, row INTEGER, date INTEGER, tile BLOB)");
    index(db, level);
}

bool exists(TliteDB& db, int32_t level, int32_t col, int32_t row) {
    int64_t found = 0;
    return db.queryInt64("SELECT 1 FROM " + name(level) + " WHERE col = ? AND row = ?",
                         TsqlParams{int64_t{col}, int64_t{row}}, found);
}

bool blob(TliteDB& db, int32_t level, int32_t col, int32_t row, std::vector<uint8_t>& mem) {
    // Emptied first, so that a failed look-up does not leave the bytes of the previous tile.
    mem.clear();
    sqlite3_stmt* st = db.start("SELECT tile FROM " + name(level) + " WHERE col = ? AND row = ?",
                                TsqlParams{int64_t{col}, int64_t{row}});
    const bool found = st && db.getnext(st) && db.getBlob(st, 0, mem);
    db.finish(st);
    return found && !mem.empty();
}

bool store(TliteDB& db, int32_t level, int32_t col, int32_t row, int32_t day,
           const std::vector<uint8_t>& bytes) {
    // The conflict that triggers the replacement comes from the unique index; without it a second
    // row would be added.
    return db.ExecSQL("INSERT OR REPLACE INTO " + name(level) +
                          " (col, row, date, tile) VALUES (?, ?, ?, ?)",
                      TsqlParams{int64_t{col}, int64_t{row}, int64_t{day}, &bytes});
}

void purgeBefore(TliteDB& db, int32_t level, int32_t day) {
    // Rows dated `day` itself stay.
    if (db.tableExists(std::to_string(level)))
        db.ExecSQL("DELETE FROM " + name(level) + " WHERE date < ?", TsqlParams{int64_t{day}});
}

void clear(TliteDB& db, int32_t level) {
    if (db.tableExists(std::to_string(level)))
        db.ExecSQL("DELETE FROM " + name(level));
}

// An empty file answers true with no bytes.
bool readBytes(const std::string& file, std::vector<uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace qv::r_tiles::tables
