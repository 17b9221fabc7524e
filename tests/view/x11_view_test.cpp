/*
 * Runs a map view panel on an X server (Xvfb) and drives it with xdotool, checking that a drag in
 * pan mode and a keypad plus change the view's centre and scale as expected. The test owns the
 * form, the bitmap behind the view and the shapes, and the panel calls back into Drawing::draw
 * through onDraw to paint them. Input arrives through the X server, so each injected event is
 * followed by a spell of message pumping before the centre or scale is read. A closing screenshot
 * checks that the painting got as far as the screen.
 */
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/TestHome.h"
#include "view/TviewPanel.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace qv::test::x11_view_test {
namespace {

using namespace qv::test::x11;

// A fixture drawing: a filled square, a line across it and a labelled point.
struct Drawing {
    TviewPanel* panel = nullptr;
    std::vector<std::unique_ptr<Tgob>> gobs;
    void draw(plat::TObject*) {
        plat::gfx::Canvas& cv = *panel->view->canvas;
        cv.pen().setColor(0x000000);
        for (auto& g : gobs) {
            cv.brush().setColor(g->fobtype == 6 ? 0x40A040 : 0x2020C0);
            panel->drawgob(*g, true);
        }
    }
};

TEST(ViewOnX11, PanModeDragsAndKeypadPlusMoveTheMap) {
    Xvfb server("1024x768x24");
    ASSERT_TRUE(server.running());
    auto backend = openBackend();
    ASSERT_TRUE(backend);
    TestHome home;
    registerBitmapServices();
    plat::ui::Application app(*backend);
    os = new Tos();
    if (!trig)
        trig = new Ttrig();
    {
        auto pump = [&](
                        int ms, const std::function<bool()>& done = [] { return false; }) {
            return runMessages(app, *backend, ms, done);
        };
        auto form = std::make_unique<plat::ui::TForm>(nullptr);
        form->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        form->setBounds(100, 80, 400, 300);
        auto* panel = new TviewPanel(form.get());
        panel->setBounds(0, 0, 400, 300);
        plat::gfx::Bitmap bm(400, 300, plat::gfx::PixelFormat::Bgr24);
        panel->view->fbm = &bm;
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        // One map unit per pixel: the 400 x 300 panel spans x 800 to 1200 and y 1850 to 2150, so
        // the drag below can be checked in whole units.
        panel->view->setmp(1);
        Drawing d;
        d.panel = panel;
        auto add = [&](int32_t type, Txyvalues ring, const std::string& caption) {
            auto g = std::make_unique<Tgob>();
            g->fobtype = type;
            g->xy = {std::move(ring)};
            g->fcaption = caption;
            d.gobs.push_back(std::move(g));
        };
        add(6, {{920, 1940}, {920, 2060}, {1040, 2060}, {1040, 1940}, {920, 1940}}, "Field");
        add(2, {{880, 1900}, {1100, 2100}}, "");
        add(1, {{1060, 1960}}, "Mast");
        panel->onDraw = TNotifyEvent(&d, &Drawing::draw);
        panel->setPan(true);
        panel->forcerefresh = true;
        form->show();
        pump(300);
        panel->redraw();
        panel->refresh();
        panel->setFocus();
        pump(200);

        // Drag 40 pixels right and 20 down: the map follows the pointer.
        ASSERT_TRUE(xdotool({"mousemove", "300", "230"}));
        pump(200, [&] { return panel->MouseInView(); });
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        pump(200);
        for (int i = 1; i <= 4; ++i) {
            ASSERT_TRUE(
                xdotool({"mousemove", std::to_string(300 + 10 * i), std::to_string(230 + 5 * i)}));
            pump(100);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        pump(200);
        // The map follows the pointer, so the centre moves the other way: 40 less in x. Map y
        // grows upwards while screen y grows downwards, so 20 pixels down add 20.
        EXPECT_DOUBLE_EQ(panel->view->centrex, 1000 - 40);
        EXPECT_DOUBLE_EQ(panel->view->centrey, 2000 + 20);

        // Keypad plus: the message hook takes the key-down, so the key-up is a long press that
        // zooms in 8 times about the pointer.
        const double scale0 = panel->view->scale();
        // Read before the key is sent, because the zoom makes this point the new centre. The
        // pointer is at panel pixel 240, 170, which after the drag is again near 1000, 2000.
        const double wx = panel->view->worldx;
        const double wy = panel->view->worldy;
        ASSERT_TRUE(xdotool({"key", "KP_Add"}));
        pump(1000, [&] { return panel->view->scale() != scale0; });
        EXPECT_DOUBLE_EQ(panel->view->scale(), Tunits::NeatScale(scale0 / 8));
        EXPECT_DOUBLE_EQ(panel->view->centrex, wx);
        EXPECT_DOUBLE_EQ(panel->view->centrey, wy);
        pump(300);
        const plat::gfx::Bitmap shot = screenshot(server.display(), "view_x11_pan_zoom.png");
        ASSERT_FALSE(shot.empty());
        // The zoomed map reached the screen: the field's fill is somewhere in the window.
        int field = 0;
        // The form's area on the screen, from its position 100, 80 and its size 400 x 300.
        for (int32_t y = 80; y < 380; ++y)
            for (int32_t x = 100; x < 500; ++x)
                field += shot.pixel(x, y) != 0xFFFFFF;
        EXPECT_GT(field, 1000);
        // The bitmap and the shapes are declared after the form and would be destroyed before it,
        // so the panel lets go of the bitmap and the form is deleted while both still exist.
        panel->view->fbm = nullptr;
        form.reset();
    }
    r_base::finalization();
    r_Geom::finalization();
    delete trig;
    trig = nullptr;
}

} // namespace
} // namespace qv::test::x11_view_test
