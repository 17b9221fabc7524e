/*
 * Keeps a style set: an ordered list that owns its entries, with the defaults for polygon, line,
 * point and text put in front by the constructor. An entry stores only the codes that differ from
 * their defaults, so reading falls back to the default and writing a default removes the pair. Ids
 * are split into bands by object type, and a multiple of uidBand marks a default; lookup, listing
 * and sorting rely on that. Lookups return a position or -1, which getItem, exchange, Delete and
 * remove reject. Entries of a legend can follow other style files, from which updateLegend
 * refreshes them.
 */
#include "styles/TmicroLibrary.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TdraRecords.h"
#include "objects/r_Dra.h"
#include "platform/sys/TStringList.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroStyle.h"
#include "styles/r_fancyStyle.h"
#include "symbols/TcustomSymbols.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <unordered_set>

namespace qv {

namespace r_microLibrary {
// Not owned here. The destructor of the set it points to resets it, and updateLegend reads from it
// instead of the file for entries linked to projectStylefile.
TmicroLibrary* projectStyles = nullptr;
std::string projectStylefile;
bool (*legacyStyleImporter)(const std::string& source, const std::string& target) = nullptr;
} // namespace r_microLibrary

namespace {

constexpr int32_t obPointT = 1;
constexpr int32_t obLineT = 2;
constexpr int32_t obPolygonT = 6;
constexpr int32_t obTextT = 20;

// Ids are drawn from a generator of the style sets' own, seeded once: nothing else draws from it
// or reseeds it, so two sets made in the same clock tick never share a sequence of ids.
uint32_t drawId() {
    static std::mt19937 gen{std::random_device{}()};
    // Starting at 1 keeps band plus draw off the band's base, which is the id of that type's
    // default.
    static std::uniform_int_distribution<uint32_t> dist(1, 999999998);
    return dist(gen);
}

// Entries without an owner take their defaults from a plain record table, built once at the first
// such call. Negative codes are not looked up there and give 0.
int32_t defaultOfCode(const TmicroStyle* ms, int32_t code) {
    if (ms)
        return ms->defaultValue(code);
    static const TFancyStyleData records;
    return code < 0 ? 0 : records.getDefault(code);
}

// Folds A to Z only. The bytes of multibyte UTF-8 characters stay as they are, so accented
// capitals still differ from their small letters.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// ICU's collator for the user's locale at a strength that ignores letter case.
class Tcollator {
public:
    Tcollator() {
        UErrorCode status = U_ZERO_ERROR;
        coll_ = ucol_open(uloc_getDefault(), &status);
        if (U_FAILURE(status)) {
            // ICU calls return at once when handed a failing status, so it has to be reset before
            // the second attempt.
            status = U_ZERO_ERROR;
            coll_ = ucol_open("", &status);
        }
        if (coll_)
            ucol_setStrength(coll_, UCOL_SECONDARY);
    }
    ~Tcollator() {
        if (coll_)
            ucol_close(coll_);
    }
    // A copy would hold the same collator and close it a second time.
    Tcollator(const Tcollator&) = delete;
    Tcollator& operator=(const Tcollator&) = delete;
    [[nodiscard]] bool less(const std::string& a, const std::string& b) const {
        if (!coll_)
            return lowered(a) < lowered(b);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            ucol_strcollUTF8(coll_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        // A failed comparison reports "not less" both ways, which makes the two names equal and
        // leaves them in their old order under the stable sort.
        return U_SUCCESS(status) && r == UCOL_LESS;
    }

private:
    UCollator* coll_ = nullptr;
};

// The error_code overload reports a missing or unreadable file through ok instead of throwing. The
// returned time means nothing when ok is false.
std::filesystem::file_time_type modified(const std::string& name, bool& ok) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(name, ec);
    ok = !ec;
    return t;
}

} // namespace

// Polygons and unlisted types share band 0, so the four defaults have the ids 0, uidBand, 2 *
// uidBand and 3 * uidBand.
uint32_t uidBandOf(int32_t obtype) {
    switch (obtype) {
    case obLineT:
        return uidBand;
    case obPointT:
        return 2 * uidBand;
    case obTextT:
        return 3 * uidBand;
    default:
        return 0;
    }
}

// ---- TmicroLibraryItem

int32_t TmicroLibraryItem::getvalue(int32_t code) const {
    // Negative codes name properties held in fields of their own, such as -11 for UserStyleNum in
    // setvalue, and are not kept in codes.
    if (code < 0)
        return 0;
    return getStyleValue(codes, code, defaultOfCode(ms, code));
}

// Keeps codes sparse, with at most one pair added per code. If the default is 5, setting 7 stores
// a pair and setting 5 afterwards erases it again, so the entry follows the default from then on.
// Negative codes other than -11 are ignored.
void TmicroLibraryItem::setvalue(int32_t code, int32_t value) {
    if (code >= 0) {
        const auto it = std::find_if(codes.begin(), codes.end(),
                                     [code](const TPoint& p) { return p.x == code; });
        if (value != defaultOfCode(ms, code)) {
            if (it != codes.end())
                it->y = value;
            else
                codes.push_back({code, value});
        } else if (it != codes.end()) {
            codes.erase(it);
        }
        // Set even when the value is the one the entry already had.
        changed = true;
    } else if (code == -11) {
        UserStyleNum = value;
        changed = true;
    }
}

// Copies content but not identity: uid, ms and flag stay those of the target. Because codes holds
// only differences, a code absent from it resolves to the defaults of the target's owner, not the
// source's.
void TmicroLibraryItem::assign(const TmicroLibraryItem& source) {
    if (&source == this)
        return;
    name = source.name;
    notes = source.notes;
    category = source.category;
    heightmm = source.heightmm;
    legGap = source.legGap;
    legBorder = source.legBorder;
    legLabel = source.legLabel;
    legName = source.legName;
    legAutoUpdate = source.legAutoUpdate;
    legStylefile = source.legStylefile;
    withLine = source.withLine;
    withBreak = source.withBreak;
    obtype = source.obtype;
    UserStyleNum = source.UserStyleNum;
    codes = source.codes;
    changed = true;
}

// ---- TmicroLibrary

TmicroLibrary::TmicroLibrary(const std::string& fileName, TmicroStyle* owner) : ms(owner) {
    // The defaults have to be in the list before anything is loaded, since they are found by their
    // positions 0 to 3.
    addDefaults();
    // Scratch entry that defaultStyle fills and hands out for numbered line styles.
    tempMli = std::make_unique<TmicroLibraryItem>();
    tempMli->ms = ms;
    intStyleSetSymbols = TcustomSymbols::createEmpty();
    symbolsOption = 1;
    if (!fileName.empty())
        (void)loadfromfile(fileName);
    // A newly built set counts as unmodified, whatever loading did to this flag.
    changed = false;
}

TmicroLibrary::~TmicroLibrary() {
    // The set named as the project's styles goes with its project: nobody may read it after.
    if (r_microLibrary::projectStyles == this)
        r_microLibrary::projectStyles = nullptr;
    try {
        a.clear();
    } catch (...) {
        r_base::log("destroy microlibrary exception");
    }
}

void TmicroLibrary::addDefaults() {
    const std::string defaultWord = word("styles", "global default");
    // The order is fixed: findOrDefault and defaultStyle return positions 0, 1, 2 and 3 for
    // polygon, line, point and text.
    for (const int32_t t : {obPolygonT, obLineT, obPointT, obTextT}) {
        auto e = std::make_unique<TmicroLibraryItem>();
        e->ms = ms;
        e->obtype = t;
        e->uid = uidBandOf(t);
        // A number of -1 keeps the defaults out of listings whose minimum is 0; loadList adds them
        // separately.
        e->UserStyleNum = -1;
        e->name = defaultWord + " " + r_Dra::ObTypeStr(t);
        a.push_back(std::move(e));
    }
}

TmicroLibraryItem* TmicroLibrary::getItem(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return a[static_cast<std::size_t>(index)].get();
}

// Compares addresses, not contents. The -1 for a foreign entry is passed on to exchange, Delete
// and remove, whose range checks turn it into no action.
int32_t TmicroLibrary::IndexOf(const TmicroLibraryItem* item) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() == item)
            return static_cast<int32_t>(i);
    return -1;
}

