// The column layouts and default attributes kept by the recent-files object.
#include "foundation/TQVini.h"
#include "foundation/r_base.h"
#include "project/Trecent.h"
#include "project/Trecent_detail.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

constexpr const char* kDraDefault = "dra default";
constexpr const char* kLastViewed = "last viewed";
// Prefixes used in a default-attributes section: "field:area=real,no,80," describes a column,
// while "field:QV:..." carries an option line. Lines without the "field:" prefix are skipped on
// reading and kept on saving.
constexpr const char* kField = "field:";
constexpr const char* kQV = "QV:";
// A layout viewed exactly this many days ago is still kept; the purge erases it from the next day
// on.
constexpr int32_t kKeepDays = 180;

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The comma-separated fields of a value.
std::vector<std::string> fields(const std::string& value) {
    // The result holds at least one element, because even an empty value yields one empty field.
    // ColVisible relies on this when it reads element 0 without a test.
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = value.find(',', from);
        out.push_back(value.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos)
            return out;
        from = comma + 1;
    }
}

// Leading digits are enough: "80px" gives 80, while "" or "px" gives `def`. A number that does not
// fit int32_t also gives `def`.
int32_t toInt(const std::string& text, int32_t def) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || v < INT32_MIN || v > INT32_MAX)
        return def;
    return static_cast<int32_t>(v);
}

// Only 3, 5, 6 and 9 have a word of their own. Any other code is written as "string", which
// typeOfWord reads back as 1.
const char* typeWord(uint32_t type) {
    switch (type) {
    case 3:
        return "integer";
    case 5:
        return "boolean";
    case 6:
        return "real";
    case 9:
        return "date";
    default:
        return "string";
    }
}

uint32_t typeOfWord(const std::string& word) {
    if (word == "integer")
        return 3;
    if (word == "boolean")
        return 5;
    if (word == "real")
        return 6;
    if (word == "date")
        return 9;
    return 1;
}

// A value read from the caller's list or from the column-layout file; `found` tells which.
std::string readValue(plat::TStringList* list, TQVini& file, const std::string& section,
                      const std::string& key, bool& found) {
    // With a list the file and section are ignored. `found` separates a key that is absent from
    // one stored with an empty value, since both return an empty string.
    if (list) {
        const int i = list->indexOfName(key);
        found = i >= 0;
        return found ? list->valueFromIndex(i) : std::string();
    }
    found = file.valueExists(section, key);
    return found ? file.readString(section, key, "") : std::string();
}

void writeValue(plat::TStringList* list, TQVini& file, const std::string& section,
                const std::string& key, const std::string& value) {
    // An empty value means that the column is at its defaults. In the file the key is then erased,
    // so only deviations from the defaults take up a line.
    if (list) {
        list->setValue(key, value);
        return;
    }
    if (value.empty())
        file.EraseValue(section, key);
    else
        file.writestring(section, key, value);
}

struct TdefaultColumn {
    uint32_t type;
    const char* name;
    const char* caption;
    int32_t identifier;
    bool hidden;
    bool readOnly;
    bool multiline;
};

// The identifiers are the same eight numbers that getVisibleFields falls back to, in another
// order, so a column added or removed here usually concerns that list too.
constexpr TdefaultColumn kDefaultColumns[] = {
    {1, "object type", "", -3, false, true, false},
    {6, "area", "area in|square metres", -5, true, true, false},
    {6, "hectares", "area in|hectares", -8, false, true, false},
    {6, "length", "length in|metres", -6, false, true, false},
    {1, "caption", "default caption", -10, false, false, true},
    {1, "id", "default id", -4, false, false, false},
    {3, "style number", "default|style number", -2, false, false, false},
    {1, "style name", "current|style name", -16, false, true, false},
};

