/*
 * Checks how the Tos object's message hook turns queued window messages into events and
 * per-control input codes, and what its helper calls do with the queue, the key states and the
 * clock. Tests feed simulated mouse, keyboard and timer input through hb or post messages through
 * app, let the loop handle them, and then read what small recorders collected. Queued input is
 * heard once the loop runs, so the place of each run() call decides what a check can see. Pointer
 * position, pressed buttons and the hook's last message carry over from one step of a test to the
 * next.
 */
#include "UiFixture.h"

#include "foundation/TQVcontrol.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <functional>

namespace qv::test::Tos_hook_test {
namespace {

using namespace plat::ui;

// What a control's input channel heard.
struct Heard {
    // An address to compare with and never to follow, so entries can still be looked up for a
    // control that has been deleted.
    const void* who;
    int32_t code;
    int32_t x;
    int32_t y;
    int32_t param;
    // Lets a test compare whole lists, so a wrong order or an extra event fails as surely as a
    // wrong field.
    friend bool operator==(const Heard&, const Heard&) = default;
};

// Listener for onMouseEvent. It copies the control's fields during the call, because the next
// input overwrites them on the control.
struct Channel {
    std::vector<Heard> heard;
    void on(TObject* sender) {
        auto* c = dynamic_cast<TQVcontrol*>(sender);
        // On failure ASSERT_NE returns from this function, so the null pointer is not followed
        // below.
        ASSERT_NE(c, nullptr);
        heard.push_back({c, c->mouseEvent, c->mousex, c->mousey, c->mouseParam});
    }
    // Picks out one control's codes in order of arrival; both probes report to the same channel,
    // so the raw list is mixed.
    [[nodiscard]] std::vector<int32_t> codes(const void* who) const {
        std::vector<int32_t> out;
        for (const Heard& h : heard)
            if (h.who == who)
                out.push_back(h.code);
        return out;
    }
};

// A program control that also notes the messages dispatched to it and what the hook had seen
// last at that moment.
struct Probe : TQVcontrol {
    struct Got {
        uint32_t msg;
        WPARAM wParam;
        LPARAM lParam;
        // Equal to msg when the hook ran for this very message before dispatch; an older value
        // means the message came round the hook.
        uint32_t hookSaw;
    };
    std::vector<Got> got;
    explicit Probe(TComponent* owner) : TQVcontrol(owner) { tabStop = true; }
    void wndProc(TMessage& m) override {
        // Noted before the base class handles the message, so entries stand in order of arrival
        // even when handling one message sends another.
        got.push_back({m.msg, m.wParam, m.lParam, os->lastWindowsMessage});
        TQVcontrol::wndProc(m);
    }
    [[nodiscard]] int count(uint32_t msg) const {
        int n = 0;
        for (const Got& g : got)
            n += g.msg == msg ? 1 : 0;
        return n;
    }
};

// An edit box of our own, and a class derived from it.
struct TestEdit : TCustomControl {
    QV_CLASS_NAMES(TestEdit, "test")
    explicit TestEdit(TComponent* owner) : TCustomControl(owner) {
        setParent(dynamic_cast<TWinControl*>(owner));
    }
    // TestMemo inherits this answer, which lets the key test check that a derived class counts as
    // an edit box too.
    [[nodiscard]] bool isEditControl() const override { return true; }
};
struct TestMemo : TestEdit {
    QV_CLASS_NAMES(TestMemo, "test")
    using TestEdit::TestEdit;
};

// Tests reset n between rows but leave senders growing, so front() is the first sender of the
// whole test and back() the latest.
struct Counter {
    int n = 0;
    std::vector<TObject*> senders;
    void on(TObject* s) {
        ++n;
        senders.push_back(s);
    }
};

// A shown form with two 100 by 100 probes side by side, A at (10,10) and B at (200,10). A pointer
// position less the probe's origin gives the coordinates a test expects: (50,40) is (40,30) in A.
class TosHook : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        form = shownForm();
        a = new Probe(form.get());
        a->setBounds(10, 10, 100, 100);
        b = new Probe(form.get());
        b->setBounds(200, 10, 100, 100);
        a->onMouseEvent = {&channel, &Channel::on};
        b->onMouseEvent = {&channel, &Channel::on};
        // Drains whatever showing the form and placing the probes has queued, so it does not mix
        // with a test's own messages.
        app->processMessages();
    }
    void TearDown() override {
        // The form goes first, while the base fixture and the channel its probes report to still
        // exist.
        form.reset();
        UiFixture::TearDown();
    }
    void run() { app->processMessages(); }

