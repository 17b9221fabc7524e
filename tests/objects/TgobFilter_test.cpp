/*
 * Runs attribute filters over one small collection of five objects and checks which slots each
 * filter finds. The fixture builds the collection anew for every test; a test then gives a
 * TgobFilter its criteria, either as text lines through setFilter or as items through add, calls
 * search, and hands the filter to expectFound with the expected slots. The filter works on the
 * collection's own objects, so the tests also check that searching leaves their numbers and
 * selection state alone. The last test looks at single criteria, without searching.
 */
#include "objects/TgobFilter.h"

#include "ObjectsFixture.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TgobFilter_test {
namespace {

// Five objects with a text, an integer, a yes/no and a real column; the user writes decimals
// with "," (ObjectsFixture). Slots 3 and 4 are selected.
class Filter : public ObjectsFixture {
protected:
    void SetUp() override {
        ObjectsFixture::SetUp();
        os->thousandseparator = ".";
        g.addColumn("name", "", 1);
        // The last argument returns as the criterion's ftType in CriterionTypesAndDelimiters: 3
        // for this integer column, 5 for yes/no, 6 for the real one.
        g.addColumn("count", "", 0, 3);
        g.addColumn("ok", "", 0, 5);
        g.addColumn("height", "", 2, 6);
        struct Row {
            int32_t type;
            const char* caption;
            int32_t style;
            const char* name;
            const char* count;
            const char* ok;
            const char* height;
        };
        // Rows are added in order, so a row's position is its slot, which the expected lists rely
        // on. Reals are stored with "." whatever the user's separator: the criterion "1,5" has to
        // find the stored "1.5".
        const Row rows[] = {
            {obPoint, "", 3, "oak", "5", "yes", "1.5"},
            {obLine, "abc", 7, "ash", "10", "no", "2.25"},
            {obPolygon, "Oak wood", 12, "o'k", "-1", "", "0"},
            {obPoint, "x", 4, "oak tree", "7", "true", "1.5"},
            {obText, "", 3, "Ash", "0", "", "10"},
        };
        for (const Row& r : rows) {
            Tgob* gob = r.type == obPolygon ? g.add(obPolygon, TpolyXyValues{square(0, 0, 10)})
                        : r.type == obLine  ? g.add(obLine, Txyvalues{{0, 0}, {3, 4}})
                        : r.type == obText  ? g.add(obText, Txyvalues{{1, 1}})
                                            : g.addPoint(1, 2);
            gob->fcaption = r.caption;
            gob->styleNumber = r.style;
            gob->setRawValue(0, r.name);
            gob->setRawValue(1, r.count);
            gob->setRawValue(2, r.ok);
            gob->setRawValue(3, r.height);
        }
        // The altitude case "z=> 12" expects this object alone.
        g.item(2)->z = 12.5;
        // State 4 marks an object as selected.
        g.item(3)->state = 4;
        g.item(4)->state = 4;
    }

    static plat::TStringList lines(const std::vector<std::string>& texts) {
        plat::TStringList l;
        for (const std::string& t : texts)
            l.add(t);
        return l;
    }

    // Checks that selG holds exactly the objects of the slots, unchanged.
    void expectFound(const TgobFilter& f, const TiList& slots) {
        EXPECT_EQ(f.selected, slots);
        // Fatal on purpose: the loop below indexes selG by the expected count. It leaves this
        // helper only, and the calling test carries on.
        ASSERT_EQ(f.selG->getcount(), static_cast<int32_t>(slots.size()));
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const Tgob* gob = f.selG->slot(static_cast<int32_t>(k));
            // Compares pointers, so a copy with equal values would fail.
            EXPECT_EQ(gob, g.slot(slots[k]));
            // The objects keep the numbers of their own collection.
            EXPECT_EQ(gob->index, static_cast<uint32_t>(slots[k]));
            EXPECT_EQ(gob->uid, static_cast<uint32_t>(slots[k]));
        }
    }

    TgobArray g;
};

