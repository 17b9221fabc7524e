/*
 * Holds the behaviour of a single map object: its memory, its editable columns, its box and
 * measures, and its copying. Objects and small value lists come from pools that are never
 * destroyed, and less used data hangs off one tagged word, side. Columns are read and written by
 * number, where negative numbers stand for built-in fields and the others for attribute values.
 * Area and length are worked out on demand and kept until updateBounds, clear or inherit resets
 * them, so code that changes vertices has to call updateBounds afterwards.
 */
#include "objects/Tgob.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "objects/TfileImage.h"
#include "objects/TgobArray.h"
#include "objects/TgobPool.h"
#include "objects/r_Dra.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <array>

namespace qv {

namespace {

double readReal(const std::string& text) {
    return Tos::StrToDoubleUK(text);
}

// The box of every vertex of every part; false when there is none.
bool boxOf(const TpolyXyValues& parts, bool& started, double& x1, double& y1, double& x2,
           double& y2) {
    for (const Txyvalues& part : parts)
        for (const xyrec& p : part) {
            // The first vertex sets all four sides, so the zeros the caller starts with never
            // enter the box. Because started belongs to the caller, several calls can extend one
            // box, as updateBounds does for the polygons of a multipolygon.
            if (!started) {
                x1 = x2 = p.x;
                y1 = y2 = p.y;
                started = true;
                continue;
            }
            x1 = std::min(x1, p.x);
            y1 = std::min(y1, p.y);
            x2 = std::max(x2, p.x);
            y2 = std::max(y2, p.y);
        }
    return started;
}

} // namespace

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under the address and thread sanitizers each object gets its own heap allocation, since blocks
// reused inside a pool would hide stale accesses from those tools.
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// The emptied blocks each of the program's pools keeps lazily: the blocks of a layer of a million
// points, so that reading it again, or the next layer, costs no fresh pages. The pages are the
// system's to take whenever it needs them, and a pool never keeps more than it once held.
constexpr std::size_t kKeptBlocks = 256;

// Made on first use and never destroyed: objects may still be freed while the program ends.
TgobPool& gobPool() {
    static TgobPool* pool = new TgobPool(sizeof(Tgob), kKeptBlocks);
    return *pool;
}

// One pool for each size of value list up to this many bytes, in the lists' own steps; a list
// needs no more than 4-byte alignment, so its slots are packed at 8.
constexpr std::size_t kValueStep = 8;
// 32 steps of 8 give 256 bytes; a longer list goes to the general heap.
constexpr std::size_t kPooledValueBytes = 32 * kValueStep;

// Made on first use and never destroyed, as the objects' pool. Their blocks are of small pages:
// where the system's memory is fragmented, gathering huge pages for them cost more time than the
// pages saved (reading a million points for the first time).
TgobPool& valuePool(std::size_t bytes) {
    // Slot k serves blocks of (k + 1) * 8 bytes, so the table needs no search.
    static const std::array<TgobPool*, kPooledValueBytes / kValueStep> pools = [] {
        std::array<TgobPool*, kPooledValueBytes / kValueStep> made{};
        for (std::size_t k = 0; k < made.size(); ++k)
            made[k] = new TgobPool((k + 1) * kValueStep, kKeptBlocks, false, kValueStep);
        return made;
    }();
    // Rounds up to the next step: 1 to 8 bytes give pool 0, 9 bytes give pool 1 and 256 bytes give
    // pool 31. Zero would wrap round to a huge index, which is why the callers test bytes > 0
    // first.
    return *pools[(bytes - 1) / kValueStep];
}

} // namespace

// The size alone decides between pool and heap. deallocate repeats the same test, so it must be
// given the byte count that was asked for here, and a change to one condition must be made in
// both.
void* gobvalues_detail::allocate(std::size_t bytes) {
    if (kPooled && bytes > 0 && bytes <= kPooledValueBytes)
        return valuePool(bytes).allocate();
    return ::operator new(bytes);
}

void gobvalues_detail::deallocate(void* p, std::size_t bytes) noexcept {
    if (kPooled && bytes > 0 && bytes <= kPooledValueBytes)
        valuePool(bytes).deallocate(p);
    else
        ::operator delete(p);
}

// The pool's blocks fit exactly one Tgob, so a request of another size, as from a larger derived
// class, goes to the heap. operator delete applies the same test to the size it receives.
void* Tgob::operator new(std::size_t size) {
    if (kPooled && size == sizeof(Tgob))
        return gobPool().allocate();
    return ::operator new(size);
}

