// The Utilities tab: its groups, the menus made once on first opening, the work area right of the
// side bar, and what closing a group hides.
#include "PanelsFixture.h"

#include "controls/TmenuItem3.h"
#include "controls/TrecentLink.h"
#include "controls/TsideBar.h"
#include "coords/panels/TLLpanel.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/panels/TdataPanel.h"
#include "navigation/TmacroPanel.h"
#include "objects/TgobArray.h"
#include "raster/panels/Tbitmappanel.h"
#include "raster/panels/TcalibOptions.h"
#include "shell/TlandPage.h"
#include "shell/TutilityPage.h"
#include "utilities/pages/TlegacyPanel.h"
#include "utilities/pages/Tvecpanel.h"
#include "utilities/terrain/TterPanel.h"
#include "view/TviewScroll.h"
#include "web/panels/TwmsPanel.h"

#include <fstream>
#include <string>
#include <vector>

namespace qv::test::TutilityPage_test {
namespace {

class UtilityPageTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        form->setBounds(0, 0, 1000, 700);
        page = new TutilityPage(form.get(), nullptr);
        // Set before any group is opened, so that the first caption of an opening is caught too.
        page->onCaption = {this, &UtilityPageTest::caption};
        page->setBounds(0, 0, 1000, 700);
        app->processMessages();
    }
    void TearDown() override {
        // The form was given as the page's owner, so the page is deleted while the form still
        // exists; the base class takes its part down afterwards.
        delete page;
        page = nullptr;
        PanelsFixture::TearDown();
    }
    // Null senders are kept as well, because a null is how the page clears the status line.
    void caption(plat::TObject* sender) { captions.push_back(sender); }
    // Takes the code of a group, not its place in the bar: 10 is the third item. The pump lets the
    // layout that follows an opening finish before the caller checks it.
    void open(int32_t code) {
        page->fbar->open(code);
        app->processMessages();
    }
    // The objects of a class that the page owns.
    template <class T> [[nodiscard]] int count() const {
        // The cast also matches classes derived from T, so a count of 1 rules out a second panel
        // of a derived class too.
        int n = 0;
        for (int i = 0; i < page->componentCount(); ++i)
            n += dynamic_cast<T*>(page->components(i)) ? 1 : 0;
        return n;
    }
    // Worked out from the current sizes at each call, so it has to be called after the layout has
    // settled and not stored across a resize.
    [[nodiscard]] TRect rightOfBar() const {
        const int32_t w = page->fbar->width();
        return {w, 0, page->width(), page->height()};
    }

    TutilityPage* page = nullptr;
    std::vector<plat::TObject*> captions;
};

TEST_F(UtilityPageTest, GroupsAreListedInOrderWithTheirHelpTopics) {
    const struct {
        const char* caption;
        int32_t code;
        const char* help;
    } expected[] = {
        {"Vector", 1, "utility|vector"},
        {"Bitmaps", 2, "utility|raster"},
        {"Web Map Services", 10, ""},
        {"Databases", 6, "utility|database"},
        {"Latitude and Longitude", 4, "utility|latlong"},
        {"3D terrain", 7, "utility|3d"},
        {"Quorvane versions 3 & 4", 8, "utility|legacy"},
    };
    // Stops the test on a different size, which keeps the index below within both lists.
    ASSERT_EQ(page->fbar->a.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TsideItem* item = page->fbar->a[i];
        EXPECT_EQ(item->caption, expected[i].caption);
        EXPECT_EQ(item->code, expected[i].code);
        EXPECT_EQ(item->helpString, expected[i].help);
    }
    // Codes the bar does not list still have topics.
    EXPECT_EQ(TutilityPage::helpTopic(3), "utility|styles");
    EXPECT_EQ(TutilityPage::helpTopic(5), "utility|scripts");
    EXPECT_EQ(TutilityPage::helpTopic(9), "utility|system");
    EXPECT_EQ(page->fbar->colour, 21760);
    auto* header = dynamic_cast<TsideHeader*>(page->fbar->topPanel);
    ASSERT_NE(header, nullptr);
    // A search from position 0 that must match at 0 is a test for a prefix, so the rest of the
    // header text may change freely.
    EXPECT_EQ(header->caption.rfind("Utilities are for operations not directly related", 0), 0u);
    EXPECT_FALSE(page->preview->visible());
}

