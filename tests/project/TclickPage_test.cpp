/*
 * Drives the page that edits a layer's click action and checks both what it shows and what it
 * writes into the layer's click choice. A test sets the choice and hands the layer to the page, or
 * changes the option afterwards and has the page refresh itself. It then acts through a box, an
 * edit, the token list or the file button. The page points its current edit at the one belonging
 * to the chosen action, and the same command text is carried from one action to the next. That
 * edit is null when the action takes no text, so tests look at it only after an action with a text
 * is shown.
 */
#include "editors/EditorsFixture.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "objects/TgobArray.h"
#include "page/TtokenMan.h"
#include "project/TclickChoice.h"
#include "project/TclickPage.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Builds a layer of one file over a collection owned by the fixture, with the page on the shared
// form. The layer, its file and the click choice are linked by plain pointers, so the order of
// building and freeing matters.
class TclickPageTest : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        // The column list must have its entry before that entry is named. The name "parish" is
        // what makes "<parish>" a known token in the tests below.
        objects.getColumns().setcount(1);
        objects.getColumns().a[0]->name = "parish";
        layer = std::make_unique<Tlayer>();
        layer->ftype = 1;
        layer->fileClass = 1;
        layer->a.push_back(std::make_unique<TlayerFile>(home->path() + "none.dra"));
        // The file only borrows the collection, which is a member of the fixture.
        layer->a.front()->fg = &objects;
        layer->clickChoice = std::make_unique<TclickChoice>();
        cc = layer->clickChoice.get();
        // The choice asks the layer's file, not the layer, which columns exist.
        cc->layer = layer->a.front().get();
        doc = home->writeFile("notes.pdf", "%PDF-1.4\n");
        page = new TclickPage(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 400);
        page->onChange = {this, &TclickPageTest::changed};
    }
    void TearDown() override {
        // The page goes first, since it still refers to the layer. The borrowed collection is then
        // detached before the layer and its file are freed.
        delete page;
        layer->a.front()->fg = nullptr;
        layer.reset();
        EditorsFixture::TearDown();
    }
    void changed(plat::TObject*) { ++changes; }
    // Clicks near the left edge at half height, as a user would on the box's mark, and waits a
    // little so that the click is handled before the test looks.
    void choose(TcheckBox& box) {
        clickAt(box, {4, box.height() / 2});
        wait(30);
    }
    void type(const std::string& text) {
        // Setting the text and reporting it are two steps here: the page's handler is called
        // directly instead of waiting for an event from the edit.
        page->ed->setText(text);
        page->doClick(page->ed);
    }
    [[nodiscard]] std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < page->tokenBox->items().count(); ++i)
            out.push_back(page->tokenBox->items()[i]);
        return out;
    }
    // Reads the project's changed mark from the settings, where it is kept as the text "yes" or
    // "no".
    static std::string changedFlag() {
        return r_base::settings().readString("settings", "changed", "");
    }

    TgobArray objects;
    std::unique_ptr<Tlayer> layer;
    TclickChoice* cc = nullptr;
    TclickPage* page = nullptr;
    std::string doc;
    int changes = 0;
};

// A layer never given an action shows the attributes box checked, no edit and no tokens.
TEST_F(TclickPageTest, ANewLayerShowsAttributes) {
    page->setLayer(layer.get());
    EXPECT_TRUE(page->attBox->checked());
    for (TcheckBox* b : {page->docBox, page->webBox, page->exeBox, page->projBox}) {
        EXPECT_FALSE(b->checked());
        EXPECT_TRUE(b->enabled());
    }
    // Showing attributes needs no command text, so there is no current edit at all.
    EXPECT_EQ(page->ed, nullptr);
    for (Tedit* e : {page->docEdit, page->webEdit, page->exeEdit, page->projEdit})
        EXPECT_FALSE(e->visible());
    EXPECT_FALSE(page->tokenBox->visible());
    EXPECT_FALSE(page->openBut->visible());
    EXPECT_FALSE(page->multiBox->visible());
}

