/*
 * Tests the object collection TgobArray, its lazy slot loading and the collection list TgobArrays.
 * Many tests are tables: a row names an operation, a fresh collection is built, the operation
 * runs, and counters, slots, columns or flags are compared with the row. Recorder and FakeReader
 * hook themselves into the collection's event handlers; while a handler runs, the collection
 * passes the slot and record concerned through pendingIndex and pendingRecord. Setup such as fill
 * raises events and sets the changed flag itself, so tests that count these reset the flag or
 * attach the recorder after the setup. Where objects are kept, adopted or made by hand, the order
 * of locals and clean-up calls decides who frees them.
 */
#include "objects/TgobArray.h"

#include "ObjectsFixture.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qv::TgobArray_test {
namespace {

using test::square;

// Counts the collection's events.
struct Recorder {
    // Counts raised events. It is separate from the collection's own changed() flag, which
    // setChanged(false) resets without raising anything.
    int changed = 0;
    int added = 0;
    int deleted = 0;
    int gets = 0;
    // The slot numbers come from pendingIndex at the time of the event, because the event itself
    // hands over only the object.
    std::vector<int32_t> deletedSlots;
    std::vector<std::string> deletedCaptions; // read while the object still lives
    std::string order;                        // C changed, A add, D delete
    // Not owned. It stays null until attach, and onDelete reads through it, so the handlers work
    // only on an attached recorder.
    TgobArray* g = nullptr;

    void onChanged(plat::TObject*) {
        ++changed;
        order += 'C';
    }
    void onAdd(plat::TObject*) {
        ++added;
        order += 'A';
    }
    // The sender of this event is the object about to go, not the collection, hence the cast to
    // Tgob. Caption and slot are copied here because the object is gone once Delete returns.
    void onDelete(plat::TObject* sender) {
        ++deleted;
        order += 'D';
        deletedSlots.push_back(g->pendingIndex);
        deletedCaptions.push_back(static_cast<Tgob*>(sender)->fcaption);
    }
    void onGetItem(plat::TObject*) { ++gets; }

