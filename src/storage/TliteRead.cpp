/*
 * Gives access to one table of a TliteDB: its columns, a running read that nextRow moves along,
 * and cells addressed by column and row number. Row numbers are positions in idList, which
 * refreshIDs fills with rowids, so they hold until the list is made again. Repeated lookups use
 * prepared statements kept in the cache, while StartRead and the one-off queries use db->start and
 * db->finish. The member stmt may belong to either kind, and stmtCached tells finishRead whether
 * to reset it or hand it back. Values to be written are staged in the column objects and turned
 * into an INSERT or UPDATE by doUpdate.
 */
#include "storage/TliteRead.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "storage/TLiteColumn.h"
#include "storage/TliteDB.h"
#include "storage/Tnotes.h"
#include "storage/TsqlBase.h"
#include "storage/TsqlGuard.h"
#include "storage/csvText_p.h"
#include "storage/r_sqlite_p.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <limits>
#include <unordered_set>

namespace qv {

namespace {

// Statements kept for cell reads and row jumps; past this many the cache starts again.
constexpr std::size_t kMaxCached = 64;

// SQLite numbers parameters from 1, so the index is raised before its first use. A null or empty
// byte vector is bound as NULL, not as a blob of length 0. The first error ends the loop with
// earlier bindings in place; cached clears them.
int32_t bindAll(sqlite3_stmt* s, const TsqlParams& params) {
    int index = 0;
    for (const TsqlValue& v : params) {
        ++index;
        int32_t rc = SQLITE_OK;
        if (const auto* i = std::get_if<int64_t>(&v)) {
            rc = sqlite3_bind_int64(s, index, *i);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(s, index, *d);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            rc = sqlite3_bind_text64(s, index, t->data(), t->size(), sqltext::transient(),
                                     SQLITE_UTF8);
        } else if (const auto* b = std::get_if<const std::vector<uint8_t>*>(&v);
                   b != nullptr && *b != nullptr && !(*b)->empty()) {
            rc = sqlite3_bind_blob64(s, index, (*b)->data(), (*b)->size(), sqltext::transient());
        } else {
            rc = sqlite3_bind_null(s, index);
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Runs `body` inside a savepoint of the database (in its open transaction or a new one); what
// the body changed is rolled back when it answers false.
template <class F> bool inSavepoint(TliteDB& db, const std::string& name, F body) {
    if (!db.beginUpdate())
        return false;
    const std::string id = TsqlBase::quoteName(name);
    bool ok = db.ExecSQL("SAVEPOINT " + id, TsqlParams{}, false);
    if (ok) {
        ok = body();
        if (ok) {
            ok = db.ExecSQL("RELEASE " + id, TsqlParams{}, false);
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so a RELEASE has to
            // follow to remove it.
            db.RawExecSQL("ROLLBACK TO " + id);
            db.RawExecSQL("RELEASE " + id);
        }
    }
    // Runs after a failed body too, because the beginUpdate above must be matched; if it fails,
    // the whole call counts as failed.
    if (!db.endUpdate())
        ok = false;
    return ok;
}

// "LIKE ''" in any letter case becomes "= ''".
std::string likeFixed(const std::string& wherestr) {
    // The search runs on an upper-case copy, whose ASCII folding keeps the byte positions, and the
    // pieces are cut from the original. In "name like '' AND n = 1" the match is at 5, copying
    // goes on at 12, and the result is "name = '' AND n = 1".
    const std::string upper = plat::asciiUpper(wherestr);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = upper.find("LIKE ''"); at != std::string::npos;
         at = upper.find("LIKE ''", from)) {
        out += wherestr.substr(from, at - from) + "= ''";
        from = at + 7;
    }
    return out + wherestr.substr(from);
}

std::string orderClause(const std::string& orderby) {
    if (orderby.empty())
        return {};
    // Without ASC or DESC the order ignores case, and a leading minus means descending. The
    // collation goes on before DESC, as SQL wants it: "-name" becomes "-name COLLATE NOCASE" and
    // then "name COLLATE NOCASE DESC". In a list of columns the collation falls on the last one.
    std::string o = orderby;
    const std::string upper = plat::asciiUpper(o);
    if (upper.find(" DESC") == std::string::npos && upper.find(" ASC") == std::string::npos)
        o += " COLLATE NOCASE";
    if (o[0] == '-')
        o = o.substr(1) + " DESC";
    return " ORDER BY " + o;
}

// The brackets keep a condition with OR in one piece.
std::string optionalWhere(const std::string& wherestr) {
    return wherestr.empty() ? std::string() : " WHERE (" + wherestr + ")";
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string s;
    for (std::size_t i = 0; i < parts.size(); ++i)
        s += (i > 0 ? separator : "") + parts[i];
    return s;
}

// Gives one question mark per value, so 3 gives "?, ?, ?".
std::string marks(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i > 0 ? ", ?" : "?";
    return s;
}

// A whole number in decimal digits, 64-bit.
bool wholeNumber(const std::string& text, int64_t& value) {
    const std::string t = sqltext::trim(text);
    if (!sqltext::isPlainNumber(t) || t.find_first_of(".eE") != std::string::npos)
        return false;
    // strtoll reports overflow through errno alone, so it is cleared first; 9223372036854775808 is
    // one too large and is refused. value is written on success only.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != 0)
        return false;
    value = v;
    return true;
}

// A text written into a cell of a column of the given data type code.
TsqlValue cellValue(int32_t ftType, const std::string& text) {
    // The column's type decides what is stored, not the look of the text. Text that does not parse
    // becomes 0, so "12.5" written to a column of generic type 3 stores 0.
    switch (TsqlBase::genericType(ftType)) {
    case 3: {
        int64_t v = 0;
        return wholeNumber(text, v) ? v : int64_t{0};
    }
    case 6: {
        double v = 0;
        return Tos::StrToDoubleUK(text, v) ? v : 0.0;
    }
    default:
        return text;
    }
}

} // namespace

// Prepared statements by their exact SQL text, all made on conn. The cache owns them: whoever gets
// one from cached may reset it but must not finalize it.
struct TliteRead::Tcache {
    sqlite3* conn = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> stmts;
};

// The cells of one row as getstr gives them. Starting a statement costs a read lock on the
// file, so a row is read whole; its cells are handed out once each, and not after anything was
// written on the connection.
struct TliteRead::TrowCache {
    std::string sql; // the statement of a whole row, made again when the columns change
    bool valid = false;
    int64_t id = 0;
    sqlite3* conn = nullptr;
    // The connection's running total of changed rows at the time of the read; a different total
    // means that something was written since.
    int64_t changes = 0;
    std::vector<std::string> text;
    std::vector<bool> served;
};

// dummycol stands in for a column that is not there, so getItem and getrawItem never give a null
// pointer.
TliteRead::TliteRead(TliteDB* adb, const std::string& tablename)
    : db(adb), dummycol(std::make_unique<TLiteColumn>()), cache(std::make_unique<Tcache>()),
      rowCache(std::make_unique<TrowCache>()) {
    dummycol->colnameIndex = -1;
    refresh(tablename);
}

TliteRead::~TliteRead() {
    // The running read ends first, since its statement may be one of those that dropCache
    // finalizes.
    finishRead();
    dropCache();
}

std::string TliteRead::tableRef() const {
    return sqltext::tableRef(fname);
}

// ---- the statement cache ----

void TliteRead::forgetRow() {
    rowCache->valid = false;
}

void TliteRead::dropCache() {
    forgetRow();
    // stmt may point into the cache; ending the read here keeps it from pointing at a finalized
    // statement. A read started through db->start is not touched.
    if (stmtCached)
        finishRead();
    for (auto& [sql, s] : cache->stmts)
        sqlite3_finalize(s);
    cache->stmts.clear();
    cache->conn = nullptr;
}

// Gives a statement that is prepared, reset and bound but not yet stepped, or null after the
// failure was reported. The SQL text is the key, so changing values belong in params: text with
// values written into it would fill the cache with one-time statements.
sqlite3_stmt* TliteRead::cached(const std::string& sql, const TsqlParams& params) {
    if (db == nullptr)
        return nullptr;
    // Failures are reported through the database object's own error path.
    auto reportFailure = [&] {
        // Runs the same statement through start so that the error comes up there; the result
        // itself is not used.
        sqlite3_stmt* s = db->start(sql, params);
        db->finish(s);
    };
    sqlite3* conn = db->db();
    if (conn == nullptr || sql.size() > static_cast<std::size_t>(INT_MAX)) {
        reportFailure();
        return nullptr;
    }
    // A statement works only on the connection that prepared it, so a new connection starts an
    // empty cache.
    if (cache->conn != conn) {
        dropCache();
        cache->conn = conn;
    }
    sqlite3_stmt* s = nullptr;
    if (const auto it = cache->stmts.find(sql); it != cache->stmts.end()) {
        s = it->second;
        // The statement wanted is the one the running read stands on, so that read ends before its
        // statement is used again.
        if (s == stmt)
            finishRead();
        // SQLite refuses to bind to a statement that has been stepped and not reset. Clearing the
        // bindings keeps old values from staying in parameters that are not bound this time.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    } else {
        // A full cache is emptied as a whole, which also ends a running read that stands on a
        // cached statement. dropCache forgets the connection, so it is set again.
        if (cache->stmts.size() >= kMaxCached) {
            dropCache();
            cache->conn = conn;
        }
        int rc = SQLITE_OK;
        {
            // The guard's call object lives in this block alone, so it is gone before
            // reportFailure goes through the database object.
            const TsqlGuard::Call call(db->guard());
            rc = sqlite3_prepare_v3(conn, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        }
        if (rc != SQLITE_OK || s == nullptr) {
            sqlite3_finalize(s);
            reportFailure();
            return nullptr;
        }
        cache->stmts.emplace(sql, s);
    }
    // After a failed bind the statement stays in the cache, without values, and can be bound again
    // by the next call.
    if (bindAll(s, params) != SQLITE_OK) {
        sqlite3_clear_bindings(s);
        reportFailure();
        return nullptr;
    }
    return s;
}

// A statement that is also the running read is left alone, since a reset would take its current
// row away.
void TliteRead::doneWith(sqlite3_stmt* s) {
    // Releases the read lock the stepped statement holds; the statement stays prepared.
    if (s != nullptr && s != stmt)
        sqlite3_reset(s);
}

// Makes a cached statement the running read. fstartcols is left empty, so getItem expects the
// cells in table order, which means the SQL must select * with ROWID before it if fwithrowid is
// set.
bool TliteRead::startCached(const std::string& sql, const TsqlParams& params) {
    finishRead();
    fstartcols.clear();
    sqlite3_stmt* s = cached(sql, params);
    if (s == nullptr)
        return false;
    stmt = s;
    stmtCached = true;
    if (db->state() == 0)
        db->setState(2);
    frow = -1;
    return true;
}

// ---- columns ----

void TliteRead::clear() {
    // The read and the statements go before the columns they refer to. fcols and fstartcols hold
    // bare pointers to objects that owned deletes, so the three lists are emptied together.
    finishRead();
    dropCache();
    fcols.clear();
    owned.clear();
    fstartcols.clear();
    rowCache->sql.clear();
    tableexists = false;
}

// Entry i of fcols and entry i of owned are the same column, and each method that changes one
// changes the other. index is the place in a SELECT of all columns: the third column has 2, or 3
// when ROWID comes first.
void TliteRead::addColumn(const std::string& colname, int32_t ftType, bool isPrimary) {
    auto c = std::make_unique<TLiteColumn>();
    c->lr = this;
    c->colnameIndex = fcols.count();
    c->index = c->colnameIndex + (fwithrowid ? 1 : 0);
    c->startIndex = -1;
    c->ftType = ftType;
    c->primary = isPrimary;
    fcols.addObject(colname, c.get());
    owned.push_back(std::move(c));
    forgetRow();
    // The whole-row statement names the columns, so it has to be built again once there is a new
    // one.
    rowCache->sql.clear();
}

void TliteRead::refresh() {
    refresh(fname);
}

void TliteRead::refresh(const std::string& newname) {
    const std::string keep = newname;
    clear();
    fname = keep;
    if (db == nullptr || fname.empty())
        return;
    std::string schema;
    std::string bare;
    sqltext::splitTableName(fname, schema, bare);
    if (schema.empty() && !db->tableExists(bare))
        return;
    // Key columns as the table itself declares them.
    plat::TStringList keys;
    // pk is 0 for a plain column and the 1-based place within the key for a key column, so a key
    // of several columns is found whole.
    if (sqlite3_stmt* s = db->start("SELECT name FROM pragma_table_info(?, ?) WHERE pk > 0",
                                    {bare, schema.empty() ? std::string("main") : schema})) {
        while (db->getnext(s))
            keys.add(db->getstr(s, 0));
        db->finish(s);
    }
    // The condition 0 matches no row: the statement serves to give the column names and types
    // without reading the table.
    if (sqlite3_stmt* s = db->start("SELECT * FROM " + tableRef() + " WHERE 0")) {
        const int32_t n = db->ColumnCount(s);
        for (int32_t i = 0; i < n; ++i) {
            const std::string colname = db->ColumnName(s, i);
            addColumn(colname, db->ColumnType(s, i), keys.indexOf(colname) >= 0);
        }
        db->finish(s);
    }
    // A table counts as existing once it has shown at least one column; the writing methods test
    // this flag.
    tableexists = !fcols.empty();
}

void TliteRead::setWithRowID(bool value) {
    if (value == fwithrowid)
        return;
    // With ROWID selected first, each column sits one place further on. Change this before a read
    // starts, as an open statement keeps the columns it was started with.
    fwithrowid = value;
    for (auto& c : owned)
        c->index += value ? 1 : -1;
}

// Joins the lines of whereList, leaving out blank ones: "a = 1" and "b = 2 OR c = 3" give "(a = 1)
// AND (b = 2 OR c = 3)".
std::string TliteRead::getwherestr() const {
    std::vector<std::string> parts;
    for (int i = 0; i < whereList.count(); ++i) {
        const std::string line = sqltext::trim(whereList[i]);
        if (!line.empty())
            parts.push_back("(" + line + ")");
    }
    return join(parts, " AND ");
}

void TliteRead::setwherestr(const std::string& value) {
    whereList.setText(value);
}

// Adds the condition of one call to the standing filter in whereList. The reads, gotorow and
// setcolumnValues go through here; counting, exists, refreshIDs and Delete do not, and look at the
// whole table.
std::string TliteRead::combinedWhere(const std::string& wherestr) const {
    std::string w = getwherestr();
    const std::string given = sqltext::trim(wherestr);
    if (!given.empty())
        w += (w.empty() ? "(" : " AND (") + given + ")";
    return w.empty() ? std::string() : " WHERE " + w;
}

TLiteColumn* TliteRead::column(int32_t col) const {
    if (col < 0 || static_cast<std::size_t>(col) >= owned.size())
        return nullptr;
    return owned[static_cast<std::size_t>(col)].get();
}

// Also sets startIndex, the column's place in the running statement. For a read of all columns
// that is index; for a read of chosen ones it is the place in fstartcols, or -1 if the column was
// not asked for. It must therefore be called again after another read starts.
TLiteColumn* TliteRead::getItem(int32_t index) {
    TLiteColumn* c = column(index);
    if (c == nullptr) {
        dummycol->startIndex = -1;
        return dummycol.get();
    }
    c->startIndex = fstartcols.empty() ? c->index : fstartcols.indexOfObject(c);
    return c;
}

// Here index counts the columns of the started read, not those of the table. An entry that is no
// table column, such as an expression, gives dummycol with startIndex set to its place. After a
// read with * the list is empty, so any index gives dummycol with -1.
TLiteColumn* TliteRead::getrawItem(int32_t index) {
    if (index < 0 || index >= fstartcols.count()) {
        dummycol->startIndex = -1;
        return dummycol.get();
    }
    auto* c = static_cast<TLiteColumn*>(fstartcols.objects(index));
    if (c == nullptr)
        c = dummycol.get();
    c->startIndex = index;
    return c;
}

// An unknown name has index -1 and so ends as dummycol.
TLiteColumn* TliteRead::getnamed(const std::string& colname) {
    return getItem(fcols.indexOf(colname));
}

// ---- reading ----

bool TliteRead::StartPartialRead(const std::string& columns, const std::string& wherestr,
                                 const std::string& orderby) {
    return StartPartialRead(columns, wherestr, TsqlParams{}, orderby);
}

bool TliteRead::StartPartialRead(const std::string& columns, const std::string& wherestr,
                                 const TsqlParams& params, const std::string& orderby) {
    finishRead();
    fstartcols.clear();
    if (db == nullptr)
        return false;
    // A * leaves fstartcols empty, which getItem takes as a read in table order.
    if (columns.find('*') == std::string::npos) {
        std::string rest = columns;
        while (!rest.empty()) {
            std::string n = Tos::getnext(rest);
            // The quotes are taken off so that a quoted name is found in fcols, which holds bare
            // ones.
            for (char q : {'`', '\''})
                if (n.size() >= 2 && n.front() == q && n.back() == q)
                    n = n.substr(1, n.size() - 2);
            const int i = fcols.indexOf(n);
            // Names that are no column are entered too, with a null object, so that places in this
            // list match places in the statement.
            fstartcols.addObject(n, i >= 0 ? owned[static_cast<std::size_t>(i)].get() : nullptr);
        }
    }
    const std::string sql = "SELECT " + columns + " FROM " + tableRef() + combinedWhere(wherestr) +
                            orderClause(orderby);
    try {
        stmt = db->start(sql, params);
    } catch (const std::exception& e) {
        stmt = nullptr;
        plat::report(plat::ReportKind::Error, ClassName() + " " + sql + "\r" + e.what());
    }
    // Marks the statement as one from db->start, so finishRead gives it back to db->finish instead
    // of merely resetting it.
    stmtCached = false;
    // Stands before the first row: nextRow raises frow to 0 on its first success and counts
    // frowcount up as rows come.
    frow = -1;
    frowcount = 0;
    if (stmt == nullptr)
        return false;
    if (db->state() == 0)
        db->setState(2);
    return true;
}

bool TliteRead::StartRead(const std::string& wherestr, const std::string& orderby) {
    return StartPartialRead(fwithrowid ? "ROWID,*" : "*", wherestr, TsqlParams{}, orderby);
}

// Goes through StartReadBound, which rewrites LIKE '' conditions; the overload with an order
// passes its condition on unchanged.
bool TliteRead::StartRead(const std::string& wherestr) {
    return StartReadBound(wherestr, TsqlParams{});
}

bool TliteRead::StartReadBound(const std::string& wherestr, const TsqlParams& params,
                               const std::string& orderby) {
    return StartPartialRead(fwithrowid ? "ROWID,*" : "*", likeFixed(wherestr), params, orderby);
}

bool TliteRead::StartRead() {
    return StartRead(std::string());
}

bool TliteRead::nextRow() {
    if (stmt == nullptr || db == nullptr)
        return false;
    if (!db->getnext(stmt)) {
        // getnext is false both at the end of the rows and on an error; validRead is true only for
        // the proper end.
        validRead = db->lastGetNext == SQLITE_DONE;
        finishRead();
        return false;
    }
    // Clears the cells of the previous row, and with them any staged value that was not yet
    // written.
    clearvalues();
    if (fwithrowid)
        frowid = db->getint64(stmt, 0);
    ++frow;
    frowcount = std::max(frowcount, frow + 1);
    // Raised last, when the row, its number and its rowid are already in place for the handlers.
    onNextRow.raise(this);
    return true;
}

void TliteRead::finishRead() {
    // May be called with no read open. A cached statement is reset, which frees its read lock and
    // keeps it prepared; any other goes back to the database object. The state goes from 2 to 0
    // and any other state is left alone.
    if (stmt != nullptr) {
        if (stmtCached)
            sqlite3_reset(stmt);
        else if (db != nullptr)
            db->finish(stmt);
        stmt = nullptr;
    }
    stmtCached = false;
    if (db != nullptr && db->state() == 2)
        db->setState(0);
}

// Copies the cells of the current row into the column objects, so that they outlast finishRead.
// Columns that the read did not select have startIndex -1 and are passed over.
void TliteRead::getvalues(bool withblobs) {
    for (int32_t i = 0; i < columnCount(); ++i) {
        TLiteColumn* c = getItem(i);
        if (!withblobs && TsqlBase::genericType(c->ftType) == 15)
            continue;
        if (c->startIndex >= 0)
            c->readValue();
    }
}

void TliteRead::clearvalues() {
    for (auto& c : owned) {
        c->used = false;
        // directMem points to memory of someone else and is merely forgotten, while fmem is owned
        // here and freed.
        c->directMem = nullptr;
        c->fmem.reset();
        c->ftoNull = false;
        c->fnull = false;
    }
}

int32_t TliteRead::FindOrAddCol(const std::string& colname, int32_t ftType,
                                const std::string& def) {
    const int i = fcols.indexOf(colname);
    if (i >= 0)
        return i;
    if (db == nullptr || !tableexists)
        return -1;
    std::string schema;
    std::string bare;
    sqltext::splitTableName(fname, schema, bare);
    // A column is added just to tables named without a schema; for one of an attached database the
    // answer is -1.
    if (!schema.empty() || !db->addField(bare, colname, ftType, def))
        return -1;
    // The type is read back from the database, which may have stored it differently; ftType serves
    // when that gives 0.
    int32_t code = db->ColumnType(bare, colname);
    if (code == 0)
        code = ftType;
    addColumn(colname, code, db->isPrimary(bare, colname));
    return fcols.count() - 1;
}

bool TliteRead::DeleteColumn(const std::string& colname) {
    const int i = fcols.indexOf(colname);
    if (i < 0 || db == nullptr)
        return false;
    // No statement may still be reading the table or naming the column when it is dropped.
    finishRead();
    dropCache();
    const bool ok = db->DeleteColumn(fname, fcols[i]);
    if (ok) {
        fcols.remove(i);
        owned.erase(owned.begin() + i);
        rowCache->sql.clear();
        // The columns after the removed one move up: with column 1 gone, the old column 2 gets
        // colnameIndex 1. Its index follows, with 1 added if ROWID is read.
        for (std::size_t k = 0; k < owned.size(); ++k) {
            owned[k]->colnameIndex = static_cast<int32_t>(k);
            owned[k]->index = static_cast<int32_t>(k) + (fwithrowid ? 1 : 0);
        }
    }
    return ok;
}

// ---- row numbers ----

void TliteRead::refreshIDs(const std::string& wherestr, const std::string& orderstr) {
    // Fixes what a row number means: row n is the nth rowid found here, under this condition and
    // order. frowcount is set to match and is held at the largest 32-bit value.
    idList.clear();
    if (db != nullptr) {
        std::string sql = "SELECT ROWID FROM " + tableRef() + optionalWhere(wherestr);
        if (!orderstr.empty())
            sql += " ORDER BY " + orderstr;
        if (sqlite3_stmt* s = db->start(sql)) {
            while (db->getnext(s))
                idList.push_back(db->getint64(s, 0));
            db->finish(s);
        }
    }
    frowcount = static_cast<int32_t>(
        std::min<std::size_t>(idList.size(), static_cast<std::size_t>(INT32_MAX)));
}

void TliteRead::ensureIds() {
    // Fills the list on first use. A filled list is kept as it is, so rows added later have no
    // number until refreshIDs runs.
    if (idList.empty())
        refreshIDs();
}

bool TliteRead::rowIdOf(int32_t row, int64_t& id) const {
    if (row < 0 || static_cast<std::size_t>(row) >= idList.size())
        return false;
    id = idList[static_cast<std::size_t>(row)];
    return true;
}

// Leaves the read open on the row so that its columns can be read; finishRead closes it. It does
// not fill the id list itself, and a row that the filter in whereList hides is not found.
bool TliteRead::gotorow(int32_t row) {
    int64_t id = 0;
    if (!rowIdOf(row, id))
        return false;
    const std::string sql = std::string("SELECT ") + (fwithrowid ? "ROWID,*" : "*") + " FROM " +
                            tableRef() + combinedWhere("ROWID = ?");
    // The jump keeps the count of rows the id list gave.
    const int32_t keepCount = frowcount;
    if (!startCached(sql, {id}) || !nextRow())
        return false;
    frow = row;
    frowcount = keepCount;
    return true;
}

bool TliteRead::gotoLastRow() {
    return StartRead("ROWID = (SELECT max(ROWID) FROM " + tableRef() + ")") && nextRow();
}

bool TliteRead::gotoLastRow(const std::string& wherestr) {
    // LIMIT 1 travels inside the order text. orderClause passes it through untouched because the
    // text contains " DESC".
    return StartRead(wherestr, std::string("ROWID DESC LIMIT 1")) && nextRow();
}

int64_t TliteRead::getLastRowID() {
    // A negative answer means that the query could not be started; copyRowsBound and importFrom
    // stop on it.
    if (db == nullptr)
        return -1;
    sqlite3_stmt* s = db->start("SELECT max(ROWID) FROM " + tableRef());
    if (s == nullptr)
        return -1;
    const int64_t id = db->getnext(s) ? db->getint64(s, 0) : 0;
    db->finish(s);
    return id;
}

bool TliteRead::getRow(int32_t row, bool withBlobs) {
    int64_t id = 0;
    if (!rowIdOf(row, id))
        return false;
    const bool found = getRow("ROWID = ?", {id}, withBlobs);
    // The row number is set even when the row was not found, so the result has to be tested.
    frow = row;
    return found;
}

bool TliteRead::getRow(const std::string& wherestr, bool withBlobs) {
    return getRow(wherestr, TsqlParams{}, withBlobs);
}

bool TliteRead::getRow(const std::string& wherestr, const TsqlParams& params, bool withBlobs) {
    // The old cells go first, so a search that fails leaves none of them behind. The read is
    // closed again before returning, and the caller finds the values in the column objects.
    clearvalues();
    if (!StartReadBound(wherestr, params))
        return false;
    const bool found = nextRow();
    if (found)
        getvalues(withBlobs);
    finishRead();
    return found;
}

// Looks a row up by the value of one column, blobs included; an unknown column gives false without
// a query.
bool TliteRead::getRow(const std::string& idcol, const std::string& value) {
    if (fcols.indexOf(idcol) < 0)
        return false;
    return getRow(TsqlBase::quoteName(idcol) + " = ?", {value}, true);
}

bool TliteRead::exists(const std::string& wherestr) {
    return exists(wherestr, TsqlParams{});
}

// One step is enough to know whether a row matches, and doneWith then frees the lock. The
// statement comes from the cache, so a read begun by StartRead stays open.
bool TliteRead::exists(const std::string& wherestr, const TsqlParams& params) {
    sqlite3_stmt* s =
        cached("SELECT 1 FROM " + tableRef() + optionalWhere(likeFixed(wherestr)), params);
    if (s == nullptr)
        return false;
    const bool found = db->getnext(s);
    doneWith(s);
    return found;
}

namespace {

// failed is the answer when the query cannot run. A count above the 32-bit range is held at its
// end: 3000000000 gives 2147483647.
int32_t countOf(TliteDB* db, const std::string& sql, const TsqlParams& params, int32_t failed) {
    if (db == nullptr)
        return failed;
    sqlite3_stmt* s = db->start(sql, params);
    if (s == nullptr)
        return failed;
    int32_t n = failed;
    if (db->getnext(s))
        n = static_cast<int32_t>(std::clamp<int64_t>(db->getint64(s, 0), 0, INT32_MAX));
    db->finish(s);
    return n;
}

} // namespace

int32_t TliteRead::GetRowCount(const std::string& wherestr) {
    return countOf(db, "SELECT count(*) FROM " + tableRef() + optionalWhere(wherestr), {}, 0);
}

// Gives -1 on failure, where GetRowCount gives 0 and so cannot be told from an empty table.
int32_t TliteRead::count(const std::string& wherestr) {
    return countOf(db, "SELECT count(*) FROM " + tableRef() + optionalWhere(wherestr), {}, -1);
}

// Counts the rows whose idcol is among the values. Each value takes a parameter of its own, so
// SQLite's limit on parameters also limits the list.
int32_t TliteRead::getRows(const std::string& idcol, const plat::TStringList& values) {
    if (values.empty())
        return 0;
    TsqlParams params;
    for (int i = 0; i < values.count(); ++i)
        params.emplace_back(values[i]);
    return countOf(db,
                   "SELECT count(*) FROM " + tableRef() + " WHERE " + TsqlBase::quoteName(idcol) +
                       " IN (" + marks(params.size()) + ")",
                   params, 0);
}

int64_t TliteRead::getRowID(const std::string& wherestr) {
    return db != nullptr ? db->getRowID(fname, wherestr) : -1;
}

// ---- cells ----

sqlite3_stmt* TliteRead::cellStatement(int32_t col, int64_t id) {
    // The statement comes back standing on the cell's row. The caller has to end it with doneWith,
    // or make it the running read as gotocolrow does.
    if (column(col) == nullptr)
        return nullptr;
    sqlite3_stmt* s = cached("SELECT " + TsqlBase::quoteName(fcols[col]) + " FROM " + tableRef() +
                                 " WHERE ROWID = ?",
                             {id});
    if (s == nullptr)
        return nullptr;
    if (!db->getnext(s)) {
        sqlite3_reset(s);
        return nullptr;
    }
    return s;
}

std::string TliteRead::getstr(int32_t col, int32_t row) {
    ensureIds();
    int64_t id = 0;
    if (column(col) == nullptr || !rowIdOf(row, id))
        return {};
    TrowCache& rc = *rowCache;
    const auto at = static_cast<std::size_t>(col);
    // The stored row serves a cell while the rowid, connection and change count are the same and
    // that cell was not given out yet. Asking for five columns of a row in turn thus costs one
    // query, while asking for one of them again reads the row anew and sees what other connections
    // wrote.
    const bool fresh = rc.valid && rc.id == id && rc.conn == db->db() &&
                       rc.changes == sqlite3_total_changes64(db->db()) && at < rc.text.size() &&
                       !rc.served[at];
    if (!fresh) {
        // Set before the query, so that a failed read does not leave the old row in use.
        rc.valid = false;
        if (rc.sql.empty()) {
            // The columns are named in the order of owned, so cell i of the statement belongs to
            // owned[i].
            std::vector<std::string> names;
            for (int32_t i = 0; i < columnCount(); ++i)
                names.push_back(TsqlBase::quoteName(fcols[i]));
            rc.sql = "SELECT " + join(names, ", ") + " FROM " + tableRef() + " WHERE ROWID = ?";
        }
        const std::string sql = rc.sql; // the cache may be started again inside
        sqlite3_stmt* s = cached(sql, {id});
        if (s == nullptr)
            return {};
        if (!db->getnext(s)) {
            doneWith(s);
            return {};
        }
        const auto n = static_cast<std::size_t>(columnCount());
        rc.text.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const int32_t code = owned[i]->ftType;
            const auto k = static_cast<int32_t>(i);
            rc.text[i] = TsqlBase::genericType(code) == 3 ? std::to_string(db->getint64(s, k))
                                                          : db->getAsStr(s, code, k);
        }
        // The texts are copied by now; after this reset the cells of the statement can no longer
        // be read.
        doneWith(s);
        rc.served.assign(n, false);
        rc.id = id;
        rc.conn = db->db();
        rc.changes = sqlite3_total_changes64(db->db());
        rc.valid = true;
    }
    rc.served[at] = true;
    return rc.text[at];
}

// The text is converted by cellValue to the column's type. The write raises the connection's
// change count, which makes the row kept by getstr out of date.
bool TliteRead::setstr(int32_t col, int32_t row, const std::string& value) {
    ensureIds();
    int64_t id = 0;
    const TLiteColumn* c = column(col);
    if (c == nullptr || !rowIdOf(row, id))
        return false;
    return db->ExecSQL("UPDATE " + tableRef() + " SET " + TsqlBase::quoteName(fcols[col]) +
                           " = ? WHERE ROWID = ?",
                       TsqlParams{cellValue(c->ftType, value), id});
}

// The bytes are copied into fmem, a buffer shared with getColumnMem, so the pointer is good until
// the next call of either.
const std::vector<uint8_t>* TliteRead::getmem(int32_t col, int32_t row) {
    ensureIds();
    int64_t id = 0;
    if (!rowIdOf(row, id))
        return nullptr;
    sqlite3_stmt* s = cellStatement(col, id);
    if (s == nullptr)
        return nullptr;
    const bool has = db->getBlob(s, 0, fmem);
    doneWith(s);
    return has ? &fmem : nullptr;
}

// Unlike setstr, this does not fill the id list, so that must be done before; SetItem does it.
bool TliteRead::setmem(int32_t col, int32_t row, const std::vector<uint8_t>* value) {
    int64_t id = 0;
    if (column(col) == nullptr || !rowIdOf(row, id))
        return false;
    return db->ExecSQL("UPDATE " + tableRef() + " SET " + TsqlBase::quoteName(fcols[col]) +
                           " = ? WHERE ROWID = ?",
                       TsqlParams{value, id});
}

bool TliteRead::getNull(int32_t col, int32_t row) {
    ensureIds();
    int64_t id = 0;
    if (!rowIdOf(row, id))
        return true;
    sqlite3_stmt* s = cellStatement(col, id);
    if (s == nullptr)
        return true;
    const bool isNull = !db->getvalid(s, 0);
    doneWith(s);
    return isNull;
}

// Works one way: value false changes nothing and gives false, since a cell stops being null when a
// value is written to it.
bool TliteRead::setNull(int32_t col, int32_t row, bool value) {
    ensureIds();
    int64_t id = 0;
    if (!value || column(col) == nullptr || !rowIdOf(row, id))
        return false;
    return db->ExecSQL("UPDATE " + tableRef() + " SET " + TsqlBase::quoteName(fcols[col]) +
                           " = NULL WHERE ROWID = ?",
                       TsqlParams{id});
}

// Gives a pointer to the cell's bytes without copying them. They belong to the statement, so it
// becomes the running read and stays open; the pointer dies with finishRead or with the next read.
const void* TliteRead::gotocolrow(int32_t col, int32_t row) {
    int64_t id = 0;
    if (!rowIdOf(row, id))
        return nullptr;
    finishRead();
    sqlite3_stmt* s = cellStatement(col, id);
    if (s == nullptr)
        return nullptr;
    stmt = s;
    stmtCached = true;
    if (db->state() == 0)
        db->setState(2);
    try {
        const void* pt = nullptr;
        int64_t size = 0;
        if (db->getBlob(s, 0, pt, size))
            return pt;
    } catch (const std::exception&) {
        plat::report(plat::ReportKind::Error, ClassName() + " gotocolrow ouch");
    }
    return nullptr;
}

// Adds the column if it is missing. ftType matters just then: for a column that exists, setstr
// converts the text by the type it already has.
bool TliteRead::SetItem(const std::string& colname, int32_t ftType, int32_t row,
                        const std::string& value) {
    const int32_t col = FindOrAddCol(colname, ftType);
    return col >= 0 && setstr(col, row, value);
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, int32_t row, int64_t value) {
    const int32_t col = FindOrAddCol(colname, ftType);
    ensureIds();
    int64_t id = 0;
    if (col < 0 || !rowIdOf(row, id))
        return false;
    // The number is bound as it is, without the conversion that cellValue does for texts.
    return db->ExecSQL("UPDATE " + tableRef() + " SET " + TsqlBase::quoteName(fcols[col]) +
                           " = ? WHERE ROWID = ?",
                       TsqlParams{value, id});
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, int32_t row, double value) {
    const int32_t col = FindOrAddCol(colname, ftType);
    ensureIds();
    int64_t id = 0;
    if (col < 0 || !rowIdOf(row, id))
        return false;
    return db->ExecSQL("UPDATE " + tableRef() + " SET " + TsqlBase::quoteName(fcols[col]) +
                           " = ? WHERE ROWID = ?",
                       TsqlParams{value, id});
}

bool TliteRead::SetItem(const std::string& colname, int32_t ftType, int32_t row,
                        const std::vector<uint8_t>* value) {
    const int32_t col = FindOrAddCol(colname, ftType);
    ensureIds();
    return col >= 0 && setmem(col, row, value);
}

// ---- columns and values ----

std::string TliteRead::getColumnValue(const std::string& colName, const std::string& wherestr) {
    if (db == nullptr || fcols.indexOf(colName) < 0)
        return {};
    return db->getColumnValue(fname, colName, wherestr);
}

bool TliteRead::setColumnValue(const std::string& colName, const std::string& wherestr,
                               const std::string& value) {
    if (db == nullptr || fcols.indexOf(colName) < 0)
        return false;
    return db->setColumnValue(fname, colName, wherestr, value);
}

const std::vector<uint8_t>* TliteRead::getColumnMem(const std::string& colName,
                                                    const std::string& wherestr) {
    if (db == nullptr)
        return nullptr;
    // Without an order the first row SQLite finds is taken. The bytes land in fmem and replace
    // those of an earlier getmem.
    sqlite3_stmt* s = db->start("SELECT " + TsqlBase::quoteName(colName) + " FROM " + tableRef() +
                                optionalWhere(wherestr));
    if (s == nullptr)
        return nullptr;
    const bool found = db->getnext(s) && db->getBlob(s, 0, fmem);
    db->finish(s);
    return found ? &fmem : nullptr;
}

// Adds to the list without emptying it, unlike the method of the same name in TliteDB.
void TliteRead::getColumnValues(const std::string& colname, const std::string& wherestr,
                                plat::TStringList& list) {
    if (db == nullptr)
        return;
    sqlite3_stmt* s = db->start("SELECT " + TsqlBase::quoteName(colname) + " FROM " + tableRef() +
                                optionalWhere(wherestr));
    if (s == nullptr)
        return;
    while (db->getnext(s))
        list.add(db->getstr(s, 0));
    db->finish(s);
}

std::string TliteRead::getColumnValues(int32_t col, const std::string& wherestr) {
    const TLiteColumn* c = column(col);
    // A negative col is allowed and means ROWID; a number past the last column gives an empty
    // text.
    if (db == nullptr || (col >= 0 && c == nullptr))
        return {};
    const bool isRowId = c == nullptr;
    const int32_t code = isRowId ? 3 : c->ftType;
    const std::string what = isRowId ? "ROWID" : TsqlBase::quoteName(fcols[col]);
    sqlite3_stmt* s = db->start("SELECT " + what + " FROM " + tableRef() + optionalWhere(wherestr));
    if (s == nullptr)
        return {};
    std::vector<std::string> lines;
    while (db->getnext(s))
        lines.push_back(TsqlBase::genericType(code) == 3 ? std::to_string(db->getint64(s, 0))
                                                         : db->getAsStr(s, code, 0));
    db->finish(s);
    return join(lines, "\r\n");
}

// Writes the value to all rows that the filter in whereList lets through, which is the whole table
// when the filter is empty.
bool TliteRead::setcolumnValues(int32_t col, const std::string& value) {
    const TLiteColumn* c = column(col);
    if (c == nullptr)
        return false;
    return db->ExecSQL("UPDATE " + tableRef() + " SET " + TsqlBase::quoteName(fcols[col]) + " = ?" +
                           combinedWhere(""),
                       TsqlParams{cellValue(c->ftType, value)});
}

// Opens a cell for reading in pieces; the 0 asks for read access only. The caller has to close the
// handle with CloseBlobPtr. SQLite lets a handle expire when its row is changed.
sqlite3_blob* TliteRead::BlobPtr(const std::string& colname, int64_t rowid) {
    if (db == nullptr || db->db() == nullptr)
        return nullptr;
    std::string schema;
    std::string bare;
    sqltext::splitTableName(fname, schema, bare);
    if (schema.empty())
        schema = "main";
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db->db(), schema.c_str(), bare.c_str(), colname.c_str(), rowid, 0,
                          &blob) != SQLITE_OK) {
        if (blob != nullptr)
            sqlite3_blob_close(blob);
        return nullptr;
    }
    return blob;
}

int32_t TliteRead::BlobSize(sqlite3_blob* blob) {
    return blob != nullptr ? sqlite3_blob_bytes(blob) : 0;
}

// The caller's pointer is set to null, so a second call does nothing.
void TliteRead::CloseBlobPtr(sqlite3_blob*& blob) {
    if (blob != nullptr)
        sqlite3_blob_close(blob);
    blob = nullptr;
}

bool TliteRead::SaveAsCSV(const std::string& filename, const std::string& wherestr,
                          const plat::TStringList* columnsWanted) {
    // Blob columns are left out, and columnsWanted picks columns but does not order them: they
    // come in table order. If the read cannot start, the file is still written with its header
    // line.
    std::vector<int32_t> cols;
    std::vector<std::string> header;
    for (int32_t i = 0; i < columnCount(); ++i) {
        if (TsqlBase::genericType(owned[static_cast<std::size_t>(i)]->ftType) == 15)
            continue;
        if (columnsWanted != nullptr && columnsWanted->indexOf(fcols[i]) < 0)
            continue;
        cols.push_back(i);
        header.push_back(csv_detail::field(fcols[i], true));
    }
    plat::TStringList lines;
    lines.add(join(header, ","));
    if (StartRead(wherestr)) {
        std::vector<std::string> fields;
        while (nextRow()) {
            fields.clear();
            for (int32_t i : cols) {
                TLiteColumn* c = getItem(i);
                const int32_t generic = TsqlBase::genericType(c->ftType);
                if (generic == 1) {
                    fields.push_back(csv_detail::field(c->gets(), true));
                    continue;
                }
                // Numbers as stored, with "." whatever the locale; a NULL stays empty and a
                // text kept in a numeric column is written as a text.
                std::string field;
                switch (c->startIndex >= 0 ? sqlite3_column_type(stmt, c->startIndex)
                                           : SQLITE_NULL) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    field = std::to_string(db->getint64(stmt, c->startIndex));
                    break;
                case SQLITE_FLOAT:
                    // Six decimal places are used when the column has no number of its own.
                    field = generic == 6
                                ? Tos::DoubleToStringUK(c->decplaces > 0 ? c->decplaces : 6,
                                                        db->getdouble(stmt, c->startIndex))
                                : db->getstr(stmt, c->startIndex);
                    break;
                default:
                    field = csv_detail::field(db->getstr(stmt, c->startIndex), false);
                    break;
                }
                fields.push_back(field);
            }
            lines.add(join(fields, ","));
        }
    }
    return lines.saveToFile(filename, "\r\n");
}

