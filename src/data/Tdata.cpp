/*
 * Presents a drawing's objects, a dBase table, a CSV file, a SQLite table or a workbook sheet as
 * one grid of text cells addressed by column and row. Opening a source first closes the one
 * before, and the row, column and save methods then branch on whichever source pointer is set.
 * SQLite databases and workbooks hold several tables, so setTable must follow the opening before
 * there are rows to read. Displayed rows pass through trueRow, which applies the filter, while the
 * raw methods take the source's own row numbers. Accepted edits go through setchanged, and the
 * save methods clear that flag once the data is written.
 */
#include "data/Tdata.h"

#include "data/TdataFilter.h"
#include "foundation/Tos.h"
#include "foundation/r_types.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "objects/r_csv.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/TxlsxRead.h"
#include "storage/r_sqlite.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>
#include <unordered_map>

namespace qv {

namespace fs = std::filesystem;

namespace {

// Swaps the extension or adds a missing one: "a/t.dbf" with ".cpg" gives "a/t.cpg". Opening and
// clearing both use it, so that the companion file is found again under the same name.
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
    // The rename runs only after a complete copy. Until then `to` has not been touched, so every
    // failure up to here costs no more than the ".part" file.
    if (!ec)
        fs::rename(part, to, ec);
    if (ec) {
        // The clean-up has its own error code because the part file may not exist at all, and that
        // must not throw.
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    }
    return true;
}

// The type and name word of each pseudo-column's descriptor.
struct TpseudoColumn {
    int32_t index;
    uint32_t type;
    const char* word;
};
constexpr TpseudoColumn kPseudoColumns[] = {
    {Tdata::colStyleName, 1, "style name"},
    {Tdata::colCaption, 1, "caption"},
    {Tdata::colHectares, 6, "hectares"},
    {Tdata::colZ, 6, "z"},
    {Tdata::colLength, 6, "length"},
    {Tdata::colArea, 6, "area"},
    {Tdata::colId, 1, "id"},
    {Tdata::colObjectType, 1, "object type"},
    {Tdata::colStyleNumber, 3, "style number"},
};

// A number typed into a cell: "." as the decimal point, as cells travel, else the user's form.
double cellNumber(const std::string& value) {
    double d = 0;
    if (r_dataFilter::readPointNumber(value, d))
        return d;
    // Reached when the text is not a plain point number. Without `os` there is no user format to
    // read it by, and the cell becomes 0.
    return os ? os->StrToDouble(value) : 0;
}

// An empty list stands for the whole table, so callers pass on an optional selection unchanged.
// With 3 records it becomes 0, 1, 2; a negative count gives no rows.
TiList allRows(const std::vector<int32_t>& rowList, int32_t records) {
    if (!rowList.empty())
        return rowList;
    TiList rows(static_cast<std::size_t>(std::max(records, 0)));
    for (int32_t r = 0; r < records; ++r)
        rows[static_cast<std::size_t>(r)] = r;
    return rows;
}

} // namespace

// Null for a type without a word, which drawingCell turns into an empty cell. The word is a key
// for the translation lookup, not yet the text shown.
const char* Tdata::objectTypeWord(int32_t obtype) {
    switch (obtype) {
    case 1:
        return "point";
    case 2:
        return "line";
    case 6:
        return "polygon";
    case 20:
        return "text";
    default:
        return nullptr;
    }
}

// The empty schema stands in whenever no source or no sheet is open, so that getcolumns has
// something to return and its callers can simply count zero columns.
Tdata::Tdata()
    : pseudoColumn(std::make_unique<Tcolumn>()), noColumns(std::make_unique<Tcolumns>()) {}

// Clearing here removes the temporary files as well as freeing the source. If edits were pending,
// the change event is still raised, so listeners must be able to take it during destruction.
Tdata::~Tdata() {
    clear();
}

// Closes the source without saving, so pending edits must be written before. `g` goes first
// because it may point into `drawing`, and the table objects are released before the working copy
// beneath them is deleted.
void Tdata::clear() {
    g = nullptr;
    drawing.reset();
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
    // Last, so that a listener to the change event finds the table already empty.
    setchanged(false);
}

// The event marks a change of state, not each edit: ten edits in a row raise it once, and the next
// save raises it again.
void Tdata::setchanged(bool value) {
    if (fchanged == value)
        return;
    fchanged = value;
    onChanged.raise(this);
}

