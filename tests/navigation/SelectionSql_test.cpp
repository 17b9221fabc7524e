// The Criteria section's selection checked against the sqlite3 shell: the same random objects as
// a table, and each set of criteria selecting exactly the rows of the matching WHERE clause
// (lists of values, ranges, contains; invert as NOT).
#include "SelectFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "seldata/SelectionData.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::SelectionSql_test {
namespace {

// Serves twice: as the number of rows generated and as the upper bound in the WHERE test, where a
// clause that matched all 3000 rows would fail.
constexpr int32_t kObjects = 3000;
// Attribute columns of the generated objects.
constexpr int32_t nameCol = 0;
constexpr int32_t countCol = 1;
constexpr int32_t ratioCol = 2;

// One row of the criteria page as a user would fill it in. The value is the typed text, so a list
// of values is a single string with commas, such as "7,42,-3". The column is one of the three
// attribute columns or a code such as gobcol::caption.
struct Criterion {
    int32_t column;
    int32_t op;
    std::string value;
};

class SelectionSql : public SelectFixture {
protected:
    // The objects must be filled before the script is written, because the database is built from
    // them and both sides have to hold the same rows. A failed ASSERT leaves SetUp at once, with
    // page still null.
    void SetUp() override {
        SelectFixture::SetUp();
        ASSERT_TRUE(onPath("sqlite3"));
        seldata::fill(g, kObjects);
        db = home->path() + "objects.db";
        const std::string script = home->path() + "objects.sql";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the shell reads the script.
        std::ofstream(script) << seldata::sqlScript(g);
        ASSERT_EQ(runProgram({"sqlite3", db, ".read " + script}, home->path() + "make.log"), 0)
            << slurp(home->path() + "make.log");
        page = new TgobSelectPage2(form.get());
        page->setBounds(0, 0, 300, 400);
        page->queryObjects = &g;
    }

    // The rowids the shell selects, in order.
    std::vector<int32_t> sqlRows(const std::string& where) {
        const std::string log = home->path() + "select.log";
        // Removes the previous case's output, so that its rows can't be taken for this one's.
        std::filesystem::remove(log);
        EXPECT_EQ(
            runProgram({"sqlite3", db, "SELECT rowid FROM t WHERE " + where + " ORDER BY rowid;"},
                       log),
            0)
            << slurp(log);
        std::vector<int32_t> rows;
        std::istringstream in(slurp(log));
        // Reading stops at the end of the output or at the first text that is no integer. A clause
        // without matches therefore gives an empty vector, and the exit code checked above tells
        // that apart from a failed query.
        for (int32_t r = 0; in >> r;)
            rows.push_back(r);
        return rows;
    }
    // The rowids of the page's selection for the criteria.
    std::vector<int32_t> ourRows(const std::vector<Criterion>& criteria, bool invert) {
        // One page serves all the cases, so the criteria of the previous case have to go before
        // new ones are added.
        page->clear();
        for (const Criterion& c : criteria) {
            TgobSelectItem* row = page->addCriterion();
            EXPECT_TRUE(row->chooseAttribute(c.column));
            row->operatorBox->setselid(c.op);
            row->valEdit->settext(c.value);
        }
        page->invertBox->setchecked(invert);
        page->refreshSelection();
        std::vector<int32_t> rows;
        // Turns a zero-based position into a rowid, which counts from 1: the object at position 0
        // is row 1. The result is not sorted here, so the comparison with the ordered query also
        // requires the page to list its selection in layer order.
        for (int32_t k = 0; k < page->fg->getcount(); ++k)
            rows.push_back(g.IndexOf(page->fg->slot(k)) + 1);
        return rows;
    }