// Only a text the click choice accepts is stored; an invalid one is marked and the stored
// command keeps its last valid value.
TEST_F(TclickPageTest, OnlyValidTextsAreStored) {
    // The blank in the program's name makes the quotes in the accepted cases necessary.
    const std::string prog = home->writeFile("my tool", "#!/bin/sh\n");
    struct Case {
        uint32_t option;
        std::string text;
        bool valid;
    };
    // A missing file is refused, but "<qv_id>.pdf" passes because its name is known only once an
    // object is clicked. An unknown token is refused even though it too hides the final name,
    // while "<parish>" is accepted as a column of the layer.
    const std::vector<Case> cases = {
        {TclickChoice::kDocument, doc, true},
        {TclickChoice::kDocument, home->path() + "missing.pdf", false},
        {TclickChoice::kDocument, "<qv_id>.pdf", true},
        {TclickChoice::kDocument, "", false},
        {TclickChoice::kDocument, "<no such token>.pdf", false},
        {TclickChoice::kDocument, "<parish>.pdf", true},
        {TclickChoice::kWeb, "example.org/maps", true},
        {TclickChoice::kWeb, "", false},
        {TclickChoice::kProgram, "\"" + prog + "\" --open <qv_id>", true},
        {TclickChoice::kProgram, "\"" + prog + "\" --open", true},
        {TclickChoice::kProgram, home->path() + "nothing here", false},
        {TclickChoice::kProject, doc, true},
        {TclickChoice::kProject, home->path() + "gone.geo", false},
    };
    page->setLayer(layer.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cc->option = c.option;
        // The marker is put back for each case, so a refused text can be told from one that was
        // stored, whatever the case before did.
        cc->commandLine = "before";
        // The choice was changed behind the page's back, so the page has to read it again before
        // its current edit fits the option.
        page->updateButtons();
        ASSERT_NE(page->ed, nullptr);
        type(c.text);
        EXPECT_EQ(page->ed->valid(), c.valid);
        EXPECT_EQ(cc->commandLine, c.valid ? c.text : "before");
        EXPECT_EQ(page->ed->gettext(), c.text) << "an invalid text stays in its edit";
    }
}

// The token list by action: "<root>" only for documents and programs, then the object's own
// tokens, the layer's columns and the project tokens.
TEST_F(TclickPageTest, TheTokenListFollowsTheAction) {
    TtokenMan tm(home->path() + "tokens.txt", true);
    tm.projectList().add("client=Parish council");
    TtokenMan* saved = tokenman;
    // The page reads project tokens through this global pointer. The manager is local to the test,
    // so the old pointer is put back at the end, before the manager is gone.
    tokenman = &tm;
    const std::vector<std::string> common = {"<qv_id>", "<qv_caption>", "<qv_stylenum>", "<parish>",
                                             "<client>"};
    // The two folder tokens come before the common ones, so "<qv_id>" is at index 2 for documents
    // and programs but at index 0 for the other two actions.
    std::vector<std::string> withRoot = {"<root>", "<root parent>"};
    withRoot.insert(withRoot.end(), common.begin(), common.end());
    page->setLayer(layer.get());
    for (uint32_t o : {TclickChoice::kDocument, TclickChoice::kWeb, TclickChoice::kProgram,
                       TclickChoice::kProject}) {
        SCOPED_TRACE(o);
        cc->option = o;
        page->updateButtons();
        const bool root = o == TclickChoice::kDocument || o == TclickChoice::kProgram;
        EXPECT_EQ(listed(), root ? withRoot : common);
        EXPECT_TRUE(page->tokenBox->visible());
        // A web address is not picked from the disk, so that action has no file button.
        EXPECT_EQ(page->openBut->visible(), o != TclickChoice::kWeb);
    }
    cc->option = TclickChoice::kAttributes;
    page->updateButtons();
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(page->tokenBox->visible());
    tokenman = saved;
}