TEST_F(Filter, CriteriaFromTextLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        TiList found;
    };
    // A line reads as name, "=", operator, space, value, so "style number=<> 3" keeps styles 7, 12
    // and 4. In "name== oak" the second "=" is the operator. In "caption=abc" the word stands
    // where the operator belongs and does not act as a value: the objects with empty captions are
    // found, not the one captioned "abc".
    const Case cases[] = {
        {"operator word then value", {"style number=<> 3"}, {1, 2, 3}},
        {"a word that is no operator", {"caption=abc"}, {0, 4}},
        {"single quotes", {"name== 'oak'"}, {0}},
        {"an integer list", {"style number== 3,7,12"}, {0, 1, 2, 4}},
        {"an integer list excluded", {"style number=<> 3,7,12"}, {3}},
        {"a text list excluded", {"name=<> oak,ash"}, {2, 3, 4}},
        {"a real list under a decimal comma", {"height== 1,5;2,25"}, {0, 1, 3}},
        {"a real above", {"height=> 1,6"}, {1, 4}},
        {"a real exactly", {"height== 1,5"}, {0, 3}},
        {"text with > passes everything", {"name=> a"}, {0, 1, 2, 3, 4}},
        {"LIKE is case-sensitive", {"name=LIKE oak"}, {0, 3}},
        {"LIKE of nothing", {"caption=LIKE "}, {}},
        {"a quoted name", {"\"name\"=<> oak"}, {1, 2, 3, 4}},
        {"an attribute name in any case", {"NAME== Ash"}, {4}},
        {"an integer column", {"count=>= 7"}, {1, 3}},
        {"yes/no", {"ok== yes"}, {0, 3}},
        {"yes/no not equal", {"ok=<> Y"}, {1, 2, 4}},
        {"altitude as a real", {"z=> 12"}, {2}},
        {"object type", {"object type== 1"}, {0, 3}},
        {"an unknown name is skipped", {"colour== red"}, {0, 1, 2, 3, 4}},
        {"all criteria must hold", {"object type== 1", "name== oak tree"}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobFilter f(&g);
        f.setFilter(lines(c.lines));
        // The result of search tells whether anything was found.
        EXPECT_EQ(f.search(), !c.found.empty());
        expectFound(f, c.found);
        // The filtered collection's objects are left as they were.
        for (int32_t i = 0; i < g.getcount(); ++i) {
            EXPECT_EQ(g.item(i)->index, static_cast<uint32_t>(i));
            EXPECT_EQ(g.item(i)->state, i >= 3 ? 4 : 0);
        }
    }
}

TEST_F(Filter, InvertSelectionOnlyAndSelecting) {
    struct Case {
        const char* name;
        bool invert, selectionOnly;
        TiList found;
    };
    // Inversion applies to the criterion and the selection together. Style 3 holds for slots 0 and
    // 4, and of these 4 is selected; inverting {4} gives {0, 1, 2, 3}, including slot 0, which has
    // the style but is not selected.
    const Case cases[] = {
        {"plain", false, false, {0, 4}},
        {"inverted", true, false, {1, 2, 3}},
        {"among the selection", false, true, {4}},
        {"inverted among the selection: the others match too", true, true, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobFilter f(&g);
        f.setFilter(lines({"style number== 3"}));
        f.invert = c.invert;
        f.selectionOnly = c.selectionOnly;
        f.search();
        expectFound(f, c.found);
    }

    // No search has run yet: a newly made filter already holds every object.
    TgobFilter f(&g);
    // An empty filter selects everything.
    expectFound(f, {0, 1, 2, 3, 4});
    // The reference gives access to the filter's own item, so the value and operator set here take
    // effect in the search.
    TfilterItem& item = f.add(gobcol::caption);
    item.strValue = "Oak";
    item.op = filterop::like;
    ASSERT_TRUE(f.search());
    f.SelectSelection();
    // Slots 3 and 4 were selected at the start and must lose that state: the found objects replace
    // the selection rather than add to it.
    for (int32_t i = 0; i < g.getcount(); ++i)
        EXPECT_EQ(g.item(i)->state, i == 2 ? 4 : 0) << i;
    EXPECT_DOUBLE_EQ(f.selG->x2, 10);
}

TEST_F(Filter, AValueHoldingACommaIsComparedWithoutTheQuotesItIsStoredIn) {
    g.item(1)->setRawValue(0, "ash, grey");
    struct Case {
        const char* line;
        TiList found;
    };
    // If the quotes took part in the comparison, the second and third lines would find slot 1. The
    // first also shows that LIKE does not split its value at the comma, since "sh" alone would
    // match "Ash" in slot 4 as well.
    const Case cases[] = {
        {"name=LIKE sh, g", {1}},
        {"name=LIKE grey\"", {}},
        {"name=LIKE \"ash", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TgobFilter f(&g);
        f.setFilter(lines({c.line}));
        f.search();
        expectFound(f, c.found);
    }
}

TEST_F(Filter, CriterionTypesAndDelimiters) {
    struct Case {
        int32_t column;
        int32_t type;
        char delimiter;
    };
    // Numbers 0 to 3 are the fixture's own columns. Real criteria separate list values with ";"
    // because "," is the decimal sign here, so "1,5;2,25" is two numbers.
    const Case cases[] = {
        {gobcol::serial, 3, ','},
        {gobcol::objectType, 3, ','},
        {gobcol::styleNumber, 3, ','},
        {gobcol::caption, 1, ','},
        {gobcol::id, 1, ','},
        {gobcol::hectares, 6, ';'},
        {gobcol::length, 6, ';'},
        {gobcol::area, 6, ';'},
        {gobcol::altitude, 6, ';'},
        {0, 1, ','},
        {1, 3, ','},
        {2, 5, ','},
        {3, 6, ';'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const TfilterItem item(g, c.column);
        EXPECT_EQ(item.ftType, c.type);
        EXPECT_EQ(item.delimiter, c.delimiter);
        EXPECT_EQ(item.op, filterop::equal);
    }
    os->decimalseparator = ".";
    // The delimiter follows the separator in force when the item is made: with "." for decimals,
    // "," is free to separate reals.
    EXPECT_EQ(TfilterItem(g, gobcol::area).delimiter, ',');
}

} // namespace
} // namespace qv::test::TgobFilter_test