    // The handlers keep the address of this recorder, so it must not be moved or copied while
    // attached. Events raised before this call are not counted.
    void attach(TgobArray& c) {
        g = &c;
        c.onChanged = {this, &Recorder::onChanged};
        c.onAdd = {this, &Recorder::onAdd};
        c.onDelete = {this, &Recorder::onDelete};
        c.onGetItem = {this, &Recorder::onGetItem};
    }
    // A recorder goes before the collection it watches, which still raises its events as it is
    // emptied.
    ~Recorder() {
        if (g)
            g->onChanged = g->onAdd = g->onDelete = g->onGetItem = {};
    }
};

// Three points with two text columns, values "r<slot>c<column>".
void fill(TgobArray& g) {
    // The columns come before the points, so that each new object starts with a value list of two
    // entries. Point i lies at (i, i), which gives x values from 0 to 2.
    g.addColumn("name", "", 1);
    g.addColumn("kind", "", 1);
    for (int i = 0; i < 3; ++i) {
        Tgob* gob = g.addPoint(i, i);
        for (int c = 0; c < 2; ++c)
            gob->setcol(c, "r" + std::to_string(i) + "c" + std::to_string(c));
    }
}

// An empty slot reads as "-", which tells a gap apart from an object whose caption is empty.
std::vector<std::string> captions(TgobArray& g) {
    std::vector<std::string> r;
    for (int32_t i = 0; i < g.getcount(); ++i)
        r.push_back(g.slot(i) ? g.slot(i)->fcaption.str() : "-");
    return r;
}

// The event and the changed flag have to agree for each operation: both report a change or neither
// does. An operation that finds its index out of range or has nothing to move must stay silent.
TEST(TgobArray, EventsAreRaisedByExactlyTheOperationsThatChangeTheCollection) {
    struct Row {
        const char* name;
        std::function<void(TgobArray&, TgobArray&)> op; // collection, a second collection
        // Expected both of the event and of the flag. The test asks for at least one event, not
        // for an exact number, so an operation built from several steps may raise more.
        bool changed;
        int added;
        int deleted;
        int gets;
    };
    // add(6) on three slots leaves slots 3 to 5 empty and still counts as one add. Adopting an
    // existing object raises a change but no add. DeleteColumns, setlengthOfArray and
    // inheritColumns alter the collection without marking it, so a caller who needs the mark has
    // to set it.
    const std::vector<Row> rows = {
        {"clearObjects", [](TgobArray& g, TgobArray&) { g.clearObjects(); }, true, 0, 0, 0},
        {"clearObjectsButNotArray", [](TgobArray& g, TgobArray&) { g.clearObjectsButNotArray(); },
         true, 0, 0, 0},
        {"clear", [](TgobArray& g, TgobArray&) { g.clear(); }, true, 0, 0, 0},
        {"copy", [](TgobArray& g, TgobArray& o) { g.copy(o); }, true, 0, 0, 0},
        {"copy by types",
         [](TgobArray& g, TgobArray& o) { g.copy(o, std::bitset<256>().set(obPoint)); }, true, 0, 0,
         0},
        {"add", [](TgobArray& g, TgobArray&) { g.add(); }, true, 1, 0, 0},
        {"add at index", [](TgobArray& g, TgobArray&) { g.add(6); }, true, 1, 0, 0},
        {"add by vertices",
         [](TgobArray& g, TgobArray&) {
             g.add(obLine, Txyvalues{{0, 0}});
         },
         true, 1, 0, 0},
        {"addPoint", [](TgobArray& g, TgobArray&) { g.addPoint(1, 2); }, true, 1, 0, 0},
        {"add by parts",
         [](TgobArray& g, TgobArray&) { g.add(obPolygon, TpolyXyValues{square(0, 0, 1)}); }, true,
         1, 0, 0},
        {"add by parts at index",
         [](TgobArray& g, TgobArray&) { g.add(1, obPolygon, TpolyXyValues{square(0, 0, 1)}); },
         true, 1, 0, 0},
        {"adopt", [](TgobArray& g, TgobArray& o) { g.add(o.slot(0)); }, true, 0, 0, 0},
        {"delete", [](TgobArray& g, TgobArray&) { EXPECT_TRUE(g.Delete(1)); }, true, 0, 1, 0},
        {"delete outside", [](TgobArray& g, TgobArray&) { EXPECT_FALSE(g.Delete(3)); }, false, 0, 0,
         0},
        {"Exchange", [](TgobArray& g, TgobArray&) { g.Exchange(0, 2); }, true, 0, 0, 0},
        {"Exchange outside", [](TgobArray& g, TgobArray&) { g.Exchange(0, 3); }, false, 0, 0, 0},
        {"MoveItem", [](TgobArray& g, TgobArray&) { g.MoveItem(0, 2); }, true, 0, 0, 0},
        {"MoveItem to itself", [](TgobArray& g, TgobArray&) { g.MoveItem(1, 1); }, false, 0, 0, 0},
        {"Bringtotop", [](TgobArray& g, TgobArray&) { g.Bringtotop(0); }, true, 0, 0, 0},
        {"SendToBack", [](TgobArray& g, TgobArray&) { g.SendToBack(2); }, true, 0, 0, 0},
        {"UpOne", [](TgobArray& g, TgobArray&) { g.UpOne(0); }, true, 0, 0, 0},
        {"UpOne on the last", [](TgobArray& g, TgobArray&) { g.UpOne(2); }, false, 0, 0, 0},
        {"BackOne", [](TgobArray& g, TgobArray&) { g.BackOne(1); }, true, 0, 0, 0},
        {"addColumn", [](TgobArray& g, TgobArray&) { g.addColumn("x", "", 1); }, true, 0, 0, 0},
        {"insertColumn", [](TgobArray& g, TgobArray&) { g.insertColumn(0, "x", 2, 1, ""); }, true,
         0, 0, 0},
        {"DeleteColumn", [](TgobArray& g, TgobArray&) { g.DeleteColumn(0); }, true, 0, 0, 0},
        {"DeleteAllColumns", [](TgobArray& g, TgobArray&) { g.DeleteAllColumns(); }, true, 0, 0, 0},
        {"swapColumns", [](TgobArray& g, TgobArray&) { g.swapColumns(0, 1); }, true, 0, 0, 0},
        {"append", [](TgobArray& g, TgobArray& o) { g.append(o, true, false); }, true, 0, 0, 0},
        {"object setcol", [](TgobArray& g, TgobArray&) { g.slot(0)->setcol(-3, "x"); }, true, 0, 0,
         0},
        {"ring reversal",
         [](TgobArray& g, TgobArray&) {
             // This ring runs opposite to the one square returns. Together with the next row it
             // holds that asking for an area marks no change, whichever way the ring runs.
             Txyvalues back = square(0, 0, 1);
             std::reverse(back.begin(), back.end());
             g.slot(0)->setType(obPolygon);
             g.slot(0)->xy = {back};
             g.slot(0)->getarea();
         },
         false, 0, 0, 0},
        {"area without reversal",
         [](TgobArray& g, TgobArray&) {
             // Changing the type and assigning xy directly are silent too; otherwise the row could
             // not expect an unchanged collection.
             g.slot(0)->setType(obPolygon);
             g.slot(0)->xy = {square(0, 0, 1)};
             g.slot(0)->getarea();
         },
         false, 0, 0, 0},
        {"DeleteColumns", [](TgobArray& g, TgobArray&) { g.DeleteColumns({0}); }, false, 0, 0, 0},
        {"setlengthOfArray", [](TgobArray& g, TgobArray&) { g.setlengthOfArray(5); }, false, 0, 0,
         0},
        {"inheritColumns", [](TgobArray& g, TgobArray& o) { g.inheritColumns(o); }, false, 0, 0, 0},
        {"updateBounds", [](TgobArray& g, TgobArray&) { g.updateBounds(); }, false, 0, 0, 0},
        {"getseed", [](TgobArray& g, TgobArray&) { g.getseed(*g.slot(0)); }, false, 0, 0, 0},
        {"setCaption", [](TgobArray& g, TgobArray&) { g.setCaption(*g.slot(0), "[#]"); }, false, 0,
         0, 0},
        {"getItem of an object", [](TgobArray& g, TgobArray&) { EXPECT_TRUE(g.getItem(1)); }, false,
         0, 0, 0},
        {"getItem of an empty slot",
         [](TgobArray& g, TgobArray&) {
             // Lengthening from three to four slots makes slot 3 without an object. getItem(3)
             // then raises onGetItem once, and since the recorder's handler stores nothing, the
             // result is still none.
             g.setlengthOfArray(4);
             EXPECT_FALSE(g.getItem(3));
         },
         false, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray g;
        TgobArray other;
        fill(g);
        fill(other);
        // fill has left the flag set. Without the reset the rows that expect no change would fail.
        g.setChanged(false);
        Recorder r;
        // Attached after fill, or its three addPoint calls would show up in the added count.
        r.attach(g);
        row.op(g, other);
        EXPECT_EQ(r.changed > 0, row.changed);
        EXPECT_EQ(g.changed(), row.changed);
        EXPECT_EQ(r.added, row.added);
        EXPECT_EQ(r.deleted, row.deleted);
        EXPECT_EQ(r.gets, row.gets);
        // Adoption turned ownership off for the whole collection. The foreign object has to leave
        // before owned is set again, or g and other would both free it; with owned back on, g
        // frees the three points that fill made in it.
        if (!g.owned) { // the adopted object stays its owner's
            g.Delete(g.IndexOf(other.slot(0)));
            g.owned = true;
        }
    }
}

// The event does not depend on the flag's former value: the second true raises again, and false
// raises nothing, so three calls give two events.
TEST(TgobArray, SetChangedRaisesOnEveryCallWithTrue) {
    TgobArray g;
    Recorder r;
    r.attach(g);
    g.setChanged(true);
    g.setChanged(true);
    g.setChanged(false);
    EXPECT_EQ(r.changed, 2);
    EXPECT_FALSE(g.changed());
}

// Follows uid, index, dataid and the collection's highestDataId through appending, adding far
// beyond the end and replacing.
TEST(TgobArray, AddingKeepsFourNumbers) {
    TgobArray g;
    g.addColumn("a", "x", 1);
    g.addColumn("b", "", 1);
    Recorder r;
    r.attach(g);
    g.add();
    EXPECT_EQ(r.order, "AC"); // the new object is announced before the change
    g.add();
    g.add();
    // The three adds took slots 0 to 2. Adding at 10 lengthens the array to 11 slots and leaves 3
    // to 9 empty, and uid and index both take the slot number.
    Tgob* far = g.add(10);
    EXPECT_EQ(g.getcount(), 11);
    for (int32_t i = 3; i < 10; ++i)
        EXPECT_EQ(g.slot(i), nullptr) << i;
    EXPECT_EQ(far->uid, 10u);
    EXPECT_EQ(far->index, 10u);
    EXPECT_EQ(far->g, &g);
    ASSERT_EQ(far->getDataList().count(), 2);
    EXPECT_EQ(far->getDataList()[0], "x"); // the columns' defaults
    // A new object in an occupied slot replaces the old one, which its owner frees (the leak
    // check of the test run sees it otherwise).
    far->fcaption = "replaced";
    far = g.add(10);
    EXPECT_EQ(far->fcaption, "");
    EXPECT_EQ(g.getcount(), 11);
    // Without onGetItem an empty slot reads as none and raises nothing.
    g.onGetItem = nullptr;
    EXPECT_EQ(g.getItem(4), nullptr);

    // A plain vertex list becomes one part, and the box is computed during the add: the smaller x
    // of 3 and 1 is 1, the larger y of 9 and 2 is 9.
    Tgob* line = g.add(obLine, Txyvalues{{3, 9}, {1, 2}});
    EXPECT_EQ(line->xy.size(), 1u);
    EXPECT_EQ(line->x1, 1.0);
    EXPECT_EQ(line->y2, 9.0);
    // The five objects added before this one had no geometry and took no data number, so the line
    // gets 1 and the point after it 2.
    EXPECT_EQ(line->dataid, 1u);
    Tgob* point = g.addPoint(5, 6);
    EXPECT_EQ(point->fobtype, obPoint);
    EXPECT_EQ(point->x1, 5.0);
    EXPECT_EQ(point->y2, 6.0);
    EXPECT_EQ(point->dataid, 2u);
    EXPECT_EQ(g.highestDataId, 2u);
}

// Adding with values stores what adding and then setting each value stores: quotes around a
// value with a comma, the defaults of the columns past the values, the list lengthened for values
// past the columns up to the last attribute column and no further.
TEST(TgobArray, AddingWithValuesStoresWhatSettingThemStores) {
    // Against three columns these cases give no value, fewer values than columns, more values than
    // columns, and more than the attribute columns can take. The third also brings a comma, an
    // empty value and text that already has quotes.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"one"},
        {"a, b", "", "\"q\"", "3"},
        {"1", "2", "3", "4", "5", "6"},
        std::vector<std::string>(gobcol::lastAttribute + 3, "v"),
    };
    for (const std::vector<std::string>& values : cases) {
        SCOPED_TRACE(values.size());
        TgobArray g;
        g.addColumn("a", "x", 1);
        g.addColumn("b", "", 1);
        g.addColumn("c", "0", 3);
        Recorder r;
        r.attach(g);
        // Slot 2 of an empty collection is used, so slots 0 and 1 start out empty and slot 0 can
        // take the object to compare with. All values together cost one add and one change event.
        Tgob* made = g.addWithValues(2, values);
        EXPECT_EQ(r.order, "AC");
        EXPECT_EQ(g.slot(2), made);
        EXPECT_EQ(made->uid, 2u);
        // This add raises events as well, so the order is checked before it. The object starts
        // with the defaults x, empty and 0; for the case {"one"} only the first is overwritten and
        // the other two must match in both objects.
        Tgob* set = g.add(0);
        for (std::size_t c = 0; c < values.size(); ++c)
            set->setRawValue(static_cast<int32_t>(c), values[c]);
        // The stored lists are compared, not the displayed values, so a difference in quoting
        // shows. Equal lengths come first because the loop reads both lists by the same index.
        ASSERT_EQ(made->getDataList().count(), set->getDataList().count());
        for (int i = 0; i < set->getDataList().count(); ++i)
            EXPECT_EQ(made->getDataList()[i], set->getDataList()[i]) << i;
    }
}

TEST(TgobArray, AdoptingOneObjectMakesTheCollectionNonOwningForGood) {
    // Declared outside the inner scope, so that the object outlives the collection that adopts it
    // and is freed once, here.
    auto outside = std::make_unique<Tgob>();
    Tgob* own = nullptr;
    std::unique_ptr<Tgob> later;
    {
        TgobArray g;
        // Made while the collection still owns its objects. The adoption below takes it out of the
        // collection's care as well, since ownership is one flag for the whole collection and not
        // kept per object.
        own = g.add();
        own->fcaption = "made here";
        g.parentOwned = true;
        // The adopted object goes behind the existing one and gets slot 1. Its uid and its link to
        // the collection are rewritten to fit.
        EXPECT_EQ(g.add(outside.get()), 1);
        EXPECT_FALSE(g.owned);
        EXPECT_EQ(outside->uid, 1u);
        EXPECT_EQ(outside->g, &g);
        // Clearing empties the slots but frees nothing, and it does not turn ownership on again,
        // as the object made next shows.
        g.clear();
        EXPECT_EQ(g.getcount(), 0);
        later.reset(g.add()); // made after adoption: not freed either
        // Writes to the object after clear, and the caption is read again after the collection is
        // gone. Both accesses are valid only if neither step freed it.
        own->fcaption += ", kept";
    }
    EXPECT_EQ(own->fcaption, "made here, kept");
    // Nobody else holds this object by now. The one made after adoption is freed by its
    // unique_ptr.
    delete own;
}

TEST(TgobArray, DeleteRaisesOnDeleteOnlyWhenOwning) {
    for (bool owning : {true, false}) {
        TgobArray g;
        fill(g);
        // Declared after g, so the objects in it are freed before g is destroyed. The deletes at
        // the end of the loop depend on this order.
        std::vector<std::unique_ptr<Tgob>> keep;
        if (!owning) {
            // Hands the three objects to the test before ownership is turned off, since from then
            // on the collection frees none of them.
            for (int32_t i = 0; i < 3; ++i)
                keep.emplace_back(g.slot(i));
            g.owned = false;
        }
        Recorder r;
        r.attach(g);
        // Remembered before the delete to show that the same object moves down from slot 2 to slot
        // 1. Its index follows to 1, while its uid stays 2.
        Tgob* last = g.slot(2);
        g.slot(1)->fcaption = "middle";
        EXPECT_TRUE(g.Delete(1));
        EXPECT_EQ(g.getcount(), 2);
        EXPECT_EQ(r.deleted, owning ? 1 : 0);
        if (owning) {
            EXPECT_EQ(r.deletedSlots, std::vector<int32_t>{1});
            EXPECT_EQ(r.deletedCaptions, std::vector<std::string>{"middle"});
            // onDelete comes first, while the object still lives and can be read; the change is
            // announced after it. The later Delete calls are made only in the other pass and
            // cannot disturb this.
            EXPECT_EQ(r.order, "DC");
        }
        EXPECT_EQ(g.slot(1), last);
        EXPECT_EQ(last->index, 1u);
        EXPECT_EQ(last->uid, 2u);
        // Empties the two slots that are left, so that g holds no pointers to freed objects when
        // it is destroyed after keep.
        if (!owning)
            g.Delete(0), g.Delete(0);
    }
}

TEST(TgobArray, MovesUpdateIndexesAndExchangeDoesNot) {
    struct Row {
        const char* name;
        std::function<int32_t(TgobArray&)> op;
        // The slot the object was meant to go to, even where that slot does not exist: with four
        // objects UpOne(3) returns 4 and BackOne(0) returns -1, and nothing moves. Check the
        // result before using it as an index.
        int32_t result;
        std::vector<std::string> order;
        // The index field of the object found in each slot after the operation. Moves renumber the
        // objects to 0, 1, 2, 3, but Exchange leaves each object its former index, so after
        // Exchange(0, 3) the index is no longer the slot number.
        std::vector<uint32_t> indexes;
    };
    const std::vector<Row> rows = {
        {"Bringtotop",
         [](TgobArray& g) { return g.Bringtotop(1); },
         3,
         {"0", "2", "3", "1"},
         {0, 1, 2, 3}},
        {"SendToBack",
         [](TgobArray& g) { return g.SendToBack(2); },
         0,
         {"2", "0", "1", "3"},
         {0, 1, 2, 3}},
        {"UpOne", [](TgobArray& g) { return g.UpOne(0); }, 1, {"1", "0", "2", "3"}, {0, 1, 2, 3}},
        {"UpOne on the last",
         [](TgobArray& g) { return g.UpOne(3); },
         4,
         {"0", "1", "2", "3"},
         {0, 1, 2, 3}},
        {"BackOne",
         [](TgobArray& g) { return g.BackOne(3); },
         2,
         {"0", "1", "3", "2"},
         {0, 1, 2, 3}},
        {"BackOne on the first",
         [](TgobArray& g) { return g.BackOne(0); },
         -1,
         {"0", "1", "2", "3"},
         {0, 1, 2, 3}},
        {"MoveItem outside",
         [](TgobArray& g) {
             // One call has its target at the count, the other its source below zero. Both must
             // leave the order alone; the 0 returned merely fills the row's result.
             g.MoveItem(0, 4);
             g.MoveItem(-1, 2);
             return 0;
         },
         0,
         {"0", "1", "2", "3"},
         {0, 1, 2, 3}},
        {"Exchange",
         [](TgobArray& g) {
             g.Exchange(0, 3);
             return 0;
         },
         0,
         {"3", "1", "2", "0"},
         {3, 1, 2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray g;
        // Captions name the starting slot, so the captions read back afterwards spell out the new
        // order.
        for (int i = 0; i < 4; ++i)
            g.add()->fcaption = std::to_string(i);
        EXPECT_EQ(row.op(g), row.result);
        EXPECT_EQ(captions(g), row.order);
        std::vector<uint32_t> indexes;
        for (int32_t i = 0; i < g.getcount(); ++i)
            indexes.push_back(g.slot(i)->index);
        EXPECT_EQ(indexes, row.indexes);
    }
}

// fill makes three slots and two columns, so 3 is the first slot outside and 2 the first column
// outside.
TEST(TgobArray, IndexesOutsideTheSlotsOrColumnsChangeNothing) {
    struct Row {
        const char* name;
        std::function<void(TgobArray&)> op;
    };
    // Inserting a column at 3 is refused with -1, because with two columns the last valid position
    // is 2. A negative position is left out here, since insertColumn takes it as a request to
    // append.
    const std::vector<Row> rows = {
        {"getItem below", [](TgobArray& g) { EXPECT_EQ(g.getItem(-1), nullptr); }},
        {"getItem at count", [](TgobArray& g) { EXPECT_EQ(g.getItem(3), nullptr); }},
        {"slot far", [](TgobArray& g) { EXPECT_EQ(g.slot(1 << 30), nullptr); }},
        {"Exchange below", [](TgobArray& g) { g.Exchange(-1, 0); }},
        {"Exchange at count", [](TgobArray& g) { g.Exchange(2, 3); }},
        {"Delete at count", [](TgobArray& g) { EXPECT_FALSE(g.Delete(3)); }},
        {"DeleteColumn below", [](TgobArray& g) { g.DeleteColumn(-1); }},
        {"DeleteColumn at count", [](TgobArray& g) { g.DeleteColumn(2); }},
        {"swapColumns at count", [](TgobArray& g) { g.swapColumns(0, 2); }},
        {"swapColumns below", [](TgobArray& g) { g.swapColumns(-1, 1); }},
        {"insertColumn beyond",
         [](TgobArray& g) { EXPECT_EQ(g.insertColumn(3, "x", 2, 1, "d"), -1); }},
        {"DeleteColumns outside",
         [](TgobArray& g) {
             g.DeleteColumns({-1, 2, 7});
         }},
        {"putSlot outside", [](TgobArray& g) { g.putSlot(3, nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray g;
        fill(g);
        g.setChanged(false);
        row.op(g);
        EXPECT_FALSE(g.changed());
        // Stops the test on a wrong count, because the loop below dereferences slots 0 to 2
        // unchecked.
        ASSERT_EQ(g.getcount(), 3);
        EXPECT_EQ(g.getColumns().getcount(), 2);
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(g.slot(i)->getDataList().count(), 2);
            EXPECT_EQ(g.slot(i)->index, static_cast<uint32_t>(i));
            // The last column is read, where a column wrongly removed or shifted would show:
            // object 2 must still give r2c1.
            EXPECT_EQ(g.slot(i)->rawValue(1), "r" + std::to_string(i) + "c1");
        }
    }
}

// Adds, inserts, deletes and swaps columns and objects at random, out-of-range indexes
// included, and compares every object's values with a plain model after each step.
TEST(TgobArrayColumns, ValuesStayAlignedUnderRandomOperations) {
    // Fixed seeds make a failure repeatable with the same standard library. Another library may
    // draw different numbers from the same seed, as the distribution's algorithm is not
    // prescribed.
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rnd(seed);
        // Both ends are included, so lo must not be greater than hi.
        const auto pick = [&rnd](int32_t lo, int32_t hi) {
            return std::uniform_int_distribution<int32_t>(lo, hi)(rnd);
        };
        TgobArray g;
        // The model: names and defaults have one entry per column, and each row of values has one
        // entry per column too. Each case must change all of them in step, or the comparison after
        // the step fails.
        std::vector<std::string> names;
        std::vector<std::string> defaults;
        std::vector<std::vector<std::string>> values; // per object
        // Counts on in each step, so column names and written values do not repeat and a value in
        // the wrong place cannot match by chance.
        int serial = 0;
        for (int step = 0; step < 1500; ++step) {
            // Taken before the operation: it is the position an appended column must get and the
            // first column index that is out of range.
            const int32_t ncols = static_cast<int32_t>(names.size());
            const std::string tag = std::to_string(serial++);
            switch (pick(0, 7)) {
            case 0: { // add a column
                const std::string def = pick(0, 1) ? "d" + tag : "";
                EXPECT_EQ(g.addColumn("c" + tag, def, 1), ncols);
                names.push_back("c" + tag);
                defaults.push_back(def);
                // Objects that already exist receive the new column's default as well, not only
                // those added later.
                for (auto& v : values)
                    v.push_back(def);
                break;
            }
            case 1: { // insert a column, sometimes before nothing or beyond the end
                // With three columns this draws -1 to 4: -1 and 3 both append and return 3, 0 to 2
                // insert in front of that column, and 4 is refused with -1.
                const int32_t at = pick(-1, ncols + 1);
                const std::string def = pick(0, 1) ? "i" + tag : "";
                const int32_t got = g.insertColumn(at, "c" + tag, 2, 1, def);
                if (at > ncols) {
                    EXPECT_EQ(got, -1);
                    break;
                }
                const auto pos = static_cast<std::size_t>(at < 0 ? ncols : at);
                EXPECT_EQ(got, static_cast<int32_t>(pos));
                names.insert(names.begin() + static_cast<std::ptrdiff_t>(pos), "c" + tag);
                defaults.insert(defaults.begin() + static_cast<std::ptrdiff_t>(pos), def);
                for (auto& v : values)
                    v.insert(v.begin() + static_cast<std::ptrdiff_t>(pos), def);
                break;
            }
            case 2: { // delete a column
                // Both -1 and ncols can be drawn, so the refusal of bad indexes is tested among
                // valid steps; the model then stays as it is.
                const int32_t at = pick(-1, ncols);
                g.DeleteColumn(at);
                if (at < 0 || at >= ncols)
                    break;
                const auto pos = static_cast<std::ptrdiff_t>(at);
                names.erase(names.begin() + pos);
                defaults.erase(defaults.begin() + pos);
                for (auto& v : values)
                    v.erase(v.begin() + pos);
                break;
            }
            case 3: { // swap two columns
                // Either index can fall outside, and then the whole swap must have no effect.
                // Equal indexes are possible and leave the columns as they were.
                const int32_t i = pick(-1, ncols);
                const int32_t j = pick(0, ncols);
                g.swapColumns(i, j);
                if (i < 0 || i >= ncols || j >= ncols)
                    break;
                const auto a = static_cast<std::size_t>(i);
                const auto b = static_cast<std::size_t>(j);
                std::swap(names[a], names[b]);
                std::swap(defaults[a], defaults[b]);
                for (auto& v : values)
                    std::swap(v[a], v[b]);
                break;
            }
            case 4: { // delete several columns
                // About a quarter of the columns, in ascending order and without repeats. The list
                // may be empty, which must change nothing.
                TiList list;
                for (int32_t c = 0; c < ncols; ++c)
                    if (pick(0, 3) == 0)
                        list.push_back(c);
                g.DeleteColumns(list);
                // The model erases from the back, because each erase shifts the columns behind it.
                // For the list {0, 2} over a, b, c it drops c and then a, leaving b; from the
                // front, position 2 would no longer exist after the first erase.
                for (auto c = static_cast<int32_t>(list.size()); c-- > 0;) {
                    const auto pos = static_cast<std::ptrdiff_t>(list[static_cast<std::size_t>(c)]);
                    names.erase(names.begin() + pos);
                    defaults.erase(defaults.begin() + pos);
                    for (auto& v : values)
                        v.erase(v.begin() + pos);
                }
                break;
            }
            case 5: { // add an object and write one of its values
                Tgob* gob = g.add();
                // A new object starts with the current defaults, including those of columns that
                // were inserted between others.
                values.push_back(defaults);
                if (ncols > 0) {
                    const int32_t c = pick(0, ncols - 1);
                    // Half of the values contain a comma. Such a value is stored in quotes, and
                    // getcol has to give it back without them.
                    const std::string v = pick(0, 1) ? "v" + tag : "v," + tag;
                    gob->setcol(c, v);
                    values.back()[static_cast<std::size_t>(c)] = v;
                }
                break;
            }
            case 6: { // delete or move an object
                // With no objects the upper end below would be -1, less than the lower end of 0,
                // which the distribution does not allow.
                if (values.empty())
                    break;
                const int32_t i = pick(0, static_cast<int32_t>(values.size()) - 1);
                const int32_t j = pick(0, static_cast<int32_t>(values.size()) - 1);
                if (pick(0, 1)) {
                    g.Delete(i);
                    values.erase(values.begin() + i);
                } else {
                    // Exchange changes only which object stands in which slot, so the model swaps
                    // whole rows of values. Both draws may name the same slot.
                    g.Exchange(i, j);
                    std::swap(values[static_cast<std::size_t>(i)],
                              values[static_cast<std::size_t>(j)]);
                }
                break;
            }
            default:
                // Dropping all columns is kept rare, 1 in 8 times 1 in 21, about nine times in
                // 1500 steps, so that enough columns build up in between for the other operations.
                if (pick(0, 20) == 0) {
                    g.DeleteAllColumns();
                    names.clear();
                    defaults.clear();
                    for (auto& v : values)
                        v.clear();
                }
                break;
            }
            // The counts are asserted before the loops that index by them, so a mismatch ends the
            // test at the first wrong step instead of reading past an end.
            ASSERT_EQ(g.getColumns().getcount(), static_cast<int32_t>(names.size()));
            for (std::size_t c = 0; c < names.size(); ++c)
                ASSERT_EQ(g.getColumns().getName(static_cast<int32_t>(c)), names[c]);
            ASSERT_EQ(g.getcount(), static_cast<int32_t>(values.size()));
            for (std::size_t k = 0; k < values.size(); ++k) {
                Tgob* gob = g.slot(static_cast<int32_t>(k));
                ASSERT_EQ(gob->getDataList().count(), static_cast<int>(names.size()))
                    << "step " << step;
                for (std::size_t c = 0; c < names.size(); ++c)
                    ASSERT_EQ(gob->getcol(static_cast<int32_t>(c)), values[k][c])
                        << "step " << step << " object " << k << " column " << c;
            }
        }
    }
}

TEST(TgobArrayColumns, DeleteColumnsMarksNothingAndDeleteColumnMarks) {
    TgobArray g;
    fill(g);
    g.setChanged(false);
    // Deleting by list takes the values out of the objects, as the count of 1 shows, but leaves
    // the flag alone. DeleteColumn on a single column sets it.
    g.DeleteColumns({1});
    EXPECT_FALSE(g.changed());
    EXPECT_EQ(g.slot(2)->getDataList().count(), 1);
    g.DeleteColumn(0);
    EXPECT_TRUE(g.changed());
}

// A lazy reader over numbered records: each load makes the object of the record asked for.
struct FakeReader {
    // A reference, not owned: the collection must outlive the reader's use of it, and the reader
    // must stay in place because the handler points to it.
    TgobArray& g;
    int loads = 0;
    std::vector<int32_t> recordsRead;

    explicit FakeReader(TgobArray& c, int32_t records) : g(c) {
        // Makes the slots without objects. At this point slot i stands for record i; moves and
        // deletes change that later.
        g.setlengthOfArray(records);
        g.onGetItem = {this, &FakeReader::load};
    }
    void load(plat::TObject*) {
        ++loads;
        // Record and slot are separate numbers: after moves an unread slot can ask for a record
        // other than its own position.
        recordsRead.push_back(g.pendingRecord);
        auto gob = std::make_unique<Tgob>();
        // The object is not made by the collection's add, so the handler has to set what add would
        // set: the link to the collection, the index from the slot and the uid from the record.
        gob->g = &g;
        gob->index = static_cast<uint32_t>(g.pendingIndex);
        gob->uid = static_cast<uint32_t>(g.pendingRecord);
        gob->fcaption = "rec" + std::to_string(g.pendingRecord);
        gob->setType(obPoint);
        gob->xy = {{{double(g.pendingRecord), 1.0}}};
        // xy was written directly, so the object's box has to be computed here. The collection's
        // updateBounds test relies on it to find x 3 for record 3.
        gob->updateBounds();
        gob->getDataList().add("v" + std::to_string(g.pendingRecord));
        // The pointer is released into the slot, which hands the object over to the collection.
        // getItem can return it once this handler is done.
        g.putSlot(g.pendingIndex, gob.release());
    }
};

TEST(TgobArrayLazy, WhichOperationsLoadSlots) {
    struct Row {
        const char* name;
        std::function<void(TgobArray&)> op;
        // The number of handler calls the operation may cause over five unread slots. Zero means
        // that the operation must work without reading any record.
        int loads;
    };
    // A search looks only at objects already in memory: the caption rec1 would belong to record 1,
    // but as that record is unread the result is -1. IndexOf(nullptr) finds the first empty slot,
    // here 0.
    const std::vector<Row> rows = {
        {"getItem loads its slot", [](TgobArray& g) { g.getItem(2); }, 1},
        {"getItem twice loads once",
         [](TgobArray& g) {
             g.getItem(2);
             g.getItem(2);
         },
         1},
        {"copy loads all",
         [](TgobArray& g) {
             // The target is a plain collection without a reader, so the source must read its
             // missing objects to hand over all five.
             TgobArray target;
             target.copy(g);
             EXPECT_EQ(target.getcount(), 5);
         },
         5},
        {"append loads all",
         [](TgobArray& g) {
             TgobArray target;
             target.append(g, true, false);
             EXPECT_EQ(target.getcount(), 5);
         },
         5},
        {"FindFromDataValue reads loaded slots",
         [](TgobArray& g) { EXPECT_EQ(g.FindFromDataValue(-10, "rec1"), -1); }, 0},
        {"IndexOf", [](TgobArray& g) { EXPECT_EQ(g.IndexOf(nullptr), 0); }, 0},
        {"column operations",
         [](TgobArray& g) {
             // Column changes apply to the schema and to objects in memory, and unread slots are
             // passed over without a load.
             g.addColumn("a", "", 1);
             g.insertColumn(0, "b", 2, 1, "");
             g.swapColumns(0, 1);
             g.DeleteColumn(1);
             g.DeleteColumns({0});
         },
         0},
        {"moves", [](TgobArray& g) { g.MoveItem(0, 4), g.Exchange(1, 2), g.Delete(0); }, 0},
        {"updateBounds keeps the unread slots",
         [](TgobArray& g) {
             // Only record 3 is in memory, at x 3, so the box starts there. The four unread slots
             // stay, whereas a collection without a reader loses its empty slots in updateBounds.
             g.getItem(3);
             g.updateBounds();
             EXPECT_EQ(g.getcount(), 5);
             EXPECT_EQ(g.x1, 3.0);
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray g;
        FakeReader reader(g, 5);
        row.op(g);
        EXPECT_EQ(reader.loads, row.loads);
    }
}

TEST(TgobArrayLazy, UnreadSlotsKeepTheirRecordsThroughMovesAndDeletes) {
    TgobArray g;
    FakeReader reader(g, 8);
    // The record expected in each slot. It goes to 5 1 2 3 4 0 6 7 by the exchange, 5 2 3 4 0 6 1
    // 7 by the move, 5 2 4 0 6 1 7 by the delete and 6 5 2 4 0 1 7 by the last step.
    std::vector<int32_t> model{0, 1, 2, 3, 4, 5, 6, 7};
    g.getItem(6); // one slot read before the moves
    g.Exchange(0, 5);
    std::swap(model[0], model[5]);
    g.MoveItem(1, 6);
    // The element is inserted before its old copy is erased, so the target 6 is written as 7 here;
    // after the erase in front of it, it ends at 6. The model of SendToBack below erases at 5
    // instead of 4 for the same kind of reason.
    model.insert(model.begin() + 7, model[1]);
    model.erase(model.begin() + 1);
    g.Delete(2);
    model.erase(model.begin() + 2);
    g.SendToBack(4);
    model.insert(model.begin(), model[4]);
    model.erase(model.begin() + 5);
    ASSERT_EQ(g.getcount(), 7);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        // Asked before getItem fills the slot, so it checks the record number kept for an unread
        // slot. The caption then shows that this very record was loaded.
        EXPECT_EQ(g.record(i), model[static_cast<std::size_t>(i)]) << i;
        ASSERT_NE(g.getItem(i), nullptr);
        EXPECT_EQ(g.getItem(i)->fcaption,
                  "rec" + std::to_string(model[static_cast<std::size_t>(i)]))
            << i;
    }
}

// A file read slot by slot can leave many slots empty (null records); dropping them one at a time
// moved the rest of the array for each.
TEST(TgobArray, UpdateBoundsDropsManyEmptySlotsInTimeInLineWithTheirNumber) {
    // Returns a function that builds a new collection on each call and times only updateBounds, as
    // the collection is spent after one run. The limit of 8 used below lies between the factor 4
    // of linear work and the 16 of quadratic work.
    const auto measure = [](int32_t n) {
        return [n] {
            TgobArray g;
            // Twice as many slots as objects, with objects in the even slots only, so each object
            // is followed by a gap.
            g.setlengthOfArray(2 * n);
            for (int32_t i = 0; i < n; ++i)
                g.add(2 * i)->fcaption = std::to_string(i);
            const double seconds = test::cpuSeconds([&] { g.updateBounds(); });
            EXPECT_EQ(g.getcount(), n);
            // The last object must have moved from slot 2n - 2 to n - 1, with the order kept.
            EXPECT_EQ(g.slot(n - 1)->fcaption, std::to_string(n - 1));
            return seconds;
        };
    };
    // Four times the slots: about four times the time, where moving the rest for each empty slot
    // would take sixteen.
    test::expectRatioBelow(measure(50000), measure(200000), 8.0, 3, "50 000 and 200 000 slots");
}

TEST(TgobArray, UpdateBoundsDropsEmptySlotsOfAPlainCollection) {
    TgobArray g;
    g.addPoint(5, 5);
    // Placed at slot 4 behind the single point in slot 0, so slots 1 to 3 stay empty. With the two
    // adds that follow there are seven slots but four objects.
    g.add(4, obLine, TpolyXyValues{{{1, 8}, {3, 9}}});
    g.addPoint(-2, 7);
    g.add(); // no geometry: no part of the box
    ASSERT_EQ(g.getcount(), 7);
    g.updateBounds();
    EXPECT_EQ(g.getcount(), 4);
    EXPECT_EQ(captions(g), (std::vector<std::string>{"", "", "", ""}));
    // The box joins the points (5, 5) and (-2, 7) with the line from (1, 8) to (3, 9): x from -2
    // to 5, y from 5 to 9.
    EXPECT_EQ(g.x1, -2.0);
    EXPECT_EQ(g.y1, 5.0);
    EXPECT_EQ(g.x2, 5.0);
    EXPECT_EQ(g.y2, 9.0);
    g.updateBounds(true); // the point at x -2 does not count
    EXPECT_EQ(g.x1, 1.0);
    TgobArray empty;
    // A leftover value that must not survive: with no objects the box goes back to zero.
    empty.x1 = 3;
    empty.updateBounds();
    EXPECT_EQ(empty.x1, 0.0);
}

TEST(TgobArray, FindFromDataValue) {
    TgobArray g;
    fill(g);
    g.slot(1)->fcaption = "Mill";
    g.slot(2)->fid = "X9";
    g.slot(0)->styleNumber = 20004;
    // The comma makes the stored form "a,b" with quotes. FindFromDataValue compares the stored
    // form, so the search text has to carry the quotes as well.
    g.slot(2)->setcol(1, "a,b");
    struct Row {
        const char* name;
        // Attribute columns count from 0, while negative numbers pick fields of the object itself:
        // here -10 the caption, -4 the identifier and -2 the style number. A column the objects
        // have no value for matches nothing, not even an empty text.
        int32_t column;
        const char* value;
        int32_t slot;
    };
    for (const Row& row : {
             Row{"caption", -10, "Mill", 1},
             Row{"caption is case-sensitive", -10, "mill", -1},
             Row{"id", -4, "X9", 2},
             Row{"style number", -2, "20004", 0},
             Row{"attribute", 0, "r1c0", 1},
             Row{"attribute as stored", 1, "\"a,b\"", 2},
             Row{"attribute beyond the values", 5, "", -1},
             Row{"other identifier", -3, "point", -1},
         })
        EXPECT_EQ(g.FindFromDataValue(row.column, row.value), row.slot) << row.name;
    EXPECT_EQ(g.FindFromDataValue("KIND", "r2c1"), -1); // stored with its quotes now
    // The column name is matched without regard to case, unlike the values: KIND finds the column
    // kind.
    EXPECT_EQ(g.FindFromDataValue("KIND", "r0c1"), 0);
    EXPECT_EQ(g.FindFromDataValue("caption", "Mill"), 1);
    EXPECT_EQ(g.FindFromDataValue("nothing", ""), -1);
    EXPECT_EQ(g.FindFromDataValue("text height", "0"), -1);
    EXPECT_EQ(g.IndexOf(g.slot(2)), 2);
    // With 2 as the second argument the search leaves out slot 2 itself, so the object standing
    // there is not found.
    EXPECT_EQ(g.IndexOf(g.slot(2), 2), -1);
}

class TgobArrayCaptions : public test::ObjectsFixture {};

TEST_F(TgobArrayCaptions, TemplatesAreReadOnceLeftToRight) {
    struct Row {
        // Covers offsets ([#-7] on number 5 gives -2), an offset that is no number and is ignored,
        // column names in another case, and brackets that are unknown, unclosed or unopened, which
        // stay as they are. [caption] gives the old caption, so it has to be read before it is
        // replaced.
        const char* templ;
        const char* caption;
    };
    for (const Row& row : {
             Row{"[#]", "5"},
             Row{"No. [# + 100]", "No. 105"},
             Row{"[#-7]", "-2"},
             Row{"[#+x]", "5"},
             Row{"[#area] m2", "100,00 m2"},
             Row{"[#hectares]", "0,01"},
             Row{"[#North]", "North"},
             Row{"[NAME]/[kind]", "[Mill]/[name]"},
             Row{"[caption]!", "old!"},
             Row{"[id] [style number]", "B7 3"},
             Row{"no bracket [x", "no bracket [x"},
             Row{"[unknown] and [#]", "[unknown] and 5"},
             Row{"a]b[#]", "a]b5"},
             Row{"", ""},
         }) {
        TgobArray g;
        g.addColumn("name", "", 1);
        g.addColumn("kind", "", 1);
        // Slot 5 gives the number 5 for [#]. A square of side 10 has an area of 100, shown as
        // 100,00, and 0.01 hectares, shown as 0,01.
        Tgob* gob = g.add(5, obPolygon, TpolyXyValues{square(0, 0, 10)});
        gob->fcaption = "old";
        gob->fid = "B7";
        gob->styleNumber = 3;
        gob->setcol(0, "[Mill]"); // replaced text that looks like a token
        // If replaced text were read again, [kind] would end up as the value of name. The expected
        // [name] shows that scanning goes on behind what was put in.
        gob->setcol(1, "[name]");
        g.setCaption(*gob, row.templ);
        EXPECT_EQ(gob->fcaption, row.caption) << row.templ;
    }
}

class TgobArrayCopies : public test::ObjectsFixture {};

TEST_F(TgobArrayCopies, AppendCarriesStoredValuesIntoColumnsOfTheSameName) {
    TgobArray source;
    // The source has Height before Owner and the target has owner before HEIGHT, so values must
    // follow the column name, compared without case, and not the position.
    source.addColumn("Height", "", 3, 6);
    source.addColumn("Owner", "", 1);
    source.addColumn("extra", "", 1);
    for (int i = 0; i < 3; ++i) {
        Tgob* gob = source.addPoint(i, i);
        gob->setcol(0, i == 1 ? "3.456" : "12");
        gob->setcol(1, i == 1 ? "Smith, J" : "Jones");
        gob->setcol(2, "e" + std::to_string(i));
        // A state of 4 makes this the one selected object, which is what the row that copies only
        // the selection picks out.
        gob->state = i == 1 ? 4 : 0;
    }
    ASSERT_EQ(source.slot(1)->getcol(0), "3,456"); // shown with the user's comma

    struct Row {
        const char* name;
        bool withData;
        bool selectedOnly;
        // The target starts with three columns. The source's extra column is the only one without
        // a counterpart, so it becomes the fourth when data is taken along and is left out
        // otherwise.
        int32_t columns;
        std::vector<uint32_t> uids;
    };
    for (const Row& row : {Row{"all with data", true, false, 4, {2, 3, 4}},
                           Row{"selected without data", false, true, 3, {3}}}) {
        SCOPED_TRACE(row.name);
        TgobArray target;
        target.addColumn("owner", "", 1);
        target.addColumn("HEIGHT", "", 0, 6);
        target.addColumn("note", "", 1);
        target.addPoint(50, 50);
        target.addPoint(60, 60);
        // Puts the number above the data numbers in use, so that new objects must count on from
        // the collection's number.
        target.highestDataId = 10;
        target.setChanged(false);
        target.append(source, row.withData, row.selectedOnly);
        EXPECT_TRUE(target.changed());
        EXPECT_EQ(target.getColumns().getcount(), row.columns); // no second owner or height
        ASSERT_EQ(target.getcount(), 2 + static_cast<int32_t>(row.uids.size()));
        for (std::size_t k = 0; k < row.uids.size(); ++k) {
            Tgob* gob = target.slot(2 + static_cast<int32_t>(k));
            // Recovers the source slot: uid is the two objects already there plus the source slot.
            // For the selected row the object stands in slot 2, but uid and index are 2 + 1 = 3.
            const auto from = static_cast<int32_t>(row.uids[k] - 2);
            EXPECT_EQ(gob->uid, row.uids[k]);
            EXPECT_EQ(gob->index, row.uids[k]);
            // Fresh data numbers, above the target's own.
            EXPECT_GT(gob->dataid, k == 0 ? 10u : target.slot(1 + static_cast<int32_t>(k))->dataid);
            EXPECT_EQ(gob->x1, double(from));
            EXPECT_EQ(gob->rawValue(0), from == 1 ? "Smith, J" : "Jones");
            EXPECT_EQ(gob->getcol(0), from == 1 ? "Smith, J" : "Jones");
            EXPECT_EQ(gob->rawValue(1), from == 1 ? "3.456" : "12"); // not "3,456" nor "3"
            // The column note has no counterpart in the source, so the object gets that column's
            // empty default.
            EXPECT_EQ(gob->rawValue(2), "");
            EXPECT_EQ(gob->getDataList().count(), row.columns);
            if (row.withData) {
                EXPECT_EQ(gob->rawValue(3), "e" + std::to_string(from));
            }
        }
        EXPECT_EQ(target.highestDataId, target.slot(target.getcount() - 1)->dataid);
        // The box takes in old and new objects. The target's own points lie at 50 and 60, so the
        // smallest x comes from the appended points: 0 for all three, 1 for the selected one.
        EXPECT_EQ(target.x1, row.selectedOnly ? 1.0 : 0.0);
        EXPECT_EQ(target.x2, 60.0);
    }
}

TEST(TgobArrayCopy, CopiesTheObjectsTheSchemaAndTheDrawingsNumbers) {
    TgobArray source;
    fill(source);
    // The polygon lands in slot 3 behind the three points. With slot 0 also selected below,
    // copying the selection takes slots 0 and 3, and copying by type takes slot 3 alone.
    source.add(obPolygon, TpolyXyValues{square(10, 10, 5)})->state = 4;
    source.slot(0)->state = 4;
    source.x1 = -100; // a box that copy takes over as it is
    source.projectionDef = "grid";
    source.version = 5;
    source.highestDataId = 40;
    source.getIni().writestring("s", "k", "v");
    source.fileList->addObject("a.pdf", new TfileImage("a.pdf", 12));

    struct Row {
        const char* name;
        std::function<void(TgobArray&, TgobArray&)> copy;
        std::vector<int32_t> from;
        // A full copy takes the source's box unchanged, -100 included. A partial copy computes its
        // own from what it took: 0 with the first point, 10 with the polygon alone.
        double x1;
    };
    const std::vector<Row> rows = {
        {"all", [](TgobArray& t, TgobArray& s) { t.copy(s); }, {0, 1, 2, 3}, -100},
        {"selected", [](TgobArray& t, TgobArray& s) { t.copy(s, true); }, {0, 3}, 0},
        {"polygons",
         [](TgobArray& t, TgobArray& s) { t.copy(s, std::bitset<256>().set(obPolygon)); },
         {3},
         10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray target;
        // An object already in the target, which must be gone after the copy; otherwise the count
        // and the slot numbers would be off by one.
        target.add()->fcaption = "gone";
        row.copy(target, source);
        ASSERT_EQ(target.getcount(), static_cast<int32_t>(row.from.size()));
        for (std::size_t k = 0; k < row.from.size(); ++k) {
            Tgob* gob = target.slot(static_cast<int32_t>(k));
            const Tgob* was = source.slot(row.from[k]);
            // uid and index are numbered anew without gaps, so source slot 3 becomes 1 in the
            // selected row. The data number is kept, whereas append hands out a fresh one.
            EXPECT_EQ(gob->uid, k);
            EXPECT_EQ(gob->index, k);
            EXPECT_EQ(gob->g, &target);
            EXPECT_EQ(gob->xy, was->xy);
            EXPECT_EQ(gob->dataid, was->dataid);
            EXPECT_EQ(gob->rawValue(1), was->rawValue(1));
        }
        EXPECT_EQ(target.getColumns().getName(1), "kind");
        EXPECT_EQ(target.x1, row.x1);
        EXPECT_EQ(target.projectionDef, "grid");
        EXPECT_EQ(target.version, 5.0);
        EXPECT_EQ(target.highestDataId, 40u);
        // The file list and the ini data filled in above are not taken over; the copy starts
        // without them.
        EXPECT_EQ(target.fileList->count(), 0);
        EXPECT_FALSE(target.fini);
    }
}

TEST(TgobArray, ClearKeepsNumbersAndHandlersAndDropsTheRest) {
    TgobArray g;
    fill(g);
    g.highestDataId = 7;
    g.version = 5;
    g.projectionDef = "p";
    g.x2 = 3;
    g.fhits->add();
    g.fileList->addObject("f", new TfileImage("f", 1));
    // Called so that there is ini data to drop. Otherwise the check of fini after clear would say
    // nothing.
    g.getIni();
    Recorder r;
    r.attach(g);
    g.clear();
    EXPECT_EQ(g.getcount(), 0);
    // The data number counter survives, so objects added after a clear do not reuse numbers. The
    // version goes to 3 rather than to zero.
    EXPECT_EQ(g.highestDataId, 7u);
    EXPECT_EQ(g.version, 3.0);
    EXPECT_EQ(g.projectionDef, "");
    EXPECT_EQ(g.x2, 0.0);
    EXPECT_EQ(g.fhits->getcount(), 0);
    EXPECT_EQ(g.fileList->count(), 0);
    EXPECT_FALSE(g.fini);
    EXPECT_FALSE(g.hasColumns());
    EXPECT_TRUE(g.onChanged.assigned());
    EXPECT_EQ(r.changed, 1);
}

// The line work of a redraw is made again every time: the objects are kept and renewed. A renewed
// object must be new in every respect, whatever the old one held, and the kept ones no add took
// must be freed (the leak check of the test run sees them otherwise).
TEST(TgobArray, ARefillHandsOutKeptObjectsAsNewOnes) {
    TgobArray g;
    g.addColumn("a", "x", 1);
    g.add(obLine, Txyvalues{{0, 0}, {1, 1}});
    // Two rings and, below, a value in many other fields, so that anything a renewed object
    // wrongly keeps from its former use shows up.
    Tgob* poly = g.add(obPolygon, TpolyXyValues{{{0, 0}, {9, 0}, {9, 9}, {0, 0}},
                                                {{1, 1}, {2, 1}, {2, 2}, {1, 1}}});
    poly->state = 4;
    poly->fcaption = "old";
    poly->fid = "id";
    poly->notes = "note";
    poly->symbolMultiply = 50;
    poly->labelx = 3;
    poly->microstyle.push_back({20013, 5});
    poly->setcol(0, "changed");
    poly->attachments = std::make_unique<plat::TStringList>();
    poly->attachments->addObject("f", new TfileImage("f", 1));
    // Kept as bare addresses for comparison only. They tell whether an add reused an object or
    // made one.
    const std::vector<const void*> before{g.slot(0), g.slot(1)};
    Recorder r;
    r.attach(g);

    g.clearForRefill();
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_EQ(r.changed, 1);
    EXPECT_FALSE(g.hasColumns()); // emptied as clear empties it

    const Txyvalues ring{{5, 7}, {2, 3}, {4, 8}};
    Tgob* line = g.add(obLine, ring);
    Tgob* blank = g.add();
    Tgob* fresh = g.add(obLine, ring); // nothing kept is left: from the heap
    // The first C is from clearForRefill, then each of the three adds gives A and C. Reused
    // objects are thus announced just like new ones.
    EXPECT_EQ(r.order, "CACACAC");
    // Two objects were kept, so the first two adds must both be served from them. Which add gets
    // which object is left open.
    EXPECT_NE(std::find(before.begin(), before.end(), line), before.end());
    EXPECT_NE(std::find(before.begin(), before.end(), blank), before.end());
    // The same adds on a collection that kept nothing make the objects to compare with.
    TgobArray plain;
    // The column is added and cleared again to bring this collection to the same state as g, which
    // has lost its columns too.
    plain.addColumn("a", "x", 1);
    plain.clear();
    const Tgob* made[] = {plain.add(obLine, ring), plain.add(), plain.add(obLine, ring)};
    for (Tgob* gob : {line, blank, fresh}) {
        SCOPED_TRACE(gob->index);
        // The objects were added in the same order on both sides, so the index pairs each one with
        // its counterpart.
        const Tgob& want = *made[gob->index];
        EXPECT_EQ(g.slot(static_cast<int32_t>(gob->index)), gob);
        EXPECT_EQ(gob->uid, gob->index);
        EXPECT_EQ(gob->g, &g);
        EXPECT_EQ(gob->state, want.state);
        EXPECT_EQ(gob->fcaption, want.fcaption);
        EXPECT_EQ(gob->fid, want.fid);
        EXPECT_EQ(gob->notes, want.notes);
        EXPECT_EQ(gob->symbolMultiply, want.symbolMultiply);
        EXPECT_EQ(gob->labelx, want.labelx);
        EXPECT_TRUE(gob->microstyle.empty());
        EXPECT_FALSE(gob->fdataList);
        EXPECT_FALSE(gob->attachments);
    }
    // Numbered on from the collection's numbers, as any new object is, not with the old ones'.
    EXPECT_EQ(line->dataid, 3u);
    // The first line and polygon had 1 and 2. The blank object has no geometry and takes no
    // number, so this one follows the line's 3 directly.
    EXPECT_EQ(fresh->dataid, 4u);
    EXPECT_TRUE(blank->xy.empty());
    // The blank object is left out because it has no ring. For the others the box runs from x 2 to
    // 5 and y 3 to 8, with nothing left of the polygon's extent up to 9.
    for (Tgob* gob : {line, fresh}) {
        // The renewed polygon's second ring is gone with the rest.
        ASSERT_EQ(gob->xy.size(), 1u);
        EXPECT_EQ(gob->xy[0], ring);
        EXPECT_EQ(gob->x1, 2.0);
        EXPECT_EQ(gob->y1, 3.0);
        EXPECT_EQ(gob->x2, 5.0);
        EXPECT_EQ(gob->y2, 8.0);
        EXPECT_EQ(gob->fobtype, obLine);
    }

    // Kept again, and this time only one is taken: the rest are freed by endRefill, and the
    // ones kept by a collection that goes before endRefill by its destructor.
    g.clearForRefill();
    g.add(obLine, ring);
    g.endRefill();
    EXPECT_EQ(g.getcount(), 1);
    g.clearForRefill();
}

// getseed stores a position in the object: the vertex for a point, half way along for a line and
// somewhere inside for a polygon. A multiline gets none and keeps seedNotComputed.
TEST(TgobArray, Seeds) {
    TgobArray g;
    Tgob* point = g.addPoint(3, 4);
    Tgob* line = g.add(obLine, Txyvalues{{0, 0}, {10, 0}});
    Tgob* polygon = g.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
    Tgob* multi = g.add(obMultiline, TpolyXyValues{{{0, 0}, {1, 1}}});
    for (Tgob* gob : {point, line, polygon, multi})
        g.getseed(*gob);
    EXPECT_EQ(point->seedx, 3.0);
    EXPECT_EQ(point->seedy, 4.0);
    EXPECT_EQ(line->seedx, 5.0); // tipx 50 percent along
    // The line runs along x, so the x part of its direction is 1. It is kept in the collection,
    // not in the object, and stays readable after the polygon and multiline calls.
    EXPECT_EQ(g.lastDx, 1.0);
    EXPECT_GT(polygon->seedx, 0.0);
    EXPECT_LT(polygon->seedx, 10.0);
    EXPECT_EQ(multi->seedx, seedNotComputed);
    // A position once computed is kept, so moving the vertex by hand is not noticed and the second
    // call leaves x at 3.
    point->xy[0][0].x = 9; // computed once
    g.getseed(*point);
    EXPECT_EQ(point->seedx, 3.0);
}

TEST(TgobArrays, ListsCollectionsAndFreesThemOnlyWhenOwned) {
    // Lives on the stack and outlasts the list below. A list that does not own its collections
    // must leave it alone when it goes.
    TgobArray a;
    {
        TgobArrays list;
        // A null pointer is refused with -1 and takes no place, so the next add still gets
        // position 0.
        EXPECT_EQ(list.add(nullptr), -1);
        EXPECT_EQ(list.add(&a), 0);
        EXPECT_EQ(list.getitem(0), &a);
        EXPECT_EQ(list.getitem(1), nullptr);
        EXPECT_EQ(list.getcount(), 1);
    }
    TgobArrays owning;
    // Ownership has to be asked for. With it on, clear frees the collection made on the heap in
    // the next line, for which the test holds no pointer.
    owning.owned = true;
    owning.add(new TgobArray);
    owning.clear();
    EXPECT_EQ(owning.getcount(), 0);
}

} // namespace
} // namespace qv::TgobArray_test
