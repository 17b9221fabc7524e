/*
 * Reads and writes single cells, columns and aggregates of SQLite tables, with the SQL built on
 * the spot. Names go through quoteName and tableRef and values travel as ? parameters, but a
 * wherestr, or the assignments given to setColumns, enters the SQL as the caller wrote it. A read
 * prepares its statement, steps it with stepBounded and converts the cell; a missing row gives a
 * fallback such as an empty text or -1. The key and value methods at the end ask existsBound for
 * the row first, then update or insert it, or answer with the default.
 */
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/r_sqlite_p.h"

#include <cstring>
#include <exception>

namespace qv {

namespace {

// The file-type code of a blob by its first bytes: 5 JPEG (FF D8), 3 BMP ("BM"), 33 PDF, 140
// PNG, 156 the program's notes; "QVBLOB" blobs carry a file name (a 32-bit count of UTF-16
// characters at byte 6, the characters from byte 10), whose type is the blob's and which goes
// into `storedName`. Any other blob counts as JPEG; no bytes give 0.
int32_t blobFormat(const uint8_t* p, std::size_t n, std::string& storedName) {
    storedName.clear();
    if (p == nullptr || n == 0)
        return 0;
    // The length is tested before memcmp, so a short blob is not read past its end: looking for
    // PNG at 1 needs n >= 4.
    auto startsWith = [&](std::size_t at, const char* text) {
        const std::size_t len = std::strlen(text);
        return n >= at + len && std::memcmp(p + at, text, len) == 0;
    };
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xD8)
        return 5;
    if (startsWith(0, "BM"))
        return 3;
    if (startsWith(0, "%PDF"))
        return 33;
    // A PNG file begins with the byte 89 hex, so its letters are looked for from offset 1.
    if (startsWith(1, "PNG"))
        return 140;
    if (startsWith(0, "QVNOTE"))
        return 156;
    if (startsWith(0, "QVBLOB")) {
        // With fewer than 10 bytes the count stays 0; the test count > 0 then fails before n - 10,
        // which is unsigned, can wrap round.
        int32_t count = 0;
        if (n >= 10)
            std::memcpy(&count, p + 6, sizeof count);
        // The stored name must lie inside the blob.
        if (count > 0 && static_cast<std::size_t>(count) <= (n - 10) / 2) {
            // A blob of 30 bytes has room for (30 - 10) / 2 = 10 characters. They are copied out
            // rather than read in place, since p + 10 need not be aligned for char16_t.
            std::u16string name(static_cast<std::size_t>(count), u'\0');
            std::memcpy(name.data(), p + 10, name.size() * 2);
            storedName = plat::fromUtf16(name);
            // Without os the type is 0, yet storedName is already set, so columnValue still
            // answers with the name.
            return os != nullptr ? os->getFileType(storedName) : 0;
        }
        return 0;
    }
    return 5;
}

// An empty condition means the whole table. The text gets no brackets here, so nothing may be
// joined to it with AND.
std::string optionalWhere(const std::string& wherestr) {
    return wherestr.empty() ? std::string() : " WHERE " + wherestr;
}

std::string selectColumn(const std::string& table, const std::string& column) {
    return "SELECT " + TsqlBase::quoteName(column) + " FROM " + sqltext::tableRef(table);
}

} // namespace

// ---- reading ----

