/*
 * Paints colour ramps into a Bitmap by interpolating 16-bit vertex channels at each pixel drawn.
 * The two gradientFill overloads check the vertex indices first, then pass each shape to fillRect
 * or fillTriangle together with one shared TargetColours. Both fillers cut the shape's bounding
 * box to the bitmap and the clip, walk the remaining spans row by row, and turn the channels into
 * a stored pixel through wordOf16, TargetColours and writeRaw. Rectangles interpolate in integers;
 * triangles find their spans exactly in integers but weigh the colours in doubles.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/BlitCore_p.h"

#include <algorithm>
#include <cmath>

// GradientFill: linear colour ramps over rectangles and triangles with 16-bit channels. The
// value drawn is the high byte of the interpolated 16-bit channel; no dithering.

namespace qv::plat::gfx {

namespace {

using namespace blitp;

// Channels of a vertex in the order of a colour word: blue, green, red, alpha.
std::array<uint32_t, 4> channelsOf(const TRIVERTEX& v) {
    return {v.Blue, v.Green, v.Red, v.Alpha};
}

// Channel ch lands in byte ch, so the array order must stay that of channelsOf. The low byte is
// cut, not rounded: 0x80FF gives 0x80.
uint32_t wordOf16(const std::array<uint32_t, 4>& c) {
    uint32_t w = 0;
    for (std::size_t ch = 0; ch < 4; ++ch)
        w |= (std::min<uint32_t>(c[ch], 0xFFFF) >> 8) << (8 * ch);
    return w;
}

void fillRect(Bitmap& dst, const TRIVERTEX& a, const TRIVERTEX& b, bool horizontal,
              const BlitContext& ctx, TargetColours& target) {
    const int64_t x0 = std::min(a.x, b.x);
    const int64_t x1 = std::max(a.x, b.x);
    const int64_t y0 = std::min(a.y, b.y);
    const int64_t y1 = std::max(a.y, b.y);
    const ClipSpans clip(ctx.clip, visibleArea(dst, x0, y0, x1 - x0, y1 - y0));
    // An empty rectangle also leaves here, which keeps n below from being 0 when valueAt divides
    // by it.
    if (clip.empty())
        return;
    // The colour of the vertex on the starting edge comes first.
    const bool aFirst = horizontal ? a.x <= b.x : a.y <= b.y;
    const std::array<uint32_t, 4> c0 = channelsOf(aFirst ? a : b);
    const std::array<uint32_t, 4> c1 = channelsOf(aFirst ? b : a);
    const int64_t start = horizontal ? x0 : y0;
    const auto n = static_cast<uint64_t>(horizontal ? x1 - x0 : y1 - y0);
    // Positions count from the unclipped edge, so clipping never shifts the ramp. t runs from 0 to
    // n - 1, so the end colour itself is not reached: from 0 to 0xFF00 over n = 4 the channels are
    // 0, 16320, 32640 and 48960, drawn as 0, 63, 127 and 191.
    const auto valueAt = [&](int64_t pos) {
        const auto t = static_cast<uint64_t>(pos - start);
        std::array<uint32_t, 4> c{};
        for (std::size_t ch = 0; ch < 4; ++ch)
            c[ch] = static_cast<uint32_t>((c0[ch] * (n - t) + c1[ch] * t) / n);
        return target.value(wordOf16(c));
    };
    const TRect& cb = clip.bounds();
    std::vector<uint32_t> columns;
    // A horizontal ramp depends on X alone, so each column is converted once and reused by every
    // row. The table starts at cb.left, and the spans stay within those bounds, so the index X -
    // cb.left is in range.
    if (horizontal) {
        columns.resize(static_cast<std::size_t>(cb.width()));
        for (std::size_t k = 0; k < columns.size(); ++k)
            columns[k] = valueAt(cb.left + static_cast<int64_t>(k));
    }
    const PixelFormat fmt = dst.format();
    const uint32_t vmask = valueMask(fmt);
    for (int32_t Y = cb.top; Y < cb.bottom; ++Y) {
        const std::vector<Span>& spans = clip.row(Y);
        if (spans.empty())
            continue;
        uint8_t* row = dst.scanLine(Y);
        const uint32_t rowValue = horizontal ? 0u : valueAt(Y);
        for (const Span& sp : spans) {
            for (int32_t X = sp.x0; X < sp.x1; ++X) {
                const uint32_t v =
                    horizontal ? columns[static_cast<std::size_t>(X - cb.left)] : rowValue;
                writeRaw(row, X, fmt, v & vmask);
            }
        }
    }
}

// The first pixel column whose centre lies on or right of the edge (x0, y0)-(x1, y1) (y0 < y1)
// on row Y: the smallest X with X + 0.5 >= x0 + (Y + 0.5 - y0) * (x1 - x0) / (y1 - y0).
int64_t edgeStart(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t Y) {
    // Both sides of the inequality are multiplied by 2 * dy, which removes the halves and keeps
    // the result exact; the products are taken in 128 bits. Edge (0, 0)-(3, 2) on row 0 gives (-1
    // * 2 + 1 * 3) / 4 = 1/4, rounded up to column 1: the edge is at 0.75, right of centre 0.5 and
    // left of centre 1.5.
    const int64_t dy = y1 - y0;
    const int64_t dx = x1 - x0;
    return static_cast<int64_t>(
        ceilDiv(i128{2 * x0 - 1} * dy + i128{2 * Y + 1 - 2 * y0} * dx, i128{2} * dy));
}

void fillTriangle(Bitmap& dst, const std::array<TRIVERTEX, 3>& v, const BlitContext& ctx,
                  TargetColours& target) {
    int64_t minX = v[0].x;
    int64_t maxX = v[0].x;
    int64_t minY = v[0].y;
    int64_t maxY = v[0].y;
    for (const TRIVERTEX& p : v) {
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    const ClipSpans clip(ctx.clip, visibleArea(dst, minX, minY, maxX - minX, maxY - minY));
    if (clip.empty())
        return;
    // Barycentric weights: l0 = ((y1 - y2)(px - x2) + (x2 - x1)(py - y2)) / den, and so on.
    const auto X0 = static_cast<double>(v[0].x);
    const auto Y0 = static_cast<double>(v[0].y);
    const auto X1 = static_cast<double>(v[1].x);
    const auto Y1 = static_cast<double>(v[1].y);
    const auto X2 = static_cast<double>(v[2].x);
    const auto Y2 = static_cast<double>(v[2].y);
    // Twice the signed area. Its sign follows the winding and cancels in the weights, so both
    // vertex orders work; 0 means the vertices are collinear and there is nothing to fill.
    const double den = (Y1 - Y2) * (X0 - X2) + (X2 - X1) * (Y0 - Y2);
    if (den == 0)
        return;
    std::array<std::array<uint32_t, 4>, 3> cols{channelsOf(v[0]), channelsOf(v[1]),
                                                channelsOf(v[2])};
    // Range of each channel over the three vertices, used to clamp the weighted sum. Without it a
    // flat 0xFF00 could come out as 65279.99, floor to 65279 and draw 254 instead of 255, and a
    // sum just below 0 would not convert to unsigned.
    std::array<double, 4> lo{};
    std::array<double, 4> hi{};
    for (std::size_t ch = 0; ch < 4; ++ch) {
        lo[ch] = std::min({cols[0][ch], cols[1][ch], cols[2][ch]});
        hi[ch] = std::max({cols[0][ch], cols[1][ch], cols[2][ch]});
    }
    const PixelFormat fmt = dst.format();
    const uint32_t vmask = valueMask(fmt);
    const TRect& cb = clip.bounds();
    for (int32_t Y = cb.top; Y < cb.bottom; ++Y) {
        const std::vector<Span>& spans = clip.row(Y);
        if (spans.empty())
            continue;
        // The two edges that the row's centre line crosses give the span [xa, xb).
        int64_t xs[3];
        int n = 0;
        for (std::size_t e = 0; e < 3; ++e) {
            const TRIVERTEX& p = v[e];
            const TRIVERTEX& q = v[(e + 1) % 3];
            if (p.y == q.y)
                continue;
            // Ordering the ends by y gives edgeStart the same arguments whichever way the edge is
            // traversed. Two triangles sharing an edge therefore get the same column, and the
            // half-open spans leave neither a gap nor an overlap along it.
            const TRIVERTEX& top = p.y < q.y ? p : q;
            const TRIVERTEX& bottom = p.y < q.y ? q : p;
            // Vertices sit on whole coordinates and centre lines on halves, so a centre line never
            // passes through a vertex. The half-open test thus finds two edges for a row inside
            // the triangle's height.
            if (Y >= top.y && Y < bottom.y)
                xs[n++] = edgeStart(top.x, top.y, bottom.x, bottom.y, Y);
        }
        if (n != 2)
            continue;
        const int64_t xa = std::min(xs[0], xs[1]);
        const int64_t xb = std::max(xs[0], xs[1]);
        uint8_t* row = dst.scanLine(Y);
        const double py = Y + 0.5;
        for (const Span& sp : spans) {
            const int64_t from = std::max<int64_t>(sp.x0, xa);
            const int64_t to = std::min<int64_t>(sp.x1, xb);
            for (int64_t X = from; X < to; ++X) {
                const double px = static_cast<double>(X) + 0.5;
                // At vertex 0 the numerator equals den, so l0 is 1 there, and it falls to 0 on the
                // opposite edge.
                const double l0 = ((Y1 - Y2) * (px - X2) + (X2 - X1) * (py - Y2)) / den;
                const double l1 = ((Y2 - Y0) * (px - X2) + (X0 - X2) * (py - Y2)) / den;
                const double l2 = 1.0 - l0 - l1;
                std::array<uint32_t, 4> c{};
                for (std::size_t ch = 0; ch < 4; ++ch) {
                    const double val = l0 * cols[0][ch] + l1 * cols[1][ch] + l2 * cols[2][ch];
                    c[ch] = static_cast<uint32_t>(std::floor(std::clamp(val, lo[ch], hi[ch])));
                }
                writeRaw(row, static_cast<int32_t>(X), fmt, target.value(wordOf16(c)) & vmask);
            }
        }
    }
}

} // namespace

namespace blit {

bool gradientFill(Bitmap& dst, std::span<const TRIVERTEX> vertices,
                  std::span<const GRADIENT_RECT> rects, uint32_t mode, const BlitContext& ctx) {
    if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)
        return false;
    // All indices are checked before the first pixel is written, so a false return leaves the
    // bitmap untouched.
    for (const GRADIENT_RECT& r : rects) {
        if (r.UpperLeft >= vertices.size() || r.LowerRight >= vertices.size())
            return false;
    }
    TargetColours target(dst);
    // Shapes are drawn in list order, so later ones cover earlier ones. Sharing target lets
    // palette matches found for one rectangle serve the next.
    for (const GRADIENT_RECT& r : rects)
        fillRect(dst, vertices[r.UpperLeft], vertices[r.LowerRight], mode == GRADIENT_FILL_RECT_H,
                 ctx, target);
    return true;
}

bool gradientFill(Bitmap& dst, std::span<const TRIVERTEX> vertices,
                  std::span<const GRADIENT_TRIANGLE> triangles, const BlitContext& ctx) {
    // Same rule as for rectangles: one bad index rejects the whole list before drawing starts.
    for (const GRADIENT_TRIANGLE& t : triangles) {
        if (t.Vertex1 >= vertices.size() || t.Vertex2 >= vertices.size() ||
            t.Vertex3 >= vertices.size())
            return false;
    }
    TargetColours target(dst);
    for (const GRADIENT_TRIANGLE& t : triangles)
        fillTriangle(dst, {vertices[t.Vertex1], vertices[t.Vertex2], vertices[t.Vertex3]}, ctx,
                     target);
    return true;
}

} // namespace blit

} // namespace qv::plat::gfx
