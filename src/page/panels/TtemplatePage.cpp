/*
 * Keeps two scroll bars and the page view in step, in both directions. updatescroll turns the
 * view's centre and scale into bar positions, and doClick turns a bar position back into a centre.
 * The view works in metres with y growing upwards, while the bars work in millimetres and the
 * vertical one counts downwards, so both methods convert. During a drag the existing picture is
 * merely shifted by scrollx and scrolly; a finished move sets the centre, and redrawPage draws the
 * page and clears the shift.
 */
#include "page/panels/TtemplatePage.h"

#include "controls/TVscrollBar2.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TtemplateView.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"

#include <cmath>

namespace qv {

namespace {

// RGB 200, 210, 255.
constexpr TColor thumbBlue = 0xFFD2C8;

int32_t rnd(double v) {
    // Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

TtemplatePage::TtemplatePage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    tv = std::make_unique<TtemplateView>(this);
    vscroll = new TVscrollBar2(this);
    vscroll->thumbColour = thumbBlue;
    vscroll->reversed = true;
    hscroll = new THscrollBar2(this);
    hscroll->thumbColour = thumbBlue;
    for (TdrawnScrollBar* bar :
         {static_cast<TdrawnScrollBar*>(vscroll), static_cast<TdrawnScrollBar*>(hscroll)}) {
        bar->onChange = {this, &TtemplatePage::doClick};
        bar->onTrack = {this, &TtemplatePage::doClick};
    }
    onResize = {this, &TtemplatePage::doResize};
}

TtemplatePage::~TtemplatePage() = default;

// The view leaves a strip of b pixels for each bar, and the bars start 2 pixels further out to
// leave room for the lines that paint draws. updatescroll comes last because it reads the view's
// new size.
void TtemplatePage::doResize(plat::TObject* /*sender*/) {
    const int32_t b = os ? os->gp(18) : 18;
    const int32_t w = width();
    const int32_t h = height();
    tv->setBounds(0, 0, w - b, h - b);
    hscroll->setBounds(0, h - b + 2, w - b, b - 2);
    vscroll->setBounds(w - b + 2, 0, b - 2, h - b);
    updatescroll();
}

void TtemplatePage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(plat::ui::colorToRGB(plat::ui::clBtnFace));
    c.fillRect(clientRect());
    const int32_t right = tv->width();
    const int32_t bottom = tv->height();
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(0);
    c.moveTo(0, bottom);
    c.lineTo(right, bottom);
    // Ends at -1 because lineTo leaves out its end point; ending at 0 would miss the top pixel.
    c.lineTo(right, -1);
}

// Callers rely on this before they divide by fmp or use the page through f->root.
bool TtemplatePage::scrollable() const {
    const Tview& v = *tv->view;
    const Tfurniture* f = tv->f;
    return tv->width() > 0 && tv->height() > 0 && v.fscale > 0 && v.fmp > 0 &&
           std::isfinite(v.fmp) && f && f->root && f->root->fwidth > 0 && f->root->fheight > 0;
}

void TtemplatePage::updatescroll() {
    if (!scrollable())
        return;
    Tview& v = *tv->view;
    const Tpageitem& page = *tv->f->root;
    const double mp = v.fmp;
    // Across.
    const double w = page.fwidth / 1000;
    const int32_t vw = tv->width();
    // Compares pixels: a page 210 mm wide at 0.0005 m per pixel needs 420, so a view of 420 or
    // more shows all of it and the page is centred.
    if (vw >= w / mp) {
        v.centrex = w / 2;
        hscroll->setenabled(false);
    } else {
        if (v.leftx() < -0.02)
            v.centrex = vw / 2.0 * mp - 0.02;
        // In millimetres: 300 pixels at 0.0005 m per pixel show 150. With a centre at 0.1 m the
        // bar then stands at 100 - 75 = 25.
        const double visible = vw * mp * 1000;
        hscroll->setRange(rnd(visible), rnd(page.fwidth) + 20, -20);
        hscroll->setPos(rnd(v.centrex * 1000 - visible / 2));
        hscroll->setenabled(true);
    }
    // Down.
    const double h = page.fheight / 1000;
    const int32_t vh = tv->height();
    if (vh >= h / mp) {
        v.centrey = h / 2;
        vscroll->setenabled(false);
    } else {
        if (v.bottomy() < -0.02)
            v.centrey = vh / 2.0 * mp - 0.02;
        const double visible = vh * mp * 1000;
        vscroll->setRange(rnd(visible), rnd(page.fheight) + 20, -20);
        // Measured down from the page's top edge: page height 297, centre 0.2 m and 100 mm visible
        // give 297 - (200 + 50) = 47. doClick undoes exactly this sum.
        vscroll->setPos(rnd(page.fheight - (v.centrey * 1000 + visible / 2)));
        vscroll->setenabled(true);
    }
}

void TtemplatePage::redrawPage() {
    Tfurniture& f = *tv->f;
    if (!tv->supressredraw) {
        // The maps are remembered so that the flag set for this one drawing is cleared again on
        // the same maps afterwards.
        std::vector<Tpageitem*> maps;
        f.root->walk([&maps](Tpageitem& it) {
            if (it.ftype == piMap && it.mapData)
                maps.push_back(&it);
            return true;
        });
        for (Tpageitem* m : maps)
            m->mapData->forceRedraw = true;
        tv->drawFurniture(true);
        for (Tpageitem* m : maps)
            m->mapData->forceRedraw = false;
    }
    // The page now stands at its new centre, so a shift left over from dragging would move it a
    // second time.
    tv->scrollx = 0;
    tv->scrolly = 0;
    tv->invalidate();
}

void TtemplatePage::doClick(plat::TObject* sender) {
    if (!scrollable())
        return;
    Tview& v = *tv->view;
    const double mp = v.fmp;
    const double pageH = tv->f->root->fheight;
    if (sender == hscroll) {
        const double pos = hscroll->fpos;
        if (hscroll->dragging) {
            // The centre stays put during a drag, so each shift is counted from the drag's start
            // and does not add up. With 300 pixels at 0.0005 m, centre 0.1 and position 35, the
            // view should move 0.01 m, which gives a shift of -20.
            tv->scrollx = -rnd((tv->width() * mp / 2 + pos / 1000 - v.centrex) / mp);
            tv->invalidate();
            return;
        }
        v.centrex = tv->width() * mp / 2 + pos / 1000;
        redrawPage();
    } else if (sender == vscroll) {
        const double pos = vscroll->getPos();
        if (vscroll->dragging) {
            // No minus sign here, unlike the horizontal shift, because page y grows upwards and
            // pixel y downwards.
            tv->scrolly = rnd(((pageH - pos) / 1000 - tv->height() * mp / 2 - v.centrey) / mp);
            tv->invalidate();
            return;
        }
        v.centrey = (pageH - pos) / 1000 - tv->height() * mp / 2;
        tv->f->root->walk([](Tpageitem& it) {
            if (it.ftype == piMap && it.mapData)
                it.mapData->lastmp = 0;
            return true;
        });
        redrawPage();
    }
}

} // namespace qv
