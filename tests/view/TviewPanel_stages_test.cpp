/*
 * Drives the map panel with simulated pointer and key input and checks which numbered handler
 * stages and which operation methods run, and in what order. The panel's handlers and RecordingOps
 * append to one shared trail, so a single comparison covers a whole gesture. Stage 1 can clear
 * pendingOK or throw, which shows what still reaches the operation. The remaining tests swap
 * operations, close quick menus, pan, and move the pointer in and out of the panel.
 */
#include "ViewFixture.h"

#include "foundation/r_base.h"
#include "platform/ui/Timer.h"

namespace qv::test::TviewPanel_stages_test {
namespace {

// Handlers that note their stage in one trail.
struct Stages {
    std::vector<std::string> trail;
    TviewPanel* p = nullptr;
    // Acts in down1 and move1 only; up1 ignores it.
    bool clearAtStage1 = false;
    // Acts in down1 and up1 only, so moves keep running while it is set.
    bool throwAtStage1 = false;
    void down0(plat::TObject*) { trail.push_back("down0"); }
    void down1(plat::TObject*) {
        trail.push_back("down1");
        if (clearAtStage1)
            p->pendingOK = false;
        if (throwAtStage1)
            throw std::runtime_error("stage 1 broke");
    }
    void move0(plat::TObject*) { trail.push_back("move0"); }
    void move1(plat::TObject*) {
        trail.push_back("move1");
        if (clearAtStage1)
            p->pendingOK = false;
    }
    void move3(plat::TObject*) { trail.push_back("move3"); }
    // Writes the drag state into the trail, because the panel resets it between up0 and up1 and
    // the test could not see the difference after the release.
    void up0(plat::TObject*) {
        trail.push_back("up0 " + std::to_string(p->dragx) + "," + std::to_string(p->dragy) +
                        (p->dragok ? " ok" : " -"));
    }
    void up1(plat::TObject*) {
        trail.push_back("up1 " + std::to_string(p->dragx) + "," + std::to_string(p->dragy) +
                        (p->dragok ? " ok" : " -"));
        if (throwAtStage1)
            throw std::runtime_error("stage 1 broke");
    }
    // The events are bound to this object, so it must outlive the input sent to the panel. Stage 2
    // is left out because setOps binds it to the operation. Installing another Stages replaces
    // these handlers.
    void install(TviewPanel& panel) {
        p = &panel;
        panel.onMouseDown0 = TNotifyEvent(this, &Stages::down0);
        panel.onMouseDown1 = TNotifyEvent(this, &Stages::down1);
        panel.onMouseMove0 = TNotifyEvent(this, &Stages::move0);
        panel.onMouseMove1 = TNotifyEvent(this, &Stages::move1);
        panel.onMouseMove3 = TNotifyEvent(this, &Stages::move3);
        panel.onMouseUp0 = TNotifyEvent(this, &Stages::up0);
        panel.onMouseUp1 = TNotifyEvent(this, &Stages::up1);
    }
};

using ViewStages = ViewFixture;

TEST_F(ViewStages, DownAndMoveRunTheStagesInOrderAndTheOperationOnlyWhilePendingOkHolds) {
    struct Case {
        const char* name;
        bool clearAtStage1;
        std::vector<std::string> expected;
        bool dragok;
    };
    // The gesture is a move, a press, a second move and a release. With pendingOK cleared, "op
    // move" and "op down" drop out, but move3 still runs and "op up" still arrives. dragok ends
    // the press with the value that stage 1 left in pendingOK.
    const Case cases[] = {
        {.name = "open gate",
         .clearAtStage1 = false,
         .expected = {"move0", "move1", "op move", "move3", "down0", "down1", "op down", "move0",
                      "move1", "op move", "move3", "up0 0,0 ok", "up1 0,0 -", "op up"},
         .dragok = true},
        {.name = "stage 1 keeps the event from the operation",
         .clearAtStage1 = true,
         .expected = {"move0", "move1", "move3", "down0", "down1", "move0", "move1", "move3",
                      "up0 0,0 -", "up1 0,0 -", "op up"},
         .dragok = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stages st;
        st.clearAtStage1 = c.clearAtStage1;
        st.install(*panel);
        RecordingOps ops;
        ops.trail = &st.trail;
        panel->setOps(&ops);
        // With tool 5 the drag offset stays at zero here, so the trail expects "up0 0,0" although
        // the pointer goes from x 20 to 25.
        panel->setTool(5);
        pointerTo(20, 30);
        press();
        EXPECT_EQ(panel->dragok, c.dragok);
        EXPECT_EQ(panel->view->downx, 20);
        EXPECT_EQ(panel->view->downy, 30);
        EXPECT_TRUE(panel->view->shiftState & plat::ui::ssLeft);
        pointerTo(25, 30);
        release();
        app->processMessages();
        EXPECT_EQ(st.trail, c.expected);
        // The up chain keeps the position of the last move.
        EXPECT_EQ(panel->view->cursorx, 25);
        // The operation is a local of this loop pass, so the panel has to let go of it before it
        // is destroyed.
        panel->setOps(nullptr);
    }
}

TEST_F(ViewStages, MouseUpShowsTheDragOffsetToStageZeroBeforeResettingIt) {
    Stages st;
    st.install(*panel);
    // Tool 1 measures the drag without moving the view.
    pointerTo(10, 10);
    press();
    pointerTo(30, 25);
    EXPECT_EQ(panel->dragx, 20);
    EXPECT_EQ(panel->dragy, 15);
    EXPECT_DOUBLE_EQ(panel->view->centrex, 1000);
    release();
    // No operation is attached, so the two up stages are the last entries. up0 still sees 30 - 10
    // = 20 and 25 - 10 = 15; up1 runs after the reset.
    EXPECT_EQ(st.trail.back(), "up1 0,0 -");
    EXPECT_EQ(st.trail[st.trail.size() - 2], "up0 20,15 ok");
    EXPECT_EQ(panel->dragx, 0);
    EXPECT_FALSE(panel->dragok);
}

TEST_F(ViewStages, AnExceptionInAStageIsLoggedAndDragokIsStillCopied) {
    Stages st;
    st.throwAtStage1 = true;
    st.install(*panel);
    RecordingOps ops;
    ops.trail = &st.trail;
    panel->setOps(&ops);
    pointerTo(10, 10);
    press();
    EXPECT_TRUE(logged("doMouseDown error"));
    // Stage 1 threw without clearing pendingOK, so dragok becomes true even though the chain
    // stopped before the operation.
    EXPECT_TRUE(panel->dragok);
    EXPECT_EQ(std::count(st.trail.begin(), st.trail.end(), "op down"), 0);
    release();
    EXPECT_TRUE(logged("doMouseUp error"));
    EXPECT_EQ(std::count(st.trail.begin(), st.trail.end(), "op up"), 0);
    // The control keeps working.
    st.throwAtStage1 = false;
    press();
    release();
    EXPECT_EQ(std::count(st.trail.begin(), st.trail.end(), "op up"), 1);
    EXPECT_EQ(os->getProc(), "");
}

struct Disconnects {
    std::vector<plat::TObject*> senders;
    int refreshes = 0;
    void off(plat::TObject* s) { senders.push_back(s); }
    void need(plat::TObject*) { ++refreshes; }
};

TEST_F(ViewStages, SetOpsTellsTheOutgoingOperationAndBindsTheNewOne) {
    std::vector<std::string> trail;
    RecordingOps first;
    RecordingOps second;
    first.trail = &trail;
    second.trail = &trail;
    Disconnects d;
    first.onDisconnect = TNotifyEvent(&d, &Disconnects::off);
    second.onNeedRefresh = TNotifyEvent(&d, &Disconnects::need);
    panel->setOps(&first);
    // Nothing was attached before, so binding the first operation raises no disconnect. The swap
    // below raises one on the outgoing operation, with the panel as sender, and one onNeedRefresh
    // on the incoming one.
    EXPECT_TRUE(d.senders.empty());
    panel->setOps(&second);
    EXPECT_EQ(d.senders, std::vector<plat::TObject*>{panel});
    EXPECT_EQ(d.refreshes, 1);
    EXPECT_EQ(second.fview, panel->view.get());
    EXPECT_EQ(second.win, panel);
    EXPECT_EQ(second.fcanvas, &panel->canvas());
    EXPECT_EQ(second.onNeedPaint, TNotifyEvent(panel, &TviewPanel::doNeedPaint));
    EXPECT_EQ(panel->viewOps(), &second);

    // The five virtual handlers of the new operation are bound (not those of the first).
    panel->setFocus();
    pointerTo(5, 5);
    press();
    release();
    keyUp(65);
    panel->refresh();
    for (const char* s : {"op down", "op move", "op up", "op keyup 65", "op paint"})
        EXPECT_NE(std::find(trail.begin(), trail.end(), s), trail.end()) << s;

    // Key-downs always reach the control's doKeyDown, which hands them to the operation's
    // onKeyDown event.
    struct Keys {
        std::vector<uint16_t> got;
        void on(plat::TObject*, uint16_t& k, plat::ui::TShiftState) { got.push_back(k); }
    } keys;
    second.onKeyDown = TviewKeyEvent(&keys, &Keys::on);
    // Moves the clock on, so that a keyDownTickCount left from earlier cannot match the current
    // tick by chance.
    hb->advance(1000);
    keyDown(66);
    EXPECT_EQ(keys.got, std::vector<uint16_t>{66});
    EXPECT_EQ(panel->keyDownTickCount, plat::tickCount());

    // Unbinding leaves the control without key-up handling and clears every stage-2 handler.
    panel->setOps(nullptr);
    EXPECT_FALSE(panel->onKeyUp);
    EXPECT_FALSE(panel->onMouseDown2);
    EXPECT_FALSE(panel->onMouseMove2);
    EXPECT_FALSE(panel->onMouseUp2);
    EXPECT_FALSE(panel->onPaint2);
    // Emptied so that anything found afterwards must have arrived after the unbinding.
    trail.clear();
    keyUp(65);
    pointerTo(6, 6);
    EXPECT_TRUE(trail.empty());
}

TEST_F(ViewStages, EveryMoveClosesTheOpenQuickMenusAndAnEmptyMonitorCostsNothing) {
    struct Menu : plat::TObject {
        // quickMenuMonitor() makes the monitor on first use, which is why the global is still null
        // until the first Menu exists.
        explicit Menu(int& n) : freed(n) { r_sidePanel::quickMenuMonitor().add(this); }
        ~Menu() override {
            // Counts through a reference to the test's own variable, since the menu itself is gone
            // when the test reads the number.
            ++freed;
            QuickMenuMonitor->remove(this);
        }
        Menu(const Menu&) = delete;
        Menu& operator=(const Menu&) = delete;
        int& freed;
    };
    // No monitor yet: a move makes none.
    pointerTo(50, 50);
    EXPECT_EQ(QuickMenuMonitor, nullptr);
    int freed = 0;
    // The pointers are not kept: the next pointer move deletes both menus through the monitor, and
    // each destructor takes its menu off the list.
    new Menu(freed);
    new Menu(freed);
    pointerTo(51, 50);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
    pointerTo(52, 50);
    EXPECT_EQ(freed, 2);
}

TEST_F(ViewStages, PanModeMovesTheCentreByEachMovesOwnIncrement) {
    panel->setPan(true);
    panel->setTool(5);
    int scrolls = 0;
    struct Counter {
        int& n;
        void on(plat::TObject*) { ++n; }
    } counter{scrolls};
    panel->fOnUpdateScroll = TNotifyEvent(&counter, &Counter::on);
    // At 2 m a pixel, two increments of 10 and 5 pixels shift the centre by 30 m. Applying the
    // distance from the press at each move would add 10 and 15 pixels, giving 50 m instead.
    panel->view->setmp(2);
    pointerTo(100, 50);
    press();
    pointerTo(110, 45);
    pointerTo(115, 55);
    // x: -(10 + 5) pixels x 2 m; y: world y runs up, so (-5 + 10) pixels down move it up.
    EXPECT_DOUBLE_EQ(panel->view->centrex, 1000 - 15 * 2);
    EXPECT_DOUBLE_EQ(panel->view->centrey, 2000 + 5 * 2);
    EXPECT_EQ(scrolls, 2);
    release();
}

} // namespace
} // namespace qv::test::TviewPanel_stages_test

namespace qv::test::TviewPanel_stages_test {
namespace {

TEST_F(ViewStages, EnterAndLeaveFollowThePointerAndReachTheOperation) {
    struct Trail {
        std::vector<std::string> got;
        TviewPanel* p = nullptr;
        // Compares the sender with the panel, so an event raised on behalf of another object shows
        // up as a "?" entry.
        void leave(plat::TObject* s) { got.push_back(s == p ? "leave2" : "leave2 ?"); }
        void leave3(plat::TObject*) { got.push_back("leave3"); }
        void enter(plat::TObject* s) { got.push_back(s == p ? "enter2" : "enter2 ?"); }
    } t;
    t.p = panel;
    RecordingOps ops;
    ops.onMouseLeave = TNotifyEvent(&t, &Trail::leave);
    ops.onMouseEnter = TNotifyEvent(&t, &Trail::enter);
    panel->setOps(&ops);
    panel->onMouseLeave3 = TNotifyEvent(&t, &Trail::leave3);
    // Client (300, 200) is on the form but outside the 200 x 100 panel, so the following move is a
    // genuine entry.
    pointerTo(300, 200);
    pointerTo(50, 50);
    EXPECT_TRUE(panel->MouseInView());
    EXPECT_TRUE(ops.fmouseInView);
    // Entering with the pointer also gives the panel the keyboard focus; no click is needed.
    EXPECT_TRUE(panel->focused());
    pointerTo(300, 200);
    EXPECT_FALSE(panel->MouseInView());
    EXPECT_FALSE(ops.fmouseInView);
    // The operation's leave handler runs before the panel's stage 3 handler.
    EXPECT_EQ(t.got, (std::vector<std::string>{"enter2", "leave2", "leave3"}));
    panel->setOps(nullptr);

    // Without a leave handler the control repaints itself instead.
    int paints = 0;
    struct Counter {
        int& n;
        void on(plat::TObject*) { ++n; }
    } counter{paints};
    panel->onPaintDone = TNotifyEvent(&counter, &Counter::on);
    pointerTo(50, 50);
    // Discards any paint caused by entering, so that only the repaint on leaving is counted.
    paints = 0;
    pointerTo(300, 200);
    EXPECT_EQ(paints, 1);
}

} // namespace
} // namespace qv::test::TviewPanel_stages_test
