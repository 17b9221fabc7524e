/*
 * Checks how TliteDB defines, creates, alters and drops tables, with a fresh connection opened for
 * each test. A test changes the schema through that connection and mostly reads the result back
 * through cli, which sees only what has been committed to the file. makeRoads builds a table whose
 * index, trigger, gapped row ids and awkward values would show up a careless rebuild. roadsRows,
 * columns and objects take text snapshots of it, which tests compare before and after a change.
 * Refused changes are judged by the return value, by the collected reports and by the table being
 * as it was.
 */
#include "LiteDBTestSupport.h"
#include "storage/TsqlBase.h"

#include <gtest/gtest.h>

namespace qv::test::TliteDB_tables_test {
namespace {

// Owns one connection for the length of a test. It is opened after the base fixture is set up and
// closed before the base is torn down, so db is never used outside the fixture's own lifetime.
class TliteDBTables : public LiteDBFixture {
protected:
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
    }
    void TearDown() override {
        db.reset();
        LiteDBFixture::TearDown();
    }
    // A table of three rows with an index, a trigger and row ids 10, 20 and 30.
    void makeRoads() {
        // The default of stamp is an expression with commas, quotes and nested parentheses, so
        // code that cuts a definition at the first comma or bracket would damage it. A failed
        // ASSERT here leaves only makeRoads; the calling test carries on.
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE roads ('name' TEXT, 'len' DOUBLE DEFAULT 0, "
                                "'shape' BLOB, 'stamp' DATETIMETEXT DEFAULT "
                                "(strftime('%Y-%m-%dT%H:%M:%fZ','now')))"));
        ASSERT_TRUE(db->ExecSQL("CREATE INDEX roads_name ON roads (name)"));
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE log (what)"));
        // The trigger reads new.shape, which ties it to that one column: it can outlive the loss
        // of name, len or stamp, but not of shape.
        ASSERT_TRUE(db->ExecSQL("CREATE TRIGGER roads_added AFTER INSERT ON roads BEGIN "
                                "INSERT INTO log VALUES (hex(new.shape)); END"));
        // The ids have gaps, so a copy that renumbers rows as 1, 2, 3 is noticed. The apostrophe
        // tests quoting, and NULL beside the empty blob X'' tests that the two are kept apart.
        ASSERT_TRUE(db->ExecSQL(
            "INSERT INTO roads (_rowid_, name, len, shape) VALUES (10, 'A1', 0.1, X'00FF'), "
            "(20, 'O''Neill Way', 2.000000000000001, NULL), (30, NULL, NULL, X'')"));
        // The three inserts above have fired the trigger. With the log emptied, a later entry can
        // come only from something done after makeRoads.
        ASSERT_TRUE(db->Delete("log", ""));
    }
    // The rows as the peer prints them, ids, types and exact bits included.
    std::string roadsRows() {
        // quote() prints NULL, '' and X'' differently where plain output would show nothing for
        // all three, and typeof shows a number that came back as text. Columns are picked by name,
        // so the result stays equal when only their order changes.
        return cli("SELECT _rowid_, quote(name), typeof(len), hex(len), quote(shape) FROM "
                   "roads ORDER BY _rowid_;");
    }
    // Gives name:type pairs in table order; a column without a declared type shows as "a:". The
    // table name lands inside an SQL string literal, so a caller must double any apostrophe in it
    // first.
    std::string columns(const std::string& table) {
        return cli("SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('" +
                   table + "');");
    }
    // Lists the indexes and triggers that belong to roads, sorted so that the text can be compared
    // whole. The table's own entry is left out.
    std::string objects() {
        return cli("SELECT type || ' ' || name FROM sqlite_master WHERE tbl_name = 'roads' AND "
                   "type <> 'table' ORDER BY type, name;");
    }

    std::unique_ptr<TliteDB> db;
};

