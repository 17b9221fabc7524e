#pragma once

// The rasteriser behind DC and Region: exact, aliased scan conversion with the pixel rules of
// the graphics interface the program is written against.
//
// Vocabulary. A pixel (x, y) is sampled at the lattice point (x, y) (pixel centres lie on
// integer device coordinates). Polygon edges are given in 28.4 fixed point (1/16 pixel) and
// the arithmetic is exact: a lattice point on a left or top edge is inside, on a right or
// bottom edge outside, so shapes that share an edge cover it once. A span is a run of pixels
// [x0, x1) on row y; a span list is sorted by row, then by x, without overlaps. A row shape
// is a convex pixel set with one span per row (rectangles, ellipses, rounded rectangles) from
// which the outline (pixels with a 4-neighbour outside), the interior and the pen-less fill
// are taken.

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/PixelRuns.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::plat::gfx::raster {

__extension__ using i128 = __int128;

using Span = PixelRun;
using SpanList = std::vector<Span>;

// Polygons in 1/16 pixel units: counts[i] points for polygon i, each implicitly closed.
struct FixPt {
    int64_t x = 0;
    int64_t y = 0;
};
struct FixPolys {
    std::vector<FixPt> pts;
    std::vector<int32_t> counts;
    void clear() {
        pts.clear();
        counts.clear();
    }
};

// Coordinates beyond this many pixels from the origin are cut down to a guard box around the
// area of interest before scan conversion, so that the exact arithmetic cannot overflow.
inline constexpr double kSafeCoord = 16777216.0;

[[nodiscard]] inline int64_t ceilDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b > 0)
        ++q;
    return q;
}
[[nodiscard]] inline int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b < 0)
        --q;
    return q;
}
[[nodiscard]] int32_t clamp32(int64_t v);

// Adds polygons given in device coordinates (doubles), quantised to 1/16 pixel with halves to
// even. Polygons far outside `box` are cut to a guard box first (fill rules are kept inside it).
void addPolygonsD(FixPolys& out, const std::vector<std::vector<PointD>>& polys, const TRect& box);
void addPolygonD(FixPolys& out, const std::vector<PointD>& poly, const TRect& box);
void addPolygonD(FixPolys& out, const PointD* poly, std::size_t n, const TRect& box);

// Scan converts the polygons with ALTERNATE or WINDING, rows limited to box (columns clamped
// just outside it). The spans are appended to out.
void scanPolygons(const FixPolys& polys, int fillMode, const TRect& box, SpanList& out);
// The spans of each polygon on its own, appended to out (rows inside box, columns clamped as
// scanPolygons clamps them), when every polygon is convex and all turn the same way: their
// WINDING fill is then the union of these spans, which overlap where the polygons do. False when
// the polygons are not of that kind (out may have grown; scanPolygons gives the answer).
[[nodiscard]] bool convexPieceSpans(const FixPolys& polys, const TRect& box, SpanList& out);

// The same convex pieces at several widths, narrowest first: `passes` sets of polygons of one
// count each, piece k of set p at index p * count + k, every piece of a set holding its piece of
// the set before (a stroke's pieces for pens of growing width). Each pixel of box that a set's
// pieces cover is raised in the 8-bit rows (row y at rows + y * stride) to at least values[p], the
// values falling from set to set. Each piece is taken through all the sets in turn, its rows
// walked once a set: of a row only the pixels beyond those it reached in the sets before are
// written, and a piece that is one run of the same rows in every set (between upright sides)
// has its row of levels worked out once and written down the run; a piece of many sides that is
// an earlier one moved by whole pixels in every set (the discs at an outline's corners), both well
// inside box, raises the rows by that piece's levels worked out once. The reach of each piece, row
// by row, is appended to reached. False (the rows partly raised) where a polygon is not convex, the
// pieces do not all turn one way, or a piece reaches past the rows the narrowest leaves room for.
[[nodiscard]] bool raiseNestedPieces(const FixPolys& polys, std::size_t passes, const TRect& box,
                                     const uint8_t* values, uint8_t* rows, std::ptrdiff_t stride,
                                     SpanList& reached);

// A small area of pixels kept as one bit each: spans are set in any order and overlapping, and
// read back sorted and merged.
class PixelBits {
public:
    // Rows [top, bottom] and columns [left, right); false (and nothing kept) when the area is
    // larger than this class is meant for.
    bool reset(int64_t left, int32_t top, int64_t right, int32_t bottom);
    // Pixels [x0, x1) of row y, all inside the area. Inline: a one-pixel stroke sets a short
    // run or two for every segment.
    void set(int32_t y, int64_t x0, int64_t x1) {
        const int64_t start = x0 - left_;
        const int64_t end = x1 - left_;
        // Most runs lie within one word.
        if (start < end && (start >> 6) == ((end - 1) >> 6))
            bits_[static_cast<std::size_t>(y - top_) * words_ +
                  static_cast<std::size_t>(start >> 6)] |= (~uint64_t{0} >> (64 - (end - start)))
                                                           << (start & 63);
        else
            setLong(y, start, end);
    }
    void set(int32_t y, int64_t x) {
        bits_[static_cast<std::size_t>(y - top_) * words_ +
              static_cast<std::size_t>((x - left_) >> 6)] |= uint64_t{1} << ((x - left_) & 63);
    }
    // Appends the pixels set as spans, row by row (merged with a span of out's last row that
    // they touch).
    void spans(SpanList& out) const;

private:
    // Bits [start, end) of row y, counted from the left of the area.
    void setLong(int32_t y, int64_t start, int64_t end);
    std::vector<uint64_t> bits_;
    std::size_t words_ = 0;
    int64_t left_ = 0;
    int32_t top_ = 0;
    int32_t rows_ = 0;
};

