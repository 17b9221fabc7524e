/*
 * Exports the attributes of selected objects as a dBase table or as CSV text. SaveAttributes
 * gathers the objects, their columns and the linked table's columns into one Tsource, checks that
 * there is something to write and that the file type is known, then hands over to one of two
 * writers. Both writers keep the same column order: object fields, attribute columns, linked
 * columns. exportAttributes wraps this for the user, reporting a failure and signalling success.
 */
#include "navigation/TselExport.h"

#include "controls/r_edit.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/csvText_p.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qv::r_select {

namespace {

// This code and the next are compared with what os->getFileType answers for the chosen name.
constexpr int32_t dbfFileType = 15;
constexpr int32_t csvFileType = 27;
// The column datatype whose CSV cells are passed to appendField as text.
constexpr uint32_t stringType = 1;

// What one export reads: the objects in selection order, the attribute columns and the linked
// table's columns (null when there are none).
struct Tsource {
    // All pointers here are borrowed and serve for one export only. Null objects are left out when
    // the list is filled, so the writers use each entry without a test.
    std::vector<Tgob*> objects;
    Tcolumns* columns = nullptr;
    // Stays 0 while columns is null, as linkedCount does for linked and link, so the writers'
    // loops never touch a null pointer.
    int32_t columnCount = 0;
    TdataLinkLite* link = nullptr;
    Tcolumns* linked = nullptr;
    int32_t linkedCount = 0;
};

// "point", "line", "polygon" or "text"; empty for every other type.
std::string typeWord(int32_t obtype) {
    switch (obtype) {
    case obPoint:
        return "point";
    case obLine:
        return "line";
    case obPolygon:
        return "polygon";
    case obText:
        return "text";
    // The writers treat the empty word differently: CSV writes "unknown" and blanks the caption
    // and id, while the dBase row gets the empty word with its caption and id kept.
    default:
        return {};
    }
}

std::string systemError(const std::string& what, const std::string& name) {
    // The reason comes from errno, so call this before another failing call can replace it.
    return what + " " + name + ": " + std::strerror(errno);
}

// Writes a value by the field's kind: yes/no from its word, everything else as text (numbers
// are stored with "."). An empty value leaves the field blank.
bool putValue(Tdbf& table, int32_t field, int32_t row, char letter, const std::string& value) {
    // Without this test an empty yes/no value would go through StrAsBool and be stored as an
    // answer instead of staying blank.
    if (value.empty())
        return true;
    if (letter == 'L')
        return table.setBooleanValue(field, row, Tos::StrAsBool(value));
    return table.setStringValue(field, row, value);
}

TexportResult writeDBF(const Tsource& s, const std::string& filename, bool objectFields,
                       std::string& error) {
    // The order of the add calls fixes the field numbers that the row loop uses, so a field added
    // here needs a matching change below.
    TdbfMake make;
    if (objectFields) {
        make.add("OBTYPE", "C", 12, 0);
        make.add("CAPTION", "C", 40, 0);
        make.add("ID", "C", 12, 0);
        make.add("AREA", "N", 16, 2);
        make.add("LINELENGTH", "N", 16, 2);
        make.add("STYLENUM", "N", 8, 0);
    }
    // Must equal the number of object fields added above. With object fields, 3 attribute columns
    // and 2 linked ones, the fields are 0 to 5, 6 to 8 and 9 to 10; without object fields the
    // attributes start at 0.
    const int32_t firstColumn = objectFields ? 6 : 0;
    if (s.columnCount > 0)
        make.add(*s.columns);
    const int32_t firstLinked = firstColumn + s.columnCount;
    if (s.linkedCount > 0)
        make.add(*s.linked);

    // The table is made and filled under a temporary name beside the target, which it replaces
    // only when every row is in.
    plat::AtomicFile file;
    if (!file.open(filename)) {
        error = systemError("Cannot write beside", filename);
        return TexportResult::failed;
    }
    const std::string temp = file.tempName();
    // This creates the table with its fields and no rows; the Tdbf below then opens it by name to
    // fill it.
    if (!make.save(temp)) {
        error = "Cannot make the table " + filename;
        return TexportResult::failed;
    }
    // Gives the type letter TdbfMake holds for a field, by which putValue tells yes/no fields from
    // the rest.
    const auto letter = [&make](int32_t field) {
        return make.fields()[static_cast<std::size_t>(field)].letter;
    };
    {
        // The inner block ends the table's life before the file is synced and renamed.
        Tdbf table;
        table.supressOEM = true;
        table.setfname(temp);
        if (!table.writable()) {
            error = "Cannot write the table " + filename;
            return TexportResult::failed;
        }
        for (Tgob* gob : s.objects) {
            const int32_t row = table.addrow();
            // A negative row means the row was not added. Leaving here skips the commit, so the
            // half-filled table never takes the target's name.
            if (row < 0) {
                error = systemError("Cannot add a row to", filename);
                return TexportResult::failed;
            }
            if (objectFields) {
                table.setStringValue(0, row, typeWord(gob->obType()));
                table.setStringValue(1, row, gob->fcaption);
                table.setStringValue(2, row, gob->fid);
                // Area and length are stored as measured for every object type, whereas the CSV
                // writer puts 0 where a type has none.
                table.setDoubleValue(3, row, gob->getarea());
                table.setDoubleValue(4, row, gob->getlength());
                table.setIntegerValue(5, row, gob->styleNumber);
            }
            for (int32_t c = 0; c < s.columnCount; ++c)
                putValue(table, firstColumn + c, row, letter(firstColumn + c), gob->rawValue(c));
            for (int32_t j = 0; j < s.linkedCount; ++j)
                putValue(table, firstLinked + j, row, letter(firstLinked + j),
                         s.link->getValue(*gob, j));
        }
    }
    // The table wrote through its own handle; make its bytes durable before the rename.
    if (const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        // fsync acts on the file rather than on one handle, so a read-only descriptor is enough to
        // flush what the table wrote.
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced) {
            error = systemError("Cannot write", filename);
            return TexportResult::failed;
        }
    }
    // Until this point the target is unchanged, whichever return was taken above.
    if (!file.commit(false)) {
        error = systemError("Cannot write", filename);
        return TexportResult::failed;
    }
    return TexportResult::written;
}

