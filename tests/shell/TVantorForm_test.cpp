// The main window made and closed as the program does it: the order of its creation and of its
// close, the settings it leaves, the start script and the start project of the command line, the
// monitor, the exit choice before the map page closes, and the unsaved-changes status.
#include "MainWindowFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tmemo.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "drawman/TdrawMan.h"
#include "editors/resources/TlegendPage.h"
#include "editors/resources/TlegendPanel.h"
#include "editors/resources/TresourcePage.h"
#include "foundation/TQVini.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tview.h"
#include "navigation/TmacroPanel.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TfilePages.h"
#include "page/panels/TpagePage.h"
#include "page/panels/TtemplatePanel.h"
#include "platform/ui/CustomEdit.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/TprojectPanel.h"
#include "shell/TmacroCommands.h"
#include "shell/TsidePanel.h"
#include "shell/TutilityPage.h"
#include "styles/TmicroLibrary.h"
#include "view/TbackUpLive.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qv::test::TVantorForm_test {
namespace {

class MainWindow : public MainWindowFixture {};

TEST_F(MainWindow, CreatesAndClosesInOrderAndLeavesTheSettings) {
    TVantorForm& f = open();
    runFor(300);
    ASSERT_NE(f.mapPage, nullptr);
    EXPECT_EQ(f.tabCount(), 5);
    EXPECT_EQ(instanceID, 1);
    EXPECT_TRUE(std::filesystem::is_directory(plat::folders().config + "instance 1"));
    closeWindow();

    const char* order[] = {"TvantorForm start ",
                           "os created ",
                           "initsettings",
                           "about to start",
                           "started",
                           "setInstanceId",
                           "special",
                           "system create",
                           "recent create",
                           "project create",
                           "project created",
                           "tabs start",
                           "tabs end",
                           "about to show",
                           "shown",
                           "makeAssociations",
                           "close a1",
                           "close b1",
                           "close b2 project",
                           "close b3 project",
                           "close a",
                           "close a1",
                           "close b",
                           "close c",
                           "close d",
                           "close e"};
    int at = 0;
    for (const char* line : order) {
        const int found = indexOf(line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line;
        at = found + 1;
    }

    const std::string settings = settingsText();
    EXPECT_NE(settings.find("changed=no"), std::string::npos) << settings;
    EXPECT_NE(settings.find("logging=yes"), std::string::npos) << settings;
    EXPECT_NE(settings.find("last box="), std::string::npos) << settings;
}

TEST_F(MainWindow, CommandLineGivesAScriptOrAStartProject) {
    const std::string script = home->writeFile("start.script", "command=redraw\r\nzoom=2\r\n");
    struct Row {
        const char* name;
        std::string commandLine;
        std::vector<std::string> macros;
        std::string startProject;
    };
    const Row rows[] = {
        {"script", script, {"command=redraw", "zoom=2"}, ""},
        {"missing script", home->path() + "gone.script", {}, ""},
        {"zero", "0", {}, ""},
        {"project", home->path() + "p.geo", {}, home->path() + "p.geo"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        startUpProject.clear();
        startLog = std::make_unique<Tlog>(home->path() + "startlog/");
        open(r.commandLine);
        std::vector<std::string> run;
        for (const std::string& line : startLines())
            if (line.rfind("macro ", 0) == 0)
                run.push_back(line.substr(6));
        EXPECT_EQ(run, r.macros);
        EXPECT_EQ(startUpProject, r.startProject);
        if (!r.macros.empty()) {
            // The script runs inside the creation, before the window is first shown.
            const int macro = indexOf("macro command=redraw");
            ASSERT_GE(macro, 0);
            EXPECT_LT(macro, indexOf("about to show"));
        }
        closeWindow();
        form.reset();
    }
}

// The Utilities and Help tabs make their pages on first selection and keep them; the Utilities
// side bar takes the side divide's width.
TEST_F(MainWindow, UtilitiesAndHelpTabsMakeTheirPagesOnce) {
    TVantorForm& f = open();
    runFor(300);
    EXPECT_EQ(f.utilityPage, nullptr);
    EXPECT_EQ(f.helpPage2, nullptr);
    f.selectTab(3);
    runFor(50);
    auto* utility = dynamic_cast<TutilityPage*>(f.utilityPage);
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility->fbar->width(), os->gp(f.xDivide()));
    EXPECT_EQ(utility->boundsRect(), f.fclient);
    EXPECT_TRUE(utility->visible());
    f.selectTab(4);
    runFor(50);
    auto* help = dynamic_cast<ThelpPage2*>(f.helpPage2);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->boundsRect(), f.fclient);
    EXPECT_FALSE(utility->visible());
    f.selectTab(3);
    f.selectTab(4);
    runFor(50);
    EXPECT_EQ(f.utilityPage, utility);
    EXPECT_EQ(f.helpPage2, help);
    closeWindow();
}

// The Utilities tab's scripts menu runs its editor's script as the window's macros: the drawing
// it names is loaded into the live layer. (The tab lists no scripts item: the test adds one.)
TEST_F(MainWindow, AScriptOfTheScriptEditorRunsAsTheWindowsMacros) {
    TgobArray g;
    for (int i = 0; i < 4; ++i)
        g.addPoint(100.0 * i, 50)->updateBounds();
    const std::string drawing = home->path() + "points.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(g, drawing));
    TVantorForm& f = open();
    runFor(300);
    f.selectTab(3);
    runFor(50);
    auto* utility = dynamic_cast<TutilityPage*>(f.utilityPage);
    ASSERT_NE(utility, nullptr);
    TsideItem* scripts = utility->fbar->add("Scripts", 5);
    scripts->onNeedPanel = utility->onNeedPanel;
    utility->fbar->open(5);
    runFor(50);
    ASSERT_NE(utility->macroPanel, nullptr);
    ASSERT_NE(utility->macroEdit, nullptr);
    utility->macroEdit->memo->setText("command=load live layer\nfilename=" + drawing);
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->live->fg->getcount(), 0);
    EXPECT_TRUE(utility->macroPanel->runScript());
    runFor(50);
    EXPECT_EQ(project->live->fg->getcount(), 4);
    closeWindow();
}