std::string TliteDB::columnValue(const std::string& table, const std::string& column,
                                 const std::string& condition, const TsqlParams& params) {
    // An exception on the way is answered like a missing row, with an empty text; getS and the
    // number readers let it pass to their caller.
    try {
        TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + condition, params);
        if (!stmt)
            return {};
        // The outcome is kept instead of leaving at once, because a blob column without a row
        // answers "0" where other columns answer an empty text.
        const bool row = stepBounded(stmt.get()) == SQLITE_ROW;
        if (ColumnCount(stmt.get()) < 1)
            return {};
        if (!isBlob(stmt.get(), 0))
            return row ? getstr(stmt.get(), 0) : std::string();
        const void* pt = nullptr;
        int64_t size = 0;
        if (!row || !getBlob(stmt.get(), 0, pt, size))
            return "0";
        // A blob of up to 10 bytes is answered by its size, so 7 bytes give "7". A longer one
        // gives its stored name, else the extension of its format, else its size: 5000 bytes
        // starting with FF D8 give getEXT(5), while a QVBLOB whose count does not fit gives
        // "5000".
        if (size <= 10)
            return std::to_string(size);
        std::string storedName;
        const int32_t format =
            blobFormat(static_cast<const uint8_t*>(pt), static_cast<std::size_t>(size), storedName);
        if (!storedName.empty())
            return storedName;
        return format != 0 ? Tos::getEXT(format) : std::to_string(size);
    } catch (const std::exception&) {
        return {};
    }
}

std::string TliteDB::getColumnValue(const std::string& table, const std::string& column,
                                    const std::string& wherestr) {
    return columnValue(table, column, wherestr, {});
}

// Adds one entry per row, with a blob entered as its size in bytes. The list is emptied first, so
// it stays empty when the prepare fails.
void TliteDB::getColumnValues(const std::string& table, const std::string& column,
                              const std::string& wherestr, plat::TStringList& list) {
    list.clear();
    TstmtPtr stmt = prepare(selectColumn(table, column) + optionalWhere(wherestr));
    if (!stmt)
        return;
    bool first = true;
    bool blob = false;
    while (stepBounded(stmt.get()) == SQLITE_ROW) {
        if (first) {
            // Asked once, at the first row, and applied to the rest of the column.
            blob = isBlob(stmt.get(), 0);
            first = false;
        }
        if (blob) {
            const void* pt = nullptr;
            int64_t size = 0;
            getBlob(stmt.get(), 0, pt, size);
            list.add(std::to_string(size));
        } else {
            list.add(getstr(stmt.get(), 0));
        }
    }
}

// Gives the first matching cell as text. A blob, generic type 15, is not handed out: it answers
// "data" if it holds bytes and an empty text if not.
std::string TliteDB::getS(const std::string& table, const std::string& column,
                          const std::string& wherestr) {
    TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + wherestr);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return {};
    if (TsqlBase::genericType(ColumnType(stmt.get(), 0)) == 15)
        return sqlite3_column_bytes(stmt.get(), 0) > 0 ? "data" : "";
    return getstr(stmt.get(), 0);
}

// Gives -1 when there is no row or no statement, so a caller cannot tell that from a stored -1.
int32_t TliteDB::getI(const std::string& table, const std::string& column,
                      const std::string& wherestr) {
    TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + wherestr);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1;
    return getint(stmt.get(), 0);
}

double TliteDB::getD(const std::string& table, const std::string& column,
                     const std::string& wherestr) {
    TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + wherestr);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1.0;
    return getdouble(stmt.get(), 0);
}

namespace {

// The function name is put in unquoted, so callers pass a literal such as max or a name that
// passed isIdentifier, as getFunction does.
std::string aggregate(const char* function, const std::string& table, const std::string& column,
                      const std::string& wherestr) {
    return std::string("SELECT ") + function + "(" + TsqlBase::quoteName(column) + ") FROM " +
           sqltext::tableRef(table) + optionalWhere(wherestr);
}

} // namespace

int32_t TliteDB::getMaxI(const std::string& table, const std::string& column) {
    return getMaxI(table, column, "");
}

// An aggregate without GROUP BY yields one row even when nothing matches; its value is then NULL
// and goes through getint. The -1 therefore stands for a failed statement, not for an empty
// selection.
int32_t TliteDB::getMaxI(const std::string& table, const std::string& column,
                         const std::string& wherestr) {
    TstmtPtr stmt = prepare(aggregate("max", table, column, wherestr));
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1;
    return getint(stmt.get(), 0);
}