// The life of a definition: startTable names the table, addField only queues column texts in
// newfields, and finishTable runs the creation and gives the table's place in tables().
TEST_F(TliteDBTables, DefineAndCreateATable) {
    db->startTable("places");
    db->addField("name", 1);
    EXPECT_EQ(db->newfields.count(), 1);
    EXPECT_EQ(db->newfields[0], "'name' TEXT");
    EXPECT_FALSE(db->tableExists("places")) << "nothing runs before finishTable";
    db->addField("fid", 25);
    // The field was added with code 25 but is listed under 3, the code of a plain INTEGER column.
    // That it is a key is kept only in the definition text.
    EXPECT_EQ(Tos::ListID(db->newfields, 1), 3);
    db->addField("shown", 5);
    const int32_t index = db->finishTable();
    // This must stop the test on failure, because -1 would then be used as a list index in the
    // next line.
    ASSERT_GE(index, 0);
    EXPECT_EQ(db->tables()[index], "places");
    EXPECT_EQ(db->newfields.count(), 0);
    EXPECT_EQ(cli(".schema places"), "CREATE TABLE `places` ('name' TEXT, 'fid' INTEGER PRIMARY "
                                     "KEY, 'shown' BOOLTEXT DEFAULT 'no');\n");
    // Success emptied the queue, so a second call has nothing to create. It gives -1, the same
    // value as a creation that failed.
    EXPECT_EQ(db->finishTable(), -1) << "no pending definitions";
    EXPECT_EQ(db->NewTableStr("x"), "");
}

// Creating a table under a name already in use replaces the old one, but the old table and its
// rows must stand until the new one has been made.
TEST_F(TliteDBTables, FinishTableReplacesAnOldTableOnlyWhenTheNewOneIsMade) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    ASSERT_TRUE(db->addnewRow("t", "1"));
    db->startTable("t");
    db->addField("b", 3, "no number"); // a default that is text goes in as a string literal
    db->addPrimaryKeyField("k", 3);
    db->addPrimaryKeyField("k2", 3); // two primary keys: the creation fails
    EXPECT_EQ(db->finishTable(), -1);
    // SQLite refuses a table with two PRIMARY KEY columns, and the old table still has its row.
    EXPECT_EQ(cli("SELECT a FROM t;"), "1\n");
    // Starts afresh: b, k and k2 from the failed attempt must not leak into this definition, which
    // is why only one column is expected at the end.
    db->startTable("t");
    db->addField("b", 3);
    EXPECT_GE(db->finishTable(), 0);
    EXPECT_EQ(columns("t"), "b:INTEGER\n");
}

// One case for getColDef. The name is just a label for failure messages; the column itself is
// called 'name' in each case.
struct DefRow {
    const char* name;
    int32_t code;
    // As the cases show, 0 adds nothing, 1 gives PRIMARY KEY, 2 UNIQUE, 3 NOT NULL and 4 NOT NULL
    // PRIMARY KEY.
    int32_t option;
    // An empty string asks for the type's own default, which is 0 for INTEGER and 'no' for
    // BOOLTEXT, while TEXT has none. The words "empty" and "null" are special too: for TEXT both
    // give '', and for INTEGER "null" leaves the DEFAULT out.
    const char* def;
    const char* text;
};

