// The "Grid" page: the spacing list, automatic and fixed spacing, and the controls that follow
// the grid switch and the map box's collar type.

#include "TemplatePanelFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "page/panels/TcollarPage.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/TgridPage.h"

#include <gtest/gtest.h>

namespace qv::test::TgridPage_test {
namespace {

class TgridPageTest : public TemplatePanelFixture {
protected:
    TgridPage& open() {
        select(map);
        sp->doClick(sp->gridT);
        app->processMessages();
        auto* p = dynamic_cast<TgridPage*>(sp->pageOf(TtemplatePanel::tabGrid));
        EXPECT_NE(p, nullptr);
        p->onChange = {this, &TgridPageTest::countChange};
        return *p;
    }
    void countChange(plat::TObject*) { ++changes; }
    int changes = 0;
};

TEST_F(TgridPageTest, SpacingListAndAutomaticSpacing) {
    EXPECT_EQ(TgridPage::spacings(),
              (std::vector<int32_t>{5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000}));
    Tmapdata& md = *map->mapData;
    md.withGrid = true;
    md.gridStep = 0;
    TgridPage& p = open();
    ASSERT_EQ(p.spaceBox->count(), 11);
    EXPECT_EQ(p.spaceBox->getID(10), 10000);
    EXPECT_TRUE(p.autoBox->checked());
    EXPECT_FALSE(p.spaceBox->enabled()) << "automatic spacing";
    p.autoBox->setchecked(false);
    p.doClick(p.autoBox);
    EXPECT_EQ(md.gridStep, 1000) << "a fixed grid of 1000 m at once";
    EXPECT_EQ(p.spaceBox->getselId(), 1000);
    EXPECT_TRUE(p.spaceBox->enabled());
    p.spaceBox->setselid(250);
    p.doClick(p.spaceBox);
    EXPECT_EQ(md.gridStep, 250);
    p.autoBox->setchecked(true);
    p.doClick(p.autoBox);
    EXPECT_EQ(md.gridStep, 0);
    EXPECT_EQ(changes, 3);
    // No grid: neither opacity nor spacing.
    p.withBox->setchecked(false);
    p.doClick(p.withBox);
    EXPECT_FALSE(md.withGrid);
    EXPECT_FALSE(p.opacityBox->fenable);
    EXPECT_FALSE(p.spaceBox->enabled());
    // A fixed step shows in the list when bound.
    md.gridStep = 5000;
    p.setP(map);
    EXPECT_FALSE(p.autoBox->checked());
    EXPECT_EQ(p.spaceBox->getselId(), 5000);
}

TEST_F(TgridPageTest, ControlsFollowTheCollarType) {
    Tmapdata& md = *map->mapData;
    TgridPage& p = open();
    const struct {
        int32_t collar;
        bool font, llColour;
    } cases[] = {
        {0, false, false}, {2, false, false}, {3, true, false}, {4, true, false}, {5, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collar);
        md.collarType = c.collar;
        p.setP(map);
        EXPECT_EQ(p.fontPanel->fenabled, c.font);
        EXPECT_EQ(p.colourBut->visible(), !c.font) << "the grid colour button";
        EXPECT_EQ(p.llcolourBut->enabled(), c.llColour);
    }
    // A simple frame: the grid colour comes from its own button.
    md.collarType = 2;
    p.setP(map);
    p.colourBut->setcoli(0x00FF00);
    p.doClick(p.colourBut);
    EXPECT_EQ(md.gridcolour, 0x00FF00);
    // A collar type changed on the collar page reaches this page when its tab is clicked.
    sp->doClick(sp->collarT);
    app->processMessages();
    auto* collar = dynamic_cast<TcollarPage*>(sp->pageOf(TtemplatePanel::tabCollar));
    ASSERT_NE(collar, nullptr);
    collar->typeBox->setselid(5);
    collar->doClick(collar->typeBox);
    ASSERT_EQ(md.collarType, 5);
    EXPECT_FALSE(p.llcolourBut->enabled()) << "not before the tab is clicked";
    sp->doClick(sp->gridT);
    app->processMessages();
    EXPECT_TRUE(p.llcolourBut->enabled());
    EXPECT_TRUE(p.fontPanel->fenabled);
}

} // namespace
} // namespace qv::test::TgridPage_test
