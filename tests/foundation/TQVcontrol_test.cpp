/*
 * Checks controls and forms through what they leave behind, both in their own state and in the
 * shared services object os, whose procedure stack, error text and percent they write to.
 * VisualBase shows a form before each test body, and the tests put their controls on it with the
 * form as owner. Time, clicks and captures are driven through hb, while app->processMessages
 * delivers pending messages, so a paint has to be pumped before its pixels are read.
 */
#include "UiFixture.h"

#include "foundation/TQVcontrol.h"
#include "foundation/TqvForm.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Timer.h"

namespace qv::test::TQVcontrol_test {
namespace {

using namespace plat::ui;

struct Tworker : TqvObject {
    QV_CLASS_NAMES(Tworker, "r_work")
};

// Keeps the sender of each call in order, so a test can check both how often a handler ran and on
// whose behalf.
struct Senders {
    std::vector<TObject*> got;
    void on(TObject* s) { got.push_back(s); }
};

class VisualBase : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        form = shownForm(200, 200);
    }
    // Reverse of SetUp: the form and the controls it owns go while the fixture underneath is still
    // up.
    void TearDown() override {
        form.reset();
        UiFixture::TearDown();
    }
    std::unique_ptr<TForm> form;
};

TEST_F(VisualBase, ControlLiesOnItsOwnerInTheDialogColour) {
    auto* c = new TQVcontrol(form.get());
    EXPECT_EQ(c->parent(), form.get());
    EXPECT_EQ(c->owner(), form.get());
    EXPECT_NE(c->handle(), HWND{0});
    EXPECT_EQ(c->colour, dlgColour);
    EXPECT_EQ(c->color(), dlgColour);
    EXPECT_EQ(c->finishPC, 100);
    EXPECT_TRUE(c->logging);
    EXPECT_FALSE(c->withBackground);

    // With no owner there is no parent either, yet a window handle still exists. As a local it is
    // destroyed before TearDown.
    TQVcontrol loose(nullptr);
    EXPECT_EQ(loose.parent(), nullptr);
    EXPECT_NE(loose.handle(), HWND{0});
}

TEST_F(VisualBase, ControlErrorContextAndProcedureStack) {
    auto* c = new TQVcontrol(form.get());
    c->setproc("paintMap");
    EXPECT_EQ(c->procname(), "r_base.TQVcontrol.paintMap");
    Tworker d;
    d.setproc("Q");
    d.seterr("b");
    EXPECT_EQ(os->getProc(), "r_base.TQVcontrol.paintMap []]:Tworker.Q [[b]");
    // An error of the control unwinds what lies above its own entry.
    c->seterr("step");
    EXPECT_EQ(c->err(), "step");
    EXPECT_EQ(os->err, "step");
    EXPECT_EQ(os->getProc(), "r_base.TQVcontrol.paintMap [step]]");
    // Set by hand so that the clearing done by the empty setproc can be seen.
    c->extraLogging = true;
    c->setproc("");
    EXPECT_FALSE(c->extraLogging);
    EXPECT_EQ(os->getProc(), "");
    // With no procedure open the error text gets the unit and class in front; with paintMap open
    // above, "step" stayed bare.
    c->seterr("x");
    EXPECT_EQ(c->err(), "r_base.TQVcontrol.x");
    EXPECT_EQ(os->err, "r_base.TQVcontrol.x");

    // A freed control leaves nothing on the stack for a report to read.
    c->setproc("again");
    // Deleted while "again" is still open, so the destructor has to remove the entry.
    delete c;
    EXPECT_EQ(os->getProc(), "");

    c = new TQVcontrol(form.get());
    c->logging = false;
    c->log("quiet");
    c->logging = true;
    c->log("heard");
    // logging is on again here, but that alone does not let logEx write.
    c->logEx("extra");
    EXPECT_FALSE(logged("quiet"));
    EXPECT_TRUE(logged("r_base.TQVcontrol.heard"));
    EXPECT_FALSE(logged("extra"));
}

TEST_F(VisualBase, FormErrorContextAndTimer) {
    auto* f = new TqvForm(nullptr);
    f->setproc("open");
    EXPECT_EQ(f->procname(), "r_base.TqvForm.open");
    EXPECT_EQ(os->getProc(), "r_base.TqvForm.open"); // forms add no error text
    // Unlike the control's own field, this flag is not a member of the form, yet the form's empty
    // setproc clears it too.
    extraLogging = true;
    f->setproc("");
    EXPECT_FALSE(extraLogging);
    f->seterr("c1");
    EXPECT_EQ(f->err(), "r_base.TqvForm.c1");

    Senders ticks;
    f->timer = std::make_unique<TTimer>(nullptr);
    f->timer->setInterval(100);
    f->timer->setOnTimer({&ticks, &Senders::on});
    f->setproc("busy");
    // Proves the timer is armed, so that its absence after the delete means something.
    ASSERT_TRUE(app->nextTimerDue().has_value());
    delete f;
    EXPECT_FALSE(app->nextTimerDue().has_value());
    EXPECT_EQ(lastUnassign, "TTimer ");
    EXPECT_EQ(os->getProc(), "");
    // Two intervals long: a surviving timer would have called the handler by now.
    hb->advance(200);
    EXPECT_TRUE(ticks.got.empty());
}

