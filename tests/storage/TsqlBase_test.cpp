/*
 * Checks the parts of TsqlBase that need no database, such as column type words, error texts,
 * quoting and the packing of polygon rings into blobs, and then those that work on files. The
 * first group calls static functions against tables of expected values. The second uses the single
 * object from r_sqlite::binding, which keeps a list of the living TliteDB objects, so creating,
 * resetting or copying over a database in a case changes what that list reports.
 */
#include "LiteDBTestSupport.h"
#include "storage/TsqlBase.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

namespace qv::test::TsqlBase_test {
namespace {

// Expected results for one type code. The way from code to word and back is not reversible: 2, 4
// and 7 all become INTEGER, which reads back as 3, and 62 becomes IMAGEBLOB, which reads back as
// 17.
struct TypeRow {
    const char* name;
    int32_t code;
    const char* word;
    int32_t generic;
    int32_t readBack; // TypeCode of the word
};

// Every code of the type table, and a few without a word.
const TypeRow kTypes[] = {
    {.name = "string", .code = 1, .word = "TEXT", .generic = 1, .readBack = 1},
    {.name = "smallint", .code = 2, .word = "INTEGER", .generic = 3, .readBack = 3},
    {.name = "integer", .code = 3, .word = "INTEGER", .generic = 3, .readBack = 3},
    {.name = "word", .code = 4, .word = "INTEGER", .generic = 3, .readBack = 3},
    {.name = "boolean", .code = 5, .word = "BOOLTEXT", .generic = 1, .readBack = 5},
    {.name = "double", .code = 6, .word = "DOUBLE", .generic = 6, .readBack = 6},
    {.name = "cardinal", .code = 7, .word = "INTEGER", .generic = 3, .readBack = 3},
    {.name = "date", .code = 9, .word = "DATETEXT", .generic = 1, .readBack = 9},
    {.name = "time", .code = 10, .word = "TIMETEXT", .generic = 1, .readBack = 10},
    {.name = "datetime", .code = 11, .word = "DATETIMETEXT", .generic = 1, .readBack = 11},
    {.name = "autoinc",
     .code = 14,
     .word = "INTEGER PRIMARY KEY AUTOINCREMENT",
     .generic = 1,
     .readBack = 25},
    {.name = "blob", .code = 15, .word = "BLOB", .generic = 15, .readBack = 15},
    {.name = "memo", .code = 16, .word = "MEMOTEXT", .generic = 1, .readBack = 16},
    {.name = "image", .code = 17, .word = "IMAGEBLOB", .generic = 15, .readBack = 17},
    {.name = "tinyint", .code = 20, .word = "TINYINT", .generic = 1, .readBack = 1},
    {.name = "key", .code = 25, .word = "INTEGER PRIMARY KEY", .generic = 1, .readBack = 25},
    {.name = "linear", .code = 26, .word = "LINEARDOUBLE", .generic = 6, .readBack = 26},
    {.name = "area", .code = 27, .word = "AREADOUBLE", .generic = 6, .readBack = 27},
    {.name = "paper", .code = 28, .word = "PAPERDOUBLE", .generic = 6, .readBack = 28},
    {.name = "notes", .code = 29, .word = "NOTEBLOB", .generic = 15, .readBack = 29},
    {.name = "colour", .code = 51, .word = "COLOURTEXT", .generic = 1, .readBack = 51},
    {.name = "percent", .code = 52, .word = "PERCENTINT", .generic = 3, .readBack = 52},
    {.name = "fileblob", .code = 54, .word = "FILEBLOB", .generic = 15, .readBack = 54},
    {.name = "xy", .code = 61, .word = "XYBLOB", .generic = 15, .readBack = 61},
    {.name = "jpeg", .code = 62, .word = "IMAGEBLOB", .generic = 1, .readBack = 17},
    {.name = "polyxy", .code = 67, .word = "POLYXYBLOB", .generic = 15, .readBack = 67},
    {.name = "gmt", .code = 68, .word = "GMTTEXT", .generic = 1, .readBack = 68},
    {.name = "filepath", .code = 69, .word = "FILETEXT", .generic = 1, .readBack = 69},
    {.name = "unknown8", .code = 8, .word = "TEXT", .generic = 1, .readBack = 1},
    {.name = "unknown12", .code = 12, .word = "TEXT", .generic = 1, .readBack = 1},
    {.name = "unknown100", .code = 100, .word = "TEXT", .generic = 1, .readBack = 1},
};

TEST(TsqlBase, TypeWordsGenericTypesAndReadBack) {
    for (const TypeRow& r : kTypes) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TsqlBase::TypeName(r.code), r.word);
        EXPECT_EQ(TsqlBase::genericType(r.code), r.generic);
        // Reads back from the expected word, so a fault in TypeName does not hide one in TypeCode.
        EXPECT_EQ(TsqlBase::TypeCode(r.word), r.readBack);
    }
}

