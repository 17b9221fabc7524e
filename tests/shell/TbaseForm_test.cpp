/*
 * Drives a TbaseForm with simulated pointer input, commands and monitor changes, then checks the
 * zone under the pointer, the bounds, the placement kept in the settings, the error reports and
 * the status line. Raw input goes in through hb, and the message queue is processed before the
 * result is looked at. The fixture's pointer helpers take points relative to the form, hb takes
 * screen points. Bounds are set as left, top, width and height but compared as left, top, right
 * and bottom, so setBounds(100, 100, 800, 600) is expected as {100, 100, 900, 700}.
 */
#include "ShellFixture.h"

#include "foundation/TQVcontrol.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Screen.h"
#include "shell/TbaseForm.h"
#include "shell/TbaseForm_p.h"

#include <stdexcept>

namespace qv::test::TbaseForm_test {
namespace {

using namespace plat::ui;

// Stands in as a notify handler. It keeps the senders in call order, nulls included, because some
// events tell their phase by passing either the form or nullptr.
struct Counter {
    int calls = 0;
    std::vector<TObject*> senders;
    void on(TObject* s) {
        ++calls;
        senders.push_back(s);
    }
};

// A base form started and shown at 100, 100, 800 x 600 on the default monitor (1920 x 1080, work
// area 1920 x 1040).
class BaseForm : public ShellFixture {
protected:
    // start comes before setBounds because it places the form itself, from the settings or at a
    // default corner, and would otherwise undo the position the tests count on.
    void SetUp() override {
        ShellFixture::SetUp();
        form = std::make_unique<TbaseForm>(nullptr);
        form->start();
        form->setBounds(100, 100, 800, 600);
        form->show();
        app->processMessages();
    }
    // The form goes first, while the application set up by the base fixture still exists.
    void TearDown() override {
        form.reset();
        ShellFixture::TearDown();
    }
    void moveTo(int32_t x, int32_t y) { ShellFixture::moveTo(*form, x, y); }
    void clickAt(int32_t x, int32_t y) { ShellFixture::clickAt(*form, x, y); }
    // Presses at one point of the form and releases at another, both relative to where the form
    // stood at the start.
    void drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
        // Taken before the press: a drag of the caption, the left edge or the top edge changes
        // left or top, and the target must not shift along with it.
        const int32_t l = form->left();
        const int32_t t = form->top();
        moveTo(fromX, fromY);
        press();
        hb->mouseMove(l + toX, t + toY);
        app->processMessages();
        release();
    }
    std::unique_ptr<TbaseForm> form;
};

// Walks the hit zones by their codes: 4, 3 and 2 are the buttons from the right, 1 the caption, 5
// the resize band and 0 the inside. The band is tested before the buttons, so y = 3 at x = 790
// gives 5 while y = 10 there gives 4.
TEST_F(BaseForm, CaptionBarZonesFromTheRight) {
    ASSERT_EQ(form->capH, 22);
    struct Row {
        const char* name;
        int32_t x, y;
        int32_t hit;
        TCursor cursor;
        // Rows that leave the two flags out expect false. The left and bottom edges set neither of
        // them and differ from the others by the cursor alone.
        bool rightEdge = false;
        bool topEdge = false;
    };
    const Row rows[] = {
        {"close button", 790, 10, 4, crHandPoint},
        {"maximise button", 760, 10, 3, crHandPoint},
        {"minimise button", 740, 10, 2, crHandPoint},
        {"plain caption without a help handler", 720, 10, 1, crSizeAll},
        {"caption just below the top band", 400, 4, 1, crSizeAll},
        {"below the caption bar", 400, 300, 0, crDefault},
        {"bottom-right corner", 798, 598, 5, crSizeNWSE, true},
        {"right edge", 797, 300, 5, crSizeWE, true},
        {"left edge", 2, 300, 5, crSizeWE},
        {"bottom-left corner", 2, 598, 5, crSizeNESW},
        {"bottom edge", 400, 598, 5, crSizeNS},
        {"top edge, over the caption", 400, 2, 5, crSizeNS, false, true},
        {"top edge wins over the close button", 790, 3, 5, crSizeNS, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        moveTo(r.x, r.y);
        EXPECT_EQ(form->hit, r.hit);
        EXPECT_EQ(form->cursor(), r.cursor);
        EXPECT_EQ(form->rightEdge, r.rightEdge);
        EXPECT_EQ(form->topedge, r.topEdge);
    }
}

// Without onHelp the place of the help button is plain caption (1); with it the same point gives
// 10 and carries the hint.
TEST_F(BaseForm, HelpButtonExistsOnlyWithItsHandlerAndShowsItsHint) {
    moveTo(720, 10);
    EXPECT_EQ(form->hit, 1);
    Counter help;
    form->onHelp = {&help, &Counter::on};
    form->helpHint = "How it works";
    // The pointer already stands at 720, 10, so it goes away and comes back to make the form judge
    // that point again with the handler set.
    moveTo(400, 300);
    moveTo(720, 10);
    EXPECT_EQ(form->hit, 10);
    EXPECT_EQ(form->hint(), "How it works");
    EXPECT_TRUE(form->showHint());
    press();
    // Counted before the release: the help handler runs on the press.
    EXPECT_EQ(help.calls, 1);
    release();
    // Leaving the button must take the hint away again, or it would show over the rest of the
    // caption.
    moveTo(600, 10);
    EXPECT_EQ(form->hint(), "");
    EXPECT_FALSE(form->showHint());
}

// The status zone (9) lies inside the caption and keeps its move cursor. Entering it calls
// onOverStatus with the form as sender, leaving it calls with nullptr, which makes two calls for
// the one visit.
TEST_F(BaseForm, StatusLineZoneOnlyWhileSomeoneListens) {
    form->fstatusRect = {300, 0, 500, form->capH};
    moveTo(350, 10);
    EXPECT_EQ(form->hit, 1);
    Counter over;
    form->onOverStatus = {&over, &Counter::on};
    // Ten pixels on from the last point, so that the form gets a real move after the handler was
    // set.
    moveTo(360, 10);
    EXPECT_EQ(form->hit, 9);
    EXPECT_EQ(form->cursor(), crSizeAll);
    moveTo(600, 10);
    EXPECT_EQ(form->hit, 1);
    ASSERT_EQ(over.senders.size(), 2u);
    EXPECT_EQ(over.senders[0], form.get());
    EXPECT_EQ(over.senders[1], nullptr);
}

// The pointer goes 50 right and 50 down, and the form follows by the same amount with its size
// unchanged: 100 + 50 = 150 on the left, 900 + 50 = 950 on the right.
TEST_F(BaseForm, DraggingTheCaptionMovesTheForm) {
    drag(400, 10, 450, 60);
    EXPECT_EQ(form->boundsRect(), (TRect{150, 150, 950, 750}));
    // Released over the caption, which the next press finds without a move in between.
    EXPECT_EQ(form->hit, 1);
}

TEST_F(BaseForm, DraggingAnEdgeResizes) {
    Counter sized;
    Counter internal;
    form->onSizeChanged = {&sized, &Counter::on};
    form->onInternalSizeChanged = {&internal, &Counter::on};

    moveTo(798, 598);
    press();
    // A screen point that is 700, 500 from the form's corner. The dragged corner lands on the
    // pointer itself, though the press was 2 pixels inside the old corner.
    hb->mouseMove(100 + 700, 100 + 500);
    app->processMessages();
    // Status 4 holds while the button is down and the bounds already follow; the release turns it
    // into 5.
    EXPECT_EQ(form->sizeStatus, 4);
    EXPECT_EQ(form->boundsRect(), (TRect{100, 100, 800, 600}));
    release();
    EXPECT_EQ(form->sizeStatus, 5);
    EXPECT_GE(sized.calls, 2);
    // The internal event comes once for the whole drag, whereas onSizeChanged may come for several
    // steps of it.
    EXPECT_EQ(internal.calls, 1);
    // The client area leaves 3 pixels free at the left, right and bottom of the 700 x 500 form,
    // and the caption's height at the top.
    EXPECT_EQ(form->fclient, (TRect{3, form->capH, 697, 497}));

    // The left edge moves; the right edge stays where it was.
    drag(2, 300, 102, 300);
    EXPECT_EQ(form->boundsRect(), (TRect{202, 100, 800, 600}));
    // The top edge follows the pointer likewise and keeps the bottom.
    drag(300, 2, 300, 52);
    EXPECT_EQ(form->boundsRect(), (TRect{202, 152, 800, 600}));
}

// The limits hold for edge drags and for setBounds alike. When the right or bottom edge is dragged
// too far, the size stops shrinking and the left edge stays put.
TEST_F(BaseForm, ResizingStopsAtTheLowerLimits) {
    form->minwidth = 500;
    form->minheight = 400;
    drag(798, 598, 50, 50);
    EXPECT_EQ(form->width(), 500);
    EXPECT_EQ(form->height(), 400);
    form->setBounds(0, 0, 10, 10);
    EXPECT_EQ(form->boundsRect(), (TRect{0, 0, 500, 400}));

    // Without limits an edge drag still leaves the caption's buttons in reach.
    form->minwidth = 0;
    // Zero means no limit of its own; the drag then stops at a floor derived from the caption, 4 *
    // 22 = 88 wide and 22 + 8 = 30 high.
    form->minheight = 0;
    form->setBounds(100, 100, 800, 600);
    // The target lies left of and above the form, which would give a negative size if the drag
    // were not held at the floor.
    drag(798, 598, -300, -300);
    EXPECT_EQ(form->width(), 4 * form->capH);
    EXPECT_EQ(form->height(), form->capH + 8);
    EXPECT_EQ(form->left(), 100);
}

TEST_F(BaseForm, MaximiseButtonFillsTheWorkAreaAndRestores) {
    Counter maximised;
    form->onMaximized = {&maximised, &Counter::on};
    // 40 pixels from the right edge of the 800 wide form, on the maximise button.
    clickAt(760, 10);
    EXPECT_TRUE(form->maximized());
    EXPECT_EQ(form->boundsRect(), (TRect{0, 0, 1920, 1040}));
    // Maximised, the client area reaches the sides and the bottom without the 3 pixel border it
    // has otherwise.
    EXPECT_EQ(form->fclient, (TRect{0, form->capH, 1920, 1040}));
    EXPECT_EQ(form->sizeStatus, 1);
    // The box to restore is recorded at maximising, with right and bottom rather than width and
    // height.
    EXPECT_EQ(form->lastBox, (TRect{100, 100, 900, 700}));
    // Before, from the maximising itself, and after.
    ASSERT_EQ(maximised.calls, 3);
    EXPECT_EQ(maximised.senders[0], nullptr);
    EXPECT_EQ(maximised.senders[2], form.get());

    // No resize band while maximised; the caption does not offer moving.
    moveTo(1918, 1038);
    EXPECT_EQ(form->hit, 0);
    moveTo(400, 10);
    EXPECT_EQ(form->hit, 1);
    EXPECT_EQ(form->cursor(), crDefault);

    // The maximised form starts at 0, 0, so form and screen points are the same here and the
    // button is found from the new right edge.
    clickAt(1920 - 30, 10);
    EXPECT_FALSE(form->maximized());
    EXPECT_EQ(form->sizeStatus, 3);
    EXPECT_EQ(form->boundsRect(), (TRect{100, 100, 900, 700}));
}

TEST_F(BaseForm, DoubleClickOnTheCaptionTogglesMaximised) {
    moveTo(400, 10);
    // The screen point 500, 110 is 400, 10 on a form at 100, 100, the caption point just moved to.
    hb->click(500, 110);
    hb->click(500, 110);
    app->processMessages();
    EXPECT_TRUE(form->maximized());
}

TEST_F(BaseForm, StillMouseDoubleClicksAndDragsTheCaption) {
    // X11 reports no move between the clicks of a mouse that stands still: the clicks alone must
    // find the caption.
    moveTo(400, 10);
    // Without coordinates the click happens where the pointer stands, and no move comes before it.
    hb->click();
    hb->click();
    app->processMessages();
    EXPECT_TRUE(form->maximized());
    moveTo(400, 10); // the caption of the maximised form
    hb->click();
    hb->click();
    app->processMessages();
    EXPECT_FALSE(form->maximized());
    EXPECT_EQ(form->boundsRect(), (TRect{100, 100, 900, 700}));

    // A click, then (too late for a double click) a press where it was and a drag: the form
    // follows.
    moveTo(400, 10);
    hb->click();
    // Moves the clock on far enough that the next press starts a new click instead of completing a
    // double click.
    hb->advance(1000);
    press();
    // The press was at 500, 110 on the screen, so the form has to move by 30 and 40.
    hb->mouseMove(500 + 30, 110 + 40);
    app->processMessages();
    release();
    EXPECT_EQ(form->boundsRect(), (TRect{130, 140, 930, 740}));
}

// When the work area equals the whole monitor, maximising stops 3 pixels short of the bottom: 1080
// - 3 = 1077.
TEST_F(BaseForm, HiddenTaskBarKeepsTheBottomRowFree) {
    MonitorInfo m = monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Plain");
    m.workArea = m.bounds;
    hb->setMonitors({m});
    app->processMessages();
    // Changing the monitors has maximised the form already, so -3 restores it first and -1 then
    // maximises it afresh.
    form->doCommand(-3);
    form->doCommand(-1);
    EXPECT_EQ(form->boundsRect(), (TRect{0, 0, 1920, 1077}));
}

TEST_F(BaseForm, DisplayChangeMaximisesOnTheDefaultBoxOfTheMonitor) {
    hb->setMonitors({monitorOf({0, 0, 2560, 1440}, 96, 677, 381, "Wide")});
    app->processMessages();
    EXPECT_TRUE(form->maximized());
    // The work area ends 40 above the monitor's bottom, 1440 - 40 = 1400.
    EXPECT_EQ(form->boundsRect(), (TRect{0, 0, 2560, 1400}));
    // Restoring gives the monitor's default box: two thirds of it, centred.
    form->doCommand(-3);
    // Measured on the full monitor and not on its work area: a sixth is left free on each side, so
    // 2560 / 6 gives 426 and 1440 / 6 gives 240.
    EXPECT_EQ(form->boundsRect(), (TRect{426, 240, 2133, 1200}));
}

class BaseFormTwoMonitors : public BaseForm {
protected:
    std::vector<MonitorInfo> monitorList() const override {
        return {monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Left", true, 1),
                monitorOf({1920, 0, 3200, 1024}, 96, 338, 270, "Right", false, 2)};
    }
};

TEST_F(BaseFormTwoMonitors, MaximisesOnTheMonitorOfItsCentreAndRemembersIt) {
    ASSERT_EQ(os->monitors->count(), 2);
    // The form spans 2000 to 2800, so its centre, 2400, is on the right monitor, which begins at
    // 1920.
    form->setBounds(2000, 100, 800, 600);
    form->doCommand(-1);
    EXPECT_EQ(form->boundsRect(), (TRect{1920, 0, 3200, 984}));
    // Monitor numbers start at 0, so 1 is the right one. Its full name is what the settings keep,
    // not its number.
    EXPECT_EQ(r_base::settings().readString("settings", "monitor", ""), os->monitors->fullname(1));
    // The restore box is kept relative to the union of the work areas.
    form->doCommand(-3);
    EXPECT_EQ(form->boundsRect(), (TRect{2000, 100, 2800, 700}));
}

// The last two numbers change their meaning with the first word: after "no" they are width and
// height (800, 600), after "yes" they are right and bottom of the restore box (900, 700). A reader
// of this key has to honour that.
TEST_F(BaseForm, CloseDownWritesThePlacement) {
    form->closedown();
    EXPECT_EQ(r_base::settings().readString("settings", "last box", ""), "no,100,100,800,600");
    form->doCommand(-1);
    form->closedown();
    EXPECT_EQ(r_base::settings().readString("settings", "last box", ""), "yes,100,100,900,700");
    EXPECT_TRUE(r_base::settings().changed);
}

// The default box is two thirds of the monitor but no smaller than 1280 x 720, and centred. On
// 1366 x 768 two thirds would be too small, so it is 1280 wide with (1366 - 1280) / 2 = 43 left of
// it.
TEST_F(BaseForm, DefaultBoxOnAMonitor) {
    struct Row {
        const char* name;
        TRect monitor;
        TRect expected;
    };
    const Row rows[] = {
        {"full HD", {0, 0, 1920, 1080}, {320, 180, 1600, 900}},
        {"larger than full HD: two thirds", {0, 0, 2560, 1440}, {426, 240, 2133, 1200}},
        {"small", {0, 0, 1366, 768}, {43, 24, 1323, 744}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        hb->setMonitors({monitorOf(r.monitor, 96, 508, 285.75, "M")});
        app->processMessages();
        // Only one monitor exists, so 7 is out of range; the form still has to end up on that one.
        form->setMonitor(7);
        EXPECT_EQ(form->boundsRect(), r.expected);
    }
}

// Starting a form on a settings.ini that holds a placement.
class BaseFormStart : public ShellFixture {};

// Reads the key in the form closedown writes, and checks that bad values either fall back to the
// default place or are fitted to the work area.
TEST_F(BaseFormStart, ReadsTheRememberedPlacement) {
    struct Row {
        const char* name;
        const char* lastBox; // nullptr: no such key
        TRect lastBoxAfter;
        TPoint topLeft;
    };
    // Without a usable placement the form keeps its size (320 x 240) and goes to the default
    // box's corner on the work area 1920 x 1040; the resize at the end of start records it.
    const TRect fallback{320, 160, 640, 400};
    // Fitting first limits the size, then moves the box inside. A width of 800 too far right ends
    // at 1920 - 800 = 1120, also where left plus width would overflow 32 bits; 20 x 20 is raised
    // to 400 x 300.
    const Row rows[] = {
        {"maximised before: the restore box", "yes,10,20,1290,740", {10, 20, 1290, 740}, {10, 20}},
        {"restored before: the bounds", "no,5,6,900,700", {5, 6, 905, 706}, {5, 6}},
        {"no key: the default place", nullptr, fallback, {320, 160}},
        {"damaged numbers are passed over", "no,5,six,900,700", fallback, {320, 160}},
        {"no area is passed over", "no,5,6,0,0", fallback, {320, 160}},
        {"a restore box without area too", "yes,10,20,10,20", fallback, {320, 160}},
        // Boxes no window can have are fitted to the work area (1920 x 1040 at 0, 0).
        {"far too wide", "no,0,0,100000000,600", {0, 0, 1920, 600}, {0, 0}},
        {"at the edge of 32 bits", "no,2147483000,0,800,600", {1120, 0, 1920, 600}, {1120, 0}},
        {"on a monitor that is gone", "no,3000,100,800,600", {1120, 100, 1920, 700}, {1120, 100}},
        {"a restore box above and left of the screen",
         "yes,-5000,-5000,-4200,-4400",
         {0, 0, 800, 600},
         {0, 0}},
        {"too small to use", "no,10,10,20,20", {10, 10, 410, 310}, {10, 10}},
        {"taller than the work area", "no,10,500,800,5000", {10, 0, 810, 1040}, {10, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one settings object, so a row without the key has to erase what the row
        // before it wrote.
        TQVini& ini = r_base::settings();
        if (r.lastBox)
            ini.writestring("settings", "last box", r.lastBox);
        else
            ini.EraseValue("settings", "last box");
        TbaseForm form(nullptr);
        form.start();
        EXPECT_EQ(form.lastBox, r.lastBoxAfter);
        // Cleared by the end of start, so that later resizes are recorded as normal ones.
        EXPECT_FALSE(form.firstResize);
        EXPECT_EQ(form.left(), r.topLeft.x);
        EXPECT_EQ(form.top(), r.topLeft.y);
        EXPECT_GT(form.width(), 0);
        // The next resize of the restored form records the box it has.
        form.setBounds(form.left(), form.top(), form.width() + 10, form.height());
        EXPECT_EQ(form.lastBox.width(), form.width());
    }
}

// Two monitors side by side; the right one's work area is shorter.
class BaseFormStartTwoMonitors : public BaseFormStart {
protected:
    std::vector<MonitorInfo> monitorList() const override {
        return {monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Left", true, 1),
                monitorOf({1920, 0, 3200, 1024}, 96, 338, 270, "Right", false, 2)};
    }
};

// start only notes that the form was maximised and places it at its restore box; setMaximized then
// does the maximising, on the monitor where that box lies.
TEST_F(BaseFormStartTwoMonitors, AMaximisedPlacementComesBackOnItsMonitorWithItsRestoreBox) {
    struct Row {
        const char* name;
        bool rightMonitorThere;
        TRect maximised;
        TRect restored;
    };
    // The order matters: the second row takes the right monitor away and nothing puts it back. The
    // restore box keeps its 800 x 600 and its top, moving from 2000 to 1120 on the left.
    const Row rows[] = {
        {"its monitor is there", true, {1920, 0, 3200, 984}, {2000, 100, 2800, 700}},
        // The restore box is moved onto the monitor left, and maximises there.
        {"its monitor is gone", false, {0, 0, 1920, 1040}, {1120, 100, 1920, 700}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.rightMonitorThere) {
            hb->setMonitors({monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Left", true, 1)});
            app->processMessages();
        }
        TQVini& ini = r_base::settings();
        ini.writestring("settings", "last box", "yes,2000,100,2800,700");
        ini.writestring("settings", "monitor", os->monitors->fullname(1));
        TbaseForm form(nullptr);
        form.start();
        ASSERT_TRUE(form.hasLastBox);
        ASSERT_TRUE(form.lastMaximized);
        // The program's start: maximised as it was closed.
        form.setMaximized(true);
        EXPECT_EQ(form.boundsRect(), r.maximised);
        form.setMaximized(false);
        EXPECT_EQ(form.boundsRect(), r.restored);
    }
}

// Throws from inside handlers. click first sets a procedure and an error mark on the control, so
// that the report has a context to show.
struct Thrower {
    TQVcontrol* control = nullptr;
    void click(TObject*) {
        control->setproc("doIt");
        control->seterr("b");
        throw std::runtime_error("boom");
    }
    void move(TObject*, TShiftState, int32_t, int32_t) { throw std::logic_error("moved"); }
    void moving(TObject*) {}
};

// The box shown to the user names the exception's type, and only the log adds its text, "boom".
// The handler runs on the release, hence WM_LBUTTONUP as the last message.
TEST_F(BaseForm, ExceptionReportIsLoggedAndShown) {
    auto* control = new TQVcontrol(form.get());
    control->name = "doer";
    control->setBounds(10, 50, 100, 100);
    Thrower thrower{control};
    control->onClick = {&thrower, &Thrower::click};
    // The hook keeps the whole last mouse message while someone follows the mouse.
    os->onMouseMoving = {&thrower, &Thrower::moving};
    Counter errors;
    form->onError = {&errors, &Counter::on};
    reports.clear();

    // Inside the control, which covers 10 to 110 across and 50 to 150 down.
    clickAt(40, 80);

    const std::string source = "r_base.doer (TQVcontrol)";
    const std::string context = "r_base.TQVcontrol.doIt [b]].b";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Error: runtime_error\rSource: " + source +
                              "\rLast windows message: WM_LBUTTONUP\rContext: " + context +
                              "\rWindow: TQVcontrol");
    const std::vector<std::string> log = programLog();
    ASSERT_GE(log.size(), 2u);
    // The last log line is the row of dashes that closes an entry, so the entry itself is the one
    // before it.
    EXPECT_EQ(log[log.size() - 2], "ERROR MESSAGE: runtime_error | boom | Source: " + source +
                                       " | Last windows message: WM_LBUTTONUP|Window: "
                                       "TQVcontrol | " +
                                       context);
    EXPECT_EQ(log.back(), std::string(63, '-'));
    EXPECT_EQ(errors.calls, 1);
    // click left "doIt" set when it threw; reporting clears it, so that a later error does not
    // carry a stale context.
    EXPECT_EQ(os->getProc(), "");
    // The program goes on: the form still answers.
    moveTo(790, 10);
    EXPECT_EQ(form->hit, 4);
}

// An exception in a move handler may repeat with every move, so it goes to the log without a box.
// The control has no name here, which leaves the source blank after "r_base.".
TEST_F(BaseForm, ExceptionOfAMouseMoveIsLoggedOnly) {
    auto* control = new TQVcontrol(form.get());
    control->setBounds(10, 50, 100, 100);
    Thrower thrower{control};
    control->onMouseMove = {&thrower, &Thrower::move};
    reports.clear();
    moveTo(40, 80);
    EXPECT_TRUE(reports.empty());
    const std::vector<std::string> log = programLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "ERROR MESSAGE: logic_error | moved | Source: r_base. "
                                   "(TQVcontrol) | Last windows message: WM_MOUSEMOVE");
}

// Whether the status line holds pure white pixels (the bold part's colour).
bool hasWhite(const TbaseForm& form) {
    // Looks at the drawn pixels and stops at the first exact match; a shade blended with the
    // background does not count.
    const plat::gfx::Bitmap& bm = form.statusBm->bm;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (bm.pixel(x, y) == 0xFFFFFF)
                return true;
    return false;
}

TEST_F(BaseForm, BracketedStatusPartIsHighlightedOnlyWhileActive) {
    ASSERT_TRUE(form->active);
    // Text without brackets must give no white, or finding white in the next step would prove
    // nothing about the bracketed part.
    form->setStatus("Project one");
    EXPECT_FALSE(hasWhite(*form));
    form->setStatus("Project one [not saved]");
    EXPECT_EQ(form->status(), "Project one [not saved]");
    EXPECT_TRUE(hasWhite(*form));

    TForm other(nullptr);
    other.setBorderStyle(TFormBorderStyle::bsNone);
    // Placed clear of the form, which ends at 900, 700; showing it takes the active state away.
    other.setBounds(1000, 800, 100, 100);
    other.show();
    app->processMessages();
    ASSERT_FALSE(form->active);
    // The same text again: the drawing now depends on the form no longer being active.
    form->setStatus("Project one [not saved]");
    EXPECT_FALSE(hasWhite(*form));
}

TEST_F(BaseForm, StatusTextIsKeptWhileTheLineIsTooNarrow) {
    // At 250 wide the status line has less than 100 pixels, and the text has to be kept even so,
    // for when the form grows again.
    form->setBounds(100, 100, 250, 300);
    ASSERT_LT(form->statusBm->width(), 100);
    form->setStatus("later");
    EXPECT_EQ(form->status(), "later");
    form->setBounds(100, 100, 800, 300);
    EXPECT_EQ(form->status(), "later");
}

} // namespace
} // namespace qv::test::TbaseForm_test
