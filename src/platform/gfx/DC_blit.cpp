/*
 * Turns a DC's logical-coordinate transfers into calls on the blit core, which does the pixel work
 * in device pixels. The usual path refuses a missing target or needed source, maps the rectangles
 * with deviceRect, builds the DC's brush, takes the visible rectangles and passes them on in a
 * BlitContext. The context borrows the clip list and may depend on the hatch bitmap in
 * TransferBrush, so both are locals that outlive the core call. Parallelogram and gradient
 * transfers map points instead of the target rectangle, and blendThroughMask bypasses the core to
 * write the bitmap directly.
 */
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/DC_p.h"
#include "platform/gfx/PlgCover.h"

#include <cmath>
#include <limits>

namespace qv::plat::gfx {

namespace {

// The brush of a transfer, with the hatch pattern it may need kept alive for the call.
struct TransferBrush {
    // Has to live as long as brush is in use, because a hatched brush is built over this bitmap.
    Bitmap hatch;
    BlitBrush brush;
};

// Fills the caller's object in place, so that a hatched brush and the bitmap it is built from stay
// together. A null or empty pattern, or a style without a case here, leaves out.brush as it was
// constructed.
void makeBrush(const DC& dc, TransferBrush& out) {
    const Brush& b = dc.brush();
    switch (b.style) {
    case BS_SOLID:
        out.brush = BlitBrush::solid(b.colour);
        break;
    case BS_HATCHED: {
        // Hatch lines are the 0 bits (hatch colour), the rest the 1 bits (background).
        out.hatch.resize(8, 8, PixelFormat::Mono1);
        for (int32_t y = 0; y < 8; ++y) {
            // The high bit of the row is the leftmost pixel: a row of 0x80 gives raw value 0 at x
            // = 0 and 1 at the other seven.
            const uint8_t bits = hatchRow(b.hatch, y);
            for (int32_t x = 0; x < 8; ++x)
                out.hatch.setRawPixel(x, y, ((bits >> (7 - x)) & 1) ? 0u : 1u);
        }
        out.brush = BlitBrush::patterned(out.hatch, dc.brushOrg());
        out.brush.monoZero = b.colour;
        out.brush.monoOne = dc.bkColor();
        break;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
        if (b.pattern && !b.pattern->empty())
            out.brush = BlitBrush::patterned(*b.pattern, dc.brushOrg());
        break;
    default:
        break;
    }
}

// Text and background colours come from the destination DC, the source background from src, or
// white when there is none. Only the address of clip is stored, so the caller keeps the vector in
// a named local until the core returns.
BlitContext makeContext(const DC& dc, const DC* src, const TransferBrush& tb,
                        const std::vector<TRect>& clip) {
    BlitContext ctx;
    ctx.textColour = dc.textColor();
    ctx.backColour = dc.bkColor();
    ctx.sourceBackColour = src ? src->bkColor() : 0xFFFFFF;
    ctx.brush = tb.brush;
    ctx.stretchMode = dc.stretchBltMode();
    ctx.clip = &clip;
    return ctx;
}

// A logical rectangle (origin and signed extent) in device pixels. False when the map turns
// the rectangle (rotation or shear): such transfers need PlgBlt.
bool deviceRect(const DC& dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t& dx, int32_t& dy,
                int32_t& dw, int32_t& dh) {
    const Affine m = dc.toDevice();
    // With both cross terms zero the axes stay separate, so two opposite corners are enough to
    // describe the result.
    if (m.m12 != 0.0 || m.m21 != 0.0)
        return false;
    const PointD a = m.apply(x, y);
    // The sum is made in double, since x + w can overflow 32 bits.
    const PointD b = m.apply(static_cast<double>(x) + w, static_cast<double>(y) + h);
    // Rounds half to even under the default rounding mode. The value is limited before the cast
    // because converting a double outside the int64 range is undefined; clamp32 then brings it
    // into 32 bits.
    auto r = [](double v) {
        return raster::clamp32(static_cast<int64_t>(std::clamp(std::nearbyint(v), -4e9, 4e9)));
    };
    dx = r(a.x);
    dy = r(a.y);
    // The extent is the difference of two rounded edges, not a rounded length, so adjoining
    // rectangles share an edge. At scale 1.5, x = 1, w = 1 covers 2 to 3 and x = 2, w = 1 covers 3
    // to 4. A negative extent keeps its sign, which carries mirroring.
    dw = raster::clamp32(static_cast<int64_t>(r(b.x)) - dx);
    dh = raster::clamp32(static_cast<int64_t>(r(b.y)) - dy);
    return true;
}

} // namespace

bool DC::patBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    // There is no source DC in this call, so an operation that reads one is refused.
    if (!s_.bitmap || ropUsesSource(rop))
        return false;
    int32_t X, Y, W, H;
    if (!deviceRect(*this, x, y, w, h, X, Y, W, H))
        return false;
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::bitBlt(*s_.bitmap, X, Y, W, H, nullptr, 0, 0, rop,
                        makeContext(*this, nullptr, tb, clipRects));
}

bool DC::bitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs, int32_t ys,
                uint32_t rop) {
    if (!s_.bitmap)
        return false;
    const bool usesSource = ropUsesSource(rop);
    if (usesSource && (!src || !src->bitmap()))
        return false;
    int32_t X, Y, W, H;
    if (!deviceRect(*this, x, y, w, h, X, Y, W, H))
        return false;
    // Without a source these equal the target extent, so the size test below picks the plain copy.
    int32_t XS = 0, YS = 0, WS = W, HS = H;
    // The same logical w and h go through the source's own map, which may give another device size
    // than the target's.
    if (usesSource && !deviceRect(*src, xs, ys, w, h, XS, YS, WS, HS))
        return false;
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    const BlitContext ctx = makeContext(*this, src, tb, clipRects);
    const Bitmap* sb = usesSource ? src->bitmap() : nullptr;
    // Rounding alone can also make the sizes differ: with both maps at scale 1.5 and w = 1, x = 0
    // gives W = 2 while xs = 1 gives WS = 1, and the call becomes a stretch.
    if (WS == W && HS == H)
        return blit::bitBlt(*s_.bitmap, X, Y, W, H, sb, XS, YS, rop, ctx);
    // A scaling map on either side makes the copy a stretch.
    return blit::stretchBlt(*s_.bitmap, X, Y, W, H, sb, XS, YS, WS, HS, rop, ctx);
}

