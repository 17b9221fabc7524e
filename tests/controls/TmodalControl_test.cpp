/*
 * Runs the modal loop of a TmodalControl over the fixture's form and checks where the pop-up
 * stands, what closes it, how live ones are counted and which wheel handler is in force. execute()
 * returns only when the loop ends, so anything that must happen meanwhile is queued beforehand
 * with hb->script(). The event handlers append to the shared list trail, and the tests compare its
 * content and order.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TmodalControl.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TmodalControl_test {
namespace {

using plat::TObject;
using namespace plat::ui;

class TmodalControlTest : public ControlsFixture {
public:
    void ok(TObject*) { trail.push_back("ok"); }
    void appWheel(TObject*) { trail.push_back("app wheel"); }
    void popupWheel(TObject*) { trail.push_back("popup wheel"); }
    void failingPreShow(TObject*) { throw std::runtime_error("cannot show"); }
    // In a TEST_F body `this` has the type of the class that the macro generates. This returns it
    // as the class that declares the handlers, so that object and method match when an event is
    // assigned.
    TmodalControlTest* me() { return this; }

protected:
    // The base class goes first because it provides app and form. The form becomes the main form
    // before the pop-up is built.
    void SetUp() override {
        ControlsFixture::SetUp();
        app->setMainForm(form.get());
        pop = std::make_unique<TmodalControl>();
        pop->onOk = {this, &TmodalControlTest::ok};
    }
    // Undoes SetUp in reverse: the pop-up goes while the form is still there, and the application
    // lets go of the form before the base class cleans up.
    void TearDown() override {
        pop.reset();
        app->setMainForm(nullptr);
        ControlsFixture::TearDown();
    }
    // Runs the pop-up's loop, notes where it stood and closes it with `result`.
    TRect placeOf(const std::function<void()>& run) {
        TRect at;
        // Queued before run() is called, since nothing else would end the loop. The bounds are
        // read while the pop-up is still open.
        hb->script([&] {
            at = pop->boundsRect();
            pop->setModalResult(mrCancel);
        });
        run();
        return at;
    }

    std::unique_ptr<TmodalControl> pop;
    std::vector<std::string> trail;
};

TEST_F(TmodalControlTest, PlacementInsideTheMainForm) {
    const int32_t w = pop->width();
    const int32_t h = pop->height();
    // The expected corners below are computed from the width, so the test stops here if it is
    // wrong.
    ASSERT_EQ(w, os->gp(300));
    struct Case {
        const char* name;
        std::function<void(TmodalControl&)> run;
        TPoint at;
    };
    auto* anchor = new Tbutton(form.get());
    anchor->setBounds(20, 30, 50, 20);
    // The expected values take the form as 400 by 300. A point too near the corner is pulled back
    // to leave 24 pixels on the right and below. A rectangle puts the pop-up under its bottom edge
    // (60), with 4 pixels kept on the right. For the button the corner is its last column, 20 + 50
    // - 1 = 69, and its top, 30.
    const Case cases[] = {
        {.name = "point inside",
         .run = [](TmodalControl& p) { (void)p.execute(10, 12); },
         .at = {10, 12}},
        {.name = "bottom right corner",
         .run = [](TmodalControl& p) { (void)p.execute(390, 290); },
         .at = {400 - w - 24, 300 - h - 24}},
        {.name = "rectangle past the right edge",
         .run =
             [](TmodalControl& p) {
                 (void)p.execute(TRect{380, 40, 395, 60});
             },
         .at = {400 - w - 4, 60}},
        {.name = "rectangle inside",
         .run =
             [](TmodalControl& p) {
                 (void)p.execute(TRect{5, 40, 30, 60});
             },
         .at = {5, 60}},
        {.name = "control's top right",
         .run = [anchor](TmodalControl& p) { (void)p.execute(*anchor); },
         .at = {69, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRect at = placeOf([&] { c.run(*pop); });
        EXPECT_EQ((TPoint{at.left, at.top}), c.at);
        EXPECT_FALSE(pop->visible());
    }
}

TEST_F(TmodalControlTest, ButtonsAndCloseBox) {
    pop->withClose = true;
    struct Case {
        const char* name;
        // A function rather than a point, because the screen position is known only once execute()
        // has placed the pop-up.
        std::function<TPoint()> where;
        int32_t result;
        bool okRuns;
    };
    const Case cases[] = {
        {.name = "OK",
         .where =
             [this] {
                 return pop->okbut->clientToScreen({5, 5});
             },
         .result = mrOk,
         .okRuns = true},
        {.name = "Cancel",
         .where =
             [this] {
                 return pop->cancelBut->clientToScreen({5, 5});
             },
         .result = mrCancel,
         .okRuns = false},
        {.name = "close box",
         .where =
             [this] {
                 // closeBox is in the pop-up's own coordinates, so its centre has to be converted
                 // to a screen point.
                 const TRect b = pop->closeBox;
                 return pop->clientToScreen({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
             },
         .result = mrCancel,
         .okRuns = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trail.clear();
        hb->script([&] {
            const TPoint p = c.where();
            hb->mouseMove(p.x, p.y);
            hb->mouseMove(p.x, p.y);
        });
        // The click is a script step of its own and lands where the previous step left the mouse.
        hb->script([&] { hb->click(); });
        EXPECT_EQ(pop->execute(50, 50), c.result);
        // The left side is true only if onOk ran exactly once.
        EXPECT_EQ(trail == std::vector<std::string>{"ok"}, c.okRuns);
    }
    // A click elsewhere does nothing by itself.
    bool stillOpen = false;
    hb->script([&] { hb->click(pop->left() + 40, pop->top() + 10); });
    // Reads the state after the click step, then closes the pop-up itself so that execute() can
    // return.
    hb->script([&] {
        stillOpen = pop->visible();
        pop->setModalResult(mrCancel);
    });
    (void)pop->execute(50, 50);
    EXPECT_TRUE(stillOpen);
}

TEST_F(TmodalControlTest, CountOfLivePopups) {
    // SetUp has already built one pop-up, so the test compares with a starting value and not with
    // zero. Neither a nor b is ever executed: the counter follows objects that exist, not ones
    // that are open.
    const int32_t base = modalControlCount;
    auto a = std::make_unique<TmodalControl>();
    auto b = std::make_unique<TmodalControl>();
    EXPECT_EQ(modalControlCount, base + 2);
    a.reset();
    EXPECT_EQ(modalControlCount, base + 1);
}

// A loop ended by an exception used to leave the pop-up's wheel handler in the services object.
TEST_F(TmodalControlTest, WheelHandlerIsReplacedDuringTheLoopOnly) {
    os->onMouseWheel = {me(), &TmodalControlTest::appWheel};
    pop->onMouseWheel2 = {me(), &TmodalControlTest::popupWheel};
    hb->script([&] {
        os->onMouseWheel.raise(os);
        pop->setModalResult(mrOk);
    });
    EXPECT_EQ(pop->execute(10, 10), mrOk);
    os->onMouseWheel.raise(os);
    // The "ok" in the middle shows that onOk follows the result mrOk, even when it is set by code
    // without a button click. The last entry shows that the application's handler is back after
    // the loop.
    EXPECT_EQ(trail, (std::vector<std::string>{"popup wheel", "ok", "app wheel"}));

    trail.clear();
    hb->script([&] { throw std::runtime_error("inside the loop"); });
    EXPECT_ANY_THROW((void)pop->execute(10, 10));
    pop->onPreShow = {me(), &TmodalControlTest::failingPreShow};
    // This exception comes from onPreShow, so no script is needed to end a loop. The single raise
    // below covers both failures: a pop-up handler left behind by either would put "popup wheel"
    // in the trail.
    EXPECT_THROW((void)pop->execute(10, 10), std::runtime_error);
    os->onMouseWheel.raise(os);
    EXPECT_EQ(trail, (std::vector<std::string>{"app wheel"}));
}

} // namespace
} // namespace qv::test::TmodalControl_test
