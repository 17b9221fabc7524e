/*
 * Tests a list of column descriptions held in memory: writing them as definition lines and reading
 * them back, the defaults a type brings, lookup by name, change events and ownership. Some round
 * trips go through a string list, others through the "columns" section of a settings file, where
 * the key is the column's index. Columns returned by Add() belong to their list unless it is a
 * view, so the raw pointers used here are good only while that list lives.
 */
#include "foundation/FoundationFixture.h"
#include "foundation/TQVini.h"
#include "foundation/r_date.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qv::test::Tcolumns_test {
namespace {

class TcolumnsTest : public FoundationFixture {
protected:
    // The list written as definition lines and read back into a fresh list.
    static void roundTrip(const Tcolumns& from, Tcolumns& to) {
        plat::TStringList lines;
        from.savetoList(lines);
        to.LoadFromList(&lines);
    }

    // Counts how often an event fires and ignores the sender; which column was meant is read from
    // changedcolumn and swapcolumn on the list.
    struct Tcounter {
        int inserts = 0, deletes = 0, swaps = 0;
        void inserted(plat::TObject*) { ++inserts; }
        void deleted(plat::TObject*) { ++deletes; }
        void swapped(plat::TObject*) { ++swaps; }
    };
};

TEST_F(TcolumnsTest, DefinitionLinesHaveTheirWrittenForm) {
    Tcolumns list;
    Tcolumn* height = list.Add(6, "HEIGHT");
    height->decplaces = 3;
    Tcolumn* road = list.Add(1, "road name");
    road->width = 150;
    plat::TStringList lines;
    list.savetoList(lines);
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lines[0], "0=name=HEIGHT,type=double,decplaces=3");
    // Type 1 is written without a type item. A name with a space puts the quotes around the whole
    // item, "name=road name", not around the value alone.
    EXPECT_EQ(lines[1], "1=\"name=road name\",width=150");
}

TEST_F(TcolumnsTest, EveryItemOfADefinitionRoundTrips) {
    Tcolumns list;
    // The comma and the double quotes are the characters that separate and quote items, so a slip
    // in escaping would split or cut this name.
    Tcolumn* c = list.Add(3, "Count, \"all\" of it");
    c->decplaces = 0;
    c->default_ = "7";
    c->unitname = "m²";
    c->fdisplay = "Count \"all\"";
    c->width = 95;
    c->multiline = true;
    c->pickListName = "my list";
    Tcolumns back;
    roundTrip(list, back);
    ASSERT_EQ(back.getcount(), 1);
    const Tcolumn* b = back.getitem(0);
    EXPECT_EQ(b->name, c->name);
    EXPECT_EQ(b->fttype, 3u);
    EXPECT_EQ(b->decplaces, 0);
    EXPECT_EQ(b->default_, "7");
    EXPECT_EQ(b->unitname, "m²");
    EXPECT_EQ(b->fdisplay, c->fdisplay);
    EXPECT_EQ(b->width, 95);
    EXPECT_TRUE(b->multiline);
    EXPECT_EQ(b->pickListName, "my list");
    // A column points back at the list that holds it, which after reading must be the new list and
    // not the source.
    EXPECT_EQ(b->columns, &back);
}

