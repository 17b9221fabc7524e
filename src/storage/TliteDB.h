#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"
#include "storage/r_sqlite.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Tcolumns;
class Tnotes;
class TsqlGuard;

// One SQLite database file as the program sees it: opening with the program's pragmas, running
// statements with bound values and blobs, nested transactions, stepping through results and
// reading typed values, the table list, defining and changing tables, whole rows, and single
// values by column name and where clause.
//
// Names and values: table and column names are passed bare and always quoted as identifiers
// (TsqlBase::quoteName); every value is bound to a parameter. A where clause (`wherestr`) and
// the values list of addnewRow are SQL written by the caller (quote texts with TsqlBase::q),
// without the word WHERE.
//
// Failures: a failing statement is not thrown. It is reported (the onError handler when set,
// else a message through the report sink, unless suppressErrorMessages) and the operation
// returns its failure value. Statements are prepared with only their first statement counted.
//
// Transactions nest by owner count: beginUpdate opens a transaction or joins the open one, and
// only the endUpdate that matches the opening beginUpdate commits.
class TliteDB : public plat::TObject {
public:
    QV_CLASS_NAMES(TliteDB, "r_sqlite")

    // The number of times a step that found the database busy is tried again, each after the
    // busy timeout has run out once more.
    static constexpr int32_t busyRetries = 5;

    // A closed object, registered with the shared binding (created when missing).
    TliteDB();
    // An object whose files are opened for bulk writing (more pragmas at opening).
    [[nodiscard]] static std::unique_ptr<TliteDB> createForWriting();
    // Closes, and takes the object out of the registry.
    ~TliteDB() override;
    TliteDB(const TliteDB&) = delete;
    TliteDB& operator=(const TliteDB&) = delete;

    // ---- Fields callers read and set.
    bool debug = false;
    bool suppressErrorMessages = false;
    bool forWriting = false;
    // The next files are opened read-only: nothing can be written and a missing file is not
    // created (the opening fails).
    bool openReadOnly = false;
    // The next files were made by someone else (a tile cache, a terrain database, a person's
    // own tables): their statements run under a guard (TsqlGuard) that stops one running
    // without end or stopped with Esc. A stopped step answers no row (getnext logs why).
    bool foreign = false;
    // Milliseconds the library waits for another connection's lock before a step answers busy;
    // taken when a file is opened.
    int32_t busyTimeout = 2000;
    // Called with the object instead of showing a statement failure; errorStr holds the
    // statement.
    plat::TNotifyEvent onError;
    std::string lastquery;   // the last statement given to ExecSQL
    double lastUpdate = 0;   // the file's date-time at opening, the last commit's afterwards
    std::string errorStr;    // the statement of the last failure passed to onError
    std::string encoding;    // "PRAGMA encoding" at opening
    int32_t lastGetNext = 0; // the library's result of getnext's last step
    // Column definitions of the table being defined (startTable ... finishTable), each with its
    // data type code as the entry's id; newfieldnames is emptied with it.
    plat::TStringList newfields;
    plat::TStringList newfieldnames;

    // ---- Properties.
    [[nodiscard]] sqlite3* db() const { return fDB; }
    // The file of the last successful opening; empty after a failed opening.
    [[nodiscard]] const std::string& database() const { return fname; }
    [[nodiscard]] bool FailedToOpen() const { return ffailedToOpen; }
    // The open file cannot be written through this connection (opened read-only, or the library
    // fell back to reading a file it may not write).
    [[nodiscard]] bool readOnly() const;
    [[nodiscard]] bool valid() const { return fvalid; }
    // 0 idle, 1 a transaction is open, 2 a reader is stepping a statement of its own.
    [[nodiscard]] int32_t state() const { return fstate; }
    // The readers that step statements of their own mark the object busy (2) and idle (0).
    void setState(int32_t value) { fstate = value; }
    // Text of the database is stored as UTF-8 (files made elsewhere); files this object
    // creates are UTF-16.
    [[nodiscard]] bool is8bit() const { return f8; }
    [[nodiscard]] const plat::TStringList& tables() const { return ftables; }
    [[nodiscard]] bool inTransaction() const { return transDepth > 0; }
    // The guard over a foreign file's statements; nullptr for the program's own files.
    [[nodiscard]] const TsqlGuard* guard() const { return fguard.get(); }

