#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/sys/WindowMessages.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv::plat::ui::ui_queue_test {
namespace {

// Every message the hook sees; the hook swallows one message number when asked.
struct HookLog {
    std::vector<TMsg> msgs;
    uint32_t swallow = 0;
    void hook(TMsg& m, bool& handled) {
        msgs.push_back(m);
        if (m.message == swallow)
            handled = true;
    }
    [[nodiscard]] std::vector<uint32_t> ids(uint32_t first = 0, uint32_t last = 0xFFFFFFFF) const {
        std::vector<uint32_t> out;
        for (const TMsg& m : msgs)
            if (m.message >= first && m.message <= last)
                out.push_back(m.message);
        return out;
    }
};

// A windowed control that records every message its window procedure gets.
struct Recorder : TCustomControl {
    std::vector<uint32_t>& log;
    Recorder(TComponent* owner, std::vector<uint32_t>& l) : TCustomControl(owner), log(l) {}
    void wndProc(TMessage& m) override {
        log.push_back(m.msg);
        TCustomControl::wndProc(m);
    }
};

struct UiQueue : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    HookLog hook;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 200, 100);
        form.show();
        app.processMessages();
        app.onMessage = {&hook, &HookLog::hook};
    }
};

TEST_F(UiQueue, TakesPostedThenInputThenPaintThenTimer) {
    ASSERT_TRUE(app.setTimer(form.handle(), 7, 50));
    hb.clock().advance(60);
    form.invalidate();
    hb.mouseMove(20, 20);
    hb.keyDown(VK_F1);
    // Posted after the input, yet taken before it, in the order posted.
    app.postMessage(form.handle(), WM_USER + 1);
    app.postMessage(form.handle(), WM_USER + 2);
    app.processMessages();
    EXPECT_EQ(hook.ids(), (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_KEYDOWN,
                                                 WM_PAINT, WM_TIMER}));
    EXPECT_EQ(hook.msgs.back().wParam, 7u);
    EXPECT_EQ(hook.msgs.back().hwnd, form.handle());
}

// A timer whose handler takes longer than its interval is due again at every turn of the loop:
// input that has come meanwhile is read and taken before it fires again, as it would be had the
// loop waited. (The poll hook stands for the display connection, where the key lies unread.)
TEST_F(UiQueue, InputThatArrivedGoesBeforeATimerThatIsAlwaysDue) {
    ASSERT_TRUE(app.setTimer(form.handle(), 7, 10));
    int fired = 0;
    hook.swallow = WM_TIMER;
    app.onMessage = {&hook, &HookLog::hook};
    bool keyArrived = false;
    hb.onPoll = [&] {
        if (fired >= 1 && !keyArrived) {
            keyArrived = true;
            hb.keyDown(VK_F1);
        }
    };
    // Each firing takes 50 ms of the clock, five intervals.
    for (int turn = 0; turn < 6; ++turn) {
        hb.clock().advance(50);
        ASSERT_TRUE(app.processMessage());
        if (hook.msgs.back().message == WM_TIMER)
            ++fired;
    }
    const std::vector<uint32_t> ids = hook.ids(WM_KEYDOWN, WM_TIMER);
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], static_cast<uint32_t>(WM_TIMER));
    EXPECT_EQ(ids[1], static_cast<uint32_t>(WM_KEYDOWN)) << "the key waited behind the timer";
    hb.onPoll = {};
}

TEST_F(UiQueue, HookSeesQueuedMessagesOnly) {
    std::vector<uint32_t> got;
    auto* r = new Recorder(&form, got);
    r->setParent(&form);
    app.processMessages();
    hook.msgs.clear();
    got.clear();

    app.sendMessage(r->handle(), WM_USER + 2);
    r->perform(WM_USER + 3);
    r->setBounds(0, 0, 50, 40); // WM_SIZE is sent
    app.postMessage(r->handle(), WM_USER + 4);
    hook.swallow = WM_USER + 5;
    app.postMessage(r->handle(), WM_USER + 5);
    app.processMessages();

    EXPECT_EQ(hook.ids(WM_USER, WM_USER + 100), (std::vector<uint32_t>{WM_USER + 4, WM_USER + 5}));
    EXPECT_EQ(hook.ids(WM_SIZE, WM_SIZE), std::vector<uint32_t>{});
    // The window procedure got the sent ones and the queued one the hook let through.
    std::vector<uint32_t> user;
    for (uint32_t m : got)
        if (m >= WM_USER && m <= WM_USER + 100)
            user.push_back(m);
    EXPECT_EQ(user, (std::vector<uint32_t>{WM_USER + 2, WM_USER + 3, WM_USER + 4}));
    EXPECT_NE(std::find(got.begin(), got.end(), WM_SIZE), got.end());
}