    std::unique_ptr<TForm> form;
    // The form is the owner of both probes. A test that deletes one itself must also set the
    // pointer to null, as the freed-control test does.
    Probe* a = nullptr;
    Probe* b = nullptr;
    Channel channel;
};

// For each kind of queued message, a probe's record must show that the hook had already noted that
// same message when the window got it.
TEST_F(TosHook, EveryQueuedMessagePassesTheHookFirstAndTheLastIsRecorded) {
    // Everything below rests on the hook being the application's message handler; with another
    // handler installed the checks would say nothing about it.
    ASSERT_TRUE(app->onMessage == TMessageEvent(os, &Tos::MsgHandler));
    Counter quorvane;
    os->onWmQuorvane = {&quorvane, &Counter::on};

    app->postMessage(a->handle(), WM_USER + 1, 7, -3);
    hb->mouseMove(50, 50);
    hb->mouseDown();
    hb->mouseUp();
    a->invalidate();
    ASSERT_TRUE(app->setTimer(a->handle(), 5, 100));
    // The step equals the timer's interval of 100, so WM_TIMER falls due. No run() follows before
    // the counts, which rely on the queue having been handled by then.
    hb->advance(100);
    ASSERT_TRUE(app->killTimer(a->handle(), 5));
    for (uint32_t queued :
         {WM_USER + 1, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_PAINT, WM_TIMER}) {
        SCOPED_TRACE(queued);
        ASSERT_GT(a->count(queued), 0);
        // Every record of the kind is checked, not just the first, since a window may get the same
        // message several times.
        for (const Probe::Got& g : a->got) {
            if (g.msg == queued) {
                EXPECT_EQ(g.hookSaw, queued);
            }
        }
    }
    for (const Probe::Got& g : a->got)
        if (g.msg == WM_USER + 1) {
            EXPECT_EQ(g.wParam, 7u);
            EXPECT_EQ(g.lParam, -3);
        }

    // A sent message goes straight to the window.
    app->sendMessage(a->handle(), WM_USER + 2);
    // back() is the sent message without any run(), because a send is handled before the call
    // returns. The hook's record still holds an earlier queued message.
    EXPECT_EQ(a->got.back().msg, WM_USER + 2);
    EXPECT_NE(a->got.back().hookSaw, WM_USER + 2);

    // A message for the thread reaches the hook alone; the program's registered message becomes
    // an event.
    app->postMessage(0, WM_USER + 3, 11, 12);
    run();
    EXPECT_EQ(os->lastWindowsMessage, WM_USER + 3);
    EXPECT_EQ(os->lastwparam, 11u);
    EXPECT_EQ(os->lastLparam, 12);
    // Checked before the registered message is posted, so the count of 1 below can come from that
    // message alone.
    EXPECT_EQ(quorvane.n, 0);
    app->postMessage(0, wm_quorvane);
    run();
    EXPECT_EQ(quorvane.n, 1);
    EXPECT_EQ(quorvane.senders.front(), os);
}

TEST_F(TosHook, MouseActivityAndMouseMoving) {
    Counter activity;
    Counter moving;
    os->onMouseActivity = {&activity, &Counter::on};
    os->onMouseMoving = {&moving, &Counter::on};

    hb->mouseMove(50, 40);
    run();
    EXPECT_EQ(moving.n, 1);
    EXPECT_EQ(os->lastMsg.message, WM_MOUSEMOVE);
    EXPECT_EQ(os->lastMsg.hwnd, a->handle());
    // The message keeps two positions: pt is the pointer on the screen, lParam is relative to the
    // window. With A at (10,10), (50,40) becomes (40,30).
    EXPECT_EQ(os->lastMsg.pt, (TPoint{50, 40}));
    EXPECT_EQ(pointFromLParam(os->lastMsg.lParam), (TPoint{40, 30}));

    hb->mouseDown();
    hb->mouseUp();
    hb->mouseDown(PointerButton::Right);
    hb->mouseUp(PointerButton::Right);
    run();
    // Moves and presses are activity; releases are not.
    EXPECT_EQ(activity.n, 3);
    EXPECT_EQ(moving.n, 1);

    // (350,250) lies outside both probes, so the message belongs to the form itself.
    hb->mouseMove(350, 250);
    run();
    EXPECT_EQ(activity.n, 4);
    EXPECT_EQ(moving.n, 2);
    // The sender is the control of the message's window.
    EXPECT_EQ(activity.senders.front(), a);
    EXPECT_EQ(activity.senders.back(), form.get());
    EXPECT_EQ(moving.senders.back(), form.get());

    // Without a listener the whole message is not kept.
    os->onMouseMoving.clear();
    hb->mouseMove(360, 260);
    run();
    // The pointer is now at (360,260), but the kept message is still the previous move, while the
    // plain message code goes on being recorded.
    EXPECT_EQ(os->lastMsg.pt, (TPoint{350, 250}));
    EXPECT_EQ(os->lastWindowsMessage, WM_MOUSEMOVE);
}