    // ---- Opening and closing.
    // Closes, then opens the file (the library creates a missing one) and prepares it; an empty
    // name only closes. A file that is not a database is shown ("prepare " + name) and left
    // closed and untouched.
    void setfile(const std::string& value);
    void close();
    void reload() { setfile(fname); }
    bool vacuum();
    [[nodiscard]] double lastModified() const;
    // Vacuums; when `filename` is another file, replaces it by a copy of this one. True when the
    // names are the same (nothing copied), false after a copy.
    bool saveAs(const std::string& filename);

    // ---- Statements and transactions.
    // Runs one statement to its end, binding blobs (or values) to its "?" parameters in order,
    // in a transaction of its own unless one is open (with asUpdate false it opens none). True
    // when it ran to its end; a statement that gives rows counts as a failure.
    bool ExecSQL(const std::string& SQL);
    bool ExecSQL(const std::string& SQL, const std::vector<uint8_t>* blob);
    bool ExecSQL(const std::string& SQL, const memArray& Blobs, bool asUpdate = true);
    bool ExecSQL(const std::string& SQL, const TsqlParams& params, bool asUpdate = true);
    // Prepares, steps once and finishes: no transaction, no report, no result.
    void RawExecSQL(const std::string& sql);
    // A prepared statement (values bound to its parameters), or nullptr after a report. The
    // caller passes it to finish.
    [[nodiscard]] sqlite3_stmt* start(const std::string& s);
    [[nodiscard]] sqlite3_stmt* start(const std::string& s, const TsqlParams& params);
    [[nodiscard]] sqlite3_stmt* startInReverse(const std::string& s);
    // Steps; true when a row is ready. A busy database is tried again a bounded number of times.
    bool getnext(sqlite3_stmt* stmt);
    void finish(sqlite3_stmt*& stmt);
    bool reset(sqlite3_stmt* stmt);
    // Resets a statement of start and binds new values to its parameters, so that one prepared
    // query serves many rows; false when it cannot be bound.
    bool restart(sqlite3_stmt* stmt, const TsqlParams& params);
    [[nodiscard]] bool validSQL(const std::string& sql);
    // Opens a transaction, or joins the open one. False (after a report) when BEGIN failed.
    bool beginUpdate();
    // Ends this owner's part; the outermost owner commits. False when the commit failed (the
    // transaction is then rolled back and reported).
    bool endUpdate();

    // ---- Values of the current row (columns from 0).
    [[nodiscard]] std::string getstr(sqlite3_stmt* stmt, int32_t col);
    // The low 32 bits of the value; use getint64 for row ids.
    [[nodiscard]] int32_t getint(sqlite3_stmt* stmt, int32_t col);
    [[nodiscard]] int64_t getint64(sqlite3_stmt* stmt, int32_t col);
    [[nodiscard]] double getdouble(sqlite3_stmt* stmt, int32_t col);
    // False for NULL, an empty text and an empty blob; true for any number.
    [[nodiscard]] bool getvalid(sqlite3_stmt* stmt, int32_t col);
    // The value's bytes into `mem` (emptied when there are none); true when there were any.
    bool getBlob(sqlite3_stmt* stmt, int32_t col, std::vector<uint8_t>& mem);
    // The value's bytes in place, valid until the next step or finish; `pt` is not set when
    // there are none.
    bool getBlob(sqlite3_stmt* stmt, int32_t col, const void*& pt, int64_t& size);
    // ---- Large blobs, written and read in place through the library's incremental blob
    // access, so that a value of hundreds of megabytes is never copied whole on its way in or
    // out (a bound blob is copied by the binding and again into the row's record).
    // The row id of the row this connection inserted last.
    [[nodiscard]] int64_t lastInsertRowid() const;
    // Writes `size` bytes into the blob of a row that holds exactly that many already (set as
    // zeroblob(size)); false after a report when it cannot.
    bool writeBlob(const std::string& table, const std::string& column, int64_t rowid,
                   const uint8_t* data, std::size_t size);
    // The blob of a row into `mem`, which keeps the memory it has; false, without a report, for
    // a missing row or a value that is no blob (the row is read quietly, as getBlob reads).
    bool readBlob(const std::string& table, const std::string& column, int64_t rowid,
                  std::vector<uint8_t>& mem);
    // The integer in column 0 of a bound query's first row; false without a row or for NULL.
    bool queryInt64(const std::string& sql, const TsqlParams& params, int64_t& value);
    // Runs `body` inside a savepoint of the open (or a new) transaction; what it changed is
    // rolled back when it answers false.
    bool inSavepoint(const std::string& name, const std::function<bool()>& body);
    // The value read as an XY blob; false and `xy` emptied at 8 bytes or fewer or when the blob
    // is malformed.
    bool getXY(sqlite3_stmt* stmt, int32_t col, TpolyXyValues& xy);
    // The value formatted by the generic type of `ftType`: integers in decimal, reals with at
    // most six decimals, "xxxx" for a blob with bytes, else the text.
    [[nodiscard]] std::string getAsStr(sqlite3_stmt* stmt, int32_t ftType, int32_t col);
    // Column 0 of the statement's first row.
    [[nodiscard]] std::string getstr(const std::string& sql);