bool DC::stretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                    int32_t ys, int32_t ws, int32_t hs, uint32_t rop) {
    if (!s_.bitmap)
        return false;
    const bool usesSource = ropUsesSource(rop);
    if (usesSource && (!src || !src->bitmap()))
        return false;
    int32_t X, Y, W, H;
    if (!deviceRect(*this, x, y, w, h, X, Y, W, H))
        return false;
    // When the operation reads no source, these stay in the caller's units and go to the core with
    // a null bitmap.
    int32_t XS = 0, YS = 0, WS = ws, HS = hs;
    if (usesSource && !deviceRect(*src, xs, ys, ws, hs, XS, YS, WS, HS))
        return false;
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::stretchBlt(*s_.bitmap, X, Y, W, H, usesSource ? src->bitmap() : nullptr, XS, YS,
                            WS, HS, rop, makeContext(*this, src, tb, clipRects));
}

bool DC::maskBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs, int32_t ys,
                 const Bitmap* mask, int32_t xm, int32_t ym, uint32_t rop4) {
    if (!s_.bitmap)
        return false;
    // A ROP4 packs two ternary operations, one for each mask value. Shifting by 8 moves the second
    // one's code to where the first one's sits, so the source is required if either reads it.
    const bool usesSource = ropUsesSource(rop4) || ropUsesSource(rop4 >> 8);
    if (usesSource && (!src || !src->bitmap()))
        return false;
    int32_t X, Y, W, H;
    // The mask position is passed on unmapped, in mask pixels, so a map that changes the extent is
    // refused. That includes mirroring, where W would be -w.
    if (!deviceRect(*this, x, y, w, h, X, Y, W, H) || W != w || H != h)
        return false;
    int32_t XS = xs, YS = ys, WS = w, HS = h;
    if (usesSource && (!deviceRect(*src, xs, ys, w, h, XS, YS, WS, HS) || WS != w || HS != h))
        return false;
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::maskBlt(*s_.bitmap, X, Y, W, H, usesSource ? src->bitmap() : nullptr, XS, YS, mask,
                         xm, ym, rop4, makeContext(*this, src, tb, clipRects));
}

