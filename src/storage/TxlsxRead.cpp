// The XLSX workbook reader.
#include "storage/TxlsxRead.h"

#include "foundation/Streams.h"
#include "foundation/Tos.h"
#include "foundation/Tzip.h"
#include "foundation/r_base.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"
#include "storage/TxmlLite.h"
#include "storage/csvText_p.h"
#include "storage/dbfFormat_p.h"
#include "storage/xmlText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

namespace {

constexpr int32_t kString = 1;
constexpr int32_t kInteger = 3;
constexpr int32_t kBoolean = 5;

// The name after a namespace prefix ("x:row" is "row").
std::string_view localName(std::string_view tag) {
    const std::size_t colon = tag.rfind(':');
    return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

bool isTag(const TxmlLite& xml, std::string_view name) {
    return localName(xml.tag()) == name;
}

// The column of a cell reference from its leading capital letters (A is 0, Z 25, AA 26, AZ 51,
// BA 52); 0 without letters, -1 beyond the columns a table can have.
int32_t columnIndex(std::string_view ref) {
    int64_t n = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        n = n * 26 + (ref[i] - 'A' + 1);
        if (n > TxlsxRead::maxColumns)
            return -1;
    }
    return i == 0 ? 0 : static_cast<int32_t>(n - 1);
}

// A relationship target as a path inside the package, relative to its root; empty when it is
// external or would climb out of the package. Relative targets are relative to `base`.
std::string resolveTarget(const std::string& base, std::string target) {
    std::replace(target.begin(), target.end(), '\\', '/');
    if (target.empty() || target.find("://") != std::string::npos)
        return {};
    const std::string full = target.front() == '/' ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t slash = full.find('/', start);
        if (slash == std::string::npos)
            slash = full.size();
        const std::string part = full.substr(start, slash - start);
        if (part == "..") {
            if (parts.empty())
                return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string r;
    for (const std::string& p : parts)
        r += (r.empty() ? "" : "/") + p;
    return r;
}

struct Trelation {
    std::string type;
    std::string part; // resolved, relative to the package root; empty when unusable
};

// The workbook's relationships by id.
std::map<std::string, Trelation> workbookRelations(const std::string& folder) {
    std::map<std::string, Trelation> r;
    const std::string file = folder + "xl/_rels/workbook.xml.rels";
    if (!os->FileExists(file))
        return r;
    try {
        TxmlLite xml;
        xml.setname(file);
        std::string s;
        while (xml.readNext(s)) {
            if ((xml.xmlType() == 1 || xml.xmlType() == 4) && isTag(xml, "Relationship"))
                r[xml.getAttValue("Id")] = {
                    xml.getAttValue("Type"),
                    resolveTarget("xl/", r_xml::decodeEntities(xml.getAttValue("Target")))};
        }
    } catch (const std::exception& e) {
        r_base::log("TxlsxRead: " + file + ": " + e.what());
    }
    return r;
}

// The relationship id of a sheet item: its attribute "r:id", or one of another prefix.
std::string sheetRelationId(TxmlLite& xml) {
    const plat::TStringList& att = xml.getatt();
    for (int i = 0; i < att.count(); ++i) {
        const std::string& line = att[i];
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && localName(std::string_view(line).substr(0, eq)) == "id")
            return line.substr(eq + 1);
    }
    return {};
}

// Sheet names "sheet1", "sheet2" ... sorted by their number.
bool sheetFileLess(const std::string& a, const std::string& b) {
    auto number = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        return std::make_pair(s.substr(0, i),
                              i < s.size() && s.size() - i < 10 ? std::atoll(s.c_str() + i) : 0LL);
    };
    const auto na = number(a);
    const auto nb = number(b);
    return na != nb ? na < nb : a < b;
}

