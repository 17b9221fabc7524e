// The add brush and the cutter on the shared X server with the real tool manager: xdotool drags
// a stroke and clicks a cut across two adjacent polygons, and the new polygons reach the screen.

#include "X11MapSession.h"

#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "view/TbackUpLive.h"
#include "view/TbrushOps.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv::test::x11_brush_test {
namespace {

using namespace qv::test::x11;

// Draws the live polygons as the drawing manager would, each in a colour of its style number:
// green for the two old polygons (style 0), blue for what the brush adds (style 5).
struct LiveDrawer {
    TgobArray* g = nullptr;
    TviewPanel* panel = nullptr;
    void draw(plat::TObject*) {
        plat::gfx::Canvas* cv = panel->view->canvas;
        if (!cv)
            return;
        // A fresh live picture over the (white) layers each time.
        cv->brush().setColor(0xFFFFFF);
        cv->fillRect(TRect{0, 0, 400, 300});
        cv->pen().setColor(0x000000);
        cv->pen().setWidth(1);
        for (int32_t i = 0; i < g->count(); ++i) {
            Tgob& gob = *g->getItem(i);
            cv->brush().setColor(gob.styleNumber == 5 ? 0xC04040 : 0x40A040);
            panel->drawgob(gob, false);
        }
    }
};

// The object editor's part: a new polygon gets style 5.
struct NewStyle {
    void on(plat::TObject* sender) {
        if (auto* gob = dynamic_cast<Tgob*>(sender))
            gob->styleNumber = 5;
    }
};

bool bluish(int32_t c) {
    const int32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return b > r + 8 && b > g + 8;
}
bool greenish(int32_t c) {
    const int32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return g > r + 8 && g > b + 8;
}

TEST(BrushOnX11, AStrokeAndACutAcrossTwoPolygons) {
    // The form at screen (100, 80), 400 x 300; client (x, y) shows world (800 + x, 2150 - y).
    MapSession s;
    ASSERT_TRUE(s.ready());
    {
        TgobArray g;
        // Two squares side by side at client (100..200, 100..200) and (200..300, 100..200).
        const auto squares = [&] {
            g.clear();
            g.add(obPolygon,
                  Txyvalues{{900, 1950}, {900, 2050}, {1000, 2050}, {1000, 1950}, {900, 1950}});
            g.add(obPolygon,
                  Txyvalues{{1000, 1950}, {1000, 2050}, {1100, 2050}, {1100, 1950}, {1000, 1950}});
            g.updateBounds();
        };
        squares();
        auto* panel = s.addMapView();
        TbackUpLive bul(TbackUpLive::defaultFileName());
        bul.fg = &g;
        TtoolMan tm(&bul, &g);
        LiveDrawer drawer{&g, panel};
        NewStyle styler;
        tm.onRedrawLivelayer = {&drawer, &LiveDrawer::draw};
        tm.onNewObject = {&styler, &NewStyle::on};
        tm.setpanel(panel);
        s.form->show();
        s.pump(300);
        tm.toolsini->writestring("options", "add brush diameter", "20");
        tm.settool(61);
        tm.Redraw();
        s.pump(300);

        // A stroke 20 pixels wide along client y 150 from x 60 to x 340.
        ASSERT_TRUE(xdotool(MapSession::moveTo(60, 150)));
        s.pump(300);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        s.pump(100);
        for (int32_t x = 80; x <= 340; x += 20) {
            ASSERT_TRUE(xdotool(MapSession::moveTo(x, 150)));
            s.pump(40);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        TbrushOps& brush = *tm.brushOps;
        s.pump(1500, [&] { return brush.newIndex >= 0; });
        ASSERT_GE(brush.newIndex, 0);
        Tgob& band = *g.getItem(brush.newIndex);
        EXPECT_EQ(band.styleNumber, 5);
        // It runs from the stroke's start to its end, level and as wide as the traced pixels
        // (the outline runs through the border pixels, a pixel or two inside the painted 20),
        // and fills its box but for the round ends.
        band.updateBounds();
        EXPECT_NEAR(band.x1, 800 + 50, 6);
        EXPECT_NEAR(band.x2, 800 + 350, 6);
        EXPECT_NEAR(band.y2 - band.y1, 18.5, 1.5);
        EXPECT_NEAR(band.y1 + band.y2, 2 * 2000, 3);
        const double boxArea = (band.x2 - band.x1) * (band.y2 - band.y1);
        EXPECT_NEAR(std::fabs(lineman->area(band.xy)), boxArea, 0.04 * boxArea);
        // The band overwrote the middle of both squares: each leaves a piece above and below.
        EXPECT_EQ(g.count(), 5);
        tm.RedrawLive();
        s.pump(300);
        const plat::gfx::Bitmap stroke = screenshot(s.server.display(), "brush_x11_stroke.png");
        ASSERT_FALSE(stroke.empty());
        // The band in blue over both squares, the squares' pieces in green (the live layer is
        // drawn translucent).
        EXPECT_TRUE(bluish(stroke.pixel(100 + 150, 80 + 150)));
        EXPECT_TRUE(bluish(stroke.pixel(100 + 250, 80 + 150)));
        EXPECT_TRUE(greenish(stroke.pixel(100 + 250, 80 + 120)));
        EXPECT_TRUE(greenish(stroke.pixel(100 + 150, 80 + 180)));

        // The cutter: two clicks across both squares at client y 130, finished by a right click.
        squares();
        tm.settool(16);
        tm.RedrawLive();
        s.pump(300);
        ASSERT_TRUE(xdotool(MapSession::moveTo(60, 130)));
        s.pump(200);
        ASSERT_TRUE(xdotool({"click", "1"}));
        s.pump(300);
        ASSERT_TRUE(xdotool(MapSession::moveTo(340, 130)));
        s.pump(200);
        ASSERT_TRUE(xdotool({"click", "1"}));
        s.pump(300);
        const plat::gfx::Bitmap line = screenshot(s.server.display(), "cutter_x11_line.png");
        ASSERT_FALSE(line.empty());
        ASSERT_TRUE(xdotool({"click", "3"}));
        s.pump(1500, [&] { return g.count() == 4; });
        ASSERT_EQ(g.count(), 4);
        double total = 0;
        for (int32_t i = 0; i < g.count(); ++i) {
            const double a = std::fabs(lineman->area(g.getItem(i)->xy));
            // 30 m above the cut, 70 m below it.
            EXPECT_TRUE(std::fabs(a - 3000) < 1 || std::fabs(a - 7000) < 1) << a;
            total += a;
        }
        EXPECT_NEAR(total, 20000, 1);
        tm.RedrawLive();
        s.pump(300);
        const plat::gfx::Bitmap cut = screenshot(s.server.display(), "cutter_x11_cut.png");
        ASSERT_FALSE(cut.empty());
        // The cut runs black across the squares, and the stroke's band is gone with the reset.
        EXPECT_EQ(cut.pixel(100 + 150, 80 + 130) & 0xFFFFFF, 0);
        EXPECT_TRUE(greenish(cut.pixel(100 + 150, 80 + 150)));
    }
}

} // namespace
} // namespace qv::test::x11_brush_test
