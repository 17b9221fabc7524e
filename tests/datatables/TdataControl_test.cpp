/*
 * Hosts a TdataControl beside a TdataPage and checks how opening files, choosing sheets, clearing
 * filters and freeing the page affect them. A Python script writes the sample tables into the
 * test's home folder during set-up. chooseFile plays the user's choice at the file button; the
 * control then opens the table in the bound page and the entry reaches the recent files kept in
 * links. A workbook named without a sheet brings up a chooser, and answerChooser has to prepare
 * the reply beforehand.
 */
#include "DataFixture.h"
#include "RecentFiles.h"
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TrecentLink.h"
#include "data/TQVgrid.h"
#include "data/TdataControl.h"
#include "data/TdataFilter.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TdataControl_test {
namespace {

using Values = std::vector<std::string>;

// The data control hosted in a form beside a data page, as the resources tab hosts them.
class DataControlTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        form->setBounds(0, 0, 900, 600);
        trig = new Ttrig();
        lineman = new TlineMan();
        // The recent files are installed before the page and the control exist and removed only
        // after both are gone, so both can reach them for as long as they live.
        links.install();
        folder = home->path() + "tables/";
        os->MakeDirectory(folder);
        // An empty result means success. A fatal failure here skips the test body but still runs
        // TearDown, where deleting the null page and control does nothing.
        ASSERT_EQ(runPython(home->path(), kTablesScript, "'" + folder + "'"), "");
        page = new TdataPage(form.get());
        page->setBounds(200, 0, 700, 600);
        control = new TdataControl(form.get());
        control->bindPage(page);
        control->setBounds(0, 0, 200, control->height());
        app->processMessages();
    }
    // The control is freed before the page here; the test of the opposite order sets both pointers
    // to null itself.
    void TearDown() override {
        delete control;
        delete page;
        r_sqlite::finalization();
        RecentFiles::uninstall();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        ControlsFixture::TearDown();
    }
    void chooseFile(const std::string& name) {
        control->dataBut->fname = name;
        control->doClick(control->dataBut);
        app->processMessages();
    }
    // Answers the sheet chooser once it shows: a click on the named sheet, or on Cancel.
    void answerChooser(const std::string& sheet) {
        // This only queues the answer, so it has to come before chooseFile. The lambda runs after
        // this method has returned, hence the copy of sheet.
        hb->script([this, sheet] {
            TChooseTable* chooser = nullptr;
            for (int i = 0; i < plat::ui::screen().formCount(); ++i)
                if (auto* c = dynamic_cast<TChooseTable*>(plat::ui::screen().forms(i)))
                    chooser = c;
            ASSERT_NE(chooser, nullptr);
            shownSheets.clear();
            for (int32_t i = 0; i < chooser->listBox->count(); ++i)
                shownSheets.push_back(chooser->listBox->items()[i]);
            if (sheet.empty()) {
                chooser->doClick(chooser->cancelBut);
            } else {
                chooser->listBox->setItemIndex(chooser->listBox->items().indexOf(sheet));
                chooser->doClick(chooser->listBox);
            }
        });
    }

    RecentFiles links;
    std::string folder;
    TdataPage* page = nullptr;
    TdataControl* control = nullptr;
    Values shownSheets;
};

// A side page frees the page before the control beside it: the control lets go of the page's
// table then, and is freed without touching it.
TEST_F(DataControlTest, APageFreedFirstIsLetGo) {
    chooseFile(folder + "parcels.csv");
    EXPECT_EQ(control->table, page->table);
    delete page;
    page = nullptr;
    EXPECT_EQ(control->dataPage, nullptr);
    EXPECT_EQ(control->table, nullptr);
    delete control;
    control = nullptr;
}

TEST_F(DataControlTest, ACsvOpensAtOnceAndAWorkbookAsksForItsSheet) {
    chooseFile(folder + "parcels.csv");
    EXPECT_EQ(page->table->ftype, 27);
    EXPECT_EQ(page->table->rowCount(), 3);
    EXPECT_EQ(links.added, (Values{"database " + folder + "parcels.csv"}));
    EXPECT_FALSE(page->table->withMenu);

    // A cancelled chooser leaves the table as it was.
    answerChooser("");
    chooseFile(folder + "book.xlsx");
    EXPECT_EQ(shownSheets, (Values{"Parcels", "Other"}));
    EXPECT_EQ(page->table->ftype, 27);
    EXPECT_EQ(page->table->cell(0, 0), "A1");
    // The cancelled choice adds no recent entry; the one there is the CSV's.
    EXPECT_EQ(links.added.size(), 1u);

    answerChooser("Other");
    chooseFile(folder + "book.xlsx");
    EXPECT_EQ(page->table->ftype, 162);
    EXPECT_EQ(page->table->cell(0, 0), "k1");
    // The sheet is joined to the path with "|", the same form the next choice uses to open a sheet
    // directly.
    EXPECT_EQ(links.added.back(), "database " + folder + "book.xlsx|Other");

    // A choice that names its sheet opens it without asking.
    chooseFile(folder + "book.xlsx|Parcels");
    EXPECT_EQ(page->table->cell(1, 1), "Yves");
    EXPECT_EQ(links.added.back(), "database " + folder + "book.xlsx|Parcels");
}

TEST_F(DataControlTest, ClearFiltersIsEnabledOnlyWhileFilteredAndClearsEveryMark) {
    chooseFile(folder + "parcels.dbf");
    control->doResize(control);
    EXPECT_FALSE(control->clearBut->enabled());
    TdataFilter& filter = *page->table->ffilter;
    filter.add(0)->strValue = "P1";
    ASSERT_TRUE(filter.search());
    TQVgrid& grid = page->table->grid();
    // Marks every column, not just the filtered one, so that clearing has to reach each of them.
    for (auto& col : grid.cols)
        col->filtered = true;
    grid.filtered = true;
    // The filter was changed directly, without the control taking part; after this command its
    // button shows the new state.
    page->doCommand(0);
    EXPECT_TRUE(control->clearBut->enabled());
    control->doClick(control->clearBut);
    EXPECT_FALSE(filter.filtered);
    EXPECT_FALSE(grid.filtered);
    for (auto& col : grid.cols)
        EXPECT_FALSE(col->filtered);
    // All three rows are back, which shows that the search itself was undone and not only the
    // marks.
    EXPECT_EQ(page->table->rowCount(), 3);
    EXPECT_FALSE(control->clearBut->enabled());
    // A sort counts as a filter too.
    filter.SortSelection(1, false, false);
    page->doCommand(0);
    EXPECT_TRUE(control->clearBut->enabled());
}

} // namespace
} // namespace qv::test::TdataControl_test
