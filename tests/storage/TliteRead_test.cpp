/*
 * Drives TliteRead over a four-row table through its two ways of working: a forward read, started
 * with a clause and an order and stepped with nextRow, and access by row number through a list of
 * row ids taken earlier. Values to write are set on the column objects first and then stored by a
 * call such as updateOrAdd or insertNew. A read that stops early is closed with finishRead, and
 * row numbers stay tied to the id list until it is taken again. Results are mostly confirmed
 * through cli, outside the connection.
 */
#include "LiteDBTestSupport.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteRead.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace qv::test::TliteRead_test {
namespace {

// lr is built on the raw pointer of db and after the table exists, since it takes its columns from
// there. TearDown therefore drops lr first, then db. The rows get the ids 1 to 4 in the order
// written.
class TliteReadTest : public LiteDBFixture {
protected:
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
        ASSERT_TRUE(db->ExecSQL(
            "CREATE TABLE roads ('id' integer primary key, 'name' TEXT, 'class' INTEGER, "
            "'len' DOUBLE, 'shape' BLOB)"));
        ASSERT_TRUE(db->ExecSQL("INSERT INTO roads (name, class, len, shape) VALUES "
                                "('A1', 1, 10.5, X'01'), ('b2', 2, 2.25, NULL), "
                                "('C3', 1, NULL, X'0304'), ('O''Neill Way', 3, 0.5, NULL)"));
        lr = std::make_unique<TliteRead>(db.get(), "roads");
    }
    void TearDown() override {
        lr.reset();
        db.reset();
        LiteDBFixture::TearDown();
    }
    // The names of the rows a read gives, in order.
    std::string names() {
        std::string s;
        while (lr->nextRow())
            s += (s.empty() ? "" : ",") + lr->getnamed("name")->gets();
        return s;
    }
    std::string rows() { return cli("SELECT id, quote(name), class, len FROM roads ORDER BY id;"); }
    // The statements prepared on the connection.
    int preparedStatements() const {
        // SQLite gives the first statement of the connection when asked for the one after nullptr,
        // and nullptr after the last.
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db->db(), nullptr); s != nullptr;
             s = sqlite3_next_stmt(db->db(), s))
            ++n;
        return n;
    }

    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TliteRead> lr;
};

TEST_F(TliteReadTest, ColumnsAndKeysComeFromTheTable) {
    ASSERT_TRUE(lr->tableexists);
    ASSERT_EQ(lr->columnCount(), 5);
    EXPECT_EQ(lr->columns()[3], "len");
    EXPECT_TRUE(lr->getItem(0)->primary) << "a key declared in lower case";
    EXPECT_FALSE(lr->getItem(1)->primary);
    EXPECT_EQ(lr->getItem(2)->ftType, 3);
    EXPECT_EQ(lr->getItem(3)->ftType, 6);
    EXPECT_EQ(lr->getItem(9), lr->getnamed("no such column"));

    ASSERT_TRUE(db->ExecSQL("CREATE TABLE codes (code TEXT PRIMARY KEY, label TEXT)"));
    TliteRead codes(db.get(), "codes");
    EXPECT_TRUE(codes.getnamed("code")->primary);
    TliteRead missing(db.get(), "nothing");
    EXPECT_FALSE(missing.tableexists);
}

