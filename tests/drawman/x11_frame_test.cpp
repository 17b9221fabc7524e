#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TQVscrollBar.h"
#include "controls/TtreeList.h"
#include "drawman/r_toolsUI.h"
#include "foundation/TdateMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_date.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "support/TestHome.h"
#include "view/TbackUpDB.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_backUp.h"

#include "controls/X11ControlsSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace qv::test {
namespace {

using namespace qv::test::x11;

struct Drawing {
    TviewPanel* panel = nullptr;
    TgobArray* g = nullptr;
    int draws = 0;
    // Paints of the view that reached its window.
    int paints = 0;
    void painted(plat::TObject*) { ++paints; }
    void draw(plat::TObject*) {
        ++draws;
        plat::gfx::Canvas& cv = *panel->view->canvas;
        cv.pen().setColor(0x000000);
        for (int32_t i = 0; i < g->count(); ++i) {
            Tgob& ob = *g->getItem(i);
            cv.brush().setColor(ob.fobtype == 6 ? 0x40A040 : 0x2020C0);
            panel->drawgob(ob, true);
        }
    }
};

// A form with a preview map in the view frame and the back-up panel beside it, driven with the
// pointer: the frame's zoom button and the panel's tree of versions.
TEST(FrameAndBackupOnX11, ZoomTheFrameAndPreviewASavedVersion) {
    ControlsSession session(plat::TRect{10, 10, 1010, 630});
    ASSERT_TRUE(session.ready());
    if (!trig)
        trig = new Ttrig();
    if (!lineman)
        lineman = new TlineMan();
    double now = dateman->EncodeDateTime(2026, 5, 1, 12, 0, 0);
    r_backUp::nowHook = [&now] { return now; };
    {
        // Runs the program's messages until `done` holds; false when the wait's bound passed.
        auto pumpUntil = [&](const std::function<bool()>& done) {
            return session.pump(kWaitLimitMs, done);
        };
        const TestHome& home = session.home;
        // The drawing: a field, a lane and a well, saved twice.
        TgobArray g;
        g.add(6, Txyvalues{{920, 1940}, {1040, 1940}, {1040, 2060}, {920, 2060}, {920, 1940}})
            ->fcaption = "Field";
        g.add(2, Txyvalues{{880, 1900}, {1100, 2100}})->fcaption = "Lane";
        g.addPoint(1060, 1960)->fcaption = "Well";
        g.updateBounds();
        const std::string file = home.path() + "site.dra";
        {
            TwriteDra w;
            ASSERT_TRUE(w.write(g, file));
        }

        plat::ui::TForm* form = session.form.get();
        auto* frame = new TviewScroll(form);
        frame->setBounds(0, 0, 400 + os->gp(18), 300 + os->gp(18));
        auto* view = new TviewPanel(form);
        view->view->extent = boxrec{g.x1, g.y2, g.x2, g.y1};
        Drawing d{view, &g};
        view->onDraw = TNotifyEvent(&d, &Drawing::draw);
        view->onPaintDone = TNotifyEvent(&d, &Drawing::painted);
        view->forcerefresh = true;
        frame->setPP(view);

        auto* backup = new TbackupPanel(form);
        ASSERT_TRUE(backup->backUp->save(file));
        now += 1.0 / 24;
        ASSERT_TRUE(backup->backUp->save(file));
        backup->reenter();
        backup->setBounds(420, 0, 570, 600);
        form->show();
        // The view's first paint: the form is on the screen.
        ASSERT_TRUE(pumpUntil([&] { return d.paints > 0; }));
        const int paintsBefore = d.paints;
        view->redraw();
        view->refresh();
        // The drawing drawn into the view's bitmap and painted again.
        ASSERT_TRUE(pumpUntil([&] { return d.draws > 0 && d.paints > paintsBefore; }));

        // The whole drawing fits: both bars off. The zoom-in button halves metres per pixel.
        EXPECT_FALSE(frame->hscroll->enabled());
        const double mp = view->view->mp();
        ASSERT_TRUE(clickAt(frame->plusBut->clientToScreen({os->gp(9), os->gp(9)})));
        ASSERT_TRUE(pumpUntil([&] { return view->view->mp() != mp; }));
        EXPECT_DOUBLE_EQ(view->view->mp(), mp / 2);
        EXPECT_TRUE(frame->hscroll->enabled());

        // Open the drawing's group, then pick its newest version (listed first).
        const int32_t row = os->gp(18);
        ASSERT_TRUE(clickAt(backup->treeBox->clientToScreen({40, row / 2})));
        ASSERT_TRUE(
            pumpUntil([&] { return backup->treeBox->fopen && backup->treeBox->findex == 0; }));
        ASSERT_TRUE(clickAt(backup->treeBox->clientToScreen({60, row + row / 2})));
        ASSERT_TRUE(pumpUntil([&] { return backup->g != nullptr; }));
        EXPECT_EQ(backup->g->count(), 3);
        EXPECT_TRUE(backup->loadBut->enabled());

        // The preview's fill colour shows inside the panel's preview box once it is painted.
        const TRect pb = backup->previewBox;
        const plat::TPoint origin = backup->clientToScreen({pb.left, pb.top});
        auto filled = [&](const plat::gfx::Bitmap& shot) {
            int n = 0;
            for (int32_t y = origin.y; y < origin.y + pb.height(); y += 2)
                for (int32_t x = origin.x; x < origin.x + pb.width(); x += 2)
                    n += shot.pixel(x, y) == 0xDCDCDC;
            return n;
        };
        EXPECT_TRUE(pumpUntil([&] { return filled(screenshot(session.server.display())) > 100; }));
        const plat::gfx::Bitmap shot =
            screenshot(session.server.display(), "view_frame_backup_x11.png");
        ASSERT_FALSE(shot.empty());
        EXPECT_GT(filled(shot), 100);
        frame->setPP(nullptr);
    }
    r_backUp::nowHook = nullptr;
    r_Geom::finalization();
    delete lineman;
    lineman = nullptr;
    delete trig;
    trig = nullptr;
}

} // namespace
} // namespace qv::test
