// Style set files: the version-5 settings form (written and read), the version-4 "[styles]" form
// and the version-3 form through its importer (read), and the comma-separated style list.

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_iniSave.h"
#include "objects/r_csv.h"
#include "objects/r_wait2.h"
#include "platform/base/CodePage.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/Tstl.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace qv {

namespace {

namespace fs = std::filesystem;
using plat::TStringList;
using r_fancyStyle::parseInt;

// These ids are what fileTypeOf returns for an extension and what the switches in doloadfromfile
// and savetofile compare against. An extension without an id gives 0, which falls to their default
// cases.
constexpr int32_t ftGeo = 17;
constexpr int32_t ftStl = 23;
constexpr int32_t ftCsv = 27;
constexpr int32_t ftIni = 51;
constexpr int32_t ftStyles = 104;
constexpr int32_t ftLegend = 110;
constexpr int32_t ftQVstyles = 181;
// Most elements one symbol of a version-4 file may have.
constexpr int32_t maxSymbolElements = 10000;

// Changes ASCII letters only and leaves all other bytes alone, so UTF-8 sequences in section names
// and keys pass through unharmed and the result does not depend on the locale.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension is lowered before the lookup, so "Roads.STYLES" and "roads.styles" both give 104.
// The name alone decides; the file is not opened here, which is why doloadfromfile asks geoVersion
// about a .geo file afterwards.
int32_t fileTypeOf(const std::string& name) {
    const std::string ext = lowered(fs::path(name).extension().string());
    static const std::map<std::string, int32_t> types = {
        {".styles", ftStyles},     {".legend", ftLegend}, {".ini", ftIni}, {".geo", ftGeo},
        {".qvstyles", ftQVstyles}, {".stl", ftStl},       {".csv", ftCsv}};
    const auto it = types.find(ext);
    return it == types.end() ? 0 : it->second;
}

// Everything up to code 32 counts as blank, so tabs and stray carriage returns go as well as
// spaces. The cast to unsigned char matters: with a signed char the bytes of non-ASCII letters
// would be negative and would be stripped too.
std::string trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return std::string(s);
}

