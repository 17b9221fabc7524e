/*
 * Opens the style picker's drop-down list with simulated clicks and checks its rows, its position
 * and what comes back to the picker. The list runs while the click on the picker is still being
 * handled, so what happens inside it is queued beforehand as a script. That script must close the
 * list, by its cross or by picking a row, before the test can continue. Results reach the test
 * through the picker's own fields and a counter raised by onResult.
 */
#include "EditorsFixture.h"

#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "editors/TmicroSearch.h"
#include "editors/TstylePick2.h"
#include "editors/TstylePickList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TstylePick2_test {
namespace {

class TstylePick2Test : public EditorsFixture {
public:
    // Fills the library so that "Polygon style i" has number 100 + i and library index 4 + i. The
    // entry numbered 12000 and the footpath of type 2 are there to be left out of the list. The
    // main form is registered because the list is placed within it.
    void SetUp() override {
        EditorsFixture::SetUp();
        app->setMainForm(form.get());
        for (int32_t i = 0; i < 12; ++i)
            entry(6, "Polygon style " + std::to_string(i), 100 + i);
        high = &entry(6, "Numbered high", 12000);
        entry(2, "Footpath", 5);
        picker = new TstylePick2(form.get());
        picker->ml = lib;
        picker->fObType = 6;
        picker->onResult = {static_cast<TstylePick2Test*>(this), &TstylePick2Test::result};
        picker->setselected(lib->getItem(4));
    }
    void TearDown() override {
        // The application lets go of the form before the base fixture takes its own things down.
        app->setMainForm(nullptr);
        EditorsFixture::TearDown();
    }
    void result(plat::TObject*) { ++results; }
    // Opens the list with a click on the picker; `inside` runs while it is shown.
    void open(const std::function<void(TstylePickList&)>& inside) {
        // Queued before the click, because clickAt comes back only once the list is closed. If the
        // list did not open, the ASSERT leaves just this lambda and the test itself goes on.
        hb->script([this, inside] {
            auto* list = dynamic_cast<TstylePickList*>(app->activeForm());
            ASSERT_NE(list, nullptr);
            seen = list->boundsRect();
            EXPECT_TRUE(picker->isOpen());
            inside(*list);
        });
        clickAt(*picker, {20, 10});
        EXPECT_FALSE(picker->isOpen());
    }
    // The close cross in the caption bar: a click on the window outside its controls.
    void clickCross(TstylePickList& list) {
        // The cross is taken as a square as high as the caption bar, so its middle is half that
        // height from the right edge and from the top.
        const TPoint p = list.clientToScreen({list.width() - list.capH / 2, list.capH / 2});
        hb->click(p.x, p.y);
    }

    TmicroLibraryItem* high = nullptr;
    TstylePick2* picker = nullptr;
    // Bounds of the list while it was open, kept because the list is gone when the test compares
    // them.
    TRect seen;
    int results = 0;
};

// Unfiltered, the list holds the default entry first and no entry numbered above 9999.
TEST_F(TstylePick2Test, UnfilteredListStartsWithTheDefaultAndStopsAt9999) {
    TstylePickList list;
    list.setml(lib);
    // The default entry plus the twelve numbered 100 to 111.
    ASSERT_EQ(list.listBox->count(), 13);
    EXPECT_EQ(list.listBox->items().objects(0), lib->getItem(0));
    for (int32_t i = 0; i < list.listBox->count(); ++i)
        EXPECT_NE(list.listBox->items().objects(i), high);
    // The shown entry is the selected row.
    list.setSel(lib->getItem(9));
    list.setml(lib);
    // Library index 9 is "Polygon style 5". Row 0 is the default and style 0 is row 1, so style 5
    // is row 6.
    EXPECT_EQ(list.listBox->itemIndex(), 6);
    // An empty or absent set lists nothing.
    list.setml(nullptr);
    EXPECT_EQ(list.listBox->count(), 0);
}

TEST_F(TstylePick2Test, TheListOpensBesideThePickerWithinTheMainForm) {
    struct Case {
        const char* name = "";
        bool dropDown = false;
        int32_t top = 0;
    };
    for (const Case& c : {Case{.name = "down from near the bottom", .dropDown = true, .top = 250},
                          Case{.name = "up to the picker's bottom", .top = 200}}) {
        SCOPED_TRACE(c.name);
        picker->dropDown = c.dropDown;
        picker->setBounds(10, c.top, 200, 40);
        app->processMessages();
        open([this](TstylePickList& list) { clickCross(list); });
        // The picker starts at 10 and is 200 wide, so the list begins at its right edge, 210.
        EXPECT_EQ(seen.left, 210);
        EXPECT_EQ(seen.width(), os->gp(300));
        if (c.dropDown) {
            EXPECT_EQ(seen.top, 250);
            EXPECT_LE(seen.height(), 300 - 250) << "no taller than the room below";
        } else {
            // Opening upwards, the list ends level with the picker, 200 + 40 = 240, and may use
            // only the height above that, less the caption.
            EXPECT_EQ(seen.bottom, 240);
            EXPECT_LE(seen.height(), 40 + 200 - os->gp(26));
        }
    }
}

TEST_F(TstylePick2Test, CancellingKeepsTheStyleAndTheSearch) {
    picker->setBounds(10, 200, 200, 40);
    picker->min = 3;
    picker->searchStr = "style";
    app->processMessages();
    TmicroLibraryItem* before = picker->fselected;
    // Closing by the cross must leave the selection, the range and the search text as they were
    // and raise no result.
    open([this](TstylePickList& list) { clickCross(list); });
    EXPECT_EQ(picker->fselected, before);
    EXPECT_EQ(picker->min, 3);
    EXPECT_EQ(picker->searchStr, "style");
    EXPECT_EQ(results, 0);
}

// A pick shows the entry, takes back the list's search and raises onResult once; with the
// filter on, the list starts from the picker's search.
TEST_F(TstylePick2Test, APickShowsTheEntryAndTakesTheSearchBack) {
    r_base::settings().writestring("settings", "with search", "yes");
    picker->setBounds(10, 250, 200, 40);
    // The range 105 to 107 admits styles 5, 6 and 7, the three rows expected when the list opens.
    picker->min = 105;
    picker->max = 107;
    app->processMessages();
    std::vector<std::string> rows;
    open([this, &rows](TstylePickList& list) {
        EXPECT_TRUE(list.search->visible());
        EXPECT_EQ(list.search->minEdit->gettext(), "105");
        for (int32_t i = 0; i < list.listBox->count(); ++i)
            rows.push_back(list.listBox->items()[i]);
        // The name filter works together with the number range, so only "Polygon style 6" remains
        // and row 0 is certain to be it.
        list.search->name = "6";
        list.doClick(list.search);
        ASSERT_EQ(list.listBox->count(), 1);
        const TRect r = list.listBox->itemRect(0);
        const TPoint p = list.listBox->clientToScreen({r.left + 10, r.top + 5});
        hb->click(p.x, p.y);
    });
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Polygon style 5", "Polygon style 6", "Polygon style 7"}));
    // Style 6 has library index 10, whatever row it had in the filtered list.
    EXPECT_EQ(picker->fselected, lib->getItem(4 + 6));
    EXPECT_EQ(picker->searchStr, "6");
    EXPECT_EQ(picker->min, 105);
    EXPECT_EQ(results, 1);
    EXPECT_GE(picker->fnatural, os->gp(32) + 2);
}

} // namespace
} // namespace qv::test::TstylePick2_test