// Null when pooling is switched off, so callers have to test the result.
TgobPool* Tgob::pool() {
    return kPooled ? &gobPool() : nullptr;
}

void Tgob::operator delete(void* p, std::size_t size) noexcept {
    if (kPooled && size == sizeof(Tgob))
        gobPool().deallocate(p);
    else
        ::operator delete(p);
}

TgobExtras::TgobExtras() = default;
TgobExtras::~TgobExtras() = default;

// One const instance is shared by every caller, so reading defaults costs no allocation per
// object.
const TgobExtras& TgobExtras::none() {
    static const TgobExtras defaults;
    return defaults;
}

Tgob::Tgob() = default;

// The attachment list holds plain pointers to its entries, so they are deleted before the list
// itself. An exception leaving a destructor would end the program, hence the catch; freeRecords
// stands after it so that the side records are released even when an earlier step failed.
Tgob::~Tgob() {
    try {
        symbolElements.reset();
        fdataList.reset();
        if (attachments) {
            for (int i = 0; i < attachments->count(); ++i)
                delete attachments->objects(i);
            attachments.reset();
        }
    } catch (...) {
        r_base::log("Tgob.destroy failed");
    }
    freeRecords();
}

// side has three states: 0 for no record, the plain address of a TgobRare, or the address of a
// TgobMeasures with the measuresOnly bit set. When only measures exist, the new rare record takes
// them over, so pointers to them stay valid. The allocation comes before side is touched, so a
// failure there leaves the object as it was.
TgobRare& Tgob::madeRare() {
    if (TgobRare* r = rarePtr())
        return *r;
    auto r = std::make_unique<TgobRare>();
    if ((side & measuresOnly) != 0)
        r->measures.reset(reinterpret_cast<TgobMeasures*>(side & ~measuresOnly));
    side = reinterpret_cast<uintptr_t>(r.release());
    return *reinterpret_cast<TgobRare*>(side);
}

// Measures live inside the rare record when there is one. Otherwise they stand alone and their
// address is marked: one at 0x5000 is kept as 0x5001, and the bit has to be masked off before use.
TgobMeasures& Tgob::madeMeasures() {
    if (TgobMeasures* m = measuresPtr())
        return *m;
    if (TgobRare* r = rarePtr()) {
        r->measures = std::make_unique<TgobMeasures>();
        return *r->measures;
    }
    static_assert(alignof(TgobMeasures) > 1, "the lowest bit of its address marks the measures");
    auto* m = new TgobMeasures();
    side = reinterpret_cast<uintptr_t>(m) | measuresOnly;
    return *m;
}

// The mark bit tells which type to delete; deleting the wrong one would be undefined behaviour. A
// rare record frees the measures it owns. Setting side to 0 makes a second call harmless.
void Tgob::freeRecords() noexcept {
    if ((side & measuresOnly) != 0)
        delete reinterpret_cast<TgobMeasures*>(side & ~measuresOnly);
    else
        delete reinterpret_cast<TgobRare*>(side);
    side = 0;
}

void Tgob::setType(int32_t value) {
    fobtype = value;
    // Only points, lines and polygons draw a number, and only when they have none and belong to a
    // collection. With highestDataId at 41 the object gets 42.
    if ((value == obPoint || value == obLine || value == obPolygon) && dataid == 0 && g) {
        ++g->highestDataId;
        dataid = g->highestDataId;
    }
    // This overwrites tipx and symbolMultiply, so a caller that wants other values for a line must
    // set them after the type, as assign does.
    if (value == obLine) {
        tipx = 50.0;
        symbolMultiply = 0;
    }
}

TgobValues& Tgob::getDataList() {
    return fdataList.make();
}

std::string Tgob::getcol(int32_t column) {
    return r_Dra::gobValue(*this, column);
}

// Takes off the one pair of quotes that storedValue puts round a value with a comma. A missing
// list and an index out of range both read as empty text.
std::string Tgob::rawValue(int32_t i) const {
    if (!fdataList || i < 0 || i >= fdataList->count())
        return {};
    const std::string_view s = (*fdataList)[i];
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return std::string(s.substr(1, s.size() - 2));
    return std::string(s);
}

// A value such as 12,5 is kept as "12,5" with its quotes. Quotes inside the value are not doubled,
// because rawValue removes only the outermost pair.
std::string Tgob::storedValue(const std::string& value) {
    if (!value.empty() && value.find(',') != std::string::npos)
        return "\"" + value + "\"";
    return value;
}

