/*
 * Holds a drawing's objects in an ordered list of slots, each with an object pointer, which may be
 * null, and a record number, together with the column schema, settings, attached files and
 * bounding box that go with them. New objects come from doAdd, which makes the object, ties it to
 * its slot and collection and fills in column defaults; the add variants then set type and
 * geometry and finish in added, which raises the events. Column operations edit the schema and the
 * objects' value lists side by side, so that value c of an object belongs to column c. The
 * counters departed and arrivedAt track objects leaving and coming, and stillHolds relies on them
 * to judge a remembered pointer. A small list of collections at the end frees its members when it
 * owns them.
 */
#include "objects/TgobArray.h"
#include "objects/TgobIndex.h"

#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TlineMan.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/r_Dra.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <algorithm>
#include <cstdint>

namespace qv {

namespace {

// Deletes the object behind each entry and sets its pointer to null before the list is emptied, so
// that no entry refers to a freed object while list.clear runs.
void freeFileList(plat::TStringList& list) {
    for (int i = 0; i < list.count(); ++i) {
        delete list.objects(i);
        list.setObject(i, nullptr);
    }
    list.clear();
}

// Pads a value list with empty values, or cuts it, to n values.
void fitTo(TgobValues& list, int32_t n) {
    list.resize(n);
}

// Drops the space character alone; tabs stay. setCaption uses it so that a token written "# + 1"
// is read as "#+1".
std::string withoutBlanks(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ')
            r += c;
    return r;
}

// A signed decimal integer; 0 when the text is none.
int64_t readInteger(const std::string& s) {
    if (s.empty() || s.size() > 19)
        return 0;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    // A sign without digits counts as 0, and so does a text with another character among its
    // digits, such as "12a".
    if (i == s.size())
        return 0;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return 0;
        v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

} // namespace

TgobArray::TgobArray()
    : fhits(std::make_unique<ThitList>()), fileList(std::make_unique<plat::TStringList>()) {}

// Objects kept for reuse are no longer in a slot, so clear would not reach them; endRefill frees
// them first. clear still uses fhits and fileList, which is why both are released after it. An
// exception must not leave a destructor, so it ends in the log.
TgobArray::~TgobArray() {
    try {
        endRefill();
        clear();
        fhits.reset();
        if (fileList)
            freeFileList(*fileList);
        fileList.reset();
    } catch (...) {
        log("dra destroy: " + ferr);
    }
}

void TgobArray::setChanged(bool value) {
    fchanged = value;
    if (value)
        onChanged.raise(this);
}

// Frees the object if the collection owns its objects, and otherwise leaves it to whoever does.
// Null is accepted. The slot still holds the old address afterwards, so the caller must overwrite
// it.
void TgobArray::freeGob(Tgob* gob) const {
    if (owned)
        delete gob;
}

// Works in two separately guarded steps, so that a failure while the objects are freed does not
// keep the box, settings, files and columns from being reset.
void TgobArray::clear() {
    try {
        clearObjects();
    } catch (...) {
        r_base::errmsg(this, "Tgobarray.clear objects");
    }
    try {
        x1 = y1 = x2 = y2 = 0;
        projectionDef.clear();
        version = 3.0;
        fhits->clear();
        freeFileList(*fileList);
        if (fini) {
            // The name is copied because it belongs to the settings object, which is gone by the
            // time its file is deleted.
            const std::string name = fini->fname;
            fini.reset();
            try {
                if (!name.empty() && os)
                    os->deletefile(name);
            } catch (...) {
                // The settings file is temporary; one left behind costs nothing.
            }
        }
        fcolumns.reset();
    } catch (...) {
        r_base::errmsg(this, "clear");
    }
}

void TgobArray::clearObjects() {
    if (owned)
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Guarded object by object: one that fails to go is logged with its slot number and
            // the rest are still freed.
            try {
                delete a[i].gob;
            } catch (...) {
                log("TgobArray.clearObjects failed " + std::to_string(i));
            }
            a[i].gob = nullptr;
        }
    // The slots' memory goes too: a collection emptied of a large drawing keeps none of it.
    std::vector<Tslot>().swap(a);
    slotsChanged();
    // Counted even when the collection does not own its objects: they have left it all the same,
    // and pointers remembered for stillHolds must be checked again.
    ++departed;
    hitIndex.reset();
    setChanged(true);
}

// Moves the owned objects into refill and empties the collection, so that newGob can reuse their
// memory for the next load. The only step that can run out of memory is the reserve, made before
// the first object is moved; if it fails, every object is still in its slot and clear frees it.
// Nulling each slot keeps clear from deleting an object that refill now holds.
void TgobArray::clearForRefill() {
    if (owned) {
        try {
            refill.reserve(refill.size() + a.size());
            for (Tslot& s : a)
                if (Tgob* gob = s.gob) { // a copy: a packed slot's pointer may lie unaligned
                    refill.push_back(gob);
                    s.gob = nullptr;
                }
        } catch (...) {
            // Without room to keep them the objects are freed, as clear frees them.
        }
    }
    clear();
}

// Ends the reuse begun by clearForRefill: the objects no load has taken are deleted and the list
// gives back its memory. Afterwards newGob allocates again.
void TgobArray::endRefill() {
    for (Tgob* gob : refill)
        delete gob;
    refill.clear();
    refill.shrink_to_fit();
}

// Hands out an object in its default state, from refill if one is left and from the heap or pool
// otherwise. When vertices is given and an old object is reused, the caller receives that object's
// former vertex lists, contents included, and must overwrite them.
Tgob* TgobArray::newGob(TpolyXyValues* vertices) {
    if (refill.empty())
        return new Tgob();
    Tgob* gob = refill.back();
    refill.pop_back();
    // Taken out before the destructor runs, which would free the lists with the object.
    if (vertices)
        *vertices = std::move(gob->xy);
    // Destroyed and made again in place: nothing of the object it was survives.
    gob->~Tgob();
    return ::new (static_cast<void*>(gob)) Tgob();
}

// Empties the slots but keeps their number and their record numbers, so that getItem can ask
// onGetItem for the objects again.
void TgobArray::clearObjectsButNotArray() {
    for (Tslot& s : a) {
        freeGob(s.gob);
        s.gob = nullptr;
    }
    slotsChanged();
    ++departed;
    setChanged(true);
}

// Sets the number of slots; a negative value counts as 0. New slots are empty and take their own
// position as record number. Slots cut off are dropped without freeing their objects, so an owning
// caller has to deal with those first. Growing to 800 slots from no capacity reserves 900; growing
// from a full 800 to 801 reserves 1600, the larger of 901 and twice the capacity, so that repeated
// growth by one does not copy the slots each time.
void TgobArray::setlengthOfArray(int32_t value) {
    const std::size_t n = value < 0 ? 0 : static_cast<std::size_t>(value);
    const std::size_t old = a.size();
    // A collection sized once (a file's objects read into it) is mostly edited next: room for
    // some objects more spares the first add a copy of every slot into fresh memory.
    if (n > a.capacity())
        a.reserve(std::max(n + n / 8, 2 * a.capacity()));
    a.resize(n);
    slotsChanged();
    if (n < old)
        ++departed;
    for (std::size_t i = old; i < n; ++i)
        a[i].record = static_cast<int32_t>(i);
}

Tcolumns& TgobArray::getColumns() {
    if (!fcolumns)
        fcolumns = std::make_unique<Tcolumns>();
    return *fcolumns;
}

// Made on first use. With an os the settings get a temporary file name, whose file clear deletes
// later; without one they start from an empty byte buffer.
TQVini& TgobArray::getIni() {
    if (!fini) {
        if (os)
            fini = std::make_unique<TQVini>(os->tempfilename("ini"));
        else
            fini = std::make_unique<TQVini>(std::vector<uint8_t>());
    }
    return *fini;
}

// Replaces the schema only. Value lists of objects already in this collection are not rearranged
// to match, so this fits a collection that is still empty.
void TgobArray::inheritColumns(TgobArray& source) {
    if (&source == this)
        return;
    getColumns().assign(source.getColumns());
}

// Returns the object in a slot, asking onGetItem for it when the slot is empty. The handler learns
// which one is wanted from pendingIndex and pendingRecord; the record number stays with a slot
// when it is moved, so it still identifies the object after reordering. The result can be null if
// the handler supplied nothing.
Tgob* TgobArray::getItem(int32_t i) {
    if (!inSlots(i))
        return nullptr;
    const auto k = static_cast<std::size_t>(i);
    if (!a[k].gob && onGetItem.assigned()) {
        pendingIndex = i;
        pendingRecord = a[k].record;
        onGetItem(this);
        // The handler may have changed the collection, so the index is tested again before the
        // slot is read.
        if (!inSlots(i))
            return nullptr;
    }
    return a[k].gob;
}

// Unlike getItem this never calls onGetItem: null means either an index out of range or an object
// not loaded.
Tgob* TgobArray::slot(int32_t i) const {
    return inSlots(i) ? a[static_cast<std::size_t>(i)].gob : nullptr;
}

// Compares count consecutive slots with the expected pointers and returns the slot index of the
// first mismatch, not its offset in gobs: with at 10 and the second pointer different the answer
// is 11. A position outside the collection counts as an empty slot, so it matches an expected
// null. -1 means that all agree.
int32_t TgobArray::firstSlotNotHolding(int32_t at, const Tgob* const* gobs, int32_t count) const {
    const auto n = static_cast<int32_t>(a.size());
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = at + k;
        const Tgob* held = i >= 0 && i < n ? a[static_cast<std::size_t>(i)].gob : nullptr;
        if (held != gobs[k])
            return i;
    }
    return -1;
}

