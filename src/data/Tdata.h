#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class Tcolumn;
class Tcolumns;
class Tcsv;
class TdataFilter;
class TgobArray;
class Tdbf;
class TliteDB;
class TxlsxRead;

// One attribute source seen as rows of text cells with a column schema: the objects of a drawing
// (read from a file or a collection handed over), a dBase table, a CSV table, a table of an
// SQLite database or a sheet of an .xlsx workbook. Edits go to a working form of the source (the
// collection, a copy of a dBase file in the temporary folder, the CSV table's own dBase copy) and
// reach the source file only through updateOriginal; a workbook is never written back. SQLite
// edits go straight into the database.
//
// A raw row is a row's place in the source; a displayed row is a place in the selection of the
// attached filter (every raw row in order without one). A drawing's objects also offer their own
// properties as pseudo-columns with negative indexes (the col* constants).
class Tdata : public TqvObject {
public:
    QV_CLASS_NAMES(Tdata, "r_Data")

    static constexpr int32_t typeDrawing = 1;
    static constexpr int32_t typeDbase = 15;
    static constexpr int32_t typeCsv = 27;
    static constexpr int32_t typeSqlite = 143;
    static constexpr int32_t typeWorkbook = 162;

    // Pseudo-columns of a drawing source.
    static constexpr int32_t colStyleName = -16;
    static constexpr int32_t colCaption = -10;
    static constexpr int32_t colHectares = -8;
    static constexpr int32_t colZ = -7;
    static constexpr int32_t colLength = -6;
    static constexpr int32_t colArea = -5;
    static constexpr int32_t colId = -4;
    static constexpr int32_t colObjectType = -3;
    static constexpr int32_t colStyleNumber = -2;
    static constexpr int32_t colNone = -99;

    // The untranslated word of an object type (point, line, polygon, text); nullptr for others.
    [[nodiscard]] static const char* objectTypeWord(int32_t obtype);

    Tdata();
    // Forgets the source and deletes the working copy of a dBase table.
    ~Tdata() override;
    Tdata(const Tdata&) = delete;
    Tdata& operator=(const Tdata&) = delete;

    // The source kind: 0 none, 1 drawing, 15 dBase, 27 CSV, 143 SQLite, 162 workbook.
    int32_t filetype = 0;
    std::string filename;
    // The selected table of an SQLite database or sheet of a workbook (other sources only store
    // the name).
    std::string ftable;
    bool fchanged = false;
    // Raised with the table whenever fchanged takes a new value.
    TNotifyEvent onChanged;
    // The row selection that maps displayed rows to raw rows; not owned. Null: every raw row.
    TdataFilter* filter = nullptr;
    // The style name of a drawing's object at a raw row, as the window showing the table names
    // it; the table itself holds no style names, so without it the column is empty.
    std::function<std::string(int32_t row)> styleNameOf;

    // Uses a collection the caller keeps as a drawing source (file type 1), after clear.
    void setg(TgobArray* collection);
    // The drawing source's collection; nullptr for other sources.
    [[nodiscard]] TgobArray* getg() const { return g; }

    // Whether the source file was changed on disk since it was opened.
    [[nodiscard]] bool changedOnDisk() const;
    // Opens a file by its type; a file of another type, or one that cannot be read, leaves no
    // source (the reason is logged). False when no source was opened.
    bool setname(const std::string& name);
    // Opens an SQLite database; false, with nothing opened, unless the file begins with the
    // database signature. No table is selected yet.
    bool sqlLiteOpen(const std::string& name);
    // Selects a table of a database (its columns and row ids are read) or a sheet of a workbook:
    // a name that is not one of its tables or sheets selects nothing.
    void setTable(const std::string& name);
    // The table names of a database or the sheet names of a workbook; nullptr for sources
    // without a table choice.
    [[nodiscard]] const plat::TStringList* ftables() const;
    // The schema of the source, stamped with the source's file type; an empty schema without a
    // source, without a selected table or sheet.
    [[nodiscard]] Tcolumns* getcolumns() const;
    [[nodiscard]] int32_t records() const;
    // The rows shown: the filter's selection size, or every row without a filter.
    [[nodiscard]] int32_t DisplayedRecords() const;
    // The raw row of a displayed row; -1 outside the selection (nothing may be read or written
    // there).
    [[nodiscard]] int32_t trueRow(int32_t row) const;
    // A schema column, or for a pseudo-column the one shared descriptor set to its type and
    // name; nullptr for an index that is neither.
    [[nodiscard]] Tcolumn* getcol(int32_t index);
    // The first raw row whose text in `col` is exactly `value`; -1 when none.
    [[nodiscard]] int32_t rowFromValue(int32_t col, const std::string& value);
    // One cell as text; empty outside the table.
    [[nodiscard]] std::string getRawItem(int32_t col, int32_t row);
    [[nodiscard]] std::string getitem(int32_t col, int32_t row);
    bool setitem(int32_t col, int32_t row, const std::string& value);
    // Writes one cell; false when it was not written (outside the table, a read-only or locked
    // database), which is logged and leaves the table's changed mark as it was. Workbook cells
    // are read-only: an edit is refused with the reason shown.
    bool setrawitem(int32_t col, int32_t row, const std::string& value);