// A legend box of the page designer opens its legend in the Resources tab, which writes it back
// when the tab is left.
TEST_F(MainWindow, GoToLegendOpensTheBoxLegendInTheResourcesTab) {
    TVantorForm& f = open();
    runFor(50);
    const std::string file = home->path() + "box.legend";
    {
        TmicroLibrary legend;
        legend.clearAll();
        legend.legTitle = "Box key";
        ASSERT_TRUE(legend.savetofile(file));
    }
    auto* box = new TQVcontrol(&f);
    box->key = file;
    f.doGoToLegend(box);
    runFor(50);
    auto* resources = dynamic_cast<TresourcePage*>(f.resourcePage);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(f.selected()->id, 5);
    EXPECT_EQ(resources->fbar->getSel()->code, TresourcePage::codeLegends);
    ASSERT_NE(resources->legendPanel, nullptr);
    EXPECT_EQ(resources->legendPanel->fname, file);
    ASSERT_NE(resources->legendPage, nullptr);
    EXPECT_EQ(resources->legendPage->target->legTitle, "Box key");
    resources->legendPage->target->legTitle = "Edited";
    f.selectTab(0);
    runFor(50);
    TmicroLibrary back;
    ASSERT_TRUE(back.loadfromfile(file));
    EXPECT_EQ(back.legTitle, "Edited");
    delete box;
    EXPECT_EQ(resources->legendControl(), nullptr);
    closeWindow();
}

