/*
 * Tests single rows and row ids of a table: adding, replacing, deleting, counting, swapping and
 * copying, and then the time limit on queries in foreign files. The fixture makes a table t with a
 * column of each common type before each of its tests. Changes go through TliteDB, and most
 * results are read by the sqlite3 program with quote(), which shows NULL, text, blobs and numbers
 * apart. The last test uses the plain base fixture and opens its own connection, marked foreign,
 * on a file with a query that never ends.
 */
#include "LiteDBTestSupport.h"
#include "storage/TsqlBase.h"
#include "storage/TsqlGuard.h"

#include <chrono>

#include <gtest/gtest.h>

namespace qv::test::TliteDB_rows_test {
namespace {

class TliteDBRows : public LiteDBFixture {
protected:
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works
        // without its table. The default of n shows whether a value was left out or given as NULL.
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE t ('fid' INTEGER PRIMARY KEY, 'name' TEXT, 'v' "
                                "DOUBLE, 'b' BLOB, 'n' INTEGER DEFAULT 4)"));
    }
    void TearDown() override {
        db.reset();
        LiteDBFixture::TearDown();
    }
    // Every value as the peer quotes it: reals to their last bit, blobs in hexadecimal.
    std::string rows() {
        return cli("SELECT _rowid_, quote(name), typeof(v), quote(v), quote(b), quote(n) FROM t "
                   "ORDER BY _rowid_;");
    }
    // The key is left out on purpose, so that the lines of two rows can be compared after their
    // contents changed places.
    std::vector<std::string> valueLines() {
        const std::string out = cli("SELECT quote(name), quote(v), quote(b), quote(n) FROM t "
                                    "ORDER BY _rowid_;");
        std::vector<std::string> lines;
        // Cuts at each newline and drops it: "a\nb\n" gives two lines. Anything after the last
        // newline would be ignored, and a value holding a newline would be split.
        for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(out.substr(at, nl - at));
        return lines;
    }

    std::unique_ptr<TliteDB> db;
};

TEST_F(TliteDBRows, AppendingRows) {
    // Without values the row is filled by the table itself: the next key, NULLs and the default 4
    // for n.
    EXPECT_TRUE(db->addnewRow("t"));
    // The values are a piece of SQL, so text has to be quoted by the caller; a blob goes in
    // through a ? instead.
    EXPECT_TRUE(db->addnewRow("t", "NULL, " + TsqlBase::q("it's") + ", 1.5, NULL, 2"));
    const std::vector<uint8_t> blob{0xCA, 0xFE};
    EXPECT_TRUE(db->addnewRow("t", "NULL, 'b', 0, ?, 3", &blob));
    const std::vector<uint8_t> empty;
    // The blobs fill the question marks in order. The first lands in a TEXT column and stays a
    // blob, since SQLite does not convert blobs to a column's type; the empty one is stored as
    // NULL.
    EXPECT_TRUE(db->addnewRow("t", "NULL, ?, 0, ?, 3", memArray{&blob, &empty}));
    EXPECT_EQ(rows(), "1|NULL|null|NULL|NULL|4\n"
                      "2|'it''s'|real|1.5|NULL|2\n"
                      "3|'b'|real|0.0|X'CAFE'|3\n"
                      "4|X'CAFE'|real|0.0|NULL|3\n");
    EXPECT_FALSE(db->addnewRow("t", "1, 2"));
    EXPECT_TRUE(reported("Error starting SQL"));
}

TEST_F(TliteDBRows, ManyRowsAreBoundNotSpliced) {
    plat::TStringList columns;
    columns.add("name");
    columns.add("n");
    plat::TStringList values;
    for (const char* v : {"O'Neill", "1", "x'); DROP TABLE t; --", "2", "ignored"})
        values.add(v);
    // The values are one flat list, cut into rows by the number of columns: five values for two
    // columns make two rows, and the fifth is left over.
    EXPECT_TRUE(db->addnewRows("t", columns, values));
    EXPECT_EQ(cli("SELECT name, n FROM t;"), "O'Neill|1\nx'); DROP TABLE t; --|2\n");

    plat::TStringList replacement;
    for (const char* v : {"1", "a", "0.5", "", "7"})
        replacement.add(v);
    // No columns are named, so five values make one full row. The two rows added before are gone:
    // setTable replaces the content.
    EXPECT_TRUE(db->setTable("t", replacement));
    EXPECT_EQ(cli("SELECT quote(fid), quote(name), quote(v), quote(b), quote(n) FROM t;"),
              "1|'a'|0.5|''|7\n")
        << "a text that is an integer or real is stored as one, as its column type asks";

    // A row that cannot be added takes the whole call back.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE u ('k' TEXT UNIQUE)"));
    plat::TStringList k;
    k.add("k");
    plat::TStringList twice;
    for (const char* v : {"a", "b", "a"})
        twice.add(v);
    // The third value repeats the first and breaks the UNIQUE rule, so the two rows already added
    // must be undone as well.
    EXPECT_FALSE(db->addnewRows("u", k, twice));
    EXPECT_EQ(cli("SELECT count(*) FROM u;"), "0\n");
}

