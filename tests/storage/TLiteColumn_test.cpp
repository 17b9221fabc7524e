/*
 * Tests a database column object against a real SQLite file. The fixture fills table t with one
 * full row, one row of NULLs and one of mostly empty values, then puts a single reader on it.
 * Tests load a row through at() and check conversions, or set columns and write them with
 * update(). Many written results are judged by the sqlite3 program, so a mistake shared by our
 * reading and writing code would still show.
 */
#include "LiteDBTestSupport.h"
#include "foundation/Streams.h"
#include "platform/sys/FileIO.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteRead.h"
#include "storage/TsqlBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qv::test::TLiteColumn_test {
namespace {

// A table of every generic type and a reader on it.
class TLiteColumnTest : public LiteDBFixture {
protected:
    void SetUp() override {
        // The base sets `path`, which open() hands to the new database object, so it has to run
        // first.
        LiteDBFixture::SetUp();
        db = open();
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE t ('id' INTEGER PRIMARY KEY, 'name' TEXT, "
                                "'n' INTEGER, 'v' DOUBLE, 'pic' BLOB)"));
        // Row 3 holds an empty text, a zero and a zero-length blob, so that empty can be told from
        // the NULLs of row 2.
        ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1, 'O''Neill', 7, 2.5, X'FFD8FF'), "
                                "(2, NULL, NULL, NULL, NULL), (3, '', 0, 2.12345, X'')"));
        lr = std::make_unique<TliteRead>(db.get(), "t");
    }
    void TearDown() override {
        // The reader works on a raw pointer to the database, so it goes first; both go before the
        // base finalizes the SQLite layer.
        lr.reset();
        db.reset();
        LiteDBFixture::TearDown();
    }
    // Loads row `id` and gives the named column.
    TLiteColumn* at(int id, const std::string& column) {
        // EXPECT is used since gtest's fatal checks need a void function. Every call restarts the
        // one shared reader, so take values from a returned column before calling again.
        EXPECT_TRUE(lr->StartRead("id = " + std::to_string(id)));
        EXPECT_TRUE(lr->nextRow());
        return lr->getnamed(column);
    }
    static std::vector<std::string> tempFiles() {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(os->getTempDir()))
            files.push_back(e.path().string());
        // Directory iteration has no set order; sorting lets two listings be compared with ==.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TliteRead> lr;
};

TEST_F(TLiteColumnTest, ValuesConvertByTheGenericType) {
    TLiteColumn* v = at(1, "v");
    EXPECT_EQ(v->gets(), "2.5") << "no trailing zeros";
    EXPECT_EQ(v->geti(), 2);
    EXPECT_EQ(at(3, "v")->gets(), "2.12345");
    TLiteColumn* three = at(3, "v");
    three->decplaces = 3;
    EXPECT_EQ(three->gets(), "2.123");
    EXPECT_EQ(at(1, "n")->gets(), "7");
    EXPECT_DOUBLE_EQ(at(1, "n")->getd(), 7.0);
    // A blob has no text of its own: row 1's three bytes read as the marker "xxxx", a NULL as the
    // empty text.
    EXPECT_EQ(at(1, "pic")->gets(), "xxxx");
    EXPECT_EQ(at(2, "pic")->gets(), "");

    TLiteColumn* name = at(2, "name");
    EXPECT_EQ(name->gets(), "");
    // The empty text alone does not reveal a NULL; getNull() and `valid` do.
    EXPECT_TRUE(name->getNull());
    EXPECT_FALSE(name->valid);
    EXPECT_FALSE(at(1, "name")->getNull());
}

struct SetRow {
    const char* name;
    const char* column;
    void (*set)(TLiteColumn&);
    const char* text;
    int32_t integer;
};