// A legend box's "Go to legend file editor" opens its legend in the Resources tab; the legend
// loaded there is the box's once the Page tab is entered again.
TEST_F(MainWindow, ALegendBoxTakesTheLegendLoadedInTheEditor) {
    TVantorForm& f = open();
    runFor(50);
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        TmicroLibrary legend;
        legend.clearAll();
        legend.legTitle = "Key " + std::to_string(i);
        files[i] = home->path() + "key" + std::to_string(i) + ".legend";
        ASSERT_TRUE(legend.savetofile(files[i]));
    }
    const auto showTab = [&](int32_t id) {
        for (int32_t i = 0; i < f.tabCount(); ++i)
            if (f.getTab(i)->id == id)
                f.selectTab(i);
        runFor(200);
    };
    showTab(2);
    auto* pages = dynamic_cast<TpagePage*>(f.pagepage);
    ASSERT_NE(pages, nullptr);
    Tfurniture& furniture = *project->furniture;
    Tpageitem* box = furniture.root->getItem(furniture.root->add(piLegend));
    box->filename = files[0];
    furniture.setsel(box);
    runFor(50);
    TtemplatePanel& panel = *pages->templatePanel;
    panel.tabs->setSel(panel.legT);
    runFor(50);
    auto* page = dynamic_cast<TlegendBoxPage*>(panel.legendPage);
    ASSERT_NE(page, nullptr);
    page->doClick(page->editBut);
    runFor(50);
    EXPECT_EQ(f.selected()->id, 5);
    auto* resources = dynamic_cast<TresourcePage*>(f.resourcePage);
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(resources->legendPanel, nullptr);
    EXPECT_EQ(resources->legendPanel->fname, files[0]);
    ASSERT_TRUE(resources->legendPanel->loadfile(files[1]));
    showTab(2);
    EXPECT_EQ(box->filename, files[1]);
    EXPECT_TRUE(page->key.empty());
    closeWindow();
}

// "Save project" on the Page tab saves the page with the project; the title bar then shows no
// unsaved mark and closing asks nothing.
TEST_F(MainWindow, SavingTheProjectOnThePageTabLeavesNothingUnsaved) {
    const std::string geo = savedProject("named.geo");
    TVantorForm& f = open(geo);
    runFor(300);
    for (int32_t i = 0; i < f.tabCount(); ++i)
        if (f.getTab(i)->id == 2)
            f.selectTab(i);
    runFor(200);
    auto* pages = dynamic_cast<TpagePage*>(f.pagepage);
    ASSERT_NE(pages, nullptr);
    TtemplatePanel& panel = *pages->templatePanel;
    auto choose = [&](int32_t top, int32_t id) {
        panel.sidemenu->ftopid = top;
        panel.sidemenu->fid = id;
        panel.sidemenu->fvalue.clear();
        panel.doClick(panel.sidemenu);
        runFor(50);
    };
    // A text box added from the side menu: the project has unsaved changes.
    auto texts = [](const std::vector<std::string>& types) {
        return std::count(types.begin(), types.end(), "text");
    };
    std::vector<std::string> onPage;
    choose(TtemplatePanel::idAdd, piText);
    for (Tpageitem* it : project->furniture->root->subtree())
        onPage.push_back(it->ftype == piText ? "text" : "");
    ASSERT_EQ(texts(onPage), 1);
    EXPECT_EQ(f.status(), geo + "   [not saved]");

    choose(TtemplatePanel::idSave, 0);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
    EXPECT_EQ(f.status(), geo);
    // The file holds the page with the text box.
    const TQVini saved(geo, true);
    std::vector<std::string> inFile;
    for (int n = 1; saved.sectionExists("furniture-" + std::to_string(n)); ++n)
        inFile.push_back(saved.readString("furniture-" + std::to_string(n), "type", ""));
    EXPECT_EQ(texts(inFile), 1);

    bool asked = false;
    hb->script([&asked] {
        if (TcloseBox* box = shownForm<TcloseBox>()) {
            asked = true;
            box->setModalResult(TcloseBox::kCancel);
        }
    });
    f.close();
    app->processMessages();
    EXPECT_FALSE(asked);
    EXPECT_EQ(f.exitChoice, TcloseBox::kKeep);
}

