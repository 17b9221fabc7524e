/*
 * Picks the library style each map object is drawn with, builds its label texts, and loads and
 * saves these settings as ini entries or a short string. The option member holds the rule: 1 is
 * one style per object type, 2 a style number from data, 3 a style name from data, 4 the object's
 * own style number. prepare() must run first: it indexes one style library and binds label entries
 * to columns, and chooseStyle() then answers from that index for each object. The renderer asks
 * through doWantStyle() and doWantCaptions() and gets its answers in its own pending fields. The
 * index holds plain pointers into the library, so it has to be rebuilt when the library or its
 * entries change.
 */
#include "project/TstyleChoice.h"

#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Utf8.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "render/TvecDraw.h"
#include "storage/Tcolumns.h"
#include "styles/TgroupLabels.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {
namespace {

// These codes are compared with Tgob::obType() and with the obtype of library entries. They form
// half of each lookup key, so both sides must use the same values.
constexpr int32_t kPoint = 1;
constexpr int32_t kLine = 2;
constexpr int32_t kPolygon = 6;
constexpr int32_t kText = 20;

bool startsWithText(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && plat::sameTextAscii(s.substr(0, prefix.size()), prefix);
}

std::string trimmed(const std::string& s) {
    // Without the test for an all-blank text, substr() would be called with npos and throw. For "
    // 12\t" a is 1 and b is 2, so two characters are kept.
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The result has at least one piece: empty text gives one empty string, and "a||b" gives "a", ""
// and "b". Callers have to skip or reject the empty pieces themselves.
std::vector<std::string> splitText(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

// A whole decimal number (blanks around allowed); false for anything else.
bool wholeNumber(const std::string& text, int64_t& value) {
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    const char* end = t.data() + t.size();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over. Comparing the
    // end pointer turns down "12a" and "1.5", and a number too large for int64_t comes back as an
    // error. After a false return value may hold leading digits (12 for "12a"), so callers must
    // test the result before using it.
    const auto r = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

std::string fixed(double v, int32_t decimals) {
    if (decimals < 0)
        decimals = 0;
    if (decimals > 12)
        decimals = 12;
    // With decimals held to 0..12 the buffer suits ordinary map figures; snprintf cuts a longer
    // text at 63 characters instead of writing past the end.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(decimals), v);
    return buf;
}

std::string word(const std::string& term) {
    // Without the os object the term itself is used, so label texts can be built either way.
    return os ? os->wd(term) : term;
}

std::string yesNo(bool v) {
    return v ? "yes" : "no";
}

std::string realText(double v) {
    std::string s = fixed(v, 8);
    // Eight decimals guarantee a point in the text, and that point stops the stripping before it
    // reaches the zeros of a whole number: 10 goes from "10.00000000" to "10." to "10", and 0.4
    // ends as "0.4".
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// The type fills the upper 32 bits and the number modulo 10000 the lower, so numbers 12 and 10012
// of one type share a key. The casts to uint32_t keep the sign bits of a negative number out of
// the type half.
uint64_t numberKey(int32_t obtype, int32_t number) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(obtype)) << 32) |
           static_cast<uint32_t>(number % 10000);
}

// The separator keeps the type's digits apart from the name: type 2 with "0a" and type 20 with "a"
// would otherwise give the same key. Names are matched byte for byte, unlike the keywords, which
// go through sameTextAscii.
std::string nameKey(int32_t obtype, const std::string& name) {
    return std::to_string(obtype) + '\x1f' + name;
}

struct TlabelName {
    int32_t id;
    const char* name;
};
// SaveToIni() writes these names and labelIdOf() reads them back, so changing one breaks the
// settings already saved with it. Ids from 100 to 999 stand for the layer's own columns and 1000
// to 9999 for linked columns; they must stay out of this table.
constexpr TlabelName kLabelNames[] = {
    {0, "none"},
    {1, "default caption"},
    {2, "numeric ID"},
    {3, "area"},
    {4, "line length"},
    {5, "default caption + area"},
    {6, "numeric id + area"},
    {8, "style number"},
    {9, "style name"},
    {10, "coordinate"},
    {11, "Ordnance Survey grid ref (10-figure)"},
    {12, "Ordnance Survey grid ref (8-figure)"},
    {13, "Ordnance Survey grid ref (6-figure)"},
    {14, "Ordnance Survey field number"},
    {16, "object type"},
    {19, "z"},
    {20, "Quorvane 3 object ID"},
    {21, "data"},
    {22, "external data"},
    {23, "multiple"},
    {26, "area in hectares"},
};

} // namespace

TstyleChoice::TstyleChoice() = default;
TstyleChoice::~TstyleChoice() = default;

// Whole names from the table are tried first, then the two aliases, then the prefixes, so "data:
// Owner" gives 21. Text that matches nothing, the empty text included, counts as 1, the default
// caption.
int32_t TstyleChoice::labelIdOf(const std::string& name) {
    for (const TlabelName& n : kLabelNames)
        if (plat::sameTextAscii(name, n.name))
            return n.id;
    if (plat::sameTextAscii(name, "No label"))
        return 0;
    if (plat::sameTextAscii(name, "id"))
        return 20;
    if (startsWithText(name, "multiple"))
        return 23;
    if (startsWithText(name, "external data"))
        return 22;
    if (startsWithText(name, "data"))
        return 21;
    return 1;
}

// An id without a table entry, such as a column id, gives an empty string, which SaveToIni() takes
// as the sign to keep the entry's own text.
std::string TstyleChoice::labelNameOf(int32_t id) {
    for (const TlabelName& n : kLabelNames)
        if (n.id == id)
            return n.name;
    return {};
}

// ---- lookups

TmicroLibraryItem* TstyleChoice::findNumber(int32_t obtype, int32_t number) const {
    // The last answer is remembered, misses included, so a run of objects with the same style
    // number costs one map search. Whoever changes byNumber must also clear haveLastNumber, or a
    // pointer from the old index is returned. As this const method writes members, two threads
    // must not call it on one object at the same time.
    const uint64_t wanted = numberKey(obtype, number);
    if (haveLastNumber && wanted == lastNumberKey)
        return lastNumberEntry;
    const auto it = byNumber.find(wanted);
    lastNumberKey = wanted;
    lastNumberEntry = it == byNumber.end() ? nullptr : it->second;
    haveLastNumber = true;
    return lastNumberEntry;
}

TmicroLibraryItem* TstyleChoice::findName(int32_t obtype, const std::string& name) const {
    const auto it = byName.find(nameKey(obtype, name));
    return it == byName.end() ? nullptr : it->second;
}

TmicroLibraryItem* TstyleChoice::findUid(uint32_t uid) const {
    const auto it = byUid.find(uid);
    return it == byUid.end() ? nullptr : it->second;
}

TmicroLibraryItem* TstyleChoice::defaultEntry(int32_t obtype) const {
    // Null until prepare() has run, and again after setFile(), as both cases leave no library
    // indexed.
    return indexed ? indexed->defaultStyle(obtype) : nullptr;
}

TmicroLibraryItem* TstyleChoice::oneStyleOf(int32_t obtype) const {
    // These entries are filled by prepare() while option is 1. Under the other options prepare()
    // leaves them null.
    switch (obtype) {
    case kPolygon:
        return mliPoly;
    case kLine:
        return mliLine;
    case kPoint:
        return mliPoint;
    case kText:
        return mliText;
    default:
        return nullptr;
    }
}

int32_t TstyleChoice::columnIndex(const std::string& name) const {
    return columns ? columns->indexOf(name) : -1;
}

int32_t TstyleChoice::linkedIndex(const std::string& name) const {
    const Tcolumns* cols = dataLink && dataLink->data ? dataLink->data->getcolumns() : nullptr;
    return cols ? cols->indexOf(std::string_view(name)) : -1;
}

std::string TstyleChoice::linkedValue(const Tgob& ob, int32_t linkedId) const {
    // A linked id is 1000 plus the column index, so 1003 reads column 3. Ids outside the band end
    // here as empty text, which covers the -1 that setFieldId() stores for a column it can't find.
    if (!dataLink || !dataLink->hasTable() || linkedId < 1000 || linkedId > 9999)
        return {};
    return dataLink->getValue(ob, linkedId - 1000);
}

// ---- style sets

void TstyleChoice::setFile(const std::string& value) {
    // The index and the chosen entries may point into the set about to go.
    indexed = nullptr;
    byNumber.clear();
    haveLastNumber = false;
    byUid.clear();
    byName.clear();
    mliPoly = mliLine = mliPoint = mliText = mli = nullptr;
    externalStyles.reset();
    // The word "default", a file that doesn't exist and a missing os object all count as having no
    // style file, and getms() then falls back to the shared sets. The index is gone after this
    // call in every case, so prepare() has to run before the next lookup.
    fstylefile =
        value.empty() || plat::sameTextAscii(value, "default") || !os || !os->FileExists(value)
            ? std::string()
            : value;
    if (fstylefile.empty())
        return;
    // The library object is kept when loading fails, so getms() goes on returning it; the failure
    // shows in the log alone.
    externalStyles = std::make_unique<TmicroLibrary>(fstylefile);
    if (!externalStyles->loadError.empty())
        log("TstyleChoice: style file " + fstylefile + " not read (" + externalStyles->loadError +
            ")");
}

// The first set present wins: this choice's own file, the open project's set, the global project
// set, then the system set. The result can be null, and callers check for that.
TmicroLibrary* TstyleChoice::getms() const {
    if (externalStyles)
        return externalStyles.get();
    // The open project's own set: the styles the user edits in the project style set editor
    // are the ones its layers are drawn with.
    if (project && project->layers && project->layers->projectStyles)
        return project->layers->projectStyles->microLibrary.get();
    if (r_microLibrary::projectStyles)
        return r_microLibrary::projectStyles;
    return r_microStyle::sysMs ? r_microStyle::sysMs->microLibrary.get() : nullptr;
}

void TstyleChoice::prepare() {
    if (TmicroLibrary* set = getms())
        prepare(*set);
}

// Looks the uid up directly in the current library, so unlike oneStyleOf() it works before
// prepare(). An id the library doesn't hold gives the type's default style, and the stored id
// stays as it is.
TmicroLibraryItem* TstyleChoice::OneStyle(int32_t obtype) const {
    TmicroLibrary* set = getms();
    if (!set)
        return nullptr;
    uint32_t uid = 0;
    switch (obtype) {
    case kPolygon:
        uid = onePoly;
        break;
    case kLine:
        uid = oneLine;
        break;
    case kPoint:
        uid = onePoint;
        break;
    case kText:
        uid = oneText;
        break;
    default:
        return nullptr;
    }
    const int32_t i = set->find(uid);
    return i >= 0 ? set->getItem(i) : set->defaultStyle(obtype);
}

// Reads the same value 1301 that prepare() tests for 4 and 5; it is 0 when there is no polygon
// entry.
int32_t TstyleChoice::getPolyLabelStyle() const {
    const TmicroLibraryItem* e = OneStyle(kPolygon);
    return e ? e->getvalue(1301) : 0;
}

void TstyleChoice::doNeedStylename(Tgob& ob) {
    ob.lastStyleName = styleName(ob);
}

// Takes over the settings, while the style file, the library index and the chosen entries stay
// this object's own. prepare() must therefore run before the next drawing, or option 1 still
// answers with the entries chosen for the old ids.
void TstyleChoice::assign(const TstyleChoice& source, bool copyColumns) {
    field = source.field;
    fieldid = source.fieldid;
    onePoly = source.onePoly;
    oneLine = source.oneLine;
    onePoint = source.onePoint;
    oneText = source.oneText;
    option = source.option;
    inLegend = source.inLegend;
    labelOptions = source.labelOptions;
    labelCodes = source.labelCodes;
    // Columns are replaced when both sides have them, so a choice without columns isn't given any
    // by this call.
    if (copyColumns && columns && source.columns)
        columns = source.columns;
    labelCircleDia = source.labelCircleDia;
    labelCircleAsMetres = source.labelCircleAsMetres;
    labelOSgap = source.labelOSgap;
    labelDuplicates = source.labelDuplicates;
    labelDropIn = source.labelDropIn;
    labelDropOut = source.labelDropOut;
    labelOffsetX = source.labelOffsetX;
    labelOffsetY = source.labelOffsetY;
    labelVisible = source.labelVisible;
    labelBackground = source.labelBackground;
    labelArrow = source.labelArrow;
    labelArrowWidth = source.labelArrowWidth;
}

// ---- drawing

void TstyleChoice::prepare(TmicroLibrary& set) {
    fprocname = "doWantStyle";
    log("stylechoice a0");
    // Set before the entries are chosen below, because defaultEntry() reads it.
    indexed = &set;
    byNumber.clear();
    // The remembered lookup belongs to the old index and would otherwise still answer for the new
    // library.
    haveLastNumber = false;
    byUid.clear();
    byName.clear();
    const std::size_t n = static_cast<std::size_t>(set.getcount());
    byNumber.reserve(n);
    byUid.reserve(n);
    byName.reserve(n);
    // The first entry of a kind wins, as a search from the start would find it.
    for (int32_t i = 0; i < set.getcount(); ++i) {
        TmicroLibraryItem* e = set.getItem(i);
        // emplace leaves a key that is already there alone. Numbers 12 and 10012 of one type share
        // a key, so the entry that comes earlier in the library keeps it.
        byNumber.emplace(numberKey(e->obtype, e->UserStyleNum), e);
        byUid.emplace(e->uid, e);
        byName.emplace(nameKey(e->obtype, e->name), e);
    }
    log("stylechoice a");

    mliPoly = mliLine = mliPoint = mliText = nullptr;
    if (option == 1) {
        struct Tone {
            int32_t type;
            uint32_t* id;
            std::string* name;
            TmicroLibraryItem** entry;
        };
        // Ties each object type to its stored uid, its remembered name and the entry to fill, so
        // that one loop handles the four types alike.
        const Tone ones[] = {{kPolygon, &onePoly, &onePolyName, &mliPoly},
                             {kLine, &oneLine, &oneLineName, &mliLine},
                             {kPoint, &onePoint, &onePointName, &mliPoint},
                             {kText, &oneText, &oneTextName, &mliText}};
        for (const Tone& o : ones) {
            TmicroLibraryItem* e = findUid(*o.id);
            if (!e && !o.name->empty()) {
                e = findName(o.type, *o.name);
                // An entry found by its name may carry another uid than the stored one. Storing
                // the new uid lets the next prepare() find it directly and SaveToIni() write an id
                // this library knows.
                if (e)
                    *o.id = e->uid;
            }
            // The default stands in for drawing, but the stored id is left alone, so the user's
            // choice is back once a library holding that uid is used again.
            if (!e)
                e = defaultEntry(o.type);
            *o.entry = e;
        }
        if (mliPoly) {
            const int32_t polyLabel = mliPoly->getvalue(1301);
            // With 4 or 5 the polygon style leaves room for one label entry, and "none" is
            // replaced by the object ID. A list of area and style name becomes area alone; a list
            // of "none" becomes {"id", 20}. This changes labelOptions itself, so SaveToIni()
            // writes the shortened list.
            if ((polyLabel == 4 || polyLabel == 5) && !labelOptions.empty()) {
                labelOptions.resize(1);
                if (labelOptions[0].id == 0)
                    labelOptions.clear();
                if (labelOptions.empty())
                    labelOptions.push_back({"id", 20});
            }
        }
    }

    // Attribute label entries follow their columns by name, linked entries the linked table's.
    const bool linked = dataLink && dataLink->hasTable();
    // Runs from the back so that erasing entry k doesn't move entries still to be visited. The
    // test before the decrement ends the loop at 0 without the unsigned counter wrapping round.
    for (std::size_t k = labelOptions.size(); k-- > 0;) {
        TlabelOption& o = labelOptions[k];
        const bool own = o.id >= 100 && o.id <= 999;
        // A linked entry waits while the link's table is away, so that saving keeps it.
        if (!own && !(linked && o.id >= 1000 && o.id <= 9999))
            continue;
        // The name after the colon identifies the column; the word in front may have been changed
        // by word(). "data: Owner" gives "Owner".
        const std::size_t colon = o.text.find(':');
        const std::string name =
            colon == std::string::npos ? std::string() : trimmed(o.text.substr(colon + 1));
        const int32_t index = own ? columnIndex(name) : linkedIndex(name);
        // The limits keep the new id inside its band: an own column index may reach 899 (id 999)
        // and a linked one 8999 (id 9999). Index 3 gives 103 or 1003. An entry whose name is empty
        // or not found is dropped.
        if (name.empty() || index < 0 || index > (own ? 899 : 8999))
            labelOptions.erase(labelOptions.begin() + static_cast<std::ptrdiff_t>(k));
        else
            o.id = (own ? 100 : 1000) + index;
    }
    // The linked table may have come, or its columns moved, since the field was read, so the index
    // is looked up again. Passing false leaves option untouched.
    if (startsWithText(field, "external:"))
        setFieldId(false);
    // Comes after the binding above, because the group labels take a copy of the final label ids.
    makeGroupLabels();
    log("stylechoice b");
}

void TstyleChoice::makeGroupLabels() {
    // Group labels exist for backgrounds 2 (circle) and 3 (split circle) and need at least one
    // object. In other cases the old set is released, so doWantStyle() hands the renderer none.
    if ((labelBackground != 2 && labelBackground != 3) || !objects || objects->count() == 0) {
        grouplabels.reset();
        return;
    }
    if (!grouplabels) {
        grouplabels = std::make_unique<TgroupLabels>();
        // The callback holds this object's address, so the choice must stay at the same place for
        // as long as its group labels are in use.
        grouplabels->onData = {this, &TstyleChoice::doGroupData};
    }
    grouplabels->labelOptions.clear();
    for (const TlabelOption& o : labelOptions)
        grouplabels->labelOptions.push_back(o.id);
    grouplabels->asMetres = labelCircleAsMetres;
    grouplabels->allowDuplicates = labelDuplicates;
    // The font size follows the circle: a diameter of 10 gives 2.5.
    grouplabels->fontMM = labelCircleDia / 4;
    grouplabels->labelType = labelBackground;
    grouplabels->arrowType = labelArrow;
    // The objects are handed over last, when the settings above are already in place.
    grouplabels->setg(objects);
}

void TstyleChoice::doGroupData(plat::TObject* sender) {
    auto* labels = dynamic_cast<TgroupLabels*>(sender);
    // Column -16 is the request for a style name. For other columns pendingString stays as the
    // sender left it.
    if (labels && labels->pendingGob && labels->pendingCol == -16)
        labels->pendingString = styleName(*labels->pendingGob);
}

void TstyleChoice::applyStyles(TgobArray& g) {
    // Options 1 to 3 write the chosen codes into the objects; under the others the objects keep
    // their microstyle. An object for which chooseStyle() finds no entry keeps its own too.
    if (option < 1 || option > 3)
        return;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* ob = g.getItem(i);
        if (!ob)
            continue;
        if (TmicroLibraryItem* e = chooseStyle(*ob))
            ob->microstyle = e->codes;
    }
}

