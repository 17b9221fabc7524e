#include "platform/gfx/Region.h"
#include "platform/gfx/RegionClip.h"

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Raster_p.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qv::plat::gfx {

struct Region::Impl {
    pixman_region32_t r;
    Impl() { pixman_region32_init(&r); }
    Impl(const Impl& o) {
        pixman_region32_init(&r);
        pixman_region32_copy(&r, &o.r);
    }
    Impl& operator=(const Impl&) = delete;
    ~Impl() { pixman_region32_fini(&r); }
};

namespace {

// Region coordinates stay within +-(2^30 - 1), so that every width, height and offset of a
// rectangle fits in 32 bits: a rectangle reaching further (a clip that lets everything through)
// is cut at the edge of the range rather than wrapping round.
constexpr int64_t kCoordLimit = (int64_t{1} << 30) - 1;

int32_t inRange(int64_t v) {
    return static_cast<int32_t>(std::clamp(v, -kCoordLimit, kCoordLimit));
}

TRect normal(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {inRange(std::min(l, r)), inRange(std::min(t, b)), inRange(std::max(l, r)),
            inRange(std::max(t, b))};
}

// Whether the boxes are already banded: top to bottom, in bands of equal top and bottom that do
// not overlap, left to right within a band without overlaps. Such a list (what rects() answers)
// is taken as it stands in one pass.
bool banded(const std::vector<pixman_box32_t>& b) {
    for (std::size_t i = 1; i < b.size(); ++i) {
        const pixman_box32_t& p = b[i - 1];
        const pixman_box32_t& q = b[i];
        const bool sameBand = q.y1 == p.y1 && q.y2 == p.y2 && q.x1 >= p.x2;
        if (!sameBand && q.y1 < p.y2)
            return false;
    }
    return true;
}

// The bands of a region and the most rectangles in one of them.
struct Shape {
    std::size_t bands = 0, widest = 0;
};

Shape shapeOf(const pixman_region32_t* r) {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(r, &n);
    Shape s;
    std::size_t inBand = 0;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || b[i].y1 != b[i - 1].y1) {
            ++s.bands;
            inBand = 0;
        }
        s.widest = std::max(s.widest, ++inBand);
    }
    return s;
}

// What a union of banded regions may cost, and so hold: it walks each band of either, and in
// each it walks the rectangles of both.
std::size_t unionCost(const pixman_region32_t* a, const pixman_region32_t* b) {
    const Shape sa = shapeOf(a), sb = shapeOf(b);
    return (sa.bands + sb.bands) * (sa.widest + sb.widest);
}

// The union of boxes in any order into dst (set up), in halves joined pairwise: taking them all
// in one go costs time with the square of the count when they overlap from band to band. False
// (dst empty) when a partial union holds more than `limit` rectangles or the joins would cost
// more than `budget` (the rest of which is left there).
bool uniteBoxes(pixman_region32_t* dst, const pixman_box32_t* b, std::size_t n, std::size_t limit,
                std::size_t& budget) {
    bool ok = false;
    if (n <= 16) {
        pixman_region32_fini(dst);
        ok = pixman_region32_init_rects(dst, b, static_cast<int>(n)) != 0;
        if (!ok)
            pixman_region32_init(dst);
    } else {
        pixman_region32_t lo, hi;
        pixman_region32_init(&lo);
        pixman_region32_init(&hi);
        ok = uniteBoxes(&lo, b, n / 2, limit, budget) &&
             uniteBoxes(&hi, b + n / 2, n - n / 2, limit, budget);
        if (ok && budget != SIZE_MAX) {
            const std::size_t cost = unionCost(&lo, &hi);
            ok = cost <= budget;
            budget -= ok ? cost : 0;
        }
        ok = ok && pixman_region32_union(dst, &lo, &hi);
        pixman_region32_fini(&lo);
        pixman_region32_fini(&hi);
    }
    if (ok && static_cast<std::size_t>(pixman_region32_n_rects(dst)) <= limit)
        return true;
    pixman_region32_clear(dst);
    return false;
}

