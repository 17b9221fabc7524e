/*
 * Checks automatic and manual dragging between controls by injecting pointer and key events into a
 * headless backend and comparing the handlers' calls with expected lists. Instrumented controls
 * write each start, over, drop, end and mouse event into one shared log, so tests can check the
 * order across source and target as well as the events themselves. The fixture's helpers inject
 * input and then pump the application's messages, because handlers must have run before an
 * assertion reads the log, the capture or the cursor. Tests clear the log just before the step
 * they examine. Several of them free controls or throw from inside handlers.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_drag_test {
namespace {

// Every event of the drag, as "who:what", in order.
struct Log {
    // Tests clear this directly, so a later comparison covers only the events after that point.
    std::vector<std::string> lines;
    void add(std::string s) { lines.push_back(std::move(s)); }
    [[nodiscard]] bool has(const std::string& s) const {
        // The whole line must match, coordinates included: "half:drop 20,20 from src" is not found
        // by "half:drop". Use starting() when the coordinates do not matter.
        for (const std::string& l : lines)
            if (l == s)
                return true;
        return false;
    }
    [[nodiscard]] std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // matches keep the order in which they were logged.
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
};

const char* stateName(TDragState s) {
    switch (s) {
    case TDragState::dsDragEnter:
        return "enter";
    case TDragState::dsDragLeave:
        return "leave";
    case TDragState::dsDragMove:
        return "move";
    }
    // Reached only by a value outside the three cases; the "?" then shows up in the log and fails
    // the comparison.
    return "?";
}

// A windowed control that writes what it hears to the log, under its name. `accepts` says
// whether it takes a drop at a client point; without it the control has no drag-over handler.
struct Spot : TCustomControl {
    // Only a reference, so the log has to outlive the control. The fixture declares its log before
    // the forms, which makes it the later one to be destroyed.
    Log& log;
    std::string id;
    // over() calls this without testing for an empty function, so set it through acceptWhen(),
    // which installs the predicate and the handler together.
    std::function<bool(int32_t x, int32_t y)> accepts;
    // Run inside the handlers, after logging (to free controls and the like).
    std::function<void()> onOver;
    // dropped() and ended() copy their hook before calling it, as over() does: deleting the
    // control destroys the member, and a running function must not be destroyed under itself.
    std::function<void()> onDrop;
    std::function<void()> onEnd;

    // The parent is also passed to the base constructor. onDragOver is left unset on purpose: a
    // control without it is no drop target, which is how the drag source behaves in most tests.
    Spot(TWinControl* parent, Log& l, std::string spotId, TRect bounds)
        : TCustomControl(parent), log(l), id(std::move(spotId)) {
        setParent(parent);
        setBoundsRect(bounds);
        onStartDrag = {this, &Spot::started};
        onDragDrop = {this, &Spot::dropped};
        onEndDrag = {this, &Spot::ended};
        onMouseDown = {this, &Spot::down};
        onMouseUp = {this, &Spot::up};
        onClick = {this, &Spot::clicked};
    }
    void acceptWhen(std::function<bool(int32_t, int32_t)> f) {
        accepts = std::move(f);
        onDragOver = {this, &Spot::over};
    }
    // Gives the log a stable name for a source or target: "none" for null, the id for a Spot, and
    // "other" for a control of another type, such as the list box in the last test.
    std::string nameOf(TObject* o) const {
        if (!o)
            return "none";
        if (auto* s = dynamic_cast<Spot*>(o))
            return s->id;
        return "other";
    }
    void started(TObject*) { log.add(id + ":start"); }
    // Logs refusals as well as acceptances. The hook runs last because it may delete this control,
    // so no member may be touched after f() returns.
    void over(TObject*, TObject* source, int32_t x, int32_t y, TDragState state, bool& accept) {
        EXPECT_TRUE(accept) << "a set handler is asked with accept true";
        accept = accepts(x, y);
        log.add(id + ":" + stateName(state) + " " + std::to_string(x) + "," + std::to_string(y) +
                " from " + nameOf(source));
        // A copy: the handler may free this control.
        if (const std::function<void()> f = onOver)
            f();
    }
    // The source's name is read before the hook runs, since a hook may delete the source.
    void dropped(TObject*, TObject* source, int32_t x, int32_t y) {
        log.add(id + ":drop " + std::to_string(x) + "," + std::to_string(y) + " from " +
                nameOf(source));
        if (const std::function<void()> f = onDrop)
            f();
    }
    // A drag that ends without a drop is expected here with a null target and the point 0,0, which
    // logs as "src:end none 0,0".
    void ended(TObject*, TObject* target, int32_t x, int32_t y) {
        log.add(id + ":end " + nameOf(target) + " " + std::to_string(x) + "," + std::to_string(y));
        if (const std::function<void()> f = onEnd)
            f();
    }
    // The mouse handlers log no coordinates, so has("src:down") matches wherever the press landed.
    void down(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { log.add(id + ":down"); }
    void up(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { log.add(id + ":up"); }
    void clicked(TObject*) { log.add(id + ":click"); }
};

// Two borderless forms side by side: the first holds the source (automatic drag mode) and a
// target that takes drops on its left half; the second holds a target that takes everything.
struct UiDrag : ::testing::Test {
    // Declaration order matters: the application is built on the backend, and members are
    // destroyed in reverse, so the forms go first, then the log, the application and the backend.
    backend::HeadlessBackend hb;
    Application app{hb};
    Log log;
    TForm form{nullptr};
    TForm other{nullptr};
    // Plain pointers that the tests may delete. A test that frees one sets it to null, and must
    // not call a helper that uses it afterwards; startDrag() needs src.
    Spot* src = nullptr;
    Spot* half = nullptr;
    Spot* far = nullptr;

    // The forms cover screen x 0 to 300 and 400 to 700, leaving a gap that belongs to no window.
    // Without borders, a form's client coordinates differ from screen coordinates only by its
    // position.
    void SetUp() override {
        for (TForm* f : {&form, &other}) {
            f->setBorderStyle(TFormBorderStyle::bsNone);
            f->setBounds(f == &form ? 0 : 400, 0, 300, 200);
            f->show();
        }
        // In screen coordinates the source covers 10 to 90 on both axes, so moves such as 30,30 to
        // 60,30 stay on it.
        src = new Spot(&form, log, "src", Bounds(10, 10, 80, 80));
        src->dragMode = TDragMode::dmAutomatic;
        half = new Spot(&form, log, "half", Bounds(150, 10, 100, 100));
        // The control starts at screen x 150, so it accepts up to screen x 199: 170 gives 20 and
        // is taken, 230 gives 80 and is refused.
        half->acceptWhen([](int32_t x, int32_t) { return x < 50; });
        // Its corner is at screen 420,20 (400 + 20 across), so the pointer at 430,50 is reported
        // to it as 10,30.
        far = new Spot(&other, log, "far", Bounds(20, 20, 100, 100));
        far->acceptWhen([](int32_t, int32_t) { return true; });
        app.processMessages();
    }

    void move(int32_t x, int32_t y) {
        hb.mouseMove(x, y);
        app.processMessages();
    }
    void press(int32_t x, int32_t y) {
        hb.mouseMove(x, y);
        hb.mouseDown();
        app.processMessages();
    }
    void release() {
        hb.mouseUp();
        app.processMessages();
    }
    // The optional compares unequal to any shape when the cursor is not a standard one, so such a
    // cursor fails the check instead of passing as some default.
    [[nodiscard]] std::optional<StdCursor> shownCursor() const {
        return hb.standardShape(hb.cursorAtPointer());
    }
    // Presses on the source and moves well past the threshold onto the source's own right part.
    void startDrag() {
        press(30, 30);
        move(60, 30);
        ASSERT_TRUE(src->dragging());
    }
};

// The table fixes the edge of the rule: an offset of exactly kDragThreshold on one axis already
// starts a drag, in either direction, while 4 on both axes together does not.
TEST_F(UiDrag, BeginsOnlyOncePastTheThresholdWithTheButtonHeld) {
    struct Row {
        int32_t dx, dy;
        bool drags;
    };
    const Row rows[] = {
        {4, 0, false}, {kDragThreshold, 0, true}, {0, -kDragThreshold, true},
        {4, 4, false}, {-4, -4, false},           {-kDragThreshold, 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dx) + "," + std::to_string(r.dy));
        hb.advance(1000); // no double clicks
        log.lines.clear();
        press(40, 40);
        move(40 + r.dx, 40 + r.dy);
        EXPECT_EQ(src->dragging(), r.drags);
        EXPECT_EQ(log.has("src:start"), r.drags);
        release();
        EXPECT_FALSE(src->dragging());
        // The press always reaches the control; a drag's release is no mouse-up and no click.
        EXPECT_TRUE(log.has("src:down"));
        EXPECT_EQ(log.has("src:up"), !r.drags);
        EXPECT_EQ(log.has("src:click"), !r.drags);
        // These drags end over the source itself, which has no drag-over handler, so no target is
        // named.
        EXPECT_EQ(log.has("src:end none 0,0"), r.drags);
        EXPECT_EQ(app.getCapture(), 0u);
    }

    // Moving with the button up, or with the right button, begins nothing; nor does a control
    // left in manual mode.
    log.lines.clear();
    // 30 pixels on each axis is as far as startDrag() goes, so distance is not what prevents a
    // drag in these cases.
    move(40, 40);
    move(70, 70);
    hb.mouseDown(PointerButton::Right);
    move(40, 40);
    hb.mouseUp(PointerButton::Right);
    src->dragMode = TDragMode::dmManual;
    // In manual mode press, move and release remain an ordinary click, since 70,70 is still inside
    // the source.
    press(40, 40);
    move(70, 70);
    release();
    EXPECT_TRUE(log.starting("src:start").empty());
    EXPECT_TRUE(log.has("src:click"));
}

TEST_F(UiDrag, TargetsAreAskedAsThePointerComesMovesAndLeavesAndTheCursorFollows) {
    startDrag();
    // The source itself has no drag-over handler: no drop there.
    EXPECT_EQ(shownCursor(), StdCursor::No);
    EXPECT_TRUE(log.starting("src:enter").empty());

    move(170, 30); // the target's left half, (20, 20) in its client area
    EXPECT_EQ(shownCursor(), StdCursor::Drag);
    // 230 - 150 = 80 fails the x < 50 test. The target is still the one being asked, so this logs
    // a move, not a leave.
    move(230, 40); // its right half refuses
    EXPECT_EQ(shownCursor(), StdCursor::No);
    move(180, 50);
    EXPECT_EQ(shownCursor(), StdCursor::Drag);
    // A leave carries the pointer's place relative to the control being left, so it can lie
    // outside it: 120 - 150 = -30 and 150 - 10 = 140.
    move(120, 150); // the bare form
    EXPECT_EQ(shownCursor(), StdCursor::No);
    move(350, 300); // off every window
    EXPECT_EQ(shownCursor(), StdCursor::No);
    EXPECT_TRUE(src->dragging());

    // Entering logs no extra move, and the step off every window adds nothing because the target
    // had already been left. The list is compared before the pointer returns, which would add a
    // second enter.
    EXPECT_EQ(
        log.starting("half:"),
        (std::vector<std::string>{"half:enter 20,20 from src", "half:move 80,30 from src",
                                  "half:move 30,40 from src", "half:leave -30,140 from src"}));

    // The screen's global cursor shows over the drag's.
    move(170, 30);
    app.screen().setCursor(crHourGlass);
    EXPECT_EQ(shownCursor(), StdCursor::Wait);
    app.screen().setCursor(crDefault);
    EXPECT_EQ(shownCursor(), StdCursor::Drag);

    release();
    EXPECT_EQ(shownCursor(), StdCursor::Arrow);
    EXPECT_EQ(app.getCapture(), 0u);
}

TEST_F(UiDrag, DropGoesToATargetThatTakesItAndEndDragNamesIt) {
    struct Row {
        const char* name;
        TPoint at;
        StdCursor cursor;               // before the release
        std::vector<std::string> after; // the events from the release on
    };
    // On release the target under the pointer first hears leave, then drop if it accepts, and the
    // source hears its end last. A refusing target gets the leave only; where there is no target,
    // the source's end stands alone.
    const Row rows[] = {
        {"taken",
         {170, 30},
         StdCursor::Drag,
         {"half:leave 20,20 from src", "half:drop 20,20 from src", "src:end half 20,20"}},
        {"refused", {230, 30}, StdCursor::No, {"half:leave 80,20 from src", "src:end none 0,0"}},
        {"on no handler", {40, 40}, StdCursor::No, {"src:end none 0,0"}},
        {"off every window", {350, 300}, StdCursor::No, {"src:end none 0,0"}},
        {"on another form",
         {430, 50},
         StdCursor::Drag,
         {"far:leave 10,30 from src", "far:drop 10,30 from src", "src:end far 10,30"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        startDrag();
        move(r.at.x, r.at.y);
        EXPECT_EQ(shownCursor(), r.cursor);
        log.lines.clear();
        release();
        // Compares the complete log, so an extra event or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(log.lines, r.after);
        EXPECT_FALSE(src->dragging());
        EXPECT_EQ(app.getCapture(), 0u);
        // After the drag the pointer is the controls' again.
        log.lines.clear();
        // A click that reaches the source shows that neither the capture nor the drag still holds
        // the mouse.
        hb.click(40, 40);
        app.processMessages();
        EXPECT_TRUE(log.has("src:click"));
    }
}

TEST_F(UiDrag, EscTheCaptureTakenOrTheSourceTakenOffItsParentCancel) {
    // Placed below the source and away from the drag's path, so it hears keys through the focus
    // without becoming a drop target.
    auto* focusable = new Spot(&form, log, "keys", Bounds(10, 120, 50, 50));
    struct Keys {
        Log& log;
        void down(TObject*, uint16_t& key, TShiftState) { log.add("keys:" + std::to_string(key)); }
    } keys{log};
    // The handler points at a local object, so keys must stay alive for as long as this control
    // can receive key presses.
    focusable->onKeyDown = {&keys, &Keys::down};
    struct Row {
        const char* name;
        std::function<void()> cancel;
    };
    const Row rows[] = {
        {"Esc", [&] { hb.pressKey(VK_ESCAPE); }},
        {"capture taken", [&] { app.setCaptureControl(focusable); }},
        {"capture released", [&] { app.releaseCapture(); }},
        {"source removed", [&] { src->setParent(nullptr); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        focusable->setFocus();
        startDrag();
        move(170, 30);
        log.lines.clear();
        hb.pressKey('A', "a");
        app.processMessages();
        EXPECT_TRUE(src->dragging());
        r.cancel();
        app.processMessages();
        EXPECT_FALSE(src->dragging());
        // Exactly one leave, at the last pointer position over the target: 170 - 150 = 20 and 30 -
        // 10 = 20.
        EXPECT_EQ(log.starting("half:"), (std::vector<std::string>{"half:leave 20,20 from src"}));
        EXPECT_TRUE(log.has("src:end none 0,0"));
        EXPECT_TRUE(log.starting("keys:" + std::to_string(VK_ESCAPE)).empty())
            << "Esc ends a drag and goes no further";
        EXPECT_TRUE(log.has("keys:65")) << "other keys reach the focus during a drag";
        // The release that follows is no drop.
        move(175, 30);
        release();
        EXPECT_FALSE(log.has("half:drop 25,20 from src"));
        EXPECT_TRUE(log.starting("half:drop").empty());
        EXPECT_EQ(shownCursor(), StdCursor::Arrow);
        // Puts back what a row may have changed, the capture here and the source's parent below,
        // so the next row can start a drag again.
        app.releaseCapture();
        if (!src->parent())
            src->setParent(&form);
    }
}

TEST_F(UiDrag, ManualDragBeginsAtOnceFromThePress) {
    // Replaces the Spot's own mouse-down handler, so it logs "src:down" itself before starting the
    // drag from inside the press.
    struct Begin {
        Spot* s;
        void down(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
            s->log.add("src:down");
            s->beginDrag(true);
        }
    } begin{src};
    src->dragMode = TDragMode::dmManual;
    src->onMouseDown = {&begin, &Begin::down};
    // Gives the source a drag-over handler that refuses. It now appears in the log as the first
    // control asked, which shows that asking begins at the press, with no move needed.
    src->acceptWhen([](int32_t, int32_t) { return false; });
    press(30, 30);
    EXPECT_TRUE(src->dragging());
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"src:down", "src:start", "src:enter 20,20 from src"}));
    // endDrag from the program drops where the pointer is.
    move(170, 30);
    src->endDrag(true);
    EXPECT_FALSE(src->dragging());
    EXPECT_TRUE(log.has("half:drop 20,20 from src"));
    EXPECT_TRUE(log.has("src:end half 20,20"));
    // The button is still down when endDrag returns, and its later release must not reach the
    // source as a mouse-up.
    release();
    EXPECT_FALSE(log.has("src:up"));
}

TEST_F(UiDrag, ControlsFreedDuringTheDragHearNothingMore) {
    // The target, between two moves.
    startDrag();
    move(170, 30);
    // Frees the control that is the current target; the next move has to find the bare form below
    // it and show the refusing cursor.
    delete half;
    half = nullptr;
    move(175, 30);
    EXPECT_EQ(shownCursor(), StdCursor::No);
    release();
    EXPECT_TRUE(log.has("src:end none 0,0"));

    // The target frees itself while it is asked.
    auto* brittle = new Spot(&form, log, "brittle", Bounds(150, 120, 50, 50));
    brittle->acceptWhen([](int32_t, int32_t) { return true; });
    // Deletes the control from its own drag-over handler on the first move onto it. The pointer is
    // not reset, so a second call would delete it twice; the move to 165,130 shows that it is not
    // asked again.
    brittle->onOver = [&] { delete brittle; };
    startDrag();
    move(160, 130);
    move(165, 130);
    log.lines.clear();
    release();
    // The freed target gets no leave and no drop, but the source still hears that its drag ended.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"src:end none 0,0"}));

    // The source, while it is dragged: the drag ends with no word to anyone.
    startDrag();
    move(430, 50);
    log.lines.clear();
    // The source goes while the pointer is over the other form's target. That target must hear
    // neither a leave nor a drop, only the plain mouse-up of the release.
    delete src;
    src = nullptr;
    EXPECT_EQ(app.getCapture(), 0u);
    move(440, 50);
    release();
    EXPECT_EQ(log.starting("far:"), (std::vector<std::string>{"far:up"}))
        << "after the source went, the pointer is the controls' again";
    EXPECT_EQ(shownCursor(), StdCursor::Arrow);
}

TEST_F(UiDrag, TheTargetMayFreeTheSourceWhenItTakesTheDrop) {
    far->onDrop = [&] {
        delete src;
        src = nullptr;
    };
    startDrag();
    move(430, 50);
    log.lines.clear();
    release();
    // With the source deleted inside the drop handler there is nobody left to receive the end
    // event, so the list stops at the drop.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"far:leave 10,30 from src", "far:drop 10,30 from src"}));
    EXPECT_EQ(app.getCapture(), 0u);
}

TEST_F(UiDrag, AnExceptionFromADropHandlerIsReportedAndLeavesNoDragBehind) {
    struct Errors {
        std::vector<std::string> seen;
        void on(TObject*, const std::exception& e) { seen.emplace_back(e.what()); }
    } errors;
    app.onException = {&errors, &Errors::on};
    // Thrown after the drop has been logged. It must arrive at onException and not escape from
    // release(), and the drag state has to be cleared all the same.
    far->onDrop = [] { throw std::runtime_error("no room here"); };
    startDrag();
    move(430, 50);
    release();
    EXPECT_EQ(errors.seen, (std::vector<std::string>{"no room here"}));
    EXPECT_FALSE(src->dragging());
    EXPECT_EQ(app.getCapture(), 0u);
    EXPECT_EQ(shownCursor(), StdCursor::Arrow);
    log.lines.clear();
    hb.click(40, 40);
    app.processMessages();
    EXPECT_TRUE(log.has("src:click"));
}

TEST_F(UiDrag, AListBoxDraggedAutomaticallyStillSelectsTheRowPressed) {
    auto* list = new TListBox(&form);
    list->setParent(&form);
    list->setBounds(10, 100, 120, 90);
    for (const char* s : {"one", "two", "three"})
        list->items().add(s);
    list->dragMode = TDragMode::dmAutomatic;
    struct Ends {
        int n = 0;
        TObject* target = nullptr;
        void end(TObject*, TObject* t, int32_t, int32_t) {
            ++n;
            target = t;
        }
    } ends;
    list->onEndDrag = {&ends, &Ends::end};
    app.processMessages();
    const int32_t rowH = list->itemHeight();
    // The list starts at y 100; 2 pixels of border, one full row and half a row lead to the middle
    // of row index 1.
    const int32_t y = 100 + 2 + rowH + rowH / 2; // the second row, inside the border
    press(40, y);
    EXPECT_EQ(list->itemIndex(), 1);
    move(170, 30);
    EXPECT_EQ(shownCursor(), StdCursor::Drag);
    EXPECT_EQ(list->itemIndex(), 1) << "the list's own selection stops following the pointer";
    release();
    EXPECT_EQ(ends.n, 1);
    // The list box gets the same end event as any other source, once, naming the control that took
    // the drop.
    EXPECT_EQ(ends.target, half);
    EXPECT_TRUE(log.has("half:drop 20,20 from other"));
}

} // namespace
} // namespace qv::plat::ui::ui_drag_test