TEST(TsqlBase, TypeCodeComparesWholeWordsWithoutCase) {
    struct Row {
        const char* name;
        const char* word;
        int32_t code;
    };
    // Words that are not in the list fall back to 1, the text type. That includes REAL and
    // INTEGERS, which only begins with a known word, while the geometry words count as blobs, code
    // 15.
    const Row rows[] = {
        {.name = "lower case", .word = "datetimetext", .code = 11},
        {.name = "mixed case", .word = "PolyXyBlob", .code = 67},
        {.name = "geometry", .word = "MULTIPOLYGON", .code = 15},
        {.name = "geopackage point", .word = "point", .code = 15},
        {.name = "geopackage multipoint", .word = "MULTIPOINT", .code = 15},
        {.name = "geopackage geometry", .word = "GEOMETRY", .code = 15},
        {.name = "part of a word", .word = "INTEGERS", .code = 1},
        {.name = "sqlite real", .word = "REAL", .code = 1},
        {.name = "empty", .word = "", .code = 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TsqlBase::TypeCode(r.word), r.code);
    }
}

TEST(TsqlBase, ErrorTexts) {
    EXPECT_EQ(TsqlBase::errorMessage(0), "Successful result");
    EXPECT_EQ(TsqlBase::errorMessage(5), "The database file is locked");
    EXPECT_EQ(TsqlBase::errorMessage(19), "Abort due to contraint violation");
    EXPECT_EQ(TsqlBase::errorMessage(26), "File opened that is not a database file");
    // 100 and 101 lie far outside the run of codes up to 26 and still have texts of their own;
    // other numbers, such as 27 and -1, are quoted in the fallback text.
    EXPECT_EQ(TsqlBase::errorMessage(100), "sqlite3_step() has another row ready");
    EXPECT_EQ(TsqlBase::errorMessage(101), "sqlite3_step() has finished executing");
    EXPECT_EQ(TsqlBase::errorMessage(27), "Unknown SQLite Error Code \"27\"");
    EXPECT_EQ(TsqlBase::errorMessage(-1), "Unknown SQLite Error Code \"-1\"");
}

TEST(TsqlBase, QuotingHelpers) {
    EXPECT_EQ(TsqlBase::q("O'Neill"), "'O''Neill'");
    EXPECT_EQ(TsqlBase::q(""), "''");
    EXPECT_EQ(TsqlBase::k("it's"), "it''s");
    // k doubles each quote, turning a''b'c into a''''b''c, and dequote halves each pair again. The
    // quotes already doubled in the input must survive the round trip.
    EXPECT_EQ(TsqlBase::dequote(TsqlBase::k("a''b'c")), "a''b'c");
    // Names are wrapped in backticks, so a backtick inside is what gets doubled.
    EXPECT_EQ(TsqlBase::quoteName("a`b"), "`a``b`");
}

