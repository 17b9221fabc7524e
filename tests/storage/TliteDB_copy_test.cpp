/*
 * Tests how a database copies tables: out to CSV, within itself, and to and from other database
 * files by import, export, append and merge. The fixture opens one database, db, for each test,
 * and makeOther builds a second file beside it. The tests on two files mostly loop over both kinds
 * of maker, so tables left by the first round must be dropped before the second. Results are read
 * back outside the code under test, through the sqlite3 program or Python's csv module, while
 * tables() is checked against the list the database object keeps itself.
 */
#include "LiteDBTestSupport.h"
#include "platform/sys/FileIO.h"
#include "storage/TliteRead.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace qv::test::TliteDB_copy_test {
namespace {

// Another database file, made by our layer (UTF-16 text) or by the sqlite3 program (UTF-8): the
// copies between files must give the same results for both.
struct OtherFile {
    // Shown through SCOPED_TRACE, so that a failure inside a loop tells which kind of file it came
    // from.
    const char* name;
    // Picks the maker in makeOther: true writes through TliteDB, false through the sqlite3
    // program.
    bool ours;
};
constexpr OtherFile kOtherFiles[] = {{"ours, UTF-16", true}, {"sqlite3, UTF-8", false}};

class TliteDBCopy : public LiteDBFixture {
protected:
    // The base fixture is set up first and taken down last, so db lives wholly inside it;
    // resetting db before the base TearDown closes the database while its directory is still
    // managed by the fixture.
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
    }
    void TearDown() override {
        db.reset();
        LiteDBFixture::TearDown();
    }
    // A new database file holding what the statements make.
    std::string makeOther(const OtherFile& kind, const std::vector<std::string>& statements) {
        // The counter gives a fresh name for each call (other1.db, then other2.db), so the second
        // round of a loop does not run its CREATE TABLE statements on the file of the first.
        const std::string file = home->path() + "other" + std::to_string(++others) + ".db";
        if (kind.ours) {
            // Lives in this block alone, so the object is destroyed before the caller hands the
            // file to db. EXPECT is used here because gtest's ASSERT macros need a function
            // returning void.
            TliteDB other;
            other.setfile(file);
            for (const std::string& s : statements)
                EXPECT_TRUE(other.ExecSQL(s)) << s;
            // Both branches check the encoding they got; if the two were equal, the loop over
            // kinds would test the same case twice.
            EXPECT_EQ(other.encoding, "UTF-16le");
        } else {
            // The statements go to the program as one script, and the output must be empty, so a
            // statement that prints rows does not belong in the list.
            std::string script;
            for (const std::string& s : statements)
                script += s + ";\n";
            EXPECT_EQ(sqliteCli(home->path(), file, script), "");
            EXPECT_EQ(sqliteCli(home->path(), file, "PRAGMA encoding;"), "UTF-8\n");
        }
        return file;
    }
    // A failed ASSERT leaves this function only; the calling test goes on with whatever was made
    // up to then.
    void run(const std::vector<std::string>& statements) {
        for (const std::string& s : statements)
            ASSERT_TRUE(db->ExecSQL(s)) << s;
    }
    std::string otherCli(const std::string& file, const std::string& sql) const {
        return sqliteCli(home->path(), file, sql);
    }
    // The names are sorted inside the subquery before they are joined, so the result does not
    // depend on the order of creation. Capitals sort before small letters, views are left out, and
    // the program ends the line with a newline: "a,c\n".
    std::string tableNames() const {
        return cli("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                   "type = 'table' ORDER BY name);");
    }
    // The file read by Python's csv module, as JSON.
    std::string pythonCsv(const std::string& file) const {
        const std::string script = home->path() + "readcsv.py";
        std::ofstream(script) << "import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n";
        std::string out;
        // Error output is joined to the normal output, so a Python traceback appears in the failed
        // comparison instead of being lost.
        FILE* p = ::popen(("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1").c_str(), "r");
        if (p == nullptr)
            return "(python did not start)";
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
        return out;
    }
    static std::string bytes(const std::string& file) {
        return plat::readWholeFile(file).value_or("(missing)");
    }

    std::unique_ptr<TliteDB> db;
    int others = 0;
};

// ---- CSV ----

