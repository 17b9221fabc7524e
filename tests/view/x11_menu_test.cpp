#include "controls/TpopUpMenu3.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Timer.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TtoolMenu.h"
#include "view/TviewPanel.h"

#include "X11MapSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qv::test::x11_menu_test {
namespace {

using namespace qv::test::x11;

// A right click on the middle vertex of a line with the edit tool, on a real display: the map's
// menu opens at the pointer with its headings white on navy, xdotool's keys choose "place
// marker", and the choice reaches onMenu while the snapper still names the line.
TEST(MenuOnX11, ARightClickOnAVertexOpensTheMenuAndAKeyChoosesAnItem) {
    MapSession session;
    Xvfb& server = session.server;
    ASSERT_TRUE(session.ready());
    plat::ui::Application& app = *session.app;
    {
        std::filesystem::create_directories(
            std::filesystem::path(TbackUpLive::defaultFileName()).parent_path());
        TgobArray g;
        TbackUpLive bul(TbackUpLive::defaultFileName());
        bul.fg = &g;
        auto& form = session.form;
        app.setMainForm(form.get());
        auto* panel = session.addMapView();
        Tview& v = *panel->view;
        v.snapPixels = 5;
        auto owner = std::make_unique<TtoolMan>(&bul, &g);
        TtoolMan& tm = *owner;
        tm.liveMan->withCaptions = false;
        tm.setpanel(panel);
        // Client (200, 150) is the view centre (1000, 2000).
        g.add(obLine, Txyvalues{{900, 2000}, {1000, 2000}, {1100, 1950}})->updateBounds();
        TtoolMenu menu;
        menu.toolMan = &tm;
        tm.onRightClick = {&menu, &TtoolMenu::doExecute};
        struct Recorder {
            TtoolMenu* m = nullptr;
            std::vector<int32_t> ids;
            int32_t snapIndex = -1;
            void on(plat::TObject*) {
                ids.push_back(m->itemID);
                snapIndex = m->snapper ? m->snapper->snapIndex : -2;
            }
        } rec;
        rec.m = &menu;
        menu.onMenu = {&rec, &Recorder::on};
        form->show();
        session.pump(60000,
                     [&] { return windowInfo(form->nativeWindow(), "Map State") == "IsViewable"; });
        tm.Redraw();
        tm.settool(12);

        // The VERTEX heading's navy lies just below and right of the pointer.
        auto navyOf = [](const plat::gfx::Bitmap& b) {
            int navy = 0;
            for (int32_t y = 230; y < 260; ++y)
                for (int32_t x = 300; x < 380; ++x)
                    navy += b.pixel(x, y) == (128 << 16) ? 1 : 0;
            return navy;
        };
        // Each step is tried on every tick until it answers true: the keys go only to a menu
        // that is on the screen and painted, however long a loaded machine takes for that. An
        // open menu that never shows is given up after 200 ticks (a minute), so the keys still
        // end its loop and the checks below fail.
        struct Driver {
            std::vector<std::function<bool()>> steps;
            std::size_t next = 0;
            plat::ui::TTimer* timer = nullptr;
            void tick(plat::TObject*) {
                if (next < steps.size()) {
                    if (steps[next]())
                        ++next;
                } else {
                    timer->setEnabled(false);
                }
            }
        } d;
        plat::gfx::Bitmap shot;
        bool open = false;
        int ticks = 0;
        auto key = [](const char* k) {
            return [k] {
                (void)xdotool({"key", k});
                return true;
            };
        };
        // The items: VERTEX, delete vertex, specify coordinates, place marker, ...
        d.steps = {[&] {
                       open = menu.pm && menu.pm->menu != 0;
                       const plat::ui::TPopupWindow* w = plat::ui::TPopupWindow::topmost();
                       return open &&
                              ((w && w->nativeWindow() &&
                                windowInfo(w->nativeWindow(), "Map State") == "IsViewable") ||
                               ++ticks >= 200);
                   },
                   [&] {
                       shot = screenshot(server.display(), "menu_x11_open.png");
                       return navyOf(shot) > 100 || ++ticks >= 200;
                   },
                   key("Down"),
                   key("Down"),
                   key("Down"),
                   key("Return")};
        d.timer = new plat::ui::TTimer(form.get());
        d.timer->setInterval(300);
        d.timer->setOnTimer({&d, &Driver::tick});
        EXPECT_TRUE(xdotool({"mousemove", "300", "230"}));
        session.pump(60000, [&] { return tm.snapper->snapType == 3; });
        EXPECT_EQ(tm.snapper->snapType, 3);
        EXPECT_TRUE(xdotool({"click", "3"}));
        session.pump(60000, [&] { return !rec.ids.empty(); });
        d.timer->setEnabled(false);
        EXPECT_TRUE(open);
        EXPECT_EQ(rec.ids, std::vector<int32_t>{140});
        EXPECT_EQ(rec.snapIndex, 0);
        EXPECT_EQ(menu.snapper, nullptr);
        EXPECT_EQ(menu.pm, nullptr);
        ASSERT_FALSE(shot.empty());
        EXPECT_GT(navyOf(shot), 100);

        tm.settool(1);
        owner.reset();
        app.setMainForm(nullptr);
        form.reset();
    }
}

} // namespace
} // namespace qv::test::x11_menu_test