std::string TstyleChoice::fieldValue(Tgob& ob) const {
    // Cut to the last four digits as in numberKey(), so style number 20012 gives "12".
    if (fieldid == kFieldStyleNumber)
        return std::to_string(ob.styleNumber % 10000);
    if (fieldid == kFieldCaption)
        return ob.caption();
    if (fieldid == kFieldId)
        return ob.getid();
    // Lower ids are the layer's own columns. What is left goes to linkedValue(), which returns
    // empty text for an id below 1000.
    if (fieldid >= 0 && fieldid <= 999)
        return ob.rawValue(fieldid);
    return linkedValue(ob, fieldid);
}

TmicroLibraryItem* TstyleChoice::chooseStyle(Tgob& ob) {
    mli = nullptr;
    // Options 0 and 5 mean that no rule was named, and they are turned into 4 for good here.
    // loadfromStr() leaves 5 when its text holds no option.
    if (option == 0 || option == 5)
        option = 4;
    const int32_t type = ob.obType();
    switch (option) {
    case 1:
        mli = oneStyleOf(type);
        break;
    case 4:
        mli = findNumber(type, ob.styleNumber);
        // A style number the library doesn't know falls back to the type's default. Options 2 and
        // 3 have no such fallback: without a match they return null, and the caller must cope with
        // that.
        if (!mli)
            mli = defaultEntry(type);
        break;
    case 2:
    case 3: {
        const std::string v = fieldValue(ob);
        if (v.empty())
            break;
        if (option == 2) {
            int64_t n = 0;
            // Text that isn't a whole number, or doesn't fit 32 bits, is looked up as 0, so "abc"
            // gets the entry numbered 0 if there is one. Empty text left the switch earlier and
            // gets no style.
            if (!wholeNumber(v, n) || n < INT32_MIN || n > INT32_MAX)
                n = 0;
            mli = findNumber(type, static_cast<int32_t>(n));
        } else {
            mli = findName(type, v);
        }
        break;
    }
    default:
        break;
    }
    return mli;
}

