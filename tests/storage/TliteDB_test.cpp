/*
 * Checks a TliteDB connection itself: opening and closing files, running statements, transactions,
 * reading values and column types, and the reporting of errors. Most tests work on the fixture's
 * one database file, through the connection under test, and use cli to see what was really
 * committed. Where a lock is needed, a second connection is opened with the plain SQLite calls and
 * holds it while the first one tries to work. Failures are expected to reach the fixture's reports
 * unless the connection has its own error handler or is told to keep quiet.
 */
#include "LiteDBTestSupport.h"
#include "storage/Tcolumns.h"
#include "storage/TsqlBase.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace qv::test::TliteDB_test {
namespace {

class TliteDBTest : public LiteDBFixture {
protected:
    // Asks the connection under test, because settings such as synchronous and cache_size belong
    // to a connection and not to the file; cli would show its own.
    std::string pragma(TliteDB& db, const std::string& name) { return db.getstr("PRAGMA " + name); }
};

TEST_F(TliteDBTest, OpeningCreatesAUtf16DatabaseWithThePragmas) {
    auto db = open();
    EXPECT_TRUE(db->valid());
    EXPECT_FALSE(db->FailedToOpen());
    EXPECT_EQ(db->database(), path);
    EXPECT_TRUE(os->FileExists(path)) << "a missing file is created";
    EXPECT_EQ(db->tables().count(), 0);
    EXPECT_EQ(db->encoding, "UTF-16le");
    EXPECT_FALSE(db->is8bit());
    // 0 is OFF: SQLite does not wait for the disc, which is fast but can leave a damaged file
    // after a power failure.
    EXPECT_EQ(pragma(*db, "synchronous"), "0");
    EXPECT_NE(pragma(*db, "journal_mode"), "memory");
    // SQLite fixes the encoding in the file only when something is first written, so a table is
    // made before the peer is asked.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a TEXT)"));
    db.reset();
    EXPECT_EQ(cli("PRAGMA encoding;"), "UTF-16le\n");

    // A connection for bulk writing also keeps its rollback journal and temporary data in memory,
    // where temp_store 2 means MEMORY. A crash in the middle of a transaction then leaves no
    // journal on disc to recover from.
    auto bulk = TliteDB::createForWriting();
    bulk->setfile(path);
    EXPECT_EQ(pragma(*bulk, "journal_mode"), "memory");
    EXPECT_EQ(pragma(*bulk, "temp_store"), "2");
    EXPECT_EQ(pragma(*bulk, "cache_size"), "100000");
}

TEST_F(TliteDBTest, AFileMadeElsewhereInUtf8ReadsAs8bit) {
    // SQLite makes files in UTF-8 unless told otherwise, and the encoding of a file with tables
    // cannot be changed, so the connection has to adopt what it finds.
    cli("CREATE TABLE t (a);");
    auto db = open();
    EXPECT_TRUE(db->valid());
    EXPECT_TRUE(db->is8bit());
    EXPECT_EQ(db->tables().count(), 1);
}

TEST_F(TliteDBTest, AFileThatIsNoDatabaseIsLeftClosedAndUntouched) {
    const std::string text = "This is a text file, not a database.\n";
    const std::string file = home->writeFile("notes.db", text);
    TliteDB db;
    db.setfile(file);
    EXPECT_FALSE(db.valid());
    EXPECT_EQ(db.database(), "");
    EXPECT_EQ(db.db(), nullptr);
    // SQLite opens a file without reading it. That it is no database shows only when the first
    // statement is prepared, which is why the report speaks of prepare.
    EXPECT_TRUE(reported("prepare " + file));
    // An owner that reports failures its own way is not interrupted.
    reports.clear();
    TliteDB quiet;
    // Must be set before setfile, since the failure happens inside that call.
    quiet.suppressErrorMessages = true;
    quiet.setfile(file);
    EXPECT_FALSE(quiet.valid());
    EXPECT_TRUE(reports.empty());
    // Read in binary mode, so that the comparison is of the exact bytes, with no line ends
    // translated.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST_F(TliteDBTest, EmptyNameAndMissingFolder) {
    auto db = open();
    // An empty name is a way to close the file: the connection becomes invalid, and no error is
    // reported.
    db->setfile("");
    EXPECT_FALSE(db->valid());
    EXPECT_EQ(db->database(), "");
    EXPECT_TRUE(reports.empty());

    // SQLite creates a missing file but not a missing folder, so this opening fails, and the name
    // is not kept.
    db->setfile(home->path() + "no/such/folder/x.db");
    EXPECT_TRUE(db->FailedToOpen());
    EXPECT_FALSE(db->valid());
    EXPECT_EQ(db->database(), "");
}

TEST_F(TliteDBTest, CloseKeepsTheNameAndEmptiesTables) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    db->gettables();
    ASSERT_EQ(db->tables().count(), 1);
    db->close();
    // Unlike setfile(""), close keeps the name, and reload depends on that to open the same file
    // and list its tables again.
    EXPECT_EQ(db->database(), path);
    EXPECT_EQ(db->tables().count(), 0);
    db->reload();
    EXPECT_EQ(db->tables().count(), 1);
}

