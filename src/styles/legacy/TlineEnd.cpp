/*
 * Paints the decoration at one end of a line: circles, arrow heads, a hammerhead or chevrons.
 * PreDraw runs before the line is drawn and paints the casing; Draw runs after it and paints the
 * body and the side lines round it. Both work in an off-screen bitmap that prepare sizes and
 * places around the vertex. setFrame then turns the bitmap's canvas so that shapes are written
 * with the vertex at the origin and y running into the line; this transform is cleared before the
 * bitmap goes to the target canvas.
 */
#include "styles/legacy/TlineEnd.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Ttrans.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/TlineEndData.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::r_style {

namespace {

bool endDrawsNothing(int32_t type) {
    return type == 0 || type == 7 || type == 9;
}

// Quarter circle points from the angle a0 to a1 (radians, screen sense) about (cx, cy), the
// first point left out.
void quarterArc(Tpoints& out, double cx, double cy, double r, double a0, double a1) {
    constexpr int pieces = 6;
    for (int i = 1; i <= pieces; ++i) {
        const double a = a0 + (a1 - a0) * i / pieces;
        out.push_back({plat::round32(cx + r * std::cos(a)), plat::round32(cy + r * std::sin(a))});
    }
}

} // namespace

// Only the pointer is stored. TlineDraw passes itself while it is still being constructed, so the
// owner's members must not be used here.
TlineEnd::TlineEnd(TlineDraw* owner)
    : bm(std::make_unique<TcanvasBitmap>()), line(owner), trans(std::make_unique<Ttrans>()) {}

TlineEnd::~TlineEnd() = default;

void TlineEnd::load(const TlineEndData* led) {
    if (!led) {
        endType = 0;
        return;
    }
    endType = led->endType;
    size = styleman ? styleman->PixelWidthD(led->size, 1) : std::max(1.0, led->size);
}

// Radius of the curve between the bar, which reaches a to either side, and the stem of half width
// p. It is 2p while the curve ends at least 3 short of the bar's tip: a = 20, p = 4 gives 8. With
// p = 6 the test 18 > 17 holds and b = 11, so the curve ends at 17.
int32_t TlineEnd::hammerheadFillet(int32_t a, int32_t p) {
    int32_t b = 2 * p;
    if (3 * p > a - 3)
        b = a - p - 3;
    // A stem too wide for its bar would give a negative radius: the corners stay square.
    return std::max(0, b);
}

int32_t TlineEnd::halfBaseWidth() const {
    return line ? plat::round32(line->base->width / 2.0) : 0;
}

bool TlineEnd::prepare(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1) {
    // The factor 1.5 leaves room for a corner at (h, h) in any rotation: size 20 gives h = 10, a
    // corner 14.1 pixels from the vertex, and rr = 15.
    const double rr = std::nearbyint(size * 1.5 / 2);
    // The full square is (2r + 1) pixels a side; only its part on the canvas is kept.
    const TRect vis = draw_p::visibleBox(canvas);
    const auto clampTo = [](double v, int32_t lo, int32_t hi) {
        return static_cast<int32_t>(
            std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
    };
    // Clamping is done in doubles, so a vertex far outside cannot overflow. With a visible range
    // of 0 to 800 and a vertex at 900, both edges become 800 and the empty box is rejected below.
    box.left = clampTo(x1 - rr, vis.left, vis.right);
    box.top = clampTo(y1 - rr, vis.top, vis.bottom);
    box.right = clampTo(x1 + rr + 1, vis.left, vis.right);
    box.bottom = clampTo(y1 + rr + 1, vis.top, vis.bottom);
    if (!(rr >= 0) || box.right <= box.left || box.bottom <= box.top) {
        box = {};
        return false;
    }
    const int64_t w = static_cast<int64_t>(box.right) - box.left;
    const int64_t h = static_cast<int64_t>(box.bottom) - box.top;
    if (w * h > (int64_t{1} << 28))
        return false;
    bm->setSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    bmbox = {0, 0, bm->width(), bm->height()};
    // The vertex in bitmap coordinates. It may lie outside the bitmap: a vertex at -5 with the box
    // cut at 0 gives -5, and the visible part of the shape still lands in the right place.
    ox = x1 - box.left;
    oy = y1 - box.top;
    return true;
}

// Needs ox and oy from prepare. The arguments are dx, dy, so theta is measured from the y axis:
// for a line leaving to the right it is a quarter turn, and local y then points right.
void TlineEnd::setFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double theta = trig ? trig->arcTan(dx, dy) : std::atan2(dx, dy);
    trans->move(bm->canvas(), ox, oy, -theta);
}