void TstyleChoice::doWantStyle(plat::TObject* sender) {
    auto* r = senderAs<TvecDraw>(sender);
    // A sender other than the renderer means that a drawing is about to start, so the index is
    // built and no object is looked at.
    if (!r) {
        prepare();
        return;
    }
    r->groupLabels = grouplabels && grouplabels->found ? grouplabels.get() : nullptr;
    // Cleared before each answer, or an object without a style would take over the previous
    // object's.
    r->pendingStyles = nullptr;
    if (!r->pendingGob)
        return;
    // The renderer gets the address of the entry's codes, not a copy, so the library must stay
    // unchanged until the renderer is done with them.
    if (TmicroLibraryItem* e = chooseStyle(*r->pendingGob))
        r->pendingStyles = &e->codes;
}

void TstyleChoice::doWantCaptions(plat::TObject* sender) {
    auto* r = senderAs<TvecDraw>(sender);
    if (!r)
        return;
    // Without an object the renderer is asking whether labels are drawn at this scale at all;
    // setting pendingScale to 0 says no.
    if (!r->pendingGob) {
        if (!labelsAtScale(r->pendingScale))
            r->pendingScale = 0;
        return;
    }
    for (std::string& line : labelTexts(*r->pendingGob, r->pendingScale))
        r->pendingCaptions.add(line);
    // labelTexts() has just set fLabelActive, so this test must stay behind the loop.
    if (!fLabelActive)
        return;
    r->pendingOffsetX = labelOffsetX;
    r->pendingOffsetY = labelOffsetY;
    r->circleDia = labelCircleDia;
    // Background 4 ("defined") draws labels with this choice's own codes. pendingStyles then
    // points into this object, and other backgrounds leave it as it was.
    if (labelBackground == 4)
        r->pendingStyles = &labelCodes;
}