TEST_F(TliteDBTest, ExecSQLResults) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a, b BLOB)"));
    EXPECT_EQ(db->lastquery, "CREATE TABLE t (a, b BLOB)");

    // A statement that gives rows has not run to its end.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (a) VALUES (1)"));
    // The row inserted above matters: over an empty table the SELECT would reach its end at the
    // first step, and there would be no further row to complain of.
    EXPECT_FALSE(db->ExecSQL("SELECT a FROM t"));
    EXPECT_TRUE(reported("Error executing SQL statement\rError: sqlite3_step() has another row "
                         "ready\rFile: " +
                         path));

    // Dropped so that the checks below cannot be met by the report of the SELECT.
    reports.clear();
    // An unknown table is found while the statement is prepared, before it runs, so the report
    // says starting and not executing.
    EXPECT_FALSE(db->ExecSQL("INSERT INTO nowhere VALUES (1)"));
    EXPECT_TRUE(reported("Error starting SQL\rError: SQL error or missing database\rFile: "));
    EXPECT_TRUE(reported("no such table: nowhere"));

    // Blobs without a parameter are reported, and the statement still runs.
    reports.clear();
    const std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t (a) VALUES (2)", &bytes));
    EXPECT_TRUE(reported("SQL must include a ? parameter\rFile: " + path));
    // Shows that the statement ran in spite of the report: the bytes had no place to go, but the
    // row was added.
    EXPECT_EQ(db->GetRowCount("t", "a = 2"), 1);

    // Empty and missing streams bind NULL; others bind their bytes.
    const std::vector<uint8_t> empty;
    // One pointer for each question mark, in order. Neither an empty vector nor a null pointer is
    // an error.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (a, b) VALUES (?, ?)", memArray{&empty, nullptr}));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (a, b) VALUES (3, ?)", &bytes));
    db.reset();
    // hex(NULL) is an empty text, so the first three lines end in a bare bar. Only the last row
    // has a blob, with its three bytes as 010203.
    EXPECT_EQ(cli("SELECT typeof(a), typeof(b), hex(b) FROM t ORDER BY rowid;"),
              "integer|null|\ninteger|null|\nnull|null|\ninteger|blob|010203\n");
}

TEST_F(TliteDBTest, OnlyTheFirstStatementOfATextRuns) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    // SQLite prepares a text up to its first semicolon. The rest is ignored without an error, so a
    // caller with several statements must send them one by one.
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1); DROP TABLE t"));
    EXPECT_TRUE(db->tableExists("t"));
}

// Calls to beginUpdate and endUpdate must pair up. An inner pair joins the outer transaction, and
// only the outermost endUpdate writes.
TEST_F(TliteDBTest, TransactionsNestByOwner) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_EQ(db->state(), 1);
    EXPECT_TRUE(db->beginUpdate()) << "an inner begin joins the open transaction";
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(db->endUpdate());
    EXPECT_TRUE(db->inTransaction()) << "only the opener commits";
    // The peer still counts no row although the inner endUpdate gave true, so that result does not
    // mean the data is in the file.
    EXPECT_EQ(cli("SELECT count(*) FROM t;"), "0\n");
    EXPECT_TRUE(db->endUpdate());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(db->state(), 0);
    EXPECT_EQ(cli("SELECT count(*) FROM t;"), "1\n");
    EXPECT_TRUE(reports.empty());
}