// The polygon default is first and is the one with id 0, so looking at the front entry is enough.
bool TmicroLibrary::withDefaults() const {
    return !a.empty() && a.front()->uid == 0;
}

bool TmicroLibrary::anyChange() const {
    if (changed)
        return true;
    return std::any_of(a.begin(), a.end(), [](const auto& e) { return e->changed; });
}

void TmicroLibrary::clearDefaults() {
    // Runs backwards so that an erase does not shift entries still to be visited. Afterwards
    // positions 0 to 3 no longer stand for the defaults.
    for (int32_t i = getcount() - 1; i >= 0; --i)
        if (a[static_cast<std::size_t>(i)]->uid % uidBand == 0)
            a.erase(a.begin() + i);
}

// Leaves defaultLegendItemHeight and suppresslegendLabels as they are; assign does copy both.
void TmicroLibrary::resetLegend() {
    legColumnWidth = 70;
    legPatchWidth = 20;
    legFont = "Arial";
    legFontSize = 2.5;
    legTitleBold = false;
    legTitleItalic = false;
    legTitleColour = 0;
    legTitle.clear();
    legTitleSize = 3.5;
    legTitleFont = "Arial";
    legSpace = 0;
}

void TmicroLibrary::clear() {
    resetLegend();
    if (a.empty())
        return;
    // Entries before firstStyle() survive here, whereas clearAll drops the whole list.
    a.erase(a.begin() + firstStyle(), a.end());
    intStyleSetSymbols->clear();
    symbolsFile.clear();
    symbolsOption = 1;
}

