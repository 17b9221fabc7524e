/*
 * Wraps one SQLite connection: opening and checking a file, running statements, nesting
 * transactions, reading row values and describing or changing tables. Statements compiled for use
 * inside a method are owned by a TstmtPtr and end with it, while those given out by start are
 * recorded in openStmts until finish or close releases them. Writes pass through beginUpdate and
 * endUpdate, which count nesting so that only the outermost pair begins and commits, and
 * inSavepoint adds a part that can be undone within it. Failures go through RaiseError, which
 * reports and returns, so a method must still hand its own failure to the caller. The list of
 * table names is kept in memory and reread after table changes.
 */
#include "storage/TliteDB.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Report.h"
#include "storage/Tcolumns.h"
#include "storage/TsqlBase.h"
#include "storage/TsqlGuard.h"
#include "storage/r_sqlite_p.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

namespace qv {

namespace {

// Together these bound the wait of close for a busy database: 20 tries with 20 ms after each
// failed one, so at most about 400 ms.
constexpr int32_t kCloseTries = 20;
constexpr uint32_t kCloseWaitMs = 20;

bool isBusy(int32_t rc) {
    // Extended result codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xff is 5, SQLITE_BUSY.
    const int32_t primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string fileLine(const std::string& fname) {
    return "\rFile: " + fname;
}

} // namespace

void TliteDB::TstmtCloser::operator()(sqlite3_stmt* stmt) const {
    // Finalizing a null statement does nothing in SQLite, so an empty pointer needs no test.
    sqlite3_finalize(stmt);
}

// ---- creation, opening, closing ----

TliteDB::TliteDB() {
    // Each object enters itself in the shared binding and takes itself out in the destructor, so
    // it must not be moved in memory or copied byte by byte.
    r_sqlite::binding().add(this);
}

std::unique_ptr<TliteDB> TliteDB::createForWriting() {
    auto db = std::make_unique<TliteDB>();
    db->forWriting = true;
    return db;
}

TliteDB::~TliteDB() {
    close();
    // The pointer is tested instead of calling binding(), as the shared binding may be null by the
    // time this object goes.
    if (r_sqlite::q != nullptr)
        r_sqlite::q->remove(this);
}

void TliteDB::setfile(const std::string& value) {
    // Closes the old file first, then opens, tunes and probes the new one; fvalid becomes true
    // only when the schema could be read and the encoding is known. A file that cannot be opened
    // sets ffailedToOpen and is otherwise silent, while one that opens but is no usable database
    // gives a notice and leaves ffailedToOpen false.
    close();
    if (value.empty()) {
        fname.clear();
        fvalid = false;
        return;
    }
    ffailedToOpen = false;
    encoding.clear();
    lastUpdate = os != nullptr ? os->FileLastModified(value) : 0;
    sqlite3* handle = nullptr;
    const std::u16string wide = plat::toUtf16(value);
    // Opened through the UTF-16 name, the library makes a new file a UTF-16 database.
    const int32_t rc = openReadOnly
                           ? sqlite3_open_v2(value.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr)
                           : r_sqlite::binding().SQLite3_Open16(wide.c_str(), handle);
    if (rc != SQLITE_OK) {
        ffailedToOpen = true;
        // SQLite usually hands out a handle even when opening fails, and it has to be closed all
        // the same.
        if (handle != nullptr)
            sqlite3_close_v2(handle);
        fDB = nullptr;
        fvalid = false;
        fname.clear();
        return;
    }
    fDB = handle;
    fname = value;
    sqlite3_busy_timeout(fDB, busyTimeout);
    // The guard is set up before the schema is first read, as that read already runs on content of
    // the foreign file.
    if (foreign)
        fguard = std::make_unique<TsqlGuard>(fDB);

    bool prepared = false;
    // The letter moves on with the steps and goes into the error text, which shows how far the
    // preparation came before it threw.
    std::string mark = "a";
    try {
        mark = "b";
        auto pragma = [this](const char* sql) {
            r_sqlite::binding().SQLite3_Exec(fDB, sql, nullptr, nullptr, nullptr);
        };
        // SQLite then no longer waits for the disk after a write; the system decides when the data
        // reaches it.
        pragma("PRAGMA synchronous=OFF");
        // Settings for bulk writing. The rollback journal lives in memory, so a process that ends
        // within a transaction leaves no journal on disk to restore the file from. A positive
        // cache_size counts pages, not bytes.
        if (forWriting) {
            pragma("PRAGMA count_changes=OFF");
            pragma("PRAGMA journal_mode=MEMORY");
            pragma("PRAGMA temp_store=MEMORY");
            pragma("PRAGMA cache_size = 100000");
        }
        mark = "c";
        // The first read of the schema: a file that is not a database fails here, before
        // anything could be written to it.
        if (TstmtPtr probe = prepare("SELECT 1 FROM sqlite_master LIMIT 1", {}, true)) {
            // Both probes are quiet, so a failure shows only in `prepared` staying false and is
            // reported once below.
            mark = "d";
            if (TstmtPtr enc = prepare("PRAGMA encoding;", {}, true);
                enc && sqlite3_step(enc.get()) == SQLITE_ROW) {
                encoding = getstr(enc.get(), 0);
                prepared = true;
            }
        }
        mark = "e";
        f8 = encoding == "UTF-8";
        if (prepared)
            gettables();
        mark = "f";
    } catch (const std::exception& e) {
        showError("failed to prepare " + value + "\r" + mark + " " + e.what());
    }
    // `prepared` is set as soon as the encoding is read, so an exception while listing the tables
    // is reported but leaves the file open and valid.
    if (prepared) {
        fvalid = true;
        return;
    }
    // Callers that report failures their own way (a renderer drawing inside a paint) are not
    // interrupted by a notice.
    if (!suppressErrorMessages)
        r_base::yo("prepare " + value);
    close();
    // Cleared after close, which still names the file in its own message.
    fname.clear();
    fvalid = false;
}

bool TliteDB::readOnly() const {
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown database, hence the
    // comparison with 1.
    return fDB != nullptr && sqlite3_db_readonly(fDB, "main") == 1;
}

void TliteDB::close() {
    try {
        if (!openStmts.empty()) {
            // SQLite refuses to close a connection with unfinished statements, so those given out
            // by start are ended first. Pointers that callers still hold are dead from here on;
            // finish recognises them by their absence from the list.
            for (sqlite3_stmt* stmt : openStmts)
                sqlite3_finalize(stmt);
            openStmts.clear();
            fstate = 0;
        }
        if (transDepth > 0) {
            // Whatever the nesting, one endUpdate must now finish the transaction. Closing
            // therefore commits the work of an open transaction; a caller who wants it undone has
            // to do so before.
            transDepth = 1;
            endUpdate();
        }
        // The guard was made on this connection, so it goes while the connection still exists.
        fguard.reset();
        if (fDB != nullptr) {
            for (int32_t i = 0; i < kCloseTries; ++i) {
                if (r_sqlite::binding().SQLite3_Close(fDB) == SQLITE_OK)
                    break;
                plat::clock().sleep(kCloseWaitMs);
            }
        }
    } catch (const std::exception&) {
        r_base::yo("close fail: " + fname);
    }
    fDB = nullptr;
    transDepth = 0;
    ftables.clear();
}

bool TliteDB::vacuum() {
    // Goes through run and not ExecSQL, which would open a transaction: SQLite refuses VACUUM
    // inside one. For the same reason it fails between beginUpdate and endUpdate.
    return run("VACUUM");
}

double TliteDB::lastModified() const {
    return os != nullptr ? os->FileDateTime(fname) : 0;
}

bool TliteDB::saveAs(const std::string& filename) {
    // Compacting first makes the copy small. The result tells which case applied, not success:
    // true when the name is the database's own file and nothing had to be copied, false after the
    // copy was asked for.
    vacuum();
    if (plat::sameTextAscii(filename, fname))
        return true;
    r_sqlite::binding().copyfile(fname, filename);
    return false;
}

// ---- reporting ----

void TliteDB::RaiseError(const std::string& text, const std::string& statement) {
    // Does not throw. A handler in onError finds the statement in errorStr and gets no message
    // text, so it has to ask the database for the reason; without a handler a notice shows the
    // text, SQLite's message and the statement. Suppressed messages reach neither.
    if (suppressErrorMessages)
        return;
    std::string message;
    if (fDB != nullptr && sqlite3_errcode(fDB) != SQLITE_OK)
        message = sqlite3_errmsg(fDB);
    if (onError) {
        errorStr = statement;
        onError(this);
        return;
    }
    r_base::yo("Error raised: " + text + ": " + message + "\r" + statement);
}

void TliteDB::showError(const std::string& text) const {
    // Used for exceptions; it is not held back by suppressErrorMessages and does not call onError.
    plat::report(plat::ReportKind::Error, ClassName() + " " + text);
}

// ---- statements ----

sqlite3_stmt* TliteDB::prepareRaw(const std::string& sql, bool quiet) {
    // The one place where statements for running are compiled. The caller owns the result; null
    // means a closed database, a text too long, an error, or a text with no statement in it.
    if (fDB == nullptr) {
        if (!quiet)
            RaiseError("Error starting SQL\rError: " + TsqlBase::errorMessage(SQLITE_MISUSE) +
                           fileLine(fname),
                       sql);
        return nullptr;
    }
    // sqlite3_prepare_v2 takes the length as an int. Only the first 200 characters of such a text
    // go into the report.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        if (!quiet)
            RaiseError("Error starting SQL\rError: " + TsqlBase::errorMessage(SQLITE_TOOBIG) +
                           fileLine(fname),
                       sql.substr(0, 200));
        return nullptr;
    }
    sqlite3_stmt* stmt = nullptr;
    int32_t rc = SQLITE_OK;
    {
        // The schema is read within the prepare, under the guard's budget of the whole call.
        const TsqlGuard::Call call(fguard.get());
        // The pointer to the rest of the text is not asked for, so of several statements separated
        // by semicolons the first is compiled and the others are ignored.
        rc = sqlite3_prepare_v2(fDB, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (!quiet)
            RaiseError("Error starting SQL\rError: " + TsqlBase::errorMessage(rc) + fileLine(fname),
                       sql);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    // An empty text or a mere comment compiles without an error and without a statement, so this
    // case needs its own report.
    if (stmt == nullptr && !quiet)
        RaiseError("Could not prepare SQL statement", sql);
    return stmt;
}

TliteDB::TstmtPtr TliteDB::prepare(const std::string& sql, const TsqlParams& params, bool quiet) {
    TstmtPtr stmt(prepareRaw(sql, quiet));
    // A statement whose parameters could not all be bound is dropped, so a caller who gets one can
    // step it without asking further.
    if (stmt && !params.empty()) {
        const int32_t rc = bindParams(stmt.get(), params);
        if (rc != SQLITE_OK) {
            if (!quiet)
                RaiseError("Error binding blobs to database\rError: " + TsqlBase::errorMessage(rc) +
                               fileLine(fname),
                           sql);
            stmt.reset();
        }
    }
    return stmt;
}

int32_t TliteDB::bindParams(sqlite3_stmt* stmt, const TsqlParams& params) {
    int32_t first = SQLITE_OK;
    // SQLite numbers parameters from 1: the values 7 and "a" go to the first and second "?".
    // Binding goes on after a failure and the first error is returned, since later ones tend to
    // follow from it.
    int index = 0;
    for (const TsqlValue& v : params) {
        ++index;
        int32_t rc = SQLITE_OK;
        if (const auto* i = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (const auto* s = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text64(stmt, index, s->data(), s->size(), sqltext::transient(),
                                     SQLITE_UTF8);
        } else if (const auto* b = std::get_if<const std::vector<uint8_t>*>(&v);
                   b != nullptr && *b != nullptr && !(*b)->empty()) {
            rc = sqlite3_bind_blob64(stmt, index, (*b)->data(), (*b)->size(), sqltext::transient());
        } else {
            // Reached for a value without content and also for a blob pointer that is null or
            // points to no bytes, so an empty blob is stored as NULL and not as a blob of length
            // zero.
            rc = sqlite3_bind_null(stmt, index);
        }
        if (rc != SQLITE_OK && first == SQLITE_OK)
            first = rc;
    }
    return first;
}

int32_t TliteDB::stepBounded(sqlite3_stmt* stmt) {
    // The number of extra steps is limited by busyRetries: with 3 a statement is stepped at most
    // four times. Other errors return at once.
    int32_t rc = sqlite3_step(stmt);
    // The busy timeout has waited already; a few more tries, then the caller hears busy.
    for (int32_t tries = 0; isBusy(rc) && tries < busyRetries; ++tries)
        rc = sqlite3_step(stmt);
    return rc;
}

bool TliteDB::run(const std::string& sql, const TsqlParams& params, bool quiet) {
    TstmtPtr stmt = prepare(sql, params, quiet);
    if (!stmt)
        return false;
    // Steps once and takes only SQLITE_DONE as success, so a statement that yields a row counts as
    // failed. It opens no transaction, which lets beginUpdate, endUpdate and inSavepoint issue
    // their own commands through it.
    const int32_t rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return true;
    if (!quiet)
        RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                       fileLine(fname),
                   sql);
    return false;
}

bool TliteDB::ExecSQL(const std::string& SQL) {
    return ExecSQL(SQL, TsqlParams{}, true);
}

bool TliteDB::ExecSQL(const std::string& SQL, const std::vector<uint8_t>* blob) {
    return ExecSQL(SQL, memArray{blob}, true);
}

bool TliteDB::ExecSQL(const std::string& SQL, const memArray& Blobs, bool asUpdate) {
    TsqlParams params;
    params.reserve(Blobs.size());
    // Null pointers are passed on and become NULL in bindParams, so the places of the later blobs
    // still match their "?".
    for (const std::vector<uint8_t>* b : Blobs)
        params.emplace_back(b);
    return ExecSQL(SQL, params, asUpdate);
}

bool TliteDB::ExecSQL(const std::string& SQL, const TsqlParams& params, bool asUpdate) {
    // Kept for endUpdate, which names this statement when it finds that the transaction has been
    // rolled back.
    lastquery = SQL;
    if (!params.empty() && SQL.find('?') == std::string::npos)
        RaiseError("SQL must include a ? parameter" + fileLine(fname), SQL);
    bool own = false;
    bool ok = false;
    std::string mark = "a";
    try {
        // Within an open transaction this only raises the depth; otherwise the statement gets a
        // transaction of its own. If that cannot begin, `own` stays false and the statement is
        // still tried, without a matching endUpdate.
        if (asUpdate && fDB != nullptr)
            own = beginUpdate();
        mark = "b";
        TstmtPtr stmt(prepareRaw(SQL, false));
        if (stmt) {
            mark = "c";
            const int32_t brc = bindParams(stmt.get(), params);
            if (brc != SQLITE_OK)
                RaiseError("Error binding blobs to database\rError: " +
                               TsqlBase::errorMessage(brc) + fileLine(fname),
                           SQL);
            mark = "d";
            const int32_t rc = sqlite3_step(stmt.get());
            ok = rc == SQLITE_DONE;
            if (!ok)
                RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                               fileLine(fname),
                           SQL);
        }
    } catch (const std::exception& e) {
        showError("sql: " + SQL + "\r" + mark + " " + e.what());
        ok = false;
    }
    // The level is ended after a failed statement too, or the transaction would stay open. The
    // statement was released with the try block, so it cannot hold up the commit. A failed commit
    // turns a successful statement into false.
    if (own && !endUpdate())
        ok = false;
    return ok;
}

void TliteDB::RawExecSQL(const std::string& sql) {
    // For statements whose failure does not matter: one step, no report, no result and no
    // transaction of its own.
    try {
        if (TstmtPtr stmt = prepare(sql, {}, true))
            sqlite3_step(stmt.get());
    } catch (const std::exception&) {
    }
}

sqlite3_stmt* TliteDB::start(const std::string& s) {
    return start(s, TsqlParams{});
}

sqlite3_stmt* TliteDB::start(const std::string& s, const TsqlParams& params) {
    try {
        TstmtPtr stmt = prepare(s, params, false);
        if (!stmt)
            return nullptr;
        // Recorded before it is released from its owner: if the list cannot grow, the exception
        // finds the statement still owned and it is finalized. The caller ends it with finish;
        // close ends what is left.
        openStmts.push_back(stmt.get());
        return stmt.release();
    } catch (const std::exception& e) {
        showError("start: " + s + "\r" + e.what());
        return nullptr;
    }
}

sqlite3_stmt* TliteDB::startInReverse(const std::string& s) {
    // The clause is appended to the text as it stands, so the query must not bring its own ORDER
    // BY, LIMIT or closing semicolon, and its table needs a rowid.
    return start(s + " ORDER BY ROWID DESC");
}

bool TliteDB::getnext(sqlite3_stmt* stmt) {
    if (stmt == nullptr) {
        lastGetNext = SQLITE_MISUSE;
        return false;
    }
    // False means the end of the rows or an error; lastGetNext tells them apart, with SQLITE_DONE
    // for the end. A stop by the guard is logged here, since to a reading loop it looks like the
    // end of the data.
    lastGetNext = stepBounded(stmt);
    if (fguard && fguard->stopped(lastGetNext))
        r_base::log(ClassName() + " " + fname + ": " + fguard->why());
    return lastGetNext == SQLITE_ROW;
}

void TliteDB::finish(sqlite3_stmt*& stmt) {
    if (stmt != nullptr) {
        // Only statements this object gave out and has not finished yet are released; close
        // may have released the rest already.
        const auto it = std::find(openStmts.begin(), openStmts.end(), stmt);
        if (it != openStmts.end()) {
            openStmts.erase(it);
            sqlite3_finalize(stmt);
        }
    }
    // The caller's variable is cleared through the reference, so finishing it again does nothing.
    stmt = nullptr;
}

bool TliteDB::reset(sqlite3_stmt* stmt) {
    // sqlite3_reset returns the error of the last step, so false can mean that the earlier run
    // failed although the statement is ready again. Bound values stay as they were.
    return stmt != nullptr && sqlite3_reset(stmt) == SQLITE_OK;
}

bool TliteDB::restart(sqlite3_stmt* stmt, const TsqlParams& params) {
    if (stmt == nullptr)
        return false;
    // The result is ignored, as it would only repeat the error of the previous run. Clearing the
    // bindings matters when fewer values come than before: the parameters left over are then NULL
    // instead of holding old values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return bindParams(stmt, params) == SQLITE_OK;
}

bool TliteDB::validSQL(const std::string& sql) {
    // Compiles without running and without a report. SQLite resolves names while compiling, so a
    // well-formed query on a table that does not exist is not valid here, while an empty text is.
    if (fDB == nullptr)
        return false;
    sqlite3_stmt* stmt = nullptr;
    const TsqlGuard::Call call(fguard.get());
    const int32_t rc = sqlite3_prepare_v2(
        fDB, sql.c_str(),
        static_cast<int>(std::min<std::size_t>(sql.size(), static_cast<std::size_t>(INT_MAX))),
        &stmt, nullptr);
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}

// ---- transactions ----

bool TliteDB::beginUpdate() {
    // An inner begin only counts; each successful beginUpdate needs one endUpdate. With two nested
    // pairs the depth goes 1, 2, 1, 0 and COMMIT runs at the last step.
    if (transDepth > 0) {
        ++transDepth;
        return true;
    }
    // A plain BEGIN takes no lock yet, so a database busy with another writer shows up at the
    // first statement or the commit. When it fails the depth stays 0 and the caller must not call
    // endUpdate.
    if (!run("BEGIN"))
        return false;
    transDepth = 1;
    fstate = 1;
    return true;
}

bool TliteDB::endUpdate() {
    if (transDepth == 0) {
        fstate = 0;
        return true;
    }
    // An inner end reports success without having written anything for good; the outermost call
    // alone knows whether the commit worked.
    if (--transDepth > 0)
        return true;
    fstate = 0;
    if (fDB == nullptr)
        return false;
    if (sqlite3_get_autocommit(fDB) != 0) {
        // The library has rolled the transaction back itself after a failure.
        RaiseError("Transaction was rolled back" + fileLine(fname), lastquery);
        return false;
    }
    int32_t rc = SQLITE_OK;
    {
        // The block releases the COMMIT statement before a rollback is tried below.
        TstmtPtr stmt = prepare("COMMIT");
        if (!stmt)
            rc = SQLITE_ERROR;
        else
            rc = stepBounded(stmt.get());
    }
    if (rc == SQLITE_DONE) {
        lastUpdate = sqltext::nowDateTime();
        return true;
    }
    RaiseError("Error executing SQL statement\rError: " + TsqlBase::errorMessage(rc) +
                   fileLine(fname),
               "COMMIT");
    // A commit that failed, for instance because the file stayed busy, leaves the transaction open
    // in SQLite although the depth is already 0. It is rolled back, or the next BEGIN would fail.
    if (sqlite3_get_autocommit(fDB) == 0)
        run("ROLLBACK", {}, true);
    return false;
}

bool TliteDB::inSavepoint(const std::string& name, const std::function<bool()>& body) {
    // Gives the body all-or-nothing effect also inside a larger transaction: when it returns false
    // its own changes are undone, and what the caller wrote before stays. The body may use
    // ExecSQL, whose own begin and end then merely count.
    if (!beginUpdate())
        return false;
    const std::string id = TsqlBase::quoteName(name);
    bool ok = run("SAVEPOINT " + id);
    if (ok) {
        ok = body();
        if (ok) {
            ok = run("RELEASE " + id);
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place, so it has to be
            // released as well.
            run("ROLLBACK TO " + id, {}, true);
            run("RELEASE " + id, {}, true);
        }
    }
    if (!endUpdate())
        ok = false;
    return ok;
}

// ---- values of the current row ----

std::string TliteDB::getstr(sqlite3_stmt* stmt, int32_t col) {
    if (stmt == nullptr)
        return {};
    // The text is fetched before its length: this call may convert the value to UTF-8, and the
    // length must be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    if (text == nullptr)
        return {};
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
    // Up to the first NUL, as the program's texts hold none.
    return std::string(text, strnlen(text, bytes));
}

int32_t TliteDB::getint(sqlite3_stmt* stmt, int32_t col) {
    // Keeps the low 32 bits instead of limiting the value: 4294967295 comes out as -1 and
    // 4294967301 as 5. Use getint64 where larger numbers can occur.
    return static_cast<int32_t>(static_cast<uint32_t>(getint64(stmt, col) & 0xffffffff));
}

int64_t TliteDB::getint64(sqlite3_stmt* stmt, int32_t col) {
    return stmt != nullptr ? sqlite3_column_int64(stmt, col) : 0;
}

double TliteDB::getdouble(sqlite3_stmt* stmt, int32_t col) {
    return stmt != nullptr ? sqlite3_column_double(stmt, col) : 0;
}

bool TliteDB::getvalid(sqlite3_stmt* stmt, int32_t col) {
    if (stmt == nullptr)
        return false;
    // Asks whether the cell holds something: a number does, zero included, while NULL and empty
    // text or blobs do not.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return true;
    default:
        // Bytes in the database's own encoding: no conversion, no change of the value.
        return sqlite3_column_bytes(stmt, col) > 0;
    }
}

bool TliteDB::getBlob(sqlite3_stmt* stmt, int32_t col, std::vector<uint8_t>& mem) {
    const void* pt = nullptr;
    int64_t size = 0;
    if (!getBlob(stmt, col, pt, size)) {
        mem.clear();
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(pt);
    // Copied, because SQLite's pointer lasts only until the statement is stepped, reset or
    // finalized. On failure the caller's buffer is emptied, so no bytes of an earlier row remain
    // in it.
    mem.assign(bytes, bytes + size);
    return true;
}

int64_t TliteDB::lastInsertRowid() const {
    return fDB != nullptr ? sqlite3_last_insert_rowid(fDB) : 0;
}

namespace {

struct BlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using TblobPtr = std::unique_ptr<sqlite3_blob, BlobCloser>;

TblobPtr openBlob(sqlite3* db, const std::string& table, const std::string& column, int64_t rowid,
                  bool forWriting, int32_t& rc) {
    sqlite3_blob* blob = nullptr;
    // Opens in "main" alone, so a table of an attached database is not reached. The reason for a
    // null result is left in rc.
    rc = db != nullptr ? sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), rowid,
                                           forWriting ? 1 : 0, &blob)
                       : SQLITE_MISUSE;
    TblobPtr owned(blob);
    if (rc != SQLITE_OK)
        owned.reset();
    return owned;
}

} // namespace