TexportResult writeCSV(const Tsource& s, const std::string& filename, bool objectFields,
                       std::string& error) {
    // The whole text is built in memory and written in one go at the end, so an error on the way
    // leaves no partial file.
    std::string text;
    bool first = true;
    // Puts a comma before each cell except the first of a line. It shares the flag by reference,
    // so every new line has to set first back to true.
    const auto next = [&first](std::string& line) {
        if (!first)
            line += ',';
        first = false;
    };
    if (objectFields) {
        text += "object type,caption,id,area,length,style number";
        // The object headings were added as one literal, so the flag is set by hand; otherwise the
        // next heading would join "style number" without a comma.
        first = false;
    }
    for (int32_t c = 0; c < s.columnCount; ++c) {
        next(text);
        csv_detail::appendField(text, s.columns->getName(c), true);
    }
    for (int32_t j = 0; j < s.linkedCount; ++j) {
        next(text);
        csv_detail::appendField(text, s.linked->getName(j), true);
    }
    text += "\r\n";

    // These numbers are appended without quoting, so their text must not contain a comma.
    const auto number = [](double v) { return Tos::DoubleToStrUK(2, v); };
    for (Tgob* gob : s.objects) {
        first = true;
        std::string line;
        if (objectFields) {
            const int32_t t = gob->obType();
            const std::string word = typeWord(t);
            const bool known = !word.empty();
            line += known ? word : "unknown";
            line += ',';
            csv_detail::appendField(line, known ? Tos::Bartext(gob->fcaption) : "", true);
            line += ',';
            csv_detail::appendField(line, known ? gob->fid.str() : "", true);
            // A line's own area is not written: only a polygon has one here.
            if (t == obPolygon)
                line += "," + number(gob->getarea()) + "," + number(gob->getlength());
            else if (t == obLine)
                line += ",0," + number(gob->getlength());
            else
                line += ",0,0";
            line += "," + std::to_string(gob->styleNumber);
            first = false;
        }
        for (int32_t c = 0; c < s.columnCount; ++c) {
            next(line);
            const Tcolumn* column = s.columns->getitem(c);
            // A missing column counts as not being text.
            csv_detail::appendField(line, gob->rawValue(c),
                                    column && column->datatype() == stringType);
        }
        for (int32_t j = 0; j < s.linkedCount; ++j) {
            next(line);
            csv_detail::appendField(line, s.link->getValue(*gob, j), false);
        }
        text += line + "\r\n";
    }
    // The conversion to 8-bit text happens once, on the finished string; the file writer fills in
    // the error itself.
    if (!plat::writeFileAtomic(filename, plat::encode8bit(text), &error))
        return TexportResult::failed;
    return TexportResult::written;
}

} // namespace

TexportResult SaveAttributes(TgobArray& selection, const std::string& filename, bool objectFields,
                             TdataLinkLite* link, std::string& error) {
    error.clear();
    Tsource s;
    if (selection.hasColumns()) {
        s.columns = &selection.getColumns();
        s.columnCount = s.columns->getcount();
    }
    if (link && link->hasTable() && link->data->getcolumns()) {
        s.link = link;
        s.linked = link->data->getcolumns();
        s.linkedCount = s.linked->getcount();
    }
    // With object fields requested this never applies: even an empty selection then yields a file,
    // holding only the headings or field definitions.
    if (s.columnCount == 0 && !objectFields && !s.link)
        return TexportResult::nothingToWrite;
    // Without an os object the type is 0, which ends in otherType.
    const int32_t type = os ? os->getFileType(filename) : 0;
    if (type != dbfFileType && type != csvFileType)
        return TexportResult::otherType;
    s.objects.reserve(static_cast<std::size_t>(selection.getcount()));
    for (int32_t i = 0; i < selection.getcount(); ++i)
        if (Tgob* gob = selection.getItem(i))
            s.objects.push_back(gob);
    return type == dbfFileType ? writeDBF(s, filename, objectFields, error)
                               : writeCSV(s, filename, objectFields, error);
}

bool exportAttributes(TgobArray& selection, const std::string& filename, TdataLinkLite* link,
                      const std::function<void()>& done) {
    std::string error;
    // Object fields are always requested here, so nothingToWrite cannot come back. An unsuitable
    // file name returns false without a message; only a real failure is logged and reported.
    const TexportResult result = SaveAttributes(selection, filename, true, link, error);
    if (result == TexportResult::failed) {
        r_base::log(error);
        plat::report(plat::ReportKind::Error, error);
    }
    if (result != TexportResult::written)
        return false;
    if (done)
        done();
    else
        r_edit::done();
    return true;
}

} // namespace qv::r_select