TEST_F(TliteDBRows, DeletingCountingAndListing) {
    // The id 3000000000 is above 2147483647, so it would be damaged anywhere an id passes through
    // 32 bits.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (fid, name) VALUES (1, 'a'), (3000000000, 'b'), "
                            "(5, 'c')"));
    EXPECT_TRUE(db->exists("t", "name = 'b'"));
    EXPECT_FALSE(db->exists("t", "name = 'z'"));
    // An empty condition is an error for exists, while getRowIDs and Delete below take it as all
    // rows.
    EXPECT_FALSE(db->exists("t", ""));
    EXPECT_TRUE(reported("Error starting SQL"));
    EXPECT_EQ(db->GetRowCount("t"), 3);
    EXPECT_EQ(db->GetRowCount("t", "fid > 1"), 2);
    EXPECT_EQ(db->GetRowCount("missing"), 0);
    TrowIds ids;
    // The ids come back in ascending order, although 5 was inserted last.
    db->getRowIDs("t", "", ids);
    EXPECT_EQ(ids, (TrowIds{1, 5, 3000000000}));
    // The list still holds three ids from the call before; they must be replaced, not added to.
    db->getRowIDs("t", "name <> 'a'", ids);
    EXPECT_EQ(ids, (TrowIds{5, 3000000000}));
    EXPECT_EQ(db->getRowID("t", "name = 'b'"), 3000000000);
    EXPECT_EQ(db->getRowID("t", "name = 'z'"), -1);

    EXPECT_TRUE(db->Delete("t", "name = 'a'"));
    EXPECT_EQ(db->GetRowCount("t"), 2);
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_TRUE(db->Delete("t", "")) << "inside a transaction the rows go with it";
    ASSERT_TRUE(db->endUpdate());
    EXPECT_EQ(cli("SELECT count(*) FROM t;"), "0\n");
}

TEST_F(TliteDBRows, SwappingRowIds) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE plain (a)"));
    // Row ids are unique, so two rows cannot trade them in one direct step. The row at 999999
    // checks that a high id already in use is neither overwritten nor moved.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO plain (_rowid_, a) VALUES (3, 'three'), (7, 'seven'), "
                            "(999999, 'parked')"));
    EXPECT_TRUE(db->swapRowids("plain", 3, 7));
    EXPECT_EQ(cli("SELECT _rowid_, a FROM plain ORDER BY _rowid_;"),
              "3|seven\n7|three\n999999|parked\n");
    // With one of the two rows missing, the call fails and row 3 must be back at, or never have
    // left, its place.
    EXPECT_FALSE(db->swapRowids("plain", 3, 4)) << "row 4 does not exist";
    EXPECT_EQ(cli("SELECT _rowid_, a FROM plain ORDER BY _rowid_;"),
              "3|seven\n7|three\n999999|parked\n");
    // Row ids of a table with an integer key are its key.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (fid, name) VALUES (9223372036854775807, 'top'), "
                            "(1, 'one')"));
    // This is the largest 64-bit id, so a swap cannot get a spare id by adding one to the highest
    // in use.
    EXPECT_TRUE(db->swapRowids("t", 1, 9223372036854775807));
    EXPECT_EQ(cli("SELECT fid, name FROM t ORDER BY fid;"), "1|top\n9223372036854775807|one\n");
}

