/*
 * Exercises map navigation by wheel, zoom box, drag, arrow and command keys, and compares the
 * resulting centre, scale, redraw count and pointer position with worked values. Input goes either
 * through the headless backend and the message queue or straight into the navigation handlers, and
 * its effects are read back from the shared view, history and snapper. Time is virtual, so pending
 * redraws and key pauses run out when a test advances the clock. World units equal pixels at the
 * start: the 200 x 100 view is centred on (1000, 2000), so pixel (0, 0) lies at (900, 2050).
 */
#include "SnapHarness.h"

#include "foundation/UiFixture.h"

#include "bitmap/TosDraw.h"
#include "foundation/Tunits.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "platform/sys/Clock.h"

#include <cmath>
#include <utility>
#include <vector>

namespace qv::test::TnavOps_test {
namespace {

namespace ui = plat::ui;

// The harness on the headless backend with its virtual clock: a 200 x 100 view control.
class NavTest : public UiFixture {
protected:
    // The shared services must exist before the form and harness are built. The clock is then
    // moved far ahead so that no start-up timing overlaps a test, and the redraw made here is
    // wiped from the count, so tests count from zero.
    void SetUp() override {
        registerBitmapServices();
        UiFixture::SetUp();
        if (!trig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
        // The units object may already exist; the flag records whether this fixture made it and so
        // must delete it.
        if (!units) {
            units = new Tunits();
            ownUnits = true;
        }
        form = shownForm(400, 300);
        h.build(*form, 200, 100);
        h.useNavigation(1);
        app->processMessages();
        hb->advance(100000);
        h.fullRedraw(nullptr);
        h.redraws = 0;
        v = h.panel->view.get();
    }
    void TearDown() override {
        // The form goes first, while the services its controls were built with are still alive.
        form.reset();
        if (ownUnits) {
            delete units;
            units = nullptr;
        }
        r_Geom::finalization();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        UiFixture::TearDown();
    }
    // Handling the queued move before returning brings the view's world position up to date, so a
    // test can read worldx and worldy straight afterwards.
    void pointerTo(int32_t x, int32_t y) {
        hb->mouseMove(x, y);
        app->processMessages();
    }
    // Moving the clock makes timers due, and processing messages then lets them act; a test needs
    // both to see a delayed redraw.
    void wait(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }
    // Sends just the key-up, past the backend's keyboard. No key-down is seen, so a test that
    // depends on how long a key was held sets keydownTickCount itself.
    void key(uint16_t vk, ui::TShiftState shift = 0) {
        uint16_t k = vk;
        h.nav.doKeyUp(h.panel, k, shift);
        app->processMessages();
    }
    [[nodiscard]] TPoint pointer() const { return hb->pointerPosition(); }

    bool ownUnits = false;
    std::unique_ptr<ui::TForm> form;
    TsnapHarness h;
    // Borrowed from the harness's panel, which owns it.
    Tview* v = nullptr;
};

TEST_F(NavTest, ThreeWheelNotchesGiveOneRedrawThreeNeatScalesAwayAndThePauseIgnoresOne) {
    const double s0 = v->scale();
    pointerTo(150, 30);
    // Read before the first notch, because that notch moves the pointer to the middle and the
    // point under it would then be another.
    const xyrec under{v->worldx, v->worldy};
    for (int i = 0; i < 3; ++i) {
        hb->wheel(1);
        app->processMessages();
        wait(100);
    }
    // This is 300 ms after the first notch but 100 ms after the last, so the notches are still
    // being gathered into one redraw.
    EXPECT_EQ(h.redraws, 0) << "still pending";
    EXPECT_EQ(pointer(), (TPoint{100, 50})) << "the pointer went to the middle at the first notch";
    wait(200);
    EXPECT_EQ(h.redraws, 1);
    const double expected = Tunits::NextNeatScale(
        Tunits::NextNeatScale(Tunits::NextNeatScale(s0, false), false), false);
    EXPECT_DOUBLE_EQ(v->scale(), expected);
    EXPECT_EQ(v->centrex, under.x) << "centred on the point first under the pointer";
    EXPECT_EQ(v->centrey, under.y);

    // Within the 300 ms pause a notch is ignored.
    wait(100);
    hb->wheel(-1);
    app->processMessages();
    // Long enough to show that the ignored notch was not merely delayed, and to let the pause run
    // out before the next one.
    wait(500);
    EXPECT_EQ(h.redraws, 1);
    EXPECT_DOUBLE_EQ(v->scale(), expected);
    // After it, a notch zooms out one neat scale.
    hb->wheel(-1);
    app->processMessages();
    wait(300);
    EXPECT_EQ(h.redraws, 2);
    EXPECT_DOUBLE_EQ(v->scale(), Tunits::NextNeatScale(expected, true));
}

TEST_F(NavTest, AZoomBoxTakesItsRatioFromTheLargerSideAndASmallOneOnlyRecentres) {
    h.useNavigation(2);
    const double s0 = v->scale();
    // 20 pixels wide (0.1 of the width), 50 high (0.5 of the height).
    pointerTo(20, 10);
    hb->mouseDown(ui::PointerButton::Left);
    app->processMessages();
    pointerTo(30, 30);
    pointerTo(40, 60);
    EXPECT_GT(h.nav.newscale, 0) << "the preview is pending";
    hb->mouseUp(ui::PointerButton::Left);
    app->processMessages();
    // The box covers 20/200 = 0.1 of the width and 50/100 = 0.5 of the height; the larger ratio
    // wins, so the whole box fits. The scale is then rounded to a neat one.
    EXPECT_DOUBLE_EQ(v->scale(), Tunits::NeatScale(0.5 * s0));
    // The box runs from (20, 10) to (40, 60), so its middle is pixel (30, 35), which is world
    // (930, 2015).
    EXPECT_DOUBLE_EQ(v->centrex, 900 + 30);
    EXPECT_DOUBLE_EQ(v->centrey, 2050 - 35);
    EXPECT_EQ(h.redraws, 1);

    // 3 pixels: a click that recentres at the same scale and moves the pointer to the centre.
    const double s1 = v->scale();
    pointerTo(150, 20);
    hb->mouseDown(ui::PointerButton::Left);
    app->processMessages();
    pointerTo(153, 23);
    // Taken at the release point, since that is where the view centres, not where the button went
    // down.
    const xyrec at{v->worldx, v->worldy};
    hb->mouseUp(ui::PointerButton::Left);
    app->processMessages();
    EXPECT_DOUBLE_EQ(v->scale(), s1);
    EXPECT_NEAR(v->centrex, at.x, 1e-9);
    EXPECT_NEAR(v->centrey, at.y, 1e-9);
    EXPECT_EQ(pointer(), (TPoint{100, 50}));
}

// The box's first corner is where the button went down, also when a redraw since the last move
// found the pointer already at the box's far corner.
TEST_F(NavTest, AZoomBoxStartsWhereTheButtonWentDownNotWhereARedrawLeftTheCursor) {
    h.useNavigation(2);
    const double s0 = v->scale();
    pointerTo(20, 10);
    // Puts the cursor on the far corner by hand while downx and downy keep the first one. A box
    // started from the cursor would have no size and would recentre without zooming.
    v->cursorx = 40;
    v->cursory = 60;
    v->worldXY(v->worldx, v->worldy, 40, 60);
    v->downx = 20;
    v->downy = 10;
    v->button = ui::TMouseButton::mbLeft;
    v->shiftState = ui::ssLeft;
    // The handler is called directly so that the fields set above reach it as they stand.
    h.nav.doMouseDown1(h.panel);
    pointerTo(40, 60);
    h.nav.doMouseUp1(h.panel);
    EXPECT_DOUBLE_EQ(v->scale(), Tunits::NeatScale(0.5 * s0));
    EXPECT_DOUBLE_EQ(v->centrex, 900 + 30);
    EXPECT_DOUBLE_EQ(v->centrey, 2050 - 35);
}

TEST_F(NavTest, BackspaceAfterTwoRedrawsRestoresTheFirstViewAndWithOneEntryDoesNothing) {
    // Drops what was recorded during set-up, so the next redraw leaves a single entry, the current
    // view, with nothing before it to return to.
    h.history.clear();
    pointerTo(50, 50);
    const double s0 = v->scale();
    h.fullRedraw(nullptr);
    EXPECT_EQ(h.history.getcount(), 1);
    key(ui::VK_BACK);
    EXPECT_EQ(v->centrex, 1000) << "one entry: nothing";
    EXPECT_EQ(h.redraws, 1);
    v->centrex = 1234;
    v->setscale(s0 * 2);
    h.fullRedraw(nullptr);
    // Outlasts the 200 ms in which a second key is ignored; the same wait serves this purpose in
    // later tests.
    wait(250);
    key(ui::VK_BACK);
    EXPECT_EQ(v->centrex, 1000);
    EXPECT_EQ(v->centrey, 2000);
    EXPECT_DOUBLE_EQ(v->scale(), s0);
    EXPECT_EQ(h.history.getcount(), 1) << "the redraw adds no second copy of the same view";
}

TEST_F(NavTest, AnArrowHeldHalfASecondMovesEightTenthsOfTheViewATapTwoTenths) {
    pointerTo(50, 50);
    // Stands in for the key-down. Held for 500 ms, the arrow moves 0.8 of the 200 wide view, from
    // 1000 to 840.
    h.nav.keydownTickCount = plat::tickCount();
    wait(500);
    key(ui::VK_LEFT);
    EXPECT_DOUBLE_EQ(v->centrex, 1000 - 0.8 * 200);
    EXPECT_EQ(h.nav.keydownTickCount, 0u);
    wait(250);
    h.nav.keydownTickCount = plat::tickCount();
    wait(100);
    key(ui::VK_UP);
    // A 100 ms tap moves 0.2 of the height, 20 units, and up means a larger world y: 2000 becomes
    // 2020.
    EXPECT_DOUBLE_EQ(v->centrey, 2000 + 0.2 * 100);
    // A key within 200 ms of the last one is ignored.
    wait(100);
    key(ui::VK_UP);
    EXPECT_DOUBLE_EQ(v->centrey, 2000 + 0.2 * 100);
}

TEST_F(NavTest, ShiftHomeZoomsTenTimesOnThePointerAndHomeRestoresExactly) {
    const double s0 = v->scale();
    pointerTo(150, 30);
    const xyrec under{v->worldx, v->worldy};
    key(ui::VK_HOME, ui::ssShift);
    EXPECT_DOUBLE_EQ(v->scale(), s0 / 10);
    EXPECT_EQ(v->centrex, under.x);
    EXPECT_EQ(v->centrey, under.y);
    EXPECT_EQ(pointer(), (TPoint{100, 50})) << "the pointer is warped to the centre";
    EXPECT_GT(h.sn.savedView.scale, 0);
    wait(250);
    pointerTo(120, 40);
    const xyrec point{v->worldx, v->worldy};
    key(ui::VK_HOME);
    // Exact equality holds because the saved view is put back, rather than the scale being
    // multiplied by ten again.
    EXPECT_EQ(v->scale(), s0);
    EXPECT_EQ(v->centrex, 1000);
    EXPECT_EQ(v->centrey, 2000);
    EXPECT_EQ(h.sn.savedView.scale, 0);
    TPoint back;
    // The same map point falls on another pixel once the scale is restored. Zoomed in on (1050,
    // 2020), pixel (120, 40) is about (1052, 2021), which the restored view shows near pixel (152,
    // 29).
    v->screenXY(point.x, point.y, back.x, back.y);
    EXPECT_EQ(pointer(), back) << "the pointer back over the same map point";
    EXPECT_EQ(h.redraws, 2);
}

// Keys struck on the focused map view in the orders a person's fingers (or a tool that types for
// them) may leave them: Shift let go before Home still zooms in ten times, and its key-up does not
// hold Home off as a key of its own.
TEST_F(NavTest, ShiftHomeZoomsWhicheverKeyIsLetGoFirst) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, bool>> strokes; // key, down
        // Divisor of the starting scale; 1 means the scale stays and just the centre moves.
        double zoom;
    };
    const Case cases[] = {
        {"Home let go first",
         {{ui::VK_SHIFT, true}, {ui::VK_HOME, true}, {ui::VK_HOME, false}, {ui::VK_SHIFT, false}},
         10},
        {"Shift let go first",
         {{ui::VK_SHIFT, true}, {ui::VK_HOME, true}, {ui::VK_SHIFT, false}, {ui::VK_HOME, false}},
         10},
        {"Home alone recentres", {{ui::VK_HOME, true}, {ui::VK_HOME, false}}, 1},
    };
    // Strokes here go through the backend's keyboard, which delivers them to the focused control.
    h.panel->setFocus();
    const double s0 = v->scale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->centrex = 1000;
        v->centrey = 2000;
        v->setscale(s0);
        // A saved view left by the previous case would make Home restore it, so each case starts
        // with none.
        h.sn.savedView.scale = 0;
        wait(250);
        pointerTo(150, 30);
        const xyrec under{v->worldx, v->worldy};
        for (const auto& [vk, down] : c.strokes) {
            if (down)
                hb->keyDown(vk);
            else
                hb->keyUp(vk);
            app->processMessages();
        }
        EXPECT_DOUBLE_EQ(v->scale(), s0 / c.zoom);
        EXPECT_EQ(v->centrex, under.x);
        EXPECT_EQ(v->centrey, under.y);
    }
}