TEST_F(TliteDBCopy, CsvLeavesOutBlobsAndQuotesTexts) {
    // The blob column is declared IMAGEBLOB, not plain BLOB, and must vanish from the header as
    // well as from the rows.
    run({"CREATE TABLE places ('name' TEXT, 'pop' INTEGER, 'pic' IMAGEBLOB)",
         "INSERT INTO places VALUES ('Leeds', 5, X'FFD8FF')"});
    const std::string file = home->path() + "places.csv";
    ASSERT_TRUE(db->SaveAsCSV(file, "places", "", {}));
    EXPECT_EQ(bytes(file), "\"name\",\"pop\"\r\n\"Leeds\",5\r\n");
}

TEST_F(TliteDBCopy, CsvFieldsReadBackWithPythonsCsvModule) {
    // With a comma as the locale's separator, a number formatted by locale would come out as 2,5
    // and break the field in two.
    os->decimalseparator = ",";
    // The rows hold what CSV must quote or double: a comma, quotes and a line break. SQLite keeps
    // 'n/a, none' as text in the INTEGER column because it does not look like a number, so quoting
    // has to follow the value and not the declared type.
    run({"CREATE TABLE t ('name' TEXT, 'pop' INTEGER, 'area' DOUBLE, 'note' MEMOTEXT)",
         "INSERT INTO t VALUES ('Hull, East', NULL, 2.5, 'say \"hi\"')",
         "INSERT INTO t VALUES ('two\r\nlines', 3, NULL, NULL)",
         "INSERT INTO t VALUES ('Café', 'n/a, none', 1e-7, '')"});
    const std::string file = home->path() + "t.csv";
    ASSERT_TRUE(db->SaveAsCSV(file, "t", "", {}));
    // NULL and the empty text both read back as an empty field, so the CSV does not tell them
    // apart for this reader.
    EXPECT_EQ(pythonCsv(file), "[[\"name\", \"pop\", \"area\", \"note\"], "
                               "[\"Hull, East\", \"\", \"2.5\", \"say \\\"hi\\\"\"], "
                               "[\"two\\r\\nlines\", \"3\", \"\", \"\"], "
                               "[\"Caf\\u00e9\", \"n/a, none\", \"1.0e-07\", \"\"]]\n");
    const std::string text = bytes(file);
    // The last record is closed with a line break too, not just separated from the one before.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // One byte, E9, stands for é here; UTF-8 would have written the two bytes C3 A9.
    EXPECT_NE(text.find("\"Caf\xE9\""), std::string::npos) << "8-bit text";

    // The reader's export: only the wanted columns, numbers with "." whatever the locale.
    TliteRead lr(db.get(), "t");
    plat::TStringList wanted;
    wanted.add("area");
    wanted.add("name");
    const std::string part = home->path() + "part.csv";
    // The list asks for area before name, yet the columns come out in table order. The condition
    // drops the row whose area is NULL, and this export writes 1e-7 as 0, where the one above gave
    // 1.0e-07.
    ASSERT_TRUE(lr.SaveAsCSV(part, "area IS NOT NULL", &wanted));
    EXPECT_EQ(pythonCsv(part), "[[\"name\", \"area\"], [\"Hull, East\", \"2.5\"], "
                               "[\"Caf\\u00e9\", \"0\"]]\n");
}

TEST_F(TliteDBCopy, CsvRowsOfAnIdListAndOfAMissingTable) {
    run({"CREATE TABLE t (name TEXT)", "INSERT INTO t VALUES ('a'), ('b'), ('c')"});
    const std::string file = home->path() + "ids.csv";
    // The ids choose the rows but not their order: 3, 1 still gives row 1 and then row 3.
    ASSERT_TRUE(db->SaveAsCSV(file, "t", "", {3, 1}));
    EXPECT_EQ(bytes(file), "\"name\"\r\n\"a\"\r\n\"c\"\r\n");
    // A missing table still returns true: the earlier content of the file is replaced by nothing,
    // and the problem shows up in the report alone.
    ASSERT_TRUE(db->SaveAsCSV(file, "nothing", "", {}));
    EXPECT_EQ(bytes(file), "");
    EXPECT_TRUE(reported("no such table"));
}

// ---- copies inside one database ----