TEST_F(TcolumnsTest, EveryTypeNameReadsBackToItsOwnCode) {
    // Through a settings file, as the program stores a schema.
    const std::string file = home->path() + "types.ini";
    TQVini ini(file);
    int checked = 0;
    // Starts above 1, the text type, whose lines carry no type item.
    for (int32_t code = 2; code < 256; ++code) {
        const std::string name = Tos::dataTypeStr(code);
        if (name.empty())
            continue;
        Tcolumns list;
        list.Add(static_cast<uint32_t>(code), "X");
        // All codes share one file and key 0, so a save that failed to replace the previous column
        // would give back a stale type.
        list.saveToIni(ini);
        Tcolumns back;
        back.loadFromIni(ini);
        ASSERT_EQ(back.getcount(), 1) << "code " << code;
        EXPECT_EQ(back.getitem(0)->fttype, static_cast<uint32_t>(code))
            << "code " << code << " " << name << ": " << ini.readString("columns", "0", "");
        ++checked;
    }
    // Guards the loop itself: if no code had a name, nothing would be checked and the test would
    // still pass.
    EXPECT_GE(checked, 29);
    // Codes that own their name keep writing it; the second holder of a shared name cannot.
    struct Row {
        uint32_t code;
        const char* line;
    };
    for (const Row& r : {Row{61, "name=X,type=coordinates"}, Row{54, "name=X,type=filename"},
                         Row{69, "name=X,type=filepath"}, Row{21, "name=X,type=coordinate"}}) {
        Tcolumns list;
        // At width 80 these types write no width item, which leaves just the name and type to
        // compare.
        list.Add(r.code, "X")->width = 80;
        EXPECT_EQ(list.columnDef(0), r.line) << r.code;
    }
    Tcolumns list;
    list.Add(67, "X")->width = 80;
    // Code 61 writes "coordinates"; if 67 wrote it too, the line would read back as 61.
    EXPECT_EQ(list.columnDef(0).find("coordinates"), std::string::npos);
}

TEST_F(TcolumnsTest, WidthsSurviveTheRoundTrip) {
    struct Row {
        const char* name;
        uint32_t type;
        int32_t width;
    };
    // A writer that drops default widths and a reader that fills them in must agree on the
    // default. Text is the hard case: setcount() starts a column at 10 and Add() at 200, and both
    // must come back as they were.
    const Row rows[] = {
        {.name = "text of width 80", .type = 1, .width = 80},
        {.name = "text of the plain default 10", .type = 1, .width = 10},
        {.name = "text of the type's 200", .type = 1, .width = 200},
        {.name = "yes/no of width 80", .type = 5, .width = 80},
        {.name = "yes/no of its own 50", .type = 5, .width = 50},
        {.name = "date-time of its own 110", .type = 11, .width = 110},
        {.name = "integer of width 0", .type = 3, .width = 0},
    };
    for (const Row& row : rows) {
        Tcolumns list;
        list.Add(row.type, "X")->width = row.width;
        Tcolumns back;
        roundTrip(list, back);
        EXPECT_EQ(back.getitem(0)->width, row.width) << row.name;
        EXPECT_EQ(back.getitem(0)->fttype, row.type) << row.name;
    }
}

TEST_F(TcolumnsTest, DefinitionItemsApplyInTheirOrder) {
    Tcolumns list;
    const Tcolumn* quoted = list.Add(std::string("name='Height',type=integer"));
    EXPECT_EQ(quoted->name, "Height");
    EXPECT_EQ(quoted->fttype, 3u);
    EXPECT_EQ(quoted->default_, "0");
    EXPECT_EQ(quoted->width, 80);
    EXPECT_EQ(list.Add(std::string("width=120,type=integer"))->width, 80);
    EXPECT_EQ(list.Add(std::string("type=integer,width=120"))->width, 120);
    // An unknown type name falls back to text, and below a number that cannot be parsed becomes 0;
    // neither rejects the line.
    EXPECT_EQ(list.Add(std::string("name=x,type=no such type"))->fttype, 1u);
    EXPECT_EQ(list.Add(std::string("name=x,decplaces=many"))->decplaces, 0);
}

TEST_F(TcolumnsTest, MoreThan250ColumnsAreKept) {
    Tcolumns list;
    list.setcount(251);
    EXPECT_EQ(list.getcount(), 251);
    Tcolumns big;
    for (int i = 0; i < 300; ++i)
        big.Add(3, "C" + std::to_string(i));
    Tcolumns copy;
    copy.assign(big);
    ASSERT_EQ(copy.getcount(), 300);
    // The last index is checked because a cap would cut the tail and leave the early columns
    // right.
    EXPECT_EQ(copy.getName(299), "C299");
    EXPECT_EQ(copy.getitem(299)->fttype, 3u);
    Tcolumns back;
    roundTrip(big, back);
    EXPECT_EQ(back.getcount(), 300);
}

