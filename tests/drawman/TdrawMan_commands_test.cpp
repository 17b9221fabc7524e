/*
 * Drives the drawing manager by number and checks what comes out the other end. A number arrives
 * as a tool menu choice, a direct `execute` call or a macro record, and its effect is read from
 * the action manager, the macro hub, the undo store, the tool state or the view. A recording
 * action manager stands in for the real one, so most actions leave only a record of the fields
 * they were given. The tests share a setup of three live objects, two hits and a snapper, and the
 * menu path lends that snapper to the menu just for the length of one choice.
 */
#include "DrawManFixture.h"

#include "controls/TQVdlg.h"
#include "controls/TcoordEdit.h"
#include "controls/TmodalControl.h"
#include "foundation/Tview.h"
#include "objects/r_DraFile.h"
#include "platform/ui/Screen.h"
#include "project/Tlivelayer.h"

#include <functional>

namespace qv::test {
namespace {

// An action manager that records each action with the pending fields it was given; only the
// marker actions and the de-select act, the rest answer `result`.
class RecordingActions : public TactionMan {
public:
    // Derives from the pending fields so that a whole set can be kept by one assignment; the
    // command code and the hit count are added beside it.
    struct Trecord : TpendingFields {
        int32_t command = 0;
        int32_t hitCount = 0;
    };
    std::vector<Trecord> executed;
    bool result = true;

