#include "UiFixture.h"

#include "foundation/TDelayedEvent.h"
#include "platform/ui/Timer.h"

#include <stdexcept>

namespace qv::test::TDelayedEvent_test {
namespace {

using namespace plat::ui;

struct Calls {
    std::vector<TObject*> senders;
    std::vector<bool> fromDelayed;
    bool activeDuring = true;
    void on(TObject* s) {
        senders.push_back(s);
        fromDelayed.push_back(dynamic_cast<TDelayedEvent*>(s) != nullptr);
        activeDuring = delayActive;
    }
    void fail(TObject*) { throw std::runtime_error("handler failed"); }
};

using DelayedEvents = UiFixture;

TEST_F(DelayedEvents, CallTheirHandlerOnceWithTheirSenderAndFreeThemselves) {
    Calls calls;
    os->delay(100, {&calls, &Calls::on});
    EXPECT_TRUE(calls.senders.empty()); // returns at once
    EXPECT_TRUE(delayActive);
    hb->advance(99);
    EXPECT_TRUE(calls.senders.empty());
    hb->advance(1);
    ASSERT_EQ(calls.senders.size(), 1u);
    EXPECT_TRUE(calls.fromDelayed[0]); // no sender: the deferred event itself
    EXPECT_FALSE(calls.activeDuring);
    EXPECT_FALSE(app->nextTimerDue().has_value()); // its timer is gone with it
    hb->advance(1000);
    EXPECT_EQ(calls.senders.size(), 1u);

    // A given sender is passed; the log hint goes into the log lines.
    TForm sender(nullptr);
    os->delay(50, {&calls, &Calls::on}, &sender, "second half");
    hb->advance(50);
    ASSERT_EQ(calls.senders.size(), 2u);
    EXPECT_EQ(calls.senders[1], &sender);
    EXPECT_FALSE(calls.fromDelayed[1]);
    EXPECT_TRUE(logged("TdelayedEvent create"));
    EXPECT_TRUE(logged("TdelayedEvent trigger event TForm key=second half"));
    EXPECT_TRUE(logged("TdelayedEvent event over"));

    os->delay(10, {&calls, &Calls::on}, "hint only");
    os->delay(10, {&calls, &Calls::on}, static_cast<TObject*>(&sender));
    hb->advance(10);
    EXPECT_EQ(calls.senders.size(), 4u);
    EXPECT_TRUE(logged("TdelayedEvent trigger event key=hint only"));
    EXPECT_FALSE(app->nextTimerDue().has_value());
}

TEST_F(DelayedEvents, FireInsideAModalLoop) {
    struct Closer {
        TForm* form = nullptr;
        std::vector<TObject*> senders;
        void on(TObject* s) {
            senders.push_back(s);
            form->setModalResult(mrOk);
        }
    } closer;
    TForm dialog(nullptr);
    closer.form = &dialog;
    os->delay(200, {&closer, &Closer::on}, &dialog);
    EXPECT_EQ(dialog.showModal(), mrOk);
    ASSERT_EQ(closer.senders.size(), 1u);
    EXPECT_EQ(closer.senders[0], &dialog);
    EXPECT_FALSE(app->nextTimerDue().has_value());
}

TEST_F(DelayedEvents, FlagClearsWhenTheFirstOfTwoFires) {
    Calls calls;
    os->delay(100, {&calls, &Calls::on});
    os->delay(300, {&calls, &Calls::on});
    hb->advance(100);
    EXPECT_EQ(calls.senders.size(), 1u);
    EXPECT_FALSE(delayActive); // while the second is still pending
    hb->advance(200);
    EXPECT_EQ(calls.senders.size(), 2u);
}

TEST_F(DelayedEvents, RestartStartsTheIntervalOver) {
    Calls calls;
    TDelayedEvent* d = os->delay(100, {&calls, &Calls::on});
    hb->advance(60);
    d->restart();
    hb->advance(60);
    EXPECT_TRUE(calls.senders.empty());
    hb->advance(40);
    EXPECT_EQ(calls.senders.size(), 1u);
}

TEST_F(DelayedEvents, AFailingHandlerIsLoggedAndTheEventStillGoes) {
    Calls calls;
    os->delay(20, {&calls, &Calls::fail}, "k1");
    os->delay(30, {&calls, &Calls::on});
    hb->advance(30);
    EXPECT_TRUE(logged("TdelayedEvent failed no sender key=k1"));
    EXPECT_EQ(calls.senders.size(), 1u); // the loop went on
    EXPECT_FALSE(app->nextTimerDue().has_value());
    EXPECT_TRUE(reports.empty());
}

// An object that tells when it is freed, and a handler that frees it from inside its own event.
struct Watched : TObject {
    bool* freed = nullptr;
    ~Watched() override { *freed = true; }
};

TEST_F(DelayedEvents, UnassignWithADelayFreesWhenItsTimerFires) {
    bool freed = false;
    auto* w = new Watched;
    w->freed = &freed;
    EXPECT_TRUE(os->unassign(w, 100));
    EXPECT_EQ(w, nullptr); // cleared at once
    hb->advance(99);
    EXPECT_FALSE(freed);
    hb->advance(1);
    EXPECT_TRUE(freed);
    EXPECT_EQ(lastUnassign, "TTimer "); // the timer goes last, through unassign too
    EXPECT_FALSE(app->nextTimerDue().has_value());

    // No delay at all (or a negative one) still frees at the next timer tick.
    for (const int32_t delay : {0, -5}) {
        bool soon = false;
        auto* z = new Watched;
        z->freed = &soon;
        EXPECT_TRUE(os->unassign(z, delay));
        EXPECT_FALSE(soon);
        hb->advance(USER_TIMER_MINIMUM);
        EXPECT_TRUE(soon) << delay;
    }

    // Still waiting when the services object goes: freed with it, nothing leaks.
    bool late = false;
    auto* v = new Watched;
    v->freed = &late;
    EXPECT_TRUE(os->unassign(v, 10000));
    r_base::finalization();
    EXPECT_TRUE(late);
}

TEST_F(DelayedEvents, UnassignTimerStopsAndFreesTheTimer) {
    Calls calls;
    auto* timer = new TTimer(nullptr);
    timer->setInterval(10);
    timer->setOnTimer({&calls, &Calls::on});
    ASSERT_TRUE(app->nextTimerDue().has_value());
    os->unassignTimer(timer);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(lastUnassign, "TTimer ");
    EXPECT_FALSE(app->nextTimerDue().has_value());
    hb->advance(100);
    EXPECT_TRUE(calls.senders.empty());
    TTimer* none = nullptr;
    os->unassignTimer(none); // nothing to do
    EXPECT_EQ(none, nullptr);
}

// A timer's own handler may stop and free it: the tick that called the handler touches nothing
// of it afterwards, and no later tick comes.
TEST_F(DelayedEvents, UnassignTimerFromTheTimersOwnHandler) {
    struct Owner {
        TTimer* timer = nullptr;
        int ticks = 0;
        void on(TObject*) {
            ++ticks;
            os->unassignTimer(timer);
        }
    } owner;
    owner.timer = new TTimer(nullptr);
    owner.timer->setInterval(10);
    owner.timer->setOnTimer({&owner, &Owner::on});
    hb->advance(10);
    EXPECT_EQ(owner.ticks, 1);
    EXPECT_EQ(owner.timer, nullptr);
    hb->advance(100);
    EXPECT_EQ(owner.ticks, 1);
    EXPECT_FALSE(app->nextTimerDue().has_value());
}

TEST_F(DelayedEvents, AreDroppedWhenTheirSenderOrHandlerIsFreedFirst) {
    // A handler that is itself an object the program may free.
    struct Listener : TqvObject {
        std::vector<TObject*>* senders = nullptr;
        void on(TObject* s) { senders->push_back(s); }
    };
    struct Case {
        const char* name;
        bool freeSender;
    };
    const Case cases[] = {{.name = "sender freed", .freeSender = true},
                          {.name = "handler freed", .freeSender = false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TObject*> senders;
        auto listener = std::make_unique<Listener>();
        listener->senders = &senders;
        auto sender = std::make_unique<TForm>(nullptr);
        TDelayedEvent* d = os->delay(100, {listener.get(), &Listener::on}, sender.get());
        // A second event of the same handler with a sender that lives is kept apart.
        TForm other(nullptr);
        Calls calls;
        os->delay(100, {&calls, &Calls::on}, &other);
        if (c.freeSender)
            sender.reset();
        else
            listener.reset();
        EXPECT_TRUE(d->cancelled());
        hb->advance(100);
        EXPECT_TRUE(senders.empty());
        ASSERT_EQ(calls.senders.size(), 1u);
        EXPECT_EQ(calls.senders[0], &other);
        EXPECT_FALSE(app->nextTimerDue().has_value()); // the dropped event freed itself
    }
}

} // namespace
} // namespace qv::test::TDelayedEvent_test