// The first snprintf call only measures and the second one prints. For 2.5 with 2 decimals the
// measure is 4, the buffer gets 5 characters for the terminator, and the resize leaves "2.50".
std::string fixed(double v, int decimals) {
    // Sized to the number: a huge value keeps all its digits rather than being cut short.
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    if (n <= 0)
        return "0";
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.*f", decimals, v);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Empty text gives the default, but text that is not wholly a number gives 0, not the default:
// "12mm" stops after two characters and so reads as 0. A number out of range makes stod throw and
// also ends as 0.
double readReal(const std::string& text, double def) {
    const std::string t = trimmed(text);
    if (t.empty())
        return def;
    try {
        std::size_t used = 0;
        const double d = std::stod(t, &used);
        return used == t.size() ? d : 0.0;
    } catch (...) {
        return 0.0;
    }
}

// There is no default here: empty or malformed text gives 0. Callers for which absent must differ
// from malformed have to test for the key first, as Tkeys::integer does.
int32_t readInt(const std::string& text) {
    int32_t v = 0;
    return parseInt(trimmed(text), v) ? v : 0;
}

// Accepts 0 to 4294967295 and leaves value untouched when it refuses. The limit of ten digits is
// checked before stoull, so the conversion itself cannot overflow, and the range test then catches
// cases such as 4294967296.
bool readCardinal(const std::string& text, uint32_t& value) {
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 10 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long long v = std::stoull(t);
    if (v > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Tells style sections from the others: "0" and "12" name styles, while "legend", "-1" and an
// empty name do not.
bool allDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Any word other than the three tested, an empty or capitalised one included, falls back to
// polygon (6). wordOfType is the inverse for the four types and gives an empty string for others,
// which makes Tv5Writer leave the type line out.
int32_t typeOfWord(const std::string& word) {
    if (word == "line")
        return 2;
    if (word == "point")
        return 1;
    if (word == "text")
        return 20;
    return 6;
}

std::string wordOfType(int32_t obtype) {
    switch (obtype) {
    case 1:
        return "point";
    case 2:
        return "line";
    case 6:
        return "polygon";
    case 20:
        return "text";
    default:
        return {};
    }
}

// Codes and values of a "codes" value: space-separated tokens, each a code and a value split
// at its ",".
Tpoints readCodes(const std::string& text) {
    // For "4113,7 100205,3 18" the result is (4113,7), (205,3) and (18,0): codes above 100000 lose
    // their hundred-thousands, and a token without a comma gets the value 0. Runs of spaces make
    // no pairs, and repeated codes are all kept in their order.
    Tpoints out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        if (end > pos) {
            const std::string token = text.substr(pos, end - pos);
            const std::size_t comma = token.find(',');
            int32_t code = readInt(token.substr(0, comma));
            const int32_t value = comma == std::string::npos ? 0 : readInt(token.substr(comma + 1));
            if (code > 100000)
                code %= 100000;
            out.push_back({code, value});
        }
        pos = end;
    }
    return out;
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Unlike csvField this quotes even when nothing in the text demands it. saveToCSV uses it for the
// property keys of the header row.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The sections of a version-5 set, in order.
struct Tsection {
    // A section is built completely in memory before it reaches a settings file. Each line is
    // finished text, so its order here is the order in the file.
    std::string name;
    std::vector<std::string> lines;
};

// Logs before reporting, so the message is already in the log when the user gets it.
void tell(plat::ReportKind kind, const std::string& text) {
    r_base::log(text);
    plat::report(kind, text);
}

// The records of RFC 4180 text: fields split at commas, a quoted field running through commas
// and line breaks to its closing quote with doubled quotes inside it read as one, records ending
// at CR LF, LF or CR outside quotes. A comma at the end of a line ends an empty last field, as
// the list writer gives it for a style that lacks the last column's property.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    // The text a,"b,""c""" gives one record with the fields a and b,"c". A field is open from one
    // separator to the next; quotedField remembers until then that it was quoted, while inQuotes
    // is true only between the quotes.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quotedField = false;
    bool inQuotes = false;
    bool any = false;
    const std::size_t n = text.size();
    // Blanks around an unquoted field are dropped, those inside quotes are data and stay. The
    // clear() after the move matters, since a moved-from string has no promised content and the
    // next field is built by appending to it.
    auto endField = [&] {
        if (!quotedField)
            field = trimmed(field);
        row.push_back(std::move(field));
        field.clear();
        quotedField = false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks came before it, and those
        // blanks are thrown away. In ab"c the quote is an ordinary character. The test of
        // quotedField keeps a second quoted part from starting within the same field.
        if (c == '"' && trimmed(field).empty() && !quotedField) {
            field.clear();
            inQuotes = true;
            quotedField = true;
            any = true;
        } else if (c == ',') {
            endField();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            // An empty line yields no record, because neither a character nor a comma has set any.
            // A line holding just a comma does yield one, with two empty fields.
            if (any || !field.empty()) {
                endField();
                rows.push_back(std::move(row));
            }
            row.clear();
            any = false;
        } else if (!quotedField) {
            // Reached for unquoted fields only: whatever stands between a closing quote and the
            // next comma or line end is ignored, so "a" x, reads as a.
            field += c;
            any = true;
        }
    }
    // The last record may lack a line break, and a quoted field may still be open at the end of
    // the text; what was gathered so far is kept as a record in both cases.
    if (any || !field.empty()) {
        endField();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

int32_t geoVersion(const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    // A file that cannot be opened counts as version 5, which sends doloadfromfile to
    // readTextFile. That reader deals with missing and unreadable files.
    if (!f)
        return 5;
    unsigned char b[2] = {0, 0};
    const std::size_t n = std::fread(b, 1, 2, f);
    std::fclose(f);
    return n == 2 && b[1] == 'v' ? 4 : 5;
}

// ---- reading

bool TmicroLibrary::loadfromfile(const std::string& fileName, TcustomSymbols*) {
    return doloadfromfile(nullptr, fileName);
}

void TmicroLibrary::loadFromIni(TQVini& ini) {
    (void)doloadfromfile(&ini, {});
}

void TmicroLibrary::appendNewSymbols(TcustomSymbols& read) {
    // The symbol library is asked for only when there is something to add. A null library is
    // accepted and means the symbols read are not taken over.
    TcustomSymbols* sss = read.getcount() > 0 ? getSSS() : nullptr;
    if (!sss)
        return;
    // The library may be the program's shared one, which outlives the set: a symbol it has
    // already (the same file read before) is not added a second time under the same code.
    for (int32_t i = 0; i < read.getcount(); ++i)
        if (const TsymbolElements* sy = read.getItem(i); sy && !sss->exists(sy->code))
            sss->add(*sy);
}

// All loading passes through here: the old entries go, one reader fills the set by file type,
// duplicates are dealt with and the change flags are reset. A file name takes precedence over ini.
// The result rests on loadError alone, so a missing version-4 file, which sets no error, counts as
// a successful load of a set with no styles of its own.
bool TmicroLibrary::doloadfromfile(TQVini* ini, const std::string& fileName) {
    clear();
    loadError.clear();
    if (!fileName.empty()) {
        // A .geo file comes in two forms under one extension. When geoVersion finds anything but
        // the version-4 mark the type becomes ftIni, so the file is read as a settings file
        // instead of by loadfrom4.
        int32_t type = fileTypeOf(fileName);
        if (type == ftGeo && geoVersion(fileName) > 4)
            type = ftIni;
        switch (type) {
        case ftGeo:
        case ftQVstyles: {
            // The symbols go into a temporary library first, because loadfrom4 clears the library
            // it is given. appendNewSymbols then takes over just the codes the set's library
            // lacks.
            auto temp = TcustomSymbols::createEmpty();
            (void)loadfrom4(fileName, temp.get(), false);
            appendNewSymbols(*temp);
            break;
        }
        case ftStl:
            (void)loadfrom3(fileName);
            break;
        case ftCsv:
            loadfromCSV(fileName);
            break;
        case ftIni:
        case ftStyles:
        case ftLegend:
            (void)readTextFile(fileName);
            break;
        default:
            break;
        }
        // The name is recorded whatever the reader achieved, also after a failed read or for an
        // extension that no case handles. loadError, not fname, tells whether the content came
        // from the file.
        fname = fileName;
    } else if (ini) {
        readIniStyles(*ini);
    }
    afterLoad();
    // Comes after afterLoad so that changes made while filling the set and removing duplicates do
    // not count. From here on anyChange() speaks of edits made since the load.
    changed = false;
    for (const auto& e : a)
        e->changed = false;
    return loadError.empty();
}

// Does its work only with fDuplicates set. loadfrom4 calls it as well, for callers that use that
// reader directly, so a version-4 file opened through doloadfromfile passes through it twice.
void TmicroLibrary::afterLoad() {
    TmicroNum book;
    book.setLib(this);
    if (fDuplicates)
        (void)book.eliminateDuplicates(0);
}

namespace {

// The keys and values of a section's lines, keys compared ignoring letter case; the first line
// of a key wins, as in the settings file's own lookups. Built once per section, so that a set of
// many styles reads in time proportional to its size.
class Tkeys {
public:
    explicit Tkeys(const TStringList& lines) {
        for (int i = 0; i < lines.count(); ++i) {
            const std::string& line = lines[i];
            // The split is at the first '=', so a value may contain further ones. emplace does not
            // overwrite, which is what makes the first line of a key win.
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            values_.emplace(lowered(trimmed(line.substr(0, eq))), trimmed(line.substr(eq + 1)));
        }
    }
    // Stored keys were lowered but k is not, so callers must pass their keys in lower case.
    [[nodiscard]] std::string text(const std::string& k, const std::string& def) const {
        const auto it = values_.find(k);
        return it == values_.end() ? def : it->second;
    }
    // An absent key and an empty value both give the default, while a malformed value gives 0
    // through readReal.
    [[nodiscard]] double real(const std::string& k, double def) const {
        const auto it = values_.find(k);
        return it == values_.end() ? def : readReal(it->second, def);
    }
    // The default applies to an absent key only. For the legend border this means that a missing
    // line reads as 1 but "border=" reads as 0.
    [[nodiscard]] int32_t integer(const std::string& k, int32_t def) const {
        const auto it = values_.find(k);
        return it == values_.end() ? def : readInt(it->second);
    }

private:
    std::unordered_map<std::string, std::string> values_;
};

} // namespace

// Reads each section through Tkeys, so a setting missing from the section gets the default named
// here, legend settings included. readTextFile reads the same form line by line and differs in
// this and in how it treats repeated keys; a new key has to be added to both readers and to
// Tv5Writer.
void TmicroLibrary::readIniStyles(TQVini& ini) {
    // Remembers where the read entries begin, so that giveReadEntriesIds at the end does not touch
    // the ones that were there before, such as the defaults.
    const int32_t firstRead = getcount();
    intStyleSetSymbols->loadfromini(ini);
    if (intStyleSetSymbols->getcount() > 0 && symbolsOption == 1)
        symbolsOption = 0;
    for (const TQVini::Tsection& s : ini.sections()) {
        const std::string& sec = s.name;
        const Tkeys keys(*s.lines);
        if (lowered(sec) == "legend") {
            legColumnWidth = keys.real("column width", 70);
            legPatchWidth = keys.real("patch width", 20);
            legFont = keys.text("font", "Arial");
            legFontSize = keys.real("font size", 2.5);
            legTitleSize = keys.real("title font size", 3.5);
            legSpace = keys.real("vertical space", 0);
            legTitleFont = keys.text("title font", "Arial");
            legTitle = keys.text("title", "");
            legTitleBold = keys.text("title bold", "no") == "yes";
            legTitleItalic = keys.text("title italic", "no") == "yes";
            legTitleColour = keys.integer("title colour", 0);
            defaultLegendItemHeight = keys.real("item height", 0);
            suppresslegendLabels = keys.text("with labels", "yes") == "no";
            continue;
        }
        // Styles are named by a running count: every name made only of digits is one.
        if (!allDigits(sec))
            continue;
        TmicroLibraryItem& e = *a[static_cast<std::size_t>(add())];
        // The type has to be known before the id is put together below, because the id's band
        // depends on it.
        e.obtype = typeOfWord(keys.text("type", "polygon"));
        uint32_t sid = 0;
        if (!readCardinal(keys.text("uid", ""), sid))
            sid = 0;
        // Files hold the id without its band. For a line, "uid=57" becomes 1000000057, and a file
        // that holds the full 1000000057 gives the same through the remainder. A missing or
        // unreadable id becomes the bare band base, which belongs to a default entry;
        // giveReadEntriesIds replaces it later.
        e.uid = uidBandOf(e.obtype) + sid % uidBand;
        e.name = keys.text("name", "");
        e.notes = keys.text("notes", "");
        e.category = keys.text("category", "");
        e.heightmm = keys.real("height", 12);
        e.legGap = keys.real("gap", 0);
        e.legBorder = keys.integer("border", 1);
        e.withLine = keys.text("with line", "no") == "yes";
        e.withBreak = keys.text("with break", "no") == "yes";
        e.legLabel = keys.text("label", "Abc");
        e.legName = keys.text("legend name", "");
        e.legStylefile = ini.detoken(keys.text("legend style file", ""));
        e.legAutoUpdate = keys.text("legend auto update", "no") == "yes";
        e.UserStyleNum = keys.integer("style number", 0);
        const Tpoints pairs = readCodes(keys.text("codes", ""));
        e.codes.insert(e.codes.end(), pairs.begin(), pairs.end());
    }
    // With true an id that an earlier entry already has is replaced too. This runs after the loop,
    // when all the types and ids it compares are in place.
    giveReadEntriesIds(firstRead, true);
}

bool TmicroLibrary::readTextFile(const std::string& fileName) {
    std::error_code ec;
    // Remembered so that a file that is not there can be told from one with the wrong content. A
    // missing or empty file passes the tests below and yields no styles; a regular file with
    // content that TQVini does not find valid is an error.
    const bool exists = fs::exists(fileName, ec);
    TQVini ini(fileName, true);
    ini.setname(fileName); // the folder for the path tokens; nothing is written
    if (!ini.readError.empty()) {
        loadError = ini.readError;
        return false;
    }
    if (exists && !ini.valid && fs::is_regular_file(fileName, ec) &&
        fs::file_size(fileName, ec) > 0) {
        loadError = "not a style set file";
        tell(plat::ReportKind::Warning, fileName + " is not a style set file");
        return false;
    }
    intStyleSetSymbols->loadfromini(ini);
    if (intStyleSetSymbols->getcount() > 0 && symbolsOption == 1)
        symbolsOption = 0;
    const int32_t firstRead = getcount();
    for (const TQVini::Tsection& s : ini.sections()) {
        // The lowered name serves only the comparison with "legend". The keys inside the section
        // are compared exactly as written, unlike those looked up through Tkeys.
        const std::string sec = lowered(s.name);
        TmicroLibraryItem* e = nullptr;
        if (allDigits(s.name)) {
            e = a[static_cast<std::size_t>(add())].get();
            // The writer leaves out a height of 12, so an absent height is 12, not the legend's
            // item height that add() gives new entries.
            e->heightmm = 12;
        }
        const bool legend = sec == "legend";
        if (!e && !legend)
            continue;
        // Lines take effect in file order, so for a repeated key the last line wins, except for
        // codes, whose pairs add up.
        for (int i = 0; i < s.lines->count(); ++i) {
            const std::string& line = (*s.lines)[i];
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string k = trimmed(line.substr(0, eq));
            const std::string value = trimmed(line.substr(eq + 1));
            // Most numbers pass the present setting as the default, so an empty value leaves it as
            // it was. Legend lines that are missing change nothing either.
            if (legend) {
                if (k == "column width")
                    legColumnWidth = readReal(value, legColumnWidth);
                else if (k == "patch width")
                    legPatchWidth = readReal(value, legPatchWidth);
                else if (k == "font")
                    legFont = value;
                else if (k == "font size")
                    legFontSize = readReal(value, legFontSize);
                else if (k == "title font size" || k == "title size")
                    legTitleSize = readReal(value, legTitleSize);
                else if (k == "vertical space")
                    legSpace = readReal(value, legSpace);
                else if (k == "title font")
                    legTitleFont = value;
                else if (k == "title")
                    legTitle = value;
                else if (k == "title bold")
                    legTitleBold = value == "yes";
                else if (k == "title italic")
                    legTitleItalic = value == "yes";
                else if (k == "title colour")
                    legTitleColour = readInt(value);
                else if (k == "item height")
                    defaultLegendItemHeight = readReal(value, defaultLegendItemHeight);
                else if (k == "with labels")
                    suppresslegendLabels = value == "no";
                continue;
            }
            if (k == "type") {
                e->obtype = typeOfWord(value);
            } else if (k == "uid") {
                uint32_t sid = 0;
                if (!readCardinal(value, sid))
                    sid = 0;
                // Uses the type known at this moment, so the type line must come before the uid
                // line, as Tv5Writer writes them. After "type=line" the line "uid=57" gives
                // 1000000057.
                e->uid = uidBandOf(e->obtype) + sid % uidBand;
            } else if (k == "name") {
                e->name = value;
            } else if (k == "notes") {
                e->notes = value;
            } else if (k == "category") {
                e->category = value;
            } else if (k == "height") {
                e->heightmm = readReal(value, 12);
            } else if (k == "gap") {
                e->legGap = readReal(value, 0);
            } else if (k == "border") {
                e->legBorder = readInt(value);
            } else if (k == "with line") {
                e->withLine = value == "yes";
            } else if (k == "with break") {
                e->withBreak = value == "yes";
            } else if (k == "label") {
                e->legLabel = value;
            } else if (k == "legend name") {
                e->legName = value;
            } else if (k == "legend style file") {
                e->legStylefile = ini.detoken(value);
            } else if (k == "legend auto update") {
                e->legAutoUpdate = value == "yes";
            } else if (k == "style number") {
                // Style numbers are kept to four digits: 12345 becomes 2345. This matches the
                // version-4 reader, where the ten-thousands of a number select the kind of object.
                e->UserStyleNum = readInt(value) % 10000;
            } else if (k == "codes") {
                const Tpoints pairs = readCodes(value);
                e->codes.insert(e->codes.end(), pairs.begin(), pairs.end());
            }
        }
    }
    // False leaves alone an id that repeats an earlier entry's; entries without an id, or with a
    // default's, still get a new one.
    giveReadEntriesIds(firstRead, false);
    return true;
}

// Lines have the form number.property=value. The number alone says what is described: below 40000
// a style, from 40000 to 49999 a symbol. Styles become entries of this set, symbols go to the
// library passed in, which may be null to skip them. Unreadable lines are passed over and do not
// end the read.
bool TmicroLibrary::loadfrom4(const std::string& fileName, TcustomSymbols* symbols,
                              bool standalone) {
    if (symbols)
        symbols->clear();
    int error = 0;
    const auto data = plat::readWholeFile(fileName, error);
    if (!data) {
        // A missing file gives false without a message and without loadError; other failures set
        // both.
        if (!plat::isMissingFileError(error)) {
            loadError = std::strerror(error);
            tell(plat::ReportKind::Warning, fileName + " cannot be read: " + loadError);
        }
        return false;
    }
    TStringList lines;
    lines.setText(plat::decode8bit(*data));
    const int32_t firstRead = getcount();
    bool reading = false;
    bool first = true;
    int32_t previous = 0;
    int32_t band = -1;
    TmicroLibraryItem* current = nullptr;
    // The entry made for each number, by number: "based on" names a style by its number.
    std::unordered_map<int32_t, TmicroLibraryItem*> made;
    std::string symbolId;
    TsymbolElements* sym = nullptr;
    int32_t symbolsRead = 0;
    // Every element needs a line of the text to say anything about it, so the elements that
    // counts and element numbers make, over all symbols together, are bounded by the lines there
    // are: a few bytes claiming millions of elements make no more than the text can describe.
    int64_t elementBudget = lines.count();
    for (int i = 0; i < lines.count(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (!line.empty() && line.front() == '[') {
            // Any other section heading switches reading off again, so lines outside [styles] are
            // ignored. The name must match in letter case.
            reading = line == "[styles]";
            continue;
        }
        if (!reading || line.empty())
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string left = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        const std::size_t dot = left.find('.');
        if (dot == std::string::npos)
            continue;
        int32_t number = 0;
        if (!parseInt(left.substr(0, dot), number) || number < 0)
            continue;
        const std::string k = left.substr(dot + 1);
        // A change of number starts a new entry, so the lines of one style or symbol have to stand
        // together. The flag first is needed because previous starts at 0, which is itself a valid
        // style number.
        if (first || number != previous) {
            first = false;
            previous = number;
            // The number 10003 gives band 1: type 2 (line), id 1000000003 and style number 3. The
            // number 20015 gives band 2, a point with the id 2000000015. With justSymbols set no
            // entry is made, current stays null and the style's lines are skipped further down.
            band = number / 10000;
            current = nullptr;
            sym = nullptr;
            if (band >= 0 && band <= 3 && !justSymbols) {
                static constexpr int32_t types[] = {6, 2, 1, 20};
                const int32_t type = types[band];
                current = a[static_cast<std::size_t>(add())].get();
                current->obtype = type;
                current->uid = uidBandOf(type) + static_cast<uint32_t>(number % 10000);
                current->UserStyleNum = number % 10000;
                made.emplace(number, current);
            }
        }
        if (band == 4) {
            if (k == "id") {
                symbolId = trimmed(value);
                sym = nullptr;
                if (symbols) {
                    const int32_t sid = readInt(symbolId);
                    // Unless standalone is set, a symbol the set's own library already has is not
                    // read again. sym then stays null, and the name, count and element lines that
                    // follow are skipped.
                    if (standalone || !intStyleSetSymbols->exists(sid)) {
                        sym = symbols->FindOrAdd(sid);
                        ++symbolsRead;
                    }
                }
                continue;
            }
            if (!sym)
                continue;
            if (k == "name") {
                sym->name = value;
            } else if (k == "count") {
                // Two limits apply. With a text of 200 lines, "count=500000" is first cut to 10000
                // and then to 200, which uses up the budget. A negative or malformed count becomes
                // 0.
                const int64_t wanted = std::clamp<int64_t>(readInt(value), 0, maxSymbolElements);
                const auto n = static_cast<int32_t>(std::min(wanted, elementBudget));
                sym->setcount(n);
                elementBudget -= n;
            } else if (k.rfind("element.", 0) == 0) {
                // For "element.3.metafile" rest is "3.metafile", giving element 3 and the property
                // "metafile". Elements are numbered from 0.
                const std::string rest = k.substr(8);
                const std::size_t d2 = rest.find('.');
                if (d2 == std::string::npos)
                    continue;
                int32_t n = 0;
                // Element numbers are bounded: a file may not make a symbol of millions of
                // elements by naming a large one.
                if (!parseInt(rest.substr(0, d2), n) || n < 0 || n >= maxSymbolElements)
                    continue;
                if (n >= sym->getcount()) {
                    // Growing is paid for by the difference only: naming element 3 of a symbol
                    // that has 1 element costs 3. If the budget cannot cover it the line is
                    // skipped whole, so getitem below is not reached with a number beyond the
                    // count.
                    const int64_t more = int64_t{n} + 1 - sym->getcount();
                    if (more > elementBudget)
                        continue;
                    elementBudget -= more;
                    while (sym->getcount() <= n)
                        sym->add();
                }
                TelementRec* el = sym->getitem(n);
                const std::string prop = rest.substr(d2 + 1);
                // The definition is kept on the element itself, and its metafile property is set
                // to the symbol's id as text. That is why symbolId is remembered from the id line.
                if (prop == "metafile") {
                    el->emfDef = value;
                    el->obType = symbolKind::metafile;
                    el->radius = 100;
                    el->setProperty("metafile", symbolId);
                } else {
                    el->setProperty(prop, value);
                }
            }
            continue;
        }
        if (!current)
            continue;
        const int32_t code = r_fancyStyle::strToCode(k);
        if (code == r_fancyStyle::codeBasedOn) {
            const std::string v = trimmed(value);
            int32_t base = 0;
            if (v != "none" && parseInt(v, base)) {
                // Only styles met earlier in the file are in made, so a reference to a later one
                // has no effect. A style naming itself is passed over.
                const auto it = made.find(base);
                if (it != made.end() && it->second != current) {
                    // assign replaces nearly everything, the pairs gathered so far and the style
                    // number included. So "based on" must precede the style's own properties to
                    // let them add to the base, and the number is set again afterwards. The id is
                    // not copied.
                    current->assign(*it->second);
                    current->UserStyleNum = number % 10000;
                }
            }
        } else if (code == 801) {
            const std::string v = trimmed(value);
            const int32_t o = v == "vertical axis follows line"     ? 1
                              : v == "horizontal axis follows line" ? 2
                                                                    : 0;
            // Property 801 is stored under code 18111 with one of two known phrases as 1 or 2; any
            // other text gives 0.
            current->codes.push_back({18111, o});
        } else if (code == 1502) {
            if (lowered(trimmed(value)) == "no label")
                current->codes.push_back({1220, 1});
        } else if (code == 20004) {
            if (trimmed(value) == "yes")
                current->codes.push_back({20004, 1});
        } else if (code == 20012) {
            current->name = trimmed(value);
        } else if (code >= 1 && code <= 19999) {
            int32_t v = 0;
            const std::string t = trimmed(value);
            // A property with "colour" in its key may hold a number or a colour name; the number
            // is tried first. Other properties are converted by their code's type in textToValue.
            if (k.find("colour") != std::string::npos) {
                if (!parseInt(t, v))
                    v = r_colour::colourFromName(t);
            } else {
                v = r_fancyStyle::textToValue(code, t);
            }
            // The line type 25 is not stored as such but as type 19 together with the pair
            // (10012,1). For example, code 205, if it were of that type, would yield (205,19)
            // followed by (10012,1).
            if (r_fancyStyle::codeType(code) == r_fancyStyle::enumLineType && v == 25) {
                current->codes.push_back({code, 19});
                current->codes.push_back({10012, 1});
            } else {
                current->codes.push_back({code, v});
            }
        }
    }
    if (symbols && symbols->getcount() > 0)
        symbols->update();
    // Ids are settled before afterLoad looks for duplicates.
    giveReadEntriesIds(firstRead, false);
    afterLoad();
    // The result is true only in the symbols-only mode with at least one symbol read. After an
    // ordinary load of styles it is false even when all went well, which is why doloadfromfile and
    // loadfrom3 discard it.
    return justSymbols && symbolsRead > 0;
}

namespace {

// A new empty file in the private temporary folder, created exclusively so that no other file
// can take its place; removed when the object goes, whatever happened in between.
class TempStyleFile {
public:
    TempStyleFile() {
        // With os present its temporary name is used. Otherwise the process id and a running
        // number form the name, so two processes do not compete for the same one and several files
        // of one process can exist together.
        if (os) {
            name_ = os->tempfilename("styles");
            return;
        }
        const std::string& dir = plat::privateTempRoot();
        plat::ensurePrivateDir(dir);
        for (uint32_t n = 1;; ++n) {
            std::string name =
                dir + "styles-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".styles";
            const int fd = plat::createExclusive(name);
            // The descriptor is closed at once but the empty file stays, holding the name until
            // the converter writes to it.
            if (fd >= 0) {
                ::close(fd);
                name_ = std::move(name);
                return;
            }
            // A taken name leads to the next number; any other error would repeat for each number,
            // so it ends the loop. loadfrom3 catches the exception and reports it.
            if (errno != EEXIST)
                throw std::runtime_error("cannot create a temporary file in " + dir);
        }
    }
    ~TempStyleFile() {
        // The form of remove that takes an error code is used because a destructor must not throw,
        // least of all while another exception is passing through.
        std::error_code ec;
        fs::remove(name_, ec);
    }
    TempStyleFile(const TempStyleFile&) = delete;
    TempStyleFile& operator=(const TempStyleFile&) = delete;
    [[nodiscard]] const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace

// A version-3 file is first converted into a temporary version-4 file, which loadfrom4 then reads.
// An importer set in legacyStyleImporter takes precedence over Tstl.
bool TmicroLibrary::loadfrom3(const std::string& fileName) {
    try {
        // Created inside the try block so that a failure to make the file is reported like a
        // failed conversion. It lives until the block ends, so the file is still there for
        // loadfrom4 and is deleted on each way out.
        const TempStyleFile temp;
        const bool converted = r_microLibrary::legacyStyleImporter
                                   ? r_microLibrary::legacyStyleImporter(fileName, temp.name())
                                   : Tstl::convert(fileName, temp.name());
        if (!converted) {
            tell(plat::ReportKind::Warning, "The style file could not be converted: " + fileName);
            return false;
        }
        auto syms = TcustomSymbols::createEmpty();
        (void)loadfrom4(temp.name(), syms.get(), false);
        appendNewSymbols(*syms);
        return true;
    } catch (const std::exception& ex) {
        tell(plat::ReportKind::Warning,
             "The style file could not be converted: " + fileName + ": " + ex.what());
        return false;
    }
}

void TmicroLibrary::loadfromCSV(const std::string& fileName) {
    // Without os the test is skipped and the file is read directly.
    if (os && os->FileExists(fileName) && os->FileInUse(fileName)) {
        tell(plat::ReportKind::Info, "The file is in use elsewhere");
        return;
    }
    // Starts the progress message; every return below has to end it with an empty text, or it
    // would stay up.
    r_wait2::wait(word("general", "importing"));
    std::string text;
    try {
        text = r_csv::readFile(fileName);
    } catch (const std::exception& ex) {
        // The text stays empty after a failed read, so the code goes on to the "no data found"
        // branch. loadError keeps the actual reason and makes doloadfromfile return false.
        loadError = ex.what();
    }
    const std::vector<std::vector<std::string>> rows = csvRecords(text);
    if (rows.empty()) {
        tell(plat::ReportKind::Info, "no data found");
        r_wait2::wait("");
        return;
    }
    const std::vector<std::string>& header = rows.front();
    // Two layouts are accepted: "name,type", which is how saveToCSV begins its header, and
    // "id,type", where the first column is a style number and the name comes from a column of its
    // own.
    const bool formA = header.size() >= 2 && header[0] == "name" && header[1] == "type";
    if (!formA && !(header.size() >= 2 && header[0] == "id" && header[1] == "type")) {
        tell(plat::ReportKind::Info, "incorrect format");
        r_wait2::wait("");
        return;
    }
    // One code per column, looked up once for all rows. The first two columns keep 0, as they are
    // read by position.
    std::vector<int32_t> codes(header.size(), 0);
    int32_t nameColumn = -1;
    for (std::size_t c = 2; c < header.size(); ++c) {
        // The writer gives the line's own pattern spacing the key "line.spacing".
        codes[c] = header[c] == "line.spacing" ? 10005 : r_fancyStyle::strToCode(header[c]);
        // An unknown column stops the import in the name layout, before any entry is made. In the
        // id layout it keeps the code 0 and its cells are skipped.
        if (formA && codes[c] == 0) {
            tell(plat::ReportKind::Info, header[c] + " not recognised");
            r_wait2::wait("");
            return;
        }
        if (!formA && codes[c] == 20012 && nameColumn < 0)
            nameColumn = static_cast<int32_t>(c);
    }
    const std::size_t total = rows.size();
    for (std::size_t r = 1; r < total; ++r) {
        r_wait2::wait(static_cast<int32_t>(r * 100 / total));
        const std::vector<std::string>& row = rows[r];
        // A row whose width differs from the header's ends the import; the entries made from
        // earlier rows stay.
        if (row.size() != header.size())
            break;
        const int32_t type =
            r_fancyStyle::EnumerationStrToCode(r_fancyStyle::enumObjectType, row[1]);
        if (type == 17)
            continue;
        TmicroLibraryItem& e = *a[static_cast<std::size_t>(add(type))];
        if (formA) {
            e.name = trimmed(row[0]);
        } else {
            if (nameColumn >= 0)
                e.name = trimmed(row[static_cast<std::size_t>(nameColumn)]);
            uint32_t n = 0;
            // The number is kept to four digits, so an id of 20015 gives the style number 15. A
            // first cell that is not a plain number leaves the entry's number as add() made it.
            if (readCardinal(row[0], n))
                e.UserStyleNum = static_cast<int32_t>(n % 10000);
        }
        for (std::size_t c = 2; c < row.size(); ++c) {
            const std::string& cell = row[c];
            const int32_t code = codes[c];
            // An empty cell means the style lacks the property, so no pair is made and the code's
            // default applies. The name column was dealt with above.
            if (cell.empty() || code == 0 || code == 20012)
                continue;
            if (code == 20007) {
                // The number column of the writer: the entry's own style number.
                int32_t n = 0;
                if (parseInt(cell, n))
                    e.UserStyleNum = n % 10000;
                continue;
            }
            if (code < r_fancyStyle::codeBasedOn) {
                const int32_t t = r_fancyStyle::codeType(code);
                int32_t v = 0;
                // An integer cell that is not a number is taken as a colour name.
                if (t == r_fancyStyle::typeInteger) {
                    if (!parseInt(cell, v))
                        v = r_colour::colourFromName(cell);
                } else if (t == r_fancyStyle::typeBoolean || t == r_fancyStyle::typeReal ||
                           t == r_fancyStyle::typeFont || (t >= 90 && t <= 99)) {
                    v = r_fancyStyle::textToValue(code, cell);
                }
                e.codes.push_back({code, v});
            } else if (code == r_fancyStyle::codeBasedOn) {
                int32_t n = 0;
                if (!parseInt(cell, n))
                    continue;
                // The base is the first other entry with this style number, and rows further down
                // do not exist yet. Its pairs replace those gathered from columns to the left, so
                // columns to the right of this one are the ones that add to the base. Name and
                // notes are not taken over.
                for (int32_t k = firstStyle(); k < getcount(); ++k) {
                    const TmicroLibraryItem& s = *a[static_cast<std::size_t>(k)];
                    if (&s != &e && s.UserStyleNum == n) {
                        e.codes = s.codes;
                        break;
                    }
                }
            } else if (code == r_fancyStyle::codeDescription) {
                if (cell != "none")
                    e.notes = cell;
            }
        }
    }
    r_wait2::wait("");
}

// ---- writing

std::vector<int32_t> TmicroLibrary::written(const std::vector<int32_t>* indexes) const {
    if (indexes)
        return *indexes;
    std::vector<int32_t> out;
    for (int32_t i = firstStyle(); i < getcount(); ++i)
        out.push_back(i);
    return out;
}

namespace {

// Builds the version-5 sections; false when an entry could not be written.
struct Tv5Writer {
    TmicroLibrary& lib;
    // A reference: the list must outlive the writer, as the local variable in saveToIni does.
    const std::vector<int32_t>& which;
    // Second place to look for a used symbol after the set's own library; may be null.
    TcustomSymbols* symbols;
    // Turns a path into the form the target file stores, and the readers turn it back with
    // detoken. It is bound to the file being written.
    std::function<std::string(const std::string&)> enToken;
    std::vector<Tsection> sections;

    // Fills sections without touching a file. An entry that fails makes the result false, yet the
    // loop goes on and logs further failures; callers must not write the sections after false.
    bool build() {
        bool ok = true;
        lib.log("savetoini a");
        Tsection legend{"legend", {}};
        auto& L = legend.lines;
        L.push_back("column width=" + fixed(lib.legColumnWidth, 2));
        L.push_back("patch width=" + fixed(lib.legPatchWidth, 2));
        L.push_back("font=" + lib.legFont);
        L.push_back("font size=" + fixed(lib.legFontSize, 2));
        // From here on a setting is written only when it differs from the value the reader assumes
        // for an absent key. Changing a default in the readers therefore changes the meaning of
        // files already written, unless the test here changes with it.
        if (lib.legTitleSize != 3.5)
            L.push_back("title font size=" + fixed(lib.legTitleSize, 2));
        if (lib.legSpace != 0)
            L.push_back("vertical space=" + fixed(lib.legSpace, 2));
        if (!lib.legTitle.empty())
            L.push_back("title=" + lib.legTitle);
        if (lib.legTitleFont != "Arial")
            L.push_back("title font=" + lib.legTitleFont);
        if (lib.legTitleBold)
            L.push_back("title bold=yes");
        if (lib.legTitleItalic)
            L.push_back("title italic=yes");
        if (lib.legTitleColour != 0)
            L.push_back("title colour=" + std::to_string(lib.legTitleColour));
        if (lib.defaultLegendItemHeight > 0)
            L.push_back("item height=" + fixed(lib.defaultLegendItemHeight, 2));
        if (lib.suppresslegendLabels)
            L.push_back("with labels=no");
        sections.push_back(std::move(legend));

        if (lib.symbolsOption == 0 || lib.symbolsOption == 1 || lib.symbolsOption == 2) {
            Tsection own{"symbols", {}};
            if (lib.symbolsOption == 2)
                own.lines.push_back("filename=" + enToken(lib.symbolsFile));
            for (int i = 0; i < lib.intStyleSetSymbols->list.count(); ++i)
                own.lines.push_back(lib.intStyleSetSymbols->list[i]);
            if (!own.lines.empty())
                sections.push_back(std::move(own));
        }
        lib.log("savetoini b");

        std::vector<int32_t> usedSymbols;
        std::set<int32_t> seenSymbols;
        std::vector<std::string> fonts;
        std::set<std::string> seenFonts;
        // Names the style sections 0, 1, 2 in order of writing, not by index in the set. It also
        // advances for entries that fail, so the log can name the position.
        int32_t count = 0;
        for (const int32_t index : which) {
            const TmicroLibraryItem* e = lib.getItem(index);
            if (!e) {
                lib.log("nil " + std::to_string(index));
                ok = false;
                ++count;
                continue;
            }
            // Declared outside the try block so that the handler can log which pair was being
            // written.
            std::size_t pairIndex = 0;
            try {
                Tsection s{std::to_string(count), {}};
                auto& S = s.lines;
                const std::string type = wordOfType(e->obtype);
                if (!type.empty())
                    S.push_back("type=" + type);
                // The band is left out because the type line carries the same information:
                // 1000000057 is written as 57 next to "type=line", and the readers put it together
                // again.
                S.push_back("uid=" + std::to_string(e->uid % uidBand));
                // Blanks around the name would not survive the next read, which trims values:
                // the name is written as it reads back, so that a second save is the same.
                S.push_back("name=" + trimmed(e->name));
                if (!e->notes.empty())
                    S.push_back("notes=" + e->notes);
                if (!e->category.empty())
                    S.push_back("category=" + e->category);
                if (e->UserStyleNum != -1)
                    S.push_back("style number=" + std::to_string(e->UserStyleNum));
                if (e->heightmm != 12)
                    S.push_back("height=" + fixed(e->heightmm, 6));
                if (e->legGap != 0)
                    S.push_back("gap=" + fixed(e->legGap, 6));
                if (e->legBorder != 1)
                    S.push_back("border=" + std::to_string(e->legBorder));
                if (e->withLine)
                    S.push_back("with line=yes");
                if (e->withBreak)
                    S.push_back("with break=yes");
                if (e->legLabel != "Abc")
                    S.push_back("label=" + e->legLabel);
                if (!e->legName.empty())
                    S.push_back("legend name=" + e->legName);
                if (!e->legStylefile.empty()) {
                    S.push_back("legend style file=" + enToken(e->legStylefile));
                    // Written, yes or no, only beside a style file; without one the setting is
                    // dropped and reads back as no.
                    S.push_back(std::string("legend auto update=") +
                                (e->legAutoUpdate ? "yes" : "no"));
                }
                std::string codes;
                for (pairIndex = 0; pairIndex < e->codes.size(); ++pairIndex) {
                    const TPoint& p = e->codes[pairIndex];
                    // Pairs with code 1 are not written. The others become text that readCodes can
                    // split again: (4113,7) and (10005,2) give "4113,7 10005,2".
                    if (p.x == 1)
                        continue;
                    if (!codes.empty())
                        codes += ' ';
                    codes += std::to_string(p.x) + "," + std::to_string(p.y);
                    switch (p.x) {
                    case 4113:
                    case 5113:
                    case 8113:
                    case 18113:
                    case 19113:
                        // The value of these codes is a symbol number. The set filters repeats and
                        // the vector keeps the order of first use, so saving the same styles again
                        // lists the symbols alike. Fonts are gathered in the same way below.
                        if (seenSymbols.insert(p.y).second)
                            usedSymbols.push_back(p.y);
                        break;
                    case 7201:
                    case 1201:
                    case 8106: {
                        const std::string font = r_fancyStyle::fontNameOfId(p.y);
                        if (seenFonts.insert(font).second)
                            fonts.push_back(font);
                        break;
                    }
                    default:
                        break;
                    }
                }
                S.push_back("codes=" + codes);
                // Added only when the whole entry is finished, so an exception on the way leaves
                // no half section behind.
                sections.push_back(std::move(s));
            } catch (const std::exception&) {
                lib.log("except item " + std::to_string(index) + " " + std::to_string(count) + " " +
                        std::to_string(pairIndex));
                ok = false;
            }
            ++count;
        }
        if (!usedSymbols.empty()) {
            Tsection s{"symbols", {}};
            TcustomSymbols* sss = lib.getSSS();
            for (const int32_t sid : usedSymbols) {
                const std::string name = std::to_string(sid);
                // An index in names is used for the same position in list, which holds the
                // symbol's line. A symbol found in neither library is left out, and the styles
                // that use it are still written.
                int k = sss ? sss->names.indexOf(name) : -1;
                if (k >= 0) {
                    s.lines.push_back(sss->list[k]);
                    continue;
                }
                k = symbols ? symbols->names.indexOf(name) : -1;
                if (k >= 0)
                    s.lines.push_back(symbols->list[k]);
            }
            if (!s.lines.empty())
                sections.push_back(std::move(s));
        }
        if (!fonts.empty()) {
            Tsection s{"fonts", {}};
            for (const std::string& f : fonts)
                s.lines.push_back(f + "=");
            sections.push_back(std::move(s));
        }
        lib.log("savetoini c");
        return ok;
    }
};

bool validTarget(const std::string& fileName) {
    if (fileName.empty() || fileName.back() == '/')
        return false;
    std::error_code ec;
    // Made absolute first, because a bare name such as "a.styles" has no parent path of its own;
    // it then gets the current folder as its parent.
    const fs::path parent = fs::absolute(fs::path(fileName), ec).parent_path();
    return !ec && fs::is_directory(parent, ec);
}

} // namespace

// Works in one of two ways. With ini the sections are merged into that settings file and fileName
// is not used; without it a new file is built and saved under fileName. In both, the sections are
// complete before anything is changed, so a failed build leaves the target alone.
bool TmicroLibrary::saveToIni(TQVini* ini, bool, const std::vector<int32_t>* indexes,
                              TcustomSymbols* symbols, const std::string& fileName) {
    const std::vector<int32_t> which = written(indexes);
    if (ini) {
        Tv5Writer w{
            *this, which, symbols, [ini](const std::string& p) { return ini->enToken(p); }, {}};
        if (!w.build()) {
            // The settings file keeps what it held: half a set would lose the styles left out.
            tell(plat::ReportKind::Error,
                 "The styles could not all be written; " +
                     (ini->fname.empty() ? std::string("the settings") : ini->fname) +
                     " is left as it was");
            return false;
        }
        // Automatic updating is off while sections are erased and rewritten one by one, and is put
        // back before the single save() at the end.
        const bool keep = ini->autoUpdate;
        ini->autoUpdate = false;
        // Numbered sections of an earlier save that this one does not write again would read
        // back as styles: a set that shrank would get its deleted styles back.
        std::set<std::string> writing;
        for (const Tsection& s : w.sections)
            writing.insert(lowered(s.name));
        // Runs backwards because erasing shifts the sections behind it. If the last save wrote 0
        // to 4 and this one writes 0 to 2, sections 4 and 3 are erased; sections without a purely
        // numeric name stay.
        for (int32_t i = ini->sectionCount() - 1; i >= 0; --i) {
            const std::string& name = ini->sections()[static_cast<std::size_t>(i)].name;
            if (allDigits(name) && writing.count(lowered(name)) == 0)
                ini->EraseSection(i);
        }
        // The settings file finds sections by a scan of its list; sections that it does not
        // have yet are appended directly, so writing many styles stays linear.
        std::set<std::string> present;
        for (const TQVini::Tsection& s : ini->sections())
            present.insert(lowered(s.name));
        for (const Tsection& s : w.sections) {
            if (present.count(lowered(s.name)) == 0) {
                ini->insertSection(ini->sectionCount(), s.name);
                // Entered at once, so that a second section of the same name in this run goes
                // through WriteSection and is not appended twice.
                present.insert(lowered(s.name));
                TStringList* lines = ini->getSection(ini->sectionCount() - 1);
                for (const std::string& l : s.lines)
                    lines->add(l);
                continue;
            }
            TStringList list;
            for (const std::string& l : s.lines)
                list.add(l);
            ini->WriteSection(s.name, &list);
        }
        ini->autoUpdate = keep;
        bool saved = true;
        // Settings without a file name live in memory only, so there is nothing to save and the
        // result is true.
        if (!ini->fname.empty())
            saved = ini->save();
        return saved;
    }
    if (!validTarget(fileName)) {
        tell(plat::ReportKind::Warning, "invalid path: " + fileName);
        return false;
    }
    log("valid path");
    auto file = TQVini::createEmpty();
    // The name must be set before build(), because enToken works on paths in relation to the file
    // being written.
    file->setname(fileName);
    Tv5Writer w{
        *this, which, symbols, [&file](const std::string& p) { return file->enToken(p); }, {}};
    const bool built = w.build();
    for (const Tsection& s : w.sections) {
        file->insertSection(file->sectionCount(), s.name);
        TStringList* lines = file->getSection(file->sectionCount() - 1);
        for (const std::string& l : s.lines)
            lines->add(l);
    }
    file->changed = false;
    if (!built) {
        tell(plat::ReportKind::Error,
             "The styles could not all be written; " + fileName + " is left as it was");
        return false;
    }
    log("saving to file " + fileName);
    const bool ok = file->saveAs(fileName);
    file->changed = false;
    if (!ok) {
        // The reason (a folder the user may not write, a full disk) is what the user can act on.
        const std::string why = r_iniSave::lastError();
        tell(plat::ReportKind::Error, why.empty() ? "The styles could not be saved to " + fileName
                                                  : "The styles could not be saved: " + why);
        return false;
    }
    log("saved to file");
    return true;
}

bool TmicroLibrary::saveToCSV(const std::string& fileName, const std::vector<int32_t>* indexes) {
    const std::vector<int32_t> which = written(indexes);
    // Collects the codes that become columns, those from 100 upwards used by at least one style
    // written. Being a set it holds each code once and in rising order.
    std::set<int32_t> used;
    for (const int32_t i : which)
        if (const TmicroLibraryItem* e = getItem(i))
            for (const TPoint& p : e->codes)
                if (p.x >= 100)
                    used.insert(p.x);
    std::vector<std::pair<std::string, int32_t>> keys;
    for (const int32_t code : used) {
        const std::string k = r_fancyStyle::codeToStr(code);
        if (k.empty()) {
            // A column without a k would make the file unreadable: the code is left out.
            tell(plat::ReportKind::Warning, "code not recognised " + std::to_string(code));
            continue;
        }
        keys.emplace_back(k, code);
    }
    // Sorted by key without regard to letter case. Equal keys stay in the rising order of their
    // codes, so the same styles give the same columns each time.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return lowered(x.first) < lowered(y.first);
    });
    // loadfromCSV recognises its layout by the first two names, so these must stay as they are.
    std::string out = "name,type,number";
    for (const auto& k : keys)
        out += "," + quoted(k.first);
    out += "\r\n";
    bool ok = true;
    for (const int32_t i : which) {
        const TmicroLibraryItem* e = getItem(i);
        if (!e) {
            log("nil " + std::to_string(i));
            ok = false;
            continue;
        }
        out += csvField(e->name) + "," + wordOfType(e->obtype) + "," +
               std::to_string(e->UserStyleNum % 10000);
        for (const auto& column : keys) {
            // A plain copy for the lambda: clang 14, which builds the fuzz targets, cannot
            // capture a structured binding.
            const int32_t code = column.second;
            out += ",";
            // The first pair with the code counts, as in getStyleValue. A style without the code
            // leaves its cell empty, which keeps each row as wide as the header; loadfromCSV stops
            // at a row of any other width.
            const auto it = std::find_if(e->codes.begin(), e->codes.end(),
                                         [code](const TPoint& p) { return p.x == code; });
            if (it == e->codes.end())
                continue;
            const int32_t t = r_fancyStyle::codeType(code);
            if (t == r_fancyStyle::typeString || t == r_fancyStyle::enumObjectType)
                continue;
            out += csvField(r_fancyStyle::valueToText(code, it->y));
        }
        out += "\r\n";
    }
    // Checked before the file is touched: an index outside the set means that nothing is written,
    // not that a shorter list is.
    if (!ok) {
        tell(plat::ReportKind::Error,
             "The styles could not all be written; " + fileName + " is left as it was");
        return false;
    }
    std::string error;
    // The whole text is handed over in one call, so the file is replaced once and not built up row
    // by row.
    if (!plat::writeFileAtomic(fileName, out, &error)) {
        tell(plat::ReportKind::Error,
             "The styles could not be saved to " + fileName + ": " + error);
        return false;
    }
    return true;
}

bool TmicroLibrary::savetofile(const std::string& fileName, const std::vector<int32_t>* indexes) {
    // Fewer types can be written than read: version-3 and version-4 files, and names with an
    // unknown extension, give false here. For the settings form the null ini makes saveToIni build
    // a file of its own.
    switch (fileTypeOf(fileName)) {
    case ftCsv:
        return saveToCSV(fileName, indexes);
    case ftIni:
    case ftStyles:
    case ftLegend:
        return saveToIni(nullptr, false, indexes, nullptr, fileName);
    default:
        return false;
    }
}

} // namespace qv
