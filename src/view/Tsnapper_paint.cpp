/*
 * Paints the snapping aids over the view: proximity marks, dotted guides with ticks and labels for
 * the line being drawn, a shaded local grid, the mark of the current snap and a zoom banner. Draw
 * runs these parts in a fixed order, and DrawMetaclip is a separate entry. Guides, ticks, grid and
 * proximity marks change the bytes of bm directly through pt0 and rowL, while snap marks and
 * banner go through the Canvas. World coordinates become pixels in guideLine, which hands rounded
 * ends to guideLinePx. drawMeasures also stores guide end points and the tape length in members,
 * so painting changes state.
 */
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "view/TbufLine.h"
#include "view/TmetaClip.h"
#include "view/Tsnapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

// Packs red into the lowest byte, as TColor expects: rgb(255, 255, 0) is 0x00FFFF. The rows of bm
// hold blue first, so these constants suit the pen and brush but not direct pixel writes.
constexpr int32_t rgb(int32_t r, int32_t g, int32_t b) {
    return r | (g << 8) | (b << 16);
}

constexpr int32_t red = rgb(255, 0, 0);
constexpr int32_t darkRed = rgb(160, 0, 0);
constexpr int32_t yellow = rgb(255, 255, 0);
constexpr int32_t cyan = rgb(0, 255, 255);

// Rounds before clamping, so 254.6 becomes 255 and a negative product becomes 0. The long literals
// match the type lround returns, because std::clamp needs one type for its three arguments.
uint8_t clampByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Rounds to the nearest pixel instead of cutting off, so that negative and positive coordinates
// behave alike. The value must fit in 32 bits; guideLine's limit sees to that for the ends of
// guides.
int32_t px(double v) {
    return static_cast<int32_t>(std::lround(v));
}

} // namespace

// Pixel effects go straight into bm's rows: (x, y) lies at (height - y - 1) x rowL + 3x from
// pt0, bytes blue, green, red. Writes outside the bitmap are skipped.
void Tsnapper::guideLinePx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double strength) {
    if (!bm || !pt0)
        return;
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    // The differences are taken in 64 bits, since two far apart 32-bit ends could overflow an
    // int32_t.
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    // The longer axis sets the number of steps, so neither axis moves more than about a pixel per
    // step and the line has no gaps. From (0, 0) to (10, 4) there are 10 steps and 11 pixels.
    const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    // Strength is a percentage applied twice over: 10 gives a factor of 0.8, 30 gives 0.4, and 50
    // or more turns the darkened pixels black.
    const double f = 1 - 2 * strength / 100;
    for (int64_t i = 0; i <= steps; ++i) {
        // Equal ends give no steps; the loop still runs once and the test avoids 0 / 0, so a
        // single pixel is darkened.
        const double t = steps == 0 ? 0 : static_cast<double>(i) / static_cast<double>(steps);
        const int64_t x = x1 + std::llround(t * static_cast<double>(dx));
        const int64_t y = y1 + std::llround(t * static_cast<double>(dy));
        if (x < 0 || y < 0 || x >= w || y >= h)
            continue;
        uint8_t* p = pt0 + (h - y - 1) * rowL + 3 * x;
        // Even steps darken what is there and odd steps are white, which keeps the dotted line
        // visible on light and dark ground. Skipped pixels still count in i, so the pattern stays
        // tied to the start of the line.
        if (i % 2 == 0) {
            for (int c = 0; c < 3; ++c)
                p[c] = clampByte(p[c] * f);
        } else {
            p[0] = p[1] = p[2] = 255;
        }
    }
}

// Takes world coordinates and does the conversion to pixels for its callers. A guide with either
// end more than 1e6 pixels out is left out whole; this test must stay ahead of px, which narrows
// to 32 bits.
void Tsnapper::guideLine(double x1, double y1, double x2, double y2, double strength) {
    double a = 0, b = 0, c = 0, d = 0;
    view->screenXYd(x1, y1, a, b);
    view->screenXYd(x2, y2, c, d);
    // Far ends are clipped to a generous frame so that a guide never walks millions of pixels.
    const double lim = 1e6;
    if (std::fabs(a) > lim || std::fabs(b) > lim || std::fabs(c) > lim || std::fabs(d) > lim)
        return;
    guideLinePx(px(a), px(b), px(c), px(d), strength);
}

