/*
 * Checks the list helpers of Tutil: adding, searching, inserting, deleting, sorted insertion,
 * joining, comparing, copying and swapping, over lists of numbers, points and nested lists. The
 * calls change the list they are given and many answer an index, so the tests check both the
 * answer and the list afterwards. The member allowduplicates decides whether a point equal to the
 * last one may be appended, and several tests switch it between calls. Within such a test the
 * order of the calls matters, because both the list and the member carry over to the next line.
 */
#include "foundation/Tutil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qv::Tutil_test {
namespace {

// A to D are neighbouring corners and X lies apart from them. Joining and comparing depend on
// exact equality, so the points are distinct and have whole coordinates.
const xyrec A{0, 0};
const xyrec B{1, 0};
const xyrec C{1, 1};
const xyrec D{2, 1};
const xyrec X{5, 5};

// GoogleTest builds a new fixture for each test, so a changed allowduplicates does not leak into
// the next one. Tests that never set the member rely on its default, which refuses duplicates.
class TutilTest : public ::testing::Test {
protected:
    Tutil u;
};

// --- the duplicate rule of the point forms of add

TEST_F(TutilTest, PointAddRefusesTheLastPointOnlyWhileDuplicatesAreRefused) {
    struct Row {
        const char* name;
        bool allow;
        int32_t second;  // result of the second add of the same point
        std::size_t len; // points afterwards
    } rows[] = {
        {"refused", false, 0, 1},
        {"allowed", true, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        u.allowduplicates = r.allow;
        Txyvalues xy;
        // add answers the index of the new point. When it refuses, it answers the index of the
        // last point, so the second add gives 0 if refused and 1 if stored.
        EXPECT_EQ(u.add(xy, 1, 2), 0);
        EXPECT_EQ(u.add(xy, 1, 2), r.second);
        EXPECT_EQ(xy.size(), r.len);
        // The xyrec form follows the same rule: a third equal point lands at index 2 when allowed,
        // and the answer stays 0 when refused.
        EXPECT_EQ(u.add(xy, xyrec{1, 2}), r.second + (r.allow ? 1 : 0));

        Tpoints pts;
        u.add(pts, 3, 4);
        EXPECT_EQ(u.add(pts, 3, 4), r.second);
        EXPECT_EQ(pts.size(), r.len);

        Txyzvalues xyz;
        u.add(xyz, 1, 2, 3);
        EXPECT_EQ(u.add(xyz, 1, 2, 3), r.second);
        EXPECT_EQ(xyz.size(), r.len);

        TpolyXyValues poly;
        // The second argument picks the ring. The ring does not exist yet, so the first call also
        // creates it, and the duplicate rule then applies inside that ring.
        u.add(poly, 0, 1.0, 2.0);
        u.add(poly, 0, 1.0, 2.0);
        EXPECT_EQ(poly.at(0).size(), r.len);
    }
}

TEST_F(TutilTest, DuplicateRuleLooksOnlyAtTheLastPoint) {
    Txyvalues xy;
    u.add(xy, 1, 2);
    u.add(xy, 3, 4);
    EXPECT_EQ(u.add(xy, 1, 2), 2); // equal to an earlier point, not the last
    Txyzvalues xyz;
    u.add(xyz, 1, 2, 3);
    EXPECT_EQ(u.add(xyz, 1, 2, 4), 1); // z differs
    // Integer lists have no duplicate rule.
    TiList il;
    u.add(il, 7);
    EXPECT_EQ(u.add(il, 7), 1);
}

TEST_F(TutilTest, ToleranceAddIsStrictWhileListSearchIsInclusive) {
    Txyvalues xy{{1.0, 2.0}};
    // A point is refused while both differences are below the tolerance: 0.4 is under 0.5 and
    // refused, but a difference of exactly 0.5 is stored. The tolerance is measured from the last
    // point, so the next call compares with 1.5.
    EXPECT_EQ(u.add(xy, 1.4, 2.0, 0.5), 0);
    EXPECT_EQ(xy.size(), 1u);
    EXPECT_EQ(u.add(xy, 1.5, 2.0, 0.5), 1);
    EXPECT_EQ(xy.size(), 2u);
    // Both coordinates must be near for a refusal.
    EXPECT_EQ(u.add(xy, 1.6, 3.0, 0.5), 2);
    u.allowduplicates = true;
    // Allowing duplicates switches the tolerance test off as well, so even an identical point is
    // appended.
    EXPECT_EQ(u.add(xy, 1.6, 3.0, 0.5), 3);

    const Tdlist dl{1.0};
    // Searching counts the limit itself as a match, unlike add. Without a tolerance the comparison
    // is exact. The values 1.0, 1.5 and 0.5 are exact in binary, so rounding cannot blur the
    // limit.
    EXPECT_TRUE(u.inList(dl, 1.5, 0.5));
    EXPECT_FALSE(u.inList(dl, 1.5001, 0.5));
    EXPECT_TRUE(u.inList(dl, 1.0));
    EXPECT_FALSE(u.inList(dl, 1.0000001));

    // The snap is a square: a corner at distance sqrt(2) still matches.
    const Txyvalues line{{0, 0}, {10, 10}};
    EXPECT_TRUE(u.inList(line, 1, 1, 1.0));
    EXPECT_FALSE(u.inList(line, 1, 1.01, 1.0));
    EXPECT_EQ(u.indexOf(line, 9, 11, 1.0), 1);
    EXPECT_FALSE(u.inList(line, 10, 10.5));
    EXPECT_TRUE(u.inList(line, 10, 10));
}

// --- searches

TEST_F(TutilTest, SearchesAnswerTheFirstMatchOrMinusOne) {
    const Tpoints pts{{1, 2}, {3, 4}, {3, 5}, {1, 2}};
    EXPECT_EQ(u.indexOf(pts, 1, 2), 0);
    // With one coordinate the search looks at x alone. That is why 4, which occurs only as a y, is
    // not found below.
    EXPECT_EQ(u.indexOf(pts, 3), 1);
    EXPECT_EQ(u.indexOf(pts, 3, 5), 2);
    EXPECT_EQ(u.indexOf(pts, 4), -1);

    const TiList il{4, 8, 4};
    EXPECT_EQ(u.indexOf(il, 4), 0);
    EXPECT_EQ(u.indexOf(il, 5), -1);
    EXPECT_TRUE(u.inList(il, 8));
    EXPECT_FALSE(u.inList(il, 9));
    // 4000000000 does not fit into a signed 32-bit integer, so this also shows that the values are
    // compared as unsigned.
    EXPECT_EQ(u.indexOf(TcList{1, 4000000000u}, 4000000000u), 1);
    EXPECT_EQ(u.indexOf(Tdlist{0.5, 0.25}, 0.25), 1);

    const Txyvalues xy{A, B, C};
    EXPECT_EQ(u.indexOf(xy, C), 2);
    EXPECT_EQ(u.indexOf(xy, 1, 0), 1);
    EXPECT_EQ(u.indexOf(xy, 1, 0.5), -1);

    const Txyzvalues xyz{{0, 0, 1}, {0, 0, 2}};
    EXPECT_EQ(u.indexOf(xyz, 0, 0, 2), 1);
    // The tolerance applies to x and y. The first point is just as near in both, but its z of 1
    // rules it out.
    EXPECT_EQ(u.indexOf(xyz, 0.1, -0.1, 2, 0.1), 1);
    EXPECT_EQ(u.indexOf(xyz, 0, 0, 2.5, 1.0), -1); // z is never snapped

    // Inner lists match as a whole, in length and order: a prefix such as {1} or a reordered {2,
    // 1} is not a match.
    const TpolyIlist lists{{1, 2}, {1, 2, 3}, {1, 2, 3}};
    EXPECT_EQ(u.indexOf(lists, TiList{1, 2, 3}), 1);
    EXPECT_EQ(u.indexOf(lists, TiList{1}), -1);
    EXPECT_EQ(u.indexOf(lists, TiList{2, 1}), -1);
}

// --- insert and Delete

TEST_F(TutilTest, InsertPlacesAfterPrior) {
    struct Row {
        const char* name;
        // Index of the element after which the new one goes, so -1 stands for the front.
        int32_t prior;
        TiList expected;
    } rows[] = {
        {"front", -1, {9, 1, 2}},
        {"middle", 0, {1, 9, 2}},
        {"end", 1, {1, 2, 9}},
        {"beyond the end appends", 7, {1, 2, 9}},
        {"below -1 changes nothing", -2, {1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TiList il{1, 2};
        u.insert(il, r.prior, 9);
        EXPECT_EQ(il, r.expected);
        Tdlist dl{1, 2};
        u.insert(dl, r.prior, 9.0);
        // The expected integers are converted, so one table serves both element types.
        EXPECT_EQ(dl, Tdlist(r.expected.begin(), r.expected.end()));
    }
}

TEST_F(TutilTest, InsertAtTheEndOfAPointListFollowsTheDuplicateRule) {
    Txyvalues xy{A, B};
    // A prior at or beyond the last index turns the insert into an append, and the append refuses
    // a point equal to the last one. Both 1 and 5 take this path in a list of two.
    u.insert(xy, 1, B.x, B.y);
    EXPECT_EQ(xy, (Txyvalues{A, B}));
    u.insert(xy, 5, B.x, B.y);
    EXPECT_EQ(xy, (Txyvalues{A, B}));
    // Before the end a repeated point is placed all the same.
    u.insert(xy, 0, A.x, A.y);
    EXPECT_EQ(xy, (Txyvalues{A, A, B}));
    u.allowduplicates = true;
    u.insert(xy, 2, B.x, B.y);
    EXPECT_EQ(xy, (Txyvalues{A, A, B, B}));

    u.allowduplicates = false;
    Tpoints pts{{1, 1}};
    u.insert(pts, 0, 1, 1);
    // The same point that was refused at the end is accepted at the front, where no duplicate test
    // is made.
    u.insert(pts, -1, 1, 1);
    EXPECT_EQ(pts, (Tpoints{{1, 1}, {1, 1}}));
    Txyzvalues xyz{{1, 2, 3}};
    u.insert(xyz, 0, 1, 2, 3);
    // All three members count for equality, so a different z is enough to be stored.
    u.insert(xyz, 0, 1, 2, 4);
    EXPECT_EQ(xyz, (Txyzvalues{{1, 2, 3}, {1, 2, 4}}));

    TpolyXyValues poly{{A}};
    Txyvalues ring{B};
    u.insert(poly, -1, ring);
    // Growing the caller's ring after the insert must not show in the polygon, which holds its own
    // copy.
    ring.push_back(C);
    EXPECT_EQ(poly, (TpolyXyValues{{B}, {A}}));
}

TEST_F(TutilTest, DeleteOutsideTheArrayChangesNothing) {
    // 3 is the first index past the end of a list of three, the closest value that must be
    // ignored.
    for (int32_t index : {3, 5, -1}) {
        SCOPED_TRACE(index);
        TiList il{1, 2, 3};
        u.Delete(il, index);
        EXPECT_EQ(il, (TiList{1, 2, 3}));
    }
    TiList il{1, 2, 3};
    u.Delete(il, 1);
    EXPECT_EQ(il, (TiList{1, 3}));
    TpolyXyValues poly{{A}, {B}, {C}};
    u.Delete(poly, 0);
    EXPECT_EQ(poly, (TpolyXyValues{{B}, {C}}));
}

// --- sorted insertion

struct SortedRow {
    const char* name;
    Tdlist list;
    bool lowestFirst;
    bool allowDuplicates;
    double value;
    Tdlist expected;
    // Index at which the value now stands. After a refusal it is the insertion point, or the last
    // index if that point lies past the end.
    int32_t result;
};

// The insertion point lies behind the elements equal to the value. Adding 3 to {1, 3, 5} gives
// point 2, and a refusal answers 2 although the equal element stands at 1. In {1, 3} the point
// would be 2, past the end, so a refusal answers 1.
const SortedRow sortedRows[] = {
    {"ascending between", {1, 3}, true, true, 2, {1, 2, 3}, 1},
    {"ascending first", {1, 3}, true, true, 0, {0, 1, 3}, 0},
    {"into empty", {}, true, false, 4, {4}, 0},
    {"equal goes after equals", {1, 3, 5}, true, true, 3, {1, 3, 3, 5}, 2},
    {"equal at the end kept", {1, 3}, true, true, 3, {1, 3, 3}, 2},
    {"refused at the end answers the last index", {1, 3}, true, false, 3, {1, 3}, 1},
    {"refused inside answers the insertion point", {1, 3, 5}, true, false, 3, {1, 3, 5}, 2},
    {"refused only when equal", {1, 3, 5}, true, false, 4, {1, 3, 4, 5}, 2},
    {"descending between", {5, 3}, false, true, 4, {5, 4, 3}, 1},
    {"descending last", {5, 3}, false, true, 1, {5, 3, 1}, 2},
    {"descending refused", {5, 3, 1}, false, false, 3, {5, 3, 1}, 2},
};

TEST_F(TutilTest, AddSortedDoubles) {
    for (const SortedRow& r : sortedRows) {
        SCOPED_TRACE(r.name);
        Tdlist dl = r.list;
        EXPECT_EQ(u.addSorted(dl, r.lowestFirst, r.allowDuplicates, r.value), r.result);
        EXPECT_EQ(dl, r.expected);
        if (r.allowDuplicates) {
            Tdlist two = r.list;
            // The form without the duplicate flag must behave as if duplicates were allowed, so
            // only those rows can be reused for it.
            EXPECT_EQ(u.addSorted(two, r.lowestFirst, r.value), r.result);
            EXPECT_EQ(two, r.expected);
        }
    }
}

TEST_F(TutilTest, AddSortedIntegers) {
    for (const SortedRow& r : sortedRows) {
        // Integer lists answer a refusal differently, with the position of the equal value, so the
        // refusing rows do not fit and that case is tested separately below.
        if (!r.allowDuplicates)
            continue;
        SCOPED_TRACE(r.name);
        TiList il(r.list.begin(), r.list.end());
        EXPECT_EQ(u.addSorted(il, r.lowestFirst, static_cast<int32_t>(r.value)), r.result);
        EXPECT_EQ(il, TiList(r.expected.begin(), r.expected.end()));
    }
    // Refused: a value present anywhere leaves the list alone and answers where it stands.
    TiList il{5, 1, 3};
    EXPECT_EQ(u.addSorted(il, true, false, 3), 2);
    EXPECT_EQ(u.addSorted(il, false, false, 5), 0);
    EXPECT_EQ(il, (TiList{5, 1, 3}));
    il = {1, 3};
    EXPECT_EQ(u.addSorted(il, true, false, 2), 1);
    EXPECT_EQ(il, (TiList{1, 2, 3}));
    EXPECT_EQ(u.addSorted(il, true, true, 2), 2);
    EXPECT_EQ(il, (TiList{1, 2, 2, 3}));
}

TEST_F(TutilTest, AddSortedPairsUseTheirOwnDuplicateSettingAndRestoreTheMember) {
    // Both settings of the member must give the same answers, since these calls bring their own
    // duplicate setting, and the member must hold its old value afterwards.
    for (bool member : {true, false}) {
        SCOPED_TRACE(member);
        u.allowduplicates = member;
        Txyvalues xu{{10, 1}, {20, 3}};
        // Pairs are ordered by their second member. Before the end, an equal second member alone
        // causes a refusal, even if the first differs. At the end both members must be equal.
        EXPECT_EQ(u.addSorted(xu, 15, 1), 1); // refused: the pair before has u 1
        EXPECT_EQ(u.addSorted(xu, 20, 3), 1); // refused at the end by the exact rule
        EXPECT_EQ(u.addSorted(xu, 30, 3), 2); // same u, other x: appended at the end
        EXPECT_EQ(xu, (Txyvalues{{10, 1}, {20, 3}, {30, 3}}));
        EXPECT_EQ(u.allowduplicates, member);

        // The flag here allows duplicates. {15, 1}, refused above, now goes in at index 1 and
        // moves the later pairs up, so {30, 3} is appended at index 4.
        EXPECT_EQ(u.addSorted(xu, true, 15, 1), 1);
        EXPECT_EQ(u.addSorted(xu, true, 30, 3), 4);
        EXPECT_EQ(xu, (Txyvalues{{10, 1}, {15, 1}, {20, 3}, {30, 3}, {30, 3}}));
        EXPECT_EQ(u.allowduplicates, member);

        Txyvalues down{{1, 9}, {2, 5}};
        // The first flag asks for descending order, the second refuses duplicates. 7 fits between
        // 9 and 5 at index 1. The next 7 would go to index 2, and it is refused because the pair
        // before that place already has 7.
        EXPECT_EQ(u.addSorted(down, false, false, 3, 7), 1);
        EXPECT_EQ(u.addSorted(down, false, false, 4, 7), 2);
        EXPECT_EQ(down, (Txyvalues{{1, 9}, {3, 7}, {2, 5}}));
        EXPECT_EQ(u.allowduplicates, member);
    }
}

TEST_F(TutilTest, AddSortedPointsByThirdMemberAndScreenPointsByX) {
    Txyzvalues xyu{{0, 0, 1}, {0, 0, 3}};
    EXPECT_EQ(u.addSorted(xyu, 5, 5, 2), 1);
    u.allowduplicates = true; // before the end an equal u is refused whatever the member says
    EXPECT_EQ(u.addSorted(xyu, 6, 6, 2), 2);
    // At the end the member does count: while it allows duplicates the equal point is stored at
    // index 3. With the member off, the same call is refused and answers the last index, again 3.
    EXPECT_EQ(u.addSorted(xyu, 0, 0, 3), 3); // at the end through add
    u.allowduplicates = false;
    EXPECT_EQ(u.addSorted(xyu, 0, 0, 3), 3);
    EXPECT_EQ(xyu, (Txyzvalues{{0, 0, 1}, {5, 5, 2}, {0, 0, 3}, {0, 0, 3}}));

    Tpoints pts{{1, 0}, {3, 0}};
    EXPECT_EQ(u.addSorted(pts, 1, 7), 1); // equal x goes after, no duplicate test
    EXPECT_EQ(u.addSorted(pts, 1, 7), 2);
    EXPECT_EQ(u.addSorted(pts, 4, 0), 4);
    // Appending at the end follows the duplicate rule, so the repeated point is refused and the
    // last index 4 is answered again.
    EXPECT_EQ(u.addSorted(pts, 4, 0), 4);
    EXPECT_EQ(pts, (Tpoints{{1, 0}, {1, 7}, {1, 7}, {3, 0}, {4, 0}}));
}

// --- joining lines

TEST_F(TutilTest, AppendJoinsLinesWithoutRepeatingTheSharedPoint) {
    struct Row {
        const char* name;
        Txyvalues list;
        Txyvalues source;
        bool reverse;
        Txyvalues expected;
    } rows[] = {
        {"forwards shared", {A, B, C}, {C, D}, false, {A, B, C, D}},
        {"reversed shared", {A, B, C}, {D, C}, true, {A, B, C, D}},
        {"reversed back along itself", {A, B, C}, {A, B, C}, true, {A, B, C, B, A}},
        {"forwards not shared", {A, B}, {C, D}, false, {A, B, C, D}},
        {"reversed not shared", {A, B}, {C, D}, true, {A, B, D, C}},
        {"shared one point", {A, B, X}, {X}, false, {A, B, X}},
        {"shared one point reversed", {A, B, X}, {X}, true, {A, B, X}},
        {"one point not shared", {A}, {X}, true, {A, X}},
        {"empty source", {A}, {}, false, {A}},
        {"into empty", {}, {C, D}, true, {D, C}},
        {"equal only inside", {A, B}, {C, B}, false, {A, B, C, B}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Txyvalues list = r.list;
        const Txyvalues result = u.append(list, r.source, r.reverse);
        EXPECT_EQ(list, r.expected);
        // The call returns the whole joined list if something was added and an empty one
        // otherwise, for example when the source held nothing but the shared point.
        const bool appended = list.size() != r.list.size();
        EXPECT_EQ(result, appended ? r.expected : Txyvalues{});
        if (!r.reverse) {
            Txyvalues plain = r.list;
            u.append(plain, r.source);
            EXPECT_EQ(plain, r.expected);
        }
    }
}

TEST_F(TutilTest, AppendOfOtherListsAndOfTheListItself) {
    TiList il{1, 2, 3};
    // Reversed, the source reads 3, 4, 5, and the shared 3 is dropped. In the next call the single
    // 5 is already the last element, so nothing is added and the result is empty.
    EXPECT_EQ(u.append(il, TiList{5, 4, 3}, true), (TiList{1, 2, 3, 4, 5}));
    EXPECT_TRUE(u.append(il, TiList{5}).empty());
    Tpoints pts{{0, 0}};
    u.append(pts, Tpoints{{0, 0}, {1, 1}});
    EXPECT_EQ(pts, (Tpoints{{0, 0}, {1, 1}}));
    Tdlist dl{0.5};
    u.append(dl, Tdlist{1.5, 0.5}, true);
    EXPECT_EQ(dl, (Tdlist{0.5, 1.5}));

    Txyvalues ring{A, B, C, A};
    // Source and target are the same object, so the call must not read elements it has just
    // appended. The ring ends in A and starts with A, so three of its four points are added: 4 + 3
    // = 7.
    u.append(ring, ring);
    EXPECT_EQ(ring, (Txyvalues{A, B, C, A, B, C, A}));
    Txyvalues line{A, B, C};
    u.append(line, line, false);
    EXPECT_EQ(line, (Txyvalues{A, B, C, A, B, C}));
}

TEST_F(TutilTest, CommaAppendQuotesItemsWithCommas) {
    struct Row {
        const char* name;
        std::string text;
        std::string item;
        std::string expected;
    } rows[] = {
        {"first item", "", "a", "a"},
        {"next item", "x", "y", "x,y"},
        {"item with a comma", "x", "a,b", "x,\"a,b\""},
        {"first item with a comma", "", "a,b", "\"a,b\""},
        {"quotes inside kept single", "x", "say \"hi\", ok", "x,\"say \"hi\", ok\""},
        {"empty item", "x", "", "x,"},
    };
    // The separating comma depends on whether the text so far is empty, not on the item: an empty
    // item still gets its comma, giving "x,". Inner quotes are not doubled, so a quoted item
    // containing quotes cannot be split back by the usual CSV rules.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text = r.text;
        u.append(text, r.item);
        EXPECT_EQ(text, r.expected);
    }
}

TEST_F(TutilTest, DuplicateComparesInBothDirections) {
    struct Row {
        const char* name;
        Txyvalues a;
        Txyvalues b;
        bool duplicate;
        bool reverse;
    } rows[] = {
        {"same order", {A, B, C}, {A, B, C}, true, false},
        {"opposite order", {A, B, C}, {C, B, A}, true, true},
        {"same both ways", {A, B, A}, {A, B, A}, true, false},
        {"both empty", {}, {}, true, false},
        {"other count", {A, B}, {A, B, C}, false, false},
        {"other order", {A, B, C}, {A, C, B}, false, false},
        {"near is not equal", {A, B}, {A, {1, 1e-12}}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starting from the opposite of the expected value proves that the call writes the flag,
        // also when the lines differ. A line that reads the same both ways reports false, so the
        // forward match takes precedence.
        bool reverse = !r.reverse;
        EXPECT_EQ(u.duplicate(r.a, r.b, reverse), r.duplicate);
        EXPECT_EQ(reverse, r.reverse);
        EXPECT_EQ(u.duplicate(r.a, r.b), r.duplicate);
    }
}

// --- arrays of arrays are deep

TEST_F(TutilTest, StoredInnerArraysAreCopiesOfTheirOwn) {
    TpolyXyValues poly{{A, B, C}, {D}};
    TpolyXyValues copy;
    u.copy(poly, copy);
    // One change overwrites a point and the next grows a ring. Neither may reach the copy, so the
    // inner arrays must not be shared.
    poly[0][1] = X;
    poly[1].push_back(X);
    EXPECT_EQ(copy, (TpolyXyValues{{A, B, C}, {D}}));

    TpolyPolyXYvalues set;
    u.add(set, copy);
    TpolyPolyXYvalues setCopy;
    u.copy(set, setCopy);
    // The same check one level deeper: emptying a ring of the original must leave the copied set
    // whole.
    set[0][0].clear();
    EXPECT_EQ(setCopy.at(0), (TpolyXyValues{{A, B, C}, {D}}));

    Txyvalues ring{A, B};
    TpolyXyValues rings;
    EXPECT_EQ(u.add(rings, ring), 0);
    // The flag stores the points in reverse order. The reversal must work on the stored copy, as
    // the caller goes on using its own line.
    u.add(rings, ring, true);
    ring.push_back(C);
    EXPECT_EQ(rings, (TpolyXyValues{{A, B}, {B, A}}));
    EXPECT_EQ(ring, (Txyvalues{A, B, C})); // the caller's line is not reversed

    // Adding a polygon to itself must append just the rings it had at the start, so two become
    // four and the call ends.
    u.add(rings, rings);
    EXPECT_EQ(rings, (TpolyXyValues{{A, B}, {B, A}, {A, B}, {B, A}}));

    TpolyPoints pp;
    const Tpoints pts{{1, 1}, {2, 2}};
    u.add(pp, pts, true);
    EXPECT_EQ(pp, (TpolyPoints{{{2, 2}, {1, 1}}}));

    TpolyIlist lists;
    TiList il{1};
    EXPECT_EQ(u.add(lists, il), 0);
    il.push_back(2);
    EXPECT_EQ(lists, (TpolyIlist{{1}}));
}

TEST_F(TutilTest, AddToARingGrowsThePolygon) {
    TpolyXyValues poly;
    // Ring 2 is asked for first, so the polygon grows to three rings with 0 and 1 left empty. The
    // repeated point is refused, and the negative index further down changes nothing.
    u.add(poly, 2, 1.0, 1.0);
    u.add(poly, 2, 1.0, 1.0);
    u.add(poly, 0, 3.0, 3.0);
    u.add(poly, -1, 4.0, 4.0);
    EXPECT_EQ(poly, (TpolyXyValues{{{3, 3}}, {}, {{1, 1}}}));
    EXPECT_EQ(u.count(poly), 3);
    // With an index first, count answers the points of that ring, and 0 for an index outside the
    // polygon.
    EXPECT_EQ(u.count(2, poly), 1);
    EXPECT_EQ(u.count(1, poly), 0);
    EXPECT_EQ(u.count(3, poly), 0);
    EXPECT_EQ(u.count(-1, poly), 0);
}

// --- reverse and swap

TEST_F(TutilTest, ReverseAndSwapInPlace) {
    Txyvalues empty;
    u.reverse(empty);
    EXPECT_TRUE(empty.empty());
    Tpoints pts{{1, 1}, {2, 2}, {3, 3}};
    u.reverse(pts);
    EXPECT_EQ(pts, (Tpoints{{3, 3}, {2, 2}, {1, 1}}));

    TiList il{1, 2, 3};
    u.swap(il, 0, 2);
    EXPECT_EQ(il, (TiList{3, 2, 1}));
    // A swap with either index outside the list does nothing. 3 is just past the end, -1 just
    // before the start.
    for (auto [a, b] : {std::pair{0, 3}, std::pair{-1, 0}}) {
        u.swap(il, a, b);
        EXPECT_EQ(il, (TiList{3, 2, 1}));
    }
    TpolyXyValues poly{{A}, {B, C}};
    // Whole rings change places, so they may differ in length.
    u.swap(poly, 0, 1);
    EXPECT_EQ(poly, (TpolyXyValues{{B, C}, {A}}));

    int32_t left = 7;
    int32_t right = 2;
    u.swap(left, right);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 7);
}

} // namespace
} // namespace qv::Tutil_test
