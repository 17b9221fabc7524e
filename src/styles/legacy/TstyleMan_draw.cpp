// The style manager's object drawing: previews, map objects, captions and leader paths.

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "bitmap/TosDraw.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFancyLineData.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TFontData.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TcaptionData.h"
#include "styles/legacy/TcaptionDraw.h"
#include "styles/legacy/TcolourRange.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TfillDraw.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/TrectPanel.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/TtextDraw.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

// Draws with whichever style is current, through renderer objects the manager keeps and reuses for
// symbols, lines, fills, text and captions. The usual path is to set ppmm, load the style's record
// into the matching renderer, adjust the loaded values for greying, ghosting or selection, and
// then draw. Patch shows a style in a small box, and RangePatch builds a row of such boxes by
// making a temporary style current. Polygon fills its area first and then hands its rings to
// Polyline for the boundary, while the caption methods share one caption renderer and record the
// last box and angle drawn. The order matters because the renderers, the clip and the flags are
// shared state that carries over from one call to the next.
constexpr double pi = std::numbers::pi;

double arcTan(double opposite, double adjacent) {
    // Runs before trig is used, so a caller need not have set the geometry up first.
    r_style::draw_p::ensureGeometry();
    return trig->arcTan(opposite, adjacent);
}

// 21 points of the cubic from p0 to p3 at t = 0, 1/20, ..., 1, rounded.
void bezier(Tpoints& a, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
            double y3) {
    // Points are appended and the list is not cleared, so a caller can add a straight piece after
    // the curve. Using i / 20.0 makes the last parameter exactly 1, so the curve ends on p3.
    for (int i = 0; i <= 20; ++i) {
        double x = 0;
        double y = 0;
        Tsinuous::GetBezier(x, y, i / 20.0, x0, y0, x1, y1, x2, y2, x3, y3);
        a.push_back({plat::round32(x), plat::round32(y)});
    }
}

using plat::round32;
using plat::gfx::TBrushStyle;
using plat::gfx::TPenStyle;

constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kRedPen = 0x0000FF;
constexpr TColor kBluePen = 0xFF0000;

// Greyed colour of a disabled preview: the mean of the three bytes in all three.
TColor greyed(TColor c) {
    // Negative values are not plain RGB colours and pass through unchanged.
    if (c < 0)
        return c;
    // The three bytes are averaged and then rounded. Yellow, 0x00FFFF, gives 85 + 85 + 0 = 170,
    // which is 0xAA, so the result is 0xAAAAAA.
    const double g =
        std::nearbyint((c & 0xFF) / 3.0 + ((c >> 8) & 0xFF) / 3.0 + ((c >> 16) & 0xFF) / 3.0);
    const auto v = static_cast<TColor>(g);
    return v | (v << 8) | (v << 16);
}

// Greys every colour a loaded line renderer draws with: its four lines, their dots and back
// lines (which the line ends take too), its symbols and its rows of marks.
void greyLine(r_style::TlineDraw& ld) {
    // This changes the loaded renderer and not the style record, so it has to run after load and
    // before Draw.
    for (r_style::TSimplelineDraw* sl :
         {ld.base.get(), ld.left.get(), ld.right.get(), ld.centre.get()}) {
        sl->colour = greyed(sl->colour);
        sl->dotcolour = greyed(sl->dotcolour);
        sl->backcolour = greyed(sl->backcolour);
    }
    ld.symbol1->colour = greyed(ld.symbol1->colour);
    ld.symbol2->colour = greyed(ld.symbol2->colour);
    // Effects hold their colour as text, which may be a name. It is resolved to a number, greyed
    // and written back as decimal text. Effects of type 0 are left alone, and so are all three
    // when there is no style manager to resolve names.
    for (r_style::TeffectData* e :
         {ld.lefteffect.get(), ld.righteffect.get(), ld.centreeffect.get()})
        if (e->effectType != 0 && styleman)
            e->colourStr = std::to_string(greyed(styleman->colourFromName(e->colourStr)));
}

// Greys every colour a loaded fill renderer draws with, its second fill's too.
void greyFill(r_style::TfillDraw& fd) {
    // Works on the loaded renderer, so it belongs between load and Draw, as greyLine does.
    fd.colour = greyed(fd.colour);
    fd.edgecolour = greyed(fd.edgecolour);
    fd.dotcolour = greyed(fd.dotcolour);
    for (r_style::TSimplelineDraw* h : {fd.hatch1.get(), fd.hatch2.get()}) {
        h->colour = greyed(h->colour);
        h->dotcolour = greyed(h->dotcolour);
        h->backcolour = greyed(h->backcolour);
    }
    fd.symbol1->colour = greyed(fd.symbol1->colour);
    fd.symbol2->colour = greyed(fd.symbol2->colour);
    // Recurses through the chain of second fills and stops at the first renderer that has none.
    if (fd.secondFd)
        greyFill(*fd.secondFd);
}

std::string withoutSection(const std::string& value) {
    std::string v = value;
    // The two bytes are the UTF-8 form of the section sign.
    const std::string mark = "\xC2\xA7";
    // The search restarts from the beginning after each removal, so a mark formed by the bytes
    // that close up is removed too: C2 C2 A7 A7 becomes C2 A7 and then nothing.
    for (std::size_t p = v.find(mark); p != std::string::npos; p = v.find(mark))
        v.erase(p, mark.size());
    return v;
}

// True when the key occurs anywhere within a line, not just at its start, so a longer key that
// contains this one also counts.
bool mentions(const plat::TStringList& lines, std::string_view key) {
    for (int i = 0; i < lines.count(); ++i)
        if (lines[i].find(key) != std::string::npos)
            return true;
    return false;
}

TRect boundsOf(const Tpoints& a) {
    // The list must not be empty, because the box starts from its first point.
    TRect b{a.front().x, a.front().y, a.front().x, a.front().y};
    for (const TPoint& p : a)
        b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x),
             std::max(b.bottom, p.y)};
    // One past the last pixel, within 32 bits.
    b.right += b.right < INT32_MAX ? 1 : 0;
    // Together with the step for the right edge this makes the box half open: points (0,0) and
    // (10,5) give left 0, top 0, right 11, bottom 6. An edge already at INT32_MAX stays there,
    // since adding one would overflow.
    b.bottom += b.bottom < INT32_MAX ? 1 : 0;
    return b;
}