// Damaged calibration values and start projects: the program still starts, at the plain scale
// and with a new project.
TEST_F(MainWindow, StartsWithDamagedCalibrationAndStartProject) {
    const struct {
        const char* name;
        std::string settings;
    } rows[] = {
        {"words", "[preferences]\r\nui magnification=abc\r\nstart project=\x01\x02\r\n"
                  "[settings]\r\nmonitor=Screen\r\nScreen=nan\r\naccuracy: Screen=0\r\n"},
        {"out of range", "[preferences]\r\nui magnification=99999\r\nstart project=last\r\n"
                         "[settings]\r\nmonitor=Screen\r\nScreen=1e400\r\n"
                         "accuracy: Screen=-5\r\n"},
        {"tiny", "[preferences]\r\nui magnification=0.0001\r\nstart project=" + home->path() +
                     "\r\n[settings]\r\nmonitor=Screen\r\nScreen=0.00001\r\n"
                     "accuracy: Screen=1e-300\r\n"},
        {"missing project",
         "[preferences]\r\nui magnification=\r\nstart project=" + home->path() + "gone.geo\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        writeSettings(r.settings);
        startLog = std::make_unique<Tlog>(home->path() + "startlog/");
        TVantorForm& f = open();
        runFor(300);
        ASSERT_NE(f.mapPage, nullptr);
        EXPECT_DOUBLE_EQ(os->userFontMagnification, 1.0);
        EXPECT_DOUBLE_EQ(os->screenCorrection(), 1.0);
        EXPECT_TRUE(project->originalFileName.empty() ||
                    project->originalFileName.rfind(plat::folders().config, 0) == 0)
            << project->originalFileName;
        EXPECT_GE(indexOf("shown"), 0);
        closeWindow();
        form.reset();
        r_base::finalization();
    }
}

class MainWindowTwoMonitors : public MainWindow {
protected:
    [[nodiscard]] std::vector<plat::ui::MonitorInfo> monitorList() const override {
        return {monitorOf({0, 0, 1920, 1080}, 96, 510, 290, "Alpha", true, 1),
                monitorOf({1920, 0, 3200, 1024}, 96, 340, 270, "Beta", false, 2)};
    }
};

TEST_F(MainWindowTwoMonitors, StartsOnTheRememberedMonitorOrTheFirst) {
    struct Row {
        const char* monitor;
        int32_t expected;
    };
    for (const Row r : {Row{"2 Beta  (1280 x 1024)", 1}, Row{"3 Gone  (800 x 600)", 0}}) {
        SCOPED_TRACE(r.monitor);
        // The settings file stays open for the process, as in the program.
        r_base::initSettings(plat::folders().config + "settings.ini");
        r_base::settings().writestring("settings", "monitor", r.monitor);
        open();
        EXPECT_EQ(os->monitors->currentIndex(), r.expected);
        closeWindow();
        form.reset();
    }
}

TEST_F(MainWindowTwoMonitors, ADisplayChangeListsTheMonitorsAgainAndResetsTheWindow) {
    TVantorForm& f = open();
    runFor(300);
    ASSERT_EQ(os->monitors->count(), 2);
    f.setMaximized(true);
    ASSERT_TRUE(f.maximized());

    // A third screen comes: the backend reports it as a display change.
    hb->setMonitors({monitorOf({0, 0, 1920, 1080}, 96, 510, 290, "Alpha", true, 1),
                     monitorOf({1920, 0, 3200, 1024}, 96, 340, 270, "Beta", false, 2),
                     monitorOf({3200, 0, 4224, 768}, 96, 270, 200, "Gamma", false, 3)});
    app->processMessages();
    EXPECT_EQ(os->monitors->count(), 3);
    EXPECT_FALSE(f.maximized());
    EXPECT_EQ(f.boundsRect(), (TRect{100, 100, 1100, 820}));

    // A window in a box of its own goes back to the plain box too.
    f.setBounds(300, 200, 640, 480);
    hb->setMonitors({monitorOf({0, 0, 1280, 1024}, 96, 340, 270, "Beta", true, 2)});
    app->processMessages();
    EXPECT_EQ(os->monitors->count(), 1);
    EXPECT_EQ(f.boundsRect(), (TRect{100, 100, 1100, 820}));
}

TEST_F(MainWindow, UnsavedChangesShowInTheStatusAndKeepTheWorkingCopies) {
    writeSettings("[settings]\r\nchanged=yes\r\n");
    const std::string geo = savedProject("named.geo");
    TVantorForm& f = open(geo);
    EXPECT_EQ(f.startStatus, "yes");
    runFor(300);
    // The deferred start step writes back what the last run left and shows it after the name.
    EXPECT_EQ(f.status(), geo + "   [not saved]");
    r_base::clearChanged();
    EXPECT_EQ(f.status(), geo);
    r_base::setChanged();
    EXPECT_EQ(f.status(), geo + "   [not saved]");
    // A project without a file of its own is a new project, changed or not.
    project->originalFileName.clear();
    f.doCaption(&r_base::settings());
    EXPECT_EQ(f.status(), "New project");

    closeWindow(TcloseBox::kKeep);
    // The exit choice comes before the map page closes its editors; keeping the changes keeps
    // the working copies.
    const int choice = indexOf("exit dialog");
    ASSERT_GE(choice, 0);
    EXPECT_LT(choice, indexOf("map page close down"));
    EXPECT_EQ(f.exitChoice, 7);
    EXPECT_TRUE(std::filesystem::exists(plat::folders().config + "instance 1/current.geo"));
    EXPECT_NE(settingsText().find("changed=no"), std::string::npos) << settingsText();
}

// A live layer recovered after a run that did not end normally is unsaved work: marked so (the
// close asks), and kept as the first snapshot at once, so that a second crash before any edit
// recovers it again. Undo still returns to the project as it was opened.
TEST_F(MainWindow, ARecoveredLiveLayerIsUnsavedAndSurvivesASecondCrash) {
    const std::string geo = savedProject("named.geo");
    const std::string store = plat::folders().config + "instance 1/backUpLive.db";
    const std::string crashed = home->path() + "crashed.db";
    {
        // The undo store as a killed run leaves it: rows that no clean exit emptied.
        TgobArray drawn;
        drawn.add(2, Txyvalues{{100, 100}, {300, 100}})->updateBounds();
        drawn.add(2, Txyvalues{{100, 200}, {300, 250}})->updateBounds();
        TbackUpLive run(home->path() + "run.db");
        ASSERT_TRUE(run.valid());
        run.fg = &drawn;
        run.save("new object");
        std::filesystem::copy_file(home->path() + "run.db", crashed);
    }
    std::filesystem::create_directories(plat::folders().config + "instance 1");
    std::filesystem::copy_file(crashed, store, std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> messages;
    auto openRecovered = [&]() -> TVantorForm& {
        TVantorForm& f = open(geo);
        f.mapPage->onMessage = [&messages](const std::string& m) { messages.push_back(m); };
        runFor(300);
        return f;
    };

    TVantorForm& f = openRecovered();
    TbackUpLive& bul = *f.mapPage->drawman->bul;
    ASSERT_EQ(project->live->fg->getcount(), 2);
    EXPECT_EQ(messages,
              std::vector<std::string>{"The previous session's live layer has been recovered"});
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
    EXPECT_EQ(f.status(), geo + "   [not saved]");
    ASSERT_EQ(bul.count(), 1);
    EXPECT_EQ(bul.getList()[0].substr(bul.getList()[0].find("  ") + 2), "recovered");
    // Undo returns to the project as opened; redo brings the recovered objects back.
    ASSERT_TRUE(bul.undo());
    EXPECT_EQ(project->live->fg->getcount(), 0);
    ASSERT_TRUE(bul.redo());
    EXPECT_EQ(project->live->fg->getcount(), 2);

    // A second crash now: the store as it is at this moment.
    const std::string second = home->path() + "second.db";
    std::filesystem::copy_file(store, second);
    // Closing asks.
    bool asked = false;
    hb->script([&asked] {
        if (TcloseBox* box = shownForm<TcloseBox>()) {
            asked = true;
            box->setModalResult(TcloseBox::kDiscard);
        }
    });
    f.close();
    app->processMessages();
    EXPECT_TRUE(asked);
    EXPECT_EQ(f.exitChoice, TcloseBox::kDiscard);
    form.reset();
    r_base::finalization();

    std::filesystem::copy_file(second, store, std::filesystem::copy_options::overwrite_existing);
    messages.clear();
    startLog = std::make_unique<Tlog>(home->path() + "startlog2/");
    TVantorForm& again = openRecovered();
    EXPECT_EQ(project->live->fg->getcount(), 2);
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_EQ(again.status(), geo + "   [not saved]");
}

// Every way the user leaves a project with unsaved changes asks first: staying keeps the project
// and its changes, discarding opens the other one. (A program driving the window by automation
// says what it wants: its "load project" asks nothing.)
TEST_F(MainWindow, LeavingAProjectWithUnsavedChangesAsksFirst) {
    const std::string first = savedProject("first.geo");
    const std::string second = savedProject("second.geo");
    TVantorForm& f = open(first);
    runFor(300);
    auto projectPanel = [&f]() -> TprojectPanel& {
        TsidePanel& side = *f.mapPage->sidepanel;
        side.open(1);
        return dynamic_cast<TprojectPanel&>(*side.projectPanel);
    };
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"by name (recent list, browse, shortcut, click choice)",
         [&] { (void)f.openProjectFile(second); }},
        {"a new project from the project panel",
         [&] {
             TprojectPanel& panel = projectPanel();
             panel.sideMenu->ftopid = 1;
             panel.sideMenu->fid = 0;
             panel.doClick(panel.sideMenu);
         }},
        {"the previous project", [&] { projectPanel().doReloadLast(); }},
    };
    int shown = 0;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // The previous project is the second one.
        ASSERT_TRUE(f.openProjectFile(second));
        ASSERT_TRUE(f.openProjectFile(first));
        project->live->fg->add(2, Txyvalues{{0, 0}, {10, 10}})->updateBounds();
        r_base::setChanged();
        shown = 0;
        auto answer = [&](int32_t result) {
            hb->script([&shown, result] {
                if (TcloseBox* box = shownForm<TcloseBox>()) {
                    ++shown;
                    EXPECT_FALSE(box->tempBut->visible());
                    box->setModalResult(result);
                }
            });
        };
        answer(TcloseBox::kCancel);
        w.leave();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(project->originalFileName, first);
        EXPECT_EQ(project->live->fg->getcount(), 1);
        EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
        answer(TcloseBox::kDiscard);
        w.leave();
        EXPECT_EQ(shown, 2);
        EXPECT_NE(project->originalFileName, first);
        EXPECT_EQ(project->live->fg->getcount(), 0);
        EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
    }
    // Nothing unsaved: nothing asked.
    ASSERT_TRUE(f.openProjectFile(first));
    r_base::clearChanged();
    ASSERT_TRUE(f.openProjectFile(second));
    EXPECT_EQ(project->originalFileName, second);
    closeWindow();
}

