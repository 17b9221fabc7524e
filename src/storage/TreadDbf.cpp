/*
 * Reads the rows of a dBASE table straight from a file stream and turns the bytes of each field
 * into text. setfname reads the header once and fills the columns with their offsets and type
 * letters, on which the other methods rely. getString and getRowValues take a row number and work
 * out the address, while getRow, getdata and currentRow start from the stream's position. That
 * position is shared, and the calls that take a row number move it too. Rows count from 0, and
 * each begins with a one-byte deletion flag.
 */
#include "storage/TreadDbf.h"

#include "foundation/Streams.h"
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"
#include "storage/dbfFormat_p.h"

#include <limits>

namespace qv {

namespace dd = dbf_detail;

TreadDbf::TreadDbf() = default;

TreadDbf::~TreadDbf() = default;

// Everything about the previous table is dropped before the first check, so a missing, empty or
// damaged file leaves no rows and no columns. After a damaged header the stream stays open but
// recordsize is 0, which makes gotorow and currentRow refuse.
void TreadDbf::setfname(const std::string& name) {
    rs.reset();
    fname = name;
    columns.setcount(0);
    position.clear();
    letters.clear();
    numOfRecords = 0;
    actualrows = 0;
    recordsize = 0;
    headersize = 0;
    if (name.empty() || !os->FileExists(name) || os->getfilesize(name) == 0)
        return;
    rs = std::make_unique<Treadstream>(name);
    std::string cpgProblem;
    const std::optional<dd::Tcoding> cpg = dd::readCpg(name, cpgProblem);
    const dd::Theader h =
        dd::readHeader([this](int64_t offset, void* buffer,
                              int64_t count) { return rs->directread(offset, buffer, count); },
                       rs->size(), cpg);
    // Problems are logged and reported without stopping the load; only `damaged` does that.
    if (!h.problems.empty() || !cpgProblem.empty()) {
        std::string text = name + ":";
        if (!cpgProblem.empty())
            text += " " + cpgProblem + ";";
        for (const std::string& p : h.problems)
            text += " " + p + ";";
        r_base::log("r_dbf.TreadDbf." + text);
        plat::report(plat::ReportKind::Warning, text);
    }
    // The coding found by readCpg goes before the one derived from the header's ldid.
    textCp = cpg ? cpg->cp : dd::textCodePage(h.ldid, os->useOEM);
    textUtf8 = cpg && cpg->utf8;
    if (h.damaged)
        return;
    headersize = static_cast<uint16_t>(h.headersize);
    recordsize = h.recordsize;
    actualrows = static_cast<int32_t>(h.actualrows);
    // The smaller of the two counts: a header that claims 100 rows with 80 present gives 80. Row
    // checks elsewhere use actualrows, so with 50 claimed and 80 present, rows 50 to 79 can still
    // be read.
    numOfRecords = static_cast<int32_t>(std::min<int64_t>(h.headerCount, h.actualrows));
    columns.setcount(static_cast<int32_t>(h.fields.size()));
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const dd::TfieldDesc& fd = h.fields[i];
        Tcolumn* c = columns.a[i];
        c->name = fd.name;
        c->decplaces = fd.decimals;
        c->settype(dd::columnType(fd.letter, fd.decimals));
        c->dbfwidth = fd.width;
        c->width = 8 * fd.width;
        // `position` and `letters` run parallel to the columns. Offsets count from the start of
        // the row, its flag byte included.
        position.push_back(fd.offset);
        letters.push_back(fd.letter);
    }
}

// An unknown field gives 0 here and in the two methods below, because getitem then returns null.
uint32_t TreadDbf::ColumnType(int32_t field) const {
    const Tcolumn* c = columns.getitem(field);
    return c ? c->fttype : 0;
}

int32_t TreadDbf::ColumnWidth(int32_t field) const {
    const Tcolumn* c = columns.getitem(field);
    return c ? c->dbfwidth : 0;
}

int32_t TreadDbf::ColumnDecPlaces(int32_t field) const {
    const Tcolumn* c = columns.getitem(field);
    return c ? c->decplaces : 0;
}