// The union of the rectangles into dst. With a limit, false (dst empty) when it, or a part of it
// on the way, holds more than `limit` rectangles, or when joining the parts would cost more than
// 64 times that.
bool setFromRects(pixman_region32_t* dst, const std::vector<TRect>& rects,
                  std::size_t limit = SIZE_MAX) {
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(rects.size());
    for (const TRect& rc : rects) {
        const TRect n = normal(rc.left, rc.top, rc.right, rc.bottom);
        if (!n.isEmpty())
            boxes.push_back({n.left, n.top, n.right, n.bottom});
    }
    if (boxes.size() > 16 && !banded(boxes)) {
        std::size_t budget = limit >= SIZE_MAX / 64 ? SIZE_MAX : limit * 64;
        return uniteBoxes(dst, boxes.data(), boxes.size(), limit, budget);
    }
    pixman_region32_fini(dst);
    if (!pixman_region32_init_rects(dst, boxes.data(), static_cast<int>(boxes.size())))
        pixman_region32_init(dst);
    if (static_cast<std::size_t>(pixman_region32_n_rects(dst)) <= limit)
        return true;
    pixman_region32_clear(dst);
    return false;
}

int typeOf(const pixman_region32_t* r) {
    const int n = pixman_region32_n_rects(r);
    return n == 0 ? NULLREGION : (n == 1 ? SIMPLEREGION : COMPLEXREGION);
}

// The box a polygon may be scanned in: its bounds, within the safe coordinate range.
TRect scanBox(const std::vector<TPoint>& pts) {
    if (pts.empty())
        return {};
    int64_t l = pts[0].x, t = pts[0].y, r = pts[0].x, b = pts[0].y;
    for (const TPoint& p : pts) {
        l = std::min<int64_t>(l, p.x);
        t = std::min<int64_t>(t, p.y);
        r = std::max<int64_t>(r, p.x);
        b = std::max<int64_t>(b, p.y);
    }
    const auto lim = static_cast<int64_t>(raster::kSafeCoord) / 2;
    return {static_cast<int32_t>(std::clamp(l, -lim, lim)),
            static_cast<int32_t>(std::clamp(t, -lim, lim)),
            static_cast<int32_t>(std::clamp(r + 1, -lim, lim)),
            static_cast<int32_t>(std::clamp(b + 1, -lim, lim))};
}

Region fromSpans(const raster::SpanList& spans) {
    return Region::fromRects(raster::rectsFromSpans(spans));
}

} // namespace

Region::Region() : d_(std::make_unique<Impl>()) {}

Region::Region(int32_t left, int32_t top, int32_t right, int32_t bottom) : Region() {
    setRect(left, top, right, bottom);
}

Region::Region(const TRect& r) : Region(r.left, r.top, r.right, r.bottom) {}

Region::Region(const Region& other) : d_(std::make_unique<Impl>(*other.d_)) {}

Region::Region(Region&& other) noexcept : d_(std::make_unique<Impl>()) {
    std::swap(d_, other.d_);
}

Region& Region::operator=(const Region& other) {
    if (this != &other) {
        if (!d_)
            d_ = std::make_unique<Impl>();
        pixman_region32_copy(&d_->r, &other.d_->r);
    }
    return *this;
}

Region& Region::operator=(Region&& other) noexcept {
    std::swap(d_, other.d_);
    return *this;
}

Region::~Region() = default;

void Region::setRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!d_)
        d_ = std::make_unique<Impl>();
    const TRect n = normal(left, top, right, bottom);
    pixman_region32_fini(&d_->r);
    if (n.isEmpty())
        pixman_region32_init(&d_->r);
    else
        pixman_region32_init_rect(&d_->r, n.left, n.top, static_cast<unsigned>(n.width()),
                                  static_cast<unsigned>(n.height()));
}

Region Region::polygon(const std::vector<TPoint>& pts, int fillMode) {
    return polyPolygon(pts, {static_cast<int32_t>(pts.size())}, fillMode);
}

