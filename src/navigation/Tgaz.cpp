/*
 * Keeps named lists of places as text lines of the form name=x,y,scale, and loads, saves, imports
 * and exports them. The lines stay text in memory and are split into numbers only where a caller
 * needs them, as the export to objects does. Methods that edit or import set fchanged, while
 * loading and saving leave it alone. loadfromFile also decides, through keepAside_, whether the
 * next savetoFile must first copy the old file, so a file should be loaded before it is saved
 * over.
 */
#include "navigation/Tgaz.h"

#include "formats/TReadShp.h"
#include "formats/TwriteSHP.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TfastDra.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>

namespace qv {

Tgaz* sysGaz = nullptr;

namespace {

constexpr char kPrefix[] = "gazetteer:";
// sizeof counts the closing zero byte, which is no part of the prefix.
constexpr std::size_t kPrefixLength = sizeof(kPrefix) - 1;
constexpr char kCsvHeader[] = "item,x,y,scale";

// File-type codes of the exchange files.
constexpr int32_t kDrawing = 1;
constexpr int32_t kShapefile = 6;
constexpr int32_t kCsv = 27;
constexpr int32_t kGazFile = 203;

int32_t fileType(const std::string& name) {
    // Without os each file has type 0, so imports do nothing and exports return false.
    return os ? os->getFileType(name) : 0;
}

std::string filePrefix(const std::string& name) {
    return std::filesystem::path(name).stem().string();
}

// Gazetteer names by a key that names equal without regard to case share: A-Z folded, with
// every character that is not ASCII left out, and "i" and "k" too, which other letters (dotted
// capital I, the Kelvin sign) fold to. Lookups compare the few names of a key in full, so loading
// and importing many gazetteers takes time in proportion to their number.
class TnameIndex {
public:
    [[nodiscard]] bool has(const std::string& name) const {
        const auto it = buckets_.find(key(name));
        if (it == buckets_.end())
            return false;
        return std::any_of(it->second.begin(), it->second.end(),
                           [&](const std::string& n) { return Tos::StrEqual(n, name); });
    }
    void add(const std::string& name) { buckets_[key(name)].push_back(name); }
    // The name, or the name and " (n)" with the first free n from 1; the result is added.
    std::string unique(const std::string& name) {
        std::string out = name;
        if (has(name)) {
            // Numbers already tried for this name are taken: the next search starts after them.
            int& n = next_[name];
            // The counter starts at 0, so with "Roads" taken the first try is "Roads (1)" and the
            // next one "Roads (2)". Each try is still looked up, as a gazetteer may already bear
            // such a name.
            do
                out = name + " (" + std::to_string(++n) + ")";
            while (has(out));
        }
        add(out);
        return out;
    }

private:
    static std::string key(std::string_view name) {
        // "Kings Lynn" gives "ngs lynn", for example. Leaving characters out can only bring more
        // names under one key, never part two equal ones, and has settles the rest with a full
        // comparison.
        std::string k;
        for (const char ch : name) {
            const auto c = static_cast<unsigned char>(ch);
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : ch;
            if (c < 0x80 && lower != 'i' && lower != 'k')
                k += lower;
        }
        return k;
    }
    std::unordered_map<std::string, std::vector<std::string>> buckets_;
    std::unordered_map<std::string, int> next_;
};

bool isGazSection(const std::string& name) {
    return name.compare(0, kPrefixLength, kPrefix) == 0;
}

// A name beside the file, dated, that no file has yet.
std::string asideName(const std::string& fileName) {
    const std::filesystem::path p(fileName);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H%M%S", &tm);
    // The stamp goes between stem and extension, so the copy keeps the file's type.
    const std::string base =
        (p.parent_path() / (p.stem().string() + " " + stamp)).string() + p.extension().string();
    std::string name = base;
    std::error_code ec;
    // exists is given an error code so that it does not throw; if it cannot tell, the name is
    // taken as free and the loop ends.
    for (int n = 1; std::filesystem::exists(name, ec); ++n)
        name = (p.parent_path() / (p.stem().string() + " " + stamp + " (" + std::to_string(n) +
                                   ")" + p.extension().string()))
                   .string();
    return name;
}

} // namespace

namespace r_gaz {

std::string locationName(std::string name) {
    // The first "=" in a line ends the name, a line break would split the line in two, and a
    // leading "[" would read as a section heading. "[A=B]" becomes "(A B]": only a bracket at the
    // start matters.
    for (char& c : name)
        if (c == '\r' || c == '\n' || c == '=')
            c = ' ';
    if (!name.empty() && name[0] == '[')
        name[0] = '(';
    return name;
}

std::string gazetteerName(std::string name) {
    // "=" may stay, unlike in a location name, because this name stands in a section heading and
    // not before a value.
    for (char& c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    return name;
}

bool parseLine(const std::string& line, TgazLine& out) {
    // Reset first, so a line without "=" leaves no values from an earlier call.
    out = TgazLine{};
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    out.name = line.substr(0, eq);
    // Each getnext takes one field off the front of this text, so the order of the calls matters.
    // "Inn=100,200,5000" gives x 100 and y 200; what is left, "5000", is copied to out.rest before
    // the scale is read from it.
    std::string rest = line.substr(eq + 1);
    out.x = Tos::StrToDoubleUK(Tos::getnext(rest));
    out.y = Tos::StrToDoubleUK(Tos::getnext(rest));
    out.rest = rest;
    out.scale = Tos::StrToDoubleUK(Tos::getnext(rest));
    return true;
}

bool writeLines(const std::vector<std::string>& lines, const std::string& fileName,
                std::string* error) {
    std::string text;
    // Each line ends in CR LF, the last one too; an empty list gives an empty file.
    for (const std::string& l : lines)
        text += l + "\r\n";
    return plat::writeFileAtomic(fileName, plat::encode8bit(text), error);
}

std::string makeLine(const std::string& name, double x, double y, double scale, int32_t decimals) {
    // With two decimals, "Inn" at 100.25 and 200.75 with scale 5000 gives
    // "Inn=100.25,200.75,5000".
    return locationName(name) + "=" + Tos::DoubleToStrUK(decimals, x) + "," +
           Tos::DoubleToStrUK(decimals, y) + "," + Tos::DoubleToStrUK(0, scale);
}

} // namespace r_gaz

void Tgaz::append(const std::string& name, Tlines lines) {
    // The lines live in their own allocation, so a reference from getgaz stays valid when further
    // gazetteers make gaz_ grow. It ends with Delete or clear. Names are not compared here and
    // fchanged is not set; both are left to the callers.
    gaz_.emplace_back(name, std::make_unique<Tlines>(std::move(lines)));
}

void Tgaz::clear() {
    gaz_.clear();
}

std::string Tgaz::getname(int32_t index) const {
    if (index < 0 || index >= count())
        return {};
    return gaz_[static_cast<std::size_t>(index)].first;
}

void Tgaz::setname(int32_t index, const std::string& name) {
    if (index < 0 || index >= count())
        return;
    gaz_[static_cast<std::size_t>(index)].first = r_gaz::gazetteerName(name);
    fchanged = true;
}

int32_t Tgaz::indexOf(const std::string& name) const {
    for (int32_t i = 0; i < count(); ++i)
        if (Tos::StrEqual(gaz_[static_cast<std::size_t>(i)].first, name))
            return i;
    return -1;
}

std::vector<std::string> Tgaz::names() const {
    std::vector<std::string> out;
    out.reserve(gaz_.size());
    for (const auto& g : gaz_)
        out.push_back(g.first);
    return out;
}

std::vector<std::string>& Tgaz::getgaz(int32_t index) {
    // Throws where the other methods quietly do nothing, as there is no list to refer to. Changes
    // made through the reference do not set fchanged by themselves.
    if (index < 0 || index >= count())
        throw std::out_of_range("gazetteer " + std::to_string(index));
    return *gaz_[static_cast<std::size_t>(index)].second;
}

void Tgaz::Delete(int32_t index) {
    if (index < 0 || index >= count())
        return;
    // Later gazetteers move down by one, so indexes held by a caller are out of date after this.
    gaz_.erase(gaz_.begin() + index);
    fchanged = true;
}

int32_t Tgaz::addGazetteer(const std::string& name, const std::vector<std::string>& lines) {
    const std::string clean = r_gaz::gazetteerName(name);
    const int32_t known = indexOf(clean);
    // For a known name the given lines are dropped and the existing gazetteer stays as it is. add
    // relies on this to reach a gazetteer whether or not it exists yet.
    if (known >= 0)
        return known;
    append(clean, lines);
    fchanged = true;
    return count() - 1;
}

void Tgaz::add(const std::string& gazName, const std::string& name, double x, double y,
               double scale) {
    std::vector<std::string>& lines = getgaz(addGazetteer(gazName));
    // Stored names went through the same cleaning, so the comparison below needs the cleaned form:
    // "A=B" is stored as "A B" and would not be found again under its raw name.
    const std::string clean = r_gaz::locationName(name);
    const std::string line = r_gaz::makeLine(clean, x, y, scale, 2);
    fchanged = true;
    for (std::string& l : lines) {
        const std::size_t eq = l.find('=');
        if (eq != std::string::npos && Tos::StrEqual(l.substr(0, eq), clean)) {
            // Replaced in place, so a location that is added again keeps its position in the list.
            l = line;
            return;
        }
    }
    lines.push_back(line);
}

void Tgaz::addToDefault(const std::string& name, double x, double y, double scale) {
    add("default", name, x, y, scale);
}

void Tgaz::loadfromIni(const std::string& section, const TQVini& ini) {
    clear();
    // The number serves only as a switch: 0, a negative number or a missing entry loads nothing,
    // and any number above 0 loads all the sections found.
    if (ini.readInteger(section, "gazetteers", 0) <= 0)
        return;
    TnameIndex names;
    for (const auto& s : ini.sections()) {
        // Empty sections are passed over before their name is noted, so they do not block a later
        // section of the same name that has lines.
        if (!isGazSection(s.name) || !s.lines || s.lines->count() == 0)
            continue;
        const std::string name = s.name.substr(kPrefixLength);
        // Of sections whose names differ only in case the first one wins.
        if (names.has(name))
            continue;
        names.add(name);
        std::vector<std::string> lines;
        for (int i = 0; i < s.lines->count(); ++i)
            lines.push_back((*s.lines)[i]);
        // append is used instead of addGazetteer because the name has already been checked and
        // loading is not a change.
        append(name, std::move(lines));
    }
}

bool Tgaz::savetoList(std::vector<std::string>& list) const {
    if (gaz_.empty())
        return false;
    list.push_back("[gazetteers]");
    // loadfromIni reads no section unless this number is above 0.
    list.push_back("gazetteers=" + std::to_string(gaz_.size()));
    list.emplace_back();
    for (const auto& g : gaz_) {
        list.push_back("[" + std::string(kPrefix) + g.first + "]");
        list.insert(list.end(), g.second->begin(), g.second->end());
        list.emplace_back();
    }
    return true;
}

void Tgaz::loadfromFile(const std::string& fileName) {
    // Cleared first, so that the result of an earlier load does not carry over to this file.
    keepAside_ = false;
    int error = 0;
    const auto bytes = plat::readWholeFile(fileName, error);
    if (!bytes) {
        clear();
        // A file that is there but cannot be read must not be replaced by what is added now.
        keepAside_ = !plat::isMissingFileError(error);
        if (keepAside_)
            r_base::log("gazetteers not read: " + fileName);
        return;
    }
    const TQVini ini(fileName, true);
    loadfromIni("gazetteers", ini);
    // Nothing was loaded although the text holds a gazetteer heading, for example because the
    // "gazetteers" entry is missing or 0. Saving would then wipe out those sections, so the file
    // is marked to be kept.
    keepAside_ = count() == 0 && plat::asciiLower(*bytes).find("[gazetteer:") != std::string::npos;
    if (keepAside_)
        r_base::log("no gazetteer loaded from " + fileName);
}

bool Tgaz::savetoFile(const std::string& fileName) {
    keptAside.clear();
    std::error_code ec;
    if (keepAside_ && std::filesystem::exists(fileName, ec)) {
        const std::string aside = asideName(fileName);
        // The file is copied, not renamed, so it stays in place until the new one is written. If
        // the copy fails, the save stops here and the old file is left untouched.
        const auto bytes = plat::readWholeFile(fileName);
        std::string error;
        if (!bytes || !plat::writeFileAtomic(aside, *bytes, &error)) {
            r_base::log("gazetteers not saved: " + fileName + " could not be kept aside " + error);
            return false;
        }
        keptAside = aside;
        // Cleared only once the copy is on disk: a failed attempt is tried again at the next save,
        // and later saves make no further copies.
        keepAside_ = false;
        r_base::yo(os ? os->wd("navigate", "The gazetteer file held no gazetteer that could be "
                                           "read; it was kept as: ") +
                            aside
                      : aside);
    }
    std::vector<std::string> lines;
    // With no gazetteers this adds nothing and the file is written empty, so deleted gazetteers do
    // not come back at the next load.
    savetoList(lines);
    std::string error;
    if (!r_gaz::writeLines(lines, fileName, &error)) {
        r_base::log("gazetteers not saved: " + error);
        return false;
    }
    return true;
}

bool Tgaz::exportGaz(int32_t index, const std::string& fileName) {
    if (index < 0 || index >= count())
        return false;
    const std::string& name = gaz_[static_cast<std::size_t>(index)].first;
    const Tlines& lines = *gaz_[static_cast<std::size_t>(index)].second;
    if (lines.empty())
        return false;
    const int32_t type = fileType(fileName);
    switch (type) {
    case kDrawing:
    case kShapefile: {
        TgobArray g;
        // The first column of a new collection, hence the index 0 in setcol below.
        g.getColumns().findOrAdd("scale", 6);
        for (const std::string& l : lines) {
            r_gaz::TgazLine p;
            if (!r_gaz::parseLine(l, p))
                continue;
            Tgob* gob = g.addPoint(p.x, p.y);
            gob->fcaption = p.name;
            // The text after y is stored as it stands, not the parsed number, so it is not changed
            // by a conversion.
            gob->setcol(0, p.rest);
        }
        return r_formats::SaveVectorFile(g, fileName);
    }
    case kCsv: {
        std::vector<std::string> out{kCsvHeader};
        for (const std::string& l : lines) {
            const std::size_t eq = l.find('=');
            if (eq == std::string::npos)
                continue;
            // A quote inside the name is doubled, as CSV readers expect.
            std::string item = l.substr(0, eq);
            // The search goes on two places further, past the new quote and the old one; a smaller
            // step would find the same quote again without end. a"b becomes a""b.
            for (std::size_t q = item.find('"'); q != std::string::npos; q = item.find('"', q + 2))
                item.insert(q, 1, '"');
            // What follows "=" is already x,y,scale separated by commas, in the order of the
            // header.
            out.push_back("\"" + item + "\"," + l.substr(eq + 1));
        }
        return r_gaz::writeLines(out, fileName);
    }
    case kGazFile: {
        // Written with the count line, so loadfromIni can read the file as well as importGazFile,
        // which does not look at the count.
        std::vector<std::string> out{"[gazetteers]", "gazetteers=1", "",
                                     "[" + std::string(kPrefix) + name + "]"};
        out.insert(out.end(), lines.begin(), lines.end());
        return r_gaz::writeLines(out, fileName);
    }
    default:
        return false;
    }
}

void Tgaz::importGaz(const std::string& fileName, int32_t nameField) {
    // nameField matters only for drawings and shapefiles; the text formats carry their own names.
    switch (fileType(fileName)) {
    case kDrawing:
        importObjects(fileName, nameField, false);
        break;
    case kShapefile:
        importObjects(fileName, nameField, true);
        break;
    case kCsv:
        importCsv(fileName);
        break;
    case kGazFile:
        importGazFile(fileName);
        break;
    default:
        break;
    }
}

namespace {

// The first field of a CSV line, trimmed, and in `rest` the line after its comma. A quoted field
// may hold commas and doubled quotes (each read as one quote); quotes elsewhere are dropped, and a
// quote that is never closed ends at the comma.
std::string csvFirstField(const std::string& line, std::string& rest) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
        std::size_t j = i + 1;
        bool closed = false;
        // The step of the loop also runs after the closing quote, so j ends just past it. From "A
        // ""B"", C",1,2 the field is A "B", C and the rest is 1,2.
        for (; j < line.size() && !closed; ++j) {
            if (line[j] != '"') {
                field += line[j];
            } else if (j + 1 < line.size() && line[j + 1] == '"') {
                field += '"';
                ++j;
            } else {
                closed = true;
            }
        }
        // A quote never closed ends at the comma like any other field.
        if (closed)
            i = j;
        else
            field.clear();
    }
    // The search starts after a closed quoted part, so commas inside it do not count. For an
    // unclosed quote i is still at the quote: "Inn,1,2 gives Inn and 1,2.
    const std::size_t comma = line.find(',', i);
    std::string tail = line.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    std::erase(tail, '"');
    field += tail;
    rest = comma == std::string::npos ? std::string() : Tos::Trim(line.substr(comma + 1));
    return Tos::Trim(field);
}

std::string objectLine(Tgob& gob, int32_t nameField, const std::string& scale) {
    return r_gaz::locationName(gob.getcol(nameField)) + "=" + Tos::DoubleToStrUK(4, gob.seedx) +
           "," + Tos::DoubleToStrUK(4, gob.seedy) + "," + scale;
}

// The scale of an object, "10000" without a scale column.
std::string scaleOf(Tgob& gob, int32_t column) {
    // The scale stays text throughout, so a column value goes into the line as it was stored.
    return column >= 0 ? gob.getcol(column) : std::string("10000");
}

} // namespace

