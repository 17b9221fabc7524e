// The dBase table: opening, values and rows. Field changes, extracts and exports are in
// Tdbf_fields.cpp.
#include "storage/Tdbf.h"

#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "storage/dbfFormat_p.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace qv {

namespace dd = dbf_detail;

namespace {

// Records are read in blocks of up to this size, so a run of reads through a table costs one
// system call per block rather than one per field. A read away from the block starts a small one
// (rows read in a sorted or searched order would otherwise copy a whole block for each row), and
// each read that carries on from the end of the block doubles the next.
constexpr int64_t kCacheBytes = 256 * 1024;
constexpr int64_t kFirstBlockBytes = 4 * 1024;
// Block moves go in pieces of this size.
constexpr int64_t kMoveBytes = 1024 * 1024;

} // namespace

Tdbf::Tdbf() = default;

Tdbf::~Tdbf() {
    closeFile();
}

// ---- opening ----

void Tdbf::closeFile() {
    if (f >= 0)
        os->FileClose(f);
    f = -1;
    fsize = 0;
    fpos = 0;
    dropCache();
}

// Every problem goes to the log, but without always only the first one since setfname is also
// shown as a warning, so a table with many bad values does not raise one message for each.
void Tdbf::problem(const std::string& text, bool always) {
    const std::string line = (fname.empty() ? std::string() : fname + ": ") + text;
    log(line);
    if (!reported || always)
        plat::report(plat::ReportKind::Warning, line);
    reported = true;
}

// Drops all state of the previous table before looking at the new name, so a missing or empty file
// leaves a closed table with no columns and no rows, and no problem is raised for it.
void Tdbf::setfname(const std::string& name) {
    fname = name;
    columns.setcount(0);
    position.clear();
    letters.clear();
    closeFile();
    numOfRecords = 0;
    actualrows = 0;
    recordsize = 0;
    headersize = 0;
    ldid = 0;
    cpgCoding = false;
    textUtf8 = false;
    fileReadOnly = false;
    reported = false;
    if (name.empty() || !os->FileExists(name) || os->getfilesize(name) == 0)
        return;
    bool openReadOnly = readonly;
    // The write permission is tested before opening, so a protected file is still readable.
    // fileReadOnly records the file's own state apart from the caller's readonly, and writable()
    // needs both to be false.
    if (!readonly && (os->readOnlyFile(name) || ::access(name.c_str(), W_OK) != 0)) {
        openReadOnly = true;
        fileReadOnly = true;
        problem("the file is not writable; the table is opened read-only");
    }
    const bool opened = openReadOnly ? os->fileOpen(f, name) : os->fileamend(f, name);
    if (!opened) {
        f = -1;
        problem("the file cannot be opened");
        return;
    }
    // Must be set before readheader, because readAt refuses anything beyond fsize.
    fsize = os->filesize(f);
    readheader();
}

// Turns the parsed header into columns, positions and letters. The code page comes from the cpg
// data when there is some, otherwise from the header's language byte.
void Tdbf::readheader() {
    std::string cpgProblem;
    const std::optional<dd::Tcoding> cpg = dd::readCpg(fname, cpgProblem);
    if (!cpgProblem.empty())
        problem(cpgProblem);
    const dd::Theader h = dd::readHeader(
        [this](int64_t offset, void* buffer, int64_t count) -> int64_t {
            // readAt is all or nothing, so a request that runs past the end of the file reports 0
            // bytes rather than a partial count.
            return readAt(offset, buffer, count) ? count : 0;
        },
        fsize, cpg);
    for (const std::string& p : h.problems)
        problem(p);
    ldid = h.ldid;
    cpgCoding = cpg.has_value();
    textUtf8 = cpg && cpg->utf8;
    textCp = cpg ? cpg->cp : dd::textCodePage(ldid, os->useOEM && !supressOEM);
    if (h.damaged) {
        // Nothing of such a file is understood well enough to change it.
        fileReadOnly = true;
        // After setfname the record size and the row count are still 0 here, so the row checks
        // refuse every row and addrows returns -1.
        return;
    }
    if (h.clipped) {
        fileReadOnly = true;
        problem("the table is opened read-only without the fields that do not fit");
    }
    headersize = static_cast<uint16_t>(h.headersize);
    recordsize = h.recordsize;
    actualrows = static_cast<int32_t>(h.actualrows);
    // Header count and records present can differ. With 120 claimed and 100 present both counts
    // become 100; with 80 claimed and 100 present numOfRecords is 80 while actualrows, which the
    // row checks use, is 100.
    numOfRecords = static_cast<int32_t>(std::min<int64_t>(h.headerCount, h.actualrows));
    columns.setcount(static_cast<int32_t>(h.fields.size()));
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const dd::TfieldDesc& fd = h.fields[i];
        Tcolumn* c = columns.a[i];
        c->name = fd.name;
        c->decplaces = fd.decimals;
        c->settype(dd::columnType(fd.letter, fd.decimals));
        c->dbfwidth = fd.width;
        // Has to follow settype, which sets a width of its own. A field of 10 characters gets 80
        // pixels.
        c->width = 8 * fd.width;
        // position and letters run parallel to the columns: the same index must mean the same
        // field in all three. The offset counts from the record's first byte, which is the
        // deletion flag.
        position.push_back(fd.offset);
        letters.push_back(fd.letter);
    }
}