int32_t TliteDB::getMinI(const std::string& table, const std::string& column,
                         const std::string& wherestr) {
    TstmtPtr stmt = prepare(aggregate("min", table, column, wherestr));
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1;
    return getint(stmt.get(), 0);
}

double TliteDB::getMaxD(const std::string& table, const std::string& column) {
    return getMaxD(table, column, "");
}

double TliteDB::getMaxD(const std::string& table, const std::string& column,
                        const std::string& wherestr) {
    TstmtPtr stmt = prepare(aggregate("max", table, column, wherestr));
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1.0;
    return getdouble(stmt.get(), 0);
}

double TliteDB::getMinD(const std::string& table, const std::string& column,
                        const std::string& wherestr) {
    TstmtPtr stmt = prepare(aggregate("min", table, column, wherestr));
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1.0;
    return getdouble(stmt.get(), 0);
}

// Applies a named one-argument SQL function to a column; a failed statement or a NULL result gives
// 0.
double TliteDB::getFunction(const std::string& functionName, const std::string& table,
                            const std::string& column, const std::string& wherestr) {
    // The function's name goes into the statement as it stands, so it must be a plain name.
    if (!sqltext::isIdentifier(functionName)) {
        RaiseError("Not a function name" + std::string("\rFile: ") + fname, functionName);
        return 0;
    }
    TstmtPtr stmt = prepare(aggregate(functionName.c_str(), table, column, wherestr));
    if (!stmt)
        return 0;
    // The state is saved and put back instead of being set to 0, so a call made while a read is
    // open leaves that read's state as it was.
    const int32_t previous = fstate;
    fstate = 2;
    double result = 0;
    if (stepBounded(stmt.get()) == SQLITE_ROW) {
        // The storage class of the result decides the conversion, as functions differ: count gives
        // an integer, avg a float, group_concat a text. NULL and blob results keep the 0.
        switch (sqlite3_column_type(stmt.get(), 0)) {
        case SQLITE_INTEGER:
            result = static_cast<double>(sqlite3_column_int64(stmt.get(), 0));
            break;
        case SQLITE_FLOAT:
            result = sqlite3_column_double(stmt.get(), 0);
            break;
        case SQLITE_TEXT:
            result = os != nullptr ? os->StrToDouble(getstr(stmt.get(), 0))
                                   : Tos::StrToDoubleUK(getstr(stmt.get(), 0));
            break;
        default:
            break;
        }
    }
    fstate = previous;
    return result;
}

// SQL total gives 0.0 for an empty selection, where sum would give NULL.
double TliteDB::getTotal(const std::string& table, const std::string& column,
                         const std::string& wherestr) {
    return getFunction("total", table, column, wherestr);
}

// Gives the rowid of the first row found, or -1. With several matches SQLite decides which comes
// first, as there is no ORDER BY.
int64_t TliteDB::getRowID(const std::string& table, const std::string& wherestr) {
    TstmtPtr stmt =
        prepare("SELECT _rowid_ FROM " + sqltext::tableRef(table) + " WHERE " + wherestr);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return -1;
    return getint64(stmt.get(), 0);
}

