// A criterion row on the headless screen: the attributes and comparisons it offers, what it
// selects through the object filter for each value type and operator, its heights, and its
// section of a criteria file.
#include "SelectFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "navigation/TgobSelectItem.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TgobSelectItem_test {
namespace {

// Six objects with a text, an integer, a real (two decimals) and a yes/no column.
class CriterionRow : public SelectFixture {
protected:
    // Builds the fixture in dependent steps: columns first, then objects with values for those
    // columns, and last the row, which is given the finished array. The row therefore sees all
    // four columns when it builds on the array.
    void SetUp() override {
        SelectFixture::SetUp();
        // Both separators are remembered before anything changes them, and TearDown puts them
        // back. One test switches to a decimal comma, and a leftover comma would change how
        // numbers are read afterwards.
        savedSeparator = os->decimalseparator;
        savedThousands = os->thousandseparator;
        os->decimalseparator = ".";
        // The order of these calls fixes the column numbers 0 to 3 used by setRawValue and
        // chooseAttribute. Inserting a column before the end would shift the numbers that the
        // tests name directly.
        g.addColumn("name", "", 1);
        g.addColumn("count", "", 0, 3);
        g.addColumn("ratio", "", 2, 6);
        g.addColumn("open", "", 0, 5);
        struct Obj {
            int32_t type;
            const char* caption;
            int32_t style;
            const char* name;
            const char* count;
            const char* ratio;
            const char* open;
        };
        // The position in this table is the slot number that the expected results list. The odd
        // values are deliberate inputs for the tests: "abc" in the integer column, empty texts, a
        // caption that contains a comma, and names and captions that differ in case alone.
        const Obj objects[] = {
            {obPoint, "A", 3, "oak", "5", "1.5", "yes"},
            {obPoint, "B", 7, "Oak", "10", "2.25", "no"},
            {obPoint, "A,B", 12, "oak wood", "abc", "0", "yes"},
            {obLine, "C", 4, "ash", "0", "2.25", "no"},
            {obPolygon, "", 3, "elm", "-2", "9", ""},
            {obText, "a", 20, "", "7", "", "yes"},
        };
        for (const Obj& o : objects) {
            // The shapes give round measures: the closed square has sides of 100, so its area is
            // 100 x 100 = 10000, and the line from (0,0) to (30,40) has length 50, as 30² + 40² =
            // 2500.
            Tgob* gob =
                o.type == obPolygon
                    ? g.add(obPolygon, Txyvalues{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}})
                : o.type == obLine ? g.add(obLine, Txyvalues{{0, 0}, {30, 40}})
                : o.type == obText ? g.add(obText, Txyvalues{{1, 1}})
                                   : g.addPoint(1, 2);
            gob->fcaption = o.caption;
            gob->styleNumber = o.style;
            gob->setRawValue(0, o.name);
            gob->setRawValue(1, o.count);
            gob->setRawValue(2, o.ratio);
            gob->setRawValue(3, o.open);
        }
        row = new TgobSelectItem(form.get());
        row->setBounds(0, 0, 300, 52);
        row->setG(&g);
    }
    void TearDown() override {
        os->decimalseparator = savedSeparator;
        os->thousandseparator = savedThousands;
        SelectFixture::TearDown();
    }

    // The slots of the objects the row selects.
    std::vector<int32_t> selects() {
        // A new filter on each call keeps one result from leaking into the next. The row's column
        // index creates the criterion, apply fills it from the row's controls, and the search
        // result is then read from the filter's selected slots.
        TgobFilter filter(&g);
        row->apply(filter.add(row->colIndex));
        (void)filter.search();
        return {filter.selected.begin(), filter.selected.end()};
    }
    // The attribute has to come first because it decides which operators are offered. The check on
    // operatorCode then catches an operator the column doesn't have. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with the row as it stands.
    void set(int32_t column, int32_t op, const std::string& value) {
        ASSERT_TRUE(row->chooseAttribute(column));
        row->operatorBox->setselid(op);
        ASSERT_EQ(row->operatorCode(), op);
        row->valEdit->settext(value);
    }
    // Returns the operator ids in list order, so a comparison with an expected vector also checks
    // the order in which they are offered.
    [[nodiscard]] std::vector<int32_t> operatorsOffered() const {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < row->operatorBox->items().count(); ++i)
            ids.push_back(row->operatorBox->getID(i));
        return ids;
    }

    TgobArray g;
    TgobSelectItem* row = nullptr;
    std::string savedSeparator;
    std::string savedThousands;
};

