// The Utilities tab's scripts menu and script editor on a real X server. The tab lists no
// scripts group (its code is handled but no item carries it), so the test adds the item, as the
// group's own tests do. A script is typed into the editor with the keyboard, saved through the
// file picker and run from the menu: the menu hands it to the tab's macro handler, which runs it
// through the macro commands and the macro hub as the main window does, and the drawing the
// script names is loaded into the live layer.
#include "controls/X11ControlsSession.h"

#include "controls/Tmemo.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "navigation/Tmacro.h"
#include "navigation/TmacroHub.h"
#include "navigation/TmacroPanel.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "shell/TmacroCommands.h"
#include "shell/TutilityPage.h"
#include "support/Programs.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test::x11_scripts_test {
namespace {

using namespace qv::test::x11;

// What the main window does with the macro commands, for the commands of this test: the hub's
// project commands go to a macro hub on a project; the others are recorded.
class HubTarget : public shell::TmacroTarget {
public:
    explicit HubTarget(TmacroHub& hub) : hub_(hub) {}
    void toHub(TmacroRec& rec) override { (void)hub_.doMacro(rec); }
    void toDrawMan(TmacroRec&) override { others.emplace_back("markers"); }
    void saveImage(TmacroRec&) override { others.emplace_back("image"); }
    void toPage(TmacroRec&) override { others.emplace_back("page"); }
    void scheduleExit() override { others.emplace_back("exit"); }
    void layerAdded() override {}
    void projectChanged() override {}
    bool redrawIfNeeded() override { return hub_.RedrawIfNeeded(); }
    void redrawLive() override {}
    std::vector<std::string> others;

private:
    TmacroHub& hub_;
};

// The handler the tab gives the scripts menu: the menu's script run as macro commands.
struct ScriptRunner : plat::TObject {
    Tmacro macro;
    HubTarget* target = nullptr;
    int runs = 0;
    void run(plat::TObject* sender) {
        if (auto* panel = dynamic_cast<TmacroPanel*>(sender)) {
            ++runs;
            shell::doMacros(macro, panel->script(), *target);
        }
    }
};

TEST(ScriptsOnX11, AScriptTypedInTheEditorIsSavedAndRun) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(0, 0, 1000, 700));
    ASSERT_TRUE(session.ready());
    {
        const std::string dir = session.home.path();
        // The drawing the script loads: three points.
        {
            TgobArray g;
            for (int i = 0; i < 3; ++i)
                g.addPoint(1000 + 100.0 * i, 2000)->updateBounds();
            ASSERT_TRUE(r_Dra::SaveDraFile(g, dir + "points.dra"));
        }
        Tview view;
        view.box = {0, 0, 800, 600};
        view.setscale(10000);
        Tproject p(&view, nullptr);
        Tproject* const before = project;
        project = &p;
        TmacroHub hub;
        hub.view = &view;
        HubTarget target(hub);
        ScriptRunner runner;
        runner.target = &target;

        auto* page = new TutilityPage(session.form.get(), nullptr);
        page->onMacro = {&runner, &ScriptRunner::run};
        page->setBounds(0, 0, 1000, 700);
        session.form->show();
        session.pump(300);
        TsideItem* scripts = page->fbar->add("Scripts", 5);
        scripts->onNeedPanel = page->onNeedPanel;
        page->fbar->open(5);
        session.pump(300);
        ASSERT_NE(page->macroPanel, nullptr);
        ASSERT_NE(page->macroEdit, nullptr);
        TmacroPanel& menu = *page->macroPanel;
        TmacroEdit& edit = *page->macroEdit;
        ASSERT_TRUE(edit.visible());

        // The script typed into the editor.
        const TPoint memo = edit.memo->clientToScreen({20, 20});
        ASSERT_TRUE(x11::clickAt(memo));
        session.pump(200);
        const std::string script =
            "command=load live layer\nfilename=" + dir + "points.dra\ncommand=redraw";
        for (const std::string& line : Tmacro::splitLines(script)) {
            ASSERT_TRUE(xdotool({"type", "--delay", "20", line}));
            ASSERT_TRUE(xdotool({"key", "Return"}));
            session.pump(100);
        }
        ASSERT_TRUE(session.pump(5000, [&] { return menu.script().size() >= 3; }));
        EXPECT_EQ(menu.script(),
                  (std::vector<std::string>{"command=load live layer",
                                            "filename=" + dir + "points.dra", "command=redraw"}));
        EXPECT_TRUE(edit.changed);

        // "Save script as": the name given where the picker asks.
        menu.onPickFile = [&dir](bool save) { return save ? dir + "load.script" : std::string(); };
        Tsidemenuitem* saveAs = menu.find(TmacroPanel::cmdSaveAs);
        ASSERT_NE(saveAs, nullptr);
        ASSERT_TRUE(x11::clickAt(saveAs->clientToScreen({20, saveAs->height() / 2})));
        ASSERT_TRUE(session.pump(5000, [&] { return !edit.changed; }));
        EXPECT_EQ(slurp(dir + "load.script"), "command=load live layer\r\nfilename=" + dir +
                                                  "points.dra\r\ncommand=redraw\r\n");
        session.pump(300);
        (void)screenshot(session.server.display(), "scripts_x11_typed.png");

        // "Run script": the drawing lands in the live layer.
        ASSERT_EQ(p.live->fg->getcount(), 0);
        Tsidemenuitem* run = menu.find(TmacroPanel::cmdRun);
        ASSERT_NE(run, nullptr);
        ASSERT_TRUE(x11::clickAt(run->clientToScreen({20, run->height() / 2})));
        ASSERT_TRUE(session.pump(5000, [&] { return runner.runs == 1; }));
        EXPECT_EQ(p.live->fg->getcount(), 3);
        EXPECT_TRUE(target.others.empty());
        session.pump(300);
        (void)screenshot(session.server.display(), "scripts_x11_run.png");
        delete page;
        project = before;
    }
    delete lineman;
    lineman = nullptr;
}

} // namespace
} // namespace qv::test::x11_scripts_test
