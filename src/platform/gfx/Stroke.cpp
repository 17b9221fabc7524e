#include "platform/gfx/Stroke_p.h"

#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>

namespace qv::plat::gfx::stroke {

namespace {

double len(PointD a, PointD b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

double area(const PointD* p, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PointD& a = p[i];
        const PointD& b = p[i + 1 == n ? 0 : i + 1];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// Hands a piece on in the positive orientation; pieces without area are dropped. p is turned
// round in place when needed.
void emit(PieceSink& out, PointD* p, std::size_t n) {
    const double a = area(p, n);
    if (!(std::fabs(a) > 1e-12))
        return;
    if (a < 0)
        std::reverse(p, p + n);
    out.piece(p, n);
}

void emit(PieceSink& out, std::initializer_list<PointD> pts) {
    std::array<PointD, 4> buf{};
    std::copy(pts.begin(), pts.end(), buf.begin());
    emit(out, buf.data(), pts.size());
}

// Whether a disc of radius r round c covers exactly the pixel at c and no other on a device that
// the pieces reach through whole-pixel shifts: a centre on the pixel lattice and a radius of one
// half (a pen one pixel wide), so that every other lattice point lies twice as far as its rim.
bool onePixelDisc(PointD c, double r) {
    constexpr double lim = 1 << 30;
    return r == 0.5 && std::fabs(c.x) < lim && std::fabs(c.y) < lim && std::floor(c.x) == c.x &&
           std::floor(c.y) == c.y;
}

void disc(PieceSink& out, PointD c, double r, double tol, bool wholePixels) {
    if (!(r > 0))
        return;
    if (wholePixels && onePixelDisc(c, r)) {
        PointD square[4] = {{c.x - 0.25, c.y - 0.25},
                            {c.x + 0.25, c.y - 0.25},
                            {c.x + 0.25, c.y + 0.25},
                            {c.x - 0.25, c.y + 0.25}};
        emit(out, square, 4);
        return;
    }
    // A pen draws discs of one radius at every vertex: their corners about the centre are worked
    // out once for the radius and tolerance and kept, so each disc costs additions only.
    thread_local double keptR = 0;
    thread_local double keptTol = 0;
    thread_local std::vector<PointD> offsets;
    if (r != keptR || tol != keptTol || offsets.empty()) {
        int n = 8;
        if (tol < r) {
            const double step = 2.0 * std::acos(1.0 - tol / r);
            n = static_cast<int>(std::ceil(2.0 * std::numbers::pi / step));
        }
        n = std::clamp(n, 8, 720);
        offsets.clear();
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * std::numbers::pi * i / n;
            offsets.push_back({r * std::cos(a), r * std::sin(a)});
        }
        keptR = r;
        keptTol = tol;
    }
    thread_local std::vector<PointD> poly;
    poly.clear();
    for (const PointD& o : offsets)
        poly.push_back({c.x + o.x, c.y + o.y});
    emit(out, poly.data(), poly.size());
}

// The rectangle of half width h round the segment a-b, its ends pushed out by h where asked
// (square caps); answers the segment's direction.
PointD segmentRect(PointD a, PointD b, double h, bool extendA, bool extendB, PointD* rect) {
    const double l = len(a, b);
    const double ux = (b.x - a.x) / l, uy = (b.y - a.y) / l;
    const double nx = -uy * h, ny = ux * h;
    if (extendA)
        a = {a.x - ux * h, a.y - uy * h};
    if (extendB)
        b = {b.x + ux * h, b.y + uy * h};
    rect[0] = {a.x + nx, a.y + ny};
    rect[1] = {b.x + nx, b.y + ny};
    rect[2] = {b.x - nx, b.y - ny};
    rect[3] = {a.x - nx, a.y - ny};
    return {ux, uy};
}

void cleanedInto(const Path::Figure& f, std::vector<PointD>& p) {
    p.clear();
    p.reserve(f.pts.size());
    for (const PointD& q : f.pts) {
        if (!(q.x == q.x && q.y == q.y))
            continue;
        if (p.empty() || p.back().x != q.x || p.back().y != q.y)
            p.push_back(q);
    }
    if (f.closed && p.size() > 1 && p.front() == p.back())
        p.pop_back();
}

std::vector<PointD> cleaned(const Path::Figure& f) {
    std::vector<PointD> p;
    cleanedInto(f, p);
    return p;
}

} // namespace

namespace {

// Liang-Barsky: the parameter range [u0, u1] of segment a-b inside the box.
bool clipSegment(PointD a, PointD b, const Box& bx, double& u0, double& u1) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    u0 = 0;
    u1 = 1;
    const double ps[4] = {-dx, dx, -dy, dy};
    const double qs[4] = {a.x - bx.l, bx.r - a.x, a.y - bx.t, bx.b - a.y};
    for (int i = 0; i < 4; ++i) {
        if (ps[i] == 0) {
            if (qs[i] < 0)
                return false;
            continue;
        }
        const double r = qs[i] / ps[i];
        if (ps[i] < 0)
            u0 = std::max(u0, r);
        else
            u1 = std::min(u1, r);
    }
    return u0 <= u1;
}

// Where the walk stands in the pattern: entry k (dashes at even entries) with `left` to go.
struct Phase {
    const std::vector<double>& pattern;
    double total;
    std::size_t k = 0;
    double left = 0;
    [[nodiscard]] bool on() const { return k % 2 == 0; }
    void next() {
        k = (k + 1) % pattern.size();
        left = std::max(0.0, pattern[k]);
    }
    // Moves on by d without drawing; whole periods change nothing.
    void advance(double d) {
        d = std::fmod(d, total);
        for (std::size_t guard = 0; d > 0 && guard <= 2 * pattern.size(); ++guard) {
            if (d < left) {
                left -= d;
                return;
            }
            d -= left;
            next();
        }
    }
};

} // namespace

std::vector<Path::Figure> dash(const std::vector<Path::Figure>& figs,
                               const std::vector<double>& pattern, const Box* visible) {
    double total = 0;
    for (double d : pattern)
        total += std::max(0.0, d);
    if (pattern.empty() || !(total > 0))
        return figs;
    // Enough for any stroke that can be seen; stops runaway work on absurd patterns.
    constexpr std::size_t kMaxDashes = std::size_t{1} << 22;
    std::vector<Path::Figure> out;
    auto finish = [&](Path::Figure& cur, PointD dir) {
        if (cur.pts.size() == 2 && cur.pts[0] == cur.pts[1]) {
            // A zero-length dash keeps its direction for square caps.
            cur.pts[1] = {cur.pts[0].x + dir.x * 1e-7, cur.pts[0].y + dir.y * 1e-7};
        }
        if (cur.pts.size() >= 2)
            out.push_back(std::move(cur));
        cur = {};
    };
    for (const Path::Figure& f : figs) {
        std::vector<PointD> p = cleaned(f);
        if (p.size() < 2)
            continue;
        if (f.closed)
            p.push_back(p.front());
        Phase ph{pattern, total, 0, std::max(0.0, pattern[0])};
        Path::Figure cur;
        cur.pts.push_back(p[0]);
        PointD dir{1, 0};
        for (std::size_t i = 0; i + 1 < p.size() && out.size() < kMaxDashes; ++i) {
            const PointD a = p[i];
            const PointD b = p[i + 1];
            const double segLen = len(a, b);
            dir = {(b.x - a.x) / segLen, (b.y - a.y) / segLen};
            double u0 = 0, u1 = 1;
            if (visible && !clipSegment(a, b, *visible, u0, u1)) {
                // Out of sight: keep the phase, restart any dash at the far end.
                if (ph.on())
                    finish(cur, dir);
                ph.advance(segLen);
                if (ph.on())
                    cur.pts.assign(1, b);
                continue;
            }
            const double t0 = u0 * segLen, t1 = u1 * segLen;
            if (t0 > 0) {
                if (ph.on())
                    finish(cur, dir);
                ph.advance(t0);
                if (ph.on())
                    cur.pts.assign(1, PointD{a.x + dir.x * t0, a.y + dir.y * t0});
            }
            double pos = t0;
            while (t1 - pos > ph.left && out.size() < kMaxDashes) {
                pos += ph.left;
                const PointD q{a.x + dir.x * pos, a.y + dir.y * pos};
                if (ph.on()) {
                    cur.pts.push_back(q);
                    finish(cur, dir);
                } else {
                    cur.pts.assign(1, q);
                }
                ph.next();
            }
            ph.left -= t1 - pos;
            if (t1 < segLen) {
                if (ph.on()) {
                    cur.pts.push_back({a.x + dir.x * t1, a.y + dir.y * t1});
                    finish(cur, dir);
                }
                ph.advance(segLen - t1);
                if (ph.on())
                    cur.pts.assign(1, b);
            } else if (ph.on()) {
                cur.pts.push_back(b);
            }
        }
        if (ph.on())
            finish(cur, dir);
    }
    return out;
}

namespace {

class VectorSink final : public PieceSink {
public:
    explicit VectorSink(std::vector<std::vector<PointD>>& out) : out_(out) {}
    void piece(const PointD* pts, std::size_t n) override { out_.emplace_back(pts, pts + n); }

private:
    std::vector<std::vector<PointD>>& out_;
};

} // namespace

void widen(const std::vector<Path::Figure>& figs, const Style& style, double tolerance,
           std::vector<std::vector<PointD>>& out) {
    VectorSink sink(out);
    widen(figs, style, tolerance, sink);
}

void widen(const std::vector<Path::Figure>& figs, const Style& style, double tolerance,
           PieceSink& out) {
    const double h = style.width / 2.0;
    if (!(h > 0))
        return;
    const double tol = tolerance > 0 ? tolerance : 0.1;
    thread_local std::vector<PointD> p;
    for (const Path::Figure& f : figs) {
        cleanedInto(f, p);
        if (p.empty())
            continue;
        if (p.size() == 1) {
            if (style.endCap == PS_ENDCAP_ROUND)
                disc(out, p[0], h, tol, style.wholePixels);
            else if (style.endCap == PS_ENDCAP_SQUARE)
                emit(out, {{p[0].x - h, p[0].y - h},
                           {p[0].x + h, p[0].y - h},
                           {p[0].x + h, p[0].y + h},
                           {p[0].x - h, p[0].y + h}});
            continue;
        }
        const bool closed = f.closed && p.size() > 2;
        const std::size_t nseg = closed ? p.size() : p.size() - 1;
        // Each segment's direction, also used by the joins at its ends.
        thread_local std::vector<PointD> dirs;
        dirs.clear();
        for (std::size_t i = 0; i < nseg; ++i) {
            const bool square = !closed && style.endCap == PS_ENDCAP_SQUARE;
            PointD rect[4];
            dirs.push_back(segmentRect(p[i], p[i + 1 == p.size() ? 0 : i + 1], h, square && i == 0,
                                       square && i + 1 == nseg, rect));
            emit(out, rect, 4);
        }
        // Joins at inner vertices (all vertices of a closed figure).
        const std::size_t first = closed ? 0 : 1;
        const std::size_t last = closed ? p.size() : p.size() - 1;
        for (std::size_t i = first; i < last; ++i) {
            const PointD v = p[i];
            const PointD& d1 = dirs[i == 0 ? p.size() - 1 : i - 1];
            const PointD& d2 = dirs[i];
            const double d1x = d1.x, d1y = d1.y;
            const double d2x = d2.x, d2y = d2.y;
            const double cross = d1x * d2y - d1y * d2x;
            const double dot = d1x * d2x + d1y * d2y;
            if (style.join == PS_JOIN_ROUND) {
                if (std::fabs(cross) > 1e-12 || dot < 0)
                    disc(out, v, h, tol, style.wholePixels);
                continue;
            }
            if (std::fabs(cross) <= 1e-12)
                continue; // straight on, or a full turn where the segment ends meet flat
            const double s = cross > 0 ? -1.0 : 1.0;
            const PointD n1{-d1y * h * s, d1x * h * s};
            const PointD n2{-d2y * h * s, d2x * h * s};
            const PointD A{v.x + n1.x, v.y + n1.y};
            const PointD B{v.x + n2.x, v.y + n2.y};
            // Miter length over width is 1 / cos(turn / 2).
            const double cosHalf = std::sqrt(std::max(0.0, (1.0 + dot) / 2.0));
            if (style.join == PS_JOIN_MITER && cosHalf > 0 && 1.0 / cosHalf <= style.miterLimit) {
                const double mx = n1.x + n2.x, my = n1.y + n2.y;
                const double m2 = mx * mx + my * my;
                const double k = 2.0 * h * h / m2;
                emit(out, {v, A, {v.x + mx * k, v.y + my * k}, B});
            } else {
                emit(out, {v, A, B});
            }
        }
        if (!closed && style.endCap == PS_ENDCAP_ROUND) {
            disc(out, p.front(), h, tol, style.wholePixels);
            disc(out, p.back(), h, tol, style.wholePixels);
        }
    }
}

std::vector<KeptSegment>& keptSegments() {
    thread_local std::vector<KeptSegment> kept(static_cast<std::size_t>(kKeptSide * kKeptSide));
    return kept;
}

void makeKeptSegment(KeptSegment& k, int32_t dx, int32_t dy) {
    k.made = true;
    PointD rect[4];
    segmentRect({0, 0}, {static_cast<double>(dx), static_cast<double>(dy)}, 0.5, false, false,
                rect);
    const TRect box{-kKeptReach - 4, -kKeptReach - 4, kKeptReach + 4, kKeptReach + 4};
    raster::FixPolys fix;
    raster::addPolygonD(fix, rect, 4, box);
    raster::PixelBits bits;
    int sign = 0;
    k.usable = fix.counts.size() == 1 && bits.reset(box.left, box.top, box.right, box.bottom) &&
               raster::addConvex(fix.pts.data(), fix.pts.size(), box, sign, bits);
    if (k.usable)
        bits.spans(k.spans);
    k.near = k.usable && std::all_of(k.spans.begin(), k.spans.end(), [&](const raster::Span& sp) {
                 return sp.y >= std::min(0, dy) - 1 && sp.y <= std::max(0, dy) + 1 &&
                        sp.x0 >= std::min(0, dx) - 1 && sp.x1 <= std::max(0, dx) + 2;
             });
}

namespace {

bool wholeWithin(double v) {
    // Below the limit the integer conversion is exact, and gives the value back only when it is
    // whole: the same answer as floor without a library call for every coordinate.
    return std::fabs(v) < kOnePixelLimit && static_cast<double>(static_cast<int64_t>(v)) == v;
}

} // namespace

bool onePixelSpans(const std::vector<Path::Figure>& figs, const Affine& m, const TRect& box,
                   raster::SpanList& out) {
    if (box.isEmpty())
        return true;
    if (!(m.m11 == 1 && m.m22 == 1 && m.m12 == 0 && m.m21 == 0 && wholeWithin(m.dx) &&
          wholeWithin(m.dy)))
        return false;
    // Every figure's points, cleaned as widen() cleans them, one after another.
    // Each point on the device, as whole numbers.
    struct Whole {
        int64_t x, y;
    };
    thread_local std::vector<Whole> pts;
    thread_local std::vector<std::size_t> ends;
    thread_local std::vector<bool> closedFig;
    thread_local std::vector<PointD> p;
    pts.clear();
    ends.clear();
    closedFig.clear();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Path::Figure& f : figs) {
        cleanedInto(f, p);
        for (const PointD& q : p) {
            const PointD d = m.apply(q);
            if (!wholeWithin(q.x) || !wholeWithin(q.y) || !wholeWithin(d.x) || !wholeWithin(d.y))
                return false;
            if (pts.empty()) {
                minX = maxX = d.x;
                minY = maxY = d.y;
            }
            minX = std::min(minX, d.x);
            maxX = std::max(maxX, d.x);
            minY = std::min(minY, d.y);
            maxY = std::max(maxY, d.y);
            pts.push_back({static_cast<int64_t>(d.x), static_cast<int64_t>(d.y)});
        }
        ends.push_back(pts.size());
        closedFig.push_back(f.closed && p.size() > 2);
    }
    if (pts.empty())
        return true;
    // The map is a shift by whole pixels: a point's place before it.
    const auto logical = [&](const Whole& w) {
        return PointD{static_cast<double>(w.x) - m.dx, static_cast<double>(w.y) - m.dy};
    };
    // Every piece lies within 1/2 + 1/32 of a pixel of the points.
    const auto r0 = static_cast<int32_t>(std::max<double>(minY - 1, box.top));
    const auto r1 = static_cast<int32_t>(std::min<double>(maxY + 1, box.bottom - 1.0));
    const int64_t xLo = int64_t{box.left} - 1;
    const int64_t xHi = int64_t{box.right} + 1;
    const int64_t c0 = std::clamp(static_cast<int64_t>(minX) - 1, xLo, xHi);
    const int64_t c1 = std::clamp(static_cast<int64_t>(maxX) + 2, xLo, xHi);
    if (r0 > r1 || c0 >= c1)
        return true;
    thread_local raster::PixelBits bits;
    if (!bits.reset(c0, r0, c1, r1))
        return false;
    // Every pixel lies within a pixel of the points: when those rows and columns are all inside
    // the box, nothing is cut or clamped.
    const bool whole = minY - 1 >= box.top && maxY + 1 <= box.bottom - 1.0 &&
                       minX - 1 >= static_cast<double>(xLo) && maxX + 2 <= static_cast<double>(xHi);
    // The disc of a vertex or an end: the one pixel under it.
    const auto pixel = [&](const Whole& q) {
        if (whole) {
            bits.set(static_cast<int32_t>(q.y), q.x);
            return;
        }
        if (q.y < r0 || q.y > r1)
            return;
        const int64_t a = std::clamp(q.x, xLo, xHi), b = std::clamp(q.x + 1, xLo, xHi);
        if (a < b)
            bits.set(static_cast<int32_t>(q.y), a, b);
    };
    std::vector<KeptSegment>& kept = keptSegments();
    thread_local raster::FixPolys fix;
    int sign = 0;
    std::size_t from = 0;
    for (std::size_t fi = 0; fi < ends.size(); ++fi) {
        const Whole* f = &pts[from];
        const std::size_t n = ends[fi] - from;
        from = ends[fi];
        if (n == 0)
            continue;
        if (n == 1) {
            pixel(f[0]);
            continue;
        }
        const bool closed = closedFig[fi];
        const std::size_t nseg = closed ? n : n - 1;
        for (std::size_t i = 0; i < nseg; ++i) {
            const Whole& a = f[i];
            const Whole& b = f[i + 1 == n ? 0 : i + 1];
            const int64_t ddx = b.x - a.x, ddy = b.y - a.y;
            if (std::abs(ddx) <= kKeptReach && std::abs(ddy) <= kKeptReach) {
                const KeptSegment& k =
                    keptSegment(kept, static_cast<int32_t>(ddx), static_cast<int32_t>(ddy));
                if (!k.usable)
                    return false;
                if (whole) {
                    for (const raster::Span& sp : k.spans)
                        bits.set(static_cast<int32_t>(a.y + sp.y), a.x + sp.x0, a.x + sp.x1);
                    continue;
                }
                for (const raster::Span& sp : k.spans) {
                    const int64_t y = a.y + sp.y;
                    if (y < r0 || y > r1)
                        continue;
                    const int64_t x0 = std::clamp(a.x + sp.x0, xLo, xHi);
                    const int64_t x1 = std::clamp(a.x + sp.x1, xLo, xHi);
                    if (x0 < x1)
                        bits.set(static_cast<int32_t>(y), x0, x1);
                }
                continue;
            }
            PointD rect[4];
            segmentRect(logical(a), logical(b), 0.5, false, false, rect);
            for (PointD& q : rect)
                q = m.apply(q);
            fix.clear();
            raster::addPolygonD(fix, rect, 4, box);
            if (fix.counts.size() != 1 ||
                !raster::addConvex(fix.pts.data(), fix.pts.size(), box, sign, bits))
                return false;
        }
        // Round joins: a disc where the figure turns (whole-number directions: exactly when
        // their cross product is not 0) or comes straight back.
        const std::size_t first = closed ? 0 : 1;
        const std::size_t last = closed ? n : n - 1;
        for (std::size_t i = first; i < last; ++i) {
            const Whole& v = f[i];
            const Whole& u = f[i == 0 ? n - 1 : i - 1];
            const Whole& w = f[i + 1 == n ? 0 : i + 1];
            const int64_t d1x = v.x - u.x, d1y = v.y - u.y;
            const int64_t d2x = w.x - v.x, d2y = w.y - v.y;
            if (d1x * d2y - d1y * d2x != 0 || d1x * d2x + d1y * d2y < 0)
                pixel(v);
        }
        if (!closed) {
            pixel(f[0]);
            pixel(f[n - 1]);
        }
    }
    bits.spans(out);
    return true;
}

} // namespace qv::plat::gfx::stroke
