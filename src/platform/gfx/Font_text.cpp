/*
 * Lays out UTF-8 text in a DC's selected font, then measures it or draws it. Measuring and drawing
 * share one layout step that turns text into glyphs, the realisations that draw them and
 * whole-unit advances, so an extent agrees with what is drawn. A drawing call works out the
 * baseline from alignment, escapement and current position, and then records outlines in an open
 * path, blits glyph bitmaps, or fills outlines as polygons. The lock from font::lock() is held
 * from layout until the last glyph is used. Character widths, kerning and code point ranges are
 * answered from the same selected font.
 */
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/DC_p.h"
#include "platform/gfx/Font_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::plat::gfx {

using raster::Span;
using raster::SpanList;

namespace {

// Yields the default font when nothing is selected. The result can still be null if there is no
// default either, which is why callers test it.
HFONT selectedRef(const DC& dc) {
    const HFONT& f = DCAccess::st(dc).font;
    return f ? f : defaultFont();
}

// A text laid out on its baseline: glyphs, the realisations that draw them (the font's own, or
// a stand-in for a character its face lacks) and their advances in logical units.
struct Run {
    // The three vectors run in parallel, one entry per decoded character. The realisation pointers
    // do not own what they point to; they hold only as long as the font does.
    std::vector<uint32_t> glyphs;
    std::vector<font::Realisation*> reals;
    std::vector<int32_t> advances;
    // Sum of the advances, kept in 64 bits so that adding many 32-bit values cannot overflow.
    // Negative advances can make it negative.
    int64_t width = 0;
};

// Call with font::lock() held, because glyphFor and advance both need it. Empty text gives an
// empty run of width 0.
Run layout(const Font& f, std::string_view text, int32_t extra, std::span<const int32_t> dx) {
    Run run;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // decodeAt also moves pos past the character it reads; the loop ends only because of that.
        const font::GlyphRef g =
            font::glyphFor(f.impl(), static_cast<uint32_t>(decodeAt(text, pos)));
        run.glyphs.push_back(g.glyph);
        run.reals.push_back(g.real);
    }
    // The caller's spacing counts only if it has exactly one entry per character, not per byte:
    // "é" is two bytes in UTF-8 but needs one entry. With any other length dx is ignored and the
    // font's own advances are used.
    const bool useDx = !dx.empty() && dx.size() == run.glyphs.size();
    run.advances.reserve(run.glyphs.size());
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        // The extra spacing is added to the font's advances only; values from dx are taken as they
        // stand.
        const int32_t a = useDx ? dx[i] : run.reals[i]->advance(run.glyphs[i]) + extra;
        run.advances.push_back(a);
        run.width += a;
    }
    return run;
}

