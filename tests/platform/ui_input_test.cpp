/*
 * Checks how simulated pointer, wheel and key input travels through the application to its
 * controls, including capture, focus, hover, cursors and key state. Most tests place journaling
 * controls on the fixture's form, feed input to the headless backend, let the application process
 * its queue, and then compare the journal or the application's state with what is expected. Some
 * leave messages in the queue on purpose, to test what can be learned or removed without
 * dispatching. The last test builds its own application, because it depends on an environment
 * variable set beforehand.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_input_test {
namespace {

// A message as a control got it, and whether the control was already gone (which must never
// happen).
struct Entry {
    std::string who;
    uint32_t msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Shared by all probes of a test, so the order of entries also shows the order of messages between
// controls. Ids must differ within a test: a probe reusing the id of a destroyed one would fail
// the check in wndProc.
struct Journal {
    std::vector<Entry> entries;
    std::vector<std::string> dead;
};

// A windowed control that writes every message to a journal that outlives it.
struct Probe : TCustomControl {
    Journal& journal;
    std::string id;
    Probe(TComponent* owner, Journal& j, std::string probeId)
        : TCustomControl(owner), journal(j), id(std::move(probeId)) {
        // The owner also becomes the parent; one that is not a windowed control gives a null
        // parent here. The journal and id are already set, so messages caused by this call can be
        // recorded.
        setParent(dynamic_cast<TWinControl*>(owner));
    }
    ~Probe() override { journal.dead.push_back(id); }
    void wndProc(TMessage& m) override {
        for (const std::string& d : journal.dead)
            EXPECT_NE(d, id) << "message " << m.msg << " reached a destroyed control";
        // Recorded before the base class handles it, so the entry keeps the values as they
        // arrived, and messages sent during the handling come later in the journal.
        journal.entries.push_back({id, m.msg, m.wParam, m.lParam});
        TCustomControl::wndProc(m);
    }
    // Returns this probe's messages from first to last, both included, in order of arrival.
    // Passing the same value twice picks out a single message.
    [[nodiscard]] std::vector<uint32_t> got(uint32_t first, uint32_t last) const {
        std::vector<uint32_t> out;
        for (const Entry& e : journal.entries)
            if (e.who == id && e.msg >= first && e.msg <= last)
                out.push_back(e.msg);
        return out;
    }
};

struct UiInput : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    Journal journal; // outlives the probes the form frees
    TForm form{nullptr};

    void SetUp() override {
        // Without a border and at (0, 0), form coordinates equal screen coordinates, which the
        // positions in the tests rely on.
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 200);
        form.show();
        app.processMessages();
    }
};

TEST_F(UiInput, DestroyedControlLeavesCaptureFocusAndHoverAndHearsNothing) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 100, 100);
    auto* b = new Probe(&form, journal, "b");
    b->setBounds(150, 10, 100, 100);
    app.processMessages();

    hb.mouseMove(50, 50);
    // The press inside a is what gives it the capture; the focus is set separately below.
    hb.mouseDown();
    app.processMessages();
    a->setFocus();
    ASSERT_EQ(app.getCapture(), a->handle());
    ASSERT_EQ(app.getFocus(), a->handle());
    ASSERT_EQ(app.hoverControl(), a);
    // Messages already queued for it, and more input on its way.
    app.postMessage(a->handle(), WM_USER + 1);
    hb.mouseMove(60, 60);
    hb.keyDown(VK_SPACE, " ");

    // Deleted while its posted message, a move and a key are still unprocessed. None of them may
    // reach it when the queue is emptied later.
    delete a;
    EXPECT_EQ(app.getCapture(), 0u);
    // The focus falls back to the form's own window instead of being lost.
    EXPECT_EQ(app.getFocus(), form.handle());
    EXPECT_EQ(app.hoverControl(), nullptr);
    EXPECT_EQ(form.activeControl(), nullptr);

    hb.mouseMove(70, 70);
    hb.mouseUp();
    hb.keyUp(VK_SPACE);
    // Gives any timer that still refers to the deleted control the time to fire.
    hb.advance(1000);
    // The pointer, freed from the dead capture, reaches the control under it again.
    hb.mouseMove(160, 20);
    app.processMessages();
    EXPECT_EQ(app.hoverControl(), b);
    EXPECT_FALSE(b->got(WM_MOUSEMOVE, WM_MOUSEMOVE).empty());
}

TEST_F(UiInput, HoverEnterAndLeave) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    auto* b = new Probe(&form, journal, "b");
    b->setBounds(100, 10, 50, 50);
    hb.mouseMove(20, 20);
    hb.mouseMove(110, 20);
    hb.mouseMove(400, 400); // off every window
    app.processMessages();
    std::vector<std::string> seq;
    // Only probes write to the journal, so the form's own messages do not appear. Each leave must
    // come before the next enter, and the move off all windows yields a leave without a move.
    for (const Entry& e : journal.entries)
        if (e.msg == CM_MOUSEENTER || e.msg == CM_MOUSELEAVE || e.msg == WM_MOUSEMOVE)
            seq.push_back(e.who + (e.msg == CM_MOUSEENTER   ? ":enter"
                                   : e.msg == CM_MOUSELEAVE ? ":leave"
                                                            : ":move"));
    EXPECT_EQ(seq, (std::vector<std::string>{"a:enter", "a:move", "a:leave", "b:enter", "b:move",
                                             "b:leave"}));
}

TEST_F(UiInput, APressThatStopsWorkIsUsedUp) {
    // Work stopped by Esc ends by showing a message: the press that stopped it must not reach
    // the message too, whichever came first on a busy machine. Other keys keep their place.
    hb.keyDown('A');
    hb.keyUp('A');
    // With only the A key waiting, there is no Esc press to take, and A must stay in the queue.
    EXPECT_FALSE(app.takeKeyPress(VK_ESCAPE));
    hb.keyDown(VK_ESCAPE);
    hb.keyUp(VK_ESCAPE);
    EXPECT_TRUE(app.takeKeyPress(VK_ESCAPE));
    EXPECT_FALSE(app.takeKeyPress(VK_ESCAPE)) << "asked again, the press is gone";
    TMsg m;
    int escapes = 0;
    int others = 0;
    const auto isKey = [](const TMsg& k) {
        return k.message == WM_KEYDOWN || k.message == WM_KEYUP;
    };
    // Empties the queue of key messages and counts each on one of two sides. The two left over are
    // A going down and up; both halves of the Esc press are gone.
    while (app.peekMessage(m, isKey, true))
        ++(m.wParam == VK_ESCAPE ? escapes : others);
    EXPECT_EQ(escapes, 0);
    EXPECT_EQ(others, 2);
}

TEST_F(UiInput, KeyTableAnswersPressedSinceLastAskedWithoutDispatching) {
    struct Count {
        int n = 0;
        // Counts the messages the application takes out for dispatch; it must stay at zero, since
        // asking for key state must not run handlers.
        void hook(TMsg&, bool&) { ++n; }
    } count;
    app.onMessage = {&count, &Count::hook};

    EXPECT_EQ(app.getAsyncKeyState(VK_ESCAPE), 0);
    hb.keyDown(VK_ESCAPE);
    hb.keyUp(VK_ESCAPE);
    // Up now, pressed since last asked; asking clears the second part.
    EXPECT_EQ(app.getAsyncKeyState(VK_ESCAPE), 1);
    EXPECT_EQ(app.getAsyncKeyState(VK_ESCAPE), 0);
    hb.keyDown(VK_ESCAPE);
    // 0x8000 means down now and 0x0001 pressed since last asked. The cast keeps the top bit from
    // being read as a sign.
    EXPECT_EQ(static_cast<uint16_t>(app.getAsyncKeyState(VK_ESCAPE)), 0x8001);
    EXPECT_EQ(static_cast<uint16_t>(app.getAsyncKeyState(VK_ESCAPE)), 0x8000);
    hb.keyUp(VK_ESCAPE);
    EXPECT_EQ(count.n, 0);
    // The synchronous state moves only as the key messages are taken from the queue.
    EXPECT_EQ(app.getKeyState(VK_ESCAPE) & 0x8000, 0);
    TMsg m;
    // Looks without removing: the key messages are still queued, which is why the synchronous
    // state above has not moved.
    EXPECT_TRUE(app.peekMessage(m, 0, WM_KEYDOWN, WM_KEYDOWN, false));

    // Long work polls the table; the key arrives while it polls.
    int polls = 0;
    // Runs when the backend is polled, here once for each question about the key. Polls 1 and 2
    // find nothing and each add a spin; poll 3 presses Esc, so the loop ends with spins at 2.
    hb.onPoll = [&] {
        if (++polls == 3)
            hb.pressKey(VK_ESCAPE);
    };
    int spins = 0;
    // The key is already up again when the answer comes, so the low bit has to be tested as well
    // as the high one. The limit of 100 ends the loop if the press is never seen.
    while (!(app.getAsyncKeyState(VK_ESCAPE) & 0x8001) && spins < 100)
        ++spins;
    EXPECT_EQ(spins, 2);
    EXPECT_EQ(count.n, 0);
}

TEST_F(UiInput, KeysGoToTheFocusWithTheirTextAsChars) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    a->setFocus();
    hb.typeText("é");
    hb.pressKey(VK_LEFT);
    app.processMessages();
    std::vector<Entry> keys;
    for (const Entry& e : journal.entries)
        if (e.who == "a" && e.msg >= WM_KEYFIRST && e.msg <= WM_KEYLAST)
            keys.push_back(e);
    // Three messages for the typed letter (down, char, up) and two for the arrow key, which has no
    // text and so no char.
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].msg, WM_KEYDOWN);
    EXPECT_EQ(keys[1].msg, WM_CHAR);
    // The code point of é as one char, not its two UTF-8 bytes.
    EXPECT_EQ(keys[1].wParam, 0xE9u);
    EXPECT_EQ(keys[2].msg, WM_KEYUP);
    EXPECT_EQ(keys[3].msg, WM_KEYDOWN);
    EXPECT_EQ(keys[3].wParam, VK_LEFT);
    EXPECT_EQ(keys[4].msg, WM_KEYUP);
    // Released keys carry the previous-state and transition bits.
    EXPECT_EQ(static_cast<uint32_t>(keys[4].lParam) >> 30, 3u);
}

TEST_F(UiInput, KeyPreviewLetsTheFormTakeKeysFirst) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    struct Swallow {
        std::vector<uint16_t> seen;
        void keyDown(TObject*, uint16_t& key, TShiftState) {
            seen.push_back(key);
            // Setting the key to 0 marks it as used, so it goes no further than the form.
            if (key == VK_F2)
                key = 0;
        }
    } formKeys;
    struct AKeys {
        std::vector<uint16_t> seen;
        void keyDown(TObject*, uint16_t& key, TShiftState) { seen.push_back(key); }
    } aKeys;
    form.onKeyDown = {&formKeys, &Swallow::keyDown};
    a->onKeyDown = {&aKeys, &AKeys::keyDown};
    a->setFocus();
    hb.pressKey(VK_F1);
    app.processMessages();
    // Preview is still off, so the first F1 goes to a alone.
    EXPECT_TRUE(formKeys.seen.empty());
    form.keyPreview = true;
    hb.pressKey(VK_F1);
    hb.pressKey(VK_F2);
    app.processMessages();
    EXPECT_EQ(formKeys.seen, (std::vector<uint16_t>{VK_F1, VK_F2}));
    // One F1 from before the preview and one passed on by the form; F2 was swallowed.
    EXPECT_EQ(aKeys.seen, (std::vector<uint16_t>{VK_F1, VK_F1}));
}

TEST_F(UiInput, WheelGoesToTheFocusAndUpTheParentsUntilUsed) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    struct Wheel {
        int32_t delta = 0;
        TPoint pos;
        void onWheel(TObject*, TShiftState, int32_t d, TPoint p, bool& handled) {
            delta = d;
            pos = p;
            handled = true;
        }
    } w;
    form.onMouseWheel = {&w, &Wheel::onWheel};
    a->setFocus();
    hb.mouseMove(250, 150); // over the form, not over a
    hb.wheel(-2);
    app.processMessages();
    const auto got = a->got(WM_MOUSEWHEEL, WM_MOUSEWHEEL);
    // The control with the focus gets the wheel although the pointer is elsewhere. It does not use
    // it, so it goes on to the form, whose handler marks it handled.
    ASSERT_EQ(got.size(), 1u);
    // Two notches of 120 each, negative for the direction.
    EXPECT_EQ(w.delta, -240);
    EXPECT_EQ(w.pos, (TPoint{250, 150}));
}

TEST_F(UiInput, DoubleClickWithinTimeAndDistance) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    // The second click comes 300 later and one pixel off, so it counts as double. The third is 600
    // later, which is too long. The fourth is soon enough but 9 pixels away. Messages are
    // processed only at the end, so the time of the press must decide, not the time of handling.
    hb.click(20, 20);
    hb.clock().advance(300);
    hb.click(21, 21);
    hb.clock().advance(600);
    hb.click(21, 21);
    hb.clock().advance(100);
    hb.click(30, 30); // too far from the press before
    app.processMessages();
    EXPECT_EQ(a->got(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK),
              (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                     WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

// A label has no window of its own, so the form receives the mouse and passes it on in the label's
// coordinates: (45, 38) less the corner (40, 30) gives (5, 8).
TEST_F(UiInput, GraphicControlsGetTheirMouseThroughTheParent) {
    auto* label = new TLabel(&form);
    label->setParent(&form);
    // Keeps the label at the size set below, whatever its text.
    label->setAutoSize(false);
    label->setBounds(40, 30, 60, 20);
    struct Clicks {
        std::vector<TPoint> downs;
        int clicks = 0;
        void down(TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
            downs.push_back({x, y});
        }
        void click(TObject*) { ++clicks; }
    } c;
    label->onMouseDown = {&c, &Clicks::down};
    label->onClick = {&c, &Clicks::click};
    hb.click(45, 38);
    hb.click(200, 150); // not on the label
    app.processMessages();
    ASSERT_EQ(c.downs.size(), 1u);
    EXPECT_EQ(c.downs[0], (TPoint{5, 8}));
    EXPECT_EQ(c.clicks, 1);
    EXPECT_EQ(app.getCapture(), 0u);
}

TEST_F(UiInput, CursorTableByIndex) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    gfx::Bitmap img(32, 32, gfx::PixelFormat::Bgra32);
    const HCURSOR pan = hb.createCursor(img, {16, 16});
    const HCURSOR none = hb.createCursor(img, {0, 0});
    app.screen().setCursors(1, pan);
    app.screen().setCursors(crDefault, none);
    hb.mouseMove(20, 20);
    EXPECT_EQ(hb.cursorAtPointer(), none); // index 0 is the default pointer
    a->setCursor(1);
    // The new cursor shows at once, without another pointer move.
    EXPECT_EQ(hb.cursorAtPointer(), pan);
    a->setCursor(crHandPoint);
    EXPECT_EQ(hb.standardShape(hb.cursorAtPointer()), StdCursor::Hand);
    // The screen's cursor overrides that of the control under the pointer until it is set back to
    // crDefault.
    app.screen().setCursor(crHourGlass);
    EXPECT_EQ(hb.standardShape(hb.cursorAtPointer()), StdCursor::Wait);
    app.screen().setCursor(crDefault);
    hb.mouseMove(200, 150);
    EXPECT_EQ(hb.cursorAtPointer(), none);
    // The table owns what was entered in it.
    app.screen().setCursors(1, 0);
    // An index with no entry answers with the default pointer, here the one entered at crDefault.
    EXPECT_EQ(app.screen().cursors(1), none);
}

TEST_F(UiInput, ConfinementAndWarping) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    app.clipCursor(TRect{10, 10, 60, 60});
    hb.mouseMove(500, 5);
    // The right and bottom edges are exclusive: x 500 is held at 59, and y 5 is raised to 10.
    EXPECT_EQ(app.cursorPos(), (TPoint{59, 10}));
    app.clipCursor(std::nullopt);
    app.setCursorPos({30, 40});
    app.processMessages();
    EXPECT_EQ(hb.pointer(), (TPoint{30, 40}));
    std::vector<TPoint> moves;
    for (const Entry& e : journal.entries)
        if (e.msg == WM_MOUSEMOVE)
            moves.push_back(pointFromLParam(e.lParam));
    ASSERT_FALSE(moves.empty());
    // Warping the pointer also produces a move message, in a's coordinates: (30, 40) less (10,
    // 10).
    EXPECT_EQ(moves.back(), (TPoint{20, 30}));
}

TEST_F(UiInput, CaptureKeepsThePointerOutsideAndEndsOnRelease) {
    auto* a = new Probe(&form, journal, "a");
    a->setBounds(10, 10, 50, 50);
    hb.mouseMove(20, 20);
    hb.mouseDown();
    hb.mouseMove(250, 150);
    hb.mouseUp();
    hb.mouseMove(260, 160);
    app.processMessages();
    std::vector<TPoint> moves;
    for (const Entry& e : journal.entries)
        if (e.who == "a" && e.msg == WM_MOUSEMOVE)
            moves.push_back(pointFromLParam(e.lParam));
    // The second move lies far outside a but still reaches it through the capture, as (250, 150)
    // less (10, 10). The move after the release is not delivered to it.
    EXPECT_EQ(moves, (std::vector<TPoint>{{10, 10}, {240, 140}}));
    EXPECT_EQ(app.getCapture(), 0u);
}

} // namespace
} // namespace qv::plat::ui::ui_input_test

namespace qv::plat::ui::ui_input_test {
namespace {

// Uses no fixture, since the variable has to be set before the application is built. It is removed
// again straight after, so the round that does not ask starts without it.
TEST(UiInputLatency, TheFirstPresentAfterAnInputLogsHowLongTheScreenTookOnlyWhenAsked) {
    for (const bool asked : {true, false}) {
        std::vector<std::string> lines;
        setLogSink([&lines](const std::string& l) {
            // Keeps only lines that start with this text; other log output is ignored.
            if (l.rfind("input to screen", 0) == 0)
                lines.push_back(l);
        });
        if (asked)
            ::setenv("QUORVANE_INPUT_LATENCY", "1", 1);
        backend::HeadlessBackend hb;
        Application app{hb};
        ::unsetenv("QUORVANE_INPUT_LATENCY");
        TForm form{nullptr};
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 200, 100);
        form.show();
        app.processMessages();
        // Drops whatever the first showing of the form may have logged.
        lines.clear();
        // A key that changes nothing on the screen logs nothing yet.
        hb.pressKey(VK_LEFT);
        hb.pressKey(VK_RIGHT);
        app.processMessages();
        EXPECT_TRUE(lines.empty());
        // The next present does, for the first of the keys; later presents do not.
        form.invalidate();
        app.processMessages();
        // A second present with no new input in between must add no line.
        form.invalidate();
        app.processMessages();
        if (asked) {
            ASSERT_EQ(lines.size(), 1u);
            // 37 is VK_LEFT, the first of the two keys. The measured time varies, so only the text
            // before it and the unit after it are compared.
            EXPECT_EQ(lines[0].rfind("input to screen: key 37 down, ", 0), 0u) << lines[0];
            EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " ms");
        } else {
            EXPECT_TRUE(lines.empty());
        }
        setLogSink(nullptr);
    }
}

} // namespace
} // namespace qv::plat::ui::ui_input_test