// Plus and minus zoom from the main keyboard as from the keypad: a tap twice closer or further.
TEST_F(NavTest, PlusAndMinusOfBothKeyboardsZoom) {
    struct Case {
        const char* name;
        uint16_t vk;
        double factor;
    };
    const Case cases[] = {{"keypad plus", ui::VK_ADD, 0.5},
                          {"plus (=)", ui::VK_OEM_PLUS, 0.5},
                          {"keypad minus", ui::VK_SUBTRACT, 2},
                          {"minus", ui::VK_OEM_MINUS, 2}};
    h.panel->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed start keeps the cases independent: plus gives the neat scale for 5000, minus the
        // one for 20000.
        v->setscale(10000);
        wait(250);
        hb->pressKey(c.vk);
        app->processMessages();
        EXPECT_DOUBLE_EQ(v->scale(), Tunits::NeatScale(10000 * c.factor));
    }
}

TEST_F(NavTest, HistoryKeepsOneEntryForARepeatedView) {
    TviewHistory hist;
    hist.add(1, 2, 3);
    hist.add(1, 2, 3);
    EXPECT_EQ(hist.getcount(), 1);
    hist.add(1, 2, 4);
    hist.add(1, 2, 3);
    // Only a repeat of the latest entry is dropped. The view with scale 3 comes back after 4 and
    // is stored again, giving 3, 4, 3.
    EXPECT_EQ(hist.getcount(), 3);
    double x = 0, y = 0, s = 0;
    // The newest entry counts as the current view: it is removed, and the one before it is
    // returned and kept.
    EXPECT_TRUE(hist.getPrevious(x, y, s));
    EXPECT_EQ(s, 4);
    EXPECT_EQ(hist.getcount(), 2);
}

