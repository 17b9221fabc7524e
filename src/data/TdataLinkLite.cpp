/*
 * Pairs the objects of a layer with the rows of an outside table and reads or writes cells through
 * that pairing. Link text is the common form: loadfromIni and assign obtain one and hand it to
 * doLoadFromStr, which opens the table and sets the key fields. A lookup for an object first
 * becomes a row number, either the object's position or the result of keyOf passed to rowOfKey,
 * and then reaches the cell. The key index is derived from data, fserial and fexternalField, so
 * makeIndex has to run after one of them changes before keys can be found.
 */
#include "data/TdataLinkLite.h"

#include "data/Tdata.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Utf8.h"
#include "storage/Tcolumns.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// One hook shared by all links; while it is null, tables keep the schema they were opened with.
r_dataLink::TcolumnLayout columnLayout = nullptr;

// These codes are negative so that they cannot collide with attribute column indexes, which start
// at 0.
constexpr int32_t kCaption = -10;
constexpr int32_t kId = -4;
constexpr int32_t kStyleNumber = -2;
// Must equal the initial value of internalCol in the class, as keyOf tests for it to decide
// whether the field name still has to be looked up.
constexpr int32_t kUnresolved = -99;

// A value of the link text: quoted when it holds a separator, as the text splitting reads a
// key="value" field whole.
std::string linkValue(const std::string& value) {
    // Only a comma forces quotes: "a,b.csv" is written with quotes around it, while "my file.csv"
    // stays bare. doLoadFromStr strips the quotes again.
    if (value.find(',') == std::string::npos)
        return value;
    return "\"" + value + "\"";
}

} // namespace

namespace r_dataLink {
void setColumnLayout(TcolumnLayout layout) {
    columnLayout = layout;
}
} // namespace r_dataLink

// Constructor and destructor are defined here because the header only forward-declares Tdata, and
// the unique_ptr holding it needs the complete type to delete it.
TdataLinkLite::TdataLinkLite() = default;

TdataLinkLite::~TdataLinkLite() = default;

bool TdataLinkLite::isLinkKey(std::string_view keyText) {
    // The comparison is case-sensitive and covers the first eight characters; a shorter key
    // compares unequal instead of failing.
    return keyText.compare(0, 8, "external") == 0;
}

// Drops the table together with what was derived from its rows. The file name, the pairing mode
// and the field names survive, so callers that start a new link reset those themselves.
void TdataLinkLite::closeTable() {
    data.reset();
    idList.clear();
    index_.clear();
    externalCol = -1;
}

void TdataLinkLite::applyColumnLayout() {
    if (!columnLayout || !data)
        return;
    if (Tcolumns* cols = data->getcolumns())
        columnLayout(data->filename, *cols);
}

// A name such as "book.xlsx[Sheet1]" splits at the first bracket into the path "book.xlsx" and the
// table "Sheet1". On success the pairing mode and field names stay as they were, but the key index
// remains empty until setSerial, setExternal or another caller of makeIndex fills it.
void TdataLinkLite::setfname(const std::string& name) {
    closeTable();
    internalCol = kUnresolved;
    std::string path = name;
    std::string table;
    if (const std::size_t open = name.find('['); open != std::string::npos) {
        path = name.substr(0, open);
        const std::string rest = name.substr(open + 1);
        // The last character is taken to be the closing bracket and is cut off without a test.
        table = rest.empty() ? std::string() : rest.substr(0, rest.size() - 1);
    }
    fname = path;
    // The error_code overload keeps a path that cannot be examined from throwing; it then counts
    // as not being a regular file.
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        data = std::make_unique<Tdata>();
        if (data->setname(path)) {
            if (!table.empty())
                data->setTable(table);
            applyColumnLayout();
            return;
        }
        data.reset();
    }
    fserial = true;
    finternalField.clear();
    fexternalField.clear();
}

void TdataLinkLite::setSerial(bool on) {
    fserial = on;
    makeIndex();
}

void TdataLinkLite::setInternal(const std::string& name) {
    finternalField = name;
    // The three reserved names map to fixed codes at once. Another name can only be resolved
    // against an object's columns, so it stays unresolved until keyOf sees the first object.
    internalCol = name == "col_caption"    ? kCaption
                  : name == "col_id"       ? kId
                  : name == "col_stylenum" ? kStyleNumber
                                           : kUnresolved;
}

void TdataLinkLite::setExternal(const std::string& name) {
    std::string chosen = name;
    if (chosen.empty() && data)
        if (const Tcolumns* cols = data->getcolumns(); cols && cols->getcount() > 0)
            chosen = cols->getName(0);
    fexternalField = chosen;
    // Has to precede makeIndex, which builds nothing while serial order is on.
    fserial = false;
    makeIndex();
}