// ---- writing rows ----

int64_t TliteRead::doUpdate(const std::string& wherestr, const TsqlParams& params, bool clear) {
    // Writes the staged columns: an UPDATE if there is a condition, an INSERT if wherestr is
    // empty. Gives the number of rows changed, -1 for a failure, and -2 when an UPDATE was asked
    // for but no column is staged.
    if (db == nullptr || !tableexists)
        return -1;
    std::vector<TLiteColumn*> cols;
    for (auto& c : owned)
        if (c->used || c->directMem != nullptr || c->ftoNull)
            cols.push_back(c.get());
    std::vector<std::string> names;
    TsqlParams values;
    for (TLiteColumn* c : cols) {
        names.push_back(TsqlBase::quoteName(fcols[c->colnameIndex]));
        // ftoNull wins over any value. fnull counts only while no directMem is set, so bytes given
        // later replace a NULL.
        if (c->ftoNull || (c->fnull && c->directMem == nullptr)) {
            values.emplace_back(nullptr);
            continue;
        }
        switch (TsqlBase::genericType(c->ftType)) {
        case 1:
            values.emplace_back(c->fs);
            break;
        case 3:
            values.emplace_back(c->fi);
            break;
        case 6:
            values.emplace_back(c->fd);
            break;
        default:
            // The caller's bytes come before the column's own. Only the pointer is kept in values,
            // so the bytes must stay alive until the statement has run.
            values.emplace_back(c->directMem != nullptr ? c->directMem : c->fmem.get());
            break;
        }
    }
    std::string sql;
    if (!wherestr.empty()) {
        if (cols.empty())
            return -2;
        std::vector<std::string> assignments;
        for (const std::string& n : names)
            assignments.push_back(n + " = ?");
        sql = "UPDATE " + tableRef() + " SET " + join(assignments, ", ") + " WHERE (" + wherestr +
              ")";
        // The parameters of the condition come last, as its question marks do: with two columns
        // set, the first of them is number 3.
        values.insert(values.end(), params.begin(), params.end());
    } else if (cols.empty()) {
        // SQL has no INSERT with an empty column list, so a row without staged values is made this
        // way.
        sql = "INSERT INTO " + tableRef() + " DEFAULT VALUES";
    } else {
        sql = "INSERT INTO " + tableRef() + " ( " + join(names, ", ") + " ) VALUES ( " +
              marks(names.size()) + " );";
    }
    if (clear)
        for (TLiteColumn* c : cols)
            c->used = false;
    if (debug)
        plat::report(plat::ReportKind::Info, sql);
    const bool ok = db->ExecSQL(sql, values);
    // An UPDATE that matches no row succeeds with 0 changes; updateOrAdd relies on this.
    const int64_t changes = ok ? sqlite3_changes64(db->db()) : -1;
    // Must follow ExecSQL, because it frees the fmem buffers that values still points to.
    if (clear)
        clearvalues();
    return changes;
}