TEST_F(NavTest, PanDragMovesTheCentreByTheDragAndAMarkerClickRaisesItsEvent) {
    pointerTo(100, 50);
    hb->mouseDown(ui::PointerButton::Left);
    app->processMessages();
    pointerTo(110, 70);
    hb->mouseUp(ui::PointerButton::Left);
    app->processMessages();
    // The map follows the pointer, so the centre moves the opposite way: 10 pixels right gives
    // 1000 - 10, and 20 down gives 2000 + 20.
    EXPECT_DOUBLE_EQ(v->centrex, 990) << "screen y down is world y up";
    EXPECT_DOUBLE_EQ(v->centrey, 2020);

    struct Edited {
        plat::TObject* marker = nullptr;
        void on(plat::TObject* s) { marker = s; }
    } edited;
    h.nav.onEditMarker = TNotifyEvent(&edited, &Edited::on);
    // A marker on the centre shows at pixel (100, 50), so the pointer one pixel away is near
    // enough to snap to it.
    h.lm.markers().add(v->centrex, v->centrey);
    pointerTo(101, 51);
    EXPECT_EQ(h.sn.snapType, 14) << "the pointer over a marker";
    hb->mouseDown(ui::PointerButton::Left);
    app->processMessages();
    hb->mouseUp(ui::PointerButton::Left);
    app->processMessages();
    // The event's sender is the marker itself, which is how a listener learns which one to edit.
    EXPECT_EQ(edited.marker, h.lm.markers().getitem(0));
    EXPECT_DOUBLE_EQ(v->centrex, 990) << "no recentring";
}

