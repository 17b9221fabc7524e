/*
 * Runs modal forms and timers on a headless backend whose clock is simulated, so results can be
 * compared with exact tick counts. showModal() blocks the test body, so whatever is to end the
 * loop, a timer or a scripted input step, has to be set up before the call. A handler ends a loop
 * by setting the form's modal result, which showModal() then returns. Timers are also driven
 * without a modal loop, through hb.advance(). Where nothing would end a loop, the tests expect
 * EAbortRun instead of a hang.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_modal_test {
namespace {

// The main form is shown and its messages handled before each test body, so there is an enabled,
// active window for a modal loop to disable and later restore. Members are built in this order
// because the application takes the backend by reference.
struct UiModal : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm main{nullptr};

    void SetUp() override {
        main.setBounds(100, 100, 400, 300);
        main.show();
        app.processMessages();
    }
};

// A modal form whose one-shot timer opens a nested modal form, whose repeating timer closes
// it after three ticks; then the outer form's second timer closes the outer one. Everything
// runs on timers inside the modal loops.
struct NestedModals {
    std::vector<std::string> log;
    std::unique_ptr<TForm> outer;
    std::unique_ptr<TForm> inner;
    // The forms are the owners of these timers, so the raw pointers are good for as long as outer
    // and inner live.
    TTimer* outerOnce = nullptr;
    TTimer* outerClose = nullptr;
    TTimer* innerTick = nullptr;
    int ticks = 0;
    int innerResult = -1;

    void onOuterOnce(TObject*) {
        // This must come before showModal(), which does not return until the inner form closes.
        // Left enabled, the timer would fire again 100 ms later and open the inner form a second
        // time.
        outerOnce->setEnabled(false); // one-shot
        log.push_back("open inner at " + std::to_string(tickCount()));
        innerResult = inner->showModal();
        log.push_back("inner closed at " + std::to_string(tickCount()));
        // Enabled here, the timer counts its 50 ms from the moment the inner loop has returned.
        outerClose->setEnabled(true);
    }
    void onInnerTick(TObject*) {
        log.push_back("tick at " + std::to_string(tickCount()));
        if (++ticks == 3) {
            innerTick->setEnabled(false);
            // Setting the result is what ends the inner loop. No time passes in between, so the
            // third tick and "inner closed" carry the same time.
            inner->setModalResult(mrYes);
        }
    }
    void onOuterClose(TObject*) {
        log.push_back("close outer at " + std::to_string(tickCount()));
        outer->setModalResult(mrOk);
    }
};

TEST_F(UiModal, TimersFireInsideNestedModalLoops) {
    NestedModals n;
    n.outer = std::make_unique<TForm>(nullptr);
    n.inner = std::make_unique<TForm>(nullptr);
    n.outerOnce = new TTimer(n.outer.get());
    n.outerOnce->setInterval(100);
    n.outerOnce->setOnTimer({&n, &NestedModals::onOuterOnce});
    n.outerClose = new TTimer(n.outer.get());
    n.outerClose->setEnabled(false);
    n.outerClose->setInterval(50);
    n.outerClose->setOnTimer({&n, &NestedModals::onOuterClose});
    n.innerTick = new TTimer(n.inner.get());
    n.innerTick->setInterval(30);
    n.innerTick->setOnTimer({&n, &NestedModals::onInnerTick});
    // The inner form's timer runs from its creation; only its ticks inside the loop count.
    n.innerTick->setEnabled(false);
    struct EnableOnShow {
        TTimer* t;
        void show(TObject*) { t->setEnabled(true); }
    } enable{n.innerTick};
    // Starting the timer on show makes its first tick come 30 ms after the inner form opens, not
    // 30 ms after the set-up.
    n.inner->onShow = {&enable, &EnableOnShow::show};

    const uint32_t t0 = tickCount();
    const int32_t result = n.outer->showModal();
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(n.innerResult, mrYes);
    const auto at = [&](uint32_t ms) { return std::to_string(t0 + ms); };
    // Traced from t0: outerOnce fires at 100, the inner timer then ticks at 130, 160 and 190, the
    // third tick closes the inner form, and outerClose fires 50 ms later at 240.
    EXPECT_EQ(n.log, (std::vector<std::string>{"open inner at " + at(100), "tick at " + at(130),
                                               "tick at " + at(160), "tick at " + at(190),
                                               "inner closed at " + at(190),
                                               "close outer at " + at(240)}));
    EXPECT_EQ(app.modalLevel(), 0);
    EXPECT_FALSE(n.outer->visible());
    EXPECT_TRUE(main.enabled());
    EXPECT_EQ(app.activeForm(), &main);
}

TEST_F(UiModal, ScriptedInputClosesTheBoxAndOtherWindowsWaitDisabled) {
    TForm box(nullptr);
    box.setBorderStyle(TFormBorderStyle::bsNone);
    box.setBounds(500, 500, 100, 50);
    struct Answer {
        TForm* box;
        // Starts as true, so the later EXPECT_FALSE also proves that the handler ran.
        bool mainEnabledDuringLoop = true;
        TForm* mainForm;
        void up(TObject*, TMouseButton b, TShiftState, int32_t, int32_t) {
            mainEnabledDuringLoop = mainForm->enabled();
            // A left click would answer mrYes, so mrNo shows that the right button reached the
            // handler as such.
            box->setModalResult(b == TMouseButton::mbRight ? mrNo : mrYes);
        }
    } answer{&box, true, &main};
    box.onMouseUp = {&answer, &Answer::up};
    // A click on the disabled main form does nothing; the right click on the box answers.
    hb.script([&] { hb.click(150, 150); });
    // The box covers 500 to 600 across and 500 to 550 down, so the point lies inside it. The delay
    // of 200 is the whole time the loop should take.
    hb.script([&] { hb.click(520, 520, PointerButton::Right); }, 200);
    const uint32_t t0 = tickCount();
    EXPECT_EQ(box.showModal(), mrNo);
    EXPECT_EQ(tickCount() - t0, 200u);
    EXPECT_FALSE(answer.mainEnabledDuringLoop);
    EXPECT_TRUE(main.enabled());
    // Both steps were used up, the ignored click on the main form included.
    EXPECT_EQ(hb.scriptSteps(), 0u);
}

TEST_F(UiModal, WaitingWithNothingScriptedFailsAtOnce) {
    TForm box(nullptr);
    // Real time is measured here, as the simulated clock could not show that the call hung.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(box.showModal(), EAbortRun);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2));
    // The loop put everything back as it unwound.
    EXPECT_FALSE(box.visible());
    EXPECT_FALSE(box.modal());
    EXPECT_EQ(app.modalLevel(), 0);
    EXPECT_TRUE(main.enabled());
}

TEST_F(UiModal, TimersAloneTripTheWatchdog) {
    hb.setWatchdog(5000);
    TForm box(nullptr);
    struct Count {
        int n = 0;
        void tick(TObject*) { ++n; }
    } count;
    // The repeating timer gives the loop something to wait for, so it does not fail at once as
    // with nothing scripted; the watchdog has to end it.
    TTimer t(nullptr);
    t.setInterval(100);
    t.setOnTimer({&count, &Count::tick});
    EXPECT_THROW(box.showModal(), EAbortRun);
    // 5000 ms at one tick per 100 ms gives about 50 ticks. The bounds leave room for where exactly
    // the watchdog cuts in.
    EXPECT_GE(count.n, 40);
    EXPECT_LE(count.n, 51);
}

TEST_F(UiModal, CloseRequestAndCloseQuery) {
    TForm box(nullptr);
    struct Query {
        int asked = 0;
        // The first call compares 1 > 1 and refuses; the second compares 2 > 1 and allows the
        // close.
        void query(TObject*, bool& canClose) { canClose = ++asked > 1; }
    } q;
    box.onCloseQuery = {&q, &Query::query};
    // The window manager's close button, twice: the first is refused.
    hb.script([&] { hb.requestClose(box.nativeWindow()); });
    hb.script([&] { hb.requestClose(box.nativeWindow()); }, 10);
    EXPECT_EQ(box.showModal(), mrCancel);
    EXPECT_EQ(q.asked, 2);
}

TEST_F(UiModal, ATimerMayFreeItselfAndItsOwnerInItsHandler) {
    // The pattern of a deferred event: an object owning a timer frees itself when it fires.
    struct SelfFreeing : TComponent {
        int* fired;
        TTimer* timer;
        explicit SelfFreeing(int* f) : TComponent(nullptr), fired(f), timer(new TTimer(this)) {
            timer->setInterval(100);
            timer->setOnTimer({this, &SelfFreeing::onTimer});
        }
        void onTimer(TObject* sender) {
            EXPECT_EQ(sender, timer);
            ++*fired;
            // Frees the timer too, while its own event is still being dispatched. Nothing may
            // touch a member after this line.
            delete this;
        }
    };
    int fired = 0;
    new SelfFreeing(&fired);
    // Both fall due at the same tick, so the first one is freed while the second has yet to fire.
    new SelfFreeing(&fired);
    hb.advance(99);
    EXPECT_EQ(fired, 0);
    hb.advance(1);
    EXPECT_EQ(fired, 2);
    hb.advance(1000);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(app.nextTimerDue(), std::nullopt);
}

TEST_F(UiModal, RepeatingTimerDoesNotMakeUpMissedTicks) {
    struct Count {
        std::vector<uint32_t> at;
        void tick(TObject*) { at.push_back(tickCount()); }
    } count;
    TTimer t(nullptr);
    t.setInterval(100);
    t.setOnTimer({&count, &Count::tick});
    const uint32_t t0 = tickCount();
    hb.advance(250);
    // Nothing handled messages for a while: one tick, then the interval starts over.
    hb.clock().advance(1000);
    hb.advance(150);
    // Ticks come at 100 and 200, then the clock jumps from 250 to 1250 with nothing dispatched.
    // The ten ticks due from 300 to 1200 shrink to a single one at 1250, and the next follows a
    // full interval later, at 1350.
    ASSERT_EQ(count.at.size(), 4u);
    EXPECT_EQ(count.at[0] - t0, 100u);
    EXPECT_EQ(count.at[1] - t0, 200u);
    EXPECT_EQ(count.at[2] - t0, 1250u);
    EXPECT_EQ(count.at[3] - t0, 1350u);
}

} // namespace
} // namespace qv::plat::ui::ui_modal_test
