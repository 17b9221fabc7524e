// The exit dialog in the main window's close: its layout by what there is to save, its answers,
// the saves behind its two save buttons with the file picker, and a save that fails, which keeps
// the dialog open and never answers as if saved. A closed main window ends the application, so
// each window of these tests is a test (or a case of a table) of its own.
#include "MainWindowFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/Tedit.h"
#include "controls/Tpick.h"
#include "objects/Tgob.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "project/Tlivelayer.h"
#include "project/r_project.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sys/stat.h>

namespace qv::test::TcloseBox_test {
namespace {

// A case's name for the test's name: letters and digits, blanks as "_".
template <class C> std::string caseName(const ::testing::TestParamInfo<C>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names, so "all five"
    // becomes all_five. Two cases of a suite must not become equal by this.
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// The steps have to be queued before close is called: close waits in the dialog's loop until a
// button answers, and the steps run inside that loop. A script that ends without an answering
// click would leave the test waiting.
class ExitDialog : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // home comes from the base SetUp. The trailing slash matters, as the tests append file
        // names to dir directly.
        dir = home->path() + "maps/";
        std::filesystem::create_directories(dir);
    }
    // The window on the project (none: a new project), with `objects` squares drawn in its live
    // layer; the changes are unsaved.
    TVantorForm& openWith(const std::string& geo, int objects) {
        // Opens the window and lets its timers run before drawing, so that the start-up work is
        // over when the objects are added.
        TVantorForm& f = open(geo);
        runFor(300);
        // Object i starts at x = 10 * i and is 5 wide, so the objects lie apart: 0 to 5, 10 to 15,
        // 20 to 25. The last point repeats the first to close the line.
        for (int i = 0; i < objects; ++i) {
            const double x = 10. * i;
            project->live->fg->add(6, Txyvalues{{x, 0}, {x + 5, 0}, {x + 5, 5}, {x, 0}})
                ->updateBounds();
        }
        // Marks the project as changed even with no objects; without a change the window closes
        // without asking anything.
        r_base::setChanged();
        // The pickers open in the scratch folder.
        recent->setRecent("project", dir);
        recent->setRecent("live", dir);
        return f;
    }
    // [preferences] "start project" for the next window.
    static void startProject(const std::string& value) {
        // Runs before the window opens, so the settings have to be loaded here first. A call after
        // openWith would be too late for the choice of project.
        r_base::initSettings(plat::folders().config + "settings.ini");
        r_base::settings().writestring("preferences", "start project", value);
    }
    // Clicks the middle of a control by way of screen points, as a user would. The ASSERTs end
    // this helper only, so a failed one leaves the click out and the caller goes on.
    void clickOn(const plat::ui::TControl* c) {
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->visible());
        const TPoint p = c->clientToScreen({c->width() / 2, c->height() / 2});
        hb->click(p.x, p.y);
        app->processMessages();
    }
    // The picker on screen, after its deferred set-up.
    static Tpick* shownPicker() {
        // Finds the picker as a direct child of the dialog on screen; null when no such dialog is
        // shown or it holds something else.
        TQVdlg* d = shownForm<TQVdlg>();
        if (!d)
            return nullptr;
        for (int i = 0; i < d->controlCount(); ++i)
            if (auto* p = dynamic_cast<Tpick*>(d->controls(i)))
                return p;
        return nullptr;
    }
    // Steps for the loops that wait: the dialog's button, then the picker's answers in order
    // (a name typed and OK, or empty for Cancel), then the dialog's button to finish with.
    struct Tpicked {
        std::string name;
        std::string caption;
    };
    // Buttons are given as pointers to members because the dialog does not exist yet when the
    // steps are queued; each step looks it up when it runs. A null last means that the first
    // button is expected to close the dialog.
    void script(TQVbutton* TcloseBox::*button, std::vector<Tpicked>* pickers,
                TQVbutton* TcloseBox::*last) {
        hb->script([this, button] {
            TcloseBox* box = shownForm<TcloseBox>();
            ASSERT_NE(box, nullptr);
            clickOn(box->*button);
        });
        if (pickers)
            for (Tpicked& answer : *pickers)
                hb->script(
                    [this, &answer] {
                        Tpick* p = shownPicker();
                        ASSERT_NE(p, nullptr) << "no picker for " << answer.name;
                        answer.caption = p->dlg->caption();
                        // An empty name stands for a user who cancels; the caption is stored
                        // before that, so it can be checked in either case.
                        if (answer.name.empty()) {
                            clickOn(p->dlg->cancelBut);
                            return;
                        }
                        // The tests type names without an ending: "mine" is looked for as mine.geo
                        // afterwards.
                        p->saveedit->setText(answer.name);
                        clickOn(p->dlg->okbut);
                    },
                    400);
        if (last)
            hb->script([this, last] {
                TcloseBox* box = shownForm<TcloseBox>();
                ASSERT_NE(box, nullptr) << "the dialog closed";
                // Set only when the dialog is found again after the earlier steps, which proves
                // that the save did not close it.
                stillOpen = true;
                clickOn(box->*last);
            });
    }
    // Counts the objects in a saved file. A file that can't be read gives -1, so it isn't taken
    // for an empty one, and a missing file makes the copy throw.
    [[nodiscard]] static int liveCount(const std::string& file) {
        TgobArray g;
        // The copy gives the live layer's file the .dra ending of a drawing before ReadDra gets
        // it; overwriting lets the same file be counted twice.
        const std::string copy = file + ".dra";
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        if (!r_Dra::ReadDra(g, copy))
            return -1;
        return g.getcount();
    }