TEST_F(TliteDBCopy, CopyingATableWithinTheDatabase) {
    run({"CREATE TABLE roads (id INTEGER PRIMARY KEY, name TEXT, len DOUBLE, shape BLOB)",
         "INSERT INTO roads VALUES (1, 'A1', 1.5, X'01'), (2, 'B2', 2.5, NULL)"});
    plat::TStringList wanted;
    wanted.add("len");
    wanted.add("name");
    // Here the order of the wanted list counts, unlike in the reader's CSV export: len comes
    // before name in the new table. The declared types come along, and len > 2 keeps B2 alone.
    ASSERT_TRUE(db->copyTable("roads", "short", "len > 2", wanted));
    EXPECT_EQ(cli("SELECT group_concat(name || ':' || type) FROM pragma_table_info('short');"
                  "SELECT * FROM short;"),
              "len:DOUBLE,name:TEXT\n2.5|B2\n");
    EXPECT_GE(db->tables().indexOf("short"), 0);
    // SQLite ignores case in table names, so ROADS is the source itself. The copy is refused and
    // both rows must still be there.
    EXPECT_FALSE(db->copyTable("roads", "ROADS")) << "onto itself";
    EXPECT_EQ(cli("SELECT count(*) FROM roads;"), "2\n");

    // Refused in turn: a target that already exists, an empty target and a source that does not
    // exist.
    EXPECT_FALSE(db->renameTable("short", "roads"));
    EXPECT_FALSE(db->renameTable("short", ""));
    EXPECT_FALSE(db->renameTable("nothing", "else"));
    ASSERT_TRUE(db->renameTable("short", "long"));
    EXPECT_EQ(db->tables().indexOf("short"), -1);
    EXPECT_EQ(tableNames(), "long,roads\n");

    run({"CREATE TABLE more (id INTEGER PRIMARY KEY, name TEXT, len DOUBLE, shape BLOB)",
         "INSERT INTO more VALUES (7, 'C3', 3.5, NULL)"});
    // The source table was just made in this same database, so no other file is named. The
    // condition lets the single row with len 3.5 through.
    ASSERT_TRUE(db->AppendRecords("roads", "", "more", "len > 3"));
    EXPECT_EQ(cli("SELECT group_concat(name) FROM roads;"), "A1,B2,C3\n");
    EXPECT_FALSE(db->AppendRecords("roads", "more", ""));
}

// ---- imports ----

TEST_F(TliteDBCopy, ImportTableGoesThroughTheXName) {
    for (const OtherFile& kind : kOtherFiles) {
        SCOPED_TRACE(kind.name);
        // In the second round the table left behind is the imported Roads; the drop finds it in
        // either spelling.
        run({"DROP TABLE IF EXISTS Roads", "CREATE TABLE roads (name TEXT)",
             "INSERT INTO roads VALUES ('old')",
             "CREATE VIEW IF NOT EXISTS v AS SELECT * FROM roads"});
        const std::string file =
            makeOther(kind, {"CREATE TABLE Roads ('name' TEXT, 'len' DOUBLE, 'pic' BLOB)",
                             "INSERT INTO Roads VALUES ('A1', 2.5, X'00FF'), ('B2', 1, NULL)"});
        db->gettables();
        // Target and source differ in case alone. The old table is replaced rather than joined by
        // a second one, and the result carries the spelling of the source.
        ASSERT_TRUE(db->ImportTable("roads", file, "Roads"));
        EXPECT_GE(db->tables().indexOf("Roads"), 0);
        EXPECT_EQ(tableNames(), "Roads\n");
        // The whole number 1 becomes 1.0 through the DOUBLE column, and the blob keeps its zero
        // byte. The view was made on the old table and must find the two new rows by name.
        EXPECT_EQ(cli("SELECT name, typeof(len), len, quote(pic) FROM Roads;"
                      "SELECT count(*) FROM v;"),
                  "A1|real|2.5|X'00FF'\nB2|real|1.0|NULL\n2\n");
        EXPECT_EQ(cli("SELECT group_concat(name || ':' || type) FROM pragma_table_info('Roads');"),
                  "name:TEXT,len:DOUBLE,pic:BLOB\n");
        // Under another name, a selection of rows and columns.
        plat::TStringList wanted;
        wanted.add("name");
        ASSERT_TRUE(db->ImportTable("names", file, "Roads", "len > 2", &wanted));
        EXPECT_EQ(cli("SELECT * FROM names;"), "A1\n");
        run({"DROP VIEW v", "DROP TABLE names"});
    }
}