// A tick `pixels` long across the direction (dx, dy) (world), centred on (x, y).
void Tsnapper::crossTick(double x, double y, double dx, double dy, int32_t pixels,
                         double strength) {
    const double len = std::hypot(dx, dy);
    // A zero direction has no perpendicular and would divide by zero. Written as a negated test,
    // it turns away NaN as well.
    if (!(len > 0))
        return;
    // mp() is the world length of one pixel, so the tick keeps its screen size at any zoom: 10
    // pixels at 0.5 per pixel reach 2.5 world units to each side.
    const double half = pixels / 2.0 * view->mp();
    const double nx = -dy / len * half;
    const double ny = dx / len * half;
    guideLine(x - nx, y - ny, x + nx, y + ny, strength);
}

// Blends a block of 4 x 4 pixels into the bitmap for each entry of prox, a yellow 2 x 2 core with
// a blue rim. Blocks that overlap blend again over the earlier result.
void Tsnapper::drawProximity() {
    if (!bm || !pt0)
        return;
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    for (const xyzrec& e : prox) {
        int32_t x = 0;
        int32_t y = 0;
        view->screenXY(e.x, e.y, x, y);
        // z is the share of the old pixel that stays, in steps of 0.01: 1 leaves the bitmap as it
        // was and 0 paints the full colour.
        const double keep = std::round(100 * e.z) / 100.0;
        for (int32_t yy = y - 1; yy <= y + 2; ++yy) {
            for (int32_t xx = x - 1; xx <= x + 2; ++xx) {
                if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                    continue;
                uint8_t* p = pt0 + static_cast<std::ptrdiff_t>(h - yy - 1) * rowL + 3 * xx;
                // Pure red pixels are kept, so a proximity mark does not cover anything drawn in
                // that exact colour.
                if (p[2] == 255 && p[1] == 0 && p[0] == 0)
                    continue;
                const bool innerPx = (xx == x || xx == x + 1) && (yy == y || yy == y + 1);
                const uint8_t tr = innerPx ? 255 : 0;
                const uint8_t tg = innerPx ? 255 : 0;
                const uint8_t tb = innerPx ? 0 : 255;
                // Moves each channel towards its target by 1 - keep. With keep 0.75, a red value
                // of 200 on the rim, where the target is 0, becomes 200 - 200 x 0.25 = 150.
                p[2] = clampByte(p[2] + (tr - p[2]) * (1 - keep));
                p[1] = clampByte(p[1] + (tg - p[1]) * (1 - keep));
                p[0] = clampByte(p[0] + (tb - p[0]) * (1 - keep));
            }
        }
    }
}

