#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"
#include "storage/r_sqlite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class TLiteColumn;
class TliteDB;
class Tnotes;

// A buffered reader and writer of one table of a TliteDB, through column objects
// (TLiteColumn) that hold the values of the current row.
//
// Reading: rows chosen by a where clause (the standing clause of `whereList` and the given one,
// each put in parentheses before they are joined with AND) and an order, stepped one at a time;
// each column's value is loaded when it is first asked for.
//
// Row numbers: `idList` is a snapshot of the table's row ids that turns row numbers (from 0)
// into row ids; `refreshIDs` and every delete take it again, and the cell operations take it on
// first use. Row numbers outside the snapshot give empty results and change nothing.
//
// Cell reads by column and row reuse prepared statements that the reader keeps (the row id
// bound), so reading a window of cells prepares nothing after the first pass. getstr reads a
// whole row at a time: the other cells of that row are answered from it, each once, and only
// while nothing was written on the connection; asking for a cell again reads the row again.
//
// Writing: the values set on (or read into) the column objects are written back, bound to the
// statement, as an update of the rows of a where clause or as a new row. Primary keys come from
// the table's own description (PRAGMA table_info), so copies of rows never copy a key.
//
// Where clauses and orders are SQL written by the caller, without the words WHERE and ORDER BY;
// the forms that take values bind them to the clause's "?" parameters.
class TliteRead : public plat::TObject {
public:
    QV_CLASS_NAMES(TliteRead, "r_sqlite")

    // Reads the column list of the table (a table of an attached database is written
    // "schema.'table'"). Without a database or a name the list stays empty.
    TliteRead(TliteDB* adb, const std::string& tablename);
    ~TliteRead() override;
    TliteRead(const TliteRead&) = delete;
    TliteRead& operator=(const TliteRead&) = delete;

    // ---- Fields callers read and set.
    std::vector<uint8_t> fmem; // the blob of the last blob read (getmem, getColumnMem)
    bool debug = false;        // report each write statement before it runs
    bool tableexists = false;  // the table has columns
    bool validRead = false;    // the last read ran to its end
    plat::TNotifyEvent onNextRow;
    int32_t tag = 0;
    sqlite3_stmt* stmt = nullptr; // the statement being stepped
    TliteDB* db = nullptr;        // not owned
    plat::TStringList whereList;  // the standing where clause, one condition per line
    TrowIds idList;

    // ---- Properties.
    [[nodiscard]] const std::string& name() const { return fname; }
    void setName(const std::string& value) { refresh(value); }
    // The table's column names in table order.
    [[nodiscard]] const plat::TStringList& columns() const { return fcols; }
    [[nodiscard]] int32_t columnCount() const { return fcols.count(); }
    [[nodiscard]] bool withrowid() const { return fwithrowid; }
    void setWithRowID(bool value);
    [[nodiscard]] int64_t rowid() const { return frowid; }
    [[nodiscard]] int32_t row() const { return frow; }
    [[nodiscard]] int32_t rows() const { return frowcount; }
    // The standing clause: each line in parentheses, joined with " AND ".
    [[nodiscard]] std::string getwherestr() const;
    // Splits the text into lines, one condition per line.
    void setwherestr(const std::string& value);

    // ---- Columns and reading.
    void refresh();
    void refresh(const std::string& newname);
    // Frees the column objects; the reader knows no columns until the next refresh.
    void clear();
    // The column object at the index (the scratch column outside the list) with `startIndex`
    // set for the running read.
    TLiteColumn* getItem(int32_t index);
    // The index-th selected column of a partial read.
    TLiteColumn* getrawItem(int32_t index);
    // The named column (compared without case of A-Z), or the scratch column.
    TLiteColumn* getnamed(const std::string& name);
    // Starts a read of the given columns (SQL, "*" for all); true when prepared.
    bool StartPartialRead(const std::string& columns, const std::string& wherestr,
                          const std::string& orderby = "");
    bool StartPartialRead(const std::string& columns, const std::string& wherestr,
                          const TsqlParams& params, const std::string& orderby);
    bool StartRead(const std::string& wherestr, const std::string& orderby);
    // The clause with "LIKE ''" (any case) replaced by "= ''", without order.
    bool StartRead(const std::string& wherestr);
    bool StartRead();
    // StartRead of a clause with values bound to its "?" parameters.
    bool StartReadBound(const std::string& wherestr, const TsqlParams& params,
                        const std::string& orderby = "");
    // Steps to the next row; false at the end (the read is then finished).
    bool nextRow();
    void finishRead();
    // Loads every column's value of the current row; blob columns only when asked.
    void getvalues(bool withblobs);
    // Drops every pending and cached value.
    void clearvalues();
    // The index of the named column; a missing one is added to the table and the list (objects
    // handed out before stay valid). -1 when it could not be added.
    int32_t FindOrAddCol(const std::string& colname, int32_t ftType, const std::string& def = "");
    // Removes the column from the table and the list; false when the name is not in the list.
    bool DeleteColumn(const std::string& colname);