// The -2 for nothing to write counts as success. An empty wherestr does not update all rows but
// inserts a new one.
bool TliteRead::update(const std::string& wherestr, bool clear) {
    return doUpdate(wherestr, {}, clear) != -1;
}

bool TliteRead::update(const std::string& wherestr, const TsqlParams& params, bool clear) {
    return doUpdate(wherestr, params, clear) != -1;
}

bool TliteRead::insertNew(bool clear) {
    return doUpdate("", {}, clear) != -1;
}

bool TliteRead::updateOrAdd(const std::string& wherestr) {
    // The values are kept here so that insertNew can write the same ones if no row matched. With 0
    // changes the row is added; with -2, where nothing was staged, a row of defaults is added
    // unless one already matches. After 1 or more changes the staged values are just cleared.
    const int64_t changed = doUpdate(wherestr, {}, false);
    if (changed == -1) {
        clearvalues();
        return false;
    }
    if (changed == 0 || (changed == -2 && !exists(wherestr)))
        return insertNew(true);
    clearvalues();
    return true;
}

bool TliteRead::addNewRow() {
    if (db == nullptr || !db->ExecSQL("INSERT INTO " + tableRef() + " DEFAULT VALUES"))
        return false;
    // The count goes up but idList does not grow, so the new row has no number yet.
    ++frowcount;
    return true;
}

