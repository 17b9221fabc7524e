// Fitting pictures into boxes, the anti-aliased ellipse and the ring-aware polylines and
// polygons of the drawing helpers.
#include "bitmap/Tblend.h"
#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "bitmap/drawing_p.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qv {

using namespace plat::gfx;
using namespace drawing_detail;

namespace {

// Stretches (source copy) with a stretch mode for the call; a Mono1 source draws black and white.
void stretchInto(DC& target, const TRect& to, const DC& source, int32_t sw, int32_t sh,
                 int stretchMode) {
    // The mode found here goes back on exit, so a caller's stretch mode survives the call; a
    // returned 0 counts as a failed change and is not restored.
    const int oldMode = target.setStretchBltMode(stretchMode);
    const bool mono = source.bitmap() && source.bitmap()->format() == PixelFormat::Mono1;
    int32_t oldText = 0;
    int32_t oldBk = 0;
    // When a monochrome source is copied to a colour surface, GDI paints its 0 bits in the text
    // colour and its 1 bits in the background colour, so black and white must be set for the copy
    // and both old colours put back.
    if (mono) {
        oldText = target.setTextColor(0x000000);
        oldBk = target.setBkColor(0xFFFFFF);
    }
    target.stretchBlt(to.left, to.top, to.width(), to.height(), &source, 0, 0, sw, sh, SRCCOPY);
    if (mono) {
        target.setTextColor(oldText);
        target.setBkColor(oldBk);
    }
    if (oldMode != 0)
        target.setStretchBltMode(oldMode);
}

// The current monitor's scale factor (display-mode pixels per desktop pixel); 1 without the
// services object or a monitor list.
double currentMonitorScale() {
    if (!os || !os->monitors)
        return 1.0;
    const TmyMonitors& m = *os->monitors;
    const int32_t i = m.currentIndex();
    if (i < 0 || i >= m.count())
        return 1.0;
    const double f = m.item(i).scalefactor;
    // Only factors strictly between 0 and 16 are used. Zero, negative and larger values fall back
    // to 1, and so does NaN, because it fails both comparisons.
    return f > 0.0 && f < 16.0 ? f : 1.0;
}

// Uses the canvas's current brush, so the caller chooses the margin colour beforehand. fitBox sets
// at most one of ox and oy above 0, and the two bands belong to that direction.
void fillBands(Canvas& canvas, const TboxFit& fit) {
    if (fit.ox > 0 || fit.oy > 0) {
        canvas.fillRect(fit.band1);
        canvas.fillRect(fit.band2);
    }
}

} // namespace

// ---- fitting into boxes

bool TosDraw::fitBox(const TRect& box, int32_t w, int32_t h, TboxFit& fit) {
    // Clears whatever an earlier use left in `fit`, so a refused fit carries no old margins or
    // bands, just an empty rectangle at the box's corner.
    fit = TboxFit{};
    fit.fitted = TRect{box.left, box.top, box.left, box.top};
    // Widened before subtracting, since the difference of two extreme 32-bit coordinates, and the
    // products below, can exceed 32 bits.
    const int64_t bw = int64_t{box.right} - box.left;
    const int64_t bh = int64_t{box.bottom} - box.top;
    if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0)
        return false;
    // The aspect ratios are compared by cross-multiplying, which avoids division. A 200 x 100 box
    // and a 100 x 100 picture give 20000 >= 10000, so the height is filled: fitted width 100, ox
    // 50, bands 0..50 and 150..200. Equal ratios also come here and give ox 0.
    if (bw * h >= int64_t{w} * bh) {
        // Full height; the margins left and right. The right band starts where the picture
        // ends, so that an odd margin leaves no column uncovered.
        const auto fw = static_cast<int32_t>(
            std::min<double>(static_cast<double>(bw),
                             std::nearbyint(static_cast<double>(w) * static_cast<double>(bh) / h)));
        // An odd margin is split unevenly: in a box 101 wide with a fitted width of 50, ox is 51 /
        // 2 = 25, so the left band has 25 columns and the right one 26.
        fit.ox = static_cast<int32_t>((bw - fw) / 2);
        fit.fitted = plat::Bounds(box.left + fit.ox, box.top, fw, static_cast<int32_t>(bh));
        fit.band1 = TRect{box.left, box.top, box.left + fit.ox, box.bottom};
        fit.band2 = TRect{fit.fitted.right, box.top, box.right, box.bottom};
    } else {
        // The picture is relatively wider than the box. A 100 x 50 picture in a 100 x 200 box
        // keeps width 100 and height 50, so oy is 75 and the bands cover rows 0..75 and 125..200.
        const auto fh = static_cast<int32_t>(
            std::min<double>(static_cast<double>(bh),
                             std::nearbyint(static_cast<double>(h) * static_cast<double>(bw) / w)));
        fit.oy = static_cast<int32_t>((bh - fh) / 2);
        fit.fitted = plat::Bounds(box.left, box.top + fit.oy, static_cast<int32_t>(bw), fh);
        fit.band1 = TRect{box.left, box.top, box.right, box.top + fit.oy};
        fit.band2 = TRect{box.left, fit.fitted.bottom, box.right, box.bottom};
    }
    return true;
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box, TRect& used,
                          int32_t sourceWidth, int32_t sourceHeight, int stretchMode) {
    TboxFit fit;
    const bool ok = fitBox(box, sourceWidth, sourceHeight, fit);
    // Set before the check, so that the caller gets an empty rectangle rather than a stale one
    // when nothing is drawn.
    used = fit.fitted;
    if (!ok)
        return;
    const DC source = readerOf(bitmap);
    stretchInto(dcOf(canvas), fit.fitted, source, sourceWidth, sourceHeight, stretchMode);
    fillBands(canvas, fit);
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box, TRect& used,
                          int32_t sourceWidth, int32_t sourceHeight) {
    BitmapToBox(canvas, bitmap, box, used, sourceWidth, sourceHeight, HALFTONE);
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box, TRect& used) {
    BitmapToBox(canvas, bitmap, box, used, bitmap.width(), bitmap.height());
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box) {
    TRect used;
    BitmapToBox(canvas, bitmap, box, used);
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box,
                          int32_t sourceWidth, int32_t sourceHeight) {
    TRect used;
    BitmapToBox(canvas, bitmap, box, used, sourceWidth, sourceHeight);
}

