#include "X11ControlsSession.h"
#include "bitmap/TosDraw.h"
#include "controls/TVsplit.h"
#include "controls/TcomboBox.h"
#include "controls/TinfoPanel.h"
#include "controls/TlistBox.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::test::x11_lists_test {
namespace {

using namespace qv::test::x11;

// A form with a combo box, a check list, a splitter and an information panel on a real X server:
// xdotool opens the combo's list and chooses a row, once after moving there and once with a
// click that comes with its own move.
TEST(ListsOnX11, ComboListChosenWithTheMouse) {
    ControlsSession session(plat::Bounds(40, 40, 460, 320));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    {
        auto pump = [&](const std::function<bool()>& done, int ms = 5000) {
            return session.pump(ms, done);
        };
        auto move = [](TPoint p) {
            return xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
        };
        auto* combo = new TcomboBox(form.get());
        combo->setBounds(20, 20, 160, combo->height());
        combo->add("metres", 1);
        combo->add("feet", 2);
        combo->add("kilometres", 3);
        combo->add("miles", 4);
        combo->setIndex(0);
        auto* checks = new TlistBox(form.get());
        checks->setBounds(220, 20, 200, 120);
        checks->setcheckList(true);
        for (const char* t : {"roads", "rivers", "buildings", "contours"})
            checks->add(t, 0);
        checks->setSelected(1, true);
        auto* split = new TVsplit(form.get());
        split->setBounds(200, 0, 6, 320);
        auto* info = new TinfoPanel(form.get());
        info->setBounds(220, 160, 200, 40);
        info->ftitle = "Units";
        info->setText("Lengths are shown in the unit chosen on the left.");
        form->show();
        pump([] { return false; }, 400);

        // Open the list with a press on the face, after moving there.
        const TPoint face = combo->clientToScreen({40, combo->height() / 2});
        ASSERT_TRUE(move(face));
        ASSERT_TRUE(move({face.x + 1, face.y}));
        ASSERT_TRUE(xdotool({"click", "1"}));
        ASSERT_TRUE(pump([&] { return combo->droppedDown(); }));
        pump([] { return false; }, 300);
        (void)screenshot(server.display(), "controls_x11_combo_open.png");
        auto* list = combo->listControl();
        const TPoint row2 = list->clientToScreen({30, 2 * combo->itemHeight() + 4});
        ASSERT_TRUE(move(row2));
        ASSERT_TRUE(move({row2.x + 1, row2.y}));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump([&] { return !combo->droppedDown() && combo->getselId() == 3; }));
        EXPECT_EQ(combo->gettext(), "kilometres");

        // Again with one xdotool call that moves and clicks.
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(face.x), std::to_string(face.y), "click", "1"}));
        ASSERT_TRUE(pump([&] { return combo->droppedDown(); }));
        const TPoint row3 = list->clientToScreen({30, 3 * combo->itemHeight() + 4});
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(row3.x), std::to_string(row3.y), "click", "1"}));
        EXPECT_TRUE(pump([&] { return !combo->droppedDown() && combo->getselId() == 4; }));
        pump([] { return false; }, 300);
        const plat::gfx::Bitmap shot = screenshot(server.display(), "controls_x11_lists.png");
        ASSERT_FALSE(shot.empty());
        // The check list's checked row shows its green tint on the real screen.
        const TPoint checked = checks->clientToScreen({150, checks->itemRect(1).top + 3});
        EXPECT_EQ(shot.pixel(checked.x, checked.y) & 0xFFFFFF, 0xE6FFE6);
    }
}

} // namespace
} // namespace qv::test::x11_lists_test
