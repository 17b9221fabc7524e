#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/ToptionsPage.h"
#include "project/TstyleChoice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class ToptionsPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        layers = std::make_unique<Tlayers>();
        live = std::make_unique<Tlayer>();
        live->styleChoice = std::make_unique<TstyleChoice>();
        live->layers = layers.get();
        live->fIsLive = true;
        page = new ToptionsPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        page->onChanged = {this, &ToptionsPageTest::changed};
    }
    void TearDown() override {
        delete page;
        live.reset();
        layers.reset();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject* sender) { senders.push_back(sender); }
    void click(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }

    std::unique_ptr<Tlayers> layers;
    std::unique_ptr<Tlayer> live;
    ToptionsPage* page = nullptr;
    std::vector<plat::TObject*> senders;
};

// The spacing list is filled once and follows the stored step; a step no entry has leaves the
// selection where it was, also after a new layout.
TEST_F(ToptionsPageTest, TheSpacingListFollowsTheStoredStep) {
    live->showgridstep = 2500;
    page->setlayer(live.get());
    ASSERT_EQ(page->stepBox->items().count(), 13);
    EXPECT_EQ(page->stepBox->getID(0), 0);
    EXPECT_EQ(page->stepBox->getID(12), 1);
    EXPECT_EQ(page->stepBox->gettext(), "2.5 km");
    live->showgridstep = 3000;
    page->doResize(page);
    EXPECT_EQ(page->stepBox->items().count(), 13) << "filled again";
    EXPECT_EQ(page->stepBox->gettext(), "2.5 km");
    live->showgridstep = 99.6; // rounds to 100
    page->doResize(page);
    EXPECT_EQ(page->stepBox->getselId(), 100);
    // Choosing an entry stores its spacing and reports the list: the map redraws at once.
    page->stepBox->setselid(50);
    page->doClick(page->stepBox);
    EXPECT_EQ(live->showgridstep, 50);
    ASSERT_EQ(senders.size(), 1U);
    EXPECT_EQ(senders[0], page->stepBox);
}

// "Show grid" stores its state and greys the list, the colour and the numbers with it.
TEST_F(ToptionsPageTest, ShowGridGreysItsControls) {
    live->showGrid = false;
    layers->gridcolour = 0x00FF00;
    page->setlayer(live.get());
    EXPECT_FALSE(page->gridBox->checked());
    for (plat::ui::TControl* c :
         std::vector<plat::ui::TControl*>{page->stepBox, page->colourBut, page->gridNumBox})
        EXPECT_FALSE(c->enabled());
    EXPECT_EQ(page->colourBut->getcolI(), 0x00FF00U);
    click(*page->gridBox);
    EXPECT_TRUE(live->showGrid);
    for (plat::ui::TControl* c :
         std::vector<plat::ui::TControl*>{page->stepBox, page->colourBut, page->gridNumBox})
        EXPECT_TRUE(c->enabled());
    ASSERT_EQ(senders.size(), 1U);
    EXPECT_EQ(senders[0], page->stepBox);
}

// Grid numbers redraw at once (the list reports); the centre, vertices and overlaps wait for the
// editor's apply button (the page reports).
TEST_F(ToptionsPageTest, EachBoxStoresItsValueAndReportsItsKind) {
    live->showGrid = true;
    page->setlayer(live.get());
    click(*page->gridNumBox);
    click(*page->centreBox);
    click(*page->vBox);
    click(*page->overlapBox);
    EXPECT_TRUE(live->showGridNum);
    EXPECT_TRUE(live->showCentre);
    EXPECT_TRUE(live->styleChoice->showVertices);
    EXPECT_TRUE(live->showOverlaps);
    const std::vector<plat::TObject*> want{page->stepBox, page, page, page};
    EXPECT_EQ(senders, want);
    click(*page->centreBox);
    EXPECT_FALSE(live->showCentre);
}

// Automatic ids: the edits follow the box, the prefix is taken as typed and the next number
// only when it reads as an integer.
TEST_F(ToptionsPageTest, AutomaticIds) {
    live->autoId = false;
    live->autoIDprefix = "TR";
    live->autoIDnext = 41;
    page->setlayer(live.get());
    EXPECT_FALSE(page->prefixEdit->enabled());
    EXPECT_FALSE(page->serialEdit->enabled());
    EXPECT_EQ(page->prefixEdit->gettext(), "TR");
    EXPECT_EQ(page->serialEdit->gettext(), "41");
    click(*page->autoBox);
    EXPECT_TRUE(live->autoId);
    EXPECT_TRUE(page->prefixEdit->enabled());
    EXPECT_TRUE(page->serialEdit->enabled());
    page->prefixEdit->setText("Tree-");
    app->processMessages();
    EXPECT_EQ(live->autoIDprefix, "Tree-");
    for (const char* bad : {"12a", "1.5", "", "99999999999"}) {
        page->serialEdit->setText(bad);
        app->processMessages();
        EXPECT_EQ(live->autoIDnext, 41) << bad;
    }
    page->serialEdit->setText("120");
    app->processMessages();
    EXPECT_EQ(live->autoIDnext, 120);
    // New objects move the number on; opening the tab again shows it.
    live->autoIDnext = 133;
    page->reenter();
    EXPECT_EQ(page->serialEdit->gettext(), "133");
}

// What the page sets goes into the project file under the live layer's keys (the prefix key
// spelled as stored projects have it) and comes back from it.
TEST_F(ToptionsPageTest, AutomaticIdsGoToTheProjectAndBack) {
    Tlivelayer saved;
    saved.styleChoice = std::make_unique<TstyleChoice>();
    // On to start with, whatever an earlier test left in the settings.
    saved.autoId = true;
    page->setlayer(&saved);
    click(*page->autoBox); // off
    page->prefixEdit->setText("Oak \"7\"");
    page->serialEdit->setText("250");
    app->processMessages();
    auto ini = TQVini::createEmpty();
    saved.savetoIni("live", *ini);
    EXPECT_EQ(ini->readString("live", "auto ID previx", ""), "\"Oak \"7\"\"");
    EXPECT_EQ(ini->readString("live", "auto ID", ""), "no");
    EXPECT_EQ(ini->readInteger("live", "auto ID serial", 0), 250);
    Tlivelayer read;
    read.styleChoice = std::make_unique<TstyleChoice>();
    read.loadFromIni("live", *ini);
    EXPECT_FALSE(read.autoId);
    EXPECT_EQ(read.autoIDprefix, "Oak \"7\"");
    EXPECT_EQ(read.autoIDnext, 250);
    page->setlayer(nullptr);
}

} // namespace
} // namespace qv::test
