#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "storage/r_sqlite.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The program's binding of the SQLite 3 library (one instance, r_sqlite::q): one thin wrapper
// per library function the program uses, the registry of open database objects, the column
// type words, the XY blob format, the English texts of result codes and the SQL text helpers.
//
// Column type words: each column data type code is declared in SQLite with its own word
// (TypeName); every code reduces to one of four generic types, 1 text, 3 integer, 6 real and
// 15 blob, on which every reader and writer of values switches.
//
// XY blob (polygon rings in one blob, little-endian): int32 record size 16, int32 ring count R,
// then per ring an int32 point count N and N points of two doubles (x, y).
class TsqlBase : public plat::TObject {
public:
    QV_CLASS_NAMES(TsqlBase, "r_sqlite")

    // The library is linked, so there is nothing to load or bind.
    TsqlBase() = default;
    // Empties the registry; closes no database.
    ~TsqlBase() override;
    TsqlBase(const TsqlBase&) = delete;
    TsqlBase& operator=(const TsqlBase&) = delete;

    // The registry: every database object that exists, in creation order; not owned.
    std::vector<TliteDB*> a;

    // ---- Wrappers: each passes its arguments to the library function and returns its result.
    // The closing wrapper uses sqlite3_close_v2, which never leaves a connection half open;
    // the 8-bit and UTF-16 prepare wrappers use the _v2 forms, whose step results carry the
    // real error code.
    using TexecCallback = int (*)(void*, int, char**, char**);
    using TbusyCallback = int (*)(void*, int);
    // Destructor arguments of the bind wrappers: -1 makes the library copy the bytes at once,
    // 0 makes it use them in place until the statement is finished.
    static constexpr intptr_t transientData = -1;
    static constexpr intptr_t staticData = 0;

    int32_t SQLite3_Open(const char* dbname, sqlite3*& db);
    int32_t SQLite3_Open16(const char16_t* dbname, sqlite3*& db);
    int32_t SQLite3_Close(sqlite3* db);
    int32_t SQLite3_Exec(sqlite3* db, const char* SQLStatement, TexecCallback CallbackPtr,
                         void* Sender, char** ErrMsg);
    void SQlite3_Free(void* p);
    void SQlite3_Free16(void* p);
    [[nodiscard]] std::string SQLite3_Version();
    [[nodiscard]] const char* SQLite3_ErrMsg(sqlite3* db);
    [[nodiscard]] int32_t SQLite3_ErrCode(sqlite3* db);
    [[nodiscard]] int64_t SQLite3_LastInsertRowID(sqlite3* db);
    void SQLite3_Interrupt(sqlite3* db);
    int32_t SQLite3_BusyHandler(sqlite3* db, TbusyCallback CallbackPtr, void* Sender);
    int32_t SQLite3_BusyTimeout(sqlite3* db, int32_t TimeOut);
    [[nodiscard]] int32_t SQLite3_Changes(sqlite3* db);
    [[nodiscard]] int32_t SQLite3_TotalChanges(sqlite3* db);
    int32_t SQLite3_Prepare(sqlite3* db, const char* SQLStatement, int32_t nBytes,
                            sqlite3_stmt*& hStmt, const char** pzTail);
    int32_t SQLite3_Prepare16(sqlite3* db, const char16_t* SQLStatement, int32_t nBytes,
                              sqlite3_stmt*& hStmt, const void** pzTail);
    [[nodiscard]] int32_t SQLite3_ColumnCount(sqlite3_stmt* hStmt);
    [[nodiscard]] const char* Sqlite3_ColumnName(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] const char16_t* Sqlite3_ColumnName16(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] const char* Sqlite3_ColumnDeclType(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] const char16_t* Sqlite3_ColumnDeclType16(sqlite3_stmt* hStmt, int32_t ColNum);
    int32_t Sqlite3_Step(sqlite3_stmt* hStmt);
    [[nodiscard]] int32_t SQLite3_DataCount(sqlite3_stmt* hStmt);
    [[nodiscard]] const void* Sqlite3_ColumnBlob(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] int32_t Sqlite3_ColumnBytes(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] int32_t Sqlite3_ColumnBytes16(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] double Sqlite3_ColumnDouble(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] int32_t Sqlite3_ColumnInt(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] const unsigned char* Sqlite3_ColumnText(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] const char16_t* Sqlite3_ColumnText16(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] int32_t Sqlite3_ColumnType(sqlite3_stmt* hStmt, int32_t ColNum);
    [[nodiscard]] int64_t Sqlite3_ColumnInt64(sqlite3_stmt* hStmt, int32_t ColNum);
    int32_t SQLite3_Finalize(sqlite3_stmt* hStmt);
    int32_t SQLite3_Reset(sqlite3_stmt* hStmt);
    int32_t SQLite3_Clear_Bindings(sqlite3_stmt* hStmt);
    int32_t SQLite3_BindBlob(sqlite3_stmt* hStmt, int32_t ParamNum, const void* ptrData,
                             int32_t numBytes, intptr_t ptrDestructor = transientData);
    int32_t SQLite3_BindText16(sqlite3_stmt* hStmt, int32_t ParamNum, const char16_t* text,
                               int32_t numBytes, intptr_t ptrDestructor = transientData);
    int32_t SQLite3_BindNull(sqlite3_stmt* hstmt, int32_t ColNum);
    int32_t SQLite3_Bind_double(sqlite3_stmt* hStmt, int32_t ParamNum, double value);
    int32_t SQLite3_Bind_int(sqlite3_stmt* hStmt, int32_t ParamNum, int32_t value);
    int32_t SQLite3_release_memory(int32_t bytes);
    int32_t SQLite3_blob_open(sqlite3* db, const char* dbname, const char* table,
                              const char* column, int64_t rowID, int32_t flags,
                              sqlite3_blob*& blobPtr);
    int32_t SQLite3_blob_reopen(sqlite3_blob* blobPtr, int64_t newrowid);
    int32_t SQLite3_blob_close(sqlite3_blob* blobPtr);
    [[nodiscard]] int32_t SQLite3_blob_bytes(sqlite3_blob* blobPtr);
    int32_t SQLite3_blob_read(sqlite3_blob* blobPtr, void* buf, int32_t size, int32_t Offset);