// Rebuilds the index from nothing, so it may be called at any time. In serial order, without a
// table, with no rows or with an unknown external field, the index stays empty and key lookups
// find no row. With no rows externalCol also stays -1, even if the column exists.
void TdataLinkLite::makeIndex() {
    idList.clear();
    index_.clear();
    externalCol = -1;
    if (fserial || !data || data->records() <= 0)
        return;
    const Tcolumns* cols = data->getcolumns();
    externalCol = cols ? cols->indexOf(fexternalField) : -1;
    if (externalCol < 0)
        return;
    const int32_t rows = data->records();
    idList.reserve(static_cast<std::size_t>(rows));
    for (int32_t r = 0; r < rows; ++r)
        addKey(data->getRawItem(externalCol, r), r);
}

void TdataLinkLite::addKey(const std::string& keyValue, int32_t row) {
    // idList keeps duplicates and the original letter case, one entry per row; index_ holds the
    // folded keys. With "Ab" in row 0 and "AB" in row 3, both texts lead to row 0.
    idList.push_back(keyValue);
    // The first row of equal keys wins.
    index_.emplace(plat::asciiLower(keyValue), row);
}

bool TdataLinkLite::allownewRow() const {
    return data && (data->filetype == Tdata::typeDbase || data->filetype == Tdata::typeCsv);
}

int32_t TdataLinkLite::newRow(const std::string& keyValue) {
    if (!allownewRow() || keyValue.empty() || rowOfKey(keyValue) >= 0)
        return -1;
    // The column is looked up afresh because externalCol is -1 when the index was built on a table
    // without rows, and such a table must still accept its first row.
    const int32_t ext = data->getcolumns()->indexOf(fexternalField);
    if (ext < 0)
        return -1;
    const int32_t row = data->addrow();
    if (row < 0)
        return -1;
    data->setrawitem(ext, row, keyValue);
    // Extends the index in place, so the new key is found at once and a second call with it is
    // refused.
    addKey(keyValue, row);
    return row;
}

void TdataLinkLite::StartRedraw() {
    if (!data || data->filetype != Tdata::typeWorkbook || !data->changedOnDisk())
        return;
    // The replacement is opened completely before the old table is given up, so a failed read
    // leaves data and the index untouched.
    auto fresh = std::make_unique<Tdata>();
    if (!fresh->setname(data->filename)) {
        log("StartRedraw: " + data->filename + " could not be read again");
        return;
    }
    if (!data->ftable.empty())
        fresh->setTable(data->ftable);
    // Frees the old table, so pointers to it or to its schema must not be kept across this call.
    // The layout and the key index belonged to the old one and are made again below.
    data = std::move(fresh);
    applyColumnLayout();
    makeIndex();
}

// Folds the key the same way as addKey; the two must stay alike or stored keys would no longer be
// found.
int32_t TdataLinkLite::rowOfKey(const std::string& keyValue) const {
    const auto it = index_.find(plat::asciiLower(keyValue));
    return it == index_.end() ? -1 : it->second;
}

std::string TdataLinkLite::getValue(int32_t serial, int32_t col) {
    // The range tests come before the read and their result goes into found, which lets a caller
    // tell an empty cell from a missing row. The -1 that rowOfKey gives for an unknown key ends
    // here as not found.
    found = data && serial >= 0 && serial < data->records() && col >= 0 &&
            col < data->getcolumns()->getcount();
    return found ? data->getRawItem(col, serial) : std::string();
}

std::string TdataLinkLite::getValue(const std::string& keyValue, int32_t col) {
    return getValue(rowOfKey(keyValue), col);
}

// Gives the text that identifies an object in the index. The resolved field is cached in
// internalCol, so the column name is not searched again for each object; a name that is no column
// falls back to the object's id.
std::string TdataLinkLite::keyOf(const Tgob& gob, bool recheck) {
    const TgobArray* g = gob.g;
    // The cast is there because columns() is called on a non-const array; the schema is only read
    // here.
    const Tcolumns* cols = g && g->hasColumns() ? &const_cast<TgobArray*>(g)->columns() : nullptr;
    if (internalCol == kUnresolved) {
        const int32_t i = cols ? cols->indexOf(finternalField) : -1;
        // Attribute columns may first be known now. Once kId is stored, it stays until
        // setInternal, setfname, loadfromIni or assign sets the field anew.
        internalCol = i >= 0 ? i : kId;
    } else if (recheck && g && g->IndexOf(&gob) == 0) {
        // A new drawing pass: the columns may have changed since the field was resolved.
        if (finternalField.empty())
            internalCol = kId;
        else if (internalCol >= 0 &&
                 (!cols || internalCol >= cols->getcount() ||
                  !plat::sameTextAscii(cols->getName(internalCol), finternalField)))
            internalCol = kId;
    }
    switch (internalCol) {
    case kCaption:
        return gob.fcaption;
    case kId:
        return gob.fid;
    case kStyleNumber:
        return std::to_string(gob.styleNumber);
    default:
        // The bounds are tested again because this object's array may have fewer columns than the
        // one the index was resolved against.
        return internalCol >= 0 && cols && internalCol < cols->getcount()
                   ? gob.rawValue(internalCol)
                   : std::string();
    }
}

