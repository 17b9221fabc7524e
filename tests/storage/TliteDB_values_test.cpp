/*
 * Checks how TliteDB reads and writes values addressed by table, column and where clause, on one
 * small table created for each test. Rows go in through ExecSQL or the call under test and come
 * back through the same connection; where the stored type or a commit matters, cli looks at the
 * database file from outside that connection. Later checks in a test build on the rows that
 * earlier ones left, so their order counts. Much of the ground covered is the edge: missing rows,
 * NULLs, quotes inside values and refused calls.
 */
#include "LiteDBTestSupport.h"
#include "storage/TsqlBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace qv::test::TliteDB_values_test {
namespace {

// The declared column types matter, since the readers answer differently for 'pic', 'shape' and
// 'geom' than for TEXT or DOUBLE. TearDown lets go of the connection before the base fixture
// cleans up.
class TliteDBValues : public LiteDBFixture {
protected:
    void SetUp() override {
        LiteDBFixture::SetUp();
        db = open();
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE t ('id' INTEGER, 'name' TEXT, 'v' DOUBLE, "
                                "'pic' IMAGEBLOB, 'shape' XYBLOB, 'geom' POINT)"));
    }
    void TearDown() override {
        db.reset();
        LiteDBFixture::TearDown();
    }
    void setPic(int id, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(
            db->ExecSQL("INSERT INTO t (id, pic) VALUES (" + std::to_string(id) + ", ?)", &bytes));
    }

    std::unique_ptr<TliteDB> db;
};

// A longer head is cut to size, a shorter one padded: bytesOf("abc", 7) is abc and four bytes of
// 0x20.
std::vector<uint8_t> bytesOf(const std::string& head, std::size_t size) {
    std::vector<uint8_t> b(size, 0x20);
    std::memcpy(b.data(), head.data(), std::min(head.size(), size));
    return b;
}

// A blob of the program's own kind that carries a file name (UTF-16, counted at byte 6).
std::vector<uint8_t> namedBlob(const std::u16string& name, int32_t count) {
    // The count overwrites the last four of these ten bytes. It is passed apart from the name so
    // that a test can state a wrong one: map.png gives 10 + 7 * 2 = 24 bytes whatever the count
    // says.
    std::vector<uint8_t> b = bytesOf("QVBLOB", 10);
    std::memcpy(b.data() + 6, &count, 4);
    const auto* p = reinterpret_cast<const uint8_t*>(name.data());
    b.insert(b.end(), p, p + name.size() * 2);
    return b;
}

struct BlobRow {
    const char* name;
    std::vector<uint8_t> blob;
    const char* value;
};

// getColumnValue describes a blob instead of returning it. The ten byte row starts like the jpeg
// one and still gives its length, so a short blob isn't judged by its first bytes. A count of 700
// would need 1400 bytes of name, so that answer falls back to the length, 24.
TEST_F(TliteDBValues, BlobColumnValuesNameTheirFormat) {
    const BlobRow rows[] = {
        {.name = "jpeg", .blob = bytesOf("\xFF\xD8\xFF\xE0", 5000), .value = "jpg"},
        {.name = "bitmap", .blob = bytesOf("BM", 64), .value = "bmp"},
        {.name = "png", .blob = bytesOf("\x89PNG\r\n", 64), .value = "png"},
        {.name = "pdf", .blob = bytesOf("%PDF-1.4", 64), .value = "pdf"},
        {.name = "seven bytes", .blob = bytesOf("abc", 7), .value = "7"},
        {.name = "ten bytes", .blob = bytesOf("\xFF\xD8", 10), .value = "10"},
        {.name = "unknown counts as jpeg", .blob = bytesOf("zzz", 100), .value = "jpg"},
        {.name = "named", .blob = namedBlob(u"map.png", 7), .value = "map.png"},
        {.name = "name past the end", .blob = namedBlob(u"map.png", 700), .value = "24"},
    };
    // Ids run from 1 in the order of the rows, and the checks after the loop rely on it: id 1 is
    // the 5000 byte jpeg, id 2 the 64 byte bitmap.
    int id = 0;
    for (const BlobRow& r : rows) {
        SCOPED_TRACE(r.name);
        setPic(++id, r.blob);
        EXPECT_EQ(db->getColumnValue("t", "pic", "id = " + std::to_string(id)), r.value);
    }
    EXPECT_EQ(db->getColumnValue("t", "pic", "id = 999"), "0");
    EXPECT_EQ(db->getColumnValue("t", "name", "id = 999"), "");
    EXPECT_EQ(db->getS("t", "pic", "id = 1"), "data");
    plat::TStringList sizes;
    db->getColumnValues("t", "pic", "id < 3", sizes);
    ASSERT_EQ(sizes.count(), 2);
    EXPECT_EQ(sizes[0], "5000");
    EXPECT_EQ(sizes[1], "64");
}

