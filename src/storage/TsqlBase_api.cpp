/*
 * Hands each call straight to the SQLite C library and returns what it answers, keeping no state
 * and checking no argument, so the library's own rules on handles, order and lifetime reach the
 * caller unchanged. Connections, statements and blob handles come back through reference
 * parameters and belong to the caller. A statement goes from prepare through binding and stepping
 * to column reads, then is reset for another run or finalized. Failures show only in the returned
 * codes; nothing is thrown or logged here.
 */
#include "storage/TsqlBase.h"

#include <sqlite3.h>

namespace qv {

namespace {

// The library compares this pointer with its two special values, -1 and 0; any other number would
// be called as a function once the bound bytes are no longer needed.
sqlite3_destructor_type destructorOf(intptr_t ptrDestructor) {
    return reinterpret_cast<sqlite3_destructor_type>(ptrDestructor);
}

} // namespace

// A failed open usually still sets `db`, so the handle has to be closed on that path too; its
// error text can be read first.
int32_t TsqlBase::SQLite3_Open(const char* dbname, sqlite3*& db) {
    return sqlite3_open(dbname, &db);
}

int32_t TsqlBase::SQLite3_Open16(const char16_t* dbname, sqlite3*& db) {
    return sqlite3_open16(dbname, &db);
}

// With statements or blob handles still open this answers success, and the connection is freed
// only when the last of them is gone.
int32_t TsqlBase::SQLite3_Close(sqlite3* db) {
    return sqlite3_close_v2(db);
}

// A text left in `ErrMsg` is allocated by the library and must be released with SQlite3_Free.
int32_t TsqlBase::SQLite3_Exec(sqlite3* db, const char* SQLStatement, TexecCallback CallbackPtr,
                               void* Sender, char** ErrMsg) {
    return sqlite3_exec(db, SQLStatement, CallbackPtr, Sender, ErrMsg);
}

void TsqlBase::SQlite3_Free(void* p) {
    sqlite3_free(p);
}

void TsqlBase::SQlite3_Free16(void* p) {
    sqlite3_free(p);
}

std::string TsqlBase::SQLite3_Version() {
    return sqlite3_libversion();
}

// The text belongs to the connection and later calls on it may overwrite it, so copy it before
// going on.
const char* TsqlBase::SQLite3_ErrMsg(sqlite3* db) {
    return sqlite3_errmsg(db);
}

int32_t TsqlBase::SQLite3_ErrCode(sqlite3* db) {
    return sqlite3_errcode(db);
}

int64_t TsqlBase::SQLite3_LastInsertRowID(sqlite3* db) {
    return sqlite3_last_insert_rowid(db);
}

void TsqlBase::SQLite3_Interrupt(sqlite3* db) {
    sqlite3_interrupt(db);
}

int32_t TsqlBase::SQLite3_BusyHandler(sqlite3* db, TbusyCallback CallbackPtr, void* Sender) {
    return sqlite3_busy_handler(db, CallbackPtr, Sender);
}

// A connection has one busy handler: setting a timeout replaces a callback given to
// SQLite3_BusyHandler, and the reverse.
int32_t TsqlBase::SQLite3_BusyTimeout(sqlite3* db, int32_t TimeOut) {
    return sqlite3_busy_timeout(db, TimeOut);
}

int32_t TsqlBase::SQLite3_Changes(sqlite3* db) {
    return sqlite3_changes(db);
}

int32_t TsqlBase::SQLite3_TotalChanges(sqlite3* db) {
    return sqlite3_total_changes(db);
}

// Blank or comment-only SQL succeeds with `hStmt` null, so a zero result alone does not prove
// there is a statement to step.
int32_t TsqlBase::SQLite3_Prepare(sqlite3* db, const char* SQLStatement, int32_t nBytes,
                                  sqlite3_stmt*& hStmt, const char** pzTail) {
    return sqlite3_prepare_v2(db, SQLStatement, nBytes, &hStmt, pzTail);
}

// `nBytes` counts bytes, not characters: "SELECT 1" has 8 characters and needs 16. A negative
// value reads up to the terminator.
int32_t TsqlBase::SQLite3_Prepare16(sqlite3* db, const char16_t* SQLStatement, int32_t nBytes,
                                    sqlite3_stmt*& hStmt, const void** pzTail) {
    return sqlite3_prepare16_v2(db, SQLStatement, nBytes, &hStmt, pzTail);
}

int32_t TsqlBase::SQLite3_ColumnCount(sqlite3_stmt* hStmt) {
    return sqlite3_column_count(hStmt);
}

const char* TsqlBase::Sqlite3_ColumnName(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_name(hStmt, ColNum);
}

const char16_t* TsqlBase::Sqlite3_ColumnName16(sqlite3_stmt* hStmt, int32_t ColNum) {
    return static_cast<const char16_t*>(sqlite3_column_name16(hStmt, ColNum));
}

// Null for a result column that is an expression rather than a table column.
const char* TsqlBase::Sqlite3_ColumnDeclType(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_decltype(hStmt, ColNum);
}

const char16_t* TsqlBase::Sqlite3_ColumnDeclType16(sqlite3_stmt* hStmt, int32_t ColNum) {
    return static_cast<const char16_t*>(sqlite3_column_decltype16(hStmt, ColNum));
}

// Success is SQLITE_ROW (100) or SQLITE_DONE (101), not 0.
int32_t TsqlBase::Sqlite3_Step(sqlite3_stmt* hStmt) {
    return sqlite3_step(hStmt);
}

int32_t TsqlBase::SQLite3_DataCount(sqlite3_stmt* hStmt) {
    return sqlite3_data_count(hStmt);
}

// The pointer lasts only until the next step, reset, finalize or type conversion of that column;
// an empty blob gives null.
const void* TsqlBase::Sqlite3_ColumnBlob(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_blob(hStmt, ColNum);
}

int32_t TsqlBase::Sqlite3_ColumnBytes(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_bytes(hStmt, ColNum);
}

int32_t TsqlBase::Sqlite3_ColumnBytes16(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_bytes16(hStmt, ColNum);
}

double TsqlBase::Sqlite3_ColumnDouble(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_double(hStmt, ColNum);
}

// Keeps the low 32 bits of a larger value: 4294967297 reads as 1. Sqlite3_ColumnInt64 reads it
// whole.
int32_t TsqlBase::Sqlite3_ColumnInt(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_int(hStmt, ColNum);
}

const unsigned char* TsqlBase::Sqlite3_ColumnText(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_text(hStmt, ColNum);
}

const char16_t* TsqlBase::Sqlite3_ColumnText16(sqlite3_stmt* hStmt, int32_t ColNum) {
    return static_cast<const char16_t*>(sqlite3_column_text16(hStmt, ColNum));
}

int32_t TsqlBase::Sqlite3_ColumnType(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_type(hStmt, ColNum);
}

int64_t TsqlBase::Sqlite3_ColumnInt64(sqlite3_stmt* hStmt, int32_t ColNum) {
    return sqlite3_column_int64(hStmt, ColNum);
}

int32_t TsqlBase::SQLite3_Finalize(sqlite3_stmt* hStmt) {
    return sqlite3_finalize(hStmt);
}

// Bound values survive a reset; SQLite3_Clear_Bindings sets them to NULL.
int32_t TsqlBase::SQLite3_Reset(sqlite3_stmt* hStmt) {
    return sqlite3_reset(hStmt);
}

int32_t TsqlBase::SQLite3_Clear_Bindings(sqlite3_stmt* hStmt) {
    return sqlite3_clear_bindings(hStmt);
}

// Parameters count from 1, while the column readers count from 0.
int32_t TsqlBase::SQLite3_BindBlob(sqlite3_stmt* hStmt, int32_t ParamNum, const void* ptrData,
                                   int32_t numBytes, intptr_t ptrDestructor) {
    return sqlite3_bind_blob(hStmt, ParamNum, ptrData, numBytes, destructorOf(ptrDestructor));
}

int32_t TsqlBase::SQLite3_BindText16(sqlite3_stmt* hStmt, int32_t ParamNum, const char16_t* text,
                                     int32_t numBytes, intptr_t ptrDestructor) {
    return sqlite3_bind_text16(hStmt, ParamNum, text, numBytes, destructorOf(ptrDestructor));
}

int32_t TsqlBase::SQLite3_BindNull(sqlite3_stmt* hstmt, int32_t ColNum) {
    return sqlite3_bind_null(hstmt, ColNum);
}

int32_t TsqlBase::SQLite3_Bind_double(sqlite3_stmt* hStmt, int32_t ParamNum, double value) {
    return sqlite3_bind_double(hStmt, ParamNum, value);
}

int32_t TsqlBase::SQLite3_Bind_int(sqlite3_stmt* hStmt, int32_t ParamNum, int32_t value) {
    return sqlite3_bind_int(hStmt, ParamNum, value);
}

int32_t TsqlBase::SQLite3_release_memory(int32_t bytes) {
    return sqlite3_release_memory(bytes);
}

int32_t TsqlBase::SQLite3_blob_open(sqlite3* db, const char* dbname, const char* table,
                                    const char* column, int64_t rowID, int32_t flags,
                                    sqlite3_blob*& blobPtr) {
    return sqlite3_blob_open(db, dbname, table, column, rowID, flags, &blobPtr);
}

int32_t TsqlBase::SQLite3_blob_reopen(sqlite3_blob* blobPtr, int64_t newrowid) {
    return sqlite3_blob_reopen(blobPtr, newrowid);
}

int32_t TsqlBase::SQLite3_blob_close(sqlite3_blob* blobPtr) {
    return sqlite3_blob_close(blobPtr);
}

int32_t TsqlBase::SQLite3_blob_bytes(sqlite3_blob* blobPtr) {
    return sqlite3_blob_bytes(blobPtr);
}

// A range past the end fails without reading: with 10 bytes, size 4 works at offset 6 but not at
// 7.
int32_t TsqlBase::SQLite3_blob_read(sqlite3_blob* blobPtr, void* buf, int32_t size,
                                    int32_t Offset) {
    return sqlite3_blob_read(blobPtr, buf, size, Offset);
}

} // namespace qv