void TosDraw::fitThroughWork(Canvas& canvas, const DC& source, int32_t w, int32_t h,
                             const TRect& box, TColor transparentColour) {
    TboxFit fit;
    if (!fitBox(box, w, h, fit))
        return;
    // `bbm` is resized before the source is read, so the source must not be `bbm` itself. Callers
    // pass another bitmap, such as `stripBM`.
    TcanvasBitmap& b = work(bbm);
    b.setSize(fit.fitted.width(), fit.fitted.height());
    stretchInto(b.dc(), TRect{0, 0, b.width(), b.height()}, source, w, h, HALFTONE);
    // Both fields are set on every call because `bbm` is shared and would otherwise keep the
    // previous caller's transparency. Any negative colour means opaque; 0, black, is a valid
    // transparent colour.
    b.transparent = transparentColour >= 0;
    b.transparentColour = transparentColour;
    b.drawTo(canvas, fit.fitted.left, fit.fitted.top);
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box,
                          TColor transparentColour) {
    const DC source = readerOf(bitmap);
    fitThroughWork(canvas, source, bitmap.width(), bitmap.height(), box, transparentColour);
}

void TosDraw::BitmapToBox(Canvas& canvas, const Bitmap& bitmap, const TRect& box,
                          bool throughWork) {
    // The explicit TColor type selects the transparent-colour overload instead of this one. The
    // two paths also differ at the margins: only the plain form fills them.
    if (throughWork)
        BitmapToBox(canvas, bitmap, box, TColor{-1});
    else
        BitmapToBox(canvas, bitmap, box);
}

void TosDraw::BitmapToBox(Canvas& canvas, Tbm24& raw, const TRect& box) {
    // Without a device context from the raw bitmap, nothing is drawn.
    if (DC* source = raw.getBMdc())
        fitThroughWork(canvas, *source, raw.width(), raw.height(), box, -1);
}

void TosDraw::GraphicToBox(Canvas& canvas, const Bitmap& graphic, const TRect& box,
                           TColor transparentColour) {
    TcanvasBitmap& strip = work(stripBM);
    strip.setSize(graphic.width(), graphic.height());
    // The fill must precede the draw: wherever the graphic paints nothing, the strip keeps the
    // transparent colour and is left out later.
    if (transparentColour >= 0)
        strip.fill(transparentColour);
    strip.canvas().draw(0, 0, graphic);
    BitmapToBox(canvas, strip.bitmap(), box, transparentColour);
}

void TosDraw::GraphicToBox(Canvas& canvas, const Bitmap& graphic, const TRect& box) {
    TboxFit fit;
    if (!fitBox(box, graphic.width(), graphic.height(), fit))
        return;
    TcanvasBitmap& strip = work(stripBM);
    strip.setSize(fit.fitted.width(), fit.fitted.height());
    const DC source = readerOf(graphic);
    stretchInto(strip.dc(), TRect{0, 0, strip.width(), strip.height()}, source, graphic.width(),
                graphic.height(), HALFTONE);
    // The strip already has the fitted size, so fitting it again gives the same rectangle and the
    // copy is one to one. For a 100 x 100 graphic in a 200 x 100 box the strip is 100 x 100 and
    // lands at ox 50 again; this call mainly adds the margins.
    BitmapToBox(canvas, strip.bitmap(), box);
}