// Saturates instead of wrapping, so a very long text reports the largest width rather than a
// negative one.
int32_t clampWidth(int64_t w) {
    return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

// Cosine and sine of an angle in tenths of a degree, exact for quarter turns.
double turnCos(int32_t tenths) {
    // The remainder keeps the sign of the angle, hence the negative cases. Exact values matter
    // because std::cos of a quarter turn gives a tiny non-zero number, which would tilt a vertical
    // baseline slightly.
    switch (tenths % 3600) {
    case 0:
        return 1.0;
    case 900:
    case -2700:
    case 2700:
    case -900:
        return 0.0;
    case 1800:
    case -1800:
        return -1.0;
    default:
        return std::cos(static_cast<double>(tenths % 3600) * std::numbers::pi / 1800.0);
    }
}
double turnSin(int32_t tenths) {
    // Uses sin(a) = cos(a - 90°), so the exact quarter turns carry over: 900 becomes turnCos(0) =
    // 1, and 0 becomes turnCos(-900) = 0.
    return turnCos(tenths - 900);
}

// The text's frame in logical coordinates: x along the baseline from the origin, y down across
// it, turned counter-clockwise on the screen by the angle.
struct Frame {
    PointD origin;
    double c = 1.0;
    double s = 0.0;
    [[nodiscard]] PointD at(double x, double y) const {
        // With y down, a positive angle has to lift the baseline, hence the minus before x * s. At
        // 900 tenths c is 0 and s is 1, so at(10, 0) is 10 units above the origin.
        return {origin.x + x * c + y * s, origin.y - x * s + y * c};
    }
};

// A rectangle of the frame (left, top, right, bottom) as a logical polygon.
std::vector<PointD> frameRect(const Frame& f, double l, double t, double r, double b) {
    // The corners go round in order, so the polygon stays a simple quadrilateral once turned.
    return {f.at(l, t), f.at(r, t), f.at(r, b), f.at(l, b)};
}

// The horizontal underline and strike-out bars below the baseline y (device or frame units,
// y down): top and bottom of each.
struct Bar {
    double top = 0.0;
    double bottom = 0.0;
};
std::vector<Bar> decorationBars(const Font& f) {
    std::vector<Bar> bars;
    const font::Realisation& real = *f.impl().real;
    const font::Face& face = *real.face();
    const double sy = real.scaleY();
    if (f.logFont().underline) {
        // Face positions have y up and bars have y down, so the sign flips. With a scale of 0.01,
        // a position of -100 gives top 1, just below the baseline.
        const double top = -static_cast<double>(round32(face.underlinePosition * sy));
        // At least one pixel, or the line would vanish at small sizes: a thickness of 30 at a
        // scale of 0.01 rounds to 0 and is raised to 1.
        const double h = std::max(1, round32(face.underlineThickness * sy));
        bars.push_back({top, top + h});
    }
    if (f.logFont().strikeOut) {
        const double top = -static_cast<double>(round32(face.strikeoutPosition * sy));
        const double h = std::max(1, round32(face.strikeoutSize * sy));
        bars.push_back({top, top + h});
    }
    return bars;
}

// Writes pixels of the text within the DC's clip and an optional device rectangle.
class Painter {
public:
    Painter(DC& dc, const std::optional<TRect>& limit) : dc_(dc), limit_(limit) {}

    // Solid spans in a colour (palette-mapped on Mono1 and Pal8).
    void spans(SpanList sp, int32_t colour) {
        // Trims each span to the limit; the right and bottom edges are exclusive. With a limit
        // from 5 to 20, a span [0, 10) becomes [5, 10), and spans left empty are dropped.
        if (limit_) {
            SpanList out;
            for (const Span& s : sp) {
                if (s.y < limit_->top || s.y >= limit_->bottom)
                    continue;
                const int32_t a = std::max(s.x0, limit_->left);
                const int32_t b = std::min(s.x1, limit_->right);
                if (a < b)
                    out.push_back({s.y, a, b});
            }
            sp = std::move(out);
        }
        if (sp.empty())
            return;
        const raster::Paint p = raster::solidPaint(DCAccess::bm(dc_), colour, R2_COPYPEN);
        DCAccess::paint(dc_, sp, p);
    }

    // A device rectangle [l, r) x [t, b).
    void rect(int64_t l, int64_t t, int64_t r, int64_t b, int32_t colour) {
        // Clamping to the clip box comes first, in 64 bits. It bounds the number of rows looped
        // over, and it makes the coordinates fit the 32-bit spans below.
        const TRect& box = DCAccess::clip(dc_).box();
        l = std::max<int64_t>(l, box.left);
        r = std::min<int64_t>(r, box.right);
        t = std::max<int64_t>(t, box.top);
        b = std::min<int64_t>(b, box.bottom);
        if (l >= r || t >= b)
            return;
        SpanList sp;
        for (int64_t y = t; y < b; ++y)
            sp.push_back(
                {static_cast<int32_t>(y), static_cast<int32_t>(l), static_cast<int32_t>(r)});
        spans(std::move(sp), colour);
    }

    // A glyph bitmap with its origin at the device pen position.
    void glyph(const font::GlyphBitmap& g, int64_t penX, int64_t baseY, int32_t colour, bool mono) {
        if (g.width <= 0 || g.height <= 0)
            return;
        // The bitmap's top is measured upwards from the baseline while device y runs down, so it
        // is subtracted: a baseline at 100 and a top of 12 put the first row at 88.
        const int64_t x0 = penX + g.left;
        const int64_t y0 = baseY - g.top;
        const TRect& box = DCAccess::clip(dc_).box();
        if (x0 >= box.right || x0 + g.width <= box.left || y0 >= box.bottom ||
            y0 + g.height <= box.top)
            return;
        // Turns each run of non-zero coverage into one span, so that solid glyphs go through the
        // palette-aware paint. A row 0, 255, 255, 0, 255 with x0 = 10 gives [11, 13) and [14, 15).
        if (mono) {
            SpanList sp;
            for (int32_t r = 0; r < g.height; ++r) {
                const uint8_t* row = g.coverage.data() + static_cast<std::size_t>(r) *
                                                             static_cast<std::size_t>(g.width);
                const auto y = static_cast<int32_t>(y0 + r);
                int32_t x = 0;
                while (x < g.width) {
                    while (x < g.width && row[x] == 0)
                        ++x;
                    const int32_t a = x;
                    while (x < g.width && row[x] != 0)
                        ++x;
                    if (a < x)
                        sp.push_back(
                            {y, static_cast<int32_t>(x0 + a), static_cast<int32_t>(x0 + x)});
                }
            }
            spans(std::move(sp), colour);
            return;
        }
        blend(g, x0, y0, colour);
    }

private:
    // Mixes the colour into the pixels directly, so it needs three separate colour bytes per
    // pixel. drawUpright asks for mono on Mono1 and Pal8, which keeps those formats away from
    // here.
    void blend(const font::GlyphBitmap& g, int64_t x0, int64_t y0, int32_t colour) {
        Bitmap& bm = DCAccess::bm(dc_);
        const raster::Clip& clip = DCAccess::clip(dc_);
        const int bytes = bm.bpp() / 8;
        const bool alpha = bm.format() == PixelFormat::Bgra32;
        const uint8_t src[3] = {getB(colour), getG(colour), getR(colour)};
        const TRect& box = clip.box();
        for (int32_t r = 0; r < g.height; ++r) {
            const int64_t y = y0 + r;
            // Rows outside the clip box (and so outside the bitmap) are not addressed at all.
            if (y < box.top || y >= box.bottom)
                continue;
            if (limit_ && (y < limit_->top || y >= limit_->bottom))
                continue;
            // Narrows the row to the glyph, the limit and the clip box in 64 bits before any cast
            // to int32_t. clip.pieces then gives the parts of [a, b) to write.
            int64_t a = x0;
            int64_t b = x0 + g.width;
            if (limit_) {
                a = std::max<int64_t>(a, limit_->left);
                b = std::min<int64_t>(b, limit_->right);
            }
            a = std::max<int64_t>(a, box.left);
            b = std::min<int64_t>(b, box.right);
            if (a >= b)
                continue;
            const uint8_t* cov =
                g.coverage.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(g.width);
            uint8_t* line = bm.scanLine(static_cast<int32_t>(y));
            clip.pieces(static_cast<int32_t>(y), static_cast<int32_t>(a), static_cast<int32_t>(b),
                        [&](int32_t p0, int32_t p1) {
                            for (int32_t x = p0; x < p1; ++x) {
                                // Coverage is indexed from the glyph's own left edge, not from the
                                // clipped start: with x0 = -3, device column 0 reads cov[3].
                                const unsigned k = cov[x - x0];
                                if (k == 0)
                                    continue;
                                uint8_t* px = line + static_cast<std::ptrdiff_t>(x) * bytes;
                                for (int c = 0; c < 3; ++c)
                                    px[c] = mix(px[c], src[c], k);
                                // Coverage moves alpha towards opaque, so text drawn on
                                // transparent pixels becomes visible: alpha 0 at coverage 128
                                // becomes 128, and full coverage gives 255.
                                if (alpha)
                                    px[3] = mix(px[3], 255, k);
                            }
                        });
        }
    }

    // d + (s - d) x k / 255, rounded exactly.
    static uint8_t mix(unsigned d, unsigned s, unsigned k) {
        // Adding t >> 8 replaces a division by 255. For d = 0, s = 255, k = 128, t is 32768 and
        // the result is (32768 + 128) >> 8 = 128. Coverage 255 returns s exactly.
        const unsigned t = s * k + d * (255 - k) + 128;
        return static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }

    DC& dc_;
    std::optional<TRect> limit_;
};

// Cubic and line contours (points and types) as device polygons.
void flattenContours(const std::vector<PointD>& pts, const std::vector<uint8_t>& types,
                     std::vector<std::vector<PointD>>& out) {
    std::size_t i = 0;
    while (i < pts.size()) {
        // Each pass takes one contour, from its first point up to the next PT_MOVETO. The close
        // flag is masked off in the tests since it may be combined with a point's type.
        std::vector<PointD> poly{pts[i]};
        ++i;
        while (i < pts.size() && (types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO) {
            // A curve uses three points: two controls and an end, starting from the last point of
            // the polygon. If fewer than three remain, the points are joined by lines, so nothing
            // is read past the end.
            if ((types[i] & ~PT_CLOSEFIGURE) == PT_BEZIERTO && i + 2 < pts.size()) {
                flattenBezier(poly.back(), pts[i], pts[i + 1], pts[i + 2], kFlatTolerance, poly);
                i += 3;
            } else {
                poly.push_back(pts[i]);
                ++i;
            }
        }
        // Fewer than three points enclose no area, so such contours are dropped. Polygons are
        // appended to out, which lets the caller gather a whole run.
        if (poly.size() >= 3)
            out.push_back(std::move(poly));
    }
}

// Intersection of two sorted span lists.
SpanList intersectSpans(const SpanList& a, const SpanList& b) {
    // Removing from a what lies outside b leaves the common part. For a = [0, 10) and b = [5, 20),
    // the inner difference is [0, 5) and the result is [5, 10).
    return raster::subtract(a, raster::subtract(a, b));
}

} // namespace

// ---- selection and measuring

HFONT selectFont(DC& dc, HFONT font) {
    // slot refers to the DC's own state, so the old font must be copied before the assignment. A
    // null font selects the default, and the default is also returned when nothing was selected,
    // so the result can be passed back to restore the selection.
    HFONT& slot = DCAccess::st(dc).font;
    HFONT old = slot ? slot : defaultFont();
    slot = font ? std::move(font) : defaultFont();
    dc.fontSelected(slot);
    return old;
}

HFONT currentFont(const DC& dc) {
    return selectedRef(dc);
}

bool getTextMetrics(const DC& dc, TextMetric& tm) {
    const HFONT f = selectedRef(dc);
    if (!f)
        return false;
    tm = f->metrics();
    return true;
}

std::string getTextFace(const DC& dc) {
    const HFONT f = selectedRef(dc);
    return f ? f->faceName() : std::string();
}

bool getTextExtentPoint32(const DC& dc, std::string_view text, TSize& size) {
    const HFONT f = selectedRef(dc);
    if (!f)
        return false;
    std::lock_guard guard(font::lock());
    // The DC's extra character spacing is included here, as in extTextOut.
    const Run run = layout(*f, text, DCAccess::st(dc).charExtra, {});
    size.cx = clampWidth(run.width);
    // The height comes from the font's metrics, not from the glyphs, so empty text still has a
    // full line height with width 0.
    size.cy = f->metrics().height;
    return true;
}

namespace {
// Bounds how many entries one request can produce. The test is on last - first, so 0 to 65535 is
// accepted and gives 65536 entries.
constexpr uint32_t kMaxWidthRange = 65536;
}

bool getCharWidth32(const DC& dc, uint32_t first, uint32_t last, std::vector<int32_t>& widths) {
    const HFONT f = selectedRef(dc);
    if (!f || last < first || last - first >= kMaxWidthRange)
        return false;
    std::lock_guard guard(font::lock());
    widths.clear();
    // Leaves by comparing with last after the work is done; a c <= last condition would never end
    // when last is the largest uint32_t.
    for (uint32_t c = first;; ++c) {
        const font::GlyphRef g = font::glyphFor(f->impl(), c);
        widths.push_back(g.real->advance(g.glyph));
        if (c == last)
            break;
    }
    return true;
}

bool getCharABCWidths(const DC& dc, uint32_t first, uint32_t last, std::vector<ABC>& widths) {
    const HFONT f = selectedRef(dc);
    if (!f || last < first || last - first >= kMaxWidthRange)
        return false;
    std::lock_guard guard(font::lock());
    widths.clear();
    std::vector<PointD> pts;
    std::vector<uint8_t> types;
    for (uint32_t c = first;; ++c) {
        const font::GlyphRef g = font::glyphFor(f->impl(), c);
        const int32_t adv = g.real->advance(g.glyph);
        pts.clear();
        types.clear();
        g.real->outlinePx(g.glyph, pts, types);
        ABC abc;
        // A glyph without an outline, such as a space, has no ink to measure, so its whole advance
        // goes into c.
        if (pts.empty()) {
            abc.c = adv;
        } else {
            // The extent is taken over all points, curve controls included. A Bezier curve stays
            // within the hull of its points, so the box holds the ink but may be slightly wider.
            double lo = pts[0].x;
            double hi = pts[0].x;
            for (const PointD& p : pts) {
                lo = std::min(lo, p.x);
                hi = std::max(hi, p.x);
            }
            // Rounding outwards keeps the ink inside b, and c takes the rest so that a + b + c
            // equals the advance. Ink from 0.6 to 7.2 with advance 9 gives a = 0, b = 8, c = 1. A
            // glyph overhanging its advance gets a negative c.
            abc.a = static_cast<int32_t>(std::floor(lo));
            abc.b = static_cast<uint32_t>(std::ceil(hi) - std::floor(lo));
            abc.c = adv - abc.a - static_cast<int32_t>(abc.b);
        }
        widths.push_back(abc);
        if (c == last)
            break;
    }
    return true;
}

// ---- drawing

bool textOut(DC& dc, int32_t x, int32_t y, std::string_view text) {
    return extTextOut(dc, x, y, 0, nullptr, text);
}

namespace {

// One ExtTextOut call once the text is laid out and placed: the three ways of putting it on
// the DC share the glyph outlines mapped to device coordinates.
struct TextJob {
    // The references are borrowed from extTextOut, so a job must not outlive that call or its hold
    // on the font lock.
    DC& dc;
    const Font& font;
    const Run& run;
    Frame frame; // baseline origin and direction, logical
    Affine map;  // logical to device
    // Separate from the frame's direction: in GM_ADVANCED, with escapement 900 and orientation 0,
    // the baseline climbs while each letter stays upright.
    double co;   // glyph rotation
    double so;
    std::vector<Bar> bars;
    uint32_t options;
    const TRect* rect;

    // Glyph i's outline at its pen position, in device coordinates.
    void glyphOutline(std::size_t i, int64_t pen, std::vector<PointD>& pts,
                      std::vector<uint8_t>& types) const {
        pts.clear();
        types.clear();
        // outlinePx appends, hence the clearing above. Each point is then turned about the pen
        // position by the glyph rotation and only afterwards mapped to the device.
        run.reals[i]->outlinePx(run.glyphs[i], pts, types);
        const PointD p = frame.at(static_cast<double>(pen), 0.0);
        for (PointD& q : pts)
            q = map.apply(p.x + q.x * co + q.y * so, p.y - q.x * so + q.y * co);
    }

    // A rectangle of the text's frame in device coordinates.
    [[nodiscard]] std::vector<PointD> frameBox(double l, double t, double r, double b) const {
        std::vector<PointD> poly = frameRect(frame, l, t, r, b);
        for (PointD& q : poly)
            q = map.apply(q);
        return poly;
    }

    // Between beginPath and endPath: outlines and bars join the path.
    void record(Path& path) const {
        // Only glyph shapes and bars enter the path; the background mode and the rectangle play no
        // part here.
        std::vector<PointD> pts;
        std::vector<uint8_t> types;
        int64_t pen = 0;
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            glyphOutline(i, pen, pts, types);
            path.addOutline(pts, types);
            pen += run.advances[i];
        }
        for (const Bar& b : bars)
            path.addOutline(frameBox(0.0, b.top, static_cast<double>(run.width), b.bottom),
                            {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO});
    }

    // Upright on whole device pixels: glyph bitmaps.
    void drawUpright() const {
        const auto& st = DCAccess::st(dc);
        const TextMetric& tm = font.metrics();
        // The origin is rounded once and whole advances are added to it, so glyph spacing does not
        // depend on the fractional part of the position.
        const auto ox = static_cast<int64_t>(roundEven(frame.origin.x + map.dx));
        const auto oy = static_cast<int64_t>(roundEven(frame.origin.y + map.dy));
        std::optional<TRect> limit;
        if (rect) {
            const auto rdx = static_cast<int64_t>(roundEven(map.dx));
            const auto rdy = static_cast<int64_t>(roundEven(map.dy));
            TRect r{raster::clamp32(rect->left + rdx), raster::clamp32(rect->top + rdy),
                    raster::clamp32(rect->right + rdx), raster::clamp32(rect->bottom + rdy)};
            // A reversed rectangle is put in order first, since the fill and the limit both treat
            // left > right as empty.
            if (r.left > r.right)
                std::swap(r.left, r.right);
            if (r.top > r.bottom)
                std::swap(r.top, r.bottom);
            // Painted without a limit, because the rectangle is itself the area to fill. It comes
            // before the text background and the glyphs, which lie over it.
            if (options & ETO_OPAQUE)
                Painter(dc, std::nullopt).rect(r.left, r.top, r.right, r.bottom, st.bkColour);
            if (options & ETO_CLIPPED)
                limit = r;
        }
        Painter painter(dc, limit);
        // A negative run width puts the end of the text left of its origin, so the edges are
        // sorted before the background and bars are drawn.
        const int64_t l = std::min<int64_t>(ox, ox + run.width);
        const int64_t r = std::max<int64_t>(ox, ox + run.width);
        if (st.bkMode == OPAQUE)
            painter.rect(l, oy - tm.ascent, r, oy + tm.descent, st.bkColour);
        const Bitmap& bm = DCAccess::bm(dc);
        // Formats whose pixels are palette entries or single bits cannot hold mixed colours, so
        // they get solid glyphs even when the font is antialiased.
        const bool mono = !font.antialiased() || bm.format() == PixelFormat::Mono1 ||
                          bm.format() == PixelFormat::Pal8;
        int64_t pen = ox;
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            // The bitmap reference is valid only until the realisation's next bitmap call, so it
            // is drawn at once and not kept.
            painter.glyph(run.reals[i]->bitmap(run.glyphs[i], mono), pen, oy, st.textColour, mono);
            pen += run.advances[i];
        }
        for (const Bar& b : bars)
            painter.rect(l, oy + static_cast<int64_t>(b.top), r,
                         oy + static_cast<int64_t>(b.bottom), st.textColour);
    }

    // Turned, scaled or very large: outlines through the rasteriser.
    void drawOutlines() const {
        const auto& st = DCAccess::st(dc);
        const TextMetric& tm = font.metrics();
        // An unset value means no clipping, while a set but empty list clips everything away. The
        // two must stay distinct for a rectangle that covers no pixels.
        std::optional<SpanList> clipSpans;
        if (rect) {
            // The rectangle is mapped corner by corner, since a turning transform makes it a
            // slanted quadrilateral that a TRect cannot hold.
            std::vector<PointD> poly{
                {static_cast<double>(rect->left), static_cast<double>(rect->top)},
                {static_cast<double>(rect->right), static_cast<double>(rect->top)},
                {static_cast<double>(rect->right), static_cast<double>(rect->bottom)},
                {static_cast<double>(rect->left), static_cast<double>(rect->bottom)}};
            for (PointD& q : poly)
                q = map.apply(q);
            SpanList sp;
            DCAccess::scanDevice(dc, {poly}, ALTERNATE, sp);
            if (options & ETO_OPAQUE)
                Painter(dc, std::nullopt).spans(sp, st.bkColour);
            if (options & ETO_CLIPPED)
                clipSpans = std::move(sp);
        }
        Painter painter(dc, std::nullopt);
        auto fill = [&](const std::vector<std::vector<PointD>>& polys, int32_t colour) {
            SpanList sp;
            // Winding fill keeps overlapping contours of a glyph solid, where an alternate fill
            // would punch holes in the overlap.
            DCAccess::scanDevice(dc, polys, WINDING, sp);
            if (clipSpans)
                sp = intersectSpans(sp, *clipSpans);
            painter.spans(std::move(sp), colour);
        };
        const auto w = static_cast<double>(run.width);
        if (st.bkMode == OPAQUE)
            fill({frameBox(0.0, -tm.ascent, w, tm.descent)}, st.bkColour);
        std::vector<std::vector<PointD>> polys;
        std::vector<PointD> pts;
        std::vector<uint8_t> types;
        int64_t pen = 0;
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            glyphOutline(i, pen, pts, types);
            flattenContours(pts, types, polys);
            pen += run.advances[i];
        }
        // All glyphs are filled in one go, after the background, so neighbouring glyphs that
        // overlap are merged into one set of spans.
        fill(polys, st.textColour);
        // Filled on their own: their winding need not agree with the glyphs'.
        for (const Bar& b : bars)
            fill({frameBox(0.0, b.top, w, b.bottom)}, st.textColour);
    }
};

} // namespace