// A chosen token lands at the caret of the current edit, replacing a selection, and the list's
// selection is cleared.
TEST_F(TclickPageTest, ATokenLandsAtTheCaret) {
    cc->option = TclickChoice::kDocument;
    page->setLayer(layer.get());
    type("/srv/docs/.pdf");
    // "/srv/docs/" is 10 characters long, so the caret stands just before ".pdf".
    page->ed->setSelStart(10);
    page->ed->setSelLength(0);
    page->tokenBox->setItemIndex(2); // "<qv_id>"
    page->doClick(page->tokenBox);
    EXPECT_EQ(page->ed->gettext(), "/srv/docs/<qv_id>.pdf");
    // The text typed at first names no existing file. With the token in it the text becomes
    // acceptable, and so it reaches the stored command.
    EXPECT_EQ(cc->commandLine, "/srv/docs/<qv_id>.pdf");
    EXPECT_EQ(page->tokenBox->itemIndex(), -1);
    // A selection is replaced.
    page->ed->setSelStart(10);
    // The token inserted before is 7 characters long, so the selection covers exactly "<qv_id>"
    // and the new token takes its place.
    page->ed->setSelLength(7);
    page->tokenBox->setItemIndex(3); // "<qv_caption>"
    page->doClick(page->tokenBox);
    EXPECT_EQ(page->ed->gettext(), "/srv/docs/<qv_caption>.pdf");
}

// Switching the action shows the one command text in the new action's edit; the file button
// fills the edit, and clearing it leaves the stored command as it was.
TEST_F(TclickPageTest, SwitchingTheActionKeepsTheText) {
    page->setLayer(layer.get());
    choose(*page->docBox);
    EXPECT_EQ(cc->option, TclickChoice::kDocument);
    EXPECT_TRUE(page->docBox->checked());
    EXPECT_FALSE(page->attBox->checked());
    // The button's file name is set by hand and the click reported, which stands in for choosing a
    // file in a dialog.
    page->openBut->fname = doc;
    page->doClick(page->openBut);
    EXPECT_EQ(page->docEdit->gettext(), doc);
    EXPECT_EQ(cc->commandLine, doc);
    choose(*page->webBox);
    EXPECT_EQ(cc->option, TclickChoice::kWeb);
    EXPECT_EQ(page->ed, page->webEdit);
    EXPECT_TRUE(page->webEdit->visible());
    EXPECT_FALSE(page->docEdit->visible());
    // The file path is shown unchanged as a web address: the text belongs to the choice and not to
    // one action's edit.
    EXPECT_EQ(page->webEdit->gettext(), doc);
    choose(*page->projBox);
    page->openBut->fname.clear(); // the button's "clear" entry
    page->doClick(page->openBut);
    EXPECT_FALSE(page->projEdit->valid());
    // The cleared text is refused for a project, so the path stored earlier stays in place
    // although the edit no longer shows it.
    EXPECT_EQ(cc->commandLine, doc);
    EXPECT_EQ(changes, 0) << "the page raises no change event";
}

// A layer read with version 4 links shows every action disabled and no edit.
TEST_F(TclickPageTest, LegacyLinksDisableTheActions) {
    cc->option = TclickChoice::kPerObject;
    cc->commandLine = "x";
    page->setLayer(layer.get());
    for (TcheckBox* b : {page->attBox, page->docBox, page->webBox, page->exeBox, page->projBox}) {
        EXPECT_FALSE(b->enabled());
        EXPECT_FALSE(b->checked());
    }
    EXPECT_EQ(page->ed, nullptr);
    EXPECT_FALSE(page->tokenBox->visible());
    EXPECT_FALSE(page->openBut->visible());
    // Showing the layer must not alter it: the option survives even though none of the boxes
    // stands for it.
    EXPECT_EQ(cc->option, TclickChoice::kPerObject);
}

// Edits mark the project changed, so that they are saved; an invalid text does not.
TEST_F(TclickPageTest, EditsMarkTheProjectChanged) {
    page->setLayer(layer.get());
    // The mark is cleared only after the layer is shown, so that whatever loading does to it is
    // not counted as an edit.
    r_base::clearChanged();
    choose(*page->docBox);
    EXPECT_EQ(changedFlag(), "yes");
    r_base::clearChanged();
    type(home->path() + "missing.pdf");
    EXPECT_EQ(changedFlag(), "no");
    type(doc);
    EXPECT_EQ(changedFlag(), "yes");
}

} // namespace
} // namespace qv::test