void TosDraw::MetafileToBox(Canvas& canvas, const Metafile& metafile, const TRect& box,
                            bool noMargins, TRect& used) {
    TboxFit fit;
    if (!fitBox(box, metafile.mmWidth(), metafile.mmHeight(), fit)) {
        used = fit.fitted;
        return;
    }
    // The bands are filled before playing because the picture may overlap them, through an odd
    // margin or a monitor scale above 1.
    if (!noMargins)
        fillBands(canvas, fit);
    // Taking the same offset off both sides can make this one pixel larger than fit.fitted: with a
    // box 101 wide and a fitted width of 50, ox is 25 and `used` is 51 wide.
    used = TRect{box.left + fit.ox, box.top + fit.oy, box.right - fit.ox, box.bottom - fit.oy};
    TRect target = used;
    const double scale = currentMonitorScale();
    if (scale != 1.0) {
        // Only the far edges move: a `used` width of 200 at scale 1.5 plays 300 wide from the same
        // left, which can reach beyond the box.
        target.right = target.left + static_cast<int32_t>(std::nearbyint(used.width() * scale));
        target.bottom = target.top + static_cast<int32_t>(std::nearbyint(used.height() * scale));
    }
    PlayReport report;
    playMetafile(dcOf(canvas), metafile, target, &report);
    if (!report.complete || report.skipped != 0)
        r_base::log("metafile played in part: " + report.summary());
}

void TosDraw::MetafileToBox(Canvas& canvas, const Metafile& metafile, const TRect& box,
                            TRect& used) {
    MetafileToBox(canvas, metafile, box, false, used);
}

// ---- shapes

void TosDraw::Ellipse(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The corners may come in any order; sorting them keeps the sizes below positive.
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    DC& dc = dcOf(canvas);
    const int32_t w = canvas.pen().width();
    const int32_t d = w / 2;
    // The area includes room for the outline, half the pen on each side. With x1 = 10, x2 = 30 and
    // a pen of 2, d is 1 and bw is 23, starting at x = 9.
    const int32_t bw = x2 + w - x1 + 1;
    const int32_t bh = y2 + w - y1 + 1;
    TcanvasBitmap& e = work(ebm);
    e.setSize(bw * 2, bh * 2);
    e.dc().setStretchBltMode(COLORONCOLOR);
    // The canvas content is copied in first, so that shrinking mixes the ellipse's edge pixels
    // with the real background. COLORONCOLOR enlarges without blending.
    e.dc().stretchBlt(0, 0, bw * 2, bh * 2, &dc, x1 - d, y1 - d, x2 + d + 1 - (x1 - d),
                      y2 + d + 1 - (y1 - d), SRCCOPY);
    e.canvas().brush().assign(canvas.brush());
    e.canvas().pen().assign(canvas.pen());
    // Doubled to come out at the original width after shrinking. The inset of w below is half this
    // doubled pen, which keeps the stroke inside the work bitmap.
    e.canvas().pen().setWidth(w * 2);
    e.canvas().ellipse(w, w, bw * 2 - w, bh * 2 - w);
    const int oldMode = dc.setStretchBltMode(HALFTONE);
    dc.stretchBlt(x1 - d, y1 - d, bw, bh, &e.dc(), 0, 0, bw * 2, bh * 2, SRCCOPY);
    if (oldMode != 0)
        dc.setStretchBltMode(oldMode);
}

void TosDraw::polyline(Canvas& canvas, const Tpoints& points, const TiList& ringCounts) {
    // With one count or none, the counts are not consulted and all points are joined in order.
    if (ringCounts.size() > 1)
        dcOf(canvas).polyPolyline(points, ringCounts);
    else
        canvas.polyline(points);
}

void TosDraw::polygon(Canvas& canvas, const Tpoints& points, const TiList& ringCounts) {
    // All rings go into one call so that, under the alternate fill mode, an inner ring is left as
    // a hole; separate polygons would paint over it.
    if (ringCounts.size() > 1)
        dcOf(canvas).polyPolygon(points, ringCounts);
    else
        canvas.polygon(points);
}

void TosDraw::polyline(DC& dc, const Tpoints& points, const TiList& ringCounts) {
    if (ringCounts.size() > 1)
        dc.polyPolyline(points, ringCounts);
    else
        dc.polyline(points);
}

void TosDraw::polygon(DC& dc, const Tpoints& points, const TiList& ringCounts) {
    if (ringCounts.size() > 1)
        dc.polyPolygon(points, ringCounts);
    else
        dc.polygon(points);
}

void TosDraw::polygon(Canvas& canvas, const Tpoints& points, const TiList& ringCounts,
                      double opacity) {
    const TscreenMetrics screen = screenMetrics();
    polygon(canvas, TRect{0, 0, screen.pixwidth, screen.pixheight}, points, ringCounts, opacity);
}

void TosDraw::polygon(Canvas& canvas, const TRect& clip, const Tpoints& points,
                      const TiList& ringCounts, double opacity) {
    // The plain form fills and outlines by itself, and `clip` plays no part in it.
    if (opacity > 99) {
        polygon(canvas, points, ringCounts);
        return;
    }
    // Without points, the bounds below would keep their inverted starting values.
    if (points.empty())
        return;
    // Starts inside out, so the first point sets all four sides.
    TRect bounds{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                 std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (const TPoint& p : points) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }
    const TRect box = TRect::intersect(bounds, clip);
    // The tint comes first so that the outline lies on top of it at full strength. `clip` limits
    // only the tint; the outline is drawn from the unclipped points.
    getBlend().Tint(canvas, box, points, ringCounts, canvas.brush().color(), opacity);
    polyline(canvas, points, ringCounts);
}

} // namespace qv
