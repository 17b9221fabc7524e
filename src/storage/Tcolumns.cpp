/*
 * Keeps an ordered list of column definitions and turns each one into a line of text and back. A
 * new column of a given type enters through Insert, which applies the type's defaults, notes the
 * position in changedcolumn and raises onInsert. columnDef leaves out items whose value the
 * reading Add supplies by itself, so the two must change together. Saving goes through savetoList
 * into the ini section "columns", and loading comes back through LoadFromList. ownsColumns decides
 * whether the list deletes its columns or only points at them.
 */
#include "storage/Tcolumns.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"

#include <algorithm>

namespace qv {

namespace {

// The width a definition without a "width" item stands for: the writer leaves the item out
// exactly when the width is 80, so reading must give 80 back whatever the type.
constexpr int32_t kOmittedWidth = 80;

bool isBlankOrControl(char c) {
    // The cast matters where char is signed: bytes from 128 up, as in UTF-8 letters, would be
    // negative and pass for control characters.
    const auto b = static_cast<unsigned char>(c);
    return b <= 32 || b == 127;
}

// One item in comma-text form: quoted, with inner quotes doubled, when it holds a blank, a
// control character, a comma or a double quote.
void appendCommaItem(std::string& out, const std::string& item) {
    if (!out.empty())
        out += ',';
    const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
        return isBlankOrControl(c) || c == ',' || c == '"';
    });
    if (!quote) {
        out += item;
        return;
    }
    out += '"';
    for (char c : item) {
        // For example, units=a "b" is written as "units=a ""b""".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The reverse of appendCommaItem over a whole text: items end at a comma, unquoted ones also at
// a blank or control character; a quoted item runs to its closing quote with doubled quotes made
// single; blanks and control characters between items are skipped.
std::vector<std::string> splitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        while (i < n && isBlankOrControl(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    // Two quotes in a row stand for one quote in the item, a single one closes it.
                    // Without a closing quote the item runs to the end of the text.
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !isBlankOrControl(text[i]))
                item += text[i++];
        }
        items.push_back(std::move(item));
        while (i < n && isBlankOrControl(text[i]))
            ++i;
        if (i < n && text[i] == ',')
            ++i;
    }
    return items;
}

// The default value that reading a definition gives a column before any "default" item: that
// of its type, or none for text, whose definitions carry no type item. A default equal to it
// needs no item (so a date column keeps "today" rather than the day it was saved); any other,
// an empty one included, is written.
std::string typeDefault(const Tcolumn& column) {
    if (column.fttype == 1)
        return {};
    Tcolumn probe;
    probe.settype(column.fttype);
    return probe.default_;
}

} // namespace

// ---- Tcolumn ----

Tcolumn::Tcolumn() {
    clear();
}

void Tcolumn::clear() {
    unitname.clear();
    fdisplay.clear();
    default_.clear();
    name = "new";
    decplaces = 2;
    // Holds only until a type or a definition is applied: Insert with type 1 gives 200, and a
    // definition without a width item gives 80.
    width = 10;
    fttype = 1;
    multiline = false;
}

std::string Tcolumn::getdisplay() const {
    return fdisplay.empty() ? name : fdisplay;
}

// Replaces default_ and width as well as the type, so a caller with its own values must set them
// afterwards.
void Tcolumn::settype(uint32_t type) {
    fttype = type;
    switch (type) {
    case 1:
        default_.clear();
        width = 200;
        break;
    case 2:
    case 3:
    case 4:
    case 6:
        default_ = "0";
        width = 80;
        break;
    case 5:
        default_.clear();
        width = 50;
        break;
    case 9:
        default_ = dateman ? dateman->SQLdatestamp() : std::string();
        width = 80;
        break;
    case 11:
        default_ = dateman ? dateman->SQLtimestamp() : std::string();
        width = 110;
        break;
    default:
        default_.clear();
        width = 80;
        break;
    }
}

void Tcolumn::assign(const Tcolumn& source) {
    name = source.name;
    // Comes before default_ and width are copied, because settype would replace them. The columns
    // pointer is not copied, so the copy stays with its own list.
    settype(source.fttype);
    fdisplay = source.fdisplay;
    unitname = source.unitname;
    readOnly = source.readOnly;
    default_ = source.default_;
    decplaces = source.decplaces;
    multiline = source.multiline;
    width = source.width;
    tag = source.tag;
    pickListName = source.pickListName;
    hidden = source.hidden;
    pickList = source.pickList;
}

// ---- Tcolumns ----

Tcolumns::Tcolumns() = default;

Tcolumns::~Tcolumns() {
    setcount(0);
}

Tcolumn* Tcolumns::makeColumn() {
    auto column = std::make_unique<Tcolumn>();
    column->columns = this;
    return column.release();
}

void Tcolumns::freeColumn(Tcolumn* column) const {
    if (ownsColumns)
        delete column;
}

