/*
 * Works a font list and a slider with xdotool on a virtual X server, counting their events in one
 * shared object. Each injected action is followed by a pump that waits for its visible effect,
 * such as the list being open or the pointer confined, before the next action is sent. The order
 * matters, because input sent too early could reach a control that is not ready for it.
 */
#include "X11ControlsSession.h"
#include "bitmap/TosDraw.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TfontPreview.h"
#include "controls/Tslider.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Popup.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::test::x11_fontslider_test {
namespace {

using namespace qv::test::x11;

// Both controls report to this object, which must outlive them while events can still fire;
// separate counters keep a font choice apart from slider moves.
struct Events : plat::TObject {
    int chosen = 0;
    int changed = 0;
    void choose(plat::TObject*) { ++chosen; }
    void change(plat::TObject*) { ++changed; }
};

// On a real X server: xdotool opens the font list and chooses a font, then drags a slider,
// whose pointer confinement ends with the release.
TEST(FontsAndSlidersOnX11, ChooseAFontAndDragASlider) {
    ControlsSession session(plat::Bounds(0, 0, 640, 400));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    plat::ui::Application& app = *session.app;
    auto& form = session.form;
    {
        auto pump = [&](int ms, const std::function<bool()>& done) {
            return session.pump(ms, done);
        };
        auto click = [](TPoint p) {
            (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
            (void)xdotool({"click", "1"});
        };
        Events events;
        auto* pick = new TfontPick(form.get());
        pick->setBounds(20, 20, 280, 30);
        // A fixed list makes the row positions known, whatever fonts the machine has. "Lato" is at
        // index 3, which the click below relies on.
        pick->reducedList = std::vector<std::string>{"Arial", "DejaVu Sans",     "DejaVu Serif",
                                                     "Lato",  "Liberation Mono", "Open Sans"};
        pick->setname("Arial");
        pick->onClick = {&events, &Events::choose};
        auto* preview = new TfontPreview(form.get());
        preview->setBounds(320, 20, 300, 180);
        preview->fontname = "Arial";
        preview->backcolour = 0xFFFFFF;
        auto* slider = new Tslider(form.get());
        slider->setBounds(20, 250, 300, 20);
        slider->setpos(20);
        slider->onChange = {&events, &Events::change};
        form->show();
        pump(500, [] { return false; });

        click(pick->clientToScreen({pick->width() / 2, pick->height() / 2}));
        // Fatal on failure, since the drop-down window is used straight afterwards.
        ASSERT_TRUE(pump(3000, [&] { return pick->droppedDown(); }));
        pump(200, [] { return false; });
        (void)screenshot(server.display(), "controls_x11_font_list.png");
        // Aims at the middle of row 3, counting from 0. With an item height of 20, for example, y
        // is 3 * 20 + 10 = 70, inside the row that spans 60 to 80.
        const TPoint row = pick->dropDownWindow()->clientToScreen(
            {40, 3 * pick->itemHeight() + pick->itemHeight() / 2});
        click(row);
        ASSERT_TRUE(pump(3000, [&] { return events.chosen == 1; }));
        EXPECT_EQ(pick->fontname(), "Lato");
        EXPECT_FALSE(pick->droppedDown());
        // The preview is not linked to the list, so the chosen name is handed over by hand.
        preview->fontname = pick->fontname();
        preview->refresh();

        // A drag from 20 % to 70 % of the bar; the release frees the pointer.
        const int32_t br = slider->getBarRight();
        // The slider was set to 20, so the press at a fifth of the bar lands where the thumb is.
        // For a bar ending at 280 the drag would run from 56 to 196.
        const TPoint from = slider->clientToScreen({br / 5, 10});
        const TPoint to = slider->clientToScreen({br * 7 / 10, 10});
        (void)xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)});
        (void)xdotool({"mousedown", "1"});
        // The confined pointer shows that the press has been handled, so the moves that follow
        // count as a drag.
        ASSERT_TRUE(pump(2000, [&] { return app.cursorClip().has_value(); }));
        for (int step = 1; step <= 5; ++step) {
            // Multiplying before dividing makes the fifth step land exactly on to.x, with no
            // rounding left over from the earlier steps.
            const int32_t x = from.x + (to.x - from.x) * step / 5;
            (void)xdotool({"mousemove", std::to_string(x), std::to_string(to.y)});
            pump(60, [] { return false; });
        }
        EXPECT_TRUE(slider->dragging());
        (void)screenshot(server.display(), "controls_x11_slider_drag.png");
        // Noted before the release, so that the wait below is met by a further event and not by
        // those the moves already caused.
        const int before = events.changed;
        (void)xdotool({"mouseup", "1"});
        EXPECT_TRUE(pump(2000, [&] { return events.changed > before; }));
        EXPECT_FALSE(app.cursorClip().has_value());
        EXPECT_NEAR(slider->getpos(), 70, 1.5);
        EXPECT_GE(events.changed, 2) << "the moves and the release";
        pump(300, [] { return false; });
        (void)screenshot(server.display(), "controls_x11_font_slider.png");
    }
}

} // namespace
} // namespace qv::test::x11_fontslider_test