// A project loaded by automation has nothing unsaved: the caption shows no mark, and an "exit"
// after it (in the same text, as an unattended script sends it, or later) ends the program
// without the exit dialog.
TEST_F(MainWindow, AProjectLoadedByAutomationIsUnchangedAndExitEndsTheProgram) {
    std::string geo;
    {
        r_base::initSettings(plat::folders().config + "settings.ini");
        TgobArray g;
        g.add(1, Txyvalues{{500, 500}})->updateBounds();
        const std::string dra = home->path() + "points.dra";
        ASSERT_TRUE(r_Dra::SaveDraFile(g, dra));
        Tproject p(nullptr, nullptr);
        ASSERT_GE(p.layers->add(dra), 0);
        // A hidden layer too: its files load a second after the project.
        const int32_t hidden = p.layers->add(dra);
        ASSERT_GE(hidden, 0);
        p.layers->getLayer(hidden)->fhidden = true;
        p.live->fg->add(2, Txyvalues{{0, 0}, {100, 100}})->updateBounds();
        geo = home->path() + "auto.geo";
        ASSERT_TRUE(p.saveAs(geo));
    }
    const struct {
        const char* name;
        std::vector<std::string> texts;
    } rows[] = {
        {"load, then exit", {"command=load project,filename=" + geo, "command=exit"}},
        {"load and exit in one text", {"command=load project,filename=" + geo + ",command=exit"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // As a clean exit leaves it (saving the project above marked a change).
        r_base::clearChanged();
        startLog = std::make_unique<Tlog>(home->path() + "startlog/");
        TVantorForm& f = open();
        runFor(300);
        f.mapPage->sidepanel->open(1);
        runFor(300);
        bool asked = false;
        hb->script([&asked] {
            if (TcloseBox* box = shownForm<TcloseBox>()) {
                asked = true;
                box->setModalResult(TcloseBox::kDiscard);
            }
        });
        for (const std::string& text : r.texts) {
            ASSERT_NE(f.mapPage, nullptr);
            shell::runCopyData(*f.macro, text, f);
            if (f.mapPage && text.find("exit") == std::string::npos) {
                runFor(1500);
                EXPECT_EQ(project->originalFileName, geo);
                EXPECT_EQ(project->live->fg->getcount(), 1);
                EXPECT_EQ(f.status(), geo);
                EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
            }
        }
        runFor(100);
        EXPECT_FALSE(asked);
        EXPECT_EQ(f.mapPage, nullptr) << "the window closed";
        form.reset();
        r_base::finalization();
    }
}

// A project opened by a relative name knows its folder: "<root>" in its shortcuts is that folder.
TEST_F(MainWindow, AProjectOpenedByARelativeNameExpandsRootToItsFolder) {
    std::filesystem::create_directories(home->path() + "maps");
    const std::string geo = home->path() + "maps/rel.geo";
    {
        r_base::initSettings(plat::folders().config + "settings.ini");
        Tproject p(nullptr, nullptr);
        p.shortcuts.add("Next=open," + home->path() + "maps/next.geo");
        ASSERT_TRUE(p.saveAs(geo));
    }
    ASSERT_NE(plat::readWholeFile(geo).value_or("").find("Next=open,<root>next.geo"),
              std::string::npos);
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::current_path(home->path() + "maps");
    TVantorForm& f = open("rel.geo");
    std::filesystem::current_path(kept);
    runFor(300);
    EXPECT_EQ(project->fname, geo);
    ASSERT_EQ(project->shortcuts.count(), 1);
    EXPECT_EQ(project->shortcuts[0], "Next=open," + home->path() + "maps/next.geo");
    (void)f;
    closeWindow();
}

TEST_F(MainWindow, OpensAProjectByNameAndKeepsTheOpenOneWhenTheNameFails) {
    const std::string first = savedProject("first.geo");
    const std::string second = savedProject("second.geo");
    TVantorForm& f = open(first);
    runFor(300);
    std::vector<std::string> messages;
    f.onMessage = [&messages](const std::string& text) { messages.push_back(text); };

    // A shortcut to another project, then a layer's click choice (a sender with the name as key).
    // The unsaved changes are asked about first; discarded, the other project opens.
    r_base::setChanged();
    hb->script([] {
        if (TcloseBox* box = shownForm<TcloseBox>())
            box->setModalResult(TcloseBox::kDiscard);
    });
    f.mapPage->onOpenProject(second);
    EXPECT_EQ(project->fname, second);
    EXPECT_EQ(f.status(), second);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
    EXPECT_EQ(r_base::settings().readString("settings", "last project", ""), second);
    ASSERT_FALSE(r_File::obtainRecent().getGroup("project").empty());
    EXPECT_EQ(r_File::obtainRecent().getGroup("project").front(), second);
    TqvObject choice;
    choice.key = first;
    f.doOpenProject2(&choice);
    EXPECT_EQ(project->fname, first);
    EXPECT_EQ(f.status(), first);
    EXPECT_TRUE(messages.empty());
    // An empty key opens nothing.
    choice.key.clear();
    f.doOpenProject2(&choice);
    EXPECT_EQ(project->fname, first);

    // A name that cannot be opened says so and loses nothing of the open, changed project.
    r_base::setChanged();
    std::filesystem::create_directories(home->path() + "folder.geo");
    for (const std::string& bad : {home->path() + "gone.geo", home->path() + "folder.geo"}) {
        SCOPED_TRACE(bad);
        messages.clear();
        EXPECT_FALSE(f.openProjectFile(bad));
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_NE(messages[0].find(bad), std::string::npos) << messages[0];
        EXPECT_EQ(project->fname, first);
        EXPECT_EQ(project->originalFileName, first);
        EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
        EXPECT_EQ(f.status(), first + "   [not saved]");
    }

    // A project of an older version says where its copy will go, then opens.
    const std::string old = home->writeFile("old.geo", "[version 4 project]\r\n");
    messages.clear();
    hb->script([] {
        if (TcloseBox* box = shownForm<TcloseBox>())
            box->setModalResult(TcloseBox::kDiscard);
    });
    EXPECT_TRUE(f.openProjectFile(old));
    EXPECT_EQ(project->projectVersion, 4);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], "This project was created in Quorvane 4\n"
                           "If you make any changes to this project a copy\n"
                           "of the original will be placed in the same location\n"
                           "with the name \"old_QV4.geo\"");
    EXPECT_EQ(project->fname, old);
    closeWindow();
}