TEST_F(TliteDBTest, ACommitThatFailsIsReported) {
    auto db = std::make_unique<TliteDB>();
    // Kept small, so that the commit soon gives up waiting for a lock that is not going to be
    // released.
    db->busyTimeout = 10;
    db->setfile(path);
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    // Another connection's read transaction holds its shared lock while our commit needs the
    // file to itself.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_TRUE(db->beginUpdate());
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
    // The order counts. Our insert holds a lock that still lets others read, so this SELECT
    // succeeds, and its open transaction keeps a shared lock. Only the commit, which needs the
    // file to itself, then collides.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT * FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(db->endUpdate());
    EXPECT_TRUE(reported("The database file is locked"));
    // SQLite leaves a transaction open when its commit finds the file busy. endUpdate has to roll
    // it back, or the next beginUpdate would join a transaction already given up.
    EXPECT_FALSE(db->inTransaction());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(cli("SELECT count(*) FROM t;"), "0\n") << "the failed transaction is rolled back";
}

TEST_F(TliteDBTest, BusyDatabaseGivesUpWithinBounds) {
    auto db = std::make_unique<TliteDB>();
    db->busyTimeout = 20;
    db->setfile(path);
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // An exclusive transaction shuts out readers as well as writers.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Preparing works from the schema this connection already has in memory, so the lock is first
    // met when the statement is stepped.
    sqlite3_stmt* stmt = db->start("SELECT a FROM t");
    ASSERT_NE(stmt, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(db->getnext(stmt));
    const auto waited = std::chrono::steady_clock::now() - t0;
    // getnext gives false both at the end of the rows and on a failure; lastGetNext is what tells
    // SQLITE_BUSY from SQLITE_DONE.
    EXPECT_EQ(db->lastGetNext, SQLITE_BUSY);
    // Far above the timeout of 20, so a slow machine passes while an endless retry does not.
    EXPECT_LT(waited, std::chrono::seconds(5));
    db->finish(stmt);
    EXPECT_EQ(stmt, nullptr);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(TliteDBTest, ReadersAndTheirDefaults) {
    os->UKformatDecimals = true;
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (i INTEGER, d DOUBLE, s TEXT, b BLOB, x XYBLOB)"));
    const std::vector<uint8_t> bytes{9, 8, 7};
    std::vector<uint8_t> xy;
    // One ring of two points in the stored form, which getXY must turn back into the same rings.
    TsqlBase::XYtoMem({{{1, 2}, {3, 4}}}, xy);
    ASSERT_TRUE(
        db->ExecSQL("INSERT INTO t VALUES (3000000000, 0.1, 'Zoë', ?, ?)", memArray{&bytes, &xy}));
    // The second row holds what the readers must cope with: NULLs, an empty text and a blob too
    // short to hold rings.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (NULL, NULL, '', NULL, X'1000000000000000')"));

    sqlite3_stmt* stmt = db->start("SELECT i, d, s, b, x, _rowid_ FROM t ORDER BY _rowid_");
    ASSERT_NE(stmt, nullptr);
    ASSERT_TRUE(db->getnext(stmt));
    EXPECT_EQ(db->getint64(stmt, 0), 3000000000);
    // 3000000000 does not fit a signed 32-bit number and wraps: 3000000000 - 4294967296 =
    // -1294967296. Large values need getint64.
    EXPECT_EQ(db->getint(stmt, 0), -1294967296) << "the low 32 bits";
    EXPECT_EQ(db->getdouble(stmt, 1), 0.1);
    EXPECT_EQ(db->getstr(stmt, 2), "Zoë");
    // The type code comes before the column number. The code decides the form: 6 prints a double,
    // 15 puts xxxx in place of a blob's bytes, and 3 goes through 32 bits and so wraps like
    // getint.
    EXPECT_EQ(db->getAsStr(stmt, 6, 1), "0.1");
    EXPECT_EQ(db->getAsStr(stmt, 15, 3), "xxxx");
    EXPECT_EQ(db->getAsStr(stmt, 3, 0), "-1294967296");
    std::vector<uint8_t> mem;
    EXPECT_TRUE(db->getBlob(stmt, 3, mem));
    EXPECT_EQ(mem, bytes);
    TpolyXyValues rings;
    EXPECT_TRUE(db->getXY(stmt, 4, rings));
    EXPECT_EQ(rings, (TpolyXyValues{{{1, 2}, {3, 4}}}));
    for (int32_t col : {0, 1, 2, 3})
        EXPECT_TRUE(db->getvalid(stmt, col)) << col;

    ASSERT_TRUE(db->getnext(stmt));
    // A NULL reads as 0 or as an empty text, just like a stored one, so getvalid is needed to tell
    // a missing number from a zero.
    EXPECT_EQ(db->getint(stmt, 0), 0);
    EXPECT_EQ(db->getstr(stmt, 0), "");
    EXPECT_FALSE(db->getvalid(stmt, 0)) << "NULL";
    EXPECT_FALSE(db->getvalid(stmt, 2)) << "an empty text";
    EXPECT_EQ(db->getAsStr(stmt, 15, 3), "");
    EXPECT_FALSE(db->getBlob(stmt, 3, mem));
    // mem still held the three bytes of the first row. A failed read must empty it, or old data
    // would pass for this row's.
    EXPECT_TRUE(mem.empty());
    // Filled beforehand, so that the check below proves that getXY clears its output when it
    // fails.
    rings = {{{5, 5}}};
    EXPECT_FALSE(db->getXY(stmt, 4, rings)) << "an 8-byte blob has no rings";
    EXPECT_TRUE(rings.empty());
    EXPECT_FALSE(db->getnext(stmt));
    EXPECT_EQ(db->lastGetNext, SQLITE_DONE);
    db->finish(stmt);
}

TEST_F(TliteDBTest, BlobsWithAnyBytesSurviveAUtf16Database) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (b BLOB)"));
    std::vector<uint8_t> bytes;
    // Runs from 255 down to 0, so each byte value occurs once, zero included. Bytes handled as
    // text anywhere on the way would be converted or cut short in a UTF-16 database.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<uint8_t>(255 - i));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", &bytes));
    std::vector<uint8_t> back;
    EXPECT_TRUE(db->getColumnBlob("t", "b", "_rowid_ = 1", back));
    EXPECT_EQ(back, bytes);
}

// One declared type with the code ColumnType must give for it and whether isBlob must hold.
struct DeclRow {
    const char* name;
    const char* decl;
    int32_t columnType;
    bool blob;
};

TEST_F(TliteDBTest, ColumnTypesFromDeclaredTypes) {
    // Many of these names contain one another, so the order in which they are tried matters: POINT
    // contains INT but is a blob, DATETIMETEXT contains both DATE and TIMETEXT, and POLYXYBLOB
    // ends in XYBLOB. An empty type counts as 6.
    const DeclRow rows[] = {
        {.name = "integer key", .decl = "INTEGER PRIMARY KEY", .columnType = 3, .blob = false},
        {.name = "tinyint", .decl = "TINYINT", .columnType = 3, .blob = false},
        {.name = "percent", .decl = "PERCENTINT", .columnType = 52, .blob = false},
        {.name = "numeric", .decl = "NUMERIC", .columnType = 6, .blob = false},
        {.name = "real", .decl = "REAL", .columnType = 6, .blob = false},
        {.name = "float", .decl = "FLOAT", .columnType = 6, .blob = false},
        {.name = "linear", .decl = "LINEARDOUBLE", .columnType = 26, .blob = false},
        {.name = "area", .decl = "AREADOUBLE", .columnType = 27, .blob = false},
        {.name = "paper", .decl = "PAPERDOUBLE", .columnType = 28, .blob = false},
        {.name = "xy", .decl = "XYBLOB", .columnType = 61, .blob = true},
        {.name = "polyxy", .decl = "POLYXYBLOB", .columnType = 67, .blob = true},
        {.name = "image", .decl = "IMAGEBLOB", .columnType = 17, .blob = true},
        {.name = "file blob", .decl = "FILEBLOB", .columnType = 54, .blob = true},
        {.name = "notes", .decl = "NOTEBLOB", .columnType = 29, .blob = true},
        {.name = "blob", .decl = "blob", .columnType = 15, .blob = true},
        {.name = "point", .decl = "POINT", .columnType = 15, .blob = true},
        {.name = "multipoint", .decl = "MULTIPOINT", .columnType = 15, .blob = true},
        {.name = "linestring", .decl = "LINESTRING", .columnType = 15, .blob = true},
        {.name = "multilinestring", .decl = "MULTILINESTRING", .columnType = 15, .blob = true},
        {.name = "polygon", .decl = "POLYGON", .columnType = 15, .blob = true},
        {.name = "multipolygon", .decl = "MULTIPOLYGON", .columnType = 15, .blob = true},
        {.name = "geometry", .decl = "GEOMETRY", .columnType = 15, .blob = true},
        {.name = "collection", .decl = "GEOMETRYCOLLECTION", .columnType = 15, .blob = true},
        {.name = "boolean", .decl = "BOOLTEXT", .columnType = 5, .blob = false},
        {.name = "date", .decl = "DATETEXT", .columnType = 9, .blob = false},
        {.name = "datetime", .decl = "DATETIMETEXT", .columnType = 11, .blob = false},
        {.name = "time", .decl = "TIMETEXT", .columnType = 10, .blob = false},
        {.name = "gmt", .decl = "GMTTEXT", .columnType = 68, .blob = false},
        {.name = "wide", .decl = "WIDETEXT", .columnType = 1, .blob = false},
        {.name = "memo", .decl = "MEMOTEXT", .columnType = 16, .blob = false},
        {.name = "colour", .decl = "COLOURTEXT", .columnType = 51, .blob = false},
        {.name = "file path", .decl = "FILETEXT", .columnType = 69, .blob = false},
        {.name = "varchar", .decl = "VARCHAR(20)", .columnType = 1, .blob = false},
        {.name = "clob", .decl = "CLOB", .columnType = 1, .blob = false},
        {.name = "no type", .decl = "", .columnType = 6, .blob = false},
    };
    auto db = open();
    std::string create = "CREATE TABLE t (";
    // Builds one column for each row, named by its index: "c0 INTEGER PRIMARY KEY, c1 TINYINT" and
    // so on. A table can have just one primary key, so a second row with a key would make the
    // creation fail.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        create += (i ? ", c" : "c") + std::to_string(i) + " " + rows[i].decl;
    ASSERT_TRUE(db->ExecSQL(create + ")"));
    // The sum comes after all the table's columns, at index std::size(rows), and has no declared
    // type because it is not a column. No row is needed, since declared types are known once the
    // statement is prepared.
    sqlite3_stmt* stmt = db->start("SELECT *, 1 + 1 FROM t");
    ASSERT_NE(stmt, nullptr);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto col = static_cast<int32_t>(i);
        EXPECT_EQ(db->ColumnType(stmt, col), rows[i].columnType);
        EXPECT_EQ(db->isBlob(stmt, col), rows[i].blob);
        EXPECT_EQ(db->ColumnName(stmt, col), "c" + std::to_string(i));
    }
    EXPECT_EQ(db->ColumnType(stmt, static_cast<int32_t>(std::size(rows))), 6) << "an expression";
    EXPECT_EQ(db->ColumnCount(stmt), static_cast<int32_t>(std::size(rows)) + 1);
    db->finish(stmt);
    // c9 is the tenth row, XYBLOB. A row put in before it would shift the number.
    EXPECT_EQ(db->ColumnType("t", "c9"), 61);
    // 0 means that there is no such column, which differs from the 6 given for a column without a
    // type.
    EXPECT_EQ(db->ColumnType("t", "nothing"), 0);
}

