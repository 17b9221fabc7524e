/*
 * Works out which stretch of a polyline segment is visible and prepares the canvas for drawing it.
 * A walk can take a segment's ends and length from segmentOf and the box from visibleBox, then
 * pass both to segmentWindow to learn the distances to draw between. The pen functions and
 * rightArrow change the canvas's own pen, font and brush and do not restore them, so a caller must
 * set what its next drawing needs.
 */
#include "styles/legacy/r_styleDraw_p.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv::r_style::draw_p {

// Reads point i + 1 as well, so i may be at most xy.size() - 2.
Tsegment segmentOf(const Tpoints& xy, size_t i) {
    Tsegment s;
    s.x1 = xy[i].x;
    s.y1 = xy[i].y;
    s.x2 = xy[i + 1].x;
    s.y2 = xy[i + 1].y;
    s.len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    if (s.len > 0) {
        s.ux = (s.x2 - s.x1) / s.len;
        s.uy = (s.y2 - s.y1) / s.len;
    }
    return s;
}

Twindow segmentWindow(double x1, double y1, double x2, double y2, double len, const TRect& box,
                      double margin) {
    // Liang-Barsky clipping of the parameter range 0..1 against the grown box.
    const double left = box.left - margin;
    const double right = box.right + margin;
    const double top = box.top - margin;
    const double bottom = box.bottom + margin;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double t0 = 0;
    double t1 = 1;
    // Example: a segment from (0, 0) to (100, 0) with a box from 20 to 60 across and margin 5
    // gives t0 = 15/100 and t1 = 65/100, so the result is 15 to 65.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it is either wholly outside it or not limited by
        // it, and dividing by p would fail.
        if (p[i] == 0) {
            if (q[i] < 0)
                return {len, len};
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (!(t0 <= t1))
        return {len, len};
    return {t0 * len, t1 * len};
}

void ensureGeometry() {
    if (!trig)
        trig = new Ttrig();
    if (!lineman)
        lineman = new TlineMan();
}

TRect visibleBox(plat::gfx::Canvas& canvas) {
    if (!canvas.handle())
        return {};
    return canvas.clipRect();
}

void geometricPen(plat::gfx::Canvas& canvas, int32_t width, TColor colour, bool roundEnds) {
    using namespace plat::gfx;
    const int style = PS_GEOMETRIC | PS_SOLID | (roundEnds ? PS_ENDCAP_ROUND : PS_ENDCAP_FLAT);
    canvas.pen().setHandle(Pen::extCreate(style, width, colour));
}

void plainPen(plat::gfx::Canvas& canvas, int32_t width, TColor colour) {
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setWidth(width);
    canvas.pen().setColor(colour);
}

void rightArrow(plat::gfx::Canvas& canvas, int32_t cx, int32_t cy) {
    canvas.font().setName("WingDings");
    canvas.font().setColor(0);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (plat::gfx::DC* dc = canvas.handle())
        dc->setBkMode(plat::gfx::TRANSPARENT);
    const std::string arrow = "\xC3\xA8"; // "è"
    const auto ext = canvas.textExtent(arrow);
    canvas.textOut(cx - ext.cx / 2, cy - ext.cy / 2, arrow);
}

} // namespace qv::r_style::draw_p
