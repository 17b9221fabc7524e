#pragma once

#include "foundation/r_types.h"
#include "platform/base/CodePage.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Treadstream;

// Reads a dBase table file through a buffered read-only stream, never opening it for writing.
// The layout, the fields' column types and the header checks are those of Tdbf; text values are
// decoded as Tdbf decodes them (in the coding of a ".cpg" beside the table, else with the OEM
// conversion of Tos::useOEM), and dates come back as
// stored.
class TreadDbf : public plat::TObject {
public:
    QV_CLASS_NAMES(TreadDbf, "r_dbf")

    TreadDbf();
    ~TreadDbf() override;
    TreadDbf(const TreadDbf&) = delete;
    TreadDbf& operator=(const TreadDbf&) = delete;

    std::unique_ptr<Treadstream> rs; // the open stream; none without a file
    int32_t numOfRecords = 0;
    int32_t actualrows = 0;
    int32_t recordsize = 0;
    std::vector<int32_t> position;
    std::string fname;
    uint16_t headersize = 0;
    Tcolumns columns;
    // A blank field (spaces, or a number of asterisks) reads as an empty value whatever its type,
    // as a value that was never given. Off, a blank number reads as 0 (with the field's decimals)
    // and a blank yes/no as "N", the defaults the table editors fill in.
    bool blankIsEmpty = false;

    // Opens the file for reading and reads its header; a missing or empty file leaves the reader
    // without file and fields. A file that exists but cannot be opened raises EFOpenError.
    void setfname(const std::string& name);
    [[nodiscard]] int32_t getcols() const { return columns.getcount(); }
    [[nodiscard]] int32_t records() const { return actualrows; }
    [[nodiscard]] uint32_t ColumnType(int32_t field) const;
    [[nodiscard]] int32_t ColumnWidth(int32_t field) const;
    [[nodiscard]] int32_t ColumnDecPlaces(int32_t field) const;
    [[nodiscard]] std::string ColumnName(int32_t field) const;
    [[nodiscard]] int32_t ColumnFromName(std::string_view name) const;

    // The value as text (row -3: the current row); empty outside the table. The stream is left at
    // the row's first field.
    [[nodiscard]] std::string getString(int32_t field, int32_t row);
    // Every field of the row as getString gives it, the row read in one piece; the stream is
    // left at the row's first field. Empty outside the table.
    void getRowValues(int32_t row, std::vector<std::string>& values);
    // Fills the list with the fields of the row at the current position (gotorow first); the
    // stream stays at that row.
    void getRow(plat::TStringList& list);
    // Positions at the row's first field (one byte after its start) when that lies in the file.
    bool gotorow(int32_t row);
    int32_t GoToNextRow();
    [[nodiscard]] int32_t currentRow() const;
    // Whether the row's flag byte is a space; the stream is left at the row's start.
    [[nodiscard]] bool validRow(int32_t row);
    [[nodiscard]] int32_t findRowFromValue(int32_t field, const std::string& value);
    // Every valid row whose value equals `value` (A-Z folded), in row order; true when any.
    bool findRowsFromValue(int32_t field, const std::string& value, TiList& list);

    [[nodiscard]] int64_t getfilesize() const;
    void gotoaddress(int64_t address);
    // Reads `count` bytes at the position only when that many remain.
    bool getdata(void* buffer, int64_t count);

private:
    [[nodiscard]] std::string valueText(int32_t field, std::string_view raw) const;
    // valueText into `out`, using the room it has.
    void valueTextInto(int32_t field, std::string_view raw, std::string& out) const;

    plat::CodePage textCp = plat::CodePage::Cp850;
    bool textUtf8 = false;     // the ".cpg" beside the table names UTF-8
    std::vector<char> letters; // the type letter of each field as the file has it
    std::string rowBytes;      // the row getRowValues read last
};

} // namespace qv