TEST_F(TliteDBTest, PrimaryKeyColumnsAreFound) {
    auto db = open();
    // The key is neither the first column nor written without quotes, so it must be found by its
    // definition, and its name returned bare.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a TEXT, 'fid' INTEGER PRIMARY KEY, b)"));
    EXPECT_EQ(db->getPrimaryCol("t"), "fid");
    EXPECT_TRUE(db->isPrimary("t", "fid"));
    EXPECT_FALSE(db->isPrimary("t", "a"));
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE plain (a, b)"));
    EXPECT_EQ(db->getPrimaryCol("plain"), "");
}

TEST_F(TliteDBTest, ColumnNamesAndSchema) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (name TEXT, n INTEGER, shape POLYXYBLOB)"));
    const plat::TStringList& names = db->columnNames("t");
    ASSERT_EQ(names.count(), 3);
    EXPECT_EQ(names[2], "shape");
    // Each name carries its type code as the list ID, the same codes that ColumnType gives: 3 for
    // INTEGER and 67 for POLYXYBLOB.
    EXPECT_EQ(Tos::ListID(names, 1), 3);
    EXPECT_EQ(Tos::ListID(names, 2), 67);
    Tcolumns columns;
    db->getColumns("t", columns);
    ASSERT_EQ(columns.count(), 3);
    EXPECT_EQ(columns.getitem(0)->name, "name");
    EXPECT_EQ(columns.getitem(2)->fttype, 67u);
    // An unknown table gives an empty list, so the count must be checked before indexing.
    EXPECT_EQ(db->columnNames("missing").count(), 0);
}