TEST_F(NavTest, MAddsAMarkerNamedByTheTapeAndCtrlBackspaceAsksForTheLastProject) {
    struct Count {
        int n = 0;
        void on(plat::TObject*) { ++n; }
    } lastProject, liveRepaints;
    h.nav.onGoToLastProject = TNotifyEvent(&lastProject, &Count::on);
    h.nav.onNeedRedrawLiveLayer = TNotifyEvent(&liveRepaints, &Count::on);
    pointerTo(60, 30);
    v->tool = 15;
    h.sn.lastTapeLength = "12.50 m";
    key('M');
    ASSERT_EQ(h.lm.markers().count(), 1);
    EXPECT_EQ(h.lm.markers().getitem(0)->caption(), "12.50 m");
    EXPECT_EQ(h.lm.markers().getitem(0)->xy[0][0].x, v->worldx);
    // The tape's text is used up by the marker, so a later marker cannot take the same caption.
    EXPECT_TRUE(h.sn.lastTapeLength.empty());
    EXPECT_EQ(liveRepaints.n, 1);
    wait(250);
    key(ui::VK_BACK, ui::ssCtrl);
    EXPECT_EQ(lastProject.n, 1);
    // Adding a marker repaints the live layer alone, and Ctrl+Backspace raises its event instead
    // of stepping back in the history, so neither causes a full redraw.
    EXPECT_EQ(h.redraws, 0);
}

TEST_F(NavTest, LeavingTheViewMovesTheMarksOffIt) {
    pointerTo(60, 30);
    h.nav.doMouseLeave(h.panel);
    // A position well outside the 200 x 100 view, so marks drawn at the cursor no longer show.
    EXPECT_EQ(v->cursorx, -400);
    EXPECT_EQ(h.sn.rawCursorx, -400);
}

} // namespace
} // namespace qv::test::TnavOps_test