// The sheet list of an unpacked workbook and each sheet's part; true when the names came from
// the workbook part.
bool listSheets(const std::string& folder, std::vector<std::string>& names,
                std::vector<std::string>& parts) {
    names.clear();
    parts.clear();
    const std::string book = folder + "xl/workbook.xml";
    if (os->FileExists(book)) {
        const std::map<std::string, Trelation> rels = workbookRelations(folder);
        try {
            TxmlLite xml;
            xml.setname(book);
            std::string s;
            while (xml.readNext(s)) {
                if ((xml.xmlType() != 1 && xml.xmlType() != 4) || !isTag(xml, "sheet"))
                    continue;
                names.push_back(
                    r_xml::decodeEntities(Tos::Trim(Tos::ReadS(&xml.getatt(), "name", ""))));
                const auto rel = rels.find(sheetRelationId(xml));
                parts.push_back(rel != rels.end() && !rel->second.part.empty()
                                    ? rel->second.part
                                    : "xl/worksheets/sheet" + std::to_string(names.size()) +
                                          ".xml");
            }
        } catch (const std::exception& e) {
            r_base::log("TxlsxRead: " + book + ": " + e.what());
        }
        if (!names.empty())
            return true;
        parts.clear();
    }
    plat::TStringList files;
    os->ShortFileList(folder + "xl/worksheets/", "xml", files);
    std::vector<std::string> sorted;
    for (int i = 0; i < files.count(); ++i)
        if (files[i].size() > 4)
            sorted.push_back(files[i].substr(0, files[i].size() - 4));
    std::sort(sorted.begin(), sorted.end(), sheetFileLess);
    for (const std::string& n : sorted) {
        names.push_back(n);
        parts.push_back("xl/worksheets/" + n + ".xml");
    }
    return false;
}

// A workbook that cannot be read raises the file stream's error.
void checkReadable(const std::string& filename) {
    Treadstream probe(filename);
}

// Removes everything inside the folder (and the folder itself when asked), hidden files such
// as the packages' ".rels" parts included; links are removed, never followed. Failures are
// logged.
void removeContents(const std::string& folder, bool removeIt) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rc;
        fs::remove_all(it->path(), rc);
        if (rc)
            r_base::log("TxlsxRead: cannot delete " + it->path().string() + ": " + rc.message());
    }
    if (removeIt) {
        std::error_code rc;
        fs::remove(fs::path(folder), rc);
        if (rc)
            r_base::log("TxlsxRead: cannot delete " + folder + ": " + rc.message());
    }
}

std::string excelFolder() {
    return os->getTempDir() + "Excel/";
}

// A new private folder under `base` (made when missing), ending with "/"; `name` gets its own
// name. Raises when none can be made.
std::string makeWorkFolder(const std::string& base, std::string& name) {
    os->MakeDirectory(base);
    std::string tmpl = base + "XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot make a work folder in " + base + ": " +
                                 std::strerror(errno));
    name = tmpl.substr(base.size());
    return tmpl + "/";
}

// An exclusive lock on the folder itself, held while the descriptor stays open; -1 when the
// folder cannot be locked (another reader holds it).
int lockFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies the workbook into the folder as "a.zip" and unpacks it there. A workbook that would
// unpack to more than the unpacking allows is refused as a whole.
void unpack(const std::string& filename, const std::string& folder) {
    const std::string zip = folder + "a.zip";
    if (!os->copyfile(filename, zip))
        throw EFOpenError("cannot read the workbook " + filename);
    Tzip z;
    if (z.unzip(zip, folder))
        return;
    if (!z.lasterror.empty())
        throw EFOpenError("The workbook " + filename + " cannot be read: " + z.lasterror);
    r_base::log("TxlsxRead: not every part of " + filename + " was unpacked");
}

// One cell value while a row is read.
struct Tslot {
    std::string text;
    bool has = false;
    bool isText = false;
};

// Cell kinds by the attribute "t".
enum class TcellKind { plain, shared, formulaText, inlineText };

// Reads one sheet part into the table `data`.
class TsheetLoader {
public:
    TsheetLoader(TliteDB& database, Tcolumns& schema, const plat::TStringList& sharedStrings)
        : db(database), columns(schema), strings(sharedStrings) {}

    int32_t rowsRead = 0; // rows with a value, the header included
    int32_t dataRows = 0; // rows stored in the table
    int32_t ncols = 0;