// Reads the section's "field:" lines: options into `fieldOptions`, columns into `columns` (added,
// or with `existingOnly` only updated when a column of that name is there).
void readDefaultAttributes(const TQVini& ini, const std::string& group,
                           plat::TStringList& fieldOptions, Tcolumns& columns, bool existingOnly) {
    // A missing section leaves both outputs as they were.
    const plat::TStringList* lines = ini.getSection(group);
    if (!lines)
        return;
    const std::string field = kField;
    const std::string qv = kQV;
    for (int i = 0; i < lines->count(); ++i) {
        const std::string& line = (*lines)[i];
        if (!startsWith(line, field))
            continue;
        const std::string rest = line.substr(field.size());
        // The option test must come before the split at '=', or an option line that holds '='
        // would be taken for a column.
        if (startsWith(rest, qv)) {
            fieldOptions.add(rest.substr(qv.size()));
            continue;
        }
        const std::size_t eq = rest.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string name = rest.substr(0, eq);
        const std::string value = rest.substr(eq + 1);
        // type word, visibility, width, then the default value (which may hold commas).
        std::size_t at = 0;
        // The loop cuts off three fields and leaves `at` behind the third comma. From
        // "real,no,120,5,7" the parts are "real", "no" and "120", and the default is "5,7". When
        // commas run out, `at` stops at the end and the remaining parts and the default stay
        // empty.
        std::string parts[3];
        for (std::string& part : parts) {
            const std::size_t comma = value.find(',', at);
            part = value.substr(at, comma == std::string::npos ? comma : comma - at);
            at = comma == std::string::npos ? value.size() : comma + 1;
        }
        const std::string def = value.substr(std::min(at, value.size()));
        Tcolumn* column = nullptr;
        // When only updating, the type word is not looked at: the column keeps its own type, and a
        // name that is not in the set is skipped.
        if (existingOnly) {
            const int32_t index = columns.indexOf(name);
            if (index < 0)
                continue;
            column = columns.a[static_cast<std::size_t>(index)];
        } else {
            column = columns.Add(typeOfWord(parts[0]), name);
        }
        // Only the exact word "yes" shows the column, so a missing visibility field hides it. A
        // width that can't be read leaves the present one.
        column->hidden = parts[1] != "yes";
        column->width = toInt(parts[2], column->width);
        column->default_ = def;
    }
}

} // namespace

// Both updateCol methods leave a column out of the layout when its width equals this one. Changing
// a number here therefore also changes which widths get stored, and a layout without a line for
// the column says nothing about its width.
int32_t Trecent::defaultWidth(uint32_t type) {
    switch (type) {
    case 1:
        return 200;
    case 5:
        return 50;
    case 11:
        return 110;
    default:
        return 80;
    }
}

// Drops layouts that are nearly empty or long unseen. If today's date can't be read as a day
// number nothing is touched, since no age could be computed.
void Trecent::purgeColumnLayouts() {
    int64_t today = 0;
    if (!recent_detail::dayNumber(recent_detail::datestampToday(), today))
        return;
    const std::string todayText = recent_detail::datestampToday();
    // Running from the last section to the first keeps the indexes still to be visited valid when
    // a section is erased.
    for (int32_t i = dataIni->sectionCount() - 1; i >= 0; --i) {
        const TQVini::Tsection& section = dataIni->sections()[static_cast<std::size_t>(i)];
        // The name is copied because the writes and erasures below change the very object that
        // `section` refers to.
        const std::string name = section.name;
        if (section.lines->count() < 2) {
            dataIni->EraseSection(i);
            continue;
        }
        // A layout without a date gets today's, so its 180 days start now instead of it being
        // erased at once.
        if (!dataIni->valueExists(name, kLastViewed)) {
            dataIni->writestring(name, kLastViewed, todayText);
            continue;
        }
        // Viewed on 2023-01-01, a layout survives 2023-06-30 (180 days) and goes on 2023-07-01
        // (181). A date that can't be read keeps the section.
        int64_t viewedDay = 0;
        if (recent_detail::dayNumber(dataIni->readString(name, kLastViewed, ""), viewedDay) &&
            today - viewedDay > kKeepDays)
            dataIni->EraseSection(i);
    }
}

