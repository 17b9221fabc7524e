#pragma once

#include "foundation/UiFixture.h"

#include "bitmap/TosDraw.h"
#include "controls/TquickmenuMonitor.h"
#include "foundation/TviewOps.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "view/TviewPanel.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

// A shown form holding a map view of 200 x 100 pixels at its top left, with a 24-bit bitmap
// that the test owns, at 1 m a pixel centred on (1000, 2000).
class ViewFixture : public UiFixture {
protected:
    void SetUp() override {
        registerBitmapServices();
        UiFixture::SetUp();
        if (!trig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
        form = shownForm(400, 300);
        panel = makePanel<TviewPanel>();
    }
    void TearDown() override {
        form.reset();
        r_sidePanel::finalization();
        r_Geom::finalization();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        UiFixture::TearDown();
    }
    template <class P> P* makePanel(int32_t w = 200, int32_t h = 100) {
        auto* p = new P(form.get());
        p->setBounds(0, 0, w, h);
        bms.push_back(std::make_unique<plat::gfx::Bitmap>(w, h, plat::gfx::PixelFormat::Bgr24));
        p->view->fbm = bms.back().get();
        p->view->box = TRect{0, 0, w, h};
        p->view->centrex = 1000;
        p->view->centrey = 2000;
        p->view->setmp(1);
        app->processMessages();
        return p;
    }
    // What the form shows now.
    [[nodiscard]] plat::gfx::Bitmap shot() const {
        plat::gfx::Bitmap out;
        EXPECT_TRUE(hb->capture(*form, out));
        return out;
    }
    // Screen position of a client point of the panel.
    void pointerTo(int32_t x, int32_t y) {
        hb->mouseMove(x, y);
        app->processMessages();
    }
    void press(plat::ui::PointerButton b = plat::ui::PointerButton::Left) {
        hb->mouseDown(b);
        app->processMessages();
    }
    void release(plat::ui::PointerButton b = plat::ui::PointerButton::Left) {
        hb->mouseUp(b);
        app->processMessages();
    }
    // A left press at client point `at` that the program takes only after a redraw ran with the
    // pointer already moved on to `then`, as on a busy machine (the redraw reads the pointer where
    // it is by then); the move to `then` follows the press.
    void pressBehindARedraw(TPoint at, TPoint then) {
        const TPoint a = panel->clientToScreen(at);
        const TPoint b = panel->clientToScreen(then);
        hb->mouseMove(a.x, a.y);
        app->processMessages();
        hb->mouseDown(plat::ui::PointerButton::Left);
        hb->mouseMove(b.x, b.y);
        panel->redraw();
        ASSERT_EQ((TPoint{panel->view->cursorx, panel->view->cursory}), then);
        app->processMessages();
    }
    void keyUp(uint16_t vk) {
        hb->keyUp(vk);
        app->processMessages();
    }
    void keyDown(uint16_t vk) {
        hb->keyDown(vk);
        app->processMessages();
    }

    std::unique_ptr<plat::ui::TForm> form;
    std::vector<std::unique_ptr<plat::gfx::Bitmap>> bms;
    TviewPanel* panel = nullptr;
};

// A tool operation that records what reaches it.
class RecordingOps : public TviewOps {
public:
    QV_CLASS_NAMES(RecordingOps, "r_test")
    std::vector<std::string>* trail = nullptr;
    TColor paintColour = -1;
    void note(const std::string& s) {
        if (trail)
            trail->push_back(s);
    }
    void doMouseDown2(TObject*) override { note("op down"); }
    void doMouseUp2(TObject*) override { note("op up"); }
    void doMouseMove2(TObject*) override { note("op move"); }
    void doPaint2(TObject*) override {
        note("op paint");
        if (paintColour >= 0 && fcanvas) {
            fcanvas->brush().setColor(paintColour);
            fcanvas->fillRect(TRect{0, 0, 10, 10});
        }
    }
    void doKeyUp(TObject*, uint16_t& k, plat::ui::TShiftState) override {
        note("op keyup " + std::to_string(k));
    }
    void doKeyDown(TObject*, uint16_t& k, plat::ui::TShiftState) override {
        note("op keydown " + std::to_string(k));
    }
};

} // namespace qv::test
