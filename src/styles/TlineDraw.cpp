/*
 * Strokes screen points with the pen of a line type, either straight onto the view's device
 * context or as white coverage in a grey mask that is then blended into the view's bitmap. The
 * doDraw overloads settle the colour and choose the route; doLine, doLineEnd and doEffect draw on
 * whichever context they are handed. fview must be set first, because sizes, canvas and bitmap
 * come from it, while ms may be null. Blend tables and the last colour met are kept from stroke to
 * stroke, so repeated styles blend faster.
 */
#include "styles/TlineDraw.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "geometry/TbufferLite.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"
#include "styles/TpolyClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace qv {

namespace {

using plat::gfx::Pen;
namespace g = plat::gfx;

constexpr int kSolidRound = g::PS_GEOMETRIC | g::PS_SOLID | g::PS_ENDCAP_ROUND | g::PS_JOIN_ROUND;
constexpr int kSolidFlat = g::PS_GEOMETRIC | g::PS_SOLID | g::PS_ENDCAP_FLAT | g::PS_JOIN_ROUND;
// Flat caps keep each dash at its pattern length; round ones would lengthen it by half the pen's
// width at both ends and could close the gaps.
constexpr int kUser = g::PS_GEOMETRIC | g::PS_USERSTYLE | g::PS_ENDCAP_FLAT | g::PS_JOIN_ROUND;

// The lengths alternate between drawn and empty, starting with drawn. One unusable length gives up
// the whole pattern, not just its own entry.
Pen userPen(TColor colour, int32_t width, std::initializer_list<int32_t> lengths) {
    std::vector<uint32_t> pattern;
    for (int32_t l : lengths) {
        // A zero or negative length has no period to step through: the line is solid.
        if (l <= 0)
            return Pen::extCreate(kSolidFlat, std::max(width, 1), colour);
        pattern.push_back(static_cast<uint32_t>(l));
    }
    return Pen::extCreate(kUser, std::max(width, 1), colour, std::move(pattern));
}

// Moves p towards c by the share a: 0 leaves p, 1 gives c, and 200 towards 100 at 0.5 gives 150.
// The clamp also holds shares outside 0 to 1 within a byte.
uint8_t fadeByte(uint8_t p, uint8_t c, double a) {
    return static_cast<uint8_t>(std::clamp(plat::roundEven(p + (c - p) * a), 0.0, 255.0));
}

} // namespace

// Defined here, where TpolyClip, TbufferLite and Canvas are complete types: the header only
// declares them, and the unique_ptr members need the full types to delete them.
TlineDraw::TlineDraw() : pc(std::make_unique<TpolyClip>()) {}
TlineDraw::~TlineDraw() = default;

// With a legend scale of 1000 and 4 pixels per mm, a pixel is 1000 / 4000 = 0.25 m, so 10 m become
// 40 pixels.
double TlineDraw::pxm(double value) const {
    if (fview == nullptr)
        return 0;
    // At the legend scale: metres per pixel = scale / (pixels per mm x 1000), worked out here
    // rather than by setting the view's scale (which may round it and tells its listeners).
    if (r_microStyle::scaleForLegend > 0)
        return value / (r_microStyle::scaleForLegend / (fview->ppmm() * 1000.0));
    return value / fview->mp();
}

double TlineDraw::pxd(double value) const {
    if (fview == nullptr)
        return 0;
    // Magnification applies to paper sizes only; ground sizes depend on the metres per pixel
    // alone.
    return asMetres ? pxm(value) : value * fview->ppmm() * fview->magnify;
}

int32_t TlineDraw::px(double value) const {
    const double v = plat::roundEven(pxd(value));
    if (std::isnan(v))
        return 0;
    // Converting a double outside the range of int32_t is undefined, so the value is limited
    // first. NaN passes through a clamp, hence the separate test above.
    auto r = static_cast<int32_t>(std::clamp(v, -1.0e9, 1.0e9));
    // The test is on the size before conversion: 0.1 pixel becomes 1 so that thin lines stay
    // visible, while zero and small negative sizes stay 0.
    if (r == 0 && value > 0)
        r = 1;
    return r;
}