TEST_F(TliteDBRows, CopyingAndSwappingRowsKeepsValuesExactly) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (fid, name, v, b, n) VALUES "
                            "(1, 'a', 0.1, X'0001', 10), "
                            "(2, NULL, 2.000000000000001, NULL, NULL), "
                            "(3, 'c', 1e300, X'', 30)"));
    const std::vector<std::string> before = valueLines();
    ASSERT_EQ(before.size(), 3u);
    // Checks the snapshot itself: the number needs more than 15 digits, and a copy made through
    // shorter text would turn it into 2.0.
    EXPECT_EQ(before[1], "NULL|2.00000000000000088817e+00|NULL|NULL");
    // Rows 1 and 2 trade all values except the key, including a NULL against a blob; swapping
    // again with the ids reversed must restore the first state exactly.
    EXPECT_TRUE(db->swapRows("t", 1, 2));
    EXPECT_EQ(valueLines(), (std::vector<std::string>{before[1], before[0], before[2]}));
    EXPECT_TRUE(db->swapRows("t", 2, 1));
    EXPECT_EQ(valueLines(), before);
    EXPECT_TRUE(db->copyRow("t", 1, 3));
    EXPECT_EQ(valueLines(), (std::vector<std::string>{before[0], before[1], before[0]}))
        << "every column but the key";
    EXPECT_EQ(cli("SELECT fid FROM t ORDER BY fid;"), "1\n2\n3\n");
    // A missing row makes both calls fail, and the count shows that no row 99 was created on the
    // way.
    EXPECT_FALSE(db->copyRow("t", 1, 99));
    EXPECT_FALSE(db->swapRows("t", 99, 1));
    EXPECT_EQ(cli("SELECT count(*) FROM t;"), "3\n");
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
}

// A file made elsewhere may hold a view whose query does not end: its statements are stopped
// after the step budget, while the program's own files and a long write are left to run.
TEST_F(LiteDBFixture, AForeignFilesEndlessQueryIsStoppedAfterTheBudget) {
    // The recursion counts up from 1 while the view asks for n < 0, so no row is ever found and a
    // single step would never return. The limit must therefore work inside a step, not between
    // rows.
    EXPECT_EQ(cli("CREATE TABLE t (v); INSERT INTO t VALUES (1);"
                  "CREATE VIEW silent AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                  "SELECT n + 1 FROM r) SELECT n FROM r WHERE n < 0;"),
              "");
    TsqlGuard::setBudgetMs(300);
    // The budget is a static setting that outlives this test. The destructor puts the default back
    // even when an ASSERT leaves the function early.
    struct Restore {
        ~Restore() { TsqlGuard::setBudgetMs(TsqlGuard::defaultBudgetMs); }
    } restore;
    auto foreign = std::make_unique<TliteDB>();
    // Set before the file is opened; a connection opened without the mark has no guard, as the
    // last line checks.
    foreign->foreign = true;
    foreign->setfile(path);
    ASSERT_TRUE(foreign->valid());
    ASSERT_NE(foreign->guard(), nullptr);
    sqlite3_stmt* stmt = foreign->start("SELECT v FROM t");
    EXPECT_TRUE(foreign->getnext(stmt)) << "a table reads as ever";
    foreign->finish(stmt);
    stmt = foreign->start("SELECT n FROM silent");
    // The clock starts right before the step that hangs, so the lower bound shows that the full
    // budget was granted; the wide upper bound leaves room for a slow machine.
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(foreign->getnext(stmt));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - begun)
                        .count();
    foreign->finish(stmt);
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 300 + 10000);
    // getnext returns false at the normal end of a result too; the kept result code is what tells
    // a stopped query from a finished one.
    EXPECT_TRUE(foreign->guard()->stopped(foreign->lastGetNext));
    EXPECT_TRUE(logged("does not end"));
    // A write of a table is never stopped for its time, however long it takes.
    TsqlGuard::setBudgetMs(50);
    // Sorting by -n needs all million rows before the first can be written, which makes this
    // statement long against a budget of 50 ms.
    EXPECT_TRUE(foreign->ExecSQL("CREATE TABLE big AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                                 "SELECT n + 1 FROM r WHERE n < 1000000) SELECT n FROM r "
                                 "ORDER BY -n"));
    // The connection is closed before the sqlite3 program counts the rows; the full million shows
    // the write was not cut short.
    foreign.reset();
    EXPECT_EQ(cli("SELECT count(*) FROM big;"), "1000000\n");
    EXPECT_EQ(open()->guard(), nullptr) << "the program's own files have no guard";
}

} // namespace
} // namespace qv::test::TliteDB_rows_test
