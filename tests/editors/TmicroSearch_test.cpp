/*
 * Tests the search filter from both ends. One test writes the search's fields directly and asks
 * valid() about hand-built entries. The other clicks and types into the edits, pumps messages and
 * waits, then checks the fields and the number of onchange calls. That count is not reset within
 * the test, so its expected values are running totals.
 */
#include "EditorsFixture.h"

#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "editors/TmicroSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::test::TmicroSearch_test {
namespace {

class TmicroSearchTest : public EditorsFixture {
public:
    // Must stay public: a TEST_F body is a class derived from this one, and C++ would not let it
    // form &TmicroSearchTest::changed for a protected member.
    void changed(plat::TObject*) { ++changes; }
    int changes = 0;
};

TEST_F(TmicroSearchTest, EntriesPassByNumberNameAndEveryCategory) {
    // The defaults describe an entry that passes an open search, so a case names just what it
    // varies, in declaration order as designated initializers require.
    struct Case {
        const char* name = "";
        int32_t min = 0;
        int32_t max = 99999;
        const char* text = "";
        std::vector<std::string> categories{};
        const char* entryName = "Oak";
        int32_t number = 5;
        const char* category = "";
        bool passes = true;
    };
    // The category text "b| A |c" meets the lines "a" and "b": order, letter case and spaces
    // around the bars do not matter.
    const Case cases[] = {
        {.name = "open search", .passes = true},
        {.name = "number on the lower bound", .min = 10, .max = 10, .number = 10},
        {.name = "number below", .min = 10, .max = 10, .number = 9, .passes = false},
        {.name = "number above", .min = 10, .max = 10, .number = 11, .passes = false},
        {.name = "name inside", .text = "wood", .entryName = "Mixed woodland"},
        {.name = "name missing", .text = "wood", .entryName = "Heath", .passes = false},
        {.name = "all categories among the entry's",
         .categories = {"a", "b"},
         .category = "b| A |c"},
        {.name = "one category missing",
         .categories = {"a", "b"},
         .category = "a",
         .passes = false},
        {.name = "entry without categories", .categories = {"a"}, .passes = false},
        {.name = "a blank line asks for nothing", .categories = {"a", ""}, .category = "c|a"},
        {.name = "only blank lines", .categories = {"", " "}},
    };
    TmicroSearch search(form.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search.min = c.min;
        search.max = c.max;
        search.name = c.text;
        // The cases share one search, so lines left from an earlier case would still be demanded
        // here.
        search.notes.clear();
        for (const auto& line : c.categories)
            search.notes.add(line);
        TmicroLibraryItem e;
        e.name = c.entryName;
        e.UserStyleNum = c.number;
        e.category = c.category;
        EXPECT_EQ(search.valid(e), c.passes);
    }
}

// What the user types reaches the search half a second after the last keystroke, and only
// then is onchange raised; a bound that is no integer changes nothing.
TEST_F(TmicroSearchTest, TypedValuesArriveAfterTheChangeDelay) {
    auto* search = new TmicroSearch(form.get());
    search->setBounds(0, 0, 380, search->height());
    search->onchange = {static_cast<TmicroSearchTest*>(this), &TmicroSearchTest::changed};
    app->processMessages();

    clickAt(*search->nameEdit->edit, {5, 5});
    hb->typeText("Wood");
    app->processMessages();
    // 400 ms falls short of the half-second delay; the further 150 ms bring the total to 550 and
    // pass it.
    wait(400);
    EXPECT_EQ(changes, 0);
    wait(150);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(search->name, "wood");
    TmicroLibraryItem e;
    e.name = "Mixed woodland";
    EXPECT_TRUE(search->valid(e));

    clickAt(*search->minEdit, {5, 5});
    // Puts the caret behind the shown 0, so that the x gives "0x".
    hb->pressKey(0x23); // End
    hb->typeText("x");
    app->processMessages();
    wait(600);
    EXPECT_EQ(changes, 1) << "\"0x\" is no integer";
    EXPECT_EQ(search->min, 0);

    clickAt(*search->maxEdit, {5, 5});
    // With everything selected, "10" replaces the old bound instead of being inserted into it.
    search->maxEdit->selectAll();
    hb->typeText("10");
    app->processMessages();
    wait(600);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(search->max, 10);

    // Values set by the host show without an event.
    search->min = 3;
    search->notes.add("parks");
    search->update();
    // Outlasts the delay, so that an event raised late by update() would be counted too.
    wait(600);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(search->minEdit->gettext(), "3");
    search->clear();
    wait(600);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(search->max, 99999);
    EXPECT_EQ(search->notes.count(), 0);
}

} // namespace
} // namespace qv::test::TmicroSearch_test