int32_t TgobArray::record(int32_t i) const {
    return inSlots(i) ? a[static_cast<std::size_t>(i)].record : -1;
}

// Places a pointer without freeing the one it replaces and without setting the object's index, uid
// or collection. Putting back the same pointer changes neither counter.
void TgobArray::putSlot(int32_t i, Tgob* gob) {
    if (inSlots(i)) {
        Tslot& s = a[static_cast<std::size_t>(i)];
        if (s.gob && s.gob != gob)
            ++departed;
        // Comes after the increment above, so that a replacement is recorded as an arrival
        // following a departure, the case stillHolds must refuse.
        if (gob && s.gob != gob)
            arrivedAt = departed;
        s.gob = gob;
        slotsChanged();
    }
}

// Takes the source's objects by swapping the slot lists, so no object is copied, and leaves the
// source without slots. Empty slots are dropped and the rest renumbered in order, with the
// collection pointer turned to this one. Columns, settings and box are not taken along; the caller
// has to match the schema to the value lists.
void TgobArray::takeSlots(TgobArray& source) {
    if (&source == this)
        return;
    clearObjects();
    a.swap(source.a);
    source.slotsChanged();
    ++source.departed;
    source.hitIndex.reset();
    const auto kept =
        std::remove_if(a.begin(), a.end(), [](const Tslot& s) { return s.gob == nullptr; });
    a.erase(kept, a.end());
    arrivedAt = departed;
    for (std::size_t k = 0; k < a.size(); ++k) {
        Tgob* gob = a[k].gob;
        gob->g = this;
        gob->index = static_cast<uint32_t>(k);
        a[k].record = static_cast<int32_t>(k);
    }
    slotsChanged();
}