bool TliteRead::Delete(const std::string& wherestr) {
    return Delete(wherestr, TsqlParams{});
}

// An empty condition empties the whole table. A condition that matches nothing runs no DELETE and
// still gives true.
bool TliteRead::Delete(const std::string& wherestr, const TsqlParams& params) {
    if (db == nullptr || !tableexists)
        return false;
    bool ok = true;
    if (wherestr.empty()) {
        ok = db->ExecSQL("DELETE FROM " + tableRef());
    } else if (exists(wherestr, params)) {
        ok = db->ExecSQL("DELETE FROM " + tableRef() + " WHERE (" + wherestr + ");", params);
    }
    // Row numbers move up after a delete: with row 3 gone, the old row 4 is row 3. The new list
    // covers the whole table, whatever condition the earlier one had.
    refreshIDs();
    return ok;
}

bool TliteRead::Delete(int32_t row) {
    int64_t id = 0;
    return rowIdOf(row, id) && Delete("ROWID = ?", {id});
}

bool TliteRead::Delete(const TiList& rows) {
    // All numbers are turned into rowids before anything is deleted, because Delete makes the list
    // anew and the numbers would shift in between. One number out of range stops the call with no
    // row deleted.
    TsqlParams ids;
    for (int32_t row : rows) {
        int64_t id = 0;
        if (!rowIdOf(row, id))
            return false;
        ids.emplace_back(id);
    }
    if (ids.empty())
        return false;
    return Delete("ROWID IN (" + marks(ids.size()) + ")", ids);
}

