#pragma once

#include "SnapFixture.h"

#include "bitmap/Tbm24.h"
#include "foundation/ThitList.h"
#include "foundation/Tview.h"
#include "foundation/TviewOps.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Form.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TviewHistory.h"
#include "view/TviewPanel.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace qv::test {

// Stands in for the drawing tool, which is not built yet: on every move it lets the snapper snap
// the cursor, and it paints the live bitmap with the snapper's marks over it.
class TsnapProbeOps : public TviewOps {
public:
    QV_CLASS_NAMES(TsnapProbeOps, "r_test")
    Tsnapper* sn = nullptr;
    Tbm24* live = nullptr;
    Tbm24* top = nullptr;
    plat::gfx::Canvas* topCanvas = nullptr;
    void doMouseDown2(TObject*) override {}
    void doMouseUp2(TObject*) override {}
    void doMouseMove2(TObject*) override {
        sn->snap();
        if (win)
            win->repaint();
    }
    void doPaint2(TObject*) override {
        plat::gfx::Bitmap& t = *top->getBitmap();
        const plat::gfx::Bitmap& l = *live->getBitmap();
        if (t.sizeBytes() == l.sizeBytes())
            std::memcpy(t.bits(), l.bits(), l.sizeBytes());
        sn->Draw(*topCanvas);
        if (fcanvas)
            fcanvas->draw(0, 0, t);
    }
    void doKeyUp(TObject*, uint16_t&, plat::ui::TShiftState) override {}
    void doKeyDown(TObject*, uint16_t&, plat::ui::TShiftState) override {}
};

// A form holding a map view control over a small drawing, with the snapper and the navigation
// tool wired as the tool manager wires them: one snapper over the live layer, its display manager
// and markers; the navigation tool on the control's wheel; a full redraw on every request that
// refills the live bitmap and adds the view to the history.
class TsnapHarness {
public:
    TviewPanel* panel = nullptr;
    Tbm24 base;
    Tbm24 live;
    Tbm24 top;
    std::unique_ptr<plat::gfx::Canvas> liveCanvas;
    std::unique_ptr<plat::gfx::Canvas> idCanvas;
    std::unique_ptr<plat::gfx::Canvas> topCanvas;
    TgobArray g;
    TliveMan lm;
    Tsnapper sn;
    TnavOps nav;
    TviewHistory history;
    TsnapProbeOps probe;
    int32_t redraws = 0;

    // The control at the form's top left, w x h pixels, 1 m a pixel centred on (1000, 2000).
    void build(plat::ui::TForm& form, int32_t w, int32_t h) {
        panel = new TviewPanel(&form);
        panel->setBounds(0, 0, w, h);
        Tview& v = *panel->view;
        v.box = TRect{0, 0, w, h};
        v.centrex = 1000;
        v.centrey = 2000;
        v.snapPixels = 5;
        v.setmp(1);
        base.setsize(w, h);
        live.setsize(w, h);
        top.setsize(w, h);
        liveCanvas = std::make_unique<plat::gfx::Canvas>(live.getBMdc());
        topCanvas = std::make_unique<plat::gfx::Canvas>(top.getBMdc());
        wireSnapper(lm, sn, v, base, live, g);
        lm.withCaptions = false;
        lm.onDrawLiveGob = {this, &TsnapHarness::drawLiveGob};
        sn.setBm(top.getBitmap());
        nav.g = &g;
        nav.snapper = &sn;
        nav.viewHistory = &history;
        nav.livebm = live.getBitmap();
        nav.topbm = top.getBitmap();
        nav.onNeedRedraw = {this, &TsnapHarness::fullRedraw};
        nav.onNeedRefresh = {this, &TsnapHarness::refresh};
        probe.sn = &sn;
        probe.live = &live;
        probe.top = &top;
        probe.topCanvas = topCanvas.get();
        // The wheel always reaches the navigation tool, whatever tool is current.
        panel->onMouseWheel2 = TNotifyEvent(&nav, &TnavOps::doMouseWheel);
    }
    // Tool 1 pan or 2 zoom.
    void useNavigation(int32_t tool) {
        panel->view->tool = tool;
        panel->setOps(&nav);
        nav.livebm = live.getBitmap();
        nav.topbm = top.getBitmap();
    }
    // A drawing tool's snapping (7 the line tool).
    void useSnapping(int32_t tool) {
        panel->view->tool = tool;
        panel->setOps(&probe);
    }
    void fullRedraw(plat::TObject*) {
        Tview& v = *panel->view;
        std::memset(base.getBitmap()->bits(), 0xF0, base.getBitmap()->sizeBytes());
        v.canvas = liveCanvas.get();
        lm.checksize();
        idCanvas = std::make_unique<plat::gfx::Canvas>(lm.idbm().getBMdc());
        lm.RedrawLive();
        v.fbm24 = &live;
        v.fbm = live.getBitmap();
        v.canvas = liveCanvas.get();
        lm.markers().Draw(v);
        history.add(v.centrex, v.centrey, v.scale());
        sn.setBm(top.getBitmap());
        ++redraws;
    }
    void refresh(plat::TObject*) {
        if (panel)
            panel->repaint();
    }

    // Each object in a colour of its type, its index in the id picture.
    void drawLiveGob(plat::TObject* sender) {
        if (!sender)
            return;
        if (auto* gob = dynamic_cast<Tgob*>(sender)) {
            gob->transitoryIndex = 0;
            return;
        }
        Tgob& gob = *lm.pendingGob;
        Tview& v = *panel->view;
        const int32_t id = static_cast<int32_t>(gob.index);
        for (const Txyvalues& part : gob.xy) {
            Tpoints pts;
            for (const xyrec& p : part) {
                TPoint q;
                v.screenXY(p.x, p.y, q.x, q.y);
                pts.push_back(q);
            }
            if (pts.empty())
                continue;
            for (plat::gfx::Canvas* cv : {liveCanvas.get(), idCanvas.get()}) {
                const bool isId = cv == idCanvas.get();
                cv->pen().setWidth(isId ? 5 : 2);
                cv->pen().setColor(isId ? id : 0x303030);
                cv->brush().setColor(isId ? id : 0x60C060);
                if (gob.obType() == obPolygon) {
                    cv->polygon(pts);
                } else if (gob.obType() == obPoint) {
                    cv->rectangle(pts[0].x - 3, pts[0].y - 3, pts[0].x + 4, pts[0].y + 4);
                } else {
                    cv->polyline(pts);
                }
            }
        }
    }
};

} // namespace qv::test