TEST_F(TLiteColumnTest, SettersConvertAndRoundHalfToEven) {
    os->decimalseparator = ","; // numbers kept in texts still use "."
    // The halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, where
    // rounding away from zero would give 3, 4 and -3.
    const SetRow rows[] = {
        {.name = "2.5 on an integer",
         .column = "n",
         .set = [](TLiteColumn& c) { c.setd(2.5); },
         .text = "2",
         .integer = 2},
        {.name = "3.5 on an integer",
         .column = "n",
         .set = [](TLiteColumn& c) { c.setd(3.5); },
         .text = "4",
         .integer = 4},
        {.name = "-2.5 on an integer",
         .column = "n",
         .set = [](TLiteColumn& c) { c.setd(-2.5); },
         .text = "-2",
         .integer = -2},
        {.name = "a word on an integer",
         .column = "n",
         .set = [](TLiteColumn& c) { c.sets("many"); },
         .text = "0",
         .integer = 0},
        {.name = "a real on a text",
         .column = "name",
         .set = [](TLiteColumn& c) { c.setd(0.1); },
         .text = "0.100000",
         .integer = 0},
        {.name = "an integer on a real",
         .column = "v",
         .set = [](TLiteColumn& c) { c.seti(3); },
         .text = "3",
         .integer = 3},
        {.name = "a quote stays one quote",
         .column = "name",
         .set = [](TLiteColumn& c) { c.sets("It's"); },
         .text = "It's",
         .integer = 0},
    };
    for (const SetRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Row 1 has a value in these columns, so a setter that did nothing would show: n would
        // still read 7.
        TLiteColumn* c = at(1, row.column);
        row.set(*c);
        EXPECT_EQ(c->gets(), row.text);
        // Generic type 1 is text; the 0 in those rows is filler and is not compared.
        if (TsqlBase::genericType(c->ftType) != 1) {
            EXPECT_EQ(c->geti(), row.integer);
        }
        lr->finishRead();
    }
}

TEST_F(TLiteColumnTest, TextsAreStoredAndReadVerbatim) {
    EXPECT_EQ(at(1, "name")->gets(), "O'Neill");
    lr->finishRead();
    lr->clearvalues();
    lr->getnamed("name")->sets("Bob's \"Bar\"");
    ASSERT_TRUE(lr->update("id = 1"));
    EXPECT_EQ(cli("SELECT name FROM t WHERE id = 1;"), "Bob's \"Bar\"\n");

    // A database written by an older version holds every single quote doubled; its texts read
    // back as stored.
    ASSERT_TRUE(db->ExecSQL("UPDATE t SET name = 'O''''Neill' WHERE id = 2"));
    // Inside the SQL literal four quotes mean two, and both must come back.
    EXPECT_EQ(at(2, "name")->gets(), "O''Neill");
}

TEST_F(TLiteColumnTest, ReadNullsAreWrittenBackAsNulls) {
    // Every column read is written back; the NULLs of row 2 must stay NULL, not 0 or ''.
    ASSERT_TRUE(lr->getRow("id = 2", true));
    // The key was read as well; this keeps it out of the columns written back.
    lr->getnamed("id")->used = false;
    lr->getnamed("v")->setd(1.25);
    ASSERT_TRUE(lr->update("id = 2"));
    // quote() prints NULL as a word and an empty text as '', which plain output would show alike.
    EXPECT_EQ(cli("SELECT quote(name), quote(n), v, quote(pic) FROM t WHERE id = 2;"),
              "NULL|NULL|1.25|NULL\n");
    // A program that sets an empty text gets an empty text.
    ASSERT_TRUE(lr->getRow("id = 2", false));
    lr->getnamed("name")->sets("");
    ASSERT_TRUE(lr->update("id = 2"));
    EXPECT_EQ(cli("SELECT quote(name) FROM t WHERE id = 2;"), "''\n");
}