bool Tdbf::writable() const {
    return f >= 0 && !readonly && !fileReadOnly;
}

uint32_t Tdbf::ColumnType(int32_t field) const {
    const Tcolumn* c = columns.getitem(field);
    return c ? c->fttype : 0;
}

int32_t Tdbf::ColumnWidth(int32_t field) const {
    const Tcolumn* c = columns.getitem(field);
    return c ? c->dbfwidth : 0;
}

int32_t Tdbf::ColumnDecPlaces(int32_t field) const {
    const Tcolumn* c = columns.getitem(field);
    return c ? c->decplaces : 0;
}

std::string Tdbf::ColumnName(int32_t field) const {
    return columns.getName(field);
}

int32_t Tdbf::ColumnFromName(std::string_view name) const {
    return columns.indexOf(name);
}

std::string Tdbf::getFtype(uint32_t type) {
    return std::string(1, dd::typeLetter(type));
}

// ---- the record buffer ----

void Tdbf::dropCache() {
    cache.clear();
    cacheStart = 0;
}

// Serves a read from the buffered block, or loads a new block around the address first. It gives
// either all count bytes or false, and it does not move fpos.
bool Tdbf::readAt(int64_t address, void* buffer, int64_t count) {
    // The last test subtracts instead of adding address and count, so a huge count cannot
    // overflow.
    if (f < 0 || address < 0 || count < 0 || address > fsize || count > fsize - address)
        return false;
    if (count == 0)
        return true;
    const auto cached = static_cast<int64_t>(cache.size());
    if (address >= cacheStart && address + count <= cacheStart + cached) {
        std::memcpy(buffer, cache.data() + (address - cacheStart), static_cast<std::size_t>(count));
        return true;
    }
    // A read larger than the biggest block goes straight to the caller's buffer and leaves the
    // cached block as it is.
    if (count > kCacheBytes)
        return os->FileSeek(f, address) && os->FileRead(f, buffer, count) == count;
    // Blocks start at a record boundary, so a walk through the rows meets each block once.
    int64_t start = address;
    // With a header of 161 bytes and records of 50, address 300 is 139 bytes into the rows, so the
    // block starts at 161 + 2 * 50 = 261, the start of row 2.
    if (recordsize > 0 && address >= headersize)
        start = headersize + (address - headersize) / recordsize * recordsize;
    const bool onward = cached > 0 && address >= cacheStart && address <= cacheStart + cached;
    // An onward read doubles the last block, so 4 KiB grows to 256 KiB in six steps. Adding
    // recordsize to count leaves room for the bytes between the record's start and the address.
    const int64_t block =
        std::max(onward ? std::min(cached * 2, kCacheBytes) : kFirstBlockBytes, count + recordsize);
    if (address + count - start > block)
        start = address;
    const int64_t length = std::min(block, fsize - start);
    cache.resize(static_cast<std::size_t>(length));
    // The buffer was already resized for the new block, so after a failed read its content matches
    // no part of the file and must go.
    if (!os->FileSeek(f, start) || os->FileRead(f, cache.data(), length) != length) {
        dropCache();
        return false;
    }
    cacheStart = start;
    std::memcpy(buffer, cache.data() + (address - cacheStart), static_cast<std::size_t>(count));
    return true;
}