    bool execute(int32_t code) override {
        Trecord r;
        // Copies just the `TpendingFields` part of the manager. This has to come before the
        // switch, because the action or `clear()` that follows may change the fields the tests
        // want to see.
        static_cast<TpendingFields&>(r) = *this;
        r.command = code;
        // The count is taken now, as a number, so later changes to the hit list do not alter the
        // record. `hits` is not among the members SetUp copies over and must point to a list by
        // the time a command runs.
        r.hitCount = hits->count();
        executed.push_back(r);
        switch (code) {
        // These codes really run because later checks read their effect: 161 must empty the
        // selection, and 146 and 145 must show and hide the markers. A code left out of this list,
        // such as 142 or 144, touches no marker and no file.
        case 140:
        case 141:
        case 143:
        case 145:
        case 146:
        case 150:
        case 161:
            return TactionMan::execute(code);
        default:
            clear();
            return result;
        }
    }
};

// The commands of the tool menu and of the live-layer panel, with a menu snapper over object 1
// (loop 0) and marker 0, and two hits: object 1 at vertex 2 of loop 0 and object 2.
class Commands : public DrawManFixture {
protected:
    // Builds the state that the expected numbers below rest on: live objects 0 (a polygon), 1 and
    // 2 (lines), with object 0 selected. The order matters from the recorder onwards: wire it,
    // hand it over, share the layer, redraw, then clear the undo store.
    void SetUp() override {
        DrawManFixture::SetUp();
        addPolygon();
        addLine();
        addLine();
        // The vertex and `u` are filled in before the second hit is added, so the reference is not
        // used after the list has grown.
        Thitrec& h = addHit(1, 1001, 2002);
        h.vertex = 2;
        h.u = 0.25;
        addHit(2, 1003, 2004);
        sn().snapIndex = 1;
        sn().snapLoop = 0;
        // Marker 0 and object 1 have different numbers on purpose of the checks: command 143 must
        // report index 0, while the object commands must report 1.
        sn().snapMarker = 0;
        sn().selG->addKeeping(liveG.getItem(0));
        dm->onLiveRedrawn = {&repaints, &EventCounter::on};
        auto rec = std::make_unique<RecordingActions>();
        // The links of the existing manager are read here, before the assignment to `dm->am` below
        // replaces it.
        rec->bul = dm->am->bul;
        rec->g = dm->am->g;
        rec->markers = dm->am->markers;
        rec->onPercent = dm->am->onPercent;
        dm->am = std::move(rec);
        // The undo store starts from the layer as drawn, as when a project opens.
        shareLiveWithProject();
        dm->toolMan->RedrawLive();
        // Leaves the step count at 0 after the setup's own redraw. Tests count from there: one
        // `save` and one clear of the layer give 2.
        dm->bul->clear();
    }
    Tsnapper& sn() { return *dm->toolMan->snapper; }
    // The cast is unchecked and holds because SetUp put a `RecordingActions` into `dm->am`; a test
    // that installs another manager must not call this.
    RecordingActions& am() { return static_cast<RecordingActions&>(*dm->am); }
    // A choice of the tool menu with the snapper of the right click, as the menu answers it.
    void choose(int32_t item, const std::string& caption = {}, const std::string& hint = {}) {
        TtoolMenu& menu = *dm->toolMenu;
        menu.snapper = &sn();
        menu.choose(item, caption, hint);
        // Taking the snapper away again is what makes a later `dm->execute` run without one, which
        // the refusal test depends on.
        menu.snapper = nullptr;
    }
    // Answers the next modal pop-up with OK or Cancel; `seen` gets its class name.
    void answer(bool ok, std::string* seen = nullptr) {
        // Queues the click, so it has to be called before the command that opens the pop-up.
        // `seen` is written while the pop-up is open and must still exist then. A failed assertion
        // inside the script leaves only the script, not the test.
        hb->script([this, ok, seen] {
            auto* f = dynamic_cast<TmodalControl*>(app->screen().activeForm());
            ASSERT_NE(f, nullptr);
            if (seen)
                *seen = f->ClassName();
            clickOn(ok ? *f->okbut : *f->cancelBut);
        });
    }
    EventCounter repaints;
};

TEST_F(Commands, EachMenuCommandFillsThePendingFieldsItNeeds) {
    using Check = std::function<void(const RecordingActions::Trecord&)>;
    struct Case {
        int32_t item;
        Check check;
    };
    // Compared by address below: 160 and 162 must hand over the snapper's own selection, not a
    // copy with the same contents.
    TgobArray* sel = sn().selG.get();
    const Case cases[] = {
        {6, [](auto& r) { EXPECT_EQ(r.pendingIndex, -1); }},
        {101, [](auto& r) { EXPECT_EQ(r.hitCount, 2); }},
        {103, [](auto& r) { EXPECT_EQ(r.hitCount, 2); }},
        {104,
         [](auto& r) {
             EXPECT_EQ(r.pendingIndex, 1);
             EXPECT_EQ(r.pendingLoop, 0);
         }},
        {105, [](auto& r) { EXPECT_EQ(r.pendingIndex, 1); }},
        {107, [](auto& r) { EXPECT_EQ(r.pendingLoop, 0); }},
        {106,
         [](auto& r) {
             EXPECT_EQ(r.pendingIndex, 1);
             EXPECT_EQ(r.pendingLoop, 0);
             // Vertex 2 and `u` 0.25 were set on the first hit alone, so these two values show
             // that the command reads that hit.
             EXPECT_EQ(r.pendingVertex, 2);
             EXPECT_DOUBLE_EQ(r.pendingU, 0.25);
         }},
        {108, [](auto& r) { EXPECT_EQ(r.pendingIndex, 1); }},
        {111, [](auto& r) { EXPECT_EQ(r.pendingIndex, 1); }},
        {109,
         [](auto& r) {
             EXPECT_EQ(r.pendingIndex, 1);
             // The pair comes from the two hits: the first is on object 1, the second on object 2.
             EXPECT_EQ(r.pendingIndex2, 2);
         }},
        {129, [](auto& r) { EXPECT_EQ(r.pendingIndex, -1); }},
        {132, [](auto&) {}},
        {133, [](auto&) {}},
        {134, [](auto&) {}},
        {135, [](auto& r) { EXPECT_EQ(r.pendingIndex, 1); }},
        {140,
         [](auto& r) {
             // The position is that of the first hit, (1001, 2002), and not of the second, (1003,
             // 2004).
             EXPECT_DOUBLE_EQ(r.pendingX, 1001);
             EXPECT_DOUBLE_EQ(r.pendingY, 2002);
         }},
        {143, [](auto& r) { EXPECT_EQ(r.pendingIndex, 0); }},
        {160, [sel](auto& r) { EXPECT_EQ(r.selG, sel); }},
        {162, [sel](auto& r) { EXPECT_EQ(r.selG, sel); }},
    };
    // The cases run in table order on one fixture, so what the forwarded actions 140 and 143 do
    // stays in place for the rows after them. The records are cleared for each row, which lets
    // index 0 stand for the row's own command.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        am().executed.clear();
        const int before = repaints.n;
        choose(c.item);
        ASSERT_EQ(am().executed.size(), 1u);
        EXPECT_EQ(am().executed[0].command, c.item);
        c.check(am().executed[0]);
        EXPECT_EQ(repaints.n, before + 1) << "the live layer is repainted after the command";
    }
    // The marker and de-select commands act on what they are given.
    choose(161);
    EXPECT_EQ(sel->count(), 0);
}

TEST_F(Commands, MarkerCommandsRunAFullRedrawAfterTheirAction) {
    for (int32_t item : {141, 142, 145, 146, 147, 148, 151}) {
        SCOPED_TRACE(item);
        am().executed.clear();
        // A redraw asked for too soon after the last one is held back by the throttle. Moving the
        // clock on lets each item's redraw run at once and be counted.
        hb->advance(250);
        const int32_t runs = dm->toolMan->redrawsRun;
        choose(item);
        ASSERT_EQ(am().executed.size(), 1u);
        EXPECT_EQ(am().executed[0].command, item);
        // Items 142, 147, 148 and 151 are only recorded, so for them the extra redraw cannot come
        // from the action itself.
        EXPECT_EQ(dm->toolMan->redrawsRun, runs + 1);
    }
}

TEST_F(Commands, DialogValuesReachTheActionManagerOnlyOnOk) {
    using Check = std::function<void(const RecordingActions::Trecord&)>;
    struct Case {
        int32_t item;
        const char* dialog;
        std::string hint;
        Check check;
    };
    TgobArray* sel = sn().selG.get();
    const double scaleValue = panel->view->scale() / 100;
    // The script only clicks a button and types nothing, so the expected values (25, 3, 0.5) are
    // those the dialogs open with.
    const Case cases[] = {
        {102, "TcoordEdit", "", [](auto& r) { EXPECT_EQ(r.hitCount, 2); }},
        {110, "TdistanceEdit", "",
         [scaleValue](auto& r) {
             EXPECT_EQ(r.pendingIndex, 1);
             EXPECT_EQ(r.pendingVertex, 2);
             // The editor shows the value to its decimals.
             EXPECT_NEAR(r.pendingValue, scaleValue, 0.05);
         }},
        {120, "TbufferDlg", "",
         [](auto& r) {
             EXPECT_EQ(r.pendingIndex, 1);
             EXPECT_DOUBLE_EQ(r.pendingValue, 25);
             // Object 1 is a line: its first option, and its originals kept.
             EXPECT_EQ(r.pendingOption, 10);
             EXPECT_TRUE(r.pendingRetain);
         }},
        {121, "TbufferDlg", "", [](auto& r) { EXPECT_DOUBLE_EQ(r.pendingValue, 25); }},
        {123, "TcutDlg", "",
         [](auto& r) {
             EXPECT_EQ(r.pendingIndex, 1);
             EXPECT_DOUBLE_EQ(r.pendingValue, 3);
             EXPECT_EQ(r.pendingOption, 1);
         }},
        {128, "TmergeDlg", "", [](auto& r) { EXPECT_EQ(r.attCodes, std::vector<int32_t>{-99}); }},
        {130, "ToverlapDlg", "selection",
         [sel](auto& r) {
             // The two rows for 130 differ in the menu hint alone: "selection" passes the
             // snapper's selection, "everything" passes null.
             EXPECT_EQ(r.selG, sel);
             EXPECT_DOUBLE_EQ(r.pendingValue, 0.5);
         }},
        {130, "ToverlapDlg", "everything", [](auto& r) { EXPECT_EQ(r.selG, nullptr); }},
    };
    for (const Case& c : cases) {
        for (bool ok : {false, true}) {
            SCOPED_TRACE(std::to_string(c.item) + (ok ? " OK" : " Cancel"));
            am().executed.clear();
            std::string seen;
            // Must be queued before `choose`, which does not return until the modal dialog has
            // been answered.
            answer(ok, &seen);
            choose(c.item, "", c.hint);
            // Checked for Cancel as well: without it, a dialog that did not open would also leave
            // the records empty and look like a proper cancel.
            EXPECT_EQ(seen, c.dialog);
            if (!ok) {
                EXPECT_TRUE(am().executed.empty());
                continue;
            }
            ASSERT_EQ(am().executed.size(), 1u);
            EXPECT_EQ(am().executed[0].command, c.item);
            c.check(am().executed[0]);
        }
    }
}

TEST_F(Commands, CommandsWithoutTheirHitsOrSnapperDoNothingAndSayWhy) {
    // One hit is left, and 109 needs two.
    liveG.hits().Delete(1);
    choose(109);
    EXPECT_TRUE(am().executed.empty());
    EXPECT_TRUE(logged("domenu 109: too few hits"));
    liveG.hits().clear();
    for (int32_t item : {101, 106, 140, 9}) {
        choose(item);
        EXPECT_TRUE(am().executed.empty()) << item;
    }
    // Through execute there is no menu snapper.
    liveG.hits().add();
    // There is a hit again, so it is the absent snapper that stops these. The records are not
    // cleared between items, so they must stay empty through the whole list.
    for (int32_t item : {104, 105, 107, 120, 123, 130, 135, 143, 160, 161, 162}) {
        dm->execute(item);
        EXPECT_TRUE(am().executed.empty()) << item;
    }
    EXPECT_TRUE(logged("domenu 143: no snapper (not from the menu)"));
}

TEST_F(Commands, ClearingLoadingAndSavingTheLiveLayerGoThroughTheMacroHub) {
    liveG.getItem(0)->fcaption = "edited";
    // The first step. The clear by command 1 adds the second, and undoing that one brings back all
    // three objects.
    dm->bul->save("first");
    // 1 from the menu clears the snap; through execute there is none to clear.
    sn().snapType = 3;
    choose(1);
    EXPECT_EQ(sn().snapIndex, -1);
    EXPECT_EQ(sn().snapType, 0);
    ASSERT_EQ(hub.received.size(), 1u);
    EXPECT_EQ(hub.received[0].command, 52);
    EXPECT_EQ(liveG.getcount(), 0);
    // The clear is an undo step of its own: the history stays and undo brings the objects back.
    EXPECT_EQ(dm->bul->count(), 2);
    ASSERT_TRUE(dm->bul->undo());
    EXPECT_EQ(liveG.getcount(), 3);

    std::vector<std::vector<int32_t>> asked;
    std::string answerName;
    // Reads `answerName` by reference, so setting that variable chooses the next answer; an empty
    // name means cancelled. The callback refers to locals and is valid only while this test body
    // runs.
    dm->onPickFile = [&](bool save, const std::vector<int32_t>& types, const std::string& group,
                         int32_t, int32_t) {
        EXPECT_EQ(group, "live");
        asked.push_back(types);
        // The direction is appended to the file types: -1 for saving, -2 for opening. {1, -1} is
        // therefore a save offering type 1.
        asked.back().push_back(save ? -1 : -2);
        return answerName;
    };
    // 2: nothing without a file, and no repaint either way.
    hub.received.clear();
    int before = repaints.n;
    // The name is still empty at this first call, so of the two calls only the second reaches the
    // hub.
    dm->execute(2);
    answerName = "/tmp/x.dra";
    dm->execute(2);
    EXPECT_EQ(repaints.n, before);
    ASSERT_EQ(hub.received.size(), 1u);
    EXPECT_EQ(hub.received[0].command, 51);
    EXPECT_EQ(hub.received[0].filename, "/tmp/x.dra");
    EXPECT_EQ(asked[0], (std::vector<int32_t>{1, -1}));

    // 3 and 4 store a "load file" step when the live layer changed; a load cancelled, or of a
    // file that cannot be read, changes nothing and adds no step.
    hub.received.clear();
    TgobArray drawn;
    drawn.add(2, Txyvalues{{0, 0}, {10, 10}})->updateBounds();
    const std::string line = home->path() + "line.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(drawn, line));
    struct Case {
        int32_t item;
        std::string file;
        bool append;
        bool changes;
    };
    // Only `line` names a drawing written by this test, so it is the one row that adds an undo
    // step.
    const Case cases[] = {{3, "", false, false},
                          {3, "/tmp/a.dra", false, false},
                          {4, "/tmp/b.shp", true, false},
                          {4, line, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        answerName = c.file;
        const int32_t count = dm->bul->count();
        before = repaints.n;
        dm->execute(c.item);
        EXPECT_EQ(dm->bul->count(), count + (c.changes ? 1 : 0));
        if (c.changes) {
            // The new step sits at the index equal to the old count: with 2 steps before, it is
            // entry 2.
            EXPECT_NE(dm->bul->getList()[count].find("load file"), std::string::npos);
        }
        // Unlike command 2, commands 3 and 4 repaint once even when the picker was cancelled.
        EXPECT_EQ(repaints.n, before + 1);
        EXPECT_EQ(asked.back(), (std::vector<int32_t>{1, 6, 211, -2}));
        if (c.file.empty())
            continue;
        ASSERT_FALSE(hub.received.empty());
        EXPECT_EQ(hub.received.back().command, 50);
        EXPECT_EQ(hub.received.back().filename, c.file);
        EXPECT_EQ(hub.received.back().append, c.append);
        // The name is remembered even when the load changed nothing, as with "/tmp/a.dra".
        EXPECT_EQ(recent->lastLiveLayer, c.file);
    }
    // Four rows less the cancelled one, counted since the hub's list was cleared above.
    EXPECT_EQ(hub.received.size(), 3u);
}

TEST_F(Commands, TheRealPickerCancelledLoadsNothingAndAddsNoUndoStep) {
    const int32_t count = dm->bul->count();
    // This test sets no `onPickFile`, so the command opens the real dialog, which the script
    // cancels.
    hb->script([this] {
        auto* d = dynamic_cast<TQVdlg*>(app->screen().activeForm());
        ASSERT_NE(d, nullptr);
        clickOn(*d->cancelBut);
    });
    dm->execute(3);
    EXPECT_TRUE(hub.received.empty());
    EXPECT_EQ(dm->bul->count(), count) << "nothing changed: an undo would show no change";
}

TEST_F(Commands, RecentFilesLoadAppendOrSaveAndOtherNumbersAreShown) {
    // The content "x" is not a drawing: the hub still gets both requests, but the layer stays as
    // it is and no undo step is added.
    const std::string file = home->writeFile("maps/old.dra", "x");
    choose(1003, file);
    choose(1104, file);
    ASSERT_EQ(hub.received.size(), 2u);
    EXPECT_EQ(hub.received[0].command, 50);
    EXPECT_EQ(hub.received[0].filename, file);
    EXPECT_FALSE(hub.received[0].append);
    EXPECT_TRUE(hub.received[1].append);
    EXPECT_EQ(dm->bul->count(), 0) << "a file that cannot be read changes nothing: no step";
    EXPECT_EQ(recent->getGroup("live").front(), file);

    // From the menu a save goes to the action manager as command 2 with the caption as its file
    // name, whereas `execute(2)` sent macro 51 to the hub.
    choose(1250, "/tmp/saved.dra");
    ASSERT_EQ(am().executed.size(), 1u);
    EXPECT_EQ(am().executed[0].command, 2);
    EXPECT_EQ(am().executed[0].pendingFilename, "/tmp/saved.dra");

    const int before = repaints.n;
    choose(5555);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "5555");
    EXPECT_EQ(repaints.n, before + 1);
    dm->execute(71);
    EXPECT_EQ(repaints.n, before + 2);
    // Still the one record from 1250: neither 5555 nor 71 reached the action manager.
    EXPECT_EQ(am().executed.size(), 1u);
}

// A load the hub carries out has its snapshot from the hub: one undo step, not two.
TEST_F(Commands, ALoadedDrawingIsOneUndoStep) {
    TgobArray drawn;
    drawn.add(2, Txyvalues{{0, 0}, {10, 10}})->updateBounds();
    const std::string file = home->path() + "line.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(drawn, file));
    for (const int32_t item : {1003, 1104}) {
        SCOPED_TRACE(item);
        const int32_t count = dm->bul->count();
        choose(item, file);
        EXPECT_EQ(dm->bul->count(), count + 1);
    }
    // The first load replaces the three objects with one line, and the second appends the same
    // line, which makes 2.
    EXPECT_EQ(project->live->fg->getcount(), 2);
}

TEST_F(Commands, EditZoomAndRedrawCommands) {
    dm->toolMan->settool(31);
    choose(9);
    EXPECT_EQ(dm->toolMan->ftool, 12);
    ASSERT_TRUE(dm->toolMan->editOps);
    // The tool in use before the edit is kept here so that leaving edit mode can return to it.
    EXPECT_EQ(dm->toolMan->editOps->pendingTool, 31);
    ASSERT_EQ(dm->toolMan->editOps->eg->count(), 1);
    EXPECT_EQ(dm->toolMan->editOps->eg->getItem(0), liveG.getItem(1));
    EXPECT_EQ(liveG.getItem(1)->state, 1);

    hb->advance(250);
    const int32_t runs = dm->toolMan->redrawsRun;
    dm->execute(67);
    EXPECT_NEAR(panel->view->centrex, (liveG.x1 + liveG.x2) / 2, 1);
    EXPECT_NEAR(panel->view->centrey, (liveG.y1 + liveG.y2) / 2, 1);
    EXPECT_EQ(dm->toolMan->redrawsRun, runs + 1);
    // Another interval has to pass, or the throttle could hold back the second redraw and the
    // count would stop at `runs + 1`.
    hb->advance(250);
    dm->execute(70);
    EXPECT_EQ(dm->toolMan->redrawsRun, runs + 2);
}

TEST_F(Commands, ATemporaryEditReturnsToTheToolBeforeItWhenEditModeEnds) {
    dm->toolMan->settool(7);
    choose(9);
    ASSERT_EQ(dm->toolMan->ftool, 12);
    TeditOps& ops = *dm->toolMan->editOps;
    ASSERT_EQ(ops.pendingTool, 7);
    Tgob* line = liveG.getItem(1);
    ASSERT_EQ(line->state, 1);
    uint16_t esc = plat::ui::VK_ESCAPE;
    ops.doKeyUp(panel, esc, 0);
    EXPECT_EQ(line->state, 0);
    EXPECT_FALSE(sn().inEditMode);
    EXPECT_EQ(dm->toolMan->ftool, 7) << "back to the line tool";
    EXPECT_EQ(panel->view->tool, 7);
    EXPECT_EQ(ops.pendingTool, 0);
}

class Macros : public Commands {
protected:
    Tmarkers& markers() { return dm->toolMan->liveMan->markers(); }
    // Keeps the list order, so comparing the result checks the order of the markers as well as
    // their names.
    std::vector<std::string> captions() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < markers().count(); ++i)
            out.push_back(markers().getitem(i)->fcaption);
        return out;
    }
};

