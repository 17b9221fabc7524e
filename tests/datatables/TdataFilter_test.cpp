/*
 * Tests the row filter of a data table: which rows its conditions let through, how it sorts them,
 * how the selection follows changes and how it is extracted. The fixture fills a collection with
 * four rows, puts a table over it and a filter over the table. A test adds items to the filter,
 * calls search or SortSelection and compares the row numbers in selected, whose order is the
 * display order. The last test measures how sorting time grows with the number of rows.
 */
#include "DataFixture.h"

#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "foundation/TdateMan.h"
#include "foundation/r_date.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using Rows = std::vector<int32_t>;

// Column numbers of the fixture's schema.
enum : int32_t { kText, kInt, kYes, kReal, kDate, kNums };

// The filter reads the table and the table reads the collection. The members are declared in that
// order, so they are destroyed from the filter back to the collection.
class TdataFilterTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        // The date manager is global and may exist already. Only one made here is marked as own,
        // and TearDown deletes just that one.
        if (!dateman) {
            dateman = new TdateMan();
            ownDateman = true;
        }
        // The columns have to be added in the order of the enum above, because its values are used
        // as their indexes. REAL is added as type 2 with the further argument 6, and 6 is the type
        // its filter items report.
        g.addColumn("TEXT", "", 1);
        g.addColumn("INT", "", 3);
        g.addColumn("YES", "", 5);
        g.addColumn("REAL", "", 2, 6);
        g.addColumn("DATE", "", 9);
        g.addColumn("NUMS", "", 1);
        // One row per line: TEXT, INT, YES, REAL, DATE, NUMS; row 1 is a 30 m2 polygon, the
        // others are points.
        const std::vector<std::vector<std::string>> rows = {
            {"Oak", "4", "yes", "1.5", "2023-07-07", "10"},
            {"", "9", "no", "2.5", "", "9"},
            {"OAK", "4", "yes", "0.25", "2023 Jul 9", "100"},
            {"oak tree", "-2", "no", "1.5", "45200", ""},
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            Tgob* gob = r == 1 ? g.add(6, Txyvalues{{0, 0}, {0, 5}, {6, 5}, {6, 0}, {0, 0}})
                               : g.addPoint(1, 1);
            // The style numbers become 0, 10, 20 and 30, so a row can be recognised by its style
            // number.
            gob->styleNumber = static_cast<int32_t>(r) * 10;
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                gob->setcol(static_cast<int32_t>(c), rows[r][c]);
        }
        d.setg(&g);
        f.setData(&d);
        f.onChange = {this, &TdataFilterTest::changed};
    }
    // Takes the chain apart from the top: the filter lets go first, then the table, while the
    // collection both depend on still exists.
    void TearDown() override {
        f.Destroy();
        d.clear();
        if (ownDateman) {
            delete dateman;
            dateman = nullptr;
        }
        DataFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }

    TgobArray g;
    Tdata d;
    TdataFilter f;
    int changes = 0;
    bool ownDateman = false;
};

