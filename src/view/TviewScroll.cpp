/*
 * Frames a TviewPanel with scroll bars, zoom buttons and a coordinate readout, and owns the bitmap
 * that the panel's view draws into. Data runs both ways: updatescroll turns the view's extent,
 * centre and scale into bar positions, and doClick turns a bar position back into a centre. Both
 * use the scroll range x1 to x2 and y1 to y2 that updatescroll stores, so it has to run after a
 * change of extent, scale or size and before a bar is read. It may also move the centre, so it
 * comes before the redraw.
 */
#include "view/TviewScroll.h"

#include "controls/TQVbutton.h"
#include "controls/TQVscrollBar.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "view/TviewPanel.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::ui;
using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::TBrushStyle;

namespace {

// Steps on a bar for the whole scroll range, whatever its size in metres.
constexpr int32_t kRange = 1000;

// Clamped before rounding so that the cast cannot overflow; NaN and infinity give 0.
int32_t roundi(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, -2.0e9, 2.0e9)));
}

int32_t scaled(double px) {
    return os ? os->gp(px) : static_cast<int32_t>(px);
}

} // namespace

TviewScroll::TviewScroll(TComponent* aowner) : TQVcontrol(aowner) {
    vscroll = new TQVscrollBar(this);
    vscroll->setHoriz(false);
    hscroll = new TQVscrollBar(this);
    hscroll->setHoriz(true);
    for (TQVscrollBar* b : {hscroll, vscroll}) {
        // Dragging and a finished scroll share one handler, which tells them apart by the bar's
        // ftracking.
        b->onScroll = {this, &TviewScroll::doClick};
        b->onTrack = {this, &TviewScroll::doClick};
    }
    auto button = [this](uint32_t option) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->option = option;
        b->onClick = {this, &TviewScroll::doClick};
        return b;
    };
    plusBut = button(1);
    minusBut = button(12);
    extentBut = button(34);
    // A one-pixel bitmap, so there is something valid to hand to a view until doResize sizes it.
    bm = std::make_unique<Bitmap>(1, 1, PixelFormat::Bgr24);
    coordWidth = scaled(160);
    linearUnit = 0;
    // Set once all controls exist, because doResize uses them without checking.
    onResize = {this, &TviewScroll::doResize};
}

TviewScroll::~TviewScroll() {
    // The bitmap goes with this frame, so the panel must let go of it first.
    release();
}

int32_t TviewScroll::strip() const {
    return scaled(18);
}

void TviewScroll::release() {
    if (!fpp)
        return;
    fpp->view->fbm = nullptr;
    fpp->hide();
    // The handlers pointed at this frame; the view must not call into it once it is out.
    if (fpp->onCoord == TNotifyEvent(this, &TviewScroll::doClick))
        fpp->onCoord.clear();
    // A handler that someone else has installed since is left in place.
    if (fpp->fOnUpdateScroll == TNotifyEvent(this, &TviewScroll::doUpdateScroll))
        fpp->fOnUpdateScroll.clear();
    // Back to its owner, or to no parent when the owner is not a windowed control.
    fpp->setParent(dynamic_cast<TWinControl*>(fpp->owner()));
    fpp = nullptr;
}

// Null just empties the frame.
void TviewScroll::setPP(TviewPanel* value) {
    release();
    fpp = value;
    if (fpp) {
        fpp->view->fbm = bm.get();
        fpp->setParent(this);
        fpp->onCoord = {this, &TviewScroll::doClick};
        fpp->fOnUpdateScroll = {this, &TviewScroll::doUpdateScroll};
    }
    // Makes the next updatescroll fit the new panel's whole extent.
    first = true;
    doResize(this);
}

