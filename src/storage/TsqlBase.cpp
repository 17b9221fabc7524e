/*
 * Provides what the SQLite storage code shares: translation between column type codes and declared
 * type words, error texts, quoting for SQL, a binary form for rings of points, and a registry of
 * databases. XYtoMem writes a blob as a record size, a ring count and then, for each ring, its
 * point count and points; the MemToXY overloads check that layout step by step before handing
 * anything out. The registry stores plain pointers that it does not own, entered with add and
 * taken out with remove. Its copyfile uses them to close the databases on a target file before
 * replacing it and to reopen them afterwards.
 */
#include "storage/TsqlBase.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "platform/base/Utf8.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite_p.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace qv {

static_assert(std::endian::native == std::endian::little,
              "XY blobs are little-endian and are copied as they lie in memory");
// Whole rings are copied with one memcpy, so padding or an extra member in xyrec would change the
// stored format.
static_assert(sizeof(xyrec) == 16, "an XY blob point is two doubles");

namespace {

// Used in both directions. In kTypeNames the codes are unique and words repeat; in kTypeCodes the
// words are unique and codes repeat. A round trip can therefore change a code: 2, 4 and 7 are all
// written as INTEGER and read back as 3, and 14 comes back as 25.
struct TtypeWord {
    int32_t code;
    const char* word;
};

// The declared type word of each column data type code.
constexpr std::array<TtypeWord, 28> kTypeNames{{
    {1, "TEXT"},
    {2, "INTEGER"},
    {3, "INTEGER"},
    {4, "INTEGER"},
    {5, "BOOLTEXT"},
    {6, "DOUBLE"},
    {7, "INTEGER"},
    {9, "DATETEXT"},
    {10, "TIMETEXT"},
    {11, "DATETIMETEXT"},
    {14, "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {15, "BLOB"},
    {16, "MEMOTEXT"},
    {17, "IMAGEBLOB"},
    {20, "TINYINT"},
    {25, "INTEGER PRIMARY KEY"},
    {26, "LINEARDOUBLE"},
    {27, "AREADOUBLE"},
    {28, "PAPERDOUBLE"},
    {29, "NOTEBLOB"},
    {51, "COLOURTEXT"},
    {52, "PERCENTINT"},
    {54, "FILEBLOB"},
    {61, "XYBLOB"},
    {62, "IMAGEBLOB"},
    {67, "POLYXYBLOB"},
    {68, "GMTTEXT"},
    {69, "FILETEXT"},
}};

// The code a declared type word reads back as. The geometry names of other programs' tables
// all read as plain blobs.
constexpr std::array<TtypeWord, 28> kTypeCodes{{
    {1, "TEXT"},
    {16, "MEMOTEXT"},
    {25, "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {25, "INTEGER PRIMARY KEY"},
    {3, "INTEGER"},
    {6, "DOUBLE"},
    {26, "LINEARDOUBLE"},
    {27, "AREADOUBLE"},
    {28, "PAPERDOUBLE"},
    {9, "DATETEXT"},
    {11, "DATETIMETEXT"},
    {10, "TIMETEXT"},
    {68, "GMTTEXT"},
    {5, "BOOLTEXT"},
    {51, "COLOURTEXT"},
    {52, "PERCENTINT"},
    {67, "POLYXYBLOB"},
    {61, "XYBLOB"},
    {15, "BLOB"},
    {15, "POLYGON"},
    {15, "LINESTRING"},
    {15, "POINT"},
    {15, "MULTIPOLYGON"},
    {15, "MULTILINE"},
    {17, "IMAGEBLOB"},
    {54, "FILEBLOB"},
    {69, "FILETEXT"},
    {29, "NOTEBLOB"},
}};

// Indexed directly by SQLite's primary result codes 0 to 26, so the order must stay as it is and
// no entry may be left out.
constexpr std::array<const char*, 27> kErrorTexts{{
    "Successful result",
    "SQL error or missing database",
    "An internal logic error in SQLite",
    "Access permission denied",
    "Callback routine requested an abort",
    "The database file is locked",
    "A table in the database is locked",
    "A malloc() failed",
    "Attempt to write a readonly database",
    "Operation terminated by sqlite3_interrupt()",
    "Some kind of disk I/O error occurred",
    "The database disk image is malformed",
    "(Internal Only) Table or record not found",
    "Insertion failed because database is full",
    "Unable to open the database file",
    "Database lock protocol error",
    "Database is empty",
    "The database schema changed",
    "Too much data for one row of a table",
    "Abort due to contraint violation",
    "Data type mismatch",
    "Library used incorrectly",
    "Uses OS features not supported on host",
    "Authorization denied",
    "Auxiliary database format error",
    "2nd parameter to sqlite3_bind out of range",
    "File opened that is not a database file",
}};

// Written as the first number of each XY blob and compared on reading. It is signed 32-bit to
// match the sizes and offsets of SQLite's blob calls.
constexpr int32_t kPointRecordSize = 16;

// Copies the bytes because a position inside a blob need not be aligned for an integer. The caller
// makes sure that four bytes are there.
int32_t readInt32(const uint8_t* p) {
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// Forgets the pointers only; the databases belong to others.
TsqlBase::~TsqlBase() {
    a.clear();
}

// ---- column type words ----

// The generic types are the program's, shared by every table format.
int32_t TsqlBase::genericType(int32_t ftType) {
    return Tos::genericType(ftType);
}

// A code without an entry is declared as TEXT: 6 gives "DOUBLE", 99 gives "TEXT".
std::string TsqlBase::TypeName(int32_t ftType) {
    for (const TtypeWord& t : kTypeNames)
        if (t.code == ftType)
            return t.word;
    return "TEXT";
}

// Compares the whole word, ignoring ASCII case, so "xyblob" gives 61. An unknown word keeps the
// starting value 1, which is also the code for TEXT, and only then is the wider test for geometry
// names tried.
int32_t TsqlBase::TypeCode(std::string_view name) {
    const std::string upper = plat::asciiUpper(name);
    int32_t result = 1;
    for (const TtypeWord& t : kTypeCodes)
        if (upper == t.word)
            result = t.code;
    // Every geometry type name of spatial tables holds a blob.
    if (result == 1 && sqltext::isGeometryName(upper))
        result = 15;
    return result;
}

std::string TsqlBase::errorMessage(int32_t code) {
    // The range test comes before the index because codes can lie outside the table: SQLITE_ROW
    // and SQLITE_DONE are 100 and 101, and extended codes are larger still. An extended code such
    // as 2067 ends in the last line, with its number in the text.
    if (code >= 0 && code < static_cast<int32_t>(kErrorTexts.size()))
        return kErrorTexts[static_cast<std::size_t>(code)];
    if (code == SQLITE_ROW)
        return "sqlite3_step() has another row ready";
    if (code == SQLITE_DONE)
        return "sqlite3_step() has finished executing";
    return "Unknown SQLite Error Code \"" + std::to_string(code) + "\"";
}

// ---- SQL text ----

std::string TsqlBase::q(std::string_view s) {
    // Gives a complete literal: O'Brien becomes 'O''Brien'.
    return "'" + k(s) + "'";
}

// Only doubles the quotes, for text placed inside a literal whose outer quotes the caller writes.
// The two extra bytes reserved leave room for a few doubled quotes without growing the string.
std::string TsqlBase::k(std::string_view s) {
    std::string r;
    r.reserve(s.size() + 2);
    for (char c : s) {
        if (c == '\'')
            r += '\'';
        r += c;
    }
    return r;
}

// Reverses k: each pair of quotes becomes one, and a single quote stays. Outer quotes are not
// removed. Three quotes in a row give two, one for the pair and one for the quote left over.
std::string TsqlBase::dequote(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        r += s[i];
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'')
            ++i;
    }
    return r;
}

// Doubles a backquote inside the name so that it cannot end the quoted name early: a`b becomes
// `a``b`.
std::string TsqlBase::quoteName(std::string_view name) {
    std::string r = "`";
    for (char c : name) {
        if (c == '`')
            r += '`';
        r += c;
    }
    return r + "`";
}

// ---- XY blobs ----

void TsqlBase::XYtoMem(const TpolyXyValues& xy, std::vector<uint8_t>& mem) {
    // The size is worked out first so that the buffer is allocated once and `p` stays valid while
    // writing. The 8 bytes are the record size and ring count. One ring of 3 points takes 8 + 4 +
    // 3 * 16 = 60 bytes.
    std::size_t size = 8;
    for (const Txyvalues& ring : xy)
        size += 4 + ring.size() * sizeof(xyrec);
    mem.resize(size);
    uint8_t* p = mem.data();
    auto put32 = [&p](int32_t v) {
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    };
    put32(kPointRecordSize);
    put32(static_cast<int32_t>(xy.size()));
    for (const Txyvalues& ring : xy) {
        put32(static_cast<int32_t>(ring.size()));
        // An empty ring is stored as its count 0 alone; its data pointer may be null and must not
        // reach memcpy.
        if (!ring.empty()) {
            std::memcpy(p, ring.data(), ring.size() * sizeof(xyrec));
            p += ring.size() * sizeof(xyrec);
        }
    }
}

// A null or too short buffer is refused here with `xy` left as it was, whereas the overload below
// clears it before its own checks.
bool TsqlBase::MemToXY(const std::vector<uint8_t>* mem, TpolyXyValues& xy) {
    if (mem == nullptr || mem->size() <= 8)
        return false;
    return MemToXY(mem->data(), mem->size(), xy);
}

// Builds the rings in a local value and moves them out only when all were read, so a damaged blob
// leaves `xy` empty and not half filled. Bytes after the last ring are ignored, and a blob with
// zero rings returns false.
bool TsqlBase::MemToXY(const void* data, std::size_t size, TpolyXyValues& xy) {
    xy.clear();
    if (data == nullptr || size <= 8)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int32_t recordSize = readInt32(bytes);
    const int32_t rings = readInt32(bytes + 4);
    // Each ring needs at least its 4-byte count, so a larger ring count cannot be true.
    if (recordSize != kPointRecordSize || rings < 0 ||
        static_cast<std::size_t>(rings) > (size - 8) / 4)
        return false;
    // The ring count was limited by the blob's size just before, so a false count cannot cause a
    // huge allocation.
    TpolyXyValues result(static_cast<std::size_t>(rings));
    std::size_t offset = 8;
    for (Txyvalues& ring : result) {
        // The offset never passes `size`, so this unsigned subtraction cannot wrap around.
        if (size - offset < 4)
            return false;
        const int32_t n = readInt32(bytes + offset);
        offset += 4;
        // Divides the remaining bytes instead of multiplying the count, which could overflow. With
        // 60 bytes and the offset at 12, 48 / 16 allows up to 3 points.
        if (n < 0 || static_cast<std::size_t>(n) > (size - offset) / sizeof(xyrec))
            return false;
        ring.resize(static_cast<std::size_t>(n));
        if (n > 0)
            std::memcpy(ring.data(), bytes + offset, ring.size() * sizeof(xyrec));
        offset += ring.size() * sizeof(xyrec);
    }
    xy = std::move(result);
    return rings > 0;
}

// Does the same through SQLite's incremental blob calls, reading each ring straight into its
// vector without a copy of the whole blob in between. A null handle or a blob of 8 bytes or less
// leaves `xy` unchanged; later failures leave it empty.
bool TsqlBase::MemToXY(sqlite3_blob* blobPtr, TpolyXyValues& xy) {
    if (blobPtr == nullptr)
        return false;
    const int32_t size = SQLite3_blob_bytes(blobPtr);
    if (size <= 8)
        return false;
    xy.clear();
    std::array<uint8_t, 8> header{};
    if (SQLite3_blob_read(blobPtr, header.data(), 8, 0) != SQLITE_OK)
        return false;
    const int32_t recordSize = readInt32(header.data());
    const int32_t rings = readInt32(header.data() + 4);
    if (recordSize != kPointRecordSize || rings < 0 || rings > (size - 8) / 4)
        return false;
    TpolyXyValues result(static_cast<std::size_t>(rings));
    int32_t offset = 8;
    for (Txyvalues& ring : result) {
        if (size - offset < 4)
            return false;
        // The first four bytes of the header buffer are reused for each ring's point count; the
        // header's own values were already taken out.
        if (SQLite3_blob_read(blobPtr, header.data(), 4, offset) != SQLITE_OK)
            return false;
        const int32_t n = readInt32(header.data());
        offset += 4;
        // This limit also keeps the byte count and the offset below within the blob's size, and so
        // within 32 bits.
        if (n < 0 || n > (size - offset) / kPointRecordSize)
            return false;
        ring.resize(static_cast<std::size_t>(n));
        if (n > 0 &&
            SQLite3_blob_read(blobPtr, ring.data(), n * kPointRecordSize, offset) != SQLITE_OK)
            return false;
        offset += n * kPointRecordSize;
    }
    xy = std::move(result);
    return rings > 0;
}

// Looks only at the first six bytes, the start of SQLite's file header. An empty or shorter file
// gives false, and a true result says nothing about the rest of the file. The handle is closed
// before the bytes are judged, so both results release it.
bool TsqlBase::isSQLite(const std::string& filename) {
    int32_t handle = -1;
    if (filename.empty() || !r_fileBase::fileOpen(handle, filename))
        return false;
    std::array<char, 6> head{};
    const int64_t got = r_fileBase::FileRead(handle, head.data(), 6);
    r_fileBase::FileClose(handle);
    return got == 6 && std::memcmp(head.data(), "SQLite", 6) == 0;
}

// ---- registry ----

void TsqlBase::add(TliteDB* db) {
    // Duplicates are not filtered, and remove takes out one entry per call, so each add needs its
    // own remove. That must happen before the database is destroyed, because find and copyfile
    // call into the stored pointers.
    a.push_back(db);
}

void TsqlBase::remove(TliteDB* db) {
    const auto it = std::find(a.begin(), a.end(), db);
    if (it != a.end())
        a.erase(it);
}

// Names are compared as text without regard to ASCII case, and the first one registered wins.
TliteDB* TsqlBase::find(const std::string& filename) const {
    for (TliteDB* db : a)
        if (db != nullptr && plat::sameTextAscii(db->database(), filename))
            return db;
    return nullptr;
}

bool TsqlBase::inUse(const std::string& filename) const {
    return find(filename) != nullptr;
}

bool TsqlBase::copyfile(const std::string& source, const std::string& target) {
    // Source and target are the same file, so nothing is closed or copied.
    if (plat::sameTextAscii(source, target))
        return true;
    std::vector<TliteDB*> holders;
    for (TliteDB* db : a)
        if (db != nullptr && plat::sameTextAscii(db->database(), target)) {
            // Remembered before closing, so that exactly these databases are reopened later.
            // Databases open on the source are not touched.
            holders.push_back(db);
            db->close();
        }
    // The copy is written beside the target and renamed over it only when complete, so a failed
    // copy leaves the old database in place.
    const bool copied = os != nullptr && os->copyfile(source, target);
    // A missing os counts as a failed copy and is logged as well.
    if (!copied)
        r_base::log("** copy database failed: " + source + " -> " + target);
    // Reopens the databases whether or not the copy worked; after a failure they continue on the
    // old file. The result tells only about the copy, not about the reopening.
    for (TliteDB* db : holders)
        db->setfile(target);
    return copied;
}

} // namespace qv