TEST_F(TcolumnsTest, NamesAreFoundByAsciiLettersIgnoringCase) {
    Tcolumns list;
    list.Add(1, "Road");
    list.Add(1, "ROAD");
    list.Add(1, "NAME");
    list.Add(1, "CAFÉ");
    EXPECT_EQ(list.indexOf("Name"), 2);
    EXPECT_EQ(list.indexOf(" Name"), -1);
    // Both "Road" and "ROAD" were accepted; a search by name gives the first.
    EXPECT_EQ(list.indexOf("road"), 0);
    // Case is folded for ASCII letters alone: "caf" matches, but é and É are different UTF-8
    // bytes.
    EXPECT_EQ(list.indexOf("café"), -1);
    EXPECT_EQ(list.indexOf("CAFÉ"), 3);
    // Searching by pointer finds the second of the two, which a search by name would pass over.
    EXPECT_EQ(list.indexOf(list.getitem(1)), 1);

    Tcolumns a;
    Tcolumns b;
    a.Add(1, "Road");
    b.Add(1, "ROAD");
    // sameNames() minds case, while findOrAdd("ROAD") below accepts the existing "Road" and adds
    // nothing.
    EXPECT_FALSE(a.sameNames(b));
    b.getitem(0)->name = "Road";
    EXPECT_TRUE(a.sameNames(b));
    EXPECT_EQ(a.findOrAdd("ROAD", 3), a.getitem(0));
    EXPECT_EQ(a.findOrAdd("Other", 3)->fttype, 3u);
    EXPECT_EQ(a.getcount(), 2);
}

TEST_F(TcolumnsTest, TypesSetDefaultsAndWidths) {
    Tcolumns list;
    const Tcolumn* integer = list.Add(3);
    EXPECT_EQ(integer->default_, "0");
    EXPECT_EQ(integer->width, 80);
    EXPECT_EQ(list.Add()->width, 200);
    // The list has two columns, so this adds one, and without the text width of 200 that Add()
    // gives.
    list.setcount(3);
    const Tcolumn* plain = list.getitem(2);
    EXPECT_EQ(plain->fttype, 1u);
    EXPECT_EQ(plain->width, 10);
    EXPECT_EQ(plain->name, "new");
    EXPECT_TRUE(plain->default_.empty());
    Tcolumn date;
    date.settype(9);
    EXPECT_EQ(date.default_, dateman->SQLdatestamp());
    EXPECT_EQ(date.default_.size(), 10u);
    EXPECT_EQ(date.default_[4], '-');
    // Changing the type must drop the date default, or a yes/no column would keep it.
    date.settype(5);
    EXPECT_TRUE(date.default_.empty());
    EXPECT_EQ(date.width, 50);
}

TEST_F(TcolumnsTest, AssignCopiesTheDescribedFields) {
    Tcolumn source;
    source.name = "A";
    // settype() sets a default and a width of its own, so it comes before the lines that choose
    // them by hand.
    source.settype(6);
    source.default_ = "1.5";
    source.width = 33;
    source.dbfwidth = 12;
    source.customWidth = true;
    source.tag = 4;
    source.hidden = true;
    Tcolumn copy;
    copy.assign(source);
    EXPECT_EQ(copy.fttype, 6u);
    EXPECT_EQ(copy.default_, "1.5");
    EXPECT_EQ(copy.width, 33);
    EXPECT_EQ(copy.tag, 4u);
    EXPECT_TRUE(copy.hidden);
    // A DBF width chosen by hand is not carried over by assign().
    EXPECT_EQ(copy.dbfwidth, 0);
    EXPECT_FALSE(copy.customWidth);
}