// One condition per case; the rows it lets through.
TEST_F(TdataFilterTest, ConditionsByTypeAndOperator) {
    // Midnight at the start of 8 July. Row 0 (7 July) lies before it, while row 2 (9 July) and row
    // 3 (the day number 45200) lie after it. Row 1 has no date and fails every comparison.
    const double jul8 = dateman->EncodeDateTime(2023, 7, 8, 0, 0, 0);
    struct Case {
        const char* what;
        int32_t col;
        int32_t op;
        std::string text;
        double number;
        Rows rows;
    };
    // The operator codes used here are 1 contains, 4 equal, 5 not equal, 11 greater, 12 greater or
    // equal, 13 less and 14 less or equal. The polygon of 30 square metres is 0.003 hectares, so
    // it is the one row that is not below 0.001.
    const std::vector<Case> cases = {
        {"contains is case-sensitive", kText, 1, "ak", 0, {0, 3}},
        {"contains an empty text rejects every row", kText, 1, "", 0, {}},
        {"equals an empty text takes the empty cells", kText, 4, "", 0, {1}},
        {"not equal", kText, 5, "Oak", 0, {1, 2, 3}},
        {"integer greater than", kInt, 11, "", 4, {1}},
        {"integer less or equal", kInt, 14, "", 4, {0, 2, 3}},
        {"yes/no equals", kYes, 4, "", 1, {0, 2}},
        {"yes/no not equal", kYes, 5, "", 1, {1, 3}},
        {"yes/no greater than takes every row", kYes, 11, "", 1, {0, 1, 2, 3}},
        {"double equals", kReal, 4, "", 1.5, {0, 3}},
        {"double less than", kReal, 13, "", 1.5, {2}},
        {"date after", kDate, 11, "", jul8, {2, 3}},
        {"date before or on", kDate, 14, "", jul8, {0}},
        {"an empty date fails not-equal too", kDate, 5, "", jul8, {0, 2, 3}},
        {"a text column compared as numbers", kNums, 12, "10", 0, {0, 2}},
        {"area in square metres", Tdata::colArea, 11, "", 20, {1}},
        {"hectares", Tdata::colHectares, 13, "", 0.001, {0, 2, 3}},
        {"object type word", Tdata::colObjectType, 4, "polygon", 0, {1}},
        {"style number", Tdata::colStyleNumber, 12, "", 20, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Items add up, so those of the previous case have to go before the next one is tried.
        f.clearFilterAndSelectAll();
        TdataFilterItem* item = f.add(c.col);
        EXPECT_EQ(item->op, 4) << "a new item tests for equality";
        item->op = c.op;
        item->strValue = c.text;
        // The number is put into each typed field, and the type of the item decides which of them
        // is compared. One table of cases can so serve every column type.
        item->dValue = c.number;
        item->iValue = static_cast<int32_t>(c.number);
        item->bValue = c.number != 0;
        EXPECT_EQ(f.search(), !c.rows.empty());
        EXPECT_EQ(f.selected, c.rows);
        // A condition that lets the four rows through, such as yes/no greater than, leaves the
        // filter unmarked although it has an item.
        EXPECT_EQ(f.filtered, c.rows.size() != 4);
    }
}

TEST_F(TdataFilterTest, ItemTypesFollowTheColumn) {
    struct Case {
        int32_t col;
        int32_t type;
    };
    // Columns of the table and the computed ones, such as area or style number, go through the
    // same add call. No search is run, so the items may pile up.
    for (const Case& c :
         {Case{kText, 1}, Case{kInt, 3}, Case{kYes, 5}, Case{kReal, 6}, Case{kDate, 9},
          Case{Tdata::colCaption, 1}, Case{Tdata::colId, 1}, Case{Tdata::colObjectType, 1},
          Case{Tdata::colHectares, 6}, Case{Tdata::colLength, 6}, Case{Tdata::colArea, 6},
          Case{Tdata::colStyleNumber, 3}, Case{Tdata::colStyleName, 1}}) {
        SCOPED_TRACE(c.col);
        EXPECT_EQ(f.add(c.col)->ftType, c.type);
    }
}

// Cells carry numbers with "."; only the value typed into the filter is in the user's format.
TEST_F(TdataFilterTest, CellsCompareWithThePointUnderACommaLocale) {
    // Swaps the two separators, so a cell read in the user's format would lose its point as a
    // thousands separator.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    TdataFilterItem* item = f.add(kNums);
    item->op = 11;
    // Means 9.5 in this format. Of the cells 10, 9, 100 and the empty one, only 10 and 100 are
    // greater.
    item->strValue = "9,5";
    ASSERT_TRUE(f.search());
    EXPECT_EQ(f.selected, (Rows{0, 2}));
    d.setrawitem(kNums, 3, "9.75");
    f.search();
    EXPECT_EQ(f.selected, (Rows{0, 2, 3})) << "9.75 is above 9,5, not 975";
    // Now 9.75 has to drop out again. Had the cell been read as 975, it would have stayed.
    item->strValue = "9,8";
    f.search();
    EXPECT_EQ(f.selected, (Rows{0, 2}));
}

TEST_F(TdataFilterTest, SortsByNumberTextAndPseudoColumns) {
    struct Case {
        const char* what;
        int32_t col;
        bool ascending;
        bool numeric;
        Rows order;
    };
    // INT holds 4, 9, 4 and -2. Rows 0 and 2 tie and stay in that order in both directions when
    // sorted as numbers. A descending text sort reverses the ascending result instead, so there
    // row 2 comes before row 0.
    const std::vector<Case> cases = {
        {"numbers in a text column, the empty cell lowest", kNums, true, true, {3, 1, 0, 2}},
        {"the same descending", kNums, false, true, {2, 0, 1, 3}},
        {"as text", kNums, true, false, {3, 0, 2, 1}},
        {"equal keys keep their order", kInt, true, true, {3, 0, 2, 1}},
        {"equal keys keep their order descending", kInt, false, true, {1, 0, 2, 3}},
        {"text without regard to case", kText, true, false, {1, 0, 2, 3}},
        {"text descending is the text order reversed", kText, false, false, {3, 2, 0, 1}},
        {"a typed number column sorted as text", kInt, true, false, {3, 0, 2, 1}},
        {"area", Tdata::colArea, false, true, {1, 0, 2, 3}},
        {"style number", Tdata::colStyleNumber, false, true, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the rows back into table order. Without this, ties would keep the order left by the
        // previous case.
        f.clearFilterAndSelectAll();
        changes = 0;
        f.SortSelection(c.col, c.ascending, c.numeric);
        EXPECT_EQ(f.selected, c.order);
        // Sorting marks the filter as active even though no row is left out, because the display
        // order differs from the table's.
        EXPECT_TRUE(f.filtered);
        EXPECT_EQ(changes, 1);
    }
    // One text that is no number turns the whole numeric sort into a text sort.
    d.setrawitem(kNums, 3, "x");
    f.clearFilterAndSelectAll();
    f.SortSelection(kNums, true, true);
    Rows shown;
    for (int32_t r : f.selected)
        shown.push_back(r);
    EXPECT_EQ(shown, (Rows{0, 2, 1, 3})) << "10, 100, 9, x";
}

TEST_F(TdataFilterTest, SelectionFollowsInsertsAndClears) {
    struct Case {
        Rows before;
        int32_t inserted;
        Rows after;
    };
    // The new row joins the selection and rows from its number on move up by one. With 1, 3, 5
    // selected and 3 inserted, 1 stays, 3 and 5 become 4 and 6, and the new 3 goes between.
    for (const Case& c : {Case{{1, 3, 5}, 3, {1, 3, 4, 6}}, Case{{1, 5}, 3, {1, 3, 6}},
                          Case{{0, 1, 2, 3, 4}, 5, {0, 1, 2, 3, 4, 5}}}) {
        f.selected = c.before;
        f.insertRow(c.inserted);
        EXPECT_EQ(f.selected, c.after);
    }

    // Without items on the column, clearing it searches again with the items left.
    TdataFilterItem* onText = f.add(kText);
    onText->op = 1;
    onText->strValue = "ak";
    // A selection that fits no condition, to show that the next call really searches and does not
    // keep what it finds.
    f.selected = {2};
    f.clearFilterOnCol(kInt);
    EXPECT_EQ(f.count(), 1);
    EXPECT_EQ(f.selected, (Rows{0, 3}));
    f.clearFilterOnCol(kText);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.selected, (Rows{0, 1, 2, 3}));
    EXPECT_FALSE(f.filtered);

    // The window's own test runs first, and a search that takes nothing selects nothing.
    struct Odd {
        // The filter announces the row under test in pendingRow and reads the verdict from
        // pendingOK. This handler lets rows 1 and 3 pass.
        void test(plat::TObject* sender) {
            auto* filter = static_cast<TdataFilter*>(sender);
            filter->pendingOK = filter->pendingRow % 2 == 1;
        }
    } odd;
    f.onPreFilter = {&odd, &Odd::test};
    EXPECT_TRUE(f.search());
    EXPECT_EQ(f.selected, (Rows{1, 3}));
    // The handler leaves rows 1 and 3, but YES is set in rows 0 and 2. Both tests must be passed,
    // so no row remains.
    f.add(kYes)->bValue = true;
    EXPECT_FALSE(f.search());
    EXPECT_TRUE(f.selected.empty());
    EXPECT_EQ(d.DisplayedRecords(), 4) << "the table maps rows only through an attached filter";

    f.clearFilterOnly();
    EXPECT_EQ(f.count(), 0);
    EXPECT_TRUE(f.selected.empty()) << "clearing the items alone keeps the selection";
    // The handler is still attached, yet the four rows come back: selecting everything does not
    // ask it.
    f.clearFilterAndSelectAll();
    EXPECT_EQ(f.selected, (Rows{0, 1, 2, 3}));
}

TEST_F(TdataFilterTest, ExtractsTheSelectedRows) {
    f.selected = {};
    // With nothing selected there is nothing to extract, and the call reports failure.
    EXPECT_FALSE(f.makeExtract(folder + "none.dra", ""));
    // The extract follows the order of the selection and not that of the table, so row 2 with
    // "OAK" becomes its first object.
    f.selected = {2, 0};
    TgobArray part;
    ASSERT_TRUE(f.makeExtract(part));
    ASSERT_EQ(part.getcount(), 2);
    EXPECT_EQ(part.getItem(0)->rawValue(kText), "OAK");
    EXPECT_EQ(part.columns().getcount(), 6);

    Tdata table;
    ASSERT_TRUE(table.setname(folder + "parcels.dbf"));
    TdataFilter onTable;
    onTable.setData(&table);
    onTable.selected = {2, 1};
    ASSERT_TRUE(onTable.makeExtract(folder + "extract.dbf", ""));
    // The file is read back by a separate library, so an error shared by this program's writer and
    // reader would still show.
    EXPECT_EQ(python("import dbfread, sys\n"
                     "print([r['OWNER'] for r in dbfread.DBF(sys.argv[1])])\n",
                     "'" + folder + "extract.dbf'"),
              "['Dup', 'Bob']\n");
    // This table was never given a source. Attaching the filter must cope with that and select
    // nothing.
    Tdata db;
    TdataFilter onNothing;
    onNothing.setData(&db);
    EXPECT_TRUE(onNothing.selected.empty());
    EXPECT_FALSE(onNothing.makeExtract(folder + "nothing.dbf", ""));
}

// Sorting is n log n: four times the rows take little more than four times the processor time
// (about 4.5; a quadratic sort takes 16).
TEST_F(TdataFilterTest, SortTimeGrowsAsNLogN) {
    auto load = [this](int32_t n, Tdata& table, TdataFilter& filter) {
        const std::string file = folder + "sort" + std::to_string(n) + ".csv";
        {
            // The fixed seed gives the same numbers on every run, so the timings compare equal
            // work.
            std::mt19937 random(7);
            std::ofstream out(file, std::ios::binary);
            out << "V\r\n";
            for (int32_t i = 0; i < n; ++i)
                out << (random() % 1000000) << "\r\n";
        }
        EXPECT_TRUE(table.setname(file));
        EXPECT_EQ(table.records(), n);
        filter.setData(&table);
    };
    auto sortOnce = [](TdataFilter& filter) {
        // Restores the file order before each run, since sorting rows that are already sorted
        // could take a different time. It stands outside the measured call.
        filter.clearFilterAndSelectAll();
        return cpuSeconds([&] { filter.SortSelection(0, true, true); });
    };
    Tdata smallTable, largeTable;
    TdataFilter small, large;
    load(100000, smallTable, small);
    load(400000, largeTable, large);
    // The limit of 8 lies between the 4.5 expected of n log n and the 16 of a quadratic sort,
    // which leaves room for noise in the measurement.
    expectRatioBelow([&] { return sortOnce(small); }, [&] { return sortOnce(large); }, 8.0, 3,
                     "100 000 rows against 400 000");
    // Compares each row with the one before it, so the fast result is also shown to be in order.
    // Equal numbers are allowed.
    for (std::size_t i = 1; i < large.selected.size(); ++i)
        ASSERT_LE(std::stoi(largeTable.getRawItem(0, large.selected[i - 1])),
                  std::stoi(largeTable.getRawItem(0, large.selected[i])));
}

} // namespace
} // namespace qv::test