// All changes to the file's bytes in this code pass through here, which keeps the buffer and fsize
// in step. An address at the end of the file is allowed and makes the file longer.
bool Tdbf::writeAt(int64_t address, const void* buffer, int64_t count) {
    if (!writable() || address < 0 || count < 0)
        return false;
    if (!os->FileSeek(f, address) || !os->FileWrite(f, buffer, count)) {
        // A failed write may have changed part of the range, so the buffered bytes can no longer
        // be relied on to match the file.
        dropCache();
        problem("the file cannot be written: " + r_base::LastErrorMessage(), true);
        return false;
    }
    // Keep the buffered bytes the same as the file's.
    const auto cached = static_cast<int64_t>(cache.size());
    // Only the overlap is copied. If the buffer starts at 1000 and 4 bytes are written at 998,
    // from is 1000 and to is 1002, so the last two bytes written go to the start of the buffer.
    const int64_t from = std::max(address, cacheStart);
    const int64_t to = std::min(address + count, cacheStart + cached);
    if (from < to)
        std::memcpy(cache.data() + (from - cacheStart),
                    static_cast<const uint8_t*>(buffer) + (from - address),
                    static_cast<std::size_t>(to - from));
    fsize = std::max(fsize, address + count);
    return true;
}

bool Tdbf::writeCount(int64_t count) {
    uint8_t bytes[4];
    dd::putU32(bytes, static_cast<uint32_t>(std::max<int64_t>(count, 0)));
    // A dBase header keeps its record count in the four bytes from offset 4.
    return writeAt(4, bytes, 4);
}

// ---- positions ----

bool Tdbf::validField(int32_t field) const {
    return field >= 0 && field < static_cast<int32_t>(position.size());
}

int64_t Tdbf::rowAddress(int32_t row) const {
    // Widened to 64 bits before multiplying, because row times recordsize can exceed 32 bits in a
    // large table. With a header of 161 and records of 50, row 3 starts at 311.
    return static_cast<int64_t>(headersize) + static_cast<int64_t>(row) * recordsize;
}

// Row -3 stands for the current row. The reference is replaced by the real index, so callers must
// use row after this call and before anything moves fpos.
bool Tdbf::rowInTable(int32_t& row) const {
    if (row == -3)
        row = currentRow();
    return row >= 0 && row < actualrows;
}

// Derives the row from fpos, so any byte within a record counts as that row. A position inside the
// header gives -1, and one past the last record gives an index that rowInTable then refuses.
int32_t Tdbf::currentRow() const {
    if (recordsize <= 0 || fpos < headersize)
        return -1;
    return static_cast<int32_t>(
        std::min<int64_t>((fpos - headersize) / recordsize, std::numeric_limits<int32_t>::max()));
}

// The limit is the length of the file. A refused row leaves fpos unchanged.
bool Tdbf::gotorow(int32_t row) {
    if (row < 0 || recordsize <= 0 || rowAddress(row) >= fsize)
        return false;
    fpos = rowAddress(row);
    return true;
}

int32_t Tdbf::GoToNextRow() {
    // From a position inside the header currentRow is -1, so this goes to row 0. When the move is
    // refused, the returned index is the same as before the call.
    gotorow(currentRow() + 1);
    return currentRow();
}

// A space in the record's first byte marks a live row; dBase marks a deleted one with an asterisk.
// The row becomes the current one even when it turns out to be deleted.
bool Tdbf::validRow(int32_t row) {
    if (!rowInTable(row))
        return false;
    uint8_t flag = 0;
    fpos = rowAddress(row);
    return readAt(fpos, &flag, 1) && flag == ' ';
}

// ---- reading ----

std::string Tdbf::fieldBytes(int32_t field, int32_t row) {
    const Tcolumn* c = columns.getitem(field);
    if (!c || !validField(field))
        return {};
    std::string raw(static_cast<std::size_t>(c->dbfwidth), '\0');
    fpos = rowAddress(row);
    if (!readAt(fpos + position[static_cast<std::size_t>(field)], raw.data(),
                static_cast<int64_t>(raw.size())))
        return {};
    return raw;
}

dd::Tcoding Tdbf::codingOf(int32_t field) const {
    // Only type 1 columns hold free text in the table's code page. The others are read and written
    // with a fixed single-byte page, whatever the table's coding is.
    if (ColumnType(field) != 1)
        return {plat::CodePage::Cp1252, false};
    return {textCp, textUtf8};
}

// A code page from the cpg data governs the field names as well as the text; without it the names
// have their own choice based on the language byte.
dd::Tcoding Tdbf::nameCoding() const {
    if (cpgCoding)
        return {textCp, textUtf8};
    return {dd::nameCodePage(ldid), false};
}

// Expects eight characters, which displayText checks. "20240315" becomes "2024", the name of month
// index 2 and "15", separated by spaces, since MonthName counts from 0.
std::string Tdbf::dateDisplay(const std::string& digits) const {
    int32_t month = 0;
    if (!dd::parseInteger(digits.substr(4, 2), month))
        month = 0;
    const std::string name = dateman ? dateman->MonthName(month - 1) : std::string();
    return digits.substr(0, 4) + " " + name + " " + digits.substr(6, 2);
}