namespace {

// The rings of a polygon set placed for scanning in `box`; false when a count is negative or
// runs past the points. Rings of fewer than three points add nothing.
bool addRings(const std::vector<TPoint>& pts, std::span<const int32_t> counts, const TRect& box,
              raster::FixPolys& polys, std::vector<PointD>& poly) {
    std::size_t used = 0;
    for (int32_t c : counts) {
        if (c < 0 || used + static_cast<std::size_t>(c) > pts.size())
            return false;
        if (c >= 3) {
            poly.clear();
            for (std::size_t i = used; i < used + static_cast<std::size_t>(c); ++i)
                poly.push_back({static_cast<double>(pts[i].x), static_cast<double>(pts[i].y)});
            raster::addPolygonD(polys, poly, box);
        }
        used += static_cast<std::size_t>(c);
    }
    return true;
}

} // namespace

Region Region::polyPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& counts,
                           int fillMode) {
    raster::FixPolys polys;
    std::vector<PointD> poly;
    const TRect box = scanBox(pts);
    if (!addRings(pts, counts, box, polys, poly))
        return Region();
    raster::SpanList spans;
    raster::scanPolygons(polys, fillMode, box, spans);
    return fromSpans(spans);
}

bool polyPolygonRowsIn(const std::vector<TPoint>& pts, std::span<const int32_t> counts,
                       int fillMode, const TRect& clip, std::vector<TRect>& out) {
    out.clear();
    std::size_t used = 0;
    for (const int32_t c : counts) {
        if (c < 0 || used + static_cast<std::size_t>(c) > pts.size())
            return false;
        used += static_cast<std::size_t>(c);
    }
    // Kept from call to call: the overlap count asks for many small polygons in a row.
    thread_local raster::FixPolys polys;
    thread_local std::vector<PointD> poly;
    thread_local raster::SpanList spans;
    spans.clear();
    // A small set is scanned straight from its points, in the clip: the columns it clamps just
    // outside the clip are cut below as those clamped outside the rows' box are.
    TRect rows = clip;
    if (!raster::scanSmallPolygons(pts.data(), counts, 0, 0, fillMode, clip, spans)) {
        // The rings are placed in the polygon's own box, as polyPolygon places them, so that a
        // ring cut to the safe range is cut at the same lines; only the rows scanned are limited.
        const TRect whole = scanBox(pts);
        rows = {std::max(whole.left, clip.left), std::max(whole.top, clip.top),
                std::min(whole.right, clip.right), std::min(whole.bottom, clip.bottom)};
        if (rows.isEmpty())
            return false;
        polys.clear();
        if (!addRings(pts, counts, whole, polys, poly))
            return false;
        spans.clear();
        raster::scanPolygons(polys, fillMode, rows, spans);
    }
    // Columns are cut to the clip, not to the rows' box: a polygon reaching past the safe range
    // keeps the column that the scan clamps to just outside it, as in its region.
    for (const raster::Span& s : spans) {
        const int32_t x0 = std::max(s.x0, clip.left);
        const int32_t x1 = std::min(s.x1, clip.right);
        if (x0 < x1 && s.y >= rows.top && s.y < rows.bottom)
            out.push_back({x0, s.y, x1, s.y + 1});
    }
    return !out.empty();
}

Region polygonRegionIn(const std::vector<TPoint>& pts, int fillMode, const TRect& clip) {
    const TRect whole = scanBox(pts);
    const TRect box{std::max(whole.left, clip.left), std::max(whole.top, clip.top),
                    std::min(whole.right, clip.right), std::min(whole.bottom, clip.bottom)};
    if (pts.size() < 3 || box.isEmpty())
        return Region();
    std::vector<PointD> poly;
    poly.reserve(pts.size());
    for (const TPoint& p : pts)
        poly.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    raster::FixPolys polys;
    raster::addPolygonD(polys, poly, box);
    // Rows outside the box are never scanned; columns come back clamped just outside it.
    raster::SpanList spans;
    raster::scanPolygons(polys, fillMode, box, spans);
    Region r = fromSpans(spans);
    r.combine(r, Region(box), RGN_AND);
    return r;
}

