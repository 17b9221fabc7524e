/*
 * Copies pixels from one bitmap to another by blending, by colour key, or through a parallelogram
 * mapping. The two rectangle transfers check their parameters, then hand a per-pixel callback to
 * forEachNearest, which does the clipping and picks the source sample. The parallelogram transfers
 * share plgBltThrough, which walks the clipped bounding box and maps each target centre back into
 * the source. Source colours pass through a SourceReader tied to the target's TargetColours,
 * except on a direct Bgr24 path. When source and target are the same object, reading goes to a
 * snapshot taken before the first write.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/BlitCore_p.h"
#include "platform/gfx/PlgCover.h"

#include <algorithm>
#include <cmath>
#include <optional>

// alphaBlend, transparentBlt and plgBlt: source copies without a ROP.

namespace qv::plat::gfx {

namespace {

using namespace blitp;

// The source to read from: the bitmap itself, or a copy when it is also the target.
const Bitmap& readable(const Bitmap& src, const Bitmap& dst, std::optional<Bitmap>& snapshot) {
    // Identity is decided by address. The returned reference may point into snapshot, so the
    // caller's optional has to outlive every read through it.
    if (&src != &dst)
        return src;
    snapshot.emplace(src);
    return *snapshot;
}

// round(t / 255) for t >= 0; t / 255 never ends in exactly one half.
constexpr uint32_t div255(uint32_t t) {
    // Adding 127 before the truncating division rounds to nearest: t = 127 gives 254 / 255 = 0, t
    // = 128 gives 255 / 255 = 1.
    return (t + 127) / 255;
}

// Visits the visible pixels of a rectangle-to-rectangle nearest-sample transfer, calling
// f(X, sx, sy, row) with the target row pointer, in strips.
template <class F>
void forEachNearest(Bitmap& dst, const Axis& ax, const Axis& ay, const Bitmap& src,
                    const BlitContext& ctx, F&& f) {
    const ClipSpans clip(ctx.clip, visibleArea(dst, ax.dst0, ay.dst0, ax.W, ay.W));
    if (clip.empty())
        return;
    const TRect& cb = clip.bounds();
    std::vector<int32_t> col(static_cast<std::size_t>(cb.width()));
    // The horizontal mapping is the same for every row, so it is worked out once per clip column.
    // With 2 source pixels over 4 target pixels the columns hold 0, 0, 1, 1 (plus the source
    // origin); -1 marks a sample outside the source, whose target pixel stays untouched.
    for (std::size_t c = 0; c < col.size(); ++c) {
        const int64_t sx = ax.nearest(ax.index(cb.left + static_cast<int64_t>(c)));
        col[c] = sx >= 0 && sx < src.width() ? static_cast<int32_t>(sx) : -1;
    }
    forEachStrip(ay.dst0, ax.W, cb.top, cb.bottom, [&](int32_t y0, int32_t y1) {
        for (int32_t Y = y0; Y < y1; ++Y) {
            const int64_t sy = ay.nearest(ay.index(Y));
            // A row whose sample falls above or below the source is skipped whole, before scanLine
            // is asked for.
            if (sy < 0 || sy >= src.height())
                continue;
            uint8_t* row = dst.scanLine(Y);
            for (const Span& sp : clip.row(Y)) {
                for (int32_t X = sp.x0; X < sp.x1; ++X) {
                    // The table starts at the clip's left edge, not at the target rectangle's,
                    // hence the offset.
                    const int32_t sx = col[static_cast<std::size_t>(X - cb.left)];
                    if (sx >= 0)
                        f(X, sx, static_cast<int32_t>(sy), row);
                }
            }
        }
    });
}

} // namespace

namespace blit {

bool alphaBlend(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& src,
                int32_t xs, int32_t ys, int32_t ws, int32_t hs, BLENDFUNCTION bf,
                const BlitContext& ctx) {
    if (bf.BlendOp != AC_SRC_OVER)
        return false;
    // The sums are formed in 64 bits so that a large origin plus extent cannot wrap and pass the
    // test. This check precedes the zero-size return, so an empty transfer with a source rectangle
    // outside the bitmap still fails.
    if (w < 0 || h < 0 || ws < 0 || hs < 0 || xs < 0 || ys < 0 || int64_t{xs} + ws > src.width() ||
        int64_t{ys} + hs > src.height())
        return false;
    if (w == 0 || h == 0 || ws == 0 || hs == 0)
        return true;
    std::optional<Bitmap> snapshot;
    const Bitmap& source = readable(src, dst, snapshot);
    TargetColours target(dst);
    const SourceReader reader(source, dst, ctx, target);
    const uint32_t a = bf.SourceConstantAlpha;
    const bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) != 0;
    const PixelFormat fmt = dst.format();
    const Kind kind = kindOf(fmt);
    forEachNearest(dst, makeAxis(x, w, xs, ws), makeAxis(y, h, ys, hs), source, ctx,
                   [&](int32_t X, int32_t sx, int32_t sy, uint8_t* row) {
                       const uint32_t s = reader.blendColour(sx, sy);
                       const uint32_t raw = readRaw(row, X, fmt);
                       // Indexed targets hold palette indexes, which cannot be blended as numbers,
                       // so the entry's colour is fetched first and target.value turns the result
                       // back into a pixel value.
                       const uint32_t d = kind == Kind::Rgb ? raw : paletteWord(dst, raw);
                       uint32_t out = 0;
                       if (!perPixel) {
                           for (int ch = 0; ch < 4; ++ch) {
                               // One division for the weighted sum keeps the rounding to a single
                               // step: s = 200, d = 100, a = 128 gives 25600 + 12700 = 38300, and
                               // div255 yields 150.
                               const uint32_t v =
                                   div255(channel(s, ch) * a + channel(d, ch) * (255 - a));
                               out |= v << (8 * ch);
                           }
                       } else {
                           // The constant alpha scales the source's alpha as well as its colours,
                           // and the scaled alpha decides how much target remains. With a = 255,
                           // source alpha 128, source channel 64 and target 200: 64 + div255(200 *
                           // 127) = 64 + 100 = 164.
                           const uint32_t sa = div255(channel(s, 3) * a);
                           for (int ch = 0; ch < 4; ++ch) {
                               const uint32_t sc = div255(channel(s, ch) * a);
                               // Sources that are not premultiplied can overflow; cap them.
                               const uint32_t v =
                                   std::min(255u, sc + div255(channel(d, ch) * (255 - sa)));
                               // v must fit in 8 bits here, as a larger value would spill into the
                               // next channel's bits.
                               out |= v << (8 * ch);
                           }
                       }
                       writeRaw(row, X, fmt, target.value(out));
                   });
    return true;
}

bool transparentBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap& src,
                    int32_t xs, int32_t ys, int32_t ws, int32_t hs, int32_t transparent,
                    const BlitContext& ctx) {
    // Unlike alphaBlend, a source rectangle reaching past the source bitmap is accepted;
    // forEachNearest leaves the target pixels of those samples alone.
    if (w < 0 || h < 0 || ws < 0 || hs < 0)
        return false;
    if (w == 0 || h == 0 || ws == 0 || hs == 0)
        return true;
    std::optional<Bitmap> snapshot;
    const Bitmap& source = readable(src, dst, snapshot);
    TargetColours target(dst);
    SourceReader reader(source, dst, ctx, target);
    const PixelFormat fmt = dst.format();
    // The top byte of the key is dropped, so only the three colour channels take part in the
    // comparison.
    const int32_t key = transparent & 0x00FFFFFF;
    forEachNearest(dst, makeAxis(x, w, xs, ws), makeAxis(y, h, ys, hs), source, ctx,
                   [&](int32_t X, int32_t sx, int32_t sy, uint8_t* row) {
                       // The key is tested against the source's own colour, before conversion to
                       // the target format, so text and background colours or palette matching do
                       // not affect which pixels are skipped.
                       if (reader.ownColour(sx, sy) != key)
                           writeRaw(row, X, fmt, reader.value(sx, sy) & valueMask(fmt));
                   });
    return true;
}

namespace {

// Shared body of plgBlt and plgBltCovered. With a null cover every visible pixel of the shape is a
// candidate; otherwise cover->pixels holds one mark per target pixel, which keep mode only reads
// and other modes set.
bool plgBltThrough(Bitmap& dst, const std::array<BlitPoint, 3>& pts, const Bitmap& src, int32_t xs,
                   int32_t ys, int32_t ws, int32_t hs, const Bitmap* mask, int32_t xm, int32_t ym,
                   const BlitContext& ctx, PlgCover* cover) {
    if (mask != nullptr && mask->format() != PixelFormat::Mono1)
        return false;
    if (ws == 0 || hs == 0)
        return true;
    // Target point T = P0 + a * e1 + b * e2 with (a, b) in [0, 1)^2 for the source rectangle.
    const BlitPoint p0 = pts[0];
    const double e1x = pts[1].x - p0.x;
    const double e1y = pts[1].y - p0.y;
    const double e2x = pts[2].x - p0.x;
    const double e2y = pts[2].y - p0.y;
    // The determinant of the two edge vectors is the divisor of the inverse mapping. Zero means
    // the corners lie on one line; the finiteness test also turns away infinite or NaN corners
    // before they reach the integer casts.
    const double det = e1x * e2y - e1y * e2x;
    if (det == 0 || !std::isfinite(det))
        return true;

    // The fourth corner is not passed in; it is pts[1] shifted by the second edge vector.
    const std::array<double, 4> cx{p0.x, pts[1].x, pts[2].x, pts[1].x + e2x};
    const std::array<double, 4> cy{p0.y, pts[1].y, pts[2].y, pts[1].y + e2y};
    const double minX = std::floor(*std::min_element(cx.begin(), cx.end()));
    const double maxX = std::ceil(*std::max_element(cx.begin(), cx.end()));
    const double minY = std::floor(*std::min_element(cy.begin(), cy.end()));
    const double maxY = std::ceil(*std::max_element(cy.begin(), cy.end()));
    // Converting an out-of-range double to an integer is undefined, so values are clamped first.
    // The limits lie beyond the int32_t range, so no target pixel is lost.
    const auto clampD = [](double v) { return static_cast<int64_t>(std::clamp(v, -4e9, 4e9)); };
    const int64_t bx = clampD(minX);
    const int64_t by = clampD(minY);
    const ClipSpans clip(ctx.clip, visibleArea(dst, bx, by, clampD(maxX) - bx, clampD(maxY) - by));
    if (clip.empty())
        return true;

    std::optional<Bitmap> snapshot;
    const Bitmap& source = readable(src, dst, snapshot);
    TargetColours target(dst);
    SourceReader reader(source, dst, ctx, target);
    const PixelFormat fmt = dst.format();
    const uint32_t vmask = valueMask(fmt);
    const int64_t sx0 = ws < 0 ? int64_t{xs} + ws : xs;
    const int64_t sy0 = hs < 0 ? int64_t{ys} + hs : ys;
    const int64_t sw = ws < 0 ? -int64_t{ws} : ws;
    const int64_t sh = hs < 0 ? -int64_t{hs} : hs;
    const auto swd = static_cast<double>(sw);
    const auto shd = static_cast<double>(sh);
    const TRect& cb = clip.bounds();

    // The source pixel under each target pixel of the clip; f(row, X, sx, sy, i, j) writes it.
    const auto visit = [&](auto&& f) {
        forEachStrip(by, cb.width(), cb.top, cb.bottom, [&](int32_t y0, int32_t y1) {
            for (int32_t Y = y0; Y < y1; ++Y) {
                uint8_t* row = dst.scanLine(Y);
                const double dy = Y + 0.5 - p0.y;
                const double dye2x = dy * e2x;
                const double e1xdy = e1x * dy;
                uint8_t* marks =
                    cover ? cover->pixels.data() +
                                static_cast<std::size_t>(Y) * static_cast<std::size_t>(cover->width)
                          : nullptr;
                const bool keep = cover && cover->mode == PlgCover::Mode::keep;
                for (const Span& sp : clip.row(Y)) {
                    for (int32_t X = sp.x0; X < sp.x1; ++X) {
                        // Pixels marked by an earlier pass are passed over before any mapping is
                        // done.
                        if (keep && marks[X] != 0)
                            continue;
                        const double dx = X + 0.5 - p0.x;
                        // One division each, so an exact edge maps exactly.
                        const double qa = std::floor(swd * (dx * e2y - dye2x) / det);
                        const double qb = std::floor(shd * (e1xdy - e1y * dx) / det);
                        // The range is tested on floored doubles: plain truncation would turn -0.3
                        // into 0 and draw a pixel outside the edge. The negated form also rejects
                        // NaN, so the casts below get valid values.
                        if (!(qa >= 0 && qa < swd && qb >= 0 && qb < shd))
                            continue;
                        int64_t i = static_cast<int64_t>(qa);
                        int64_t j = static_cast<int64_t>(qb);
                        // After the flip i counts from the rectangle's left pixel again, which the
                        // mask lookup relies on.
                        if (ws < 0)
                            i = sw - 1 - i;
                        if (hs < 0)
                            j = sh - 1 - j;
                        const int64_t sx = sx0 + i;
                        const int64_t sy = sy0 + j;
                        if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height())
                            continue;
                        f(row, X, sx, sy, i, j);
                        // Marks are set only after the source bounds check, so a pixel without a
                        // source sample stays open for a later keep pass.
                        if (marks && !keep)
                            marks[X] = 1;
                    }
                }
            }
        });
    };
    if (mask == nullptr && fmt == PixelFormat::Bgr24 && source.format() == fmt) {
        // Colour to colour of the same layout: the value is the pixel's own three bytes.
        const uint8_t* bottom = source.bits();
        const std::size_t stride = source.stride();
        const int64_t lastRow = source.height() - 1;
        visit([&](uint8_t* row, int32_t X, int64_t sx, int64_t sy, int64_t, int64_t) {
            // Rows are stored bottom-up from bits(): in a 10-row bitmap, row 0 starts 9 strides
            // in.
            const uint8_t* s = bottom + static_cast<std::size_t>(lastRow - sy) * stride +
                               3 * static_cast<std::size_t>(sx);
            uint8_t* d = row + 3 * static_cast<std::size_t>(X);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        });
        return true;
    }
    visit([&](uint8_t* row, int32_t X, int64_t sx, int64_t sy, int64_t i, int64_t j) {
        if (mask != nullptr) {
            const int64_t mx = int64_t{xm} + i;
            const int64_t my = int64_t{ym} + j;
            // The bounds tests come first so that scanLine is never asked for a row outside the
            // mask; pixels beyond it count as 0 and are not drawn.
            if (mx < 0 || my < 0 || mx >= mask->width() || my >= mask->height() ||
                readRaw(mask->scanLine(static_cast<int32_t>(my)), static_cast<int32_t>(mx),
                        PixelFormat::Mono1) == 0)
                return;
        }
        writeRaw(row, X, fmt,
                 reader.value(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) & vmask);
    });
    return true;
}

} // namespace

bool plgBlt(Bitmap& dst, const std::array<BlitPoint, 3>& pts, const Bitmap& src, int32_t xs,
            int32_t ys, int32_t ws, int32_t hs, const Bitmap* mask, int32_t xm, int32_t ym,
            const BlitContext& ctx) {
    return plgBltThrough(dst, pts, src, xs, ys, ws, hs, mask, xm, ym, ctx, nullptr);
}

// Lets several transfers onto one target share a cover: passes in a marking mode record what they
// draw, and a keep pass then fills only unmarked pixels. The cover must match the target's size,
// as after PlgCover::reset with its width and height; otherwise nothing is drawn and the result is
// false.
bool plgBltCovered(Bitmap& dst, const std::array<BlitPoint, 3>& pts, const Bitmap& src, int32_t xs,
                   int32_t ys, int32_t ws, int32_t hs, const BlitContext& ctx, PlgCover& cover) {
    if (cover.width != dst.width() ||
        cover.pixels.size() !=
            static_cast<std::size_t>(dst.width()) * static_cast<std::size_t>(dst.height()))
        return false;
    return plgBltThrough(dst, pts, src, xs, ys, ws, hs, nullptr, 0, 0, ctx, &cover);
}

} // namespace blit

// Clears all earlier marks as well as resizing. Negative sizes count as 0 and leave an empty
// cover.
void PlgCover::reset(int32_t w, int32_t h) {
    width = std::max(w, 0);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(std::max(h, 0)), 0);
}

} // namespace qv::plat::gfx
