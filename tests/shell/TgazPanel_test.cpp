// The gazetteer manager: its menu and editor hosted in a form of the test's own, working on the
// system gazetteers and the project's gazetteer; and the Resources tab that hosts it.
#include "PanelsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "editors/resources/TresourcePage.h"
#include "formats/TwriteSHP.h"
#include "navigation/Tgaz.h"
#include "navigation/TgazDlg.h"
#include "navigation/TgazPanel.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test::TgazPanel_test {
namespace {

using Lines = std::vector<std::string>;

// Puts the menu panel and the editor page side by side in one form and joins them both ways: the
// panel holds gazPage, the page holds panel, and the page's onClose runs the panel's doClose. The
// picker, message and done hooks are lambdas that record each call. A test sets answer, calls
// click, and then reads the menu states, the page's fields, sysGaz and proj->gaz.
class GazManager : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // Both pointers are set before the panel and the page are built. project only borrows what
        // proj owns; sysGaz is owned by this fixture, so TearDown deletes it.
        project = proj.get();
        sysGaz = new Tgaz();
        form->setBounds(0, 0, 900, 600);
        panel = new Tgazpanel(form.get());
        panel->setParent(form.get());
        panel->setBounds(0, 0, 250, panel->height());
        page = new TgazPage(form.get());
        page->setParent(form.get());
        page->setBounds(250, 0, 640, 500);
        page->setVisible(false);
        panel->gazPage = page;
        page->panel = panel;
        page->onClose = {panel, &Tgazpanel::doClose};
        // Stands in for the file dialog: answer is the chosen path, and an empty answer means
        // cancelled. Each call appends to both vectors, so offered[i] and saved[i] describe the
        // same request.
        panel->onPickFile = [this](bool save, const std::vector<int32_t>& types) {
            offered.push_back(types);
            saved.push_back(save);
            return answer;
        };
        panel->onMessage = [this](const std::string& m) { messages.push_back(m); };
        panel->onDone = [this] { ++dones; };
        app->processMessages();
    }
    void TearDown() override {
        // The panel and the page go before sysGaz, the data they work on, and all three before the
        // base class cleans up. The pointers are then nulled so that nothing later follows them to
        // a deleted object.
        delete panel;
        delete page;
        delete sysGaz;
        sysGaz = nullptr;
        project = nullptr;
        PanelsFixture::TearDown();
    }
    // Imitates a menu choice by writing the ids the menu would hold and calling the handler
    // directly. top is the id of the parent item, 0 for the main menu. Under item 2, id 99 is the
    // project's gazetteer and a system gazetteer has 100 plus its index, so click(100, 2) opens
    // the first one.
    void click(int32_t id, int32_t top = 0) {
        panel->sidemenu->ftopid = top;
        panel->sidemenu->fid = id;
        panel->doClick(panel->sidemenu);
    }
    // The result of find is used unchecked, so id has to belong to an item of the menu.
    [[nodiscard]] bool enabled(int32_t id) const { return panel->sidemenu->find(id)->fenabled; }
    // Reads the list box and not the gazetteer, so a test that compares both proves that an edit
    // reached the display as well as the data.
    [[nodiscard]] Lines shown() const {
        Lines out;
        for (int32_t i = 0; i < page->listBox->items().count(); ++i)
            out.push_back(page->listBox->items()[i]);
        return out;
    }
    // The index is set first because doListClick fills the fields from the row that is selected
    // when it runs.
    void row(int32_t i) {
        page->listBox->setItemIndex(i);
        page->doListClick(page->listBox);
    }
    // Text typed into a field: the field's change event follows.
    static void type(TeditPlus* e, const std::string& text) {
        e->setText(text);
        e->onChange(e);
    }
    static void type(Tedit* e, const std::string& text) {
        e->settext(text);
        e->onChange(e);
    }
    // The scale box takes typed text through onTextEdit, not through onChange as the edit fields
    // do.
    void typeScale(const std::string& text) {
        page->scaleBox->settext(text);
        page->scaleBox->onTextEdit(page->scaleBox);
    }

    Tgazpanel* panel = nullptr;
    TgazPage* page = nullptr;
    std::string answer;
    std::vector<std::vector<int32_t>> offered;
    std::vector<bool> saved;
    Lines messages;
    int dones = 0;
};

