#include "platform/gfx/Raster_p.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace qv::plat::gfx::raster {

int32_t clamp32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// ---------------------------------------------------------------------------------------------
// Polygons

namespace {

// Sutherland-Hodgman against one side of a box; the edges it adds lie on the box border, so
// winding numbers inside the box are kept.
template <class Inside, class Cut>
void clipSide(const std::vector<PointD>& in, std::vector<PointD>& out, Inside inside, Cut cut) {
    out.clear();
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PointD& cur = in[i];
        const PointD& prev = in[(i + n - 1) % n];
        const bool ci = inside(cur);
        const bool pi = inside(prev);
        if (ci) {
            if (!pi)
                out.push_back(cut(prev, cur));
            out.push_back(cur);
        } else if (pi) {
            out.push_back(cut(prev, cur));
        }
    }
}

std::vector<PointD> clipToBox(const std::vector<PointD>& poly, double l, double t, double r,
                              double b) {
    std::vector<PointD> a = poly;
    std::vector<PointD> c;
    auto atX = [](const PointD& p, const PointD& q, double x) {
        const double f = (x - p.x) / (q.x - p.x);
        return PointD{x, p.y + (q.y - p.y) * f};
    };
    auto atY = [](const PointD& p, const PointD& q, double y) {
        const double f = (y - p.y) / (q.y - p.y);
        return PointD{p.x + (q.x - p.x) * f, y};
    };
    clipSide(
        a, c, [&](const PointD& p) { return p.x >= l; },
        [&](const PointD& p, const PointD& q) { return atX(p, q, l); });
    clipSide(
        c, a, [&](const PointD& p) { return p.x <= r; },
        [&](const PointD& p, const PointD& q) { return atX(p, q, r); });
    clipSide(
        a, c, [&](const PointD& p) { return p.y >= t; },
        [&](const PointD& p, const PointD& q) { return atY(p, q, t); });
    clipSide(
        c, a, [&](const PointD& p) { return p.y <= b; },
        [&](const PointD& p, const PointD& q) { return atY(p, q, b); });
    return a;
}

// v * 16 rounded half to even (as nearbyint does in the default rounding mode), within the safe
// range. Below 2^51 in size, adding and taking away 1.5 x 2^52 rounds to a whole number in the
// same way without a call into the maths library (IEEE arithmetic: the compiler may not fold it).
int64_t toFix(double v) {
    if (!(v == v))
        return 0;
    const double t = v * 16.0;
    constexpr double magic = 6755399441055744.0; // 1.5 x 2^52
    double s = 0;
    if (std::fabs(t) < 2251799813685248.0) { // 2^51
        s = (t + magic) - magic;
    } else {
        s = std::nearbyint(t);
    }
    const double lim = kSafeCoord * 64.0;
    return static_cast<int64_t>(std::clamp(s, -lim, lim));
}

// floor(a / b) for b > 0. Integer division of 64-bit values is slow, and every edge needs two;
// when both values are exact in a double, the quotient of doubles is within one or two of the
// answer and a check of the products makes it exact.
int64_t floorQuot(int64_t a, int64_t b) {
    constexpr int64_t lim = int64_t{1} << 52;
    if (a <= -lim || a >= lim || b >= lim)
        return floorDiv(a, b);
    auto q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
    while (q * b > a)
        --q;
    while ((q + 1) * b <= a)
        ++q;
    return q;
}

// An edge walked row by row: at each row, x = ceil(n / d) in pixels with the remainder
// rem = n - x d in (-d, 0]; a row step adds q d + s to n (0 <= s < d).
struct Edge {
    int64_t x, rem, d, q, s;
    int32_t rowFirst, rowLast;
    int32_t dir;
};

} // namespace

void addPolygonD(FixPolys& out, const std::vector<PointD>& poly, const TRect& box) {
    addPolygonD(out, poly.data(), poly.size(), box);
}

void addPolygonD(FixPolys& out, const PointD* poly, std::size_t n, const TRect& box) {
    if (n < 2)
        return;
    const std::size_t had = out.pts.size();
    bool far = false;
    for (std::size_t i = 0; i < n && !far; ++i) {
        const PointD& p = poly[i];
        far = !(std::fabs(p.x) < kSafeCoord) || !(std::fabs(p.y) < kSafeCoord);
        out.pts.push_back({toFix(p.x), toFix(p.y)});
    }
    if (!far) {
        out.counts.push_back(static_cast<int32_t>(n));
        return;
    }
    out.pts.resize(had);
    std::vector<PointD> clean;
    clean.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const PointD& p = poly[i];
        if (p.x == p.x && p.y == p.y)
            clean.push_back(p);
    }
    const double g = 8.0;
    const double l = std::clamp(static_cast<double>(box.left) - g, -kSafeCoord, kSafeCoord);
    const double t = std::clamp(static_cast<double>(box.top) - g, -kSafeCoord, kSafeCoord);
    const double r = std::clamp(static_cast<double>(box.right) + g, -kSafeCoord, kSafeCoord);
    const double b = std::clamp(static_cast<double>(box.bottom) + g, -kSafeCoord, kSafeCoord);
    const std::vector<PointD> cut = clipToBox(clean, l, t, r, b);
    if (cut.size() < 2)
        return;
    for (const PointD& p : cut)
        out.pts.push_back({toFix(p.x), toFix(p.y)});
    out.counts.push_back(static_cast<int32_t>(cut.size()));
}

void addPolygonsD(FixPolys& out, const std::vector<std::vector<PointD>>& polys, const TRect& box) {
    for (const auto& p : polys)
        addPolygonD(out, p, box);
}