bool TliteRead::deleteAll() {
    return Delete(std::string());
}

// Key columns are left out so that copied rows get keys of their own instead of clashing with the
// originals.
std::vector<std::string> TliteRead::nonPrimaryNames() const {
    std::vector<std::string> names;
    for (const auto& c : owned)
        if (!c->primary)
            names.push_back(TsqlBase::quoteName(fcols[c->colnameIndex]));
    return names;
}

bool TliteRead::copyRowsBound(const std::string& wherestr, const TsqlParams& params,
                              const std::string& changestr) {
    if (db == nullptr || !tableexists)
        return false;
    const std::string names = join(nonPrimaryNames(), ", ");
    if (names.empty())
        return false;
    // SQLite numbers new rows from the highest rowid up, so this value parts the old rows from the
    // copies: with 40 here, three copies get 41 to 43 and changestr runs on ROWID > 40 alone.
    const int64_t high = getLastRowID();
    if (high < 0)
        return false;
    // Copy and change stand or fall together: if changestr fails, the copied rows are rolled back
    // too.
    return inSavepoint(*db, "qv_copyrows", [&] {
        if (!db->ExecSQL("INSERT INTO " + tableRef() + " (" + names + ") SELECT " + names +
                             " FROM " + tableRef() + optionalWhere(wherestr),
                         params))
            return false;
        return changestr.empty() ||
               db->ExecSQL("UPDATE " + tableRef() + " SET " + changestr + " WHERE ROWID > ?",
                           TsqlParams{high});
    });
}