    void read(const std::string& file) {
        TxmlLite xml;
        xml.keepRawText = true;
        xml.setname(file);
        std::string s;
        while (xml.readNext(s)) {
            const int32_t kind = xml.xmlType();
            if (kind == 0 || kind == 2) {
                // Texts keep their blanks, tabs and line breaks as written.
                if (inValue) {
                    value += s;
                    valueText += xml.rawText();
                } else if (inInlineText && phonetic == 0) {
                    inlineText += xml.rawText();
                }
                continue;
            }
            const std::string_view tag = localName(xml.tag());
            if (kind == 3) {
                closeTag(tag);
                continue;
            }
            if (tag == "row") {
                if (kind == 1)
                    startRow();
                continue;
            }
            if (!inRow)
                continue;
            if (tag == "c") {
                cellCol = -2;
                inValue = inInline = inInlineText = false;
                if (kind == 1) {
                    startCell(xml);
                } else {
                    // An empty cell holds its place for cells without a reference.
                    const std::string ref = xml.getAttValue("r");
                    const int32_t col = ref.empty() ? nextCol : columnIndex(ref);
                    nextCol = col < 0 ? TxlsxRead::maxColumns : col + 1;
                }
            } else if (kind == 1 && tag == "v") {
                inValue = true;
                value.clear();
                valueText.clear();
            } else if (kind == 1 && tag == "is") {
                inInline = true;
                inlineText.clear();
            } else if (kind == 1 && tag == "t" && inInline) {
                inInlineText = true;
            } else if (kind == 1 && tag == "rPh") {
                ++phonetic;
            }
        }
    }

    // Ends the load: the transaction opened with the header is committed.
    void finish() {
        if (tableMade)
            db.endUpdate();
    }

private:
    void closeTag(std::string_view tag) {
        if (tag == "row") {
            if (inRow)
                endRow();
            inRow = false;
        } else if (!inRow) {
            return;
        } else if (tag == "v") {
            if (inValue)
                takeValue();
            inValue = false;
        } else if (tag == "t") {
            inInlineText = false;
        } else if (tag == "rPh") {
            if (phonetic > 0)
                --phonetic;
        } else if (tag == "is") {
            if (inInline)
                takeInline();
            inInline = false;
            inInlineText = false;
        } else if (tag == "c") {
            cellCol = -2;
            inValue = inInline = inInlineText = false;
        }
    }

    void startRow() {
        inRow = true;
        nextCol = 0;
        cellCol = -2;
        rowHasValue = false;
        for (Tslot& slot : slots)
            slot = Tslot();
        std::fill(rowTypes.begin(), rowTypes.end(), 0);
    }

    // Whether this row gives the column its type: the first data row does for every column, a
    // later row for a column that no earlier row reached.
    [[nodiscard]] bool decidesType(int32_t col) const {
        return rowsRead == 1 ||
               (rowsRead > 1 && col >= ncols && !typed[static_cast<std::size_t>(col)]);
    }

    void startCell(TxmlLite& xml) {
        const std::string ref = xml.getAttValue("r");
        // A cell without a reference follows the one before it.
        const int32_t col = ref.empty() ? nextCol : columnIndex(ref);
        if (col < 0 || col >= TxlsxRead::maxColumns) {
            cellCol = -1; // beyond the table: dropped
            return;
        }
        cellCol = col;
        nextCol = col + 1;
        const std::string t = xml.getAttValue("t");
        cellKind = t == "s"           ? TcellKind::shared
                   : t == "str"       ? TcellKind::formulaText
                   : t == "inlineStr" ? TcellKind::inlineText
                                      : TcellKind::plain;
        if (static_cast<std::size_t>(col) >= slots.size()) {
            const auto size = static_cast<std::size_t>(col) + 1;
            slots.resize(size);
            types.resize(size, kInteger);
            typed.resize(size, false);
            rowTypes.resize(size, 0);
        }
        cellType = cellKind != TcellKind::plain ? kString : t == "b" ? kBoolean : kInteger;
        rowTypes[static_cast<std::size_t>(col)] = cellType;
    }

    void setSlot(std::string text, bool isText) {
        if (cellCol < 0)
            return;
        Tslot& slot = slots[static_cast<std::size_t>(cellCol)];
        slot.text = std::move(text);
        slot.isText = isText;
        slot.has = true;
        rowHasValue = true;
    }