TEST_F(TliteDBCopy, ImportTablesReplacesOnlyWhenEveryCopyWorked) {
    for (const OtherFile& kind : kOtherFiles) {
        SCOPED_TRACE(kind.name);
        // The round before ends with the tables of the other file in place, so all three names are
        // cleared first.
        run({"DROP TABLE IF EXISTS a", "DROP TABLE IF EXISTS b", "DROP TABLE IF EXISTS c",
             "CREATE TABLE a (x TEXT)", "INSERT INTO a VALUES ('local a')",
             "CREATE TABLE c (x TEXT)", "INSERT INTO c VALUES ('local c')"});
        const std::string file = makeOther(
            kind, {"CREATE TABLE a (x TEXT, y INTEGER)", "INSERT INTO a VALUES ('their a', 1)",
                   "CREATE TABLE b (z TEXT)", "INSERT INTO b VALUES ('their b')"});
        plat::TStringList list;
        list.add("a");
        list.add("missing");
        // Table a could be copied, but missing cannot, so the call fails as a whole and a keeps
        // its local row.
        EXPECT_FALSE(db->ImportTables(file, list));
        EXPECT_EQ(tableNames(), "a,c\n");
        EXPECT_EQ(cli("SELECT x FROM a;"), "local a\n") << "nothing is lost";

        list.remove(1);
        list.add("b");
        // Table a is replaced together with its columns, gaining y, b is added, and c stays
        // because the list does not name it.
        ASSERT_TRUE(db->ImportTables(file, list));
        EXPECT_EQ(tableNames(), "a,b,c\n");
        EXPECT_EQ(cli("SELECT x, y FROM a; SELECT z FROM b; SELECT x FROM c;"),
                  "their a|1\ntheir b\nlocal c\n");

        // Replace takes over the whole set of tables, so c, which the other file lacks, disappears
        // from the database and from the kept list.
        ASSERT_TRUE(db->Replace(file));
        EXPECT_EQ(tableNames(), "a,b\n");
        EXPECT_EQ(db->tables().indexOf("c"), -1);
    }
    const std::string junk = home->writeFile("junk.db", "not a database at all");
    EXPECT_FALSE(db->Replace(junk));
    EXPECT_EQ(tableNames(), "a,b\n");
    // SQLite can create a file when it opens a path that does not exist; a failed import must not
    // leave such an empty database behind.
    EXPECT_FALSE(db->ImportTable("a", home->path() + "missing.db", "a"));
    EXPECT_FALSE(os->FileExists(home->path() + "missing.db"));
}

TEST_F(TliteDBCopy, ExportTableReplacesTheTableOfTheOtherFile) {
    run({"CREATE TABLE roads ('name' TEXT, 'len' DOUBLE)",
         "INSERT INTO roads VALUES ('A1', 2.5), ('B2', 0.5)"});
    for (const OtherFile& kind : kOtherFiles) {
        SCOPED_TRACE(kind.name);
        const std::string file =
            makeOther(kind, {"CREATE TABLE roads (old TEXT)", "INSERT INTO roads VALUES ('gone')",
                             "CREATE TABLE keep (k TEXT)"});
        // The old table of the same name had another column and row; both are gone afterwards,
        // while keep is untouched.
        ASSERT_TRUE(db->ExportTable("roads", file, "roads"));
        EXPECT_EQ(otherCli(file, "SELECT group_concat(name) FROM sqlite_master WHERE type = "
                                 "'table';"
                                 "SELECT name, typeof(len) FROM roads;"),
                  "keep,roads\nA1|real\nB2|real\n");
        plat::TStringList wanted;
        wanted.add("name");
        ASSERT_TRUE(db->ExportTable("roads", &wanted, file, "long", "len > 1"));
        EXPECT_EQ(otherCli(file, "SELECT * FROM long;"), "A1\n");
    }
    EXPECT_EQ(tableNames(), "roads\n") << "the tables of the other file stay out of the list";
    EXPECT_EQ(db->tables().count(), 1);
    const std::string fresh = home->path() + "fresh.db";
    // An export, unlike an import, may name a file that does not exist yet, and creates it.
    ASSERT_TRUE(db->ExportTable("roads", fresh, "r"));
    EXPECT_EQ(otherCli(fresh, "SELECT count(*) FROM r;"), "2\n");
}

// ---- appending and merging ----

