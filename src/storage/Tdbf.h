#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/CodePage.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace dbf_detail {
struct Tcoding;
}

// One dBase table file, read and edited in place: the fields as a column schema, values as text
// or typed, rows appended, inserted, copied, deleted and swapped, and (Tdbf_fields.cpp) fields
// swapped, moved, deleted, inserted, renamed and changed, extracts and text exports. Every change
// goes to the file at once.
//
// Rows count from 0; row -3 stands for the row at the current position. The row count comes from
// the file size, not the header's count. Reads go through a buffer of whole records, so reading
// field after field costs no system call per field.
//
// Text values and field names are in the coding that a ".cpg" file beside the table names (UTF-8,
// Windows-1252 or CP850), as other programs write and read them. Without one, text values are
// CP850 (OEM) text when the file's language driver says so, Windows-1252 when it names that page,
// and otherwise CP850 while Tos::useOEM is on and supressOEM is off; the first text beyond ASCII
// written into a file without a language driver sets it, so that other programs decode the file.
// Field names then use CP850 unless the language driver names Windows-1252.
//
// A table opens read-only when the caller sets `readonly`, when the file is not writable by this
// process, or when its header is damaged; then nothing is ever written, and every change answers
// false. Problems are logged; the first of each opened file is also reported.
class Tdbf : public TqvObject {
public:
    QV_CLASS_NAMES(Tdbf, "r_dbf")

    Tdbf();
    ~Tdbf() override;
    Tdbf(const Tdbf&) = delete;
    Tdbf& operator=(const Tdbf&) = delete;

    int32_t f = -1;           // the open file; -1 for none
    int32_t numOfRecords = 0; // the header's record count, lowered to the rows present
    int32_t actualrows = 0;   // rows present: the table's row count
    int32_t recordsize = 0;
    bool wantRawDate = false;      // dates read as stored rather than as display text
    std::vector<int32_t> position; // offset of each field inside a record; the first is 1
    plat::TStringList flist;       // the result of getRow
    std::string fname;
    bool validValue = false; // whether the last typed read found a valid value
    bool readonly = false;   // set before opening: the file is never written
    bool supressOEM = false; // set before opening: text values use Windows-1252
    uint16_t headersize = 0;
    Tcolumns columns; // one column per field, in file order

    // ---- opening and schema ----
    // Closes any open file and opens this one; a missing or empty file (or an empty name) leaves
    // the table without file and fields.
    void setfname(const std::string& name);
    // Whether changes reach the file: one is open and neither the caller, nor the file's
    // permissions, nor a damaged header made the table read-only.
    [[nodiscard]] bool writable() const;
    [[nodiscard]] int32_t getcols() const { return columns.getcount(); }
    [[nodiscard]] int32_t records() const { return actualrows; }
    [[nodiscard]] uint32_t ColumnType(int32_t field) const;
    [[nodiscard]] int32_t ColumnWidth(int32_t field) const;
    [[nodiscard]] int32_t ColumnDecPlaces(int32_t field) const;
    [[nodiscard]] std::string ColumnName(int32_t field) const;
    [[nodiscard]] int32_t ColumnFromName(std::string_view name) const;
    // The type letter for a column data type code: "C" text, "L" yes/no, "D" dates, "N" integer
    // and real types.
    [[nodiscard]] static std::string getFtype(uint32_t type);

    // ---- reading ----
    // The value as text, trimmed: empty outside the table; an empty value reads "0" for integers,
    // "N" for yes/no and zero with the field's decimals for reals; a date of eight digits reads as
    // "2023 July 07" unless wantRawDate is set.
    [[nodiscard]] std::string getString(int32_t field, int32_t row);
    // The value as a table of cells shows it: as getString, except that an empty (or starred)
    // number stays empty, as other readers of the file take it, rather than reading 0.
    [[nodiscard]] std::string getCellText(int32_t field, int32_t row);
    [[nodiscard]] int32_t getInteger(int32_t field, int32_t row);
    [[nodiscard]] double getDouble(int32_t field, int32_t row);
    // True for a value beginning with "T" or "Y" (either case); validValue tells whether it was
    // one of F, N, T, Y (an empty value counts as N).
    [[nodiscard]] bool getBoolean(int32_t field, int32_t row);
    // The stored date as a date-time value (today's date when it is not a valid date).
    [[nodiscard]] double getDate(int32_t field, int32_t row);
    // A date from year (characters 1 to 4), month (5 and 6) and day (7 on); today when empty or
    // not a valid date, with validValue false.
    [[nodiscard]] double Str2Date(const std::string& text);
    // `flist` filled with every field's display text: yes/no as "yes" and "no".
    plat::TStringList& getRow(int32_t row);
    // The first valid row whose value equals `value` with A-Z folded; -1 when none.
    [[nodiscard]] int32_t findRowFromValue(int32_t field, const std::string& value);
    [[nodiscard]] int32_t currentRow() const;
    // Whether the row's deletion flag is a space; the position is left at the row's start.
    [[nodiscard]] bool validRow(int32_t row);

