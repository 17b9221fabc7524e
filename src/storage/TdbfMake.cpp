/*
 * Gathers field definitions and writes them out as a new dBase table that has a header and no
 * rows. Fields come one at a time, from a column schema or from a definition text, and gather in
 * one list whose order is the field order in the file. Texts noted for a field beforehand may
 * widen it and choose between Windows-1252 and UTF-8 when the table is saved. Since notes go by
 * field number, a field must be added before its texts are noted. A table built under another name
 * can afterwards be moved over its target together with its ".cpg" file.
 */
#include "storage/TdbfMake.h"

#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "storage/EInOutError.h"
#include "storage/Tcolumns.h"
#include "storage/dbfFormat_p.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace dd = dbf_detail;

TdbfMake::TdbfMake() = default;

TdbfMake::~TdbfMake() = default;

// Every problem is logged, but only the first one of this object is also reported to the user.
void TdbfMake::problem(const std::string& text) {
    log(text);
    if (!reported)
        plat::report(plat::ReportKind::Warning, text);
    reported = true;
}

// Appends one field, forcing its width and decimals into what the format can hold, and returns its
// number from 0. An empty letter gives a text field. Names are not checked for duplicates here;
// save does that.
int32_t TdbfMake::add(const std::string& name, const std::string& letter, int32_t width,
                      int32_t decimals) {
    Tdef def;
    def.name = dd::cleanFieldName(name, allowLowerCase);
    def.letter = letter.empty() ? 'C' : letter.front();
    // The format fixes the widths of yes/no and date fields; other programs read no others.
    if (def.letter == 'L')
        width = 1;
    else if (def.letter == 'D')
        width = 8;
    if (width > dd::kMaxWidth || width < 1) {
        const int32_t fixed = std::clamp(width, 1, dd::kMaxWidth);
        problem("the field " + def.name + " cannot be " + std::to_string(width) +
                " characters wide; it is made " + std::to_string(fixed) + " wide");
        width = fixed;
    }
    def.width = width;
    // Only numbers carry decimals; other programs read the decimals byte of a text field as the
    // high byte of its width.
    def.decimals = def.letter == 'N' ? std::clamp(decimals, 0, std::min(15, width - 1)) : 0;
    // A number with decimals needs room for the point and at least one digit before it. Width 5
    // with 9 decimals is first limited to 4 above and then to 3 here, which fits "1.234".
    if (def.letter == 'N' && def.decimals > 0 && def.decimals > width - 2)
        def.decimals = std::max(0, width - 2);
    defs.push_back(def);
    cnt = static_cast<int32_t>(defs.size());
    return cnt - 1;
}

int32_t TdbfMake::add(Tcolumn& column) {
    const int32_t number = add(column.name, std::string(1, dd::typeLetter(column.fttype)),
                               column.width, column.decplaces);
    // The tag hands the new field's number back to the caller through the column itself.
    column.tag = static_cast<uint32_t>(number);
    return number;
}

// Adds a field per column with a width chosen from its type code. Only text fields take a custom
// width, and that is read from the caller's columns, not from the copy. A column that is null on
// either side is skipped, so later field numbers then fall behind the column numbers.
void TdbfMake::add(const Tcolumns& columns) {
    Tcolumns copy;
    copy.assign(columns);
    for (int32_t i = 0; i < copy.getcount(); ++i) {
        const Tcolumn* c = copy.getitem(i);
        const Tcolumn* original = columns.getitem(i);
        if (!c || !original)
            continue;
        const int32_t custom = original->customWidth ? original->dbfwidth : 0;
        const uint32_t type = c->fttype;
        switch (type) {
        case 1:
            add(c->name, "C", custom > 0 ? custom : 40, 0);
            break;
        case 3:
            add(c->name, "N", 10, 0);
            break;
        case 5:
            add(c->name, "L", 1, 0);
            break;
        case 6:
            add(c->name, "N", 16, 2);
            break;
        case 9:
        case 10:
        case 11:
            add(c->name, "D", 8, 0);
            break;
        default: {
            const char letter = dd::typeLetter(type);
            if (letter == 'N') {
                const bool real = Tos::genericType(static_cast<int32_t>(type)) == 6;
                add(c->name, "N", real ? 16 : 10, real ? c->decplaces : 0);
            } else {
                add(c->name, "C", custom > 0 ? custom : dd::kMaxWidth, 0);
            }
            break;
        }
        }
    }
}

