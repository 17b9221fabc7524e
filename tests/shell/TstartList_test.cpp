// The start list on the main window: what it lists of the recent projects and layers, the macro
// lines each choice runs 10 ms after the click with redraws held back, and a click outside it
// freeing it.
#include "MainWindowFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "drawman/TdrawMan.h"
#include "navigation/TmacroHub.h"
#include "platform/ui/ShellControls.h"
#include "shell/TstartList.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

namespace qv::test::TstartList_test {
namespace {

class StartList : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        dir = home->path() + "maps/";
        std::filesystem::create_directories(dir);
    }
    TstartList& shown() {
        TVantorForm& f = open();
        runFor(300);
        f.startList = new TstartList(f);
        f.startList->display();
        app->processMessages();
        return *f.startList;
    }
    // The list's rows as "id text".
    static std::vector<std::string> rows(const TstartList& s) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s.lb->count(); ++i)
            out.push_back(std::to_string(s.lb->getID(i)) + " " + s.lb->items()[i]);
        return out;
    }
    void clickRow(TstartList& s, int32_t row) {
        const TRect r = s.lb->itemRect(row);
        const TPoint p = s.lb->clientToScreen({r.left + 20, (r.top + r.bottom) / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // A file of the scratch folder (the recent lists keep only files that exist); its name.
    std::string touch(const std::string& name) const {
        std::ofstream(dir + name) << "x";
        return dir + name;
    }
    static int32_t rowOf(const TstartList& s, const std::string& text) {
        for (int32_t i = 0; i < s.lb->count(); ++i)
            if (s.lb->items()[i] == text)
                return i;
        return -1;
    }
    std::string dir;
};

TEST_F(StartList, ListsAtMostSixteenProjectsAndTenLayersAndNothingWithoutAProject) {
    // Recent layers alone show nothing.
    for (int i = 0; i < 3; ++i)
        r_File::obtainRecent().add("layers", touch("layer" + std::to_string(i) + ".dra"));
    TstartList& s = shown();
    EXPECT_FALSE(s.visible());
    EXPECT_EQ(s.lb->count(), 0);
}

TEST_F(StartList, ShowsTheBrowseItemTheProjectsTheHeadingAndTheLayers) {
    recent = &r_File::obtainRecent();
    recent->limit = 30;
    for (int i = 0; i < 20; ++i)
        recent->add("project", touch("p" + std::to_string(i) + ".geo"));
    for (int i = 0; i < 12; ++i)
        recent->add("layers", touch("layer" + std::to_string(i) + ".dra"));
    const std::vector<std::string> projects = recent->getGroup("project");
    const std::vector<std::string> layers = recent->getGroup("layers");
    ASSERT_EQ(projects.size(), 20U);
    TstartList& s = shown();
    ASSERT_TRUE(s.visible());
    std::vector<std::string> expected = {"1 Browse for project"};
    for (int i = 0; i < 16; ++i)
        expected.push_back("0 " + projects[static_cast<std::size_t>(i)]);
    expected.push_back("2 or open new project based on...");
    for (int i = 0; i < 10; ++i)
        expected.push_back("3 " + layers[static_cast<std::size_t>(i)]);
    EXPECT_EQ(rows(s), expected);
    // At least 300 wide, centred on the window, a third down; the list shows every row.
    EXPECT_GE(s.width(), os->gp(300));
    EXPECT_EQ(s.left(), (form->clientWidth() - s.width()) / 2);
    EXPECT_EQ(s.top(), (form->clientHeight() - s.height()) / 3);
    EXPECT_EQ(s.lb->height(), s.lb->getNheight());
    EXPECT_EQ(s.lb->top() + s.lb->height(), s.height());

    // The heading is not a choice: nothing runs and the list stays.
    const std::size_t before = form->macroHub->received.size();
    clickRow(s, 17);
    runFor(50);
    EXPECT_TRUE(s.visible());
    EXPECT_TRUE(s.lastLines.empty());
    EXPECT_EQ(form->macroHub->received.size(), before);
}

TEST_F(StartList, ARecentLayerIsAddedThroughTheMacroLanguage) {
    recent = &r_File::obtainRecent();
    recent->add("project", touch("p.geo"));
    recent->add("layers", touch("older.dra"));
    recent->add("layers", touch("roads.dra"));
    TstartList& s = shown();
    const int32_t row = rowOf(s, dir + "older.dra");
    ASSERT_GE(row, 0);
    clickRow(s, row);
    // Nothing before the click is over: the choice runs 10 ms later.
    EXPECT_TRUE(s.lastLines.empty());
    runFor(20);
    EXPECT_FALSE(s.visible());
    EXPECT_EQ(s.lastLines,
              (std::vector<std::string>{"command=add layer", "filename=" + dir + "older.dra"}));
    ASSERT_FALSE(form->macroHub->received.empty());
    EXPECT_EQ(form->macroHub->received.back().command, 45);
    EXPECT_EQ(form->macroHub->received.back().filename, dir + "older.dra");
    EXPECT_EQ(recent->getGroup("layers").front(), dir + "older.dra");
}

// Records whether redraws were held back when a macro command was carried out.
class TredrawProbe final : public plat::TObject {
public:
    QV_CLASS_NAMES(TredrawProbe, "test")
    TtoolMan* tm = nullptr;
    std::vector<bool> held;
    void post(plat::TObject*) { held.push_back(tm->supressRedraw); }
};

TEST_F(StartList, ARecentProjectOpensWithRedrawsHeldBackAndAnOlderOneSaysSo) {
    const std::string current = savedProject("maps/current.geo");
    const std::string old = home->writeFile("maps/old.geo", "[version 4 project]\r\n");
    recent = &r_File::obtainRecent();
    recent->add("project", old);
    recent->add("project", current);
    TstartList& s = shown();
    std::vector<std::string> messages;
    form->onMessage = [&messages](const std::string& text) { messages.push_back(text); };
    TredrawProbe probe;
    probe.tm = form->mapPage->drawman->toolMan.get();
    form->macroHub->onPostMacro = {&probe, &TredrawProbe::post};

    clickRow(s, rowOf(s, current));
    runFor(20);
    EXPECT_EQ(s.lastLines,
              (std::vector<std::string>{"command=load project", "filename=" + current}));
    EXPECT_EQ(project->fname, current);
    EXPECT_EQ(probe.held, (std::vector<bool>{true}));
    EXPECT_FALSE(probe.tm->supressRedraw);
    EXPECT_TRUE(messages.empty());

    // An older project: opened, and the notice says where its copy will go.
    s.display();
    app->processMessages();
    ASSERT_TRUE(s.visible());
    clickRow(s, rowOf(s, old));
    runFor(20);
    EXPECT_EQ(project->fname, old);
    EXPECT_EQ(project->projectVersion, 4);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("\"old_QV4.geo\""), std::string::npos) << messages[0];
    EXPECT_EQ(recent->getGroup("project").front(), old);
}

// A recent project chosen while the open one holds unsaved changes asks first: staying runs
// nothing, discarding opens the chosen project.
TEST_F(StartList, ARecentProjectAsksAboutUnsavedChangesFirst) {
    const std::string chosen = savedProject("maps/chosen.geo");
    recent = &r_File::obtainRecent();
    recent->add("project", chosen);
    TstartList& s = shown();
    const std::string before = project->originalFileName;
    int asked = 0;
    for (const int32_t answer : {TcloseBox::kCancel, TcloseBox::kDiscard}) {
        r_base::setChanged();
        hb->script([&asked, answer] {
            if (TcloseBox* box = shownForm<TcloseBox>()) {
                ++asked;
                box->setModalResult(answer);
            }
        });
        s.display();
        app->processMessages();
        clickRow(s, rowOf(s, chosen));
        runFor(20);
        if (answer == TcloseBox::kCancel) {
            EXPECT_TRUE(s.lastLines.empty());
            EXPECT_EQ(project->originalFileName, before);
            EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
        }
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(project->fname, chosen);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
}

TEST_F(StartList, BrowseOpensAChosenProjectAndACancelledPickerRunsNothing) {
    const std::string chosen = savedProject("maps/chosen.geo");
    recent = &r_File::obtainRecent();
    recent->add("project", touch("other.geo"));
    // The picker opens in the folder of the last project file chosen.
    recent->setRecent("geo", dir);
    TstartList& s = shown();
    for (const bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "chosen" : "cancelled");
        s.display();
        app->processMessages();
        hb->script(
            [&] {
                TQVdlg* d = shownForm<TQVdlg>();
                ASSERT_NE(d, nullptr);
                Tpick* p = nullptr;
                for (int i = 0; i < d->controlCount() && !p; ++i)
                    p = dynamic_cast<Tpick*>(d->controls(i));
                ASSERT_NE(p, nullptr);
                if (pick) {
                    const int32_t row = p->fileList->indexOfName("chosen.geo");
                    ASSERT_GE(row, 0);
                    const TRect r = p->fileList->itemRect(row);
                    const TPoint q =
                        p->fileList->clientToScreen({r.left + 20, (r.top + r.bottom) / 2});
                    hb->click(q.x, q.y);
                    app->processMessages();
                }
                const plat::ui::TControl* b = pick ? d->okbut : d->cancelBut;
                const TPoint c = b->clientToScreen({b->width() / 2, b->height() / 2});
                hb->click(c.x, c.y);
                app->processMessages();
            },
            400);
        clickRow(s, 0);
        runFor(20);
        // The presses in the picker are not presses outside the list on the main window.
        ASSERT_EQ(form->startList, &s);
        EXPECT_FALSE(s.visible());
        if (pick) {
            EXPECT_EQ(s.lastLines,
                      (std::vector<std::string>{"command=load project", "filename=" + chosen}));
            EXPECT_EQ(project->fname, chosen);
            EXPECT_EQ(recent->getGroup("project").front(), chosen);
        } else {
            EXPECT_TRUE(s.lastLines.empty());
        }
    }
}

TEST_F(StartList, AClickOutsideFreesItAndOneInsideDoesNot) {
    recent = &r_File::obtainRecent();
    recent->add("project", touch("p.geo"));
    TstartList& s = shown();
    // A press on the window's own strip hides it but keeps it.
    const TPoint strip = s.clientToScreen({s.width() / 2, 4});
    hb->click(strip.x, strip.y);
    app->processMessages();
    ASSERT_NE(form->startList, nullptr);
    EXPECT_FALSE(s.visible());
    // A press on the map frees it.
    const TRect v = form->mapPage->viewpanel->clientRect();
    const TPoint p = form->mapPage->viewpanel->clientToScreen({v.right - 5, v.bottom - 5});
    hb->click(p.x, p.y);
    app->processMessages();
    EXPECT_EQ(form->startList, nullptr);
}

} // namespace
} // namespace qv::test::TstartList_test
