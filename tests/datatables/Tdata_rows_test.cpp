#include "DataFixture.h"
#include "storage/LiteDBTestSupport.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"

#include "data/Tdata.h"
#include "platform/sys/Folders.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace qv::test {
namespace {

// Names that need their quote characters doubled inside SQL.
const std::string kTable = "odd \"t`able's";
const std::string kColumn = "na\"m`e's";

class TdataRowsTest : public DataFixture {
protected:
    // A database made by the sqlite3 program: the table above with columns REF and the odd one,
    // holding rows r0..r(n-1) with values v0..v(n-1).
    std::string makeDatabase(int n, const std::string& name = "parcels.db3") {
        const std::string db = folder + name;
        const std::string sql =
            "CREATE TABLE \"odd \"\"t`able's\" (REF TEXT, \"na\"\"m`e's\" TEXT);\n"
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " +
            std::to_string(n - 1) +
            ")\n INSERT INTO \"odd \"\"t`able's\" SELECT 'r' || i, 'v' || i FROM c;\n";
        EXPECT_EQ(sqliteCli(folder, db, sql), "");
        return db;
    }
    // The table's rows in row id order as the sqlite3 program lists them.
    std::string rows(const std::string& db) {
        return sqliteCli(folder, db,
                         "SELECT coalesce(REF, '-') || ':' || coalesce(\"na\"\"m`e's\", '-') FROM "
                         "\"odd \"\"t`able's\" ORDER BY rowid;");
    }
};

TEST_F(TdataRowsTest, SqliteTableWithQuotedNamesReadsAndEdits) {
    const std::string db = makeDatabase(3);
    Tdata d;
    ASSERT_TRUE(d.setname(db));
    EXPECT_EQ(d.filetype, Tdata::typeSqlite);
    ASSERT_NE(d.ftables(), nullptr);
    ASSERT_EQ(d.ftables()->count(), 1);
    EXPECT_EQ((*d.ftables())[0], kTable);
    ASSERT_NE(d.getcolumns(), nullptr);
    EXPECT_EQ(d.getcolumns()->getcount(), 0) << "no table chosen yet";
    EXPECT_EQ(d.records(), 0);

    d.setTable(kTable);
    ASSERT_EQ(d.getcolumns()->getcount(), 2);
    EXPECT_EQ(d.getcolumns()->getName(1), kColumn);
    EXPECT_EQ(d.records(), 3);
    EXPECT_EQ(d.getRawItem(1, 2), "v2");
    EXPECT_EQ(d.getRawItem(1, 3), "");

    EXPECT_FALSE(d.fchanged);
    // A value that would break out of a quoted literal is bound, not spliced.
    EXPECT_TRUE(d.setrawitem(1, 1, "it's \"x\"; DROP TABLE t"));
    EXPECT_TRUE(d.fchanged);
    EXPECT_EQ(d.getRawItem(1, 1), "it's \"x\"; DROP TABLE t");
    EXPECT_EQ(rows(db), "r0:v0\nr1:it's \"x\"; DROP TABLE t\nr2:v2\n");

    d.setTable("no such table");
    EXPECT_EQ(d.records(), 0);
    EXPECT_EQ(d.getcolumns()->getcount(), 0);
}

TEST_F(TdataRowsTest, FileWithoutTheDatabaseSignatureOpensNothing) {
    const std::string file = folder + "fake.db3";
    std::ofstream(file) << "SQLitX format 3";
    Tdata d;
    EXPECT_FALSE(d.setname(file));
    EXPECT_EQ(d.filetype, 0);
    EXPECT_EQ(d.ftables(), nullptr);
}

// Exporting chosen rows of a table whose row ids pass 2^31 writes those rows and no others.
TEST_F(TdataRowsTest, CsvOfChosenRowsWithLargeRowIds) {
    const std::string db = folder + "large.db3";
    ASSERT_EQ(sqliteCli(folder, db,
                        "CREATE TABLE t (name TEXT);\n"
                        "INSERT INTO t (rowid, name) VALUES (1, 'one'), (4294967297, 'far'), "
                        "(2147483648, 'past');\n"),
              "");
    Tdata d;
    ASSERT_TRUE(d.setname(db));
    d.setTable("t");
    ASSERT_EQ(d.records(), 3);
    const std::string csv = folder + "chosen.csv";
    ASSERT_TRUE(d.saveAs(csv, {1, 2}));
    std::ifstream in(csv, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "\"name\"\r\n\"past\"\r\n\"far\"\r\n");
}

// Row edits on a database table, checked by the sqlite3 program after each one.
TEST_F(TdataRowsTest, SqliteRowEditsKeepTheRowOrder) {
    const std::string db = makeDatabase(5);
    Tdata d;
    ASSERT_TRUE(d.setname(db));
    d.setTable(kTable);

    ASSERT_TRUE(d.insertRow(2));
    EXPECT_EQ(d.records(), 6);
    EXPECT_EQ(rows(db), "r0:v0\nr1:v1\n-:-\nr2:v2\nr3:v3\nr4:v4\n");
    EXPECT_EQ(d.getRawItem(0, 3), "r2");

    ASSERT_TRUE(d.insertRowAsCopy(4));
    EXPECT_EQ(rows(db), "r0:v0\nr1:v1\n-:-\nr2:v2\nr3:v3\nr3:v3\nr4:v4\n");

    ASSERT_TRUE(d.deleteRow(2));
    ASSERT_TRUE(d.swapRows(0, 5));
    EXPECT_EQ(d.records(), 6);
    EXPECT_EQ(rows(db), "r4:v4\nr1:v1\nr2:v2\nr3:v3\nr3:v3\nr0:v0\n");
    EXPECT_EQ(d.getRawItem(0, 0), "r4");

    for (int bad : {-1, 6})
        EXPECT_FALSE(d.insertRow(bad) || d.deleteRow(bad) || d.swapRows(0, bad)) << bad;

    d.setchanged(false);
    EXPECT_EQ(d.addrow(), -1) << "a database row has no number to give";
    EXPECT_EQ(d.records(), 7);
    EXPECT_FALSE(d.fchanged) << "appending alone does not mark the table";
}

// Column edits of each table kind, judged by the program that reads that kind of file: a text
// column with a default put first, a double column appended, the first two original columns
// exchanged, the last original column deleted and the second column renamed.
TEST_F(TdataRowsTest, ColumnEditsReachTheFile) {
    struct Case {
        const char* file;
        const char* table;
        const char* reader;
        const char* expected;
    };
    const Case cases[] = {
        {"parcels.dbf", "",
         "import dbfread, sys\nt = dbfread.DBF(sys.argv[1])\n"
         "print(t.field_names, [f.length for f in t.fields], list(next(iter(t)).values()))\n",
         "['NOTE', 'R', 'PARCEL', 'V'] [40, 20, 10, 15] ['n', 'Ann', 'P1', 0.0]\n"},
        {"parcels.csv", "", "import csv, sys\nprint(list(csv.reader(open(sys.argv[1]))))\n",
         "[['NOTE', 'R', 'V'], ['n', 'Ann', '0.000'], ['n', 'Smith, J', '0.000'], "
         "['n', 'Cy', '0.000']]\n"},
        {"parcels.db3", "odd \"t`able's",
         "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
         "t = 'odd \"t`able' + chr(39) + 's'\n"
         "q = c.execute('SELECT * FROM \"' + t.replace('\"', '\"\"') + '\"')\n"
         "print([d[0] for d in q.description], q.fetchone())\n",
         "['NOTE', 'R', 'V'] ('n', 'v0', 0.0)\n"},
    };
    makeDatabase(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = folder + c.file;
        Tdata d;
        ASSERT_TRUE(d.setname(file));
        if (*c.table)
            d.setTable(c.table);
        const int32_t n = d.getcolumns()->getcount();
        EXPECT_FALSE(d.InsertColumn(n, 1, 0, "X", "")) << "one past the last column";
        EXPECT_FALSE(d.fchanged);
        ASSERT_TRUE(d.InsertColumn(0, 1, 0, "NOTE", "n"));
        ASSERT_TRUE(d.addColumn(6, 3, "V", ""));
        EXPECT_EQ(d.getcolumns()->getName(n + 1), "V");
        ASSERT_TRUE(d.swapColumns(1, 2));
        EXPECT_FALSE(d.swapColumns(0, n + 2));
        EXPECT_FALSE(d.DeleteColumns({0, n + 2}));
        ASSERT_TRUE(d.DeleteColumns({n}));
        d.setchanged(false);
        EXPECT_FALSE(d.RenameColumn(n + 1, "Y"));
        EXPECT_FALSE(d.fchanged) << "a refused rename leaves the mark";
        EXPECT_FALSE(d.DeleteColumn(n + 1));
        EXPECT_TRUE(d.fchanged) << "a refused delete marks the table";
        ASSERT_TRUE(d.RenameColumn(1, "R"));
        ASSERT_TRUE(d.updateOriginal());
        EXPECT_EQ(python(c.reader, "'" + file + "'"), c.expected);
        EXPECT_EQ(d.getRawItem(0, 0), "n");
    }
}

// Edits of a dBase table and a CSV table reach their files, read by other programs, only when
// written back.
TEST_F(TdataRowsTest, DbaseAndCsvRowEdits) {
    struct Case {
        const char* file;
        const char* reader;
        const char* expected;
    };
    const Case cases[] = {
        {"parcels.dbf",
         "import dbfread, sys\nprint([r['OWNER'] for r in dbfread.DBF(sys.argv[1])])\n",
         "['Dup', '', 'Bob', 'Bob', 'Zed']\n"},
        {"parcels.csv", "import csv, sys\nprint([r[1] for r in csv.reader(open(sys.argv[1]))])\n",
         "['OWNER', 'Cy', '', 'Smith, J', 'Smith, J', 'Zed']\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = folder + c.file;
        Tdata d;
        ASSERT_TRUE(d.setname(file));
        ASSERT_TRUE(d.insertRow(1));
        ASSERT_TRUE(d.insertRowAsCopy(2)); // the second of the original rows, twice
        ASSERT_TRUE(d.swapRows(0, 4));     // the last original row first
        ASSERT_TRUE(d.deleteRow(4));       // and the first original row gone
        const int32_t added = d.addrow();
        EXPECT_EQ(added, 4);
        ASSERT_TRUE(d.setrawitem(1, added, "Zed"));
        EXPECT_FALSE(d.deleteRow(5));
        ASSERT_TRUE(d.updateOriginal());
        EXPECT_EQ(python(c.reader, "'" + file + "'"), c.expected);
    }
}

// A write the database refuses (a read-only file, for an ordinary user) answers false, is
// logged and leaves the table unchanged.
TEST_F(TdataRowsTest, RefusedSqliteWriteIsNotAnEdit) {
    const std::string db = makeDatabase(2);
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
    const std::string result = runUnprivileged([&]() -> std::string {
        std::string bad;
        Tdata d;
        if (!d.setname(db))
            return "did not open";
        d.setTable(kTable);
        if (d.setrawitem(1, 0, "new"))
            bad += "write answered true; ";
        if (d.fchanged)
            bad += "table marked changed; ";
        if (d.getRawItem(1, 0) != "v0")
            bad += "value shown as written; ";
        if (d.insertRow(0) || d.records() != 2)
            bad += "insert on a read-only table; ";
        return bad;
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(rows(db), "r0:v0\nr1:v1\n");
}

// Writing back into a folder an ordinary user may not write fails: the user is told, the table
// stays changed and the source keeps its contents; the edits are still there to save later, and
// closing the table saves them to a file of their own rather than dropping them.
TEST_F(TdataRowsTest, FailedWriteBackKeepsTheEdits) {
    const std::string ro = folder + "ro/";
    ASSERT_TRUE(os->MakeDirectory(ro));
    const std::string file = ro + "parcels.dbf";
    std::filesystem::copy_file(folder + "parcels.dbf", file);
    const std::string before =
        python("import hashlib, sys\n"
               "print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n",
               "'" + file + "'");
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
    const std::string result = runUnprivileged([&]() -> std::string {
        std::string bad;
        Tdata d;
        if (!d.setname(file))
            return "did not open";
        if (!d.setrawitem(1, 0, "Zoe"))
            bad += "edit refused; ";
        reports.clear();
        if (d.updateOriginal())
            bad += "write back answered true; ";
        if (!d.fchanged)
            bad += "changed mark cleared; ";
        if (reports.empty())
            bad += "user not told; ";
        if (d.getRawItem(1, 0) != "Zoe")
            bad += "edit lost; ";
        // Closing the table still cannot write the file: the edits go to the unsaved folder.
        reports.clear();
        if (!d.writeBackOnClose())
            bad += "closing lost the edits; ";
        const std::string rescued = plat::folders().localData + "unsaved/parcels.dbf";
        if (reports.size() != 1 || reports[0].find(rescued) == std::string::npos)
            bad += "user not told where the edits went; ";
        Tdata r;
        if (!r.setname(rescued) || r.getRawItem(1, 0) != "Zoe" || r.getRawItem(1, 1) != "Bob")
            bad += "saved copy does not hold the table with its edit; ";
        return bad;
    });
    ::chmod(ro.c_str(), 0755);
    EXPECT_EQ(result, "");
    EXPECT_EQ(python("import hashlib, sys\n"
                     "print(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n",
                     "'" + file + "'"),
              before);
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

// Two dBase files of the same name in two folders, open at once, are edited in working copies of
// their own; each working copy is gone when its table is cleared.
TEST_F(TdataRowsTest, SameNamedDbaseFilesKeepTheirOwnWorkingCopies) {
    const std::string other = folder + "other/";
    ASSERT_TRUE(os->MakeDirectory(other));
    std::filesystem::copy_file(folder + "parcels.dbf", other + "parcels.dbf");
    const auto workingCopies = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(os->getTempDir()))
            n += e.path().extension() == ".dbf";
        return n;
    };
    const int before = workingCopies();
    Tdata a;
    Tdata b;
    ASSERT_TRUE(a.setname(folder + "parcels.dbf"));
    ASSERT_TRUE(b.setname(other + "parcels.dbf"));
    EXPECT_EQ(workingCopies(), before + 2);
    ASSERT_TRUE(a.setrawitem(1, 0, "First"));
    ASSERT_TRUE(b.setrawitem(1, 0, "Second"));
    EXPECT_EQ(a.getRawItem(1, 0), "First");
    ASSERT_TRUE(b.updateOriginal());
    ASSERT_TRUE(a.updateOriginal());
    const char* reader =
        "import dbfread, sys\nprint(next(iter(dbfread.DBF(sys.argv[1])))['OWNER'])\n";
    EXPECT_EQ(python(reader, "'" + folder + "parcels.dbf'"), "First\n");
    EXPECT_EQ(python(reader, "'" + other + "parcels.dbf'"), "Second\n");
    a.clear();
    EXPECT_EQ(workingCopies(), before + 1);
    b.clear();
    EXPECT_EQ(workingCopies(), before);
}

// A workbook is never written back, so its cells and rows refuse edits, with the reason shown.
TEST_F(TdataRowsTest, WorkbookRefusesEdits) {
    Tdata d;
    ASSERT_TRUE(d.setname(folder + "book.xlsx"));
    d.setTable("Parcels");
    EXPECT_FALSE(d.setrawitem(1, 0, "Zoe"));
    EXPECT_EQ(d.getRawItem(1, 0), "Xena");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("read-only"), std::string::npos) << reports[0];
    EXPECT_FALSE(d.insertRow(0) || d.insertRowAsCopy(0) || d.deleteRow(0) || d.swapRows(0, 1));
    EXPECT_EQ(d.addrow(), -1);
    EXPECT_EQ(d.records(), 2);
    EXPECT_FALSE(d.fchanged);
}

// Putting a row at the top of a database table is one transaction, so it grows with the rows it
// moves and not with a commit for each: four times the rows, about four times the time.
TEST_F(TdataRowsTest, SqliteInsertAtTheTopGrowsLinearly) {
    struct Table {
        Tdata d;
        int rows = 0;
        int inserted = 0;
    };
    Table small;
    Table large;
    for (auto [t, n] : {std::pair{&small, 4000}, std::pair{&large, 16000}}) {
        ASSERT_TRUE(t->d.setname(makeDatabase(n, std::to_string(n) + ".db3")));
        t->d.setTable(kTable);
        t->rows = n;
    }
    auto insertAtTop = [](Table& t) -> Tmeasure {
        return [&t] {
            return cpuSeconds([&t] {
                EXPECT_TRUE(t.d.insertRow(0));
                ++t.inserted;
            });
        };
    };
    expectRatioBelow(insertAtTop(small), insertAtTop(large), 8.0, 2,
                     "a row put at the top of 4000 and of 16000 rows");
    for (Table* t : {&small, &large}) {
        EXPECT_EQ(t->d.getRawItem(0, t->rows + t->inserted - 1), "r" + std::to_string(t->rows - 1));
        EXPECT_EQ(t->d.getRawItem(0, t->inserted - 1), "");
        EXPECT_EQ(t->d.getRawItem(0, t->inserted), "r0");
    }
}

} // namespace
} // namespace qv::test