void Tcolumns::setcount(int32_t value) {
    const auto wanted = static_cast<std::size_t>(std::max(value, 0));
    if (wanted == a.size())
        return;
    if (wanted > a.size()) {
        a.reserve(wanted);
        // A list that does not own its columns grows by null entries, to be filled later; this is
        // why loops over the list test for null.
        while (a.size() < wanted)
            a.push_back(ownsColumns ? makeColumn() : nullptr);
        return;
    }
    for (std::size_t i = wanted; i < a.size(); ++i)
        freeColumn(a[i]);
    a.resize(wanted);
}

Tcolumn* Tcolumns::getitem(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return a[static_cast<std::size_t>(index)];
}

std::string Tcolumns::getName(int32_t index) const {
    const Tcolumn* column = getitem(index);
    return column ? column->name : std::string();
}

// The same list is refilled on each call, so a caller that keeps names must copy them. Null
// entries are skipped, so a position here can differ from the column's index.
plat::TStringList& Tcolumns::getnames() {
    if (!flist)
        flist = std::make_unique<plat::TStringList>();
    flist->clear();
    for (const Tcolumn* column : a)
        if (column)
            Tos::addListID(*flist, column->name, static_cast<int32_t>(column->fttype));
    return *flist;
}

int32_t Tcolumns::indexOf(const Tcolumn* column) const {
    const auto it = std::find(a.begin(), a.end(), column);
    return it == a.end() ? -1 : static_cast<int32_t>(it - a.begin());
}

// The case of ASCII letters is ignored and the first match wins, so a later column of the same
// name cannot be found by name.
int32_t Tcolumns::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] && plat::sameTextAscii(a[i]->name, name))
            return static_cast<int32_t>(i);
    return -1;
}

Tcolumn* Tcolumns::findOrAdd(const std::string& name, uint32_t type) {
    const int32_t i = indexOf(std::string_view(name));
    if (i >= 0)
        return a[static_cast<std::size_t>(i)];
    return Add(type, name);
}

Tcolumn* Tcolumns::Insert(int32_t index, uint32_t type) {
    // A position out of range moves to the nearest end: with 3 columns, 99 becomes 3 and -1
    // becomes 0.
    const int32_t at = std::clamp(index, 0, getcount());
    Tcolumn* column = makeColumn();
    a.insert(a.begin() + at, column);
    column->settype(type);
    changedcolumn = at;
    onInsert.raise(this);
    return column;
}

Tcolumn* Tcolumns::Add(uint32_t type, const std::string& name) {
    // Insert has already raised onInsert, so its handlers see the name "new", not the one given
    // here.
    Tcolumn* column = Insert(getcount(), type);
    column->name = name;
    return column;
}

Tcolumn* Tcolumns::Add(uint32_t type) {
    return Insert(getcount(), type);
}

Tcolumn* Tcolumns::Add() {
    return Insert(getcount(), 1);
}

Tcolumn* Tcolumns::Add(const std::string& definition) {
    Tcolumn* column = makeColumn();
    a.push_back(column);
    bool widthGiven = false;
    for (std::string item : splitCommaText(definition)) {
        if (item.empty())
            continue;
        const std::string key = Tos::Trim(Tos::GetnextEx(item, '='));
        std::string value = Tos::Trim(item);
        if (!value.empty() && value.front() == '\'')
            value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
        if (key == "name") {
            column->name = value;
        } else if (key == "decplaces") {
            column->decplaces = Tos::StrToInt(value);
        } else if (key == "default") {
            column->default_ = value;
        } else if (key == "units") {
            column->unitname = value;
        } else if (key == "width") {
            column->width = Tos::StrToInt(value);
            widthGiven = true;
        } else if (key == "display") {
            column->fdisplay = value;
        } else if (key == "type") {
            // settype resets default_, so the type item must come before the default item, the
            // order columnDef writes. With default=5 ahead of a type whose own default is 0, the
            // column ends with 0.
            column->settype(typeFromWord(value));
        } else if (key == "multiline") {
            column->multiline = Tos::StrAsBool(value);
        } else if (key == "picklist name") {
            column->pickListName = value;
        }
    }
    // Comes after all items because settype puts in the type's own width: type 5 sets 50, yet a
    // missing width item means 80.
    if (!widthGiven)
        column->width = kOmittedWidth;
    return column;
}

int32_t Tcolumns::Add(Tcolumn* column) {
    a.push_back(column);
    return getcount() - 1;
}

void Tcolumns::Delete(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    // The position the column had; when onDelete is raised, the column that followed it already
    // stands there.
    changedcolumn = index;
    freeColumn(a[static_cast<std::size_t>(index)]);
    a.erase(a.begin() + index);
    onDelete.raise(this);
}

void Tcolumns::Swap(int32_t a1, int32_t b1) {
    if (a1 < 0 || b1 < 0 || a1 >= getcount() || b1 >= getcount())
        return;
    std::swap(a[static_cast<std::size_t>(a1)], a[static_cast<std::size_t>(b1)]);
    changedcolumn = a1;
    swapcolumn = b1;
    onSwap.raise(this);
}

// Order and letter case both count here, unlike in indexOf: Depth and depth differ. A null entry
// compares as an empty name.
bool Tcolumns::sameNames(const Tcolumns& other) const {
    if (other.getcount() != getcount())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string mine = a[i] ? a[i]->name : std::string();
        const std::string theirs = other.a[i] ? other.a[i]->name : std::string();
        if (mine != theirs)
            return false;
    }
    return true;
}

