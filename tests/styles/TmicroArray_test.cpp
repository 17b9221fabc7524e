/*
 * Checks edits made to many styles at once, and the keeping of style numbers. TmicroArray spreads
 * a range of values, colours or names over the entries it points to, and the entries are then read
 * directly. TmicroNum keeps counts of the numbers in use for each style type: setLib has to attach
 * a library before the counts are asked for or duplicates are removed, while its static functions
 * take the library as an argument. Numbers run from 0 to 9999, and a larger argument such as 10003
 * stands for its remainder, 3.
 */
#include "styles/TmicroArray.h"

#include "foundation/r_colour.h"
#include "platform/sys/Report.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::TmicroArray_test {
namespace {

// Owns the styles while the array holds plain pointers to them. Each style has its own allocation,
// so growth of the vector leaves the pointers valid, and the array, declared second, is destroyed
// first.
struct Tentries {
    std::vector<std::unique_ptr<TmicroLibraryItem>> owned;
    TmicroArray array;
    explicit Tentries(int n) {
        for (int i = 0; i < n; ++i) {
            owned.push_back(std::make_unique<TmicroLibraryItem>());
            array.add(owned.back().get());
        }
    }
    std::vector<int32_t> values(int32_t code) const {
        std::vector<int32_t> out;
        // Code -11 stands for the style number, which is a field of the entry; other codes are
        // looked up with getvalue, which also answers for values not kept as pairs.
        for (const auto& e : owned)
            out.push_back(code == -11 ? e->UserStyleNum : e->getvalue(code));
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : owned)
            out.push_back(e->name);
        return out;
    }
};

// The wanted values follow start + i (finish - start) / (n - 1), with the fraction dropped. From 0
// to 10 over four entries the steps are 3.33 and 6.67, giving 3 and 6. One entry would make the
// divisor 0 and takes the start value instead.
TEST(StyleRanges, GradedValues) {
    const struct {
        const char* name;
        int n;
        int32_t code;
        int32_t start;
        int32_t finish;
        std::vector<int32_t> want;
    } rows[] = {
        {"widths up", 5, 10001, 10, 50, {10, 20, 30, 40, 50}},
        {"one entry", 1, 10001, 10, 50, {10}},
        {"widths down", 3, 10001, 50, 10, {50, 30, 10}},
        {"truncated", 4, 10001, 0, 10, {0, 3, 6, 10}},
        {"negative truncates toward zero", 4, 10001, 0, -10, {0, -3, -6, -10}},
        {"style numbers", 3, -11, 100, 102, {100, 101, 102}},
        // i (finish - start) leaves 32 bits for colours and large values.
        {"large span", 3, 10007, 0, 16777215, {0, 8388607, 16777215}},
        {"whole range", 3, 10007, -2000000000, 2000000000, {-2000000000, 0, 2000000000}},
    };
    for (const auto& r : rows) {
        Tentries t(r.n);
        t.array.setRange(r.code, r.start, r.finish);
        EXPECT_EQ(t.values(r.code), r.want) << r.name;
    }
    Tentries t(3);
    t.array.setRange(10001, 20, 30); // 20 is the default and is not kept as a pair
    EXPECT_TRUE(t.owned[0]->codes.empty());
    EXPECT_EQ(t.owned[2]->codes, (Tpoints{{10001, 30}}));
    // An empty array must accept both calls without effect, and an index past its end gives null.
    Tentries none(0);
    none.array.setRange(10001, 1, 2);
    none.array.setValue(10001, 1);
    EXPECT_EQ(none.array.getItem(0), nullptr);
}

TEST(StyleRanges, ColourRamp) {
    Tentries two(2);
    two.array.setColourRange(10007, 0x0000FF, 0xFF0000);
    EXPECT_EQ(two.values(10007), (std::vector<int32_t>{0x0000FF, 0xFF0000}));
    Tentries three(3);
    three.array.setColourRange(10007, 0x000000, 0xFFFFFF);
    // The middle one of three entries is step 1 of 2, which is a fade of 50 per cent.
    EXPECT_EQ(three.values(10007)[1], r_colour::FadeColour(0, 0xFFFFFF, 50));
    // With one entry there is no step to divide by, so it takes the first colour.
    Tentries one(1);
    one.array.setColourRange(10007, 0x123456, 0xFFFFFF);
    EXPECT_EQ(one.values(10007), (std::vector<int32_t>{0x123456}));
}