namespace {

Region shapeRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, bool round, int32_t ew,
                   int32_t eh, bool ellipse) {
    const TRect n = normal(left, top, right, bottom);
    if (n.width() < 2 || n.height() < 2)
        return Region();
    if (n.width() > raster::kMaxShapeSide || n.height() > raster::kMaxShapeSide) {
        // Too large for the exact row walk: the region of the inscribed polygon.
        const double cx = (static_cast<double>(n.left) + n.right - 1) / 2.0;
        const double cy = (static_cast<double>(n.top) + n.bottom - 1) / 2.0;
        const double ax = (static_cast<double>(n.width()) - 1) / 2.0;
        const double ay = (static_cast<double>(n.height()) - 1) / 2.0;
        std::vector<TPoint> pts;
        const int steps = 1024;
        for (int i = 0; i < steps; ++i) {
            const double a = 2.0 * std::numbers::pi * i / steps;
            pts.push_back({static_cast<int32_t>(std::nearbyint(cx + ax * std::cos(a))),
                           static_cast<int32_t>(std::nearbyint(cy - ay * std::sin(a)))});
        }
        return Region::polygon(pts, WINDING);
    }
    raster::RowShape s;
    if (ellipse)
        s = raster::ellipseShape(n.left, n.top, n.right, n.bottom);
    else if (round)
        s = raster::roundRectShape(n.left, n.top, n.right, n.bottom, ew, eh);
    else
        s = raster::rectShape(n.left, n.top, n.right, n.bottom);
    raster::SpanList spans;
    raster::shapeNoPenFill(s, spans);
    return fromSpans(spans);
}

} // namespace

Region Region::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return shapeRegion(left, top, right, bottom, false, 0, 0, true);
}

Region Region::roundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t ellipseWidth, int32_t ellipseHeight) {
    return shapeRegion(left, top, right, bottom, true, ellipseWidth, ellipseHeight, false);
}

Region Region::fromRects(const std::vector<TRect>& rects, const XFORM* xform, const TRect* within) {
    Region out;
    build(out, rects, xform, within, SIZE_MAX);
    return out;
}

std::optional<Region> Region::tryFromRects(const std::vector<TRect>& rects, const XFORM* xform,
                                           const TRect* within, std::size_t limit) {
    Region out;
    if (!build(out, rects, xform, within, limit))
        return std::nullopt;
    return out;
}

bool Region::build(Region& out, const std::vector<TRect>& rects, const XFORM* xform,
                   const TRect* within, std::size_t limit) {
    const auto cut = [within, &out] {
        if (within)
            out.combine(out, Region(*within), RGN_AND);
        return true;
    };
    if (!xform || *xform == XFORM{})
        return setFromRects(&out.d_->r, rects, limit) && cut();
    const Affine m = Affine::fromXform(*xform);
    if (m.isTranslation() && m.dx == std::nearbyint(m.dx) && m.dy == std::nearbyint(m.dy)) {
        if (!setFromRects(&out.d_->r, rects, limit))
            return false;
        out.offset(static_cast<int32_t>(m.dx), static_cast<int32_t>(m.dy));
        return cut();
    }
    raster::FixPolys polys;
    TRect box;
    std::vector<std::vector<PointD>> quads;
    for (const TRect& rc : rects) {
        if (rc.isEmpty())
            continue;
        std::vector<PointD> q = {m.apply(rc.left, rc.top), m.apply(rc.right, rc.top),
                                 m.apply(rc.right, rc.bottom), m.apply(rc.left, rc.bottom)};
        for (const PointD& p : q) {
            const auto x = static_cast<int32_t>(std::clamp(std::floor(p.x), -1e7, 1e7));
            const auto y = static_cast<int32_t>(std::clamp(std::floor(p.y), -1e7, 1e7));
            box = TRect::unite(box, {x, y, x + 2, y + 2});
        }
        quads.push_back(std::move(q));
    }
    // The scan walks every row of its box: with a box given, only the rows and columns inside
    // it. Spans clamped at the sides of the box reach a pixel beyond them, which the cut at the
    // end takes away again.
    if (within) {
        const TRect w = normal(within->left, within->top, within->right, within->bottom);
        box = TRect::intersect(box, w);
        if (box.isEmpty())
            return true;
    }
    // Each quadrilateral keeps its own orientation; all share the sign of the determinant, so
    // WINDING gives their union.
    raster::addPolygonsD(polys, quads, box);
    raster::SpanList spans;
    raster::scanPolygons(polys, WINDING, box, spans);
    return setFromRects(&out.d_->r, raster::rectsFromSpans(spans), limit) && cut();
}