TEST_F(TosHook, ControlInputChannelCodes) {
    auto* quiet = new Probe(form.get()); // no input channel of its own
    quiet->setBounds(10, 150, 100, 100);
    run();
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<Heard> expect;
    };
    const void* A = a;
    const void* B = b;
    // One continuous script, so the order of steps matters. Entering gives 7 and then 1 for the
    // move, leaving gives 6. Positions are the control's own, (250,60) being (50,50) in B, except
    // that the wheel reports the screen position. A control's param stays until an event replaces
    // it: the press after the posted size still carries 2, the value of SIZE_MAXIMIZED, and the
    // events after the sizing message carry its 8.
    const std::vector<Step> steps = {
        {"enter A", [&] { hb->mouseMove(50, 40); }, {{A, 7, 0, 0, 0}, {A, 1, 40, 30, 0}}},
        {"left press", [&] { hb->mouseDown(); }, {{A, 2, 40, 30, 0}}},
        {"left release", [&] { hb->mouseUp(); }, {{A, 3, 40, 30, 0}}},
        {"right press", [&] { hb->mouseDown(PointerButton::Right); }, {{A, 4, 40, 30, 0}}},
        {"right release", [&] { hb->mouseUp(PointerButton::Right); }, {{A, 5, 40, 30, 0}}},
        {"A to B",
         [&] { hb->mouseMove(250, 60); },
         {{A, 6, 40, 30, 0}, {B, 7, 0, 0, 0}, {B, 1, 50, 50, 0}}},
        {"key down over B", [&] { hb->keyDown('K'); }, {{B, 10, 50, 50, 'K'}}},
        {"key up over B", [&] { hb->keyUp('K'); }, {{B, 9, 50, 50, 'K'}}},
        {"wheel away", [&] { hb->wheel(1); }, {{B, 8, 250, 60, 1}}},
        {"wheel towards", [&] { hb->wheel(-1); }, {{B, 8, 250, 60, 0}}},
        {"posted size",
         [&] { app->postMessage(b->handle(), WM_SIZE, SIZE_MAXIMIZED, makeLParam(120, 80)); },
         {{B, 11, 120, 80, static_cast<int32_t>(SIZE_MAXIMIZED)}}},
        {"press before sizing", [&] { hb->mouseDown(); }, {{B, 2, 50, 50, 2}}},
        {"sizing, then release",
         [&] {
             // A release that ends a sizing is heard twice, as 3 and then as 13. The next step
             // repeats the click without sizing and expects no 13.
             app->postMessage(b->handle(), WM_SIZING, 8, 0);
             hb->mouseUp();
         },
         {{B, 12, 50, 50, 8}, {B, 3, 50, 50, 8}, {B, 13, 50, 50, 8}}},
        {"release without sizing",
         [&] {
             hb->clock().advance(kDoubleClickTime + 1); // a press, not a double click
             hb->mouseDown();
             hb->mouseUp();
         },
         {{B, 2, 50, 50, 8}, {B, 3, 50, 50, 8}}},
        {"B to a control without a channel", [&] { hb->mouseMove(30, 170); }, {{B, 6, 50, 50, 8}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Only the log is emptied; pointer, buttons and the controls' last values stay as the
        // previous step left them.
        channel.heard.clear();
        s.act();
        run();
        EXPECT_EQ(channel.heard, s.expect);
    }
    // A control without a channel still has its position kept.
    EXPECT_EQ(quiet->mousex, 20);
    EXPECT_EQ(quiet->mousey, 20);
    EXPECT_EQ(os->priorWin, quiet->handle());
}

TEST_F(TosHook, WheelGoesToOurControlUnderThePointerElseRaisesTheWheelEvent) {
    auto* plain = new TCustomControl(form.get());
    plain->setParent(form.get());
    plain->setBounds(10, 150, 100, 100);
    struct Row {
        const char* name;
        TPoint at;
        bool wheel2;
        bool channelSet;
        int expectWheel2;
        int expectChannel;
        int expectOsWheel;
    };
    // In each row exactly one of the three listeners is expected to hear the wheel: the control's
    // own wheel handler, else its input channel, else the event of the Tos object.
    const Row rows[] = {
        {"own wheel handler first", {50, 50}, true, true, 1, 0, 0},
        {"input channel", {50, 50}, false, true, 0, 1, 0},
        {"our control without either", {50, 50}, false, false, 0, 0, 1},
        {"not our control", {50, 200}, false, true, 0, 0, 1},
        {"no control but the form", {350, 250}, false, true, 0, 0, 1},
    };
    Counter wheel2;
    Counter osWheel;
    os->onMouseWheel = {&osWheel, &Counter::on};
    int dispatched = 0;
    // Counts the wheel messages that reach the form by ordinary dispatch, independently of which
    // listener the hook chose.
    struct FormWheel {
        int* n;
        void on(TObject*, TShiftState, int32_t, TPoint, bool&) { ++*n; }
    } fw{&dispatched};
    form->onMouseWheel = {&fw, &FormWheel::on};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        a->onMouseWheel2 = r.wheel2 ? TNotifyEvent(&wheel2, &Counter::on) : TNotifyEvent();
        a->onMouseEvent = r.channelSet ? TNotifyEvent(&channel, &Channel::on) : TNotifyEvent();
        wheel2.n = 0;
        osWheel.n = 0;
        hb->mouseMove(r.at.x, r.at.y);
        run();
        // Moving onto the control may itself have been heard as codes 7 and 1, so the log is
        // emptied before the wheel turns.
        channel.heard.clear();
        const int before = dispatched;
        // A turn of two steps is still one message and one event.
        hb->wheel(-2);
        run();
        EXPECT_EQ(wheel2.n, r.expectWheel2);
        EXPECT_EQ(static_cast<int>(channel.codes(a).size()), r.expectChannel);
        EXPECT_EQ(osWheel.n, r.expectOsWheel);
        // The wheel message itself is still dispatched.
        EXPECT_EQ(dispatched, before + 1);
        EXPECT_EQ(os->wheelPos, r.at);
        EXPECT_FALSE(os->wheelPositive);
        EXPECT_EQ(os->wheelWin, app->windowFromPoint(r.at));
        EXPECT_EQ(os->wheelCtrl(), app->findControl(os->wheelWin));
    }
    EXPECT_EQ(wheel2.senders.front(), a);
    EXPECT_EQ(osWheel.senders.front(), os);
    hb->wheel(1);
    run();
    EXPECT_TRUE(os->wheelPositive);
}

