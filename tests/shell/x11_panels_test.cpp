#include "controls/X11ControlsSession.h"

#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/TquickmenuMonitor.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "shell/TscalePanel.h"
#include "shell/TsidePanel.h"
#include "ukdata/TprojectionBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace qv::test::x11_panels_test {
namespace {

using namespace qv::test::x11;
// The controls session's click (a count of clicks), not the program tests' (a button).
using x11::clickAt;

// Pixels of a screenshot in a rectangle whose channels are all below `most` (dark), or whose
// brightest channel is above 100 and the two others below 30 (deep red, green or blue).
int32_t pixelsIn(const plat::gfx::Bitmap& shot, const TRect& r, bool deep) {
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const auto p = static_cast<uint32_t>(shot.pixel(x, y));
            const uint32_t a = p & 0xFF;
            const uint32_t b = (p >> 8) & 0xFF;
            const uint32_t c = (p >> 16) & 0xFF;
            const uint32_t top = std::max({a, b, c});
            const uint32_t sum = a + b + c;
            if (deep)
                n += top > 100 && sum - top < 60 ? 1 : 0;
            else
                n += top < 100 ? 1 : 0;
        }
    return n;
}

// On a real X server: the side panel lists the function keys while its items are closed and
// opens an item on a click; the scale strip opens its go-to menu when the pointer rests on its
// arrow, and a scale chosen there becomes the view's; the notice names the data providers.
TEST(PanelsOnX11, SidePanelScaleStripAndNotice) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(0, 0, 640, 760));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    r_File::initialization();
    r_base::settings().writestring("preferences", "start project", "none");
    {
        Tview view;
        view.setscale(25000);
        view.centrex = 400000;
        view.centrey = 300000;
        auto proj = std::make_unique<Tproject>(nullptr, nullptr);
        auto layer = std::make_unique<Tlayer>();
        layer->predefined = 20;
        layer->name = "titles";
        proj->layers->a.push_back(std::move(layer));

        std::map<int32_t, int32_t> keys = {{2, 2}, {5, 5}};
        int made = 0;
        auto* side = new TsidePanel(form.get(), proj.get());
        side->setBounds(0, 0, 300, 710);
        side->fkeyOf = [&](int32_t n) { return keys.count(n) ? keys.at(n) : 0; };
        side->fkeyName = [](int32_t code) {
            return code == 2 ? std::string("save live layer") : std::string("place marker");
        };
        side->onMakePanel = [&](int32_t, TsideItem*) {
            ++made;
            auto* p = new TQVcontrol(form.get());
            p->colour = 0xE0E0E0;
            p->withBackground = true;
            p->setBounds(0, 0, 300, 120);
            return p;
        };
        auto* strip = new TscalePanel(form.get(), &view, proj.get());
        strip->setBounds(0, 710, 300, 40);
        strip->onUpdateScale = {side, &TsidePanel::doUpdatescale};
        side->scaleStrip = strip;
        auto* notice = new Tnotice(form.get());
        notice->setBounds(300, 720, 340, 0);
        side->notice = notice;
        side->onRelayout = {};
        side->doProjectChanged(proj.get());
        // The project change opens nothing while the Project item is closed.
        ASSERT_EQ(side->getSel(), nullptr);
        notice->setTop(760 - notice->height());
        form->show();
        session.pump(600);

        plat::gfx::Bitmap shot = screenshot(server.display(), "shell_x11_side_keys.png");
        const int32_t itemsBottom = 4 * side->find(1)->height();
        EXPECT_GT(pixelsIn(shot, {0, itemsBottom + 2, 280, itemsBottom + 80}, false), 40)
            << "the function-key list";
        EXPECT_GT(pixelsIn(shot, {300, notice->top(), 640, 760}, true), 2000)
            << "the dark red notice";
        EXPECT_NE(notice->fcaption.find("the Land Registry"), std::string::npos);

        // A click on the Project item opens it with its panel.
        const TPoint item = side->find(1)->clientToScreen({100, 6});
        ASSERT_TRUE(clickAt(item));
        ASSERT_TRUE(session.pump(3000, [&] { return side->getSel() == side->find(1); }));
        EXPECT_EQ(made, 1);

        // Resting on the strip's arrow opens the go-to menu at the current scale.
        const TPoint arrow = strip->clientToScreen({strip->width() - 6, 28});
        (void)xdotool({"mousemove", std::to_string(arrow.x), std::to_string(arrow.y)});
        ASSERT_TRUE(session.pump(3000, [&] { return strip->qm != nullptr; }));
        session.pump(300);
        (void)screenshot(server.display(), "shell_x11_goto_menu.png");
        Tquickmenuitem* pick = nullptr;
        for (Tquickmenuitem* e : strip->qm->a)
            if (e->mi && e->mi->id == 50000)
                pick = e;
        ASSERT_NE(pick, nullptr) << "1:50000 is listed";
        const TPoint p = pick->clientToScreen({pick->width() / 2, pick->height() / 2});
        (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
        session.pump(200);
        (void)xdotool({"click", "1"});
        ASSERT_TRUE(session.pump(3000, [&] { return view.scale() == 50000; }));
        session.pump(400);
        (void)xdotool({"mousemove", "500", "100"});
        session.pump(400);
        EXPECT_EQ(strip->qm, nullptr);
        (void)screenshot(server.display(), "shell_x11_scale_chosen.png");

        delete strip;
        delete side;
        delete notice;
        proj.reset();
    }
    delete projection;
    projection = nullptr;
    r_sidePanel::finalization();
    r_File::finalization();
    delete lineman;
    lineman = nullptr;
}

} // namespace
} // namespace qv::test::x11_panels_test