// Draws everything measured from the last vertex in pxy to the cursor's world position: guides,
// tape length, bearing label and distance ticks. It needs at least one vertex, and relies on Draw
// having checked view.
void Tsnapper::drawMeasures(plat::gfx::Canvas& canvas) {
    const int32_t tool = view->tool;
    if (!(withGuides || tool == 15 || (tool == 7 && withDistance)) || !pxy || pxy->empty())
        return;
    const Txyvalues& xy = *pxy;
    const std::size_t n = xy.size();
    double lx = xy.back().x;
    double ly = xy.back().y;
    const double cx = view->worldx;
    const double cy = view->worldy;
    const double fmp = view->mp();

    // Guides at the last vertex: both perpendiculars and the extension, 700 pixels long. A
    // repeated last vertex has no direction and draws none.
    setproc("Draw a1");
    if (withGuides && n >= 2) {
        const xyrec& p = xy[n - 2];
        const double dx = lx - p.x;
        const double dy = ly - p.y;
        const double len = std::hypot(dx, dy);
        // Without a direction the guides collapse onto the vertex, where nothing snaps to them.
        px0 = px1 = px2 = px3 = lx;
        py0 = py1 = py2 = py3 = ly;
        if (len > 0) {
            // k stretches the last segment to 700 pixels in world units. For a segment (3, 4) at
            // 0.5 per pixel, k is 700 x 0.5 / 5 = 70, so the first perpendicular ends 280 right
            // and 210 down, which is 350 units or 700 pixels away.
            const double k = 700 * fmp / len;
            px1 = lx + k * dy;
            py1 = ly - k * dx;
            px2 = lx - k * dy;
            py2 = ly + k * dx;
            px3 = lx + k * dx;
            py3 = ly + k * dy;
            guideLine(lx, ly, px1, py1, 10);
            guideLine(lx, ly, px2, py2, 10);
            guideLine(lx, ly, px3, py3, 10);
        }
    }

    setproc("Draw a2");
    // A cursor within 0.0001 of the last vertex counts as standing on it. Measuring then starts
    // from the vertex before, as the distance would otherwise be about 0; with a single vertex d
    // stays 0.
    const bool onLast = std::fabs(cx - lx) <= 1e-4 && std::fabs(cy - ly) <= 1e-4;
    double d = onLast ? 0 : std::hypot(cx - lx, cy - ly);
    if (onLast && n >= 2) {
        lx = xy[n - 2].x;
        ly = xy[n - 2].y;
        d = std::hypot(cx - lx, cy - ly);
    }
    // m is the distance rounded to whole grid steps and decides below whether guides and ticks
    // appear. With fgrid 2, a distance of 7.3 gives 8, while 0.9 gives 0 and draws none. The
    // offsets ii and jj stay unrounded.
    double m = d;
    if (fgrid > 0)
        m = std::round(d / fgrid) * fgrid;
    px10 = cx;
    py10 = cy;
    const double ii = cx - lx;
    const double jj = cy - ly;

    setproc("Draw a3");
    if (withGuides && m > 0) {
        // These three points lie as far from the cursor as the cursor lies from the start:
        // straight on, to the right and to the left. From (4, 0) with the cursor at (10, 0) they
        // are (16, 0), (10, -6) and (10, 6).
        px11 = cx + ii;
        py11 = cy + jj;
        px12 = cx + jj;
        py12 = cy - ii;
        px13 = cx - jj;
        py13 = cy + ii;
        guideLine(cx, cy, px11, py11, 10);
        crossTick(px11, py11, ii, jj, 10, 20);
        crossTick((cx + lx) / 2, (cy + ly) / 2, ii, jj, 10, 30);
        const double len = std::hypot(ii, jj);
        if (len > 0) {
            const double ux = ii / len;
            const double uy = jj / len;
            // The three rays of 300 pixels are fainter and show the direction even where the
            // equal-distance guides are short.
            const double far = 300 * fmp;
            guideLine(cx, cy, cx + uy * far, cy - ux * far, 6);
            guideLine(cx, cy, cx - uy * far, cy + ux * far, 6);
            guideLine(cx, cy, cx + ux * far, cy + uy * far, 6);
            guideLine(cx, cy, cx + jj, cy - ii, 10);
            guideLine(cx, cy, cx - jj, cy + ii, 10);
            // Each tick gets the direction of its own ray, because crossTick turns it a quarter
            // and so draws across that ray.
            crossTick(cx + jj, cy - ii, jj, -ii, 10, 20);
            crossTick(cx - jj, cy + ii, -jj, ii, 10, 20);
        }
    }

    setproc("Draw a4");
    TbufLine* painter = fliveMan ? &fliveMan->bufLine() : nullptr;
    const int32_t xi = view->cursorx;
    const int32_t yi = view->cursory;
    if ((withDistance || tool == 15) && painter && bm) {
        // tapeLength covers the placed segments alone; the part up to the cursor is added just in
        // the text.
        tapeLength = 0;
        for (std::size_t k = 1; k < n; ++k)
            tapeLength += std::hypot(xy[k].x - xy[k - 1].x, xy[k].y - xy[k - 1].y);
        // On the last vertex d was set to the length of the final segment, which the sum already
        // holds, so adding it would count that segment twice. For (0, 0), (3, 4), (3, 10) the tape
        // reads 11 on the last vertex and 13 with the cursor at (3, 12).
        const std::string text = onLast ? dimStr(tapeLength) : dimStr(tapeLength + d);
        lastTapeLength = text;
        const int32_t tw = canvas.textWidth(text);
        // The label moves to the left of the cursor when it would pass the right edge. With the
        // edge at 800, the cursor at 760 and a width of 50, 842 is too far and the text starts at
        // 710.
        const int32_t lx0 = xi + tw + 32 > view->box.right ? xi - tw : xi + 32;
        painter->hjustify = 0;
        painter->vjustify = 8;
        painter->textout(*bm, canvas, lx0, yi + 32, text, 85, static_cast<TColor>(yellow));
        // The painter is shared, so its justification is set back to 6 after this label; the
        // bearing label below sets none of its own.
        painter->hjustify = 6;
        painter->vjustify = 6;
    }

    setproc("Draw a5");
    if (!onLast && painter && bm && units) {
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        view->screenXY(lx, ly, ax, ay);
        view->screenXY(cx, cy, bx, by);
        const double pixels =
            std::hypot(static_cast<double>(bx - ax), static_cast<double>(by - ay));
        // A stretch of 60 pixels or less on the screen gets no label, for want of room.
        if (pixels > 60) {
            // With the arguments in x, y order the angle runs clockwise from the positive y axis.
            // Due east gives 90 degrees; due west gives -90, which the next step turns into 270.
            double bearing = std::atan2(cx - lx, cy - ly);
            if (bearing < 0)
                bearing += 2 * M_PI;
            std::string text = units->angleStr(bearing * 57.29577951308232, 1, true);
            if (n >= 2)
                text = dimStr(d) + "  " + text;
            // The canvas is used again by later parts, so the font size is put back after the
            // label.
            const int32_t saved = canvas.font().size();
            canvas.font().setSize(os ? os->fontsize(7) : 7);
            painter->textout(*bm, canvas, (ax + bx) / 2, (ay + by) / 2, text, 65,
                             static_cast<TColor>(rgb(255, 255, 255)));
            canvas.font().setSize(saved);
        }
    }

    setproc("Draw a6");
    if (fgrid > 0 && m > 0) {
        const double len = std::hypot(ii, jj);
        if (len > 0) {
            const double ux = ii / len;
            const double uy = jj / len;
            // Up to eleven ticks, one grid step apart, centred on the cursor and each one step
            // long. Those at or behind the start are skipped: with m 4 and fgrid 2, k = -2 gives 0
            // and is left out, k = -1 gives 2 and is drawn.
            for (int k = -5; k <= 5; ++k) {
                if (!(m + k * fgrid > 0))
                    continue;
                const double tx = cx + k * fgrid * ux;
                const double ty = cy + k * fgrid * uy;
                const double hx = -uy * fgrid / 2;
                const double hy = ux * fgrid / 2;
                guideLine(tx - hx, ty - hy, tx + hx, ty + hy, 20);
            }
        }
    }
}

