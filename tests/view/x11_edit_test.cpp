#include "bitmap/Tbm24.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Form.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include "X11MapSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qv::test::x11_edit_test {
namespace {

using namespace qv::test::x11;

// Stands in for the drawing manager's live-layer painting: each object outlined in dark grey on
// the live bitmap, its index in the object-id picture.
struct LivePainter : plat::TObject {
    TtoolMan* tm = nullptr;
    std::unique_ptr<plat::gfx::Canvas> idCanvas;
    void redrawLive(plat::TObject*) {
        TliveMan& lm = *tm->liveMan;
        lm.checksize();
        idCanvas = std::make_unique<plat::gfx::Canvas>(lm.idbm().getBMdc());
        lm.RedrawLive();
    }
    void drawGob(plat::TObject* sender) {
        if (!sender)
            return;
        if (auto* gob = dynamic_cast<Tgob*>(sender)) {
            gob->transitoryIndex = 0;
            return;
        }
        Tgob& gob = *tm->liveMan->pendingGob;
        Tview& v = *tm->panel->view;
        const auto id = static_cast<int32_t>(gob.index);
        for (const Txyvalues& part : gob.xy) {
            Tpoints pts;
            v.screenXY(part, pts);
            for (plat::gfx::Canvas* cv : {tm->liveCanvas.get(), idCanvas.get()}) {
                if (!cv || pts.empty())
                    continue;
                const bool isId = cv == idCanvas.get();
                cv->pen().setWidth(isId ? 5 : 2);
                cv->pen().setColor(isId ? id : 0x303030);
                cv->polyline(pts);
            }
        }
    }
    void redrawBase(plat::TObject*) { tm->basebm->fillAll(Tbgr{240, 240, 240}); }
};

// The real tool manager on a map view under X11: xdotool draws a polygon with four clicks and a
// right click, drags one of its vertices with the edit tool, deletes another with the Delete key,
// clicks the polygon into edit mode plus and drags its move handle; the live layer is checked
// after each step and each step's screen kept as a picture.
TEST(EditOnX11, APolygonIsDrawnAVertexDraggedAnotherDeletedAndTheWholeMovedByItsHandle) {
    MapSession session;
    Xvfb& server = session.server;
    ASSERT_TRUE(session.ready());
    plat::ui::Application& app = *session.app;
    {
        const auto pump = [&](
                              int ms, const std::function<bool()>& done = [] { return false; }) {
            return session.pump(ms, done);
        };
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
        LivePainter painter;
        painter.tm = &tm;
        tm.liveMan->withCaptions = false;
        tm.liveMan->onDrawLiveGob = {&painter, &LivePainter::drawGob};
        tm.onRedrawLivelayer = {&painter, &LivePainter::redrawLive};
        tm.onRedraw = {&painter, &LivePainter::redrawBase};
        tm.setpanel(panel);
        form->show();
        pump(300);
        tm.Redraw();
        pump(200);

        // Client (x, y) is screen (100 + x, 80 + y); the view centre (1000, 2000) is client
        // (200, 150).
        const auto screenX = [](int32_t x) { return std::to_string(100 + x); };
        const auto screenY = [](int32_t y) { return std::to_string(80 + y); };
        const auto moveTo = [&](int32_t x, int32_t y) {
            EXPECT_TRUE(xdotool({"mousemove", screenX(x), screenY(y)}));
            pump(150);
        };
        const auto click = [&](int32_t x, int32_t y, const char* button) {
            moveTo(x, y);
            EXPECT_TRUE(xdotool({"click", button}));
            pump(150);
        };

        tm.settool(6);
        for (const TPoint p :
             {TPoint{100, 80}, TPoint{300, 80}, TPoint{300, 220}, TPoint{100, 220}})
            click(p.x, p.y, "1");
        click(150, 250, "3");
        pump(1000, [&] { return g.count() == 1; });
        ASSERT_EQ(g.count(), 1);
        Tgob& poly = *g.getItem(0);
        ASSERT_EQ(poly.obType(), obPolygon);
        ASSERT_EQ(poly.xy.size(), 1u);
        ASSERT_EQ(poly.xy[0].size(), 5u);
        EXPECT_EQ(poly.xy[0][1], (xyrec{1100, 2070}));
        tm.RedrawLive();
        pump(200);
        EXPECT_FALSE(screenshot(server.display(), "edit_x11_drawn.png").empty());

        // The edit tool: vertex (300, 220) dragged 40 pixels left and 20 up.
        tm.settool(12);
        moveTo(300, 220);
        EXPECT_EQ(tm.snapper->snapType, 3);
        EXPECT_TRUE(xdotool({"mousedown", "1"}));
        pump(150);
        for (int32_t step = 1; step <= 4; ++step)
            moveTo(300 - 10 * step, 220 - 5 * step);
        EXPECT_TRUE(xdotool({"mouseup", "1"}));
        pump(1000, [&] { return poly.xy[0][2] == (xyrec{1060, 1950}); });
        EXPECT_EQ(poly.xy[0][2], (xyrec{1060, 1950}));
        EXPECT_EQ(poly.xy[0].size(), 5u);
        pump(200);
        const plat::gfx::Bitmap dragged = screenshot(server.display(), "edit_x11_dragged.png");
        ASSERT_FALSE(dragged.empty());
        // The live layer's outline runs through the new place of the vertex, client (260, 200).
        int32_t dark = 0;
        for (int32_t y = 80 + 195; y <= 80 + 205; ++y)
            for (int32_t x = 100 + 255; x <= 100 + 265; ++x)
                dark += dragged.pixel(x, y) == 0x303030;
        EXPECT_GT(dark, 0);

        // Delete over vertex (100, 220): three distinct vertices stay, the ring closed.
        moveTo(100, 220);
        EXPECT_EQ(tm.snapper->snapType, 3);
        EXPECT_TRUE(xdotool({"key", "Delete"}));
        pump(1000, [&] { return g.count() == 1 && g.getItem(0)->xy[0].size() == 4; });
        ASSERT_EQ(g.count(), 1);
        const Txyvalues& ring = g.getItem(0)->xy[0];
        ASSERT_EQ(ring.size(), 4u);
        EXPECT_EQ(ring.front(), ring.back());
        EXPECT_EQ(ring[2], (xyrec{1060, 1950}));
        pump(200);
        EXPECT_FALSE(screenshot(server.display(), "edit_x11_deleted.png").empty());

        // Edit mode plus: a click inside the triangle puts it into edit mode and a second one
        // shows its handles round its screen box, client (100, 80) to (300, 200).
        const xyrec before = ring[0];
        click(220, 120, "1");
        pump(500, [&] { return tm.snapper->inEditMode; });
        EXPECT_TRUE(tm.snapper->inEditMode);
        EXPECT_TRUE(xdotool({"click", "1"}));
        pump(500, [&] { return tm.snapper->inEditModePlus; });
        ASSERT_TRUE(tm.snapper->inEditModePlus);
        pump(300);
        const plat::gfx::Bitmap plus = screenshot(server.display(), "edit_x11_plus.png");
        ASSERT_FALSE(plus.empty());
        struct Px {
            const char* name;
            int32_t x, y; // client
            TColor colour;
        };
        for (const Px& p : {Px{"the move handle's diamond", 308, 208, 0x0000FF},
                            Px{"the rotate handle's circle", 92, 72, 0x0000FF},
                            Px{"the stretch handle above right", 308, 72, 0x0000FF},
                            Px{"a vertex", 300, 80, 0x0000FF}})
            EXPECT_EQ(plus.pixel(100 + p.x, 80 + p.y), p.colour) << p.name;
        // The move handle dragged 20 pixels right and 10 down moves the triangle 20 m east
        // and 10 m south.
        moveTo(308, 208);
        EXPECT_EQ(tm.editOps->editHit, 1);
        EXPECT_TRUE(xdotool({"mousedown", "1"}));
        pump(150);
        for (int32_t step = 1; step <= 4; ++step)
            moveTo(308 + 5 * step, 208 + 3 * step - (step == 4 ? 2 : 0));
        EXPECT_TRUE(xdotool({"mouseup", "1"}));
        const xyrec moved{before.x + 20, before.y - 10};
        pump(1000, [&] { return g.getItem(0)->xy[0][0] == moved; });
        EXPECT_EQ(g.getItem(0)->xy[0][0], moved);
        EXPECT_EQ(g.getItem(0)->xy[0].size(), 4u) << "the shape is kept";
        EXPECT_TRUE(tm.snapper->inEditModePlus) << "a drag keeps edit mode plus";
        pump(200);
        EXPECT_FALSE(screenshot(server.display(), "edit_x11_moved.png").empty());

        tm.settool(1);
        owner.reset();
        app.setMainForm(nullptr);
        form.reset();
    }
}

} // namespace
} // namespace qv::test::x11_edit_test
