#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TliteDB;
class TliteRead;
class Tnotes;
class TPtrStream;

// One column of a buffered table reader (TliteRead): the value of that column in the reader's
// current row, cached as text, integer, real or blob and converted between them by the column's
// generic type (1 text, 3 integer, 6 real, 15 blob), and a value set by the program that waits
// until the reader writes the row.
//
// Loading: a getter reads the row only while `used` is false; reading or setting a value sets
// `used`, so a value set by the program is not replaced by the row's, and a reader that writes
// the row writes back every column that was read (callers clear `used` on the primary key).
//
// Texts are kept exactly as given and as stored: the reader binds them to its statements, so no
// quote is ever doubled or undoubled. Notes databases written by older versions of the program
// stored every single quote of a text doubled; such texts read back as they are stored, with the
// doubled quotes, because nothing in the file tells the two kinds of databases apart.
//
// A value read from the row that was NULL is written back as NULL, not as an empty text or 0,
// unless the program sets the column in between.
class TLiteColumn : public plat::TObject {
public:
    QV_CLASS_NAMES(TLiteColumn, "r_sqlite")

    TLiteColumn();
    ~TLiteColumn() override;
    TLiteColumn(const TLiteColumn&) = delete;
    TLiteColumn& operator=(const TLiteColumn&) = delete;

    TliteRead* lr = nullptr; // the reader whose statement holds the current row; not owned
    double fd = 0;
    // The integer value, kept whole; `geti` gives its low 32 bits.
    int64_t fi = 0;
    std::string fs;
    std::unique_ptr<TPtrStream> fptr; // laid over the library's bytes of the value (getdirect)
    bool ftoNull = false;             // the reader writes NULL for this column
    int32_t width = 0;
    // Decimal places of a real value given as text; 0 or less means at most six.
    int32_t decplaces = 0;
    bool hidden = false;
    bool readonly = false;
    std::string description;
    bool MarkForDeletion = false;
    std::unique_ptr<std::vector<uint8_t>> fmem; // the blob value; none when there is no blob
    // The column's number in the reader's current statement (-1: not selected).
    int32_t startIndex = -1;
    // The column's number in a read of all columns (one more when the reader selects the row id
    // first).
    int32_t index = 0;
    int32_t colnameIndex = 0; // the position of the column's name in the reader's column list
    bool used = false;        // the cached value is current: read from the row or set
    bool primary = false;     // the column is (part of) the table's primary key
    bool valid = false;       // the value is present: not NULL, not an empty text or blob
    int32_t ftType = 1;       // the column data type code
    // A blob that the reader writes instead of `fmem` when it is set; not owned.
    const std::vector<uint8_t>* directMem = nullptr;
    // The cached value was read from the row and was NULL; cleared by every setter.
    bool fnull = false;

    // ---- Values.
    [[nodiscard]] std::string gets();
    // The low 32 bits of the integer value.
    [[nodiscard]] int32_t geti();
    [[nodiscard]] double getd();
    // The blob, or nullptr when there is none.
    [[nodiscard]] const std::vector<uint8_t>* getmem();
    void sets(const std::string& value);
    void seti(int64_t value);
    void setd(double value);
    // Copies the bytes; nullptr empties the blob.
    void setmem(const std::vector<uint8_t>* value);
    // True when the row's value is absent or empty.
    [[nodiscard]] bool getNull();
    // The write side of the `null` property: the reader writes NULL for this column.
    void setNull(bool value) { ftoNull = value; }
    // A stream over the row's blob bytes without copying them; the bytes belong to the library
    // and stay valid only until the reader steps on or finishes its statement.
    [[nodiscard]] TPtrStream* getdirect();
    // Loads the value of the current row by the generic type.
    void readValue();
    // Takes the source's data type code and value (loading the value first when needed).
    void assign(TLiteColumn& source);
    // The largest and smallest value of the column in the reader's table; 0 for a blob column or
    // when the statement cannot be prepared.
    [[nodiscard]] double getMax();
    [[nodiscard]] double getMin();
    void setxy(const TpolyXyValues& xy);
    // The polygon rings of the value; true when there was at least one.
    bool getXY(TpolyXyValues& xy);

    // ---- Files kept in a blob (blob columns only).
    // Saves the blob into a new temporary file with the extension `ext` and gives its name;
    // false with an empty name, and no file left, when the blob holds no bytes.
    bool openFile(std::string& filename, const std::string& ext);
    // Saves the blob into the file; true exactly when it held bytes. The cached blob is dropped.
    bool openFile(const std::string& filename);
    // Loads the file into the blob (empty when the file cannot be read).
    void storeFile(const std::string& filename);
    // storeFile, then deletes the file.
    void closeFile(const std::string& filename);
    // Unpacks a database kept in the blob into a temporary file and opens it.
    bool openDB(std::unique_ptr<TliteDB>& db);
    // Compacts and closes that database, packs its file back into the blob and deletes the file.
    void closeDB(std::unique_ptr<TliteDB>& db);

    // ---- Notes kept in the blob.
    // Packs the notes' database file into the blob; notes without entries give NULL.
    void writeNotes(Tnotes* value);
    // Unpacks the blob into a temporary notes database and opens it in `value`.
    bool readNotes(Tnotes* value);

private:
    [[nodiscard]] bool canRead() const;
    [[nodiscard]] bool present() const;
    [[nodiscard]] bool rowIsNull() const;
    [[nodiscard]] std::string columnName() const;
    double aggregate(const char* function);
    void markSet();
};

} // namespace qv