// Shared by the single-cell getters and getRow; forRow selects the words yes and no instead of the
// stored letter. The field must be valid, because letters is indexed without a check.
std::string Tdbf::displayText(int32_t field, std::string_view raw, bool forRow) {
    const Tcolumn* c = columns.getitem(field);
    std::string_view t = dd::trimBytes(raw);
    const uint32_t type = c ? c->fttype : 1;
    // A null number is shown like a blank field, so it takes the same default by type below.
    if (dd::isNullNumber(letters[static_cast<std::size_t>(field)], t))
        t = {};
    if (t.empty()) {
        switch (type) {
        case 3:
            return "0";
        case 5:
            return forRow ? "no" : "N";
        case 6:
            return dd::formatNumber(0, c->decplaces);
        default:
            return {};
        }
    }
    std::string text = dd::decodeText(t, codingOf(field));
    // Dates of another length are passed on as stored. wantRawDate keeps the digits for callers
    // that have to parse them.
    if (type == 9 && text.size() == 8 && !wantRawDate)
        return dateDisplay(text);
    if (type == 5 && forRow)
        return text == "Y" || text == "y" || text == "T" || text == "t" ? "yes" : "no";
    return text;
}

std::string Tdbf::getString(int32_t field, int32_t row) {
    // Set before the checks, so a row or field outside the table gives an empty text with
    // validValue true. The typed getters below overwrite it with the result of their own parsing.
    validValue = true;
    if (!rowInTable(row) || !validField(field))
        return {};
    return displayText(field, fieldBytes(field, row), false);
}

// Differs from getString for blank numbers: a blank type 3 field in an N column is "0" there but
// empty here, so a caller can tell a missing number from a stored zero.
std::string Tdbf::getCellText(int32_t field, int32_t row) {
    validValue = true;
    if (!rowInTable(row) || !validField(field))
        return {};
    const std::string raw = fieldBytes(field, row);
    const char letter = letters[static_cast<std::size_t>(field)];
    if ((letter == 'N' || letter == 'F') &&
        (dd::trimBytes(raw).empty() || dd::isNullNumber(letter, dd::trimBytes(raw))))
        return {};
    return displayText(field, raw, false);
}

int32_t Tdbf::getInteger(int32_t field, int32_t row) {
    const std::string text = Tos::Trim(getString(field, row));
    int32_t value = 0;
    // A blank type 3 field reaches this point as "0" and so counts as a valid zero. Text that does
    // not parse gives 0 with validValue false.
    validValue = !text.empty() && dd::parseInteger(text, value);
    return validValue ? value : 0;
}

double Tdbf::getDouble(int32_t field, int32_t row) {
    const std::string text = Tos::Trim(getString(field, row));
    double value = 0;
    validValue = !text.empty() && dd::parseNumber(text, value);
    return validValue ? value : 0;
}

// Decides by the first letter in either case. An empty text counts as N and is valid, while
// something like "?" returns false with validValue false.
bool Tdbf::getBoolean(int32_t field, int32_t row) {
    const std::string text = getString(field, row);
    const char first =
        text.empty() ? 'N'
                     : static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    validValue = first == 'F' || first == 'N' || first == 'T' || first == 'Y';
    return first == 'T' || first == 'Y';
}

// Each failure returns today's date, or 0 without a dateman, so only validValue tells a stored
// date from the fallback.
double Tdbf::Str2Date(const std::string& text) {
    validValue = false;
    const double today = dateman ? std::floor(dateman->getLocalTime()) : 0.0;
    // Seven characters are enough because the day is whatever follows the sixth: "2024031" reads
    // as year 2024, month 3, day 1.
    if (text.empty() || text.size() < 7)
        return today;
    int32_t y = 0;
    int32_t m = 0;
    int32_t d = 0;
    if (!dd::parseInteger(text.substr(0, 4), y) || !dd::parseInteger(text.substr(4, 2), m) ||
        !dd::parseInteger(text.substr(6), d) || !dd::validDate(y, m, d) || !dateman)
        return today;
    validValue = true;
    return dateman->EncodeDateTime(y, m, d, 0, 0, 0);
}

double Tdbf::getDate(int32_t field, int32_t row) {
    const bool was = wantRawDate;
    // Without this getString would return the month as a name, which Str2Date cannot parse. The
    // earlier setting is put back afterwards.
    wantRawDate = true;
    const std::string text = getString(field, row);
    wantRawDate = was;
    return Str2Date(text);
}