TEST_F(Macros, PlacingAMarkerMovesTheViewOnlyWhenAskedAndOutsideTheBox) {
    EventCounter redraws;
    dm->onRedraw = {&redraws, &EventCounter::on};
    struct Case {
        double x, y, minscale;
        bool moves;
    };
    // A 200 x 100 m view at (1000, 2000): 40 per cent keeps 80 m either side across and 40 m
    // up and down.
    const Case cases[] = {{1095, 2000, 0, false},
                          {1095, 2000, 40, true},
                          {1050, 2030, 40, false},
                          {1000, 2045, 40, true}};
    // Traced from the centre: 95 m east is past 80 and moves the view, but not with `minscale` 0;
    // 50 m east and 30 m north lies inside; 45 m north is past 40 and moves it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                     std::to_string(c.minscale));
        // A row that moves the view leaves it centred on its marker, so each row starts from the
        // same centre again.
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        redraws.n = 0;
        TmacroRec r;
        r.command = 20;
        r.x = c.x;
        r.y = c.y;
        r.name = "M";
        r.radius = 50;
        r.colour = 255;
        r.minscale = c.minscale;
        dm->doMacro(r);
        Tgob* m = markers().getitem(markers().count() - 1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->fcaption, "M");
        EXPECT_DOUBLE_EQ(m->xy[0][0].x, c.x);
        EXPECT_EQ(panel->view->centrex, c.moves ? c.x : 1000);
        EXPECT_EQ(panel->view->centrey, c.moves ? c.y : 2000);
        EXPECT_EQ(redraws.n, c.moves ? 1 : 0);
    }
    // A latitude and longitude that cannot be converted place nothing.
    const int32_t count = markers().count();
    // A fresh record, so that no `x` and `y` from the rows above can place the marker instead.
    TmacroRec r;
    r.command = 20;
    r.lat = 52;
    r.Long = -1;
    dm->doMacro(r);
    EXPECT_EQ(markers().count(), count);
}