std::string TreadDbf::ColumnName(int32_t field) const {
    return columns.getName(field);
}

int32_t TreadDbf::ColumnFromName(std::string_view name) const {
    return columns.indexOf(name);
}

int64_t TreadDbf::getfilesize() const {
    return rs ? rs->size() : 0;
}

void TreadDbf::gotoaddress(int64_t address) {
    if (rs)
        rs->setPos(address);
}

// All or nothing: a read that would pass the end of the file is refused before the stream moves.
bool TreadDbf::getdata(void* buffer, int64_t count) {
    if (!rs || count < 0 || rs->position() + count > rs->size())
        return false;
    return rs->read(buffer, count) == count;
}

int32_t TreadDbf::currentRow() const {
    if (!rs || recordsize <= 0 || rs->position() < headersize)
        return -1;
    // Any byte of a row gives that row: with headersize 97 and recordsize 20, positions 137 and
    // 156 both give row 2. The cap keeps the result within int32_t.
    return static_cast<int32_t>(std::min<int64_t>((rs->position() - headersize) / recordsize,
                                                  std::numeric_limits<int32_t>::max()));
}

bool TreadDbf::gotorow(int32_t row) {
    if (!rs || row < 0 || recordsize <= 0)
        return false;
    // The 1 skips the flag byte, so the stream stands on the first field, where getRow expects it.
    // It also keeps a lone end mark from passing as a row: with headersize 97, recordsize 20,
    // three rows and one closing byte the size is 158, and row 3 would start reading at 158, which
    // is refused.
    const int64_t at = headersize + static_cast<int64_t>(row) * recordsize + 1;
    if (at >= rs->size())
        return false;
    rs->setPos(at);
    return true;
}

// When there is no further row the stream stays put and the current row number comes back again,
// so a loop must watch for a number that no longer grows. From inside the header, currentRow is -1
// and this goes to row 0.
int32_t TreadDbf::GoToNextRow() {
    gotorow(currentRow() + 1);
    return currentRow();
}

// A space in the flag byte marks a live row; dBASE puts an asterisk in deleted ones. The stream is
// left on the flag byte, one before the first field, so call gotorow before getRow.
bool TreadDbf::validRow(int32_t row) {
    if (!rs || row < 0 || row >= actualrows)
        return false;
    rs->setPos(headersize + static_cast<int64_t>(row) * recordsize);
    uint8_t flag = 0;
    const bool ok = getdata(&flag, 1) && flag == ' ';
    rs->setPos(headersize + static_cast<int64_t>(row) * recordsize);
    return ok;
}

std::string TreadDbf::valueText(int32_t field, std::string_view raw) const {
    std::string text;
    valueTextInto(field, raw, text);
    return text;
}

// `field` must be valid, as `letters` is indexed unchecked. A number that counts as null is
// treated like a blank. Blanks become empty text when blankIsEmpty is set; otherwise types 3, 5
// and 6 get a default value and other types stay empty.
void TreadDbf::valueTextInto(int32_t field, std::string_view raw, std::string& out) const {
    std::string_view t = dd::trimBytes(raw);
    if (dd::isNullNumber(letters[static_cast<std::size_t>(field)], t))
        t = {};
    if (t.empty()) {
        out.clear();
        if (blankIsEmpty)
            return;
        switch (ColumnType(field)) {
        case 3:
            out = "0";
            break;
        case 5:
            out = "N";
            break;
        case 6:
            out = dd::formatNumber(0, ColumnDecPlaces(field));
            break;
        default:
            break;
        }
        return;
    }
    // Plain ASCII reads the same in every coding: copied into the room `out` already has.
    if (dd::isAscii(t)) {
        out.assign(t);
        return;
    }
    // Only columns of type 1 follow the table's own coding; other bytes beyond ASCII are read as
    // Cp1252.
    out = dd::decodeText(t, ColumnType(field) == 1 ? dd::Tcoding{textCp, textUtf8}
                                                   : dd::Tcoding{plat::CodePage::Cp1252, false});
}

