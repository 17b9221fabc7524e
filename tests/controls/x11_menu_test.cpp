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

        struct Driver {
            std::vector<std::function<void()>> steps;
            std::size_t next = 0;
            plat::ui::TTimer* timer = nullptr;
            void tick(plat::TObject*) {
                if (next < steps.size())
                    steps[next++]();
                else
                    timer->setEnabled(false);
            }
        } d;
        bool bothOpen = false;
        plat::gfx::Bitmap shot;
        auto key = [](const char* k) { return [k] { (void)xdotool({"key", k}); }; };
        d.steps = {key("Down"), key("Down"), key("Right"), key("Down"),
                   [&] {
                       TRect r;
                       bothOpen =
                           plat::ui::getMenuItemRect(pm->menu, 0, r) &&
                           plat::ui::getMenuItemRect(plat::ui::getSubMenu(pm->menu, 3), 1, r);
                       shot = screenshot(server.display(), "controls_x11_menu_open.png");
                   },
                   key("Return"),
                   // Ends the loop should the keys never arrive.
                   [&] { (void)plat::ui::destroyMenu(pm->menu); }};
        d.timer = new plat::ui::TTimer(form.get());
        d.timer->setInterval(300);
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