bool TliteDB::writeBlob(const std::string& table, const std::string& column, int64_t rowid,
                        const uint8_t* data, std::size_t size) {
    const std::string what =
        "write blob " + table + "." + column + " of row " + std::to_string(rowid);
    int32_t rc = SQLITE_OK;
    TblobPtr blob = openBlob(fDB, table, column, rowid, true, rc);
    // Incremental writing cannot change a blob's length, so the row must already hold a blob of
    // exactly this size, for instance one inserted with zeroblob(n). With a mismatch the loop
    // below does not start and the stored bytes stay untouched.
    if (blob && static_cast<std::size_t>(sqlite3_blob_bytes(blob.get())) != size)
        rc = SQLITE_MISMATCH;
    // Written in pieces below the library's int limit on one call.
    constexpr std::size_t piece = std::size_t{1} << 30;
    // A blob of 1.5 GiB goes in two calls: 1 GiB at offset 0, then the rest at offset 1073741824.
    for (std::size_t at = 0; rc == SQLITE_OK && at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        rc = sqlite3_blob_write(blob.get(), data + at, static_cast<int>(n), static_cast<int>(at));
    }
    if (rc == SQLITE_OK)
        return true;
    RaiseError("Error writing a blob\rError: " + TsqlBase::errorMessage(rc) + fileLine(fname),
               what);
    return false;
}