TEST_F(TosHook, ArrowKeysAndKeypadPlusMinusOutsideEditBoxesBecomeTheArrowKeyEvent) {
    auto* edit = new TestEdit(form.get());
    edit->setBounds(10, 150, 100, 20);
    auto* memo = new TestMemo(form.get());
    memo->setBounds(10, 180, 100, 60);
    Counter arrows;
    os->onArrowKey = {&arrows, &Counter::on};
    struct KeyLog {
        std::vector<uint16_t> keys;
        void on(TObject*, uint16_t& key, TShiftState) { keys.push_back(key); }
    } reached;
    // A key that the hook takes must not reach the control, so each target logs the keys that do
    // arrive.
    for (TWinControl* c : std::initializer_list<TWinControl*>{a, edit, memo})
        c->onKeyDown = {&reached, &KeyLog::on};

    struct Row {
        uint16_t vk;
        bool taken; // outside edit boxes
    };
    // VK_ADD is the keypad's plus and VK_OEM_PLUS the one on the main keyboard; only the keypad
    // key is taken.
    const Row rows[] = {{VK_LEFT, true},      {VK_UP, true},    {VK_RIGHT, true},
                        {VK_DOWN, true},      {VK_ADD, true},   {VK_SUBTRACT, true},
                        {VK_OEM_PLUS, false}, {VK_HOME, false}, {VK_MULTIPLY, false}};
    for (TWinControl* target : std::initializer_list<TWinControl*>{a, edit, memo}) {
        target->setFocus();
        const bool editBox = target != a;
        for (const Row& r : rows) {
            SCOPED_TRACE(target->ClassName() + " key " + std::to_string(r.vk));
            arrows.n = 0;
            reached.keys.clear();
            hb->pressKey(r.vk);
            run();
            // VK_ADD with A focused gives one event and an empty key log; with an edit box focused
            // it gives no event and the key in the log.
            const bool taken = r.taken && !editBox;
            EXPECT_EQ(arrows.n, taken ? 1 : 0);
            EXPECT_EQ(reached.keys, taken ? std::vector<uint16_t>{} : std::vector<uint16_t>{r.vk});
            if (taken) {
                EXPECT_EQ(os->arrowCode, r.vk);
                EXPECT_EQ(arrows.senders.front(), os);
            }
        }
        EXPECT_EQ(os->isEditActive(), editBox);
    }
}

