#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class Tgob;
class TgobIndex;
class ThitList;
class TQVini;
class Tcolumns;

// A set of object type codes, as the hit tests and copies take them.
[[nodiscard]] inline std::bitset<256> typeSet(std::initializer_list<int32_t> codes) {
    std::bitset<256> s;
    for (int32_t c : codes)
        s.set(static_cast<std::size_t>(c));
    return s;
}

// An ordered collection of map objects with the attribute schema their values follow. The order
// is the drawing order (slot 0 first). The collection owns its objects until an existing object
// is adopted, after which it never frees any.
//
// Slots may be empty: a lazy reader sizes the collection to the file's object count and fills a
// slot when getItem reads it (onGetItem). Each slot also carries the reader's record number
// (`record`, the slot's index when the slot was made), which moves with the slot through
// deletes, exchanges and moves, so that a slot loaded late still finds its own record.
//
// Four numbers describe an object: its slot, `index` (recorded by add, delete and the moves;
// Exchange leaves it), `uid` (the slot at creation or adoption) and `dataid`.
class TgobArray : public TqvObject {
public:
    QV_CLASS_NAMES(TgobArray, "r_Dra")

    TgobArray();
    ~TgobArray() override;

    std::unique_ptr<ThitList> fhits;
    bool fchanged = false;
    std::unique_ptr<TQVini> fini;
    bool owned = true;
    bool parentOwned = false;
    double version = 3.0;
    uint32_t highestDataId = 0;
    std::unique_ptr<Tcolumns> fcolumns;
    int32_t HaDecPlaces = 2;
    int32_t areaDecPlaces = 2;
    int32_t linearDecPlaces = 2;
    double lastDx = 0;
    double lastDy = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    int32_t hittest = 0;
    // The slot handed to onGetItem and onDelete, and for onGetItem the record that slot stands
    // for (-1 when it stands for none).
    int32_t pendingIndex = 0;
    int32_t pendingRecord = -1;
    int32_t polyIn = -1;
    TNotifyEvent onChanged; // sender: the collection
    TNotifyEvent onDelete;  // sender: the object about to be freed
    TNotifyEvent onAdd;     // sender: the new object
    TNotifyEvent onGetItem; // sender: the collection
    // Files attached to the drawing: one entry per stored file name with an owned TfileImage.
    std::unique_ptr<plat::TStringList> fileList;
    std::string projectionDef;

    // --- Life cycle and state.
    [[nodiscard]] bool changed() const { return fchanged; }
    // Raises onChanged on every call with true, also when the flag was set already.
    void setChanged(bool value);
    void clear();
    void clearObjects();
    void clearObjectsButNotArray();
    // Empties the collection as clear does, but keeps the objects it owned for the adds that
    // follow, which hand them out again as new objects (their memory, and a line's vertex
    // storage, reused). For a collection refilled from scratch over and over, as the line work
    // of every redraw is, instead of freeing and taking the memory again each time. endRefill
    // frees the kept objects no add took.
    void clearForRefill();
    void endRefill();
    // Sets the number of slots; new slots are empty and stand for the record of their index;
    // objects in removed slots are not freed.
    void setlengthOfArray(int32_t value);
    Tcolumns& getColumns();
    Tcolumns& columns() { return getColumns(); }
    [[nodiscard]] bool hasColumns() const { return fcolumns != nullptr; }
    TQVini& getIni();
    void inheritColumns(TgobArray& source);
    [[nodiscard]] ThitList& hits() { return *fhits; }