void Tcolumns::assign(const Tcolumns& source) {
    if (&source == this)
        return;
    try {
        setcount(source.getcount());
        setname = source.setname;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const Tcolumn* from = source.a[i];
            if (!ownsColumns) {
                a[i] = source.a[i];
            } else if (from) {
                if (!a[i])
                    a[i] = makeColumn();
                a[i]->assign(*from);
            }
        }
    } catch (const std::exception&) {
        // A failed copy leaves the list as far as it got, as the callers expect.
    }
    // Raised once for the whole copy, a failed one included; changedcolumn keeps its earlier
    // value.
    onInsert.raise(this);
}

void Tcolumns::Merge(const Tcolumns& other) {
    if (sameNames(other))
        return;
    for (const Tcolumn* from : other.a) {
        // The lookup runs on the growing list, so a name that other holds twice is added once, and
        // Depth is not added beside depth.
        if (!from || indexOf(std::string_view(from->name)) >= 0)
            continue;
        Add()->assign(*from);
    }
}

int32_t Tcolumns::DBFtype(uint32_t type) {
    switch (type) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        return 1;
    case 5:
        return 2;
    case 9:
    case 10:
    case 11:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

std::string Tcolumns::columnDef(int32_t index) const {
    const Tcolumn* c = getitem(index);
    if (!c)
        return {};
    // A column Depth of type 1 with 2 decimals, no default and width 200 becomes
    // name=Depth,width=200.
    std::string out;
    appendCommaItem(out, "name=" + c->name);
    if (c->fttype != 1)
        appendCommaItem(out, "type=" + typeWord(c->fttype));
    if (c->decplaces != 2)
        appendCommaItem(out, "decplaces=" + std::to_string(c->decplaces));
    // An emptied default has to be written: for a type whose default is 0 it gives "default=",
    // which replaces the 0 on reading.
    if (c->default_ != typeDefault(*c))
        appendCommaItem(out, "default=" + c->default_);
    if (!c->unitname.empty())
        appendCommaItem(out, "units=" + c->unitname);
    if (!c->fdisplay.empty())
        appendCommaItem(out, "display=" + c->fdisplay);
    if (c->width != kOmittedWidth)
        appendCommaItem(out, "width=" + std::to_string(c->width));
    if (c->multiline)
        appendCommaItem(out, "multiline=yes");
    // The key holds a blank, so appendCommaItem quotes the item. Unquoted, splitCommaText would
    // cut it in two, and the part starting with name= would rename the column.
    if (!c->pickListName.empty())
        appendCommaItem(out, "picklist name=" + c->pickListName);
    return out;
}

void Tcolumns::savetoList(plat::TStringList& list) const {
    list.clear();
    for (int32_t i = 0; i < getcount(); ++i)
        list.add(std::to_string(i) + "=" + columnDef(i));
}

void Tcolumns::LoadFromList(const plat::TStringList* list) {
    clear();
    if (!list)
        return;
    for (int i = 0; i < list->count(); ++i) {
        const std::string& line = (*list)[i];
        // Only the first "=" parts the number from the definition: 0=name=Depth gives name=Depth.
        // The number itself is not used; the order of the lines sets the order of the columns.
        const std::size_t eq = line.find('=');
        Add(Tos::Trim(eq == std::string::npos ? line : line.substr(eq + 1)));
    }
}

void Tcolumns::saveToIni(TQVini& ini) const {
    // An empty list removes the section, so that columns saved earlier do not come back on the
    // next load.
    if (a.empty()) {
        ini.EraseSection("columns");
        return;
    }
    plat::TStringList lines;
    savetoList(lines);
    ini.WriteSection("columns", &lines);
}

void Tcolumns::loadFromIni(const TQVini& ini) {
    LoadFromList(ini.getSection("columns"));
}

uint32_t Tcolumns::typeFromWord(std::string_view word) {
    // Has to come before the loop, where an empty word would match the first code that has no
    // name.
    if (word.empty())
        return 1;
    for (int32_t code = 1; code < 256; ++code)
        if (Tos::dataTypeStr(code) == word)
            return static_cast<uint32_t>(code);
    // A code in decimal, as typeWord writes a type whose name an earlier code also has.
    if (word.find_first_not_of("0123456789") == std::string_view::npos && word.size() <= 3) {
        const int32_t code = Tos::StrToInt(std::string(word));
        if (code > 0 && code < 256 && !Tos::dataTypeStr(code).empty())
            return static_cast<uint32_t>(code);
    }
    return 1;
}

std::string Tcolumns::typeWord(uint32_t type) {
    const std::string name = Tos::dataTypeStr(static_cast<int32_t>(type));
    // Reading the name back shows whether it leads to this type. When an earlier code has the same
    // name, the decimal code is written instead, so that the type survives a save and load.
    if (name.empty() || typeFromWord(name) == type)
        return name;
    return std::to_string(type);
}

} // namespace qv