bool extTextOut(DC& dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                std::string_view text, std::span<const int32_t> dx) {
    // Both options act on the rectangle, so they are refused without one before any state changes.
    // A rectangle passed with neither option has no effect on the output.
    if ((options & (ETO_OPAQUE | ETO_CLIPPED)) != 0 && !rect)
        return false;
    const HFONT fontRef = selectedRef(dc);
    if (!fontRef)
        return false;
    const Font& f = *fontRef;
    std::lock_guard guard(font::lock());
    auto& st = DCAccess::st(dc);
    const TextMetric& tm = f.metrics();
    const Run run = layout(f, text, st.charExtra, dx);
    const uint32_t align = st.textAlign;
    // Comes before the path and canDraw tests, so calls that end up drawing nothing are reported
    // too. It passes x and y as given, even when the current position is used instead.
    dc.textDrawn(x, y, options, rect, text, run.advances);

    // The reference point, and the baseline origin relative to it along the text.
    const TPoint ref = (align & TA_UPDATECP) ? st.pos : TPoint{x, y};
    int64_t hoff = 0;
    int64_t cpMove = 0;
    // TA_CENTER includes the TA_RIGHT bit (6 and 2), so it must be tested first and as a whole
    // mask. Centred text leaves the current position where it was.
    if ((align & TA_CENTER) == TA_CENTER) {
        hoff = -(run.width / 2);
    } else if (align & TA_RIGHT) {
        hoff = -run.width;
        cpMove = -run.width;
    } else {
        cpMove = run.width;
    }
    // By default the reference point is the top of the text, so the baseline lies one ascent
    // below: y = 100 with ascent 12 gives 112. TA_BASELINE includes the TA_BOTTOM bit (24 and 8),
    // hence the same order of tests as above.
    int32_t voff = tm.ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        voff = 0;
    else if (align & TA_BOTTOM)
        voff = -tm.descent;

    const LogFont& lf = f.logFont();
    // Glyphs follow the escapement in GM_COMPATIBLE and the orientation in GM_ADVANCED.
    const int32_t escT = lf.escapement % 3600;
    const int32_t orientT = st.graphicsMode == GM_ADVANCED ? lf.orientation % 3600 : escT;
    const Frame atRef{
        {static_cast<double>(ref.x), static_cast<double>(ref.y)}, turnCos(escT), turnSin(escT)};
    // The position moves along the turned baseline from the reference point, not from the aligned
    // origin. This happens before the recording and canDraw tests, so it also moves when nothing
    // is drawn.
    if (align & TA_UPDATECP) {
        const PointD np = atRef.at(static_cast<double>(cpMove), 0.0);
        st.pos = {round32(np.x), round32(np.y)};
    }

    Frame frame = atRef;
    frame.origin = atRef.at(static_cast<double>(hoff), voff);
    const TextJob job{dc,
                      f,
                      run,
                      frame,
                      dc.toDevice(),
                      turnCos(orientT),
                      turnSin(orientT),
                      decorationBars(f),
                      options,
                      rect};

    // While a path is being recorded nothing is painted; the text joins the path instead.
    if (DCAccess::recording(dc)) {
        Path* path = dc.openPath();
        if (!path)
            return false;
        job.record(*path);
        return true;
    }
    // Having nowhere to draw counts as success, since the text has been laid out and the current
    // position updated.
    if (!DCAccess::canDraw(dc))
        return true;
    const bool bitmaps = f.impl().real->bitmaps() &&
                         std::all_of(run.reals.begin(), run.reals.end(),
                                     [](const font::Realisation* r) { return r->bitmaps(); });
    // Bitmaps are rendered upright at the font's own pixel size, so they fit only a map that
    // merely shifts. A map that doubles the size, for example, takes the outline path.
    if (escT == 0 && orientT == 0 && job.map.isTranslation() && bitmaps)
        job.drawUpright();
    else
        job.drawOutlines();
    return true;
}