    std::string dir;
    bool stillOpen = false;
};

// Heights are in the units that gp converts. They follow 50 + 30 for each button shown: five give
// 200, four 170 and three 140.
struct TlayoutCase {
    const char* name;
    int objects;
    bool preserve;
    int height;
    // The expected buttons from top to bottom; their index is also the row they must stand in.
    std::vector<TQVbutton * TcloseBox::*> shown;
};

class ExitDialogLayout : public ExitDialog, public ::testing::WithParamInterface<TlayoutCase> {};

// The live objects decide whether yesbut is shown, and the "start project" setting decides about
// tempBut; the other three are in each case.
TEST_P(ExitDialogLayout, HeightAndButtonsFollowTheLiveObjectsAndThePreserveChoice) {
    const TlayoutCase& c = GetParam();
    // Has to come before openWith, which opens the window on this setting.
    startProject(c.preserve ? "last" : "none");
    TVantorForm& f = openWith({}, c.objects);
    // The checks sit in a step that runs only if the dialog's loop does. Without this flag a
    // dialog that never came up would pass unnoticed.
    bool seen = false;
    hb->script([&] {
        TcloseBox* box = shownForm<TcloseBox>();
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->height(), os->gp(c.height));
        EXPECT_EQ(box->width(), box->w + os->gp(40));
        const plat::ui::TScreen& s = plat::ui::screen();
        EXPECT_EQ(box->left(), (s.width() - box->width()) / 2);
        // Centred across, but with only a third of the free height above it.
        EXPECT_EQ(box->top(), (s.height() - box->height()) / 3);
        int visible = 0;
        // Counts over all five buttons, so that one shown beyond the expected list fails too.
        for (TQVbutton* b : {box->projBut, box->yesbut, box->tempBut, box->noBut, box->cancelBut})
            visible += b->visible() ? 1 : 0;
        EXPECT_EQ(visible, static_cast<int>(c.shown.size()));
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            const TQVbutton* b = box->*c.shown[i];
            EXPECT_TRUE(b->visible()) << b->caption();
            // Hidden buttons leave no gap: the third one shown stands at gp(40) + 2 * gp(30),
            // whichever it is. gp is applied to each part by itself, since rounding the sum could
            // differ.
            EXPECT_EQ(b->top(), os->gp(40) + static_cast<int>(i) * os->gp(30)) << b->caption();
            EXPECT_EQ(b->width(), box->w);
            EXPECT_EQ(b->left(), (box->width() - box->w) / 2);
            EXPECT_EQ(b->height(), os->gp(24));
        }
        // The widest caption fits its button.
        EXPECT_GE(box->w, box->tempBut->canvas().textWidth(box->tempBut->caption()));
        // The dialog must be answered inside the step, or close would not return.
        clickOn(box->cancelBut);
    });
    f.close();
    app->processMessages();
    EXPECT_TRUE(seen);
    // Cancel: the window stays with its page and its changes.
    EXPECT_NE(f.mapPage, nullptr);
    EXPECT_TRUE(f.visible());
    EXPECT_GE(indexOf("exit cancelled"), 0);
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitDialogLayout,
    ::testing::Values(TlayoutCase{"all five",
                                  1,
                                  true,
                                  200,
                                  {&TcloseBox::projBut, &TcloseBox::yesbut, &TcloseBox::tempBut,
                                   &TcloseBox::noBut, &TcloseBox::cancelBut}},
                      TlayoutCase{"no live objects",
                                  0,
                                  true,
                                  170,
                                  {&TcloseBox::projBut, &TcloseBox::tempBut, &TcloseBox::noBut,
                                   &TcloseBox::cancelBut}},
                      TlayoutCase{"no preserve",
                                  1,
                                  false,
                                  170,
                                  {&TcloseBox::projBut, &TcloseBox::yesbut, &TcloseBox::noBut,
                                   &TcloseBox::cancelBut}},
                      TlayoutCase{"neither",
                                  0,
                                  false,
                                  140,
                                  {&TcloseBox::projBut, &TcloseBox::noBut, &TcloseBox::cancelBut}}),
    caseName<TlayoutCase>);