bool DC::plgBlt(const std::array<TPoint, 3>& pts, const DC* src, int32_t xs, int32_t ys, int32_t ws,
                int32_t hs, const Bitmap* mask, int32_t xm, int32_t ym) {
    if (!s_.bitmap || !src || !src->bitmap())
        return false;
    int32_t XS, YS, WS, HS;
    // Only the source has to stay an upright rectangle; the target may be rotated or sheared, as
    // its corners are mapped one by one below.
    if (!deviceRect(*src, xs, ys, ws, hs, XS, YS, WS, HS))
        return false;
    const Affine m = toDevice();
    std::array<BlitPoint, 3> dp;
    for (std::size_t i = 0; i < 3; ++i) {
        // The corners keep their fractions here; no rounding is done before the core gets them.
        const PointD d = m.apply(pts[i].x, pts[i].y);
        dp[i] = {d.x, d.y};
    }
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::plgBlt(*s_.bitmap, dp, *src->bitmap(), XS, YS, WS, HS, mask, xm, ym,
                        makeContext(*this, src, tb, clipRects));
}

// Same preparation as DC::plgBlt, but a free function that uses the DC's public calls, takes no
// mask and hands the caller's cover object to the core.
bool plgBltCovered(DC& dc, const std::array<TPoint, 3>& pts, const DC& src, int32_t xs, int32_t ys,
                   int32_t ws, int32_t hs, PlgCover& cover) {
    if (!dc.bitmap() || !src.bitmap())
        return false;
    int32_t XS, YS, WS, HS;
    if (!deviceRect(src, xs, ys, ws, hs, XS, YS, WS, HS))
        return false;
    const Affine m = dc.toDevice();
    std::array<BlitPoint, 3> dp;
    for (std::size_t i = 0; i < 3; ++i) {
        const PointD d = m.apply(pts[i].x, pts[i].y);
        dp[i] = {d.x, d.y};
    }
    TransferBrush tb;
    makeBrush(dc, tb);
    const std::vector<TRect> clipRects = dc.deviceClipRects();
    return blit::plgBltCovered(*dc.bitmap(), dp, *src.bitmap(), XS, YS, WS, HS,
                               makeContext(dc, &src, tb, clipRects), cover);
}

bool DC::alphaBlend(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                    int32_t ys, int32_t ws, int32_t hs, const BLENDFUNCTION& bf) {
    if (!s_.bitmap || !src || !src->bitmap())
        return false;
    int32_t X, Y, W, H, XS, YS, WS, HS;
    // Both maps must keep rectangles upright. Each extent is mapped by its own DC, so any scaling
    // between the two is left to the core.
    if (!deviceRect(*this, x, y, w, h, X, Y, W, H) ||
        !deviceRect(*src, xs, ys, ws, hs, XS, YS, WS, HS))
        return false;
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::alphaBlend(*s_.bitmap, X, Y, W, H, *src->bitmap(), XS, YS, WS, HS, bf,
                            makeContext(*this, src, tb, clipRects));
}

// Blends straight into the target rows, one visible run at a time. The checks come before the
// first write, so a false return leaves the bitmap untouched and the caller can still take the
// general steps.
bool DC::blendThroughMask(int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& mask,
                          int32_t xm, int32_t ym, bool where, int32_t colour, uint8_t alpha) {
    int64_t dx = 0;
    int64_t dy = 0;
    if (recording() || !s_.bitmap || s_.bitmap->format() != PixelFormat::Bgr24 ||
        mask.format() != PixelFormat::Mono1 || !integerMap(dx, dy))
        return false;
    // The whole rectangle must lie inside the mask, which keeps the row and byte reads below in
    // bounds without further tests. The sums are 64-bit so that a large xm or ym cannot wrap past
    // the check.
    if (w <= 0 || h <= 0 || xm < 0 || ym < 0 || int64_t{xm} + w > mask.width() ||
        int64_t{ym} + h > mask.height())
        return false;
    const int64_t left = int64_t{x} + dx;
    const int64_t top = int64_t{y} + dy;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    // Testing the far edges as well lets the loops compute Y0 + j and X0 + w in 32 bits.
    if (left < lo || top < lo || left + w > hi || top + h > hi)
        return false;
    const auto X0 = static_cast<int32_t>(left);
    const auto Y0 = static_cast<int32_t>(top);
    const raster::Clip& visible = clip();
    // Each channel becomes round((c * a + d * (255 - a)) / 255); 255 never divides a tie.
    const uint32_t keep = 255u - alpha;
    // Ordered blue, green, red to match the bytes of a Bgr24 pixel. The 127 makes the later
    // division round to nearest: c = 200, d = 100, alpha = 128 gives (25600 + 127 + 12700) / 255 =
    // 150. Alpha 0 gives back d, and alpha 255 gives c.
    const uint32_t add[3] = {((static_cast<uint32_t>(colour) >> 16) & 0xFFu) * alpha + 127u,
                             ((static_cast<uint32_t>(colour) >> 8) & 0xFFu) * alpha + 127u,
                             (static_cast<uint32_t>(colour) & 0xFFu) * alpha + 127u};
    const uint32_t want = where ? 1u : 0u;
    // The mask byte in which no bit has the wanted value.
    const uint8_t none = where ? 0x00 : 0xFF;
    Bitmap& target = *s_.bitmap;
    for (int32_t j = 0; j < h; ++j) {
        const int32_t Y = Y0 + j;
        const uint8_t* bits = mask.scanLine(ym + j);
        // Y and the X range are not checked against the target here; pieces limits the work to
        // visible runs, and the target row is fetched only inside the callback.
        visible.pieces(Y, X0, X0 + w, [&](int32_t x0, int32_t x1) {
            uint8_t* row = target.scanLine(Y);
            for (int32_t X = x0; X < x1;) {
                // Counted from X0 and not from the run's start, so a run that begins further right
                // because of clipping still reads its own mask pixels.
                const auto mx = static_cast<std::size_t>(xm + (X - X0));
                // Eight pixels at a time where a whole mask byte chooses none of them.
                if ((mx & 7) == 0 && X + 8 <= x1 && bits[mx >> 3] == none) {
                    // Possible only on a mask byte boundary: with xm = 3 and X0 = 10, pixels 10 to
                    // 14 are tested singly and the first skip can come at X = 15.
                    X += 8;
                    continue;
                }
                // Mask pixels run from the high bit down: mx = 10 is bit 5 of byte 1.
                if (((bits[mx >> 3] >> (7 - (mx & 7))) & 1u) == want) {
                    uint8_t* p = row + static_cast<std::size_t>(X) * 3;
                    for (int k = 0; k < 3; ++k)
                        p[k] = static_cast<uint8_t>((add[k] + p[k] * keep) / 255u);
                }
                ++X;
            }
        });
    }
    return true;
}

