// The criteria selector of the utility pages in a form of its own: gestures that replace and
// toggle the manual selection, the manual-selection row, criteria rows with and without invert,
// the count line and its colours, "Clear all", and the scroll buttons.
#include "SelectFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::test::TgobSelectPage_test {
namespace {

using Slots = std::vector<int32_t>;

constexpr TColor maroon = 0x000080;
constexpr TColor green = 0x008000;

// Ten points along the x axis, 10 m apart (slot i at x = 10 i), captioned "even" and "odd".
class Selector : public SelectFixture {
protected:
    void SetUp() override {
        SelectFixture::SetUp();
        for (int32_t i = 0; i < 10; ++i)
            g.addPoint(i * 10.0, 0)->fcaption = i % 2 == 0 ? "even" : "odd";
        page = new TgobSelectPage(form.get());
        page->setBounds(0, 0, 320, 280);
        page->onChange = {this, &Selector::changed};
        page->setg(&g);
    }
    void changed(plat::TObject*) { ++changes; }

    // The slots in state 4; every other object must be in state 0.
    [[nodiscard]] Slots selected() {
        Slots out;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            if (g.item(i)->state == 4)
                out.push_back(i);
            else
                EXPECT_EQ(g.item(i)->state, 0) << i;
        }
        return out;
    }
    // A box over the slots from..to.
    void box(int32_t from, int32_t to, bool replace) {
        page->manualSelect(TgobSelectPage::selBox, {{from * 10.0 - 2, -2}, {to * 10.0 + 2, 2}},
                           replace, 1, 0);
    }
    void captionRow(const std::string& caption) {
        TgobSelectItem* row = page->addCriterion();
        ASSERT_TRUE(row->chooseAttribute(gobcol::caption));
        row->valEdit->settext(caption);
    }

    TgobArray g;
    TgobSelectPage* page = nullptr;
    int32_t changes = 0;
};

TEST_F(Selector, NothingChosenMeansAllAndNoObjectIsMarked) {
    EXPECT_TRUE(page->getall());
    EXPECT_EQ(page->countLine(), "all objects selected");
    EXPECT_EQ(page->countColour(), green);
    EXPECT_FALSE(page->refreshBut->enabled());
    EXPECT_FALSE(page->clearBut->enabled());
    // Invert without rows changes nothing.
    page->invertBox->setchecked(true);
    page->refresh();
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(page->countLine(), "all objects selected");
    EXPECT_EQ(changes, 1);
}

TEST_F(Selector, GesturesReplaceAndToggleTheManualSelection) {
    box(2, 4, true);
    ASSERT_EQ(page->a.size(), 1U);
    EXPECT_TRUE(page->a[0]->isManual());
    EXPECT_EQ(page->a[0]->manualCnt, 3);
    EXPECT_TRUE(page->clearBut->enabled());
    EXPECT_EQ(page->fmanual, (Slots{2, 3, 4}));
    EXPECT_EQ(selected(), (Slots{2, 3, 4}));
    EXPECT_EQ(page->countLine(), "3 of 10 objects selected");
    EXPECT_EQ(page->countColour(), green);

    // Appending toggles: 4 leaves, 5 and 6 join at the end.
    box(4, 6, false);
    EXPECT_EQ(page->fmanual, (Slots{2, 3, 5, 6}));
    EXPECT_EQ(page->a[0]->manualCnt, 4);
    EXPECT_EQ(selected(), (Slots{2, 3, 5, 6}));

    // Replacing starts again from the hits.
    box(8, 9, true);
    EXPECT_EQ(page->fmanual, (Slots{8, 9}));
    EXPECT_EQ(selected(), (Slots{8, 9}));
    EXPECT_EQ(page->a.size(), 1U);
}