    TgobArray g;
    std::string db;
    TgobSelectPage2* page = nullptr;
};

// Each case pairs a set of criteria with a hand-written clause of the same meaning. Ratios taken
// from the objects go into the SQL bare, as numbers, while names pass through sqlQuoted to become
// string literals.
TEST_F(SelectionSql, CriteriaSelectWhatTheWhereClauseSelects) {
    // Values that occur: the first objects' own.
    const std::string r0 = g.item(0)->rawValue(ratioCol);
    const std::string r1 = g.item(1)->rawValue(ratioCol);
    const std::string n0 = g.item(0)->rawValue(nameCol);
    const std::string n2 = g.item(2)->rawValue(nameCol);
    const struct {
        std::vector<Criterion> criteria;
        bool invert;
        std::string where;
    } cases[] = {
        {{{nameCol, filterop::equal, n0 + "," + n2 + ",Oak 12,Ash 7"}},
         false,
         "name IN (" + seldata::sqlQuoted(n0) + "," + seldata::sqlQuoted(n2) +
             ",'Oak 12','Ash 7')"},
        {{{countCol, filterop::equal, "7,42,-3,999,5000"}}, false, "count IN (7,42,-3,999,5000)"},
        {{{countCol, filterop::notEqual, "7,42,-3"}}, false, "count NOT IN (7,42,-3)"},
        {{{ratioCol, filterop::equal, r0 + "," + r1}}, false, "ratio IN (" + r0 + "," + r1 + ")"},
        {{{countCol, filterop::greaterOrEqual, "100"}, {countCol, filterop::less, "200"}},
         false,
         "count >= 100 AND count < 200"},
        {{{ratioCol, filterop::greater, "500.5"}, {ratioCol, filterop::lessOrEqual, "612.25"}},
         false,
         "ratio > 500.5 AND ratio <= 612.25"},
        {{{nameCol, filterop::like, "k 1"}}, false, "instr(name, 'k 1') > 0"},
        // Contains is case-sensitive, as instr is (LIKE would not be).
        {{{nameCol, filterop::like, "oak"}}, false, "instr(name, 'oak') > 0"},
        {{{nameCol, filterop::equal, ""}}, false, "name = ''"},
        {{{gobcol::caption, filterop::notEqual, "C1,C2,C99"}},
         false,
         "caption NOT IN ('C1','C2','C99')"},
        {{{nameCol, filterop::like, "Oak"},
          {countCol, filterop::lessOrEqual, "5000"},
          {ratioCol, filterop::greaterOrEqual, "250"}},
         false,
         "instr(name, 'Oak') > 0 AND count <= 5000 AND ratio >= 250"},
        {{{nameCol, filterop::like, "Oak"},
          {countCol, filterop::lessOrEqual, "5000"},
          {ratioCol, filterop::greaterOrEqual, "250"}},
         true,
         "NOT (instr(name, 'Oak') > 0 AND count <= 5000 AND ratio >= 250)"},
        {{{countCol, filterop::greater, "9000"}}, true, "NOT (count > 9000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::vector<int32_t> expected = sqlRows(c.where);
        // A set that selects nothing or everything would show little.
        EXPECT_GT(expected.size(), 0U);
        EXPECT_LT(expected.size(), static_cast<std::size_t>(kObjects));
        EXPECT_EQ(ourRows(c.criteria, c.invert), expected);
    }
}

// SetUp filled g with 3000 objects, here 50 are generated afresh. Equality therefore shows that a
// value depends on the seed and the object's position and not on how many objects are asked for.
TEST_F(SelectionSql, TheGeneratorRepeatsItself) {
    TgobArray again;
    seldata::fill(again, 50);
    TgobArray other;
    seldata::fill(other, 50, seldata::defaultSeed + 1);
    // Gathered over all 150 values, since two seeds may well agree on a single one; one difference
    // is enough.
    bool differs = false;
    for (int32_t i = 0; i < 50; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(again.item(i)->rawValue(c), g.item(i)->rawValue(c));
            differs = differs || other.item(i)->rawValue(c) != g.item(i)->rawValue(c);
        }
        EXPECT_EQ(again.item(i)->fcaption, g.item(i)->fcaption);
    }
    EXPECT_TRUE(differs);
}

} // namespace
} // namespace qv::test::SelectionSql_test
