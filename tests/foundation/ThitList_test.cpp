/*
 * Checks a list of hit records that can hold both records it created itself and records it borrows
 * from a caller. Each entry carries its own ownership mark, and the tests follow that mark through
 * adding, deleting, copying and moving between lists. A record type with a destruction counter
 * shows whether a borrowed record was ever freed. The remaining tests cover the searches, the
 * filters by type and the refusal of bad indexes.
 */
#include "foundation/ThitList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qv::ThitList_test {
namespace {

// A record that counts its destruction, to see who frees it.
struct TcountedHit : Thitrec {
    // Points at a counter in the test, which must outlive the record; the tests therefore declare
    // the counter first.
    int* freed;
    explicit TcountedHit(int& counter) : freed(&counter) {}
    ~TcountedHit() override { ++*freed; }
    // A copy would share the counter and be counted as a second destruction, so copying is ruled
    // out.
    TcountedHit(const TcountedHit&) = delete;
    TcountedHit& operator=(const TcountedHit&) = delete;
};

// Lists the types in list order, so one comparison checks both which records remain and their
// sequence.
std::vector<int32_t> obTypes(const ThitList& l) {
    std::vector<int32_t> r;
    for (int32_t i = 0; i < l.count(); ++i)
        r.push_back(l.item(i).obType);
    return r;
}

TEST(ThitList, OwnsTheRecordsItCreatesAndNeverTheOnesItBorrows) {
    int freed = 0;
    {
        // Declared before the list, so the list is destroyed first, while the record it borrows
        // still exists.
        TcountedHit borrowed(freed);
        ThitList l;
        EXPECT_EQ(l.add(), 0);
        EXPECT_EQ(l.add(borrowed), 1);
        EXPECT_TRUE(l.ownsItem(0));
        EXPECT_FALSE(l.ownsItem(1));
        EXPECT_EQ(&l.item(1), &borrowed);
        EXPECT_EQ(l.item(0).uid, 0); // a new record is all zeros
        l.isAnEnd = true;
        l.clear();
        EXPECT_EQ(l.count(), 0);
        EXPECT_FALSE(l.isAnEnd);
        EXPECT_EQ(freed, 0);

        l.add(borrowed);
        l.add();
        // Removes the borrowed record in front. The created one moves to index 0 and must bring
        // its ownership mark along, or it would leak.
        l.Delete(0);
        EXPECT_EQ(freed, 0);
        EXPECT_EQ(l.count(), 1);
        EXPECT_TRUE(l.ownsItem(0));
    }
    // The counter is read after both the list and the record are gone; 2 would mean that the list
    // had freed the borrowed record as well.
    EXPECT_EQ(freed, 1); // by its own scope, once
}

TEST(ThitList, MovingMixedRecordsCarriesEachRecordsOwnership) {
    int freed = 0;
    TcountedHit borrowed(freed);
    borrowed.uid = 7;
    // Lives outside the inner block so that it outlasts the source and can show that the moved
    // record is still valid.
    ThitList target;
    {
        ThitList source;
        source.add();
        source.item(0).uid = 3;
        source.add(borrowed);
        source.isAnEnd = true;
        Thitrec* created = &source.item(0);

        target.append(source, true);
        EXPECT_EQ(source.count(), 0);
        EXPECT_FALSE(source.isAnEnd);
        ASSERT_EQ(target.count(), 2);
        EXPECT_TRUE(target.isAnEnd);
        // Moving hands over the same objects, so addresses are compared, not contents.
        EXPECT_EQ(&target.item(0), created);
        EXPECT_EQ(&target.item(1), &borrowed);
        EXPECT_TRUE(target.ownsItem(0));
        EXPECT_FALSE(target.ownsItem(1));
    }
    EXPECT_EQ(target.item(0).uid, 3); // the source's end freed nothing
    target.clear();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(borrowed.uid, 7);
}

TEST(ThitList, AssignCopiesOrMovesTheRecords) {
    int freed = 0;
    TcountedHit borrowed(freed);
    borrowed.uid = 11;
    borrowed.styleDef = 5;
    borrowed.xy = {{{1, 2}}};
    ThitList source;
    source.add(borrowed);
    source.add();
    source.item(1).uid = 12;

    ThitList copies;
    // A record already present must be replaced by assign: the count afterwards is 2, not 3.
    copies.add();
    copies.assign(source);
    ASSERT_EQ(copies.count(), 2);
    EXPECT_EQ(source.count(), 2);
    EXPECT_NE(&copies.item(0), &borrowed);
    // Copies are new records that belong to the target, even where the original was borrowed.
    EXPECT_TRUE(copies.ownsItem(0) && copies.ownsItem(1));
    EXPECT_EQ(copies.item(0).uid, 11);
    EXPECT_EQ(copies.item(0).xy, borrowed.xy);
    EXPECT_EQ(copies.item(0).styleDef, 0); // assign leaves the style
    EXPECT_EQ(copies.item(1).uid, 12);

    ThitList moved;
    moved.assign(source, true);
    EXPECT_EQ(source.count(), 0);
    ASSERT_EQ(moved.count(), 2);
    // With the second argument true the original objects change lists, so the borrowed one stays
    // borrowed and the source ends up empty.
    EXPECT_EQ(&moved.item(0), &borrowed);
    EXPECT_FALSE(moved.ownsItem(0));
    EXPECT_TRUE(moved.ownsItem(1));
    moved.clear();
    EXPECT_EQ(freed, 0);
}

TEST(ThitList, AppendOfAnEmptyListChangesNothing) {
    ThitList l;
    l.add();
    l.isAnEnd = true;
    ThitList empty;
    // An empty source must not pass on its isAnEnd, which is false, so the target keeps its own
    // value.
    l.append(empty, true);
    EXPECT_TRUE(l.isAnEnd);
    EXPECT_EQ(l.count(), 1);

    ThitList one;
    one.add();
    l.append(one);
    // The flag is overwritten, not combined: true here and false in the source gives false.
    EXPECT_FALSE(l.isAnEnd); // copied from a non-empty source
    EXPECT_EQ(l.count(), 2);
}

TEST(ThitList, AppendingAListToItselfDoublesItOnlyByCopying) {
    ThitList l;
    l.add();
    l.item(0).uid = 1;
    l.add();
    l.item(1).uid = 2;
    // Copying has to stop at the original two records, since the list grows while it is being
    // read. The uids become 1, 2, 1, 2.
    l.append(l);
    ASSERT_EQ(l.count(), 4);
    EXPECT_EQ(l.item(2).uid, 1);
    EXPECT_EQ(l.item(3).uid, 2);
    // Moving a list into itself must do nothing; emptying the source afterwards would otherwise
    // lose the records.
    l.append(l, true);
    l.assign(l, true);
    EXPECT_EQ(l.count(), 4);
}

TEST(ThitList, SearchesByUidIndexAndType) {
    ThitList l;
    for (int32_t i = 0; i < 3; ++i) {
        l.add();
        // Gives the uids 5, 6, 5, so that a search for 5 has two candidates.
        l.item(i).uid = i == 2 ? 5 : 5 + i;
        l.item(i).index = 10 * i;
        l.item(i).obType = i + 1;
    }
    EXPECT_EQ(l.IndexOf(5), 0); // the first of two
    EXPECT_EQ(l.IndexOf(6), 1);
    EXPECT_EQ(l.IndexOf(9), -1);
    EXPECT_TRUE(l.inList(20));
    // 5 is a uid here but not an index value; inList compares the index field, which holds 0, 10
    // and 20.
    EXPECT_FALSE(l.inList(5));
    EXPECT_TRUE(l.IncludesObType(3));
    EXPECT_FALSE(l.IncludesObType(6));
}

TEST(ThitList, PurgeAllButCommonestGivesTiesToPolygonThenPointThenLine) {
    struct Row {
        const char* name;
        std::vector<int32_t> types;
        // Types 6, 1, 2 and 20 compete, and a tie goes to the earliest in that order. Types
        // outside these four neither win nor stay: three records of type 3 lose to a single line,
        // and a list with nothing else ends up empty.
        std::vector<int32_t> want;
    } rows[] = {
        {.name = "two lines, two points", .types = {2, 1, 2, 1}, .want = {1, 1}},
        {.name = "one polygon, three texts", .types = {6, 20, 20, 20}, .want = {20, 20, 20}},
        {.name = "one of each", .types = {20, 2, 1, 6}, .want = {6}},
        {.name = "text and line tie", .types = {20, 2, 20, 2}, .want = {2, 2}},
        {.name = "other kinds are not counted", .types = {3, 3, 3, 2}, .want = {2}},
        {.name = "only other kinds", .types = {3, 7}, .want = {}},
        {.name = "order kept", .types = {1, 6, 1, 20, 1}, .want = {1, 1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ThitList l;
        for (int32_t t : r.types)
            l.item(l.add()).obType = t;
        l.PurgeAllButCommonest();
        EXPECT_EQ(obTypes(l), r.want);
    }
}

TEST(ThitList, PurgeAllButKeepsOneTypeAndFreesNothingBorrowed) {
    int freed = 0;
    TcountedHit a(freed);
    a.obType = 2;
    ThitList l;
    l.add(a);
    l.item(l.add()).obType = 1;
    l.item(l.add()).obType = 2;
    // Removes a borrowed and an owned record of type 2 in one pass, so each must be treated by its
    // own mark.
    l.PurgeAllBut(1);
    EXPECT_EQ(obTypes(l), (std::vector<int32_t>{1}));
    EXPECT_EQ(freed, 0);
}

TEST(ThitList, IndexesOutsideTheListAreRefused) {
    ThitList l;
    l.add();
    // The list holds one record, so index 1 is just past the end.
    EXPECT_THROW((void)l.item(1), std::out_of_range);
    EXPECT_THROW((void)l.item(-1), std::out_of_range);
    EXPECT_THROW(l.Delete(1), std::out_of_range);
    // A refused Delete must leave the list as it was.
    EXPECT_EQ(l.count(), 1);
}

} // namespace
} // namespace qv::ThitList_test