// Reads the record once and cuts all fields out of it. The result is the shared member flist, so
// the next call replaces it; a row outside the table or a failed read leaves it empty.
plat::TStringList& Tdbf::getRow(int32_t row) {
    flist.clear();
    if (!rowInTable(row))
        return flist;
    std::string record(static_cast<std::size_t>(recordsize), ' ');
    fpos = rowAddress(row);
    if (!readAt(fpos, record.data(), recordsize))
        return flist;
    for (int32_t i = 0; i < getcols(); ++i) {
        const auto at = static_cast<std::size_t>(position[static_cast<std::size_t>(i)]);
        flist.add(displayText(
            i, std::string_view(record).substr(at, static_cast<std::size_t>(ColumnWidth(i))),
            true));
    }
    return flist;
}

// Compares with the text getString shows, ignoring ASCII case, so a date must be given in its
// display form unless wantRawDate is set. Deleted rows are skipped and the first match wins, which
// also leaves fpos on that row.
int32_t Tdbf::findRowFromValue(int32_t field, const std::string& value) {
    if (!validField(field))
        return -1;
    const std::string wanted = plat::asciiLower(value);
    for (int32_t row = 0; row < actualrows; ++row)
        if (validRow(row) && plat::asciiLower(getString(field, row)) == wanted)
            return row;
    return -1;
}

// ---- writing ----

std::string Tdbf::todayDigits() const {
    if (!dateman)
        return {};
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    dateman->DecodeDateTime(dateman->getLocalTime(), y, m, d, h, mi, s);
    return DateAsDBFstring(y, m, d);
}

std::string Tdbf::DateAsDBFstring(int32_t year, int32_t month, int32_t day) {
    return dd::dateDigits(year, month, day);
}

// Fits the bytes to the field's width first, because exactly that many are written; the
// neighbouring fields follow without a gap. The callers have checked the field and the row.
bool Tdbf::writeField(int32_t field, int32_t row, std::string bytes) {
    const auto width = static_cast<std::size_t>(ColumnWidth(field));
    bytes = dd::fitField(std::move(bytes), width, codingOf(field));
    const int64_t start = rowAddress(row);
    fpos = start;
    return writeAt(start + position[static_cast<std::size_t>(field)], bytes.data(),
                   static_cast<int64_t>(width));
}

// Builds the bytes to store and says what may be done with them: refused means store nothing,
// starred means store asterisks but report failure, ok means store them. The row is used only in
// messages.
Tdbf::Tput Tdbf::fieldImage(int32_t field, int32_t row, const std::string& text,
                            std::string& bytes) {
    const uint32_t type = ColumnType(field);
    const char letter = letters[static_cast<std::size_t>(field)];
    bytes = dd::encodeText(text, codingOf(field));
    if (type == 9 || type == 11)
        bytes = dd::storedDate(bytes);
    std::string why;
    // Runs after the date conversion, so the test sees the bytes in the form in which they would
    // be stored.
    if (!dd::acceptsValue(letter, bytes, why)) {
        problem("field " + ColumnName(field) + ", row " + std::to_string(row) + ": " + why +
                "; the value is not written");
        return Tput::refused;
    }
    const auto width = static_cast<std::size_t>(ColumnWidth(field));
    if ((letter == 'N' || letter == 'F') && dd::trimBytes(bytes).size() > width) {
        problem("field " + ColumnName(field) + ", row " + std::to_string(row) + ": the number " +
                std::string(dd::trimBytes(bytes)) + " is too long for " + std::to_string(width) +
                " characters");
        // A number cut to the width would read as a different number, so the field is filled with
        // asterisks, the dBase sign for an overflow.
        bytes.assign(width, '*');
        return Tput::starred;
    }
    // The first non-ASCII text in a table that names no code page makes the table declare one, so
    // that the text can be decoded later. The mark goes to the file at once, also when the caller
    // is only filling a record in memory.
    if (type == 1 && ldid == 0 && !cpgCoding && !dd::isAscii(bytes)) {
        const uint8_t mark = dd::ldidOf(textCp);
        if (!writeAt(dd::kLdidOffset, &mark, 1))
            return Tput::refused;
        ldid = mark;
    }
    if (letter == 'N' || letter == 'F') {
        const std::string_view t = dd::trimBytes(bytes);
        // Keep the alignment the caller chose unless the bytes run past the field.
        if (bytes.size() > width)
            bytes = std::string(t);
    }
    return Tput::ok;
}