// kept tells whether the instance's working copies still exist after the window has closed.
struct TanswerCase {
    const char* name;
    TQVbutton* TcloseBox::*button;
    int choice;
    bool kept;
};

class ExitDialogAnswer : public ExitDialog, public ::testing::WithParamInterface<TanswerCase> {};

// Both answers close the window and save under no name; they differ in what becomes of the working
// copies of the project and its live layer.
TEST_P(ExitDialogAnswer, PreserveKeepsAndDiscardDeletesTheWorkingCopies) {
    const TanswerCase& c = GetParam();
    startProject("last");
    TVantorForm& f = openWith({}, 1);
    const std::string folder = plat::folders().config + "instance 1/";
    script(c.button, nullptr, nullptr);
    f.close();
    app->processMessages();
    EXPECT_EQ(f.exitChoice, c.choice);
    EXPECT_EQ(f.mapPage, nullptr);
    EXPECT_EQ(std::filesystem::exists(folder + "current.geo"), c.kept);
    EXPECT_EQ(std::filesystem::exists(folder + "current.livelayer"), c.kept);
    // Either way the changes count as settled, so the next start does not begin with unsaved ones.
    EXPECT_NE(settingsText().find("changed=no"), std::string::npos) << settingsText();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitDialogAnswer,
    ::testing::Values(TanswerCase{"preserve", &TcloseBox::tempBut, TcloseBox::kKeep, true},
                      TanswerCase{"discard", &TcloseBox::noBut, TcloseBox::kDiscard, false}),
    caseName<TanswerCase>);

TEST_F(ExitDialog, AFreshStartHasNothingToAskAtOnce) {
    // Closed before any timer ran: the new project's empty live layer is no change.
    TVantorForm& f = open();
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "no");
    f.close();
    app->processMessages();
    // -1 means that the log has no such entry: the dialog was never asked for, so no step is
    // queued to answer it.
    EXPECT_EQ(indexOf("exit dialog"), -1);
    EXPECT_EQ(f.mapPage, nullptr);
}

TEST_F(ExitDialog, ChangesTheLastRunKeptAreStillUnsavedAtOnce) {
    // Written before the window opens, so that it finds the mark of the last run. The mark has to
    // survive the opening even though nothing was drawn.
    writeSettings("[settings]\r\nchanged=yes\r\n");
    TVantorForm& f = open();
    EXPECT_EQ(r_base::settings().readString("settings", "changed", ""), "yes");
    script(&TcloseBox::cancelBut, nullptr, nullptr);
    f.close();
    app->processMessages();
    EXPECT_GE(indexOf("exit cancelled"), 0);
    EXPECT_NE(f.mapPage, nullptr);
}