    // ---- Columns of a prepared statement.
    [[nodiscard]] int32_t ColumnCount(sqlite3_stmt* stmt);
    [[nodiscard]] std::string ColumnName(sqlite3_stmt* stmt, int32_t col);
    // The column data type code read from the column's declared type.
    [[nodiscard]] int32_t ColumnType(sqlite3_stmt* stmt, int32_t col);
    // True when the column behind the result column is (part of) its table's primary key.
    [[nodiscard]] bool isPrimary(sqlite3_stmt* stmt, int32_t col);
    [[nodiscard]] bool isBlob(sqlite3_stmt* stmt, int32_t col);
    [[nodiscard]] bool isPrimary(const std::string& table, const std::string& colName);
    [[nodiscard]] bool isBlob(const std::string& table, const std::string& colName);
    // True when the declared type word names a blob column: it holds "BLOB" or is one of the
    // geometry names POINT, LINESTRING, POLYGON, MULTILINE, MULTIPOLYGON (A-Z without case).
    [[nodiscard]] static bool validBlobName(std::string_view name);
    // The first primary-key column of the table; empty when none.
    [[nodiscard]] std::string getPrimaryCol(const std::string& table);
    // The table's column names in order, each with its data type code as the entry's id. The
    // list is the object's own and is refilled by the next call.
    const plat::TStringList& columnNames(const std::string& table);
    // Fills the schema with the table's columns (type and name).
    void getColumns(const std::string& table, Tcolumns& columns);

    // ---- Tables.
    void gettables();
    // Whether a table of exactly this name (A-Z without case) exists, in "sqlite_master" or
    // in the given master table (written "schema.sqlite_master" for an attached file).
    [[nodiscard]] bool tableExists(const std::string& name);
    [[nodiscard]] bool tableExists(const std::string& masterTable, const std::string& name);
    // True when the table has the column with a declared type.
    [[nodiscard]] bool columnExists(const std::string& table, const std::string& name);
    // True when the table is gone (or never was); false, after a report, when it could not be
    // dropped.
    bool deleteTable(const std::string& tablename);
    void startTable(const std::string& tablename);
    // Creates the table defined since startTable (an existing one of that name is dropped
    // first); its index in tables, or -1.
    int32_t finishTable();
    // "CREATE TABLE ..." of the pending definitions (emptying them); empty when there are none.
    [[nodiscard]] std::string NewTableStr(const std::string& tablename);
    // Runs a caller's creation statement in a transaction and rereads the table list.
    bool createtable(const std::string& creationstr);
    // Creates the table (if missing) from column names with their data type codes as ids.
    bool createTable(const std::string& tablename, const plat::TStringList& fields);
    // Appends the pending definitions as columns of the existing table fNewTable.
    bool Addcolumns();