TEST_F(UiQueue, RegisteredMessagesTravelTheQueue) {
    const uint32_t id = registerWindowMessage("wm_quorvane_queue_test");
    ASSERT_GE(id, WM_REGISTERED_FIRST);
    // A message for the thread (no window) reaches the hook and nothing else.
    EXPECT_TRUE(app.postMessage(0, id, 3, 4));
    app.processMessages();
    ASSERT_EQ(hook.ids(id, id).size(), 1u);
    EXPECT_EQ(hook.msgs.front().hwnd, 0u);
    EXPECT_EQ(hook.msgs.front().lParam, 4);
}

TEST_F(UiQueue, MessagesForADestroyedWindowAreDropped) {
    std::vector<uint32_t> got;
    auto* r = new Recorder(&form, got);
    r->setParent(&form);
    r->setBounds(0, 0, 50, 50);
    app.processMessages();
    const HWND h = r->handle();
    app.postMessage(h, WM_USER + 1);
    hb.mouseMove(10, 10);
    ASSERT_TRUE(app.setTimer(h, 1, 10));
    hook.msgs.clear();
    delete r;
    EXPECT_FALSE(app.isWindow(h));
    EXPECT_FALSE(app.postMessage(h, WM_USER + 2));
    EXPECT_FALSE(app.setTimer(h, 2, 10));
    hb.advance(100);
    for (const TMsg& m : hook.msgs)
        EXPECT_NE(m.hwnd, h) << "message " << m.message;
}

TEST_F(UiQueue, PeekAndRemoveByFilter) {
    app.postMessage(form.handle(), WM_USER + 1);
    hb.mouseMove(5, 5);
    hb.mouseMove(6, 6);
    hb.keyDown('A');
    app.postMessage(form.handle(), WM_USER + 2);

    TMsg m;
    // Looking leaves the message where it is.
    ASSERT_TRUE(app.peekMessage(m, 0, WM_KEYDOWN, WM_KEYDOWN, false));
    EXPECT_EQ(m.wParam, WPARAM{'A'});
    EXPECT_EQ(app.removeMessages([](const TMsg& x) { return x.message == WM_MOUSEMOVE; }), 2);
    // Taking a message out of the queue passes no hook.
    ASSERT_TRUE(app.peekMessage(m, form.handle(), WM_USER + 2, WM_USER + 2, true));
    ASSERT_TRUE(app.peekMessage(
        m, [](const TMsg& x) { return x.message == WM_USER + 1; }, true));
    EXPECT_FALSE(app.peekMessage(
        m, [](const TMsg& x) { return x.message == WM_MOUSEMOVE; }, false));
    app.processMessages();
    EXPECT_EQ(hook.ids(WM_KEYFIRST, WM_USER + 100), std::vector<uint32_t>{WM_KEYDOWN});
}

