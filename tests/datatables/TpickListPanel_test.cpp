/*
 * Checks the pick-list panel with its menu commands and the page that edits one list, both working
 * on the shared manager pickListMan. Commands go through the panel, while typing and button clicks
 * go through the page; either way the change lands in the list that the manager calls current, and
 * the page shows that list again. Tests compare the list box with the manager's data to see that
 * the two agree. A restart is imitated by stop and start: stop deletes the manager, which writes
 * the file, and start reads it anew.
 */
#include "DataFixture.h"
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tsidemenu.h"
#include "data/TpickListMan.h"
#include "data/TpickListPanel.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test::TpickListPanel_test {
namespace {

using Values = std::vector<std::string>;

// Copies the items in order, blank ones included, so that whole lists can be compared at once.
Values valuesOf(const plat::TStringList& items) {
    Values v;
    for (int i = 0; i < items.count(); ++i)
        v.push_back(items[i]);
    return v;
}

// The panel and the page in a form, over a pick-list manager reading "pickLists.txt" of the
// test's own folder.
class PickListPanelTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        form->setBounds(0, 0, 900, 600);
        dir = home->path() + "lists/";
        os->MakeDirectory(dir);
        listsFile = dir + "pickLists.txt";
        // Comes last because the manager made here needs the path and the folder set up above.
        start();
    }
    void TearDown() override {
        // Panel and page were made with the form as their owner, so they are deleted before the
        // base tears the form down.
        stop();
        ControlsFixture::TearDown();
    }
    // The program starting: the manager reads the file, the host makes the panel and page.
    void start() {
        pickListMan = new TpickListMan(listsFile);
        panel = new TpickListPanel(form.get());
        panel->setBounds(0, 0, 250, 200);
        page = new TpicklistPage(form.get());
        page->setBounds(260, 0, 620, 580);
        // The panel and the page each hold a pointer to the other, and it is the host's task to
        // set both.
        page->panel = panel;
        panel->picklistPage = page;
        app->processMessages();
    }
    // The program closing: the manager writes the file when something changed.
    void stop() {
        // The controls go before the manager they work on. The pointers are cleared so that a
        // second stop without a start in between deletes nothing.
        delete panel;
        delete page;
        panel = nullptr;
        page = nullptr;
        delete pickListMan;
        pickListMan = nullptr;
    }
    std::string textFile(const std::string& name, const std::string& text) const {
        // Binary mode leaves the line ends as the test wrote them, so files with "\n" and with
        // "\r\n" can both be tried.
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }
    void typeInto(TeditPlus* box, const std::string& text) {
        // The text is set in code and the change handler is then called directly, in the order
        // typing would cause.
        box->setText(text);
        box->onChange(box);
        app->processMessages();
    }
    void click(Tbutton* b) {
        // Calls the handler directly and so does not depend on the button being enabled; tests
        // that care about that check enabled() themselves.
        b->onClick(b);
        app->processMessages();
    }
    [[nodiscard]] Values shown() const {
        // Reads what the list box displays, whereas current() reads what the manager holds.
        Values v;
        for (int32_t i = 0; i < page->listBox->count(); ++i)
            v.push_back(page->listBox->items()[i]);
        return v;
    }
    [[nodiscard]] Values current() const {
        // Needs a current list: with current at -1 there is nothing to fetch, so tests make sure
        // of it beforehand.
        return valuesOf(*pickListMan->getitem(pickListMan->current));
    }

    std::string dir;
    std::string listsFile;
    TpickListPanel* panel = nullptr;
    TpicklistPage* page = nullptr;
};