TEST_F(GazManager, MenuStatesFollowWhatIsOpen) {
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(5));
    EXPECT_FALSE(page->visible());
    sysGaz->addGazetteer("Towns", {"A=1,2,3"});
    sysGaz->addGazetteer("Hills");
    // Adding may have set the changed flag. Clearing it here means that the flag found set further
    // down comes from opening a list.
    sysGaz->setchanged(false);

    // The sub-menu lists the project's gazetteer, then every system gazetteer.
    Tsidemenuitem* edit = panel->sidemenu->find(2);
    // The entries are built when the sub-menu is populated, so this call has to come before they
    // are read. With two system gazetteers it gives three entries: 99, 100 for Towns and 101 for
    // Hills.
    panel->doPopulate(edit);
    ASSERT_EQ(edit->menu->getcount(), 3);
    EXPECT_EQ(edit->menu->getMi(0)->caption, "current projects gazetteer");
    EXPECT_EQ(edit->menu->getMi(0)->id, 99);
    EXPECT_TRUE(edit->menu->getMi(0)->endOfGroup);
    EXPECT_EQ(edit->menu->getMi(2)->caption, "Hills");
    EXPECT_EQ(edit->menu->getMi(2)->id, 101);
    EXPECT_EQ(edit->menu->getMi(2)->hint, "Hills");
    // Exporting everything depends on there being system gazetteers, not on one being open;
    // deleting needs an open one and so stays off.
    EXPECT_TRUE(enabled(7));
    EXPECT_FALSE(enabled(3));

    // A system gazetteer: its name can be edited, it can be deleted and exported. Opening any
    // list marks the gazetteers changed.
    click(100, 2);
    EXPECT_TRUE(page->visible());
    EXPECT_EQ(page->fname, "Towns");
    EXPECT_EQ(page->current, 0);
    EXPECT_EQ(page->nameedit->getText(), "Towns");
    EXPECT_TRUE(page->nameedit->getenabled());
    EXPECT_TRUE(enabled(3));
    EXPECT_TRUE(enabled(5));
    EXPECT_TRUE(sysGaz->fchanged);
    EXPECT_EQ(shown(), Lines{"A=1,2,3"});
    // The list has a single line and no row is selected, so there is nothing to sort or delete
    // yet.
    EXPECT_FALSE(page->sortBut->enabled());
    EXPECT_FALSE(page->delbut->enabled());

    // The project's gazetteer: no name to edit, nothing to delete.
    proj->gaz.add("Home=5,6,2500");
    click(99, 2);
    // current is -1 both for the project's gazetteer and when nothing is open, as at the end of
    // this test. Only the page's visibility tells the two apart.
    EXPECT_EQ(page->current, -1);
    EXPECT_TRUE(page->visible());
    EXPECT_FALSE(page->nameedit->getenabled());
    EXPECT_FALSE(enabled(3));
    EXPECT_TRUE(enabled(5));
    EXPECT_EQ(shown(), Lines{"Home=5,6,2500"});
    // It cannot be exported one by one.
    answer = home->path() + "project.gaz";
    // Item 5 is enabled for the project's list, yet choosing it ends in a message. answer names a
    // real path, so the missing file cannot be the result of a cancelled picker.
    click(5);
    EXPECT_EQ(messages, Lines{"export failed"});
    EXPECT_FALSE(std::filesystem::exists(answer));

    // Deleting the open system gazetteer hides the page.
    click(101, 2);
    click(3);
    EXPECT_EQ(sysGaz->names(), Lines{"Towns"});
    EXPECT_FALSE(page->visible());
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(5));
    EXPECT_EQ(page->current, -1);
    // With no gazetteer left, "export all" is off.
    sysGaz->Delete(0);
    panel->doPopulate(edit);
    EXPECT_FALSE(enabled(7));
}