// Shows a collection that belongs to the caller: `drawing` stays empty, so clear only forgets the
// pointer. It must not be the collection held in `drawing`, since that one is freed before it is
// assigned. With no file name set, writeOriginal has nowhere to write it.
void Tdata::setg(TgobArray* collection) {
    clear();
    g = collection;
    if (g)
        filetype = typeDrawing;
}

// Any difference in the time counts, an earlier one too, as when an old copy is put back. A file
// whose time cannot be read counts as unchanged, and so does a table without a file name.
bool Tdata::changedOnDisk() const {
    if (filename.empty())
        return false;
    std::error_code ec;
    const auto now = fs::last_write_time(filename, ec);
    return !ec && now != openedTime;
}

// Opens by the type that getFileType gives for the name. The previous source is closed even when
// the new one fails, so after false nothing is open.
bool Tdata::setname(const std::string& name) {
    clear();
    {
        // Taken before the contents are read, so that a write by another program during the
        // reading shows up in changedOnDisk.
        std::error_code ec;
        openedTime = fs::last_write_time(name, ec);
    }
    const int32_t type = os ? os->getFileType(name) : 0;
    if (type == typeSqlite)
        return sqlLiteOpen(name);
    if (type == typeDrawing) {
        // Read into a local collection, so that a failed reading never becomes the open source.
        auto read = std::make_unique<TgobArray>();
        if (!r_Dra::ReadDra(*read, name)) {
            log("Tdata.setname " + name + ": the drawing could not be read");
            return false;
        }
        // The drawing's column layout is remembered under its file name.
        read->columns().setname = name;
        drawing = std::move(read);
        g = drawing.get();
        filetype = typeDrawing;
        filename = name;
        return true;
    }
    if (type != typeDbase && type != typeCsv && type != typeWorkbook)
        return false;
    std::error_code ec;
    if (!fs::is_regular_file(name, ec))
        return false;
    try {
        if (type == typeDbase) {
            // Edits go to a working copy; the source changes only through updateOriginal.
            tempDbf = os->tempfilename("dbf");
            // The name of the copy is already in `tempDbf`, so if this throws, clear in the
            // handler below removes whatever was written.
            fs::copy_file(name, tempDbf, fs::copy_options::overwrite_existing);
            // The companion is looked for beside the table under the same stem, so it has to be
            // renamed to match the working copy.
            if (fs::exists(withExtension(name, ".cpg"), ec))
                fs::copy_file(withExtension(name, ".cpg"), withExtension(tempDbf, ".cpg"),
                              fs::copy_options::overwrite_existing);
            dbf = std::make_unique<Tdbf>();
            dbf->supressOEM = true;
            dbf->setfname(tempDbf);
            // Thrown rather than returned, so that a file that is no table takes the same path as
            // a failed copy: log, clear, false.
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
    // Set only after everything has opened; until then a filetype of 0 marks the table as closed.
    filetype = type;
    filename = name;
    return true;
}

// The file is tested before anything is closed, so a direct call with another kind of file leaves
// the current source open. After success the list of tables is known, but no rows exist until
// setTable.
bool Tdata::sqlLiteOpen(const std::string& name) {
    if (!r_sqlite::isSqlite(name))
        return false;
    clear();
    auto db = std::make_unique<TliteDB>();
    // Failures are answered through the calls' results and logged here, not shown one by one.
    db->suppressErrorMessages = true;
    db->foreign = true;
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

// Fills the map from row number to SQLite row id. With ids 1, 2 and 5, row 2 is read and written
// as _rowid_ 5, so the list must follow each insert and delete.
void Tdata::readRowIds() {
    sqlite->getRowIDs(ftable, "", rowIds);
}

// Chooses the table or sheet to show. An unknown name leaves no rows and no columns instead of the
// former table's; for the single-table sources only the name is kept.
void Tdata::setTable(const std::string& name) {
    ftable = name;
    if (sqlite) {
        rowIds.clear();
        // Emptied in place rather than replaced, so that a schema pointer from getcolumns stays
        // valid when the table changes.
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

// Null for sources that hold a single table, so callers must test before use. The list belongs to
// the open source and goes with it.
const plat::TStringList* Tdata::ftables() const {
    if (sqlite)
        return &sqlite->tables();
    return xlsx ? &xlsx->sheets() : nullptr;
}

// Returns the live schema of the open source, not a copy: changes reach the source, and the
// pointer must not be kept beyond clear. Each call also stamps the current file type on it.
Tcolumns* Tdata::getcolumns() const {
    Tcolumns* cols = noColumns.get();
    if (g)
        cols = &g->columns();
    else if (dbf)
        cols = &dbf->columns;
    else if (csv)
        cols = csv->columns.get();
    else if (sqlite)
        cols = sqlColumns.get();
    else if (xlsx && sheetLoaded)
        cols = &xlsx->columns();
    cols->fileType = static_cast<uint32_t>(filetype);
    return cols;
}

// A negative index names a pseudo-column. Those share one descriptor that each such call
// overwrites, so use the result before asking for the next. Null for an unknown or too large
// index.
Tcolumn* Tdata::getcol(int32_t index) {
    if (index < 0) {
        for (const TpseudoColumn& p : kPseudoColumns)
            if (p.index == index) {
                pseudoColumn->settype(p.type);
                pseudoColumn->name = os ? os->wd("data", p.word) : std::string(p.word);
                return pseudoColumn.get();
            }
        return nullptr;
    }
    Tcolumns* cols = getcolumns();
    return index < cols->getcount() ? cols->getitem(index) : nullptr;
}

int32_t Tdata::DisplayedRecords() const {
    return filter ? static_cast<int32_t>(filter->selected.size()) : records();
}

// Turns a displayed row into a source row. With 4, 7 and 9 selected, row 1 gives 7 and row 3 gives
// -1, which the raw methods refuse. Without a filter the number passes through unchecked.
int32_t Tdata::trueRow(int32_t row) const {
    if (!filter)
        return row;
    if (row < 0 || row >= static_cast<int32_t>(filter->selected.size()))
        return -1;
    return filter->selected[static_cast<std::size_t>(row)];
}

std::string Tdata::getitem(int32_t col, int32_t row) {
    return getRawItem(col, trueRow(row));
}

bool Tdata::setitem(int32_t col, int32_t row, const std::string& value) {
    return setrawitem(col, trueRow(row), value);
}

// Searches the source rows, hidden ones included, and returns the first exact match as a source
// row, not a displayed one. On a database this runs one query per row tried.
int32_t Tdata::rowFromValue(int32_t col, const std::string& value) {
    const int32_t n = records();
    for (int32_t r = 0; r < n; ++r)
        if (getRawItem(col, r) == value)
            return r;
    return -1;
}

// Counts the source rows whatever the filter; DisplayedRecords gives the filtered count. Bounds
// checks on raw rows rest on this number.
int32_t Tdata::records() const {
    if (g)
        return g->getcount();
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

// Accepts real columns only. Drawings are checked apart from this, because their negative
// pseudo-columns are valid cells too.
bool Tdata::validCell(int32_t col, int32_t row) const {
    const Tcolumns* cols = getcolumns();
    return cols && col >= 0 && col < cols->getcount() && row >= 0 && row < records();
}

// Measured values carry their unit in the text, so these cells are for showing and not for
// calculating.
std::string Tdata::drawingCell(int32_t col, int32_t row) const {
    Tgob* gob = g->getItem(row);
    if (!gob)
        return {};
    switch (col) {
    case colStyleName:
        return styleNameOf ? styleNameOf(row) : std::string();
    case colCaption:
        return gob->fcaption;
    case colHectares:
        // The area is in square metres: 25000 is shown as 2.5 hectares, with the drawing's own
        // number of decimals.
        return Tos::DoubleToStrUK(g->HaDecPlaces, gob->getarea() / 10000.0) + " ha";
    case colZ:
        return Tos::DoubleToStrUK(g->linearDecPlaces, gob->z) + " m";
    case colLength:
        return Tos::DoubleToStrUK(g->linearDecPlaces, gob->getlength()) + " m";
    case colArea:
        return Tos::DoubleToStrUK(g->areaDecPlaces, gob->getarea()) + " m2";
    case colId:
        return gob->fid;
    case colObjectType: {
        const char* word = objectTypeWord(gob->fobtype);
        if (!word)
            return {};
        return os ? os->wd("styles", word) : std::string(word);
    }
    case colStyleNumber:
        return std::to_string(gob->styleNumber);
    default:
        // Attribute values as stored, so that numbers keep "." whatever the user's format.
        return col >= 0 && col <= gobcol::lastAttribute ? gob->rawValue(col) : std::string();
    }
}

// Returns false only for a missing object or a column beyond the last attribute. The caller,
// setrawitem, then marks the table changed.
bool Tdata::setDrawingCell(int32_t col, int32_t row, const std::string& value) {
    Tgob* gob = g->getItem(row);
    if (!gob)
        return false;
    switch (col) {
    case colCaption:
        gob->fcaption = value;
        break;
    case colZ:
        gob->z = cellNumber(value);
        break;
    case colId:
        gob->fid = value;
        break;
    case colStyleNumber:
        gob->styleNumber = Tos::StrToInt(value);
        break;
    default:
        if (col >= 0) {
            if (col > gobcol::lastAttribute)
                return false;
            gob->setcol(col, value);
        }
        // The measured and derived pseudo-columns take no value; the edit still counts, as the
        // window treats every accepted cell edit alike.
        break;
    }
    g->setChanged(true);
    return true;
}

// Takes a source row and answers an empty string for anything out of range, so an empty cell and
// an invalid one look the same to the caller.
std::string Tdata::getRawItem(int32_t col, int32_t row) {
    if (g)
        return row >= 0 && row < records() ? drawingCell(col, row) : std::string();
    if (!validCell(col, row))
        return {};
    if (dbf)
        return dbf->getCellText(col, row);
    // A valid cell means that records() was above zero, which for a CSV source requires its inner
    // table to exist, so it needs no test here.
    if (csv)
        return csv->dbf()->getCellText(col, row);
    if (sqlite) {
        // Names from the file are quoted identifiers; the row id is a bound value.
        sqlite3_stmt* stmt =
            sqlite->start("SELECT " + TsqlBase::quoteName(sqlColumns->getName(col)) + " FROM " +
                              TsqlBase::quoteName(ftable) + " WHERE _rowid_ = ?",
                          TsqlParams{rowIds[static_cast<std::size_t>(row)]});
        std::string value;
        // If the query cannot start, or the row has gone since the ids were read, the value stays
        // empty.
        if (stmt && sqlite->getnext(stmt))
            value = sqlite->getstr(stmt, 0);
        sqlite->finish(stmt);
        return value;
    }
    return xlsx->getItem(col, row);
}

// Writes to a source row and returns true only when the source took the value; only then is the
// table marked changed.
bool Tdata::setrawitem(int32_t col, int32_t row, const std::string& value) {
    if (g) {
        if (row < 0 || row >= records() || !setDrawingCell(col, row, value))
            return false;
        setchanged(true);
        return true;
    }
    if (filetype == 0 || !validCell(col, row))
        return false;
    if (xlsx) {
        // A workbook is never written back, so an edit taken here would be lost at saving.
        plat::report(plat::ReportKind::Warning,
                     "Workbook cells are read-only: " + filename + " is not written back.");
        return false;
    }
    // The sources report failure either by returning false or by throwing. Both end in the one
    // test below, the second with its reason for the log.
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

// CSV data is held in a dBase table too, so both kinds share the row and column code. A CSV source
// has a second schema in `csv->columns`, which the column methods must change in step.
Tdbf* Tdata::tableDbf() const {
    if (dbf)
        return dbf.get();
    return csv ? csv->dbf() : nullptr;
}

bool Tdata::swapRows(int32_t a, int32_t b) {
    if (!validRow(a) || !validRow(b))
        return false;
    bool done = false;
    if (g) {
        g->Exchange(a, b);
        done = true;
    } else if (Tdbf* t = tableDbf())
        done = t->Swaprows(a, b);
    else if (sqlite)
        done = sqlite->swapRows(ftable, rowIds[static_cast<std::size_t>(a)],
                                rowIds[static_cast<std::size_t>(b)]);
    if (done)
        setchanged(true);
    return done;
}

// Deletes one source row. A database row is addressed by its id, so the numbers of the rows around
// it do not matter to the statement.
bool Tdata::deleteRow(int32_t row) {
    if (!validRow(row))
        return false;
    bool done = false;
    if (g) {
        done = g->Delete(row);
    } else if (Tdbf* t = tableDbf()) {
        done = t->deleteRow(row);
    } else if (sqlite) {
        const auto at = rowIds.begin() + row;
        done = sqlite->ExecSQL("DELETE FROM " + TsqlBase::quoteName(ftable) + " WHERE _rowid_ = ?",
                               TsqlParams{*at});
        // Erased only once the database has agreed. With ids 1, 2 and 5, deleting row 1 leaves 1
        // and 5, and the former row 2 is now row 1.
        if (done)
            rowIds.erase(at);
    }
    if (done)
        setchanged(true);
    return done;
}

// Makes room at `row` by adding a new row to the table and then shifting the contents down from
// `row`. The ids are reread in between because the shift needs the new row's id in the list.
bool Tdata::insertSqliteRow(int32_t row, bool asCopy) {
    const TrowIds before = rowIds;
    // One transaction for the new row and the rows moved for it: a commit per step would make an
    // insert near the top of a large table take minutes, and a failed step must not leave the rows
    // half moved.
    const bool ok = sqlite->inSavepoint("qv_insert_row", [&] {
        if (!sqlite->addnewRow(ftable))
            return false;
        readRowIds();
        return sqlite->shiftRowsDown(ftable, rowIds, static_cast<std::size_t>(row), asCopy);
    });
    // The undone transaction has removed the new row, but `rowIds` may already list it, so the
    // earlier list is put back.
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

// False for a workbook even when the index exists, since its columns cannot be edited. The column
// methods rely on this: after drawing and table, their last branch can only be SQLite.
bool Tdata::validColumn(int32_t col) const {
    const Tcolumns* cols = getcolumns();
    return col >= 0 && col < cols->getcount() && (g || tableDbf() || sqlite);
}

bool Tdata::swapColumns(int32_t a, int32_t b) {
    if (!validColumn(a) || !validColumn(b))
        return false;
    bool done = false;
    if (g) {
        g->swapColumns(a, b);
        done = true;
    } else if (Tdbf* t = tableDbf()) {
        done = t->swapColumns(a, b);
        // The CSV schema is separate from the inner table's, and without this the headings would
        // no longer match the cells.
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

// Width in characters for a table field; a type 6 column with 2 places gets 14. Drawings and
// workbooks get 0, as their columns have no such width.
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

// A negative `col` appends. With 4 columns, -1 appends at index 4, 2 inserts before the third
// column, and 4 itself is refused. The schema kept here changes only after the source has accepted
// the column.
bool Tdata::InsertColumn(int32_t col, int32_t dType, int32_t width, int32_t dplaces,
                         const std::string& name, const std::string& def) {
    Tcolumns* cols = getcolumns();
    bool done = false;
    if (col <= cols->getcount() - 1 && (g || tableDbf() || sqlite)) {
        const int32_t at = col < 0 ? cols->getcount() : col;
        const auto type = static_cast<uint32_t>(dType);
        if (g) {
            done = g->insertColumn(col < 0 ? -1 : col, name, dplaces, type, def) >= 0;
        } else if (Tdbf* t = tableDbf()) {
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
        // Drawings and databases receive the default with the insertion; dBase and CSV tables do
        // not, so it is written row by row. A cell that refuses it is logged and the column stays.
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
        if (g) {
            g->DeleteColumn(col);
            done = true;
        } else if (Tdbf* t = tableDbf()) {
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

// One invalid index refuses the whole list before anything is deleted. Duplicates are allowed.
bool Tdata::DeleteColumns(const std::vector<int32_t>& cols) {
    if (cols.empty())
        return false;
    for (int32_t c : cols)
        if (!validColumn(c))
            return false;
    // From the last column to the first, so that the indexes still to go keep their places.
    std::vector<int32_t> order = cols;
    // Sorting first also brings duplicates together, which std::unique needs: 1, 3, 3 becomes 3,
    // 1. Going upwards instead, deleting 1 would turn column 3 into column 2.
    std::sort(order.begin(), order.end(), std::greater<>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    bool done = false;
    if (g) {
        g->DeleteColumns(order);
        done = true;
    } else if (Tdbf* t = tableDbf()) {
        done = t->DeleteColumns(order);
        if (done && csv)
            for (int32_t c : order)
                csv->columns->Delete(c);
    } else {
        // One column at a time by its own name (names may hold any character), all or none.
        done = sqlite->inSavepoint("qv_delete_columns", [&] {
            // The names are still looked up in the unchanged schema, which is trimmed only after
            // the whole transaction has succeeded, so a failure leaves both sides as they were.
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

// The source is renamed first and the schema beside it only on success. In a drawing the schema is
// the only place that holds the name.
bool Tdata::RenameColumn(int32_t col, const std::string& newname) {
    if (!validColumn(col))
        return false;
    bool done = false;
    if (g) {
        g->columns().getitem(col)->name = newname;
        done = true;
    } else if (Tdbf* t = tableDbf()) {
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

// Saves to the opened file and tells the user on failure. The writing itself is silent, so that
// writeBackOnClose can try another place before reporting.
bool Tdata::updateOriginal() {
    const bool ok = writeOriginal();
    if (!ok)
        // The edits stay in the working copy and the table stays changed, so they can be saved
        // again once the file can be written.
        plat::report(plat::ReportKind::Error, "The edits could not be written to " + filename +
                                                  "; they are kept until the table is closed.");
    return ok;
}

// The last chance for pending edits: first the file itself, then a new file in the "unsaved"
// folder. True means that nothing is lost, even if the edits ended up in the second place.
bool Tdata::writeBackOnClose() {
    if (!fchanged || writeOriginal())
        return true;
    if (!g && !dbf && !csv)
        return false;
    std::string name;
    try {
        const std::string dir = plat::folders().localData + "unsaved/";
        std::filesystem::create_directories(dir);
        const std::filesystem::path source(filename);
        const std::string stem = source.stem().string().empty() ? "table" : source.stem().string();
        const std::string ext = source.extension().string();
        // Looks for a free name so that earlier rescued files survive: "plots.csv", then "plots
        // (2).csv", then "plots (3).csv".
        for (int n = 1; name.empty() || std::filesystem::exists(name); ++n)
            name = dir + stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ext;
    } catch (const std::exception& e) {
        log("Tdata.writeBackOnClose " + filename + ": " + e.what());
        name.clear();
    }
    if (name.empty() || !updateOriginal(name)) {
        plat::report(plat::ReportKind::Error,
                     "The edits could not be written to " + filename + " and are lost.");
        return false;
    }
    plat::report(plat::ReportKind::Error, "The edits could not be written to " + filename +
                                              "; they were saved to " + name + ".");
    return true;
}

// Database edits were executed as they were made, so for SQLite only the flag is cleared. The same
// goes for a drawing without a file name.
bool Tdata::writeOriginal() {
    bool ok = true;
    if (g) {
        if (!filename.empty())
            ok = r_Dra::SaveDraFile(*g, filename);
    } else if (dbf) {
        // The working copy stays open and in use, so editing can go on after a save.
        ok = replaceFile(tempDbf, sourceDbf);
    } else if (csv) {
        ok = csv->updateOriginal();
    }
    if (ok)
        setchanged(false);
    return ok;
}

// Writes the whole table to another file while the table stays tied to its own file name. SQLite
// and workbook sources give false without a report.
bool Tdata::updateOriginal(const std::string& name) {
    bool ok = false;
    if (g)
        ok = r_Dra::SaveDraFile(*g, name);
    else if (dbf)
        ok = replaceFile(tempDbf, name);
    else if (csv)
        ok = csv->SaveAs(name);
    if (ok)
        setchanged(false);
    else if (g || dbf || csv)
        plat::report(plat::ReportKind::Error, "The table could not be written to " + name + ".");
    return ok;
}

// Turns exceptions into a logged false, and gives false for sources without a dBase table beneath
// them.
bool Tdata::extractRows(const std::string& name, const std::vector<int32_t>& rows) {
    Tdbf* t = tableDbf();
    try {
        return t && t->makeExtractFromRowNumbers(name, rows);
    } catch (const std::exception& e) {
        log("Tdata.extractRows " + name + ": " + e.what());
        return false;
    }
}

bool Tdata::saveAs(const std::string& name) {
    return saveAs(name, {});
}

bool Tdata::saveDrawingRows(const std::string& name, const std::vector<int32_t>& rowList) {
    if (rowList.empty())
        return r_Dra::SaveDraFile(*g, name);
    // The listed objects whatever their state, as copies in a collection of the same schema and
    // drawing settings.
    TgobArray part;
    part.copySettings(*g);
    part.inheritColumns(*g);
    // Copies follow the order of the list, and a row listed twice is written twice; numbers
    // without an object are skipped.
    for (int32_t r : rowList) {
        const Tgob* source = g->getItem(r);
        if (!source)
            continue;
        Tgob* copy = part.add();
        copy->assignWhole(*source);
    }
    return r_Dra::SaveDraFile(part, name);
}

// Creates an empty table from the schema, reads all rows of the database table into memory, then
// appends the wanted ones in list order.
bool Tdata::saveSqliteAsDbf(const std::string& name, const std::vector<int32_t>& rowList) {
    // The rows come from the database itself, so values holding commas, quotes or line breaks
    // reach the table as they are.
    TdbfMake make;
    make.add(*sqlColumns);
    if (!make.save(name))
        return false;
    const int32_t ncols = sqlColumns->getcount();
    std::string sql = "SELECT _rowid_";
    for (int32_t c = 0; c < ncols; ++c)
        sql += ", " + TsqlBase::quoteName(sqlColumns->getName(c));
    sql += " FROM " + TsqlBase::quoteName(ftable);
    // Keyed by row id because the query asks for no order. The id is result column 0, so table
    // column c is read from c + 1.
    std::unordered_map<int64_t, std::vector<std::string>> values;
    sqlite3_stmt* stmt = sqlite->start(sql);
    if (!stmt)
        return false;
    while (sqlite->getnext(stmt)) {
        std::vector<std::string>& row = values[sqlite->getint64(stmt, 0)];
        for (int32_t c = 0; c < ncols; ++c)
            row.push_back(sqlite->getstr(stmt, c + 1));
    }
    sqlite->finish(stmt);
    Tdbf out;
    out.supressOEM = true;
    out.setfname(name);
    if (out.f < 0)
        return false;
    for (int32_t r : allRows(rowList, records())) {
        if (r < 0 || r >= records())
            continue;
        const auto it = values.find(rowIds[static_cast<std::size_t>(r)]);
        const int32_t at = out.addrow();
        if (at < 0)
            return false;
        // A row that has left the database since its id was read still takes its place in the
        // output, with no values set.
        if (it != values.end())
            for (int32_t c = 0; c < ncols; ++c)
                out.setStringValue(c, at, it->second[static_cast<std::size_t>(c)]);
    }
    return true;
}

// The target format follows from the new name, and a pair of source and format without a branch
// gives false. This is an export: the open table, its name and its changed flag stay as they are.
bool Tdata::saveAs(const std::string& name, const std::vector<int32_t>& rowList) {
    const int32_t target = os ? os->getFileType(name) : 0;
    try {
        if (g) {
            if (target == typeDrawing)
                return saveDrawingRows(name, rowList);
            if (target == typeDbase || target == typeCsv)
                return g->SaveAttributes(name, false, rowList.empty() ? nullptr : &rowList, false);
            return false;
        }
        if (Tdbf* t = tableDbf()) {
            if (target == typeDbase)
                return extractRows(name, allRows(rowList, records()));
            if (target == typeCsv)
                return csv ? csv->SaveAs(name, rowList) : t->saveAsCSV(name, true, rowList);
            return false;
        }
        if (sqlite && sqlite->tables().indexOf(ftable) >= 0) {
            if (target == typeCsv) {
                std::vector<int64_t> ids;
                for (int32_t r : rowList)
                    if (validRow(r))
                        ids.push_back(rowIds[static_cast<std::size_t>(r)]);
                // An empty id list means every row to the export below, so a selection with no
                // valid row must stop here or the whole table would be written.
                if (!rowList.empty() && ids.empty())
                    return false;
                return sqlite->SaveAsCSV(name, ftable, "", ids);
            }
            if (target == typeDbase)
                return saveSqliteAsDbf(name, rowList);
            return false;
        }
        if (xlsx && sheetLoaded) {
            if (target == typeCsv)
                return xlsx->saveToCsv(name, rowList);
            if (target == typeDbase)
                return xlsx->saveToDbf(name, rowList);
        }
    } catch (const std::exception& e) {
        log("Tdata.saveAs " + name + ": " + e.what());
    }
    return false;
}

} // namespace qv