// Writing index 4 of a list of two first grows it to five. A negative index is not tested here;
// both callers rule it out.
void Tgob::storeValue(int32_t i, const std::string& value) {
    TgobValues& list = getDataList();
    if (list.count() <= i)
        list.resize(i + 1);
    list.setString(i, storedValue(value));
}

// Unlike setcol, this does not mark the collection as changed.
void Tgob::setRawValue(int32_t i, const std::string& value) {
    if (i >= 0 && i <= gobcol::lastAttribute)
        storeValue(i, value);
}

void Tgob::setcol(int32_t column, const std::string& value) {
    if (column >= 0) {
        if (column <= gobcol::lastAttribute)
            storeValue(column, value);
    } else {
        switch (column) {
        case gobcol::styleNumber:
            styleNumber = Tos::StrToInt(value);
            break;
        case gobcol::id:
            fid = value;
            break;
        case gobcol::altitude:
            z = readReal(value);
            break;
        case gobcol::caption:
            fcaption = value;
            break;
        case gobcol::styleCodes: {
            // The text is a list of code,value pairs separated by blanks. "3,10 7" sets code 3 to
            // 10 and code 7 to 0, since an item without a comma gets the value 0. Extra blanks are
            // skipped, and codes not named keep their values.
            std::size_t pos = 0;
            while (pos < value.size()) {
                std::size_t end = value.find(' ', pos);
                if (end == std::string::npos)
                    end = value.size();
                const std::string item = value.substr(pos, end - pos);
                pos = end + 1;
                if (item.empty())
                    continue;
                const std::size_t comma = item.find(',');
                const int32_t code = Tos::StrToInt(item.substr(0, comma));
                const int32_t v =
                    comma == std::string::npos ? 0 : Tos::StrToInt(item.substr(comma + 1));
                updateStyle(code, v);
            }
            break;
        }
        case gobcol::textHeight:
            textheight = readReal(value);
            break;
        case gobcol::textRotation:
            textrotation = readReal(value);
            break;
        // Both columns write the same field, so setting one also changes what the other stands on.
        case gobcol::lineLabelMode:
        case gobcol::symbolMultiplier:
            symbolMultiply = Tos::StrToInt(value);
            break;
        case gobcol::labelX:
            labelx = readReal(value);
            break;
        case gobcol::labelY:
            labely = readReal(value);
            break;
        case gobcol::tipX:
            tipx = readReal(value);
            break;
        case gobcol::tipY:
            tipy = readReal(value);
            break;
        case gobcol::labelRotation:
            labelRotation = readReal(value);
            break;
        case gobcol::tipType:
            tipType = Tos::StrToInt(value);
            break;
        case gobcol::vJustify:
            setVjustify(Tos::StrToInt(value));
            break;
        case gobcol::hJustify:
            setHjustify(Tos::StrToInt(value));
            break;
        case gobcol::labelFactor:
            labelFactor = readReal(value);
            break;
        default:
            break;
        }
    }
    if (g)
        g->setChanged(true);
}

// The collection's own columns come first, so a column called "id" hides the built-in one. The
// built-in names also work for an object that belongs to no collection.
std::string Tgob::getdata(const std::string& name) {
    if (g) {
        const int32_t i = g->getColumns().indexOf(name);
        if (i >= 0)
            return getcol(i);
    }
    if (Tos::StrEqual(name, "caption") || Tos::StrEqual(name, "default caption"))
        return fcaption;
    if (Tos::StrEqual(name, "id") || Tos::StrEqual(name, "default id"))
        return fid;
    if (Tos::StrEqual(name, "style") || Tos::StrEqual(name, "default style"))
        return std::to_string(styleNumber);
    return {};
}

void Tgob::setdata(const std::string& name, const std::string& value) {
    if (!g)
        return;
    const int32_t i = g->getColumns().indexOf(name);
    // The test also keeps a failed lookup away from setcol, where negative numbers select built-in
    // fields.
    if (i >= 0)
        setcol(i, value);
}

// Replaces the pair with this code or appends a new one, so a code added through here occurs once.
// The overload below relies on that when it erases a single pair.
void Tgob::updateStyle(int32_t code, int32_t value) {
    for (TPoint& p : microstyle)
        if (p.x == code) {
            p.y = value;
            return;
        }
    microstyle.push_back({code, value});
}

// A default is expressed by having no pair at all: with a default of 5, setting 5 removes the code
// and setting 8 stores it. styleValue gives the default back for a code that is absent.
void Tgob::updateStyle(int32_t code, int32_t value, int32_t defaultValue) {
    if (value != defaultValue) {
        updateStyle(code, value);
        return;
    }
    const auto it = std::find_if(microstyle.begin(), microstyle.end(),
                                 [code](const TPoint& p) { return p.x == code; });
    if (it != microstyle.end())
        microstyle.erase(it);
}