// Makes the current order the record order, giving up the link to the positions the slots had
// before they were moved or deleted.
void TgobArray::renumberRecords() {
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i].record = static_cast<int32_t>(i);
}

int32_t TgobArray::IndexOf(const Tgob* gob) const {
    return IndexOf(gob, getcount());
}

// Searches the first limit slots one by one, comparing addresses only; the pointer is not
// followed, so it may belong to an object already freed.
int32_t TgobArray::IndexOf(const Tgob* gob, int32_t limit) const {
    const int32_t n = std::min(limit, getcount());
    for (int32_t i = 0; i < n; ++i)
        if (a[static_cast<std::size_t>(i)].gob == gob)
            return i;
    return -1;
}

// Tells whether a remembered pointer still means the same object, where since is the value of
// departed when it was last known good. A freed object's address can be given to a new one, so
// finding the address proves nothing once something has arrived after a departure. With since 5, a
// deletion makes departed 6 and an add then sets arrivedAt to 6, which is above 5: the answer is
// false. A deletion alone leaves arrivedAt at 5 or less, so the search decides, and since moves up
// to 6.
bool TgobArray::stillHolds(const Tgob* gob, uint64_t& since) const {
    if (!gob || arrivedAt > since || IndexOf(gob) < 0)
        return false;
    since = departed;
    return true;
}

