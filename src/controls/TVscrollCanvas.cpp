/*
 * Shows a tall drawing through a shorter window by moving an inner panel upwards and letting the
 * owner draw on the panel's canvas. UpdateSize lays out the panel and bar and raises onPaint at
 * once. The bar and the wheel both end in doScroll, which moves the panel and asks for a drawing
 * through refresh. Before each onPaint, cv is taken anew from the panel, so handlers should not
 * keep an older pointer.
 */
#include "controls/TVscrollCanvas.h"

#include "foundation/Tos.h"
#include "platform/ui/ScrollBar.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

TVscrollCanvas::TVscrollCanvas(TComponent* aowner) : TQVcontrol(aowner) {
    // The base version is enough here, as there is no panel or bar to lay out yet.
    TQVcontrol::setBounds(left(), top(), 100, 100);
    vscroll = new TScrollBar(this);
    vscroll->setKind(TScrollBarKind::sbVertical);
    vscroll->setParent(this);
    vscroll->onScroll = {this, &TVscrollCanvas::barScroll};
    fpanel = new TQVcontrol(this);
    fpanel->setParent(this);
    fpanel->onMouseWheel2 = {this, &TVscrollCanvas::doMousewheel};
    fpanel->onMouseMove = {this, &TVscrollCanvas::doMouseMove};
}

void TVscrollCanvas::setHeight(int32_t height) {
    fheight = height;
    // fwidth stays 0 until the first layout. Until then the height is only stored, and that layout
    // picks it up.
    if (fwidth > 0)
        UpdateSize();
}

int32_t TVscrollCanvas::getheight() const {
    return std::max(height(), fheight);
}

TRect TVscrollCanvas::getExtent() const {
    return {0, 0, fwidth, getheight()};
}

void TVscrollCanvas::refresh() {
    if (!fpanel)
        return;
    cv = &fpanel->canvas();
    // The deferred call is dropped when the canvas is freed first.
    if (onPaint && os)
        (void)os->delay(10, {this, &TVscrollCanvas::paintLater}, this);
}

void TVscrollCanvas::paintLater(plat::TObject*) {
    if (!fpanel)
        return;
    cv = &fpanel->canvas();
    onPaint.raise(this);
}

void TVscrollCanvas::setBounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    TQVcontrol::setBounds(l, t, w, h);
    lastPos = 0;
    UpdateSize();
}

void TVscrollCanvas::UpdateSize() {
    if (height() < 10 || !fpanel || !vscroll)
        return;
    // The drawing goes back to its top with the bar.
    lastPos = 0;
    if (height() < fheight) {
        const int32_t bw = vscroll->width();
        fwidth = width() - bw;
        fpanel->setBounds(0, -lastPos, fwidth, fheight);
        vscroll->setPageSize(0);
        vscroll->setMax(fheight);
        vscroll->setPosition(0);
        vscroll->setPageSize(height());
        vscroll->setBounds(width() - bw, 0, bw, height());
        vscroll->setEnabled(true);
        vscroll->show();
        // A notch moves a twentieth of the hidden part, at least 1 pixel: a drawing of 1000 in a
        // window of 400 gives 600 / 20 = 30.
        vstep = std::max((vscroll->max() - height()) / 20, 1);
    } else {
        fwidth = width();
        vscroll->setPosition(0);
        vscroll->hide();
        fpanel->setBounds(0, 0, width(), height());
    }
    cv = &fpanel->canvas();
    onPaint.raise(this);
}

void TVscrollCanvas::barScroll(plat::TObject*, TScrollCode, int32_t& position) {
    doScroll(position);
}

void TVscrollCanvas::doScroll(int32_t position) {
    if (height() >= fheight || !fpanel)
        return;
    // With a maximum of 1000 and a page of 400, a request for 700 becomes 600, which puts the
    // panel's top at -600.
    position = std::min(position, vscroll->max() - vscroll->pageSize());
    lastPos = position;
    fpanel->setBounds(0, -position, fwidth, fheight);
    refresh();
}

void TVscrollCanvas::doMousewheel(plat::TObject*) {
    // UpdateSize hides the bar without disabling it when the drawing fits, so both tests are
    // needed.
    if (!vscroll->enabled() || !vscroll->visible())
        return;
    const bool away = os && os->wheelPositive;
    int32_t p = vscroll->position() + (away ? -vstep : vstep);
    p = std::min(p, vscroll->max());
    vscroll->setPosition(p);
    // The offset is read back from the bar, because p can be negative near the top.
    doScroll(vscroll->position());
}

void TVscrollCanvas::doMouseMove(plat::TObject*, TShiftState shift, int32_t x, int32_t y) {
    // The point is relative to the panel, so it includes the scroll: 20 pixels below the window's
    // top at offset 300 gives y = 320.
    fx = x;
    fy = y;
    onCursor.raise(this);
    onMouseMove.raise(this, shift, x, y);
    // The wheel reaches the control that has the focus.
    if (fpanel->canFocus() && !fpanel->focused())
        fpanel->setFocus();
}

void TVscrollCanvas::paint() {
    TQVcontrol::paint();
    refresh();
}

} // namespace qv