void TmicroLibrary::clearAll() {
    a.clear();
    resetLegend();
}

// Picks the symbols by symbolsOption: 0 the set's own, 1 the shared library, 2 an external file.
// The caller does not own the result and must expect nullptr for other options.
TcustomSymbols* TmicroLibrary::getSSS() {
    switch (symbolsOption) {
    case 0:
        return intStyleSetSymbols.get();
    case 1:
        return &dra::symbolLibrary();
    case 2:
        // Built at the first request and reused afterwards. It is marked readonly because the
        // symbols belong to another file.
        if (!extStyleSetSymbols) {
            extStyleSetSymbols = std::make_unique<TcustomSymbols>(symbolsFile);
            extStyleSetSymbols->readonly = true;
        }
        return extStyleSetSymbols.get();
    default:
        return nullptr;
    }
}

void TmicroLibrary::assign(const TmicroLibrary& source) {
    // Copying onto itself would erase the very entries that are to be copied.
    if (&source == this)
        return;
    legColumnWidth = source.legColumnWidth;
    legPatchWidth = source.legPatchWidth;
    legFont = source.legFont;
    legFontSize = source.legFontSize;
    legTitle = source.legTitle;
    legTitleFont = source.legTitleFont;
    legTitleSize = source.legTitleSize;
    legTitleBold = source.legTitleBold;
    legTitleItalic = source.legTitleItalic;
    legTitleColour = source.legTitleColour;
    legSpace = source.legSpace;
    defaultLegendItemHeight = source.defaultLegendItemHeight;
    suppresslegendLabels = source.suppresslegendLabels;
    // This set keeps its own defaults; only the source's entries from firstStyle() on are taken
    // over.
    a.erase(a.begin() + firstStyle(), a.end());
    for (int32_t i = source.firstStyle(); i < source.getcount(); ++i) {
        const TmicroLibraryItem& s = *source.a[static_cast<std::size_t>(i)];
        // add draws a new id and the entry's assign does not touch it, so the copies cannot be
        // found by the source's ids.
        const int32_t k = add(s.obtype);
        a[static_cast<std::size_t>(k)]->assign(s);
    }
}

void TmicroLibrary::exchange(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= getcount() || j >= getcount())
        return;
    // Only the owning pointers change places, so addresses of entries held elsewhere stay valid.
    std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
    changed = true;
}