using Slots = std::vector<int32_t>;

TEST_F(CriterionRow, OffersTheObjectValuesThenTheColumnsAndStartsOnStyleNumber) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < row->attBox->items().count(); ++i)
        ids.push_back(row->attBox->getID(i));
    // Negative ids are values of the object itself, and 0 to 3 are the columns of the array. Seven
    // object values come first, so column 0 sits at index 7 and "count", column 1, at index 8.
    EXPECT_EQ(ids, (std::vector<int32_t>{-2, -3, -10, -4, -5, -6, -8, 0, 1, 2, 3}));
    EXPECT_EQ(row->attBox->items()[8], "count");
    EXPECT_EQ(row->colIndex, gobcol::styleNumber);
    EXPECT_EQ(row->fttype, 3);
    EXPECT_EQ(row->operatorCode(), filterop::equal);
}

TEST_F(CriterionRow, OperatorsFollowTheValueType) {
    // These are the ids for values that have an order: equal, not equal, and the four greater and
    // less comparisons. Text offers 1 (contains) in place of those four, and yes/no has just the
    // first two.
    const std::vector<int32_t> ordered{4, 5, 11, 12, 13, 14};
    const struct {
        int32_t column;
        int32_t type;
        std::vector<int32_t> ops;
        bool option;
    } cases[] = {
        {gobcol::caption, 1, {4, 5, 1}, false},
        {gobcol::id, 1, {4, 5, 1}, false},
        {gobcol::area, 6, ordered, false},
        {gobcol::hectares, 6, ordered, false},
        {gobcol::styleNumber, 3, ordered, false},
        {0, 1, {4, 5, 1}, false},
        {1, 3, ordered, false},
        {2, 6, ordered, false},
        {3, 5, {4, 5}, true},
    };
    // One row passes through all the attributes without being rebuilt, so controls or operators
    // left over from the previous attribute would show up in the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(row->chooseAttribute(c.column));
        EXPECT_EQ(row->fttype, c.type);
        EXPECT_EQ(operatorsOffered(), c.ops);
        EXPECT_EQ(row->operatorCode(), filterop::equal);
        // The option list and the value text share one role, so exactly one of them is visible. In
        // this table the yes/no column is the one that swaps the text for the option list.
        EXPECT_EQ(row->optBox->visible(), c.option);
        EXPECT_EQ(row->valEdit->visible(), !c.option);
        EXPECT_TRUE(row->operatorBox->visible());
        EXPECT_EQ(row->height(), 76);
    }
}

TEST_F(CriterionRow, ObjectTypeHasNoOperatorAndAlwaysComparesEqual) {
    set(gobcol::caption, filterop::notEqual, "1,20");
    int32_t sizeChanges = 0;
    struct Counter {
        int32_t* n;
        void hit(plat::TObject*) { ++*n; }
    } counter{&sizeChanges};
    // The handler is attached after the caption criterion has been set up, so the count covers
    // just the change to the object type, where the height drops from 76 to 52.
    row->onSizechange = {&counter, &Counter::hit};
    ASSERT_TRUE(row->chooseAttribute(gobcol::objectType));
    EXPECT_EQ(sizeChanges, 1);
    EXPECT_EQ(row->height(), 52);
    EXPECT_FALSE(row->operatorBox->visible());
    EXPECT_FALSE(row->valEdit->visible());
    ASSERT_TRUE(row->optBox->visible());
    // Whatever the hidden value text and operator say, the chosen type is matched.
    row->optBox->setselid(obPoint);
    EXPECT_EQ(selects(), (Slots{0, 1, 2}));
    row->optBox->setselid(obText);
    EXPECT_EQ(selects(), (Slots{5}));
    // Going back to an attribute with an operator must bring back the taller layout, so the
    // compact height doesn't stick to the row.
    ASSERT_TRUE(row->chooseAttribute(gobcol::caption));
    EXPECT_EQ(row->height(), 76);
}