TEST_F(TliteDBValues, ReadersGiveTheirDefaults) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (id, name, v) VALUES (1, 'a', 1.25), (2, 'b', -3)"));
    EXPECT_EQ(db->getI("t", "id", "name = 'b'"), 2);
    EXPECT_EQ(db->getI("t", "id", "name = 'z'"), -1);
    EXPECT_EQ(db->getD("t", "v", "id = 1"), 1.25);
    EXPECT_EQ(db->getD("t", "v", "id = 9"), -1.0);
    EXPECT_EQ(db->getS("t", "name", "id = 9"), "");
    EXPECT_EQ(db->getS("t", "pic", "id = 1"), "");
    ASSERT_TRUE(db->ExecSQL("UPDATE t SET geom = X'0102' WHERE id = 1"));
    EXPECT_EQ(db->getS("t", "geom", "id = 1"), "data") << "a geometry column is a blob column";
    EXPECT_EQ(db->getMaxI("t", "id"), 2);
    EXPECT_EQ(db->getMinI("t", "id", "id > 1"), 2);
    EXPECT_EQ(db->getMaxD("t", "v"), 1.25);
    EXPECT_EQ(db->getMinD("t", "v", ""), -3.0);
    // An aggregate over no rows still yields one row holding NULL, which reads as 0. The -1 below
    // has another cause: the table doesn't exist, so the query can't run.
    EXPECT_EQ(db->getMaxI("t", "id", "id > 5"), 0) << "the aggregate of no rows";
    EXPECT_EQ(db->getMaxI("missing", "id"), -1);
    EXPECT_EQ(db->getMaxD("missing", "v"), -1.0);
    EXPECT_EQ(db->getTotal("t", "v", ""), -1.75);
    EXPECT_EQ(db->getFunction("avg", "t", "id", ""), 1.5);
    EXPECT_EQ(db->getFunction("max", "t", "name", ""), 0) << "a text that is no number";
    EXPECT_EQ(db->getFunction("count(*), max", "t", "id", ""), 0);
    EXPECT_TRUE(reported("Not a function name"));
    EXPECT_EQ(db->state(), 0);
    EXPECT_TRUE(db->isColumnNull("t", "pic", "id = 1"));
    EXPECT_FALSE(db->isColumnNull("t", "v", "id = 1"));
    // A missing row counts as null, and so does the empty text below: the answer tells whether
    // there is a value to use, not whether SQLite stores a NULL.
    EXPECT_TRUE(db->isColumnNull("t", "v", "id = 9"));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (id, name) VALUES (3, '')"));
    EXPECT_TRUE(db->isColumnNull("t", "name", "id = 3")) << "an empty text holds nothing";
}