TEST_F(TliteDBTest, FinishReleasesOnlyLiveStatements) {
    auto db = open();
    sqlite3_stmt* a = db->start("SELECT 1");
    sqlite3_stmt* b = db->start("SELECT 2");
    ASSERT_TRUE(a && b);
    db->finish(a);
    // close cannot clear a pointer the caller holds, so copy now refers to a released statement.
    // finish must recognise that and only set it to null, because releasing a statement twice is
    // undefined in SQLite.
    sqlite3_stmt* copy = b;
    db->close(); // releases b
    db->finish(copy);
    EXPECT_EQ(copy, nullptr);
    // A null statement is what start gives when there is nothing to run, so callers must test for
    // it.
    EXPECT_EQ(db->start(""), nullptr);
}

TEST_F(TliteDBTest, StatementHelpers) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(db->addnewRow("t", std::to_string(i)));
    // The query has no ORDER BY of its own; the last row added, 3, comes first.
    sqlite3_stmt* stmt = db->startInReverse("SELECT a FROM t");
    ASSERT_TRUE(db->getnext(stmt));
    EXPECT_EQ(db->getint(stmt, 0), 3);
    // Goes back to before the first row, so the next getnext gives 3 again and not 2.
    EXPECT_TRUE(db->reset(stmt));
    ASSERT_TRUE(db->getnext(stmt));
    EXPECT_EQ(db->getint(stmt, 0), 3);
    db->finish(stmt);
    EXPECT_TRUE(db->validSQL("SELECT a FROM t"));
    EXPECT_FALSE(db->validSQL("SELECT nothing FROM t"));
    EXPECT_EQ(db->getstr("SELECT max(a) FROM t"), "3");
    const std::size_t before = reports.size();
    // The text is broken SQL, yet the number of reports stays the same: this call swallows its
    // errors, and a caller learns nothing of a failure.
    db->RawExecSQL("SELECT broken FROM");
    EXPECT_EQ(reports.size(), before);
    // The value is bound as a 64-bit integer. Column a has no declared type, so SQLite converts
    // nothing, and the text '2' would not match the stored number.
    stmt = db->start("SELECT a FROM t WHERE a = ?", {int64_t{2}});
    ASSERT_TRUE(db->getnext(stmt));
    EXPECT_EQ(db->getint(stmt, 0), 2);
    db->finish(stmt);
}