void Trecent::buildDefaultColumns() {
    fDefaultCols = std::make_unique<Tcolumns>();
    fDefaultCols->setname = kDraDefault;
    fDefaultCols->setIndex = -1;
    for (const TdefaultColumn& d : kDefaultColumns) {
        Tcolumn* c = fDefaultCols->Add(d.type, d.name);
        c->fdisplay = d.caption;
        c->rawIndex = d.identifier;
        c->hidden = d.hidden;
        c->readOnly = d.readOnly;
        c->multiline = d.multiline;
    }
    // This comes last so that the built-in columns and their attributes already exist when the
    // layout named "dra default" is looked up for them.
    getcolumns(kDraDefault, *fDefaultCols);
}

// Keeps each section once, in the order of first viewing.
void Trecent::noteViewed(const std::string& section) {
    if (std::find(viewed.begin(), viewed.end(), section) == viewed.end())
        viewed.push_back(section);
}

// A stored word under "data options" decides, and anything but "yes" there means hidden. Without
// one, all names are visible except the two listed.
bool Trecent::defaultVisible(const std::string& name) const {
    if (dataIni->valueExists("data options", name))
        return dataIni->readString("data options", name, "yes") == "yes";
    return name != "QV:datafirst" && name != "QV:stylename";
}

// Stores one column as "visibility,width[,pick list]". A visible column of type 1 with width 120
// and pick list "roads" gives "yes,120,roads"; at width 200 without a pick list the value stays
// empty and writeValue erases the key from the file.
void Trecent::updateCol(plat::TStringList* layout, const Tcolumn& column) {
    const std::string section =
        column.columns && !column.columns->setname.empty() ? column.columns->setname : kDraDefault;
    std::string value;
    if (column.hidden || column.width != defaultWidth(column.fttype) ||
        !column.pickListName.empty()) {
        value = std::string(column.hidden ? "no" : "yes") + "," + std::to_string(column.width);
        if (!column.pickListName.empty())
            value += "," + column.pickListName;
    }
    writeValue(layout, *dataIni, section, column.name, value);
}

// A width of 0 stands for the default width. The value is stored if visibility or width differs
// from the default: showing "QV:stylename" with type 1 and width 0, and nothing under "data
// options", stores "yes,200". An empty file name without a list goes to the section "live".
void Trecent::updateCol(plat::TStringList* layout, const std::string& filename, bool visible,
                        int32_t width, uint32_t type, const std::string& name) {
    const std::string section = !layout && filename.empty() ? std::string("live") : filename;
    const int32_t def = defaultWidth(type);
    const int32_t w = width == 0 ? def : width;
    std::string value;
    if (visible != defaultVisible(name) || w != def)
        value = std::string(visible ? "yes" : "no") + "," + std::to_string(w);
    writeValue(layout, *dataIni, section, name, value);
    if (!layout)
        dataIni->changed = true;
}

bool Trecent::ColVisible(plat::TStringList* layout, const std::string& filename,
                         const std::string& name) {
    if (!layout)
        noteViewed(filename);
    bool found = false;
    const std::string value = readValue(layout, *dataIni, filename, name, found);
    if (!found)
        return startsWith(name, kQV) ? defaultVisible(name) : true;
    // Only the first field counts here; a width or pick list behind it is ignored.
    return fields(value)[0] == "yes";
}