    // ---- Column definitions and column changes.
    // One column definition text: the name in single quotes, the type word, the constraint of
    // `option` (0 none, 1 PRIMARY KEY, 2 UNIQUE, 3 NOT NULL, 4 NOT NULL PRIMARY KEY) and the
    // default the type's rules leave.
    [[nodiscard]] static std::string getColDef(const std::string& fieldname, int32_t ftType,
                                               const std::string& def, int32_t option);
    // With an empty table name the column joins the pending definitions; with a table name it
    // is added to that existing table (false, after a report, when that failed).
    bool addField(const std::string& fieldname, int32_t ftType);
    bool addField(const std::string& fieldname, int32_t ftType, const std::string& def);
    bool addField(const std::string& tablename, const std::string& fieldname, int32_t ftType,
                  const std::string& def);
    bool addPrimaryKeyField(const std::string& fieldname, int32_t ftType);
    bool addPrimaryKeyField(const std::string& tablename, const std::string& fieldname,
                            int32_t ftType, const std::string& def);
    bool addUniqueField(const std::string& tablename, const std::string& fieldname, int32_t ftType,
                        const std::string& def);
    // The new column goes to position `index` among the column definitions (negative: last).
    bool insertField(const std::string& tablename, const std::string& fieldname, int32_t ftType,
                     int32_t index, const std::string& def, int32_t option = 0);
    void createSettingsTable();
    bool DeleteColumn(const std::string& table, const std::string& name);
    // Names separated by "|".
    bool DeleteColumns(const std::string& table, const std::string& barList);
    bool swapColumns(const std::string& table, const std::string& colnameA,
                     const std::string& colnameB);
    bool renameColumn(const std::string& table, const std::string& oldname,
                      const std::string& newname);
    // Gives the table exactly the wanted columns (those that exist), in list order; values, row
    // ids, indexes and triggers are kept.
    bool ReorderColumns(const std::string& table, const plat::TStringList& columnswanted);
    // The code of a named column; 0 when it cannot be asked.
    [[nodiscard]] int32_t ColumnType(const std::string& table, const std::string& column);
    // The creation statement the database keeps for the table; empty when there is none.
    [[nodiscard]] std::string TableCreationStr(const std::string& tablename);
    // A creation statement restricted to the wanted columns, in their order.
    [[nodiscard]] std::string TableCreationStr(const std::string& tablename,
                                               const plat::TStringList& columnswanted);

