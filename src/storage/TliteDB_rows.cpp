/*
 * Adds, deletes, counts, swaps and shifts rows of SQLite tables. Simple inserts and deletes hand
 * finished SQL text to ExecSQL, while batch inserts and row moves prepare a statement and bind the
 * values, so these need no quoting. Changes made of several statements run in a named savepoint
 * whose body returns false at the first failure. Savepoints nest when a table's whole content is
 * replaced, since the delete and the batch insert share an outer one. Moving values between rows
 * leaves primary key columns alone, whereas swapRowids renumbers the rows themselves.
 */
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/r_sqlite_p.h"

#include <limits>

namespace qv {

namespace {

// Values made by sqlite3_value_dup belong to the caller and must be released with
// sqlite3_value_free, so plain delete would be wrong here.
struct TvalueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
// A row's values as the library holds them: type, bytes and all, never turned into text.
using TrowValues = std::vector<std::unique_ptr<sqlite3_value, TvalueFree>>;

} // namespace

bool TliteDB::addnewRow(const std::string& table) {
    return ExecSQL("INSERT INTO " + sqltext::tableRef(table) + " DEFAULT VALUES;");
}

// The values text goes into the statement as it is, so it must already be a valid SQL list with
// its strings quoted: "1, 'abc'" gives VALUES (1, 'abc'). The number of entries must match the
// table's columns.
bool TliteDB::addnewRow(const std::string& table, const std::string& values) {
    // SQLite does not accept VALUES (), so an empty list becomes a row of column defaults.
    if (values.empty())
        return addnewRow(table);
    return ExecSQL("INSERT INTO " + sqltext::tableRef(table) + " VALUES (" + values + ");");
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values,
                        const std::vector<uint8_t>* blob) {
    return addnewRow(table, values, memArray{blob});
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values,
                        const memArray& blobs) {
    // With no value list there is nowhere for a blob to go, so blobs is left unused and a default
    // row is added.
    if (values.empty())
        return addnewRow(table);
    return ExecSQL("INSERT INTO " + sqltext::tableRef(table) + " VALUES (" + values + ");", blobs);
}

// The values form one flat list, row after row, in the order of columns. Having no columns, or too
// few values for one row, counts as success with nothing inserted.
bool TliteDB::addnewRows(const std::string& table, const plat::TStringList& columns,
                         const plat::TStringList& values) {
    const int ncols = columns.count();
    if (ncols == 0)
        return true;
    // Integer division ignores an incomplete last row: 7 values for 3 columns make 2 rows, and the
    // seventh value is not used.
    const int rows = values.count() / ncols;
    if (rows == 0)
        return true;
    std::string names;
    std::string marks;
    for (int c = 0; c < ncols; ++c) {
        names += (c > 0 ? ", " : "") + TsqlBase::quoteName(columns[c]);
        marks += c > 0 ? ", ?" : "?";
    }
    const std::string sql =
        "INSERT INTO " + sqltext::tableRef(table) + " (" + names + ") VALUES (" + marks + ")";
    lastquery = sql;
    return inSavepoint("qv_rows", [&] {
        TstmtPtr stmt = prepare(sql);
        if (!stmt)
            return false;
        for (int r = 0; r < rows; ++r) {
            TsqlParams params;
            for (int c = 0; c < ncols; ++c)
                params.emplace_back(values[r * ncols + c]);
            // SQLite refuses new bindings on a statement that has been stepped and not reset. On
            // the first pass the reset does nothing.
            sqlite3_reset(stmt.get());
            // A failed bind takes the place of the step result, so both kinds of error end in the
            // same report below.
            const int32_t brc = bindParams(stmt.get(), params);
            const int32_t rc = brc == SQLITE_OK ? sqlite3_step(stmt.get()) : brc;
            if (rc != SQLITE_DONE) {
                RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                               "\rFile: " + fname,
                           sql);
                return false;
            }
        }
        return true;
    });
}

// Values must follow the order that columnNames gives. An empty list leaves the table empty and
// still succeeds, because addnewRows then has nothing to do.
bool TliteDB::setTable(const std::string& table, const plat::TStringList& values) {
    const plat::TStringList columns = columnNames(table);
    return inSavepoint("qv_set",
                       [&] { return Delete(table, "") && addnewRows(table, columns, values); });
}

// An empty wherestr deletes every row. Otherwise it holds the bare condition, without the word
// WHERE.
bool TliteDB::Delete(const std::string& table, const std::string& wherestr) {
    std::string sql = "DELETE FROM " + sqltext::tableRef(table);
    if (!wherestr.empty())
        sql += " WHERE " + wherestr;
    return ExecSQL(sql + ";");
}

// Stepping once is enough, as a single matching row settles the answer. False means no match or a
// statement that failed, so it does not prove that the row is missing.
bool TliteDB::existsBound(const std::string& table, const std::string& condition,
                          const TsqlParams& params) {
    TstmtPtr stmt =
        prepare("SELECT 1 FROM " + sqltext::tableRef(table) + " WHERE " + condition, params);
    return stmt && stepBounded(stmt.get()) == SQLITE_ROW;
}