TEST_F(UiQueue, ADiscardedReleaseIsDroppedOnceAndOnlyForItsWindow) {
    struct Case {
        const char* name;
        // Queued after discardButtonUp, in order: 'd' left press, 'u' left release, 'r' right
        // press, 'k' a key.
        std::string input;
        bool otherWindow;
        std::vector<uint32_t> dispatched;
    };
    const std::vector<Case> cases = {
        {"the release goes, the rest stays", "ku", false, {WM_KEYDOWN, WM_KEYUP}},
        {"only the first release", "udu", false, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"another press first ends it",
         "rud",
         false,
         {WM_RBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN}},
        {"a release for another window ends it", "u", true, {WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hook.msgs.clear();
        app.discardButtonUp(c.otherWindow ? HWND{12345} : form.handle());
        hb.mouseMove(20, 20);
        for (char k : c.input) {
            if (k == 'd')
                hb.mouseDown();
            else if (k == 'u')
                hb.mouseUp();
            else if (k == 'r') {
                hb.mouseDown(PointerButton::Right);
                hb.mouseUp(PointerButton::Right);
            } else
                hb.pressKey('K');
        }
        app.processMessages();
        std::vector<uint32_t> got;
        for (uint32_t m : hook.ids(WM_KEYFIRST, WM_MOUSELAST))
            if (m != WM_MOUSEMOVE && m != WM_RBUTTONUP && m != WM_CHAR)
                got.push_back(m);
        EXPECT_EQ(got, c.dispatched);
        hb.mouseUp();
        app.processMessages();
    }
}

TEST_F(UiQueue, PostFromAnotherThreadEndsTheWait) {
    hb.setStallGrace(10000);
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app.postMessage(form.handle(), WM_APP + 1);
    });
    while (hook.ids(WM_APP + 1, WM_APP + 1).empty())
        app.handleMessage();
    worker.join();
    EXPECT_EQ(hook.ids(WM_APP, WM_APP + 10), std::vector<uint32_t>{WM_APP + 1});
}

// A call that asks to follow the input runs after the clicks and keys that had reached the display
// when its turn came, the characters they type included, however late the loop reads them; input
// that keeps coming after that read does not hold it back.
TEST_F(UiQueue, ACallAfterInputFollowsTheInputThatHadReachedTheDisplay) {
    hb.setStallGrace(10000);
    for (const bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "pointer moves at every read" : "a click and a key unread");
        hook.msgs.clear();
        hb.clock().advance(1000); // not a double click
        hb.mouseMove(20, 20);
        hb.click();
        bool keyArrived = false;
        hb.onPoll = [&] {
            if (!keyArrived) {
                keyArrived = true;
                hb.pressKey('K', "k");
            } else if (endless) {
                hb.mouseMove(21 + static_cast<int32_t>(hook.msgs.size() % 5), 20);
            }
        };
        std::vector<uint32_t> seen;
        bool ran = false;
        std::thread sender([&] {
            EXPECT_TRUE(runAfterInput([&] {
                seen = hook.ids(WM_KEYFIRST, WM_MOUSELAST);
                ran = true;
            }));
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ran && std::chrono::steady_clock::now() < end)
            app.handleMessage();
        sender.join();
        hb.onPoll = {};
        ASSERT_TRUE(ran);
        seen.erase(std::remove(seen.begin(), seen.end(), WM_MOUSEMOVE), seen.end());
        EXPECT_EQ(seen, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR,
                                               WM_KEYUP}));
        app.processMessages();
    }
}

TEST_F(UiQueue, ExceptionsFromHandlersGoToTheExceptionEventAndTheLoopGoesOn) {
    struct Caught {
        std::vector<std::string> what;
        std::vector<TObject*> senders;
        void on(TObject* sender, const std::exception& e) {
            what.push_back(e.what());
            senders.push_back(sender);
        }
    } caught;
    app.onException = {&caught, &Caught::on};
    struct Throwing {
        void click(TObject*) { throw std::runtime_error("click failed"); }
        void quiet(TObject*) { throw EAbort(); }
    } throwing;
    auto* c = new TCustomControl(&form);
    c->setParent(&form);
    c->setBounds(0, 0, 50, 50);
    c->onClick = {&throwing, &Throwing::click};
    hb.click(10, 10);
    app.postMessage(form.handle(), WM_USER + 1);
    app.processMessages();
    ASSERT_EQ(caught.what, std::vector<std::string>{"click failed"});
    EXPECT_EQ(caught.senders[0], c);
    // The message after the failing one was still handled.
    EXPECT_EQ(hook.ids(WM_USER + 1, WM_USER + 1).size(), 1u);
    // A silent exception ends the handler and says nothing.
    c->onClick = {&throwing, &Throwing::quiet};
    hb.click(10, 10);
    app.processMessages();
    EXPECT_EQ(caught.what.size(), 1u);
}

} // namespace
} // namespace qv::plat::ui::ui_queue_test