    // ---- Row numbers and rows.
    void refreshIDs(const std::string& wherestr = "", const std::string& orderstr = "");
    // Reads the row of the row number and stands on it; false when there is no such row.
    bool gotorow(int32_t row);
    bool gotoLastRow();
    bool gotoLastRow(const std::string& wherestr);
    // The highest row id; -1 when the statement cannot be prepared.
    [[nodiscard]] int64_t getLastRowID();
    // Loads the values of a row into the columns (the read is finished afterwards).
    bool getRow(int32_t row, bool withBlobs);
    bool getRow(const std::string& wherestr, bool withBlobs);
    bool getRow(const std::string& wherestr, const TsqlParams& params, bool withBlobs);
    // The row whose column `idcol` equals the value (bound, so any text is only a value).
    bool getRow(const std::string& idcol, const std::string& value);
    bool getRow(const std::string& idcol, const char* value) {
        return getRow(idcol, std::string(value));
    }
    [[nodiscard]] bool exists(const std::string& wherestr);
    [[nodiscard]] bool exists(const std::string& wherestr, const TsqlParams& params);
    // 0 when the statement cannot be prepared.
    [[nodiscard]] int32_t GetRowCount(const std::string& wherestr = "");
    // -1 when there is no result.
    [[nodiscard]] int32_t count(const std::string& wherestr = "");
    // The number of rows whose column `idcol` is one of the values.
    [[nodiscard]] int32_t getRows(const std::string& idcol, const plat::TStringList& values);
    [[nodiscard]] int64_t getRowID(const std::string& wherestr);

    // ---- Cells by column and row.
    // The value as text by the column's data type code; empty when there is no such row.
    [[nodiscard]] std::string getstr(int32_t col, int32_t row);
    // Writes the value converted by the column's generic type: a text as it is, an integer
    // column a whole number (else 0), a real column a number with "." (else 0); a blob column
    // takes the text as it is.
    bool setstr(int32_t col, int32_t row, const std::string& value);
    // The cell's blob in `fmem`; nullptr when there is no row or no blob.
    [[nodiscard]] const std::vector<uint8_t>* getmem(int32_t col, int32_t row);
    bool setmem(int32_t col, int32_t row, const std::vector<uint8_t>* value);
    [[nodiscard]] bool getNull(int32_t col, int32_t row);
    bool setNull(int32_t col, int32_t row, bool value);
    // Stands on the cell and gives the address of its blob bytes, valid until finishRead;
    // nullptr when it has none.
    [[nodiscard]] const void* gotocolrow(int32_t col, int32_t row);
    // Finds or adds the column, then writes the value into the cell.
    bool SetItem(const std::string& colname, int32_t ftType, int32_t row, const std::string& value);
    bool SetItem(const std::string& colname, int32_t ftType, int32_t row, const char* value) {
        return SetItem(colname, ftType, row, std::string(value));
    }
    bool SetItem(const std::string& colname, int32_t ftType, int32_t row, int64_t value);
    bool SetItem(const std::string& colname, int32_t ftType, int32_t row, int32_t value) {
        return SetItem(colname, ftType, row, static_cast<int64_t>(value));
    }
    bool SetItem(const std::string& colname, int32_t ftType, int32_t row, double value);
    bool SetItem(const std::string& colname, int32_t ftType, int32_t row,
                 const std::vector<uint8_t>* value);

    // ---- Columns and values.
    [[nodiscard]] std::string getColumnValue(const std::string& colName,
                                             const std::string& wherestr);
    bool setColumnValue(const std::string& colName, const std::string& wherestr,
                        const std::string& value);
    // The first matching row's blob in `fmem`; nullptr when there is none.
    [[nodiscard]] const std::vector<uint8_t>* getColumnMem(const std::string& colName,
                                                           const std::string& wherestr);
    // Adds the column's text in every matching row to the list (not emptied first).
    void getColumnValues(const std::string& column, const std::string& wherestr,
                         plat::TStringList& list);
    // The values of column `col` (the row id when `col` is below 0) as text by the column's
    // data type code, one per line, lines separated by CR LF.
    [[nodiscard]] std::string getColumnValues(int32_t col, const std::string& wherestr = "");
    // Sets the column in every row of the standing clause (all rows without one), the value
    // converted as setstr converts it.
    bool setcolumnValues(int32_t col, const std::string& value);
    // An incremental blob handle for reading; nullptr when it cannot be opened.
    [[nodiscard]] sqlite3_blob* BlobPtr(const std::string& colname, int64_t rowid);
    [[nodiscard]] static int32_t BlobSize(sqlite3_blob* blob);
    static void CloseBlobPtr(sqlite3_blob*& blob);
    // Writes the rows of the clause (the standing clause included) as CSV: a header of the
    // column names, then one line per row; blob columns left out, only the wanted columns when
    // a list is given. Fields holding a comma, a double quote or a line break are quoted with
    // inner quotes doubled, texts are always quoted, numbers bare with ".", every line ends with
    // CR LF. True when the file was written.
    bool SaveAsCSV(const std::string& filename, const std::string& wherestr,
                   const plat::TStringList* columnsWanted = nullptr);