// Darkens the grid lines within 100 pixels of the raw cursor. It stays off while the guides are
// shown.
void Tsnapper::drawLocalGrid() {
    if (!(fgrid > 0) || !(gridstep > 0) || !bm || !pt0 || withGuides)
        return;
    const int32_t w = bm->width();
    const int32_t h = bm->height();
    const double fmp = view->mp();
    if (!(std::isfinite(fmp) && fmp > 0))
        return;
    // The view may have zoomed out since the grid was set: the drawn step coarsens as the grid
    // rule does, so that no more lines are walked than fit 3 pixels apart.
    double step = gridstep;
    // With a grid step of 1 and 2 units per pixel the lines would be half a pixel apart; one round
    // makes the step 10, or 5 pixels. The test for a finite step ends the loop if the value
    // overflows.
    while (step / fmp <= 3 && std::isfinite(step))
        step *= 10;
    if (!std::isfinite(step))
        return;
    const double left = view->leftx();
    const double top = view->topy();
    // The square of 100 pixels round the raw cursor, in metres.
    const double wx1 = left + (rawCursorx - 100 - view->box.left) * fmp;
    const double wx2 = left + (rawCursorx + 100 - view->box.left) * fmp;
    // World y grows upwards and screen rows grow downwards, so the lower edge of the square gives
    // the smaller value wy1.
    const double wy1 = top - (rawCursory + 100 - view->box.top) * fmp;
    const double wy2 = top - (rawCursory - 100 - view->box.top) * fmp;
    // Darkens one pixel of grid line number k. The bounds test comes first, as the callers pass
    // columns and rows that may lie outside the bitmap.
    const auto shade = [&](int32_t x, int32_t y, int64_t k) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        if (k >= 0 && k % 10 != 0 && (x + y) % 2 == 0)
            return;
        const double r =
            std::hypot(static_cast<double>(x - rawCursorx), static_cast<double>(y - rawCursory));
        if (r >= 100)
            return;
        uint8_t* p = pt0 + static_cast<std::ptrdiff_t>(h - y - 1) * rowL + 3 * x;
        // The shade fades outwards: factor 0.5 at the cursor, 0.75 at 50 pixels and nearly 1 at
        // the rim. Where a column and a row cross, a pixel can be darkened twice.
        const double f = 0.5 + 0.5 * r / 100;
        for (int c = 0; c < 3; ++c)
            p[c] = clampByte(p[c] * f);
    };
    // Line numbers must stay whole and exact in a double for the walk to move on.
    const double kmax = 1e15;
    if (!(std::fabs(wx1 / step) < kmax && std::fabs(wx2 / step) < kmax &&
          std::fabs(wy1 / step) < kmax && std::fabs(wy2 / step) < kmax))
        return;
    // At most the lines that fit in 200 pixels: the step is more than 3 pixels.
    for (int64_t k = static_cast<int64_t>(std::trunc(wx1 / step)) + 1;; ++k) {
        // The position is worked out from the line number each time, so rounding errors do not add
        // up along the walk.
        const double x = static_cast<double>(k) * step;
        if (x >= wx2)
            break;
        const int32_t col = px((x - left) / fmp) + view->box.left;
        for (int32_t y = rawCursory - 100; y <= rawCursory + 100; ++y)
            shade(col, y, k);
    }
    for (int64_t k = static_cast<int64_t>(std::trunc(wy1 / step)) + 1;; ++k) {
        const double y = static_cast<double>(k) * step;
        if (y >= wy2)
            break;
        const int32_t row = px((top - y) / fmp) + view->box.top;
        for (int32_t x = rawCursorx - 100; x <= rawCursorx + 100; ++x)
            shade(x, row, k);
    }
}