    // Rows, by raw row number. Each edit marks the table changed when it was made; a workbook
    // takes none of them.
    bool swapRows(int32_t a, int32_t b);
    bool deleteRow(int32_t row);
    // An empty row, or a copy of `row`, put before `row`. A database table gets its new row at
    // the end and moves it up by exchanging row contents, all in one transaction that is rolled
    // back whole when a step fails.
    bool insertRow(int32_t row);
    bool insertRowAsCopy(int32_t row);
    // Appends an empty row without marking the table changed: its number for dBase and CSV
    // tables, -1 for every other source (a database table still gets the row).
    int32_t addrow();

    // Columns of dBase, CSV and database tables, by schema index; other sources and indexes
    // outside the schema are refused (false) and leave the table as it was.
    bool swapColumns(int32_t a, int32_t b);
    // A new column before `col`, or appended when `col` is negative (`col` equal to the column
    // count is refused). A non-empty default is written into every displayed row of a dBase or
    // CSV table.
    bool InsertColumn(int32_t col, int32_t dType, int32_t width, int32_t dplaces,
                      const std::string& name, const std::string& def);
    // The same with the width chosen by the type (widthForType).
    bool InsertColumn(int32_t col, int32_t dType, int32_t dplaces, const std::string& name,
                      const std::string& def);
    bool addColumn(int32_t dType, int32_t dplaces, const std::string& name, const std::string& def);
    // Marks the table changed even when it refuses.
    bool DeleteColumn(int32_t col);
    bool DeleteColumns(const std::vector<int32_t>& cols);
    // Marks the table changed when the index is valid, whether or not the source took the name.
    bool RenameColumn(int32_t col, const std::string& newname);
    // The field width a new column gets in a table file: 12 for integer types, 1 for yes/no,
    // the decimals + 12 for doubles, 8 for dates and 40 for text; 0 for sources without widths.
    [[nodiscard]] int32_t widthForType(int32_t dType, int32_t dplaces) const;
    void setchanged(bool value);
    // Writes the edits back to the source file (a drawing, dBase and CSV); false when that
    // failed, and the source is then as it was and the table stays changed.
    bool updateOriginal();
    // Writes the source's rows to another file of the same kind (a drawing, a copy of a dBase
    // working copy, a CSV table); the table is then no longer changed.
    bool updateOriginal(const std::string& name);
    // Writes the edits back as the table closes. When the source cannot be written the edits are
    // not lost: they go to a new file in the program's "unsaved" folder and the user is told its
    // name. False only when neither could be written.
    bool writeBackOnClose();
    // Exports rows (every row when the list is empty) to a file whose kind is chosen by its
    // name: a drawing, dBase or CSV file, as the source allows. True when it was written.
    bool saveAs(const std::string& name);
    bool saveAs(const std::string& name, const std::vector<int32_t>& rowList);
    // The listed records of a dBase or CSV source, in list order, as a new dBase file.
    bool extractRows(const std::string& name, const std::vector<int32_t>& rows);
    void clear();

private:
    // Writes the edits to the source file without telling the user; false when it failed.
    bool writeOriginal();
    [[nodiscard]] bool validCell(int32_t col, int32_t row) const;
    [[nodiscard]] bool validRow(int32_t row) const { return row >= 0 && row < records(); }
    [[nodiscard]] bool validColumn(int32_t col) const;
    [[nodiscard]] Tdbf* tableDbf() const;
    bool insertSqliteRow(int32_t row, bool asCopy);
    void readRowIds();
    [[nodiscard]] std::string drawingCell(int32_t col, int32_t row) const;
    bool setDrawingCell(int32_t col, int32_t row, const std::string& value);
    bool saveSqliteAsDbf(const std::string& name, const std::vector<int32_t>& rowList);
    bool saveDrawingRows(const std::string& name, const std::vector<int32_t>& rowList);

    TgobArray* g = nullptr;
    std::unique_ptr<TgobArray> drawing;
    // The source file's modification time when it was opened.
    std::filesystem::file_time_type openedTime{};
    std::unique_ptr<Tcolumn> pseudoColumn;
    // The schema handed out while there is none to give.
    std::unique_ptr<Tcolumns> noColumns;

    std::unique_ptr<Tdbf> dbf;
    std::string sourceDbf;
    std::string tempDbf;
    std::unique_ptr<Tcsv> csv;
    std::unique_ptr<TxlsxRead> xlsx;
    bool sheetLoaded = false;
    std::unique_ptr<TliteDB> sqlite;
    std::unique_ptr<Tcolumns> sqlColumns;
    // The ROWID of each row of the selected database table, in the order the database gives.
    std::vector<int64_t> rowIds;
};

} // namespace qv