// Follows the rules of chooseStyle() but gives a name and leaves mli alone. It also falls back to
// the type's default entry where chooseStyle() returns null, as for an unknown number under option
// 2.
std::string TstyleChoice::styleName(Tgob& ob) {
    if (option == 0 || option == 5)
        option = 4;
    const int32_t type = ob.obType();
    TmicroLibraryItem* e = nullptr;
    switch (option) {
    case 1:
        e = oneStyleOf(type);
        break;
    case 2: {
        int64_t n = 0;
        // Text that is no whole number gives an empty name here, whereas chooseStyle() looks up
        // number 0 for it.
        if (!wholeNumber(fieldValue(ob), n) || n < INT32_MIN || n > INT32_MAX)
            return {};
        e = findNumber(type, static_cast<int32_t>(n));
        break;
    }
    case 3: {
        const std::string v = fieldValue(ob);
        // The text in the data is itself the name, and it is returned even when the library has no
        // such entry.
        if (!v.empty())
            return v;
        break;
    }
    case 4:
        e = findNumber(type, ob.styleNumber);
        break;
    default:
        break;
    }
    if (!e)
        e = defaultEntry(type);
    return e ? e->name : std::string();
}

bool TstyleChoice::labelsAtScale(double scale) const {
    // The lower limit belongs to the range and the upper one doesn't: with 500 and 2500, scale 500
    // shows labels and 2500 doesn't. labelVisible is not looked at here but in labelTexts().
    return !labelOptions.empty() && labelDropIn <= scale && scale < labelDropOut;
}