// setColumnValue has two forms. With a where clause it updates the matching rows, an empty clause
// meaning the whole table; with a key column and key value it updates the row under that key or
// inserts one.
TEST_F(TliteDBValues, WritingValues) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (id) VALUES (1), (2)"));
    EXPECT_TRUE(db->setColumnValue("t", "name", "id = 1", "O'Neill"));
    EXPECT_EQ(db->getColumnValue("t", "name", "id = 1"), "O'Neill");
    EXPECT_TRUE(db->setColumnValue("t", "v", "", "0.1"));
    EXPECT_EQ(cli("SELECT typeof(v), v = 0.1 FROM t;"), "real|1\nreal|1\n")
        << "every row, as a real";
    EXPECT_TRUE(db->setColumnValue("t", "name", "'; DROP TABLE t; --", "id", "7"));
    EXPECT_EQ(cli("SELECT quote(id), name FROM t WHERE name LIKE '%DROP%';"),
              "7|'; DROP TABLE t; --\n")
        << "inserted under the key";
    EXPECT_TRUE(db->setColumnValue("t", "name", "second", "id", "7"));
    EXPECT_EQ(db->GetRowCount("t", "id = '7'"), 1);
    EXPECT_EQ(db->getColumnValue("t", "name", "id = '7'"), "second");
    // Inside a caller's transaction a write joins it and commits with it.
    ASSERT_TRUE(db->beginUpdate());
    EXPECT_TRUE(db->setColumnValue("t", "name", "id = 2", "held"));
    EXPECT_TRUE(db->inTransaction());
    // cli stands outside the transaction, so it counts 0 until endUpdate commits, then 1.
    EXPECT_EQ(cli("SELECT count(*) FROM t WHERE name = 'held';"), "0\n");
    ASSERT_TRUE(db->endUpdate());
    EXPECT_EQ(cli("SELECT count(*) FROM t WHERE name = 'held';"), "1\n");
    EXPECT_TRUE(db->setColumns("t", "v = v * 2", "id = 1"));
    EXPECT_TRUE(db->setColumnValues("t", "v = 1", "id = 2"));
    EXPECT_EQ(db->getD("t", "v", "id = 1"), 0.2);
    EXPECT_TRUE(db->addNewValue("t", "name", "solo"));
    EXPECT_EQ(db->GetRowCount("t", "name = 'solo' AND id IS NULL"), 1);
    EXPECT_TRUE(db->setColumnNull("t", "name", "id = 1"));
    EXPECT_TRUE(db->isColumnNull("t", "name", "id = 1"));
    // setColumnValue takes an empty clause as the whole table; setColumnNull refuses it, so a
    // forgotten clause can't blank a column.
    EXPECT_FALSE(db->setColumnNull("t", "name", "")) << "the where clause is required";
}

// The buffer tells two failures of getColumnBlob apart: a column that isn't a blob leaves it
// untouched, a NULL empties it.
TEST_F(TliteDBValues, BlobsAndPolygons) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (id) VALUES (1), (2)"));
    const std::vector<uint8_t> bytes{1, 0, 2, 0};
    EXPECT_TRUE(db->setColumnBlob("t", "pic", "id = 1", &bytes));
    std::vector<uint8_t> back;
    EXPECT_TRUE(db->getColumnBlob("t", "pic", "id = 1", back));
    EXPECT_EQ(back, bytes);
    back = {9};
    EXPECT_FALSE(db->getColumnBlob("t", "name", "id = 1", back)) << "not a blob column";
    EXPECT_EQ(back, std::vector<uint8_t>{9});
    EXPECT_FALSE(db->getColumnBlob("t", "pic", "id = 2", back));
    EXPECT_TRUE(back.empty());
    EXPECT_TRUE(db->setColumnBlob("t", "pic", "id = 1", nullptr));
    EXPECT_EQ(cli("SELECT typeof(pic) FROM t WHERE id = 1;"), "null\n");

    // Stored, the 5 + 2 points take 7 * 16 = 112 of the 128 bytes, with 16 bytes ahead of them.
    // The hex below reads, as little-endian numbers, 16, 2 and 5; the 2 is the ring count and the
    // 5 the points of the first ring.
    const TpolyXyValues square{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {3, 3}}};
    std::vector<uint8_t> xy;
    TsqlBase::XYtoMem(square, xy);
    EXPECT_TRUE(db->setColumnBlob("t", "shape", "id = 2", &xy));
    EXPECT_EQ(cli("SELECT length(shape), hex(substr(shape, 1, 12)) FROM t WHERE id = 2;"),
              "128|100000000200000005000000\n");
    TpolyXyValues rings;
    EXPECT_TRUE(db->getColumnXY("t", "shape", "id = 2", rings));
    EXPECT_EQ(rings, square);
    // A foreign blob whose point count runs past its end is refused.
    ASSERT_TRUE(
        db->ExecSQL("UPDATE t SET shape = X'10000000010000000900000000000000' WHERE id = 1"));
    // rings still holds the square from the read before, so finding it empty shows that a refused
    // read clears the result.
    EXPECT_FALSE(db->getColumnXY("t", "shape", "id = 1", rings));
    EXPECT_TRUE(rings.empty());
}