bool TliteRead::copyRows(const std::string& wherestr, const std::string& changestr) {
    return copyRowsBound(wherestr, {}, changestr);
}

bool TliteRead::swapRows(int64_t rowidA, int64_t rowidB) {
    return db != nullptr && db->swapRows(fname, rowidA, rowidB);
}

bool TliteRead::insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy) {
    if (db == nullptr || !tableexists)
        return false;
    // copyRowsBound opens its own savepoint inside this one, so a false answer further down also
    // removes a row it has already added.
    return inSavepoint(*db, "qv_insertrow", [&] {
        const int64_t before = getLastRowID();
        if (asCopy ? !copyRowsBound("ROWID = ?", {rowIdAtInsertionPoint}, "") : !addNewRow())
            return false;
        TrowIds ids;
        if (sqlite3_stmt* s = db->start("SELECT ROWID FROM " + tableRef() + " ORDER BY ROWID")) {
            while (db->getnext(s))
                ids.push_back(db->getint64(s, 0));
            db->finish(s);
        }
        // A copy of a row that does not exist adds nothing to move.
        if (ids.empty() || ids.back() <= before)
            return false;
        // With rows 1, 2, 3 and the new row 4, an insertion point of 2 is found at place 1, and
        // the shift starts there. If the point does not exist, the new row stays at the end and
        // the call succeeds.
        const auto at = std::find(ids.begin(), ids.end(), rowIdAtInsertionPoint);
        if (at == ids.end())
            return true;
        // The new row is last: every row from the insertion point moves one on and the new row
        // comes round to it.
        return db->shiftRowsDown(fname, ids, static_cast<std::size_t>(at - ids.begin()), false);
    });
}

