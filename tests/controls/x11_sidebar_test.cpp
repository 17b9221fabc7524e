#include "X11ControlsSession.h"

#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/TquickmenuMonitor.h"
#include "controls/TsideAutoPopOut.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/r_help.h"
#include "platform/gfx/Bitmap.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::x11_sidebar_test {
namespace {

using namespace qv::test::x11;

struct Page : plat::TObject {
    plat::ui::TForm* form = nullptr;
    TsideBar* bar = nullptr;
    Tsidemenu* menu = nullptr;
    int clicks = 0;
    int32_t lastId = 0;
    void resized(plat::TObject*) {
        if (bar)
            bar->setBounds(0, 0, 300, form->clientHeight());
    }
    void needPanel(plat::TObject* s) {
        auto* section = static_cast<TsideItem*>(s);
        auto* panel = new TQVcontrol(form);
        panel->withBackground = true;
        panel->colour = 0xF0F0F0;
        panel->setBounds(0, 0, 280, 60);
        section->setPanel(panel);
    }
    void clicked(plat::TObject*) {
        ++clicks;
        lastId = menu->fid;
    }
};

bool moveTo(TPoint p) {
    return xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
}

// Black pixels of the rectangle (a window area drawn by nobody stays black).
int blackIn(const plat::gfx::Bitmap& s, const TRect& r) {
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            n += (s.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    return n;
}

// A side bar with sections on a real display: a section opened and closed by clicks where the
// pointer already is, a quick menu opened by resting on an entry and a choice clicked in it, a
// value pop-out opened by hover, and the window resized by another client.
TEST(SideBarOnX11, SectionsQuickMenuPopOutAndResize) {
    ControlsSession session(plat::Bounds(0, 0, 640, 420));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    auto pump = [&](int ms, const std::function<bool()>& done) { return session.pump(ms, done); };
    {
        form->setColor(0xFFFFFF);
        Page page;
        page.form = form.get();
        auto* bar = new TsideBar(form.get());
        page.bar = bar;
        bar->onNeedPanel = {&page, &Page::needPanel};
        TsideItem* project = bar->add("Project", 1);
        bar->add("Live layer", 3);
        TsideItem* passive = bar->add("Passive layers", 4);
        passive->setSubCaption("3 layers");
        bar->add("Styles|lines and areas", 7);
        bar->setPopUpInfoText("Tip;Rest the pointer on an entry to see its choices.");

        auto* menu = new Tsidemenu(form.get());
        page.menu = menu;
        menu->sidebar = bar;
        menu->setBounds(0, 0, 299, 100);
        menu->onClick = {&page, &Page::clicked};
        menu->add("Create a new project", 10);
        Tsidemenuitem* recent = menu->add("Open a recent project", 11);
        recent->menu->add("Snowdonia", 21);
        TmenuItem3* lakes = recent->menu->add("Lake District", 0);
        lakes->add("North lakes", 221);
        lakes->add("South lakes", 222);
        Tsidemenuitem* width = menu->add("Line width", 12);
        width->units = " px";
        width->setValueI(3);
        menu->setHeight(menu->naturalHeight());
        project->setPanel(menu);

        form->onResize = {&page, &Page::resized};
        page.resized(nullptr);
        form->show();
        pump(400, [] { return false; });

        // Open "Project", close it and open it again with the pointer left where it is.
        ASSERT_TRUE(moveTo(project->clientToScreen({100, 6})));
        pump(200, [] { return false; });
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return project->open(); }));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return !project->open(); }));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return project->open(); }));
        EXPECT_EQ(bar->getSel(), project);
        EXPECT_TRUE(menu->visible());
        pump(300, [] { return false; });
        (void)screenshot(server.display(), "controls_x11_sidebar_open.png");

        // Resting on the recent entry opens its quick menu; its sub-menu opens on entry.
        ASSERT_TRUE(moveTo(recent->clientToScreen({120, 8})));
        ASSERT_TRUE(pump(3000, [&] { return recent->qm != nullptr; }));
        TquickMenu* qm = recent->qm;
        Tquickmenuitem* lakesEntry = qm->a.at(1);
        ASSERT_TRUE(moveTo(lakesEntry->clientToScreen({10, 8})));
        ASSERT_TRUE(pump(2000, [&] { return lakesEntry->qm != nullptr; }));
        TquickMenu* sub = lakesEntry->qm;
        ASSERT_TRUE(moveTo(sub->a.at(1)->clientToScreen({10, 8})));
        pump(300, [] { return false; });
        const plat::gfx::Bitmap menus =
            screenshot(server.display(), "controls_x11_sidebar_quickmenu.png");
        ASSERT_FALSE(menus.empty());
        const TPoint subAt = sub->clientToScreen({sub->width() / 2, 1});
        EXPECT_NE(menus.pixel(subAt.x, subAt.y) & 0xFFFFFF, 0);
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return page.clicks == 1; }));
        EXPECT_EQ(page.lastId, 222);
        EXPECT_EQ(QuickMenuMonitor ? QuickMenuMonitor->count() : 0, 0);

        // Resting on the value entry opens its pop-out; moving away hides it.
        ASSERT_TRUE(moveTo(width->clientToScreen({150, 8})));
        ASSERT_TRUE(pump(3000, [&] { return width->popOut && width->popOut->visible(); }));
        pump(200, [] { return false; });
        (void)screenshot(server.display(), "controls_x11_sidebar_popout.png");
        ASSERT_TRUE(moveTo({500, 380}));
        EXPECT_TRUE(pump(2000, [&] { return !width->popOut->visible(); }));

        // Another client resizes the window: the bar follows and every part is drawn afresh.
        ASSERT_TRUE(xdotool({"windowsize", std::to_string(form->nativeWindow()), "700", "520"}));
        EXPECT_TRUE(pump(3000, [&] { return form->clientHeight() == 520; }));
        pump(600, [] { return false; });
        EXPECT_EQ(bar->height(), 520);
        const plat::gfx::Bitmap after =
            screenshot(server.display(), "controls_x11_sidebar_resized.png");
        ASSERT_FALSE(after.empty());
        // The bar's new lower part and the open section's menu are painted, not left black.
        EXPECT_EQ(blackIn(after, {0, 430, 290, 510}), 0);
        const TPoint m0 = menu->clientToScreen({0, 0});
        const TRect menuBox{m0.x, m0.y, m0.x + menu->width() - 20, m0.y + menu->height()};
        EXPECT_LT(blackIn(after, menuBox), menuBox.width() * menuBox.height() / 10);
        form->onResize = {};
    }
    r_sidePanel::finalization();
    r_help::finalization();
}

} // namespace
} // namespace qv::test::x11_sidebar_test