    void takeValue() {
        if (cellCol < 0 || value.empty())
            return;
        const auto c = static_cast<std::size_t>(cellCol);
        switch (cellKind) {
        case TcellKind::shared: {
            const int32_t index = Tos::StrToInt(value);
            if (index >= 0 && index < strings.count())
                value = strings[index];
            setSlot(r_xml::decodeEntities(value), true);
            break;
        }
        case TcellKind::formulaText:
        case TcellKind::inlineText:
            setSlot(r_xml::decodeEntities(valueText), true);
            break;
        case TcellKind::plain:
            if (decidesType(cellCol) ? cellType == kBoolean : typed[c] && types[c] == kBoolean) {
                setSlot(value == "1" || value == "yes" || value == "true" ? "yes" : "no", true);
            } else {
                double d = 0;
                setSlot(value, !Tos::StrToDoubleUK(value, d));
            }
            break;
        }
    }

    void takeInline() {
        if (cellCol < 0)
            return;
        if (!inlineText.empty())
            setSlot(r_xml::decodeEntities(inlineText), true);
    }

    void endRow() {
        if (!rowHasValue)
            return;
        for (std::size_t c = 0; c < rowTypes.size(); ++c)
            if (rowTypes[c] != 0 && decidesType(static_cast<int32_t>(c)) &&
                (rowsRead == 1 || slots[c].has)) {
                types[c] = rowTypes[c];
                typed[c] = true;
            }
        if (rowsRead == 0)
            makeTable();
        else
            addRow();
        ++rowsRead;
    }

    // The header row names the columns and makes the table.
    void makeTable() {
        int32_t n = static_cast<int32_t>(slots.size());
        while (n > 0 && !slots[static_cast<std::size_t>(n - 1)].has)
            --n;
        std::string sql = "CREATE TABLE `data` (";
        for (int32_t c = 0; c < n; ++c) {
            const Tslot& slot = slots[static_cast<std::size_t>(c)];
            const std::string name = columnName(slot.has ? slot.text : std::string(), c);
            sql += (c > 0 ? ", " : "") + TsqlBase::quoteName(name);
            addColumn(name, kInteger);
        }
        sql += ")";
        ncols = n;
        if (n > 0 && db.ExecSQL(sql)) {
            tableMade = true;
            db.beginUpdate();
        }
    }

    std::string columnName(const std::string& text, int32_t c) {
        const std::string base = text.empty() ? "col" + std::to_string(c + 1) : text;
        std::string name = Tos::UniqueName(names, base);
        names.add(name);
        return name;
    }

    void addColumn(const std::string& name, int32_t type) {
        Tcolumn* column = columns.Add(static_cast<uint32_t>(type), name);
        column->readOnly = true;
    }

    void addRow() {
        // Columns that only this row reaches are added to the table.
        int32_t last = static_cast<int32_t>(slots.size());
        while (last > 0 && !slots[static_cast<std::size_t>(last - 1)].has)
            --last;
        if (!tableMade)
            return;
        if (rowsRead == 1)
            for (int32_t c = 0; c < ncols; ++c)
                if (types[static_cast<std::size_t>(c)] != kInteger)
                    columns.getitem(c)->settype(
                        static_cast<uint32_t>(types[static_cast<std::size_t>(c)]));
        for (int32_t c = ncols; c < last; ++c) {
            const std::string name = columnName(std::string(), c);
            // A column that cannot be added drops its cells; the row keeps the others.
            if (!db.ExecSQL("ALTER TABLE `data` ADD COLUMN " + TsqlBase::quoteName(name)))
                break;
            addColumn(name, types[static_cast<std::size_t>(c)]);
            ncols = c + 1;
        }
        TsqlParams params;
        params.reserve(static_cast<std::size_t>(ncols));
        for (int32_t c = 0; c < ncols; ++c) {
            const Tslot* slot = c < static_cast<int32_t>(slots.size())
                                    ? &slots[static_cast<std::size_t>(c)]
                                    : nullptr;
            if (!slot || !slot->has)
                params.emplace_back(nullptr);
            else if (slot->isText)
                params.emplace_back(slot->text);
            else
                params.push_back(number(slot->text));
        }
        if (insertSql.empty() || insertCols != ncols) {
            insertSql = "INSERT INTO `data` VALUES (";
            for (int32_t c = 0; c < ncols; ++c)
                insertSql += c > 0 ? ", ?" : "?";
            insertSql += ")";
            insertCols = ncols;
        }
        if (db.ExecSQL(insertSql, params))
            ++dataRows;
    }

    // A number as SQLite's integer affinity would keep it: whole values as integers.
    static TsqlValue number(const std::string& text) {
        const double d = Tos::StrToDoubleUK(text);
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return static_cast<int64_t>(d);
        return d;
    }