std::vector<TRect> Region::rects() const {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(&d_->r, &n);
    std::vector<TRect> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    return out;
}

int Region::type() const {
    return typeOf(&d_->r);
}

TRect Region::bounds() const {
    if (!pixman_region32_not_empty(&d_->r))
        return {};
    const pixman_box32_t* e = pixman_region32_extents(&d_->r);
    return {e->x1, e->y1, e->x2, e->y2};
}

int Region::box(TRect& out) const {
    out = bounds();
    return type();
}

bool Region::empty() const {
    return !pixman_region32_not_empty(&d_->r);
}

bool Region::contains(int32_t x, int32_t y) const {
    return pixman_region32_contains_point(&d_->r, x, y, nullptr) != 0;
}

bool Region::intersects(const TRect& r) const {
    const TRect n = normal(r.left, r.top, r.right, r.bottom);
    if (n.isEmpty())
        return false;
    pixman_box32_t b{n.left, n.top, n.right, n.bottom};
    return pixman_region32_contains_rectangle(&d_->r, &b) != PIXMAN_REGION_OUT;
}

int Region::offset(int32_t dx, int32_t dy) {
    if (empty())
        return NULLREGION;
    const TRect b = bounds();
    if (int64_t{b.left} + dx >= -kCoordLimit && int64_t{b.right} + dx <= kCoordLimit &&
        int64_t{b.top} + dy >= -kCoordLimit && int64_t{b.bottom} + dy <= kCoordLimit) {
        pixman_region32_translate(&d_->r, dx, dy);
        return type();
    }
    // Past the edge of the range: the rectangles are moved in 64 bits and cut there.
    std::vector<TRect> moved;
    for (const TRect& rc : rects())
        moved.push_back({inRange(int64_t{rc.left} + dx), inRange(int64_t{rc.top} + dy),
                         inRange(int64_t{rc.right} + dx), inRange(int64_t{rc.bottom} + dy)});
    setFromRects(&d_->r, moved);
    return type();
}

int Region::combine(const Region& a, const Region& b, int mode) {
    pixman_region32_t tmp;
    pixman_region32_init(&tmp);
    bool ok = true;
    switch (mode) {
    case RGN_AND:
        ok = pixman_region32_intersect(&tmp, &a.d_->r, &b.d_->r);
        break;
    case RGN_OR:
        ok = pixman_region32_union(&tmp, &a.d_->r, &b.d_->r);
        break;
    case RGN_DIFF:
        ok = pixman_region32_subtract(&tmp, &a.d_->r, &b.d_->r);
        break;
    case RGN_XOR: {
        pixman_region32_t ab, ba;
        pixman_region32_init(&ab);
        pixman_region32_init(&ba);
        ok = pixman_region32_subtract(&ab, &a.d_->r, &b.d_->r) &&
             pixman_region32_subtract(&ba, &b.d_->r, &a.d_->r) &&
             pixman_region32_union(&tmp, &ab, &ba);
        pixman_region32_fini(&ab);
        pixman_region32_fini(&ba);
        break;
    }
    case RGN_COPY:
        ok = pixman_region32_copy(&tmp, &a.d_->r);
        break;
    default:
        ok = false;
        break;
    }
    if (!ok) {
        pixman_region32_fini(&tmp);
        return RGN_ERROR;
    }
    pixman_region32_copy(&d_->r, &tmp);
    pixman_region32_fini(&tmp);
    return type();
}

int Region::combine(const Region& a, int mode) {
    if (mode != RGN_COPY)
        return RGN_ERROR;
    return combine(a, a, RGN_COPY);
}

bool operator==(const Region& a, const Region& b) {
    return pixman_region32_equal(&a.d_->r, &b.d_->r) != 0;
}

} // namespace qv::plat::gfx