TEST_F(PickListPanelTest, ImportMakesOneListPerGroupWithItems) {
    struct Case {
        const char* name;
        std::string text;
        Values existing; // lists made before the import, each with the item "x"
        Values names;    // the lists afterwards
        std::string current;
        Values items;
    };
    // In "[a]b]" the header runs to the last bracket and the inner one becomes a space, giving "a
    // b". A blank line between items is kept as an empty item, but the final line end adds none. A
    // name already in use leads to a separate list with a number, not to a merge.
    const std::vector<Case> cases = {
        {.name = "a header and two items",
         .text = "[colours]\r\nred\r\ngreen\r\n",
         .existing = {},
         .names = {"colours"},
         .current = "colours",
         .items = {"red", "green"}},
        {.name = "a taken name gets a number",
         .text = "[colours]\nred\ngreen\n",
         .existing = {"colours"},
         .names = {"colours", "colours (1)"},
         .current = "colours (1)",
         .items = {"red", "green"}},
        {.name = "lines without a header",
         .text = "oak\nash\n",
         .existing = {},
         .names = {"unnamed"},
         .current = "unnamed",
         .items = {"oak", "ash"}},
        {.name = "a header without items makes nothing",
         .text = "[empty]\n[trees]\noak\n\nash\n",
         .existing = {},
         .names = {"trees"},
         .current = "trees",
         .items = {"oak", "", "ash"}},
        {.name = "a header holding ] is stored under a name a section can hold",
         .text = "[a]b]\nx1\n",
         .existing = {},
         .names = {"a b"},
         .current = "a b",
         .items = {"x1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes first and removes the file afterwards, since closing may write it; the next start
        // then finds no lists from the case before.
        stop();
        std::remove(listsFile.c_str());
        start();
        // Makes the lists whose names the import has to avoid; without any, the manager starts
        // empty.
        for (const std::string& e : c.existing)
            pickListMan->addItem(e, "x");
        EXPECT_TRUE(panel->command(TpickListPanel::cmdImport, 0, textFile("in.txt", c.text)));
        Values names;
        for (int32_t i = 0; i < pickListMan->getcount(); ++i)
            names.push_back(pickListMan->getname(i));
        EXPECT_EQ(names, c.names);
        // Stops the test here if no list is current, because the lines below use the value as an
        // index.
        ASSERT_GE(pickListMan->current, 0);
        EXPECT_EQ(pickListMan->getname(pickListMan->current), c.current);
        EXPECT_EQ(current(), c.items);
        EXPECT_TRUE(page->visible());
        EXPECT_EQ(shown(), c.items);
        EXPECT_TRUE(panel->sidemenu->find(TpickListPanel::cmdExport)->fenabled);
    }
    // A file of headers only stores nothing and leaves no list current.
    stop();
    std::remove(listsFile.c_str());
    start();
    // With nothing to store the command answers false, and the page stays hidden.
    EXPECT_FALSE(panel->command(TpickListPanel::cmdImport, 0, textFile("h.txt", "[a]\n[b]\n")));
    EXPECT_EQ(pickListMan->getcount(), 0);
    EXPECT_EQ(pickListMan->current, -1);
    EXPECT_FALSE(page->visible());
}

TEST_F(PickListPanelTest, ExportThenImportGivesTheSameItemsInOrder) {
    ASSERT_TRUE(panel->command(TpickListPanel::cmdCreate, 0));
    EXPECT_EQ(pickListMan->getname(pickListMan->current), "new list");
    // A list is current at this point, so the typed title renames "new list" instead of making a
    // second one.
    typeInto(page->listEdit, "Trees");
    for (const char* item : {"oak", "Ash", "café", "beech"}) {
        // The button adds an item and selects it, and the text typed next becomes that item's
        // value.
        click(page->addbut);
        typeInto(page->itemEdit, item);
    }
    EXPECT_EQ(current(), (Values{"oak", "Ash", "café", "beech"}));
    const std::string out = dir + "trees.txt";
    ASSERT_TRUE(panel->command(TpickListPanel::cmdExport, 0, out));
    // The export is the name in brackets and then one item per line, each line ended by "\r\n", in
    // list order and not sorted.
    EXPECT_EQ(os->ReadTextFile(out), "[Trees]\r\noak\r\nAsh\r\ncafé\r\nbeech\r\n");
    // The list is deleted before the import; while "Trees" exists, the imported one would be given
    // a number after its name.
    ASSERT_TRUE(panel->command(TpickListPanel::cmdDelete, 0));
    EXPECT_EQ(pickListMan->getcount(), 0);
    EXPECT_FALSE(page->visible());
    EXPECT_FALSE(panel->sidemenu->find(TpickListPanel::cmdDelete)->fenabled);
    ASSERT_TRUE(panel->command(TpickListPanel::cmdImport, 0, out));
    EXPECT_EQ(pickListMan->getname(pickListMan->current), "Trees");
    EXPECT_EQ(current(), (Values{"oak", "Ash", "café", "beech"}));
    // The edit menu offers the lists by position.
    Tsidemenuitem* edit = panel->sidemenu->find(TpickListPanel::cmdEdit);
    // The submenu is filled on request, so the test asks for it before counting entries.
    panel->doPopulate(edit);
    ASSERT_EQ(edit->menu->getcount(), 1);
    // Entry ids are firstList plus the position of the list, so the single list here has firstList
    // itself.
    EXPECT_EQ(edit->menu->getMi(0)->id, TpickListPanel::firstList);
    // An empty path is refused even though a list is current.
    EXPECT_FALSE(panel->command(TpickListPanel::cmdExport, 0, ""));
}

TEST_F(PickListPanelTest, TheTitleBoxMakesAListAndRefusesNamesThatCannotBeKept) {
    EXPECT_FALSE(page->visible());
    pickListMan->addItem("Roads", "A1");
    // Adding an item this way may leave a list current, so it is reset explicitly for the title
    // box to meet the case without one.
    pickListMan->current = -1;
    // With no list current, a typed title makes a list of that name.
    typeInto(page->listEdit, "Rivers");
    ASSERT_GE(pickListMan->current, 0);
    EXPECT_EQ(pickListMan->getname(pickListMan->current), "Rivers");
    EXPECT_EQ(pickListMan->getcount(), 2);
    struct Case {
        const char* title;
        bool taken;
    };
    // "roads" and "ROADS" clash with Roads because case is ignored, and a bracket would break the
    // section header in the file. "Streams" has to come last: it renames the list, while the
    // refused titles expect to find it still called Rivers.
    const Case cases[] = {{.title = "roads", .taken = false},
                          {.title = "ROADS", .taken = false},
                          {.title = "a]b", .taken = false},
                          {.title = "Streams", .taken = true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        typeInto(page->listEdit, c.title);
        EXPECT_EQ(pickListMan->getname(pickListMan->current), c.taken ? c.title : "Rivers");
        EXPECT_EQ(page->listEdit->valid(), c.taken);
        // Neither a refused title nor an accepted one may add a list; with a list current, the box
        // only renames.
        EXPECT_EQ(pickListMan->getcount(), 2);
        EXPECT_GE(pickListMan->find("Roads"), 0);
    }
    // A pasted line break cannot reach a name either.
    EXPECT_FALSE(TpicklistPage::titleAllowed("two\nlines", -1));
    EXPECT_FALSE(TpicklistPage::titleAllowed("", -1));
    EXPECT_TRUE(TpicklistPage::titleAllowed("rivers", pickListMan->find("Rivers")));
}

TEST_F(PickListPanelTest, SortMoveAndEditSurviveARestart) {
    ASSERT_TRUE(panel->command(TpickListPanel::cmdImport, 0,
                               textFile("in.txt", "[birds]\nwren\nRobin\nowl\n")));
    click(page->sortBut);
    // Sorting ignores case; by character code "Robin" would come before "owl".
    EXPECT_EQ(shown(), (Values{"owl", "Robin", "wren"}));
    // Move "wren" up one place.
    page->listBox->setItemIndex(2);
    // The selection was set in code, so the page is told through the handler that a click on the
    // list box would reach.
    page->doClick(page->listBox);
    EXPECT_FALSE(page->downBut->enabled());
    EXPECT_TRUE(page->upBut->enabled());
    click(page->upBut);
    EXPECT_EQ(shown(), (Values{"owl", "wren", "Robin"}));
    // The selection follows the moved item from 2 to 1, and the manager's currentItem must agree
    // with it.
    EXPECT_EQ(page->listBox->itemIndex(), 1);
    EXPECT_EQ(pickListMan->currentItem, 1);
    // Change the first item's text.
    page->listBox->setItemIndex(0);
    page->doClick(page->listBox);
    EXPECT_FALSE(page->upBut->enabled());
    // The edit replaces the item where it stands and does not sort the list again.
    typeInto(page->itemEdit, "barn owl");
    EXPECT_EQ(shown(), (Values{"barn owl", "wren", "Robin"}));
    // Delete the last item: the selection moves up.
    page->listBox->setItemIndex(2);
    page->doClick(page->listBox);
    click(page->delBut);
    EXPECT_EQ(shown(), (Values{"barn owl", "wren"}));
    // Index 2 no longer exists after the deletion, so the selection falls back to 1 and the edit
    // box takes that item's text.
    EXPECT_EQ(page->listBox->itemIndex(), 1);
    EXPECT_EQ(page->itemEdit->getText(), "wren");
    stop();
    start();
    // The new manager has its own current list, so the saved one is looked up by name.
    ASSERT_GE(pickListMan->find("birds"), 0);
    EXPECT_EQ(valuesOf(*pickListMan->getitem(pickListMan->find("birds"))),
              (Values{"barn owl", "wren"}));
}

} // namespace
} // namespace qv::test::TpickListPanel_test