    TliteDB& db;
    Tcolumns& columns;
    const plat::TStringList& strings;
    plat::TStringList names;
    std::vector<Tslot> slots;
    std::vector<int32_t> types;    // each column's type once decided
    std::vector<bool> typed;       // whether a row decided the column's type
    std::vector<int32_t> rowTypes; // the type each cell of this row implies; 0 for no cell
    std::string insertSql;
    int32_t insertCols = 0;
    bool tableMade = false;
    bool inRow = false;
    bool rowHasValue = false;
    int32_t cellCol = -2; // -2 outside a cell, -1 in a dropped cell
    int32_t nextCol = 0;
    TcellKind cellKind = TcellKind::plain;
    int32_t cellType = kInteger;
    bool inValue = false;
    std::string value;     // the value's text items, trimmed: numbers and indexes
    std::string valueText; // the value as written: texts
    bool inInline = false;
    bool inInlineText = false;
    int32_t phonetic = 0;
    std::string inlineText;
};

// One dBase field of a sheet being saved, sized by the values it must hold.
struct TdbfField {
    char letter = 'C';
    int32_t width = 0;
    int32_t decimals = 0;

    bool anyText = false;
    bool anyReal = false;
    bool beyondPages = false; // a text that neither 8-bit code page holds
    std::size_t textChars = 0;
    std::size_t textBytes = 0;     // in UTF-8
    std::size_t integerDigits = 1; // of the longest whole part, sign included
    int32_t realDecimals = 0;

    // The fewest decimals (up to 15) that give the value back as its 15 significant digits do.
    static int32_t decimalsOf(double v) {
        char shortest[40];
        std::snprintf(shortest, sizeof shortest, "%.15g", v);
        const double target = std::strtod(shortest, nullptr);
        for (int32_t d = 0; d < 15; ++d)
            if (std::strtod(Tos::DoubleToStrUK(d, v).c_str(), nullptr) == target)
                return d;
        return 15;
    }

    static std::size_t wholeDigits(double v) {
        const std::string t = Tos::DoubleToStrUK(0, std::trunc(v));
        return t.size() + (v < 0 && t.front() != '-' ? 1 : 0);
    }

    void measure(TliteDB& db, sqlite3_stmt* stmt, int32_t c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
            integerDigits = std::max(integerDigits, db.getstr(stmt, c).size());
            break;
        case SQLITE_FLOAT: {
            const double v = db.getdouble(stmt, c);
            if (!std::isfinite(v))
                break;
            anyReal = true;
            realDecimals = std::max(realDecimals, decimalsOf(v));
            integerDigits = std::max(integerDigits, wholeDigits(v));
            break;
        }
        case SQLITE_NULL:
            break;
        default: {
            anyText = true;
            const std::string text = db.getstr(stmt, c);
            textChars = std::max(textChars, plat::cpLength(text));
            textBytes = std::max(textBytes, text.size());
            beyondPages = beyondPages || !fitsCodePages(text);
            break;
        }
        }
    }

    // Whether both 8-bit code pages of dBase files hold the text.
    static bool fitsCodePages(const std::string& text) {
        return plat::fromUtf8(text, plat::CodePage::Cp850).has_value() &&
               plat::fromUtf8(text, plat::CodePage::Cp1252).has_value();
    }

    // The field for a column of the sheet's type, its texts measured in bytes of UTF-8 or in
    // characters of a code page.
    void settle(uint32_t type, bool utf8) {
        if (type == 5) {
            letter = 'L';
            width = 1;
            return;
        }
        if (type == 1 || anyText) {
            // A number column that holds texts keeps them as texts; numbers read the same.
            const std::size_t numbers =
                integerDigits + (realDecimals > 0 ? 1 + static_cast<std::size_t>(realDecimals) : 0);
            letter = 'C';
            width = static_cast<int32_t>(std::clamp<std::size_t>(
                std::max({utf8 ? textBytes : textChars, type == 1 ? 40 : numbers}), 1, 254));
            return;
        }
        letter = 'N';
        decimals = anyReal ? realDecimals : 0;
        const std::size_t needed =
            integerDigits + (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0);
        width = static_cast<int32_t>(std::clamp<std::size_t>(needed, 10, 254));
    }

    // The value's text for the field: numbers right-aligned with the field's decimals.
    [[nodiscard]] std::string fieldText(TliteDB& db, sqlite3_stmt* stmt, int32_t c) const {
        const int kind = sqlite3_column_type(stmt, c);
        if (kind == SQLITE_NULL)
            return {};
        if (letter != 'N')
            return db.getstr(stmt, c);
        std::string t = kind == SQLITE_INTEGER && decimals == 0
                            ? db.getstr(stmt, c)
                            : Tos::DoubleToStrUK(decimals, db.getdouble(stmt, c));
        if (t.size() < static_cast<std::size_t>(width))
            t.insert(0, static_cast<std::size_t>(width) - t.size(), ' ');
        return t;
    }
};

} // namespace