TEST_F(GazManager, NewGazetteersAreNamedUniquelyAndATakenNameIsRefused) {
    click(1);
    // The name "new" is taken by now, so the second gazetteer gets the suffix " (1)". It is also
    // the one left open, at index 1.
    click(1);
    EXPECT_EQ(sysGaz->names(), (Lines{"new", "new (1)"}));
    EXPECT_EQ(page->fname, "new (1)");
    EXPECT_EQ(page->current, 1);

    // Another gazetteer's name, in any case, is refused and leaves both names.
    type(page->nameedit, "NEW");
    EXPECT_FALSE(page->nameedit->valid());
    EXPECT_EQ(sysGaz->names(), (Lines{"new", "new (1)"}));
    // Its own name is fine; a free name renames it at once.
    type(page->nameedit, "New (1)");
    EXPECT_TRUE(page->nameedit->valid());
    type(page->nameedit, "Castles");
    EXPECT_TRUE(page->nameedit->valid());
    EXPECT_EQ(sysGaz->names(), (Lines{"new", "Castles"}));
    EXPECT_EQ(page->fname, "Castles");
}

TEST_F(GazManager, EntriesAreAddedEditedDeletedAndSorted) {
    // The two lines cover both kinds of coordinates: b has small values that are treated as
    // degrees, C has large ones that are treated as metres. The stored scale of b is 0 on purpose,
    // for the check on unusable scales below.
    sysGaz->addGazetteer("Walks", {"b=1.5,2.5,0", "C=300000,400000,25000"});
    click(100, 2);
    sysGaz->setchanged(false);

    // The new entry goes to the end and becomes the selected row, index 2 of three lines, which is
    // why the delete button is on without a click in the list.
    page->doAdd(page->addbut);
    EXPECT_TRUE(sysGaz->fchanged);
    EXPECT_EQ(shown(), (Lines{"b=1.5,2.5,0", "C=300000,400000,25000", "new=0,0,10000"}));
    EXPECT_EQ(page->index, 2);
    EXPECT_TRUE(page->delbut->enabled());
    EXPECT_TRUE(page->sortBut->enabled());

    // Fields of a row; a scale below 1 reads as 10000.
    row(0);
    EXPECT_EQ(page->name, "b");
    EXPECT_EQ(page->scale, 10000);
    EXPECT_EQ(page->itemedit->getText(), "b");
    EXPECT_EQ(page->xedit->gettext(), "1.500000");
    EXPECT_EQ(page->scaleBox->getselId(), 10000);

    // Metres stay whole: a fractional x is rounded once an entry is edited.
    sysGaz->getgaz(0)[1] = "C=300000.7,400000.2,25000";
    page->load(&sysGaz->getgaz(0));
    row(1);
    // The first "=" of a line ends the name, so one typed into the name is turned into a space.
    // The edit rewrites the whole line: x goes from 300000.7 to 300001 and y from 400000.2 to
    // 400000.
    type(page->itemedit, "Crag=top");
    EXPECT_EQ(sysGaz->getgaz(0)[1], "Crag top=300001,400000,25000");
    EXPECT_EQ(shown()[1], "Crag top=300001,400000,25000");
    type(page->yedit, "400123.4");
    EXPECT_EQ(sysGaz->getgaz(0)[1], "Crag top=300001,400123,25000");

    // Degrees keep six decimals.
    row(0);
    // Changing x alone also rewrites the rest of the line from the page's fields: y turns from 2.5
    // into 2.500000, and the stored scale 0 into the 10000 that the page read for it.
    type(page->xedit, "-3.1234567");
    EXPECT_EQ(sysGaz->getgaz(0)[0], "b=-3.123457,2.500000,10000");

    // Scales: "1:" is dropped; 0 and text change nothing.
    row(1);
    // The order of the rows matters. "0", "abc" and "1:-5" are refused and must leave the 2500 set
    // by the first row, and 7000 shows that a scale is also taken without "1:".
    const struct {
        const char* typed;
        int32_t scale;
    } scales[] = {{"1:2500", 2500}, {"0", 2500}, {"abc", 2500}, {"1:-5", 2500}, {"7000", 7000}};
    for (const auto& s : scales) {
        typeScale(s.typed);
        EXPECT_EQ(page->scale, s.scale) << s.typed;
        EXPECT_EQ(sysGaz->getgaz(0)[1], "Crag top=300001,400123," + std::to_string(s.scale))
            << s.typed;
    }

    // Sorting is by the whole line, ignoring case, and drops the selection.
    page->doSort(page->sortBut);
    EXPECT_EQ(sysGaz->getgaz(0), (Lines{"b=-3.123457,2.500000,10000", "Crag top=300001,400123,7000",
                                        "new=0,0,10000"}));
    EXPECT_EQ(page->index, -1);
    EXPECT_FALSE(page->itemedit->getenabled());

    // After the sort, row 1 is "Crag top". Deleting it selects no neighbour: the fields return to
    // an empty name and the scale 10000.
    row(1);
    page->doDelete(page->delbut);
    EXPECT_EQ(sysGaz->getgaz(0), (Lines{"b=-3.123457,2.500000,10000", "new=0,0,10000"}));
    EXPECT_EQ(shown(), sysGaz->getgaz(0));
    EXPECT_EQ(page->index, -1);
    EXPECT_EQ(page->name, "");
    EXPECT_EQ(page->scale, 10000);
    EXPECT_FALSE(page->delbut->enabled());
}