int32_t Tgob::styleValue(int32_t code, int32_t defaultValue) const {
    for (const TPoint& p : microstyle)
        if (p.x == code)
            return p.y;
    return defaultValue;
}

// The shared epoch goes up at most once per call instead of once per side, and not at all when no
// side reports a move.
void Tgob::setBox(double left, double bottom, double right, double top) {
    // Every side is stored before the answer is read.
    bool moved = x1.storeUncounted(left);
    // The store stands to the left of || so that it runs even when moved is already true. The
    // other way round, a moved left side would leave the remaining sides unstored.
    moved = y1.storeUncounted(bottom) || moved;
    moved = x2.storeUncounted(right) || moved;
    moved = y2.storeUncounted(top) || moved;
    if (moved)
        gobBoxEpoch.fetch_add(1, std::memory_order_relaxed);
}

// A multipolygon keeps its vertices in polyxy, the other types in xy. An object without vertices
// keeps its previous box, but its area and length are reset in either case.
void Tgob::updateBounds(bool resetSeed) {
    bool started = false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    if (fobtype == obMultipolygon) {
        for (const TpolyXyValues& polygon : polyxy)
            boxOf(polygon, started, bx1, by1, bx2, by2);
    } else {
        boxOf(xy, started, bx1, by1, bx2, by2);
    }
    if (started)
        setBox(bx1, by1, bx2, by2);
    if (resetSeed)
        seedx = seedNotComputed;
    farea = 0;
    flength = 0;
}

// Bit 1 of justifyFlags records that a justification was set explicitly. Passing -1 or 99 clears
// the bit and stores 6, whereas passing 6 stores the same number with the bit set, so fHjustify
// alone does not tell the two apart.
void Tgob::setHjustify(int32_t value) {
    if (value == -1 || value == 99) {
        justifyFlags &= ~1;
        fHjustify = 6;
    } else {
        justifyFlags |= 1;
        fHjustify = value;
    }
}

// Uses bit 2 in the same way, but only -1 counts as unset here.
void Tgob::setVjustify(int32_t value) {
    if (value == -1) {
        justifyFlags &= ~2;
        fVjustify = 6;
    } else {
        justifyFlags |= 2;
        fVjustify = value;
    }
}

// Resets the look, the values and the vertices, but leaves the ids uid, parentuid and dataid, the
// box, the label position, notes, category, symbol elements and attachments. Code that reuses an
// object has to set those itself. The value list is emptied and not released.
void Tgob::clear() {
    try {
        if (fdataList)
            fdataList->clear();
        xy.clear();
        polyxy.clear();
        microstyle.clear();
        fobtype = 0;
        styleNumber = 0;
        state = 0;
        textheight = 5.0;
        textrotation = 0;
        labelRotation = 0;
        labelFactor = 1.0;
        labelJustify = 0;
        fHjustify = 6;
        fVjustify = 6;
        justifyFlags = 0;
        tipType = 0;
        tipx = 0;
        tipy = 0;
        symbolMultiply = 100;
        fcaption.clear();
        fid.clear();
        farea = 0;
        flength = 0;
        seedx = seedNotComputed;
        z = 0;
    } catch (...) {
        // Clearing is best effort: what could not be cleared stays.
    }
}

// Takes over the look, uid, caption, id and, if asked, the values, but not the type, the vertices
// or the box.
void Tgob::inherit(const Tgob& source, bool withData) {
    uid = source.uid;
    styleNumber = source.styleNumber;
    textheight = source.textheight;
    textrotation = source.textrotation;
    labelRotation = source.labelRotation;
    labelFactor = source.labelFactor;
    labelJustify = source.labelJustify;
    setHjustify(source.fHjustify);
    setVjustify(source.fVjustify);
    fcaption = source.fcaption;
    fid = source.fid;
    z = source.z;
    // An object without a list reads as one with an empty list: none is made for it.
    if (withData && &source != this && (source.fdataList || fdataList)) {
        // Value for value: a value may hold a line break.
        TgobValues& list = getDataList();
        // When the source has no list, the existing one is emptied so that old values do not
        // survive.
        if (source.fdataList)
            list = *source.fdataList;
        else
            list.clear();
    }
    microstyle = source.microstyle;
    farea = 0;
    flength = 0;
}