TEST(TsqlBase, XYBlobLayout) {
    const TpolyXyValues ring{{{1.5, 2.0}, {3.0, -4.25}, {1.5, 2.0}}};
    std::vector<uint8_t> mem;
    TsqlBase::XYtoMem(ring, mem);
    // Two integers of 4 bytes for the record size and the ring count, 4 more for the ring's point
    // count, and three points of 16 bytes: 12 + 48 = 60.
    ASSERT_EQ(mem.size(), 60u);
    int32_t head[3];
    std::memcpy(head, mem.data(), sizeof head);
    EXPECT_EQ(head[0], 16);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 3);
    double second[2];
    // Skips the 12 bytes of integers and the first point of 16, so the second point starts at byte
    // 28. It is copied out because the bytes need not be aligned for a double.
    std::memcpy(second, mem.data() + 12 + 16, sizeof second);
    EXPECT_EQ(second[0], 3.0);
    EXPECT_EQ(second[1], -4.25);

    TpolyXyValues back;
    ASSERT_TRUE(TsqlBase::MemToXY(&mem, back));
    EXPECT_EQ(back, ring);

    // Without rings only the record size and the ring count are written, hence 8 bytes.
    TsqlBase::XYtoMem({}, mem);
    EXPECT_EQ(mem.size(), 8u);
    back = ring;
    EXPECT_FALSE(TsqlBase::MemToXY(&mem, back));
    EXPECT_EQ(back, ring) << "an 8-byte blob leaves the rings alone";
    // The cast picks the overload for byte vectors; a bare nullptr would fit the one for blob
    // handles as well.
    EXPECT_FALSE(TsqlBase::MemToXY(static_cast<const std::vector<uint8_t>*>(nullptr), back));
}

// Blobs from other programs are checked before anything is read from them.
TEST(TsqlBase, ForeignXYBlobsAreRefused) {
    const TpolyXyValues two{{{0, 0}, {1, 1}}, {{5, 5}}};
    std::vector<uint8_t> good;
    TsqlBase::XYtoMem(two, good);
    // Copies the valid blob and overwrites four bytes: at 0 the record size, at 4 the ring count,
    // at 8 the point count of the first ring.
    auto patched = [&](std::size_t at, int32_t value) {
        std::vector<uint8_t> m = good;
        std::memcpy(m.data() + at, &value, sizeof value);
        return m;
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> blob;
    };
    // The valid blob has 8 + 2 * 4 + 3 * 16 = 64 bytes. Setting the first count from 2 to 3 claims
    // four points in all, 16 bytes more than there are.
    const Row rows[] = {
        {.name = "record size 24", .blob = patched(0, 24)},
        {.name = "negative ring count", .blob = patched(4, -1)},
        {.name = "ring count past the end", .blob = patched(4, 100000)},
        {.name = "point count past the end", .blob = patched(8, 3)},
        {.name = "negative point count", .blob = patched(8, -2)},
        {.name = "second ring cut short", .blob = {good.begin(), good.end() - 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts filled, to show that a refused blob empties the rings, unlike the 8-byte blob,
        // which leaves them as they were.
        TpolyXyValues xy = two;
        EXPECT_FALSE(TsqlBase::MemToXY(&r.blob, xy));
        EXPECT_TRUE(xy.empty());
    }
    TpolyXyValues xy;
    EXPECT_TRUE(TsqlBase::MemToXY(&good, xy));
    EXPECT_EQ(xy, two);
}

class TsqlBaseFiles : public LiteDBFixture {};

TEST_F(TsqlBaseFiles, SignatureTest) {
    {
        auto db = open();
        // SQLite writes the file header with the first change, so a table is needed before there
        // is a signature to find. The block ends before the file is tested.
        ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a)"));
    }
    EXPECT_TRUE(r_sqlite::isSqlite(path));
    // Shorter than the 16-byte signature, although what is there matches its beginning.
    const std::string five = home->writeFile("five.db", "SQLit");
    EXPECT_FALSE(r_sqlite::isSqlite(five));
    // With 21 bytes this one is long enough, so it is refused for its content.
    const std::string text = home->writeFile("text.db", "Not a database at all");
    EXPECT_FALSE(r_sqlite::isSqlite(text));
    EXPECT_FALSE(r_sqlite::isSqlite(home->path() + "missing.db"));
}

TEST_F(TsqlBaseFiles, RegistryFollowsObjects) {
    auto a = open();
    // An object is listed as soon as it exists, even without a file, which makes two entries here.
    auto b = std::make_unique<TliteDB>();
    TsqlBase& q = r_sqlite::binding();
    ASSERT_EQ(q.a.size(), 2u);
    EXPECT_EQ(q.a[0], a.get());
    EXPECT_EQ(q.find(path), a.get());
    std::string upper = path;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(q.find(upper), a.get()) << "names compare without regard to case";
    a.reset();
    EXPECT_EQ(q.a.size(), 1u);
    // The remaining object has no file, so nothing holds this path any more.
    EXPECT_FALSE(q.inUse(path));
}

TEST_F(TsqlBaseFiles, CopyFileReopensHoldersOnTheNewFile) {
    const std::string source = home->path() + "source.db";
    {
        // Closed at the end of the block, so the source is complete on disk before it is copied.
        TliteDB s;
        s.setfile(source);
        ASSERT_TRUE(s.ExecSQL("CREATE TABLE fresh (a)"));
    }
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a->ExecSQL("CREATE TABLE stale (a)"));
    // Both objects have the target open during the copy. They must come back valid and see the new
    // tables without being opened again by the caller.
    ASSERT_TRUE(r_sqlite::binding().copyfile(source, path));
    for (TliteDB* db : {a.get(), b.get()}) {
        EXPECT_TRUE(db->valid());
        EXPECT_TRUE(db->tableExists("fresh"));
        EXPECT_FALSE(db->tableExists("stale"));
    }
}