std::string TdataLinkLite::getValue(const Tgob& gob, int32_t col) {
    if (!data) {
        // No overload that sets found is reached on this path, so a result from an earlier lookup
        // would otherwise remain.
        found = false;
        return {};
    }
    if (fserial)
        return getValue(gob.g ? gob.g->IndexOf(&gob) : -1, col);
    return getValue(keyOf(gob, true), col);
}

bool TdataLinkLite::setValue(int32_t serial, int32_t col, const std::string& value) {
    if (!data || serial < 0 || serial >= data->records())
        return false;
    return data->setrawitem(col, serial, value);
}

bool TdataLinkLite::setValue(const std::string& keyValue, int32_t col, const std::string& value) {
    return setValue(rowOfKey(keyValue), col, value);
}

bool TdataLinkLite::setValue(const Tgob& gob, int32_t col, const std::string& value) {
    if (!data)
        return false;
    if (fserial)
        return setValue(gob.g ? gob.g->IndexOf(&gob) : -1, col, value);
    // Passes false so that a write does not recheck a field already resolved; only reads, which
    // run during drawing, do that.
    return setValue(keyOf(gob, false), col, value);
}

std::vector<std::pair<std::string, int32_t>> TdataLinkLite::visibleColumns() const {
    std::vector<std::pair<std::string, int32_t>> out;
    const Tcolumns* cols = data ? data->getcolumns() : nullptr;
    if (!cols)
        return out;
    // The index paired with a name is the position in the full schema, not among the visible
    // columns: with A hidden, B and C give 1 and 2.
    for (int32_t i = 0; i < cols->getcount(); ++i)
        if (!cols->getitem(i)->hidden)
            out.emplace_back(cols->getName(i), i);
    return out;
}

