#pragma once

#include "bitmap/Tbm24.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/Tsnapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace qv::test {

// Counts an event and keeps its last sender.
struct EventCount {
    int32_t n = 0;
    plat::TObject* last = nullptr;
    void on(plat::TObject* sender) {
        ++n;
        last = sender;
    }
};

// The live display over a live layer and the one snapper over both, as the tool manager wires
// them: proximity marks on within 50 pixels.
inline void wireSnapper(TliveMan& lm, Tsnapper& sn, Tview& v, Tbm24& base, Tbm24& live,
                        TgobArray& g) {
    lm.view = &v;
    lm.basebm = &base;
    lm.livebm = &live;
    lm.liveG = &g;
    sn.g = &g;
    sn.view = &v;
    sn.withProximity = true;
    sn.proximityPixels = 50;
    sn.setLiveMan(&lm);
}

// The object-id picture as a stand-in for the drawing manager paints it while the live display
// draws: the object's screen box carries its index. Does nothing for the pre-pass that sets the
// drawing order (the sender is the object there).
inline void paintIdBox(TliveMan& lm, const Tview& v, plat::TObject* sender) {
    if (!sender || dynamic_cast<Tgob*>(sender))
        return;
    Tgob* gob = lm.pendingGob;
    int32_t xa = 0, ya = 0, xb = 0, yb = 0;
    v.screenXY(gob->x1, gob->y2, xa, ya);
    v.screenXY(gob->x2, gob->y1, xb, yb);
    Tbm24& id = lm.idbm();
    for (int32_t y = std::max(ya, 0); y <= std::min(yb, id.height() - 1); ++y)
        for (int32_t x = std::max(xa, 0); x <= std::min(xb, id.width() - 1); ++x)
            id.setPixel(x, y, static_cast<TColor>(gob->index));
}

// A snapper over a live layer as the tool manager wires it: a 200 x 100 view at 1 m a pixel
// centred on (1000, 2000) with a snap distance of 5 pixels, the live display manager with its
// markers, and an object-id picture painted by a stand-in for the drawing manager (each object's
// screen box, or its point's pixel, carries its index). Caption boxes come from `captions`.
class SnapFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!trig) {
            trig = new Ttrig();
            ownTrig = true;
        }
        if (!lineman) {
            lineman = new TlineMan();
            ownLineman = true;
        }
        if (!units) {
            units = new Tunits();
            ownUnits = true;
        }
        view.box = TRect{0, 0, 200, 100};
        view.centrex = 1000;
        view.centrey = 2000;
        view.snapPixels = 5;
        view.setmp(1);
        base.setsize(200, 100);
        live.setsize(200, 100);
        wireSnapper(lm, sn, view, base, live, g);
        lm.onDrawLiveGob = {this, &SnapFixture::drawLiveGob};
        lm.onDrawLiveCaption = {this, &SnapFixture::drawLiveCaption};
        sn.pxy = &pxy;
    }
    void TearDown() override {
        if (ownUnits) {
            delete units;
            units = nullptr;
        }
        if (ownLineman) {
            delete lineman;
            lineman = nullptr;
        }
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
    }

public:
    void drawLiveGob(plat::TObject* sender) {
        if (auto* gob = dynamic_cast<Tgob*>(sender))
            gob->transitoryIndex = 0;
        paintIdBox(lm, view, sender);
    }
    void drawLiveCaption(plat::TObject*) {
        const auto it = captions.find(lm.pendingBox.gob);
        if (it != captions.end()) {
            lm.pendingBox = it->second;
            lm.pendingBox.gob = it->first;
        }
    }

protected:
    // The world position of a pixel.
    [[nodiscard]] xyrec world(int32_t xi, int32_t yi) const {
        xyrec p;
        view.worldXY(p.x, p.y, xi, yi);
        return p;
    }
    [[nodiscard]] TPoint screen(double x, double y) const {
        TPoint p;
        view.screenXY(x, y, p.x, p.y);
        return p;
    }
    // The pointer at a world position, as the view control leaves it on a move.
    void pointerAt(double x, double y) {
        view.worldx = x;
        view.worldy = y;
        view.screenXY(x, y, view.cursorx, view.cursory);
    }
    // The pointer on a pixel.
    void pointerOn(int32_t xi, int32_t yi) {
        view.cursorx = xi;
        view.cursory = yi;
        view.worldXY(view.worldx, view.worldy, xi, yi);
    }
    Tgob* addLine(const Txyvalues& xy, int32_t type = obLine) {
        Tgob* gob = g.add(type, TpolyXyValues{xy});
        gob->updateBounds();
        return gob;
    }
    Tgob* addPoint(double x, double y) {
        Tgob* gob = g.addPoint(x, y);
        gob->updateBounds();
        return gob;
    }
    // Redraws the live display, and so the object-id picture and the caption boxes.
    void redrawLive() { lm.RedrawLive(); }

    bool ownTrig = false;
    bool ownLineman = false;
    bool ownUnits = false;
    Tview view;
    Tbm24 base;
    Tbm24 live;
    TgobArray g;
    TliveMan lm;
    Tsnapper sn;
    Txyvalues pxy;
    std::map<Tgob*, captionBoxRec> captions;
};

} // namespace qv::test