TEST_F(TliteDBTables, ColumnDefinitions) {
    // A default for a number column goes in bare only if it is a number, as -1.5e3 does; other
    // text becomes a string literal and so cannot end the statement early. Text already in quotes
    // is not quoted again, and an apostrophe inside is doubled. A date column without a given
    // default gets the current time as an expression in parentheses, while a given date is a plain
    // literal.
    const DefRow rows[] = {
        {.name = "text", .code = 1, .option = 0, .def = "", .text = "'name' TEXT"},
        {.name = "integer", .code = 3, .option = 0, .def = "", .text = "'name' INTEGER DEFAULT 0"},
        {.name = "boolean",
         .code = 5,
         .option = 0,
         .def = "",
         .text = "'name' BOOLTEXT DEFAULT 'no'"},
        {.name = "key",
         .code = 3,
         .option = 1,
         .def = "",
         .text = "'name' INTEGER PRIMARY KEY DEFAULT 0"},
        {.name = "colour",
         .code = 51,
         .option = 0,
         .def = "red",
         .text = "'name' COLOURTEXT DEFAULT 'red'"},
        {.name = "colour default",
         .code = 51,
         .option = 0,
         .def = "",
         .text = "'name' COLOURTEXT DEFAULT 'black:40'"},
        {.name = "text empty",
         .code = 1,
         .option = 2,
         .def = "empty",
         .text = "'name' TEXT UNIQUE DEFAULT ''"},
        {.name = "text null",
         .code = 1,
         .option = 0,
         .def = "null",
         .text = "'name' TEXT DEFAULT ''"},
        {.name = "text quoted",
         .code = 1,
         .option = 0,
         .def = "'x'",
         .text = "'name' TEXT DEFAULT 'x'"},
        {.name = "text with quote",
         .code = 1,
         .option = 0,
         .def = "O'Neill",
         .text = "'name' TEXT DEFAULT 'O''Neill'"},
        {.name = "integer null",
         .code = 3,
         .option = 3,
         .def = "null",
         .text = "'name' INTEGER NOT NULL"},
        {.name = "real",
         .code = 6,
         .option = 0,
         .def = "-1.5e3",
         .text = "'name' DOUBLE DEFAULT -1.5e3"},
        {.name = "area", .code = 27, .option = 0, .def = "", .text = "'name' AREADOUBLE"},
        {.name = "linear",
         .code = 26,
         .option = 0,
         .def = "",
         .text = "'name' LINEARDOUBLE DEFAULT 0"},
        {.name = "datetime",
         .code = 11,
         .option = 0,
         .def = "",
         .text = "'name' DATETIMETEXT DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))"},
        {.name = "datetime given",
         .code = 11,
         .option = 0,
         .def = "2024-01-02",
         .text = "'name' DATETIMETEXT DEFAULT '2024-01-02'"},
        {.name = "autoinc",
         .code = 14,
         .option = 0,
         .def = "",
         .text = "'name' INTEGER PRIMARY KEY AUTOINCREMENT"},
        {.name = "memo",
         .code = 16,
         .option = 4,
         .def = "null",
         .text = "'name' MEMOTEXT NOT NULL PRIMARY KEY DEFAULT 'null'"},
        {.name = "injection",
         .code = 3,
         .option = 0,
         .def = "0); DROP TABLE t; --",
         .text = "'name' INTEGER DEFAULT '0); DROP TABLE t; --'"},
    };
    for (const DefRow& r : rows) {
        // Names the failing case, since the loop goes on through the rest of the rows after a
        // mismatch.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TliteDB::getColDef("name", r.code, r.def, r.option), r.text);
    }
    EXPECT_EQ(TliteDB::getColDef("it's", 1, "", 0), "'it''s' TEXT");
}

// Names match whatever their letter case, as in SQLite itself, but otherwise character by
// character.
TEST_F(TliteDBTables, TableExistsComparesNamesExactly) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE settings (a TEXT)"));
    // In a LIKE pattern the underscore stands for any one character, so road_ends would match this
    // table if the lookup used LIKE.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE roadXends (a)"));
    EXPECT_TRUE(db->tableExists("Settings"));
    EXPECT_FALSE(db->tableExists("road_ends")) << "no wildcards";
    EXPECT_FALSE(db->tableExists("road%"));
    EXPECT_FALSE(db->tableExists("x' OR '1'='1"));
    EXPECT_TRUE(db->columnExists("settings", "a"));
    EXPECT_FALSE(db->columnExists("settings", "b"));
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE typed (a INTEGER, b)"));
    EXPECT_TRUE(db->columnExists("typed", "a"));
    // False therefore has two meanings here: the column is missing, or it is there without a type.
    // It does not prove that the name is free.
    EXPECT_FALSE(db->columnExists("typed", "b")) << "a column without a declared type";
    // A name that is not found is an ordinary answer and must not be reported as an error.
    EXPECT_TRUE(reports.empty());
}