// Aligns the digits to the right, as dBase numbers are stored: "42" in a field of width 6 becomes
// four spaces and "42". The length is tested first, since the subtraction below would wrap for
// longer digits.
Tdbf::Tput Tdbf::numberImage(int32_t field, int32_t row, const std::string& digits,
                             std::string& bytes) {
    const auto width = static_cast<std::size_t>(ColumnWidth(field));
    if (digits.size() > width) {
        problem("field " + ColumnName(field) + ", row " + std::to_string(row) + ": the number " +
                digits + " is too long for " + std::to_string(width) + " characters");
        bytes.assign(width, '*');
        return Tput::starred;
    }
    return fieldImage(field, row, std::string(width - digits.size(), ' ') + digits, bytes);
}

// Writes the image to the file. A starred image is written too, but the result is false, because
// the value itself was not stored.
bool Tdbf::store(Tput put, int32_t field, int32_t row, std::string bytes) {
    if (put == Tput::refused)
        return false;
    const bool wrote = writeField(field, row, std::move(bytes));
    return put == Tput::ok && wrote;
}

// The counterpart of store for a record in memory: it replaces exactly width bytes, so the record
// keeps its length and the other fields their offsets.
bool Tdbf::place(Tput put, std::string& record, int32_t field, std::string bytes) const {
    if (put == Tput::refused)
        return false;
    const auto width = static_cast<std::size_t>(ColumnWidth(field));
    bytes = dd::fitField(std::move(bytes), width, codingOf(field));
    record.replace(static_cast<std::size_t>(position[static_cast<std::size_t>(field)]), width,
                   bytes);
    return put == Tput::ok;
}

bool Tdbf::setStringValue(int32_t field, int32_t row, const std::string& text) {
    // The row is resolved and write access checked before the image is built, so a read-only table
    // raises no messages about values.
    if (!rowInTable(row) || !validField(field) || !writable())
        return false;
    std::string bytes;
    const Tput put = fieldImage(field, row, text, bytes);
    return store(put, field, row, std::move(bytes));
}

bool Tdbf::writeNumber(int32_t field, int32_t row, const std::string& digits) {
    if (!rowInTable(row) || !validField(field) || !writable())
        return false;
    std::string bytes;
    const Tput put = numberImage(field, row, digits, bytes);
    return store(put, field, row, std::move(bytes));
}

bool Tdbf::setIntegerValue(int32_t field, int32_t row, int32_t value) {
    return writeNumber(field, row, std::to_string(value));
}

// The record must be exactly one record long, or place could write outside it. Write access is
// required even though the record is in memory, because fieldImage may have to mark the code page
// in the file.
bool Tdbf::recordFits(const std::string& record, int32_t field) const {
    return validField(field) && writable() && recordsize > 0 &&
           record.size() == static_cast<std::size_t>(recordsize);
}

// Lets a caller fill several fields of one record and store it with a single addrowWithData or
// addrows. The row is not checked, as it only appears in messages.
bool Tdbf::putStringValue(std::string& record, int32_t field, int32_t row,
                          const std::string& text) {
    if (!recordFits(record, field))
        return false;
    std::string bytes;
    const Tput put = fieldImage(field, row, text, bytes);
    return place(put, record, field, std::move(bytes));
}

bool Tdbf::putIntegerValue(std::string& record, int32_t field, int32_t row, int32_t value) {
    if (!recordFits(record, field))
        return false;
    std::string bytes;
    const Tput put = numberImage(field, row, std::to_string(value), bytes);
    return place(put, record, field, std::move(bytes));
}

bool Tdbf::putBooleanValue(std::string& record, int32_t field, int32_t row, bool value) {
    return putStringValue(record, field, row, value ? "Y" : "N");
}

bool Tdbf::setDoubleValue(int32_t field, int32_t row, double value) {
    if (!std::isfinite(value)) {
        // Reported only where the write could otherwise have gone ahead. rowInTable also turns -3
        // into the real index, so the message names the actual row.
        if (rowInTable(row) && validField(field) && writable())
            problem("field " + ColumnName(field) + ", row " + std::to_string(row) +
                    ": a value that is not a finite number is not written");
        return false;
    }
    return writeNumber(field, row, dd::formatNumber(value, ColumnDecPlaces(field)));
}

bool Tdbf::setBooleanValue(int32_t field, int32_t row, bool value) {
    return setStringValue(field, row, value ? "Y" : "N");
}

bool Tdbf::setDateValue(int32_t field, int32_t row, double date) {
    if (!dateman || !std::isfinite(date))
        return false;
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    // The time of day is decoded but dropped; only the calendar date reaches the field.
    dateman->DecodeDateTime(date, y, m, d, h, mi, s);
    return setDateValue(field, row, y, m, d);
}

