#include "X11ControlsSession.h"
#include "bitmap/TosDraw.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/r_PopUpList.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Timer.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::x11_menu_test {
namespace {

using namespace qv::test::x11;

// The program's pop-up menu on a real display: a sub-menu opened and an entry of it chosen with
// the keys that xdotool types, with a screenshot taken while both menus are open.
TEST(ControlsOnX11, AMenuWithASubMenuChosenWithDownAndReturn) {
    ControlsSession session(plat::Bounds(0, 0, 600, 400));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    plat::ui::Application& app = *session.app;
    auto& form = session.form;
    r_PopUpList::initialization();
    {
        form->show();
        app.processMessages();
        auto* pm = new TpopUpMenu3(form.get());
        pm->add("Layers", -1);
        pm->add("Open map", 1);
        pm->add("-", 0);
        TmenuItem3* recent = pm->add("Recent maps", 2);
        recent->add("Snowdonia", 21);
        TmenuItem3* lakes = recent->add("Lake District", 22);
        lakes->prompt = "(2 layers)";
        pm->add("Close", 3);

        // The keys go in one call; the menu takes each in turn as the program reads them. The
        // sub-menu counts as open once the program shows it, however long the keys take on a
        // busy machine; should they never arrive, the menu is ended after the wait's bound.
        struct Driver {
            std::function<bool()> step;
            plat::ui::TTimer* timer = nullptr;
            void tick(plat::TObject*) {
                if (step && step())
                    timer->setEnabled(false);
            }
        } d;
        bool bothOpen = false;
        plat::gfx::Bitmap shot;
        const auto start = std::chrono::steady_clock::now();
        auto overdue = [&start] { return std::chrono::steady_clock::now() - start > kWaitLimit; };
        int phase = 0;
        d.step = [&] {
            TRect r;
            switch (phase) {
            case 0:
                (void)xdotool({"key", "Down", "Down", "Right", "Down"});
                phase = 1;
                return false;
            case 1:
                // The menu's handles exist while it is open.
                if (plat::ui::getMenuItemRect(plat::ui::getSubMenu(pm->menu, 3), 1, r)) {
                    bothOpen = plat::ui::getMenuItemRect(pm->menu, 0, r);
                    shot = screenshot(server.display(), "controls_x11_menu_open.png");
                    (void)xdotool({"key", "Return"});
                    phase = 2;
                    return false;
                }
                break;
            default:
                break;
            }
            if (overdue()) {
                (void)plat::ui::destroyMenu(pm->menu);
                return true;
            }
            return false;
        };
        d.timer = new plat::ui::TTimer(form.get());
        d.timer->setInterval(50);
        d.timer->setOnTimer({&d, &Driver::tick});
        EXPECT_TRUE(pm->PopUp(100, 80));
        EXPECT_TRUE(bothOpen);
        EXPECT_EQ(pm->result, 22);
        EXPECT_EQ(pm->fsel, lakes);
        ASSERT_FALSE(shot.empty());
        // The heading's dark red lies at the menu's top left.
        int red = 0;
        for (int32_t y = 80; y < 110; ++y)
            for (int32_t x = 100; x < 160; ++x)
                red += shot.pixel(x, y) == (128 | (0 << 8) | (0 << 16)) ? 1 : 0;
        EXPECT_GT(red, 100);
    }
    app.setMainForm(nullptr);
    form.reset();
    r_PopUpList::finalization();
}

} // namespace
} // namespace qv::test::x11_menu_test