// startIndex is a column's place in the running select, counted from 0. The row id takes place 0
// when it is asked for and pushes the others up by one; a partial read numbers just the columns it
// names and gives the rest -1.
TEST_F(TliteReadTest, ReadsWithAndWithoutTheRowId) {
    ASSERT_TRUE(lr->StartRead("class = 1", "name"));
    EXPECT_EQ(lr->getItem(1)->startIndex, 1);
    EXPECT_EQ(names(), "A1,C3");
    EXPECT_TRUE(lr->validRead);
    EXPECT_EQ(lr->rows(), 2);

    lr->setWithRowID(true);
    ASSERT_TRUE(lr->StartRead("name = 'b2'", ""));
    ASSERT_TRUE(lr->nextRow());
    EXPECT_EQ(lr->rowid(), 2);
    EXPECT_EQ(lr->getItem(1)->startIndex, 2) << "one place after the row id";
    EXPECT_EQ(lr->getnamed("len")->gets(), "2.25");
    lr->finishRead();
    lr->setWithRowID(false);
    EXPECT_EQ(lr->getItem(1)->startIndex, 1);

    ASSERT_TRUE(lr->StartPartialRead("`len`, name", "id < 3", "id"));
    EXPECT_EQ(lr->getnamed("name")->startIndex, 1);
    EXPECT_EQ(lr->getnamed("class")->startIndex, -1) << "not selected";
    ASSERT_TRUE(lr->nextRow());
    // getrawItem counts in the order selected, so 0 is len here, while getItem counts in the order
    // of the table.
    EXPECT_EQ(lr->getrawItem(0)->gets(), "10.5");
    EXPECT_EQ(lr->getnamed("name")->gets(), "A1");
    lr->finishRead();
    EXPECT_EQ(db->state(), 0);
}

struct WhereRow {
    const char* name;
    const char* standing;
    const char* given;
    const char* order;
    const char* expected;
};

// In the first case A1, b2 and C3 pass the class condition, but C3 has a NULL len, and NULL > 1
// isn't true. Without the parentheses AND would bind tighter than OR and let C3 in. The DESC case
// compares bytes, so the lower-case b2 comes before the capitals.
TEST_F(TliteReadTest, StandingAndGivenClausesAndOrders) {
    const WhereRow cases[] = {
        {.name = "each condition in parentheses",
         .standing = "class = 1 OR class = 2\nlen > 1",
         .given = "name <> 'C3' OR id = 3",
         .order = "id",
         .expected = "A1,b2"},
        {.name = "the given clause alone",
         .standing = "",
         .given = "class = 1 OR class = 3",
         .order = "id",
         .expected = "A1,C3,O'Neill Way"},
        {.name = "the standing clause alone",
         .standing = "class = 1 OR class = 3",
         .given = "",
         .order = "id",
         .expected = "A1,C3,O'Neill Way"},
        {.name = "a minus sign sorts down without case",
         .standing = "",
         .given = "",
         .order = "-name",
         .expected = "O'Neill Way,C3,b2,A1"},
        {.name = "no minus sorts up without case",
         .standing = "",
         .given = "",
         .order = "name",
         .expected = "A1,b2,C3,O'Neill Way"},
        {.name = "an order with DESC is used as it stands",
         .standing = "",
         .given = "",
         .order = "name DESC",
         .expected = "b2,O'Neill Way,C3,A1"},
    };
    for (const WhereRow& c : cases) {
        SCOPED_TRACE(c.name);
        // The standing clause stays set from read to read, so each case sets its own, an empty one
        // clearing the last.
        lr->setwherestr(c.standing);
        ASSERT_TRUE(lr->StartRead(c.given, c.order));
        EXPECT_EQ(names(), c.expected);
    }
    lr->setwherestr("class = 1 OR class = 2\nlen > 1");
    EXPECT_EQ(lr->getwherestr(), "(class = 1 OR class = 2) AND (len > 1)");
}

TEST_F(TliteReadTest, LikeOfAnEmptyTextBecomesEquality) {
    std::string seen;
    // The callback has to be a plain C function, so the lambda captures nothing and gets the
    // string through ctx. For this event x is the SQL text, handed over when a statement starts to
    // run.
    sqlite3_trace_v2(
        db->db(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void*, void* x) -> int {
            *static_cast<std::string*>(ctx) += static_cast<const char*>(x);
            return 0;
        },
        &seen);
    ASSERT_TRUE(lr->StartRead("name like '' OR class LIKE ''"));
    EXPECT_EQ(names(), "");
    // The connection outlives seen, so the trace must end before the string goes out of scope.
    sqlite3_trace_v2(db->db(), 0, nullptr, nullptr);
    EXPECT_NE(seen.find("WHERE (name = '' OR class = '')"), std::string::npos) << seen;
}