bool TliteDB::readBlob(const std::string& table, const std::string& column, int64_t rowid,
                       std::vector<uint8_t>& mem) {
    int32_t rc = SQLITE_OK;
    TblobPtr blob = openBlob(fDB, table, column, rowid, false, rc);
    // Failure is not reported here as writeBlob does it. When the blob cannot be opened `mem` is
    // not touched, so callers must go by the result and not by whether the buffer is empty.
    if (!blob)
        return false;
    const auto size = static_cast<std::size_t>(std::max(sqlite3_blob_bytes(blob.get()), 0));
    // Shrinking keeps the memory, so a buffer read into again and again is made once.
    mem.resize(size);
    constexpr std::size_t piece = std::size_t{1} << 30;
    for (std::size_t at = 0; rc == SQLITE_OK && at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        rc = sqlite3_blob_read(blob.get(), mem.data() + at, static_cast<int>(n),
                               static_cast<int>(at));
    }
    if (rc != SQLITE_OK) {
        mem.clear();
        return false;
    }
    return true;
}

bool TliteDB::getBlob(sqlite3_stmt* stmt, int32_t col, const void*& pt, int64_t& size) {
    // Gives a view of SQLite's own memory without copying, for use before the statement moves on.
    // On false `size` is 0 and `pt` is not set; NULL and a blob of no bytes both end that way.
    size = 0;
    if (stmt == nullptr)
        return false;
    // The address first, then the size: asking the size of the text form (bytes16) would
    // convert a blob into UTF-16 text.
    const void* p = sqlite3_column_blob(stmt, col);
    size = sqlite3_column_bytes(stmt, col);
    if (p == nullptr || size <= 0) {
        size = 0;
        return false;
    }
    pt = p;
    return true;
}