void TviewScroll::doResize(plat::TObject*) {
    const int32_t h = strip();
    const int32_t w = width();
    const int32_t ht = height();
    // With a strip of 18, a frame of 600 by 400 leaves 582 by 382 for the view. A coordWidth of
    // 160 puts the readout at 54 to 214, and the horizontal bar gets the remaining 368 pixels.
    const int32_t vw = std::max(w - h, 1);
    const int32_t vh = std::max(ht - h, 1);
    plusBut->setBounds(0, ht - h, h, h);
    minusBut->setBounds(h, ht - h, h, h);
    extentBut->setBounds(2 * h, ht - h, h, h);
    coordBox = TRect{3 * h, ht - h, 3 * h + coordWidth, ht};
    const int32_t hl = coordBox.right;
    hscroll->setBounds(hl, ht - h + 2, std::max(w - h - hl, 0), h - 2);
    vscroll->setBounds(w - h, 0, h - 2, vh);
    if (fpp) {
        fpp->setBounds(0, 0, vw, vh);
        // The same Bitmap object is resized, so pointers to it stay good.
        if (bm->width() != fpp->width() || bm->height() != fpp->height())
            bm->resize(std::max(fpp->width(), 1), std::max(fpp->height(), 1), PixelFormat::Bgr24);
        fpp->view->fbm = bm.get();
        // The box supplies the view's pixel size for later zooming, so it follows the panel's new
        // bounds.
        fpp->view->box = fpp->clientRect();
        fpp->show();
    }
    updatescroll();
}

void TviewScroll::updatescroll() {
    if (!fpp)
        return;
    Tview& v = *fpp->view;
    const boxrec& e = v.extent;
    const double ew = e.right - e.left;
    const double eh = e.top - e.bottom;
    // A twentieth is added on each side: an extent of 0 to 1000 scrolls from -50 to 1050.
    x1 = e.left - ew / 20;
    x2 = e.right + ew / 20;
    y1 = e.bottom - eh / 20;
    y2 = e.top + eh / 20;
    const int32_t W = fpp->width();
    const int32_t H = fpp->height();
    if (first && W > 0 && H > 0) {
        const double mp = std::max((y2 - y1) / H, (x2 - x1) / W);
        // An empty extent has no scale to show it at: the view keeps its own.
        if (mp > 0 && std::isfinite(mp))
            v.setmp(mp);
    }
    decplaces = units ? units->appropriateDecPlaces(v.scale()) : 0;
    first = false;
    // Read after the fit above, which may have changed it.
    const double mp = v.mp();

    // One axis: lo..hi the scroll extent, n the view's size in pixels; the bar's position counts
    // from lo, or from hi when fromTop. Returns whether the bar is enabled.
    auto axis = [&](TQVscrollBar& bar, double lo, double hi, int32_t n, double& centre,
                    bool fromTop) {
        const double span = hi - lo;
        const double a = n * mp;
        int32_t page = 0;
        // The spare pixel keeps rounding from turning a bar on just after the extent has been
        // fitted exactly.
        bool fits = mp <= 0 || n + 1 >= span / mp;
        if (!fits) {
            // A range of 1100 m with 500 m in view gives a page of 455. Below kRange, the view is
            // sure to be smaller than the range, so the division further down is never by zero.
            page = roundi(a * kRange / span);
            fits = page >= kRange;
        }
        if (fits) {
            centre = (lo + hi) / 2;
            bar.setRange(0, 0, 0);
            return false;
        }
        // Changes the view's own centre, so that no part of the view lies outside the range.
        if (centre - a / 2 < lo)
            centre = lo + a / 2;
        else if (centre + a / 2 > hi)
            centre = hi - a / 2;
        bar.setRange(0, kRange, page);
        const double room = kRange - page;
        // Continuing that example, centre 300 gives 100 / 600 * 545, so position 91.
        double pos = (centre - lo - a / 2) / (span - a) * room;
        // The vertical bar counts from the top while y runs up, so 91 becomes 454.
        if (fromTop)
            pos = room - pos;
        bar.setPosition(roundi(pos));
        return true;
    };
    // Both axes run before their results are combined; calling them inside the || could skip the
    // vertical one.
    const bool hOn = axis(*hscroll, x1, x2, W, v.centrex, false);
    const bool vOn = axis(*vscroll, y1, y2, H, v.centrey, true);
    extentBut->setEnabled(hOn || vOn);
}