std::string TreadDbf::getString(int32_t field, int32_t row) {
    // Row -3 means the row the stream is in now.
    if (row == -3)
        row = currentRow();
    if (!rs || row < 0 || row >= actualrows || field < 0 || field >= getcols())
        return {};
    const int64_t start = headersize + static_cast<int64_t>(row) * recordsize;
    std::string raw(static_cast<std::size_t>(ColumnWidth(field)), ' ');
    rs->setPos(start + position[static_cast<std::size_t>(field)]);
    const bool read = getdata(raw.data(), static_cast<int64_t>(raw.size()));
    // Leaves the stream on the row's first field even if the read failed, so currentRow then gives
    // this row.
    rs->setPos(start + 1);
    return read ? valueText(field, raw) : std::string();
}

// Fetches the row with one read instead of a seek for each field, and reuses `rowBytes` and the
// caller's strings from row to row.
void TreadDbf::getRowValues(int32_t row, std::vector<std::string>& values) {
    if (!rs || row < 0 || row >= actualrows || recordsize <= 0) {
        values.clear();
        return;
    }
    const int64_t start = headersize + static_cast<int64_t>(row) * recordsize;
    rowBytes.resize(static_cast<std::size_t>(recordsize));
    rs->setPos(start);
    // Fails when the file ends inside the row, and each field is then read alone. With recordsize
    // 20 and 12 bytes left, a field at offset 1 of width 10 is still read, while one at offset 11
    // of width 9 comes out empty.
    const bool whole = getdata(rowBytes.data(), recordsize);
    rs->setPos(start + 1);
    // The texts of the previous row are written over, so that their room serves again.
    const int32_t cols = getcols();
    values.resize(static_cast<std::size_t>(cols));
    for (int32_t c = 0; c < cols; ++c) {
        const auto at = static_cast<std::size_t>(position[static_cast<std::size_t>(c)]);
        const auto width = static_cast<std::size_t>(ColumnWidth(c));
        std::string& value = values[static_cast<std::size_t>(c)];
        // A row cut short by the end of the file still gives the fields that lie before it.
        if (whole && at + width <= rowBytes.size())
            valueTextInto(c, std::string_view(rowBytes).substr(at, width), value);
        else
            value = getString(c, row);
    }
}

// Ignores `position` and reads the fields one after another from where the stream stands, which
// must be the first field of a row. The stream is put back afterwards, so the call can be
// repeated.
void TreadDbf::getRow(plat::TStringList& list) {
    list.clear();
    if (!rs)
        return;
    const int64_t start = rs->position();
    for (int32_t i = 0; i < getcols(); ++i) {
        std::string raw(static_cast<std::size_t>(ColumnWidth(i)), ' ');
        list.add(getdata(raw.data(), static_cast<int64_t>(raw.size())) ? valueText(i, raw)
                                                                       : std::string());
    }
    rs->setPos(start);
}

// Scans the file row by row, skipping deleted rows. The comparison uses the text from getString
// and ignores ASCII case, so without blankIsEmpty a blank field of type 3 matches "0".
int32_t TreadDbf::findRowFromValue(int32_t field, const std::string& value) {
    if (field < 0 || field >= getcols())
        return -1;
    const std::string wanted = plat::asciiLower(value);
    for (int32_t row = 0; row < actualrows; ++row)
        if (validRow(row) && plat::asciiLower(getString(field, row)) == wanted)
            return row;
    return -1;
}

bool TreadDbf::findRowsFromValue(int32_t field, const std::string& value, TiList& list) {
    // Emptied before the field check, so a false result always comes with an empty list.
    list.clear();
    if (field < 0 || field >= getcols())
        return false;
    const std::string wanted = plat::asciiLower(value);
    for (int32_t row = 0; row < actualrows; ++row)
        if (validRow(row) && plat::asciiLower(getString(field, row)) == wanted)
            list.push_back(row);
    return !list.empty();
}

} // namespace qv