TEST_F(TliteDBTables, OddNamesStayNames) {
    // The table and column names hold between them an apostrophe, a space, backquotes and a double
    // quote, so whichever quoting a statement uses, some name contains that mark and needs it
    // doubled.
    const std::string name = "it's a `table`";
    plat::TStringList fields;
    Tos::addListID(fields, "a\"b", 3);
    Tos::addListID(fields, "c`d", 15);
    ASSERT_TRUE(db->createTable(name, fields));
    EXPECT_TRUE(db->tableExists(name));
    EXPECT_TRUE(db->addnewRow(name));
    EXPECT_EQ(cli("SELECT name FROM sqlite_master;"), name + "\n");
    // Doubles the apostrophe for the literal in columns: "it" + "''" + "s a `table`". Codes 3 and
    // 15 come back as INTEGER and BLOB.
    EXPECT_EQ(columns(name.substr(0, 2) + "''" + name.substr(3)), "a\"b:INTEGER,c`d:BLOB\n");
    EXPECT_TRUE(db->deleteTable(name));
    EXPECT_FALSE(db->tableExists(name));
}

// A name may carry the schema of an attached file, with the table part plain or in either kind of
// quotes. The main file has no roads, so an answer can come only from the attached one.
TEST_F(TliteDBTables, TablesOfAnAttachedFile) {
    const std::string other = home->path() + "other.db";
    {
        // Attached files must share the main file's text encoding, so this one is ours too.
        TliteDB o;
        o.setfile(other);
        ASSERT_TRUE(o.ExecSQL("CREATE TABLE roads ('name' TEXT)"));
        ASSERT_TRUE(o.addnewRow("roads", "'A1'"));
    }
    // The path is bound as a value, so no character in it needs quoting.
    ASSERT_TRUE(db->ExecSQL("ATTACH DATABASE ? AS newdb", TsqlParams{other}, false));
    EXPECT_EQ(db->TableCreationStr("newdb.'roads'"), "CREATE TABLE roads ('name' TEXT)");
    // The two-argument form takes the master table to search. Without it only the main file is
    // searched, although SQLite itself would find an unqualified roads in newdb as well.
    EXPECT_TRUE(db->tableExists("newdb.sqlite_master", "ROADS"));
    EXPECT_FALSE(db->tableExists("roads"));
    EXPECT_EQ(db->getColumnValue("newdb.`roads`", "name", "1"), "A1");
    EXPECT_TRUE(db->deleteTable("newdb.'roads'"));
    // SQLite refuses to detach a database that is still in use, so this also shows that the calls
    // above left no statement reading it.
    EXPECT_TRUE(db->ExecSQL("DETACH newdb", TsqlParams{}, false));
    EXPECT_EQ(sqliteCli(home->path(), other, "SELECT count(*) FROM sqlite_master;"), "0\n");
}

TEST_F(TliteDBTables, DeleteTable) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE a (x)"));
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE b (x)"));
    // Fills the cached list, so that the check below shows deleteTable taking the name out of it.
    db->gettables();
    // Deleting a table that is not there counts as success, since the wanted state already holds.
    EXPECT_TRUE(db->deleteTable("missing"));
    EXPECT_TRUE(db->deleteTable("`a`")) << "a name in backquotes";
    EXPECT_EQ(db->tables().indexOf("a"), -1);
    // Inside a transaction the table is dropped with it.
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_TRUE(db->deleteTable("b"));
    EXPECT_TRUE(db->endUpdate());
    EXPECT_EQ(cli("SELECT count(*) FROM sqlite_master;"), "0\n");
}