// Records how much room a text needs. Both measures are kept because the coding is known only
// after the last text: "Zoë" takes 3 bytes in Windows-1252 but 4 in UTF-8. Numbers outside the
// list and fields that are not text are ignored.
void TdbfMake::noteText(int32_t field, std::string_view text) {
    if (field < 0 || static_cast<std::size_t>(field) >= defs.size() ||
        defs[static_cast<std::size_t>(field)].letter != 'C')
        return;
    if (notes.size() < defs.size())
        notes.resize(defs.size());
    noted = true;
    Tnote& n = notes[static_cast<std::size_t>(field)];
    const bool ascii = dd::isAscii(text);
    if (!ascii) {
        notedBeyondAscii = true;
        // One text that does not fit Windows-1252 settles the matter for the whole table, so later
        // texts are no longer tried.
        if (notedAll1252 && !plat::fromUtf8(text, plat::CodePage::Cp1252))
            notedAll1252 = false;
    }
    const std::size_t points = ascii ? text.size() : plat::cpLength(text);
    const auto widest = static_cast<std::size_t>(dd::kMaxWidth);
    n.points = std::max(n.points, points);
    n.bytes = std::max(n.bytes, text.size());
    n.longPoints += points > widest ? 1 : 0;
    n.longBytes += text.size() > widest ? 1 : 0;
}

// Picks the coding for all texts, then widens fields to their longest text in that coding, up to
// kMaxWidth. Widths never shrink here. Values that are still too long are counted per field and
// named in a single problem.
void TdbfMake::applyNotes() {
    utf8 = !notedAll1252;
    codePage = plat::CodePage::Cp1252;
    std::string cut;
    for (std::size_t i = 0; i < notes.size() && i < defs.size(); ++i) {
        const Tnote& n = notes[i];
        Tdef& def = defs[i];
        const std::size_t longest = utf8 ? n.bytes : n.points;
        def.width = std::max(def.width, static_cast<int32_t>(std::min<std::size_t>(
                                            longest, static_cast<std::size_t>(dd::kMaxWidth))));
        if (const int64_t over = utf8 ? n.longBytes : n.longPoints; over > 0)
            cut += std::string(cut.empty() ? "" : "; ") + def.name + ": " + std::to_string(over) +
                   (over == 1 ? " value" : " values");
    }
    if (!cut.empty())
        problem("text longer than a dBase field can hold (" + std::to_string(dd::kMaxWidth) +
                (utf8 ? " bytes" : " characters") + ") is cut: " + cut);
}

// Replaces the fields gathered so far with those of the text. Each getnext call takes the next
// item off the line, so the calls must stay in the order name, width, letter, decimals.
void TdbfMake::readDefinitionText() {
    const auto data = plat::readWholeFile(filename);
    if (!data)
        throw EInOutError("cannot read the field definitions " + filename);
    plat::TStringList lines;
    lines.setText(plat::decode8bit(*data));
    defs.clear();
    for (int i = 0; i < lines.count(); ++i) {
        std::string line = lines[i];
        if (Tos::Trim(line).empty())
            continue;
        const std::string name = Tos::getnext(line);
        const int32_t width = Tos::StrToInt(Tos::getnext(line));
        const std::string letter = Tos::getnext(line);
        const int32_t decimals = Tos::StrToInt(Tos::getnext(line));
        add(name, letter, width, decimals);
    }
}

