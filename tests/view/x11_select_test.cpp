#include "X11MapSession.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "view/TbackUpLive.h"
#include "view/TselectOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::x11_select_test {
namespace {

using namespace qv::test::x11;

// The live layer's stand-in: each object's bounding box filled green.
struct Live {
    TgobArray* g = nullptr;
    void draw(plat::TObject* sender) {
        auto* v = dynamic_cast<Tview*>(sender);
        if (!v || !v->canvas)
            return;
        v->canvas->brush().setColor(0x40A040);
        for (int32_t i = 0; i < g->count(); ++i) {
            const Tgob& o = *g->getItem(i);
            TPoint a, b;
            v->screenXY(o.x1, o.y2, a.x, a.y);
            v->screenXY(o.x2, o.y1, b.x, b.y);
            v->canvas->fillRect(TRect{a.x, a.y, b.x, b.y});
        }
    }
};

// The selection tool in a real window: xdotool drags a box over two of three squares; the box
// shows dotted blue while it is dragged, and the two squares come out selected and highlighted
// with the selection box's handles. Screenshots go to the build folder.
TEST(SelectOnX11, ABoxDraggedOverObjectsSelectsThem) {
    MapSession x;
    ASSERT_TRUE(x.ready());
    {
        auto* panel = x.addMapView();
        TgobArray g;
        TbackUpLive bul(TbackUpLive::defaultFileName());
        bul.fg = &g;
        auto tm = std::make_unique<TtoolMan>(&bul, &g);
        // Client (x, y) shows world (800 + x, 2150 - y).
        const auto square = [&](double l, double b) {
            Tgob* o = g.add(obPolygon,
                            Txyvalues{{l, b}, {l + 40, b}, {l + 40, b + 40}, {l, b + 40}, {l, b}});
            o->updateBounds();
        };
        square(860, 2030);
        square(940, 2030);
        square(1100, 1900);
        Live live{&g};
        struct Map {
            TtoolMan* t;
            void on(plat::TObject*) { t->basebm->fillAll(Tbgr{255, 255, 255}); }
        } map{tm.get()};
        tm->onRedraw = {&map, &Map::on};
        tm->onRedrawLivelayer = {&live, &Live::draw};
        tm->setpanel(panel);
        x.form->show();
        x.pump(300);
        tm->Redraw();
        tm->settool(21);
        TselectOps& ops = *tm->selectOps;
        ops.obType = 0;
        int32_t reports = 0;
        struct Count {
            int32_t* n;
            void on(plat::TObject*, int32_t) { ++*n; }
        } count{&reports};
        ops.onSelect = {&count, &Count::on};
        x.pump(200);
        const auto to = &MapSession::moveTo;
        ASSERT_TRUE(xdotool(to(40, 60)));
        x.pump(200);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        x.pump(200);
        ASSERT_TRUE(xdotool(to(120, 100)));
        x.pump(100);
        ASSERT_TRUE(xdotool(to(220, 160)));
        ASSERT_TRUE(x.pump(1000, [&] { return ops.selectType == 1; }));
        x.pump(300);
        const plat::gfx::Bitmap dragging = screenshot(x.server.display(), "select_x11_box.png");
        ASSERT_FALSE(dragging.empty());
        // The dotted blue box from client (40, 60) to (220, 160): blue on part of its top edge.
        int32_t blue = 0;
        for (int32_t cx = 45; cx < 215; ++cx)
            blue += dragging.pixel(100 + cx, 80 + 60) == 0xFF0000;
        EXPECT_GT(blue, 20);
        EXPECT_LT(blue, 170);
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(x.pump(1000, [&] { return reports == 1; }));
        EXPECT_EQ(ops.indices, (TiList{0, 1}));
        EXPECT_EQ(tm->snapper->selG->count(), 2);

        // Shown by the side panel: the two squares highlighted with the box's handles.
        ops.selectedG = tm->snapper->selG.get();
        ASSERT_TRUE(xdotool(to(300, 250)));
        x.pump(300);
        tm->Refresh();
        x.pump(300);
        const plat::gfx::Bitmap shown = screenshot(x.server.display(), "select_x11_selected.png");
        ASSERT_FALSE(shown.empty());
        const TRect handle = tm->liveMan->dragBox;
        ASSERT_GT(handle.right, handle.left);
        EXPECT_NE(shown.pixel(100 + (handle.left + handle.right) / 2,
                              80 + (handle.top + handle.bottom) / 2),
                  0xFFFFFF)
            << "the drag handle";
        // The halo round the first square (client 60..100, 80..120) reddens the white map.
        int32_t red = 0;
        for (int32_t cy = 70; cy < 80; ++cy) {
            const int32_t p = shown.pixel(100 + 80, 80 + cy);
            red += (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0xE0;
        }
        EXPECT_GT(red, 2);
        tm.reset();
    }
}

} // namespace
} // namespace qv::test::x11_select_test