    // ---- Rows.
    bool addnewRow(const std::string& table);
    bool addnewRow(const std::string& table, const std::string& values);
    bool addnewRow(const std::string& table, const std::string& values,
                   const std::vector<uint8_t>* blob);
    bool addnewRow(const std::string& table, const std::string& values, const memArray& blobs);
    // Rows of values (count of values / count of columns; a remainder is ignored), bound as
    // texts, in one transaction.
    bool addnewRows(const std::string& table, const plat::TStringList& columns,
                    const plat::TStringList& values);
    // Replaces every row of the table.
    bool setTable(const std::string& table, const plat::TStringList& values);
    // Deletes the matching rows (all rows for an empty where clause).
    bool Delete(const std::string& table, const std::string& wherestr);
    [[nodiscard]] bool exists(const std::string& table, const std::string& wherestr);
    [[nodiscard]] int32_t GetRowCount(const std::string& table);
    [[nodiscard]] int32_t GetRowCount(const std::string& table, const std::string& wherestr);
    void getRowIDs(const std::string& table, const std::string& wherestr, TrowIds& list);
    // Exchanges the ids of two existing rows, in one transaction.
    bool swapRowids(const std::string& table, int64_t a, int64_t b);
    // Copies (or exchanges) every column but the primary key from one existing row to (with)
    // another, value for value.
    bool copyRow(const std::string& table, int64_t sourceId, int64_t targetId);
    bool swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb);
    bool doSwapRows(const std::string& table, int64_t A, int64_t B, bool copy);
    // Makes room at ids[at] (ids: existing rows in display order): every column but the primary
    // key moves one row on, from ids[k] to ids[k + 1], and the last row's values come round to
    // ids[at]; with copy, ids[at] keeps its own values and so appears twice. Two statements,
    // prepared once, serve the whole block, in one transaction.
    bool shiftRowsDown(const std::string& table, const TrowIds& ids, std::size_t at, bool copy);

    // ---- Single values by column and where clause.
    // Text of the first matching row; for a blob column its size, or the extension of the file
    // format it holds (or the stored file name).
    [[nodiscard]] std::string getColumnValue(const std::string& table, const std::string& column,
                                             const std::string& wherestr);
    void getColumnValues(const std::string& table, const std::string& column,
                         const std::string& wherestr, plat::TStringList& list);
    [[nodiscard]] std::string getS(const std::string& table, const std::string& column,
                                   const std::string& wherestr);
    [[nodiscard]] int32_t getI(const std::string& table, const std::string& column,
                               const std::string& wherestr);
    [[nodiscard]] double getD(const std::string& table, const std::string& column,
                              const std::string& wherestr);
    [[nodiscard]] int32_t getMaxI(const std::string& table, const std::string& column);
    [[nodiscard]] int32_t getMaxI(const std::string& table, const std::string& column,
                                  const std::string& wherestr);
    [[nodiscard]] int32_t getMinI(const std::string& table, const std::string& column,
                                  const std::string& wherestr);
    [[nodiscard]] double getMaxD(const std::string& table, const std::string& column);
    [[nodiscard]] double getMaxD(const std::string& table, const std::string& column,
                                 const std::string& wherestr);
    [[nodiscard]] double getMinD(const std::string& table, const std::string& column,
                                 const std::string& wherestr);
    // An aggregate (a plain function name such as "total" or "avg") over the column.
    [[nodiscard]] double getFunction(const std::string& functionName, const std::string& table,
                                     const std::string& column, const std::string& wherestr);
    [[nodiscard]] double getTotal(const std::string& table, const std::string& column,
                                  const std::string& wherestr);
    [[nodiscard]] int64_t getRowID(const std::string& table, const std::string& wherestr);
    void UniqueValuesList(const std::string& table, const std::string& column,
                          const std::string& wherestr, plat::TStringList& list);
    [[nodiscard]] std::string uniqueName(const std::string& table, const std::string& column,
                                         const std::string& base);
    [[nodiscard]] std::string uniqueName(const std::string& table, const std::string& column,
                                         const std::string& wherestr, const std::string& base);
    bool getColumnBlob(const std::string& table, const std::string& column,
                       const std::string& wherestr, std::vector<uint8_t>& mem);
    bool getColumnXY(const std::string& table, const std::string& column,
                     const std::string& wherestr, TpolyXyValues& xy);
    [[nodiscard]] bool isColumnNull(const std::string& table, const std::string& column,
                                    const std::string& wherestr);

    // Sets the column of the matching rows (every row for an empty where clause) in a
    // transaction of its own or the open one; `doUpdate` is kept for callers and changes
    // nothing, since transactions nest.
    bool setColumnValue(const std::string& table, const std::string& column,
                        const std::string& wherestr, const std::string& value,
                        bool doUpdate = true);
    // Sets the column in the rows whose `wherecol` equals `wherevalue`, or inserts such a row.
    bool setColumnValue(const std::string& table, const std::string& column,
                        const std::string& value, const std::string& wherecol,
                        const std::string& wherevalue);
    bool setColumnValue(const std::string& table, const std::string& column,
                        const std::string& value, const std::string& wherecol,
                        const char* wherevalue) {
        return setColumnValue(table, column, value, wherecol, std::string(wherevalue));
    }
    // An update with assignments written by the caller.
    bool setColumnValues(const std::string& table, const std::string& keyValues,
                         const std::string& wherestr);
    bool setColumns(const std::string& table, const std::string& keysValues,
                    const std::string& wherestr, bool doUpdate = true);
    bool addNewValue(const std::string& table, const std::string& column, const std::string& value);
    // Writes the bytes into the column of the matching rows; NULL without bytes.
    bool setColumnBlob(const std::string& table, const std::string& column,
                       const std::string& wherestr, const std::vector<uint8_t>* mem);
    bool setColumnNull(const std::string& table, const std::string& column,
                       const std::string& wherestr);

    // Values under a group and a key in a table of the columns group, key and value.
    bool writeString(const std::string& table, const std::string& group, const std::string& key,
                     const std::string& value);
    bool writeString(const std::string& table, const std::string& key, const std::string& value);
    [[nodiscard]] std::string readString(const std::string& table, const std::string& group,
                                         const std::string& key, const std::string& def);
    [[nodiscard]] std::string readString(const std::string& table, const std::string& key,
                                         const std::string& def);
    // Values under a key in the table "settings".
    bool writeSetting(const std::string& key, const std::string& value);
    [[nodiscard]] std::string readSetting(const std::string& key, const std::string& def);

    // ---- Copying tables between databases and CSV export (TliteDB_copy.cpp).
    //
    // Another database file is reached by attaching it under the schema name "newdb" (its path
    // bound) when both files have the same text encoding and no transaction is open; otherwise
    // through a second connection, reading its rows and inserting them here with bound values.
    // The results are the same. A table name "schema.'table'" names a table of an attached file.
    //
    // Tables are replaced safely: the copy is made under a temporary name ("x-" and the name),
    // and the old table is dropped and the copy renamed in the same transaction, only when
    // every copy worked; otherwise everything is rolled back and the old tables stay.

    // Writes the table's rows (those of the clause; only the listed row ids when the list is not
    // empty) as CSV: a header of the column names, then one line per row, blob columns left out,
    // texts quoted, numbers bare with "."; fields that hold a comma, a double quote or a line
    // break are quoted with inner quotes doubled; every line ends with CR LF. A query that
    // cannot be prepared gives an empty file. True when the file was written.
    bool SaveAsCSV(const std::string& filename, const std::string& table,
                   const std::string& wherestr, const std::vector<int64_t>& rowIdList);
    // An empty table of the same structure (only the wanted columns, in their order, when a
    // list is given) in place of any table of the new name; false when the source has no
    // creation statement, when the names are the same table, or when the creation failed.
    bool copyTableStructure(const std::string& source, const std::string& newname);
    bool copyTableStructure(const std::string& source, const std::string& newname,
                            const plat::TStringList& columnswanted);
    // The structure and the rows of the clause, in one transaction.
    bool copyTable(const std::string& source, const std::string& newname);
    bool copyTable(const std::string& source, const std::string& newname,
                   const std::string& wherestr);
    bool copyTable(const std::string& source, const std::string& newname,
                   const std::string& wherestr, const plat::TStringList& columnswanted);
    bool docopyTable(const std::string& source, const std::string& newname,
                     const std::string& wherestr, const plat::TStringList* columnswanted,
                     bool addToList);
    // Copies the listed tables of another file here, replacing local tables of the same names
    // (A-Z without case); the copies take the other file's names.
    bool ImportTables(const std::string& filename, const plat::TStringList& tablelist);
    // Makes this database hold exactly the tables of another file.
    bool Replace(const std::string& filename);
    // Copies one table of another file under the local name (under the other file's name when
    // the two differ only in letter case).
    bool ImportTable(const std::string& localTable, const std::string& filename,
                     const std::string& table, const std::string& wherestr = "",
                     const plat::TStringList* columnswanted = nullptr);
    // Copies a local table into another file under the name `table`, replacing a table of that
    // name there.
    bool ExportTable(const std::string& localTable, const std::string& filename,
                     const std::string& table);
    bool ExportTable(const std::string& localTable, const std::string& filename,
                     const std::string& table, const std::string& wherestr);
    bool ExportTable(const std::string& localTable, const plat::TStringList* columnswanted,
                     const std::string& filename, const std::string& table,
                     const std::string& wherestr);
    // Appends the rows of the clause of another table, of this file (an empty file name or this
    // object's own) or of another; the tables must have the same columns in the same order.
    bool AppendRecords(const std::string& localTable, const std::string& table,
                       const std::string& wherestr);
    bool AppendRecords(const std::string& localTable, const std::string& filename,
                       const std::string& table, const std::string& wherestr);
    // Appends the rows of another file's table whose key (column `indexcol`, among the keys of
    // the clause) is not here yet, compared without case of A-Z; with
    // `overwriteExistingOfSameName` the rows of keys that are here replace the local ones. Keys
    // are bound values. True when rows were appended.
    bool AppendRecords(const std::string& localTable, const std::string& filename,
                       const std::string& table, const std::string& indexcol,
                       const std::string& wherestr, bool overwriteExistingOfSameName);
    // Merges the rows of the clause of another file's table into the local table: columns
    // missing here are added first, then each row updates the local rows of the same key values
    // (all `indexcols`) or is added; primary keys are never copied. False unless both tables
    // exist and every write worked.
    bool mergeTables(const std::string& localTable, const std::string& filename,
                     const std::string& table, const plat::TStringList& indexcols,
                     const std::string& wherestr = "");
    // False when the new name is empty or already a table, or when the rename failed.
    bool renameTable(const std::string& oldname, const std::string& newname);
    // Runs `select` (values bound) on `from` and inserts every row it gives here with
    // `insertHead` ("INSERT INTO ... (columns)") followed by one bound value per result column,
    // each value as `from` holds it. The rows copied, or -1 after a report.
    int64_t copyRowsFrom(TliteDB& from, const std::string& select, const TsqlParams& params,
                         const std::string& insertHead);

    // ---- Notes columns (TliteDB_notes.cpp).
    // Loads the notes column of the first matching row into the notes object; a column of fewer
    // than 2000 bytes holds no notes (false, the object unchanged).
    bool getColumnNotes(const std::string& table, const std::string& column,
                        const std::string& wherestr, Tnotes& notes);
    // Compacts the notes object's database and writes its file into the column of the matching
    // rows; nothing when the object has no database open.
    bool setColumnNotes(const std::string& table, const std::string& column,
                        const std::string& wherestr, Tnotes& notes);