TxlsxRead::TxlsxRead(const std::string& filename)
    : fname(filename), fcolumns(std::make_unique<Tcolumns>()),
      fsheets(std::make_unique<plat::TStringList>()),
      strings(std::make_unique<plat::TStringList>()) {
    checkReadable(filename);
    dir = makeWorkFolder(excelFolder(), uid);
    lockFd = lockFolder(dir);
    try {
        init();
    } catch (...) {
        removeContents(dir, true);
        if (lockFd >= 0)
            ::close(lockFd);
        throw;
    }
}

TxlsxRead::~TxlsxRead() {
    closeDatabase();
    if (!dir.empty())
        removeContents(dir, true);
    if (lockFd >= 0)
        ::close(lockFd);
}

void TxlsxRead::closeDatabase() {
    db.reset();
    lastrow = -1;
}

void TxlsxRead::init() {
    checkReadable(fname);
    closeDatabase();
    removeContents(dir, false);
    dt = os->FileLastModified(fname);
    unpack(fname, dir);
    getsheets();
    strings = std::make_unique<plat::TStringList>();
    const std::map<std::string, Trelation> rels = workbookRelations(dir);
    std::string part = "xl/sharedStrings.xml";
    for (const auto& [relId, rel] : rels)
        if (rel.type.ends_with("/sharedStrings") && !rel.part.empty())
            part = rel.part;
    if (os->FileExists(dir + part))
        readSharedStrings(dir + part);
}

void TxlsxRead::readSharedStrings(const std::string& file) {
    // One string per item "si": the texts of its runs joined, phonetic runs left out.
    try {
        TxmlLite xml;
        xml.keepRawText = true;
        xml.setname(file);
        std::string s;
        std::string text;
        bool inItem = false;
        bool inText = false;
        int32_t phonetic = 0;
        while (xml.readNext(s)) {
            const int32_t kind = xml.xmlType();
            if (kind == 0 || kind == 2) {
                // Every run's text as written: its blanks at either end, tabs and line breaks.
                if (inItem && inText && phonetic == 0)
                    text += xml.rawText();
                continue;
            }
            const std::string_view tag = localName(xml.tag());
            if (tag == "si") {
                if (kind == 4) {
                    strings->add(std::string());
                } else if (kind == 1) {
                    inItem = true;
                    text.clear();
                    phonetic = 0;
                } else if (inItem) {
                    strings->add(text);
                    inItem = false;
                }
            } else if (tag == "t") {
                inText = kind == 1;
            } else if (tag == "rPh") {
                if (kind == 1)
                    ++phonetic;
                else if (kind == 3 && phonetic > 0)
                    --phonetic;
            }
        }
    } catch (const std::exception& e) {
        log("shared strings of " + fname + ": " + e.what());
    }
}

void TxlsxRead::getsheets() {
    std::vector<std::string> names;
    namedSheets = listSheets(dir, names, sheetParts);
    fsheets->clear();
    for (const std::string& n : names)
        fsheets->add(n);
}

bool TxlsxRead::OriginalChanged() const {
    return os->FileLastModified(fname) > dt;
}

void TxlsxRead::refreshFromOriginal() {
    if (OriginalChanged())
        init();
    getsheets();
    std::string name = fsheet;
    if (fsheets->indexOf(name) < 0)
        name = fsheets->empty() ? std::string() : (*fsheets)[0];
    setSheet(name);
}

std::string TxlsxRead::sheetFile(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(sheetParts.size()))
        return {};
    return dir + sheetParts[static_cast<std::size_t>(index)];
}

