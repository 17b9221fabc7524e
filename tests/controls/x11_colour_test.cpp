#include "X11ControlsSession.h"
#include "controls/TQVdlg.h"
#include "controls/TcolourButton.h"
#include "controls/TcolourPick.h"
#include "controls/TdoneBadge.h"
#include "controls/TsliderLite.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace qv::test::x11_colour_test {
namespace {

using namespace qv::test::x11;

struct Events : plat::TObject {
    int changed = 0;
    int selected = 0;
    void change(plat::TObject*) { ++changed; }
    void select(plat::TObject*) { ++selected; }
};

// A step run from the message loop (the picker's modal loop included) some time from now.
struct Step : plat::TObject {
    std::function<void()> body;
    void run(plat::TObject*) { body(); }
};

// The real clock, whose `at`-th wait begins with a call of `shot`.
struct BadgeWaitShot final : plat::Clock {
    BadgeWaitShot(int at, std::function<void()> shot) : at_(at), shot_(std::move(shot)) {}
    [[nodiscard]] uint32_t tickCount() const override { return real_.tickCount(); }
    void sleep(uint32_t ms) override {
        if (++waits == at_)
            shot_();
        real_.sleep(ms);
    }
    int waits = 0;

private:
    int at_;
    std::function<void()> shot_;
    plat::RealClock real_;
};

// On a real X server: a light slider dragged with xdotool; a colour button opens its picker
// below itself under a pointer that rests where a palette cell will be, the cell is clicked
// without a move first and the picker confirmed; then the done badge is caught mid-fade.
TEST(ColourOnX11, SliderColourPickerAndDoneBadge) {
    ControlsSession session(plat::Bounds(0, 0, 700, 500));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    plat::ui::Application& app = *session.app;
    auto& form = session.form;
    auto pump = [&](int ms, const std::function<bool()>& done) { return session.pump(ms, done); };
    auto idle = [&](int ms) { session.pump(ms); };
    auto moveTo = [](TPoint p) {
        (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    };
    Events events;

    auto* slider = new TsliderLite(form.get());
    slider->setBounds(20, 20, 300, 20);
    slider->setPos(10);
    slider->onChange = {&events, &Events::change};
    auto* button = new TcolourButton(form.get());
    button->setBounds(20, 60, 160, 26);
    button->setCaption("Fill colour");
    button->setcolour(0xFF0000, 100);
    button->onSelect = {&events, &Events::select};
    form->show();
    idle(500);

    // Drag the thumb from 10 % to about 70 %.
    const TPoint from = slider->clientToScreen({slider->getX(10) + 3, 10});
    const TPoint to = slider->clientToScreen({slider->getX(70) + slider->thumbW / 2, 10});
    moveTo(from);
    (void)xdotool({"mousedown", "1"});
    ASSERT_TRUE(pump(2000, [&] { return slider->dragging; }));
    for (int step = 1; step <= 5; ++step) {
        moveTo({from.x + (to.x - from.x) * step / 5, to.y});
        idle(60);
    }
    (void)xdotool({"mouseup", "1"});
    ASSERT_TRUE(pump(2000, [&] { return events.changed == 1; }));
    EXPECT_NEAR(slider->getPos(), 70, 1.5);
    EXPECT_FALSE(app.cursorClip().has_value());

    // The pointer rests where cell (6, 2) of the palette will be once the picker opens below
    // the button; the picker then opens, and the cell is clicked where the pointer already is.
    TcolourPick probe(nullptr);
    const TPoint below = button->clientToScreen({0, button->height()});
    const int32_t cellX = probe.palBox.left + probe.palBox.width() * 13 / 50;
    const int32_t cellY = probe.palBox.top + probe.palBox.height() / 2;
    // The dialog puts the panel 1 pixel in and below its title strip.
    const TPoint target{below.x + 1 + cellX, below.y + os->gp(20) + 1 + cellY};
    moveTo(target);
    idle(200);
    TcolourPick* shown = nullptr;
    TQVdlg* dialog = nullptr;
    TRect dialogAt;
    TColor picked = -2;
    Step open;
    Step look;
    Step confirm;
    // The picker's modal loop runs inside the button's click: these steps run within it.
    open.body = [&] {
        dialog = dynamic_cast<TQVdlg*>(app.activeForm());
        shown = dialog ? dynamic_cast<TcolourPick*>(dialog->fwin) : nullptr;
        if (!shown) {
            os->delay(100, plat::TNotifyEvent{&open, &Step::run});
            return;
        }
        dialogAt = dialog->boundsRect();
        (void)screenshot(server.display(), "controls_x11_colour_picker_open.png");
        // A click with no move before it.
        (void)xdotool({"click", "1"});
        os->delay(400, plat::TNotifyEvent{&look, &Step::run});
    };
    look.body = [&] {
        picked = shown->fcolour;
        (void)screenshot(server.display(), "controls_x11_colour_picked.png");
        moveTo(dialog->okbut->clientToScreen({dialog->okbut->width() / 2, 8}));
        os->delay(200, plat::TNotifyEvent{&confirm, &Step::run});
    };
    confirm.body = [&] { (void)xdotool({"click", "1"}); };
    os->delay(600, plat::TNotifyEvent{&open, &Step::run});
    os->delay(50, plat::TNotifyEvent{button, &TcolourButton::doExecute});
    ASSERT_TRUE(pump(8000, [&] { return events.selected == 1; }));
    EXPECT_EQ(dialogAt.left, below.x);
    EXPECT_EQ(dialogAt.top, below.y);
    EXPECT_EQ(picked, probe.determineColour(6, 2));
    EXPECT_EQ(button->selectedColour, probe.determineColour(6, 2));
    EXPECT_EQ(button->selectedTint, 100);
    idle(300);
    (void)screenshot(server.display(), "controls_x11_colour_button.png");

    // The done badge, caught mid-fade: the badge waits on the process clock between its frames,
    // and a clock that takes the screenshot as the fifth wait begins sees frame 5 on the screen
    // however slowly the machine runs.
    plat::gfx::Bitmap mid;
    BadgeWaitShot clock(5,
                        [&] { mid = screenshot(server.display(), "controls_x11_done_badge.png"); });
    const plat::gfx::Bitmap before = screenshot(server.display());
    plat::setClock(&clock);
    r_edit::done();
    plat::setClock(nullptr);
    EXPECT_EQ(clock.waits, TdoneBadge::kFrames);
    idle(300);
    const plat::gfx::Bitmap after = screenshot(server.display());
    ASSERT_FALSE(mid.empty());
    const TRect wa = os->workarea();
    const TPoint c{wa.left + (wa.right - wa.left) / 2, wa.top + (wa.bottom - wa.top) / 2};
    // Mid-fade the disc is a green blended over what was there; afterwards that is back.
    const TColor was = before.pixel(c.x + 10, c.y + 70);
    const TColor fading = mid.pixel(c.x + 10, c.y + 70);
    EXPECT_NE(fading, was);
    EXPECT_GT((fading >> 8) & 0xFF, fading & 0xFF) << "greener than red";
    EXPECT_EQ(after.pixel(c.x + 10, c.y + 70), was);
}

} // namespace
} // namespace qv::test::x11_colour_test