bool TstyleChoice::isDefaultCaption() const {
    return labelOptions.size() == 1 && labelOptions[0].id == 1;
}

std::string TstyleChoice::labelText(Tgob& ob, const TlabelOption& o, double scale) {
    const TgobArray* g = ob.g;
    // Finds the spot whose coordinates the label quotes: the object's seed point if it has one,
    // otherwise a point worked out from the geometry. The worked-out point isn't stored in the
    // object, so it is found anew for each label.
    auto labelPoint = [&](double& x, double& y) {
        x = ob.seedx;
        y = ob.seedy;
        if (x != seedNotComputed)
            return;
        const int32_t t = ob.obType();
        if ((t == kPoint || t == kText) && !ob.xy.empty() && !ob.xy[0].empty()) {
            x = ob.xy[0][0].x;
            y = ob.xy[0][0].y;
        } else if (t == kLine && !ob.xy.empty() && !ob.xy[0].empty()) {
            // Halfway along the line.
            const Txyvalues& v = ob.xy[0];
            double total = 0;
            for (std::size_t i = 1; i < v.size(); ++i)
                total += std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
            // Walks along the line until half its length is used up. For (0,0), (4,0), (4,2) the
            // total is 6 and left is 3; the first piece is 4 long, so the point lies 3/4 along it,
            // at (3,0).
            double left = total / 2;
            x = v[0].x;
            y = v[0].y;
            for (std::size_t i = 1; i < v.size(); ++i) {
                const double d = std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
                // Testing d > 0 avoids dividing by zero at repeated points. A line whose points
                // all coincide runs through the loop and ends at its last point.
                if (d >= left && d > 0) {
                    x = v[i - 1].x + (v[i].x - v[i - 1].x) * left / d;
                    y = v[i - 1].y + (v[i].y - v[i - 1].y) * left / d;
                    return;
                }
                left -= d;
                x = v[i].x;
                y = v[i].y;
            }
        } else if (!(lineman && lineman->seedPoint(x, y, ob.xy))) {
            // The middle of the bounding box serves when lineman is missing or finds no seed
            // point, and also for points, texts and lines without coordinates.
            x = (ob.x1 + ob.x2) / 2;
            y = (ob.y1 + ob.y2) / 2;
        }
    };
    double x = 0;
    double y = 0;
    switch (o.id) {
    case 1:
        return ob.caption();
    case 3:
        // The two bytes are the UTF-8 form of the superscript 2. Objects outside an array have no
        // decimal setting and get 2 places.
        return fixed(ob.getarea(), g ? g->areaDecPlaces : 2) + "m\xC2\xB2";
    case 4:
        return fixed(ob.getlength(), g ? g->linearDecPlaces : 2) + "m";
    case 8:
        return std::to_string(ob.styleNumber);
    case 9:
        return styleName(ob);
    case 10: {
        labelPoint(x, y);
        // Up to scale 1250 coordinates show centimetres; above that, whole metres.
        const int32_t d = scale <= 1250 ? 2 : 0;
        return fixed(x, d) + "m, " + fixed(y, d) + "m";
    }
    case 11:
    case 12:
    case 13: {
        labelPoint(x, y);
        // 10, 8 and 6 figures: 1 m, 10 m and 100 m, with blanks when asked.
        const int32_t format = (labelOSgap ? 87 : 83) - (o.id - 11);
        // Ids 11, 12 and 13 give formats 87, 86 and 85 with blanks, or 83, 82 and 81 without.
        return Tunits::OrdnanceSurveyStr(x, y, format);
    }
    case 14:
        labelPoint(x, y);
        return Tunits::OrdnanceSurveyStr(x, y, 80);
    case 20:
        return ob.getid();
    case 26:
        // One hectare is 10000 square metres, so an area of 25000 reads "2.50 ha" with two
        // decimals.
        return fixed(ob.getarea() / 10000.0, g ? g->HaDecPlaces : 2) + " ha";
    default:
        // Id 103 reads own column 3. An id with neither a case above nor a column band comes back
        // empty from linkedValue(), and labelTexts() then leaves it out.
        if (o.id >= 100 && o.id <= 999)
            return ob.getcol(o.id - 100);
        return linkedValue(ob, o.id);
    }
}