TEST_F(UtilityPageTest, EachGroupOpensItsMenu) {
    // Walks a copy of the list, so the loop does not depend on the bar leaving its own list alone
    // while groups open.
    for (TsideItem* item : std::vector<TsideItem*>(page->fbar->a)) {
        SCOPED_TRACE(item->caption);
        // Emptied for each group, so that front() is the first caption of this opening and not of
        // an earlier one.
        captions.clear();
        open(item->code);
        ASSERT_FALSE(captions.empty());
        EXPECT_EQ(captions.front(), nullptr) << "the status line is cleared first";
        // Each group has its own branch, which ends in continue. A group added to the bar without
        // one falls through to the failure at the end of the loop, so a new group needs a new
        // branch here.
        if (item->code == 6) {
            // The databases group has its own menu.
            ASSERT_NE(page->dataPanel, nullptr);
            // The item and the page must hold the same panel: the bar shows the one in the item,
            // while the page reaches it through its own member.
            EXPECT_EQ(item->fpanel, page->dataPanel);
            EXPECT_EQ(page->dataPanel->item, item);
            EXPECT_EQ(page->dataPanel->sidebar, page->fbar);
            continue;
        }
        if (item->code == 4) {
            // So has the latitude and longitude group, which shows its work in the page's
            // pop-out and preview area.
            ASSERT_NE(page->LLpanel, nullptr);
            EXPECT_EQ(item->fpanel, page->LLpanel);
            EXPECT_EQ(page->LLpanel->si, item);
            EXPECT_EQ(page->LLpanel->preview, page->preview);
            EXPECT_EQ(page->LLpanel->popOut, page->fout);
            continue;
        }
        if (item->code == 2) {
            // So has the bitmaps group, with the page's pop-out and preview area.
            ASSERT_NE(page->bitmappanel, nullptr);
            EXPECT_EQ(item->fpanel, page->bitmappanel);
            EXPECT_EQ(page->bitmappanel->si, item);
            EXPECT_EQ(page->bitmappanel->sidebar, page->fbar);
            EXPECT_EQ(page->bitmappanel->preview, page->preview);
            EXPECT_EQ(page->bitmappanel->popOut, page->fout);
            continue;
        }
        if (item->code == 1) {
            // The vector group, with the page's pop-out and preview area.
            ASSERT_NE(page->vecpanel, nullptr);
            EXPECT_EQ(item->fpanel, page->vecpanel);
            EXPECT_EQ(page->vecpanel->item, item);
            EXPECT_EQ(page->vecpanel->sidebar, page->fbar);
            EXPECT_EQ(page->vecpanel->preview, page->preview);
            EXPECT_EQ(page->vecpanel->popOut, page->fout);
            continue;
        }
        if (item->code == 7) {
            // The 3D terrain group, with the page's pop-out and preview area.
            ASSERT_NE(page->terPanel, nullptr);
            EXPECT_EQ(item->fpanel, page->terPanel);
            EXPECT_EQ(page->terPanel->si, item);
            EXPECT_EQ(page->terPanel->sidebar, page->fbar);
            EXPECT_EQ(page->terPanel->preview, page->preview);
            EXPECT_EQ(page->terPanel->popOut, page->fout);
            EXPECT_EQ(page->terPanel->getcount(), 8);
            continue;
        }
        if (item->code == 8) {
            // The conversions of earlier versions' files.
            ASSERT_NE(page->legacyPanel, nullptr);
            EXPECT_EQ(item->fpanel, page->legacyPanel);
            EXPECT_EQ(page->legacyPanel->item, item);
            EXPECT_EQ(page->legacyPanel->sidebar, page->fbar);
            continue;
        }
        if (item->code == 10) {
            // The web map services group opens its tools on the page beside its menu.
            ASSERT_NE(page->wmsPanel, nullptr);
            EXPECT_EQ(item->fpanel, page->wmsPanel);
            EXPECT_EQ(page->wmsPanel->si, item);
            // The tools open beside the menu on the page, so the page itself has to be the owner.
            EXPECT_EQ(page->wmsPanel->owner(), page);
            continue;
        }
        ADD_FAILURE() << "a group without a menu of its own";
    }
    // Checked again after the loop: opening a later group must not drop the panels of the earlier
    // ones.
    EXPECT_NE(page->vecpanel, nullptr);
    EXPECT_NE(page->bitmappanel, nullptr);
    EXPECT_NE(page->wmsPanel, nullptr);
    EXPECT_NE(page->LLpanel, nullptr);
    EXPECT_NE(page->terPanel, nullptr);
    EXPECT_NE(page->legacyPanel, nullptr);
    // Panels are made on request, so a code that no item carries leaves its pointer null. Code
    // that uses these members has to allow for that.
    EXPECT_EQ(page->stylesPanel, nullptr) << "no item of code 3";
    EXPECT_EQ(page->macroPanel, nullptr) << "no item of code 5";
}