// Returns the first slot whose value equals the text exactly, letter case included. Of the
// negative identifiers only caption, id and style number are searched. Empty slots are passed over
// rather than loaded.
int32_t TgobArray::FindFromDataValue(int32_t column, const std::string& value) const {
    if (column < 0 && column != gobcol::caption && column != gobcol::id &&
        column != gobcol::styleNumber)
        return -1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Tgob* gob = a[i].gob;
        if (!gob)
            continue;
        bool hit = false;
        switch (column) {
        case gobcol::caption:
            hit = gob->fcaption == value;
            break;
        case gobcol::id:
            hit = gob->fid == value;
            break;
        case gobcol::styleNumber:
            hit = std::to_string(gob->styleNumber) == value;
            break;
        default:
            // Compares the stored form: a value holding a comma is found only by a text with its
            // surrounding quotes. A list shorter than the column does not match, even when an
            // empty text is sought.
            hit = gob->fdataList && column < gob->fdataList->count() &&
                  (*gob->fdataList)[column] == value;
            break;
        }
        if (hit)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TgobArray::FindFromDataValue(const std::string& column, const std::string& value) const {
    const int32_t identifier = r_Dra::gobColIndex(this, column);
    if (identifier == gobcol::none)
        return -1;
    return FindFromDataValue(identifier, value);
}

int32_t TgobArray::doAdd(int32_t i) {
    return doAdd(i, nullptr);
}

// Makes an object in a slot and returns the slot's index, without raising events. A negative i
// appends; an i beyond the end grows the collection, leaving the slots between empty. Given values
// fill the first columns in order, even where they are empty, and column defaults apply only after
// them. The caller completes the object and then calls added.
int32_t TgobArray::doAdd(int32_t i, TpolyXyValues* vertices,
                         const std::vector<std::string>* values) {
    std::size_t k = 0;
    if (i < 0) {
        k = a.size();
        a.push_back({nullptr, static_cast<int32_t>(k)});
    } else {
        k = static_cast<std::size_t>(i);
        if (k >= a.size())
            setlengthOfArray(i + 1);
        // An owning collection frees what it held in the slot; nothing else would.
        if (a[k].gob)
            ++departed;
        freeGob(a[k].gob);
        a[k].gob = nullptr;
        slotsChanged();
    }
    // Held by the unique_ptr until the slot takes it over, so that an exception while the values
    // are filled in frees it.
    std::unique_ptr<Tgob> gob(newGob(vertices));
    gob->uid = static_cast<uint32_t>(k);
    gob->index = static_cast<uint32_t>(k);
    gob->g = this;
    const int32_t columns = fcolumns ? fcolumns->getcount() : 0;
    // Values beyond the last attribute column are not stored, as setRawValue refuses them.
    const int32_t given =
        values ? static_cast<int32_t>(std::min<std::size_t>(
                     values->size(), static_cast<std::size_t>(gobcol::lastAttribute) + 1))
               : 0;
    if (columns > 0 || given > 0) {
        // Sized once: a collection holds many objects, and a list grown value by value would
        // allocate several times per object and keep up to twice the room it needs.
        // Empty defaults are not stored: a wide schema costs an object nothing for them. Room for
        // every column is made once when the schema is narrow (readers then fill the values in
        // column order without growing the list); a wide one is mostly empty in each object.
        constexpr int32_t roomyColumns = 64;
        TgobValues& list = gob->getDataList();
        std::size_t chars = 0;
        for (int32_t c = 0; c < given; ++c)
            chars += (*values)[static_cast<std::size_t>(c)].size();
        // With 3 given values and 10 columns, room is made for 10; with 100 columns, for 3 only.
        list.reserve(std::max(given, columns <= roomyColumns ? columns : 0), chars);
        for (int32_t c = 0; c < given; ++c)
            list.add(Tgob::storedValue((*values)[static_cast<std::size_t>(c)]));
        // Brings the list to the full column count with empty values, so that setString below
        // finds a place for each default.
        list.resize(std::max(columns, given));
        for (int32_t c = given; c < columns; ++c)
            if (const std::string& d = fcolumns->getitem(c)->default_; !d.empty())
                list.setString(c, d);
    }
    a[k].gob = gob.release();
    arrivedAt = departed;
    return static_cast<int32_t>(k);
}

// The last step of adding: onAdd is raised before the change is reported, so callers finish type,
// geometry and box first and handlers of both events see the complete object.
Tgob* TgobArray::added(int32_t i) {
    Tgob* gob = a[static_cast<std::size_t>(i)].gob;
    onAdd.raise(gob);
    setChanged(true);
    return gob;
}

Tgob* TgobArray::add() {
    return added(doAdd(-1));
}

Tgob* TgobArray::add(int32_t i) {
    return added(doAdd(i));
}

Tgob* TgobArray::addWithValues(int32_t i, const std::vector<std::string>& values) {
    return added(doAdd(i, nullptr, &values));
}

// Appends an object with one part copied from the vertices. The box is taken straight from them,
// and with no vertices it keeps its initial value.
Tgob* TgobArray::add(int32_t obtype, const Txyvalues& vertices) {
    // A renewed object's old vertex lists are copied over, so that their memory is used again.
    TpolyXyValues storage;
    const int32_t i = doAdd(-1, &storage);
    Tgob* gob = a[static_cast<std::size_t>(i)].gob;
    // Needs the collection pointer that doAdd has set: for points, lines and polygons setType
    // takes the next data number from the collection.
    gob->setType(obtype);
    storage.resize(1);
    storage[0] = vertices;
    gob->xy = std::move(storage);
    if (!vertices.empty()) {
        double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        toolbox().bounds(bx1, by1, bx2, by2, vertices);
        gob->setBox(bx1, by1, bx2, by2);
    }
    return added(i);
}

Tgob* TgobArray::add(int32_t obtype, Txyvalues&& vertices) {
    const int32_t i = doAdd(-1);
    Tgob* gob = a[static_cast<std::size_t>(i)].gob;
    gob->setType(obtype);
    gob->xy.resize(1);
    // The caller's vertices are empty or unspecified after the move, so the box below is computed
    // from the object's own copy.
    gob->xy[0] = std::move(vertices);
    const Txyvalues& held = gob->xy[0];
    if (!held.empty()) {
        double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        toolbox().bounds(bx1, by1, bx2, by2, held);
        gob->setBox(bx1, by1, bx2, by2);
    }
    return added(i);
}

Tgob* TgobArray::addPoint(double x, double y) {
    const int32_t i = doAdd(-1);
    Tgob* gob = a[static_cast<std::size_t>(i)].gob;
    gob->setType(obPoint);
    gob->xy.assign(1, Txyvalues{{x, y}});
    // A point's box has no extent: both sides hold the coordinate itself.
    gob->x1 = gob->x2 = x;
    gob->y1 = gob->y2 = y;
    return added(i);
}

Tgob* TgobArray::add(int32_t obtype, const TpolyXyValues& parts) {
    return add(-1, obtype, parts);
}

// Places the object in slot i, or appends it when i is negative. updateBounds runs after the parts
// are set, since it reads the box from every vertex.
Tgob* TgobArray::add(int32_t i, int32_t obtype, const TpolyXyValues& parts) {
    const int32_t k = doAdd(i);
    Tgob* gob = a[static_cast<std::size_t>(k)].gob;
    gob->setType(obtype);
    gob->xy = parts;
    gob->updateBounds(true);
    return added(k);
}

// Takes in an object made elsewhere and numbers it for its new slot, overwriting its index and
// uid; addKeeping leaves both as they are.
int32_t TgobArray::add(Tgob* existing) {
    const int32_t k = addKeeping(existing);
    if (existing) {
        existing->index = static_cast<uint32_t>(k);
        existing->uid = static_cast<uint32_t>(k);
    }
    return k;
}

// Ownership is one flag for the whole collection, so taking in an existing object turns off
// freeing for every slot, and the object must be freed elsewhere. Its collection pointer changes
// only when parentOwned is set; otherwise it goes on using the schema and data numbers of the
// collection it came from.
int32_t TgobArray::addKeeping(Tgob* existing) {
    owned = false;
    const auto k = a.size();
    a.push_back({existing, static_cast<int32_t>(k)});
    arrivedAt = departed;
    if (existing && parentOwned)
        existing->g = this;
    setChanged(true);
    return static_cast<int32_t>(k);
}

// Removes one slot and closes the gap. onDelete is raised while the object is still alive and in
// its slot, with pendingIndex telling which; objects the collection does not own leave without
// that event.
bool TgobArray::Delete(int32_t i) {
    if (!inSlots(i))
        return false;
    const auto k = static_cast<std::size_t>(i);
    Tgob* gob = a[k].gob;
    if (gob && owned) {
        pendingIndex = i;
        onDelete.raise(gob);
        delete gob;
    }
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(k));
    slotsChanged();
    ++departed;
    // The objects behind the gap have moved down one place, so their index follows. Their uid and
    // record number stay.
    for (std::size_t j = k; j < a.size(); ++j)
        if (a[j].gob)
            a[j].gob->index = static_cast<uint32_t>(j);
    setChanged(true);
    return true;
}