TEST(StyleRanges, SerialNames) {
    // The # is replaced by the entry's index from 0, and "+" with the digits after it is added to
    // that index: "#+12x" gives 12x, 13x, 14x. Text without # is repeated unchanged. Code -10
    // leaves the name empty.
    const struct {
        const char* templ;
        int32_t code;
        std::vector<std::string> want;
    } rows[] = {
        {"Class #+1 (new)", -9, {"Class 1 (new)", "Class 2 (new)", "Class 3 (new)"}},
        {"Zone #", -9, {"Zone 0", "Zone 1", "Zone 2"}},
        {"Road", -9, {"Road", "Road", "Road"}},
        {"#+12x", -9, {"12x", "13x", "14x"}},
        {"Zone #", -10, {"", "", ""}},
    };
    for (const auto& r : rows) {
        Tentries t(3);
        t.array.setRange(r.code, r.templ);
        EXPECT_EQ(t.names(), r.want) << r.templ;
    }
}

// ---- style numbers

std::vector<int32_t> numbersOf(const TmicroLibrary& lib, int32_t type) {
    std::vector<int32_t> out;
    // Starts after the default styles, whose number is -1.
    for (int32_t i = lib.firstStyle(); i < lib.getcount(); ++i)
        if (lib.a[static_cast<std::size_t>(i)]->obtype == type)
            out.push_back(lib.a[static_cast<std::size_t>(i)]->UserStyleNum);
    return out;
}

void addStyles(TmicroLibrary& lib, int32_t type, const std::vector<int32_t>& numbers) {
    for (const int32_t n : numbers)
        lib.a[static_cast<std::size_t>(lib.add(type))]->UserStyleNum = n;
}

TEST(StyleNumbers, BookAndDuplicates) {
    TmicroLibrary lib;
    addStyles(lib, 2, {1, 1, 2});
    addStyles(lib, 6, {1});
    TmicroNum book;
    book.setLib(&lib);
    // The four defaults fill positions 0 to 3, so the three styles of type 2 are at 4 to 6 and the
    // one of type 6 at 7.
    ASSERT_EQ(book.lines.size(), 3u); // -1 (the default), 1, 2
    EXPECT_EQ(book.lines[1].number, 1);
    EXPECT_EQ(book.lines[1].count, 2);
    EXPECT_EQ(book.lines[2].count, 1);
    EXPECT_FALSE(book.isUnique(2, 1));
    EXPECT_TRUE(book.isUnique(2, 10002));
    // Number 1 is held twice by type 2 but once by type 6. Types do not share numbers.
    EXPECT_TRUE(book.isUnique(6, 1));
    EXPECT_TRUE(lib.fDuplicates);
    EXPECT_FALSE(lib.a[4]->unique);
    EXPECT_TRUE(lib.a[6]->unique);
    EXPECT_EQ(book.add(1, 5), 1);
    // An addition for type 15 returns 0 and leaves no count behind.
    EXPECT_EQ(book.add(15, 5), 0);
    EXPECT_EQ(book.styleCount(15, 5), 0);
    EXPECT_TRUE(TmicroNum::duplicatesExist(lib, 2));
    EXPECT_FALSE(TmicroNum::duplicatesExist(lib, 6));
    EXPECT_EQ(TmicroNum::typeCount(lib, 2), 3);
    // A new library still holds its default styles, which typeCount leaves out.
    TmicroLibrary empty;
    for (const int32_t t : {1, 2, 6, 20})
        EXPECT_EQ(TmicroNum::typeCount(empty, t), 0);
}

// Shared numbers are taken in ascending order. Earlier holders move to the lowest free number from
// the minimum, and the last holder keeps its own. For {7, 3, 7, 3} the first 3 becomes 0, then the
// first 7 becomes 1, giving {1, 0, 7, 3}.
TEST(StyleNumbers, EliminateDuplicates) {
    const struct {
        const char* name;
        std::vector<int32_t> lines;
        int32_t minimum;
        std::vector<int32_t> want;
    } rows[] = {
        {"first holder gets the lowest free", {0, 0, 1}, 0, {2, 0, 1}},
        {"three of one number", {5, 5, 5}, 0, {0, 1, 5}},
        {"from a minimum", {5, 5, 5}, 10003, {3, 4, 5}},
        {"two shared numbers in ascending order", {7, 3, 7, 3}, 0, {1, 0, 7, 3}},
        {"no duplicates", {4, 2}, 0, {4, 2}},
    };
    for (const auto& r : rows) {
        TmicroLibrary lib;
        addStyles(lib, 2, r.lines);
        addStyles(lib, 1, {5, 5}); // points are a book of their own
        TmicroNum book;
        book.setLib(&lib);
        EXPECT_TRUE(book.eliminateDuplicates(r.minimum)) << r.name;
        EXPECT_EQ(numbersOf(lib, 2), r.want) << r.name;
        // The first of the two points moves to the lowest free number, 0, or 3 when the minimum is
        // 10003; the second keeps 5.
        EXPECT_EQ(numbersOf(lib, 1), (std::vector<int32_t>{r.minimum % 10000 == 3 ? 3 : 0, 5}))
            << r.name;
        EXPECT_FALSE(lib.fDuplicates);
    }
}

