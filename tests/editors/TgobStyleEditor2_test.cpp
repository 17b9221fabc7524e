#include "EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "editors/TgobStyleEditor2.h"
#include "editors/TmicroSearch.h"
#include "editors/TpredefinedPage.h"
#include "editors/TstylePickList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test::TgobStyleEditor2_test {
namespace {

class TgobStyleEditor2Test : public EditorsFixture {
public:
    void SetUp() override {
        EditorsFixture::SetUp();
        heath = &entry(6, "Heath", 10);
        wood = &entry(6, "Mixed woodland", 11);
        water = &entry(6, "Open water", 12);
        entry(2, "Footpath", 10);
        editor = new TgobStyleEditor2(form.get(), ms.get());
        editor->setBounds(0, 0, 380, 290);
        editor->liveEditStyle = &editStyle;
        editor->onchange = {static_cast<TgobStyleEditor2Test*>(this),
                            &TgobStyleEditor2Test::changed};
        gob.fobtype = 6;
        gob.styleNumber = 11;
        app->processMessages();
    }
    void changed(plat::TObject*) { ++changes; }
    void clickRow(int32_t row) {
        TlistBox& list = *editor->pp->listBox;
        const TRect r = list.itemRect(row);
        clickAt(list, {r.left + 20, r.top + 3});
    }
    [[nodiscard]] std::string rowName(int32_t row) const {
        return editor->pp->listBox->items()[row];
    }
    void tickFilter() {
        clickAt(*editor->withBox, {4, editor->withBox->height() / 2});
        wait(30);
    }