// Deletes many slots in one pass, where repeated calls of Delete would shift the remainder each
// time. Slots beyond the end of marked are kept, and a marked slot without an object is removed
// and counted too. The change is reported once, and not at all when nothing was marked.
int32_t TgobArray::DeleteMarked(const std::vector<char>& marked) {
    const std::size_t n = std::min(marked.size(), a.size());
    std::size_t kept = 0;
    int32_t deleted = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (k < n && marked[k]) {
            if (Tgob* gob = a[k].gob; gob && owned) {
                pendingIndex = static_cast<int32_t>(k);
                onDelete.raise(gob);
                delete gob;
            }
            ++deleted;
            continue;
        }
        // kept is the next place to fill: with B marked in A B C D, C moves to place 1 and D to
        // place 2, and the resize below cuts the list to 3.
        if (kept != k)
            a[kept] = std::move(a[k]);
        if (a[kept].gob)
            a[kept].gob->index = static_cast<uint32_t>(kept);
        ++kept;
    }
    if (deleted == 0)
        return 0;
    a.resize(kept);
    slotsChanged();
    ++departed;
    setChanged(true);
    return deleted;
}

void TgobArray::Exchange(int32_t i, int32_t j) {
    if (!inSlots(i) || !inSlots(j))
        return;
    std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
    slotsChanged();
    setChanged(true);
}

// Moves a slot and shifts those between by one, keeping their order. In A B C D, moving 1 to 3
// gives A C D B, and moving 3 to 1 gives A D B C. Only indexes between the two places change, so
// only those are renumbered. An index out of range leaves the collection untouched and reports no
// change.
void TgobArray::MoveItem(int32_t source, int32_t target) {
    if (source == target || !inSlots(source) || !inSlots(target))
        return;
    const auto s = static_cast<std::size_t>(source);
    const auto t = static_cast<std::size_t>(target);
    const auto first = a.begin() + static_cast<std::ptrdiff_t>(std::min(s, t));
    const auto last = a.begin() + static_cast<std::ptrdiff_t>(std::max(s, t)) + 1;
    if (s < t)
        std::rotate(first, first + 1, last);
    else
        std::rotate(first, last - 1, last);
    slotsChanged();
    for (std::size_t j = std::min(s, t); j <= std::max(s, t); ++j)
        if (a[j].gob)
            a[j].gob->index = static_cast<uint32_t>(j);
    setChanged(true);
}

int32_t TgobArray::Bringtotop(int32_t i) {
    const int32_t top = getcount() - 1;
    MoveItem(i, top);
    return top;
}

int32_t TgobArray::SendToBack(int32_t i) {
    MoveItem(i, 0);
    return 0;
}

int32_t TgobArray::UpOne(int32_t i) {
    MoveItem(i, i + 1);
    return i + 1;
}

int32_t TgobArray::BackOne(int32_t i) {
    MoveItem(i, i - 1);
    return i - 1;
}

int32_t TgobArray::addColumn(const std::string& name, const std::string& defaultValue,
                             uint32_t datatype) {
    return addColumn(name, defaultValue, 2, datatype);
}

// Appends a column and returns its index, which is the former column count. Objects get a value
// list here even if they had none.
int32_t TgobArray::addColumn(const std::string& name, const std::string& defaultValue,
                             int32_t decimals, uint32_t datatype) {
    Tcolumns& cols = getColumns();
    const int32_t former = cols.getcount();
    Tcolumn* col = cols.Add(datatype);
    col->name = name;
    col->decplaces = decimals;
    if (!defaultValue.empty())
        col->default_ = defaultValue;
    for (Tslot& s : a)
        if (s.gob) {
            TgobValues& list = s.gob->getDataList();
            // An object may hold fewer or more values than there are columns. Bringing it to the
            // former count first puts the new value at the new column's index: with 3 columns and
            // 1 stored value, the list is padded to 3 and the default lands at 3.
            fitTo(list, former);
            list.add(defaultValue);
        }
    setChanged(true);
    return former;
}

int32_t TgobArray::insertColumn(int32_t i, const std::string& name, int32_t decimals,
                                uint32_t datatype, const std::string& defaultValue) {
    if (i < 0)
        return addColumn(name, defaultValue, datatype);
    Tcolumns& cols = getColumns();
    if (i > cols.getcount())
        return -1;
    Tcolumn* col = cols.Insert(i, datatype);
    col->name = name;
    col->decplaces = decimals;
    if (!defaultValue.empty())
        col->default_ = defaultValue;
    const int32_t n = cols.getcount();
    for (Tslot& s : a)
        if (s.gob) {
            TgobValues& list = s.gob->getDataList();
            // n already counts the new column, so n - 1 is the length a list must have before the
            // value goes in; this also makes i valid when the column is inserted at the end.
            fitTo(list, n - 1);
            list.insert(i, defaultValue);
        }
    setChanged(true);
    return i;
}