// The outline runs from the middle of the bar's outer edge round one half to the stem, then back
// along the other half. With a = 20, p = 4 and so b = 8, second goes (0, -4), (20, -4), (20, 4),
// (12, 4) and curves to (4, 12); first mirrors it from (-4, 12) back to (0, -4). The halves are
// handed out separately so that each can carry its own side line.
Tpoints TlineEnd::hammerhead(int32_t a, Tpoints* firstSide, Tpoints* secondSide) const {
    const int32_t p = line ? halfBaseWidth() : a / 3;
    const int32_t b = hammerheadFillet(a, p);
    constexpr double pi = std::numbers::pi;
    Tpoints second{{0, -p}, {a, -p}, {a, p}, {b + p, p}};
    quarterArc(second, b + p, b + p, b, -pi / 2, -pi);
    Tpoints first{{-p, b + p}};
    quarterArc(first, -b - p, b + p, b, 0, -pi / 2);
    first.push_back({-a, p});
    first.push_back({-a, -p});
    first.push_back({0, -p});
    if (firstSide)
        *firstSide = first;
    if (secondSide)
        *secondSide = second;
    Tpoints outline = second;
    outline.insert(outline.end(), first.begin(), first.end());
    return outline;
}

void TlineEnd::arrow(int32_t a, int32_t b, bool pre) {
    plat::gfx::Canvas& cv = bm->canvas();
    const int32_t c = line ? halfBaseWidth() : 0;
    a = std::max(a, c);
    const Tpoints tri{{0, 0}, {-a, b}, {a, b}};
    cv.polygon(tri);
    if (pre || !line)
        return;
    // Local y runs with the line at its start but against it at its finish, so left and right
    // change places.
    TSimplelineDraw* first = isStart ? line->right.get() : line->left.get();
    TSimplelineDraw* second = isStart ? line->left.get() : line->right.get();
    first->Draw(cv, Tpoints{{0, 0}, {-a, b}, {-c, b}});
    second->Draw(cv, Tpoints{{0, 0}, {a, b}, {c, b}});
}

void TlineEnd::PreDraw(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (endDrawsNothing(endType) || !prepare(canvas, x1, y1))
        return;
    plat::gfx::Canvas& cv = bm->canvas();
    cv.copyRect(bmbox, canvas, box);
    // The canvas is left as it was when there is no casing to paint: the back line is under a
    // pixel wide, or roadstatus is 2 or more.
    if (line && (line->base->backwidth < 1 || (styleman && styleman->roadstatus >= 2)))
        return;
    setFrame(x1, y1, x2, y2);
    if (line) {
        cv.pen().setColor(line->base->backcolour);
        // The stroke is centred on the outline, so half of it shows outside the body: a back width
        // of 10 and a width of 6 give a pen of 4, which leaves 2 pixels of casing, as beside the
        // line.
        cv.pen().setWidth(line->base->backwidth - line->base->width);
        // The casing's inside is filled in its own colour; Draw covers it with the line's.
        cv.brush().setColor(line->base->backcolour);
    } else {
        cv.pen().setColor(canvas.pen().color());
        cv.brush().setColor(canvas.brush().color());
    }
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    plat::gfx::DC& dc = bm->dc();
    const int32_t f = plat::round32(size / 2);
    const int32_t g = f / 2;
    switch (endType) {
    case 1:
    case 2:
        dc.beginPath();
        dc.ellipse(-f, -f, f + 1, f + 1);
        dc.endPath();
        dc.strokePath();
        break;
    case 3:
        arrow(f, f, true);
        break;
    case 4:
        arrow(f, g, true);
        break;
    case 5:
        arrow(g, f, true);
        break;
    case 6:
        arrow(f / 4, f, true);
        break;
    case 10: {
        Tpoints outline = hammerhead(f, nullptr, nullptr);
        outline.push_back(outline.front());
        cv.polyline(outline);
        break;
    }
    case 11: {
        const int32_t a = std::max(f, halfBaseWidth());
        cv.polyline(Tpoints{{0, 0}, {-a, f}, {a, f}});
        break;
    }
    default:
        break;
    }
    trans->clear();
    cv.pen().setWidth(1);
    // The whole box is put back; around the shape it holds the pixels copied from the canvas
    // above.
    canvas.draw(box.left, box.top, bm->bitmap());
}

