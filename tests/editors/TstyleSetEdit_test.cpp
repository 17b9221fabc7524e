#include "EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TlistBox.h"
#include "editors/TstyleSetEdit.h"

#include <gtest/gtest.h>

namespace qv::test::TstyleSetEdit_test {
namespace {

class StyleSetEdit : public EditorsFixture {
public:
    void hidden(plat::TObject* sender) { hides.push_back(sender); }
    void refresh(plat::TObject* sender) { refreshes.push_back(sender); }

protected:
    TstyleSetEdit* make(bool withRefresh) {
        auto* e = new TstyleSetEdit(form.get(), lib, withRefresh);
        e->setParent(form.get());
        e->setBounds(10, 10, 300, 260);
        e->onHide = {static_cast<StyleSetEdit*>(this), &StyleSetEdit::hidden};
        e->onNeedRefreshMap = {static_cast<StyleSetEdit*>(this), &StyleSetEdit::refresh};
        return e;
    }
    std::vector<plat::TObject*> hides;
    std::vector<plat::TObject*> refreshes;
};

TEST_F(StyleSetEdit, ListsTheSetsOwnEntriesAndChoosesOne) {
    TmicroLibraryItem& roads = entry(1, "roads", 10);
    TmicroLibraryItem& woods = entry(6, "woods", 20);
    TmicroLibraryItem& towns = entry(2, "towns", 30);
    TstyleSetEdit* e = make(false);
    e->setCaption("walks.styles");
    e->show();
    app->processMessages();
    EXPECT_TRUE(e->visible());
    // The entries in the set's order; the four defaults stay out of the list.
    ASSERT_EQ(e->listBox->count(), 3);
    EXPECT_EQ(e->listBox->items().objects(0), &roads);
    EXPECT_EQ(e->listBox->items().objects(1), &woods);
    EXPECT_EQ(e->listBox->items().objects(2), &towns);

    struct Case {
        const char* name;
        TmicroLibraryItem* chosen;
        int32_t row;
    };
    TmicroLibraryItem stranger;
    const Case cases[] = {
        {"an entry of the set", &woods, 1},
        {"none clears the choice", nullptr, -1},
        {"an entry of another set is no choice", &stranger, -1},
        {"the last entry", &towns, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->setMli(c.chosen);
        EXPECT_EQ(e->listBox->itemIndex(), c.row);
        EXPECT_EQ(e->fmli, c.row >= 0 ? c.chosen : nullptr);
    }
    // A refill after the chosen entry left the set drops the choice.
    lib->Delete(&towns);
    e->refill();
    EXPECT_EQ(e->listBox->count(), 2);
    EXPECT_EQ(e->fmli, nullptr);
    // A click on a row chooses its entry.
    clickAt(*e->listBox, {20, 5});
    EXPECT_EQ(e->fmli, &roads);
    delete e;
}

TEST_F(StyleSetEdit, CloseCrossHidesAndTellsTheOwnerOnce) {
    entry(1, "roads", 10);
    TstyleSetEdit* e = make(false);
    e->show();
    app->processMessages();
    EXPECT_EQ(e->refreshBut, nullptr);
    // A click on the caption bar away from the cross does nothing.
    clickAt(*e, {30, 5});
    EXPECT_TRUE(e->visible());
    EXPECT_TRUE(hides.empty());
    const TRect x = e->closeBox();
    clickAt(*e, {(x.left + x.right) / 2, (x.top + x.bottom) / 2});
    EXPECT_FALSE(e->visible());
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0], e);
    EXPECT_TRUE(refreshes.empty());
    delete e;
}

TEST_F(StyleSetEdit, RefreshMapButtonOnlyWhereAsked) {
    entry(1, "roads", 10);
    TstyleSetEdit* e = make(true);
    e->show();
    app->processMessages();
    ASSERT_NE(e->refreshBut, nullptr);
    EXPECT_EQ(e->refreshBut->caption(), "Refresh map");
    // The button lies in the caption bar, left of the cross.
    EXPECT_LE(e->refreshBut->left() + e->refreshBut->width(), e->closeBox().left);
    clickAt(*e->refreshBut, {5, 5});
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], e);
    EXPECT_TRUE(hides.empty());
    EXPECT_TRUE(e->visible());
    delete e;
}

TEST_F(StyleSetEdit, DrawsCaptionBarCrossAndLegendRows) {
    TstyleSetEdit* e = make(false);
    e->setCaption("walks.styles");
    e->show();
    app->processMessages();
    const TRect rowArea{e->left() + 2, e->top() + 24, e->left() + 290, e->top() + 60};
    const plat::gfx::Bitmap empty = shotPart(rowArea);
    entry(1, "roads", 10);
    e->show();
    app->processMessages();
    const plat::gfx::Bitmap full = shot();
    const plat::gfx::Bitmap row = shotPart(rowArea);
    // The caption bar is navy, the cross white on it.
    EXPECT_EQ(full.pixel(e->left() + 3, e->top() + 3), 0x8B0000);
    const TRect x = e->closeBox();
    const int32_t cx = e->left() + (x.left + x.right) / 2;
    const int32_t cy = e->top() + (x.top + x.bottom) / 2;
    EXPECT_EQ(full.pixel(cx, cy), 0xFFFFFF);
    // The entry's legend row draws over the empty list.
    int32_t differ = 0;
    for (int32_t yy = 0; yy < row.height(); ++yy)
        for (int32_t xx = 0; xx < row.width(); ++xx)
            differ += row.pixel(xx, yy) != empty.pixel(xx, yy) ? 1 : 0;
    EXPECT_GT(differ, 50);
    delete e;
}

} // namespace
} // namespace qv::test::TstyleSetEdit_test
