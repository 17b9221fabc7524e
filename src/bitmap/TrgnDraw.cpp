/*
 * Turns a mouse drag into a region by stamping a white brush on a black 1-bit bitmap and scanning
 * the result. MouseDown clears the bitmap and sets `fdrawing`, MouseMove stamps one segment and
 * widens the box `t`, and MouseUp converts the pixels in the widened box. The move and end calls
 * do nothing unless a stroke was started with a view set. Both Polyline overloads replay this same
 * sequence without a mouse.
 */
#include "bitmap/TrgnDraw.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tview.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

// Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t round32(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

TrgnDraw::TrgnDraw() : rm(std::make_unique<TrgnMake>()) {
    setPenWidth(1);
}

TrgnDraw::~TrgnDraw() = default;

// Clearing `fwid` makes the pixel width stick; otherwise the next MouseDown would recompute it
// from metres.
void TrgnDraw::setPenWidth(int32_t pixels) {
    fpenwidth = pixels;
    fwid = 0;
}

void TrgnDraw::getBox(TRect& out) const {
    const int32_t h = fpenwidth / 2;
    out = TRect{t.left - h, t.top - h, t.right + h, t.bottom + h};
}

void TrgnDraw::getLast(TRect& out) const {
    const int32_t h = fpenwidth / 2;
    out = TRect{flast.left - h, flast.top - h, flast.right + h, flast.bottom + h};
}

TRect TrgnDraw::bounds() const {
    TRect b;
    getBox(b);
    return b;
}

TRect TrgnDraw::lastBounds() const {
    TRect b;
    getLast(b);
    return b;
}

TcanvasBitmap& TrgnDraw::getbm() {
    return rm->mono();
}

void TrgnDraw::getXY(TpolyPolyXYvalues& polys) {
    if (r && vw)
        rm->RgnToXY(*vw, *r, polys);
}

// The pen is cleared so that only the brush fills the shape, and it is left solid afterwards
// whatever its style was before.
void TrgnDraw::DrawBrush(plat::gfx::Canvas& canvas, int32_t x, int32_t y) {
    const int32_t h = fpenwidth / 2;
    canvas.pen().setStyle(plat::gfx::TPenStyle::psClear);
    if (h <= 0) {
        // The shape formulas give nothing below two pixels; such a brush paints its pixel.
        if (brushShape >= 0 && brushShape <= 3)
            canvas.setPixels(x, y, canvas.brush().color());
    } else {
        switch (brushShape) {
        case 0:
            canvas.ellipse(x - h, y - h, x + h, y + h);
            break;
        case 1:
        case 2: {
            // The sizes derive from h: for h = 10, a = 12, b = 10 and c = 6, so shape 1 has its
            // tip 12 above the centre and its base 6 below.
            const int32_t a = round32(2.0 * h / 1.732);
            const int32_t b = round32(a / 2.0 * 1.732);
            const int32_t c = round32(a / 2.0);
            const int32_t s = brushShape == 1 ? 1 : -1;
            const std::array<TPoint, 4> pts{TPoint{x, y - s * a}, TPoint{x + b, y + s * c},
                                            TPoint{x - b, y + s * c}, TPoint{x, y - s * a}};
            canvas.polygon(pts);
            break;
        }
        case 3:
            canvas.rectangle(x - h, y - h, x + h, y + h);
            break;
        default:
            break;
        }
    }
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
}

// Steps one pixel at a time along the longer axis so that the stamps leave no gaps. A zero-length
// segment needs nothing, since its point was stamped by the previous call.
void TrgnDraw::doLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 == x1 && y0 == y1)
        return;
    plat::gfx::Canvas& cv = rm->mono().canvas();
    const int32_t dx = x1 - x0;
    const int32_t dy = y1 - y0;
    // Equal lengths take the x branch, and coincident points have already returned, so neither
    // division is by zero.
    if (std::abs(dx) < std::abs(dy)) {
        const int32_t step = dy > 0 ? 1 : -1;
        for (int32_t y = y0; y != y1; y += step)
            DrawBrush(cv, round32(x0 + static_cast<double>(dx) * (y - y0) / dy), y);
    } else {
        const int32_t step = dx > 0 ? 1 : -1;
        for (int32_t x = x0; x != x1; x += step)
            DrawBrush(cv, x, round32(y0 + static_cast<double>(dy) * (x - x0) / dx));
    }
    DrawBrush(cv, x1, y1);
    lastx = x1;
    lasty = y1;
}

// The old result is dropped even when no view is set.
void TrgnDraw::MouseDown(int32_t x, int32_t y) {
    r = nullptr;
    if (!vw)
        return;
    fdrawing = true;
    TcanvasBitmap& sbm = rm->mono();
    const TRect& vb = vw->box;
    // The stroke bitmap covers the view box, so every pixel painted in it can be converted.
    sbm.grow(vb.right, vb.bottom);
    plat::gfx::Canvas& cv = sbm.canvas();
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    cv.brush().setColor(0);
    cv.fillRect(vb);
    cv.pen().setColor(0xFFFFFF);
    if (fwid > 0) {
        // The width follows the view's scale at the start of the stroke: 10 metres at 2.5 per
        // pixel gives 4 pixels.
        fpenwidth = vw->fmp > 0 ? round32(fwid / vw->fmp) : 1;
        if (fpenwidth <= 0)
            fpenwidth = 1;
    }
    cv.pen().setWidth(fpenwidth);
    // Clipping starts only after the fill, so the clearing isn't limited to the clip region.
    if (clipRgn)
        sbm.dc().selectClipRgn(clipRgn);
    firstx = lastx = x;
    firsty = lasty = y;
    cv.brush().setColor(0xFFFFFF);
    DrawBrush(cv, x, y);
    cv.moveTo(x, y);
    t = TRect{x, y, x, y};
    flast = t;
}

void TrgnDraw::MouseMove(int32_t x, int32_t y) {
    if (!vw || !fdrawing)
        return;
    if (clipRgn)
        rm->mono().dc().selectClipRgn(clipRgn);
    // Must precede doLine, which overwrites `lastx` and `lasty`.
    flast = TRect{std::min(lastx, x), std::min(lasty, y), std::max(lastx, x), std::max(lasty, y)};
    doLine(lastx, lasty, x, y);
    t.left = std::min(t.left, x);
    t.top = std::min(t.top, y);
    t.right = std::max(t.right, x);
    t.bottom = std::max(t.bottom, y);
}

bool TrgnDraw::MouseUp() {
    if (!vw || !fdrawing)
        return false;
    TRect b;
    getBox(b);
    TcanvasBitmap& sbm = rm->mono();
    r = rm->MonoToRgn(b.left, b.top, b.right, b.bottom, sbm.bitmap());
    sbm.dc().selectClipRgn(nullptr);
    fdrawing = false;
    // `fdrawing` is already false here, so a handler may start another stroke; the return value
    // reads `r` after the handler has run.
    if (r)
        onResult.raise(this);
    return r != nullptr;
}

void TrgnDraw::MouseQuit() {
    if (!vw || !fdrawing)
        return;
    rm->mono().dc().selectClipRgn(nullptr);
    fdrawing = false;
}

bool TrgnDraw::Polyline(const Tpoints& points) {
    // An empty list returns before MouseDown, so the previous result stays in `r`.
    if (points.empty())
        return false;
    MouseDown(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i)
        MouseMove(points[i].x, points[i].y);
    return MouseUp();
}

bool TrgnDraw::Polyline(const Txyvalues& line) {
    if (!vw)
        return false;
    Tpoints pts;
    vw->screenXY(line, pts);
    return Polyline(pts);
}

} // namespace qv