TEST_F(Selector, EachGestureTypeHitsItsObjects) {
    const struct {
        int32_t type;
        Txyvalues points;
        double snap;
        double radius;
        Slots expected;
    } cases[] = {
        {TgobSelectPage::selPoint, {{30.5, 0.5}}, 1, 0, {3}},
        {TgobSelectPage::selBox, {{-1, -1}, {11, 1}}, 1, 0, {0, 1}},
        {TgobSelectPage::selCircle, {{50, 0}}, 1, 10.5, {4, 5, 6}},
        {TgobSelectPage::selPolygon,
         {{65, -5}, {85, -5}, {85, 5}, {65, 5}, {65, -5}},
         1,
         0,
         {7, 8}},
        {TgobSelectPage::selLine, {{20, 5}, {40, 5}}, 1, 6, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        page->manualSelect(c.type, c.points, true, c.snap, c.radius);
        EXPECT_EQ(page->fmanual, c.expected);
        EXPECT_EQ(selected(), c.expected);
    }
}

TEST_F(Selector, TheManualRowGoesFirstAndAMissRemovesIt) {
    captionRow("even");
    page->refresh();
    EXPECT_EQ(selected(), (Slots{0, 2, 4, 6, 8}));
    EXPECT_EQ(page->countLine(), "5 of 10 objects selected");

    // The manual row is inserted before the criteria; the rows then work among its objects.
    box(3, 6, true);
    ASSERT_EQ(page->a.size(), 2U);
    EXPECT_TRUE(page->a[0]->isManual());
    EXPECT_EQ(selected(), (Slots{4, 6}));
    // Inverted: every object outside the manual selection and the manual ones that fail.
    page->invertBox->setchecked(true);
    page->refresh();
    EXPECT_EQ(selected(), (Slots{0, 1, 2, 3, 5, 7, 8, 9}));
    page->invertBox->setchecked(false);

    // A gesture that hits nothing drops the manual row and its objects; the criteria stay.
    const int32_t before = changes;
    page->manualSelect(TgobSelectPage::selPoint, {{500, 500}}, false, 1, 0);
    ASSERT_EQ(page->a.size(), 1U);
    EXPECT_FALSE(page->a[0]->isManual());
    EXPECT_TRUE(page->fmanual.empty());
    EXPECT_EQ(selected(), (Slots{0, 2, 4, 6, 8}));
    EXPECT_GT(changes, before);
}

TEST_F(Selector, CountLineTurnsMaroonUntilRefreshAndClearAllResetsEverything) {
    captionRow("odd");
    EXPECT_TRUE(page->refreshBut->enabled());
    EXPECT_EQ(page->countColour(), maroon);
    // Until the refresh, states show the previous selection.
    EXPECT_TRUE(selected().empty());
    page->refresh();
    EXPECT_EQ(page->countColour(), green);
    EXPECT_EQ(selected(), (Slots{1, 3, 5, 7, 9}));
    page->a[0]->valEdit->settext("even");
    page->a[0]->valEdit->ForceChange();
    EXPECT_EQ(page->countColour(), maroon);

    // Everything selected counts as all.
    page->a[0]->operatorBox->setselid(filterop::like);
    page->a[0]->valEdit->settext("d");
    page->refresh();
    EXPECT_EQ(selected(), (Slots{1, 3, 5, 7, 9}));
    page->a[0]->valEdit->settext("");
    page->a[0]->operatorBox->setselid(filterop::notEqual);
    page->refresh();
    EXPECT_TRUE(page->getall());
    EXPECT_EQ(page->countLine(), "all objects selected");

    box(0, 1, true);
    page->invertBox->setchecked(true);
    const int32_t before = changes;
    page->clearAll();
    EXPECT_TRUE(page->a.empty());
    EXPECT_TRUE(page->fmanual.empty());
    EXPECT_FALSE(page->invertBox->checked());
    EXPECT_FALSE(page->clearBut->enabled());
    EXPECT_FALSE(page->refreshBut->enabled());
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(changes, before + 1);
}

TEST_F(Selector, DeletingTheLastRowLeavesNoObjectMarked) {
    captionRow("odd");
    page->refresh();
    ASSERT_EQ(selected().size(), 5U);
    page->deleteRow(page->a[0]);
    EXPECT_TRUE(page->a.empty());
    EXPECT_FALSE(page->clearBut->enabled());
    EXPECT_TRUE(selected().empty());
}

TEST_F(Selector, ScrollButtonsShowWhenTheRowsDoNotFit) {
    captionRow("odd");
    EXPECT_FALSE(page->upBut->visible());
    for (int32_t k = 0; k < 4; ++k)
        captionRow("odd");
    ASSERT_TRUE(page->upBut->visible());
    EXPECT_TRUE(page->downBut->visible());
    EXPECT_FALSE(page->upBut->enabled());
    EXPECT_TRUE(page->downBut->enabled());
    page->doClick(page->downBut);
    EXPECT_EQ(page->topIndex, 1);
    EXPECT_FALSE(page->a[0]->visible());
    EXPECT_EQ(page->a[1]->top(), 44);
    EXPECT_TRUE(page->upBut->enabled());
    page->doClick(page->upBut);
    EXPECT_EQ(page->topIndex, 0);
    EXPECT_TRUE(page->a[0]->visible());
    // Rows are one pixel wider than the page on each side.
    EXPECT_EQ(page->a[0]->left(), -1);
    EXPECT_EQ(page->a[0]->width(), 322);
    // Once they fit again the scroll buttons go.
    while (page->a.size() > 2)
        page->deleteRow(page->a.back());
    EXPECT_FALSE(page->upBut->visible());
    EXPECT_EQ(page->topIndex, 0);
}

} // namespace
} // namespace qv::test::TgobSelectPage_test