void TliteDB::UniqueValuesList(const std::string& table, const std::string& column,
                               const std::string& wherestr, plat::TStringList& list) {
    // DISTINCT tells Red from red under the default collation; this list folds them into one and
    // sorts the values. Its settings are made before the first add so that they apply to the whole
    // read.
    plat::TStringList sorted;
    sorted.caseSensitive = false;
    sorted.duplicates = plat::TStringList::Duplicates::Ignore;
    sorted.setSorted(true);
    TstmtPtr stmt = prepare("SELECT DISTINCT " + TsqlBase::quoteName(column) + " FROM " +
                            sqltext::tableRef(table) + optionalWhere(wherestr));
    while (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
        sorted.add(getstr(stmt.get(), 0));
    list.clear();
    for (int i = 0; i < sorted.count(); ++i)
        list.add(sorted[i]);
}

// Gives base itself if it is free, else the first free numbered form: with Map and Map (1) taken,
// the answer is Map (2). The name is not reserved, so it stays free until the caller writes it.
std::string TliteDB::uniqueName(const std::string& table, const std::string& column,
                                const std::string& base) {
    const std::string condition = TsqlBase::quoteName(column) + " = ?";
    if (!existsBound(table, condition, {base}))
        return base;
    // Each name tried is taken by a different row, so the search ends within the row count.
    for (int64_t n = 1;; ++n) {
        std::string name = base + " (" + std::to_string(n) + ")";
        if (!existsBound(table, condition, {name}))
            return name;
    }
}

// Here just the rows that wherestr selects count as taken; their values are gathered first and
// Tos::UniqueName picks the name.
std::string TliteDB::uniqueName(const std::string& table, const std::string& column,
                                const std::string& wherestr, const std::string& base) {
    plat::TStringList values;
    UniqueValuesList(table, column, wherestr, values);
    return Tos::UniqueName(values, base);
}

bool TliteDB::getColumnBlob(const std::string& table, const std::string& column,
                            const std::string& wherestr, std::vector<uint8_t>& mem) {
    TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + wherestr);
    if (!stmt)
        return false;
    // The column is checked before the row: mem is left alone if the column is no blob, and
    // emptied if it is one but no row matches. Both answer false.
    const bool row = stepBounded(stmt.get()) == SQLITE_ROW;
    if (ColumnCount(stmt.get()) < 1 || !isBlob(stmt.get(), 0))
        return false;
    if (!row) {
        mem.clear();
        return false;
    }
    return getBlob(stmt.get(), 0, mem);
}

bool TliteDB::getColumnXY(const std::string& table, const std::string& column,
                          const std::string& wherestr, TpolyXyValues& xy) {
    TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + wherestr);
    if (!stmt)
        return false;
    const bool row = stepBounded(stmt.get()) == SQLITE_ROW;
    if (ColumnCount(stmt.get()) < 1 || !isBlob(stmt.get(), 0))
        return false;
    if (!row) {
        xy.clear();
        return false;
    }
    return getXY(stmt.get(), 0, xy);
}

// A missing row or a failed statement counts as null, so true does not prove that the row exists.
bool TliteDB::isColumnNull(const std::string& table, const std::string& column,
                           const std::string& wherestr) {
    TstmtPtr stmt = prepare(selectColumn(table, column) + " WHERE " + wherestr);
    if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
        return true;
    return !getvalid(stmt.get(), 0);
}

// ---- writing ----

bool TliteDB::setColumnValue(const std::string& table, const std::string& column,
                             const std::string& wherestr, const std::string& value, bool doUpdate) {
    // Transactions nest, so a transaction of its own and the open one come to the same: the
    // update commits with the outermost transaction.
    (void)doUpdate;
    // An empty wherestr sets the value in the whole table.
    return ExecSQL("UPDATE " + sqltext::tableRef(table) + " SET " + TsqlBase::quoteName(column) +
                       " = ?" + optionalWhere(wherestr),
                   TsqlParams{value});
}

// Sets the value in the rows where wherecol equals wherevalue, or adds such a row. The row is
// looked for first because an UPDATE that matches nothing still succeeds.
bool TliteDB::setColumnValue(const std::string& table, const std::string& column,
                             const std::string& value, const std::string& wherecol,
                             const std::string& wherevalue) {
    const std::string condition = TsqlBase::quoteName(wherecol) + " = ?";
    if (existsBound(table, condition, {wherevalue}))
        return ExecSQL("UPDATE " + sqltext::tableRef(table) + " SET " +
                           TsqlBase::quoteName(column) + " = ? WHERE " + condition,
                       TsqlParams{value, wherevalue});
    return ExecSQL("INSERT INTO " + sqltext::tableRef(table) + " ( " + TsqlBase::quoteName(column) +
                       ", " + TsqlBase::quoteName(wherecol) + " ) VALUES ( ?, ? )",
                   TsqlParams{value, wherevalue});
}