void TmicroLibrary::exchange(const TmicroLibraryItem* x, const TmicroLibraryItem* y) {
    exchange(IndexOf(x), IndexOf(y));
}

bool TmicroLibrary::uidUsed(uint32_t uid) const {
    return std::any_of(a.begin(), a.end(), [uid](const auto& e) { return e->uid == uid; });
}

// Keeps a non-zero id that is still free and replaces it otherwise. Call it before the entry joins
// the list, or the entry's own id would count as used.
void TmicroLibrary::checkUid(uint32_t& uid, int32_t obtype) const {
    if (uid != 0 && !uidUsed(uid))
        return;
    // Ids that are multiples of 10000 stand for the defaults, which the style lists leave out.
    constexpr uint32_t defaultsStep = 10000;
    const uint32_t band = uidBandOf(obtype);
    // For a polygon, whose band is 0, a draw of 120000 is rejected as a multiple of 10000, while
    // 120001 is accepted if no entry has it.
    do
        uid = band + drawId();
    while (uid % defaultsStep == 0 || uidUsed(uid));
}

// Repairs the ids of the entries from position from onwards; earlier entries keep theirs. An id
// that marks a default is replaced in either mode, a duplicate only if repeated is set. Polygons
// read with ids A, A and 0 keep the first A; the second A is redrawn only with repeated, the 0 in
// both cases.
void TmicroLibrary::giveReadEntriesIds(int32_t from, bool repeated) {
    from = std::clamp(from, 0, getcount());
    // A hash set spares a scan of the whole list for each entry, as uidUsed would need.
    std::unordered_set<uint32_t> used;
    used.reserve(a.size());
    for (int32_t i = 0; i < from; ++i)
        used.insert(a[static_cast<std::size_t>(i)]->uid);
    constexpr uint32_t defaultsStep = 10000;
    for (int32_t i = from; i < getcount(); ++i) {
        TmicroLibraryItem& e = *a[static_cast<std::size_t>(i)];
        // An entry with a default's id would be taken for a default, and the defaults are
        // never saved.
        if (e.uid % uidBand != 0 && (used.insert(e.uid).second || !repeated))
            continue;
        const uint32_t band = uidBandOf(e.obtype);
        do
            e.uid = band + drawId();
        while (e.uid % defaultsStep == 0 || used.count(e.uid) != 0);
        used.insert(e.uid);
    }
}

// Returns the new entry's position. The id is settled before the entry is appended, and a positive
// defaultLegendItemHeight replaces the entry's initial height.
int32_t TmicroLibrary::add(int32_t obtype) {
    auto e = std::make_unique<TmicroLibraryItem>();
    e->ms = ms;
    e->obtype = obtype;
    checkUid(e->uid, obtype);
    if (defaultLegendItemHeight > 0)
        e->heightmm = defaultLegendItemHeight;
    a.push_back(std::move(e));
    changed = true;
    return getcount() - 1;
}

// Leaves type and id at their initial values, so the caller has to fill them in.
int32_t TmicroLibrary::add() {
    auto e = std::make_unique<TmicroLibraryItem>();
    e->ms = ms;
    if (defaultLegendItemHeight > 0)
        e->heightmm = defaultLegendItemHeight;
    a.push_back(std::move(e));
    changed = true;
    return getcount() - 1;
}

int32_t TmicroLibrary::insert(int32_t index, int32_t obtype) {
    // A negative index inserts at the front and an index equal to the count appends; anything
    // larger is refused with -1.
    index = std::max(index, 0);
    if (index > getcount())
        return -1;
    auto e = std::make_unique<TmicroLibraryItem>();
    e->ms = ms;
    e->obtype = obtype;
    checkUid(e->uid, obtype);
    if (defaultLegendItemHeight > 0)
        e->heightmm = defaultLegendItemHeight;
    a.insert(a.begin() + index, std::move(e));
    return index;
}