TEST_F(Macros, DeletingSeveralMarkersFindsEachAgainAfterTheLastDeletion) {
    for (const char* c : {"A", "C", "B", "D"})
        markers().add(c, 1000, 2000);
    TmacroRec r;
    r.command = 22;
    // Deleting A moves B from index 2 to 1. An index found beforehand would then hit D, and the
    // expected C and D would not be left. The unknown name is passed over.
    r.name = "A;B;nothing";
    dm->doMacro(r);
    EXPECT_EQ(captions(), (std::vector<std::string>{"C", "D"}));
    // An empty name deletes every marker that is left.
    r.name = "";
    dm->doMacro(r);
    EXPECT_TRUE(captions().empty());
}

TEST_F(Macros, ChangingShowingSavingAndLoadingMarkers) {
    markers().add("A", 1000, 2000);
    TmacroRec r;
    r.command = 21;
    r.name = "A";
    r.target = "Z";
    r.x = 1010;
    r.y = 2010;
    dm->doMacro(r);
    EXPECT_EQ(captions(), (std::vector<std::string>{"Z"}));
    EXPECT_DOUBLE_EQ(markers().getitem(0)->xy[0][0].x, 1010);
    am().executed.clear();
    // The record still carries the target and position from before; with no marker of this name,
    // no action may run.
    r.name = "missing";
    dm->doMacro(r);
    EXPECT_TRUE(am().executed.empty());

    struct Case {
        int32_t macro;
        int32_t command;
        std::string file;
    };
    const Case cases[] = {{24, 142, "/tmp/m.csv"}, {25, 146, ""}, {26, 145, ""},
                          {27, 147, ""},           {28, 148, ""}, {29, 144, "/tmp/n.csv"}};
    for (const Case& c : cases) {
        am().executed.clear();
        TmacroRec m;
        m.command = c.macro;
        m.filename = c.file;
        dm->doMacro(m);
        ASSERT_EQ(am().executed.size(), 1u) << c.macro;
        EXPECT_EQ(am().executed[0].command, c.command);
        EXPECT_EQ(am().executed[0].pendingFilename, c.file);
    }
    // Macros 27 to 29 run after 26, but their actions are only recorded, so the state that 145
    // left is still there to read.
    EXPECT_FALSE(markers().visible) << "26 hid them after 25 showed them";
}

} // namespace
} // namespace qv::test