Pen TlineDraw::solidpen(TColor colour, int32_t width) {
    return Pen::extCreate(kSolidRound, std::max(width, 1), colour);
}

Pen TlineDraw::solidpenSquare(TColor colour, int32_t width) {
    return Pen::extCreate(kSolidFlat, std::max(width, 1), colour);
}

Pen TlineDraw::dashpen(TColor colour, int32_t width, int32_t a, int32_t b) {
    return userPen(colour, width, {a, b});
}

Pen TlineDraw::dashDotPen(TColor colour, int32_t width, int32_t dash, int32_t dot, int32_t gap) {
    // The gap follows both the dash and the dot: dash 6, dot 1 and gap 2 give 6 drawn, 2 empty, 1
    // drawn, 2 empty.
    return userPen(colour, width, {dash, gap, dot, gap});
}

Pen TlineDraw::dashDotDotPen(TColor colour, int32_t width, int32_t dash, int32_t dot, int32_t gap) {
    return userPen(colour, width, {dash, gap, dot, gap, dot, gap});
}

// The colour is the caller's final one, or white when dc belongs to the mask. Pattern lengths go
// through px and so follow the view's scale.
void TlineDraw::doLine(g::DC& dc, const Tpoints& points, int32_t width, TColor colour,
                       const TLineData& line) {
    Pen pen;
    switch (line.linetype) {
    case 20:
        pen = roundEnd ? solidpen(colour, width) : solidpenSquare(colour, width);
        break;
    case 21:
        pen = dashpen(colour, width, px(line.dash), px(line.gap));
        break;
    case 22:
        pen = dashpen(colour, width, px(line.dot), px(line.gap));
        break;
    case 23:
        pen = dashDotPen(colour, width, px(line.dash), px(line.dot), px(line.gap));
        break;
    case 24:
        pen = dashDotDotPen(colour, width, px(line.dash), px(line.dot), px(line.gap));
        break;
    default:
        return;
    }
    if (pen.isNull() || points.empty())
        return;
    const Pen old = dc.selectPen(pen);
    dc.polyline(std::span<const TPoint>(points.data(), points.size()));
    dc.selectPen(old);
}

// Meant for the mask, where white adds coverage and black takes it away. The line must already be
// drawn, since the black discs cut into it.
void TlineDraw::doLineEnd(g::DC& dc, int32_t x, int32_t y, int32_t nextX, int32_t nextY,
                          int32_t width, const TlineEndData& end) {
    // Without a pen the shapes get no outline, which would widen them. Both old objects are
    // selected again at the end.
    const Pen oldPen = dc.selectPen(g::stockPen(g::NULL_PEN));
    const g::Brush oldBrush = dc.selectBrush(g::Brush::solid(0));
    auto disc = [&](int32_t r, TColor c) {
        dc.selectBrush(g::Brush::solid(c));
        dc.ellipse(x - r, y - r, x + r, y + r);
    };
    // The arrow with its tip on (x, y) and its base `length` back towards the next point; no
    // arrow when the next point is the end point itself.
    auto doarrow = [&](int32_t halfWidth, int32_t length) {
        const double dx = nextX - x;
        const double dy = nextY - y;
        const double d = std::hypot(dx, dy);
        if (!(d > 0))
            return;
        // With these signs, v in the function below runs along the line towards the next point and
        // u runs across it. For a next point straight to the right, s is -1 and c is 0, so (u, v)
        // lands on (x + v, y - u).
        const double s = -dx / d;
        const double c = dy / d;
        // The base is kept about as wide as the line, so that a thick line does not stick out on
        // both sides of a small arrow.
        halfWidth = std::max(halfWidth, static_cast<int32_t>(plat::roundEven(width / 2.0)));
        auto at = [&](double u, double v) {
            return TPoint{static_cast<int32_t>(plat::roundEven(x + u * c - v * s)),
                          static_cast<int32_t>(plat::roundEven(y + u * s + v * c))};
        };
        const TPoint tri[3] = {at(0, 0), at(-halfWidth, length), at(halfWidth, length)};
        dc.selectBrush(g::Brush::solid(0xFFFFFF));
        dc.polygon(std::span<const TPoint>(tri, 3));
    };
    int32_t r = px(end.size / 2);
    // For arrows, a black disc of half the size first clears the blunt end of the line, which
    // would otherwise show beside the tip. The arrow then uses the full size, so even the short
    // type 4 reaches back to about the edge of the cleared disc.
    if (end.endType >= 3 && end.endType <= 6) {
        disc(r, 0);
        r = px(end.size);
    }
    switch (end.endType) {
    case 1:
        disc(r, 0xFFFFFF);
        break;
    case 2:
        disc(r, 0xFFFFFF);
        // The black inner disc leaves a ring: a size of 8 pixels gives an outer radius of 4 and a
        // hole of radius 2.
        disc(px(end.size / 4), 0);
        break;
    case 3:
        doarrow(r, r);
        break;
    case 4:
        doarrow(r, r / 2);
        break;
    case 5:
        doarrow(r / 2, r);
        break;
    case 6:
        doarrow(r / 4, r);
        break;
    default:
        break;
    }
    dc.selectBrush(oldBrush);
    dc.selectPen(oldPen);
}