    TmicroLibraryItem* heath = nullptr;
    TmicroLibraryItem* wood = nullptr;
    TmicroLibraryItem* water = nullptr;
    TgobStyleEditor2* editor = nullptr;
    const Tpoints* editStyle = nullptr;
    Tgob gob;
    int changes = 0;
};

// The object's type is listed in style set order with its own style chosen; the live display
// draws the edited object in the chosen style's codes.
TEST_F(TgobStyleEditor2Test, AnObjectShowsItsTypeWithItsStyleChosen) {
    editor->setgob(&gob);
    ASSERT_EQ(editor->pp->listBox->count(), 4);
    EXPECT_EQ(rowName(0), lib->getItem(0)->name) << "the default polygon entry comes first";
    EXPECT_EQ(rowName(2), "Mixed woodland");
    EXPECT_EQ(editor->pp->listBox->itemIndex(), 2);
    EXPECT_EQ(editor->currentMli, wood);
    EXPECT_EQ(editStyle, &wood->codes);
    EXPECT_EQ(editor->withBox->getCaption(), "Filter polygon styles");
    EXPECT_FALSE(editor->withBox->checked());
    EXPECT_EQ(changes, 0);
}

// The object may be freed meanwhile and a new object given its memory: always so when its
// collection keeps its objects for a refill.
TEST_F(TgobStyleEditor2Test, AChoiceAfterTheObjectWasFreedReachesNoNewObject) {
    TgobArray g;
    Tgob* old = g.add(6, Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    old->styleNumber = 11;
    editor->setgob(old);
    g.clearForRefill();
    Tgob* next = g.add(6, Txyvalues{{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    g.endRefill();
    ASSERT_EQ(next, old);
    next->styleNumber = 10;
    clickRow(3);
    EXPECT_EQ(next->styleNumber, 10);
}

TEST_F(TgobStyleEditor2Test, ChoosingAnotherRowSetsTheStyleNumberAndReportsOnce) {
    editor->setgob(&gob);
    clickRow(2);
    EXPECT_EQ(changes, 0) << "the chosen row again changes nothing";
    EXPECT_EQ(gob.styleNumber, 11);
    clickRow(3);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(gob.styleNumber, 12);
    EXPECT_EQ(editor->currentMli, water);
    EXPECT_EQ(editStyle, &water->codes);
    clickRow(3);
    EXPECT_EQ(changes, 1);
}

TEST_F(TgobStyleEditor2Test, AStyleNumberWithoutAnEntryChoosesNoRow) {
    editor->setgob(&gob);
    Tgob other;
    other.fobtype = 6;
    other.styleNumber = 77;
    editor->setgob(&other);
    EXPECT_EQ(editor->pp->listBox->itemIndex(), -1);
    EXPECT_EQ(editor->currentMli, wood) << "the entry chosen before stays";
    EXPECT_EQ(changes, 0);
}

// Ticking the polygon filter writes the bit set 4; the pop-up list reads the same key as
// "yes" or "no", so it starts unfiltered; its own switch writes "yes", which the chooser's
// bit set reads as 0.
TEST_F(TgobStyleEditor2Test, TheTwoEncodingsOfTheFilterSwitchReadEachOtherAsOff) {
    editor->setgob(&gob);
    tickFilter();
    EXPECT_EQ(withSearch(), "4");
    EXPECT_TRUE(editor->pp->getwith(6));
    EXPECT_TRUE(editor->pp->search->visible());
    {
        TstylePickList list;
        EXPECT_FALSE(list.withFilter);
        list.doClick(list.filterBox);
        EXPECT_EQ(withSearch(), "yes");
    }
    TpredefinedPage fresh(form.get(), ms.get());
    EXPECT_EQ(fresh.fwith, 0);
    EXPECT_FALSE(fresh.getwith(6));
}

// With the filter on, the search narrows the list: a name text and a number range.
TEST_F(TgobStyleEditor2Test, TheFilterNarrowsTheListBySearch) {
    editor->setgob(&gob);
    tickFilter();
    TmicroSearch& search = *editor->pp->search;
    search.name = "wood";
    editor->pp->doClick(&search);
    ASSERT_EQ(editor->pp->listBox->count(), 1);
    EXPECT_EQ(rowName(0), "Mixed woodland");
    search.name.clear();
    search.min = 10;
    search.max = 11;
    editor->pp->doClick(&search);
    EXPECT_EQ(editor->pp->listBox->count(), 2);
    // Off again: every entry of the type.
    tickFilter();
    EXPECT_EQ(withSearch(), "0");
    EXPECT_EQ(editor->pp->listBox->count(), 4);
}

TEST_F(TgobStyleEditor2Test, AnotherStyleSetRefillsTheListOfTheEditedObject) {
    editor->setgob(&gob);
    TmicroStyle other;
    TmicroLibraryItem& marsh = *other.microLibrary->getItem(other.microLibrary->add(6));
    marsh.name = "Marsh";
    marsh.UserStyleNum = 3;
    editor->setms(&other);
    ASSERT_EQ(editor->pp->listBox->count(), 2);
    EXPECT_EQ(rowName(1), "Marsh");
    editor->leaving();
    EXPECT_EQ(editor->pp->listBox->count(), 0);
    editor->setms(ms.get());
}

// The delayed repaint after a refill draws the rows and the preview shows the chosen style's
// name beside its sample.
TEST_F(TgobStyleEditor2Test, RowsAndPreviewAreDrawn) {
    editor->setgob(&gob);
    wait(120);
    EXPECT_FALSE(editor->pp->supressDraw);
    app->processMessages();
    const plat::gfx::Bitmap picture = shot();
    // The preview strip is the panel's green; the name is written into it in black (smoothed
    // text: dark enough counts).
    int32_t dark = 0;
    for (int32_t y = os->gp(8); y < os->gp(20); ++y)
        for (int32_t x = os->gp(90); x < 300; ++x)
            if (const TColor p = picture.pixel(x, y);
                (p & 0xFF) < 90 && ((p >> 8) & 0xFF) < 90 && ((p >> 16) & 0xFF) < 90)
                ++dark;
    EXPECT_GT(dark, 10);
    EXPECT_EQ(picture.pixel(379, 2), TgobStyleEditor2::backColour);
}

} // namespace
} // namespace qv::test::TgobStyleEditor2_test