std::vector<std::string> TstyleChoice::labelTexts(Tgob& ob, double scale) {
    std::vector<std::string> lines;
    // Kept as a member because doWantCaptions() reads it right after this call. The scale doesn't
    // decide here whether labels show; it is passed on for the decimals of coordinates.
    fLabelActive = !labelOptions.empty() && labelVisible;
    if (!fLabelActive)
        return lines;
    for (const TlabelOption& o : labelOptions) {
        // Most objects have no caption of their own: there is no text to build for it.
        if (o.id == 1 && ob.caption().empty())
            continue;
        std::string t = labelText(ob, o, scale);
        if (t.empty())
            continue;
        // The marker goes in front of the whole text before it is split, so the first piece alone
        // carries it: "A|B" with background 2 gives "[circle]A" and "B".
        if (ob.obType() == kPolygon && labelBackground == 2)
            t = "[circle]" + t;
        else if (ob.obType() == kPolygon && labelBackground == 3)
            t = "[split]" + t;
        for (std::string& piece : splitText(t, '|'))
            lines.push_back(std::move(piece));
    }
    return lines;
}

// ---- reading and writing

void TstyleChoice::setOneStyles(const std::string& text, bool byNumberBand) {
    // Reads "one style:polygon:line:point:text". The order of the ids must match the arrays below
    // and the text SaveToIni() writes.
    option = 1;
    const std::size_t colon = text.find(':');
    const std::vector<std::string> parts = colon == std::string::npos
                                               ? std::vector<std::string>{}
                                               : splitText(text.substr(colon + 1), ':');
    uint32_t* ids[] = {&onePoly, &oneLine, &onePoint, &oneText};
    const uint32_t defaults[] = {kPolyDefault, kLineDefault, kPointDefault, kTextDefault};
    for (std::size_t i = 0; i < 4; ++i) {
        int64_t v = 0;
        // A part that is missing, unreadable, zero or too large for 32 bits gets its type's
        // default, so "one style:12" sets the polygon id to 12 and the other three to their
        // defaults.
        const bool ok = i < parts.size() && wholeNumber(parts[i], v) && v > 0 && v <= UINT32_MAX;
        *ids[i] = ok ? static_cast<uint32_t>(v) : defaults[i];
    }
    if (byNumberBand) {
        // Older definitions: the style number of the first id gives the four ids.
        const uint32_t n = onePoly % 10000;
        // With a first id of 20012, n is 12 and each type gets its default plus 12, whatever the
        // other parts said.
        for (std::size_t i = 0; i < 4; ++i)
            *ids[i] = n + defaults[i];
    }
    // prepare() falls back on these names when an id isn't found, so names left from an earlier
    // choice could bind the wrong entry.
    onePolyName.clear();
    oneLineName.clear();
    onePointName.clear();
    oneTextName.clear();
    // Names can be read only while a library is indexed. Both loaders call setFile() first, which
    // drops the index, so after loading the names stay empty.
    if (indexed) {
        std::string* names[] = {&onePolyName, &oneLineName, &onePointName, &oneTextName};
        for (std::size_t i = 0; i < 4; ++i) {
            const int32_t at = indexed->find(*ids[i]);
            if (at >= 0)
                *names[i] = indexed->getItem(at)->name;
        }
    }
}

void TstyleChoice::readLabels(const std::string& value) {
    labelOptions.clear();
    std::string text = value;
    // The prefix is optional: "multiple:area|z" and "area|z" give the same list.
    if (startsWithText(text, "multiple:"))
        text = text.substr(9);
    for (const std::string& raw : splitText(text, '|')) {
        const std::string part = trimmed(raw);
        if (part.empty())
            continue;
        const std::size_t colon = part.find(':');
        if (colon == std::string::npos) {
            // Known labels are stored in the table's spelling, so "No label" becomes "none" with
            // id 0, and an unknown word becomes the default caption.
            const int32_t labelId = labelIdOf(part);
            const std::string known = labelNameOf(labelId);
            labelOptions.push_back({known.empty() ? part : known, labelId});
            continue;
        }
        const std::string prefix = part.substr(0, colon);
        const std::string name = part.substr(colon + 1);
        // The file holds the plain word "data", while the stored text uses word("data"). Any other
        // prefix is treated as a linked column.
        if (plat::sameTextAscii(prefix, "data")) {
            const int32_t index = columnIndex(name);
            // An entry whose column is missing keeps its name and is bound (or dropped) when a
            // drawing starts.
            labelOptions.push_back({word("data") + ": " + name, 100 + (index < 0 ? 0 : index)});
        } else {
            // A linked entry whose table is away keeps its name and is bound when a drawing
            // starts with the table there.
            const int32_t index = linkedIndex(name);
            // Index 0 stands in for a column that can't be found or lies beyond the band. The id
            // then still marks the entry as linked, and prepare() binds it by the name after the
            // colon.
            labelOptions.push_back({word("external data") + ": " + name,
                                    1000 + (index < 0 || index > 8999 ? 0 : index)});
        }
    }
}

void TstyleChoice::setFieldId(bool fromIni) {
    // One style per type needs no field, so fieldid stays as it is. The same goes for an empty
    // field, which matches none of the branches below.
    if (option == 1)
        return;
    if (plat::sameTextAscii(field, "qvcaption"))
        fieldid = kFieldCaption;
    else if (plat::sameTextAscii(field, "qvid"))
        fieldid = kFieldId;
    else if (plat::sameTextAscii(field, "qvstylenum")) {
        fieldid = kFieldStyleNumber;
        // Choosing by the object's own style number is what option 4 does, so the ini form is
        // turned into it. loadfromStr() passes false and keeps its option.
        if (fromIni)
            option = 4;
    } else if (startsWithText(field, "external:")) {
        // Nine characters are the length of "external:". Column 4 of the linked table gives 1004;
        // a column not found gives -1, which fieldValue() reads as empty text.
        const int32_t index = linkedIndex(trimmed(field.substr(9)));
        fieldid = index >= 0 && index <= 8999 ? 1000 + index : -1;
    } else if (!field.empty()) {
        const int32_t i = columnIndex(field);
        fieldid = i >= 0 && i <= 999 ? i : -1;
    }
}