bool TliteDB::setColumnValues(const std::string& table, const std::string& keyValues,
                              const std::string& wherestr) {
    return setColumns(table, keyValues, wherestr, true);
}

// keysValues is finished SQL such as a = 1, b = 'x'; the caller has to quote the names and values
// in it.
bool TliteDB::setColumns(const std::string& table, const std::string& keysValues,
                         const std::string& wherestr, bool doUpdate) {
    (void)doUpdate; // as in setColumnValue
    return ExecSQL("UPDATE " + sqltext::tableRef(table) + " SET " + keysValues +
                   optionalWhere(wherestr));
}

bool TliteDB::addNewValue(const std::string& table, const std::string& column,
                          const std::string& value) {
    return ExecSQL("INSERT INTO " + sqltext::tableRef(table) + " ( " + TsqlBase::quoteName(column) +
                       " ) VALUES ( ? )",
                   TsqlParams{value});
}

// The pointer, not a copy, goes into the parameters, so mem has to live until ExecSQL returns.
bool TliteDB::setColumnBlob(const std::string& table, const std::string& column,
                            const std::string& wherestr, const std::vector<uint8_t>* mem) {
    return ExecSQL("UPDATE " + sqltext::tableRef(table) + " SET " + TsqlBase::quoteName(column) +
                       " = ? WHERE " + wherestr,
                   TsqlParams{mem});
}

bool TliteDB::setColumnNull(const std::string& table, const std::string& column,
                            const std::string& wherestr) {
    return ExecSQL("UPDATE " + sqltext::tableRef(table) + " SET " + TsqlBase::quoteName(column) +
                   " = NULL WHERE " + wherestr);
}

// ---- key and value tables ----

bool TliteDB::writeString(const std::string& table, const std::string& group,
                          const std::string& key, const std::string& value) {
    // group and key are SQL words, so these names need their backquotes. Both must match, so one
    // key may stand in several groups.
    const std::string condition = "`group` = ? AND `key` = ?";
    const std::string ref = sqltext::tableRef(table);
    if (existsBound(table, condition, {group, key}))
        return ExecSQL("UPDATE " + ref + " SET `value` = ? WHERE " + condition,
                       TsqlParams{value, group, key});
    return ExecSQL("INSERT INTO " + ref + " (`group`, `key`, `value`) VALUES (?, ?, ?)",
                   TsqlParams{group, key, value});
}

// Keys without a group live in the group general; readString without a group looks there too.
bool TliteDB::writeString(const std::string& table, const std::string& key,
                          const std::string& value) {
    return writeString(table, "general", key, value);
}

std::string TliteDB::readString(const std::string& table, const std::string& group,
                                const std::string& key, const std::string& def) {
    const std::string condition = "`group` = ? AND `key` = ?";
    // Asking for the row first keeps a missing key, which gives def, apart from a key stored with
    // an empty value, which gives the empty text.
    if (!existsBound(table, condition, {group, key}))
        return def;
    return columnValue(table, "value", condition, {group, key});
}

std::string TliteDB::readString(const std::string& table, const std::string& key,
                                const std::string& def) {
    return readString(table, "general", key, def);
}

bool TliteDB::writeSetting(const std::string& key, const std::string& value) {
    // The settings table is not made here: without it nothing is written and the answer is false.
    if (!tableExists("settings"))
        return false;
    if (existsBound("settings", "`key` = ?", {key}))
        return ExecSQL("UPDATE `settings` SET `value` = ? WHERE `key` = ?", TsqlParams{value, key});
    return ExecSQL("INSERT INTO `settings` (`key`,`value`) VALUES ( ?, ? )",
                   TsqlParams{key, value});
}

std::string TliteDB::readSetting(const std::string& key, const std::string& def) {
    if (!tableExists("settings") || !existsBound("settings", "`key` = ?", {key}))
        return def;
    return columnValue("settings", "value", "`key` = ?", {key});
}

} // namespace qv