bool Tdbf::setDateValue(int32_t field, int32_t row, int32_t year, int32_t month, int32_t day) {
    return setStringValue(field, row, DateAsDBFstring(year, month, day));
}

// Chooses the value by the type alone and does not look at the column's default_. Types without a
// case here return false and leave the field as it was.
bool Tdbf::setdefault(int32_t field, int32_t row) {
    switch (ColumnType(field)) {
    case 1:
        return setStringValue(field, row, "");
    case 3:
        return setIntegerValue(field, row, 0);
    case 5:
        return setStringValue(field, row, "N");
    case 6:
        return setDoubleValue(field, row, 0);
    case 9:
        return setStringValue(field, row, todayDigits());
    default:
        return false;
    }
}

// ---- rows ----

std::string Tdbf::blankRecord() const {
    // Blank fields are spaces: other programs read spaces as empty, but not NUL bytes.
    return std::string(static_cast<std::size_t>(std::max(recordsize, 0)), ' ');
}

int32_t Tdbf::addrow() {
    return addrowWithData(blankRecord());
}

int32_t Tdbf::addrowWithData(std::string_view record) {
    if (recordsize <= 0)
        return -1;
    // Longer data is cut and shorter data filled with spaces: with records of 50 bytes, 60 become
    // 50 and 30 gain 20 spaces.
    std::string bytes(record.substr(0, static_cast<std::size_t>(recordsize)));
    bytes.resize(static_cast<std::size_t>(recordsize), ' ');
    return addrows(bytes);
}

// Appends whole records in one write and returns the index of the first, or -1. The length must be
// a multiple of recordsize, and the new total must fit in 32 bits.
int32_t Tdbf::addrows(std::string_view records) {
    if (!writable() || recordsize <= 0 || records.empty() ||
        records.size() % static_cast<std::size_t>(recordsize) != 0)
        return -1;
    const auto count = static_cast<int64_t>(records.size() / static_cast<std::size_t>(recordsize));
    if (count > std::numeric_limits<int32_t>::max() - static_cast<int64_t>(actualrows))
        return -1;
    // Every record appended is a valid row, whatever its flag byte held.
    std::string bytes(records);
    for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(recordsize))
        bytes[at] = ' ';
    const int32_t first = actualrows;
    // The new rows start right after the last record rather than at the end of the file, so they
    // overwrite any bytes that follow the records.
    const int64_t at = rowAddress(first);
    if (!writeAt(at, bytes.data(), static_cast<int64_t>(bytes.size())))
        return -1;
    actualrows = static_cast<int32_t>(actualrows + count);
    // The header counts every record present, so that other programs see the new rows also in
    // a file whose header claimed fewer rows than it holds.
    numOfRecords = actualrows;
    // Written after the records, so a failed append leaves the header's count as it was.
    writeCount(actualrows);
    fpos = rowAddress(actualrows - 1);
    return first;
}

// The blank row takes the given index and the rows from there on move down by one. The index must
// be an existing row; addrow is the way to append.
bool Tdbf::insertRow(int32_t row) {
    if (!rowInTable(row) || !writable())
        return false;
    const int64_t at = rowAddress(row);
    const std::string blank = blankRecord();
    // The gap arrives filled with zero bytes, so it must be overwritten with spaces to be a live,
    // blank row.
    if (!insertblockGap(at, recordsize) || !writeAt(at, blank.data(), recordsize))
        return false;
    ++actualrows;
    numOfRecords = actualrows;
    writeCount(actualrows);
    fpos = at;
    return true;
}

bool Tdbf::insertRowAsCopy(int32_t row) {
    // Resolves -3 before insertRow moves fpos, so both steps work on the same index.
    if (!rowInTable(row) || !insertRow(row))
        return false;
    std::string record(static_cast<std::size_t>(recordsize), ' ');
    const int64_t at = rowAddress(row);
    // After the insertion the original lies one record further on. The whole record is copied,
    // including its flag, so the copy of a deleted row is marked deleted too.
    const bool ok = readAt(at + recordsize, record.data(), recordsize) &&
                    writeAt(at, record.data(), recordsize);
    fpos = at;
    return ok;
}

bool Tdbf::deleteRow(int32_t row) {
    if (!rowInTable(row) || !writable())
        return false;
    const int64_t at = rowAddress(row);
    if (!deleteblock(at, recordsize))
        return false;
    // Deleted-flag rows are records too: the count stays that of the records present.
    --actualrows;
    numOfRecords = actualrows;
    writeCount(actualrows);
    // The position now belongs to the row that followed the deleted one, or to the end of the rows
    // if it was the last.
    fpos = at;
    return true;
}

