#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Tcolumns;
class Tdbf;
class TgobArray;

// Comma-separated text as the program reads it. A record is split into fields left to right;
// blanks around a field are dropped. A field that begins with a double quote runs to its closing
// quote, through commas and line breaks, and a doubled quote inside it is one quote (so every
// file our writers make reads back); one whose quote is never closed ends at the next comma like
// any other. A field holding ="..." runs to the quote that closes it. Every other double quote is
// removed. A comma at the very end of a line adds no field. Line breaks are CR LF, LF or CR; a
// final line break makes no empty last record.
namespace r_csv {

// Splits one record starting at `pos` (which moves past it and its line break) into `fields`,
// reusing its strings; returns the number of fields. The record ends at the end of the text.
std::size_t nextRecord(std::string_view text, std::size_t& pos, std::vector<std::string>& fields);
// The fields of one record.
[[nodiscard]] std::vector<std::string> splitRecord(std::string_view text);
// A CSV file's text as UTF-8: a byte-order mark selects UTF-8 or UTF-16 (and is dropped);
// without one, UTF-8 when the bytes are valid UTF-8, else Windows-1252.
[[nodiscard]] std::string decodeText(std::string bytes);
// A CSV file's text, decoded so; EInOutError when it cannot be read.
[[nodiscard]] std::string readFile(const std::string& filename);

// A CSV file's text, decoded as readFile does, held where it was read: text that is UTF-8
// already is not copied, and the memory it is read into is not cleared first (a large file's
// goes into huge pages, which are set up many times faster than small ones).
class TfileText {
public:
    explicit TfileText(const std::string& filename);
    [[nodiscard]] std::string_view text() const { return text_; }

    struct Tfree {
        void operator()(char* p) const;
    };

private:
    std::unique_ptr<char, Tfree> bytes_;
    std::string decoded_;
    std::string_view text_;
};

} // namespace r_csv

// A CSV file as an attribute table. Reading parses the file once to tell a header line from
// data and to infer each column's type (1 text, 3 integer, 5 yes/no, 6 real), then loads the
// rows into a temporary dBase file (with a ".cpg" saying UTF-8, so every character is kept) that
// callers read and edit through `dbf` and `columns`. Real columns keep the decimals their values
// have (up to 15). Writing a table back, or the objects of a drawing, gives RFC 4180 text.
//
// Files are replaced only once the new text is complete; a write that fails leaves the old file,
// is reported and answers false. A table whose loading cut a value (a text beyond 254 bytes, a
// real with more than 15 decimals) refuses to be written over its source.
class Tcsv : public plat::TObject {
public:
    QV_CLASS_NAMES(Tcsv, "r_csv")

    Tcsv();
    // Frees the table and deletes its temporary dBase file.
    ~Tcsv() override;
    Tcsv(const Tcsv&) = delete;
    Tcsv& operator=(const Tcsv&) = delete;

    std::unique_ptr<Tdbf> fdbf;
    std::string fname;
    std::string temp;
    std::unique_ptr<Tcolumns> columns;
    bool firstLineIsHeader = true;
    int32_t projType = -1;
    int32_t epsgcode = 0;
    // Loading cut at least one value.
    bool cut = false;

    [[nodiscard]] Tdbf* dbf() const { return fdbf.get(); }
    [[nodiscard]] const std::string& filename() const { return fname; }

    // Reads the file into a new table. EInOutError for a file that cannot be read, that holds
    // no line, or whose dBase copy cannot be made; the table read before is gone in every case.
    void setname(const std::string& filename);
    bool SaveAs(const std::string& csvFile);
    // The listed rows in the list's order (all rows for an empty list); false without a table.
    bool SaveAs(const std::string& csvFile, const TiList& rowList);
    bool updateOriginal();
    // The objects of a collection: caption, id, position, style number, the text layout when
    // any object is a text, the three-word address when asked for, then the attribute values.
    bool write(TgobArray& g, const std::string& filename);

private:
    void freeTable();
    void loadRows(std::string_view text, std::size_t firstData, int32_t n);
};

// Imports the rows of a CSV file as point and text objects of a collection. setname reads the
// file and guesses the columns' roles from the header; the caller may change them, the number
// layout and the header flag before doImport.
class TGobCsv : public TqvObject {
public:
    QV_CLASS_NAMES(TGobCsv, "r_csv")

    explicit TGobCsv(TgobArray* collection);
    ~TGobCsv() override;

    TgobArray* g = nullptr;
    std::string fname;
    bool ffirst = true;
    bool valid = false;
    // The file's records, each split into fields.
    std::vector<std::vector<std::string>> list;
    // Coordinate layout: 0 "n.nnnn", 1 "dmm.mmmm", 2 "dmmss.ss", 3 "d:mm:ss.ss", 4 "d-mm-ss.ss",
    // 5 "d mm ss.ss".
    uint32_t numFormat = 0;
    plat::TStringList fields;
    std::string xfield;
    std::string yField;
    std::string zField;
    std::string w3wField;
    std::string NSfield;
    std::string EWfield;
    std::string captionField;
    std::string styleNumField;
    int32_t projType = 0;
    int32_t epsgcode = 0;

    [[nodiscard]] const std::string& filename() const { return fname; }
    [[nodiscard]] bool firstLineIsHeader() const { return ffirst; }
    // Reads the file and guesses the roles; EInOutError when it cannot be read.
    void setname(const std::string& filename);
    // False names the columns "A", "B", ... by position.
    void setFirst(bool value);
    // Empties the collection and adds one object per readable row. False when the roles do not
    // allow an import, when there is no data line, or when the user stopped it with Escape (the
    // objects added until then stay).
    bool doImport();
    // Numbers as people type them: the last "," or "." is the decimal point (one in front
    // included: ".5" is 0.5), every other character but the digits is dropped, a leading "-"
    // negates.
    [[nodiscard]] static bool strToDouble(std::string_view s, double& value);
    [[nodiscard]] static double strToDouble(std::string_view s);

private:
    [[nodiscard]] bool getV(const std::vector<std::string>& row, int32_t column, int32_t hemisphere,
                            bool isY, double& value) const;
};

} // namespace qv
