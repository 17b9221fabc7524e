// The flood tool and the add brush's disc on the shared X server, with the real tool manager:
// xdotool moves the real pointer, the preview and the new polygon reach the screen.

#include "controls/X11ControlsSession.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "view/TbackUpLive.h"
#include "view/TbrushFlood.h"
#include "view/TfloodOps.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace qv::test::x11_flood_test {
namespace {

using namespace qv::test::x11;

// Draws the live objects as the drawing manager would: polygons filled green, lines black.
struct LiveDrawer {
    TgobArray* g = nullptr;
    TviewPanel* panel = nullptr;
    void draw(plat::TObject*) {
        plat::gfx::Canvas* cv = panel->view->canvas;
        if (!cv)
            return;
        cv->pen().setColor(0x000000);
        cv->pen().setWidth(1);
        for (int32_t i = 0; i < g->count(); ++i) {
            Tgob& gob = *g->getItem(i);
            cv->brush().setColor(0x40A040);
            panel->drawgob(gob, false);
        }
    }
};

// Counts the pixels of the colour (0x00BBGGRR) in the screen rectangle.
int32_t count(const plat::gfx::Bitmap& shot, const TRect& r, int32_t colour) {
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            n += shot.pixel(x, y) == colour;
    return n;
}

TEST(FloodOnX11, ThePreviewShowsInRedAClickAddsThePolygonAndTheBrushDiscStopsAtALine) {
    // The form at screen (100, 80), 400 x 300; client (x, y) shows world (800 + x, 2150 - y).
    ControlsSession s(plat::TRect{100, 80, 500, 380});
    ASSERT_TRUE(s.ready());
    if (!trig)
        trig = new Ttrig();
    if (!lineman)
        lineman = new TlineMan();
    const bool ownUnits = !units;
    if (ownUnits)
        units = new Tunits();
    {
        TgobArray g;
        // A closed square of lines at client (100..200, 100..200), and a line down client x 300.
        g.add(obLine, Txyvalues{{900, 2050}, {1000, 2050}, {1000, 1950}});
        g.add(obLine, Txyvalues{{1000, 1950}, {900, 1950}, {900, 2050}});
        g.add(obLine, Txyvalues{{1100, 2150}, {1100, 1850}});
        auto* panel = new TviewPanel(s.form.get());
        panel->setBounds(0, 0, 400, 300);
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        panel->view->setmp(1);
        TbackUpLive bul(TbackUpLive::defaultFileName());
        bul.fg = &g;
        TtoolMan tm(&bul, &g);
        LiveDrawer drawer{&g, panel};
        tm.onRedrawLivelayer = {&drawer, &LiveDrawer::draw};
        tm.setpanel(panel);
        s.form->show();
        s.pump(300);
        tm.settool(65);
        tm.Redraw();
        s.pump(300);

        // Hover inside the square: the area inside it turns red in the preview.
        TfloodOps& flood = *tm.floodOps;
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(100 + 150), std::to_string(80 + 150)}));
        s.pump(1500, [&] { return flood.found; });
        ASSERT_TRUE(flood.found);
        s.pump(300);
        const TRect inside{100 + 110, 80 + 110, 100 + 190, 80 + 190};
        const plat::gfx::Bitmap preview = screenshot(s.server.display(), "flood_x11_preview.png");
        ASSERT_FALSE(preview.empty());
        // White tinted: red kept, green and blue times 0.8.
        EXPECT_EQ(count(preview, inside, 0xCCCCFF), 80 * 80);
        EXPECT_EQ(count(preview, TRect{100 + 210, 80 + 110, 100 + 290, 80 + 190}, 0xCCCCFF), 0);

        // A click adds the square as a polygon, which the live layer draws.
        ASSERT_TRUE(xdotool({"click", "1"}));
        s.pump(1500, [&] { return g.count() == 4; });
        ASSERT_EQ(g.count(), 4);
        Tgob& added = *g.getItem(3);
        EXPECT_EQ(added.obType(), obPolygon);
        EXPECT_NEAR(std::fabs(lineman->area(added.xy)), 100.0 * 100, 1e-6 * 1e4);
        tm.RedrawLive();
        s.pump(300);
        const plat::gfx::Bitmap drawn = screenshot(s.server.display(), "flood_x11_polygon.png");
        ASSERT_FALSE(drawn.empty());
        // The polygon's fill, green, where the preview was.
        int32_t green = 0;
        for (int32_t y = inside.top; y < inside.bottom; ++y)
            for (int32_t x = inside.left; x < inside.right; ++x) {
                const int32_t c = drawn.pixel(x, y);
                const int32_t r = c & 0xFF, gr = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                green += gr > r + 20 && gr > b + 20;
            }
        EXPECT_EQ(green, 80 * 80);

        // The add brush's disc of radius 40 pixels beside the line at client x 300: tinted up to
        // the line, not beyond it. The brush tool's mouse work is not built, so its flood raster
        // is driven here from the real pointer's position. The flood tool stays bound: where the
        // pointer stops its preview finds nothing (the area is open to the edge) and it shows the
        // top bitmap as it is.
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(100 + 285), std::to_string(80 + 150)}));
        s.pump(1500, [&] { return panel->view->cursorx == 285; });
        ASSERT_EQ(panel->view->cursorx, 285);
        s.pump(200);
        EXPECT_FALSE(flood.found);
        TbrushFlood brush;
        brush.DrawBase(*panel->view, nullptr, &g);
        plat::gfx::Bitmap& top = *tm.topbm->getBitmap();
        brush.setTop(top.bits(), static_cast<int32_t>(top.stride()), top.height());
        brush.DrawBrush(*panel->view, 40);
        tm.Refresh();
        s.pump(300);
        const plat::gfx::Bitmap disc = screenshot(s.server.display(), "brush_x11_disc.png");
        ASSERT_FALSE(disc.empty());
        // White blended 0.35 towards (255, 200, 0).
        constexpr int32_t tinted = 0xA6ECFF;
        EXPECT_GT(count(disc, TRect{100 + 260, 80 + 140, 100 + 299, 80 + 160}, tinted), 600);
        EXPECT_EQ(count(disc, TRect{100 + 301, 80 + 110, 100 + 330, 80 + 190}, tinted), 0);
    }
    if (ownUnits) {
        delete units;
        units = nullptr;
    }
    r_Geom::finalization();
    delete lineman;
    lineman = nullptr;
    delete trig;
    trig = nullptr;
}

} // namespace
} // namespace qv::test::x11_flood_test