// The open list stays the one edited while the navigation commands add gazetteers around it.
TEST_F(GazManager, AnOpenListOutlivesGazetteersAddedBesideIt) {
    sysGaz->addGazetteer("Towns", {"A=1000,2000,3"});
    click(100, 2);
    // Each round uses a new name and so adds a gazetteer. Forty of them make a container that
    // moves its elements as it grows do so several times, and the page, which was given the
    // address of its list, must still reach the first one.
    for (int i = 0; i < 40; ++i)
        sysGaz->add("more " + std::to_string(i), "x", 1, 2, 3);
    row(0);
    type(page->itemedit, "Abbey");
    EXPECT_EQ(sysGaz->getgaz(0), Lines{"Abbey=1000,2000,3"});
    EXPECT_EQ(shown(), Lines{"Abbey=1000,2000,3"});
}

TEST_F(GazManager, TheProjectsGazetteerIsEditedInPlace) {
    // A system gazetteer that happens to bear the project list's name stays out of it.
    sysGaz->addGazetteer("project gazetteer", {"Other=1,2,3"});
    proj->gaz.add("Home=5,6,2500");
    click(99, 2);
    EXPECT_EQ(page->current, -1);
    EXPECT_EQ(shown(), Lines{"Home=5,6,2500"});
    EXPECT_FALSE(enabled(3));
    page->doAdd(page->addbut);
    // In a gazetteer file a line that starts with "[" opens a section, as in the set imported
    // further down. The bracket becomes "(", so the entry cannot be taken for such a header.
    type(page->itemedit, "[Gate");
    EXPECT_EQ(proj->gaz.count(), 2);
    EXPECT_EQ(proj->gaz[1], "(Gate=0,0,10000");
    // "(" comes before "H", so the new entry moves to the front. The result is read from proj->gaz
    // itself: edits need no separate save step.
    page->doSort(page->sortBut);
    EXPECT_EQ(proj->gaz[0], "(Gate=0,0,10000");
}

TEST_F(GazManager, TheScaleListRunsThroughEachDecadeUpToTheLargest32BitScale) {
    const std::vector<int32_t> v = TgazPage::scaleValues();
    ASSERT_GE(v.size(), 14u);
    // The steps are 1 up to 10 and 5 from there on, which gives 10, 15, 20, 25, 30.
    EXPECT_EQ((std::vector<int32_t>(v.begin(), v.begin() + 14)),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30}));
    // Counting, and not just searching, also catches a scale listed twice where two decades meet.
    // 12 and 13 lie between the steps and must be missing.
    for (const int32_t s : {12, 13, 2500, 25000, 250000, 1250000})
        EXPECT_EQ(std::count(v.begin(), v.end(), s), s == 12 || s == 13 ? 0 : 1) << s;
    // A 32-bit signed integer ends at 2147483647, so a next value such as 2500000000 would
    // overflow.
    EXPECT_EQ(v.back(), 2000000000);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // The page offers them as "1:" and the scale, with the scale as id.
    ASSERT_EQ(page->scaleBox->items().count(), static_cast<int32_t>(v.size()));
    EXPECT_EQ(page->scaleBox->items()[5], "1:6");
    EXPECT_EQ(page->scaleBox->getID(5), 6);
}

