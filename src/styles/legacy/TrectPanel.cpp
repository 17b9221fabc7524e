/*
 * Draws caption panels with their shadow, border and callout, and separate arrows. A panel's
 * outline is computed once per drawing as a closed list of points, and the shadow, the fill, the
 * clip for the leader and the border all use that list. Painting order matters: the background is
 * saved before anything is painted, then come shadow, fill, leader and border, while a speech
 * bubble gets one joint frame instead of the last two. Arrows draw their line first, cut short
 * near the tip, and then the head in a scaled frame of its own.
 */
#include "styles/legacy/TrectPanel.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/Ttrans.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TarrowData.h"
#include "styles/legacy/TpanelData.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace qv::r_style {

namespace {

using plat::round32;
using plat::gfx::Region;

// Without a style manager a millimetre counts as one pixel, so 2.4 gives 2.
int32_t pixels(double mms) {
    return styleman ? styleman->PixelWidth(mms) : round32(mms);
}

// A point at angle theta (degrees) on the circle of radius r round (cx, cy): 0 straight up,
// growing clockwise on the screen.
TPoint bend(int32_t cx, int32_t cy, int32_t r, double theta) {
    const double a = theta * std::numbers::pi / 180;
    return {cx + round32(r * std::sin(a)), cy - round32(r * std::cos(a))};
}

// The list must not be empty, since the first point seeds the box.
TRect boundsOf(const Tpoints& pts) {
    TRect b{pts.front().x, pts.front().y, pts.front().x, pts.front().y};
    for (const TPoint& p : pts) {
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

// All four edges count as inside.
bool inside(const TRect& r, TPoint p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Combines the canvas's clip with a region (RGN_DIFF clips it away, RGN_OR adds it back).
void clipWith(plat::gfx::Canvas& canvas, const Region& rgn, int mode) {
    if (plat::gfx::DC* dc = canvas.handle())
        dc->extSelectClipRgn(&rgn, mode);
}

// The clear pen keeps an outline from being added to the shape. It is set back to solid afterwards
// because the canvas keeps its pen between calls; the brush stays changed.
void fillPolygon(plat::gfx::Canvas& canvas, const Tpoints& pts, TColor colour) {
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(colour);
    canvas.pen().setStyle(plat::gfx::TPenStyle::psClear);
    canvas.polygon(pts);
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
}

} // namespace

// ---- TrectPanel

TrectPanel::TrectPanel()
    : line(std::make_unique<TSimplelineDraw>()), bm(std::make_unique<TcanvasBitmap>()),
      trans(std::make_unique<Ttrans>()) {
    clear();
}

TrectPanel::~TrectPanel() = default;

// The sizes are converted to pixels here, so they follow the style manager as it is at the time of
// the call. The constructor relies on this for its starting values, which is why the border object
// must be made first.
void TrectPanel::clear() {
    line->clear();
    hmargin = pixels(2);
    vmargin = pixels(1);
    tipsize = pixels(3);
    backType = 1;
    colour = 0xFFFFFF;
    arrowType = 0;
    arrowPath = 5;
    opacity = 60;
    shadow = 0;
}

// A null record leaves the panel unchanged. The tint is worked into the colour here, so drawing
// needs only the one result, and the millimetre sizes become pixels.
void TrectPanel::load(TpanelData* pd) {
    if (!pd)
        return;
    colour = r_colour::FadeColour(0xFFFFFF, pd->colour, pd->tint);
    opacity = pd->opacity;
    backType = pd->backType;
    vmargin = pixels(pd->vmargin);
    hmargin = pixels(pd->hmargin);
    shadow = pixels(pd->shadow);
    line->load(pd->linedata.get());
}

// A box 30 high with a margin of 10 gives min(20, 15) = 15, so the arcs at top and bottom never
// overlap. The sums are done in 64 bits so that doubling cannot overflow, and an upside-down box
// gives 0.
int32_t TrectPanel::cornerRadius(const TRect& box) const {
    // The lesser of twice the margin and half the height: a margin read from a file may be huge.
    const int64_t twice = int64_t{2} * hmargin;
    const int64_t half = (int64_t{box.bottom} - box.top) / 2;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min(twice, half)));
}

// The rotation is in radians and, with y growing downwards, a positive one turns the box
// clockwise. Kind 0 still gets a rectangle, although it is neither filled nor bordered, because a
// leader needs an outline to stop at. An unknown kind gives an empty list, which callers must
// check for.
Tpoints TrectPanel::outline(const TRect& box, double rotation) const {
    Tpoints pts;
    const int32_t l = box.left;
    const int32_t t = box.top;
    const int32_t r = box.right;
    const int32_t b = box.bottom;
    if (backType == 0 || backType == 1) {
        pts = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    } else if (backType == 2) {
        // Each corner is an arc of ten points in steps of 10 degrees, clockwise from the top
        // right. For a box of 100 by 40 at the origin with radius 12, the first arc has its centre
        // at (87, 12) and runs from (87, 0) to (99, 12). The last arc ends at 360 degrees, on the
        // starting point, which closes the outline.
        const int32_t rad = cornerRadius(box);
        pts.push_back({l + rad, t});
        const struct {
            int32_t cx;
            int32_t cy;
            int32_t from;
        } arcs[] = {{r - rad - 1, t + rad, 0},
                    {r - rad - 1, b - rad - 1, 90},
                    {l + rad, b - rad - 1, 180},
                    {l + rad, t + rad, 270}};
        for (const auto& a : arcs)
            for (int i = 0; i <= 9; ++i)
                pts.push_back(bend(a.cx, a.cy, rad, a.from + i * 10));
    }
    if (rotation != 0 && !pts.empty()) {
        const double cx = (l + static_cast<double>(r)) / 2;
        const double cy = (t + static_cast<double>(b)) / 2;
        const double s = std::sin(rotation);
        const double c = std::cos(rotation);
        for (TPoint& p : pts) {
            const double dx = p.x - cx;
            const double dy = p.y - cy;
            p = {round32(cx + dx * c - dy * s), round32(cy + dx * s + dy * c)};
        }
    }
    return pts;
}

// The base is at right angles to the line from tip to centre and two ninths of its length. With
// the centre at (90, 10) and the tip at (90, 100), u is 0 and v is -10, so the base runs from (80,
// 10) to (100, 10).
Tpoints TrectPanel::gettip(const TRect& b, TPoint tip) {
    const double cx = (b.left + static_cast<double>(b.right)) / 2;
    const double cy = (b.top + static_cast<double>(b.bottom)) / 2;
    const double u = (cx - tip.x) / 9;
    const double v = (cy - tip.y) / 9;
    return {tip, {round32(cx + v), round32(cy - u)}, {round32(cx - v), round32(cy + u)}, tip};
}

void TrectPanel::Draw(plat::gfx::Canvas& canvas, const TRect& box, double rotation) {
    Draw(canvas, box, rotation, std::nullopt);
}

// An exception derived from std::exception is reported and not passed on, so one failed panel does
// not stop the rest of the drawing. doDraw takes the mark by reference, which lets the report name
// the last stage reached. The clearAll call is there because a throw can skip the unclip that
// pairs with a saveclip.
void TrectPanel::Draw(plat::gfx::Canvas& canvas, const TRect& box, double rotation,
                      std::optional<TPoint> tip) {
    const char* mark = "a1";
    size_t count = 0;
    try {
        doDraw(canvas, box, rotation, tip, mark);
        return;
    } catch (const std::exception&) {
        count = outline(box, rotation).size();
    }
    trans->clearAll();
    r_base::YoNumbers(std::string("i_style.TcaptionDraw draw: ") + mark, box.left, box.top,
                      box.right, box.bottom, static_cast<double>(count), opacity);
}

void TrectPanel::doDraw(plat::gfx::Canvas& canvas, const TRect& box, double rotation,
                        std::optional<TPoint> tip, const char*& mark) {
    mark = "a1";
    const Tpoints pts = outline(box, rotation);
    // An empty outline falls back to the plain box, since boundsOf needs at least one point.
    const TRect b = pts.empty() ? box : boundsOf(pts);
    // The work box: the outline, any tip outside it and the shadow.
    TRect s{b.left - 4, b.top - 4, b.right + 4, b.bottom + 4};
    // A tip at exactly (0, 0) counts as unset here, so it neither widens the work box nor gets a
    // leader.
    const bool tipCounts = tip && !(tip->x == 0 && tip->y == 0);
    const bool outside = tipCounts && !inside(s, *tip);
    if (outside) {
        s.left = std::min(s.left, tip->x - tipsize);
        s.top = std::min(s.top, tip->y - tipsize);
        s.right = std::max(s.right, tip->x + tipsize);
        s.bottom = std::max(s.bottom, tip->y + tipsize);
    }
    // The shadow falls to the right and down, so only those two sides grow.
    if (shadow > 0) {
        s.right += shadow;
        s.bottom += shadow;
    }
    // The work bitmaps hold only what can be seen of the work box.
    const TRect vis = draw_p::visibleBox(canvas);
    s = {std::max(s.left, vis.left), std::max(s.top, vis.top), std::min(s.right, vis.right),
         std::min(s.bottom, vis.bottom)};
    // The clipped box may be empty or inverted; the bitmap steps are then skipped, while direct
    // drawing on the canvas goes on.
    const bool hasWork = s.right > s.left && s.bottom > s.top;
    const TRect sbox{0, 0, s.right - s.left, s.bottom - s.top};
    const bool bubble = tip && arrowType == 2;
    Tpoints tipPts;
    if (bubble)
        tipPts = gettip(b, *tip);

    mark = "a2";
    // The background has to be copied before the shadow and the fill cover it. Opacity 0 paints no
    // fill and 100 hides what lies beneath, so neither needs the copy.
    const bool translucent = opacity > 0 && opacity < 100 && backType != 0 && hasWork;
    if (translucent) {
        bm->setSize(sbox.right, sbox.bottom);
        bm->canvas().copyRect(sbox, canvas, s);
    }
    if (backType != 0 && opacity > 0 && !pts.empty()) {
        if (shadow > 0 && hasWork) {
            if (!sbm)
                sbm = std::make_unique<TcanvasBitmap>();
            sbm->setSize(sbox.right, sbox.bottom);
            // The bitmap takes the background from the work box moved by the shadow offset, but
            // the outline is drawn in it unmoved. Putting the bitmap back at the moved position
            // therefore shifts the black shape by the offset. Around the shape the bitmap equals
            // the canvas, so blending changes nothing there.
            sbm->canvas().copyRect(
                sbox, canvas,
                {s.left + shadow, s.top + shadow, s.right + shadow, s.bottom + shadow});
            Tpoints moved = pts;
            for (TPoint& p : moved)
                p = {p.x - s.left, p.y - s.top};
            fillPolygon(sbm->canvas(), moved, 0);
            if (bubble) {
                Tpoints t = tipPts;
                for (TPoint& p : t)
                    p = {p.x - s.left, p.y - s.top};
                fillPolygon(sbm->canvas(), t, 0);
            }
            if (!blend)
                blend = std::make_unique<Tblend>();
            blend->PercentBlend(canvas, sbm->bitmap(), s.left + shadow, s.top + shadow, 40);
        }
        mark = "a3";
        fillPolygon(canvas, pts, colour);
        if (bubble)
            fillPolygon(canvas, tipPts, colour);
        if (translucent) {
            if (!blend)
                blend = std::make_unique<Tblend>();
            // The fill was painted solid, and the saved background is now blended back over it:
            // opacity 60 returns 40 percent of the background.
            blend->PercentBlend(canvas, bm->bitmap(), s.left, s.top, 100 - opacity);
        }
    }

    mark = "a6";
    if (bubble) {
        trans->saveclip(canvas);
        // Panel and wedge are joined into one region so that the frame runs round both, with no
        // border line across the place where they meet. The ordinary border is skipped by the
        // return below.
        Region joined = pts.empty() ? Region() : Region::polygon(pts, plat::gfx::WINDING);
        joined.combine(joined, Region::polygon(tipPts, plat::gfx::WINDING), plat::gfx::RGN_OR);
        if (plat::gfx::DC* dc = canvas.handle()) {
            if (opacity == 100)
                dc->fillRgn(joined, plat::gfx::Brush::solid(colour));
            dc->frameRgn(joined, plat::gfx::Brush::solid(line->colour), line->width, line->width);
        }
        trans->unclip();
        return;
    }
    // The leader comes before the border, so the border is drawn over the place where they meet.
    if (tip && arrowType != 0 && outside && !pts.empty())
        leader(canvas, box, rotation, *tip, pts, b);
    mark = "z";
    if (backType != 0 && !pts.empty())
        line->Draw(canvas, pts);
}

void TrectPanel::leader(plat::gfx::Canvas& canvas, const TRect& box, double rotation, TPoint tip,
                        const Tpoints& pts, const TRect& b) {
    const int32_t cx = round32((b.left + static_cast<double>(b.right)) / 2);
    const int32_t cy = round32((b.top + static_cast<double>(b.bottom)) / 2);
    if (tip.x == cx && tip.y == cy)
        return;
    trans->saveclip(canvas);
    // The path is computed from the panel's centre, so the panel's area is clipped away to keep
    // the leader from showing across it, which matters most for a translucent or unfilled panel.
    clipWith(canvas, Region::polygon(pts, plat::gfx::WINDING), plat::gfx::RGN_DIFF);
    Tpoints path;
    double a = 0;
    TstyleMan::ArrowPath(tipsize, cx, cy, tip.x, tip.y, arrowPath, rotation, box, path, a);
    const TColor lc = line->colour;
    switch (arrowType) {
    case 1:
        line->Draw(canvas, path);
        break;
    case 4: {
        // The square round the tip is cut from the clip while the line is drawn, so a thick line
        // cannot stick out past the point, and is added back for the head. With tipsize 12, e is 3
        // and i is 6: the head reaches 12 back from the tip and 3.6 to either side. At angle 0 it
        // points up.
        const int32_t e = tipsize / 4;
        const Region square(tip.x - e, tip.y - e, tip.x + e, tip.y + e);
        clipWith(canvas, square, plat::gfx::RGN_DIFF);
        line->Draw(canvas, path);
        clipWith(canvas, square, plat::gfx::RGN_OR);
        const double s = std::sin(-a);
        const double c = std::cos(-a);
        const double i = 2.0 * e;
        const Tpoints head{
            tip,
            {round32(tip.x + 2 * i * s - 0.6 * i * c), round32(tip.y + 2 * i * c + 0.6 * i * s)},
            {round32(tip.x + 2 * i * s + 0.6 * i * c), round32(tip.y + 2 * i * c - 0.6 * i * s)},
            tip};
        fillPolygon(canvas, head, lc);
        break;
    }
    case 5: {
        line->Draw(canvas, path);
        const int32_t r = tipsize / 2;
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(lc);
        canvas.pen().setStyle(plat::gfx::TPenStyle::psClear);
        canvas.ellipse(tip.x - r, tip.y - r, tip.x + r, tip.y + r);
        canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        break;
    }
    case 6: {
        // The line stops at a circle one pixel larger than the ring, which leaves the inside of
        // the ring empty. The ring has 13 points 30 degrees apart, the last repeating the first to
        // close it, and is drawn after the circle is back in the clip.
        const int32_t r = tipsize / 2 + 1;
        const Region circle = Region::ellipse(tip.x - r, tip.y - r, tip.x + r, tip.y + r);
        clipWith(canvas, circle, plat::gfx::RGN_DIFF);
        line->Draw(canvas, path);
        clipWith(canvas, circle, plat::gfx::RGN_OR);
        Tpoints ring;
        for (int i = 0; i <= 12; ++i)
            ring.push_back(bend(tip.x, tip.y, r - 1, i * 30));
        line->Draw(canvas, ring);
        break;
    }
    default:
        break;
    }
    trans->unclip();
}

// ---- TarrowDraw

TarrowDraw::TarrowDraw() = default;

TarrowDraw::~TarrowDraw() = default;

// With neither a record nor a style manager the present values stay, so clear then changes
// nothing.
void TarrowDraw::load(const TarrowData* ad) {
    if (!ad && styleman)
        ad = styleman->defArrow.get();
    if (!ad)
        return;
    curved = ad->curved;
    colour = ad->colour;
    linewidth = ad->linewidth;
    size = ad->size;
    tipType = ad->tipType;
}

void TarrowDraw::Draw(plat::gfx::Canvas& canvas, int32_t tipx, int32_t tipy, int32_t endx,
                      int32_t endy) {
    Draw(canvas, Tpoints{{tipx, tipy}, {endx, endy}});
}

// The first point is the tip. A curve needs at least three points and is replaced by 51 samples of
// itself; fewer points are joined by a straight line even when curved is set.
void TarrowDraw::Draw(plat::gfx::Canvas& canvas, const Tpoints& points) {
    if (points.empty())
        return;
    draw_p::plainPen(canvas, std::max(1, pixels(linewidth)), colour);
    Tpoints pts = points;
    if (curved && points.size() > 2) {
        draw_p::ensureGeometry();
        Tsinuous curve;
        curve.setXYi(points);
        pts.clear();
        for (int i = 0; i <= 50; ++i) {
            double x = 0;
            double y = 0;
            curve.getXY(x, y, i / 50.0);
            pts.push_back({round32(x), round32(y)});
        }
    }
    if (!trans)
        trans = std::make_unique<Ttrans>();
    const bool masked = tipType >= 2;
    if (masked) {
        trans->saveclip(canvas);
        // The line is cut back round the tip so that its blunt end does not show beside the point.
        // The barbed head is notched to half its size from the tip, so it uses a quarter of the
        // size and the line still runs into the head; the other kinds use half.
        const int32_t r = pixels(tipType == 4 ? size / 4 : size / 2);
        clipWith(canvas,
                 Region::ellipse(pts[0].x - r, pts[0].y - r, pts[0].x + r + 1, pts[0].y + r + 1),
                 plat::gfx::RGN_DIFF);
    }
    canvas.polyline(pts);
    if (masked)
        trans->unclip();
    // The head is drawn after the mask is lifted, as the mask covers the tip. It takes its
    // direction from the first two points, which on a curve are neighbouring samples, and a single
    // point gets no head.
    if (pts.size() >= 2)
        arrowHead(canvas, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
}

void TarrowDraw::arrowHead(plat::gfx::Canvas& canvas, int32_t tipx, int32_t tipy, int32_t x,
                           int32_t y) {
    const double px = styleman ? styleman->PixelWidthD(size) : size;
    // A head of no size has nothing to draw (and a ring's inner radius would divide by it).
    if (tipType < 2 || tipType == 2 || tipType > 6 || !(size > 0) || !(px > 0))
        return;
    const double dx = x - tipx;
    const double dy = y - tipy;
    const double len = std::hypot(dx, dy);
    // When both points coincide there is no direction, so the head lies along the x axis instead
    // of dividing by zero.
    const double ux = len > 0 ? dx / len : 1;
    const double uy = len > 0 ? dy / len : 0;
    if (!trans)
        trans = std::make_unique<Ttrans>();
    canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    canvas.pen().setWidth(1);
    canvas.pen().setColor(colour);
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas.brush().setColor(colour);
    // The head is drawn in a frame with the tip at (0, 0), the line running towards +x and 200
    // units to the head size. A head of 20 pixels has scale 0.1, so the triangle's corners at
    // (173, ±100) lie about 17 pixels back and 10 to each side.
    trans->move(canvas, tipx, tipy, uy, ux, px / 200);
    switch (tipType) {
    case 3:
        canvas.polygon(Tpoints{{0, 0}, {173, 100}, {173, -100}});
        break;
    case 4:
        canvas.polygon(Tpoints{{0, 0}, {200, 100}, {100, 0}, {200, -100}});
        break;
    case 5:
        canvas.ellipse(-100, -100, 100, 100);
        break;
    case 6:
        if (plat::gfx::DC* dc = canvas.handle()) {
            // The ring is as thick as the line: width 0.3 and size 2 give 30 units, so the inner
            // radius is 70. ALTERNATE filling leaves the inner ellipse as a hole. A line at least
            // half as wide as the head leaves no inner radius, and the ring becomes a full disc.
            const int32_t inner = 100 - round32(linewidth * 200 / size);
            dc->setPolyFillMode(plat::gfx::ALTERNATE);
            dc->beginPath();
            dc->ellipse(-100, -100, 100, 100);
            if (inner > 0)
                dc->ellipse(-inner, -inner, inner, inner);
            dc->endPath();
            dc->fillPath();
        }
        break;
    default:
        break;
    }
    // The frame set by move must not outlast the head, or later drawing would be placed and scaled
    // by it.
    trans->clear();
}

} // namespace qv::r_style
