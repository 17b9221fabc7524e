/*
 * Tests a modal dialog that borrows a control for the time it is shown, and a scrolling container.
 * The dialog tests queue a script, call showModal, and let the script click, press keys or set the
 * modal result while the dialog is open; the handlers write each event, its sender and the
 * dialog's state into trail. The scroll tests place children in the container, have it measure
 * them with UpdateSize, then move it by wheel or by doScroll and compare the children's positions
 * or the order of their moves.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TVscrollControl.h"
#include "controls/Tedit.h"
#include "controls/Tmemo.h"
#include "controls/r_edit.h"
#include "foundation/TQVcontrol.h"
#include "foundation/Tos.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/SystemMetrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TQVdlg_test {
namespace {

using plat::TObject;
using namespace plat::ui;

class TQVdlgTest : public ControlsFixture {
public:
    // Records the state at the moment of the event, so a trail shows the order of the events and
    // also the phase of the dialog in which each one came.
    void note(const std::string& s, TObject* sender) {
        trail.push_back(s +
                        (sender == dlg      ? " dlg"
                         : sender == hosted ? " win"
                                            : " ?") +
                        " " + std::to_string(dlg->state));
    }
    void preShow(TObject* s) { note("preShow", s); }
    void preResult(TObject* s) { note("preResult", s); }
    void finish(TObject* s) { note("finish", s); }
    void result(TObject* s) { note("result", s); }

protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        dlg = new TQVdlg(nullptr);
        // The hosted control has no parent; showModal takes it in and lets it go again, so the
        // test deletes it itself in TearDown.
        hosted = new TQVcontrol(nullptr);
        hosted->setBounds(0, 0, 60, 40);
        dlg->onPreShow = {this, &TQVdlgTest::preShow};
        dlg->onPreResult = {this, &TQVdlgTest::preResult};
        dlg->onFinish = {this, &TQVdlgTest::finish};
        dlg->onResult = {this, &TQVdlgTest::result};
    }
    void TearDown() override {
        delete dlg;
        delete hosted;
        ControlsFixture::TearDown();
    }
    // Clicks the middle of a button of the shown dialog.
    void clickButton(const Tbutton* b) {
        const TPoint p = b->clientToScreen({b->width() / 2, b->height() / 2});
        hb->click(p.x, p.y);
    }

    TQVdlg* dlg = nullptr;
    TQVcontrol* hosted = nullptr;
    std::vector<std::string> trail;
};

TEST_F(TQVdlgTest, EveryResultAndTheOrderOfItsEvents) {
    struct Case {
        const char* name;
        int which; // 0 OK, 1 Cancel, 2 Yes, 3 No, 4 Retry, 5 screen saver
        int32_t result;
        std::vector<std::string> trail;
    };
    const std::vector<std::string> common = {"preShow dlg 1"};
    // The state runs 1 for preShow, 2 for preResult and 3 for finish and result, then back to 0.
    // Only OK sends preResult and result; the other endings go from preShow straight to finish.
    // preShow and preResult come from the dialog, finish and result from the hosted control.
    const Case cases[] = {
        {.name = "OK",
         .which = 0,
         .result = 1,
         .trail = {"preShow dlg 1", "preResult dlg 2", "finish win 3", "result win 3"}},
        {.name = "Cancel", .which = 1, .result = 2, .trail = {"preShow dlg 1", "finish win 3"}},
        {.name = "Yes", .which = 2, .result = 6, .trail = {"preShow dlg 1", "finish win 3"}},
        {.name = "No", .which = 3, .result = 7, .trail = {"preShow dlg 1", "finish win 3"}},
        {.name = "Retry", .which = 4, .result = 4, .trail = {"preShow dlg 1", "finish win 3"}},
        {.name = "screen saver",
         .which = 5,
         .result = 2,
         .trail = {"preShow dlg 1", "finish win 3"}},
    };
    // A button shows when it has a caption, so without these three the script would have nothing
    // to click.
    dlg->yesBut->setCaption("Yes");
    dlg->noBut->setCaption("No");
    dlg->retryBut->setCaption("Retry");
    hosted->setWidth(320); // room for five buttons
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trail.clear();
        hb->script([&] {
            Tbutton* all[] = {dlg->okbut, dlg->cancelBut, dlg->yesBut, dlg->noBut, dlg->retryBut};
            if (c.which < 5)
                clickButton(all[c.which]);
            else
                (void)dlg->perform(WM_SYSCOMMAND, SC_SCREENSAVE, 0);
        });
        EXPECT_EQ(dlg->showModal(TRect{100, 100, 300, 120}, hosted), c.result);
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(dlg->state, 0U);
        EXPECT_EQ(hosted->parent(), nullptr) << "the hosted control is released";
        EXPECT_EQ(dlg->fwin, nullptr);
    }
}

TEST_F(TQVdlgTest, LayoutAndPlacement) {
    dlg->onPreShow.clear();
    TRect shownAt;
    TRect hostedAt;
    bool yesShown = false;
    bool noShown = true;
    hb->script([&] {
        shownAt = dlg->boundsRect();
        hostedAt = hosted->boundsRect();
        yesShown = dlg->yesBut->visible();
        noShown = dlg->noBut->visible();
        dlg->setModalResult(2);
    });
    dlg->yesBut->setCaption("Yes");
    (void)dlg->showModal(TRect{100, 100, 300, 120}, hosted);
    // The 60 wide control is widened to 100 and gets one pixel on each side, which makes 102; so
    // its bounds run from 1 to 101 across, while its height of 40 stays.
    EXPECT_EQ(dlg->clientWidth(), 102) << "a narrow control gets the minimum width";
    // The dialog opens under the given box: its left edge at the box's left, its top at the box's
    // bottom, 120.
    EXPECT_EQ(shownAt.left, 100);
    EXPECT_EQ(shownAt.top, 120);
    EXPECT_EQ(shownAt.height(), os->gp(24) + getSystemMetrics(SM_CYCAPTION) +
                                    2 * getSystemMetrics(SM_CYFRAME) + 40 + os->gp(8));
    EXPECT_EQ(hostedAt, (TRect{1, 2, 101, 42}));
    EXPECT_TRUE(yesShown);
    EXPECT_FALSE(noShown);
    EXPECT_EQ(dlg->yesBut->left(), os->gp(4));

    // Low on the screen: moved up to stay 24 pixels above the work area's bottom.
    hb->script([&] {
        shownAt = dlg->boundsRect();
        dlg->setModalResult(2);
    });
    const TRect wa = os->workarea();
    (void)dlg->showModal(TRect{100, wa.bottom - 10, 300, wa.bottom - 5}, hosted);
    EXPECT_EQ(shownAt.bottom, wa.bottom - 24);

    // Right-aligned: the control ends at the box's right edge, less 2.
    dlg->rightalign = true;
    hb->script([&] {
        shownAt = dlg->boundsRect();
        dlg->setModalResult(2);
    });
    (void)dlg->showModal(TRect{100, 100, 300, 120}, hosted);
    EXPECT_EQ(hosted->width(), 100) << "the control was given the dialog's width";
    // The width of 100 from the first show is still on the control, so the left edge is 300 - 100
    // - 2 = 198.
    EXPECT_EQ(shownAt.left, 300 - 100 - 2);
}

TEST_F(TQVdlgTest, ShownTwiceAndAcrossTheScreenCentre) {
    hosted->setWidth(300);
    for (int round = 0; round < 2; ++round) {
        TRect shownAt;
        hb->script([&] {
            shownAt = dlg->boundsRect();
            dlg->setModalResult(7);
        });
        EXPECT_EQ(dlg->showModal(hosted), 7);
        // The hosted control's 300 by 40 counts here, not the dialog's outer size: left is 1620 /
        // 2 = 810 and top is 1040 / 3 = 346, rounded down. The second round must land on the same
        // spot.
        EXPECT_EQ(shownAt.left, (1920 - 300) / 2);
        EXPECT_EQ(shownAt.top, (1080 - 40) / 3);
        EXPECT_FALSE(dlg->visible());
    }
}

// Esc presses Cancel and Enter presses OK wherever the focus is in the dialog, as long as that
// button can be pressed; a memo keeps Enter for its line break. A key that no button takes leaves
// the dialog open (Cancel is then clicked to end the case).
TEST_F(TQVdlgTest, EscCancelsAndEnterConfirmsUnlessTheFocusedBoxKeepsTheKey) {
    struct Case {
        const char* name;
        bool memo;
        uint16_t key;
        bool okEnabled;
        int32_t result;
        // Tells a closing key from the script's own click on Cancel, since both can give result 2:
        // Esc closes the dialog, while Enter with OK disabled leaves it open and the click then
        // ends it.
        bool keyClosed;
        std::vector<std::string> trail;
        std::string text;
    };
    const Case cases[] = {
        {.name = "Enter in a one-line box",
         .memo = false,
         .key = VK_RETURN,
         .okEnabled = true,
         .result = 1,
         .keyClosed = true,
         .trail = {"preShow dlg 1", "preResult dlg 2", "finish win 3", "result win 3"},
         .text = "ab"},
        {.name = "Esc in a one-line box",
         .memo = false,
         .key = VK_ESCAPE,
         .okEnabled = true,
         .result = 2,
         .keyClosed = true,
         .trail = {"preShow dlg 1", "finish win 3"},
         .text = "ab"},
        {.name = "Enter with OK disabled",
         .memo = false,
         .key = VK_RETURN,
         .okEnabled = false,
         .result = 2,
         .keyClosed = false,
         .trail = {"preShow dlg 1", "finish win 3"},
         .text = "ab"},
        {.name = "Enter in a memo breaks the line",
         .memo = true,
         .key = VK_RETURN,
         .okEnabled = true,
         .result = 2,
         .keyClosed = false,
         .trail = {"preShow dlg 1", "finish win 3"},
         .text = "ab\r\n"},
        {.name = "Esc in a memo",
         .memo = true,
         .key = VK_ESCAPE,
         .okEnabled = true,
         .result = 2,
         .keyClosed = true,
         .trail = {"preShow dlg 1", "finish win 3"},
         .text = "ab"},
    };
    hosted->setBounds(0, 0, 200, 80);
    auto* line = new Tedit(hosted);
    line->setParent(hosted);
    line->setBounds(4, 4, 150, 20);
    auto* memo = new Tmemo(hosted);
    memo->setParent(hosted);
    memo->setBounds(4, 30, 150, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trail.clear();
        line->settext("");
        memo->setText("");
        dlg->okbut->setEnabled(c.okEnabled);
        plat::ui::TCustomEdit* box = c.memo ? static_cast<plat::ui::TCustomEdit*>(memo) : line;
        bool open = false;
        hb->script([&] {
            box->setFocus();
            hb->typeText("ab");
            hb->pressKey(c.key, c.key == VK_RETURN ? "\r" : "\x1b");
            app->processMessages();
            // Read before the click on Cancel, which sets a result too. Without that click
            // showModal would not return when the key did not close the dialog.
            open = dlg->modalResult() == mrNone;
            if (open)
                clickButton(dlg->cancelBut);
        });
        EXPECT_EQ(dlg->showModal(TRect{100, 100, 300, 120}, hosted), c.result);
        EXPECT_EQ(!open, c.keyClosed);
        EXPECT_EQ(trail, c.trail);
        EXPECT_EQ(box->text(), c.text);
    }
    dlg->okbut->setEnabled(true);
}

// Unbalanced activation messages used to move the dialog one screen width for each message, so
// two deactivations left it off the screen for good while its modal loop still held the program.
TEST_F(TQVdlgTest, ActivationKeepsAHomePosition) {
    dlg->setBounds(200, 150, 400, 300);
    struct Step {
        WPARAM active;
        int32_t left;
    };
    // One screen width is 1920, so away means left = 2120. A second 0 stays at 2120 rather than
    // going to 4040, and a second 1 stays at 200 rather than moving further left.
    const Step steps[] = {{0, 200 + 1920}, {0, 200 + 1920}, {1, 200},
                          {1, 200},        {0, 200 + 1920}, {1, 200}};
    for (const Step& s : steps) {
        (void)dlg->perform(WM_ACTIVATEAPP, s.active, 0);
        EXPECT_EQ(dlg->left(), s.left);
        EXPECT_EQ(dlg->away(), s.active == 0);
    }
}

TEST_F(TQVdlgTest, DialogListFollowsLiveDialogs) {
    // The one entry is the dialog made in SetUp; new dialogs are added at the end and leave the
    // list when they are deleted.
    ASSERT_EQ(dlgs.size(), 1U);
    auto* second = new TQVdlg(nullptr);
    EXPECT_EQ(dlgs.size(), 2U);
    EXPECT_EQ(dlgs[1].first, second);
    EXPECT_EQ(dlgs[1].second, 0);
    delete second;
    ASSERT_EQ(dlgs.size(), 1U);
    EXPECT_EQ(dlgs[0].first, dlg);
}

class TVscrollControlTest : public ControlsFixture {
protected:
    // Stacks the children with no gaps, then calls UpdateSize, which needs them in place to decide
    // on the bar and the scroll range. kids keeps them in order from the top.
    TVscrollControl* container(int children, int32_t childHeight) {
        auto* v = new TVscrollControl(form.get());
        v->setBounds(0, 0, 200, 100);
        for (int i = 0; i < children; ++i) {
            auto* c = new TQVcontrol(v);
            c->setBounds(0, i * childHeight, 150, childHeight);
            kids.push_back(c);
        }
        v->UpdateSize();
        app->processMessages();
        return v;
    }
    std::vector<TQVcontrol*> kids;
};

TEST_F(TVscrollControlTest, ChildrenThatFitHideTheBar) {
    TVscrollControl* v = container(3, 20);
    // Three children of 20 make 60, which fits in 100, so the full width of 200 stays usable.
    EXPECT_FALSE(v->vscroll->visible());
    EXPECT_EQ(v->fwidth, 200);
}

TEST_F(TVscrollControlTest, WheelOnAChildScrollsAndClampsAtTheEnd) {
    TVscrollControl* v = container(10, 30); // 300 + 8 high in 100
    ASSERT_TRUE(v->vscroll->visible());
    EXPECT_EQ(v->fwidth, 200 - getSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(v->vscroll->max(), 308);
    // Ten children of 30 plus 8 make 308. The step is 208 / 20 = 10 in whole numbers, so one notch
    // takes the fourth child from 90 to 80.
    EXPECT_EQ(v->vstep, (308 - 100) / 20);
    hb->mouseMove(50, 45); // over the second child
    hb->wheel(-1);
    app->processMessages();
    EXPECT_EQ(v->lastPos, v->vstep);
    EXPECT_EQ(kids[0]->top(), -v->vstep);
    EXPECT_EQ(kids[3]->top(), 90 - v->vstep);
    // Forty steps of 10 would be 400, well past the limit of 308 - 100 = 208, so the position has
    // to stop there; the same number upwards has to end at 0.
    for (int i = 0; i < 40; ++i) {
        hb->mouseMove(50, 45);
        hb->wheel(-1);
        app->processMessages();
    }
    EXPECT_EQ(v->lastPos, 308 - 100);
    EXPECT_EQ(kids[0]->top(), -(308 - 100));
    for (int i = 0; i < 40; ++i) {
        hb->mouseMove(50, 45);
        hb->wheel(1);
        app->processMessages();
    }
    EXPECT_EQ(v->lastPos, 0);
    EXPECT_EQ(kids[9]->top(), 270);
}

// A child that notes when it is placed.
class TnotedChild : public TQVcontrol {
public:
    TnotedChild(TComponent* o, std::vector<int>& log, int id) : TQVcontrol(o), log_(log), id_(id) {}
    // Every placement is noted, the first one included, so a test has to clear the log before the
    // moves it wants to see.
    void setBounds(int32_t l, int32_t t, int32_t w, int32_t h) override {
        log_.push_back(id_);
        TQVcontrol::setBounds(l, t, w, h);
    }

private:
    std::vector<int>& log_;
    int id_;
};

TEST_F(TVscrollControlTest, ChildrenMoveLastFirstWhenScrollingDown) {
    std::vector<int> log;
    auto* v = new TVscrollControl(form.get());
    v->setBounds(0, 0, 200, 100);
    for (int i = 0; i < 3; ++i)
        (new TnotedChild(v, log, i))->setBounds(0, i * 60, 150, 60);
    v->UpdateSize();
    log.clear();
    // doScroll takes a position, not a distance: 30 after 0 is downwards and moves the last child
    // first, 10 after 30 is upwards and moves the first child first.
    v->doScroll(30);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
    log.clear();
    v->doScroll(10);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
    v->doScroll(1000);
    // The range is 3 * 60 + 8 = 188, so 1000 is cut to 88.
    EXPECT_EQ(v->lastPos, 188 - 100) << "clamped at maximum - page size";
}

} // namespace
} // namespace qv::test::TQVdlg_test