TEST_F(TliteReadTest, WritingRows) {
    // updateOrAdd: a clause that matches no row adds the pending values as a new row.
    lr->getnamed("name")->sets("D4");
    lr->getnamed("class")->seti(4);
    ASSERT_TRUE(lr->updateOrAdd("name = 'D4'"));
    lr->getnamed("len")->setd(7.125);
    // Now a row matches, so this updates it. Just len was set since the last write, and class
    // keeps its 4.
    ASSERT_TRUE(lr->updateOrAdd("name = 'D4'"));
    EXPECT_EQ(cli("SELECT id, class, len FROM roads WHERE name = 'D4';"), "5|4|7.125\n");

    // A row read by a key value that holds a quote; the key is bound.
    ASSERT_TRUE(lr->getRow("name", "O'Neill Way"));
    EXPECT_EQ(lr->getnamed("class")->geti(), 3);
    EXPECT_FALSE(lr->getRow("name", "x' OR '1'='1"));
    EXPECT_EQ(lr->getRows("name",
                          [] {
                              plat::TStringList l;
                              l.add("A1");
                              l.add("O'Neill Way");
                              return l;
                          }()),
              2);

    // The primary key is cleared before a read row is written elsewhere.
    ASSERT_TRUE(lr->getRow("id = 1", true));
    // Taken out of the insert, the id is chosen by SQLite: 6, after D4's 5. The other columns go
    // along as read, the blob included.
    lr->getnamed("id")->used = false;
    lr->getnamed("name")->sets("A1 copy");
    ASSERT_TRUE(lr->insertNew());
    EXPECT_EQ(cli("SELECT id, class, len, hex(shape) FROM roads WHERE name = 'A1 copy';"),
              "6|1|10.5|01\n");
}

// Row order is the primary key itself, so making room at id 2 means raising the ids from 2 on by
// one. With true the new row is a copy of the one at that id: A1 then stands at 1 and 2, and the
// empty row moves to 3.
TEST_F(TliteReadTest, InsertingARowMovesTheLaterRowsDown) {
    ASSERT_TRUE(lr->insertNewRow(2, false));
    EXPECT_EQ(rows(),
              "1|'A1'|1|10.5\n2|NULL||\n3|'b2'|2|2.25\n4|'C3'|1|\n5|'O''Neill Way'|3|0.5\n");
    ASSERT_TRUE(lr->insertNewRow(1, true));
    EXPECT_EQ(cli("SELECT id, name, hex(shape) FROM roads WHERE id <= 2;"), "1|A1|01\n2|A1|01\n");
    EXPECT_EQ(cli("SELECT count(*), max(id) FROM roads;"), "6|6\n");
    EXPECT_FALSE(lr->insertNewRow(99, true)) << "a copy of no row";
    EXPECT_EQ(cli("SELECT count(*) FROM roads;"), "6\n");
}