bool TliteRead::importtable(const std::string& database, const std::string& tablename,
                            const std::string& wherestr, const std::string& changestr) {
    if (db == nullptr || !tableexists)
        return false;
    if (os == nullptr || !os->FileExists(database)) {
        plat::report(plat::ReportKind::Error, ClassName() + " importtable: no file " + database);
        return false;
    }
    auto other = std::make_unique<TliteDB>();
    other->foreign = true;
    other->setfile(database);
    if (!other->valid())
        return false;
    // ATTACH joins only files of the same text encoding, and only outside a transaction; any
    // other file is read through its own connection.
    if (db->inTransaction() || other->encoding != db->encoding)
        return importFrom(*other, tablename, wherestr, changestr);
    // Closes the separate connection before the same file is attached to this one.
    other.reset();
    if (!db->ExecSQL("ATTACH DATABASE ? AS newdb", TsqlParams{database}, false))
        return false;
    const bool ok = importFrom(*db, "newdb." + TsqlBase::q(tablename), wherestr, changestr);
    // Runs after a failed import too, so that the name newdb is free for the next one. The reader
    // that importFrom makes is gone by then, and its cached statements with it.
    db->ExecSQL("DETACH newdb", TsqlParams{}, false);
    return ok;
}

bool TliteRead::importtable(const std::string& tablename, const std::string& wherestr,
                            const std::string& changestr) {
    if (db == nullptr)
        return false;
    return importFrom(*db, tablename, wherestr, changestr);
}