private:
    struct TstmtCloser {
        void operator()(sqlite3_stmt* stmt) const;
    };
    using TstmtPtr = std::unique_ptr<sqlite3_stmt, TstmtCloser>;
    struct Trebuild;
    struct Tcopy; // the table copies between databases (TliteDB_copy.cpp)

    // Reports a statement failure: message text and statement text.
    void RaiseError(const std::string& text, const std::string& statement);
    void showError(const std::string& text) const;
    // A statement for this object's own use, finished when the pointer goes; reported on
    // failure unless `quiet`.
    TstmtPtr prepare(const std::string& sql, const TsqlParams& params = {}, bool quiet = false);
    // The table's columns but those of its primary key, in order.
    std::vector<std::string> nonKeyColumns(const std::string& table);
    // Binds values to parameters 1, 2, ...; the first failing result, or 0.
    int32_t bindParams(sqlite3_stmt* stmt, const TsqlParams& params);
    // Steps with bounded retries of a busy database.
    int32_t stepBounded(sqlite3_stmt* stmt);
    // Runs one statement to its end without a transaction of its own; reported on failure
    // unless `quiet`.
    bool run(const std::string& sql, const TsqlParams& params = {}, bool quiet = false);
    sqlite3_stmt* prepareRaw(const std::string& sql, bool quiet);
    // The names of the table's columns, in order, from the table's own description.
    [[nodiscard]] std::vector<std::string> tableColumns(const std::string& table);
    bool existsBound(const std::string& table, const std::string& condition,
                     const TsqlParams& params);
    std::string columnValue(const std::string& table, const std::string& column,
                            const std::string& condition, const TsqlParams& params);
    // Rebuilds the table into the shape the plan gives, inside a savepoint.
    bool rebuildTable(const std::string& table, const Trebuild& plan);
    bool changeColumns(const std::string& table, const std::vector<std::string>& wanted);
    bool addColumnToTable(const std::string& table, const std::string& definition, int32_t index);

    std::string fname;
    std::string fNewTable;
    bool ffailedToOpen = false;
    bool f8 = false;
    sqlite3* fDB = nullptr;
    std::unique_ptr<TsqlGuard> fguard;
    std::vector<sqlite3_stmt*> openStmts; // given out by start and not finished yet
    plat::TStringList fcolumns;
    int32_t transDepth = 0; // owners of the open transaction; 0 when none is open
    bool fvalid = false;
    int32_t fstate = 0;
    plat::TStringList ftables;
};

} // namespace qv