// A row put at the top moves every row below it once: four times the rows, about four times the
// time, where moving each row by a search of the table would take sixteen.
TEST_F(TliteReadTest, InsertingAtTheTopGrowsWithTheRowsMoved) {
    std::unique_ptr<TliteRead> tables[2];
    for (int i = 0; i < 2; ++i) {
        const std::string name = "t" + std::to_string(i);
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE " + name +
                                " (id INTEGER PRIMARY KEY, name TEXT, class INTEGER, len DOUBLE)"));
        ASSERT_TRUE(db->ExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < " +
                                std::to_string(i == 0 ? 3000 : 12000) + ") INSERT INTO " + name +
                                " (name, class, len) SELECT 'r' || i, i % 7, i * 0.5 FROM n"));
        tables[i] = std::make_unique<TliteRead>(db.get(), name);
    }
    // The measurement holds a reference to the reader, not a copy, and each run really inserts, so
    // the table grows by one row every time.
    const auto insertAtTop = [](TliteRead& t) -> Tmeasure {
        return [&t] { return cpuSeconds([&t] { EXPECT_TRUE(t.insertNewRow(1, false)); }); };
    };
    // The limit of 8 lies between the 4 of work that grows with the rows and the 16 of work that
    // grows with their square.
    expectRatioBelow(insertAtTop(*tables[0]), insertAtTop(*tables[1]), 8.0, 3,
                     "a row put at the top of 3000 and of 12000 rows");
    // The new empty rows on top, then the table's rows in their order, values and all.
    EXPECT_EQ(cli("SELECT count(*) = max(id) FROM t1 WHERE name IS NULL;"
                  "SELECT name, class, len FROM t1 WHERE id = "
                  "(SELECT count(*) FROM t1 WHERE name IS NULL) + 1;"
                  "SELECT name, class, len FROM t1 ORDER BY id DESC LIMIT 1;"),
              "1\nr1|1|0.5\nr12000|2|6000.0\n");
}

TEST_F(TliteReadTest, CopiesAndSwapsNeverCopyTheKey) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE codes (code TEXT PRIMARY KEY, label TEXT, n INTEGER)"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO codes VALUES ('a', 'first', NULL), ('b', 'second', 2)"));
    TliteRead codes(db.get(), "codes");
    // The copy gets NULL as its key, which SQLite allows in a TEXT primary key, and the second
    // argument overrides label in the new row.
    ASSERT_TRUE(codes.copyRows("code = 'a'", "label = 'copied'"));
    EXPECT_EQ(cli("SELECT quote(code), label FROM codes ORDER BY rowid;"),
              "'a'|first\n'b'|second\nNULL|copied\n");
    // The rows are named by row id. Their keys stay where they are while the other values change
    // places, the NULL in n too.
    ASSERT_TRUE(codes.swapRows(1, 2));
    EXPECT_EQ(cli("SELECT code, label, quote(n) FROM codes WHERE code IS NOT NULL ORDER BY rowid;"),
              "a|second|2\nb|first|NULL\n");
}

TEST_F(TliteReadTest, RowNumbersUseASnapshotOfIds) {
    EXPECT_EQ(lr->getstr(1, 3), "O'Neill Way") << "the id list is taken on first use";
    EXPECT_EQ(lr->rows(), 4);
    ASSERT_TRUE(lr->addNewRow());
    EXPECT_EQ(lr->getstr(1, 4), "") << "not in the snapshot yet";
    // The list is now 5, 4, 3, 2, 1, so row 0 is the new empty row and row 1 is id 4.
    lr->refreshIDs("", "id DESC");
    EXPECT_EQ(lr->getstr(1, 1), "O'Neill Way");
    ASSERT_TRUE(lr->gotorow(0));
    EXPECT_EQ(lr->row(), 0);
    EXPECT_TRUE(lr->getnamed("name")->getNull());
    lr->finishRead();

    // Row 0 exists, yet it isn't deleted either: one bad number refuses the whole list.
    EXPECT_FALSE(lr->Delete(TiList{0, 7})) << "a row number past the snapshot";
    EXPECT_EQ(cli("SELECT count(*) FROM roads;"), "5\n");
    lr->refreshIDs();
    // Row numbers, not ids: 0 and 2 stand for the ids 1 and 3.
    ASSERT_TRUE(lr->Delete(TiList{0, 2}));
    EXPECT_EQ(cli("SELECT group_concat(id) FROM roads;"), "2,4,5\n");
    EXPECT_EQ(lr->rows(), 3) << "a delete takes the ids again";

    ASSERT_TRUE(lr->setstr(2, 0, "12"));
    // The grouping comma is dropped before the text becomes a number; a text without a number,
    // like the next one, is stored as 0.0.
    ASSERT_TRUE(lr->setstr(3, 0, "1,250.5"));
    ASSERT_TRUE(lr->setstr(3, 1, "lots"));
    EXPECT_EQ(cli("SELECT class, quote(len) FROM roads WHERE id IN (2, 4) ORDER BY id;"),
              "12|1250.5\n3|0.0\n");
    EXPECT_EQ(lr->getColumnValues(-1), "2\r\n4\r\n5");
    EXPECT_EQ(lr->getColumnValues(1, "id > 2"), "O'Neill Way\r\n") << "a NULL is an empty line";
}

