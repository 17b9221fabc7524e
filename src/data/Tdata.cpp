#include "data/Tdata.h"

#include "foundation/Tos.h"
#include "objects/r_csv.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/TxlsxRead.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

std::string withExtension(const std::string& path, const char* ext) {
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

// Copies `from` over `to` through a new file beside `to` that is renamed over it only when
// complete, so that a failed copy leaves `to` as it was.
bool replaceFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    const std::string part = to + ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

} // namespace

Tdata::Tdata() = default;

Tdata::~Tdata() {
    clear();
}

void Tdata::clear() {
    dbf.reset();
    csv.reset();
    xlsx.reset();
    sheetLoaded = false;
    sqlite.reset();
    sqlColumns.reset();
    rowIds.clear();
    if (!tempDbf.empty()) {
        std::error_code ec;
        fs::remove(tempDbf, ec);
        fs::remove(withExtension(tempDbf, ".cpg"), ec);
        tempDbf.clear();
    }
    sourceDbf.clear();
    filetype = 0;
    filename.clear();
    ftable.clear();
    setchanged(false);
}

void Tdata::setchanged(bool value) {
    if (fchanged == value)
        return;
    fchanged = value;
    onChanged.raise(this);
}

bool Tdata::setname(const std::string& name) {
    clear();
    const int32_t type = os ? os->getFileType(name) : 0;
    if (type == typeSqlite)
        return sqlLiteOpen(name);
    if (type != typeDbase && type != typeCsv && type != typeWorkbook)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(name, ec))
        return false;
    try {
        if (type == typeDbase) {
            // Edits go to a working copy; the source changes only through updateOriginal.
            tempDbf = os->tempfilename("dbf");
            fs::copy_file(name, tempDbf, fs::copy_options::overwrite_existing);
            if (fs::exists(withExtension(name, ".cpg"), ec))
                fs::copy_file(withExtension(name, ".cpg"), withExtension(tempDbf, ".cpg"),
                              fs::copy_options::overwrite_existing);
            dbf = std::make_unique<Tdbf>();
            dbf->supressOEM = true;
            dbf->setfname(tempDbf);
            if (dbf->f < 0)
                throw std::runtime_error("not a dBase table");
            sourceDbf = name;
        } else if (type == typeCsv) {
            csv = std::make_unique<Tcsv>();
            csv->setname(name);
        } else {
            xlsx = std::make_unique<TxlsxRead>(name);
            if (xlsx->sheets().count() == 0)
                throw std::runtime_error("no sheets in the workbook");
        }
    } catch (const std::exception& e) {
        log("Tdata.setname " + name + ": " + e.what());
        clear();
        return false;
    }
    filetype = type;
    filename = name;
    return true;
}

bool Tdata::sqlLiteOpen(const std::string& name) {
    if (!r_sqlite::isSqlite(name))
        return false;
    clear();
    auto db = std::make_unique<TliteDB>();
    // Failures are answered through the calls' results and logged here, not shown one by one.
    db->suppressErrorMessages = true;
    db->setfile(name);
    if (!db->valid() || db->FailedToOpen()) {
        log("Tdata.sqlLiteOpen " + name + ": the database did not open");
        return false;
    }
    db->gettables();
    sqlite = std::move(db);
    sqlColumns = std::make_unique<Tcolumns>();
    filetype = typeSqlite;
    filename = name;
    return true;
}

void Tdata::readRowIds() {
    sqlite->getRowIDs(ftable, "", rowIds);
}

void Tdata::setTable(const std::string& name) {
    ftable = name;
    if (sqlite) {
        rowIds.clear();
        sqlColumns->clear();
        if (sqlite->tables().indexOf(name) < 0)
            return;
        sqlite->getColumns(name, *sqlColumns);
        readRowIds();
        return;
    }
    if (!xlsx)
        return;
    if (xlsx->sheets().indexOf(name) < 0) {
        sheetLoaded = false;
        return;
    }
    try {
        xlsx->setSheet(name);
        sheetLoaded = true;
    } catch (const std::exception& e) {
        log("Tdata.setTable " + name + ": " + e.what());
        sheetLoaded = false;
    }
}

