/*
 * Drives the page that lists a layer's files through its list, its arrow and remove buttons and
 * its file dialog, checking the rows shown, the files held by the layer and the number of change
 * reports. The drawings are real files saved under the home folder, so the layer can load them.
 * Buttons are clicked with the mouse, while a list row is set directly and then passed to doClick.
 * The file dialog is answered by a script queued before the click that opens it.
 */
#include "editors/EditorsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TlistBox.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TfilesPage.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Trecent.h"
#include "raster/draw/TimageDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

class TfilesPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        r_File::initialization();
        layer = std::make_unique<Tlayer>();
        page = new TfilesPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        // Connected before any setLayer, so a report made while the page fills would be counted
        // too; the exact totals in the tests leave no room for one.
        page->onChange = {this, &TfilesPageTest::changed};
    }
    void TearDown() override {
        // The page is given a plain pointer to the layer, so it is deleted first, and both go
        // before r_File is shut down.
        delete page;
        layer.reset();
        r_File::finalization();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    std::string drawing(const std::string& name) {
        const std::string file = home->path() + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        TgobArray g;
        g.add(6, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}})->updateBounds();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    void addFiles(const std::vector<std::string>& names) {
        // A failed ASSERT_GE leaves only this helper; the calling test runs on with fewer files.
        for (const std::string& n : names)
            ASSERT_GE(layer->add(drawing(n)), 0) << n;
    }
    [[nodiscard]] std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < page->fList->items().count(); ++i)
            out.push_back(page->fList->items()[i]);
        return out;
    }
    [[nodiscard]] std::vector<std::string> layerFiles() const {
        std::vector<std::string> out;
        // Folders are dropped, so the result equals rows() only while the files lie in the first
        // file's folder, which rows() shows by bare name.
        for (const auto& f : layer->a)
            out.push_back(std::filesystem::path(f->fname).filename().string());
        return out;
    }
    void select(int32_t row) {
        // Setting the index alone does not stand in for a user's click; doClick makes the page
        // update its buttons and send its one change report.
        page->fList->setItemIndex(row);
        page->doClick(page->fList);
    }
    void click(Tbutton& b) {
        clickAt(b, {b.width() / 2, b.height() / 2});
        wait(30);
    }

    std::unique_ptr<Tlayer> layer;
    TfilesPage* page = nullptr;
    int changes = 0;
};

// Names within the first file's folder; a file elsewhere keeps its full name.
TEST_F(TfilesPageTest, NamesWithinTheFolderAndOthersInFull) {
    addFiles({"maps/a.dra", "maps/b.dra", "other/d.dra"});
    page->setLayer(layer.get());
    EXPECT_EQ(page->dir, home->path() + "maps/");
    EXPECT_EQ(rows(), (std::vector<std::string>{"a.dra", "b.dra", home->path() + "other/d.dra"}));
    for (const Tbutton* b : {page->changeBut, page->upBut, page->downBut, page->delBut})
        EXPECT_TRUE(b->visible());
}

// The arrows and "Remove" follow the selection and the number of files.
TEST_F(TfilesPageTest, TheButtonsFollowTheSelection) {
    addFiles({"maps/a.dra", "maps/b.dra", "maps/c.dra"});
    page->setLayer(layer.get());
    struct Case {
        int32_t row;
        bool up, down, remove;
        const char* hint;
    };
    // Row -1 means no selection, so everything is off and the hint is empty. With three files, row
    // 0 cannot move up and row 2 cannot move down.
    const Case cases[] = {{-1, false, false, false, ""},
                          {0, false, true, true, "Remove \"a.dra\" from the layer"},
                          {1, true, true, true, "Remove \"b.dra\" from the layer"},
                          {2, true, false, true, "Remove \"c.dra\" from the layer"}};
    for (const Case& c : cases) {
        select(c.row);
        EXPECT_EQ(page->upBut->enabled(), c.up) << c.row;
        EXPECT_EQ(page->downBut->enabled(), c.down) << c.row;
        EXPECT_EQ(page->delBut->enabled(), c.remove) << c.row;
        EXPECT_EQ(page->delBut->hint(), c.hint) << c.row;
    }
    EXPECT_EQ(changes, 4) << "a click in the list is reported too";

    // The only file of a layer cannot be removed.
    auto single = std::make_unique<Tlayer>();
    // The file is already on disk from addFiles above, so a second layer can load it.
    ASSERT_GE(single->add(home->path() + "maps/a.dra"), 0);
    page->setLayer(single.get());
    select(0);
    EXPECT_FALSE(page->delBut->enabled());
    EXPECT_FALSE(page->upBut->enabled());
    EXPECT_FALSE(page->downBut->enabled());
    // This layer is a local and dies when the test ends, before TearDown deletes the page, so the
    // page must let go of it here.
    page->setLayer(nullptr);
}

// The arrows reorder the layer's files with the selection following; "Remove" drops one.
TEST_F(TfilesPageTest, ReorderingAndRemovingWriteTheLayer) {
    addFiles({"maps/a.dra", "maps/b.dra", "maps/c.dra"});
    page->setLayer(layer.get());
    select(1);
    click(*page->upBut);
    EXPECT_EQ(layerFiles(), (std::vector<std::string>{"b.dra", "a.dra", "c.dra"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"b.dra", "a.dra", "c.dra"}));
    EXPECT_EQ(page->fList->itemIndex(), 0);
    EXPECT_FALSE(page->upBut->enabled());
    // Two moves down from row 0: b, a, c becomes a, b, c and then a, c, b, with b selected
    // throughout and ending at row 2.
    click(*page->downBut);
    click(*page->downBut);
    EXPECT_EQ(layerFiles(), (std::vector<std::string>{"a.dra", "c.dra", "b.dra"}));
    EXPECT_EQ(rows(), layerFiles());
    EXPECT_EQ(page->fList->itemIndex(), 2);
    click(*page->delBut);
    EXPECT_EQ(layerFiles(), (std::vector<std::string>{"a.dra", "c.dra"}));
    EXPECT_EQ(rows(), layerFiles());
    // Removing clears the selection instead of passing it to a neighbour, so "Remove" goes off
    // until a row is picked again.
    EXPECT_EQ(page->fList->itemIndex(), -1);
    EXPECT_FALSE(page->delBut->enabled());
    // One report each for the selection, the move up, the two moves down and the removal.
    EXPECT_EQ(changes, 5);
}

