// The style manager's operations on style sets: finding and resolving entries, the "based on"
// rules, lists, previews, copying between sets, style list files, the default styles and the
// symbol lookup.

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/Telement.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolMan.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

namespace qv {

using r_style::Tstyledef;
using r_style::Tstylerec;
using r_style::Tstylesetrec;

namespace {

// The codes have gaps, such as 8, 9 and 17 to 19, so both lookups search the pairs instead of
// indexing. No entry uses 0, which leaves it free to mean "no such name" in BasicStyleCode.
constexpr std::array<std::pair<int32_t, const char*>, 18> kBasicStyles{{
    {1, "land"},
    {2, "agriculture"},
    {3, "woodland"},
    {4, "man-made surface"},
    {5, "building"},
    {6, "water"},
    {7, "highlit area"},
    {10, "road"},
    {11, "minor road"},
    {12, "path"},
    {13, "river"},
    {14, "general line"},
    {15, "dashed line"},
    {16, "dot line"},
    {20, "red circle"},
    {21, "blue square"},
    {22, "green triangle"},
    {23, "text"},
}};

// The position is the code less one: "table" is 1 and "pie" is 3. New names belong at the end, as
// inserting one would shift the codes after it.
constexpr std::array<const char*, 8> kCharts{
    "table", "shop label", "pie", "histogram", "unit histogram", "graph", "rose", "split circle"};

// ---- style list fields

std::string csvField(std::string_view field) {
    // An empty field stays unquoted. The cast keeps bytes above 127 from comparing as negative,
    // which would quote them where char is signed.
    const bool quote = std::any_of(field.begin(), field.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"';
    });
    if (!quote)
        return std::string(field);
    std::string out = "\"";
    // Quotes inside the field are doubled, so a"b is written as "a""b" and csvSplit turns the pair
    // back into one.
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Fields up to each "," outside double quotes, trimmed, quotes removed; a line ending in ","
// has an empty last field.
std::vector<std::string> csvSplit(std::string_view line) {
    std::vector<std::string> fields;
    std::string cur;
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Inside quotes a doubled quote stands for one literal quote; the extra step over i
            // keeps its second half from ending the quoted part.
            if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                cur += '"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == ',' && !inQuotes) {
            fields.push_back(Tos::Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no comma after it, so it is added here. An empty line therefore gives one
    // empty field, not none.
    fields.push_back(Tos::Trim(cur));
    return fields;
}

// The value of the first line whose key equals `key`, letter case ignored.
bool valueIgnoringCase(const Tstylerec& e, std::string_view key, std::string& value) {
    // On a miss `value` is left as it was, so the caller must start it with whatever it wants for
    // a missing key.
    for (int i = 0; i < e.a.count(); ++i) {
        const std::string& line = e.a[i];
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && plat::sameTextAscii(line.substr(0, eq), key)) {
            value = line.substr(eq + 1);
            return true;
        }
    }
    return false;
}

// The result of the search goes straight into getrec, so callers need only test the pointer for
// null, for a missing set and a missing entry alike.
Tstylerec* entryOf(Tstylesetrec* ssr, int32_t obType, std::string_view name) {
    return ssr ? ssr->getrec(ssr->IndexOf(obType, name)) : nullptr;
}

} // namespace

// ---- names

std::string TstyleMan::BasicStyleName(int32_t code) {
    for (const auto& [c, name] : kBasicStyles)
        if (c == code)
            return name;
    return {};
}

// The match is exact, letter case included, and an unknown name gives 0.
int32_t TstyleMan::BasicStyleCode(std::string_view name) {
    for (const auto& [c, n] : kBasicStyles)
        if (name == n)
            return c;
    return 0;
}

// Codes outside 1 to 8 give "single pie", which is not in the table. ChartCode turns that name
// into 3, so a code of 0 comes back as 3, the plain pie.
std::string TstyleMan::ChartName(int32_t code) {
    if (code >= 1 && code <= static_cast<int32_t>(kCharts.size()))
        return kCharts[static_cast<std::size_t>(code - 1)];
    return "single pie";
}

int32_t TstyleMan::ChartCode(std::string_view name) {
    for (std::size_t i = 0; i < kCharts.size(); ++i)
        if (name == kCharts[i])
            return static_cast<int32_t>(i) + 1;
    return 3;
}

// ---- finding and filling

bool TstyleMan::styleExists(const Tstylesetrec* ssr, int32_t obType, std::string_view uid) const {
    if (!ssr)
        return false;
    // Uids are searched across all types, so an entry that has this uid but another type counts as
    // not existing.
    const Tstylerec* e = ssr->getrec(ssr->IndexOfUid(uid));
    return e && e->obType == obType;
}

// With no set the result is false and `def` is not touched, so its old contents are still there.
bool TstyleMan::getStyle(Tstylesetrec* ssr, std::string_view name, int32_t obType, Tstyledef& def,
                         const plat::TStringList* modifiers) {
    return ssr && ssr->getStyleDef(def, obType, modifiers, name);
}

bool TstyleMan::getStyleOrNew(Tstylesetrec* ssr, std::string_view name, int32_t obType,
                              Tstyledef& def) {
    return ssr && ssr->getStyleDefOrNew(def, obType, name);
}

bool TstyleMan::getStyle(Tstylesetrec* ssr, std::string_view name, Tstyledef& def,
                         const plat::TStringList* modifiers, int32_t obType, bool allowNew) {
    // The modifiers reach only the plain lookup; getStyleOrNew has no parameter for them.
    return allowNew ? getStyleOrNew(ssr, name, obType, def)
                    : getStyle(ssr, name, obType, def, modifiers);
}

bool TstyleMan::getStyleByUid(Tstylesetrec* ssr, std::string_view uid, Tstyledef& def) {
    return ssr && ssr->getStyleDef(def, ssr->IndexOfUid(uid), nullptr);
}

void TstyleMan::quickGetStyle(Tstylesetrec* ssr, std::string_view name, int32_t obType,
                              Tstyledef& def) {
    (void)getStyle(ssr, name, obType, def);
}

void TstyleMan::quickGetStyle(Tstylesetrec* ssr, int32_t number, Tstyledef& def) {
    // With nothing to fall back on the definition is cleared, so the caller does not draw with
    // what it held before.
    if (!ssr || ssr->getcount() == 0) {
        def.clear();
        return;
    }
    // The number is looked up as uid text, 10000 as "10000". If no entry has it, the first entry
    // of the set is used instead.
    const int32_t i = ssr->IndexOfUid(std::to_string(number));
    (void)ssr->getStyleDef(def, i >= 0 ? i : 0, nullptr);
}

void TstyleMan::getDefaultStyle(int32_t obType, Tstyledef& def) {
    // The order matters: old contents go first, then the type is set, and refresh runs last with
    // the type already in place.
    def.clear();
    def.obType = obType;
    def.refresh();
}

// ---- based-on rules

bool TstyleMan::CanBeBasedOn(Tstylesetrec* ssr, int32_t /*obType*/, std::string_view uid,
                             std::string_view base) {
    // The entry itself must exist and cannot be its own base; the uid comparison ignores letter
    // case.
    if (!ssr || ssr->IndexOfUid(uid) < 0 || plat::sameTextAscii(base, uid))
        return false;
    std::unordered_set<std::string> visited;
    std::string link(base);
    // Walks from the proposed base up its "based on" links. If 5 is based on 3 and 3 on "none",
    // then 5 is a valid base for 8 but not for 3. A second visit to the same link ends the loop.
    while (visited.insert(plat::asciiLower(link)).second) {
        // Links are read as numbers here, and one that leads to no entry makes the base
        // unacceptable.
        const Tstylerec* e = ssr->getrec(ssr->IndexOf(Tos::StrToInt(link)));
        if (!e)
            return false;
        link = e->value("based on");
        if (plat::sameTextAscii(link, uid))
            return false;
        if (link.empty() || link == "none")
            return true;
    }
    // A chain that loops without ending is no sound base.
    return false;
}

void TstyleMan::getAllowableBasedOn(Tstylesetrec* ssr, std::string_view uid,
                                    plat::TStringList& list) {
    // The list is emptied before the checks, so a null set or an unknown uid gives an empty list
    // and not the previous one.
    list.clear();
    if (!ssr)
        return;
    const Tstylerec* s = ssr->getrec(ssr->IndexOfUid(uid));
    if (!s)
        return;
    for (int32_t i = 0; i < ssr->getcount(); ++i) {
        Tstylerec* e = ssr->getrec(i);
        // Candidates must share the type of the entry, and the entry itself is left out.
        if (e == s || e->obType != s->obType)
            continue;
        std::string link = e->value("based on");
        bool allowed = true;
        std::unordered_set<std::string> visited;
        while (!link.empty()) {
            // Without the record of visited links, entries based on each other in a ring would
            // keep this walk going for ever.
            if (!visited.insert(plat::asciiLower(link)).second) {
                allowed = false; // a loop that never ends
                break;
            }
            const Tstylerec* b = ssr->getrec(ssr->IndexOf(Tos::StrToInt(link)));
            if (!b)
                break;
            link = b->value("based on");
            if (plat::sameTextAscii(link, s->uid)) {
                allowed = false;
                break;
            }
        }
        // The uid goes in with a pointer to the record, which stays in the set, so the list must
        // not be used after that entry is deleted.
        if (allowed)
            list.addObject(e->uid, e);
    }
}

bool TstyleMan::RenameStyle(Tstylesetrec* ssr, int32_t obType, std::string_view oldName,
                            std::string_view newName) {
    // A name already taken within the type is refused, which covers renaming an entry to the name
    // it already has. The same name under another type does not matter.
    if (!ssr || ssr->IndexOf(obType, newName) >= 0)
        return false;
    Tstylerec* e = entryOf(ssr, obType, oldName);
    if (!e)
        return false;
    // Copied before the name line is rewritten: `oldName` is only a view and may point into that
    // very line.
    const std::string old(oldName);
    e->setValue("name", newName);
    for (int32_t i = 0; i < ssr->getcount(); ++i) {
        Tstylerec* other = ssr->getrec(i);
        if (other->obType == obType && other->value("based on") == old)
            other->setValue("based on", newName);
    }
    return true;
}

// ---- writing and deleting

void TstyleMan::setProperty(Tstylesetrec* ssr, std::string_view uid, std::string_view prop,
                            std::string_view value) {
    // An unknown uid or a null set is passed over silently; no entry is made for it.
    if (Tstylerec* e = ssr ? ssr->getrec(ssr->IndexOfUid(uid)) : nullptr)
        e->setValue(prop, value);
}

void TstyleMan::setProperty(Tstylesetrec* ssr, int32_t obType, std::string_view name,
                            std::string_view prop, std::string_view value) {
    if (Tstylerec* e = entryOf(ssr, obType, name))
        e->setValue(prop, value);
}

void TstyleMan::deleteStyle(Tstylesetrec* ssr, int32_t obType, std::string_view name) {
    if (ssr)
        ssr->deleteEntry(ssr->IndexOf(obType, name));
}

int32_t TstyleMan::GetPriority(Tstylesetrec* ssr, std::string_view name, int32_t obType) {
    // The resolved priority: the definition's own lines are not kept while it is resolved, so
    // looking the key up in them would always find the default.
    Tstyledef def;
    // An unresolved style gives 0, which a caller cannot tell from a style whose priority is 0.
    if (!getStyle(ssr, name, obType, def))
        return 0;
    return def.priority;
}

// ---- lists

void TstyleMan::getStyleList(const Tstylesetrec* ssr, plat::TStringList& list) {
    // With no set the list keeps its contents, unlike getTypeList, which empties it first.
    if (!ssr)
        return;
    list.clear();
    for (int32_t i = 0; i < ssr->getcount(); ++i) {
        const Tstylerec* e = ssr->getrec(i);
        // The type goes along as the tag, since styles of different types may share a name and the
        // text alone would not tell them apart.
        list.setTag(list.add(e->name()), e->obType);
    }
}

void TstyleMan::getTypeList(int32_t obType, const Tstylesetrec* ssr, plat::TStringList& list) {
    std::bitset<256> types;
    // bitset::set throws for a position outside its size. A type out of range leaves the bits
    // empty, and so gives an empty list.
    if (obType >= 0 && obType < 256)
        types.set(static_cast<std::size_t>(obType));
    getTypeList(types, ssr, list);
}

void TstyleMan::getTypeList(const std::bitset<256>& types, const Tstylesetrec* ssr,
                            plat::TStringList& list) {
    list.clear();
    if (!ssr)
        return;
    for (int32_t i = 0; i < ssr->getcount(); ++i) {
        Tstylerec* e = ssr->getrec(i);
        // The range is checked first because bitset::test throws for a position of 256 or more,
        // and a negative type would become a huge one.
        if (e->obType >= 0 && e->obType < 256 && types.test(static_cast<std::size_t>(e->obType)))
            list.addObject(e->uid, e);
    }
}

Tstylerec* TstyleMan::addRange(std::string_view typeName, Tstylesetrec* ssr,
                               std::string_view definition) {
    if (!ssr)
        return nullptr;
    Tstylerec* e = ssr->add(ObjectCode(typeName));
    plat::TStringList lines;
    lines.setText(definition);
    // Lines are appended as they stand, without looking for a key that is already there, so a key
    // given twice is kept twice.
    for (int i = 0; i < lines.count(); ++i)
        e->a.add(lines[i]);
    return e;
}

// ---- previews

void TstyleMan::UpdatePreview(Tstylerec& rec) {
    // Entries of other types keep whatever preview they had, or none.
    if (rec.obType != 1 && rec.obType != 2 && rec.obType != 6 && rec.obType != 20)
        return;
    Tstyledef def;
    def.ssr = rec.fssr;
    if (!rec.fpreview)
        rec.fpreview = std::make_unique<plat::gfx::Bitmap>();
    // Type 6 gets a margin of 8 on each side: the bitmap is 140 by 66 and the patch runs from 8,8
    // to 132,58. The others fill the whole 140 by 50.
    const int32_t m = rec.obType == 6 ? 8 : 0;
    rec.fpreview->resize(140, 50 + 2 * m, plat::gfx::PixelFormat::Bgr24);
    if (rec.fssr)
        rec.fssr->apply(rec, def);
    // All bytes at 0xFF make every 24-bit pixel white, which also wipes the last preview, as the
    // bitmap is reused.
    rec.fpreview->fillBytes(0xFF);
    // Patch is not handed a definition, so the local one is made the manager's current definition
    // for the length of the drawing.
    setStyleDef(&def);
    {
        // The inner block destroys the canvas and then the device context, which refers to the
        // bitmap, before the definition is taken away.
        plat::gfx::DC dc(rec.fpreview.get());
        plat::gfx::Canvas cv(&dc);
        // Falls back on the manager's own ppmm when there is no system object or it reports no
        // usable screen resolution.
        const double screen = os && os->screenPPMM() > 0 ? os->screenPPMM() : ppmm;
        Patch(cv, {m, m, 140 - m, rec.fpreview->height() - m}, screen);
        cv.setHandle(nullptr);
    }
    // The manager must not go on with the definition freed below.
    setStyleDef(nullptr);
}

void TstyleMan::UpdatePreviews(Tstylesetrec& ssr) {
    for (int32_t i = 0; i < ssr.getcount(); ++i)
        UpdatePreview(*ssr.getrec(i));
}

// ---- copying between sets

void TstyleMan::Importstyles(Tstylesetrec& source, Tstylesetrec& target,
                             const plat::TStringList& uids, bool overwrite) {
    // A target set without a file name is left unchanged.
    if (target.fname.empty())
        return;
    std::vector<std::string> round;
    for (int i = 0; i < uids.count(); ++i)
        round.push_back(uids[i]);
    // Each uid is copied once, so symbols that name each other end.
    std::unordered_set<std::string> copied;
    // The first round holds the uids asked for; each later one holds the symbols named by entries
    // copied in the round before. It ends when a round names no symbol that the source has.
    while (!round.empty()) {
        std::vector<std::string> symbols;
        for (const std::string& uid : round) {
            if (!copied.insert(plat::asciiLower(uid)).second)
                continue;
            const Tstylerec* src = source.getrec(source.IndexOfUid(uid));
            if (!src)
                continue;
            Tstylerec* dst = target.getrec(target.IndexOfUid(uid));
            // An entry that is kept is not scanned either, so symbols named only by its source
            // version are not brought over.
            if (dst && !overwrite)
                continue;
            if (!dst)
                dst = target.add(src->obType);
            dst->assign(*src);
            for (int k = 0; k < dst->a.count(); ++k) {
                const std::string& entryLine = dst->a[k];
                if (entryLine.find("symbol.type") == std::string::npos)
                    continue;
                const std::size_t eq = entryLine.find('=');
                const std::string name = eq == std::string::npos ? "" : entryLine.substr(eq + 1);
                // Several styles often name the same symbol, and one mention is enough for the
                // next round.
                if (std::find(symbols.begin(), symbols.end(), name) == symbols.end())
                    symbols.push_back(name);
            }
        }
        round.clear();
        // Going backwards while inserting at the front keeps the order of first mention: for A, B
        // the round becomes B, then A, B. Names without an entry of type 17 in the source are
        // dropped.
        for (auto it = symbols.rbegin(); it != symbols.rend(); ++it)
            if (const Tstylerec* sym = source.getrec(source.IndexOf(17, *it)))
                round.insert(round.begin(), sym->uid);
    }
}

// ---- style list files

bool TstyleMan::importStyles(const std::string& listFile, Tstylesetrec& ssr) {
    // The set is emptied before the file is read, so a file that cannot be read or has a bad
    // header leaves it empty.
    ssr.clear();
    while (ssr.getcount() > 0)
        ssr.deleteEntry(ssr.getcount() - 1);
    const std::optional<std::string> bytes = plat::readWholeFile(listFile);
    if (!bytes)
        return false;
    plat::TStringList lines;
    lines.setText(plat::decode8bit(*bytes));
    if (lines.count() < 2)
        return false;
    const std::vector<std::string> header = csvSplit(lines[0]);
    // The first two columns must be exactly "id" and "type", as the rows below are read by
    // position.
    if (header.size() < 2 || header[0] != "id" || header[1] != "type")
        return false;
    bool ok = true;
    for (int i = 1; i < lines.count(); ++i) {
        if (lines[i].empty())
            continue;
        setProgress(static_cast<double>(i) / lines.count());
        const std::vector<std::string> fields = csvSplit(lines[i]);
        // A row of the wrong length stops the import with false. Rows read before it stay in the
        // set, so the caller must not save on failure.
        if (fields.size() != header.size()) {
            ok = false;
            break;
        }
        Tstylerec* e = ssr.addWithUid(fields[0], ObjectCode(fields[1]));
        // Empty cells add no line. With the header id,type,name,width the row 5,line,road, gives
        // entry 5 just "name=road", which undoes the blanks that ExportStyles writes for missing
        // keys.
        for (std::size_t c = 2; c < fields.size(); ++c)
            if (!fields[c].empty())
                e->a.add(header[c] + "=" + fields[c]);
    }
    setProgress(0);
    return ok;
}

bool TstyleMan::importStyles(const std::string& listFile, const std::string& styleSetFile) {
    // Declared before the set that is given a pointer to it, so it is destroyed after the set.
    TQVini ini(styleSetFile);
    if (!ini.readError.empty())
        return false;
    Tstylesetrec set(&ini, true);
    const bool ok = importStyles(listFile, set) && set.savetofile(styleSetFile);
    // A conversion that failed writes nothing, not even when the set is freed.
    set.changed = false;
    return ok;
}

bool TstyleMan::ExportStyles(Tstylesetrec& ssr, const std::string& fileName,
                             const std::bitset<256>& types) {
    // An empty type selection means every entry, not none.
    const auto wanted = [&](const Tstylerec& e) {
        return types.none() ||
               (e.obType >= 0 && e.obType < 256 && types.test(static_cast<std::size_t>(e.obType)));
    };
    std::vector<std::string> columns;
    std::unordered_set<std::string> seen;
    for (int32_t i = 0; i < ssr.getcount(); ++i) {
        const Tstylerec& e = *ssr.getrec(i);
        if (!wanted(e))
            continue;
        for (int k = 0; k < e.a.count(); ++k) {
            // A line without "=" is its own key, since find then gives npos and substr takes the
            // whole line. "type" is skipped because it already has a fixed column.
            const std::string column = e.a[k].substr(0, e.a[k].find('='));
            if (column == "type")
                continue;
            // Keys that differ only in letter case share a column under the spelling met first:
            // Name and name both go under Name. This is why cells are read with valueIgnoringCase.
            if (seen.insert(plat::asciiLower(column)).second)
                columns.push_back(column);
        }
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const std::string& a, const std::string& b) {
                         return plat::compareTextAscii(a, b) < 0;
                     });
    std::string csv = "id,type";
    for (const std::string& c : columns)
        csv += "," + csvField(c);
    csv += "\r\n";
    for (int32_t i = 0; i < ssr.getcount(); ++i) {
        const Tstylerec& e = *ssr.getrec(i);
        if (!wanted(e))
            continue;
        setProgress(static_cast<double>(i) / ssr.getcount());
        csv += csvField(e.uid) + "," + csvField(ObjectName(e.obType));
        for (const std::string& c : columns) {
            // Starts empty for each cell, so an entry without this key still writes a blank and
            // every row keeps the length that importStyles checks.
            std::string v;
            valueIgnoringCase(e, c, v);
            csv += "," + csvField(v);
        }
        csv += "\r\n";
    }
    std::string why;
    const bool written = plat::writeFileAtomic(fileName, plat::encode8bit(csv), &why);
    if (!written)
        r_base::log("The style list " + fileName + " was not written: " + why);
    setProgress(0);
    return written;
}