TEST_F(CriterionRow, SelectsByTypeAndOperator) {
    // The expected slots follow from the fixture's table. For "integer greater" the counts read as
    // 5, 10, 0, 0, -2 and 7, so above 5 leaves slots 1 and 5. For "caption list, not" slot 5 is
    // kept because its caption "a" differs in case from "A".
    const struct {
        const char* what;
        int32_t column;
        int32_t op;
        const char* value;
        Slots expected;
    } cases[] = {
        // A list of captions matches either caption, never the joined text itself.
        {"caption list", gobcol::caption, filterop::equal, "A,B", {0, 1}},
        {"caption list, not", gobcol::caption, filterop::notEqual, "A,B", {2, 3, 4, 5}},
        {"caption contains the joined text", gobcol::caption, filterop::like, "A,B", {2}},
        {"contains is case-sensitive", 0, filterop::like, "Oak", {1}},
        {"contains lower case", 0, filterop::like, "oak", {0, 2}},
        {"equals is exact", 0, filterop::equal, "oak", {0}},
        {"empty text equals", gobcol::caption, filterop::equal, "", {4}},
        {"integer greater", 1, filterop::greater, "5", {1, 5}},
        {"integer at most", 1, filterop::lessOrEqual, "0", {2, 3, 4}},
        // A value that is no number compares as 0, on both sides.
        {"no number as 0", 1, filterop::equal, "zero", {2, 3}},
        {"integer list", 1, filterop::equal, "5,7,-2", {0, 4, 5}},
        {"real list", 2, filterop::equal, "1.5,9", {0, 4}},
        {"real at least", 2, filterop::greaterOrEqual, "2.25", {1, 3, 4}},
        {"style number less", gobcol::styleNumber, filterop::less, "7", {0, 3, 4}},
        {"style number list", gobcol::styleNumber, filterop::notEqual, "3,20", {1, 2, 3}},
        // The square of side 100 holds 10000 m2, one hectare; the line is 50 m long.
        {"area", gobcol::area, filterop::greater, "9999", {4}},
        {"hectares", gobcol::hectares, filterop::equal, "1", {4}},
        {"length", gobcol::length, filterop::equal, "50", {3}},
    };
    // The cases reuse one row, and set replaces attribute, operator and value together, so no case
    // depends on the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.column, c.op, c.value);
        EXPECT_EQ(selects(), c.expected);
    }
}

TEST_F(CriterionRow, YesNoColumnComparesTheChosenOption) {
    ASSERT_TRUE(row->chooseAttribute(3));
    // Option 0 selects the "no" objects in slots 1 and 3 and also slot 4, whose value is empty: an
    // empty yes/no value counts as no.
    row->optBox->setselid(0);
    EXPECT_EQ(selects(), (Slots{1, 3, 4}));
    row->optBox->setselid(1);
    // Not equal to yes must give the same slots as equal to no, including the empty value in slot
    // 4.
    row->operatorBox->setselid(filterop::notEqual);
    EXPECT_EQ(selects(), (Slots{1, 3, 4}));
}

TEST_F(CriterionRow, DecimalCommaSeparatesARealListBySemicolons) {
    // The switch comes after the objects were filled, so the stored texts such as "2.25" still
    // have a point while the typed value uses a comma. Both have to be read correctly in the same
    // comparison.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    set(2, filterop::equal, "1,5;2,25");
    // With a comma as decimal sign the value splits at the semicolon into 1.5 and 2.25, which
    // match slot 0 and slots 1 and 3.
    EXPECT_EQ(selects(), (Slots{0, 1, 3}));
    set(2, filterop::greater, "2,2");
    EXPECT_EQ(selects(), (Slots{1, 3, 4}));
    // A text column keeps the comma as its list separator.
    set(gobcol::caption, filterop::equal, "A,C");
    EXPECT_EQ(selects(), (Slots{0, 3}));
}