    // --- Reading.
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] int32_t count() const { return getcount(); }
    // The object in the slot; an empty slot raises onGetItem first when it is set. nullptr for
    // an empty slot and for an index outside the slots.
    Tgob* getItem(int32_t i);
    Tgob* item(int32_t i) { return getItem(i); }
    // The slot's object without loading it; nullptr for an empty slot or outside the slots.
    [[nodiscard]] Tgob* slot(int32_t i) const;
    // The first of the `count` slots from `at` on whose object is not the one given at its
    // place in `gobs` (slots outside the collection hold none); -1 when every one is.
    [[nodiscard]] int32_t firstSlotNotHolding(int32_t at, const Tgob* const* gobs,
                                              int32_t count) const;
    // The record number a slot stands for; -1 outside the slots.
    [[nodiscard]] int32_t record(int32_t i) const;
    // Puts an object into an existing slot (the lazy reader's way in); the collection takes it
    // like its own. An index outside the slots does nothing.
    void putSlot(int32_t i, Tgob* gob);
    // Takes over every slot of source, objects and all, leaving source with none (and its
    // objects not freed): what this collection held is freed first, empty slots are closed up,
    // and each object becomes this collection's at its new index, its slot standing for the
    // record of that index. A reader hands a whole drawing over so, without a second array of
    // slots.
    void takeSlots(TgobArray& source);
    // Every slot stands for the record of its index again (after the reader wrote the
    // collection back to its own file in collection order).
    void renumberRecords();
    [[nodiscard]] int32_t IndexOf(const Tgob* gob) const;
    [[nodiscard]] int32_t IndexOf(const Tgob* gob, int32_t limit) const;
    // Counts the objects' departures from the slots: a delete, a clear, an add into a taken
    // slot, a refill keeping them, a shrink, a hand-over to another collection. A freed object's
    // memory goes to the next object made, so an address kept from one event to the next may
    // name a newer object: whoever keeps one keeps this count with it, and the address names
    // the same object only while the count has not moved.
    [[nodiscard]] uint64_t departures() const { return departed; }
    // Whether `gob`, kept by its address since departures() read `since`, is still one of the
    // collection's objects; when it is, `since` moves on to the count now. The address is
    // looked for in the slots, and once an object has left, trusted only while no object has
    // come into them since that departure: the newcomer may have the freed object's memory. An
    // object kept while others are deleted around it stays held.
    [[nodiscard]] bool stillHolds(const Tgob* gob, uint64_t& since) const;
    [[nodiscard]] int32_t FindFromDataValue(int32_t column, const std::string& value) const;
    [[nodiscard]] int32_t FindFromDataValue(const std::string& column,
                                            const std::string& value) const;

    // --- Adding.
    int32_t doAdd(int32_t i);
    Tgob* add();
    Tgob* add(int32_t i);
    Tgob* add(int32_t obtype, const Txyvalues& vertices);
    // As above, the object taking the vertices' storage over.
    Tgob* add(int32_t obtype, Txyvalues&& vertices);
    Tgob* addPoint(double x, double y);
    Tgob* add(int32_t obtype, const TpolyXyValues& parts);
    Tgob* add(int32_t i, int32_t obtype, const TpolyXyValues& parts);
    // As add(i), with `values` stored in column order as setRawValue stores them, in place of
    // the columns' defaults (columns past the values keep their defaults).
    Tgob* addWithValues(int32_t i, const std::vector<std::string>& values);
    // Adopts an object owned elsewhere: the collection stops owning objects for good.
    int32_t add(Tgob* existing);
    // The same, leaving the object's index and uid as they are (a view onto objects that stay
    // numbered by their own collection).
    int32_t addKeeping(Tgob* existing);

    // --- Removing and reordering.
    bool Delete(int32_t i);
    // Deletes every slot whose entry in marked is set, closing the gaps in one pass; entries past
    // the slots are ignored. Answers how many were deleted.
    int32_t DeleteMarked(const std::vector<char>& marked);
    void Exchange(int32_t i, int32_t j);
    void MoveItem(int32_t source, int32_t target);
    int32_t Bringtotop(int32_t i);
    int32_t SendToBack(int32_t i);
    int32_t UpOne(int32_t i);
    int32_t BackOne(int32_t i);

    // --- Columns. Out-of-range indexes change nothing.
    int32_t addColumn(const std::string& name, const std::string& defaultValue, uint32_t datatype);
    int32_t addColumn(const std::string& name, const std::string& defaultValue, int32_t decimals,
                      uint32_t datatype);
    // A negative index appends; an index beyond the schema's end is refused (-1).
    int32_t insertColumn(int32_t i, const std::string& name, int32_t decimals, uint32_t datatype,
                         const std::string& defaultValue);
    void DeleteColumn(int32_t i);
    void DeleteColumns(const TiList& list);
    void DeleteAllColumns();
    void swapColumns(int32_t i, int32_t j);

    // --- Copying.
    void copy(TgobArray& source, bool selectedOnly = false);
    void copy(TgobArray& source, const std::bitset<256>& types);
    void append(TgobArray& source, bool withData, bool selectedOnly);
    // Makes the collection a whole copy of the source, as a drawing file would carry it: the
    // schema, every object (lazy slots are loaded) by Tgob::assignWhole with its uid, data id and
    // everything else it holds, and the drawing's own settings: a copy of its settings file, its
    // attached files (the same content files), projection, highest data id, version, decimal
    // places and bounds. The objects keep their order; empty slots are left out.
    void copyWhole(TgobArray& source);
    // The settings a drawing carries besides its objects and schema, copied from the source:
    // settings file, attached files, projection, highest data id, version and decimal places.
    void copySettings(const TgobArray& source);

    // --- Hit tests (TgobArray_hit.cpp). Type sets hold the object type codes tested; records
    // go to the hit list given or to the collection's own (`hits`). The point tests read the
    // slots as they are (an object not loaded yet is not hit), visit them from slot 0 up and
    // leave the summary in `hittest` (every hit type made) and `polyIn` (the last polygon
    // holding the position, also when no inside record is asked for, or -1). Polygons give an
    // inside record (hit type 1) only when no ring is within the snap distance.

    // When the hit tests narrow their walk through the collection's spatial index: from
    // `minimumSlots` slots up, once `scansBeforeBuild` tests have walked every slot since the
    // slots last changed (so that a collection changing between every test is not indexed
    // for nothing). The index gives the tests exactly the objects and order of a full walk.
    struct ThitIndexPolicy {
        int32_t minimumSlots = 16;
        int32_t scansBeforeBuild = 8;
    };
    ThitIndexPolicy hitIndexPolicy;

    // The point test; true when a record was made. Switches the polyline toolbox's
    // snaptocorners on and leaves it on, so that a vertex within snap wins over a nearer segment.
    bool doHit(ThitList& list, bool withInside, const std::bitset<256>& types, bool oneOnly,
               double snap, double x, double y);
    // Points, lines, polygons and texts (or the set), with inside records.
    bool hit(double x, double y, double snap);
    bool hit(const std::bitset<256>& types, double x, double y, double snap);
    // The slot of the first object hit, or -1.
    int32_t hitOne(double x, double y, double snap);
    // The first polygon (lowest slot) holding the position, outside its holes; -1 for none.
    int32_t hitPoly(double x, double y);
    // Edges and vertices of lines and polygons; the second form also points, and one record
    // at most when asked.
    bool hitEdge(double x, double y, double snap);
    bool hitEdge(bool oneOnly, double x, double y, double snap);
    // The first polygon whose outer ring holds the position, holes ignored (slots are loaded);
    // -1 for none.
    int32_t hitPolyOuterLoop(double x, double y);
    // The slots, ascending, whose objects may meet the box (qx1, qy1)-(qx2, qy2): every slot left
    // out has an object whose box misses it. Callers still test each object's box.
    void boxCandidates(double qx1, double qy1, double qx2, double qy2, std::vector<int32_t>& out);
    // The area tests: every object of the set (points, lines, polygons and texts without one)
    // that the box, circle, line (within snap) or polygon touches, with `index` and `obType`
    // only. Slots are loaded. LineHit recomputes each candidate's box first, which resets its
    // seed, area and length. True when the list is not empty.
    bool BoxHit(double cx1, double cy1, double cx2, double cy2);
    bool BoxHit(const std::bitset<256>& types, double cx1, double cy1, double cx2, double cy2);
    bool CircleHit(double x, double y, double radius);
    bool CircleHit(const std::bitset<256>& types, double x, double y, double radius);
    bool LineHit(const Txyvalues& line, double snap);
    bool LineHit(const std::bitset<256>& types, const Txyvalues& line, double snap);
    bool PolyHit(const Txyvalues& polygon);
    bool PolyHit(const std::bitset<256>& types, const Txyvalues& polygon);
    bool PolyHit(const std::bitset<256>& types, const TpolyXyValues& rings);

    // --- Attribute export (TgobArray_export.cpp): a dBase table (file type 15) or CSV file
    // (27) chosen by the file name. Numbers are written with "." and attribute values as stored;
    // the file is replaced only when the new one is complete.

    // With object values, seven fields describing each object (type word, caption, id, area in
    // square metres and hectares, length, style number) come before the attribute columns. With
    // a list, exactly its slots in its order; else every slot, or only selected objects (state
    // 4). False when there is nothing to write (no columns and no object values), for another
    // file type and when the file could not be written.
    bool SaveAttributes(const std::string& name, bool withObjectValues, const TiList* list,
                        bool selectedOnly);
    // The chosen values of every object, each identifier an attribute column or one of the
    // object's own values (serial, caption, areas, length, id, type, style number); unknown and
    // repeated names (letter case ignored) are dropped. A drawing file (type 1) keeps every
    // object with only the chosen attribute columns. True when the file was written.
    bool SaveAttributes(const std::string& name, const TiList& columns);

    // --- Bounds, seeds, captions.
    void updateBounds(bool positiveOnly = false);
    // For a pass over the objects' geometry at slot i going by step (1 or -1): starts loading
    // what the pass reads a few objects ahead (the object, its list of parts, its first part),
    // each stage of an object once the one before it has had time to arrive. Such a pass is
    // bound by memory, and these loads then overlap instead of following one another.
    void prefetchGeometry(int32_t i, int32_t step) const;
    void getseed(Tgob& gob);
    // Fills the caption from a template: each "[token]" is replaced once, left to right;
    // replaced text and unknown tokens are copied as they are and never read again.
    void setCaption(Tgob& gob, const std::string& templ);

