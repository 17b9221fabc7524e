/*
 * Drives live controls on a virtual X server with input injected by xdotool, and checks the
 * outcome through event counters, return values and screenshots. The main form's loop is pumped by
 * hand, whereas a modal window runs its own loop, so the click that ends it is queued through
 * os->delay before the blocking call starts. Set-up runs from server to backend to application to
 * the global os, and the finalizations come only after the controls are gone.
 */
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TVscrollControl.h"
#include "controls/TmodalControl.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/ScrollBar.h"
#include "support/TestHome.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace qv::test::x11_controls_test {
namespace {

using namespace qv::test::x11;

// Plays two parts: n counts button clicks, and step holds code that os->delay runs later through
// run. Events keep a pointer to the object, so an instance has to outlive whatever may still call
// it.
struct Clicks : plat::TObject {
    int n = 0;
    void click(plat::TObject*) { ++n; }
    std::function<void()> step;
    void run(plat::TObject*) {
        if (step)
            step();
    }
};

// A form with buttons in each look, a modal pop-up closed by its close box, and the wait window
// animating while the main thread is busy, on a real X server.
TEST(ControlsOnX11, ButtonsPopupAndWaitWindow) {
    Xvfb server("1024x768x24");
    ASSERT_TRUE(server.running());
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    TestHome home;
    registerBitmapServices();
    plat::ui::Application app(*backend);
    // The global os must exist before the controls are used, as the delayed steps below are
    // scheduled through it.
    os = new Tos();
    r_edit::initialization();
    {
        // Handles messages until done returns true or ms run out, and reports whether done was
        // met. With a predicate that stays false it is a plain wait that keeps the windows
        // painted.
        auto pump = [&](int ms, const std::function<bool()>& done) {
            return runMessages(app, *backend, ms, done);
        };
        auto form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        form->setBounds(0, 0, 800, 600);
        app.setMainForm(form.get());
        Clicks clicks;
        auto* plain = new Tbutton(form.get());
        plain->setBounds(20, 20, 100, 24);
        plain->setCaption("Click me");
        plain->onClick = {&clicks, &Clicks::click};
        auto* state = new Tbutton(form.get());
        state->setBounds(140, 20, 100, 24);
        state->isStateBut = true;
        state->fstate = 513;
        state->setCaption("Pressed");
        auto* off = new Tbutton(form.get());
        off->setBounds(260, 20, 100, 24);
        off->setCaption("Disabled");
        off->setEnabled(false);
        auto* glyph = new Tbutton(form.get());
        glyph->setBounds(380, 20, 30, 24);
        glyph->option = 34;
        form->show();
        pump(400, [] { return false; });

        // The form is borderless at the screen origin, so screen and form coordinates agree: (60,
        // 30) lies in the first button, which covers x 20 to 120 and y 20 to 44.
        ASSERT_TRUE(xdotool({"mousemove", "60", "30"}));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return clicks.n == 1; }));
        (void)screenshot(server.display(), "controls_x11_buttons.png");

        // The pop-up's close box, clicked by xdotool from inside the modal loop.
        TmodalControl pop;
        pop.withClose = true;
        pop.title = "Pop-up";
        Clicks closer;
        closer.step = [&] {
            // Worked out inside the step because the pop-up has its final screen position only
            // once execute has opened it.
            const TPoint p = pop.clientToScreen(
                {(pop.closeBox.left + pop.closeBox.right) / 2, (pop.closeBox.top + 8)});
            (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
            (void)xdotool({"mousemove", std::to_string(p.x + 1), std::to_string(p.y)});
            (void)xdotool({"click", "1"});
        };
        (void)os->delay(500, {&closer, &Clicks::run});
        // Blocks in the modal loop until the delayed step clicks the close box, which gives the
        // result 2.
        EXPECT_EQ(pop.execute(200, 200), 2);

        // A base dialog hosting a scrolling container; xdotool clicks its OK button.
        TQVdlg dlg(nullptr);
        auto* box = new TVscrollControl(&dlg);
        box->setBounds(0, 0, 220, 100);
        box->colour = 0xF0E0D0;
        // Eight rows overflow the container on purpose: the last starts at 4 + 30 * 7 = 214 and
        // ends at 238, well past the height of 100, so the scroll bar has to show.
        for (int i = 0; i < 8; ++i) {
            auto* row = new Tbutton(box);
            row->setBounds(4, 4 + 30 * i, 180, 24);
            row->setCaption("Row " + std::to_string(i + 1));
        }
        box->UpdateSize();
        EXPECT_TRUE(box->vscroll->visible());
        Clicks okClick;
        okClick.step = [&] {
            (void)screenshot(server.display(), "controls_x11_dialog.png");
            const TPoint p = dlg.okbut->clientToScreen({dlg.okbut->width() / 2, 10});
            (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
            (void)xdotool({"click", "1"});
        };
        (void)os->delay(600, {&okClick, &Clicks::run});
        // Returns 1 when the delayed step has clicked OK; both that step and the dialog are locals
        // that stay alive throughout the call.
        EXPECT_EQ(dlg.showModal(TRect{300, 100, 500, 120}, box), 1);

        // The wait window animates while the main thread is busy and pumps nothing.
        r_wait2::initialization();
        r_wait2::waitCaptionPercent("Busy", 40);
        // Lets the wait window reach the screen before the first screenshot, which is the baseline
        // for the comparisons.
        pump(300, [] { return false; });
        const plat::gfx::Bitmap a = screenshot(server.display(), "controls_x11_wait_a.png");
        ASSERT_FALSE(a.empty());
        // The screenshots cover the whole display, so the window's area is converted to screen
        // coordinates before pixels are sorted into inside and outside.
        const TRect panel{r_wait2::ww->clientToScreen({0, 0}).x,
                          r_wait2::ww->clientToScreen({0, 0}).y,
                          r_wait2::ww->clientToScreen({0, 0}).x + r_wait2::ww->width(),
                          r_wait2::ww->clientToScreen({0, 0}).y + r_wait2::ww->height()};
        int inside = 0;
        int outside = 0;
        // Screenshots until the painter's next frame shows: the main thread pumps nothing
        // meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends at the first screenshot that differs from the baseline within the panel. If nothing
        // moves for 20 seconds, inside stays 0 and the check after the loop fails instead of the
        // test hanging.
        while (inside == 0 && std::chrono::steady_clock::now() < until) {
            const plat::gfx::Bitmap b = screenshot(server.display(), "controls_x11_wait_b.png");
            ASSERT_EQ(a.width(), b.width());
            // Both counts start afresh for each screenshot, so the final checks judge only the
            // last one taken.
            inside = 0;
            outside = 0;
            for (int32_t y = 0; y < a.height(); ++y)
                for (int32_t x = 0; x < a.width(); ++x)
                    if (a.pixel(x, y) != b.pixel(x, y))
                        ++(panel.contains({x, y}) ? inside : outside);
        }
        EXPECT_GT(inside, 0) << "the dots behind the caption moved";
        EXPECT_EQ(outside, 0);
        r_wait2::finalization();
        // The application was given a bare pointer to the form, so it is cleared before the form
        // is destroyed.
        app.setMainForm(nullptr);
        form.reset();
    }
    // Runs after the block above has closed, when the pop-up, the dialog and the form no longer
    // exist.
    r_edit::finalization();
    r_base::finalization();
}

} // namespace
} // namespace qv::test::x11_controls_test