TEST_F(VisualBase, PercentIsMappedAndRelayedThroughTheServicesObject) {
    auto* c = new TQVcontrol(form.get());
    Senders own;
    Senders services;
    c->onPercent = {&own, &Senders::on};
    c->startPc = 20;
    c->finishPC = 60;
    // 50 percent of the range 20 to 60 gives 20 + 50 * 40 / 100 = 40.
    c->setPercent(50);
    EXPECT_EQ(c->percent(), 40);
    ASSERT_EQ(own.got.size(), 1u);
    EXPECT_EQ(own.got[0], c);
    EXPECT_EQ(os->percent(), 0); // nothing went to the services object

    // Back to the full range, so the control reports a plain 50 and only the services object's 20
    // to 60 range scales it to 40.
    c->startPc = 0;
    c->finishPC = 100;
    c->setPercent(50);
    // setPercent has just called the handler; dropping that call leaves only the one relayed by
    // doPercent.
    own.got.clear();
    os->onPercent = {&services, &Senders::on};
    os->minPercent = 20;
    os->maxPercent = 60;
    os->doPercent(c);
    EXPECT_EQ(os->percent(), 40);
    ASSERT_FALSE(services.got.empty());
    EXPECT_EQ(services.got.back(), os);
    ASSERT_EQ(own.got.size(), 1u);
    // The relayed call reaches the control's own handler with the services object as sender, not
    // the control.
    EXPECT_EQ(own.got[0], os);
}

TEST_F(VisualBase, HandCursorReenterAndTakeMouse) {
    auto* c = new TQVcontrol(form.get());
    c->setBounds(10, 10, 100, 100);
    c->sethand(true);
    EXPECT_TRUE(c->handpoint());
    EXPECT_EQ(c->cursor(), crHandPoint);
    c->sethand(false);
    EXPECT_EQ(c->cursor(), crDefault);

    Senders re;
    c->onReenter = {&re, &Senders::on};
    c->reenter();
    ASSERT_EQ(re.got.size(), 1u);
    EXPECT_EQ(re.got[0], c);

    struct Clicks {
        int n = 0;
        void mouse(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++n; }
        void click(TObject*) { ++n; }
    } clicks;
    const TMouseEvent down(&clicks, &Clicks::mouse);
    const TNotifyEvent click(&clicks, &Clicks::click);
    c->onMouseDown = down;
    c->onMouseUp = down;
    c->onClick = click;
    c->takeMouse();
    // takeMouse must neither run the handlers nor leave them replaced.
    EXPECT_EQ(clicks.n, 0);
    EXPECT_TRUE(c->onMouseDown == down);
    EXPECT_TRUE(c->onMouseUp == down);
    EXPECT_TRUE(c->onClick == click);
    // The handlers act again afterwards.
    hb->click(50, 50);
    app->processMessages();
    // One call each for mouse down, mouse up and click; the point lies within the control, which
    // starts at 10, 10.
    EXPECT_EQ(clicks.n, 3);
}

TEST_F(VisualBase, PaintFillsTheBackgroundAroundVisibleChildrenInTheInterfaceFont) {
    // The red component sits in the lowest byte.
    constexpr TColor kRed = 0x0000FF;
    auto* p = new TQVcontrol(form.get());
    p->setBounds(10, 10, 100, 100);
    p->withBackground = true;
    p->colour = kRed;
    auto* shown = new TQVcontrol(p); // paints nothing itself
    // Child bounds are relative to p, which itself starts at 10, 10: this child covers 20 to 49 on
    // the form, the hidden one 60 to 89.
    shown->setBounds(10, 10, 30, 30);
    auto* hidden = new TQVcontrol(p);
    hidden->setBounds(50, 50, 30, 30);
    hidden->hide();
    struct Post {
        std::string font;
        int32_t size = 0;
        int n = 0;
        // Reads the font during the paint itself, when the canvas is set up for drawing. The cast
        // relies on the sender being the control.
        void on(TObject* s) {
            auto* c = static_cast<TQVcontrol*>(s);
            font = c->canvas().font().name();
            size = c->canvas().font().size();
            ++n;
        }
    } post;
    p->onPostPaint = {&post, &Post::on};
    app->processMessages();

    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    EXPECT_EQ(shot.pixel(15, 15), kRed);
    EXPECT_EQ(shot.pixel(105, 105), kRed);
    EXPECT_EQ(shot.pixel(75, 75), kRed); // under the hidden child
    // The child paints nothing, so red here would mean the parent had filled beneath it.
    EXPECT_NE(shot.pixel(35, 35), kRed); // under the visible child
    // A system colour is painted as its value, not as the constant's low bytes.
    p->colour = plat::ui::clBtnFace;
    p->invalidate();
    app->processMessages();
    ASSERT_TRUE(hb->capture(*form, shot));
    EXPECT_EQ(shot.pixel(15, 15), plat::ui::colorToRGB(plat::ui::clBtnFace));
    // The number of paints is left open; only that the handler ran matters.
    EXPECT_GE(post.n, 1);
    EXPECT_EQ(post.font, os->ffontname);
    EXPECT_EQ(post.size, os->fontsize());

    // The background is never erased by the window layer.
    plat::gfx::DC dc;
    // Starts from the opposite mode, so the change to TRANSPARENT can only come from the message.
    dc.setBkMode(plat::gfx::OPAQUE);
    // A result of 1 tells the window layer that the erasing is taken care of.
    EXPECT_EQ(app->sendMessage(p->handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc)), 1);
    EXPECT_EQ(dc.bkMode(), plat::gfx::TRANSPARENT);
}

} // namespace
} // namespace qv::test::TQVcontrol_test