    // ---- writing: false when nothing was written ----
    // Text is cut at the field width or padded with spaces. A date field takes "2023 July 07",
    // "2023-07-07 ..." or eight digits of an existing date; a number field takes a number that
    // fits (one too long is written as "*" and refused); a yes/no field takes T, F, Y, N or ?.
    bool setStringValue(int32_t field, int32_t row, const std::string& text);
    bool setIntegerValue(int32_t field, int32_t row, int32_t value);
    // With the field's decimals and "." whatever the locale.
    bool setDoubleValue(int32_t field, int32_t row, double value);
    bool setBooleanValue(int32_t field, int32_t row, bool value);
    bool setDateValue(int32_t field, int32_t row, double date);
    bool setDateValue(int32_t field, int32_t row, int32_t year, int32_t month, int32_t day);
    // Year, then month and day with two digits each (2023, 7, 7 gives "20230707").
    [[nodiscard]] static std::string DateAsDBFstring(int32_t year, int32_t month, int32_t day);
    // The type's default: blanks for text, 0, "N", zero with decimals, today's date.
    bool setdefault(int32_t field, int32_t row);

    // ---- rows ----
    // Appends a blank row; its number, or -1 when nothing was written.
    int32_t addrow();
    // Appends the record (padded with blanks or cut to the record length) as a valid row.
    int32_t addrowWithData(std::string_view record);
    // Appends whole records (a multiple of the record length) as valid rows in one write, for
    // writers that build rows in memory; the first new row's number, or -1 when nothing was
    // written.
    int32_t addrows(std::string_view records);
    // A blank record, and the put functions that set one field of a record held in memory the
    // way the set functions set it in the file: the same checks, coding, width and problems
    // (`row` names the row in them). False when the value was refused; a number too long for its
    // field is put as "*" and refused.
    [[nodiscard]] std::string newRecord() const { return blankRecord(); }
    bool putStringValue(std::string& record, int32_t field, int32_t row, const std::string& text);
    bool putIntegerValue(std::string& record, int32_t field, int32_t row, int32_t value);
    bool putBooleanValue(std::string& record, int32_t field, int32_t row, bool value);
    bool insertRow(int32_t row);
    bool insertRowAsCopy(int32_t row);
    bool deleteRow(int32_t row);
    bool Swaprows(int32_t a, int32_t b);
    bool MoveRowUp(int32_t row);
    bool MoveRowDown(int32_t row);
    bool gotorow(int32_t row);
    int32_t GoToNextRow();

    // ---- blocks ----
    [[nodiscard]] int64_t getfilesize() const { return fsize; }
    void gotoaddress(int64_t address) { fpos = address; }
    // Reads `count` bytes at the position only when that many remain, and advances.
    bool getdata(void* buffer, int64_t count);
    bool writedata(const void* buffer, int64_t count);
    // Removes `size` bytes at `address`; the file shrinks.
    bool deleteblock(int64_t address, int64_t size);
    // Opens a zero-filled gap of `size` bytes at `address`; the file grows.
    bool insertblockGap(int64_t address, int64_t size);

    // ---- field changes (Tdbf_fields.cpp) ----
    // Changes that rebuild the file write the new file beside the table's file and rename it over
    // it; on failure the table's file stays as it was and the failure is reported. Afterwards the
    // table is open on the new file with a fresh schema (old column objects are gone).
    bool swapColumns(int32_t a, int32_t b);
    bool MoveColumnLeft(int32_t field);
    bool MoveColumnRight(int32_t field);
    bool DeleteColumn(int32_t field);
    // Copies each row's bytes of the kept fields, deletion flag included.
    bool DeleteColumns(const TiList& fields);
    // A new field before `field` (negative: at the end) filled with the type's default.
    bool InsertColumn(int32_t field, uint32_t type, int32_t width, int32_t decimals,
                      const std::string& name);
    bool AddColumn(uint32_t type, int32_t width, int32_t decimals, const std::string& name);
    bool renameColumn(int32_t field, const std::string& name);
    // Changes a field's name, type, width and decimals, converting its values.
    bool AmendColumn(int32_t field, uint32_t type, int32_t width, int32_t decimals,
                     const std::string& name);
    // Writes the definition text (lines of name, width, letter and decimals) of the fields with
    // `field` left out (type -1; field -1 then leaves every field as it is), replaced by the new
    // definition (field 10000 + its number) or with the new field inserted before it (at the end
    // for the field count); returns the new field's width. EInOutError when the text cannot be
    // written.
    int32_t generateDefinition(const std::string& fileName, int32_t field, int32_t type,
                               int32_t width, int32_t decimals, const std::string& name);
    // Adds the fields of a definition text whose names are new, filled with their defaults.
    bool appendcolumns(const std::string& fileName);