// A blob written into the zeros a row holds for it and read back into a buffer that keeps its
// memory; a write of another size, a missing row and a value that is no blob are refused, and a
// refused write inside a savepoint leaves the table as it was.
TEST_F(TliteDBValues, BlobsWrittenAndReadInPlace) {
    std::vector<uint8_t> bytes(200000);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(k * 7 + k / 251);
    // Writing in place can't change a blob's length, so the insert first reserves the full size
    // with zeroblob.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (id, pic) VALUES (1, zeroblob(?))",
                            TsqlParams{static_cast<int64_t>(bytes.size())}));
    const int64_t row = db->lastInsertRowid();
    EXPECT_TRUE(db->writeBlob("t", "pic", row, bytes.data(), bytes.size()));
    // Longer than the blob on purpose: the read must cut it to 200000 bytes, as the comparison
    // includes the size, without moving it to new memory.
    std::vector<uint8_t> back(300000, 1);
    const uint8_t* memory = back.data();
    EXPECT_TRUE(db->readBlob("t", "pic", row, back));
    EXPECT_TRUE(back == bytes);
    EXPECT_EQ(back.data(), memory) << "a buffer large enough is read into as it is";
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X%02X", bytes[199998], bytes[199999]);
    EXPECT_EQ(cli("SELECT length(pic), hex(substr(pic, 199999, 2)) FROM t;"),
              "200000|" + std::string(tail) + "\n");

    db->suppressErrorMessages = true;
    EXPECT_FALSE(db->writeBlob("t", "pic", row, bytes.data(), bytes.size() - 1));
    EXPECT_FALSE(db->readBlob("t", "pic", row + 1, back));
    EXPECT_FALSE(db->readBlob("t", "name", row, back)) << "a NULL is no blob";
    // The insert succeeds, but 11 bytes don't fit the 10 reserved, so the body returns false and
    // the savepoint takes the insert back too.
    EXPECT_FALSE(db->inSavepoint("write", [&] {
        return db->ExecSQL("INSERT INTO t (id, pic) VALUES (2, zeroblob(10))") &&
               db->writeBlob("t", "pic", db->lastInsertRowid(), bytes.data(), 11);
    }));
    EXPECT_EQ(cli("SELECT count(*) FROM t;"), "1\n");
}

TEST_F(TliteDBValues, DistinctValuesAndFreeNames) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t (id, name) VALUES (1, 'b'), (2, 'A'), (3, 'a'), "
                            "(4, 'B'), (5, 'Road'), (6, 'Road (1)'), (7, 'It''s')"));
    plat::TStringList values;
    db->UniqueValuesList("t", "name", "id < 5", values);
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values[0], "A");
    EXPECT_EQ(values[1], "b");
    EXPECT_EQ(db->uniqueName("t", "name", "Road"), "Road (2)");
    EXPECT_EQ(db->uniqueName("t", "name", "Lane"), "Lane");
    EXPECT_EQ(db->uniqueName("t", "name", "It's"), "It's (1)");
    // The clause limits which rows count as taken. id > 5 leaves out row 5, which holds Road, so
    // the name is free; id >= 5 brings it back, and with Road (1) also taken the next number is 2.
    EXPECT_EQ(db->uniqueName("t", "name", "id > 5", "Road"), "Road");
    EXPECT_EQ(db->uniqueName("t", "name", "id >= 5", "Road"), "Road (2)");
}

// Calls without a group use the group general. Writing the same group and key again replaces the
// value in its row, so three writes leave two rows.
TEST_F(TliteDBValues, KeyValueTables) {
    db->createSettingsTable();
    EXPECT_TRUE(db->writeString("settings", "view", "it's", "1:2"));
    EXPECT_TRUE(db->writeString("settings", "view", "it's", "3:4"));
    EXPECT_TRUE(db->writeString("settings", "colour", "red"));
    EXPECT_EQ(db->readString("settings", "view", "it's", "none"), "3:4");
    EXPECT_EQ(db->readString("settings", "colour", "none"), "red");
    EXPECT_EQ(db->readString("settings", "view", "missing", "none"), "none");
    EXPECT_EQ(cli("SELECT \"group\", key, value, quote(blob) FROM settings ORDER BY rowid;"),
              "view|it's|3:4|NULL\ngeneral|colour|red|NULL\n");

    EXPECT_TRUE(db->writeSetting("a'b", "x"));
    EXPECT_TRUE(db->writeSetting("a'b", "y"));
    EXPECT_EQ(db->readSetting("a'b", "none"), "y");
    EXPECT_EQ(db->readSetting("c", "none"), "none");
    EXPECT_EQ(db->GetRowCount("settings", "key = 'a''b'"), 1);

    auto bare = std::make_unique<TliteDB>();
    bare->setfile(home->path() + "bare.db");
    EXPECT_FALSE(bare->writeSetting("k", "v")) << "no settings table";
    EXPECT_EQ(bare->readSetting("k", "none"), "none");
}

} // namespace
} // namespace qv::test::TliteDB_values_test