TEST_F(TLiteColumnTest, BlobsAndTheirFiles) {
    // Null stands for both NULL and zero length, so a caller must test the pointer and cannot tell
    // the two apart by it.
    EXPECT_EQ(at(2, "pic")->getmem(), nullptr) << "NULL";
    EXPECT_EQ(at(3, "pic")->getmem(), nullptr) << "zero length";
    const std::vector<uint8_t>* m = at(1, "pic")->getmem();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(*m, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
    EXPECT_EQ(at(1, "pic")->getdirect()->size(), 3);

    const std::vector<std::string> before = tempFiles();
    // The starting text proves that a failed call clears the name.
    std::string name = "unchanged";
    EXPECT_FALSE(at(2, "pic")->openFile(name, "jpg"));
    EXPECT_EQ(name, "");
    EXPECT_FALSE(at(3, "pic")->openFile(name, "jpg"));
    EXPECT_EQ(tempFiles(), before) << "no file is left behind";

    TLiteColumn* pic = at(1, "pic");
    ASSERT_TRUE(pic->openFile(name, "../jpg"));
    // The folder must match exactly, so a file in a subfolder would fail too.
    EXPECT_EQ(os->ExtractFilePath(name), os->getTempDir()) << "the extension cannot leave it";
    EXPECT_EQ(plat::readWholeFile(name).value_or(""), std::string("\xFF\xD8\xFF"));
    // A caller that needs the bytes in memory has to take them before openFile().
    EXPECT_EQ(pic->getmem(), nullptr) << "the cached blob was dropped";
    os->deletefile(name);
}

TEST_F(TLiteColumnTest, ADatabaseKeptInABlob) {
    // A database stored in row 2's blob, unpacked, changed, and packed back.
    const std::string inner = home->path() + "inner.db";
    // The program prints nothing on success and its error output is captured too, so an empty
    // result means that it worked.
    EXPECT_EQ(sqliteCli(home->path(), inner, "CREATE TABLE a (x); INSERT INTO a VALUES (1);"), "");
    lr->clearvalues();
    lr->getnamed("pic")->storeFile(inner);
    ASSERT_TRUE(lr->update("id = 2"));

    const std::vector<std::string> before = tempFiles();
    TLiteColumn* pic = at(2, "pic");
    std::unique_ptr<TliteDB> unpacked;
    ASSERT_TRUE(pic->openDB(unpacked));
    ASSERT_TRUE(unpacked);
    // Ends the read but leaves the column object usable: closeDB() is called on it next.
    lr->finishRead();
    ASSERT_TRUE(unpacked->ExecSQL("INSERT INTO a VALUES (2)"));
    // Takes the changed database back into the column and resets the pointer. The table keeps the
    // old blob until update() runs.
    pic->closeDB(unpacked);
    EXPECT_FALSE(unpacked);
    EXPECT_EQ(tempFiles(), before) << "the unpacked file is deleted";
    ASSERT_TRUE(lr->update("id = 2"));

    const std::string copy = home->path() + "copy.db";
    std::vector<uint8_t> mem;
    ASSERT_TRUE(db->getColumnBlob("t", "pic", "id = 2", mem));
    // The temporary stream closes at the end of this statement, so the file is complete before
    // sqlite3 opens it.
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char*>(mem.data()), static_cast<std::streamsize>(mem.size()));
    EXPECT_EQ(sqliteCli(home->path(), copy, "SELECT group_concat(x) FROM a;"), "1,2\n");
}

TEST_F(TLiteColumnTest, AggregatesAndAssign) {
    EXPECT_DOUBLE_EQ(lr->getnamed("v")->getMax(), 2.5);
    // Row 2's NULL is left out; counted as 0, it would be the minimum.
    EXPECT_DOUBLE_EQ(lr->getnamed("v")->getMin(), 2.12345);
    EXPECT_DOUBLE_EQ(lr->getnamed("n")->getMax(), 7);
    EXPECT_DOUBLE_EQ(lr->getnamed("pic")->getMax(), 0);

    TliteRead other(db.get(), "t");
    TLiteColumn* source = at(1, "pic");
    TLiteColumn* target = other.getnamed("pic");
    // The second reader has loaded no row, so its update writes what assign() gave it.
    target->assign(*source);
    ASSERT_NE(target->getmem(), nullptr);
    EXPECT_EQ(target->getmem()->size(), 3u);
    ASSERT_TRUE(other.update("id = 3"));
    EXPECT_EQ(cli("SELECT hex(pic) FROM t WHERE id = 3;"), "FFD8FF\n");
}

TEST_F(TLiteColumnTest, XYBlobs) {
    const TpolyXyValues rings{{{0, 0}, {1, 0}, {1, 1}}};
    lr->clearvalues();
    lr->getnamed("pic")->setxy(rings);
    ASSERT_TRUE(lr->update("id = 3"));
    TpolyXyValues back;
    EXPECT_TRUE(at(3, "pic")->getXY(back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].size(), 3u);
    // The last point has y = 1, which shows that point order and the y values survive.
    EXPECT_DOUBLE_EQ(back[0][2].y, 1);
    EXPECT_FALSE(at(2, "pic")->getXY(back));
}

} // namespace
} // namespace qv::test::TLiteColumn_test
