#include "X11MapSession.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbackUpLive.h"
#include "view/TdrawOps.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::x11_draw_test {
namespace {

using namespace qv::test::x11;

// The tool manager's drawing tool in a real window: xdotool clicks a first vertex, draws with
// Shift held (a far move adds the midpoint, a rest is picked up by the pencil timer), clicks
// once more and right clicks to close the polygon. Screenshots go to the build folder.
TEST(DrawOnX11, ShiftDrawsWithThePencilAndARightClickClosesThePolygon) {
    MapSession x;
    ASSERT_TRUE(x.ready());
    {
        auto* panel = x.addMapView();
        Tview& v = *panel->view;
        v.snapPixels = 5;
        TgobArray g;
        TbackUpLive bul(TbackUpLive::defaultFileName());
        bul.fg = &g;
        auto tm = std::make_unique<TtoolMan>(&bul, &g);
        // The map under the drawing: light grey.
        struct Map {
            TtoolMan* t;
            void on(plat::TObject*) { t->basebm->fillAll(Tbgr{200, 200, 200}); }
        } map{tm.get()};
        tm->onRedraw = {&map, &Map::on};
        tm->setpanel(panel);
        x.form->show();
        x.pump(300);
        tm->Redraw();
        tm->settool(6);
        x.pump(200);
        TdrawOps& ops = *tm->drawOps;
        // The view's centre (1000, 2000) is client (200, 150).
        const auto to = &MapSession::moveTo;
        ASSERT_TRUE(xdotool(to(50, 50)));
        x.pump(200);
        ASSERT_TRUE(xdotool({"click", "1"}));
        ASSERT_TRUE(x.pump(1000, [&] { return ops.xy.size() == 1; }));
        ASSERT_TRUE(xdotool({"keydown", "shift"}));
        x.pump(100);
        ASSERT_TRUE(xdotool(to(250, 50)));
        ASSERT_TRUE(x.pump(1000, [&] { return ops.xy.size() == 2; }));
        EXPECT_DOUBLE_EQ(ops.xy[1].x, 950) << "halfway from client x 50 to 250";
        EXPECT_DOUBLE_EQ(ops.xy[1].y, 2100);
        // A rest 10 pixels from the last vertex: the timer adds the pointer's position.
        ASSERT_TRUE(xdotool(to(160, 50)));
        ASSERT_TRUE(x.pump(2000, [&] { return ops.xy.size() == 3; }));
        EXPECT_DOUBLE_EQ(ops.xy[2].x, 960);
        ASSERT_TRUE(xdotool({"keyup", "shift"}));
        x.pump(100);
        ASSERT_TRUE(xdotool(to(250, 250)));
        x.pump(200);
        ASSERT_TRUE(xdotool({"click", "1"}));
        ASSERT_TRUE(x.pump(1000, [&] { return ops.xy.size() == 4; }));
        ASSERT_TRUE(xdotool(to(60, 240)));
        x.pump(300);
        const plat::gfx::Bitmap drawing = screenshot(x.server.display(), "draw_x11_drawing.png");
        ASSERT_FALSE(drawing.empty());
        // The placed segment from client (160, 50) to (250, 250) in dark red, on its band (40 %
        // of the way from the grey map to white), with the map beyond the band.
        EXPECT_EQ(drawing.pixel(100 + 205, 80 + 150), 0x000080);
        EXPECT_EQ(drawing.pixel(100 + 210, 80 + 150), 0x00DEDEDE);
        EXPECT_EQ(drawing.pixel(100 + 230, 80 + 150), 0x00C8C8C8);
        ASSERT_TRUE(xdotool({"click", "3"}));
        ASSERT_TRUE(x.pump(1000, [&] { return g.count() == 1; }));
        const Txyvalues& ring = g.getItem(0)->xy[0];
        ASSERT_EQ(ring.size(), 5u);
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_DOUBLE_EQ(ring[1].x, 950);
        x.pump(300);
        const plat::gfx::Bitmap done = screenshot(x.server.display(), "draw_x11_done.png");
        ASSERT_FALSE(done.empty());
        // The new polygon's cyan halo above its first edge: the grey map turned towards cyan.
        int32_t cyan = 0;
        for (int32_t y = 30; y < 50; ++y) {
            const int32_t p = done.pixel(100 + 100, 80 + y);
            cyan += (p & 0xFF) < 0xB0 && ((p >> 8) & 0xFF) > 0xD0;
        }
        EXPECT_GT(cyan, 3);
        // The tool manager goes before the view control it is bound to.
        tm.reset();
    }
}

} // namespace
} // namespace qv::test::x11_draw_test