TEST_F(TosHook, FreedControlHearsNothingAfterHoldingCaptureFocusAndHover) {
    hb->mouseMove(50, 50);
    hb->mouseDown();
    run();
    a->setFocus();
    // Makes sure the control really holds capture, focus, hover and the hook's prior window at
    // once; otherwise deleting it would test less than intended.
    ASSERT_EQ(app->getCapture(), a->handle());
    ASSERT_EQ(app->getFocus(), a->handle());
    ASSERT_EQ(app->hoverControl(), a);
    ASSERT_EQ(os->priorWin, a->handle());
    // Handle and address are saved now, since neither can be read from the control once it is
    // deleted.
    const HWND gone = a->handle();
    const void* dead = a;
    delete a;
    a = nullptr;
    channel.heard.clear();

    hb->mouseMove(250, 60);
    hb->mouseUp();
    hb->pressKey('X');
    hb->wheel(1);
    // Posting to the handle of a destroyed window is refused at once instead of being queued.
    EXPECT_FALSE(app->postMessage(gone, WM_SIZE, 0, makeLParam(1, 1)));
    run();
    EXPECT_TRUE(channel.codes(dead).empty());
    // B gets the whole sequence: enter, move, the release of the button pressed over A, key down,
    // key up and wheel. Capture ended with A, so the release goes to the window under the pointer.
    EXPECT_EQ(channel.codes(b), (std::vector<int32_t>{7, 1, 3, 10, 9, 8}));
    EXPECT_EQ(app->getCapture(), HWND{0});
    EXPECT_NE(app->getFocus(), gone);
    EXPECT_EQ(os->priorWin, b->handle());

    // A control freed by its own handler is not touched after it.
    struct Freer {
        Probe** victim;
        std::vector<int32_t> codes;
        void on(TObject* s) {
            auto* c = static_cast<TQVcontrol*>(s);
            // The code is noted first, because c dangles after the delete and must not be read
            // again.
            codes.push_back(c->mouseEvent);
            if (c->mouseEvent == 7) {
                delete *victim;
                *victim = nullptr;
            }
        }
    } freer{&b, {}};
    auto* c = new Probe(form.get());
    c->setBounds(10, 150, 100, 100);
    c->onMouseEvent = {&channel, &Channel::on};
    b->onMouseEvent.clear();
    run();
    hb->mouseMove(50, 200); // B hears nothing: no channel
    run();
    b->onMouseEvent = {&freer, &Freer::on};
    hb->mouseMove(250, 60); // C hears 6, B hears 7 and goes
    hb->mouseMove(260, 70); // B's window is gone
    run();
    // Entering B normally gives 7 and then 1, as in the channel test. Here the 1 is absent,
    // because the control was gone when the handler for 7 returned.
    EXPECT_EQ(freer.codes, (std::vector<int32_t>{7}));
    EXPECT_EQ(b, nullptr);
}

