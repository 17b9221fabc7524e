#include "X11MapSession.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Form.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv::test::x11_toolman_test {
namespace {

using namespace qv::test::x11;

// The layers' stand-in: a green square through the view the tool manager hands over.
struct Layers {
    void draw(plat::TObject* sender) {
        auto* v = dynamic_cast<Tview*>(sender);
        if (!v || !v->canvas)
            return;
        v->canvas->brush().setColor(0x40A040);
        v->canvas->fillRect(TRect{40, 40, 140, 140});
    }
};

// The live layer's stand-in: the base bitmap as it is.
struct Live {
    TtoolMan* tm = nullptr;
    void draw(plat::TObject*) { tm->basebm->Draw(*tm->liveBm, 0, 0, 100.0); }
};

// A full redraw under X11: the layers, a marker and a search result reach the screen; then the
// picker follows the real pointer across the view while a window over the view takes the mouse
// messages.
TEST(ToolManOnX11, TheLayersMarkersAndResultsShowAndThePickerFollowsThePointer) {
    MapSession session;
    ASSERT_TRUE(session.ready());
    os->attachApplication();
    {
        auto& form = session.form;
        auto* panel = new TviewPanel(form.get());
        panel->setBounds(0, 0, 400, 300);
        panel->view->centrex = 1000;
        panel->view->centrey = 2000;
        panel->view->setmp(1);
        TgobArray g;
        TbackUpLive bul(TbackUpLive::defaultFileName());
        auto tm = std::make_unique<TtoolMan>(&bul, &g);
        Layers layers;
        Live live{tm.get()};
        tm->onRedraw = {&layers, &Layers::draw};
        tm->onRedrawLivelayer = {&live, &Live::draw};
        TgobArray results;
        struct Results {
            TgobArray* r;
            void on(plat::TObject*, TgobArray*& out) { out = r; }
        } link{&results};
        tm->onGetResults = {&link, &Results::on};
        form->show();
        session.pump(300);
        tm->setpanel(panel);
        tm->settool(1);
        // A marker at client (300, 150) and a found point at client (300, 250).
        tm->snapper->markers->add("A", 1100, 2000);
        results.addPoint(1100, 1900);
        tm->Redraw();
        panel->repaint();
        session.pump(300);
        const plat::gfx::Bitmap shot =
            screenshot(session.server.display(), "toolman_x11_redraw.png");
        ASSERT_FALSE(shot.empty());
        const auto count = [&](int32_t l, int32_t t, int32_t r, int32_t b, auto&& want) {
            int n = 0;
            for (int32_t y = 80 + t; y < 80 + b; ++y)
                for (int32_t x = 100 + l; x < 100 + r; ++x)
                    n += want(shot.pixel(x, y));
            return n;
        };
        EXPECT_GT(count(40, 40, 140, 140, [](TColor c) { return c == 0x40A040; }), 9000)
            << "the layers";
        EXPECT_GT(count(280, 110, 320, 150, [](TColor c) { return c != 0xFFFFFF; }), 20)
            << "the marker's flag";
        EXPECT_GT(count(285, 235, 315, 265, [](TColor c) { return c == 0x0000FF; }), 20)
            << "the found point's ring";

        // A small window over the view's right part takes the mouse messages there.
        tm->settool(19);
        auto cover = std::make_unique<plat::ui::TForm>(nullptr);
        cover->setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
        cover->setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
        cover->setBounds(100 + 300, 80 + 100, 60, 60);
        cover->show();
        session.pump(300);
        TpickerOps& picker = *tm->pickerOps;
        // Points at client (320, 130), under the window, and (200, 130), in the open.
        Tgob* covered = g.addPoint(1120, 2020);
        Tgob* open = g.addPoint(1000, 2020);
        ASSERT_TRUE(xdotool(MapSession::moveTo(320, 130)));
        session.pump(1000, [&] { return picker.hoverGob != nullptr; });
        EXPECT_EQ(picker.hoverGob, covered);
        EXPECT_EQ(panel->view->cursorx, 320);
        EXPECT_DOUBLE_EQ(panel->view->worldx, 1120);
        EXPECT_DOUBLE_EQ(panel->view->worldy, 2020);
        // Over the view itself the view's own mouse handling serves the picker.
        ASSERT_TRUE(xdotool(MapSession::moveTo(200, 130)));
        session.pump(1000, [&] { return picker.hoverGob == open; });
        EXPECT_EQ(picker.hoverGob, open);
        cover.reset();
        tm.reset();
    }
    os->detachApplication();
}

} // namespace
} // namespace qv::test::x11_toolman_test