bool Tdbf::Swaprows(int32_t a, int32_t b) {
    if (!rowInTable(a) || !rowInTable(b) || !writable())
        return false;
    std::string ra(static_cast<std::size_t>(recordsize), ' ');
    std::string rb(ra);
    // Both records are read before either is written, as the first write destroys row a. The flags
    // travel with their records, and fpos stays where it was.
    return readAt(rowAddress(a), ra.data(), recordsize) &&
           readAt(rowAddress(b), rb.data(), recordsize) &&
           writeAt(rowAddress(a), rb.data(), recordsize) &&
           writeAt(rowAddress(b), ra.data(), recordsize);
}

bool Tdbf::MoveRowUp(int32_t row) {
    // For row 0 the other index is -1, which rowInTable refuses, so nothing moves.
    return Swaprows(row, row - 1);
}

bool Tdbf::MoveRowDown(int32_t row) {
    // Moving a row down is the same exchange as moving the next one up. After the last row there
    // is no next one, so the call returns false.
    return MoveRowUp(row + 1);
}

// ---- blocks ----

bool Tdbf::getdata(void* buffer, int64_t count) {
    if (!readAt(fpos, buffer, count))
        return false;
    fpos += count;
    return true;
}

bool Tdbf::writedata(const void* buffer, int64_t count) {
    if (!writeAt(fpos, buffer, count))
        return false;
    fpos += count;
    return true;
}

// Closes a gap by moving the tail down and shortening the file. With 1000 bytes, removing 50 at
// 300 moves bytes 350 to 999 to 300 and leaves 950. The row counts are left to the caller.
bool Tdbf::deleteblock(int64_t address, int64_t size) {
    if (!writable() || address < 0 || size < 0 || address + size > fsize)
        return false;
    std::vector<uint8_t> piece(static_cast<std::size_t>(std::min(kMoveBytes, fsize)));
    // Goes from front to back: each piece lands below its source, so no byte is overwritten before
    // it has been read.
    for (int64_t from = address + size; from < fsize;) {
        const int64_t n = std::min<int64_t>(kMoveBytes, fsize - from);
        if (!readAt(from, piece.data(), n) || !writeAt(from - size, piece.data(), n))
            return false;
        from += n;
    }
    // The buffer may hold bytes beyond the new end of the file, so it is emptied before the file
    // is cut.
    dropCache();
    if (::ftruncate(f, fsize - size) != 0) {
        problem("the file cannot be shortened: " + r_base::LastErrorMessage(), true);
        return false;
    }
    fsize -= size;
    fpos = address;
    return true;
}

// Opens a gap of zero bytes by lengthening the file and moving the tail up. With 1000 bytes, a gap
// of 50 at 300 moves bytes 300 to 999 to 350. The row counts are left to the caller.
bool Tdbf::insertblockGap(int64_t address, int64_t size) {
    if (!writable() || address < 0 || size < 0 || address > fsize)
        return false;
    // Kept because writeAt raises fsize while the file grows, and the tail to move ends at the old
    // length.
    const int64_t oldEnd = fsize;
    std::vector<uint8_t> zeros(
        static_cast<std::size_t>(std::min(kMoveBytes, std::max<int64_t>(size, 1))), 0);
    // The file grows before any existing byte moves, so if there is no room for it the old content
    // is still in place.
    for (int64_t at = oldEnd; at < oldEnd + size;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(zeros.size()), oldEnd + size - at);
        if (!writeAt(at, zeros.data(), n))
            return false;
        at += n;
    }
    if (address < oldEnd) {
        // Move the tail up from its end backwards, so nothing is overwritten before it is read.
        std::vector<uint8_t> piece(static_cast<std::size_t>(kMoveBytes));
        for (int64_t end = oldEnd; end > address;) {
            const int64_t n = std::min<int64_t>(kMoveBytes, end - address);
            const int64_t from = end - n;
            if (!readAt(from, piece.data(), n) || !writeAt(from + size, piece.data(), n))
                return false;
            end = from;
        }
        // The gap still holds the old bytes that were copied upwards, so it has to be cleared. A
        // gap at the old end needs no such step, as the growth above already wrote its zeros.
        for (int64_t at = address; at < address + size;) {
            const int64_t n =
                std::min<int64_t>(static_cast<int64_t>(zeros.size()), address + size - at);
            if (!writeAt(at, zeros.data(), n))
                return false;
            at += n;
        }
    }
    fpos = address;
    return true;
}

} // namespace qv