TColor TlineDraw::processColour(TColor colour) const {
    // While the object-id bitmap is painted, the style's forced colour wins over everything.
    if (ms != nullptr && ms->forcedColour >= 0)
        return ms->forcedColour;
    // A ghost gets one flat colour, and intensity is not applied on top of it.
    if (ghost)
        return ms != nullptr ? ms->ghostColour : 0xDCDCDC;
    if (intensity != 0 && intensity != 100)
        return r_colour::FadeColour(0xFFFFFF, colour, intensity);
    return colour;
}

g::DC* TlineDraw::viewDC() const {
    if (fview == nullptr)
        return nullptr;
    if (fview->canvas != nullptr)
        return fview->canvas->handle();
    return fview->bm24() != nullptr ? fview->bm24()->getBMdc() : nullptr;
}

void TlineDraw::doDraw(const Tpoints& points, const TLineData& line) {
    doDraw(points, px(line.width), line.colour, nullptr, line);
}

void TlineDraw::doDraw(const Tpoints& points, int32_t width, TColor colour,
                       const TFancyLineData* fancy, const TLineData& line) {
    if (fview == nullptr || points.empty())
        return;
    width = width < 0 ? -width : width;
    colour = processColour(colour);
    if (line.linetype == 19)
        return;
    // Ends need the mask even at full opacity: their black parts mean no coverage there, but would
    // be black paint on the view.
    if (line.opacity == 100 && fancy == nullptr) {
        if (g::DC* dc = viewDC())
            doLine(*dc, points, width, colour, line);
        return;
    }
    // An end counts with its full size rather than half, because arrow types 3 and 4 spread that
    // far to each side of the line.
    int32_t margin = width;
    if (fancy != nullptr) {
        if (fancy->startEnd.endType != 0)
            margin = std::max(margin, px(fancy->startEnd.size));
        if (fancy->finishEnd.endType != 0)
            margin = std::max(margin, px(fancy->finishEnd.size));
    }
    // The mask gets white whatever the style's colour; the real colour is applied only in the
    // blend.
    throughMask(points, margin, line.opacity, colour, [&](g::DC& dc) {
        doLine(dc, points, width, 0xFFFFFF, line);
        // An end takes its direction from the neighbouring point, so one point alone gets none.
        // The finish end looks back to the last point but one.
        if (fancy != nullptr && points.size() >= 2) {
            const std::size_t n = points.size();
            if (fancy->startEnd.endType != 0)
                doLineEnd(dc, points[0].x, points[0].y, points[1].x, points[1].y, px(line.width),
                          fancy->startEnd);
            if (fancy->finishEnd.endType != 0)
                doLineEnd(dc, points[n - 1].x, points[n - 1].y, points[n - 2].x, points[n - 2].y,
                          px(line.width), fancy->finishEnd);
        }
    });
}

