/*
 * Checks when an application shows and hides the hints of its controls, using simulated input and
 * a clock that the tests move forward by hand. The fixture puts two hinted controls, a and b, side
 * by side on a form. A test moves the pointer, advances the backend's time, then asks the
 * application whether a hint is showing and looks at its window, in places down to single pixels.
 * One test swaps in its own hint window class, which notes the texts it is given in a static list.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/HintWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::ui::ui_hint_test {
namespace {

// A hint window without the frame, that notes what it was asked to show.
struct PlainHint : THintWindow {
    // Static because the application creates the window, not the test. The list lasts from one
    // test to the next, so SetUp has to empty it.
    static std::vector<std::string>& shown() {
        static std::vector<std::string> s;
        return s;
    }
    explicit PlainHint(TComponent* owner) : THintWindow(owner) {}
    void activateHint(TRect rect, const std::string& hint) override {
        shown().push_back(hint);
        THintWindow::activateHint(rect, hint);
    }

protected:
    // The base call comes first because it fills in the style from which the border bit is then
    // cleared.
    void createParams(TCreateParams& p) const override {
        THintWindow::createParams(p);
        p.style &= ~WS_BORDER;
    }
};

// The form sits borderless at (0, 0), so control bounds can be used directly as pointer positions:
// a covers x 10 to 109 and b covers x 150 to 249, both at y 10 to 59.
struct UiHint : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    TCustomControl* a = nullptr;
    TCustomControl* b = nullptr;

    void SetUp() override {
        PlainHint::shown().clear();
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 200);
        a = new TCustomControl(&form);
        a->setParent(&form);
        a->setBounds(10, 10, 100, 50);
        a->setHint("Short|Long");
        a->setShowHint(true);
        b = new TCustomControl(&form);
        b->setParent(&form);
        b->setBounds(150, 10, 100, 50);
        b->setHint("Other");
        b->setShowHint(true);
        form.show();
        app.processMessages();
    }
};

TEST_F(UiHint, ShowsAfterThePauseBelowThePointerAndHidesAfterTheHidePause) {
    hb.mouseMove(20, 20);
    hb.advance(499);
    EXPECT_FALSE(app.hintShowing());
    // 499 + 1 completes the pause of 500, so both sides of the limit are tested.
    hb.advance(1);
    ASSERT_TRUE(app.hintShowing());
    THintWindow* h = app.hintWindow();
    EXPECT_EQ(h->caption(), "Short");
    EXPECT_EQ(h->left(), 20);
    EXPECT_EQ(h->top(), 40);
    // Shown on top without taking the activation or the focus.
    EXPECT_EQ(app.activeForm(), &form);
    EXPECT_EQ(app.getFocus(), form.handle());
    EXPECT_EQ(hb.stack().back(), h->nativeWindow());
    gfx::Bitmap bm;
    ASSERT_TRUE(hb.capture(*h, bm));
    EXPECT_EQ(bm.pixel(0, 0), 0x646464); // the frame
    EXPECT_EQ(bm.pixel(1, bm.height() - 2), 0xE1FFFF);

    // Moving within the control keeps the hint; it hides after the hide pause.
    hb.mouseMove(30, 25);
    hb.advance(2499);
    EXPECT_TRUE(app.hintShowing());
    // 2499 + 1 = 2500 is the hide pause.
    hb.advance(1);
    EXPECT_FALSE(app.hintShowing());
}

TEST_F(UiHint, MovingToAnotherControlWhileShowingUsesTheShortPause) {
    hb.mouseMove(20, 20);
    hb.advance(500);
    ASSERT_TRUE(app.hintShowing());
    hb.mouseMove(160, 20);
    app.processMessages();
    EXPECT_FALSE(app.hintShowing());
    // 50 is enough here, where a first hint needs 500.
    hb.advance(50);
    ASSERT_TRUE(app.hintShowing());
    EXPECT_EQ(app.hintWindow()->caption(), "Other");
    // A key press ends it.
    hb.pressKey(VK_SPACE, " ");
    app.processMessages();
    EXPECT_FALSE(app.hintShowing());
}

TEST_F(UiHint, LeavingOrDestroyingTheControlCancelsThePendingHint) {
    hb.mouseMove(20, 20);
    hb.advance(300);
    hb.mouseMove(280, 180); // over the form, which shows no hints
    // 300 had already passed over a, so a hint still pending would have appeared within this time.
    hb.advance(1000);
    EXPECT_FALSE(app.hintShowing());
    hb.mouseMove(160, 20);
    hb.advance(500);
    ASSERT_TRUE(app.hintShowing());
    // The hint must go at once, without messages being processed; the long wait below shows that
    // no timer brings it back.
    delete b;
    EXPECT_FALSE(app.hintShowing());
    hb.advance(5000);
    EXPECT_FALSE(app.hintShowing());
}

TEST_F(UiHint, TheHintWindowClassAndTheShowHintEventCanBeReplaced) {
    const THintWindowClass standard = app.hintWindowClass();
    app.setHintWindowClass(hintWindowClassOf<PlainHint>());
    struct Rewrite {
        void onShowHint(std::string& text, bool& canShow, THintInfo& info) {
            // The text arrives already cut to its short part, so "Short|Long" ends up as
            // "[Short]".
            text = "[" + text + "]";
            canShow = info.hintControl != nullptr;
        }
    } rewrite;
    app.onShowHint = {&rewrite, &Rewrite::onShowHint};
    hb.mouseMove(20, 20);
    hb.advance(500);
    ASSERT_TRUE(app.hintShowing());
    ASSERT_NE(dynamic_cast<PlainHint*>(app.hintWindow()), nullptr);
    EXPECT_EQ(PlainHint::shown(), std::vector<std::string>{"[Short]"});
    gfx::Bitmap bm;
    ASSERT_TRUE(hb.capture(*app.hintWindow(), bm));
    EXPECT_EQ(bm.pixel(0, 0), 0xE1FFFF); // no frame
    // The class kept aside is the standard one and can be put back.
    app.setHintWindowClass(standard);
    app.setShowHint(false);
    app.setShowHint(true);
    EXPECT_EQ(dynamic_cast<PlainHint*>(app.hintWindow()), nullptr);
}

} // namespace
} // namespace qv::plat::ui::ui_hint_test