bool TliteDB::getXY(sqlite3_stmt* stmt, int32_t col, TpolyXyValues& xy) {
    const void* pt = nullptr;
    int64_t size = 0;
    // A blob of 8 bytes or fewer is not passed on for decoding and gives no points.
    if (!getBlob(stmt, col, pt, size) || size <= 8) {
        xy.clear();
        return false;
    }
    return TsqlBase::MemToXY(pt, static_cast<std::size_t>(size), xy);
}

std::string TliteDB::getAsStr(sqlite3_stmt* stmt, int32_t ftType, int32_t col) {
    // A blob is shown as "xxxx" when it has content and as nothing when it has none, so its bytes
    // do not get into the text.
    switch (TsqlBase::genericType(ftType)) {
    case 3:
        return std::to_string(getint(stmt, col));
    case 6:
        return os != nullptr ? os->DoubleToString(6, getdouble(stmt, col))
                             : Tos::DoubleToString(6, ".", getdouble(stmt, col));
    case 15:
        return getvalid(stmt, col) ? "xxxx" : "";
    default:
        return getstr(stmt, col);
    }
}

std::string TliteDB::getstr(const std::string& sql) {
    try {
        // The first column of the first row. No row, NULL, an empty text and a failure all give an
        // empty string; an SQL error is still reported by prepare.
        TstmtPtr stmt = prepare(sql);
        if (stmt && stepBounded(stmt.get()) == SQLITE_ROW)
            return getstr(stmt.get(), 0);
    } catch (const std::exception&) {
    }
    return {};
}