void TstyleChoice::loadFromIni(const std::string& group, const TQVini& ini, Tcolumns* cols) {
    // Set before anything is parsed, because setFieldId() and readLabels() look up column names in
    // it.
    columns = cols;
    field.clear();
    fieldid = kFieldStyleNumber;
    setFile(ini.readString(group, "styles", ""));
    option = 4;
    labelBackground = 1;
    labelArrow = -1;
    labelArrowWidth = 0.4;

    const std::string choice =
        ini.readString(group, projectVersion == 3 ? "style choice" : "style option", "default");
    int64_t n = 0;
    if (projectVersion == 3 && wholeNumber(choice, n)) {
        // Version 3 may hold a bare number. It is treated as the first id of a "one style" text,
        // and its last four digits then give the four ids.
        setOneStyles("one style:" + std::to_string(n), true);
    } else if (startsWithText(choice, "one style")) {
        setOneStyles(choice, projectVersion == 3 || projectVersion == 4);
    } else if (startsWithText(choice, "number by data") || startsWithText(choice, "name by data")) {
        option = startsWithText(choice, "number") ? 2 : 3;
        const std::size_t colon = choice.find(':');
        field = colon == std::string::npos ? std::string() : choice.substr(colon + 1);
    }
    // Needs both option and field, so it follows the parsing of the choice. It may still change
    // option to 4.
    setFieldId(true);

    log("TstyleChoice.loadfromini a");
    if (projectVersion == 3) {
        const std::string label = ini.readString(group, "label", "none");
        if (plat::sameTextAscii(label, "Display label"))
            readLabels("default caption");
        else if (plat::sameTextAscii(label, "No label"))
            readLabels("none");
        else
            readLabels(label);
    } else if (projectVersion == 4) {
        const std::string style = ini.readString(group, "label style", "");
        // The part up to the first comma names the style; without a comma the whole text is
        // compared.
        if (plat::sameTextAscii(style.substr(0, style.find(',')), "circle")) {
            labelOptions = {{"id", 20}};
            labelBackground = 3;
        } else {
            std::string label = ini.readString(group, "label option", "default caption");
            readLabels(label);
            for (TlabelOption& o : labelOptions)
                if (o.id == 3) {
                    // In version 4 the area label meant hectares, so id 3 becomes 26 and the text
                    // is changed with it to keep the pair consistent.
                    o.id = 26;
                    o.text = labelNameOf(26);
                }
        }
    } else {
        // The live layer shows captions when the entry is missing, other layers show nothing.
        // SaveToIni() relies on this when it writes "none" for a live layer without labels.
        readLabels(ini.readString(group, "label option",
                                  plat::sameTextAscii(group, "live") ? "default caption" : "none"));
    }
    log("TstyleChoice.loadfromini b");

    labelDropIn = ini.readFloat(group, "label drop in", 0);
    labelDropOut = ini.readFloat(group, "label drop out", 10000000);
    labelOffsetX = ini.readFloat(group, "x offset", 0);
    labelOffsetY = ini.readFloat(group, "y offset", 0);
    labelCircleDia = ini.readFloat(group, "circle dia", 10);
    labelCircleAsMetres =
        plat::sameTextAscii(ini.readString(group, "circle as metres", "no"), "yes");
    labelOSgap = plat::sameTextAscii(ini.readString(group, "os gap", "no"), "yes");
    labelDuplicates = plat::sameTextAscii(ini.readString(group, "allow duplicates", "no"), "yes");
    labelVisible = plat::sameTextAscii(ini.readString(group, "label visible", "yes"), "yes");
    withBlueDots = plat::sameTextAscii(ini.readString(group, "with blue dots", "yes"), "yes");
    showVertices = plat::sameTextAscii(ini.readString(group, "show vertices", "no"), "yes");
    // Compared with "no", so any other text keeps the boundaries on; the switches above are on
    // only for "yes".
    showBoundaries = !plat::sameTextAscii(ini.readString(group, "show boundaries", "yes"), "no");
    borderField = ini.readString(group, "border field", "");
    inLegend =
        plat::sameTextAscii(ini.readString(group, "include in legend",
                                           plat::sameTextAscii(group, "live") ? "yes" : "no"),
                            "yes");
    // A split circle already set by a version 4 label style must not be overwritten by this entry
    // or its default.
    if (labelBackground == 1) {
        const std::string bg = ini.readString(group, "label background", "style");
        labelBackground = plat::sameTextAscii(bg, "circle")         ? 2
                          : plat::sameTextAscii(bg, "split circle") ? 3
                          : plat::sameTextAscii(bg, "defined")      ? 4
                                                                    : 1;
    }
    labelArrow = ini.readInteger(group, "default arrow", -1);
    labelArrowWidth = ini.readFloat(group, "default arrow width", 0.4);
    labelCodes.clear();
    // Pairs look like "12,3 15,-1". A pair without a comma, or with a part that isn't a 32-bit
    // whole number, is skipped, and so is the one empty piece that an empty entry gives.
    for (const std::string& pair : splitText(ini.readString(group, "label codes", ""), ' ')) {
        const std::size_t comma = pair.find(',');
        int64_t code = 0;
        int64_t value = 0;
        if (comma != std::string::npos && wholeNumber(pair.substr(0, comma), code) &&
            wholeNumber(pair.substr(comma + 1), value) && code >= INT32_MIN && code <= INT32_MAX &&
            value >= INT32_MIN && value <= INT32_MAX)
            labelCodes.push_back({static_cast<int32_t>(code), static_cast<int32_t>(value)});
    }
    log("TstyleChoice.loadfromini z");
}