// A layer whose files are missing lists them as stored, with no buttons; an image directory
// lists its images without its folder, with no buttons either.
TEST_F(TfilesPageTest, MissingFilesAndImageDirectoriesHaveNoButtons) {
    layer->valid = false;
    layer->ftype = 1;
    layer->missingFiles = {"/gone/one.dra", "/gone/two.dra"};
    page->setLayer(layer.get());
    EXPECT_EQ(rows(), (std::vector<std::string>{"/gone/one.dra", "/gone/two.dra"}));
    for (const Tbutton* b : {page->changeBut, page->upBut, page->downBut, page->delBut})
        EXPECT_FALSE(b->visible());

    auto images = std::make_unique<Tlayer>();
    images->ftype = 4;
    // One entry carries the folder and the other does not, and both have coordinates after "=";
    // the rows must show just the file name in either case.
    images->imageDir = std::make_unique<TimageDir>(
        "/photos/", std::vector<std::string>{"/photos/n1.tif=0,0,10,10", "n2.tif=10,0,20,10"});
    page->setLayer(images.get());
    EXPECT_TRUE(page->asDir);
    EXPECT_EQ(rows(), (std::vector<std::string>{"n1.tif", "n2.tif"}));
    for (const Tbutton* b : {page->changeBut, page->upBut, page->downBut, page->delBut})
        EXPECT_FALSE(b->visible());
    EXPECT_EQ(page->fList->left(), 4);
    // Detaches the page from the local image layer before that layer is destroyed.
    page->setLayer(nullptr);
}

// "Change files" offers the folder's files of the layer's type with the layer's own selected;
// OK makes the layer's files the chosen ones, keeping those already loaded.
TEST_F(TfilesPageTest, ChangeFilesReplacesTheLayersFilesKeepingLoadedOnes) {
    addFiles({"maps/a.dra", "maps/b.dra"});
    (void)drawing("maps/c.dra");
    // Lies in the same folder but is not of the layer's type, so it must not be offered.
    home->writeFile("maps/notes.txt", "not a drawing");
    // Kept to compare addresses later: b.dra moves from index 1 to 0, and the same object must
    // still be there rather than a freshly loaded one.
    const TlayerFile* keptB = layer->a[1].get();
    page->setLayer(layer.get());
    std::vector<std::string> offered;
    std::vector<bool> preselected;
    bool multi = false;
    std::string caption;
    // The list and the dialog exist only while the dialog is up, and both pointers are null again
    // afterwards. The script therefore copies what it sees into locals, which are checked once the
    // click returns.
    hb->script([&] {
        ASSERT_NE(page->lb, nullptr);
        multi = page->lb->multiSelect();
        caption = page->dlg->caption();
        for (int32_t i = 0; i < page->lb->items().count(); ++i) {
            offered.push_back(page->lb->items()[i]);
            preselected.push_back(page->lb->selected(i));
        }
        page->lb->setSelected(page->lb->items().indexOf("a.dra"), false);
        page->lb->setSelected(page->lb->items().indexOf("c.dra"), true);
        // Ends the dialog; without a modal result the click that opened it would not return.
        page->dlg->setModalResult(mrOk);
    });
    click(*page->changeBut);
    EXPECT_TRUE(multi);
    EXPECT_EQ(caption, "Choose files");
    EXPECT_EQ(offered, (std::vector<std::string>{"a.dra", "b.dra", "c.dra"}));
    EXPECT_EQ(preselected, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(layerFiles(), (std::vector<std::string>{"b.dra", "c.dra"}));
    EXPECT_EQ(layer->a[0].get(), keptB);
    EXPECT_EQ(rows(), (std::vector<std::string>{"b.dra", "c.dra"}));
    EXPECT_EQ(page->lb, nullptr);
    EXPECT_EQ(page->dlg, nullptr);
    // Only the accepted dialog counts; filling the page and changing the selection inside the
    // dialog report nothing.
    EXPECT_EQ(changes, 1);

    // Cancel changes nothing.
    hb->script([&] { page->dlg->setModalResult(mrCancel); });
    click(*page->changeBut);
    EXPECT_EQ(layerFiles(), (std::vector<std::string>{"b.dra", "c.dra"}));
}

// A layer of WMS link files takes one file only.
TEST_F(TfilesPageTest, AWmsLinkLayerChoosesOneFile) {
    layer->ftype = 166;
    page->setLayer(layer.get());
    // Starts as true, the opposite of what is expected, so the check below fails if the script
    // never runs.
    bool multi = true;
    std::string caption;
    hb->script([&] {
        multi = page->lb->multiSelect();
        caption = page->dlg->caption();
        page->dlg->setModalResult(mrCancel);
    });
    click(*page->changeBut);
    EXPECT_FALSE(multi);
    EXPECT_EQ(caption, "Choose file");
}

} // namespace
} // namespace qv::test