// No picker steps are queued, as a project with a file of its own is saved there. The live objects
// go into the live file beside it, where both are counted.
TEST_F(ExitDialog, SaveProjectSavesANamedProjectInPlaceWithoutAPicker) {
    const std::string geo = savedProject("maps/named.geo");
    TVantorForm& f = openWith(geo, 2);
    script(&TcloseBox::projBut, nullptr, nullptr);
    f.close();
    app->processMessages();
    EXPECT_EQ(f.exitChoice, TcloseBox::kKeep);
    EXPECT_EQ(f.mapPage, nullptr);
    EXPECT_EQ(liveCount(r_project::liveFileOf(geo)), 2);
}

TEST_F(ExitDialog, SaveProjectAsksForANameForTheInstanceWorkingCopy) {
    // The last run's changes, kept as the working copy and opened again at this start.
    const std::string working = plat::folders().config + "instance 1/current.geo";
    std::filesystem::create_directories(plat::folders().config + "instance 1");
    // The project below is made without a window, so the settings have to be loaded by hand.
    r_base::initSettings(plat::folders().config + "settings.ini");
    {
        // The inner block ends this project before the window opens the same file.
        Tproject p(nullptr, nullptr);
        ASSERT_TRUE(p.saveAs(working));
    }
    const std::string before = plat::readWholeFile(working).value_or("");
    startProject("last");
    TVantorForm& f = openWith({}, 1);
    // Makes sure of the case under test: the project has a file name, but it is the working
    // copy's, and saving must ask for a real one all the same.
    ASSERT_EQ(project->originalFileName, working);
    std::vector<Tpicked> pickers = {{"mine", ""}, {"mine objects", ""}};
    script(&TcloseBox::projBut, &pickers, nullptr);
    f.close();
    app->processMessages();
    EXPECT_EQ(f.exitChoice, TcloseBox::kKeep);
    EXPECT_EQ(pickers[0].caption, "save the project file");
    // The one object is saved twice, in the live file that goes with the new project and in the
    // drawing named in the second picker.
    EXPECT_EQ(liveCount(r_project::liveFileOf(dir + "mine.geo")), 1);
    EXPECT_EQ(liveCount(dir + "mine objects.dra"), 1);
}

// A new project: its file, then with live objects a drawing file. Cancelling the first picker
// saves nothing; cancelling the second keeps the project saved; both leave the dialog open.
struct TsaveCase {
    const char* name;
    TQVbutton* TcloseBox::*button;
    int objects;
    std::vector<std::string> names; // typed in the pickers in turn; empty: Cancel
    bool closes;
    bool projectSaved;
};

class ExitDialogSave : public ExitDialog, public ::testing::WithParamInterface<TsaveCase> {};