// Most settings are written only when they differ from what loadFromIni() assumes for a missing
// entry, so a default changed in one method must be changed in the other. Entries already in the
// group aren't removed here, so an old value would survive a return to the default.
void TstyleChoice::SaveToIni(const std::string& group, TQVini& ini) const {
    const bool live = plat::sameTextAscii(group, "live");
    if (!fstylefile.empty())
        ini.writestring(group, "styles", fstylefile);
    std::string f = field;
    // Writes the column's present name instead of its index, so the choice survives reordered
    // columns. A field starting with "external:" passes through unchanged, and one that can't be
    // resolved against the present columns becomes "qvcaption".
    if (option == 2 || option == 3) {
        if (fieldid == kFieldStyleNumber)
            f = "qvstylenum";
        else if (fieldid == kFieldId)
            f = "qvid";
        else if (fieldid >= 0 && columns && fieldid < columns->count())
            f = columns->getName(fieldid);
        else if (!columns && !field.empty())
            f = field; // the layer's file is not read (yet): its field is kept as it was read
        else if (!startsWithText(field, "external:"))
            f = "qvcaption";
    }
    // Options 0, 4 and 5 write nothing, and a missing entry is read back as 4.
    if (option == 1)
        ini.writestring(group, "style option",
                        "one style:" + std::to_string(onePoly) + ":" + std::to_string(oneLine) +
                            ":" + std::to_string(onePoint) + ":" + std::to_string(oneText));
    else if (option == 2)
        ini.writestring(group, "style option", "number by data:" + f);
    else if (option == 3)
        ini.writestring(group, "style option", "name by data:" + f);

    if (!labelOptions.empty()) {
        std::string joined;
        for (const TlabelOption& o : labelOptions) {
            if (!joined.empty())
                joined += "|";
            const std::size_t colon = o.text.find(':');
            const std::string name =
                colon == std::string::npos ? o.text : trimmed(o.text.substr(colon + 1));
            // The fixed words "data:" and "external data:" replace whatever stands in front of the
            // colon, because readLabels() looks for the plain word: {"data: Owner", 103} is saved
            // as "data:Owner".
            if (o.id >= 100 && o.id <= 999)
                joined += "data:" + name;
            else if (o.id >= 1000 && o.id <= 9999)
                joined += "external data:" + name;
            else
                joined += labelNameOf(o.id).empty() ? o.text : labelNameOf(o.id);
        }
        ini.writestring(group, "label option",
                        labelOptions.size() > 1 ? "multiple:" + joined : joined);
    } else if (live) {
        // The live layer reads a missing entry as the caption.
        ini.writestring(group, "label option", "none");
    }
    if (!labelVisible)
        ini.writestring(group, "label visible", "no");
    if (live && !withBlueDots)
        ini.writestring(group, "with blue dots", "no");
    if (showVertices)
        ini.writestring(group, "show vertices", "yes");
    if (!showBoundaries)
        ini.writestring(group, "show boundaries", "no");
    if (!borderField.empty())
        ini.writestring(group, "border field", borderField);
    if (labelDropIn > 0)
        ini.writestring(group, "label drop in", realText(labelDropIn));
    if (labelDropOut != 10000000)
        ini.writestring(group, "label drop out", realText(labelDropOut));
    // The default is yes for the live layer and no for others, so the entry is needed when the two
    // values differ.
    if (inLegend != live)
        ini.writestring(group, "include in legend", yesNo(inLegend));
    // Backgrounds 2 to 4 use names 0 to 2 of the array. Background 1 is the default and isn't
    // written.
    if (labelBackground >= 2 && labelBackground <= 4) {
        static const char* const kBackgrounds[] = {"circle", "split circle", "defined"};
        ini.writestring(group, "label background", kBackgrounds[labelBackground - 2]);
    }
    if (labelArrow != -1)
        ini.writeInteger(group, "default arrow", labelArrow);
    if (labelArrowWidth != 0.4)
        ini.writestring(group, "default arrow width", realText(labelArrowWidth));
    if (labelCircleDia != 10)
        ini.writestring(group, "circle dia", realText(labelCircleDia));
    if (labelCircleAsMetres)
        ini.writestring(group, "circle as metres", "yes");
    if (labelOSgap)
        ini.writestring(group, "os gap", "yes");
    if (labelDuplicates)
        ini.writestring(group, "allow duplicates", "yes");
    if (labelOffsetX != 0)
        ini.writestring(group, "x offset", realText(labelOffsetX));
    if (labelOffsetY != 0)
        ini.writestring(group, "y offset", realText(labelOffsetY));
    // Gives the blank-separated "code,value" pairs that loadFromIni() splits again.
    if (!labelCodes.empty()) {
        std::string codes;
        for (const auto& p : labelCodes)
            codes += (codes.empty() ? "" : " ") + std::to_string(p.x) + "," + std::to_string(p.y);
        ini.writestring(group, "label codes", codes);
    }
}

void TstyleChoice::loadfromStr(const std::string& value) {
    field.clear();
    fieldid = kFieldStyleNumber;
    // Stays 5 if the text names no option, and chooseStyle() or styleName() later turns it into 4.
    // Columns and label settings such as offsets and scale limits keep their present values.
    option = 5;
    setFile({});
    onePolyName.clear();
    oneLineName.clear();
    onePointName.clear();
    oneTextName.clear();
    labelOptions.clear();
    for (const std::string& part : splitText(value, ';')) {
        // Only the first equals sign divides key from value, so a value may contain more of them
        // but no semicolon. Pieces without one, such as the empty piece after a final semicolon,
        // are skipped.
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string k = trimmed(part.substr(0, eq));
        const std::string v = trimmed(part.substr(eq + 1));
        if (plat::sameTextAscii(k, "file")) {
            setFile(v);
        } else if (plat::sameTextAscii(k, "option")) {
            if (startsWithText(v, "one style"))
                setOneStyles(v, false);
            else if (startsWithText(v, "number by data") || startsWithText(v, "name by data")) {
                option = startsWithText(v, "number") ? 2 : 3;
                const std::size_t colon = v.find(':');
                field = colon == std::string::npos ? std::string() : v.substr(colon + 1);
            }
        } else if (plat::sameTextAscii(k, "label")) {
            readLabels(v);
        }
    }
    // Done after the loop, because the parts may come in any order and the field can't be resolved
    // until the option is known.
    setFieldId(false);
}

} // namespace qv
