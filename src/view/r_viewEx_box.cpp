#include "view/r_viewEx.h"

#include "bitmap/TosDraw.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::gfx;

namespace {

constexpr int32_t kBand = 3;
constexpr TColor kBoxColour = 0x0000FF;
constexpr double kMinGridPixels = 2;
constexpr double kMinGrid = 10;

} // namespace

TviewPanelBox::TviewPanelBox(plat::ui::TComponent* aowner) : TviewPanel(aowner) {
    onMouseDown2 = TNotifyEvent(this, &TviewPanelBox::doMouseDown2);
    onMouseUp2 = TNotifyEvent(this, &TviewPanelBox::doMouseUp2);
    onMouseMove2 = TNotifyEvent(this, &TviewPanelBox::doMouseMove2);
    onPaint2 = TNotifyEvent(this, &TviewPanelBox::doPaint2);
}

void TviewPanelBox::placeBox() {
    view->screenXY(extent.left, extent.top, boxi.left, boxi.top);
    view->screenXY(extent.right, extent.bottom, boxi.right, boxi.bottom);
}

int32_t TviewPanelBox::hitAt(int32_t x, int32_t y) const {
    const TRect outer{boxi.left - kBand, boxi.top - kBand, boxi.right + kBand, boxi.bottom + kBand};
    if (!TosDraw::PtInRect(outer, x, y))
        return 0;
    const TRect inner{boxi.left + kBand, boxi.top + kBand, boxi.right - kBand, boxi.bottom - kBand};
    int32_t h = 0;
    if (x < inner.left)
        h += 2;
    if (y < inner.top)
        h += 4;
    if (x >= inner.right)
        h += 8;
    if (y >= inner.bottom)
        h += 16;
    if (h == 0 && wantInside)
        h = 1;
    return h;
}

plat::ui::TCursor TviewPanelBox::hitCursor(int32_t hit) {
    switch (hit) {
    case 1:
        return plat::ui::crSizeAll;
    case 2:
    case 8:
        return plat::ui::crSizeWE;
    case 4:
    case 16:
        return plat::ui::crSizeNS;
    case 12:
    case 18:
        return plat::ui::crSizeNESW;
    case 6:
    case 24:
        return plat::ui::crSizeNWSE;
    default:
        return plat::ui::crDefault;
    }
}

// Grid lines lie at whole multiples of the spacing over the extent rounded out to the grid. Only
// the multiples inside the view are visited, so the work follows the view's size, not the
// extent's; and lines closer than 2 pixels would only grey the box, so none are drawn then.
void TviewPanelBox::gridSegments(Tpoints& ends) const {
    ends.clear();
    const double g = grid;
    const double mp = view->mp();
    if (!(g >= kMinGrid) || !std::isfinite(g) || !(mp > 0) || g / mp < kMinGridPixels)
        return;
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view->bounds(vx1, vy1, vx2, vy2);
    auto upper = [g](double v) {
        const double q = v / g;
        return std::trunc(q) + (q - std::trunc(q) > 0 ? 1 : 0);
    };
    // The extent's grid range, as multiples of g.
    const double kx1 = std::trunc(extent.left / g);
    const double kx2 = upper(extent.right);
    const double ky1 = std::trunc(extent.bottom / g);
    const double ky2 = upper(extent.top);
    // The part of it inside the view.
    const double ax1 = std::max(kx1, std::ceil(vx1 / g));
    const double ax2 = std::min(kx2, std::floor(vx2 / g));
    const double ay1 = std::max(ky1, std::ceil(vy1 / g));
    const double ay2 = std::min(ky2, std::floor(vy2 / g));
    // Segments run over the extent's grid range, cut to the view.
    const double sy1 = std::max(ky1 * g, vy1);
    const double sy2 = std::min(ky2 * g, vy2);
    const double sx1 = std::max(kx1 * g, vx1);
    const double sx2 = std::min(kx2 * g, vx2);
    TPoint a, b;
    if (sy1 <= sy2)
        for (double k = ax1; k <= ax2; ++k) {
            view->screenXY(k * g, sy1, a.x, a.y);
            view->screenXY(k * g, sy2, b.x, b.y);
            ends.push_back(a);
            ends.push_back(b);
        }
    if (sx1 <= sx2)
        for (double k = ay1; k <= ay2; ++k) {
            view->screenXY(sx1, k * g, a.x, a.y);
            view->screenXY(sx2, k * g, b.x, b.y);
            ends.push_back(a);
            ends.push_back(b);
        }
}

void TviewPanelBox::doPaint2(plat::TObject* /*sender*/) {
    placeBox();
    Canvas& cv = canvas();
    if (view->fbm)
        cv.draw(0, 0, *view->fbm);
    if (boxBm && !boxBm->empty()) {
        DC* dc = cv.handle();
        const int old = dc ? dc->setStretchBltMode(HALFTONE) : 0;
        cv.stretchDraw(boxi, *boxBm);
        if (dc && old)
            dc->setStretchBltMode(old);
    }
    Tpoints ends;
    gridSegments(ends);
    if (!ends.empty()) {
        cv.pen().setHandle(TosDraw::dottedpen(kBoxColour));
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            cv.moveTo(ends[i].x, ends[i].y);
            cv.lineTo(ends[i + 1].x, ends[i + 1].y);
        }
    }
    cv.pen().setStyle(TPenStyle::psSolid);
    cv.pen().setColor(kBoxColour);
    cv.pen().setWidth(2);
    cv.brush().setStyle(TBrushStyle::bsClear);
    cv.rectangle(boxi);
    cv.pen().setWidth(1);
    cv.pen().setColor(0x000000);
    cv.pen().setStyle(TPenStyle::psSolid);
    cv.brush().setStyle(TBrushStyle::bsSolid);
}

void TviewPanelBox::doMouseDown2(plat::TObject* /*sender*/) {
    if (fhit > 0)
        dragging = true;
}

void TviewPanelBox::doMouseUp2(plat::TObject* /*sender*/) {
    dragging = false;
    onChanged.raise(this);
}

void TviewPanelBox::doMouseMove2(plat::TObject* /*sender*/) {
    if (!dragging) {
        placeBox();
        fhit = hitAt(view->cursorx, view->cursory);
        setCursor(hitCursor(fhit));
        return;
    }
    boxBm = nullptr;
    if (fhit == 1) {
        const double mp = view->mp();
        const double ddx = (view->cursorx - view->downx) * mp;
        const double ddy = (view->cursory - view->downy) * mp;
        extent.left += ddx;
        extent.right += ddx;
        extent.top -= ddy;
        extent.bottom -= ddy;
        view->downx = view->cursorx;
        view->downy = view->cursory;
    } else {
        if (fhit & 2)
            extent.left = view->worldx;
        if (fhit & 8)
            extent.right = view->worldx;
        if (fhit & 4)
            extent.top = view->worldy;
        if (fhit & 16)
            extent.bottom = view->worldy;
    }
    refresh();
    onChanged.raise(this);
}

} // namespace qv