TEST_F(MainWindow, KeysReachTheMapByTabAndNotWhileTextIsEdited) {
    TVantorForm& f = open();
    runFor(300);
    auto* edit = new plat::ui::TEdit(&f);
    edit->setParent(&f);
    struct Row {
        const char* name;
        int32_t tab;
        uint16_t key;
        bool typing;
        bool moves;
    };
    const Row rows[] = {
        {"plus on the map", 0, 107, false, true},
        {"plus on the page tab", 1, 107, false, true},
        {"plus while typing", 0, 107, true, false},
        {"the main keyboard's plus on the map", 0, 187, false, true},
        {"its minus on the page tab", 1, 189, false, true},
        {"its minus while typing", 0, 189, true, false},
        {"arrow on the map", 0, 37, false, true},
        {"arrow on the page tab", 1, 37, false, false},
        {"arrow while typing", 0, 37, true, false},
    };
    Tview& v = *f.mapPage->view;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        f.selectTab(r.tab);
        f.setActiveControl(r.typing ? edit : nullptr);
        runFor(300);
        const double x = v.centrex;
        const double scale = v.scale();
        uint16_t key = r.key;
        f.FormKeyUp(&f, key, 0);
        EXPECT_EQ(v.centrex != x || v.scale() != scale, r.moves);
    }
}

// The Map tab with a text box that holds the focus, as the select tool's range box does after a
// dialog closes: a press on the map moves the focus to the map view, so that the window's keys
// (which a focused text box keeps) reach the map again.
TEST_F(MainWindow, APressOnTheMapTakesTheFocusFromATextBox) {
    TVantorForm& f = open();
    runFor(300);
    f.selectTab(0);
    auto* edit = new plat::ui::TEdit(&f);
    edit->setParent(&f);
    edit->setFocus();
    app->processMessages();
    ASSERT_EQ(f.activeControl(), edit);
    TviewPanel& view = *f.mapPage->viewpanel;
    const TPoint at = view.clientToScreen({view.width() / 2, view.height() / 2});
    hb->click(at.x, at.y);
    app->processMessages();
    EXPECT_EQ(f.activeControl(), &view);
    EXPECT_TRUE(view.focused());
}

} // namespace
} // namespace qv::test::TVantorForm_test