void Tgaz::importObjects(const std::string& fileName, int32_t nameField, bool shapefile) {
    std::vector<std::string> lines;
    if (!shapefile) {
        TfastDra fd;
        if (fd.Open(fileName)) {
            const int32_t scaleCol = fd.fcolumns ? fd.fcolumns->indexOf("scale") : -1;
            // One object is reused for the whole file, so its line has to be built before getNext
            // fills it again.
            Tgob gob;
            fd.returnToStart();
            while (fd.getNext(gob)) {
                // Comes before objectLine, which takes the position from seedx and seedy.
                fd.getseed(gob);
                lines.push_back(objectLine(gob, nameField, scaleOf(gob, scaleCol)));
            }
        }
    } else {
        // The shapes with their attribute table: its CAPTION and ID columns are the objects'
        // caption and id, as the shapefile writer stores them.
        TgobArray g;
        TReadShp shp;
        if (!shp.Read(g, fileName))
            r_base::log("gazetteer import: " + shp.error);
        const Tcolumns& columns = g.getColumns();
        const int32_t captionCol = columns.indexOf("CAPTION");
        const int32_t idCol = columns.indexOf("ID");
        const int32_t scaleCol = columns.indexOf("scale");
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* gob = g.slot(i);
            if (!gob)
                continue;
            // Copied before objectLine runs, so that a nameField asking for the caption or the id
            // finds the value from the table.
            if (captionCol >= 0)
                gob->fcaption = gob->rawValue(captionCol);
            if (idCol >= 0)
                gob->fid = gob->rawValue(idCol);
            g.getseed(*gob);
            lines.push_back(objectLine(*gob, nameField, scaleOf(*gob, scaleCol)));
        }
    }
    addGazetteer(filePrefix(fileName), lines);
}