TEST_F(TosHook, ClearNullDropsOnlyAMouseMoveOrTheKeepAlive) {
    hb->mouseMove(50, 50);
    run();
    a->setFocus();
    run();
    // From here messages pile up without run(), so ClearNull has a mixed queue to choose from,
    // with the move in the middle.
    a->got.clear();
    hb->keyDown(VK_F5);
    hb->mouseDown();
    app->postMessage(a->handle(), WM_USER + 7);
    hb->mouseMove(60, 60);
    hb->mouseUp();
    hb->keyUp(VK_F5);
    a->invalidate();
    os->ClearNull();
    os->ClearNull(); // nothing else may go
    run();
    EXPECT_EQ(a->count(WM_MOUSEMOVE), 0);
    EXPECT_EQ(a->count(WM_KEYDOWN), 1);
    EXPECT_EQ(a->count(WM_KEYUP), 1);
    EXPECT_EQ(a->count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(a->count(WM_LBUTTONUP), 1);
    EXPECT_EQ(a->count(WM_USER + 7), 1);
    EXPECT_EQ(a->count(WM_PAINT), 1);

    // The wait window's keep-alive may go; other messages to it, or the same message to another
    // window, stay.
    a->got.clear();
    b->got.clear();
    // Names the one window whose WM_USER may be dropped. The three posts below differ from that
    // pair in the window, in the message, and in neither.
    os->keepAliveWin = b->handle();
    app->postMessage(a->handle(), WM_USER);
    app->postMessage(b->handle(), WM_USER + 1);
    app->postMessage(b->handle(), WM_USER);
    os->ClearNull();
    os->ClearNull();
    run();
    EXPECT_EQ(a->count(WM_USER), 1);
    EXPECT_EQ(b->count(WM_USER + 1), 1);
    EXPECT_EQ(b->count(WM_USER), 0);
}

TEST_F(TosHook, AbsorbMouseUpTakesTheReleaseAndNeverWaitsForIt) {
    // The button held: the release still to come is dropped when it arrives.
    hb->mouseMove(50, 50);
    hb->mouseDown();
    run();
    channel.heard.clear();
    // Called while the button is still held, so there is no release in the queue yet to remove.
    os->absorbMouseUp(a->handle());
    hb->mouseUp();
    run();
    EXPECT_EQ(a->count(WM_LBUTTONUP), 0);
    // A release already queued is taken out of the queue.
    hb->mouseDown();
    run();
    hb->mouseUp();
    os->absorbMouseUp(a->handle());
    run();
    EXPECT_EQ(a->count(WM_LBUTTONUP), 0);
    // No button down and no release queued: it returns at once (the watchdog would throw), and
    // the next click is whole.
    os->absorbMouseUp(a->handle());
    hb->mouseDown();
    hb->mouseUp();
    run();
    // The probe's log is not cleared in this test, so 1 is the total over three releases: two
    // absorbed and one delivered.
    EXPECT_EQ(a->count(WM_LBUTTONUP), 1);
}

TEST_F(TosHook, AbortFlagAndKeyStates) {
    EXPECT_FALSE(os->getabort());
    hb->keyDown(VK_ESCAPE);
    hb->keyUp(VK_ESCAPE); // pressed since last asked
    EXPECT_TRUE(os->getabort());
    EXPECT_TRUE(os->getabort()); // sticky
    os->setabort(false);
    EXPECT_FALSE(os->getabort());
    hb->keyDown(VK_ESCAPE);
    os->setabort(false); // Escape is down now
    // Reads the field directly, because getabort() looks at the key itself and could set the flag
    // on its own.
    EXPECT_TRUE(os->fabort);
    hb->keyUp(VK_ESCAPE);
    os->setabort(false);
    EXPECT_FALSE(os->fabort);
    os->setabort(true);
    EXPECT_TRUE(os->fabort);

    struct Row {
        const char* name;
        std::function<void(bool)> press;
        std::function<bool()> query;
    };
    const Row rows[] = {
        {"left button", [&](bool d) { d ? hb->mouseDown() : hb->mouseUp(); },
         [&] { return os->isMouseButtonDown(); }},
        {"shift", [&](bool d) { d ? hb->keyDown(VK_SHIFT) : hb->keyUp(VK_SHIFT); },
         [&] { return os->isShiftKeyDown(); }},
        {"ctrl", [&](bool d) { d ? hb->keyDown(VK_CONTROL) : hb->keyUp(VK_CONTROL); },
         [&] { return os->isControlKeyDown(); }},
        {"alt", [&](bool d) { d ? hb->keyDown(VK_MENU) : hb->keyUp(VK_MENU); },
         [&] { return os->isAltKeyDown(); }},
    };
    // Each row ends with its key released, so the next one starts from a neutral state.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(r.query());
        r.press(true);
        EXPECT_TRUE(r.query());
        r.press(false);
        EXPECT_FALSE(r.query());
    }
}

