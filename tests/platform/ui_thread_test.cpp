/*
 * Tests how worker threads hand calls to the main thread of a headless application and how such
 * threads end, then two neighbours of that layer: the overlay surface and the cursor confinement.
 * A handed-over call runs only when the main thread pumps messages, sits in a modal loop or waits
 * for that very thread, so tests do one of these before they check results. The fixture keeps the
 * application in an optional, which lets a test end it while a thread is still waiting. Plain
 * variables shared with a worker are touched on one thread, or read after waitFor(); the others
 * are atomic.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/ScreenSurface.h"
#include "platform/ui/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv::plat::ui::ui_thread_test {
namespace {

using namespace std::chrono_literals;
using gfx::RGB;

// A thread that runs a callable.
class FnThread : public TThread {
public:
    explicit FnThread(std::function<void(FnThread&)> fn) : fn_(std::move(fn)) {}
    // A thread that was never started has nothing to end, and a self-freeing one rejects waitFor()
    // with an exception, so both are left out.
    ~FnThread() override {
        // Its work reads this object: end it before the members go.
        if (started() && !freeOnTerminate()) {
            // The flag has to be set before the wait: a callable that loops on terminated() would
            // otherwise never return and the wait would not end.
            terminate();
            waitFor();
        }
    }
    using TThread::setReturnValue;
    using TThread::terminated;

protected:
    void execute() override { fn_(*this); }

private:
    std::function<void(FnThread&)> fn_;
};

struct UiThread : ::testing::Test {
    backend::HeadlessBackend hb;
    std::optional<Application> app;

    void SetUp() override {
        // Loops wait in real time for what other threads hand over.
        hb.setStallGrace(10000);
        app.emplace(hb);
    }
    // Runs the loop until `done` or a real-time limit.
    bool pumpUntil(const std::function<bool()>& done) {
        // `done` is tested first, so a condition that already holds returns without handling a
        // message. The limit is checked between messages, so one blocking handleMessage() can
        // overrun it.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            app->handleMessage();
        }
        return true;
    }
};

TEST_F(UiThread, QueuedWorkRunsOnTheMainThreadInOrderAndTheThreadIsWaitedFor) {
    const std::thread::id mainId = std::this_thread::get_id();
    std::vector<int> ran;
    std::atomic<int> wrongThread{0};
    FnThread t([&](FnThread& self) {
        // Each call copies the index, because it may run after the loop variable has changed or
        // gone.
        for (int i = 0; i < 50; ++i)
            TThread::queue([&, i] {
                if (std::this_thread::get_id() != mainId)
                    ++wrongThread;
                // A plain vector is enough: these calls and the size check in pumpUntil() both run
                // on the main thread.
                ran.push_back(i);
            });
        self.setReturnValue(7);
    });
    EXPECT_FALSE(t.started());
    EXPECT_EQ(t.waitFor(), 0) << "a thread never started is not waited for";
    t.start();
    t.start(); // a second start changes nothing
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 50; }));
    EXPECT_EQ(t.waitFor(), 7);
    EXPECT_TRUE(t.finished());
    EXPECT_EQ(wrongThread, 0);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST_F(UiThread, SynchronizeRunsInsideAModalLoopAndReturnsWhatTheCallThrew) {
    TForm main(nullptr);
    main.setBounds(100, 100, 300, 200);
    main.show();
    TForm box(nullptr);
    box.setBounds(150, 150, 200, 100);
    std::atomic<bool> sawModal{false};
    std::string error;
    FnThread t([&](FnThread&) {
        // synchronize() returns after the call has run, so the three calls take place strictly one
        // after another.
        TThread::synchronize([&] { sawModal = app->modalLevel() == 1; });
        try {
            TThread::synchronize([] { throw std::runtime_error("refused on the main thread"); });
        } catch (const std::runtime_error& e) {
            // The exception crossed from the main thread to the caller and is caught here, which
            // is why fatalException() stays empty. The main thread reads the string after
            // waitFor(), so it needs no lock.
            error = e.what();
        }
        TThread::synchronize([&] { box.setModalResult(mrOk); });
    });
    // Started from the script, the thread has its calls served by the loop inside showModal(). Its
    // last call sets the modal result and so ends that loop.
    hb.script([&] { t.start(); });
    EXPECT_EQ(box.showModal(), mrOk);
    EXPECT_TRUE(sawModal);
    t.waitFor();
    EXPECT_EQ(error, "refused on the main thread");
    EXPECT_FALSE(t.fatalException());
}

TEST_F(UiThread, WaitingOnTheMainThreadRunsTheCallsOfTheThreadWaitedFor) {
    // Without this the two threads would wait for each other for ever.
    int value = 0;
    FnThread t([&](FnThread&) {
        for (int i = 1; i <= 3; ++i)
            TThread::synchronize([&, i] { value += i; });
    });
    t.start();
    t.waitFor();
    // 1 + 2 + 3: all three calls ran inside waitFor(), as nothing else here pumps the loop.
    EXPECT_EQ(value, 6);
}

TEST_F(UiThread, TerminateEndsALoopingThreadAndDestroyingARunningThreadWaits) {
    std::atomic<int> rounds{0};
    auto t = std::make_unique<FnThread>([&](FnThread& self) {
        while (!self.terminated()) {
            ++rounds;
            std::this_thread::sleep_for(1ms);
        }
    });
    t->start();
    // Makes sure the thread is inside its loop before it is told to stop; otherwise it could end
    // without a single round.
    while (rounds < 3)
        std::this_thread::sleep_for(1ms);
    t->terminate();
    t->waitFor();
    EXPECT_TRUE(t->finished());

    std::atomic<bool> leftLoop{false};
    auto u = std::make_unique<FnThread>([&](FnThread& self) {
        while (!self.terminated())
            std::this_thread::sleep_for(1ms);
        leftLoop = true;
    });
    u->start();
    // Runs the destructor of FnThread, which terminates and waits. The flag is set after the loop,
    // so finding it true shows that the work had ended before reset() returned.
    u.reset();
    EXPECT_TRUE(leftLoop);
}

TEST_F(UiThread, AnExceptionEndsTheThreadNotTheProcess) {
    FnThread t([](FnThread&) { throw std::runtime_error("disk full"); });
    t.start();
    // The exception that left execute() is stored, not thrown again by the wait; the test rethrows
    // it to check its type.
    t.waitFor();
    ASSERT_TRUE(t.fatalException());
    EXPECT_THROW(std::rethrow_exception(t.fatalException()), std::runtime_error);
}

// Frees itself; says so from its destructor.
class SelfFreeing : public TThread {
public:
    // Both arguments are kept by address and must outlive the thread object, which reports its own
    // end through them.
    SelfFreeing(std::atomic<bool>& gone, std::vector<std::thread::id>& terminatedOn) : gone_(gone) {
        setFreeOnTerminate(true);
        onTerminate = {this, &SelfFreeing::ended};
        terminatedOn_ = &terminatedOn;
    }
    ~SelfFreeing() override { gone_ = true; }

protected:
    void execute() override { std::this_thread::sleep_for(5ms); }

private:
    // Runs on the main thread, the same one that polls the vector, so the two need no lock.
    void ended(TObject* sender) {
        if (sender == this)
            terminatedOn_->push_back(std::this_thread::get_id());
    }
    std::atomic<bool>& gone_;
    std::vector<std::thread::id>* terminatedOn_;
};

TEST_F(UiThread, AThreadThatFreesItselfRunsOnTerminateOnTheMainThreadAndGoes) {
    std::atomic<bool> gone{false};
    std::vector<std::thread::id> terminatedOn;
    // From start() on the thread owns itself: the pointer must not be used or deleted after that.
    auto* t = new SelfFreeing(gone, terminatedOn);
    EXPECT_THROW(t->waitFor(), std::logic_error);
    t->start();
    ASSERT_TRUE(pumpUntil([&] { return !terminatedOn.empty(); }));
    // It frees itself on its own thread right after.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!gone && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(gone);
    ASSERT_EQ(terminatedOn.size(), 1u);
    EXPECT_EQ(terminatedOn[0], std::this_thread::get_id());
}

TEST_F(UiThread, CallsThatCanNoLongerRunLetTheirThreadGo) {
    std::atomic<bool> queued{false};
    // Starts at -1 so that a call that never returned differs from one that returned false.
    std::atomic<int> answer{-1};
    std::thread t([&] {
        // Set just before the call, so it tells only that the call is near; the event wait below
        // covers the rest.
        queued = true;
        answer = TThread::synchronize([] {}) ? 1 : 0;
    });
    while (!queued)
        std::this_thread::sleep_for(1ms);
    // The call wakes the loop once it is queued.
    hb.waitEvents(-1);
    // This must come before join(): the thread sits in synchronize() until its call runs or is
    // given up, and a main thread blocked in join() would do neither.
    app.reset(); // the application ends before the call's turn
    t.join();
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(TThread::queue([] {})) << "no application: nothing will run it";
}

TEST_F(UiThread, TheScreenSurfaceShowsAboveEverythingWithoutTakingTheFocusAndLeavesNoTrace) {
    TForm form(nullptr);
    form.setBorderStyle(TFormBorderStyle::bsNone);
    form.setColor(RGB(200, 0, 0));
    form.setBounds(40, 40, 200, 160);
    form.show();
    app->processMessages();
    const HWND focus = app->getFocus();
    TCustomForm* active = app->activeForm();

    TScreenSurface surface;
    gfx::Bitmap under;
    // Right and bottom are exclusive: 100 to 140 gives 40 pixels, all inside the form, which spans
    // 40 to 240 across and 40 to 200 down.
    ASSERT_TRUE(surface.read(TRect{100, 100, 140, 140}, under));
    EXPECT_EQ(under.width(), 40);
    EXPECT_EQ(under.pixel(0, 0), RGB(200, 0, 0));
    const gfx::Bitmap before = hb.captureScreen();

    gfx::Bitmap badge(40, 40, gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            badge.setPixel(x, y, RGB(0, 180, 0));
    surface.show(TRect{100, 100, 140, 140}, badge);
    // Captured without pumping the loop, so show() itself must have put the picture on the screen.
    const gfx::Bitmap shown = hb.captureScreen();
    EXPECT_EQ(shown.pixel(100, 100), RGB(0, 180, 0));
    EXPECT_EQ(shown.pixel(139, 139), RGB(0, 180, 0));
    EXPECT_EQ(shown.pixel(140, 140), RGB(200, 0, 0));
    // While the surface is shown, read() returns its own picture, so what lies beneath has to be
    // read before show().
    gfx::Bitmap again;
    ASSERT_TRUE(surface.read(TRect{100, 100, 140, 140}, again));
    EXPECT_EQ(again.pixel(20, 20), RGB(0, 180, 0));
    app->processMessages();
    EXPECT_EQ(app->getFocus(), focus);
    EXPECT_EQ(app->activeForm(), active);

    surface.hide();
    const gfx::Bitmap after = hb.captureScreen();
    ASSERT_EQ(after.width(), before.width());
    bool same = true;
    for (int32_t y = 0; y < after.height() && same; ++y)
        for (int32_t x = 0; x < after.width() && same; ++x)
            same = after.pixel(x, y) == before.pixel(x, y);
    EXPECT_TRUE(same) << "the screen is as it was";
    gfx::Bitmap none;
    EXPECT_FALSE(surface.read(TRect{5, 5, 5, 9}, none)) << "an empty rectangle";
}

TEST_F(UiThread, AConfinementEndsWhenTheFocusGoesToAnotherProgram) {
    TForm a(nullptr);
    a.setBounds(0, 0, 200, 200);
    a.show();
    TForm b(nullptr);
    b.setBounds(300, 0, 200, 200);
    b.show();
    app->processMessages();
    hb.activate(a.nativeWindow());
    app->processMessages();
    app->clipCursor(TRect{10, 10, 60, 60});
    // Between the program's own windows the confinement stays.
    hb.activate(b.nativeWindow());
    app->processMessages();
    EXPECT_TRUE(app->cursorClip().has_value());
    // No window of the program is active any more, unlike the switch from a to b above.
    hb.activate(0);
    app->processMessages();
    hb.script([] {});
    app->handleMessage();
    EXPECT_FALSE(app->cursorClip().has_value());
    // The point lies outside the old 10 to 60 rectangle, so reaching it shows that the backend has
    // released the pointer too, not just the application's record.
    hb.warpPointer(TPoint{400, 150});
    EXPECT_EQ(hb.pointerPosition(), (TPoint{400, 150})) << "the pointer is free";
}

} // namespace
} // namespace qv::plat::ui::ui_thread_test