bool TliteDB::exists(const std::string& table, const std::string& wherestr) {
    return existsBound(table, wherestr, {});
}

int32_t TliteDB::GetRowCount(const std::string& table) {
    return GetRowCount(table, "");
}

// A missing table and a failed query both count as 0.
int32_t TliteDB::GetRowCount(const std::string& table, const std::string& wherestr) {
    if (!tableExists(table))
        return 0;
    std::string sql = "SELECT COUNT(*) FROM " + sqltext::tableRef(table);
    if (!wherestr.empty())
        sql += " WHERE " + wherestr;
    TstmtPtr stmt = prepare(sql);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return 0;
    const int64_t n = getint64(stmt.get(), 0);
    // Counts beyond the int32_t range are held at its top: 3000000000 rows are returned as
    // 2147483647.
    return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                   : static_cast<int32_t>(n);
}

// No order is requested, so callers must not rely on one unless wherestr brings its own ORDER BY.
// The list is cleared first, and stays empty if the statement cannot be prepared.
void TliteDB::getRowIDs(const std::string& table, const std::string& wherestr, TrowIds& list) {
    list.clear();
    std::string sql = "SELECT _rowid_ FROM " + sqltext::tableRef(table);
    if (!wherestr.empty())
        sql += " WHERE " + wherestr;
    TstmtPtr stmt = prepare(sql);
    while (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
        list.push_back(getint64(stmt.get(), 0));
}

// Two rows cannot share a rowid even for a moment, so the swap goes through a third id. With a =
// 3, b = 7 and a largest id of 10, row 3 moves to 11, row 7 to 3, and row 11 to 7.
bool TliteDB::swapRowids(const std::string& table, int64_t a, int64_t b) {
    const std::string ref = sqltext::tableRef(table);
    if (!existsBound(table, "_rowid_ = ?", {a}) || !existsBound(table, "_rowid_ = ?", {b}))
        return false;
    if (a == b)
        return true;
    // The parking id is one that no row has: past the largest id, or before the smallest.
    int64_t park = 0;
    int64_t high = 0;
    int64_t low = 0;
    if (!queryInt64("SELECT max(_rowid_) FROM " + ref, {}, high) ||
        !queryInt64("SELECT min(_rowid_) FROM " + ref, {}, low))
        return false;
    // Testing against the limits first keeps high + 1 and low - 1 from overflowing. If both ends
    // are taken, the swap is refused.
    if (high < std::numeric_limits<int64_t>::max())
        park = high + 1;
    else if (low > std::numeric_limits<int64_t>::min())
        park = low - 1;
    else
        return false;
    const std::string sql = "UPDATE " + ref + " SET _rowid_ = ? WHERE _rowid_ = ?";
    return inSavepoint("qv_swap", [&] {
        return ExecSQL(sql, TsqlParams{park, a}) && ExecSQL(sql, TsqlParams{a, b}) &&
               ExecSQL(sql, TsqlParams{b, park});
    });
}

bool TliteDB::copyRow(const std::string& table, int64_t sourceId, int64_t targetId) {
    return doSwapRows(table, sourceId, targetId, true);
}

bool TliteDB::swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb) {
    return doSwapRows(table, rowIda, rowIdb, false);
}