bool TliteRead::importFrom(TliteDB& source, const std::string& sourceTable,
                           const std::string& wherestr, const std::string& changestr) {
    if (db == nullptr || !tableexists)
        return false;
    // Taken before any row is added, so that changestr touches the imported rows alone.
    const int64_t high = getLastRowID();
    if (high < 0)
        return false;
    TliteRead other(&source, sourceTable);
    if (!other.tableexists) {
        plat::report(plat::ReportKind::Error,
                     ClassName() + " importtable: no table " + sourceTable);
        return false;
    }
    std::vector<std::string> targets;
    std::vector<std::string> sources;
    for (int32_t i = 0; i < other.columnCount(); ++i) {
        const std::string colname = other.columns()[i];
        if (plat::sameTextAscii(colname, "qv_rowid"))
            continue;
        const int32_t code = other.getItem(i)->ftType;
        std::string target = colname;
        const int here = fcols.indexOf(colname);
        if (here >= 0 && owned[static_cast<std::size_t>(here)]->ftType != code) {
            // A column of another type takes the values under "name (n)": the first such
            // column of the same type, or a new one.
            for (int n = 1;; ++n) {
                // If size is a text in the source and a number here, "size (1)" is tried; should
                // that exist with a third type, "size (2)" is next.
                target = colname + " (" + std::to_string(n) + ")";
                const int at = fcols.indexOf(target);
                if (at < 0 || owned[static_cast<std::size_t>(at)]->ftType == code)
                    break;
            }
        }
        // Missing columns are added before the savepoint opens, so they stay in the table if
        // copying the rows then fails.
        if (FindOrAddCol(target, code) < 0)
            return false;
        // Both lists grow together, since the nth source column is written to the nth target
        // column.
        targets.push_back(TsqlBase::quoteName(target));
        sources.push_back(TsqlBase::quoteName(colname));
    }
    if (targets.empty())
        return false;
    const std::string select = "SELECT " + join(sources, ", ") + " FROM " +
                               sqltext::tableRef(sourceTable) + optionalWhere(wherestr);
    const std::string insert = "INSERT INTO " + tableRef() + " (" + join(targets, ", ") + ")";
    return inSavepoint(*db, "qv_import", [&] {
        // Within one connection a single INSERT with SELECT does the copy; between two,
        // copyRowsFrom carries the rows over and reports failure with a negative number.
        const bool copied = &source == db ? db->ExecSQL(insert + " " + select)
                                          : db->copyRowsFrom(source, select, {}, insert) >= 0;
        if (!copied)
            return false;
        return changestr.empty() ||
               db->ExecSQL("UPDATE " + tableRef() + " SET " + changestr + " WHERE ROWID > ?",
                           TsqlParams{high});
    });
}

// ---- notes ----

bool TliteRead::getColumnNotes(const std::string& colname, const std::string& wherestr,
                               Tnotes& notes) {
    // mem is the shared buffer fmem, so it is loaded into notes at once. Without a row or a blob,
    // notes keeps what it had.
    const std::vector<uint8_t>* mem = getColumnMem(colname, wherestr);
    if (mem == nullptr)
        return false;
    notes.LoadFromMem(*mem);
    return true;
}

} // namespace qv