// ---- columns of a statement ----

int32_t TliteDB::ColumnCount(sqlite3_stmt* stmt) {
    return stmt != nullptr ? sqlite3_column_count(stmt) : 0;
}

std::string TliteDB::ColumnName(sqlite3_stmt* stmt, int32_t col) {
    const char* name = stmt != nullptr ? sqlite3_column_name(stmt, col) : nullptr;
    return name != nullptr ? name : "";
}

namespace {

std::string declType(sqlite3_stmt* stmt, int32_t col) {
    // SQLite has a declared type only for a result that is directly a table column; expressions
    // such as count(*) give none and end here as an empty text.
    const char* d = stmt != nullptr ? sqlite3_column_decltype(stmt, col) : nullptr;
    return d != nullptr ? plat::asciiUpper(d) : std::string();
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

} // namespace

bool TliteDB::validBlobName(std::string_view name) {
    const std::string upper = plat::asciiUpper(name);
    return contains(upper, "BLOB") || sqltext::isGeometryName(upper);
}

int32_t TliteDB::ColumnType(sqlite3_stmt* stmt, int32_t col) {
    // Turns a declared type into the program's type code by tests whose order matters: blobs,
    // integers, reals, the exact special words, then general text. "BIGINT" gives 3, "VARCHAR(20)"
    // gives 1, and a column with no declared type falls through to 6.
    const std::string d = declType(stmt, col);
    // Blob names come first: geometry words such as POINT and MULTIPOINT hold "INT".
    if (validBlobName(d)) {
        if (d == "XYBLOB")
            return 61;
        if (d == "POLYXYBLOB")
            return 67;
        if (d == "IMAGEBLOB")
            return 17;
        if (d == "FILEBLOB")
            return 54;
        if (d == "NOTEBLOB")
            return 29;
        return 15;
    }
    if (contains(d, "INT"))
        return d == "PERCENTINT" ? 52 : 3;
    if (d == "NUMERIC" || contains(d, "FLOA") || contains(d, "REAL") || contains(d, "DOUB")) {
        if (d == "LINEARDOUBLE")
            return 26;
        if (d == "AREADOUBLE")
            return 27;
        if (d == "PAPERDOUBLE")
            return 28;
        return 6;
    }
    struct Tword {
        const char* word;
        int32_t code;
    };
    // Looked up by the whole word and before the general text test, which would find "TEXT" in all
    // of these and return 1.
    static constexpr Tword kWords[] = {{"BOOLTEXT", 5},  {"DATETEXT", 9},    {"DATETIMETEXT", 11},
                                       {"TIMETEXT", 10}, {"GMTTEXT", 68},    {"WIDETEXT", 1},
                                       {"MEMOTEXT", 16}, {"COLOURTEXT", 51}, {"FILETEXT", 69}};
    for (const Tword& w : kWords)
        if (d == w.word)
            return w.code;
    if (contains(d, "CLOB") || contains(d, "CHAR") || contains(d, "TEXT"))
        return 1;
    return 6;
}

bool TliteDB::isPrimary(sqlite3_stmt* stmt, int32_t col) {
    if (stmt == nullptr)
        return false;
    if (contains(declType(stmt, col), "PRIMARY"))
        return true;
    // The declared type stops before PRIMARY KEY, so the table's own description decides.
    const char* dbName = sqlite3_column_database_name(stmt, col);
    // These names lead from a result column back to its table column, also through an alias; an
    // expression has none and is not primary. SQLite offers these calls only when built with
    // SQLITE_ENABLE_COLUMN_METADATA.
    const char* table = sqlite3_column_table_name(stmt, col);
    const char* origin = sqlite3_column_origin_name(stmt, col);
    if (dbName == nullptr || table == nullptr || origin == nullptr || fDB == nullptr)
        return false;
    int primary = 0;
    return sqlite3_table_column_metadata(fDB, dbName, table, origin, nullptr, nullptr, nullptr,
                                         &primary, nullptr) == SQLITE_OK &&
           primary != 0;
}

bool TliteDB::isBlob(sqlite3_stmt* stmt, int32_t col) {
    return validBlobName(declType(stmt, col));
}

bool TliteDB::isPrimary(const std::string& table, const std::string& colName) {
    // "WHERE 0" selects no rows; the statement is compiled for its column description and not
    // stepped. The same form serves the other column queries here.
    TstmtPtr stmt = prepare("SELECT " + TsqlBase::quoteName(colName) + " FROM " +
                            sqltext::tableRef(table) + " WHERE 0");
    return stmt && isPrimary(stmt.get(), 0);
}

bool TliteDB::isBlob(const std::string& table, const std::string& colName) {
    TstmtPtr stmt = prepare("SELECT " + TsqlBase::quoteName(colName) + " FROM " +
                            sqltext::tableRef(table) + " WHERE 0");
    return stmt && isBlob(stmt.get(), 0);
}

std::string TliteDB::getPrimaryCol(const std::string& table) {
    TstmtPtr stmt = prepare("SELECT * FROM " + sqltext::tableRef(table) + " WHERE 0");
    if (!stmt)
        return {};
    const int32_t n = ColumnCount(stmt.get());
    // For a key of several columns this is the first of them in table order. A table whose only
    // key is the implicit rowid gives an empty name.
    for (int32_t i = 0; i < n; ++i)
        if (isPrimary(stmt.get(), i))
            return ColumnName(stmt.get(), i);
    return {};
}

const plat::TStringList& TliteDB::columnNames(const std::string& table) {
    // The list is a member reused by the next call, so a caller who needs it longer must copy it.
    // Each name carries its type code as the entry's ID, which getColumns reads back.
    fcolumns.clear();
    if (TstmtPtr stmt = prepare("SELECT * FROM " + sqltext::tableRef(table) + " WHERE 0")) {
        const int32_t n = ColumnCount(stmt.get());
        for (int32_t i = 0; i < n; ++i)
            Tos::addListID(fcolumns, ColumnName(stmt.get(), i), ColumnType(stmt.get(), i));
    }
    return fcolumns;
}

void TliteDB::getColumns(const std::string& table, Tcolumns& columns) {
    const plat::TStringList& names = columnNames(table);
    columns.clear();
    for (int i = 0; i < names.count(); ++i)
        columns.Add(static_cast<uint32_t>(Tos::ListID(names, i)), names[i]);
}

// ---- tables ----

void TliteDB::gettables() {
    TstmtPtr stmt = prepare("SELECT tbl_name FROM sqlite_master WHERE type = 'table'");
    if (!stmt)
        return;
    // Cleared only once the query has compiled, so a failure there leaves the old list in place.
    // Views and the tables of attached databases are not in it.
    ftables.clear();
    while (stepBounded(stmt.get()) == SQLITE_ROW)
        ftables.add(getstr(stmt.get(), 0));
    ftables.sort();
}

bool TliteDB::tableExists(const std::string& name) {
    return tableExists("sqlite_master", name);
}

bool TliteDB::tableExists(const std::string& masterTable, const std::string& name) {
    try {
        // "schema.sqlite_master" names the master table of an attached database.
        std::string master;
        // "extra.sqlite_master" is split at the first dot and both parts are quoted separately;
        // quoted as a whole it would name one table with a dot in its name.
        const std::size_t dot = masterTable.find('.');
        if (dot == std::string::npos)
            master = TsqlBase::quoteName(sqltext::unquote(masterTable));
        else
            master = TsqlBase::quoteName(sqltext::unquote(masterTable.substr(0, dot))) + "." +
                     TsqlBase::quoteName(sqltext::unquote(masterTable.substr(dot + 1)));
        TstmtPtr stmt = prepare("SELECT tbl_name FROM " + master +
                                    " WHERE type = 'table' AND tbl_name = ? COLLATE NOCASE",
                                {name});
        if (!stmt || stepBounded(stmt.get()) != SQLITE_ROW)
            return false;
        // A table found is also entered in the list of names, spelled as the caller gave it, so
        // this query changes ftables.
        if (ftables.indexOf(name) < 0)
            ftables.add(name);
        return true;
    } catch (const std::exception&) {
        r_base::yo("tableExists fails: " + name);
        return false;
    }
}

bool TliteDB::columnExists(const std::string& table, const std::string& name) {
    TstmtPtr stmt = prepare("SELECT " + TsqlBase::quoteName(name) + " FROM " +
                                sqltext::tableRef(table) + " WHERE 0",
                            {}, true);
    if (!stmt)
        return false;
    // Compiling is not proof enough: SQLite can take an unknown quoted name for a string literal,
    // which has no declared type. A column declared without a type is therefore reported as
    // missing too.
    const char* d = sqlite3_column_decltype(stmt.get(), 0);
    return d != nullptr && *d != 0;
}

bool TliteDB::deleteTable(const std::string& tablename) {
    std::string name = tablename;
    // Takes off the quotes around a name such as `trees`, with the last character assumed to be
    // the closing one.
    if (name.size() >= 2 && name.front() == '`')
        name = name.substr(1, name.size() - 2);
    std::string schema;
    std::string bare;
    sqltext::splitTableName(name, schema, bare);
    const std::string ref = sqltext::tableRef(name);
    // A table in an attached database is looked up in that database's own master table. One that
    // is not there counts as deleted, so the result is true.
    const std::string master = schema.empty() ? "sqlite_master" : schema + ".sqlite_master";
    if (!tableExists(master, bare))
        return true;
    const bool ok = ExecSQL("DROP TABLE IF EXISTS " + ref + ";");
    if (schema.empty()) {
        // The name is taken out of the list after a drop; after a failure the list is read again
        // from the database. A drop in an attached database leaves the list alone, as it describes
        // the main one.
        if (ok) {
            const int i = ftables.indexOf(bare);
            if (i >= 0)
                ftables.remove(i);
        } else {
            gettables();
        }
    }
    return ok;
}

void TliteDB::startTable(const std::string& tablename) {
    // Begins a new set of definitions for finishTable or Addcolumns, which both work on this name;
    // definitions left from an earlier set are discarded.
    fNewTable = tablename;
    newfields.clear();
    newfieldnames.clear();
}

std::string TliteDB::NewTableStr(const std::string& tablename) {
    if (newfields.empty())
        return {};
    std::string s = "CREATE TABLE " + sqltext::tableRef(tablename) + " (";
    for (int i = 0; i < newfields.count(); ++i) {
        if (i > 0)
            s += ", ";
        s += newfields[i];
    }
    s += ");";
    // Building the text uses up the definitions: a second call returns an empty string until new
    // fields are added. "id INTEGER" and "name TEXT" become the two columns between the brackets,
    // in that order.
    newfields.clear();
    newfieldnames.clear();
    return s;
}

int32_t TliteDB::finishTable() {
    const std::string s = NewTableStr(fNewTable);
    if (s.empty())
        return -1;
    // The old table of that name goes only together with the new one's creation.
    const bool ok = inSavepoint("qv_table", [&] {
        // Both steps run in one savepoint, so if the new table cannot be created the drop is
        // undone and the old table is still there with its rows.
        if (tableExists(fNewTable) &&
            !ExecSQL("DROP TABLE IF EXISTS " + sqltext::tableRef(fNewTable) + ";"))
            return false;
        return ExecSQL(s);
    });
    // Read again in both cases, because the steps above may have changed the list in memory before
    // they were undone.
    gettables();
    if (!ok)
        return -1;
    const int i = ftables.indexOf(fNewTable);
    return i >= 0 ? i : ftables.add(fNewTable);
}

bool TliteDB::createtable(const std::string& creationstr) {
    const bool ok = ExecSQL(creationstr);
    // The statement is the caller's own text, so the list is reread rather than guessing which
    // table it made. createTable, spelled with a capital T, builds the statement from a list of
    // fields instead.
    gettables();
    return ok;
}

bool TliteDB::createTable(const std::string& tablename, const plat::TStringList& fields) {
    if (fields.empty())
        return false;
    std::string s = "CREATE TABLE IF NOT EXISTS " + sqltext::tableRef(tablename) + " (";
    for (int i = 0; i < fields.count(); ++i) {
        if (i > 0)
            s += ", ";
        // Each field's type code is the ID of its entry, as columnNames makes them. Codes other
        // than 3, 6 and 15 become TEXT, so special types such as dates lose their own word here.
        const int32_t code = Tos::ListID(fields, i);
        const char* word = code == 3    ? "INTEGER"
                           : code == 6  ? "REAL"
                           : code == 15 ? "BLOB"
                                        : "TEXT";
        s += TsqlBase::quoteName(fields[i]) + " " + word;
    }
    s += ");";
    const bool ok = inSavepoint("qv_table", [&] {
        // The old table is dropped when the list in memory knows it. One that the list lacks is
        // left as it is by IF NOT EXISTS, and the call still succeeds.
        if (ftables.indexOf(tablename) >= 0 &&
            !ExecSQL("DROP TABLE IF EXISTS " + sqltext::tableRef(tablename) + ";"))
            return false;
        return ExecSQL(s);
    });
    gettables();
    return ok;
}

bool TliteDB::Addcolumns() {
    if (newfields.empty())
        return false;
    std::vector<std::string> definitions;
    for (int i = 0; i < newfields.count(); ++i)
        definitions.push_back(newfields[i]);
    // The definitions are copied and the pending set is cleared before the work starts, so a
    // failure leaves nothing behind for the next table.
    newfields.clear();
    newfieldnames.clear();
    return inSavepoint("qv_columns", [&] {
        for (const std::string& d : definitions)
            if (!addColumnToTable(fNewTable, d, -1))
                return false;
        return true;
    });
}

} // namespace qv