void TmicroLibrary::insert(int32_t index, const TmicroArray& styles, bool newIds) {
    for (int32_t i = 0; i < styles.getcount(); ++i) {
        const TmicroLibraryItem* s = styles.getItem(i);
        if (!s)
            continue;
        // A negative index appends each style. Otherwise they go in one after another, so three
        // styles inserted at 5 land at 5, 6 and 7 in their old order.
        const int32_t k = index < 0 ? add(s->obtype) : insert(index + i, s->obtype);
        TmicroLibraryItem* e = getItem(k);
        if (!e)
            continue;
        // assign leaves the id alone, so the new one stays unless the caller asks for the
        // source's. That id is taken over unchecked, and the caller must know it is free in this
        // set.
        e->assign(*s);
        if (!newIds)
            e->uid = s->uid;
    }
}

void TmicroLibrary::Delete(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    // Destroys the entry, so pointers to it in lists or a TmicroArray must be dropped. Use remove
    // to keep it alive.
    a.erase(a.begin() + index);
    changed = true;
}

void TmicroLibrary::Delete(const TmicroLibraryItem* item) {
    Delete(IndexOf(item));
}

std::unique_ptr<TmicroLibraryItem> TmicroLibrary::remove(int32_t index) {
    if (index < 0 || index >= getcount())
        return nullptr;
    // Ownership is moved out first, because erase would otherwise destroy the entry; the caller
    // then owns it.
    auto e = std::move(a[static_cast<std::size_t>(index)]);
    a.erase(a.begin() + index);
    return e;
}

std::unique_ptr<TmicroLibraryItem> TmicroLibrary::remove(const TmicroLibraryItem* item) {
    return remove(IndexOf(item));
}

int32_t TmicroLibrary::find(uint32_t uid) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->uid == uid)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TmicroLibrary::find(int32_t obtype, uint32_t uid) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->uid == uid && a[i]->obtype == obtype)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TmicroLibrary::findOrDefault(uint32_t uid) const {
    const int32_t i = find(uid);
    // Integer division cuts the id down to its band's base: 2 * uidBand + 57 becomes 2 * uidBand,
    // the point default. The result is still -1 if that default has been cleared.
    return i >= 0 ? i : find(uid / uidBand * uidBand);
}

int32_t TmicroLibrary::findOrDefault(int32_t obtype, uint32_t uid) const {
    const int32_t i = find(obtype, uid);
    if (i >= 0)
        return i;
    // These are the positions given by addDefaults and are returned without a look at the list, so
    // the defaults must still be in place.
    switch (obtype) {
    case obPolygonT:
        return 0;
    case obLineT:
        return 1;
    case obPointT:
        return 2;
    case obTextT:
        return 3;
    default:
        return -1;
    }
}

int32_t TmicroLibrary::find(const std::string& name, int32_t obtype) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->obtype == obtype && a[i]->name == name)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TmicroLibrary::findFromStyleNumber(int32_t obtype, int32_t number) const {
    // Compares only the last four digits: 20015 and 15 are the same style here. The overload
    // without a type needs the exact number.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->obtype == obtype && a[i]->UserStyleNum % 10000 == number % 10000)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TmicroLibrary::findFromStyleNumber(int32_t number) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->UserStyleNum == number)
            return static_cast<int32_t>(i);
    return -1;
}

TmicroLibraryItem* TmicroLibrary::defaultStyle(int32_t obtype, int32_t styleNumber) {
    switch (obtype) {
    case obPolygonT:
        return getItem(0);
    case obPointT:
        return getItem(2);
    case obTextT:
        return getItem(3);
    case obLineT:
        break;
    default:
        return nullptr;
    }
    // Numbers below 1 mean the ordinary line default.
    if (styleNumber < 1)
        return getItem(1);
    // The result is one shared entry that the next such call overwrites, so use it at once and do
    // not keep the pointer. The old codes must go first, since setvalue changes only the codes it
    // is given.
    TmicroLibraryItem& t = *tempMli;
    t.codes.clear();
    t.obtype = obLineT;
    t.ms = ms;
    struct Tpreset {
        int32_t width, type, dash, gap;
    };
    static constexpr Tpreset presets[] = {{60, 20, 200, 100},
                                          {40, 21, 100, 50},
                                          {30, 21, 150, 60},
                                          {20, 21, 50, 50},
                                          {10, 21, 50, 100}};
    // Number 3 picks the third row: width 30, type 21, dash 150, gap 60. Numbers above 5 set no
    // codes, which leaves the entry with default values throughout.
    if (styleNumber <= 5) {
        const Tpreset& p = presets[styleNumber - 1];
        t.setvalue(10001, p.width);
        t.setvalue(10000, p.type);
        t.setvalue(10002, p.dash);
        t.setvalue(10003, p.gap);
    }
    return &t;
}