TEST_F(GazManager, ImportsAndExportsGoThroughTheFilePicker) {
    // Import a CSV: it opens as the last gazetteer.
    answer = home->writeFile("Trig points.csv", "item,x,y,scale\r\n\"Pen, top\",1,2,3\r\n");
    click(4);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], (std::vector<int32_t>{1, 6, 27, 203}));
    EXPECT_FALSE(saved[0]);
    EXPECT_EQ(sysGaz->names(), Lines{"Trig points"});
    EXPECT_EQ(page->fname, "Trig points");
    EXPECT_EQ(shown(), Lines{"Pen, top=1,2,3"});

    // Export it: "done", and the file reads back.
    answer = home->path() + "out.gaz";
    click(5);
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(saved.back());
    // Only the section itself is searched for, so the test does not depend on what the file holds
    // before or after it.
    EXPECT_NE(slurp(answer).find("[gazetteer:Trig points]\r\nPen, top=1,2,3\r\n"),
              std::string::npos);

    // A drawing asks which column names the locations; cancelling imports nothing.
    TgobArray g;
    g.addPoint(5, 6)->fcaption = "Mill";
    const std::string dra = home->path() + "mills.dra";
    ASSERT_TRUE(r_formats::SaveVectorFile(g, dra));
    answer = dra;
    int32_t asked = 0;
    bool accept = false;
    // The hook sets field even when it returns false. That the first import adds nothing therefore
    // shows that the return value decides, not the field. accept is captured by reference, so the
    // same hook agrees the second time.
    panel->onPickNameField = [&](const std::string& file, int32_t& field) {
        ++asked;
        EXPECT_EQ(file, dra);
        field = gobcol::caption;
        return accept;
    };
    click(4);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sysGaz->count(), 1);
    accept = true;
    click(4);
    ASSERT_EQ(sysGaz->names(), (Lines{"Trig points", "mills"}));
    EXPECT_EQ(shown(), Lines{"Mill=5.0000,6.0000,10000"});

    // A set: the first gazetteer added opens.
    answer = home->writeFile("set.gaz", "[gazetteers]\r\ngazetteers=2\r\n[gazetteer:Mills]\r\n"
                                        "A=1,2,3\r\n[gazetteer:Fords]\r\nB=1,2,3\r\n");
    click(6);
    EXPECT_EQ(offered.back(), std::vector<int32_t>{203});
    EXPECT_EQ(sysGaz->names(), (Lines{"Trig points", "mills", "Mills (1)", "Fords"}));
    EXPECT_EQ(page->fname, "Mills (1)");

    // Everything at once, then with nothing to write.
    answer = home->path() + "all.gaz";
    click(7);
    EXPECT_EQ(dones, 2);
    // A second, separate Tgaz reads the file, so the names compared come from the disk and not
    // from the gazetteers in memory.
    Tgaz back;
    back.loadfromFile(answer);
    EXPECT_EQ(back.names(), sysGaz->names());
    sysGaz->clear();
    answer = home->path() + "none.gaz";
    click(7);
    EXPECT_EQ(messages, Lines{"export failed: no gazetteers found"});
    EXPECT_FALSE(std::filesystem::exists(answer));
    // A cancelled picker does nothing.
    answer.clear();
    click(4);
    click(7);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(GazManager, WithoutAHookTheGoToDialogAsksForTheNameField) {
    TgobArray g;
    // The drawing carries a caption and a column of its own with different texts, so the imported
    // name tells which field was used.
    g.getColumns().findOrAdd("NAME", 1);
    Tgob* mill = g.addPoint(7, 8);
    mill->fcaption = "a caption";
    mill->setRawValue(0, "Old Mill");
    answer = home->path() + "named.dra";
    ASSERT_TRUE(r_formats::SaveVectorFile(g, answer));
    struct Case {
        int32_t row; // -1 cancels
        Lines lines;
    };
    const Case cases[] = {
        {-1, {}}, {0, {"a caption=7.0000,8.0000,10000"}}, {2, {"Old Mill=7.0000,8.0000,10000"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Emptied in every round, so that the one gazetteer at index 0 can only come from this
        // case.
        sysGaz->clear();
        // The script is handed over before click(4), because that call opens the dialog and the
        // answer has to be given while it is up. The lambda finds the visible TgazDlg among the
        // screen's forms and works its controls.
        hb->script([&c] {
            TgazDlg* d = nullptr;
            const plat::ui::TScreen& sc = plat::ui::screen();
            for (int i = 0; i < sc.formCount() && !d; ++i)
                if (auto* f = dynamic_cast<TgazDlg*>(sc.forms(i)); f && f->visible())
                    d = f;
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->option, 5);
            ASSERT_EQ(d->colBox->items().count(), 3);
            if (c.row < 0) {
                d->doCancel(d->cancelBut);
                return;
            }
            // Row 0 is the caption and row 2 the NAME column of the drawing. The change handler is
            // called by hand before OK so that the dialog takes over the new row.
            d->colBox->setIndex(c.row);
            d->doColChange(d->colBox);
            d->doOk(d->okBut);
        });
        click(4);
        if (c.lines.empty()) {
            EXPECT_EQ(sysGaz->count(), 0);
        } else {
            ASSERT_EQ(sysGaz->count(), 1);
            EXPECT_EQ(sysGaz->getgaz(0), c.lines);
        }
    }
}

TEST_F(GazManager, TheCloseCrossClosesTheEditor) {
    sysGaz->addGazetteer("Towns", {"A=1,2,3"});
    click(100, 2);
    app->processMessages();
    ASSERT_TRUE(page->visible());
    const TRect cross = page->closeBox;
    // closeBox is relative to the page while moveTo works on the form, so the page's left and top
    // are added to the centre of the cross. The mouse move sets hit, and doClick goes by hit, not
    // by a position of its own.
    moveTo(*form, page->left() + cross.left + cross.width() / 2,
           page->top() + cross.top + cross.height() / 2);
    EXPECT_EQ(page->hit, 1);
    page->doClick(page);
    EXPECT_FALSE(page->visible());
    // The click went through onClose to the panel's doClose, which is why the menu items are off
    // as well as the page being hidden.
    EXPECT_EQ(page->fname, "");
    EXPECT_FALSE(enabled(3));
    EXPECT_FALSE(enabled(5));
    // Away from the cross a click on the page does nothing.
    click(100, 2);
    moveTo(*form, page->left() + 5, page->top() + page->height() - 5);
    EXPECT_EQ(page->hit, 0);
    page->doClick(page);
    EXPECT_TRUE(page->visible());
}

TEST_F(GazManager, TheResourcesTabHostsTheManagerOnItsGazetteersItem) {
    auto* resources = new TresourcePage(form.get(), nullptr);
    resources->setBounds(0, 0, 900, 600);
    ASSERT_NE(resources->fbar->find(61), nullptr);
    // The panel and the page are made only when item 61 is first opened.
    EXPECT_EQ(resources->gazpanel, nullptr);
    resources->fbar->open(61);
    app->processMessages();
    ASSERT_NE(resources->gazpanel, nullptr);
    ASSERT_NE(resources->gazPage, nullptr);
    // The tab has to make the same links in both directions that SetUp makes by hand; a missing
    // one would leave the menu or the editor without its partner.
    EXPECT_EQ(resources->gazpanel->gazPage, resources->gazPage);
    EXPECT_EQ(resources->gazPage->panel, resources->gazpanel);
    EXPECT_FALSE(resources->gazPage->visible());
    EXPECT_EQ(resources->gazPage->left(), resources->fbar->width());
    // The page's close cross reaches the menu.
    EXPECT_TRUE(resources->gazPage->onClose ==
                plat::TNotifyEvent(resources->gazpanel, &Tgazpanel::doClose));
    // Opened again, the same panel is used.
    Tgazpanel* first = resources->gazpanel;
    resources->fbar->open(61);
    app->processMessages();
    EXPECT_EQ(resources->gazpanel, first);
    delete resources;
}

} // namespace
} // namespace qv::test::TgazPanel_test
