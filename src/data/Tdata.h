#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat {
class TStringList;
}
class Tcolumns;
class Tcsv;
class Tdbf;
class TxlsxRead;

// One outside attribute table seen as rows of text cells with a column schema: a dBase table, a
// CSV table or a sheet of an .xlsx workbook. Edits go to a working form of the source (a copy of
// a dBase file in the temporary folder, the CSV table's own dBase copy, the workbook's work
// database) and reach the source file only through updateOriginal; a workbook is never written
// back.
class Tdata : public TqvObject {
public:
    QV_CLASS_NAMES(Tdata, "r_Data")

    static constexpr int32_t typeDbase = 15;
    static constexpr int32_t typeCsv = 27;
    static constexpr int32_t typeWorkbook = 162;

    Tdata();
    // Forgets the source and deletes the working copy of a dBase table.
    ~Tdata() override;
    Tdata(const Tdata&) = delete;
    Tdata& operator=(const Tdata&) = delete;

    // The source kind: 0 none, 15 dBase, 27 CSV, 162 workbook.
    int32_t filetype = 0;
    std::string filename;
    // The selected sheet of a workbook (other sources only store the name).
    std::string ftable;
    bool fchanged = false;
    // Raised with the table whenever fchanged takes a new value.
    TNotifyEvent onChanged;

    // Opens a file by its type; a file of another type, or one that cannot be read, leaves no
    // source (the reason is logged). False when no source was opened.
    bool setname(const std::string& name);
    // Selects a sheet of a workbook: a name that is not one of its sheets selects nothing.
    void setTable(const std::string& name);
    // The sheet names of a workbook; nullptr for sources without a table choice.
    [[nodiscard]] const plat::TStringList* ftables() const;
    // The schema of the source; nullptr without a source (or without a selected sheet).
    [[nodiscard]] Tcolumns* getcolumns() const;
    [[nodiscard]] int32_t records() const;
    // One cell as text; empty outside the table.
    [[nodiscard]] std::string getRawItem(int32_t col, int32_t row);
    // Writes one cell; false when it was not written. The table counts as changed either way
    // once a source is open.
    bool setrawitem(int32_t col, int32_t row, const std::string& value);
    void setchanged(bool value);
    // Writes the edits back to the source file (dBase and CSV); false when that failed, and the
    // source is then as it was.
    bool updateOriginal();
    void clear();

private:
    [[nodiscard]] bool validCell(int32_t col, int32_t row) const;

    std::unique_ptr<Tdbf> dbf;
    std::string sourceDbf;
    std::string tempDbf;
    std::unique_ptr<Tcsv> csv;
    std::unique_ptr<TxlsxRead> xlsx;
    bool sheetLoaded = false;
};

} // namespace qv