TEST(StyleNumbers, TenThousandStylesTakeEveryNumberOnceAndOneMoreFindsNoneFree) {
    TmicroLibrary lib;
    addStyles(lib, 2, std::vector<int32_t>(10000, 5));
    TmicroNum book;
    book.setLib(&lib);
    EXPECT_TRUE(book.eliminateDuplicates(0));
    std::vector<int32_t> got = numbersOf(lib, 2);
    std::sort(got.begin(), got.end());
    std::vector<int32_t> all(10000);
    for (int32_t i = 0; i < 10000; ++i)
        all[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(got, all);
    EXPECT_EQ(TmicroNum::nextFreeNumber(lib, 2, 0), -1);

    std::vector<std::string> reports;
    // The sink refers to the local list, so it is removed before that list goes out of scope.
    plat::setReportSink([&](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    TmicroLibrary full;
    addStyles(full, 2, std::vector<int32_t>(10001, 5));
    book.setLib(&full);
    EXPECT_FALSE(book.eliminateDuplicates(0));
    plat::setReportSink(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("no style number"), std::string::npos);
    EXPECT_TRUE(full.fDuplicates);
    // Running out of numbers must leave a duplicate, not hand out a number past 9999.
    for (const int32_t n : numbersOf(full, 2))
        EXPECT_LT(n, 10000);
}

TEST(StyleNumbers, FreeNumbersRenumberingAndReordering) {
    TmicroLibrary lib;
    addStyles(lib, 2, {0, 1, 3});
    EXPECT_EQ(TmicroNum::nextFreeNumber(lib, 2, 0), 2);
    // The search starts at 3, which is taken, and so ends at 4.
    EXPECT_EQ(TmicroNum::nextFreeNumber(lib, 2, 10003), 4);
    EXPECT_EQ(TmicroNum::nextFreeNumber(lib, 6, 0), 0);

    TmicroLibrary polys;
    addStyles(polys, 6, {1, 2, 3, 4});
    // The styles numbered 2 and 3 become 100 and 101, counting on from 10100 modulo 10000. Those
    // numbered 1 and 4 stay.
    TmicroNum::renumber(polys, 6, 2, 10100, 1);
    EXPECT_EQ(numbersOf(polys, 6), (std::vector<int32_t>{1, 100, 101, 4}));

    TmicroLibrary points;
    addStyles(points, 2, {50});   // position 4
    addStyles(points, 1, {7});    // 5
    addStyles(points, 2, {51});   // 6
    addStyles(points, 1, {3});    // 7
    addStyles(points, 6, {1, 1}); // 8, 9
    addStyles(points, 1, {7, 1}); // 10, 11
    points.a[5]->name = "first seven";
    points.a[10]->name = "second seven";
    // Type 1 fills positions 5, 7, 10 and 11 with numbers 7, 3, 7, 1. Sorting puts 1, 3, 7, 7 into
    // those same positions, keeps the two sevens in their old order and leaves other types where
    // they are.
    TmicroNum::reorder(points, 1);
    EXPECT_EQ(points.a[5]->UserStyleNum, 1);
    EXPECT_EQ(points.a[7]->UserStyleNum, 3);
    EXPECT_EQ(points.a[10]->name, "first seven");
    EXPECT_EQ(points.a[11]->name, "second seven");
    EXPECT_EQ(points.a[4]->UserStyleNum, 50);
    EXPECT_EQ(points.a[6]->UserStyleNum, 51);
    EXPECT_EQ(points.a[2]->UserStyleNum, -1);
}

} // namespace
} // namespace qv::TmicroArray_test