const plat::TStringList* Tdata::ftables() const {
    if (sqlite)
        return &sqlite->tables();
    return xlsx ? &xlsx->sheets() : nullptr;
}

Tcolumns* Tdata::getcolumns() const {
    if (dbf)
        return &dbf->columns;
    if (csv)
        return csv->columns.get();
    if (sqlite)
        return sqlColumns.get();
    if (xlsx && sheetLoaded)
        return &xlsx->columns();
    return nullptr;
}

int32_t Tdata::records() const {
    if (dbf)
        return dbf->records();
    if (csv && csv->dbf())
        return csv->dbf()->records();
    if (sqlite)
        return static_cast<int32_t>(rowIds.size());
    if (xlsx && sheetLoaded)
        return xlsx->records();
    return 0;
}

bool Tdata::validCell(int32_t col, int32_t row) const {
    const Tcolumns* cols = getcolumns();
    return cols && col >= 0 && col < cols->getcount() && row >= 0 && row < records();
}

std::string Tdata::getRawItem(int32_t col, int32_t row) {
    if (!validCell(col, row))
        return {};
    if (dbf)
        return dbf->getString(col, row);
    if (csv)
        return csv->dbf()->getString(col, row);
    if (sqlite) {
        // Names from the file are quoted identifiers; the row id is a bound value.
        sqlite3_stmt* stmt =
            sqlite->start("SELECT " + TsqlBase::quoteName(sqlColumns->getName(col)) + " FROM " +
                              TsqlBase::quoteName(ftable) + " WHERE _rowid_ = ?",
                          TsqlParams{rowIds[static_cast<std::size_t>(row)]});
        std::string value;
        if (stmt && sqlite->getnext(stmt))
            value = sqlite->getstr(stmt, 0);
        sqlite->finish(stmt);
        return value;
    }
    return xlsx->getItem(col, row);
}