// Prepared like alphaBlend; the transparent colour goes to the core unchanged.
bool DC::transparentBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                        int32_t ys, int32_t ws, int32_t hs, int32_t transparent) {
    if (!s_.bitmap || !src || !src->bitmap())
        return false;
    int32_t X, Y, W, H, XS, YS, WS, HS;
    if (!deviceRect(*this, x, y, w, h, X, Y, W, H) ||
        !deviceRect(*src, xs, ys, ws, hs, XS, YS, WS, HS))
        return false;
    TransferBrush tb;
    makeBrush(*this, tb);
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::transparentBlt(*s_.bitmap, X, Y, W, H, *src->bitmap(), XS, YS, WS, HS, transparent,
                                makeContext(*this, src, tb, clipRects));
}

namespace {

// Copies the vertices and replaces only their positions, leaving the colours alone. Order and
// count are kept, so the indexes in the caller's rectangles or triangles still fit.
std::vector<TRIVERTEX> deviceVertices(const DC& dc, std::span<const TRIVERTEX> vertices) {
    std::vector<TRIVERTEX> v(vertices.begin(), vertices.end());
    std::vector<TPoint> pts;
    pts.reserve(v.size());
    for (const TRIVERTEX& t : v)
        pts.push_back({t.x, t.y});
    // lpToDp works on TPoint spans, hence the separate list. It applies the full map and rounds to
    // whole pixels, so rotation is not refused at this step.
    dc.lpToDp(pts);
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i].x = pts[i].x;
        v[i].y = pts[i].y;
    }
    return v;
}

} // namespace

bool DC::gradientFill(std::span<const TRIVERTEX> vertices, std::span<const GRADIENT_RECT> rects,
                      uint32_t mode) {
    if (!s_.bitmap)
        return false;
    const std::vector<TRIVERTEX> v = deviceVertices(*this, vertices);
    // Left as constructed, without makeBrush: the gradient's colours come from the vertices, and
    // the brush is there only to complete the context.
    TransferBrush tb;
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::gradientFill(*s_.bitmap, v, rects, mode,
                              makeContext(*this, nullptr, tb, clipRects));
}

bool DC::gradientFill(std::span<const TRIVERTEX> vertices,
                      std::span<const GRADIENT_TRIANGLE> triangles) {
    if (!s_.bitmap)
        return false;
    // Mapped as for rectangles; this overload has no mode to pass on.
    const std::vector<TRIVERTEX> v = deviceVertices(*this, vertices);
    TransferBrush tb;
    const std::vector<TRect> clipRects = deviceClipRects();
    return blit::gradientFill(*s_.bitmap, v, triangles, makeContext(*this, nullptr, tb, clipRects));
}

} // namespace qv::plat::gfx