TEST_F(TliteReadTest, CellReadsReuseTheirStatements) {
    // The ids are taken before counting, so that the statements counted afterwards come from the
    // cell reads alone.
    lr->refreshIDs();
    const int before = preparedStatements();
    std::string all;
    for (int pass = 0; pass < 3; ++pass)
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t col = 1; col < 4; ++col)
                all += lr->getstr(col, row) + "|";
    EXPECT_EQ(preparedStatements() - before, 1) << "one statement, kept";
    EXPECT_EQ(all.substr(0, 30), "A1|1|10.5|b2|2|2.25|C3|1|0|O'N");
    sqlite3_stmt* s = sqlite3_next_stmt(db->db(), nullptr);
    ASSERT_NE(s, nullptr);
    // 3 passes over 4 rows make 12 runs for 36 cells: the three columns of a row are served by one
    // run, and coming back to the row in the next pass runs the statement again.
    EXPECT_EQ(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0), 12)
        << "each row read once in each pass";
    EXPECT_EQ(sqlite3_stmt_busy(s), 0) << "no read is left open";

    // A cell asked for again is read again: changes by another program and by this connection
    // show at once.
    EXPECT_EQ(cli("UPDATE roads SET name = 'A1 new' WHERE id = 1;"), "");
    EXPECT_EQ(lr->getstr(1, 0), "A1 new");
    ASSERT_TRUE(db->ExecSQL("UPDATE roads SET class = 9 WHERE id = 1"));
    EXPECT_EQ(lr->getstr(2, 0), "9");

    EXPECT_TRUE(lr->getNull(3, 2));
    ASSERT_NE(lr->getmem(4, 2), nullptr);
    EXPECT_EQ(lr->fmem, (std::vector<uint8_t>{3, 4}));
    const void* p = lr->gotocolrow(4, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*static_cast<const uint8_t*>(p), 1);
    lr->finishRead();
    EXPECT_EQ(db->state(), 0);
    // A connection opened again starts with fresh statements.
    db->setfile(path);
    EXPECT_EQ(lr->getstr(1, 1), "b2");
}

TEST_F(TliteReadTest, ColumnsAddedAndRemoved) {
    TLiteColumn* name = lr->getnamed("name");
    const int32_t added = lr->FindOrAddCol("note", 1, "none");
    EXPECT_EQ(added, 5);
    EXPECT_EQ(lr->FindOrAddCol("NOTE", 3), 5) << "found without case";
    EXPECT_EQ(lr->getnamed("name"), name) << "earlier column objects stay valid";
    // A column that doesn't exist is added first, then the value goes into the given row. The rows
    // not written get a zero of the column's type: 0.0 in width, 0 in lanes.
    ASSERT_TRUE(lr->SetItem("width", 6, 0, 7.5));
    ASSERT_TRUE(lr->SetItem("lanes", 3, 1, int32_t{2}));
    EXPECT_EQ(cli("SELECT note, quote(width), quote(lanes) FROM roads WHERE id <= 2;"),
              "none|7.5|0\nnone|0.0|2\n");
    ASSERT_TRUE(lr->DeleteColumn("note"));
    EXPECT_EQ(lr->columns().indexOf("note"), -1);
    // It was 6 before note, at 5, was removed; the columns behind a removed one move up.
    EXPECT_EQ(lr->getnamed("width")->colnameIndex, 5);
    EXPECT_FALSE(lr->DeleteColumn("note"));
    EXPECT_EQ(cli("SELECT group_concat(name) FROM pragma_table_info('roads');"),
              "id,name,class,len,shape,width,lanes\n");
}