void Tgaz::importCsv(const std::string& fileName) {
    plat::TStringList file;
    // A file with only the header has no locations, and no empty gazetteer is made for it.
    if (!file.loadFromFile(fileName) || file.count() < 2)
        return;
    // The header must match exactly, because the rest of each row is taken over as x,y,scale
    // without looking at the columns.
    if (file[0] != kCsvHeader) {
        r_base::yo((word("navigate", "wrong header: ")) + file[0]);
        return;
    }
    std::vector<std::string> lines;
    for (int i = 1; i < file.count(); ++i) {
        std::string rest;
        const std::string name = csvFirstField(file[i], rest);
        lines.push_back(r_gaz::locationName(name) + "=" + rest);
    }
    // Gets a free name, so an import neither merges with nor replaces a gazetteer that is already
    // there.
    append(uniqueName(filePrefix(fileName)), std::move(lines));
    fchanged = true;
}

void Tgaz::importGazFile(const std::string& fileName) {
    const TQVini ini(fileName, true);
    // Built once from the names in memory. unique adds each name it gives out, so two sections of
    // the same name in the file are told apart as well.
    TnameIndex names;
    for (const auto& g : gaz_)
        names.add(g.first);
    for (const auto& s : ini.sections()) {
        if (!isGazSection(s.name))
            continue;
        std::vector<std::string> lines;
        if (s.lines)
            for (int i = 0; i < s.lines->count(); ++i)
                lines.push_back((*s.lines)[i]);
        // Cleaned before it is made unique, since cleaning afterwards could turn two different
        // names into the same one.
        append(names.unique(r_gaz::gazetteerName(s.name.substr(kPrefixLength))), std::move(lines));
        fchanged = true;
    }
}

std::string Tgaz::uniqueName(const std::string& name) const {
    TnameIndex names;
    for (const auto& g : gaz_)
        names.add(g.first);
    return names.unique(r_gaz::gazetteerName(name));
}

} // namespace qv