void TxlsxRead::setSheet(const std::string& name) {
    closeDatabase();
    fcolumns = std::make_unique<Tcolumns>();
    rowvalues.clear();
    frecords = 0;
    fchanged = false;
    const std::string dbFile = dir + "temp.db";
    if (os->FileExists(dbFile))
        os->deletefile(dbFile);
    int32_t index = fsheets->indexOf(name);
    if (index < 0)
        index = 0;
    fsheet = index < fsheets->count() ? (*fsheets)[index] : std::string();
    db = std::make_unique<TliteDB>();
    db->setfile(dbFile);
    if (!db->valid())
        return;
    TsheetLoader loader(*db, *fcolumns, *strings);
    const std::string file = sheetFile(index);
    try {
        if (!file.empty() && os->FileExists(file))
            loader.read(file);
    } catch (const std::exception& e) {
        // A damaged sheet keeps the rows read so far.
        log("sheet " + fsheet + " of " + fname + ": " + e.what());
    }
    loader.finish();
    frecords = loader.dataRows;
    rowvalues.assign(static_cast<std::size_t>(fcolumns->count()), std::string());
}

void TxlsxRead::getRow(int32_t row) {
    rowvalues.assign(static_cast<std::size_t>(fcolumns->count()), std::string());
    lastrow = row;
    if (!db || fcolumns->count() == 0)
        return;
    sqlite3_stmt* stmt =
        db->start("SELECT * FROM `data` WHERE ROWID = " + std::to_string(int64_t{row} + 1));
    if (stmt && db->getnext(stmt)) {
        const int32_t n = std::min(db->ColumnCount(stmt), fcolumns->count());
        for (int32_t c = 0; c < n; ++c)
            rowvalues[static_cast<std::size_t>(c)] = db->getstr(stmt, c);
    }
    db->finish(stmt);
}

std::string TxlsxRead::getData(int32_t col) const {
    if (col < 0 || col >= static_cast<int32_t>(rowvalues.size()))
        return {};
    return rowvalues[static_cast<std::size_t>(col)];
}

std::string TxlsxRead::getItem(int32_t col, int32_t row) {
    if (row != lastrow)
        getRow(row);
    return getData(col);
}

bool TxlsxRead::setItem(int32_t col, int32_t row, const std::string& value) {
    if (!db || col < 0 || col >= fcolumns->count())
        return false;
    const bool ok = db->setColumnValue("data", fcolumns->getName(col),
                                       "ROWID = " + std::to_string(int64_t{row} + 1), value);
    lastrow = -1;
    if (ok)
        fchanged = true;
    return ok;
}

bool TxlsxRead::saveToCsv(const std::string& filename, const TiList& rowList) {
    TiList wanted = rowList;
    std::sort(wanted.begin(), wanted.end());
    const int32_t n = fcolumns->count();
    plat::TStringList lines;
    std::string line;
    for (int32_t c = 0; c < n; ++c) {
        if (c > 0)
            line += ',';
        csv_detail::appendField(line, fcolumns->getName(c), true);
    }
    lines.add(line);
    if (db && n > 0) {
        sqlite3_stmt* stmt = db->start("SELECT * FROM `data` ORDER BY ROWID");
        for (int32_t row = 0; stmt && db->getnext(stmt); ++row) {
            if (!wanted.empty() && !std::binary_search(wanted.begin(), wanted.end(), row))
                continue;
            line.clear();
            for (int32_t c = 0; c < n; ++c) {
                if (c > 0)
                    line += ',';
                // Texts are quoted in every column, numbers are not; an empty cell stays empty.
                const bool text = fcolumns->getitem(c)->datatype() == kString ||
                                  sqlite3_column_type(stmt, c) == SQLITE_TEXT;
                csv_detail::appendField(line, db->getstr(stmt, c), text);
            }
            lines.add(line);
        }
        db->finish(stmt);
    }
    return lines.saveToFile(filename, "\r\n");
}

