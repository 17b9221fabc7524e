#include "platform/backend/x11/X11Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Timer.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::plat::ui::x11_menu_test {
namespace {

using namespace qv::test::x11;

// A pop-up menu on a real display: its window is one the window manager never sees, and a
// click that the X server delivers chooses an item.
TEST(X11Menu, TheMenuWindowIsOverrideRedirectAndAClickChoosesAnItem) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Application app(*b);
    auto* form = new TForm(&app);
    form->setBorderStyle(TFormBorderStyle::bsNone);
    form->setBounds(100, 100, 400, 300);
    form->show();
    app.processMessages();

    const HMENU menu = createPopupMenu();
    appendMenu(menu, MF_STRING, 11, "&First");
    appendMenu(menu, MF_STRING, 12, "&Second");
    appendMenu(menu, MF_STRING, 13, "&Third");

    struct Driver {
        Application* app;
        HMENU menu;
        TTimer* act;
        std::string overrideRedirect;
        bool clicked = false;
        // Clicks once the menu's window is on the screen.
        void onAct(TObject*) {
            TPopupWindow* w = TPopupWindow::topmost();
            if (!w || !w->nativeWindow())
                return;
            act->setEnabled(false);
            overrideRedirect = windowInfo(w->nativeWindow(), "Override Redirect State");
            TRect r;
            if (!getMenuItemRect(menu, 1, r))
                return;
            clicked = xdotool({"mousemove", std::to_string((r.left + r.right) / 2),
                               std::to_string((r.top + r.bottom) / 2), "click", "1"});
        }
        // Ends the menu loop (answering 0) if the click never arrives: far later than a loaded
        // machine needs for it.
        void onGiveUp(TObject*) { app->terminate(); }
    } d{&app, menu, new TTimer(form), {}, false};
    d.act->setInterval(100);
    d.act->setOnTimer({&d, &Driver::onAct});
    auto* giveUp = new TTimer(form);
    giveUp->setInterval(60000);
    giveUp->setOnTimer({&d, &Driver::onGiveUp});

    const int32_t chosen = trackPopupMenu(menu, TPM_RETURNCMD, 150, 150, form->handle());
    EXPECT_TRUE(d.clicked);
    EXPECT_EQ(d.overrideRedirect, "yes");
    EXPECT_EQ(chosen, 12);
    destroyMenu(menu);
}

} // namespace
} // namespace qv::plat::ui::x11_menu_test