TEST_F(UtilityPageTest, DatabasesOpenedTwiceMakeOnePanelAndOneDataPage) {
    open(6);
    TdataPanel* first = page->dataPanel;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->dataPage, nullptr);
    // The data page is made along with the panel but stays hidden until a table is opened.
    EXPECT_FALSE(first->dataPage->visible());
    // Parent and owner differ here. The data page is placed on the utility page, to fill the area
    // beside the bar, but it is owned by the panel, which is why the count below walks the panel's
    // components.
    EXPECT_EQ(first->dataPage->parent(), page);
    EXPECT_EQ(first->dataPage->boundsRect(), rightOfBar());
    EXPECT_EQ(first->preview, page->preview);
    const std::string table = home->path() + "t.csv";
    std::ofstream(table) << "A\n1\n";
    TrecentLink* recentFiles = r_recentLink::obtain();
    ASSERT_NE(recentFiles, nullptr);
    // Added after the first opening, so a menu that was kept and not rebuilt could not show it.
    recentFiles->add("database", table);
    // Another group comes in between so that the databases group is closed and then really opened
    // a second time.
    open(1);
    open(6);
    EXPECT_EQ(page->dataPanel, first);
    EXPECT_EQ(count<TdataPanel>(), 1);
    int pages = 0;
    for (int i = 0; i < first->componentCount(); ++i)
        pages += dynamic_cast<TdataPage*>(first->components(i)) ? 1 : 0;
    EXPECT_EQ(pages, 1);
    // The second opening rebuilt the menu: the recent table is offered.
    const auto& subs = first->find(TdataPanel::cmdEdit)->menu->items;
    // An empty list would make back() undefined, so the test stops here first. The recent table is
    // expected as the last entry.
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(subs.back()->hint, table);
    // The table's events reach the menu.
    first->command(TdataPanel::cmdEdit, TdataPanel::subRecent, table);
    ASSERT_EQ(first->ftype, 27);
    EXPECT_TRUE(first->dataPage->visible());
    // Raised by hand in place of an edit in the table. The panel answers by making its update
    // entry bold, which shows that the two are connected.
    first->dataPage->table->onDataChanged(first->dataPage->table);
    EXPECT_TRUE(first->find(TdataPanel::cmdUpdate)->bold);
}