// A vertex mark: a narrow triangle drawn at twice the size and reduced into 10 x 10 pixels on
// white, with the mask of the pixels that are not white (white is transparent).
void makeVertexImage(std::unique_ptr<TcanvasBitmap>& image,
                     std::unique_ptr<plat::gfx::Bitmap>& mask, TColor colour) {
    // The colour must not be white, or the mask would come out empty. The apex at (10,0) lands at
    // (5,0) after the reduction, the middle of the image's top edge, and Polyline relies on that
    // when it places the mark.
    TcanvasBitmap big(20, 20);
    big.fill(0xFFFFFF);
    plat::gfx::Canvas& bc = big.canvas();
    bc.pen().setStyle(TPenStyle::psClear);
    bc.brush().setStyle(TBrushStyle::bsSolid);
    bc.brush().setColor(colour);
    bc.polygon(Tpoints{{10, 0}, {13, 20}, {7, 20}});
    image = std::make_unique<TcanvasBitmap>(10, 10);
    image->fill(0xFFFFFF);
    // HALFTONE averages the source pixels, so the slanted sides get intermediate shades. Those
    // shades are not white, so the mask keeps them as part of the mark.
    image->dc().setStretchBltMode(plat::gfx::HALFTONE);
    image->canvas().stretchDraw({0, 0, 10, 10}, big.bitmap());
    mask = std::make_unique<plat::gfx::Bitmap>();
    mask->resize(10, 10, plat::gfx::PixelFormat::Mono1);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            mask->setRawPixel(x, y, (image->bitmap().pixel(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0);
}

// Describes the whole list as a single ring, for callers that passed no ring sizes.
TiList wholeRing(const Tpoints& a) {
    return {static_cast<int32_t>(a.size())};
}

// The direction at vertex i of a line: the segment's for the ends of an open line, else the
// bisector of the two segments; none (false) beside a segment of no length.
bool vertexDirection(const Tpoints& a, size_t i, bool closed, double& ux, double& uy) {
    // Unit vector from one vertex to another, or false when they coincide. The coordinates become
    // double before the subtraction, so points far apart cannot overflow 32 bits.
    const auto unit = [&a](size_t from, size_t to, double& x, double& y) {
        const double dx = double(a[to].x) - a[from].x;
        const double dy = double(a[to].y) - a[from].y;
        const double len = std::hypot(dx, dy);
        if (len == 0)
            return false;
        x = dx / len;
        y = dy / len;
        return true;
    };
    const size_t n = a.size();
    double ix = 0;
    double iy = 0;
    double ox = 0;
    double oy = 0;
    const bool first = i == 0 && !closed;
    const bool last = i + 1 == n && !closed;
    // The ends of an open line have one neighbour, so that one segment decides. The list needs at
    // least two points.
    if (first)
        return unit(0, 1, ux, uy);
    if (last)
        return unit(n - 2, n - 1, ux, uy);
    // A closed ring repeats its first point as its last, so the neighbour before vertex 0 is n - 2
    // and the one after vertex n - 1 is 1. Using the duplicate itself would give a segment of no
    // length.
    const size_t prev = i == 0 ? n - 2 : i - 1;
    const size_t next = i + 1 == n ? 1 : i + 1;
    if (!unit(prev, i, ix, iy) || !unit(i, next, ox, oy))
        return false;
    // Adding two unit vectors gives their bisector whatever the segment lengths: arriving along
    // (1,0) and leaving along (0,1) gives (1,1), scaled to about (0.71,0.71).
    const double bx = ix + ox;
    const double by = iy + oy;
    const double len = std::hypot(bx, by);
    // The sum is zero when the line doubles straight back on itself, and then there is no bisector
    // to return.
    if (len == 0)
        return false;
    ux = bx / len;
    uy = by / len;
    return true;
}

} // namespace

// Builds the leader from the label at (x, y) to the tip, replacing what a held. The angle is 0 for
// an arrow pointing up the screen, pi / 2 for right, pi for down and -pi / 2 for left. An unlisted
// path type leaves a empty and the angle untouched.
void TstyleMan::ArrowPath(int32_t tipsize, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                          int32_t pathType, double labelRotation, const TRect& extent, Tpoints& a,
                          double& arrowangle) {
    a.clear();
    // Type 5 picks one of the two curves: 4 when the horizontal gap is the larger, else 3, which
    // also takes a tie. The 64-bit subtraction keeps distant points from overflowing.
    if (pathType == 5)
        pathType = std::abs(int64_t{x} - tipx) > std::abs(int64_t{y} - tipy) ? 4 : 3;
    const TPoint tip{tipx, tipy};
    // A quarter of the straight distance, which scales the control points of the curves so that
    // their bend grows with the leader.
    const double s = std::hypot(double(tipx) - x, double(tipy) - y) / 4;
    const double sr = std::sin(labelRotation);
    const double cr = std::cos(labelRotation);
    switch (pathType) {
    case 0:
        a = {{x, y}, tip};
        // The vertical difference is taken as y - tipy because screen y grows downwards, which
        // makes a tip directly above the label give angle 0.
        arrowangle = arcTan(double(tipx) - x, double(y) - tipy);
        break;
    case 1: {
        // The corner is kept at least one and a half tip sizes from the tip, so that the last leg
        // is longer than the arrowhead. With tipsize 10, tipx 100 and x 105, m is 15 and the
        // leader starts at 115. A label level with the tip moves to the right.
        const int32_t m = plat::round32(1.5 * tipsize);
        x = x >= tipx ? std::max(x, tipx + m) : std::min(x, tipx - m);
        a = {{x, y}, {x, tipy}, tip};
        arrowangle = arcTan(double(tipx) - x, 0);
        break;
    }
    case 2: {
        // The same clearance as in type 1, applied to y because here the last leg is vertical.
        const int32_t m = plat::round32(1.5 * tipsize);
        y = y >= tipy ? std::max(y, tipy + m) : std::min(y, tipy - m);
        a = {{x, y}, {tipx, y}, tip};
        arrowangle = y < tipy ? pi : 0;
        break;
    }
    case 3: {
        // The curve leaves the label along its own vertical, turned by labelRotation, and arrives
        // horizontally. It stops one tipsize short of the tip.
        const bool fromLeft = x < tipx;
        const double endx = fromLeft ? double(tipx) - tipsize : double(tipx) + tipsize;
        const double x1 = y < tipy ? x - 2 * s * sr : x + 2 * s * sr;
        const double y1 = y < tipy ? y + 2 * s * cr : y - 2 * s * cr;
        bezier(a, x, y, x1, y1, fromLeft ? endx - s : endx + s, tipy, endx, tipy);
        // A straight piece bridges the gap left for the arrowhead, so that the head sits on a
        // level line. With no tipsize the curve already ends on the tip, and adding it would make
        // a segment of no length.
        if (tipsize > 0)
            a.push_back(tip);
        arrowangle = tipx < x ? -pi / 2 : pi / 2;
        break;
    }
    case 4: {
        // The counterpart of type 3 with the axes exchanged: it leaves along the label's own
        // horizontal and arrives vertically.
        const bool fromAbove = y < tipy;
        const double endy = fromAbove ? double(tipy) - tipsize : double(tipy) + tipsize;
        const double x1 = x < tipx ? x + 2 * s * cr : x - 2 * s * cr;
        const double y1 = x < tipx ? y + 2 * s * sr : y - 2 * s * sr;
        bezier(a, x, y, x1, y1, tipx, fromAbove ? endy - s : endy + s, tipx, endy);
        if (tipsize > 0)
            a.push_back(tip);
        arrowangle = tipy < y ? 0 : pi;
        break;
    }
    case 6: {
        // Type 6 chooses its route by where the tip lies relative to the label's box. A tip level
        // with the box gets one horizontal line, which starts at the tip's height and not at y.
        const bool aboveOrBelow = tipy < extent.top || tipy > extent.bottom;
        if (aboveOrBelow) {
            // Splits the box's width for a tip above or below it. With a box from 0 to 100, q is
            // 25: a tip at 50 gets one vertical line, a tip at 120 goes across and then
            // vertically, and a tip at 10 goes vertically and then across.
            const int32_t q = (extent.right - extent.left) / 4;
            const bool middle = tipx >= extent.left + q && tipx <= extent.right - q;
            const bool beside = tipx < extent.left || tipx > extent.right;
            if (middle || beside) {
                if (middle)
                    a = {{tipx, y}, tip};
                else
                    a = {{x, y}, {tipx, y}, tip};
                arrowangle = tipy >= y ? pi : 0;
            } else {
                a = {{x, y}, {x, tipy}, tip};
                arrowangle = tipx >= x ? pi / 2 : -pi / 2;
            }
        } else {
            a = {{x, tipy}, tip};
            arrowangle = tipx >= x ? pi / 2 : -pi / 2;
        }
        break;
    }
    default:
        break;
    }
}

// ---- previews

void TstyleMan::DefaultCanvas(plat::gfx::Canvas& canvas) {
    // Puts pen, brush and font back to known values, so that what a preview set does not leak into
    // the next drawing on the canvas.
    canvas.pen().setWidth(1);
    canvas.pen().setStyle(TPenStyle::psSolid);
    canvas.pen().setColor(0);
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(0xFFFFFF);
    canvas.font().setName("Arial");
    canvas.font().setSize(9);
    canvas.font().setStyle(0);
}

// Thirteen points over one full period, with a swing of a quarter of the box's height. In a box
// 120 wide and 40 high from the origin, point 3 is at x 30 and y 20 + 40 / 4 = 30, below the
// middle since y grows downwards.
Tpoints TstyleMan::sinePreview(const TRect& box) {
    Tpoints a;
    for (int i = 0; i <= 12; ++i)
        a.push_back(
            {box.left + round32((double(box.right) - box.left) * i / 12),
             round32((double(box.top) + box.bottom) / 2 +
                     (double(box.bottom) - box.top) * std::sin(i * std::numbers::pi / 6) / 4)});
    return a;
}

// Twenty-five points 15 degrees apart. The last is at 360 degrees and comes back to the first, so
// the list is a closed ring.
Tpoints TstyleMan::ellipsePreview(const TRect& box) {
    Tpoints a;
    for (int i = 0; i <= 24; ++i) {
        const double t = i * 15 * std::numbers::pi / 180;
        a.push_back(
            {round32((double(box.right) - box.left) * std::cos(t) / 2 + (box.left + box.right) / 2),
             round32((double(box.top) + box.bottom) / 2 +
                     (double(box.bottom) - box.top) * std::sin(t) / 2)});
    }
    return a;
}

bool TstyleMan::Patch(plat::gfx::Canvas& canvas, const TRect& box, double ppmm_) {
    // Draws the enabled look, with a border unless the manager is set to show fills alone.
    return Patch(canvas, box, ppmm_, !fillOnly, true);
}

// Returns false when there is no current style, when the object type has no preview or when a fill
// preview throws. Past the first check, a normal finish goes through DefaultCanvas, whichever case
// ran.
bool TstyleMan::Patch(plat::gfx::Canvas& canvas, const TRect& box, double ppmm_, bool withborder,
                      bool enabled) {
    r_style::Tstyledef* def = fstyleDef;
    if (!def)
        return false;
    ppmm = ppmm_;
    if (!trans)
        trans = std::make_unique<Ttrans>();
    const TPoint centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    bool result = true;
    switch (def->obType) {
    case 1:
        symbol->load(def->Symbol.get());
        // Unless actual sizes are wanted, the symbol is fitted to 80 percent of the box's height:
        // a box 20 high gives size 16. This has to follow load, which brings in the style's own
        // size.
        if (!actualSizePointsInPatch)
            symbol->size = std::nearbyint(0.8 * (double(box.bottom) - box.top));
        if (!enabled)
            symbol->colour = greyed(symbol->colour);
        symbol->Draw(canvas, centre.x, centre.y);
        break;
    case 2: {
        const Tpoints a = def->straightPreview
                              ? Tpoints{{box.left, centre.y}, {box.right, centre.y}}
                              : sinePreview(box);
        line->load(def);
        if (!enabled)
            greyLine(*line);
        line->Draw(canvas, a, false);
        // The caption's symbol is shown when the style's own definition mentions one. The text
        // "just_symbol" is passed in place of a real caption.
        if (mentions(def->thisdef, "caption.symbol.type") && def->cap) {
            caption->load(def->cap.get());
            caption->setcaption("just_symbol");
            TPoint at = centre;
            if (caption->lineJustify != 50) {
                // The point at that percent of the line's length.
                double total = 0;
                for (size_t i = 1; i < a.size(); ++i)
                    total += std::hypot(double(a[i].x) - a[i - 1].x, double(a[i].y) - a[i - 1].y);
                // Turns the percentage into a distance along the line. With segments of 40 and 60
                // and a lineJustify of 75, want is 75; the first segment uses up 40, and the point
                // lies 35 / 60 of the way along the second.
                double want = std::clamp(caption->lineJustify, 0.0, 100.0) / 100 * total;
                // The end of the line is the fallback if rounding leaves a little distance over
                // after the last segment.
                at = a.back();
                for (size_t i = 1; i < a.size(); ++i) {
                    const double seg =
                        std::hypot(double(a[i].x) - a[i - 1].x, double(a[i].y) - a[i - 1].y);
                    // Segments of no length are passed over, which also keeps the division below
                    // from dividing by zero.
                    if (seg > 0 && want <= seg) {
                        at = {round32(a[i - 1].x + (a[i].x - a[i - 1].x) * want / seg),
                              round32(a[i - 1].y + (a[i].y - a[i - 1].y) * want / seg)};
                        break;
                    }
                    want -= seg;
                }
            }
            TRect unused;
            caption->draw(canvas, at.x, at.y, unused);
        }
        break;
    }
    case 6:
    case 53: {
        // Records the stage reached, so that the message in the handler can tell where a failure
        // happened.
        const char* mark = "a";
        try {
            TRect patch = box;
            // Type 53 shares the box: the fill takes the left half, and the symbol is drawn in the
            // right half at the end.
            if (def->obType == 53)
                patch.right = (box.left + box.right) / 2;
            r_style::TFillData* fd = def->Fill.get();
            Tpoints ring;
            // Partial opacity or a fill type other than 1 needs the fill renderer. The remaining
            // fills, and a style with no fill record, are drawn as one plain rectangle further
            // down.
            if (fd && ((fd->opacity >= 1 && fd->opacity <= 99) || fd->filltype != 1)) {
                mark = "b";
                // Polygon leaves its view in this renderer, and a preview has none, so the old
                // pointer is dropped before loading.
                fill->view = nullptr;
                // The preview keeps the edge narrow in the working record.
                if (fd->edgewidth > 4)
                    fd->edgewidth = 4.0;
                // Loading comes after the edge has been narrowed, so the renderer works with the
                // narrowed width. That change is made in the style's own record and outlasts the
                // preview.
                fill->load(def);
                if (!enabled)
                    greyFill(*fill);
                mark = "c";
                // Pairs with the unclip at the end of this branch.
                trans->clip(canvas, patch.left, patch.top, patch.right, patch.bottom);
                plat::gfx::Region ellipse;
                const bool oval = withborder && !def->rectangularPreview;
                if (oval) {
                    ring = ellipsePreview(patch);
                    // Intersecting with the patch clip already in force confines the fill to the
                    // oval and keeps it inside the patch.
                    ellipse = plat::gfx::Region::polygon(ring, plat::gfx::ALTERNATE);
                    if (plat::gfx::DC* dc = canvas.handle())
                        dc->extSelectClipRgn(&ellipse, plat::gfx::RGN_AND);
                }
                const Tpoints boxRing{{patch.left, patch.top},
                                      {patch.right, patch.top},
                                      {patch.right, patch.bottom},
                                      {patch.left, patch.bottom},
                                      {patch.left, patch.top}};
                const TiList five{5};
                // An edge that lies inside the shape is drawn as part of the fill, so the renderer
                // is given the ring to follow and its point count before Draw.
                if (fill->edgewidth >= 1 && !fill->edgeOut) {
                    ring = boxRing;
                    fill->pa = &ring;
                    fill->pp = &five;
                }
                mark = "d";
                fill->Draw(canvas, patch);
                // An edge that lies outside the shape would be cut off by the patch clip. That
                // clip is ended and the shape's own area is excluded, which leaves just the
                // surroundings to paint. The unclip after this block then closes the clip saved
                // here.
                if (withborder && fill->edgeOut) {
                    mark = "e";
                    trans->unclip();
                    trans->saveclip(canvas);
                    if (fill->edgewidth > 0)
                        if (plat::gfx::DC* dc = canvas.handle()) {
                            // The area to exclude is the oval if one was used, else the whole
                            // patch.
                            const plat::gfx::Region inside =
                                oval ? ellipse : plat::gfx::Region(patch);
                            dc->extSelectClipRgn(&inside, plat::gfx::RGN_DIFF);
                        }
                    if (def->rectangularPreview)
                        fill->DrawPerimeter(canvas, patch);
                    else
                        fill->DrawPerimeter(canvas, ring.empty() ? boxRing : ring, patch);
                }
                trans->unclip();
            } else if (!fd || fd->opacity > 0) {
                mark = "f";
                // The tint fades the colour from white. A style without a fill record takes the
                // default fill's colour as it is.
                TColor c =
                    fd ? r_colour::FadeColour(0xFFFFFF, fd->colour, fd->tint) : defFill->colour;
                if (!enabled)
                    c = greyed(c);
                canvas.brush().setStyle(TBrushStyle::bsSolid);
                canvas.brush().setColor(c);
                canvas.pen().setStyle(TPenStyle::psClear);
                // GDI draws a rectangle one pixel smaller each way when the pen is clear, so one
                // is added to the right and bottom to fill the patch.
                canvas.rectangle(patch.left, patch.top, patch.right + 1, patch.bottom + 1);
                canvas.pen().setStyle(TPenStyle::psSolid);
            }
            mark = "g";
            // If no ring was built above, the border follows the patch. The right and bottom come
            // in by one because they lie just outside the patch, and a line drawn on them would
            // fall beyond it.
            if (ring.empty())
                ring = {{patch.left, patch.top},
                        {patch.right - 1, patch.top},
                        {patch.right - 1, patch.bottom - 1},
                        {patch.left, patch.bottom - 1},
                        {patch.left, patch.top}};
            if (withborder) {
                line->load(def);
                // The border comes after the fill, so that it lies on top of it.
                line->Draw(canvas, ring, true);
            } else if (fillOnly) {
                // A dotted outline marks the extent of a fill shown without its border, since a
                // pale fill could otherwise be lost against the background.
                canvas.pen().setStyle(TPenStyle::psDot);
                canvas.pen().setColor(0);
                canvas.pen().setWidth(1);
                canvas.brush().setStyle(TBrushStyle::bsClear);
                canvas.polyline(ring);
                canvas.pen().setStyle(TPenStyle::psSolid);
            }
            mark = "h";
            // Unlike the line preview, this one also accepts a symbol inherited from the style
            // this one is based on.
            if ((mentions(def->thisdef, "caption.symbol.type") ||
                 mentions(def->basedondef, "caption.symbol.type")) &&
                def->cap) {
                // The preview keeps the caption symbol small in the working record.
                if (def->cap->symbol && def->cap->symbol->size > 8)
                    def->cap->symbol->size = 8.0;
                caption->load(def->cap.get());
                caption->setcaption("just_symbol");
                if (caption->symbol->symbolType != "none") {
                    trans->clip(canvas, patch.left, patch.top, patch.right, patch.bottom);
                    TRect unused;
                    caption->draw(canvas, centre.x, centre.y, unused);
                    trans->unclip();
                }
            }
            if (def->obType == 53) {
                symbol->load(def->Symbol.get());
                // Takes the full height of the box, and replaces the size that load brought in.
                symbol->size = double(box.bottom) - box.top;
                symbol->Draw(canvas, (patch.right + box.right) / 2, centre.y);
            }
        } catch (const std::exception&) {
            // The failure is reported with the stage letter, and the preview returns false instead
            // of passing the exception on. Drawing then continues to the canvas reset.
            r_base::yo(std::string("Patch: ") + mark);
            result = false;
        }
        break;
    }
    case 20:
        text->load(def->Text.get());
        // The sample is the style's own caption, drawn at half the box's height.
        text->Draw(&canvas, centre.x, centre.y, (box.bottom - box.top) / 2, def->caption, nullptr);
        break;
    default:
        result = false;
        break;
    }
    DefaultCanvas(canvas);
    return result;
}

void TstyleMan::RangePatch(plat::gfx::Canvas& canvas, const TRect& box, r_style::Tstylesetrec* ssr,
                           r_style::TcolourRange& cr, double ppmm_, bool enabled) {
    // Disabled colours: the mean of the three bytes, truncated.
    const auto grey = [enabled](TColor c) {
        if (enabled || c < 0)
            return c;
        // Integer division truncates, so the result can differ by one from greyed: 0x000101 gives
        // 2 / 3 = 0 here, where greyed rounds to 1.
        const int32_t g = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
        return g | (g << 8) | (g << 16);
    };
    const TColor ground = enabled ? 0xFFFFFF : 0xC0C0C0;
    canvas.brush().setStyle(TBrushStyle::bsSolid);
    canvas.brush().setColor(ground);
    canvas.rectangle(box);
    const int32_t n = cr.getcount();
    const double w = double(box.right) - box.left;
    // The screen's own scale is preferred, and the caller's is used when that is unknown or not
    // positive.
    const double screen = os && os->screenPPMM() > 0 ? os->screenPPMM() : ppmm_;
    r_style::Tstyledef def;
    // One style patch of a band's style at a size and colour.
    const auto stylePatch = [&](const std::string& name, double size, TColor colour, TRect sub) {
        // Range types other than "fill" and "line" are drawn as point symbols. Colour ranges do
        // not reach this helper.
        const int32_t obType = cr.fType == "fill" ? 6 : cr.fType == "line" ? 2 : 1;
        // A band with no style name uses "default". If the style is not found, the band keeps the
        // ground already painted.
        if (!getStyle(ssr, name.empty() ? "default" : name, obType, def))
            return;
        canvas.brush().setStyle(TBrushStyle::bsSolid);
        canvas.brush().setColor(ground);
        canvas.fillRect(sub);
        // The inset leaves a strip of ground around a fill, so that neighbouring bands stay apart.
        if (obType == 6)
            sub = {sub.left + 2, sub.top + 6, sub.right - 2, sub.bottom - 6};
        canvas.pen().setColor(0);
        def.obType = obType;
        if (obType == 1) {
            // A size of 0 and a colour of -1 mean that the band does not override the style, so
            // the style's own values stand.
            if (size != 0)
                def.setProperty("symbol.size", Tos::DoubleToStrUK(6, size));
            if (colour != -1)
                def.setProperty("symbol.colour", std::to_string(colour));
        }
        def.rectangularPreview = true;
        ppmm = screen;
        // Derived from the style's preview scale: a previewscale of 1000 on a screen of 4 gives
        // 1000 / 4000 = 0.25.
        currentMp = def.previewscale / (screen * 1000);
        // The style is swapped because Patch draws the current one. It has to be put back, since
        // def is local to RangePatch and must not stay current after it returns. If the default
        // style was current, null is passed instead of its address.
        r_style::Tstyledef* before = fstyleDef;
        setStyleDef(&def);
        Patch(canvas, sub, screen, true, enabled);
        setStyleDef(before == defStyleDef.get() ? nullptr : before);
    };
    if (!blend)
        blend = std::make_unique<Tblend>();
    std::unique_ptr<Tgradient> grad;
    for (int32_t i = 0; i < n; ++i) {
        const r_style::Tbandrec& b = *cr.getItem(i);
        // The edges are worked out from the full width, so rounding errors do not add up, and
        // bands after the first overlap their neighbour by a pixel to leave no gap. With width 100
        // and three bands the spans are 0 to 33, 32 to 67 and 66 to 100.
        const TRect sub{round32(w * i / n + box.left) - (i > 0 ? 1 : 0), box.top,
                        round32(w * (i + 1) / n + box.left), box.bottom};
        if (cr.fType == "colour") {
            const TColor start = grey(b.shownMin());
            // Mode 0 is one flat colour, and the other modes run as a gradient.
            if (b.mode == 0) {
                canvas.brush().setColor(start);
                canvas.fillRect(sub);
                continue;
            }
            // Mode 2 blends into the colour where the next band starts, so the two meet without a
            // step. With no next band, it ends on its own maximum as the remaining modes do.
            const r_style::Tbandrec* next = b.mode == 2 ? cr.getItem(i + 1) : nullptr;
            const TColor end = grey(next ? next->shownMin() : b.shownMax());
            if (!grad)
                grad = std::make_unique<Tgradient>();
            grad->gradBoxH(canvas, sub, start, end);
            continue;
        }
        // Makes Patch keep the symbol sizes set here. Fitting them to the box would hide the
        // difference between minsize and maxsize.
        actualSizePointsInPatch = true;
        // A point band that varies is shown as its minimum on the left and its maximum on the
        // right, with an arrow between them.
        const bool split =
            cr.fType == "point" && (b.minsize != b.maxsize || b.minColour != b.maxColour ||
                                    b.minIntensity != b.maxIntensity);
        if (!split) {
            stylePatch(b.stylename, b.minsize, b.minColour, sub);
            continue;
        }
        const int32_t mid = (sub.left + sub.right) / 2;
        stylePatch(b.stylename, b.minsize, b.minColour, {sub.left, sub.top, mid, sub.bottom});
        stylePatch(b.stylename, b.maxsize, b.maxColour, {mid, sub.top, sub.right, sub.bottom});
        r_style::draw_p::rightArrow(canvas, mid, (sub.top + sub.bottom) / 2);
    }
    if (cr.fType == "fill" && n > 1) {
        canvas.pen().setStyle(TPenStyle::psDot);
        canvas.pen().setColor(0x808080);
        canvas.pen().setWidth(1);
        for (int32_t i = 1; i < n; ++i) {
            // The same formula as the right edges of the bands, so the dotted dividers fall where
            // the bands meet. They are drawn after the bands so that no patch covers them.
            const int32_t x = round32(w * i / n + box.left);
            canvas.moveTo(x, box.top);
            canvas.lineTo(x, box.bottom);
        }
        canvas.pen().setStyle(TPenStyle::psSolid);
    }
}

// ---- map objects

void TstyleMan::Polygon(Tview& view, const Tpoints& a, const TiList& polys) {
    if (invisible || !view.canvas || !view.canvas->handle())
        return;
    plat::gfx::Canvas& cv = *view.canvas;
    plat::gfx::DC& dc = *cv.handle();
    // A closed triangle needs four points, as its first is repeated at the end. With fewer there
    // is no area, so a single black pixel marks the place.
    if (a.size() < 4) {
        if (!a.empty())
            dc.setPixel(a[0].x, a[0].y, 0);
        return;
    }
    if (!trans)
        trans = std::make_unique<Ttrans>();
    ppmm = view.ppmm();
    const TiList rings = polys.empty() ? wholeRing(a) : polys;
    const auto selectionOutline = [&] {
        if (!selected || selectedShowVertices)
            return;
        // The pen is centred on the outline. The callers first clip to the polygon, so the
        // highlight shows along the inside of the boundary alone.
        r_style::draw_p::plainPen(cv, 8, kYellow);
        TosDraw::polyline(cv, a, rings);
    };
    // The polygon's pixels within the view's box and the manager's clip, built by `rm`, so that
    // a polygon far larger than the view costs what the view holds; none when it covers no
    // pixel there.
    const auto polygonRegion = [&]() -> std::unique_ptr<plat::gfx::Region> {
        // Only the part of the view the rings' bounds cover is worked on.
        const TRect b = boundsOf(a);
        // Coordinates far outside the view are cut down here before the region is built. An empty
        // overlap returns null, and the callers then skip the area drawing.
        const TRect w{std::max(b.left, view.box.left), std::max(b.top, view.box.top),
                      std::min(b.right, view.box.right), std::min(b.bottom, view.box.bottom)};
        if (w.left >= w.right || w.top >= w.bottom)
            return nullptr;
        if (!rm)
            rm = std::make_unique<TrgnMake>();
        // PolyRgn is given its last column and row, while w is half open, hence the minus one. The
        // region is copied before it is returned, so the caller owns what it holds.
        const plat::gfx::Region* r = rm->PolyRgn(w.left, w.top, w.right - 1, w.bottom - 1, a, rings,
                                                 clipR.get(), plat::gfx::RGN_AND, 0);
        return r ? TrgnMake::CopyRgn(*r) : nullptr;
    };
    // Goes back to the manager's clip and not to no clip at all. When clipR is null, selecting it
    // removes the clip.
    const auto resetClip = [&] { dc.selectClipRgn(clipR.get()); };
    // The plain shape of quick, ghosted and translucent drawing.
    const auto plainShape = [&] {
        if (quicktransparent || ghost) {
            if (const std::unique_ptr<plat::gfx::Region> r = polygonRegion()) {
                dc.selectClipRgn(r.get());
                selectionOutline();
                if (!blend)
                    blend = std::make_unique<Tblend>();
                // Tint covers the whole view box, and the region selected above confines it to the
                // polygon. The colour comes from the canvas's brush, so that must be set before
                // this runs.
                blend->Tint(cv, view.box, cv.brush().color(), 50);
                resetClip();
            }
            std::size_t at = 0;
            for (const int32_t n : rings) {
                // A negative ring size counts as zero, and a size that would run past the points
                // ends the loop, so a bad ring list cannot read beyond the array.
                const auto count = static_cast<std::size_t>(std::max(0, n));
                if (at + count > a.size())
                    break;
                cv.polyline(std::span<const TPoint>(a.data() + at, count));
                at += count;
            }
        } else {
            TosDraw::polygon(cv, a, rings);
            if (selected && !selectedShowVertices)
                if (const std::unique_ptr<plat::gfx::Region> r = polygonRegion()) {
                    dc.selectClipRgn(r.get());
                    selectionOutline();
                    resetClip();
                }
        }
    };
    // The quick path skips the style: it uses the pen and brush already on the canvas, or the grey
    // and dotted look set here for a ghost. It returns before the boundary step, because
    // plainShape draws its own outlines.
    if (quickpolys || ghost) {
        if (ghost) {
            cv.brush().setStyle(TBrushStyle::bsSolid);
            cv.brush().setColor(0xE6E6E6);
            cv.pen().setColor(ghostcolour);
            cv.pen().setStyle(TPenStyle::psDot);
        }
        try {
            plainShape();
        } catch (const std::exception&) {
            r_base::YoNumbers("Tstyleman.polygon", double(rings.size()), double(a.size()));
        }
        return;
    }
    r_style::Tstyledef* def = fstyleDef;
    r_style::TFillData* fd = def && def->Fill ? def->Fill.get() : defFill.get();
    const TRect box = boundsOf(a);
    // A translucent fill, a type other than 1 or an edge goes through the fill renderer clipped to
    // the polygon. The rest is a flat colour, which is painted directly without building a region.
    if ((fd->opacity >= 1 && fd->opacity <= 99) || fd->filltype != 1 || fd->edgewidth > 0) {
        const char* mark = "poly a";
        try {
            fill->view = &view;
            fill->load(def);
            // A polygon that covers no pixel of the view has no region and no fill.
            mark = "poly b";
            if (const std::unique_ptr<plat::gfx::Region> r = polygonRegion()) {
                if (fill->edgeOut && fill->edgewidth > 0) {
                    mark = "poly c";
                    // Outside the polygon and within the manager's clip, as the fill is.
                    trans->saveclip(cv);
                    if (clipR)
                        dc.extSelectClipRgn(clipR.get(), plat::gfx::RGN_AND);
                    dc.extSelectClipRgn(r.get(), plat::gfx::RGN_DIFF);
                    // The outer edge is drawn while the polygon itself is excluded from the clip,
                    // so it cannot spill into the fill. unclip then ends this clip before the fill
                    // sets its own.
                    fill->DrawPerimeter(cv, a, rings, box);
                    trans->unclip();
                }
                mark = "poly d";
                // With the clip set to the polygon, the renderer can paint the plain bounding box
                // and still produce the right shape.
                dc.selectClipRgn(r.get());
                // When vertices are being shown the interior is left unpainted, and Polyline draws
                // the outline and its squares.
                if (!selectedShowVertices) {
                    mark = "poly e";
                    // An edge inside the polygon follows its rings, so these are handed over
                    // before Draw. A fill with no such edge needs just the box, and one of type 1
                    // with no opacity is not drawn.
                    if (!fill->edgeOut && fill->edgewidth > 0) {
                        fill->pa = &a;
                        fill->pp = &rings;
                        fill->Draw(cv, box);
                    } else if (fill->opacity > 0 || fill->filltype != 1) {
                        fill->Draw(cv, box);
                    }
                }
                mark = "poly f";
                selectionOutline();
                resetClip();
            }
        } catch (const std::exception&) {
            // The clip is reset on failure too, or the boundary and later objects would be cut to
            // this polygon.
            resetClip();
            r_base::errmsg(this, mark);
        }
    } else if (fd->opacity > 0) {
        // Flat fills use a clear pen because the boundary is drawn separately below. A tint of 100
        // means the full colour, so no fading is worked out.
        cv.brush().setStyle(TBrushStyle::bsSolid);
        cv.brush().setColor(fd->tint != 100 ? r_colour::FadeColour(0xFFFFFF, fd->colour, fd->tint)
                                            : fd->colour);
        cv.pen().setStyle(TPenStyle::psClear);
        TosDraw::polygon(cv, a, rings);
        cv.pen().setStyle(TPenStyle::psSolid);
    }
    // The highlight is already drawn inside the fill. Clearing the flag stops Polyline from adding
    // its own over it, and also means the selection applies to this polygon alone.
    selected = false;
    if (supressBoundaries)
        return;
    if (rings.size() <= 1) {
        Polyline(view, a, true);
        return;
    }
    // Rings are drawn one at a time, so that no line joins the end of one to the start of the
    // next.
    std::size_t at = 0;
    for (const int32_t n : rings) {
        const auto count = static_cast<std::size_t>(std::max(0, n));
        if (at + count > a.size())
            break;
        try {
            Polyline(
                view,
                Tpoints(a.begin() + std::ptrdiff_t(at), a.begin() + std::ptrdiff_t(at + count)),
                true);
        } catch (const std::exception&) {
            // A ring the line renderer cannot draw is left out.
        }
        at += count;
    }
}

void TstyleMan::Polyline(Tview& view, const Tpoints& a, const TiList& polys) {
    // With no ring sizes, or just one, the whole list is drawn as a single open line and the size
    // given is not looked at.
    if (polys.size() <= 1) {
        Polyline(view, a, false);
        return;
    }
    // The sizes are consumed in order from the front of a, and a size that would run past its end
    // stops the loop. The parts are open lines, unlike Polygon's rings.
    std::size_t at = 0;
    for (const int32_t n : polys) {
        const auto count = static_cast<std::size_t>(std::max(0, n));
        if (at + count > a.size())
            break;
        Polyline(view,
                 Tpoints(a.begin() + std::ptrdiff_t(at), a.begin() + std::ptrdiff_t(at + count)),
                 false);
        at += count;
    }
}

void TstyleMan::Polyline(Tview& view, const Tpoints& a, bool closed) {
    // A line needs two points. This check also protects the helpers below, which take the first
    // and last point.
    if (a.size() < 2 || !view.canvas || !view.canvas->handle())
        return;
    plat::gfx::Canvas& cv = *view.canvas;
    const auto lineEnds = [&] {
        cv.pen().setStyle(TPenStyle::psSolid);
        cv.pen().setWidth(1);
        cv.pen().setColor(kRedPen);
        cv.brush().setStyle(TBrushStyle::bsSolid);
        cv.brush().setColor(kYellow);
        for (const TPoint& p : {a.front(), a.back()})
            cv.ellipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    };
    const auto squares = [&] {
        cv.brush().setStyle(TBrushStyle::bsSolid);
        cv.brush().setColor(kRedPen);
        for (const TPoint& p : a)
            cv.fillRect({p.x - 1, p.y - 1, p.x + 2, p.y + 2});
    };
    if (quickpolys || ghost) {
        if (ghost) {
            cv.pen().setColor(ghostcolour);
            cv.pen().setStyle(TPenStyle::psDot);
        }
        cv.polyline(a);
        if (showLineEnds)
            lineEnds();
        return;
    }
    // Editing vertices replaces the styled line with a thin dotted one, so that a wide style does
    // not hide the squares.
    if (selectedShowVertices) {
        cv.pen().setWidth(1);
        cv.pen().setColor(kBluePen);
        cv.pen().setStyle(TPenStyle::psDot);
        cv.polyline(a);
        cv.pen().setStyle(TPenStyle::psSolid);
        squares();
        return;
    }
    // The highlight goes down first, so the styled line lies on top of it and the yellow shows at
    // its sides.
    if (selected) {
        r_style::draw_p::plainPen(cv, 8, kYellow);
        cv.polyline(a);
    }
    ppmm = view.ppmm();
    try {
        // Load and Draw share one try block, so a failure in either still lets the vertex and end
        // marks below be drawn.
        line->load(fstyleDef);
        line->Draw(cv, a, closed);
    } catch (const std::exception&) {
        // A line the renderer cannot draw is left out.
    }
    switch (showvertices) {
    case 1:
        squares();
        break;
    case 2: {
        // The mark's image in a frame turned to the vertex direction, its top edge centred on
        // the vertex: the triangle's apex touches it and the mark points away across the line.
        // Blue at the ends, blue-grey elsewhere; a red ring where no direction is.
        if (!vertexBM)
            makeVertexImage(vertexBM, vertexMask, 0xEAC8AC);
        if (!vertexBM2)
            makeVertexImage(vertexBM2, vertexMask2, kBluePen);
        if (!trans)
            trans = std::make_unique<Ttrans>();
        plat::gfx::DC* dc = cv.handle();
        for (size_t i = 0; i < a.size(); ++i) {
            double ux = 0;
            double uy = 0;
            const TPoint p = a[i];
            if (!vertexDirection(a, i, closed, ux, uy)) {
                cv.pen().setStyle(TPenStyle::psSolid);
                cv.pen().setWidth(1);
                cv.pen().setColor(kRedPen);
                cv.brush().setStyle(TBrushStyle::bsClear);
                cv.ellipse(p.x - 6, p.y - 6, p.x + 6, p.y + 6);
                continue;
            }
            const bool end = i == 0 || i + 1 == a.size();
            TcanvasBitmap& image = end ? *vertexBM2 : *vertexBM;
            const plat::gfx::Bitmap& mask = end ? *vertexMask2 : *vertexMask;
            // The bitmap is then placed in this turned frame from -5 to 5 across and 0 to 10 down,
            // which puts its apex on the vertex.
            trans->move(cv, p.x, p.y, uy, ux);
            if (dc)
                dc->plgBlt({TPoint{-5, 0}, TPoint{5, 0}, TPoint{-5, 10}}, &image.dc(), 0, 0, 10, 10,
                           &mask, 0, 0);
            // The frame is cleared for each vertex, so that turns do not build up and later
            // drawing uses plain coordinates again.
            trans->clear();
        }
        break;
    }
    case 3:
        cv.pen().setWidth(1);
        cv.pen().setStyle(TPenStyle::psSolid);
        cv.pen().setColor(kBluePen);
        for (size_t i = 0; i < a.size(); ++i) {
            double ux = 0;
            double uy = 0;
            if (!vertexDirection(a, i, closed, ux, uy))
                continue;
            cv.moveTo(a[i].x, a[i].y);
            // The tick is the direction turned through a right angle. For a line running right,
            // (1,0) becomes (0,6), so a vertex at (50,20) gets a tick towards (50,26). Vertices
            // with no direction get none.
            cv.lineTo(a[i].x + round32(-uy * 6), a[i].y + round32(ux * 6));
        }
        break;
    default:
        break;
    }
    // Drawn last, so that the end circles lie over the line and its marks.
    if (showLineEnds)
        lineEnds();
}

void TstyleMan::Point(Tview& view, int32_t x, int32_t y, r_style::Tstyledef* sd) {
    // The style stays current after the call and is not put back.
    setStyleDef(sd);
    Point(view, x, y);
}

void TstyleMan::Point(Tview& view, int32_t x, int32_t y) {
    if (!view.canvas || !view.canvas->handle())
        return;
    plat::gfx::Canvas& cv = *view.canvas;
    ppmm = view.ppmm();
    // Without a current style the symbol is drawn with whatever the renderer already holds.
    if (fstyleDef)
        symbol->load(fstyleDef->Symbol.get());
    // The ring has radius 10 and goes down before the symbol. The clear brush leaves the map
    // visible inside it.
    if (selected) {
        r_style::draw_p::plainPen(cv, 8, kYellow);
        cv.brush().setStyle(TBrushStyle::bsClear);
        cv.ellipse(x - 10, y - 10, x + 10, y + 10);
    }
    symbol->Draw(cv, x, y);
}

void TstyleMan::TextObject(Tview& view, const Tpoints& a, int32_t textHeight, int32_t hJustify,
                           int32_t vJustify, double rotation, const std::string& value,
                           double maxgap, const Txyvalues* original) {
    if (!view.canvas || a.empty())
        return;
    ppmm = view.ppmm();
    if (fstyleDef)
        text->load(fstyleDef->Text.get());
    // The ghost colour is set after load, which would otherwise replace it with the style's
    // colour.
    if (quickpolys || ghost)
        text->colour = ghostcolour;
    text->selected = selected;
    text->Draw(view.canvas, a, textHeight, hJustify, vJustify, rotation, value, &view, &view.box,
               maxgap, original, false);
    // The flag is cleared after the draw so that the shared renderer does not show later text as
    // selected.
    text->selected = false;
}

void TstyleMan::TextObject(Tview& view, int32_t x, int32_t y, int32_t textHeight,
                           const std::string& value) {
    // A single anchor point with no justification, rotation or original coordinates.
    TextObject(view, Tpoints{{x, y}}, textHeight, 0, 0, 0, value, 0, nullptr);
}

void TstyleMan::TextObject(Tview& view, const Txyvalues& xy, r_style::Tstyledef* sd) {
    Tpoints a;
    view.screenXY(xy, a);
    setStyleDef(sd);
    const r_style::TFontData* fd =
        fstyleDef && fstyleDef->Text ? fstyleDef->Text.get() : defFont.get();
    // A view without a scale, or a height that is no number of pixels within 32 bits, draws
    // nothing; a text under half a pixel high is the renderer's mini line like any text too
    // small to read.
    if (a.empty() || !fd || !(view.mp() > 0))
        return;
    // The style's height divided by the view's mp gives pixels: a height of 20 at 0.5 gives 40.
    const double h = std::nearbyint(fd->height / view.mp());
    if (!std::isfinite(h) || h < -INT32_MAX || h > INT32_MAX)
        return;
    // The first two points set the slope of the text, measured in screen coordinates, and a single
    // point gives level text.
    const double rotation =
        a.size() < 2 ? 0 : arcTan(double(a[1].y) - a[0].y, double(a[1].x) - a[0].x);
    TextObject(view, a, static_cast<int32_t>(h), fd->hJustify, fd->vjustify, rotation,
               fstyleDef ? fstyleDef->caption : std::string(), 0, &xy);
}

// ---- captions

void TstyleMan::DrawCaption(Tview& vw, int32_t x, int32_t y, const std::string& value) {
    // This form has no tip to give, so it passes (-1000, 0) in its place.
    DrawCaption(vw, x, y, -1000, 0, 0, value);
}

void TstyleMan::DrawCaption(Tview& vw, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                            const std::string& value) {
    DrawCaption(vw, x, y, tipx, tipy, 0, value);
}

void TstyleMan::DrawCaption(Tview& vw, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                            double rotation, const std::string& value) {
    if (!vw.canvas)
        return;
    const std::string v = withoutSection(value);
    r_style::TcaptionData* cd = fstyleDef ? fstyleDef->cap.get() : nullptr;
    // A caption with no text is still drawn when it has a symbol of its own.
    const bool hasSymbol = cd && cd->symbol && cd->symbol->symbolType != "none";
    if (v.empty() && !hasSymbol)
        return;
    // The shared default symbol is "none" while the caption loads and draws, and goes back to
    // "solid circle" at the end. An early return added between the two would leave it changed for
    // later drawing.
    defSymbol->symbolType = "none";
    caption->load(cd);
    caption->setcaption(v);
    // Fills LastCaptionBox, and the angle is stored next to it so that the two describe the same
    // caption.
    caption->draw(*vw.canvas, x, y, tipx, tipy, rotation, 0, 0, LastCaptionBox);
    LastCaptionAngle = rotation;
    defSymbol->symbolType = "solid circle";
}

TRect TstyleMan::MeasureCaption(Tview& vw, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                                double rotation, const std::string& value) {
    const std::string v = withoutSection(value);
    // Text is required here, so a caption that is just a symbol measures as an empty rectangle
    // although DrawCaption draws it.
    if (v.empty() || !vw.canvas)
        return {};
    defSymbol->symbolType = "none";
    caption->load(fstyleDef ? fstyleDef->cap.get() : nullptr);
    caption->setcaption(v);
    TRect r;
    // Follows the same steps as DrawCaption but writes to a local box, so measuring leaves the
    // last drawn caption's box and angle alone.
    caption->measure(*vw.canvas, x, y, tipx, tipy, rotation, 0, 0, r);
    defSymbol->symbolType = "solid circle";
    return r;
}

void TstyleMan::DrawLineCaption(Tview& vw, int32_t x, int32_t y, double dx, double dy,
                                const std::string& value) {
    if (!vw.canvas)
        return;
    const std::string v = withoutSection(value);
    r_style::Tstyledef* def = fstyleDef;
    r_style::TcaptionData* cd = def ? def->cap.get() : nullptr;
    caption->panel->arrowPath = 0;
    // With no text left, a symbol can still be drawn on the point, without any turn or offset.
    if (v.empty()) {
        if (cd && cd->symbol && cd->symbol->symbolType != "none")
            DrawCaption(vw, x, y, v);
        return;
    }
    // A missing caption record or a location of 0 counts as location 1, level text on the point.
    const int32_t location = cd && cd->location != 0 ? cd->location : 1;
    double rotation = arcTan(dy, dx);
    // Brings the angle into the range from -pi to pi, which the upright test further down relies
    // on: 3 pi / 2 becomes -pi / 2.
    if (rotation > pi)
        rotation -= 2 * pi;
    else if (rotation < -pi)
        rotation += 2 * pi;
    defSymbol->symbolType = "none";
    caption->load(cd);
    caption->setcaption(v);
    // Location and arrowPath are set after load, so that the values chosen here are the ones used
    // for drawing.
    caption->location = location;
    caption->panel->arrowPath = 0;
    double w = 0.2;
    if (def && def->Line && def->Line->base) {
        const r_style::TLineData& base = *def->Line->base;
        // Line type 25 counts as having no width, and a back line adds its extra width. The 0.2
        // above stands when the style has no line record.
        w = base.linetype == 25 ? 0 : base.width;
        if (base.withBackLine)
            w += base.backextrawidth;
    }
    // The distance from the line's centre to the caption: half the line's width plus the label
    // offset, turned into pixels. A width of 0.5 with 0.3 extra and an offset of 1 gives 0.4 + 1 =
    // 1.4 before conversion.
    const double c = PixelWidthD(w / 2 + caption->labelOffsetY);
    plat::gfx::Canvas& cv = *vw.canvas;
    if (location == 1) {
        caption->draw(cv, x, y, x, y, 0, 0, 0, LastCaptionBox);
        LastCaptionAngle = 0;
    } else if (location == 2) {
        caption->draw(cv, x, y, x, y, rotation, 0, 0, LastCaptionBox);
        LastCaptionAngle = rotation;
    } else {
        const double len = std::hypot(dx, dy);
        // A direction of no length gives a zero vector, so the caption stays on the point instead
        // of dividing by zero.
        double ux = len > 0 ? dx / len : 0;
        double uy = len > 0 ? dy / len : 0;
        // Location 4 puts the caption on the opposite side of the line from the other offset
        // locations.
        if (location == 4) {
            ux = -ux;
            uy = -uy;
        }
        // Past a quarter turn the text would be upside down, so it is turned by half a circle: 3
        // pi / 4 becomes -pi / 4. The direction is reversed with it, which keeps the caption on
        // the same side as seen by the reader.
        if (std::fabs(rotation) > pi / 2) {
            rotation += rotation > 0 ? -pi : pi;
            ux = -ux;
            uy = -uy;
        }
        // Moves the caption at right angles to the line. With the line running right and c at 6,
        // it goes to (x, y - 6), above the line, and location 4 puts it 6 below.
        caption->draw(cv, x + round32(uy * c), y - round32(ux * c), x, y, rotation, 0, 50,
                      LastCaptionBox);
        // Records the angle after any half turn, which is the one the text was drawn at.
        LastCaptionAngle = rotation;
    }
    defSymbol->symbolType = "solid circle";
}

} // namespace qv