void TlineDraw::doDraw(const Tpoints& points, int32_t width, TColor colour, TeffectData& effect) {
    if (fview == nullptr || points.empty())
        return;
    width = width < 0 ? -width : width;
    colour = processColour(colour);
    if (effect.effectType == 0)
        return;
    // Type 21 fades by scaling its colour. In the mask that yields grey levels of coverage,
    // whereas straight on the view it would yield darker colours.
    if (effect.opacity == 100 && effect.effectType != 21) {
        if (g::DC* dc = viewDC())
            doEffect(*dc, points, width, colour, effect);
        return;
    }
    // Motifs reach past the line by a few motif widths (random widths up to one and a half
    // times, centred motifs shifted by half); the mask is clipped to the margin in any case.
    int32_t margin = width;
    if (effect.effectType != 20 && effect.effectType != 21) {
        // The random factor is at most half of randomwidth either way: a width of 10 pixels with
        // randomwidth 100 gives 15, and so a reach of 45.
        const double w = conv(effect.width, 3) * (1 + std::abs(effect.randomwidth) / 200.0);
        // A style's width may be any real, not a number included.
        const double reach = std::isnan(w) ? 0.0 : std::clamp(3 * w, 0.0, 1.0e6);
        margin = std::max(margin, static_cast<int32_t>(reach) + px(0.2) + 2);
    }
    throughMask(points, margin, effect.opacity, colour,
                [&](g::DC& dc) { doEffect(dc, points, width, 0xFFFFFF, effect); });
}

// Finds the stroke's box, lets `coverage` draw into the mask there, then blends the colour in by
// each mask byte. The points must not be empty, as the box starts from the first; both callers
// check this.
template <class Coverage>
void TlineDraw::throughMask(const Tpoints& points, int32_t margin, int32_t opacity, TColor colour,
                            Coverage&& coverage) {
    TrawBitmap24* bm = fview->bm24();
    if (bm == nullptr || bm->getPt() == nullptr)
        return;
    const int32_t bw = bm->width();
    const int32_t bh = bm->height();
    TRect area{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const TPoint& p : points) {
        area.left = std::min(area.left, p.x);
        area.top = std::min(area.top, p.y);
        area.right = std::max(area.right, p.x);
        area.bottom = std::max(area.bottom, p.y);
    }
    // The sum is made in 64 bits because a far-off coordinate plus the margin can overflow 32.
    const auto grow = [](int32_t v, int32_t m) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + m, -2000000000, 2000000000));
    };
    area = {grow(area.left, -margin), grow(area.top, -margin), grow(area.right, margin),
            grow(area.bottom, margin)};
    // A stroke wholly off the bitmap leaves before the mask is asked for or marked as touched.
    if (area.left >= bw || area.top >= bh || area.right < 0 || area.bottom < 0)
        return;
    pc->getBm8(*bm);
    if (!pc->bm8)
        return;
    // From here the area is inclusive on all sides, which is why 1 is added wherever it is passed
    // on as a rectangle.
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, bw - 1);
    area.bottom = std::min(area.bottom, bh - 1);
    // Everything drawn into the mask lies in the grown box, to which the mask's canvas is
    // clipped; the next stroke clears only that.
    pc->touchBm8({area.left, area.top, area.right + 1, area.bottom + 1});
    {
        // The context lives only in this block, so it is gone before the mask's bytes are read.
        g::DC dc(pc->bm8.get());
        dc.intersectClipRect(area.left, area.top, area.right + 1, area.bottom + 1);
        coverage(dc);
    }

    const double alpha = opacity / 100.0;
    // The object-id bitmap takes the forced colour whole wherever the stroke reaches: a blend
    // would be another object's id.
    const bool solid = ms != nullptr && ms->forcedColour >= 0;
    const TRect& box = fview->box;
    // Colours hold red in the lowest byte, while the bitmap stores blue, green, red; hence the
    // crossed order in the writes below.
    const uint8_t cr = static_cast<uint8_t>(colour & 0xFF);
    const uint8_t cg = static_cast<uint8_t>((colour >> 8) & 0xFF);
    const uint8_t cb = static_cast<uint8_t>((colour >> 16) & 0xFF);
    // The view's box excludes its right and bottom edges and the area includes them, so the box
    // gives up 1 there.
    const int32_t y0 = std::max(area.top, box.top);
    const int32_t y1 = std::min(area.bottom, box.bottom - 1);
    const int32_t x0 = std::max(area.left, box.left);
    const int32_t x1 = std::min(area.right, box.right - 1);
    // Most of the mask is white (255) or empty; empty bytes are passed over eight at a time.
    const TstrokeFade* fade = solid || y0 > y1 || x0 > x1 ? nullptr : strokeFade(colour, alpha);
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* row = bm->rowPt(y);
        const uint8_t* mrow = pc->bm8->scanLine(y);
        int32_t x = x0;
        while (x <= x1) {
            // At least eight bytes must remain up to and including x1, so the read never passes
            // the end of the span. memcpy allows for any alignment of x.
            if (x1 - x >= 7) {
                uint64_t eight = 0;
                std::memcpy(&eight, mrow + x, sizeof eight);
                if (eight == 0) {
                    x += 8;
                    continue;
                }
            }
            const uint8_t m = mrow[x];
            uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            // The table was filled with the same strength and rounding as the branch below, so
            // both give the same bytes and only the speed differs.
            if (m == 255 && fade != nullptr) {
                p[0] = fade->bgr[0][p[0]];
                p[1] = fade->bgr[1][p[1]];
                p[2] = fade->bgr[2][p[2]];
            } else if (m != 0) {
                // For object ids a faint edge pixel counts as much as a full one. Otherwise a mask
                // byte of 51 at 50 % opacity gives 0.5 * 51 / 255 = 0.1.
                const double a = solid ? 1.0 : alpha * m / 255.0;
                p[0] = fadeByte(p[0], cb, a);
                p[1] = fadeByte(p[1], cg, a);
                p[2] = fadeByte(p[2], cr, a);
            }
            ++x;
        }
    }
}