void TgobArray::DeleteColumn(int32_t i) {
    Tcolumns& cols = getColumns();
    if (i < 0 || i >= cols.getcount())
        return;
    cols.Delete(i);
    // A list that ends before column i holds nothing for it and stays as it is.
    for (Tslot& s : a)
        if (s.gob && s.gob->fdataList && i < s.gob->fdataList->count())
            s.gob->fdataList->remove(i);
    setChanged(true);
}

// Values go first, while the schema still has its old count and numbering, and the columns after
// them. Walking the column numbers rather than the given list means that its order and duplicates
// do not matter.
void TgobArray::DeleteColumns(const TiList& list) {
    if (list.empty())
        return;
    Tcolumns& cols = getColumns();
    const auto listed = [&list](int32_t c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    for (Tslot& s : a) {
        if (!s.gob || !s.gob->fdataList)
            continue;
        TgobValues& values = *s.gob->fdataList;
        // Runs downwards because a removal shifts the values behind it. For columns 1 and 3, 3
        // goes first and then 1; the other way round, 3 would by then hold the former column 4.
        for (int32_t c = cols.getcount() - 1; c >= 0; --c)
            if (listed(c) && c < values.count())
                values.remove(c);
    }
    for (int32_t c = cols.getcount() - 1; c >= 0; --c)
        if (listed(c))
            cols.Delete(c);
}

void TgobArray::DeleteAllColumns() {
    getColumns().clear();
    for (Tslot& s : a)
        if (s.gob && s.gob->fdataList)
            s.gob->fdataList->clear();
    setChanged(true);
}

void TgobArray::swapColumns(int32_t i, int32_t j) {
    Tcolumns& cols = getColumns();
    if (i < 0 || j < 0 || i >= cols.getcount() || j >= cols.getcount())
        return;
    cols.Swap(i, j);
    for (Tslot& s : a)
        if (s.gob) {
            TgobValues& list = s.gob->getDataList();
            // Both places must exist before they are exchanged: a list of 2 values is padded to 5
            // when columns 1 and 4 are swapped.
            if (list.count() <= std::max(i, j))
                list.resize(std::max(i, j) + 1);
            list.exchange(i, j);
        }
    setChanged(true);
}

// Replaces the contents with the source's schema and the objects that keep accepts. Rejected and
// empty slots leave no gap, so index and uid are numbered afresh: of slots 0, 1 and 2 with 1
// rejected, the copies get 0 and 1. Reading through getItem lets a lazy source load its objects.
// keep is a plain function pointer, so what it needs to know comes in through context.
void TgobArray::copyFrom(TgobArray& source, bool (*keep)(const Tgob&, const void*),
                         const void* context, bool recomputeBox) {
    if (&source == this)
        return;
    clear();
    getColumns().assign(source.getColumns());
    const int32_t n = source.getcount();
    a.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* from = source.getItem(i);
        if (!from || !keep(*from, context))
            continue;
        const int32_t k = doAdd(-1);
        Tgob* gob = a[static_cast<std::size_t>(k)].gob;
        gob->assign(*from);
        gob->uid = static_cast<uint32_t>(k);
        gob->index = static_cast<uint32_t>(k);
    }
    if (recomputeBox) {
        updateBounds();
    } else {
        x1 = source.x1;
        y1 = source.y1;
        x2 = source.x2;
        y2 = source.y2;
    }
    projectionDef = source.projectionDef;
    highestDataId = source.highestDataId;
    version = source.version;
}

// A selection, the objects with state 4, needs a box of its own; a full copy takes over the
// source's box unmeasured.
void TgobArray::copy(TgobArray& source, bool selectedOnly) {
    if (selectedOnly)
        copyFrom(
            source, [](const Tgob& gob, const void*) { return gob.state == 4; }, nullptr, true);
    else
        copyFrom(
            source, [](const Tgob&, const void*) { return true; }, nullptr, false);
}

void TgobArray::copy(TgobArray& source, const std::bitset<256>& types) {
    copyFrom(
        source,
        [](const Tgob& gob, const void* context) {
            const auto& set = *static_cast<const std::bitset<256>*>(context);
            // The range is tested first because bitset::test throws for a position outside the
            // set, and a negative type would turn into a huge one.
            return gob.fobtype >= 0 && gob.fobtype < 256 &&
                   set.test(static_cast<std::size_t>(gob.fobtype));
        },
        &types, true);
}

void TgobArray::copySettings(const TgobArray& source) {
    if (&source == this)
        return;
    // The contents are copied into settings of this collection's own, so the two never share a
    // file. When the source has no settings, existing ones are emptied rather than removed.
    if (source.fini) {
        TQVini& ini = getIni();
        ini.assign(*source.fini);
    } else if (fini) {
        getIni().EraseAll();
    }
    freeFileList(*fileList);
    if (source.fileList)
        copyFileEntries(*source.fileList, *fileList);
    projectionDef = source.projectionDef;
    highestDataId = source.highestDataId;
    version = source.version;
    HaDecPlaces = source.HaDecPlaces;
    areaDecPlaces = source.areaDecPlaces;
    linearDecPlaces = source.linearDecPlaces;
}