bool TdbfMake::save(const std::string& target) {
    setproc("save");
    // The definition text is used once: it is deleted after reading, even if a later check refuses
    // the save, and a second save works from the fields already read.
    if (!filename.empty()) {
        readDefinitionText();
        os->deletefile(filename);
        filename.clear();
    }
    log("fields " + std::to_string(defs.size()));
    if (defs.empty()) {
        setproc("");
        return false;
    }
    if (defs.size() > static_cast<std::size_t>(dd::kMaxFields)) {
        problem("a dBase file holds at most 255 fields; " + target + " would need " +
                std::to_string(defs.size()) + " and is not written");
        setproc("");
        return false;
    }
    if (os->readOnlyFile(target)) {
        problem("the dBase file " + target + " is read-only and is not replaced");
        setproc("");
        return false;
    }

    // A ".cpg" already beside the target names the coding other programs will read it in, unless
    // the texts the table will hold choose it.
    std::string cpgProblem;
    if (noted) {
        applyNotes();
    } else if (const std::optional<dd::Tcoding> cpg = dd::readCpg(target, cpgProblem)) {
        codePage = cpg->cp;
        utf8 = cpg->utf8;
    }
    const std::size_t n = defs.size();
    // The header is 32 bytes, 32 more per field and one end byte, so two fields give 97. Bytes not
    // set below stay zero, among them the record count.
    std::string bytes(32 + 32 * n + 1, '\0');
    auto* h = reinterpret_cast<uint8_t*>(bytes.data());
    h[0] = 3;
    if (dateman) {
        int32_t y = 0, m = 0, d = 0, hh = 0, mi = 0, ss = 0;
        dateman->DecodeDateTime(dateman->getLocalTime(), y, m, d, hh, mi, ss);
        // The year is stored in one byte as years since 1900, so 2023 becomes 123.
        h[1] = static_cast<uint8_t>((y - 1900) & 0xFF);
        h[2] = static_cast<uint8_t>(m);
        h[3] = static_cast<uint8_t>(d);
    }
    std::vector<std::string> taken;
    // Starts at 1 for the deletion flag before the fields; widths 10 and 8 give a record of 19
    // bytes.
    uint32_t record = 1;
    bool beyondAscii = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Tdef& def = defs[i];
        // Names are made unique after coding, against those already taken, because upper-casing or
        // coding can make two different names equal.
        std::string name = dd::uniqueFieldName(
            dd::fieldNameBytes(allowLowerCase ? def.name : plat::asciiUpper(def.name),
                               dd::Tcoding{codePage, utf8}),
            taken, static_cast<int32_t>(i));
        beyondAscii = beyondAscii || !dd::isAscii(name);
        taken.push_back(name);
        uint8_t* d = h + 32 + 32 * i;
        std::copy(name.begin(), name.end(), d);
        d[11] = static_cast<uint8_t>(def.letter);
        d[16] = static_cast<uint8_t>(def.width);
        d[17] = static_cast<uint8_t>(def.decimals);
        record += static_cast<uint32_t>(def.width);
    }
    h[32 + 32 * n] = 0x0D;
    dd::putU16(h + 8, static_cast<uint32_t>(32 * n + 33));
    dd::putU16(h + 10, record);
    // The language driver byte can name a code page but not UTF-8, so for UTF-8 it stays zero and
    // the ".cpg" carries the coding.
    if ((beyondAscii || notedBeyondAscii) && !utf8)
        h[dd::kLdidOffset] = dd::ldidOf(codePage);
    reclength = static_cast<uint16_t>(record);

    std::string error;
    // The ".cpg" is written only after the table itself has been written, and only when a noted
    // text goes beyond ASCII.
    if (!plat::writeFileAtomic(target, bytes, &error) ||
        (noted && notedBeyondAscii &&
         !plat::writeFileAtomic(dd::cpgNameFor(target), utf8 ? "UTF-8" : "1252", &error))) {
        problem("the dBase file cannot be written: " + error);
        setproc("");
        return false;
    }
    setproc("");
    return true;
}

// Moves a finished table over the target. The table goes first, so when that rename fails the
// target's ".cpg" is left alone.
bool TdbfMake::commit(const std::string& built, const std::string& target) {
    std::error_code ec;
    std::filesystem::rename(built, target, ec);
    if (ec)
        return false;
    const std::string cpg = dd::cpgFileOf(built);
    const std::string old = dd::cpgFileOf(target);
    // An old ".cpg" would make readers decode the new table in the old coding. It is also removed
    // when its name differs from the one the new file gets, since the rename below would not
    // replace it.
    if (!old.empty() && (cpg.empty() || old != dd::cpgNameFor(target)))
        std::filesystem::remove(old, ec);
    if (cpg.empty())
        return true;
    std::filesystem::rename(cpg, dd::cpgNameFor(target), ec);
    return !ec;
}

} // namespace qv