// Reads fields from left to right, so "file" has to come before "table" for the table name to take
// effect. fserial is only ever switched off here, by "ext field"; callers that want serial order
// as the default set it first.
void TdataLinkLite::doLoadFromStr(const std::string& text, const TQVini* ini) {
    if (text.empty())
        return;
    closeTable();
    if (text == "close")
        return;
    std::string rest = text;
    bool tableGiven = false;
    bool stop = false;
    while (!rest.empty() && !stop) {
        const std::string field = Tos::GetnextEx(rest, ',', true);
        // Splits at the first equals sign, so a value may contain further ones. A field without
        // the sign is skipped.
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string keyText = Tos::Trim(field.substr(0, eq));
        std::string value = Tos::Trim(field.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (keyText == "file") {
            const std::string path = ini ? ini->detoken(value) : value;
            const int32_t type = os ? os->getFileType(path) : 0;
            // Stored before the type test, so the link still names its file when that file is of
            // another type or does not open.
            fname = path;
            if (type != Tdata::typeDbase && type != Tdata::typeCsv && type != Tdata::typeWorkbook) {
                // Ends the reading: the fields after an unsupported file are ignored and no table
                // is open.
                stop = true;
                continue;
            }
            data = std::make_unique<Tdata>();
            if (!data->setname(path))
                data.reset();
            else
                fname = data->filename;
        } else if (keyText == "table") {
            tableGiven = true;
            if (data)
                data->setTable(value);
        } else if (keyText == "ext field") {
            fserial = false;
            setExternal(value);
        } else if (keyText == "field") {
            setInternal(value);
        }
    }
    if (data && !tableGiven && data->filetype == Tdata::typeWorkbook && data->ftables() &&
        data->ftables()->count() > 0) {
        // Without a named table a workbook opens on its first one. This must come before the index
        // is built, since the keys are read from the rows of the chosen table.
        data->setTable(data->ftables()->strings(0));
    }
    // The key index follows the whole text, whatever the order of its fields.
    if (!fserial)
        makeIndex();
    applyColumnLayout();
}

void TdataLinkLite::loadFromStr(const std::string& text) {
    doLoadFromStr(text, nullptr);
}

std::string TdataLinkLite::saveToStr(const TQVini* ini) const {
    if (!data)
        return {};
    std::string text = "file=" + linkValue(ini ? ini->enToken(data->filename) : data->filename);
    if (!data->ftable.empty())
        text += ",table=" + linkValue(data->ftable);
    // Leaving both key fields out is what marks serial order when the text is read back. A keyed
    // link gives for example "file=a.csv,ext field=ID,field=col_id".
    if (!fserial)
        text += ",ext field=" + linkValue(fexternalField) + ",field=" + linkValue(finternalField);
    return text;
}

void TdataLinkLite::loadfromIni(const std::string& section, const TQVini& ini,
                                const Tcolumns* /*columns*/) {
    setproc("LoadFromIni");
    closeTable();
    // Everything from a previous load is cleared first, as one object may be loaded more than once
    // and old kept keys would be saved into the wrong group.
    ffieldOptions.clear();
    otherKeys.clear();
    unopenedText.clear();
    // The text switches serial order off only if it has an "ext field", so it must start switched
    // on.
    fserial = true;
    fname.clear();
    finternalField.clear();
    fexternalField.clear();
    internalCol = kUnresolved;
    std::string text;
    // Version 3 settings hold the link in separate keys. They are assembled into a link text so
    // that the same reader handles both forms.
    if (projectVersion == 3) {
        const std::string database = ini.readString(section, "database", "");
        if (database.empty()) {
            setproc("");
            return;
        }
        text = "file=" + linkValue(database);
        if (ini.valueExists(section, "table"))
            text += ",table=" + linkValue(ini.readString(section, "table", ""));
        if (ini.valueExists(section, "link column"))
            text += ",ext field=" + linkValue(ini.readString(section, "link column", ""));
        // Not one of the reserved names, so keyOf looks for an attribute column "qv_id" and uses
        // the object's id when there is none. Without a "link column" the pairing is serial and
        // this field is not consulted.
        text += ",field=qv_id";
    } else {
        if (const plat::TStringList* lines = ini.getSection(section)) {
            for (int32_t i = 0; i < lines->count(); ++i) {
                const std::string& line = (*lines)[i];
                const std::size_t eq = line.find('=');
                if (eq == std::string::npos || eq == 0)
                    continue;
                const std::string_view keyText = std::string_view(line).substr(0, eq);
                // A line "field:QV:x=1" is kept as "QV:x=1"; saveToIni puts the "field:" prefix
                // back. Field keys without "QV:" are not kept.
                if (const std::size_t f = keyText.find("field:"); f != std::string_view::npos) {
                    const std::string_view rest = keyText.substr(keyText.find(':') + 1);
                    if (rest.compare(0, 3, "QV:") == 0)
                        ffieldOptions.push_back(std::string(rest) + "=" + line.substr(eq + 1));
                } else if (isLinkKey(keyText) && keyText != "external data") {
                    otherKeys.emplace_back(keyText, line.substr(eq + 1));
                }
            }
        }
        text = ini.readString(section, "external data", "");
    }
    // The link text stands for the plain name while the table opens, so that a failure there
    // names it; both entries are gone once the link is read.
    setproc("");
    setproc("LoadFromIni x " + text);
    doLoadFromStr(text, &ini);
    // Remembered only when a real link failed to open; "close" asks for no table and so is not
    // written back.
    if (!data && !text.empty() && text != "close")
        unopenedText = text;
    setproc("");
}

void TdataLinkLite::saveToIni(const std::string& section, TQVini& ini,
                              const Tcolumns* /*columns*/) const {
    log("TdataLinkLite savetoini a " + section);
    // The live layer's field options are kept with its column layout by the project.
    if (section != "live")
        for (const std::string& option : ffieldOptions)
            ini.writestring(section, "field:" + option);
    // An open table is described from its current state, so changes made since loading are saved;
    // the remembered text serves only while no table is open.
    const std::string text = data ? saveToStr(&ini) : unopenedText;
    if (!text.empty())
        ini.writestring(section, "external data", text);
    for (const auto& [keyText, value] : otherKeys)
        ini.writestring(section, keyText, value);
}

void TdataLinkLite::assign(const TdataLinkLite& source) {
    closeTable();
    ffieldOptions = source.ffieldOptions;
    otherKeys = source.otherKeys;
    // Copied because saveToStr gives nothing for a source without a table; the copy can then still
    // save the link it stands for.
    unopenedText = source.unopenedText;
    projectVersion = source.projectVersion;
    fserial = true;
    fname = source.fname;
    finternalField.clear();
    fexternalField.clear();
    internalCol = kUnresolved;
    // Taken without a settings file, so the path has no folder tokens and can be read back with
    // none. Reading it opens a separate table for this link.
    const std::string text = source.saveToStr(nullptr);
    if (!text.empty())
        doLoadFromStr(text, nullptr);
}

} // namespace qv