private:
    // 12 bytes, not 16: a drawing of a million objects holds a million slots. The pointer may
    // sit off its 8-byte alignment, so it is read and written as a value, never bound to a
    // reference.
    struct __attribute__((packed, aligned(4))) Tslot {
        Tgob* gob = nullptr;
        int32_t record = -1;
    };
    static_assert(sizeof(Tslot) == 12);
    std::vector<Tslot> a;
    // Objects kept by clearForRefill, owned, waiting for an add.
    std::vector<Tgob*> refill;
    // Counts every change of the slots other than appending one at the end; the hit index is
    // rebuilt when it moves.
    uint64_t slotGeneration = 0;
    uint64_t departed = 0;
    // The count of departures when an object last came into the slots.
    uint64_t arrivedAt = 0;
    std::unique_ptr<TgobIndex> hitIndex;
    std::vector<int32_t> hitCandidates;

    [[nodiscard]] bool inSlots(int32_t i) const {
        return i >= 0 && static_cast<std::size_t>(i) < a.size();
    }
    void freeGob(Tgob* gob) const;
    // A new object: a kept one renewed when there is one (its vertex lists moved to `vertices`
    // first, when given), else one from the heap.
    Tgob* newGob(TpolyXyValues* vertices);
    int32_t doAdd(int32_t i, TpolyXyValues* vertices,
                  const std::vector<std::string>* values = nullptr);
    Tgob* added(int32_t i);
    void copyFrom(TgobArray& source, bool (*keep)(const Tgob&, const void*), const void* context,
                  bool recomputeBox);
    void alignValues(int32_t count);
    void slotsChanged() { ++slotGeneration; }
    // Fills hitCandidates with the slots, ascending, whose boxes may meet the search box
    // (x1, y1)-(x2, y2), all others being certain to miss it. False when the test should walk
    // every slot instead: a small or freshly changed collection, or, when the walk would load
    // slots (`loads`), a lazy collection with slots still unloaded.
    bool narrowHits(double x1, double y1, double x2, double y2, bool loads);
    template <class Test>
    bool areaHit(const std::bitset<256>& types, bool refreshBoxes, double x1, double y1, double x2,
                 double y2, Test test);
};

// An ordered list of collections; frees them on clear only when owned is set.
class TgobArrays : public TqvObject {
public:
    QV_CLASS_NAMES(TgobArrays, "r_Dra")

    TgobArrays() = default;
    ~TgobArrays() override;

    std::vector<TgobArray*> a;
    bool owned = false;

    // Appends the collection and gives its index; -1 for nullptr.
    int32_t add(TgobArray* collection);
    [[nodiscard]] TgobArray* getitem(int32_t i) const;
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    void clear();
};

} // namespace qv