// Draws the mark that belongs to snapType at the snapped pixel; types without a case draw nothing.
// The clear brush set first keeps the outline marks from covering what lies beneath.
void Tsnapper::drawMark(plat::gfx::Canvas& canvas) {
    if (snapType <= 0)
        return;
    const int32_t x = snapXi;
    const int32_t y = snapYi;
    auto& pen = canvas.pen();
    auto& brush = canvas.brush();
    brush.setStyle(plat::gfx::TBrushStyle::bsClear);
    try {
        switch (snapType) {
        case 1:
            pen.setColor(red);
            pen.setWidth(2);
            canvas.ellipse(x - 12, y - 12, x + 13, y + 13);
            break;
        case 2:
            pen.setColor(red);
            pen.setWidth(2);
            canvas.ellipse(x - 6, y - 6, x + 7, y + 7);
            canvas.moveTo(x, y);
            canvas.lineTo(view->cursorx, view->cursory);
            break;
        case 3:
        case 9: {
            pen.setColor(red);
            // A hit on an end gets a thicker and slightly larger square. Without snapG it is drawn
            // as an ordinary hit.
            const bool atEnd = snapG && snapG->hits().isAnEnd;
            pen.setWidth(atEnd ? 4 : 2);
            canvas.rectangle(x - 6, y - 6, atEnd ? x + 8 : x + 7, atEnd ? y + 8 : y + 7);
            break;
        }
        case 4:
            pen.setColor(darkRed);
            pen.setWidth(2);
            canvas.rectangle(x - 4, y - 4, x + 5, y + 5);
            break;
        case 6:
            pen.setColor(darkRed);
            pen.setWidth(1);
            brush.setColor(yellow);
            canvas.ellipse(x - 3, y - 3, x + 3, y + 3);
            break;
        case 7: {
            pen.setColor(darkRed);
            pen.setWidth(1);
            brush.setColor(red);
            canvas.ellipse(x - 4, y - 4, x + 4, y + 4);
            // The first vertex is marked as well, in yellow, beside the red dot at the snapped
            // point.
            if (pxy && !pxy->empty()) {
                int32_t fx = 0, fy = 0;
                view->screenXY(pxy->front().x, pxy->front().y, fx, fy);
                brush.setColor(yellow);
                canvas.ellipse(fx - 4, fy - 4, fx + 4, fy + 4);
            }
            break;
        }
        case 10:
        case 11: {
            const Tgob* gob = snapBoxGob();
            if (gob && !gob->caption().empty()) {
                pen.setColor(snapType == 10 ? darkRed : rgb(160, 0, 255));
                pen.setWidth(2);
                // A turned label does not fit an upright rectangle, so its corner points are drawn
                // instead.
                if (gob->labelRotation != 0)
                    canvas.polyline(snapBox.pt);
                else
                    canvas.rectangle(snapBox.box);
                if (snapType == 10) {
                    pen.setColor(rgb(200, 160, 0));
                    canvas.ellipse(snapBox.inx - 12, snapBox.iny - 12, snapBox.inx + 12,
                                   snapBox.iny + 12);
                }
            }
            pen.setWidth(1);
            brush.setColor(cyan);
            canvas.ellipse(snapBox.inx - 3, snapBox.iny - 3, snapBox.inx + 3, snapBox.iny + 3);
            if (snapBox.linelabelmode >= 1) {
                brush.setColor(red);
                canvas.ellipse(lineXi - 3, lineYi - 3, lineXi + 3, lineYi + 3);
            }
            break;
        }
        case 12:
            pen.setColor(darkRed);
            pen.setWidth(2);
            canvas.rectangle(x - 6, y - 6, x + 7, y + 7);
            break;
        case 14:
            pen.setColor(rgb(0, 0, 255));
            pen.setWidth(2);
            canvas.rectangle(x - 6, y - 6, x + 6, y + 6);
            break;
        case 17:
            pen.setColor(darkRed);
            pen.setWidth(1);
            brush.setColor(cyan);
            canvas.ellipse(x - 4, y - 4, x + 4, y + 4);
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // A mark that cannot be drawn is left out; the pen and brush are reset below.
    }
    // Pen and brush go back to fixed defaults, not to what they held before. This runs after a
    // caught exception too, so later drawing does not inherit a half-set state.
    pen.setColor(0);
    pen.setWidth(1);
    brush.setStyle(plat::gfx::TBrushStyle::bsSolid);
}

// A saved scale above 0 means there is a view to return to, and only then is the banner shown.
void Tsnapper::drawBanner(plat::gfx::Canvas& canvas) {
    if (!(savedView.scale > 0))
        return;
    const std::string text = os ? os->wd("navigate", "Detailed zoom: Press \"Home\" to return")
                                : std::string("Detailed zoom: Press \"Home\" to return");
    canvas.font().setStyle({});
    // The width is measured after the font style is reset, since the style affects it. The
    // rectangle then leaves 5 pixels on either side of the text, which starts at 10.
    const int32_t tw = canvas.textWidth(text);
    canvas.brush().setColor(yellow);
    canvas.pen().setColor(yellow);
    canvas.rectangle(5, 5, tw + 15, 20);
    canvas.pen().setColor(0);
    canvas.textOut(10, 8, text);
}

void Tsnapper::Draw(plat::gfx::Canvas& canvas) {
    // The helpers called below use view without testing it, so this check has to come before them.
    if (!view)
        return;
    setproc("Draw a0");
    drawProximity();
    for (const TPoint& p : guideVertices) {
        canvas.pen().setColor(red);
        canvas.pen().setWidth(1);
        canvas.brush().setColor(yellow);
        canvas.ellipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    }
    drawMeasures(canvas);
    setproc("Draw a7");
    drawLocalGrid();
    drawMark(canvas);
    drawBanner(canvas);
    setproc("");
}

void Tsnapper::DrawMetaclip() {
    setproc("DrawMetaclip");
    if (!bm || !view || !fliveMan || !fliveMan->metaclip)
        return;
    const int32_t tool = view->tool;
    // The clip is drawn for these tools alone, and then just while it is active.
    if (tool != 6 && tool != 7 && tool != 8 && tool != 16 && tool != 61 && tool != 63)
        return;
    if (fliveMan->metaclip->isActive())
        fliveMan->metaclip->Draw(*bm);
}

} // namespace qv