TEST_F(TliteDBTest, ErrorHookAndSuppression) {
    auto db = open();
    struct Sink {
        int calls = 0;
        void onError(plat::TObject*) { ++calls; }
    } sink;
    // A handler takes the place of the usual report: it is called once for the failure, and
    // nothing reaches reports.
    db->onError = plat::TNotifyEvent(&sink, &Sink::onError);
    EXPECT_FALSE(db->ExecSQL("SELECT * FROM nowhere"));
    EXPECT_EQ(sink.calls, 1);
    // errorStr holds the statement that failed, not SQLite's message.
    EXPECT_EQ(db->errorStr, "SELECT * FROM nowhere");
    EXPECT_TRUE(reports.empty());
    // Cleared so that the silence below is due to suppressErrorMessages alone. sink is also
    // destroyed before db, which must not be left pointing at it.
    db->onError.clear();
    db->suppressErrorMessages = true;
    EXPECT_FALSE(db->ExecSQL("SELECT * FROM nowhere"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(TliteDBTest, SaveAsCopiesTheFile) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    ASSERT_TRUE(db->addnewRow("t", "42"));
    // Saving under the file's own name is accepted and gives true.
    EXPECT_TRUE(db->saveAs(path));
    const std::string copy = home->path() + "copy.db";
    // The result does not tell whether a copy was made: it is false here, and yet the peer finds
    // the row 42 in copy.db.
    EXPECT_FALSE(db->saveAs(copy));
    EXPECT_EQ(sqliteCli(home->path(), copy, "SELECT a FROM t;"), "42\n");
}

} // namespace
} // namespace qv::test::TliteDB_test