// The panel raises this in the middle of a wheel zoom and redraws by itself afterwards, so nothing
// is drawn here.
void TviewScroll::doUpdateScroll(plat::TObject*) {
    updatescroll();
}

void TviewScroll::redrawView() {
    fpp->redraw();
    fpp->refresh();
}

// Serves the bars, the buttons and the panel's coordinate event; the sender decides which.
void TviewScroll::doClick(plat::TObject* sender) {
    if (!fpp)
        return;
    Tview& v = *fpp->view;
    const double mp = v.mp();
    if (sender == hscroll || sender == vscroll) {
        TQVscrollBar& bar = *static_cast<TQVscrollBar*>(sender);
        const bool horiz = sender == hscroll;
        const int32_t room = bar.max() - bar.pageSize();
        if (!bar.enabled() || room <= 0 || mp <= 0)
            return;
        // The reverse of the sum in updatescroll: 91 of 545 leads back to a centre of about 300.2,
        // the difference coming from whole bar steps.
        const double frac = static_cast<double>(bar.position()) / room;
        if (horiz) {
            const double a = fpp->width() * mp;
            v.centrex = x1 + frac * (x2 - x1 - a) + a / 2;
        } else {
            const double a = fpp->height() * mp;
            v.centrey = y1 + (1 - frac) * (y2 - y1 - a) + a / 2;
        }
        if (bar.ftracking) {
            // The last picture is shifted; the strip it uncovers is null-filled.
            if (horiz)
                fpp->dx = -roundi((v.centrex - fpp->lastx) / mp);
            else
                fpp->dy = roundi((v.centrey - fpp->lasty) / mp);
            fpp->refresh();
        } else {
            fpp->redraw();
            // The new picture is already drawn at the new centre, so the shift must be gone before
            // it is shown.
            fpp->dx = 0;
            fpp->dy = 0;
            fpp->refresh();
        }
        return;
    }
    if (sender == plusBut || sender == minusBut || sender == extentBut) {
        if (sender == plusBut)
            v.setmp(mp / 2);
        else if (sender == minusBut)
            v.setmp(mp * 2);
        else
            first = true;
        // Runs first because it may refit the scale or pull the centre back into range.
        updatescroll();
        redrawView();
        return;
    }
    if (sender == fpp) {
        // A handler set here replaces the built-in readout entirely.
        if (onCoord) {
            onCoord.raise(this);
        } else if (units) {
            // units is shared, so its number of decimals is changed for this one string and then
            // put back.
            const int32_t saved = units->LinearDecPlaces;
            units->LinearDecPlaces = decplaces;
            coordStr = units->CoordStr(v.worldx, v.worldy, v.scale(), linearUnit, true);
            units->LinearDecPlaces = saved;
        }
        // Only the readout is invalidated, so a mouse move does not repaint the whole frame.
        if (handleAllocated() && hasApplication())
            application().invalidateRect(this, &coordBox, false);
    }
}

// For callers that have changed the view or its extent: bars first, then the map.
void TviewScroll::updateView(plat::TObject*) {
    updatescroll();
    if (fpp)
        redrawView();
}

bool TviewScroll::scrolling() const {
    return hscroll->ftracking || vscroll->ftracking;
}

void TviewScroll::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    if (fpp) {
        const int32_t r = fpp->left() + fpp->width();
        const int32_t b = fpp->top() + fpp->height();
        // Draws a line just outside the panel's lower and right edges.
        c.pen().setColor(0);
        c.moveTo(0, b + 1);
        c.lineTo(r + 1, b + 1);
        c.lineTo(r + 1, 0);
    }
    // The readout starts at the panel's lower edge, so this also wipes the piece of line crossing
    // it.
    c.fillRect(coordBox);
    c.brush().setStyle(TBrushStyle::bsClear);
    // An empty string is measured as "0" to get a normal line height for the vertical centring.
    const int32_t th = c.textHeight(coordStr.empty() ? std::string("0") : coordStr);
    c.textOut(coordBox.left + 4, coordBox.top + (height() - coordBox.top - th) / 2, coordStr);
}

} // namespace qv