TEST_F(TosHook, CheckmenuDebouncesClicksWithin200Ms) {
    hb->clock().set(5000);
    EXPECT_TRUE(os->checkmenu());
    hb->clock().advance(200);
    // Exactly 200 ms after the accepted click is still too early. The call below comes 201 ms
    // after this refused one and 401 ms after the accepted one, so it passes by either measure.
    EXPECT_FALSE(os->checkmenu());
    hb->clock().advance(201);
    EXPECT_TRUE(os->checkmenu());
}

TEST_F(TosHook, DelayWaitsWithoutHandlingMessages) {
    TTimer timer(nullptr);
    Counter ticks;
    timer.setInterval(100);
    timer.setOnTimer({&ticks, &Counter::on});
    const uint32_t start = hb->clock().tickCount();
    // The delay covers five timer intervals, yet no tick is heard until run() handles messages.
    os->delay(500);
    EXPECT_EQ(hb->clock().tickCount() - start, 500u);
    EXPECT_EQ(ticks.n, 0);
    run();
    EXPECT_EQ(ticks.n, 1); // a missed interval is not made up
}

TEST_F(TosHook, ToScreenMapsClientPoints) {
    int32_t x = 5;
    int32_t y = 7;
    // A's origin (10,10) is added: 5 becomes 15 and 7 becomes 17. With window 0 below, the values
    // stay as they are.
    os->toScreen(a->handle(), x, y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 17);
    os->toScreen(0, x, y);
    EXPECT_EQ(x, 15);
}

// A combo box of the program (its inner edit sits on a panel on it) and a drop-down list.
struct TcomboBox : TCustomControl {
    QV_CLASS_NAMES(TcomboBox, "test")
    std::vector<Probe::Got> got;
    explicit TcomboBox(TComponent* owner) : TCustomControl(owner) {
        setParent(dynamic_cast<TWinControl*>(owner));
    }
    void wndProc(TMessage& m) override {
        // The last field stays 0, as nothing here asks what the hook had seen.
        got.push_back({m.msg, m.wParam, m.lParam, 0});
        TCustomControl::wndProc(m);
    }
};
struct DropList : TCustomControl {
    std::vector<uint32_t> got;
    explicit DropList(TComponent* owner) : TCustomControl(owner) {}
    // The class name Windows uses for the list part of a combo box, so this window passes for a
    // real drop-down list.
    [[nodiscard]] std::string windowClassName() const override { return "ComboLBox"; }
    void wndProc(TMessage& m) override {
        got.push_back(m.msg);
        TCustomControl::wndProc(m);
    }
};

TEST_F(TosHook, RightClickInADropDownListGoesToTheProgramsComboBox) {
    auto* combo = new TcomboBox(form.get());
    combo->setBounds(20, 150, 150, 24);
    // The inner control fills the panel and the panel fills the combo box, so the combo box is two
    // parents above the window found at its place.
    auto* panel = new TCustomControl(combo);
    panel->setParent(combo);
    panel->setBounds(0, 0, 150, 24);
    auto* inner = new TCustomControl(panel);
    inner->setParent(panel);
    inner->setBounds(0, 0, 150, 24);
    // The list has no owner; what ties it to the combo box is its place directly below, 150 + 24 =
    // 174.
    DropList list(nullptr);
    list.setBounds(20, 174, 150, 100);
    list.showWindow(false);
    run();

    hb->mouseMove(40, 200);
    hb->mouseDown(PointerButton::Right);
    hb->mouseUp(PointerButton::Right);
    run();
    EXPECT_EQ(std::count(list.got.begin(), list.got.end(), WM_RBUTTONUP), 0);
    int ups = 0;
    for (const Probe::Got& g : combo->got)
        if (g.msg == WM_RBUTTONUP) {
            ++ups;
            EXPECT_EQ(g.wParam, 0u);
            // The position is still relative to the list, 200 - 174 = 26, not to the combo box,
            // where it would be 50.
            EXPECT_EQ(pointFromLParam(g.lParam), (TPoint{20, 26}));
        }
    EXPECT_EQ(ups, 1);
}

} // namespace
} // namespace qv::test::Tos_hook_test