// Applies a stored layout to columns that already exist; it adds none, and a column without a
// stored value keeps its state. "no,120,a,b" hides the column, sets width 120 and makes the pick
// list "a,b", because only the first two commas separate fields.
void Trecent::getcolumns(plat::TStringList* layout, const std::string& filename,
                         Tcolumns& columns) {
    std::string section = filename;
    if (!layout) {
        if (section.empty())
            section = kDraDefault;
        noteViewed(section);
    }
    for (Tcolumn* column : columns.a) {
        bool found = false;
        const std::string value = readValue(layout, *dataIni, section, column->name, found);
        if (!found)
            continue;
        const std::size_t first = value.find(',');
        const std::string visible = value.substr(0, first);
        column->hidden = visible == "no";
        // A value that is just a visibility word leaves width, `customWidth` and pick list alone.
        if (first == std::string::npos)
            continue;
        const std::size_t second = value.find(',', first + 1);
        column->width =
            toInt(value.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                      : second - first - 1),
                  column->width);
        column->customWidth = true;
        column->pickListName =
            second == std::string::npos ? std::string() : value.substr(second + 1);
    }
}

std::string Trecent::fieldTypeWord(uint32_t type) {
    return typeWord(type);
}

uint32_t Trecent::fieldTypeOfWord(const std::string& word) {
    return typeOfWord(word);
}

void Trecent::getDefaultAttributes(const TQVini& ini, const std::string& group,
                                   plat::TStringList& fieldOptions, Tcolumns& columns) {
    columns.clear();
    fieldOptions.clear();
    readDefaultAttributes(ini, group, fieldOptions, columns, false);
}

void Trecent::getExistingDefaultAttributes(const TQVini& ini, const std::string& group,
                                           plat::TStringList& fieldOptions, Tcolumns& columns) {
    // Unlike getDefaultAttributes this clears nothing: columns without a line keep their
    // attributes, and the options read are appended to those the caller already holds.
    readDefaultAttributes(ini, group, fieldOptions, columns, true);
}

void Trecent::saveDefaultAttributes(TQVini& ini, const std::string& group,
                                    const plat::TStringList& fieldOptions,
                                    const Tcolumns& columns) {
    // Stopping here keeps the stored section, whose column lines would otherwise be replaced by
    // none.
    if (columns.count() < 1) {
        r_base::log("Trecent savedefaultattributes columns failed");
        return;
    }
    const std::string field = kField;
    plat::TStringList kept;
    ini.ReadSectionWithValues(group, kept);
    plat::TStringList lines;
    // The section is rewritten whole, so lines of other kinds are collected first and keep their
    // order. The options follow, then the columns, each with its default value last because that
    // may hold commas.
    for (int i = 0; i < kept.count(); ++i)
        if (!startsWith(kept[i], field))
            lines.add(kept[i]);
    for (int i = 0; i < fieldOptions.count(); ++i)
        lines.add(field + kQV + fieldOptions[i]);
    for (const Tcolumn* c : columns.a)
        lines.add(field + c->name + "=" + typeWord(c->fttype) + "," + (c->hidden ? "no" : "yes") +
                  "," + std::to_string(c->width) + "," + c->default_);
    ini.WriteSection(group, &lines);
}

void Trecent::getVisibleFields(const TQVini& ini, const std::string& group,
                               std::vector<int32_t>& identifiers) {
    identifiers.clear();
    const std::string section = group.empty() ? std::string("default attributes") : group;
    if (const plat::TStringList* lines = ini.getSection(section)) {
        const std::string qv = kQV;
        for (int i = 0; i < lines->count(); ++i) {
            const std::string& line = (*lines)[i];
            const std::string key = line.substr(0, line.find('='));
            // At most two characters may follow "QV:". "QV:16" becomes identifier -16, "QV:123" is
            // skipped for its length, and "QV:x" is skipped because toInt returns -1.
            if (!startsWith(key, qv) || key.size() >= 6)
                continue;
            const int32_t n = toInt(key.substr(qv.size()), -1);
            if (n >= 0)
                identifiers.push_back(-n);
        }
    }
    if (identifiers.empty())
        identifiers = {-3, -4, -10, -2, -16, -5, -8, -6};
}

} // namespace qv