// The spans scanPolygons gives for polygon rings whose vertices lie on whole pixels (each point
// moved by dx, dy), for a set small enough to be scanned straight from its crossings: at most
// kSmallCrossings crossings of a row inside box in all, every vertex within half the safe range.
// `counts` are the rings' point counts, none negative and adding up to at most pts.size(); rings
// of fewer than three points are left out (they cover no pixel). False, with nothing appended,
// when the set is not of that kind: scanPolygons then gives the answer.
inline constexpr std::size_t kSmallCrossings = 64;
[[nodiscard]] bool scanSmallPolygons(const TPoint* pts, std::span<const int32_t> counts, int64_t dx,
                                     int64_t dy, int fillMode, const TRect& box, SpanList& out);

// Sets the pixels of one polygon that is convex: those of its rows inside box, with columns
// clamped to [box.left - 1, box.right + 1] as scanPolygons clamps them. `sign` is the way the
// pieces before it turn (0 for none yet) and is updated. False when the polygon is not convex or
// turns the other way: what it set is then of no use, and scanPolygons gives the answer.
[[nodiscard]] bool addConvex(const FixPt* p, std::size_t n, const TRect& box, int& sign,
                             PixelBits& bits);

// a minus b; both sorted span lists.
[[nodiscard]] SpanList subtract(const SpanList& a, const SpanList& b);
// Span list from banded rectangles (as regions store them).
[[nodiscard]] SpanList spansFromRects(const std::vector<TRect>& rects);
// Banded rectangles (rows with equal spans merged) from a span list.
[[nodiscard]] std::vector<TRect> rectsFromSpans(const SpanList& spans);
void offsetSpans(SpanList& s, int32_t dx, int32_t dy);

// The pixels of a cosmetic line from (x0, y0) to (x1, y1), last pixel excluded: the grid
// intersection rule, with a line passing exactly between two pixels lighting the upper one
// (x-major) or the left one (y-major). plot(x, y, i) is called with the step index i (0 for the
// first pixel) for the pixels inside box.
template <class F>
void walkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const TRect& box, F&& plot);

// A convex pixel set with one span per row: row top + i holds [xl[i], xr[i]].
struct RowShape {
    int32_t top = 0;
    std::vector<int32_t> xl;
    std::vector<int32_t> xr;
    [[nodiscard]] bool empty() const { return xl.empty(); }
    [[nodiscard]] int32_t rows() const { return static_cast<int32_t>(xl.size()); }
};
// Shapes inside the box [l, r) x [t, b) (normalised, not empty, at most kMaxShapeSide wide and
// high; larger shapes are drawn as polygons by the caller).
inline constexpr int64_t kMaxShapeSide = 32768;
[[nodiscard]] RowShape rectShape(int32_t l, int32_t t, int32_t r, int32_t b);
[[nodiscard]] RowShape ellipseShape(int32_t l, int32_t t, int32_t r, int32_t b);
[[nodiscard]] RowShape roundRectShape(int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew,
                                      int32_t eh);
void shapeAll(const RowShape& s, SpanList& out);
void shapeOutline(const RowShape& s, SpanList& out);
void shapeInterior(const RowShape& s, SpanList& out);
// The fill of a shape drawn without a pen: the polygon through the outline's pixel centres,
// i.e. each row without its rightmost pixel and without the last row.
void shapeNoPenFill(const RowShape& s, SpanList& out);
// The outline pixels in order, clockwise on the screen from the top-left pixel. Thin shapes
// visit some pixels twice.
[[nodiscard]] std::vector<TPoint> shapeChain(const RowShape& s);

// The device clip as banded rectangles, with a fast lookup per row.
class Clip {
public:
    Clip() = default;
    explicit Clip(std::vector<TRect> rects);
    [[nodiscard]] const TRect& box() const { return box_; }
    [[nodiscard]] bool empty() const { return rects_.empty(); }
    [[nodiscard]] const std::vector<TRect>& rects() const { return rects_; }
    [[nodiscard]] bool contains(int32_t x, int32_t y) const;
    // Calls f(x0, x1) for each piece of [x0, x1) on row y inside the clip.
    template <class F> void pieces(int32_t y, int32_t x0, int32_t x1, F&& f) const;

private:
    // Index of the first rectangle of the band holding row y, or -1.
    [[nodiscard]] int32_t band(int32_t y) const;
    std::vector<TRect> rects_;
    TRect box_;
};