void TmicroLibrary::loadList(int32_t obtype, plat::TStringList& list) {
    list.clear();
    for (const auto& e : a)
        if (e->obtype == obtype)
            list.addObject(e->name, e.get());
    // The list is never left empty: a type without entries gets a new one, so this call can modify
    // the set. The list holds plain pointers, valid as long as the entries live.
    if (list.count() == 0) {
        const int32_t k = add(obtype);
        list.addObject(a[static_cast<std::size_t>(k)]->name, a[static_cast<std::size_t>(k)].get());
    }
}

void TmicroLibrary::loadList(int32_t obtype, const std::string& filter, plat::TStringList& list,
                             bool withDefault, int32_t maximum, int32_t minimum) {
    list.clear();
    auto listDefaults = [&] {
        for (const auto& e : a)
            if (e->obtype == obtype && e->uid % uidBand == 0)
                list.addObject(e->name, e.get());
    };
    // The defaults, numbered -1, fail the range test below when minimum is 0, so an unfiltered
    // request for the full range lists them here first. With a negative minimum they can pass that
    // test, and adding them here too would list them twice.
    if (withDefault && filter.empty() && minimum == 0 && maximum == 9999)
        listDefaults();
    const std::string f = lowered(filter);
    for (const auto& e : a) {
        if (e->obtype != obtype || e->UserStyleNum < minimum || e->UserStyleNum > maximum)
            continue;
        if (!f.empty() && lowered(e->name).find(f) == std::string::npos)
            continue;
        list.addObject(e->name, e.get());
    }
    // When nothing matches, the defaults are offered even if withDefault is false.
    if (list.count() == 0)
        listDefaults();
}

// Sorts one type within the slots it already occupies. If its styles C, A and B sit at positions
// 4, 6 and 9, they end up as A, B and C at 4, 6 and 9, while defaults and other types do not move.
void TmicroLibrary::sortBy(int32_t obtype, bool byNumber) {
    std::vector<std::size_t> places;
    std::vector<std::unique_ptr<TmicroLibraryItem>> items;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i]->obtype == obtype && a[i]->uid % uidBand != 0) {
            places.push_back(i);
            // The slot is null from here until the last loop refills it, so nothing in between may
            // read a.
            items.push_back(std::move(a[i]));
        }
    if (byNumber) {
        std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
            // Negative numbers count as 0, so -1 and 0 tie and keep their order.
            return std::max(x->UserStyleNum, 0) < std::max(y->UserStyleNum, 0);
        });
    } else {
        const Tcollator coll;
        std::stable_sort(items.begin(), items.end(), [&coll](const auto& x, const auto& y) {
            return coll.less(x->name, y->name);
        });
    }
    for (std::size_t k = 0; k < places.size(); ++k)
        a[places[k]] = std::move(items[k]);
}

void TmicroLibrary::sort(int32_t obtype) {
    sortBy(obtype, false);
}

void TmicroLibrary::sortByStyleNumber(int32_t obtype) {
    sortBy(obtype, true);
}