// Copies everything a drawing keeps. In contrast to copyFrom the objects keep their uid and data
// id through assignWhole; only the index is set anew, since empty source slots are skipped. The
// source's schema is copied only if it has one, so that reading it does not create one there.
void TgobArray::copyWhole(TgobArray& source) {
    if (&source == this)
        return;
    clear();
    if (source.hasColumns())
        getColumns().assign(*source.fcolumns);
    const int32_t n = source.getcount();
    a.reserve(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* from = source.getItem(i);
        if (!from)
            continue;
        const int32_t k = doAdd(-1);
        Tgob* gob = a[static_cast<std::size_t>(k)].gob;
        gob->assignWhole(*from);
        gob->index = static_cast<uint32_t>(k);
    }
    copySettings(source);
    x1 = source.x1;
    y1 = source.y1;
    x2 = source.x2;
    y2 = source.y2;
}

// Adds copies of the source's objects behind the present ones, matching values by column name.
// With withData, columns the target lacks are added first. If the target has a, b and the source
// b, c, the target becomes a, b, c and the map reads -1, 0, 1: a stays empty, b and c take source
// values 0 and 1. Without withData, columns of the same name still receive their values.
void TgobArray::append(TgobArray& source, bool withData, bool selectedOnly) {
    Tcolumns& cols = getColumns();
    const bool sourceHasColumns = source.hasColumns();
    if (withData && sourceHasColumns && &source != this) {
        const Tcolumns& from = *source.fcolumns;
        for (int32_t c = 0; c < from.getcount(); ++c) {
            const Tcolumn* col = from.getitem(c);
            if (cols.indexOf(col->name) < 0)
                cols.Add(col->fttype)->assign(*col);
        }
    }
    // Target column -> source column of the same name.
    TiList map(static_cast<std::size_t>(cols.getcount()), -1);
    if (sourceHasColumns)
        for (int32_t c = 0; c < cols.getcount(); ++c)
            map[static_cast<std::size_t>(c)] = source.fcolumns->indexOf(cols.getName(c));
    const int32_t former = getcount();
    // Read once before the loop, so that a collection appended to itself copies its former objects
    // and not the copies too.
    const int32_t n = source.getcount();
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* from = source.getItem(i);
        if (!from || (selectedOnly && from->state != 4))
            continue;
        const int32_t k = doAdd(-1);
        Tgob* gob = a[static_cast<std::size_t>(k)].gob;
        gob->assign(*from);
        gob->uid = static_cast<uint32_t>(former + i);
        gob->index = static_cast<uint32_t>(former + i);
        // The data id is taken from this collection's own count, as the source's could already be
        // in use here.
        ++highestDataId;
        gob->dataid = highestDataId;
        // The stored values travel, never their display form.
        TgobValues& values = gob->getDataList();
        values.clear();
        values.resize(static_cast<int32_t>(map.size()));
        for (std::size_t c = 0; c < map.size(); ++c) {
            if (map[c] >= 0)
                gob->setRawValue(static_cast<int32_t>(c), from->rawValue(map[c]));
        }
    }
    updateBounds();
    setChanged(true);
}

// Asks the processor to fetch, ahead of a loop over the slots, what it will soon read. The
// distances form stages, each reading what the one before has had time to bring in: the object,
// then its list of parts, then the first part's vertices. At slot 100 with step -1 these are slots
// 76, 88 and 94. Positions outside the collection give null from slot and are skipped.
void TgobArray::prefetchGeometry(int32_t i, int32_t step) const {
    constexpr int32_t objectAhead = 24;
    constexpr int32_t partsAhead = 12;
    constexpr int32_t firstPartAhead = 6;
    if (const Tgob* gob = slot(i + step * objectAhead)) {
        __builtin_prefetch(gob);
        __builtin_prefetch(&gob->xy);
        __builtin_prefetch(&gob->x1);
        __builtin_prefetch(&gob->y2);
    }
    if (const Tgob* gob = slot(i + step * partsAhead); gob && !gob->xy.empty())
        __builtin_prefetch(gob->xy.data());
    if (const Tgob* gob = slot(i + step * firstPartAhead); gob && !gob->xy.empty())
        __builtin_prefetch(gob->xy[0].data());
}

// Computes the collection's box from the boxes of its objects, not from their vertices, so those
// must be up to date. Objects without vertices in their first part do not count, and with
// positiveOnly neither do those whose left or lower side is 0 or less. If none counts, the box
// becomes all zeros.
void TgobArray::updateBounds(bool positiveOnly) {
    bool started = false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    // A lazy collection's empty slots are objects not read yet; a plain collection's go, in one
    // pass that keeps the order of the rest.
    if (!onGetItem.assigned()) {
        const auto kept =
            std::remove_if(a.begin(), a.end(), [](const Tslot& s) { return s.gob == nullptr; });
        if (kept != a.end()) {
            a.erase(kept, a.end());
            slotsChanged();
        }
    }
    for (std::size_t k = a.size(); k-- > 0;) {
        prefetchGeometry(static_cast<int32_t>(k), -1);
        const Tgob* gob = a[k].gob;
        if (!gob)
            continue;
        if (gob->xy.empty() || gob->xy[0].empty())
            continue;
        if (positiveOnly && (gob->x1 <= 0 || gob->y1 <= 0))
            continue;
        // The first object counted sets the box; joining it to the initial zeros would stretch
        // every box to the origin.
        if (!started) {
            bx1 = gob->x1;
            by1 = gob->y1;
            bx2 = gob->x2;
            by2 = gob->y2;
            started = true;
            continue;
        }
        bx1 = std::min(bx1, gob->x1.value());
        by1 = std::min(by1, gob->y1.value());
        bx2 = std::max(bx2, gob->x2.value());
        by2 = std::max(by2, gob->y2.value());
    }
    x1 = bx1;
    y1 = by1;
    x2 = bx2;
    y2 = by2;
}