// One path for both save buttons. projBut asks for the project and then, with live objects, for a
// drawing; yesbut asks for the drawing alone.
TEST_P(ExitDialogSave, SavesAskForNamesAndACancelledPickerKeepsTheDialog) {
    const TsaveCase& c = GetParam();
    TVantorForm& f = openWith({}, c.objects);
    std::vector<Tpicked> pickers;
    for (const std::string& n : c.names)
        pickers.push_back({n, ""});
    // A case that keeps the dialog open needs a final Cancel, or close would wait on; in a closing
    // case such a step would find no dialog and fail.
    script(c.button, &pickers, c.closes ? nullptr : &TcloseBox::cancelBut);
    f.close();
    app->processMessages();
    EXPECT_EQ(stillOpen, !c.closes);
    EXPECT_EQ(f.mapPage == nullptr, c.closes);
    // kKeep must appear exactly when the saves went through, since it is the answer that lets the
    // window close.
    EXPECT_EQ(f.exitChoice == TcloseBox::kKeep, c.closes);
    const bool projectButton = c.button == &TcloseBox::projBut;
    if (projectButton) {
        EXPECT_EQ(pickers[0].caption, "save the project file");
        // The first name typed belongs to the project only with this button; with yesbut it is the
        // drawing's.
        const std::string geo = dir + c.names[0] + ".geo";
        EXPECT_EQ(std::filesystem::exists(geo), c.projectSaved);
        // After "half" and a cancelled second picker this still holds: the project and its live
        // file were written before the drawing was asked for.
        if (c.projectSaved && c.objects > 0) {
            EXPECT_EQ(liveCount(r_project::liveFileOf(geo)), c.objects);
        }
    }
    if (pickers.size() > 1) {
        EXPECT_EQ(pickers[1].caption, "save the live layer");
    }
    // The drawing file of the live objects, when one was named.
    const std::string& drawing = c.names.back();
    if (c.objects > 0 && !drawing.empty()) {
        EXPECT_EQ(liveCount(dir + drawing + ".dra"), c.objects);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitDialogSave,
    ::testing::Values(
        TsaveCase{
            "project and drawing", &TcloseBox::projBut, 1, {"plan", "plan objects"}, true, true},
        TsaveCase{
            "project alone without live objects", &TcloseBox::projBut, 0, {"empty"}, true, true},
        TsaveCase{"project picker cancelled", &TcloseBox::projBut, 1, {""}, false, false},
        TsaveCase{"drawing picker cancelled", &TcloseBox::projBut, 1, {"half", ""}, false, true},
        TsaveCase{"live layer to a drawing", &TcloseBox::yesbut, 3, {"objects"}, true, false},
        TsaveCase{"live layer picker cancelled", &TcloseBox::yesbut, 3, {""}, false, false}),
    caseName<TsaveCase>);

TEST_F(ExitDialog, ASaveRefusedByTheProjectFileKeepsTheDialogOpenAndSaysWhy) {
    // A project marked read-only in its file: refused whoever runs the program.
    const std::string marked = home->writeFile("maps/marked.geo", "[Project]\r\nread only=yes\r\n");
    TVantorForm& f = openWith(marked, 1);
    // Read after the window has opened, so that a difference at the end can only come from the
    // refused save.
    const std::string before = plat::readWholeFile(marked).value_or("");
    // Drops the reports of the start, so that the last one belongs to the save.
    reports.clear();
    // No picker is expected, as the project has its file. The final Cancel both proves that the
    // dialog is still there and lets close return.
    script(&TcloseBox::projBut, nullptr, &TcloseBox::cancelBut);
    f.close();
    app->processMessages();
    EXPECT_TRUE(stillOpen);
    EXPECT_NE(f.mapPage, nullptr);
    EXPECT_NE(f.exitChoice, TcloseBox::kKeep);
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports.back().find("read only"), std::string::npos) << reports.back();
    EXPECT_EQ(plat::readWholeFile(marked).value_or(""), before);
}

TEST_F(ExitDialog, ASaveIntoAFolderTheUserMayNotWriteKeepsTheDialogOpenAndSaysWhy) {
    // As an ordinary user: the save fails, the user is told the file, and the dialog stays.
    const std::string locked = dir + "locked/";
    std::filesystem::create_directories(locked);
    // Saved while the folder can still be written, since the test needs an existing project to
    // open.
    const std::string geo = savedProject("maps/locked/p.geo");
    const std::string before = plat::readWholeFile(geo).value_or("");
    // The tree is handed over before the folder is locked. Mode 0555 then leaves reading and
    // entering but bars creating, renaming or deleting entries, for the owner as well.
    giveTreeToUnprivileged(home->path());
    ::chmod(locked.c_str(), 0555);
    // Root is not held back by such modes, so the save runs as an ordinary user. Each check that
    // fails adds its sentence to the text returned, and an empty text means that all four held.
    const std::string failure = runUnprivileged([&]() -> std::string {
        TVantorForm& f = openWith(geo, 1);
        reports.clear();
        script(&TcloseBox::projBut, nullptr, &TcloseBox::cancelBut);
        f.close();
        app->processMessages();
        std::string out;
        if (!stillOpen || !f.mapPage)
            out += "the dialog closed after a failed save; ";
        if (f.exitChoice == TcloseBox::kKeep)
            out += "the failed save answered as saved; ";
        // The report has to contain the full path of the project file, not just say that something
        // failed.
        if (reports.empty() || reports.back().find(geo) == std::string::npos)
            out += "the user was not told which file failed; ";
        if (plat::readWholeFile(geo).value_or("") != before)
            out += "the project file changed; ";
        return out;
    });
    ::chmod(locked.c_str(), 0755);
    // Checked after the folder has its write permission back, which deleting its contents needs.
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test::TcloseBox_test