bool TstyleMan::ExportStyles(Tstylesetrec& ssr, const plat::TStringList* names,
                             const std::string& fileName) {
    // No names means the whole set is saved.
    if (!names || names->count() == 0)
        return ssr.savetofile(fileName);
    std::unordered_set<std::string> wanted;
    // Names are expected as type and name joined by a comma, such as "line,road", and are compared
    // without regard to letter case.
    for (int i = 0; i < names->count(); ++i)
        wanted.insert(plat::asciiLower((*names)[i]));
    plat::TStringList uids;
    for (int32_t i = 0; i < ssr.getcount(); ++i) {
        const Tstylerec& e = *ssr.getrec(i);
        if (wanted.contains(plat::asciiLower(ObjectName(e.obType) + "," + e.name())))
            uids.add(e.uid);
    }
    // If nothing matches, no file is written and the result is false.
    return uids.count() > 0 && ssr.savetofile(fileName, &uids);
}

// ---- the default styles

void TstyleMan::SaveDefaultStyles(TQVini& ini) {
    // Old keys would otherwise survive beside the defaults, as the writes below replace only keys
    // of the same name.
    ini.EraseSection("styles");
    plat::TStringList lines;
    const std::string programDefault = os ? os->fappdir + "default styles.QVstyles" : "";
    bool found = false;
    // The configured default file comes before the one in the program folder, and only the first
    // that exists is read. It counts as found even if its section is empty.
    for (const std::string& file : {defaultStylefile, programDefault})
        if (!file.empty() && os && os->FileExists(file)) {
            TQVini def(file, true);
            def.ReadSectionWithValues("styles", lines);
            found = true;
            break;
        }
    if (!found) {
        // Four default styles, keyed by their type's "unclassified" uid so that they read back as
        // entries of a style set.
        const std::pair<const char*, const char*> defaults[] = {
            {"0", "polygon"}, {"10000", "line"}, {"20000", "point"}, {"30000", "text"}};
        // For the second pair this gives "10000.type=line" and "10000.name=default line", with the
        // name put through os->wd when there is a system object.
        for (const auto& [uid, type] : defaults) {
            const std::string term = std::string("default ") + type;
            lines.add(std::string(uid) + ".type=" + type);
            lines.add(std::string(uid) + ".name=" + (os ? os->wd("styles", term) : term));
        }
    }
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& entryLine = lines[i];
        // Only the first "=" splits the line, so a value may contain more of them.
        const std::size_t eq = entryLine.find('=');
        ini.writestring("styles", entryLine.substr(0, eq),
                        eq == std::string::npos ? std::string() : entryLine.substr(eq + 1));
    }
}