TEST_F(TliteReadTest, ImportsFromTablesAndFilesOfEitherEncoding) {
    struct Source {
        const char* name;
        bool ours; // made by our layer (UTF-16) or by the sqlite3 program (UTF-8)
    };
    for (const Source& src : {Source{"utf-16", true}, Source{"utf-8", false}}) {
        SCOPED_TRACE(src.name);
        const std::string file = home->path() + src.name + ".db";
        const std::string sql = "CREATE TABLE more (name TEXT, class TEXT, lanes INTEGER);"
                                "INSERT INTO more VALUES ('E5', 'x', 2), ('F6', 'y', NULL);";
        if (src.ours) {
            TliteDB other;
            other.setfile(file);
            ASSERT_TRUE(other.ExecSQL("CREATE TABLE more (name TEXT, class TEXT, lanes INTEGER)"));
            ASSERT_TRUE(other.ExecSQL("INSERT INTO more VALUES ('E5', 'x', 2), ('F6', 'y', NULL)"));
            EXPECT_EQ(other.encoding, "UTF-16le");
        } else {
            EXPECT_EQ(sqliteCli(home->path(), file, sql), "");
        }
        // Columns are matched by name and type. class is TEXT in the source but INTEGER here, so
        // its values go to a new column, class (1), and class stays NULL. lanes is added, the
        // clause leaves out F6, and the last argument sets len.
        ASSERT_TRUE(lr->importtable(file, "more", "lanes IS NOT NULL", "len = 99"));
        EXPECT_EQ(cli("SELECT name, class, len, lanes, \"class (1)\" FROM roads WHERE id > 4;"),
                  "E5||99.0|2|x\n");
        // Otherwise the second pass would find the row of the first one as well.
        ASSERT_TRUE(db->ExecSQL("DELETE FROM roads WHERE id > 4"));
    }
    // Another table of the same database.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE extra (name TEXT)"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO extra VALUES ('G7')"));
    ASSERT_TRUE(lr->importtable("extra", "", ""));
    EXPECT_EQ(cli("SELECT count(*) FROM roads WHERE name = 'G7';"), "1\n");
    // SQLite creates a missing file when it opens one by default, so the import must refuse
    // without leaving an empty database behind.
    EXPECT_FALSE(lr->importtable(home->path() + "missing.db", "more", "", ""));
    EXPECT_FALSE(os->FileExists(home->path() + "missing.db"));
}

TEST_F(TliteReadTest, DeletesAndCounts) {
    EXPECT_EQ(lr->count("class = 1"), 2);
    EXPECT_EQ(lr->GetRowCount(), 4);
    EXPECT_TRUE(lr->exists("name = ?", {std::string("b2")}));
    ASSERT_TRUE(lr->Delete("name = ?", {std::string("b2")}));
    EXPECT_EQ(lr->rows(), 3);
    EXPECT_EQ(lr->getLastRowID(), 4);
    // The last row is the one with the highest id that fits the clause: of the ids 1 and 3, it is
    // 3.
    ASSERT_TRUE(lr->gotoLastRow("class = 1"));
    EXPECT_EQ(lr->getnamed("name")->gets(), "C3");
    lr->finishRead();
    ASSERT_TRUE(lr->deleteAll());
    EXPECT_EQ(lr->count(), 0);
    EXPECT_EQ(lr->getLastRowID(), 0);
}

} // namespace
} // namespace qv::test::TliteRead_test