    // ---- extracts and exports (Tdbf_fields.cpp) ----
    // Text files that cannot be read or written raise EInOutError.
    // A new file with the table's header and the listed rows (flags kept) in list order.
    bool makeExtractFromRowNumbers(const std::string& target, const TiList& rows);
    // A new file with the first valid row of each key value of the key field.
    bool makeExtract(const std::string& target, const plat::TStringList& keys, int32_t keyField);
    bool makeExtract(const std::string& target, const std::string& keyFile, int32_t keyField);
    // Comma-separated text (Windows-1252 when every character fits, else UTF-8; CR LF): the names
    // when `header`, then the rows (only those listed when `rows` is not empty) in table order.
    // Values holding a comma, a double quote or a line break are quoted.
    bool saveAsCSV(const std::string& target, bool header, const TiList& rows);
    // Lines of the named fields (comma-separated names; all fields when none is found) of the
    // rows found by the keys of `keyFile`, or of every valid row when it is empty.
    bool listValues(const std::string& keyFile, int32_t keyField, const std::string& fieldNames,
                    const std::string& target);
    // Each line of `dataFile` is a key and values for the named fields of the row found by it.
    bool updateData(const std::string& dataFile, const std::string& fieldNames, int32_t keyField);
    // Deletes the rows found by the keys of `keyFile`.
    bool deleteData(const std::string& keyFile, int32_t keyField);

private:
    // One field of a table being written anew: its definition, and how its bytes are made from
    // the old record (the old field's bytes, converted when `convert` is set) or, for a new
    // field, `fill`.
    struct TfieldPlan {
        int32_t from = -1; // old field, or -1 for a new one
        std::string name;
        std::string letter;
        int32_t width = 0;
        int32_t decimals = 0;
        std::string fill;
        std::function<std::string(std::string_view)> convert;
    };

    void closeFile();
    void readheader();
    void problem(const std::string& text, bool always = false);
    [[nodiscard]] bool validField(int32_t field) const;
    [[nodiscard]] int64_t rowAddress(int32_t row) const;
    [[nodiscard]] bool rowInTable(int32_t& row) const;
    bool readAt(int64_t address, void* buffer, int64_t count);
    bool writeAt(int64_t address, const void* buffer, int64_t count);
    void dropCache();
    bool writeCount(int64_t count);
    [[nodiscard]] std::string fieldBytes(int32_t field, int32_t row);
    [[nodiscard]] std::string displayText(int32_t field, std::string_view raw, bool forRow);
    [[nodiscard]] std::string dateDisplay(const std::string& digits) const;
    [[nodiscard]] dbf_detail::Tcoding codingOf(int32_t field) const;
    [[nodiscard]] dbf_detail::Tcoding nameCoding() const;
    bool writeField(int32_t field, int32_t row, std::string bytes);
    bool writeNumber(int32_t field, int32_t row, const std::string& digits);
    // What a value makes of a field: its bytes as they go to the file, stars for a number too
    // long, or nothing.
    enum class Tput { refused, starred, ok };
    Tput fieldImage(int32_t field, int32_t row, const std::string& text, std::string& bytes);
    Tput numberImage(int32_t field, int32_t row, const std::string& digits, std::string& bytes);
    // The bytes of a put into the file's row or into a record in memory; true when it was ok.
    bool store(Tput put, int32_t field, int32_t row, std::string bytes);
    bool place(Tput put, std::string& record, int32_t field, std::string bytes) const;
    [[nodiscard]] bool recordFits(const std::string& record, int32_t field) const;
    [[nodiscard]] std::string todayDigits() const;
    [[nodiscard]] std::string blankRecord() const;

    // Field changes.
    [[nodiscard]] TfieldPlan keep(int32_t field) const;
    [[nodiscard]] std::vector<TfieldPlan> keepAll() const;
    // Writes a new table file `target` (beside it, then renamed over it) with the fields of
    // `plans` and one record per listed row (all rows when `rows` is null).
    bool writeTable(const std::string& target, const std::vector<TfieldPlan>& plans,
                    const TiList* rows);
    // writeTable over the table's own file, then reopens it.
    bool rebuild(const std::vector<TfieldPlan>& plans);
    bool exchangeFields(int32_t a, int32_t b);
    [[nodiscard]] std::string newFieldDefault(uint32_t type, int32_t decimals) const;
    [[nodiscard]] std::vector<TfieldPlan> definitionPlans(int32_t field, int32_t type,
                                                          int32_t width, int32_t decimals,
                                                          const std::string& name,
                                                          int32_t& newWidth) const;
    [[nodiscard]] std::vector<int32_t> fieldsNamed(const std::string& fieldNames) const;

    int64_t fsize = 0;
    int64_t fpos = 0;
    bool fileReadOnly = false; // not writable by us, or a damaged header
    bool reported = false;
    uint8_t ldid = 0;
    plat::CodePage textCp = plat::CodePage::Cp850;
    bool textUtf8 = false;     // texts and names are UTF-8 (the ".cpg" says so)
    bool cpgCoding = false;    // a ".cpg" decides the coding; no language driver is written
    std::vector<char> letters; // the type letter of each field as the file has it
    std::vector<uint8_t> cache;
    int64_t cacheStart = 0;
};

} // namespace qv