TEST_F(CriterionRow, RoundTripsThroughACriteriaSection) {
    TQVini ini(plat::TStringList{});
    set(1, filterop::greaterOrEqual, "7");
    // One row writes three sections in turn, one for each kind of input: a typed value, a yes/no
    // option and an object type. The later sections must not inherit the earlier kind.
    row->savetoIni(ini, "criterion 1");
    ASSERT_TRUE(row->chooseAttribute(3));
    row->optBox->setselid(0);
    row->savetoIni(ini, "criterion 2");
    ASSERT_TRUE(row->chooseAttribute(gobcol::objectType));
    row->optBox->setselid(obLine);
    row->savetoIni(ini, "criterion 3");
    EXPECT_EQ(ini.readString("criterion 1", "column index", ""), "1");
    EXPECT_EQ(ini.readString("criterion 1", "operator", ""), "12");
    EXPECT_EQ(ini.readString("criterion 1", "value", ""), "7");
    // The option key is left out for a criterion with a typed value, so its absence is part of the
    // file format and is checked as such.
    EXPECT_FALSE(ini.valueExists("criterion 1", "option"));
    EXPECT_EQ(ini.readString("criterion 2", "option", ""), "0");
    EXPECT_EQ(ini.readString("criterion 3", "option", ""), "2");

    // Loading goes into a second row, because the first still holds the last settings and could
    // hide a value that was never read from the file.
    auto* other = new TgobSelectItem(form.get());
    other->setG(&g);
    ASSERT_TRUE(other->loadfromini(ini, "criterion 1"));
    EXPECT_EQ(other->colIndex, 1);
    EXPECT_EQ(other->operatorCode(), filterop::greaterOrEqual);
    EXPECT_EQ(other->valEdit->gettext(), "7");
    // The same row loads the second and third section over the first, so each load has to replace
    // the attribute and its controls, down to the smaller height of the object type.
    ASSERT_TRUE(other->loadfromini(ini, "criterion 2"));
    EXPECT_EQ(other->colIndex, 3);
    EXPECT_EQ(other->optionCode(), 0);
    ASSERT_TRUE(other->loadfromini(ini, "criterion 3"));
    EXPECT_EQ(other->colIndex, gobcol::objectType);
    EXPECT_EQ(other->optionCode(), obLine);
    EXPECT_EQ(other->height(), 52);
}

TEST_F(CriterionRow, AColumnTheObjectsLackIsRefusedNotTurnedIntoAnother) {
    TQVini ini(plat::TStringList{});
    // 7 lies beyond the last column, 3; -7 falls into a gap between the offered ids -6 and -8; -99
    // lies below them all.
    for (const char* column : {"7", "-7", "-99"})
        ini.writestring(std::string("criterion ") + column, "column index", column);
    set(gobcol::caption, filterop::like, "A");
    for (const char* column : {"7", "-7", "-99"}) {
        SCOPED_TRACE(column);
        // A refused load must return false before it touches the row: attribute and operator still
        // have to be those of the caption criterion.
        EXPECT_FALSE(row->loadfromini(ini, std::string("criterion ") + column));
        EXPECT_EQ(row->colIndex, gobcol::caption);
        EXPECT_EQ(row->operatorCode(), filterop::like);
    }
    // A missing column index reads as the object type.
    ini.writestring("bare", "value", "x");
    // A section without the key loads successfully, which sets it apart from a section whose key
    // names an unknown column.
    ASSERT_TRUE(row->loadfromini(ini, "bare"));
    EXPECT_EQ(row->colIndex, gobcol::objectType);
}

TEST_F(CriterionRow, ManualRowKeepsOnlyItsColumnIndex) {
    TQVini ini(plat::TStringList{});
    row->setManual(5);
    EXPECT_EQ(row->manualCnt, 5);
    row->savetoIni(ini, "criterion 1");
    TStringList keys;
    ini.ReadSection("criterion 1", keys);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys[0], "column index");
    // -20 stands for the manual row and isn't among the ids in the attribute list. The fallback of
    // 0 would mean the first column, so a missing key can't pass this check.
    EXPECT_EQ(ini.readInteger("criterion 1", "column index", 0), -20);

    auto* other = new TgobSelectItem(form.get());
    other->setG(&g);
    ASSERT_TRUE(other->loadfromini(ini, "criterion 1"));
    EXPECT_TRUE(other->isManual());
    // The count of 5 isn't written to the file, so a loaded manual row starts at 0. It still
    // recognises itself as manual from the column index alone.
    EXPECT_EQ(other->manualCnt, 0);
    EXPECT_FALSE(other->attBox->visible());
    EXPECT_TRUE(other->delBut->visible());
}

} // namespace
} // namespace qv::test::TgobSelectItem_test
