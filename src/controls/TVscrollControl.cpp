/*
 * Scrolls child controls by setting their tops from a stored list of unscrolled places. UpdateSize
 * builds that list, measures the content and sets up or hides the bar. The bar's event and the
 * wheel both lead to doScroll, which clamps the position, moves the children and raises
 * onStartScroll before and onScroll after. Child indexes and topList indexes must agree, so a
 * change in the children calls for UpdateSize before the next scroll.
 */
#include "controls/TVscrollControl.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/SystemMetrics.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

TVscrollControl::TVscrollControl(TComponent* aowner) : TQVcontrol(aowner) {
    // An exception while parenting is swallowed, and construction goes on with whatever parent
    // there is.
    try {
        if (auto* w = dynamic_cast<TWinControl*>(aowner); w && parent() != w)
            setParent(w);
    } catch (...) {
    }
    vscroll = new TScrollBar(this);
    vscroll->setKind(TScrollBarKind::sbVertical);
    vscroll->setParent(this);
    vscroll->onScroll = {this, &TVscrollControl::barScroll};
    bottomMargin = 8;
    PaintRequired = true;
    onMouseWheel2 = {this, &TVscrollControl::doMousewheel};
}

void TVscrollControl::setBounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    TQVcontrol::setBounds(l, t, w, h);
    // The bar is null until the constructor has made it, and UpdateSize uses it without a test.
    if (vscroll)
        UpdateSize();
}

void TVscrollControl::UpdateSize() {
    const int32_t b = getSystemMetrics(SM_CXVSCROLL);
    fwidth = width() - b;
    vscroll->setBounds(width() - b, 0, b, height());
    const int n = controlCount();
    // There is one entry for each child index. The bar's own entry stays 0 and is skipped when
    // children are placed.
    topList.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
    int32_t lowest = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        TControl* c = controls(i);
        if (c == vscroll)
            continue;
        topList[static_cast<std::size_t>(i)] = c->top();
        if (auto* q = dynamic_cast<TQVcontrol*>(c))
            q->onMouseWheel2 = {this, &TVscrollControl::doMousewheel};
        // The first child sets the value outright, so content that lies wholly above 0 is measured
        // correctly too. A single child at top 40 with height 100 and a margin of 8 gives a total
        // of 148.
        lowest = any ? std::max(lowest, c->top() + c->height()) : c->top() + c->height();
        any = true;
    }
    const int32_t total = (any ? lowest : 0) + bottomMargin;
    lastPos = 0;
    if (height() >= total) {
        vscroll->hide();
        vscroll->setEnabled(false);
        // Without the bar the content has the full width, and the disabled bar makes wheelNotch
        // return early.
        fwidth = width();
        return;
    }
    try {
        vscroll->setParams(0, 0, total);
        vscroll->setPageSize(height());
        vscroll->setEnabled(true);
        vstep = (total - height()) / 20;
        if (vstep == 0)
            vstep = 1;
        vscroll->show();
    } catch (...) {
    }
}

void TVscrollControl::barScroll(plat::TObject*, TScrollCode, int32_t& pos) {
    doScroll(pos);
}

void TVscrollControl::doScroll(int32_t p) {
    if (onStartScroll)
        onStartScroll(this);
    p = std::min(p, vscroll->max() - vscroll->pageSize());
    // The lower limit comes last, so a negative wheel position, or a maximum smaller than the
    // page, ends at 0.
    p = std::max(p, 0);
    moving = true;
    // Children added since the last UpdateSize have no stored top. The smaller count keeps the
    // index inside topList.
    const int n = std::min(controlCount(), static_cast<int>(topList.size()));
    auto place = [&](int i) {
        TControl* c = controls(i);
        if (c != vscroll)
            c->setTop(topList[static_cast<std::size_t>(i)] - p);
    };
    // Moving down, the lowest go first so that no child passes over another still in place.
    if (p > lastPos)
        for (int i = n - 1; i >= 0; --i)
            place(i);
    else
        for (int i = 0; i < n; ++i)
            place(i);
    moving = false;
    if (PaintRequired) {
        invalidate();
        update();
    }
    setFocus();
    // onScroll handlers see the new offset, while onStartScroll handlers still saw the old one.
    lastPos = p;
    if (onScroll)
        onScroll(this);
}

void TVscrollControl::doMousewheel(plat::TObject*) {
    wheelNotch(os && os->wheelPositive);
}

void TVscrollControl::wheelNotch(bool up) {
    if (!vscroll->enabled())
        return;
    int32_t p = vscroll->position() + (up ? -vstep : vstep);
    p = std::min(p, vscroll->max());
    vscroll->setPosition(p);
    // p may be below 0 here, and doScroll raises it to 0.
    doScroll(p);
}

void TVscrollControl::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    // Children paint over their own area afterwards, so filling the whole part left of the bar
    // leaves them visible.
    c.fillRect(TRect{0, 0, vscroll->visible() ? fwidth : width(), height()});
}

} // namespace qv