    // ---- Writing rows.
    bool update(const std::string& wherestr, bool clear = true);
    bool update(const std::string& wherestr, const TsqlParams& params, bool clear = true);
    bool insertNew(bool clear = true);
    // Updates the rows of the clause, or inserts the pending values as a new row when none was
    // changed.
    bool updateOrAdd(const std::string& wherestr);
    bool addNewRow();
    bool Delete(const std::string& wherestr);
    bool Delete(const std::string& wherestr, const TsqlParams& params);
    bool Delete(int32_t row);
    // Deletes the listed row numbers; nothing when one of them is outside the snapshot.
    bool Delete(const TiList& rows);
    bool deleteAll();
    // Copies the rows of the clause (every column but the primary key) as new rows, and applies
    // `changestr` (assignments, SQL) to the copies only.
    bool copyRows(const std::string& wherestr, const std::string& changestr);
    // Exchanges the contents of two rows; the rows keep their ids and keys.
    bool swapRows(int64_t rowidA, int64_t rowidB);
    // Adds a new (or copied) row and moves it to the position of the given row; the rows from
    // there on move one place later.
    bool insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy);
    // Imports the rows of a table of another database file (the path is bound).
    bool importtable(const std::string& database, const std::string& tablename,
                     const std::string& wherestr, const std::string& changestr);
    // Imports the rows of another table of this database; columns missing here are added.
    bool importtable(const std::string& tablename, const std::string& wherestr,
                     const std::string& changestr);

    // ---- Notes.
    // Loads the notes blob of the first matching row into the notes object; true when found.
    bool getColumnNotes(const std::string& colname, const std::string& wherestr, Tnotes& notes);

private:
    struct Tcache;
    struct TrowCache;

    [[nodiscard]] std::string tableRef() const;
    [[nodiscard]] std::string combinedWhere(const std::string& wherestr) const;
    [[nodiscard]] bool rowIdOf(int32_t row, int64_t& id) const;
    void ensureIds();
    [[nodiscard]] TLiteColumn* column(int32_t col) const;
    // A statement kept by the reader, reset, with the values bound; nullptr after a report.
    sqlite3_stmt* cached(const std::string& sql, const TsqlParams& params);
    void dropCache();
    // The texts of the row's cells (getstr) are read again on the next getstr.
    void forgetRow();
    // Reads the cell's statement onto the row; nullptr when there is no such row.
    sqlite3_stmt* cellStatement(int32_t col, int64_t id);
    void doneWith(sqlite3_stmt* s);
    // The changed row count, or -1 when the statement failed or nothing ran.
    int64_t doUpdate(const std::string& wherestr, const TsqlParams& params, bool clear);
    bool startCached(const std::string& sql, const TsqlParams& params);
    bool copyRowsBound(const std::string& wherestr, const TsqlParams& params,
                       const std::string& changestr);
    bool importFrom(TliteDB& source, const std::string& sourceTable, const std::string& wherestr,
                    const std::string& changestr);
    [[nodiscard]] std::vector<std::string> nonPrimaryNames() const;
    void addColumn(const std::string& colname, int32_t ftType, bool isPrimary);

    std::string fname;
    plat::TStringList fcols; // names; the objects live in `owned`, same order
    std::vector<std::unique_ptr<TLiteColumn>> owned;
    plat::TStringList fstartcols; // the selected columns of a partial read (objects not owned)
    int32_t frow = -1;
    int32_t frowcount = 0;
    int64_t frowid = 0;
    bool fwithrowid = false;
    std::unique_ptr<TLiteColumn> dummycol;
    std::unique_ptr<Tcache> cache;
    std::unique_ptr<TrowCache> rowCache;
    bool stmtCached = false; // `stmt` is one of the kept statements
};

} // namespace qv
