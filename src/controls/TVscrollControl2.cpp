/*
 * Holds content controls on an inner panel and scrolls by changing the panel's top to the negative
 * of the bar's position. The content height enters through setmax, directly or measured by
 * updateSize, and doResize then lays out the panel and bar. Bar events, setPos and scrollIntoView
 * all go through doScroll, which is where the panel moves and onScroll is raised.
 */
#include "controls/TVscrollControl2.h"

#include "bitmap/TosDraw.h"
#include "controls/TVscrollBar2.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {
int32_t gp(double v) {
    // Without the services object the value is only rounded.
    return os ? os->gp(v) : plat::round32(v);
}
} // namespace

TVscrollControl2::TVscrollControl2(TComponent* aowner) : TQVcontrol(aowner) {
    alwaysShowScroll = true;
    fpanel = new TQVcontrol(this);
    fpanel->setParent(this);
    fpanel->onMouseUp = {this, &TVscrollControl2::panelMouseUp};
    fscroll = new TVscrollBar2(this);
    fscroll->setParent(this);
    fscroll->reversed = true;
    fscroll->pageSize = 50;
    fscroll->setMax(100);
    fscroll->onChange = {this, &TVscrollControl2::doScroll};
    fscroll->onTrack = {this, &TVscrollControl2::doScroll};
}

void TVscrollControl2::panelMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    onClick.raise(fpanel);
}

void TVscrollControl2::setmax(int32_t height) {
    fmax = height;
    fscroll->pageSize = this->height();
    fscroll->setMax(height);
    // This height is provisional, because doResize stretches the panel to at least the container's
    // height: content of 300 in a container of 500 gives a panel of 500.
    fpanel->setHeight(height);
    doResize();
}

bool TVscrollControl2::updateSize(int32_t bottomMargin) {
    const bool was = fscroll->fenabled;
    int32_t lowest = 0;
    for (int32_t i = 0; i < fpanel->controlCount(); ++i) {
        const TControl* c = fpanel->controls(i);
        // Tops are relative to the panel, so the current scroll offset does not affect the
        // measurement.
        lowest = std::max(lowest, c->top() + c->height());
    }
    setmax(lowest + bottomMargin);
    return fscroll->fenabled != was;
}

void TVscrollControl2::setPos(int32_t value) {
    fscroll->setPos(value);
    // The panel is moved here directly, so the result does not depend on the bar raising an event
    // of its own.
    doScroll(fscroll);
}

int32_t TVscrollControl2::getPos() const {
    return fscroll->fenabled ? fscroll->getPosi() : 0;
}

int32_t TVscrollControl2::getPageSize() const {
    return height();
}

void TVscrollControl2::scrollIntoView(const TControl* control) {
    if (!control)
        return;
    if (!fscroll->fenabled) {
        fpanel->setTop(0);
        return;
    }
    const int32_t pos = getPos();
    const int32_t h = height();
    // The control's top is taken as a panel coordinate, so the control has to be a direct child of
    // fpanel.
    if (control->top() - pos < 0 || control->top() + control->height() - pos > h) {
        int32_t p = control->top() - (h - control->height()) / 2;
        // In a container of 400 with a panel of 1000, a control at 900 with height 100 asks for
        // 900 - 150 = 750 and gets the limit of 600. The outer limit of 0 covers controls near the
        // top.
        p = std::max(std::min(p, fpanel->height() - h), 0);
        fscroll->setPos(p);
        doScroll(fscroll);
    }
}

void TVscrollControl2::resize() {
    TQVcontrol::resize();
    doResize();
}

void TVscrollControl2::doResize() {
    // A resize that arrives before both children exist has nothing to lay out.
    if (!fpanel || !fscroll)
        return;
    const int32_t b = gp(16);
    const int32_t m = std::max(fmax, height());
    fScrollBarVisible = alwaysShowScroll || height() < fmax;
    // The page follows the container's height, and the content goes back to its top.
    fscroll->pageSize = height();
    // Setting the field raises no onScroll. The panel's top is set to 0 below, so the two stay in
    // step.
    fscroll->fpos = fscroll->fmin;
    if (fScrollBarVisible) {
        fpanel->setBounds(0, 0, width() - b, m);
        fscroll->setBounds(width() - b, 0, b, height() + 2);
        fscroll->setenabled(true);
        fscroll->show();
    } else {
        fpanel->setBounds(0, 0, width(), m);
        fscroll->setenabled(false);
        fscroll->hide();
    }
    fwid = fpanel->width();
}

void TVscrollControl2::doScroll(plat::TObject*) {
    fpanel->setTop(-plat::round32(fscroll->getPos()));
    onScroll.raise(this);
}

void TVscrollControl2::paint() {
    plat::gfx::Canvas& c = canvas();
    TosDraw::NullFill(c, clientRect());
    onPostPaint.raise(this);
}

} // namespace qv