// ---- kerning and character maps

uint32_t getKerningPairs(const DC& dc, std::vector<KerningPair>& pairs) {
    pairs.clear();
    const HFONT f = selectedRef(dc);
    if (!f)
        return 0;
    std::lock_guard guard(font::lock());
    font::Realisation& real = *f->impl().real;
    for (const KerningPair& k : real.face()->kerningDesign()) {
        // Pairs that round to nothing at this size are left out: at a scale of 0.01, -100 becomes
        // -1 and is kept, while -30 becomes 0 and is dropped. The count can therefore differ
        // between sizes of one face.
        const int32_t amount = round32(k.amount * real.scaleX());
        if (amount != 0)
            pairs.push_back({k.first, k.second, amount});
    }
    return static_cast<uint32_t>(pairs.size());
}

bool getFontUnicodeRanges(const DC& dc, GlyphSet& set) {
    set = {};
    const HFONT f = selectedRef(dc);
    if (!f)
        return false;
    std::lock_guard guard(font::lock());
    const std::vector<uint32_t>& cps = f->impl().real->face()->codePoints();
    if (cps.empty())
        return false;
    // Relies on the code points being sorted: each one either extends the last range or opens a
    // new one. For 32, 33, 34, 160 the ranges are 32 with 3 glyphs and 160 with 1.
    for (uint32_t c : cps) {
        if (!set.ranges.empty() && set.ranges.back().low + set.ranges.back().glyphs == c)
            ++set.ranges.back().glyphs;
        else
            set.ranges.push_back({c, 1});
    }
    set.glyphsSupported = static_cast<uint32_t>(cps.size());
    return true;
}

} // namespace qv::plat::gfx