TEST_F(TsqlBaseFiles, XYBlobsReadThroughABlobHandle) {
    auto db = open();
    ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x XYBLOB)"));
    // The empty ring in the middle has a count of 0 and no points, and must keep its place between
    // the others.
    const TpolyXyValues rings{{{1, 2}, {3, 4}, {5, 6}}, {}, {{7, 8}}};
    std::vector<uint8_t> good;
    TsqlBase::XYtoMem(rings, good);
    std::vector<uint8_t> bad = good;
    // Byte 11 is the highest byte of the little-endian count at bytes 8 to 11, so 3 becomes
    // 0x7F000003, over two thousand million points.
    bad[11] = 0x7F; // the first ring's point count runs past the end
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", &good));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", &bad));
    TsqlBase& q = r_sqlite::binding();
    sqlite3_blob* blob = nullptr;
    // Opens the blob of row 1 in column x of table t; the 0 asks for reading only.
    ASSERT_EQ(q.SQLite3_blob_open(db->db(), "main", "t", "x", 1, 0, blob), 0);
    EXPECT_EQ(q.SQLite3_blob_bytes(blob), static_cast<int32_t>(good.size()));
    TpolyXyValues back;
    EXPECT_TRUE(q.MemToXY(blob, back));
    EXPECT_EQ(back, rings);
    // Moves the same handle on to row 2, the damaged blob, and the rings from row 1 must not
    // remain in back.
    ASSERT_EQ(q.SQLite3_blob_reopen(blob, 2), 0);
    EXPECT_FALSE(q.MemToXY(blob, back));
    EXPECT_TRUE(back.empty());
    // SQLite does not fully close a connection while a blob handle is open on it, so the handle
    // goes before db does.
    q.SQLite3_blob_close(blob);
}

TEST_F(TsqlBaseFiles, FailedCopyKeepsTheOriginal) {
    auto a = open();
    ASSERT_TRUE(a->ExecSQL("CREATE TABLE kept (a)"));
    // The source does not exist, so the copy must fail with the target unchanged and its holder
    // still usable.
    EXPECT_FALSE(r_sqlite::binding().copyfile(home->path() + "nothing.db", path));
    EXPECT_TRUE(a->valid());
    EXPECT_TRUE(a->tableExists("kept"));
    // The sqlite3 program checks the file on its own, apart from the object that has it open.
    EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
}

} // namespace
} // namespace qv::test::TsqlBase_test