TEST_F(UtilityPageTest, AResizeKeepsTheWorkAreaRightOfTheSideBar) {
    // The scripts group is not listed: an item of its code still gets its menu and editor.
    TsideItem* scripts = page->fbar->add("Scripts", 5);
    // The item borrows the page's own handler, so opening it goes through the same code as the
    // groups the bar lists.
    scripts->onNeedPanel = page->onNeedPanel;
    open(5);
    ASSERT_NE(page->macroPanel, nullptr);
    ASSERT_NE(page->macroEdit, nullptr);
    EXPECT_EQ(page->macroPanel->edit, page->macroEdit);
    // The editor is the item's page and fills the work area, while the menu is its panel in the
    // bar.
    EXPECT_EQ(scripts->fpage, page->macroEdit);
    EXPECT_TRUE(page->macroEdit->visible());
    open(6);
    // With codes 5, 6 and 2 opened in turn, the editor, the data page and the preview all exist.
    // Two of those groups are closed again by now, yet their areas must follow the resize too, or
    // they would come back at an old size.
    open(2);
    // The page shrinks, grows and shrinks again, so an area that only ever follows in one
    // direction fails. At 420 x 300 each area must run from the bar's edge to 420 and be 300 high.
    for (const TRect& box :
         {TRect{0, 0, 800, 500}, TRect{0, 0, 1000, 700}, TRect{0, 0, 420, 300}}) {
        page->setBoundsRect(box);
        app->processMessages();
        SCOPED_TRACE(box.width());
        EXPECT_EQ(page->macroEdit->boundsRect(), rightOfBar());
        EXPECT_EQ(page->preview->boundsRect(), rightOfBar());
        EXPECT_EQ(page->dataPanel->dataPage->boundsRect(), rightOfBar());
        EXPECT_EQ(page->fbar->height(), box.height());
    }
    EXPECT_EQ(page->bitmappanel->width(), page->fbar->width());
}

TEST_F(UtilityPageTest, ClosingAGroupHidesThePreviewAndTheDataPage) {
    open(1);
    open(2);
    open(6);
    // Both areas are shown by hand in place of real work in the groups, so that the close has
    // something to hide.
    page->preview->setVisible(true);
    page->dataPanel->dataPage->setVisible(true);
    // A route of the vector group has its preview open.
    page->vecpanel->g = std::make_unique<TgobArray>();
    // A route of the bitmap group has its options open.
    page->bitmappanel->calibOptions = new TcalibOptions(page->bitmappanel);
    // Opening a fourth group closes the databases group, and that close is what everything below
    // checks.
    open(4);
    EXPECT_FALSE(page->preview->visible());
    EXPECT_FALSE(page->dataPanel->dataPage->visible());
    EXPECT_EQ(page->vecpanel->g, nullptr) << "the vector route ended";
    EXPECT_EQ(page->bitmappanel->calibOptions, nullptr);
    const std::vector<std::string> lines = programLog();
    // Looks through the whole log, so the line may come from any of the closes in this test and
    // other lines may stand around it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "r_utility.TutilityPage.doclose 1"),
              lines.end());
}

TEST_F(UtilityPageTest, TheLandPageHasItsGroupsAndAnEmptyView) {
    auto* land = new TlandPage(form.get());
    land->setBounds(0, 0, 900, 600);
    app->processMessages();
    // Stops on any other size, since the lines below index items 0 to 2 directly.
    ASSERT_EQ(land->fbar->a.size(), 3u);
    EXPECT_EQ(land->fbar->a[0]->caption, "Options");
    EXPECT_EQ(land->fbar->a[1]->caption, "Save to file");
    EXPECT_EQ(land->fbar->a[2]->caption, "Terrain");
    // The same rule as for the utility page, written out because rightOfBar measures the fixture's
    // own page: the view runs from the bar's right edge to the page's right and bottom edges.
    EXPECT_EQ(land->view->boundsRect(),
              (TRect{land->fbar->width(), 0, land->width(), land->height()}));
    delete land;
}

} // namespace
} // namespace qv::test::TutilityPage_test