// Computes an object's label seed once; later calls return at the first test until the seed is
// marked not computed again. Types without a case here keep no seed.
void TgobArray::getseed(Tgob& gob) {
    if (gob.seedx != seedNotComputed)
        return;
    if (gob.xy.empty() || gob.xy[0].empty())
        return;
    switch (gob.fobtype) {
    case obPoint:
    case obText:
        gob.seedx = gob.xy[0][0].x;
        gob.seedy = gob.xy[0][0].y;
        break;
    case obLine: {
        double x = 0, y = 0;
        // The place along the line is the percentage in tipx, which setType starts at 50.
        toolbox().LinePercentPoint(x, y, lastDx, lastDy, gob.xy[0], gob.tipx);
        gob.seedx = x;
        gob.seedy = y;
        break;
    }
    case obPolygon: {
        double x = 0, y = 0;
        // Stored only on success: after a failure seedx still says not computed, and the next call
        // tries again.
        if (toolbox().seedPoint(x, y, gob.xy)) {
            gob.seedx = x;
            gob.seedy = y;
        }
        break;
    }
    default:
        break;
    }
}

// Builds the caption from a template whose bracketed tokens are replaced by values of the object.
// The old caption stays in place until the result is complete, so "[caption]" can extend it.
// Asking for an area goes through getarea, which may reverse rings and mark the collection
// changed.
void TgobArray::setCaption(Tgob& gob, const std::string& templ) {
    const auto replace = [&](std::string token, std::string& out) -> bool {
        if (token.size() > 1 && token[0] == '#')
            token = withoutBlanks(token);
        if (token == "#") {
            out = std::to_string(gob.index);
            return true;
        }
        if (token.size() > 1 && token[0] == '#') {
            const std::string rest = token.substr(1);
            // An offset to the object's index: with index 5, "#+10" gives 15 and "#-3" gives 2. An
            // offset that is no number counts as 0.
            if (rest[0] == '+' || rest[0] == '-') {
                const int64_t n = readInteger(rest.substr(1));
                const int64_t v = static_cast<int64_t>(gob.index) + (rest[0] == '+' ? n : -n);
                out = std::to_string(v);
            } else if (rest == "area") {
                out = os ? os->DoubleToStr(2, gob.getarea()) : Tos::DoubleToStrUK(2, gob.getarea());
            } else if (rest == "hectares") {
                const double ha = gob.getarea() / 10000.0;
                out = os ? os->DoubleToStr(2, ha) : Tos::DoubleToStrUK(2, ha);
            } else {
                out = rest;
            }
            return true;
        }
        // Columns are looked up before the fixed names, so a column called "id" hides the object's
        // own id. The value comes in display form.
        if (fcolumns) {
            const int32_t c = fcolumns->indexOf(token);
            if (c >= 0) {
                out = gob.getcol(c);
                return true;
            }
        }
        if (token == "caption") {
            out = gob.fcaption;
            return true;
        }
        if (token == "id") {
            out = gob.fid;
            return true;
        }
        if (token == "style number") {
            out = std::to_string(gob.styleNumber);
            return true;
        }
        return false;
    };
    // One pass, left to right: what a token is replaced by is never read as a template.
    std::string result;
    std::size_t pos = 0;
    while (pos < templ.size()) {
        const std::size_t open = templ.find('[', pos);
        const std::size_t close =
            open == std::string::npos ? std::string::npos : templ.find(']', open + 1);
        // Without a closing bracket the remaining text is copied as it stands, opening bracket
        // included, and the loop ends.
        if (close == std::string::npos) {
            result.append(templ, pos, std::string::npos);
            break;
        }
        result.append(templ, pos, open - pos);
        const std::string token = templ.substr(open + 1, close - open - 1);
        std::string replacement;
        // An unknown token stays in the caption with its brackets. A token runs to the first
        // closing bracket, so "[a[id]" is the single token "a[id" and is normally left unchanged.
        if (replace(token, replacement))
            result += replacement;
        else
            result.append(templ, open, close - open + 1);
        pos = close + 1;
    }
    gob.fcaption = result;
}

TgobArrays::~TgobArrays() {
    clear();
}

// Returns the new position, or -1 for null, which is not stored; clear can therefore rely on real
// collections in the list.
int32_t TgobArrays::add(TgobArray* collection) {
    if (!collection)
        return -1;
    a.push_back(collection);
    return static_cast<int32_t>(a.size() - 1);
}

TgobArray* TgobArrays::getitem(int32_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < a.size() ? a[static_cast<std::size_t>(i)]
                                                            : nullptr;
}

// Deletes the collections only when the list owns them; otherwise it just forgets them.
void TgobArrays::clear() {
    if (owned)
        for (TgobArray* c : a)
            delete c;
    a.clear();
}

} // namespace qv