// Makes the chosen entries match the source in one group of codes, picked by the start of the
// code's name. Only entries with flag 1 take part, and onlyType 0 admits every type.
void TmicroLibrary::setAllWithPrefix(const TmicroLibraryItem& source, const std::string& prefix,
                                     int32_t onlyType) {
    auto matches = [&prefix](int32_t code) {
        const std::string k = r_fancyStyle::codeToStr(code);
        return !k.empty() && startsWith(k, prefix);
    };
    Tpoints collected;
    for (const TPoint& p : source.codes)
        if (matches(p.x))
            collected.push_back(p);
    for (const auto& e : a) {
        if (e.get() == &source || e->flag != 1 || (onlyType != 0 && e->obtype != onlyType))
            continue;
        // Old codes of the group go first, even those the source lacks. A missing code means the
        // default, so a leftover line code in the target would make it differ from the source.
        std::erase_if(e->codes, [&](const TPoint& p) { return matches(p.x); });
        e->codes.insert(e->codes.end(), collected.begin(), collected.end());
        // The pairs bypass setvalue, so the entry has to be marked by hand.
        e->changed = true;
    }
}

void TmicroLibrary::setAllLabels(const TmicroLibraryItem& source) {
    setAllWithPrefix(source, "caption", 0);
}

// Line styles and polygon borders share the "line." codes; the type argument is what separates
// this from setAllBorders.
void TmicroLibrary::setAllLines(const TmicroLibraryItem& source) {
    setAllWithPrefix(source, "line.", obLineT);
}

void TmicroLibrary::setAllBorders(const TmicroLibraryItem& source) {
    setAllWithPrefix(source, "line.", obPolygonT);
}

void TmicroLibrary::updateLegend() {
    // Without a file name there is no date to compare the linked files with.
    if (fname.empty() || a.empty())
        return;
    bool ownOk = false;
    const auto own = modified(fname, ownOk);
    // Holds the last file read, so neighbouring entries linked to the same file share one load.
    std::unique_ptr<TmicroLibrary> temp;
    std::string lastRead;
    const std::string& projectFile = r_microLibrary::projectStylefile;
    for (const auto& e : a) {
        if (!e->legAutoUpdate || e->legStylefile.empty())
            continue;
        // A copy is needed, because assign below overwrites e->legStylefile.
        const std::string file = e->legStylefile;
        bool ok = false;
        const auto theirs = modified(file, ok);
        if (!ok)
            continue;
        const bool isProject = !projectFile.empty() && file == projectFile;
        // Skips a file that is not newer than this set's own; equal times count as not newer. The
        // project's styles come from memory, so the date does not decide for them. If this set's
        // own time cannot be read, the entry is refreshed.
        if (!isProject && file != lastRead && ownOk && !(own < theirs))
            continue;
        // assign replaces these fields too, but they describe the layout of this legend and must
        // outlast the refresh.
        const std::string keepLegName = e->legName;
        const double keepHeight = e->heightmm;
        const double keepGap = e->legGap;
        const int32_t keepBorder = e->legBorder;
        const bool keepLine = e->withLine;
        const bool keepBreak = e->withBreak;
        const std::string keepLabel = e->legLabel;
        if (!isProject) {
            if (file != lastRead || !temp) {
                temp = std::make_unique<TmicroLibrary>(file, ms);
                lastRead = file;
            }
            const int32_t k = temp->find(e->uid);
            if (k >= 0) {
                e->assign(*temp->a[static_cast<std::size_t>(k)]);
                // The source entry brings its own link fields, so the link is set again; otherwise
                // the next update might no longer follow this file.
                e->legStylefile = file;
                e->legAutoUpdate = true;
            }
        } else if (r_microLibrary::projectStyles) {
            const int32_t k = r_microLibrary::projectStyles->find(e->obtype, e->uid);
            if (k >= 0) {
                e->assign(*r_microLibrary::projectStyles->a[static_cast<std::size_t>(k)]);
                e->legStylefile = projectFile;
                e->legAutoUpdate = true;
            }
        }
        // Also runs when no matching style was found, and then just writes back the same values.
        e->legName = keepLegName;
        e->heightmm = keepHeight;
        e->legGap = keepGap;
        e->legBorder = keepBorder;
        e->withLine = keepLine;
        e->withBreak = keepBreak;
        e->legLabel = keepLabel;
    }
}

// The first pair with the code wins; def is returned when the list has none.
int32_t getStyleValue(const Tpoints& list, int32_t code, int32_t def) {
    for (const TPoint& p : list)
        if (p.x == code)
            return p.y;
    return def;
}

} // namespace qv