TEST_F(TliteDBCopy, AppendingByKeyBindsTheKeys) {
    for (const OtherFile& kind : kOtherFiles) {
        SCOPED_TRACE(kind.name);
        run({"DROP TABLE IF EXISTS t", "CREATE TABLE t (code TEXT, label TEXT)",
             "INSERT INTO t VALUES ('A', 'local A'), ('b', 'local b')"});
        const std::string file =
            makeOther(kind, {"CREATE TABLE t (code TEXT, label TEXT)",
                             "INSERT INTO t VALUES ('B', 'their B'), ('C', 'their C'), "
                             "('x'' OR ''1''=''1', 'sneaky'), ('D', 'not wanted')"});
        // With the last argument false, keys already present are skipped. B counts as present
        // because of the local b, so the comparison ignores case, and the condition drops D. The
        // key full of quotes must arrive as plain text; pasted into a statement, it would change
        // the condition.
        ASSERT_TRUE(db->AppendRecords("t", file, "t", "code", "code <> 'D'", false));
        EXPECT_EQ(cli("SELECT code || '=' || label FROM t ORDER BY rowid;"),
                  "A=local A\nb=local b\nC=their C\nx' OR '1'='1=sneaky\n");
        EXPECT_FALSE(db->AppendRecords("t", file, "t", "code", "code <> 'D'", false))
            << "nothing new";
        // With true, the incoming row wins: the local b is removed and B is added at the end.
        ASSERT_TRUE(db->AppendRecords("t", file, "t", "code", "code = 'B'", true));
        EXPECT_EQ(cli("SELECT group_concat(code || '=' || label) FROM t;"),
                  "A=local A,C=their C,x' OR '1'='1=sneaky,B=their B\n");
        // Without a key column the fourth argument is the condition, and rows are added with no
        // look at existing ones. D makes five.
        ASSERT_TRUE(db->AppendRecords("t", file, "t", "code = 'D'"));
        EXPECT_EQ(cli("SELECT count(*) FROM t;"), "5\n");
    }
}

TEST_F(TliteDBCopy, MergingAddsColumnsAndNeverCopiesKeys) {
    for (const OtherFile& kind : kOtherFiles) {
        SCOPED_TRACE(kind.name);
        run({"DROP TABLE IF EXISTS sites",
             "CREATE TABLE sites (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)",
             "INSERT INTO sites VALUES (1, 'Leeds', 1), (2, 'York', NULL)"});
        const std::string file =
            makeOther(kind, {"CREATE TABLE sites (id INTEGER PRIMARY KEY, name TEXT, n INTEGER, "
                             "'grid ref' TEXT, area DOUBLE, pic BLOB)",
                             "INSERT INTO sites VALUES (100, 'York', 7, 'SE 60 52', 2.5, X'0102'), "
                             "(101, 'Hull', NULL, 'TA 09 28', NULL, NULL), "
                             "(102, 'Leeds', 3, NULL, 1.25, NULL)"});
        plat::TStringList keys;
        keys.add("name");
        // Rows are matched by name, and the three columns the target lacks are added first to hold
        // the incoming values.
        ASSERT_TRUE(db->mergeTables("sites", file, "sites", keys, "name <> 'Leeds'"));
        EXPECT_EQ(cli("SELECT group_concat(name || ':' || type) FROM pragma_table_info('sites');"),
                  "id:INTEGER,name:TEXT,n:INTEGER,grid ref:TEXT,area:DOUBLE,pic:BLOB\n");
        // York keeps id 2, not 100, and has its NULL n filled with 7. Hull is new and gets the
        // next id, 3, not 101. Leeds was excluded, so its n stays 1; its added area reads 0.0,
        // while the NULL copied for Hull stays NULL.
        EXPECT_EQ(cli("SELECT id, name, quote(n), quote(\"grid ref\"), quote(area), quote(pic) "
                      "FROM sites ORDER BY id;"),
                  "1|Leeds|1|NULL|0.0|NULL\n"
                  "2|York|7|'SE 60 52'|2.5|X'0102'\n"
                  "3|Hull|NULL|'TA 09 28'|NULL|NULL\n");
        EXPECT_FALSE(db->mergeTables("nothing", file, "sites", keys));
        EXPECT_FALSE(db->mergeTables("sites", file, "nothing", keys));
    }
}

} // namespace
} // namespace qv::test::TliteDB_copy_test
