// The terrain utilities' menu: its items, and a click routed through the pickers to the options
// panel and on to the job its save button runs.

#include "../pages/PagesFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "terrain/TTer.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"
#include "view/r_viewEx.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace qv::test {
namespace {

using r_utility::TterPanel;
using r_utility::TterPick;

// Runs the page's jobs without a mouse or a file dialog: click() sets the two menu ids and calls
// doClick, as a menu choice would, and the picker callback answers from a queue. A test therefore
// has to queue its answers before the click or button that opens a picker. Control then passes to
// the options panel, whose buttons are pressed through its own doClick, and the save ends in the
// page's onDone. The file written is opened again with TTer, so the result is judged from disk.
class TerMenuTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        page = new TterPanel(form.get());
        page->setParent(form.get());
        page->onWait = [](const std::string&, double) {};
        page->onWaitHide = [] {};
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
        page->onDone = [this] { ++dones; };
        // The request is logged before the queue is looked at, so asked.back() is the latest
        // picker even when the empty answer stands for a cancelled one.
        page->onPickFile = [this](const TterPick& r) {
            asked.push_back(r);
            if (answers.empty())
                return std::vector<std::string>{};
            auto a = answers.front();
            answers.pop_front();
            return a;
        };
    }
    void click(int32_t top, int32_t id) {
        page->ftopid = top;
        page->fid = id;
        page->doClick(page);
    }
    TterPanel* page = nullptr;
    std::deque<std::vector<std::string>> answers;
    std::vector<TterPick> asked;
};

TEST_F(TerMenuTest, WithoutUkDataTheItemsHaveNoGbChoices) {
    ASSERT_EQ(page->getcount(), 8);
    const int32_t ids[] = {1, 2, 8, 7, 3, 4, 5, 6};
    for (int32_t i = 0; i < 8; ++i) {
        Tsidemenuitem* it = page->getitem(i);
        EXPECT_EQ(it->id, ids[i]);
        EXPECT_TRUE(!it->menu || it->menu->getcount() == 0) << ids[i];
    }
    EXPECT_TRUE(page->getitem(2)->endOfGroup);
    EXPECT_EQ(page->getitem(4)->helpString, "utilities-3d|extract");

    // The flag alone does not change the menu; reenter() applies it. Item 5 has id 4, contours,
    // and gains the two choices, while item 1, id 2, still has none.
    page->ukPresent = true;
    page->reenter();
    ASSERT_EQ(page->getcount(), 8);
    TmenuItem3* sub = page->getitem(5)->menu.get();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->getcount(), 2);
    EXPECT_EQ(sub->items[0]->id, TterPanel::itemGB);
    EXPECT_EQ(sub->items[0]->hint, "utilities-3d|contoursgb");
    EXPECT_EQ(sub->items[1]->id, TterPanel::itemContours);
    EXPECT_EQ(page->getitem(1)->menu ? page->getitem(1)->menu->getcount() : 0, 0);
}

TEST_F(TerMenuTest, SurfaceFromContoursGoesThroughTheOptionsToTheFile) {
    TgobArray g;
    g.addColumn("height", "", 2, 2);
    // Three level lines across the same eastings, 475 m apart and 50 higher each time, describe an
    // even slope. Its middle, at northing 1500, is therefore 150 high, which the check on the
    // saved grid's centre uses.
    for (const auto& [y, h] :
         std::vector<std::pair<double, const char*>>{{1025, "100"}, {1500, "150"}, {1975, "200"}}) {
        Tgob* o = g.add(obLine, Txyvalues{{1025, y}, {1975, y}});
        o->fcaption = h;
        o->setRawValue(0, h);
    }
    const std::string dra = file("c.dra");
    ASSERT_TRUE(r_Dra::SaveDraFile(g, dra));

    // A cancelled picker changes nothing.
    click(TterPanel::itemFromContours, TterPanel::itemFromContours);
    EXPECT_NE(page->options->option(), TterPanel::itemFromContours);

    answers = {{dra}, {file("c.ter")}};
    click(TterPanel::itemFromContours, TterPanel::itemFromContours);
    ASSERT_EQ(page->options->option(), TterPanel::itemFromContours);
    EXPECT_EQ(asked.back().title, "Choose file of contours");
    EXPECT_EQ(page->options->xBox->count(), 3);
    // Two fixed choices come before the file's own columns, so its first column is at index 2.
    page->options->xBox->setIndex(2); // the "height" column
    page->options->doClick(page->options->saveBut);
    EXPECT_EQ(dones, 1);
    TTer t;
    ASSERT_TRUE(t.setname(file("c.ter")));
    EXPECT_NEAR(t.getItem(t.fcols / 2, t.frows / 2), 150, 5);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TerMenuTest, CsvSpotHeightsAskForTheFieldsThenMakeTheGrid) {
    const std::string csv = file("p.csv");
    // The corners lie on the plane 10 + x/10 + y/5. None of the headings is X, Y or Z, so the test
    // picks the three fields itself.
    std::ofstream(csv) << "E,N,H\n0,0,10\n100,0,20\n0,100,30\n100,100,40\n";
    answers = {{csv}};
    click(TterPanel::itemSpot, TterPanel::itemSpot);
    ASSERT_EQ(page->options->option(), 22);
    page->options->xBox->setIndex(0);
    page->options->yBox->setIndex(1);
    page->options->zBox->setIndex(2);
    page->options->doClick(page->options->importBut);
    ASSERT_EQ(page->options->option(), 2);
    ASSERT_NE(page->tri, nullptr);

    // The points' box with the grid of the spacing typed.
    ASSERT_NE(page->vpb, nullptr);
    EXPECT_DOUBLE_EQ(page->vpb->grid, 50);
    // At 25 m a side of 100 m has nodes at 0, 25, 50, 75 and 100, hence 5 columns. Node (2, 2) is
    // at (50, 50), where the plane gives 10 + 5 + 10 = 25.
    page->options->spaceEdit->settext("25");
    page->options->doClick(page->options->spaceEdit);
    EXPECT_DOUBLE_EQ(page->vpb->grid, 25);
    answers = {{file("p.ter")}};
    page->options->doClick(page->options->saveBut);
    EXPECT_EQ(asked.back().proposed, file("p"));
    EXPECT_EQ(dones, 1);
    TTer t;
    ASSERT_TRUE(t.setname(file("p.ter")));
    EXPECT_EQ(t.fcols, 5U);
    EXPECT_NEAR(t.getItem(2, 2), 25, 1e-3);
    // The job ended with the save.
    EXPECT_EQ(page->tri, nullptr);
}

} // namespace
} // namespace qv::test