TEST_F(TliteDBTables, AppendingAColumnUsesAlterTable) {
    makeRoads();
    // The default 'no' is a constant, so SQLite can append the column in place, and rows written
    // earlier read as having that value.
    EXPECT_TRUE(db->addField("roads", "shown", 5, ""));
    EXPECT_EQ(cli("SELECT quote(shown) FROM roads;"), "'no'\n'no'\n'no'\n");
    EXPECT_EQ(columns("roads"), "name:TEXT,len:DOUBLE,shape:BLOB,stamp:DATETIMETEXT,shown:"
                                "BOOLTEXT\n");
    EXPECT_EQ(objects(), "index roads_name\ntrigger roads_added\n");
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
}

// ALTER TABLE can add a column only at the end, so position 0 forces a rebuild: a new table, the
// rows copied over, then the index and trigger put back.
TEST_F(TliteDBTables, InsertingAColumnKeepsRowsIdsIndexesAndTriggers) {
    makeRoads();
    const std::string before = roadsRows();
    EXPECT_TRUE(db->insertField("roads", "code", 3, 0, "7"));
    EXPECT_EQ(columns("roads"), "code:INTEGER,name:TEXT,len:DOUBLE,shape:BLOB,stamp:"
                                "DATETIMETEXT\n");
    // roads has no INTEGER PRIMARY KEY, so the ids 10, 20 and 30 survive only if the copy carries
    // _rowid_ explicitly.
    EXPECT_EQ(roadsRows(), before) << "values (to the last bit) and row ids are kept";
    EXPECT_EQ(cli("SELECT code FROM roads;"), "7\n7\n7\n");
    EXPECT_EQ(objects(), "index roads_name\ntrigger roads_added\n");
    // The rebuild's working table must be gone afterwards.
    EXPECT_EQ(cli("SELECT count(*) FROM sqlite_master WHERE name LIKE 't1_backup%';"), "0\n");
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
    // The kept default survives the rebuild whole, and the trigger still fires.
    EXPECT_NE(cli(".schema roads").find("DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))"),
              std::string::npos);
    ASSERT_TRUE(db->ExecSQL("INSERT INTO roads (name, shape) VALUES ('B2', X'AB')"));
    // A single entry proves two things: the trigger was restored, and copying the three old rows
    // did not fire it.
    EXPECT_EQ(cli("SELECT what FROM log;"), "AB\n");
    EXPECT_EQ(cli("SELECT length(stamp) > 10 FROM roads WHERE name = 'B2';"), "1\n");
}

// SQLite will not append a column with a non-constant default to a table that has rows, and code
// 11 brings such a default. addField must then fall back on the rebuild, without reporting the
// refusal.
TEST_F(TliteDBTables, ADateColumnThatAlterTableCannotAddIsRebuilt) {
    makeRoads();
    EXPECT_TRUE(db->addField("roads", "seen", 11, ""));
    // The pattern fits a time such as 2024-01-02T03:04:05.678Z, so all three old rows were filled
    // with an evaluated time rather than the expression's text.
    EXPECT_EQ(cli("SELECT count(*) FROM roads WHERE seen LIKE '20%Z';"), "3\n");
    EXPECT_EQ(objects(), "index roads_name\ntrigger roads_added\n");
    EXPECT_TRUE(reports.empty());
}

TEST_F(TliteDBTables, AFailedRebuildLeavesTheTableAsItWas) {
    makeRoads();
    const std::string schema = cli(".schema roads");
    const std::string before = roadsRows();
    // A unique column with one default for three rows cannot be filled.
    EXPECT_FALSE(db->insertField("roads", "u", 3, 1, "5", 2));
    // The first row takes 5 and the second cannot take it again, so the failure comes in the
    // middle of the copying, when part of the work is already done.
    EXPECT_TRUE(reported("UNIQUE constraint failed"));
    // A transaction left open here would swallow whatever the caller does next.
    EXPECT_FALSE(db->inTransaction());
    // For a table, .schema prints its indexes and triggers too, so this one comparison covers them
    // all.
    EXPECT_EQ(cli(".schema roads"), schema);
    EXPECT_EQ(roadsRows(), before);
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
}