void TstyleMan::SaveDefaultStyles(const std::string& fileName) {
    TQVini ini(fileName);
    SaveDefaultStyles(ini);
    (void)ini.save();
}

// ---- symbols

r_style::Tsymbol& TstyleMan::getSymbol(Tstylesetrec* ssr, const Tstylerec& rec) {
    // The result is the manager's one shared symbol. The next call overwrites it, so a caller that
    // needs two at once must copy the first.
    r_style::Tsymbol& s = *fsym;
    s.clear();
    s.ssr = ssr;
    s.setdef(rec.a.text("\r\n"));
    // Elements that name a bitmap file take their picture from the set; if it has none to give,
    // the element keeps what it had.
    if (ssr)
        for (auto& el : s.elements)
            if (!el->bitmapfile.empty())
                if (r_style::TsharedBitmap bm = ssr->bitmap(el->bitmapfile))
                    el->bm = std::move(bm);
    s.fname = rec.name();
    return s;
}

// The result is false when the symbol comes from the set and true when a basic one was used; `out`
// is set either way and stays owned by the managers.
bool TstyleMan::getSymbol(Tstylesetrec* ssr, std::string_view name, r_style::Tsymbol*& out) {
    double number = 0;
    if (ssr && Tos::StrToDoubleUK(name, number)) {
        int32_t whole = 0;
        // A name such as "2.5" is a number but not a whole one, so the lookup goes on with 0.
        if (!Tos::StrToInt(name, whole))
            whole = 0;
        if (const Tstylerec* e = ssr->getrec(ssr->IndexOf(whole))) {
            out = &getSymbol(ssr, *e);
            out->ssr = ssr;
            return false;
        }
    }
    r_style::TsymbolMan& sm = symbolMan();
    // The basic symbols are made on first need.
    if (sm.basicSymbols.count() == 0)
        sm.MakeBasicSymbols();
    std::string basic(name);
    // An unknown name falls back on the second basic symbol, or on an empty name if there are
    // fewer than two.
    if (sm.basicSymbols.indexOf(basic) < 0)
        basic = sm.basicSymbols.count() > 1 ? sm.basicSymbols[1] : std::string();
    out = &sm.getbasic(basic);
    out->ssr = ssr;
    return true;
}

} // namespace qv