void TlineEnd::Draw(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The same box as PreDraw's for this vertex.
    if (endDrawsNothing(endType) || !prepare(canvas, x1, y1))
        return;
    TSimplelineDraw* first = nullptr;
    TSimplelineDraw* second = nullptr;
    if (line) {
        first = isStart ? line->right.get() : line->left.get();
        second = isStart ? line->left.get() : line->right.get();
    }
    plat::gfx::Canvas& cv = bm->canvas();
    const TColor brushColour = cv.brush().color();
    bm->fill(0xFFFFFF);
    cv.brush().setColor(brushColour);
    // With roadstatus 1 the bitmap stays entirely in the transparent colour, so nothing reaches
    // the canvas.
    if (!styleman || styleman->roadstatus != 1) {
        if (line)
            cv.brush().setColor(line->base->colour);
        cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        cv.pen().setStyle(plat::gfx::TPenStyle::psClear);
        setFrame(x1, y1, x2, y2);
        plat::gfx::DC& dc = bm->dc();
        int32_t h = plat::round32(size / 2);
        if (size > 0 && h < 1)
            h = 1;
        const int32_t l = h / 2;
        switch (endType) {
        case 1:
        case 2: {
            dc.beginPath();
            dc.ellipse(-h, -h, h + 1, h + 1);
            if (endType == 2) {
                const int32_t t = h - std::max(1, plat::round32(size / 8));
                dc.ellipse(-t, -t, t + 1, t + 1);
            }
            dc.endPath();
            dc.fillPath();
            if (!line)
                break;
            // The arcs of the outline beside the line: from the far point round either side to
            // where the line's edge meets the circle.
            const double w = line->base->width / 2.0;
            const double side = std::sqrt(std::max(0.0, static_cast<double>(h) * h - w * w));
            const int32_t ex = plat::round32(w * 1000);
            const int32_t ey = plat::round32(side * 1000);
            if (first && first->linetype() != 19) {
                dc.beginPath();
                dc.arc(-h, -h, h + 1, h + 1, 0, -1000 * h, -ex, ey);
                dc.endPath();
                first->DrawPath(cv);
            }
            if (second && second->linetype() != 19) {
                dc.beginPath();
                dc.arc(-h, -h, h + 1, h + 1, ex, ey, 0, -1000 * h);
                dc.endPath();
                second->DrawPath(cv);
            }
            break;
        }
        case 3:
            arrow(h, h, false);
            break;
        case 4:
            arrow(h, l, false);
            break;
        case 5:
            arrow(l, h, false);
            break;
        case 6:
            arrow(h / 4, h, false);
            break;
        case 10: {
            Tpoints s1;
            Tpoints s2;
            const Tpoints outline = hammerhead(h, &s1, &s2);
            cv.polygon(outline);
            if (first)
                first->Draw(cv, s1);
            if (second)
                second->Draw(cv, s2);
            break;
        }
        case 11:
            if (line) {
                const int32_t a = std::max(l, halfBaseWidth());
                line->base->Draw(cv, Tpoints{{-a, a}, {0, 2 * a}, {a, a}});
                line->base->Draw(cv, Tpoints{{-a, 2 * a}, {0, 3 * a}, {a, 2 * a}});
            }
            break;
        default:
            break;
        }
        trans->clear();
    }
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.pen().setWidth(1);
    bm->transparent = true;
    bm->transparentColour = 0xFFFFFF;
    bm->drawTo(canvas, box.left, box.top);
}

} // namespace qv::r_style