bool Tdata::setrawitem(int32_t col, int32_t row, const std::string& value) {
    if (filetype == 0 || !validCell(col, row))
        return false;
    if (xlsx) {
        // A workbook is never written back, so an edit taken here would be lost at saving.
        plat::report(plat::ReportKind::Warning,
                     "Workbook cells are read-only: " + filename + " is not written back.");
        return false;
    }
    bool written = false;
    std::string reason;
    try {
        if (dbf)
            written = dbf->setStringValue(col, row, value);
        else if (csv)
            written = csv->dbf()->setStringValue(col, row, value);
        else
            written = sqlite->ExecSQL("UPDATE " + TsqlBase::quoteName(ftable) + " SET " +
                                          TsqlBase::quoteName(sqlColumns->getName(col)) +
                                          " = ? WHERE _rowid_ = ?",
                                      TsqlParams{value, rowIds[static_cast<std::size_t>(row)]});
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // A value that did not reach the source must not look written nor make the table ask to
    // be saved.
    if (!written) {
        log("setRawItem failed: " + std::to_string(col) + " " + std::to_string(row) + "  " + value +
            (reason.empty() ? "" : " (" + reason + ")"));
        return false;
    }
    setchanged(true);
    return true;
}

Tdbf* Tdata::tableDbf() const {
    if (dbf)
        return dbf.get();
    return csv ? csv->dbf() : nullptr;
}

bool Tdata::swapRows(int32_t a, int32_t b) {
    if (!validRow(a) || !validRow(b))
        return false;
    bool done = false;
    if (Tdbf* t = tableDbf())
        done = t->Swaprows(a, b);
    else if (sqlite)
        done = sqlite->swapRows(ftable, rowIds[static_cast<std::size_t>(a)],
                                rowIds[static_cast<std::size_t>(b)]);
    if (done)
        setchanged(true);
    return done;
}

bool Tdata::deleteRow(int32_t row) {
    if (!validRow(row))
        return false;
    bool done = false;
    if (Tdbf* t = tableDbf()) {
        done = t->deleteRow(row);
    } else if (sqlite) {
        const auto at = rowIds.begin() + row;
        done = sqlite->ExecSQL("DELETE FROM " + TsqlBase::quoteName(ftable) + " WHERE _rowid_ = ?",
                               TsqlParams{*at});
        if (done)
            rowIds.erase(at);
    }
    if (done)
        setchanged(true);
    return done;
}

bool Tdata::insertSqliteRow(int32_t row, bool asCopy) {
    const TrowIds before = rowIds;
    // One transaction for the new row and every exchange: a commit per step would make an insert
    // near the top of a large table take minutes, and a failed step must not leave the rows
    // half moved.
    const bool ok = sqlite->inSavepoint("qv_insert_row", [&] {
        if (!sqlite->addnewRow(ftable))
            return false;
        readRowIds();
        const int32_t last = static_cast<int32_t>(rowIds.size()) - 1;
        for (int32_t p = last - 1; p >= row; --p) {
            const int64_t from = rowIds[static_cast<std::size_t>(p)];
            const int64_t to = rowIds[static_cast<std::size_t>(p + 1)];
            if (!(asCopy ? sqlite->copyRow(ftable, from, to) : sqlite->swapRows(ftable, from, to)))
                return false;
        }
        return true;
    });
    if (!ok)
        rowIds = before;
    return ok;
}

bool Tdata::insertRow(int32_t row) {
    if (!validRow(row))
        return false;
    bool done = false;
    if (Tdbf* t = tableDbf())
        done = t->insertRow(row);
    else if (sqlite)
        done = insertSqliteRow(row, false);
    if (done)
        setchanged(true);
    return done;
}

bool Tdata::insertRowAsCopy(int32_t row) {
    if (!validRow(row))
        return false;
    bool done = false;
    if (Tdbf* t = tableDbf())
        done = t->insertRowAsCopy(row);
    else if (sqlite)
        done = insertSqliteRow(row, true);
    if (done)
        setchanged(true);
    return done;
}

int32_t Tdata::addrow() {
    if (Tdbf* t = tableDbf())
        return t->addrow();
    if (sqlite && sqlite->tables().indexOf(ftable) >= 0 && sqlite->addnewRow(ftable))
        readRowIds();
    return -1;
}

bool Tdata::validColumn(int32_t col) const {
    const Tcolumns* cols = getcolumns();
    return cols && col >= 0 && col < cols->getcount() && (tableDbf() || sqlite);
}

bool Tdata::swapColumns(int32_t a, int32_t b) {
    if (!validColumn(a) || !validColumn(b))
        return false;
    bool done = false;
    if (Tdbf* t = tableDbf()) {
        done = t->swapColumns(a, b);
        if (done && csv)
            csv->columns->Swap(a, b);
    } else {
        done = sqlite->swapColumns(ftable, sqlColumns->getName(a), sqlColumns->getName(b));
        if (done)
            sqlColumns->Swap(a, b);
    }
    if (done)
        setchanged(true);
    return done;
}

int32_t Tdata::widthForType(int32_t dType, int32_t dplaces) const {
    if (!tableDbf() && !sqlite)
        return 0;
    switch (dType) {
    case 2:
    case 3:
    case 4:
        return 12;
    case 5:
        return 1;
    case 6:
        return dplaces + 12;
    case 9:
        return 8;
    default:
        return 40;
    }
}

bool Tdata::InsertColumn(int32_t col, int32_t dType, int32_t width, int32_t dplaces,
                         const std::string& name, const std::string& def) {
    Tcolumns* cols = getcolumns();
    bool done = false;
    if (cols && col <= cols->getcount() - 1 && (tableDbf() || sqlite)) {
        const int32_t at = col < 0 ? cols->getcount() : col;
        const auto type = static_cast<uint32_t>(dType);
        if (Tdbf* t = tableDbf()) {
            done = t->InsertColumn(at, type, width, dplaces, name);
            if (done && csv) {
                Tcolumn* c = csv->columns->Insert(at, type);
                c->name = name;
                c->decplaces = dplaces;
                c->dbfwidth = width;
            }
        } else {
            done = sqlite->insertField(ftable, name, dType, col < 0 ? -1 : col, def);
            if (done) {
                Tcolumn* c = sqlColumns->Insert(at, type);
                c->name = name;
                c->decplaces = dplaces;
                c->dbfwidth = width;
            }
        }
        if (done && tableDbf() && !def.empty())
            for (int32_t r = 0; r < records(); ++r)
                setrawitem(at, r, def);
    }
    log("column added " + name);
    if (done)
        setchanged(true);
    return done;
}

bool Tdata::InsertColumn(int32_t col, int32_t dType, int32_t dplaces, const std::string& name,
                         const std::string& def) {
    return InsertColumn(col, dType, widthForType(dType, dplaces), dplaces, name, def);
}

bool Tdata::addColumn(int32_t dType, int32_t dplaces, const std::string& name,
                      const std::string& def) {
    return InsertColumn(-1, dType, dplaces, name, def);
}

bool Tdata::DeleteColumn(int32_t col) {
    bool done = false;
    if (validColumn(col)) {
        if (Tdbf* t = tableDbf()) {
            done = t->DeleteColumn(col);
            if (done && csv)
                csv->columns->Delete(col);
        } else {
            done = sqlite->DeleteColumn(ftable, sqlColumns->getName(col));
            if (done)
                sqlColumns->Delete(col);
        }
    }
    // The data table window relies on a delete, even a refused one, offering to save.
    setchanged(true);
    return done;
}

bool Tdata::DeleteColumns(const std::vector<int32_t>& cols) {
    if (cols.empty())
        return false;
    for (int32_t c : cols)
        if (!validColumn(c))
            return false;
    // From the last column to the first, so that the indexes still to go keep their places.
    std::vector<int32_t> order = cols;
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    bool done = false;
    if (Tdbf* t = tableDbf()) {
        done = t->DeleteColumns(order);
        if (done && csv)
            for (int32_t c : order)
                csv->columns->Delete(c);
    } else {
        // One column at a time by its own name (names may hold any character), all or none.
        done = sqlite->inSavepoint("qv_delete_columns", [&] {
            for (int32_t c : order)
                if (!sqlite->DeleteColumn(ftable, sqlColumns->getName(c)))
                    return false;
            return true;
        });
        if (done)
            for (int32_t c : order)
                sqlColumns->Delete(c);
    }
    if (done)
        setchanged(true);
    return done;
}

bool Tdata::RenameColumn(int32_t col, const std::string& newname) {
    if (!validColumn(col))
        return false;
    bool done = false;
    if (Tdbf* t = tableDbf()) {
        done = t->renameColumn(col, newname);
        if (done && csv)
            csv->columns->getitem(col)->name = newname;
    } else {
        done = sqlite->renameColumn(ftable, sqlColumns->getName(col), newname);
        if (done)
            sqlColumns->getitem(col)->name = newname;
    }
    setchanged(true);
    return done;
}

bool Tdata::updateOriginal() {
    bool ok = true;
    if (dbf) {
        ok = replaceFile(tempDbf, sourceDbf);
    } else if (csv) {
        ok = csv->updateOriginal();
    }
    if (ok)
        setchanged(false);
    else
        // The edits stay in the working copy and the table stays changed, so they can be saved
        // again once the file can be written.
        plat::report(plat::ReportKind::Error, "The edits could not be written to " + filename +
                                                  "; they are kept until the table is closed.");
    return ok;
}

} // namespace qv