// Three strokes in a row with one key return null, then a new table, then the same one found
// again. Two keys that take turns never get a table, since each overwrites the other as the last
// one met.
const TlineDraw::TstrokeFade* TlineDraw::strokeFade(TColor colour, double alpha) {
    // The strength of a full mask byte, worked out as the blend loop works it out.
    const double a = alpha * 255 / 255.0;
    // Comparing doubles exactly works because equal opacities go through the same arithmetic.
    for (const TstrokeFade& f : fades_)
        if (f.colour == colour && f.alpha == a)
            return &f;
    if (colour != metColour_ || a != metAlpha_) {
        metColour_ = colour;
        metAlpha_ = a;
        return nullptr;
    }
    TstrokeFade& f = fades_[nextFade_];
    // The oldest table is replaced in turn, so a returned pointer holds only until its slot is
    // reused; the blend loop drops it before the next call.
    nextFade_ = (nextFade_ + 1) % fades_.size();
    const auto cr = static_cast<uint8_t>(colour & 0xFF);
    const auto cg = static_cast<uint8_t>((colour >> 8) & 0xFF);
    const auto cb = static_cast<uint8_t>((colour >> 16) & 0xFF);
    // One entry for each value a bitmap byte can have, so the blend loop can index with the old
    // byte unchecked.
    for (int32_t v = 0; v < 256; ++v) {
        const auto p = static_cast<uint8_t>(v);
        const auto i = static_cast<std::size_t>(v);
        f.bgr[0][i] = fadeByte(p, cb, a);
        f.bgr[1][i] = fadeByte(p, cg, a);
        f.bgr[2][i] = fadeByte(p, cr, a);
    }
    f.colour = colour;
    f.alpha = a;
    return &f;
}

} // namespace qv
