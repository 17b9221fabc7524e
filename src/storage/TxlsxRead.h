#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TliteDB;
class Tcolumns;
class TxmlLite;

// An .xlsx workbook opened as an attribute table. The workbook is unpacked into a private work
// folder ("Excel/" and a unique name in the program's temporary folder, made with mkdtemp), its
// sheets are listed and its shared strings read; one sheet at a time is loaded into the table
// `data` of the work database "temp.db", from which cells are read and changed by row and column
// (both from 0; data row r has ROWID r + 1).
//
// Loading a sheet: the first non-empty row gives the column names (an empty name becomes "col"
// and the column's number, a repeated name gets " (1)" and so on); the first row after it decides
// the column types of the schema (text cells make string columns, boolean cells yes/no columns,
// anything else integer columns). The table has as many columns as the largest cell reference
// with a value needs. Columns are declared without a type, so SQLite keeps every value as it
// came: texts stay texts ("007" stays "007"), numbers are stored as numbers, and an empty cell
// is NULL (read back as an empty text). Dates read as the day numbers the sheet holds.
//
// The work folder is locked while the reader lives, so clearLeftOverFiles leaves it alone. Parts
// are read from the work folder only; archive entries that would land outside it are refused by
// the unpacking.
class TxlsxRead : public TqvObject {
public:
    QV_CLASS_NAMES(TxlsxRead, "r_ExcelLite")

    // SQLite's limit on the columns of a table; cells further right are dropped.
    static constexpr int32_t maxColumns = 2000;

    // Makes the work folder and unpacks the workbook (init). A workbook that cannot be read
    // raises EFOpenError, and no work folder is left behind.
    explicit TxlsxRead(const std::string& filename);
    // Deletes the work folder with everything in it.
    ~TxlsxRead() override;
    TxlsxRead(const TxlsxRead&) = delete;
    TxlsxRead& operator=(const TxlsxRead&) = delete;

    // Empties the work folder, records the workbook's time, copies and unpacks it, and reads the
    // sheet list and the shared strings. EFOpenError when the workbook cannot be read; the work
    // folder is then left as it was.
    void init();
    // Refills the sheet list: the names of the workbook part, each resolved to its sheet part
    // through the workbook's relationships; without a workbook part, the sheet files' names.
    void getsheets();
    // Whether the workbook changed on disk since it was last unpacked.
    [[nodiscard]] bool OriginalChanged() const;
    // Unpacks again when the workbook changed, then loads the loaded sheet again (the first
    // sheet when that name is gone).
    void refreshFromOriginal();
    // Loads the named sheet (the first when the name is not in the list) into `data`.
    void setSheet(const std::string& name);

    // The cell's text; empty outside the table and for an empty cell.
    [[nodiscard]] std::string getItem(int32_t col, int32_t row);
    // Reads the row into the row cache (empty texts when there is no such row).
    void getRow(int32_t row);
    [[nodiscard]] std::string getData(int32_t col) const;
    // Writes the text into the cell; false when nothing was written.
    bool setItem(int32_t col, int32_t row, const std::string& value);

    // The names, then one line per row (only the rows of a non-empty `rowList`, in table order);
    // texts in double quotes (inner ones doubled) in every column, numbers bare, empty cells
    // empty. False when the file could not be written.
    [[nodiscard]] bool saveToCsv(const std::string& filename, const TiList& rowList = {});
    // A dBase file of the schema with the rows (only those of a non-empty `rowList`), its fields
    // sized by the values they hold: a number column takes the decimals and the width its
    // numbers need (at least 10 wide), a number column that holds texts becomes a text field,
    // and text fields are as wide as their longest value, at least 40 and at most 254. Texts
    // that neither 8-bit code page holds make a UTF-8 table with a ".cpg" file saying so; a
    // ".cpg" already beside the file otherwise decides the coding. False when the file could not
    // be made or a value could not be written.
    [[nodiscard]] bool saveToDbf(const std::string& filename, const TiList& rowList = {});

    [[nodiscard]] const plat::TStringList& sheets() const { return *fsheets; }
    [[nodiscard]] const Tcolumns& columns() const { return *fcolumns; }
    // The schema for callers that keep per-column display flags (hidden, width) in it.
    [[nodiscard]] Tcolumns& columns() { return *fcolumns; }
    [[nodiscard]] int32_t records() const { return frecords; }
    [[nodiscard]] bool changed() const { return fchanged; }
    [[nodiscard]] const std::string& sheet() const { return fsheet; }
    void setsheet(const std::string& name) { setSheet(name); }
    // The work folder, ending with "/", and the database of the loaded sheet.
    [[nodiscard]] const std::string& workFolder() const { return dir; }
    [[nodiscard]] TliteDB* database() const { return db.get(); }
    // The shared strings, one per string item of the workbook, in file order.
    [[nodiscard]] const plat::TStringList& sharedStrings() const { return *strings; }
    [[nodiscard]] bool sheetsNamed() const { return namedSheets; }

private:
    void readSharedStrings(const std::string& file);
    [[nodiscard]] std::string sheetFile(int32_t index) const;
    void closeDatabase();

    std::string uid;
    std::unique_ptr<TliteDB> db;
    std::string dir;
    std::string fname;
    std::string fsheet;
    double dt = 0;
    int32_t frecords = 0;
    bool fchanged = false;
    std::unique_ptr<Tcolumns> fcolumns;
    bool namedSheets = false;
    std::unique_ptr<plat::TStringList> fsheets;
    std::unique_ptr<plat::TStringList> strings;
    int32_t lastrow = -1;
    std::vector<std::string> rowvalues;

    std::vector<std::string> sheetParts; // each sheet's part, relative to the work folder
    int lockFd = -1;                     // holds the work folder's lock
};

namespace r_ExcelLite {

// Deletes everything inside "Excel/" of the program's temporary folder, except the work folders
// of readers that still live (in this or another running instance).
void clearLeftOverFiles();
// Adds the workbook's sheet names to the list (which is not emptied first). Works in a private
// folder that is removed afterwards. EFOpenError when the workbook cannot be read.
void getSheets(const std::string& filename, plat::TStringList& list);

} // namespace r_ExcelLite

} // namespace qv