// Key columns are left out so that a row keeps its identity when its other values are replaced. A
// table name without a schema is looked up in main.
std::vector<std::string> TliteDB::nonKeyColumns(const std::string& table) {
    std::vector<std::string> columns;
    std::string schema;
    std::string bare;
    sqltext::splitTableName(table, schema, bare);
    TstmtPtr stmt = prepare("SELECT name FROM pragma_table_info(?, ?) WHERE pk = 0",
                            {bare, schema.empty() ? std::string("main") : schema});
    while (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
        columns.push_back(getstr(stmt.get(), 0));
    return columns;
}

// Moves values one place towards the end of ids, starting at position at; the rows keep their ids.
// For ids 10, 20, 30, 40 and at = 1, row 40 gets the values of 30, row 30 those of 20, and row 20
// the old values of 40. With copy set, row 20 keeps its own values and the old ones of row 40 are
// dropped.
bool TliteDB::shiftRowsDown(const std::string& table, const TrowIds& ids, std::size_t at,
                            bool copy) {
    if (at >= ids.size())
        return false;
    if (at + 1 == ids.size())
        return true;
    const std::vector<std::string> columns = nonKeyColumns(table);
    if (columns.empty())
        return true;
    const std::string ref = sqltext::tableRef(table);
    std::string list;
    std::string assignments;
    for (const std::string& c : columns) {
        list += (list.empty() ? "" : ", ") + TsqlBase::quoteName(c);
        assignments += (assignments.empty() ? "" : ", ") + TsqlBase::quoteName(c) + " = ?";
    }
    const std::string readSql = "SELECT " + list + " FROM " + ref + " WHERE _rowid_ = ?";
    const std::string writeSql = "UPDATE " + ref + " SET " + assignments + " WHERE _rowid_ = ?";
    lastquery = writeSql;
    TstmtPtr reader = prepare(readSql);
    TstmtPtr writer = prepare(writeSql);
    if (!reader || !writer)
        return false;
    const auto count = static_cast<int>(columns.size());
    const auto readRow = [&](int64_t id, TrowValues& values) {
        values.clear();
        sqlite3_reset(reader.get());
        if (sqlite3_bind_int64(reader.get(), 1, id) != SQLITE_OK ||
            stepBounded(reader.get()) != SQLITE_ROW)
            return false;
        for (int i = 0; i < count; ++i) {
            // The pointer from sqlite3_column_value is valid only until the statement is stepped
            // or reset, so a copy is needed. A null copy means memory ran out; an SQL NULL still
            // gives an object.
            values.emplace_back(sqlite3_value_dup(sqlite3_column_value(reader.get(), i)));
            if (!values.back())
                return false;
        }
        // Ends the read before the writer updates the same table.
        sqlite3_reset(reader.get());
        return true;
    };
    const auto writeRow = [&](int64_t id, const TrowValues& values) {
        sqlite3_reset(writer.get());
        int index = 0;
        int32_t rc = SQLITE_OK;
        for (const auto& v : values)
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_value(writer.get(), ++index, v.get());
        // The id is the last placeholder, after the SET list: with 3 columns it is parameter 4.
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(writer.get(), ++index, id);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(writer.get());
        // An UPDATE that matches no row also ends in SQLITE_DONE. Checking the change count turns
        // an id that is not in the table into an error, where the shifted values would otherwise
        // vanish unnoticed.
        if (rc == SQLITE_DONE && sqlite3_changes(fDB) == 1)
            return true;
        if (rc == SQLITE_DONE) {
            RaiseError("No row " + std::to_string(id) + " in " + table + "\rFile: " + fname,
                       writeSql);
            return false;
        }
        RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                       "\rFile: " + fname,
                   writeSql);
        return false;
    };
    return inSavepoint("qv_shift", [&] {
        TrowValues last;
        TrowValues moving;
        // The last row is the first to be overwritten, so its values are saved before the loop.
        if (!copy && !readRow(ids.back(), last))
            return false;
        // Going from the end backwards reads each row before it is overwritten; going forwards
        // would spread the first row's values over all the later ones. For 4 ids and at = 1, k
        // takes the values 3 and 2.
        for (std::size_t k = ids.size() - 1; k > at; --k)
            if (!readRow(ids[k - 1], moving) || !writeRow(ids[k], moving))
                return false;
        return copy || writeRow(ids[at], last);
    });
}

// With copy set, A is the source and B the target, and A stays unchanged.
bool TliteDB::doSwapRows(const std::string& table, int64_t A, int64_t B, bool copy) {
    const std::string ref = sqltext::tableRef(table);
    const std::vector<std::string> columns = nonKeyColumns(table);
    // writeRow below does not look at the change count, so both rows are confirmed here, before
    // the shortcut for equal ids.
    if (!existsBound(table, "_rowid_ = ?", {A}) || !existsBound(table, "_rowid_ = ?", {B}))
        return false;
    if (columns.empty() || A == B)
        return true;
    std::string list;
    std::string assignments;
    for (const std::string& c : columns) {
        list += (list.empty() ? "" : ", ") + TsqlBase::quoteName(c);
        assignments += (assignments.empty() ? "" : ", ") + TsqlBase::quoteName(c) + " = ?";
    }
    auto readRow = [&](int64_t id, TrowValues& values) {
        TstmtPtr stmt = prepare("SELECT " + list + " FROM " + ref + " WHERE _rowid_ = ?", {id});
        if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
            return false;
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            values.emplace_back(sqlite3_value_dup(sqlite3_column_value(stmt.get(), i)));
            if (!values.back())
                return false;
        }
        return true;
    };
    const std::string sql = "UPDATE " + ref + " SET " + assignments + " WHERE _rowid_ = ?";
    auto writeRow = [&](int64_t id, const TrowValues& values) {
        lastquery = sql;
        TstmtPtr stmt = prepare(sql);
        if (!stmt)
            return false;
        int index = 0;
        int32_t rc = SQLITE_OK;
        for (const auto& v : values)
            if (rc == SQLITE_OK)
                rc = sqlite3_bind_value(stmt.get(), ++index, v.get());
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_int64(stmt.get(), ++index, id);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            return true;
        RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                       "\rFile: " + fname,
                   sql);
        return false;
    };
    TrowValues a;
    TrowValues b;
    // Both rows are in memory before the first write, since writing A destroys the values B needs.
    // A copy never reads B, whose old values are not kept.
    if (!readRow(A, a) || (!copy && !readRow(B, b)))
        return false;
    return inSavepoint("qv_rows", [&] {
        if (copy)
            return writeRow(B, a);
        return writeRow(A, b) && writeRow(B, a);
    });
}

} // namespace qv