TEST_F(TcolumnsTest, ChangesRaiseTheirEvents) {
    Tcolumns list;
    Tcounter counter;
    list.onInsert = plat::TNotifyEvent(&counter, &Tcounter::inserted);
    list.onDelete = plat::TNotifyEvent(&counter, &Tcounter::deleted);
    list.onSwap = plat::TNotifyEvent(&counter, &Tcounter::swapped);
    list.Add(1, "A");
    list.Add(1, "C");
    list.Insert(1, 3)->name = "B";
    EXPECT_EQ(list.changedcolumn, 1);
    list.Add(std::string("name=D"));
    list.setcount(5);
    // Five columns exist but three events were raised, so a listener cannot derive the column
    // count from onInsert alone.
    EXPECT_EQ(counter.inserts, 3);
    list.Swap(0, 2);
    EXPECT_EQ(list.getName(0), "C");
    EXPECT_EQ(list.swapcolumn, 2);
    list.Delete(4);
    // Out of range: nothing is removed and no event is raised.
    list.Delete(9);
    EXPECT_EQ(counter.deletes, 1);
    EXPECT_EQ(counter.swaps, 1);
    Tcolumns other;
    other.Add(1, "A");
    other.Add(1, "Z");
    list.Merge(other);
    // The list held C, B, A, D. "A" is matched by name and "Z" goes to the end, with one more
    // insert event.
    EXPECT_EQ(list.getcount(), 5);
    EXPECT_EQ(list.getName(4), "Z");
    EXPECT_EQ(counter.inserts, 4);
}

TEST_F(TcolumnsTest, MergeOfTheSameNamesAddsNothing) {
    Tcolumns a;
    a.Add(1, "A");
    a.Add(1, "B");
    Tcolumns b;
    b.Add(3, "A");
    b.Add(6, "B");
    a.Merge(b);
    EXPECT_EQ(a.getcount(), 2);
    // Merge() matches by name and leaves the existing column alone: B stays text although the
    // other list has it as type 6.
    EXPECT_EQ(a.getitem(1)->fttype, 1u);
}

TEST_F(TcolumnsTest, AViewSharesColumnsAndFreesNone) {
    Tcolumns owner;
    owner.Add(1, "A");
    owner.Add(3, "B");
    {
        Tcolumns view;
        // Must be cleared before assign(), which then shares the owner's pointers; otherwise it
        // makes copies, as `copy` shows below.
        view.ownsColumns = false;
        view.assign(owner);
        EXPECT_EQ(view.getitem(1), owner.getitem(1));
        view.setcount(0);
    }
    EXPECT_EQ(owner.getName(1), "B");
    Tcolumns copy;
    copy.assign(owner);
    EXPECT_NE(copy.getitem(1), owner.getitem(1));
    EXPECT_EQ(copy.getitem(1)->columns, &copy);
}

TEST_F(TcolumnsTest, SettingsFileSection) {
    const std::string file = home->path() + "cols.ini";
    {
        TQVini ini(file);
        Tcolumns list;
        list.Add(6, "HEIGHT")->decplaces = 3;
        list.saveToIni(ini);
        EXPECT_EQ(ini.readString("columns", "0", ""), "name=HEIGHT,type=double,decplaces=3");
        Tcolumns back;
        back.loadFromIni(ini);
        ASSERT_EQ(back.getcount(), 1);
        EXPECT_EQ(back.getitem(0)->decplaces, 3);
        Tcolumns empty;
        // Saving an empty list removes the section, so no old key 0 is left; loading from the
        // missing section then empties `back`.
        empty.saveToIni(ini);
        EXPECT_FALSE(ini.sectionExists("columns"));
        back.loadFromIni(ini);
        EXPECT_EQ(back.getcount(), 0);
    }
}

TEST_F(TcolumnsTest, BadIndexesChangeNothing) {
    Tcolumns list;
    list.Add(1, "A");
    EXPECT_EQ(list.getitem(1), nullptr);
    EXPECT_EQ(list.getitem(-1), nullptr);
    EXPECT_EQ(list.getName(5), "");
    list.Swap(0, 3);
    list.Delete(-1);
    // A negative count acts as 0, so "A" is gone and the insert below, far past the end, lands at
    // index 0.
    list.setcount(-4);
    EXPECT_EQ(list.getcount(), 0);
    const Tcolumn* inserted = list.Insert(7, 1);
    EXPECT_EQ(inserted, list.getitem(0));
    EXPECT_EQ(Tcolumns::DBFtype(7), 1);
    EXPECT_EQ(Tcolumns::DBFtype(5), 2);
    EXPECT_EQ(Tcolumns::DBFtype(10), 3);
    EXPECT_EQ(Tcolumns::DBFtype(16), 4);
    EXPECT_EQ(Tcolumns::DBFtype(1), 0);
}

} // namespace
} // namespace qv::test::Tcolumns_test