namespace {

// Sets up an edge from p0 to p1 (p0.y < p1.y) for the rows of box it crosses; false when it
// crosses none.
bool makeEdge(const FixPt& p0, const FixPt& p1, int32_t dir, const TRect& box, Edge& e) {
    // Rows whose lattice line 16 * row lies in [y0, y1).
    const int64_t first = ceilDiv(p0.y, 16);
    const int64_t last = ceilDiv(p1.y, 16) - 1;
    if (first > last || last < box.top || first >= box.bottom)
        return false;
    e.dir = dir;
    e.rowFirst = static_cast<int32_t>(std::max<int64_t>(first, box.top));
    e.rowLast = static_cast<int32_t>(std::min<int64_t>(last, box.bottom - 1));
    const int64_t ddy = p1.y - p0.y;
    e.d = 16 * ddy;
    const int64_t num = p0.x * ddy + (static_cast<int64_t>(e.rowFirst) * 16 - p0.y) * (p1.x - p0.x);
    const int64_t dx = p1.x - p0.x;
    constexpr int64_t lim = int64_t{1} << 52;
    if (num > -lim && num < lim && dx > -lim && dx < lim && e.d < lim) {
        // One division for both quotients (see floorQuot).
        const double inv = 1.0 / static_cast<double>(ddy);
        auto x = static_cast<int64_t>(static_cast<double>(num) * inv / 16.0);
        while (x * e.d < num)
            ++x;
        while ((x - 1) * e.d >= num)
            --x;
        auto q = static_cast<int64_t>(static_cast<double>(dx) * inv);
        while (q * ddy > dx)
            --q;
        while ((q + 1) * ddy <= dx)
            ++q;
        e.x = x;
        e.q = q;
    } else {
        e.x = -floorQuot(-num, e.d);
        e.q = floorQuot(dx, ddy);
    }
    e.rem = num - e.x * e.d;
    e.s = 16 * dx - e.q * e.d;
    return true;
}

// One row down. Without a branch: whether the remainder carries changes from row to row in no
// pattern a predictor could follow.
void stepEdge(Edge& e) {
    e.rem += e.s;
    const int64_t carry = e.rem > 0 ? 1 : 0;
    e.x += e.q + carry;
    e.rem -= carry * e.d;
}

enum class Piece { Convex, Empty, Other };

// Whether a polygon is convex (all turns one way, once round), and which way it turns (the sign
// of its area). A polygon whose points all lie on one line covers no pixel. T holds the products
// of coordinates exactly (int64_t for coordinates below 2^26 in size, else i128).
template <class T> Piece classify(const FixPt* p, std::size_t n, int& sign) {
    T area2 = 0;
    bool left = false, right = false;
    int yTurns = 0;
    int firstDy = 0, lastDy = 0;
    T firstX = 0, firstY = 0, prevX = 0, prevY = 0;
    bool havePrev = false;
    for (std::size_t i = 0; i < n; ++i) {
        const FixPt& a = p[i];
        const FixPt& b = p[i + 1 == n ? 0 : i + 1];
        area2 += T{a.x} * b.y - T{b.x} * a.y;
        const T ex = T{b.x} - a.x, ey = T{b.y} - a.y;
        if (ex == 0 && ey == 0)
            continue;
        if (havePrev) {
            const T cr = prevX * ey - prevY * ex;
            if (cr > 0)
                left = true;
            else if (cr < 0)
                right = true;
            else if (prevX * ex + prevY * ey < 0)
                return Piece::Other; // turns straight back
        } else {
            firstX = ex;
            firstY = ey;
        }
        prevX = ex;
        prevY = ey;
        havePrev = true;
        const int dy = ey > 0 ? 1 : (ey < 0 ? -1 : 0);
        if (dy != 0) {
            if (firstDy == 0)
                firstDy = dy;
            else if (dy != lastDy)
                ++yTurns;
            lastDy = dy;
        }
    }
    if (!havePrev)
        return Piece::Empty;
    const T cr = prevX * firstY - prevY * firstX;
    if (cr > 0)
        left = true;
    else if (cr < 0)
        right = true;
    else if (prevX * firstX + prevY * firstY < 0)
        return Piece::Other;
    if (lastDy != 0 && lastDy != firstDy)
        ++yTurns;
    if (left && right)
        return Piece::Other;
    if (!left && !right)
        return area2 == 0 ? Piece::Empty : Piece::Other;
    if (area2 == 0 || yTurns > 2)
        return Piece::Other;
    sign = area2 > 0 ? 1 : -1;
    return Piece::Convex;
}

// The spans of one convex polygon that turns the same way as the ones before it (`sign`, 0 for
// none yet): put(y, x0, x1) for each row inside box it covers, columns clamped to [xLo, xHi].
// Each row of a convex piece crosses none or two of its edges, so its spans come from walking
// its two sides. A put that also takes (y0, y1, x0, x1) is handed each run of rows between two
// upright sides once. False when the polygon is not of this kind.
template <class Put>
bool convexSpans(const FixPt* p, std::size_t n, const TRect& box, int64_t xLo, int64_t xHi,
                 int& sign, Put&& put) {
    thread_local std::vector<Edge> down, up;
    // Small pieces (the usual case) are classified in 64-bit arithmetic: the area of a polygon
    // of up to 2^10 points below 2^26 in size stays below 2^63.
    constexpr int64_t small = int64_t{1} << 26;
    bool fits = n <= 1024;
    for (std::size_t i = 0; i < n; ++i)
        fits = fits && p[i].x > -small && p[i].x < small && p[i].y > -small && p[i].y < small;
    int s = 0;
    const Piece k = fits ? classify<int64_t>(p, n, s) : classify<i128>(p, n, s);
    if (k == Piece::Other || (k == Piece::Convex && sign != 0 && s != sign))
        return false;
    if (k == Piece::Empty)
        return true;
    sign = s;
    down.clear();
    up.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const FixPt& a = p[i];
        const FixPt& b = p[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y)
            continue;
        // Built where it is kept: a copy through the stack stalls on store forwarding.
        std::vector<Edge>& side = a.y < b.y ? down : up;
        Edge& e = side.emplace_back();
        if (!(a.y < b.y ? makeEdge(a, b, 1, box, e) : makeEdge(b, a, -1, box, e)))
            side.pop_back();
    }
    if (down.empty() && up.empty())
        return true;
    // Each side's edges in order of rows; on a convex piece they follow one another.
    // (An insertion sort: a side has a few edges, mostly in order already.)
    // A side walked against its rows (a disc's other half) comes strictly the wrong way round.
    for (std::vector<Edge>* side : {&down, &up}) {
        std::vector<Edge>& v = *side;
        bool backwards = v.size() > 1;
        for (std::size_t i = 1; i < v.size() && backwards; ++i)
            backwards = v[i - 1].rowFirst > v[i].rowFirst;
        if (backwards) {
            std::reverse(v.begin(), v.end());
            continue;
        }
        for (std::size_t i = 1; i < v.size(); ++i)
            for (std::size_t j = i; j > 0 && v[j - 1].rowFirst > v[j].rowFirst; --j)
                std::swap(v[j - 1], v[j]);
    }
    if (down.empty() || up.empty())
        return false;
    const int32_t first = std::min(down.front().rowFirst, up.front().rowFirst);
    int32_t y = first;
    const int32_t last = std::max(down.back().rowLast, up.back().rowLast);
    std::size_t di = 0, ui = 0;
    while (y <= last) {
        while (di < down.size() && down[di].rowLast < y)
            ++di;
        while (ui < up.size() && up[ui].rowLast < y)
            ++ui;
        const bool dIn = di < down.size() && down[di].rowFirst <= y;
        const bool uIn = ui < up.size() && up[ui].rowFirst <= y;
        if (dIn != uIn)
            return false; // not two crossings: leave it to the general scan
        if (!dIn) {
            ++y;
            continue;
        }
        // Each edge is walked from its own first row on, one row at a time.
        if ((down[di].rowFirst != y && (di == 0 ? y == first : down[di - 1].rowLast + 1 == y)) ||
            (up[ui].rowFirst != y && (ui == 0 ? y == first : up[ui - 1].rowLast + 1 == y)))
            return false;
        // The same two edges down to the first of their ends.
        Edge& ed = down[di];
        Edge& eu = up[ui];
        const int32_t runEnd = std::min(ed.rowLast, eu.rowLast);
        if constexpr (std::is_invocable_v<Put&, int32_t, int32_t, int64_t, int64_t>) {
            // Both sides upright: the same columns on every row of the run, handed over once.
            // (An upright edge's remainder never carries, so stepping leaves it where it is.)
            if (y < runEnd && ed.q == 0 && ed.s == 0 && eu.q == 0 && eu.s == 0) {
                const int64_t xa = std::clamp(ed.x, xLo, xHi);
                const int64_t xb = std::clamp(eu.x, xLo, xHi);
                if (xa != xb)
                    put(y, runEnd, std::min(xa, xb), std::max(xa, xb));
                y = runEnd + 1;
            }
        }
        for (; y <= runEnd; ++y) {
            const int64_t xa = std::clamp(ed.x, xLo, xHi);
            const int64_t xb = std::clamp(eu.x, xLo, xHi);
            stepEdge(ed);
            stepEdge(eu);
            if (xa != xb)
                put(y, std::min(xa, xb), std::max(xa, xb));
        }
    }
    return true;
}

// Every piece's spans in turn, all pieces turning the same way; false when one is not convex or
// turns the other way.
template <class Put>
bool eachPieceSpans(const FixPolys& polys, const TRect& box, int64_t xLo, int64_t xHi, Put&& put) {
    int sign = 0;
    std::size_t base = 0;
    for (int32_t count : polys.counts) {
        const auto n = static_cast<std::size_t>(count);
        const FixPt* p = &polys.pts[base];
        base += n;
        if (!convexSpans(p, n, box, xLo, xHi, sign, put))
            return false;
    }
    return true;
}