TEST_F(TliteDBTables, ChangingATableThatDoesNotExistIsRefused) {
    EXPECT_FALSE(db->addField("nothing", "a", 1, ""));
    EXPECT_TRUE(reported("Table does not exist"));
    // A refused addField must not create the table as a side effect.
    EXPECT_FALSE(db->tableExists("nothing"));
    EXPECT_FALSE(db->ReorderColumns("nothing", plat::TStringList()));
    EXPECT_FALSE(db->renameColumn("nothing", "a", "b"));
    makeRoads();
    // roads has four columns, so position 9 is refused and reported, not quietly taken as the end.
    EXPECT_FALSE(db->insertField("roads", "late", 1, 9, ""));
    EXPECT_TRUE(reported("Column position out of range"));
}

TEST_F(TliteDBTables, DeletingColumns) {
    makeRoads();
    EXPECT_TRUE(db->DeleteColumn("roads", "len"));
    EXPECT_EQ(columns("roads"), "name:TEXT,shape:BLOB,stamp:DATETIMETEXT\n");
    EXPECT_EQ(cli("SELECT _rowid_, quote(name), quote(shape) FROM roads;"),
              "10|'A1'|X'00FF'\n20|'O''Neill Way'|NULL\n30|NULL|X''\n");
    EXPECT_FALSE(db->DeleteColumn("roads", "len")) << "no such column: nothing changes";

    // An indexed column cannot be dropped by ALTER TABLE; the rebuild drops it with its index.
    int calls = 0;
    r_sqlite::processMessages = [&calls] { ++calls; };
    // The list is split at the bars, and blanks and double quotes around a name are dropped. An
    // unknown name is passed over when others match, whereas DeleteColumn above gives false for
    // one.
    EXPECT_TRUE(db->DeleteColumns("roads", "\"name\" | nothing|stamp"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(columns("roads"), "shape:BLOB\n");
    EXPECT_EQ(cli("SELECT _rowid_, quote(shape) FROM roads;"), "10|X'00FF'\n20|NULL\n30|X''\n");
    EXPECT_EQ(objects(), "trigger roads_added\n") << "the index went with its column";
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
}

TEST_F(TliteDBTables, ATriggerThatNeedsADeletedColumnStopsTheChange) {
    makeRoads();
    const std::string before = roadsRows();
    // The change is all or nothing: name could have gone by itself, but the trigger needs shape,
    // so both columns stay.
    EXPECT_FALSE(db->DeleteColumns("roads", "name|shape"));
    EXPECT_TRUE(reported("no such column: new.shape"));
    EXPECT_EQ(columns("roads"), "name:TEXT,len:DOUBLE,shape:BLOB,stamp:DATETIMETEXT\n");
    EXPECT_EQ(roadsRows(), before);
    EXPECT_EQ(objects(), "index roads_name\ntrigger roads_added\n");
}

TEST_F(TliteDBTables, SwappingAndReorderingColumns) {
    makeRoads();
    const std::string before = roadsRows();
    EXPECT_FALSE(db->swapColumns("roads", "name", "nothing"));
    EXPECT_TRUE(db->swapColumns("roads", "name", "shape"));
    EXPECT_EQ(columns("roads"), "shape:BLOB,len:DOUBLE,name:TEXT,stamp:DATETIMETEXT\n");
    // The rows are read by column name, so a copy made by position, which would put shapes into
    // name, would show here.
    EXPECT_EQ(roadsRows(), before);
    EXPECT_EQ(objects(), "index roads_name\ntrigger roads_added\n");

    plat::TStringList wanted;
    // The wanted order differs in letter case from the table and has a name it lacks. The table
    // keeps its own spelling, stamp, and ghost is ignored.
    wanted.add("STAMP");
    wanted.add("name");
    wanted.add("ghost");
    wanted.add("shape");
    wanted.add("len");
    EXPECT_TRUE(db->ReorderColumns("roads", wanted));
    EXPECT_EQ(columns("roads"), "stamp:DATETIMETEXT,name:TEXT,shape:BLOB,len:DOUBLE\n");
    EXPECT_EQ(roadsRows(), before);
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
    // Given a list, this builds the statement for that order without running it. Each definition
    // keeps its default, and the columns are parted by a comma and a carriage return.
    EXPECT_EQ(db->TableCreationStr("roads", wanted),
              "CREATE TABLE `roads` ('stamp' DATETIMETEXT DEFAULT "
              "(strftime('%Y-%m-%dT%H:%M:%fZ','now')),\r'name' TEXT,\r'shape' BLOB,\r'len' "
              "DOUBLE DEFAULT 0)");
}

TEST_F(TliteDBTables, RenamingAColumnKeepsEverything) {
    makeRoads();
    // The column to be renamed is named inside its own CHECK, so the rename must reach that
    // expression as well as the column's definition.
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE keyed ('id' INTEGER PRIMARY KEY, 'v' TEXT NOT NULL "
                            "DEFAULT 'x' CHECK (length(v) < 20))"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO keyed (id, v) VALUES (5, '')"));
    EXPECT_FALSE(db->renameColumn("roads", "name", "len")) << "the new name is taken";
    EXPECT_TRUE(db->renameColumn("roads", "name", "title"));
    EXPECT_EQ(columns("roads"), "title:TEXT,len:DOUBLE,shape:BLOB,stamp:DATETIMETEXT\n");
    EXPECT_EQ(cli("SELECT quote(title) FROM roads ORDER BY _rowid_;"),
              "'A1'\n'O''Neill Way'\nNULL\n");
    EXPECT_EQ(cli("SELECT name FROM pragma_index_info('roads_name');"), "title\n");
    EXPECT_TRUE(db->renameColumn("keyed", "v", "value"));
    EXPECT_EQ(cli("SELECT id, quote(value) FROM keyed;"), "5|''\n");
    // The text has 28 letters and the limit is below 20, so the insert fails only if the CHECK
    // came through the rename.
    EXPECT_FALSE(db->ExecSQL("INSERT INTO keyed (value) VALUES ('far more than twenty letters')"));
}

TEST_F(TliteDBTables, AutoincrementCountersSurviveARebuild) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE seq ('id' INTEGER PRIMARY KEY AUTOINCREMENT, 'a' TEXT)"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db->addnewRow("seq", "NULL, 'x'"));
    // The highest id left is 2, but SQLite's counter for the table stays at 3. A rebuild that lost
    // the counter would hand out 3 again; carrying it over gives 4.
    ASSERT_TRUE(db->Delete("seq", "id = 3"));
    ASSERT_TRUE(db->insertField("seq", "b", 1, 1, ""));
    // The new column sits at position 1, so 'y' goes to b and 'z' to a. NULL asks for the next id.
    ASSERT_TRUE(db->addnewRow("seq", "NULL, 'y', 'z'"));
    EXPECT_EQ(cli("SELECT max(id) FROM seq;"), "4\n") << "ids are never used twice";
}

TEST_F(TliteDBTables, SettingsTable) {
    db->createSettingsTable();
    EXPECT_EQ(columns("settings"), "group:TEXT,key:TEXT,value:TEXT,blob:BLOB\n");
    // A second call finds the table there and leaves it alone, so callers need not check first.
    db->createSettingsTable();
    EXPECT_TRUE(db->tableExists("settings"));
}

TEST_F(TliteDBTables, AddcolumnsAddsThePendingDefinitions) {
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    db->startTable("t");
    // With nothing queued there is nothing to add, and that counts as failure.
    EXPECT_FALSE(db->Addcolumns());
    db->addField("b", 3);
    db->addField("c", 11);
    // Uses the same queue as finishTable, but adds to the existing table where finishTable would
    // replace it; column a is still there.
    EXPECT_TRUE(db->Addcolumns());
    EXPECT_EQ(columns("t"), "a:,b:INTEGER,c:DATETIMETEXT\n");
}

} // namespace
} // namespace qv::test::TliteDB_tables_test