// How pixels are written: a solid value or a tiled pattern of target values (with pixels that
// are left alone), mixed with the destination by a binary raster operation.
struct Paint {
    int rop = 13; // R2_COPYPEN
    bool solid = true;
    uint32_t value = 0;
    int32_t pw = 0;
    int32_t ph = 0;
    int32_t ox = 0;
    int32_t oy = 0;
    std::vector<uint32_t> pat;
    std::vector<uint8_t> on;
};

// The target's own value for a colour: the nearest palette index on Mono1 and Pal8, the colour
// itself (0x00BBGGRR) on the others.
[[nodiscard]] uint32_t rawColour(const Bitmap& target, int32_t colour);
[[nodiscard]] Paint solidPaint(const Bitmap& target, int32_t colour, int rop);
// A brush on a target; text and background colour serve monochrome patterns and hatch gaps
// (the gaps are left alone when bkMode is TRANSPARENT). Null brushes give no paint (false).
[[nodiscard]] bool brushPaint(const Bitmap& target, const Brush& brush, int32_t textColour,
                              int32_t bkColour, int bkMode, TPoint origin, int rop, Paint& out);

void paintSpans(Bitmap& bm, const Clip& clip, const SpanList& spans, const Paint& p);
void paintSpan(Bitmap& bm, const Clip& clip, int32_t y, int32_t x0, int32_t x1, const Paint& p);
void plot(Bitmap& bm, const Clip& clip, int32_t x, int32_t y, const Paint& p);

// ---------------------------------------------------------------------------------------------

template <class F>
void walkLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const TRect& box, F&& plot) {
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;
    if (adx == 0 && ady == 0)
        return;
    if (box.isEmpty())
        return;
    const bool xMajor = adx >= ady;
    // Major axis a (steps of sa), minor axis b whose offset after i steps is
    // ceil((2 i db - n) / (2 n)), n the major length: rounding to the nearest pixel with ties
    // going to the smaller coordinate.
    const int64_t n = xMajor ? adx : ady;
    const int64_t a0 = xMajor ? x0 : y0;
    const int64_t b0 = xMajor ? y0 : x0;
    const int64_t sa = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int64_t db = xMajor ? dy : dx;
    const int64_t aLo = xMajor ? box.left : box.top;
    const int64_t aHi = (xMajor ? box.right : box.bottom) - 1;
    const int64_t bLo = xMajor ? box.top : box.left;
    const int64_t bHi = (xMajor ? box.bottom : box.right) - 1;
    int64_t iFirst = 0;
    int64_t iLast = n - 1;
    if (sa > 0) {
        iFirst = std::max(iFirst, aLo - a0);
        iLast = std::min(iLast, aHi - a0);
    } else {
        iFirst = std::max(iFirst, a0 - aHi);
        iLast = std::min(iLast, a0 - aLo);
    }
    if (iFirst > iLast)
        return;
    const i128 twoN = static_cast<i128>(n) * 2;
    const i128 e0 = static_cast<i128>(iFirst) * 2 * db - n;
    i128 k128 = e0 / twoN;
    if (e0 % twoN > 0)
        ++k128;
    int64_t k = static_cast<int64_t>(k128);
    int64_t r = static_cast<int64_t>(e0 - k128 * twoN); // in (-2n, 0]
    const int64_t step = 2 * db;
    const int64_t twoNs = 2 * n;
    for (int64_t i = iFirst; i <= iLast; ++i) {
        const int64_t a = a0 + sa * i;
        const int64_t b = b0 + k;
        if (b >= bLo && b <= bHi) {
            if (xMajor)
                plot(static_cast<int32_t>(a), static_cast<int32_t>(b), i);
            else
                plot(static_cast<int32_t>(b), static_cast<int32_t>(a), i);
        } else if ((db > 0 && b > bHi) || (db < 0 && b < bLo) || db == 0) {
            break; // moving away from the box
        }
        r += step;
        if (db > 0) {
            while (r > 0) {
                ++k;
                r -= twoNs;
            }
        } else if (db < 0) {
            while (r <= -twoNs) {
                --k;
                r += twoNs;
            }
        }
    }
}

template <class F> void Clip::pieces(int32_t y, int32_t x0, int32_t x1, F&& f) const {
    if (x0 >= x1 || y < box_.top || y >= box_.bottom || x1 <= box_.left || x0 >= box_.right)
        return;
    int32_t i = band(y);
    if (i < 0)
        return;
    const int32_t bandTop = rects_[static_cast<std::size_t>(i)].top;
    const auto n = static_cast<int32_t>(rects_.size());
    for (; i < n && rects_[static_cast<std::size_t>(i)].top == bandTop; ++i) {
        const TRect& rc = rects_[static_cast<std::size_t>(i)];
        if (rc.left >= x1)
            break;
        const int32_t a = std::max(x0, rc.left);
        const int32_t b = std::min(x1, rc.right);
        if (a < b)
            f(a, b);
    }
}

} // namespace qv::plat::gfx::raster