// WINDING fill of polygons that are each convex and all turn the same way (the pieces of a
// widened stroke): every pixel is covered once by each piece that holds it and never with the
// opposite sign, so the fill is the union of each piece's own spans (convexSpans); the spans
// are then merged row by row. Gives the same spans as the general scan, or false (and nothing)
// when the polygons are not of this kind.
bool scanConvexUnion(const FixPolys& polys, const TRect& box, SpanList& out) {
    if (int64_t{box.right} - box.left > (int64_t{1} << 30))
        return false;
    thread_local std::vector<Span> raw;
    thread_local std::vector<Span> sorted;
    thread_local std::vector<uint32_t> rowStart;
    raw.clear();
    const int64_t xLo = static_cast<int64_t>(box.left) - 1;
    const int64_t xHi = static_cast<int64_t>(box.right) + 1;
    int32_t rowBegin = std::numeric_limits<int32_t>::max();
    int32_t rowEnd = std::numeric_limits<int32_t>::min();
    int64_t colBegin = std::numeric_limits<int64_t>::max();
    int64_t colEnd = std::numeric_limits<int64_t>::min();
    // When the points' bounds cover a small area, each span is set straight into one bit per
    // pixel there: every crossing of a row lies within the bounds of the points.
    thread_local PixelBits bits;
    bool direct = false;
    if (!polys.pts.empty()) {
        int64_t minX = polys.pts[0].x, maxX = minX, minY = polys.pts[0].y, maxY = minY;
        for (const FixPt& q : polys.pts) {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        const int64_t r0 = std::max<int64_t>(ceilDiv(minY, 16), box.top);
        const int64_t r1 = std::min<int64_t>(ceilDiv(maxY, 16) - 1, int64_t{box.bottom} - 1);
        const int64_t c0 = std::clamp(ceilDiv(minX, 16), xLo, xHi);
        const int64_t c1 = std::clamp(ceilDiv(maxX, 16), xLo, xHi);
        direct =
            r0 <= r1 && bits.reset(c0, static_cast<int32_t>(r0), c1 + 1, static_cast<int32_t>(r1));
    }
    bool any = false;
    if (!eachPieceSpans(polys, box, xLo, xHi, [&](int32_t y, int64_t lo, int64_t hi) {
            any = true;
            if (direct) {
                bits.set(y, lo, hi);
                return;
            }
            raw.push_back({y, static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
            rowBegin = std::min(rowBegin, y);
            rowEnd = std::max(rowEnd, y);
            colBegin = std::min(colBegin, lo);
            colEnd = std::max(colEnd, hi);
        }))
        return false;
    if (!any)
        return true;
    if (!direct && bits.reset(colBegin, rowBegin, colEnd, rowEnd)) {
        for (const Span& sp : raw)
            bits.set(sp.y, sp.x0, sp.x1);
        direct = true;
    }
    if (direct) {
        // A small area: the union as one bit per pixel, read back as runs.
        bits.spans(out);
        return true;
    }
    const auto rows = static_cast<std::size_t>(int64_t{rowEnd} - rowBegin + 1);
    // Spans by row (a counting sort), then by x within a row, merged where they touch.
    rowStart.assign(rows + 1, 0);
    for (const Span& sp : raw)
        ++rowStart[static_cast<std::size_t>(sp.y - rowBegin) + 1];
    for (std::size_t r = 0; r < rows; ++r)
        rowStart[r + 1] += rowStart[r];
    sorted.resize(raw.size());
    for (const Span& sp : raw)
        sorted[rowStart[static_cast<std::size_t>(sp.y - rowBegin)]++] = sp;
    std::size_t from = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t to = rowStart[r];
        // Not an insertion sort: a mirroring map gives each row its spans right to left.
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                  sorted.begin() + static_cast<std::ptrdiff_t>(to),
                  [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        for (std::size_t i = from; i < to; ++i) {
            const Span& sp = sorted[i];
            if (!out.empty() && out.back().y == sp.y && out.back().x1 >= sp.x0)
                out.back().x1 = std::max(out.back().x1, sp.x1);
            else
                out.push_back(sp);
        }
        from = to;
    }
    return true;
}

} // namespace

bool convexPieceSpans(const FixPolys& polys, const TRect& box, SpanList& out) {
    if (box.isEmpty())
        return true;
    if (int64_t{box.right} - box.left > (int64_t{1} << 30))
        return false;
    const int64_t xLo = static_cast<int64_t>(box.left) - 1;
    const int64_t xHi = static_cast<int64_t>(box.right) + 1;
    return eachPieceSpans(polys, box, xLo, xHi, [&](int32_t y, int64_t lo, int64_t hi) {
        out.push_back({y, static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
    });
}

bool raiseNestedPieces(const FixPolys& polys, std::size_t passes, const TRect& box,
                       const uint8_t* values, uint8_t* rows, std::ptrdiff_t stride,
                       SpanList& reached) {
    if (passes == 0 || box.isEmpty() || polys.counts.size() % passes != 0)
        return false;
    if (int64_t{box.right} - box.left > (int64_t{1} << 30))
        return false;
    const std::size_t count = polys.counts.size() / passes;
    // Where each polygon's points start.
    thread_local std::vector<std::size_t> starts;
    starts.resize(polys.counts.size() + 1);
    starts[0] = 0;
    for (std::size_t i = 0; i < polys.counts.size(); ++i)
        starts[i + 1] = starts[i] + static_cast<std::size_t>(polys.counts[i]);
    // What each piece reached on each of its rows, from a top row on: the rows the narrowest
    // piece spans and as many again above and below as there are wider passes, and one more.
    struct Reach {
        int32_t x0;
        int32_t x1;
    };
    thread_local std::vector<Reach> reach;
    thread_local std::vector<int32_t> tops;
    thread_local std::vector<int32_t> heights;
    thread_local std::vector<std::size_t> bases;
    tops.resize(count);
    heights.resize(count);
    bases.resize(count);
    std::size_t total = 0;
    const auto grow = static_cast<int64_t>(passes) + 1;
    for (std::size_t k = 0; k < count; ++k) {
        int64_t lo = std::numeric_limits<int64_t>::max();
        int64_t hi = std::numeric_limits<int64_t>::min();
        for (std::size_t i = starts[k]; i < starts[k + 1]; ++i) {
            lo = std::min(lo, polys.pts[i].y);
            hi = std::max(hi, polys.pts[i].y);
        }
        if (lo > hi) {
            tops[k] = 0;
            heights[k] = 0;
        } else {
            const int64_t top = std::max<int64_t>(floorDiv(lo, 16) - grow, box.top);
            const int64_t bottom = std::min<int64_t>(ceilDiv(hi, 16) + grow, box.bottom);
            tops[k] = static_cast<int32_t>(top);
            heights[k] = static_cast<int32_t>(std::max<int64_t>(bottom - top, 0));
        }
        bases[k] = total;
        total += static_cast<std::size_t>(heights[k]);
    }
    reach.assign(total, Reach{0, 0});
    const int64_t xLo = static_cast<int64_t>(box.left);
    const int64_t xHi = static_cast<int64_t>(box.right);
    int sign = 0;
    bool fits = true;
    // Piece by piece, each through all its passes: a piece's rows are met again pass after pass
    // while they are still at hand, not once a pass across the whole picture. Raising is taking
    // the larger value, so the order gives the same pixels.
    //
    // A piece's spans are kept as they come, each pass's after the one before, then played back
    // row by row; where every pass gives one run of the same rows (the rectangle of a segment
    // running straight down the view), what the passes write on one row is worked out once and
    // written down the run as one row of levels.
    struct Call {
        int32_t y0;
        int32_t y1;
        int32_t x0;
        int32_t x1;
    };
    thread_local std::vector<Call> calls;
    thread_local std::vector<std::size_t> passEnds;
    thread_local std::vector<uint8_t> levels;
    struct Record {
        std::vector<Call>& out;
        void operator()(int32_t y, int64_t lo, int64_t hi) const { (*this)(y, y, lo, hi); }
        // Rows y0 to y1, all with the same columns.
        void operator()(int32_t y0, int32_t y1, int64_t lo, int64_t hi) const {
            if (lo < hi)
                out.push_back({y0, y1, static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
        }
    };
    // One row's span [a, b) of a pass of a piece whose narrower passes reached r on that row:
    // only what they left is raised, and r grows to hold the span.
    const auto onRow = [](Reach& r, int32_t a, int32_t b, auto&& raise) {
        if (r.x0 >= r.x1 || b < r.x0 || a > r.x1) {
            // Nothing yet, or apart from what was: the larger stays as reached.
            raise(a, b);
            if (b - a > r.x1 - r.x0)
                r = {a, b};
            return;
        }
        if (a < r.x0) {
            raise(a, r.x0);
            r.x0 = a;
        }
        if (b > r.x1) {
            raise(r.x1, b);
            r.x1 = b;
        }
    };
    // A piece the same as the one before it in every set (the end discs of an outline that
    // closes on its first point) raises nothing more: raising twice is raising once.
    const auto sameAsBefore = [&](std::size_t k) {
        for (std::size_t p = 0; p < passes; ++p) {
            const std::size_t a = p * count + k - 1;
            const std::size_t b = a + 1;
            if (polys.counts[a] != polys.counts[b] ||
                !std::equal(
                    polys.pts.begin() + static_cast<std::ptrdiff_t>(starts[a]),
                    polys.pts.begin() + static_cast<std::ptrdiff_t>(starts[b]),
                    polys.pts.begin() + static_cast<std::ptrdiff_t>(starts[b]),
                    [](const FixPt& u, const FixPt& v) { return u.x == v.x && u.y == v.y; }))
                return false;
        }
        return true;
    };
    // Pieces of many sides (the discs at an outline's corners) are mostly one shape moved by
    // whole pixels, with every pass: exact arithmetic gives a moved piece the same pixels moved,
    // so such a piece's levels are worked out once, as a stamp, and each copy raises the picture
    // by the stamp row by row. Only for pieces well inside the box, whose rows and columns
    // nothing cuts.
    struct Stamp {
        std::size_t source = 0; // the piece it was made from, placed where that piece lies
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> levels;
        std::vector<Reach> rows; // each row's reach, in the columns of the source piece
    };
    thread_local std::vector<Stamp> stamps;
    std::size_t stampCount = 0;
    const auto inside = [&](std::size_t k, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
        x0 = y0 = std::numeric_limits<int64_t>::max();
        x1 = y1 = std::numeric_limits<int64_t>::min();
        for (std::size_t p = 0; p < passes; ++p) {
            const std::size_t poly = p * count + k;
            for (std::size_t i = starts[poly]; i < starts[poly + 1]; ++i) {
                x0 = std::min(x0, polys.pts[i].x);
                y0 = std::min(y0, polys.pts[i].y);
                x1 = std::max(x1, polys.pts[i].x);
                y1 = std::max(y1, polys.pts[i].y);
            }
        }
        return x0 <= x1 && x0 > 16 * (int64_t{box.left} + 1) &&
               x1 < 16 * (int64_t{box.right} - 1) && y0 > 16 * (int64_t{box.top} + 1) &&
               y1 < 16 * (int64_t{box.bottom} - 1);
    };
    // Whether piece k is the stamp's source moved by (dx, dy) whole pixels in every pass.
    const auto movedCopy = [&](const Stamp& st, std::size_t k, int64_t& dx, int64_t& dy) {
        const std::size_t j = st.source;
        dx = polys.pts[starts[k]].x - polys.pts[starts[j]].x;
        dy = polys.pts[starts[k]].y - polys.pts[starts[j]].y;
        if (dx % 16 != 0 || dy % 16 != 0)
            return false;
        for (std::size_t p = 0; p < passes; ++p) {
            const std::size_t a = p * count + j;
            const std::size_t b = p * count + k;
            if (polys.counts[a] != polys.counts[b])
                return false;
            const FixPt* u = &polys.pts[starts[a]];
            const FixPt* v = &polys.pts[starts[b]];
            for (std::size_t i = 0; i < starts[a + 1] - starts[a]; ++i)
                if (v[i].x - u[i].x != dx || v[i].y - u[i].y != dy)
                    return false;
        }
        dx /= 16;
        dy /= 16;
        return true;
    };
    // A stamp of piece k: its passes' spans, each pixel at the highest value of a pass reaching
    // it. False (no stamp) where the pieces are not of the kind this function takes.
    const auto makeStamp = [&](std::size_t k, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                               Stamp& st) {
        st.source = k;
        st.left = static_cast<int32_t>(floorDiv(x0, 16));
        st.top = static_cast<int32_t>(floorDiv(y0, 16));
        st.width = static_cast<int32_t>(ceilDiv(x1, 16)) - st.left + 1;
        st.height = static_cast<int32_t>(ceilDiv(y1, 16)) - st.top + 1;
        st.levels.assign(static_cast<std::size_t>(st.width) * static_cast<std::size_t>(st.height),
                         0);
        st.rows.assign(static_cast<std::size_t>(st.height), Reach{0, 0});
        for (std::size_t p = 0; p < passes; ++p) {
            calls.clear();
            const std::size_t poly = p * count + k;
            if (!convexSpans(&polys.pts[starts[poly]], starts[poly + 1] - starts[poly], box, xLo,
                             xHi, sign, Record{calls}))
                return false;
            const uint8_t v = values[p];
            for (const Call& c : calls) {
                if (c.y0 < st.top || c.y1 >= st.top + st.height || c.x0 < st.left ||
                    c.x1 > st.left + st.width)
                    return false;
                for (int32_t y = c.y0; y <= c.y1; ++y) {
                    const auto i = static_cast<std::size_t>(y - st.top);
                    uint8_t* row = st.levels.data() + i * static_cast<std::size_t>(st.width) +
                                   (c.x0 - st.left);
                    for (int32_t x = 0; x < c.x1 - c.x0; ++x)
                        row[x] = std::max(row[x], v);
                    Reach& r = st.rows[i];
                    r = r.x0 < r.x1 ? Reach{std::min(r.x0, c.x0), std::max(r.x1, c.x1)}
                                    : Reach{c.x0, c.x1};
                }
            }
        }
        return true;
    };
    // Raises the picture by the stamp moved by (dx, dy), as piece k; false (nothing written)
    // where the piece would reach past the rows kept for it.
    const auto applyStamp = [&](const Stamp& st, std::size_t k, int32_t dx, int32_t dy) {
        const int32_t first = st.top + dy;
        if (first < tops[k] || first + st.height > tops[k] + heights[k])
            return false;
        Reach* rr = reach.data() + bases[k];
        for (int32_t i = 0; i < st.height; ++i) {
            const Reach& r = st.rows[static_cast<std::size_t>(i)];
            if (r.x0 >= r.x1)
                continue;
            const int32_t y = first + i;
            rr[y - tops[k]] = {r.x0 + dx, r.x1 + dx};
            const uint8_t* from = st.levels.data() +
                                  static_cast<std::size_t>(i) * static_cast<std::size_t>(st.width) +
                                  (r.x0 - st.left);
            uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * stride + (r.x0 + dx);
            for (int32_t x = 0; x < r.x1 - r.x0; ++x)
                row[x] = std::max(row[x], from[x]);
        }
        return true;
    };
    for (std::size_t k = 0; k < count && fits; ++k) {
        if (k > 0 && sameAsBefore(k))
            continue;
        int64_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        if (polys.counts[k] > 4 && inside(k, bx0, by0, bx1, by1)) {
            bool done = false;
            for (std::size_t i = 0; i < stampCount && !done; ++i) {
                int64_t dx = 0, dy = 0;
                if (movedCopy(stamps[i], k, dx, dy))
                    done = applyStamp(stamps[i], k, static_cast<int32_t>(dx),
                                      static_cast<int32_t>(dy));
            }
            // A new shape: kept while there is room for a few.
            constexpr std::size_t kStamps = 4;
            if (!done && stampCount < kStamps) {
                if (stamps.size() <= stampCount)
                    stamps.resize(stampCount + 1);
                Stamp& st = stamps[stampCount];
                if (makeStamp(k, bx0, by0, bx1, by1, st)) {
                    ++stampCount;
                    done = applyStamp(st, k, 0, 0);
                }
            }
            if (done)
                continue;
        }
        Reach* rr = reach.data() + bases[k];
        const int32_t top = tops[k];
        const int32_t height = heights[k];
        calls.clear();
        passEnds.clear();
        for (std::size_t p = 0; p < passes; ++p) {
            const std::size_t poly = p * count + k;
            if (!convexSpans(&polys.pts[starts[poly]], starts[poly + 1] - starts[poly], box, xLo,
                             xHi, sign, Record{calls}))
                return false;
            passEnds.push_back(calls.size());
        }
        bool oneRun = !calls.empty();
        for (std::size_t p = 0; p < passes && oneRun; ++p)
            oneRun =
                passEnds[p] == p + 1 && calls[p].y0 == calls[0].y0 && calls[p].y1 == calls[0].y1;
        if (oneRun) {
            const Call& c0 = calls[0];
            if (c0.y0 < top || c0.y1 - top >= height) {
                fits = false;
                break;
            }
            int32_t lo = c0.x0;
            int32_t hi = c0.x1;
            for (const Call& c : calls) {
                lo = std::min(lo, c.x0);
                hi = std::max(hi, c.x1);
            }
            levels.assign(static_cast<std::size_t>(hi - lo), 0);
            Reach r{0, 0};
            for (std::size_t p = 0; p < passes; ++p) {
                const uint8_t v = values[p];
                onRow(r, calls[p].x0, calls[p].x1, [&](int32_t x0, int32_t x1) {
                    for (int32_t x = x0; x < x1; ++x) {
                        uint8_t& l = levels[static_cast<std::size_t>(x - lo)];
                        l = std::max(l, v);
                    }
                });
            }
            // Every row of the run starts unreached: no other piece keeps its reach here.
            const uint8_t* from = levels.data();
            const auto width = static_cast<std::size_t>(hi - lo);
            for (int32_t y = c0.y0; y <= c0.y1; ++y) {
                rr[y - top] = r;
                uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * stride + lo;
                for (std::size_t i = 0; i < width; ++i)
                    row[i] = std::max(row[i], from[i]);
            }
            continue;
        }
        std::size_t at = 0;
        for (std::size_t p = 0; p < passes && fits; ++p) {
            const uint8_t v = values[p];
            for (; at < passEnds[p]; ++at) {
                const Call& c = calls[at];
                if (c.y0 < top || c.y1 - top >= height) {
                    fits = false;
                    break;
                }
                for (int32_t y = c.y0; y <= c.y1; ++y) {
                    uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * stride;
                    onRow(rr[y - top], c.x0, c.x1, [&](int32_t x0, int32_t x1) {
                        // Mostly the pixel or two a pass adds at a side of the piece.
                        if (x1 - x0 <= 2) {
                            row[x0] = std::max(row[x0], v);
                            if (x1 - x0 == 2)
                                row[x0 + 1] = std::max(row[x0 + 1], v);
                            return;
                        }
                        for (int32_t x = x0; x < x1; ++x)
                            row[x] = std::max(row[x], v);
                    });
                }
            }
        }
    }
    if (!fits)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        for (int32_t i = 0; i < heights[k]; ++i) {
            const Reach& r = reach[bases[k] + static_cast<std::size_t>(i)];
            if (r.x0 < r.x1)
                reached.push_back({tops[k] + i, r.x0, r.x1});
        }
    return true;
}

bool PixelBits::reset(int64_t left, int32_t top, int64_t right, int32_t bottom) {
    if (top > bottom || left >= right)
        return false;
    const auto rows = static_cast<uint64_t>(int64_t{bottom} - top + 1);
    const auto words = static_cast<uint64_t>((right - left + 63) / 64);
    if (rows * words > (uint64_t{1} << 16))
        return false;
    left_ = left;
    top_ = top;
    rows_ = static_cast<int32_t>(rows);
    words_ = static_cast<std::size_t>(words);
    bits_.assign(static_cast<std::size_t>(rows * words), 0);
    return true;
}

void PixelBits::setLong(int32_t y, int64_t start, int64_t end) {
    uint64_t* row = &bits_[static_cast<std::size_t>(y - top_) * words_];
    for (int64_t at = start; at < end;) {
        const int64_t off = at & 63;
        const int64_t n = std::min<int64_t>(64 - off, end - at);
        const uint64_t ones = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
        row[static_cast<std::size_t>(at >> 6)] |= ones << off;
        at += n;
    }
}

void PixelBits::spans(SpanList& out) const {
    // Runs of one row are apart, so only a run of the row out ends with may join a span before
    // it.
    const int32_t joinRow = out.empty() ? top_ - 1 : out.back().y;
    for (int32_t r = 0; r < rows_; ++r) {
        const int32_t y = top_ + r;
        const uint64_t* row = &bits_[static_cast<std::size_t>(r) * words_];
        bool open = false;
        int64_t start = 0;
        const auto put = [&](int64_t a, int64_t b) {
            const Span sp{y, static_cast<int32_t>(left_ + a), static_cast<int32_t>(left_ + b)};
            if (y == joinRow && out.back().y == y && out.back().x1 >= sp.x0)
                out.back().x1 = std::max(out.back().x1, sp.x1);
            else
                out.push_back(sp);
        };
        for (std::size_t w = 0; w < words_; ++w) {
            const uint64_t v = row[w];
            const auto at0 = static_cast<int64_t>(w * 64);
            int pos = 0;
            while (pos < 64) {
                const uint64_t look = open ? ~v >> pos : v >> pos;
                if (look == 0)
                    break;
                pos += __builtin_ctzll(look);
                if (open)
                    put(start, at0 + pos);
                else
                    start = at0 + pos;
                open = !open;
            }
        }
        if (open)
            put(start, static_cast<int64_t>(words_ * 64));
    }
}

bool addConvex(const FixPt* p, std::size_t n, const TRect& box, int& sign, PixelBits& bits) {
    const int64_t xLo = static_cast<int64_t>(box.left) - 1;
    const int64_t xHi = static_cast<int64_t>(box.right) + 1;
    return convexSpans(p, n, box, xLo, xHi, sign,
                       [&](int32_t y, int64_t lo, int64_t hi) { bits.set(y, lo, hi); });
}

namespace {

// The spans of the crossing keys scanSmallPolygons makes, where they lie on few rows and within 63
// columns: each row as 64 bits, every crossing flipping the bits from its column on, so that the
// bits left set are the pixels between the crossings taken in pairs as the scan meets them, found
// without sorting the crossings. Every crossing's bits reach the last bit of its row, which stays
// clear where the row's crossings pair up. WINDING gives the same where every row is crossed
// twice, once each way, or not at all. False, with nothing emitted, for other keys.
template <class Emit>
bool spansFromBits(const uint64_t* keys, std::size_t n, bool winding, int64_t top, int64_t xLo,
                   Emit&& emit) {
    constexpr uint64_t kColumn = 0xFFFFFFFFU;
    constexpr uint64_t kRows = 32;
    uint64_t rowLo = keys[0] >> 33;
    uint64_t rowHi = rowLo;
    uint64_t colLo = (keys[0] >> 1) & kColumn;
    uint64_t colHi = colLo;
    for (std::size_t i = 1; i < n; ++i) {
        const uint64_t r = keys[i] >> 33;
        const uint64_t c = (keys[i] >> 1) & kColumn;
        rowLo = std::min(rowLo, r);
        rowHi = std::max(rowHi, r);
        colLo = std::min(colLo, c);
        colHi = std::max(colHi, c);
    }
    if (rowHi - rowLo >= kRows || colHi - colLo > 62)
        return false;
    const auto rows = static_cast<std::size_t>(rowHi - rowLo + 1);
    std::array<uint64_t, kRows> bits;
    // Four for each crossing of a row, and one more down or one less up: 8 is two crossings
    // that cancel, and no other count and mix gives it.
    std::array<int32_t, kRows> turns;
    std::fill_n(bits.begin(), rows, 0);
    std::fill_n(turns.begin(), rows, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto r = static_cast<std::size_t>((keys[i] >> 33) - rowLo);
        bits[r] ^= ~uint64_t{0} << (((keys[i] >> 1) & kColumn) - colLo);
        turns[r] += (keys[i] & 1U) != 0 ? 5 : 3;
    }
    for (std::size_t r = 0; r < rows; ++r)
        if ((bits[r] >> 63) != 0 || (winding && turns[r] != 0 && turns[r] != 8))
            return false;
    const int64_t base = xLo + static_cast<int64_t>(colLo);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto y = static_cast<int32_t>(top + static_cast<int64_t>(rowLo + r));
        for (uint64_t m = bits[r]; m != 0;) {
            const int a = std::countr_zero(m);
            const int b = std::countr_zero(~m & (~uint64_t{0} << a));
            emit(y, static_cast<int32_t>(base + a), static_cast<int32_t>(base + b));
            m &= ~uint64_t{0} << b;
        }
    }
    return true;
}

} // namespace

bool scanSmallPolygons(const TPoint* pts, std::span<const int32_t> counts, int64_t dx, int64_t dy,
                       int fillMode, const TRect& box, SpanList& out) {
    if (box.isEmpty() || int64_t{box.right} - box.left > (int64_t{1} << 30) ||
        int64_t{box.bottom} - box.top > (int64_t{1} << 30))
        return false;
    // Each crossing as one key: its row, then its clamped column, then its direction, so that
    // sorting the keys orders the crossings as the scan meets them.
    std::array<uint64_t, kSmallCrossings> keys;
    std::size_t n = 0;
    constexpr auto lim = static_cast<int64_t>(kSafeCoord) / 2;
    const int64_t xLo = static_cast<int64_t>(box.left) - 1;
    const int64_t xHi = static_cast<int64_t>(box.right) + 1;
    // Whether a coordinate lies strictly within half the safe range, in one comparison.
    const auto near = [](int64_t v) {
        return static_cast<uint64_t>(v + lim - 1) < static_cast<uint64_t>(2 * lim - 1);
    };
    std::size_t at = 0;
    for (const int32_t c : counts) {
        const TPoint* p = pts + at;
        at += static_cast<std::size_t>(c);
        if (c < 3)
            continue;
        // Each edge from the point before (the ring's last point for its first) to the next.
        int64_t bx = p[c - 1].x + dx;
        int64_t by = p[c - 1].y + dy;
        for (int32_t i = 0; i < c; ++i) {
            const int64_t ax = bx;
            const int64_t ay = by;
            bx = p[i].x + dx;
            by = p[i].y + dy;
            if (!near(bx) || !near(by))
                return false;
            if (ay == by)
                continue;
            // From the upper end down: a row is crossed when its lattice line lies in [y0, y1),
            // at x = ceil(x0 + (row - y0) (x1 - x0) / (y1 - y0)).
            const bool down = ay < by;
            const int64_t x0 = down ? ax : bx;
            const int64_t y0 = down ? ay : by;
            const int64_t x1 = down ? bx : ax;
            const int64_t y1 = down ? by : ay;
            const int64_t r0 = std::max<int64_t>(y0, box.top);
            const int64_t r1 = std::min<int64_t>(y1, box.bottom) - 1;
            if (r0 > r1)
                continue;
            if (n + static_cast<std::size_t>(r1 - r0 + 1) > keys.size())
                return false;
            const int64_t ex = x1 - x0;
            const int64_t ey = y1 - y0;
            // The column of row r0, and e = x ey - (r0 - y0) ex, how far the exact crossing lies
            // left of it in steps of 1 / ey (0 <= e < ey). An edge that starts inside the box
            // crosses its first row at x0.
            int64_t x = x0;
            int64_t e = 0;
            if (r0 > y0) {
                const int64_t along = (r0 - y0) * ex;
                const int64_t steps = ceilDiv(along, ey);
                x = x0 + steps;
                e = steps * ey - along;
            }
            uint64_t key = (static_cast<uint64_t>(r0 - box.top) << 33) | (down ? 1U : 0U);
            keys[n++] = key | (static_cast<uint64_t>(std::clamp(x, xLo, xHi) - xLo) << 1);
            if (r1 > r0) {
                // Row by row the crossing moves ex / ey = q + rm / ey: q columns, and one more
                // each time the fractions left over add up to a whole column.
                const int64_t q = floorDiv(ex, ey);
                const int64_t rm = ex - q * ey;
                for (int64_t r = r0 + 1; r <= r1; ++r) {
                    x += q;
                    e -= rm;
                    if (e < 0) {
                        ++x;
                        e += ey;
                    }
                    key += uint64_t{1} << 33;
                    keys[n++] = key | (static_cast<uint64_t>(std::clamp(x, xLo, xHi) - xLo) << 1);
                }
            }
        }
    }
    const bool winding = fillMode == 2; // WINDING
    // Runs that touch the one before on the row are joined to it, as the scan joins them.
    const auto emit = [&out](int32_t y, int32_t a, int32_t b) {
        if (a >= b)
            return;
        if (!out.empty() && out.back().y == y && out.back().x1 >= a)
            out.back().x1 = std::max(out.back().x1, b);
        else
            out.push_back({y, a, b});
    };
    if (n == 0 || spansFromBits(keys.data(), n, winding, box.top, xLo, emit))
        return true;
    // A few keys, mostly in order already.
    for (std::size_t i = 1; i < n; ++i) {
        const uint64_t k = keys[i];
        std::size_t j = i;
        for (; j > 0 && keys[j - 1] > k; --j)
            keys[j] = keys[j - 1];
        keys[j] = k;
    }
    const auto column = [&](uint64_t k) {
        return static_cast<int32_t>(static_cast<int64_t>((k >> 1) & 0xFFFFFFFFU) + xLo);
    };
    for (std::size_t i = 0; i < n;) {
        const uint64_t row = keys[i] >> 33;
        const auto y = static_cast<int32_t>(static_cast<int64_t>(row) + box.top);
        std::size_t j = i;
        while (j < n && keys[j] >> 33 == row)
            ++j;
        if (winding) {
            int32_t w = 0;
            int32_t start = 0;
            for (std::size_t k = i; k < j; ++k) {
                const int32_t cx = column(keys[k]);
                const int32_t before = w;
                w += (keys[k] & 1U) != 0 ? 1 : -1;
                if (before == 0 && w != 0)
                    start = cx;
                else if (before != 0 && w == 0)
                    emit(y, start, cx);
            }
        } else {
            for (std::size_t k = i; k + 1 < j; k += 2)
                emit(y, column(keys[k]), column(keys[k + 1]));
        }
        i = j;
    }
    return true;
}

// The scan keeps the edges that cross the current row in order of x. Edges move little from one
// row to the next, so an insertion sort restores the order in about one pass; the crossings are
// then read off in order. Crossings at equal x may come in any order: the spans they give are
// merged where they touch, so the result does not depend on it.
void scanPolygons(const FixPolys& polys, int fillMode, const TRect& box, SpanList& out) {
    if (box.isEmpty())
        return;
    if (fillMode == 2) { // WINDING
        const std::size_t had = out.size();
        if (scanConvexUnion(polys, box, out))
            return;
        out.resize(had);
    }
    thread_local std::vector<Edge> edges;
    thread_local std::vector<uint64_t> order;
    thread_local std::vector<uint32_t> active;
    edges.clear();
    order.clear();
    active.clear();
    int32_t rowBegin = std::numeric_limits<int32_t>::max();
    int32_t rowEnd = std::numeric_limits<int32_t>::min();
    std::size_t base = 0;
    for (int32_t count : polys.counts) {
        const auto n = static_cast<std::size_t>(count);
        for (std::size_t i = 0; i < n; ++i) {
            const FixPt& a = polys.pts[base + i];
            const FixPt& b = polys.pts[base + (i + 1 == n ? 0 : i + 1)];
            if (a.y == b.y)
                continue;
            const bool down = a.y < b.y;
            // Built where it is kept: a copy through the stack stalls on store forwarding.
            Edge& e = edges.emplace_back();
            if (!makeEdge(down ? a : b, down ? b : a, down ? 1 : -1, box, e)) {
                edges.pop_back();
                continue;
            }
            rowBegin = std::min(rowBegin, e.rowFirst);
            rowEnd = std::max(rowEnd, e.rowLast);
        }
        base += n;
    }
    if (edges.empty())
        return;
    // Edges by first row: the row offset in the high half of a key, the index in the low half.
    order.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
        order.push_back(
            (static_cast<uint64_t>(static_cast<uint32_t>(edges[i].rowFirst - rowBegin)) << 32) |
            static_cast<uint32_t>(i));
    std::sort(order.begin(), order.end());
    const int64_t xLo = static_cast<int64_t>(box.left) - 1;
    const int64_t xHi = static_cast<int64_t>(box.right) + 1;
    const bool winding = fillMode == 2; // WINDING
    std::size_t next = 0;
    for (int32_t y = rowBegin; y <= rowEnd; ++y) {
        // Drop the edges that ended above this row, keeping the order of the others.
        std::size_t keep = 0;
        for (const uint32_t idx : active)
            if (edges[idx].rowLast >= y)
                active[keep++] = idx;
        active.resize(keep);
        if (active.empty()) {
            if (next >= order.size())
                break;
            y = std::max(y, edges[static_cast<uint32_t>(order[next])].rowFirst);
        }
        // The edges carried on from the row above by an insertion sort by x; the edges that
        // start on this row come in any order (many at once, right to left, in a hostile
        // file), so they are sorted apart and merged in.
        // Puts each of active[from, to) in place among the edges before it, after every edge of
        // the same x.
        const auto settle = [](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                const uint32_t idx = active[i];
                const int64_t x = edges[idx].x;
                std::size_t j = i;
                for (; j > 0 && edges[active[j - 1]].x > x; --j)
                    active[j] = active[j - 1];
                active[j] = idx;
            }
        };
        const std::size_t carried = active.size();
        settle(1, carried);
        while (next < order.size() && edges[static_cast<uint32_t>(order[next])].rowFirst <= y)
            active.push_back(static_cast<uint32_t>(order[next++]));
        if (active.size() > carried) {
            const auto byX = [](uint32_t a, uint32_t b) { return edges[a].x < edges[b].x; };
            const auto mid = active.begin() + static_cast<std::ptrdiff_t>(carried);
            std::sort(mid, active.end(), byX);
            // A few new edges (a vertex of a small shape brings two) are put in place one by
            // one: the order a stable merge gives, without the buffer std::inplace_merge asks of
            // the heap each time.
            if (active.size() - carried <= 8)
                settle(carried, active.size());
            else
                std::inplace_merge(active.begin(), mid, active.end(), byX);
        }
        if (active.size() >= 2) {
            auto emit = [&](int32_t a, int32_t b) {
                if (a >= b)
                    return;
                if (!out.empty() && out.back().y == y && out.back().x1 >= a) {
                    out.back().x1 = std::max(out.back().x1, b);
                    return;
                }
                out.push_back({y, a, b});
            };
            if (winding) {
                int32_t w = 0;
                int32_t start = 0;
                for (const uint32_t idx : active) {
                    const Edge& e = edges[idx];
                    const auto cx = static_cast<int32_t>(std::clamp(e.x, xLo, xHi));
                    const int32_t before = w;
                    w += e.dir;
                    if (before == 0 && w != 0)
                        start = cx;
                    else if (before != 0 && w == 0)
                        emit(start, cx);
                }
            } else {
                for (std::size_t i = 0; i + 1 < active.size(); i += 2)
                    emit(static_cast<int32_t>(std::clamp(edges[active[i]].x, xLo, xHi)),
                         static_cast<int32_t>(std::clamp(edges[active[i + 1]].x, xLo, xHi)));
            }
        }
        for (const uint32_t idx : active)
            stepEdge(edges[idx]);
    }
}

// ---------------------------------------------------------------------------------------------
// Span lists

SpanList subtract(const SpanList& a, const SpanList& b) {
    SpanList out;
    out.reserve(a.size());
    std::size_t j = 0;
    for (const Span& s : a) {
        while (j < b.size() && (b[j].y < s.y || (b[j].y == s.y && b[j].x1 <= s.x0)))
            ++j;
        int32_t x = s.x0;
        std::size_t k = j;
        while (k < b.size() && b[k].y == s.y && b[k].x0 < s.x1) {
            if (b[k].x0 > x)
                out.push_back({s.y, x, b[k].x0});
            x = std::max(x, b[k].x1);
            ++k;
        }
        if (x < s.x1)
            out.push_back({s.y, x, s.x1});
    }
    return out;
}

SpanList spansFromRects(const std::vector<TRect>& rects) {
    SpanList out;
    std::size_t i = 0;
    while (i < rects.size()) {
        std::size_t j = i;
        while (j < rects.size() && rects[j].top == rects[i].top)
            ++j;
        for (int32_t y = rects[i].top; y < rects[i].bottom; ++y) {
            for (std::size_t k = i; k < j; ++k)
                out.push_back({y, rects[k].left, rects[k].right});
        }
        i = j;
    }
    return out;
}

std::vector<TRect> rectsFromSpans(const SpanList& spans) {
    std::vector<TRect> out;
    std::size_t bandStart = 0; // index in out of the last band
    std::size_t bandSize = 0;
    std::size_t i = 0;
    while (i < spans.size()) {
        std::size_t j = i;
        while (j < spans.size() && spans[j].y == spans[i].y)
            ++j;
        const int32_t y = spans[i].y;
        bool same = bandSize == j - i && bandSize > 0 && out[bandStart].bottom == y;
        for (std::size_t k = 0; same && k < bandSize; ++k) {
            same = out[bandStart + k].left == spans[i + k].x0 &&
                   out[bandStart + k].right == spans[i + k].x1;
        }
        if (same) {
            for (std::size_t k = 0; k < bandSize; ++k)
                out[bandStart + k].bottom = y + 1;
        } else {
            bandStart = out.size();
            bandSize = j - i;
            for (std::size_t k = i; k < j; ++k)
                out.push_back({spans[k].x0, y, spans[k].x1, y + 1});
        }
        i = j;
    }
    return out;
}

void offsetSpans(SpanList& s, int32_t dx, int32_t dy) {
    for (Span& sp : s) {
        sp.y += dy;
        sp.x0 += dx;
        sp.x1 += dx;
    }
}

// ---------------------------------------------------------------------------------------------
// Row shapes

RowShape rectShape(int32_t l, int32_t t, int32_t r, int32_t b) {
    RowShape s;
    s.top = t;
    s.xl.assign(static_cast<std::size_t>(b - t), l);
    s.xr.assign(static_cast<std::size_t>(b - t), r - 1);
    return s;
}

namespace {

// The ellipse of a box is drawn through the centres of its extreme pixels. In doubled units
// around the centre (X = 2 (x - cx), Y = 2 (y - cy), half-axes A = r - 1 - l and B = b - 1 - t),
// a pixel belongs to the shape when the curve passes less than half a pixel beyond it along its
// row (|X| - 1 < A sqrt(1 - Y^2 / B^2)) or along its column (|Y| - 1 < B sqrt(1 - X^2 / A^2)):
// the curve rounded to the nearest pixel both where it runs flat and where it runs steep, with
// exact halves left out. The middle row(s) and column(s) always reach the box's sides, so thin
// shapes touch all four sides. The answer is the largest |X| (with the parity of A) in row Y.
int64_t ellipseHalf(int64_t aa, int64_t bb, int64_t yy) {
    if (yy < 0)
        yy = -yy;
    if (yy <= 1)
        return aa;
    const i128 a2 = static_cast<i128>(aa) * aa;
    const i128 b2 = static_cast<i128>(bb) * bb;
    const i128 y2 = static_cast<i128>(yy) * yy;
    const i128 ym = static_cast<i128>(yy - 1) * (yy - 1);
    // Along the row: (X - 1)^2 B^2 < A^2 (B^2 - Y^2).
    auto rowOk = [&](int64_t x) {
        if (x <= 1)
            return true;
        return static_cast<i128>(x - 1) * (x - 1) * b2 < a2 * (b2 - y2);
    };
    // Along the column: X^2 B^2 < A^2 (B^2 - (|Y| - 1)^2).
    auto colOk = [&](int64_t x) { return static_cast<i128>(x) * x * b2 < a2 * (b2 - ym); };
    auto ok = [&](int64_t x) { return rowOk(x) || colOk(x); };
    const double fa = static_cast<double>(aa), fb = static_cast<double>(bb);
    const double fy = static_cast<double>(yy);
    double est =
        fb > 0 ? fa * std::sqrt(std::max(0.0, 1.0 - (fy - 1) * (fy - 1) / (fb * fb))) : 0.0;
    est = std::clamp(est + 2.0, 0.0, fa);
    auto x = static_cast<int64_t>(est);
    if ((x - aa) % 2 != 0)
        --x;
    while (x > 1 && !ok(x))
        x -= 2;
    while (x + 2 <= aa && ok(x + 2))
        x += 2;
    if (x < 0)
        x = aa % 2 != 0 ? 1 : 0;
    return x;
}

} // namespace

RowShape ellipseShape(int32_t l, int32_t t, int32_t r, int32_t b) {
    RowShape s;
    s.top = t;
    const int64_t aa = static_cast<int64_t>(r) - 1 - l;
    const int64_t bb = static_cast<int64_t>(b) - 1 - t;
    const int64_t sumX = static_cast<int64_t>(l) + r - 1;
    const auto rows = static_cast<std::size_t>(b - t);
    s.xl.resize(rows);
    s.xr.resize(rows);
    // The half widths depend on the size alone; markers drawn by the thousand share one size.
    struct Halves {
        int64_t aa = -1;
        int64_t bb = -1;
        std::vector<int64_t> x;
    };
    thread_local Halves last;
    if (last.aa != aa || last.bb != bb || last.x.size() != rows) {
        last.x.resize(rows);
        for (std::size_t i = 0; i < rows; ++i)
            last.x[i] = ellipseHalf(aa, bb, 2 * static_cast<int64_t>(i) - bb);
        last.aa = aa;
        last.bb = bb;
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const int64_t x = last.x[i];
        s.xl[i] = static_cast<int32_t>((sumX - x) / 2);
        s.xr[i] = static_cast<int32_t>((sumX + x) / 2);
    }
    return s;
}

RowShape roundRectShape(int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh) {
    ew = std::min(std::abs(ew), r - l);
    eh = std::min(std::abs(eh), b - t);
    RowShape s = rectShape(l, t, r, b);
    if (ew < 2 || eh < 2)
        return s;
    const RowShape corner = ellipseShape(0, 0, ew, eh);
    const int32_t h = b - t;
    const int32_t half = eh / 2;
    for (int32_t i = 0; i < h; ++i) {
        int32_t off = 0;
        if (i < half)
            off = corner.xl[static_cast<std::size_t>(i)];
        else if (h - 1 - i < half)
            off = corner.xl[static_cast<std::size_t>(eh - 1 - (h - 1 - i))];
        s.xl[static_cast<std::size_t>(i)] = l + off;
        s.xr[static_cast<std::size_t>(i)] = r - 1 - off;
    }
    return s;
}

void shapeAll(const RowShape& s, SpanList& out) {
    for (int32_t i = 0; i < s.rows(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        out.push_back({s.top + i, s.xl[k], s.xr[k] + 1});
    }
}

namespace {

// The outline part of row i: [l0, l1] on the left and [r0, r1] on the right (may overlap);
// interior between them.
struct RowParts {
    int32_t l1; // last pixel of the left part
    int32_t r0; // first pixel of the right part
};

RowParts rowParts(const RowShape& s, int32_t i) {
    const auto k = static_cast<std::size_t>(i);
    const int32_t xl = s.xl[k];
    const int32_t xr = s.xr[k];
    if (i == 0 || i == s.rows() - 1)
        return {xr, xl};
    const int32_t ul = s.xl[k - 1];
    const int32_t ur = s.xr[k - 1];
    const int32_t dl = s.xl[k + 1];
    const int32_t dr = s.xr[k + 1];
    return {std::max(xl, std::max(ul, dl) - 1), std::min(xr, std::min(ur, dr) + 1)};
}

} // namespace

void shapeOutline(const RowShape& s, SpanList& out) {
    for (int32_t i = 0; i < s.rows(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        const RowParts p = rowParts(s, i);
        const int32_t y = s.top + i;
        if (p.l1 + 1 >= p.r0) {
            out.push_back({y, s.xl[k], s.xr[k] + 1});
        } else {
            out.push_back({y, s.xl[k], p.l1 + 1});
            out.push_back({y, p.r0, s.xr[k] + 1});
        }
    }
}

void shapeInterior(const RowShape& s, SpanList& out) {
    for (int32_t i = 1; i + 1 < s.rows(); ++i) {
        const RowParts p = rowParts(s, i);
        if (p.l1 + 1 < p.r0)
            out.push_back({s.top + i, p.l1 + 1, p.r0});
    }
}

void shapeNoPenFill(const RowShape& s, SpanList& out) {
    for (int32_t i = 0; i + 1 < s.rows(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (s.xl[k] < s.xr[k])
            out.push_back({s.top + i, s.xl[k], s.xr[k]});
    }
}

std::vector<TPoint> shapeChain(const RowShape& s) {
    std::vector<TPoint> c;
    const int32_t n = s.rows();
    if (n == 0)
        return c;
    auto xl = [&](int32_t i) { return s.xl[static_cast<std::size_t>(i)]; };
    auto xr = [&](int32_t i) { return s.xr[static_cast<std::size_t>(i)]; };
    const int32_t t = s.top;
    for (int32_t x = xl(0); x <= xr(0); ++x)
        c.push_back({x, t});
    // Right side, going down.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t prev = xr(i - 1);
        const int32_t cur = xr(i);
        if (cur > prev) {
            for (int32_t x = prev + 1; x <= cur; ++x)
                c.push_back({x, t + i});
        } else {
            for (int32_t x = prev - 1; x > cur; --x)
                c.push_back({x, t + i - 1});
            c.push_back({cur, t + i});
        }
    }
    // Bottom row, going left.
    for (int32_t x = xr(n - 1) - 1; x >= xl(n - 1); --x)
        c.push_back({x, t + n - 1});
    // Left side, going up.
    for (int32_t i = n - 2; i >= 0; --i) {
        const int32_t prev = xl(i + 1);
        const int32_t cur = xl(i);
        if (cur < prev) {
            for (int32_t x = prev - 1; x >= cur; --x)
                c.push_back({x, t + i});
        } else {
            for (int32_t x = prev + 1; x < cur; ++x)
                c.push_back({x, t + i + 1});
            c.push_back({cur, t + i});
        }
    }
    // The walk ends on the first pixel again.
    if (c.size() > 1 && c.back() == c.front())
        c.pop_back();
    return c;
}

// ---------------------------------------------------------------------------------------------
// Clip

Clip::Clip(std::vector<TRect> rects) : rects_(std::move(rects)) {
    for (const TRect& r : rects_)
        box_ = TRect::unite(box_, r);
}

int32_t Clip::band(int32_t y) const {
    // First rectangle whose bottom is below y.
    auto it = std::upper_bound(rects_.begin(), rects_.end(), y,
                               [](int32_t v, const TRect& r) { return v < r.bottom; });
    if (it == rects_.end() || it->top > y)
        return -1;
    return static_cast<int32_t>(it - rects_.begin());
}

bool Clip::contains(int32_t x, int32_t y) const {
    // Rectangles end before their right edge, so the last column of the coordinate range is in
    // none of them (and x + 1 would overflow).
    if (x == std::numeric_limits<int32_t>::max())
        return false;
    bool in = false;
    pieces(y, x, x + 1, [&](int32_t, int32_t) { in = true; });
    return in;
}

// ---------------------------------------------------------------------------------------------
// Paint

uint32_t rawColour(const Bitmap& target, int32_t colour) {
    switch (target.format()) {
    case PixelFormat::Mono1:
    case PixelFormat::Pal8:
        return static_cast<uint32_t>(target.nearestIndex(colour));
    default:
        return static_cast<uint32_t>(colour) & 0xFFFFFFu;
    }
}

Paint solidPaint(const Bitmap& target, int32_t colour, int rop) {
    Paint p;
    p.rop = rop;
    p.solid = true;
    p.value = rawColour(target, colour);
    return p;
}

bool brushPaint(const Bitmap& target, const Brush& brush, int32_t textColour, int32_t bkColour,
                int bkMode, TPoint origin, int rop, Paint& p) {
    p = Paint{};
    p.rop = rop;
    switch (brush.style) {
    case BS_SOLID:
        p.value = rawColour(target, brush.colour);
        return true;
    case BS_HATCHED: {
        p.solid = false;
        p.pw = 8;
        p.ph = 8;
        p.pat.resize(64);
        p.on.resize(64);
        const uint32_t fore = rawColour(target, brush.colour);
        const uint32_t back = rawColour(target, bkColour);
        const bool opaque = bkMode != 1; // TRANSPARENT
        for (int y = 0; y < 8; ++y) {
            const uint8_t bits = hatchRow(brush.hatch, y);
            for (int x = 0; x < 8; ++x) {
                const bool set = (bits >> (7 - x)) & 1;
                const auto k = static_cast<std::size_t>(y * 8 + x);
                p.pat[k] = set ? fore : back;
                p.on[k] = (set || opaque) ? 1 : 0;
            }
        }
        break;
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT: {
        if (!brush.pattern || brush.pattern->empty())
            return false;
        const Bitmap& src = *brush.pattern;
        p.solid = false;
        p.pw = src.width();
        p.ph = src.height();
        const auto count = static_cast<std::size_t>(p.pw) * static_cast<std::size_t>(p.ph);
        p.pat.resize(count);
        p.on.assign(count, 1);
        const bool monoSrc = src.format() == PixelFormat::Mono1;
        const bool monoDst = target.format() == PixelFormat::Mono1;
        const uint32_t text = rawColour(target, textColour);
        const uint32_t back = rawColour(target, bkColour);
        for (int32_t y = 0; y < p.ph; ++y) {
            for (int32_t x = 0; x < p.pw; ++x) {
                const auto k = static_cast<std::size_t>(y) * static_cast<std::size_t>(p.pw) +
                               static_cast<std::size_t>(x);
                if (monoSrc) {
                    const uint32_t bit = src.rawPixel(x, y);
                    p.pat[k] = monoDst ? bit : (bit ? back : text);
                } else {
                    p.pat[k] = rawColour(target, src.pixel(x, y));
                }
            }
        }
        break;
    }
    default:
        return false;
    }
    p.ox = origin.x;
    p.oy = origin.y;
    return true;
}

namespace {

inline uint32_t rop2(int op, uint32_t pen, uint32_t dst) {
    switch (op) {
    case 13: // R2_COPYPEN
        return pen;
    case 7: // R2_XORPEN
        return pen ^ dst;
    case 6: // R2_NOT
        return ~dst;
    case 11: // R2_NOP
        return dst;
    default: {
        const auto t = static_cast<uint32_t>(op - 1);
        uint32_t r = 0;
        if (t & 8u)
            r |= pen & dst;
        if (t & 4u)
            r |= pen & ~dst;
        if (t & 2u)
            r |= ~pen & dst;
        if (t & 1u)
            r |= ~pen & ~dst;
        return r;
    }
    }
}

inline int32_t wrap(int64_t v, int32_t m) {
    int64_t r = v % m;
    if (r < 0)
        r += m;
    return static_cast<int32_t>(r);
}

void runMono(uint8_t* row, int32_t x0, int32_t x1, const Paint& p, const uint32_t* pat,
             const uint8_t* on, int32_t px) {
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t src = p.value;
        if (pat) {
            const int32_t k = px;
            px = px + 1 == p.pw ? 0 : px + 1;
            if (!on[k])
                continue;
            src = pat[k];
        }
        const auto ux = static_cast<std::size_t>(x);
        const auto mask = static_cast<uint8_t>(0x80u >> (ux & 7));
        const uint32_t d = (row[ux >> 3] & mask) ? 1u : 0u;
        const uint32_t v = rop2(p.rop, src, d) & 1u;
        row[ux >> 3] = static_cast<uint8_t>(v ? (row[ux >> 3] | mask) : (row[ux >> 3] & ~mask));
    }
}

void runPal8(uint8_t* row, int32_t x0, int32_t x1, const Paint& p, const uint32_t* pat,
             const uint8_t* on, int32_t px) {
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t src = p.value;
        if (pat) {
            const int32_t k = px;
            px = px + 1 == p.pw ? 0 : px + 1;
            if (!on[k])
                continue;
            src = pat[k];
        }
        uint8_t& d = row[static_cast<std::size_t>(x)];
        d = static_cast<uint8_t>(rop2(p.rop, src, d));
    }
}

template <int Bytes, bool Alpha>
void runRgb(uint8_t* row, int32_t x0, int32_t x1, const Paint& p, const uint32_t* pat,
            const uint8_t* on, int32_t px) {
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t src = p.value;
        if (pat) {
            const int32_t k = px;
            px = px + 1 == p.pw ? 0 : px + 1;
            if (!on[k])
                continue;
            src = pat[k];
        }
        uint8_t* q = row + static_cast<std::size_t>(x) * Bytes;
        const uint32_t d = q[2] | (uint32_t{q[1]} << 8) | (uint32_t{q[0]} << 16);
        const uint32_t v = rop2(p.rop, src, d);
        q[0] = static_cast<uint8_t>(v >> 16);
        q[1] = static_cast<uint8_t>(v >> 8);
        q[2] = static_cast<uint8_t>(v);
        if constexpr (Bytes == 4)
            q[3] = Alpha ? 0xFF : 0;
    }
}

void copyRun(Bitmap& bm, uint8_t* row, int32_t x0, int32_t x1, uint32_t v) {
    switch (bm.format()) {
    case PixelFormat::Pal8:
        std::fill(row + x0, row + x1, static_cast<uint8_t>(v));
        return;
    case PixelFormat::Bgr24: {
        const auto b = static_cast<uint8_t>(v >> 16);
        const auto g = static_cast<uint8_t>(v >> 8);
        const auto r = static_cast<uint8_t>(v);
        uint8_t* q = row + static_cast<std::size_t>(x0) * 3;
        for (int32_t x = x0; x < x1; ++x, q += 3) {
            q[0] = b;
            q[1] = g;
            q[2] = r;
        }
        return;
    }
    case PixelFormat::Bgrx32:
    case PixelFormat::Bgra32: {
        const uint8_t a = bm.format() == PixelFormat::Bgra32 ? 0xFF : 0;
        const std::array<uint8_t, 4> px{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                        static_cast<uint8_t>(v), a};
        uint32_t word = 0;
        std::memcpy(&word, px.data(), 4);
        uint8_t* q = row + static_cast<std::size_t>(x0) * 4;
        for (int32_t x = x0; x < x1; ++x, q += 4)
            std::memcpy(q, &word, 4);
        return;
    }
    case PixelFormat::Mono1: {
        for (int32_t x = x0; x < x1;) {
            const auto ux = static_cast<std::size_t>(x);
            if ((ux & 7) == 0 && x + 8 <= x1) {
                row[ux >> 3] = v ? 0xFF : 0x00;
                x += 8;
                continue;
            }
            const auto mask = static_cast<uint8_t>(0x80u >> (ux & 7));
            row[ux >> 3] = static_cast<uint8_t>(v ? (row[ux >> 3] | mask) : (row[ux >> 3] & ~mask));
            ++x;
        }
        return;
    }
    }
}

void paintRun(Bitmap& bm, int32_t y, int32_t x0, int32_t x1, const Paint& p) {
    if (p.rop == 11) // R2_NOP
        return;
    uint8_t* row = bm.scanLine(y);
    if (p.solid && p.rop == 13) {
        copyRun(bm, row, x0, x1, p.value);
        return;
    }
    const uint32_t* pat = nullptr;
    const uint8_t* on = nullptr;
    int32_t px = 0;
    if (!p.solid) {
        const int32_t py = wrap(static_cast<int64_t>(y) - p.oy, p.ph);
        const auto off = static_cast<std::size_t>(py) * static_cast<std::size_t>(p.pw);
        pat = p.pat.data() + off;
        on = p.on.data() + off;
        px = wrap(static_cast<int64_t>(x0) - p.ox, p.pw);
    }
    switch (bm.format()) {
    case PixelFormat::Mono1:
        runMono(row, x0, x1, p, pat, on, px);
        return;
    case PixelFormat::Pal8:
        runPal8(row, x0, x1, p, pat, on, px);
        return;
    case PixelFormat::Bgr24:
        runRgb<3, false>(row, x0, x1, p, pat, on, px);
        return;
    case PixelFormat::Bgrx32:
        runRgb<4, false>(row, x0, x1, p, pat, on, px);
        return;
    case PixelFormat::Bgra32:
        runRgb<4, true>(row, x0, x1, p, pat, on, px);
        return;
    }
}

} // namespace

void paintSpan(Bitmap& bm, const Clip& clip, int32_t y, int32_t x0, int32_t x1, const Paint& p) {
    clip.pieces(y, x0, x1, [&](int32_t a, int32_t b) { paintRun(bm, y, a, b, p); });
}

void paintSpans(Bitmap& bm, const Clip& clip, const SpanList& spans, const Paint& p) {
    if (clip.rects().size() == 1) { // one rectangle: no band to look up per span
        const TRect& r = clip.rects().front();
        const PixelFormat f = bm.format();
        if (p.solid && p.rop == 13 && (f == PixelFormat::Bgrx32 || f == PixelFormat::Bgra32)) {
            // The common case of a plain colour on a 32-bit surface, without a call per span.
            const std::array<uint8_t, 4> px{static_cast<uint8_t>(p.value >> 16),
                                            static_cast<uint8_t>(p.value >> 8),
                                            static_cast<uint8_t>(p.value),
                                            f == PixelFormat::Bgra32 ? uint8_t{0xFF} : uint8_t{0}};
            uint32_t word = 0;
            std::memcpy(&word, px.data(), 4);
            for (const Span& s : spans) {
                if (s.y < r.top || s.y >= r.bottom)
                    continue;
                const int32_t a = std::max(s.x0, r.left);
                const int32_t b = std::min(s.x1, r.right);
                uint8_t* q = bm.scanLine(s.y) + static_cast<std::size_t>(a) * 4;
                for (int32_t x = a; x < b; ++x, q += 4)
                    std::memcpy(q, &word, 4);
            }
            return;
        }
        if (p.solid && p.rop == 13 && f == PixelFormat::Bgr24) {
            // The same on a 24-bit surface (a map's many small fills).
            const auto b0 = static_cast<uint8_t>(p.value >> 16);
            const auto g0 = static_cast<uint8_t>(p.value >> 8);
            const auto r0 = static_cast<uint8_t>(p.value);
            for (const Span& s : spans) {
                if (s.y < r.top || s.y >= r.bottom)
                    continue;
                const int32_t a = std::max(s.x0, r.left);
                const int32_t b = std::min(s.x1, r.right);
                if (a >= b)
                    continue;
                uint8_t* q = bm.scanLine(s.y) + static_cast<std::size_t>(a) * 3;
                for (int32_t x = a; x < b; ++x, q += 3) {
                    q[0] = b0;
                    q[1] = g0;
                    q[2] = r0;
                }
            }
            return;
        }
        for (const Span& s : spans) {
            if (s.y < r.top || s.y >= r.bottom)
                continue;
            const int32_t a = std::max(s.x0, r.left);
            const int32_t b = std::min(s.x1, r.right);
            if (a < b)
                paintRun(bm, s.y, a, b, p);
        }
        return;
    }
    for (const Span& s : spans)
        paintSpan(bm, clip, s.y, s.x0, s.x1, p);
}

void plot(Bitmap& bm, const Clip& clip, int32_t x, int32_t y, const Paint& p) {
    if (x == std::numeric_limits<int32_t>::max())
        return;
    paintSpan(bm, clip, y, x, x + 1, p);
}

} // namespace qv::plat::gfx::raster