bool TxlsxRead::saveToDbf(const std::string& filename, const TiList& rowList) {
    TiList wanted = rowList;
    std::sort(wanted.begin(), wanted.end());
    const auto rowWanted = [&](int32_t row) {
        return wanted.empty() || std::binary_search(wanted.begin(), wanted.end(), row);
    };
    const int32_t n = fcolumns->count();
    // The fields are sized from the values: a sheet's number column holds whatever the cells
    // hold, and a field too narrow, or without the decimals, would lose them.
    std::vector<TdbfField> fields(static_cast<std::size_t>(n));
    if (db && n > 0) {
        sqlite3_stmt* stmt = db->start("SELECT * FROM `data` ORDER BY ROWID");
        for (int32_t row = 0; stmt && db->getnext(stmt); ++row)
            if (rowWanted(row))
                for (int32_t c = 0; c < n; ++c)
                    fields[static_cast<std::size_t>(c)].measure(*db, stmt, c);
        db->finish(stmt);
    }
    // Texts that no 8-bit code page holds (a Welsh "Ŵ") make a UTF-8 table with a ".cpg" that
    // says so, as other programs write them; a ".cpg" already there otherwise keeps its coding.
    bool utf8 = false;
    for (int32_t c = 0; c < n; ++c)
        utf8 = utf8 || fields[static_cast<std::size_t>(c)].beyondPages ||
               !TdbfField::fitsCodePages(fcolumns->getName(c));
    std::string cpgProblem;
    const std::optional<dbf_detail::Tcoding> cpg = dbf_detail::readCpg(filename, cpgProblem);
    const std::string cpgName = dbf_detail::cpgNameFor(filename);
    const std::optional<std::string> oldCpg =
        utf8 && os->FileExists(cpgName) ? plat::readWholeFile(cpgName) : std::nullopt;
    if (utf8 && !(cpg && cpg->utf8)) {
        std::string error;
        if (!plat::writeFileAtomic(cpgName, "UTF-8", &error)) {
            log("the code page file cannot be written: " + error);
            return false;
        }
    }
    TdbfMake make;
    for (int32_t c = 0; c < n; ++c) {
        TdbfField& f = fields[static_cast<std::size_t>(c)];
        f.settle(fcolumns->getitem(c)->datatype(), utf8 || (cpg && cpg->utf8));
        make.add(fcolumns->getName(c), std::string(1, f.letter), f.width, f.decimals);
    }
    if (!make.save(filename)) {
        // The table stays as it was, and so does the code page file that describes it.
        if (utf8 && !(cpg && cpg->utf8)) {
            if (oldCpg)
                (void)plat::writeFileAtomic(cpgName, *oldCpg);
            else
                os->deletefile(cpgName);
        }
        return false;
    }
    Tdbf table;
    table.setfname(filename);
    if (!table.writable())
        return false;
    bool ok = true;
    const int32_t cols = std::min(n, table.getcols());
    if (db && cols > 0) {
        sqlite3_stmt* stmt = db->start("SELECT * FROM `data` ORDER BY ROWID");
        for (int32_t row = 0; stmt && db->getnext(stmt); ++row) {
            if (!rowWanted(row))
                continue;
            const int32_t record = table.addrow();
            if (record < 0) {
                ok = false;
                break;
            }
            for (int32_t c = 0; c < cols; ++c) {
                const std::string text =
                    fields[static_cast<std::size_t>(c)].fieldText(*db, stmt, c);
                if (!text.empty() && !table.setStringValue(c, record, text))
                    ok = false;
            }
        }
        db->finish(stmt);
    }
    return ok;
}

namespace r_ExcelLite {

void clearLeftOverFiles() {
    namespace fs = std::filesystem;
    const std::string base = excelFolder();
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().string();
        std::error_code rc;
        if (it->is_directory(rc) && !it->is_symlink(rc)) {
            // A folder whose lock is held belongs to a reader that still lives.
            const int fd = lockFolder(entry);
            if (fd < 0)
                continue;
            removeContents(entry, true);
            ::close(fd);
        } else {
            fs::remove(it->path(), rc);
        }
    }
}

void getSheets(const std::string& filename, plat::TStringList& list) {
    checkReadable(filename);
    std::string name;
    const std::string folder = makeWorkFolder(excelFolder(), name);
    const int fd = lockFolder(folder);
    try {
        unpack(filename, folder);
        std::vector<std::string> names;
        std::vector<std::string> parts;
        (void)listSheets(folder, names, parts);
        for (const std::string& n : names)
            list.add(n);
    } catch (...) {
        removeContents(folder, true);
        if (fd >= 0)
            ::close(fd);
        throw;
    }
    removeContents(folder, true);
    if (fd >= 0)
        ::close(fd);
}

} // namespace r_ExcelLite

} // namespace qv