    // ---- Column type words.
    // 1 text, 3 integer, 6 real or 15 blob.
    [[nodiscard]] static int32_t genericType(int32_t ftType);
    // The declared type word of a column data type code ("TEXT" for codes without a word).
    [[nodiscard]] static std::string TypeName(int32_t ftType);
    // The code of a declared type word, compared whole after upper-casing A-Z; 1 for any other
    // word. Both primary-key words read as 25; "TINYINT" reads as 1.
    [[nodiscard]] static int32_t TypeCode(std::string_view name);
    // The English text of a library result code.
    [[nodiscard]] static std::string errorMessage(int32_t code);

    // ---- SQL text.
    // A string literal: single quotes around, inner single quotes doubled ("''" for empty).
    [[nodiscard]] static std::string q(std::string_view s);
    // Inner single quotes doubled, without the surrounding quotes.
    [[nodiscard]] static std::string k(std::string_view s);
    // Every pair of single quotes reduced to one.
    [[nodiscard]] static std::string dequote(std::string_view s);
    // An identifier (table, column, index name): backquotes around, inner backquotes doubled, so
    // that any name, however odd, stays one identifier.
    [[nodiscard]] static std::string quoteName(std::string_view name);

    // ---- XY blobs.
    // Writes the blob of `xy` into `mem`, sized once.
    static void XYtoMem(const TpolyXyValues& xy, std::vector<uint8_t>& mem);
    // Reads an XY blob: false without a stream or with 8 bytes or fewer (`xy` left alone); a blob
    // whose record size is not 16 or whose counts run past its end is refused (false, `xy`
    // emptied); otherwise `xy` gets the rings and the result is true when there is at least one.
    static bool MemToXY(const std::vector<uint8_t>* mem, TpolyXyValues& xy);
    // The same on bytes in place.
    static bool MemToXY(const void* data, std::size_t size, TpolyXyValues& xy);
    // The same through an incremental blob handle, read piece by piece.
    bool MemToXY(sqlite3_blob* blobPtr, TpolyXyValues& xy);

    // The signature test of r_sqlite::isSqlite.
    [[nodiscard]] static bool isSQLite(const std::string& filename);

    // ---- Registry.
    void add(TliteDB* db);
    // Takes the first entry that is `db` out; nothing when absent.
    void remove(TliteDB* db);
    // The first registered object whose file name equals `filename`, A-Z compared without case.
    [[nodiscard]] TliteDB* find(const std::string& filename) const;
    [[nodiscard]] bool inUse(const std::string& filename) const;
    // Replaces the database file `target` by a copy of `source`: the objects open on `target`
    // are closed, the copy is written beside `target` and renamed over it, and the objects are
    // opened again. Nothing happens when both names are the same (A-Z without case). False when
    // the copy failed; `target` then keeps its old contents.
    bool copyfile(const std::string& source, const std::string& target);
};

} // namespace qv