void Tgob::assign(const Tgob& source) {
    if (&source == this)
        return;
    clear();
    // The type goes first because setType may draw a new data id and resets tipx for lines; the
    // source's values are copied over both below.
    setType(source.fobtype);
    dataid = source.dataid;
    x1 = source.x1;
    y1 = source.y1;
    x2 = source.x2;
    y2 = source.y2;
    z = source.z;
    inherit(source, true);
    labelx = source.labelx;
    labely = source.labely;
    tipx = source.tipx;
    tipy = source.tipy;
    tipType = source.tipType;
    symbolMultiply = source.symbolMultiply;
    seedx = seedNotComputed;
    // Has to follow inherit, which zeroes the area. The length stays 0 and is worked out again
    // when asked for.
    farea = source.farea;
    if (source.fobtype == obMultipolygon)
        polyxy = source.polyxy;
    else
        xy = source.xy;
    styleNumber = source.styleNumber;
}

// The object's own entries are freed before copying, so without the self test an object would
// destroy the very list it is to copy. A source with no entries leaves this object without a list.
void Tgob::copyAttachments(const Tgob& source) {
    if (&source == this)
        return;
    if (attachments) {
        for (int i = 0; i < attachments->count(); ++i)
            delete attachments->objects(i);
        attachments.reset();
    }
    if (!source.attachments || source.attachments->count() == 0)
        return;
    attachments = std::make_unique<plat::TStringList>();
    copyFileEntries(*source.attachments, *attachments);
}

// Adds to assign what it leaves out: parentuid, state, exact justifications, notes, category,
// symbol elements and attachments. assign must run first, because its clear would reset state and
// the justifications.
void Tgob::assignWhole(const Tgob& source) {
    if (&source == this)
        return;
    assign(source);
    uid = source.uid;
    parentuid = source.parentuid;
    dataid = source.dataid;
    state = source.state;
    // inherit sets both justifications through their setters, which also sets their flags; the
    // stored values and flags are what the object had.
    fHjustify = source.fHjustify;
    fVjustify = source.fVjustify;
    justifyFlags = source.justifyFlags;
    notes = source.notes;
    category = source.category;
    symbolElements.reset();
    if (source.symbolElements) {
        // A separate copy is made even though the pointer is a shared one, so later edits to one
        // object's elements do not reach the other.
        auto se = std::make_shared<TsymbolElements>();
        se->assign(*source.symbolElements);
        se->code = source.symbolElements->code;
        symbolElements = std::move(se);
    }
    copyAttachments(source);
}

// Can reorder the vertices, so it is not const and positions within a ring may change across a
// call. Only an area above 0 counts as remembered; a zero result is worked out again each time.
double Tgob::getarea() {
    if (fobtype != obPolygon && fobtype != obMultipolygon)
        return 0;
    if (farea > 0)
        return farea;
    TlineMan& lm = toolbox();
    // A ring running the wrong way round is turned for the program's own use; that is no change
    // the person made, so the collection is not marked changed for it.
    double total = 0;
    auto measure = [&](TpolyXyValues& rings) {
        for (std::size_t i = 0; i < rings.size(); ++i) {
            double ringArea = lm.area(rings[i]);
            // The first ring has to count as positive and the later ones, the holes, as negative,
            // so the plain sum is the net area. An outer ring of 100 with a hole measured as +20
            // has the hole reversed to -20 and gives 80. For a multipolygon the rule starts afresh
            // with each polygon.
            if ((i == 0 && ringArea < 0) || (i > 0 && ringArea > 0)) {
                std::reverse(rings[i].begin(), rings[i].end());
                ringArea = -ringArea;
            }
            total += ringArea;
        }
    };
    if (fobtype == obPolygon) {
        measure(xy);
    } else {
        for (TpolyXyValues& polygon : polyxy)
            measure(polygon);
    }
    farea = total;
    return total;
}

// Adds up every part, holes included: an outer ring of 40 and a hole of 12 give 52. Types without
// a length return 0 and nothing is stored for them.
double Tgob::getlength() {
    if (flength != 0)
        return flength;
    const TlineMan& lm = toolbox();
    double total = 0;
    if (fobtype == obLine || fobtype == obPolygon || fobtype == obMultiline) {
        for (const Txyvalues& part : xy)
            total += lm.linelength(part);
    } else if (fobtype == obMultipolygon) {
        for (const TpolyXyValues& polygon : polyxy)
            for (const Txyvalues& ring : polygon)
                total += lm.linelength(ring);
    } else {
        return 0;
    }
    flength = total;
    return total;
}

} // namespace qv
