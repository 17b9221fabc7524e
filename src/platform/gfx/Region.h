#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/GdiConst.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qv::plat::gfx {

// A set of pixels kept as banded rectangles: sorted top to bottom in bands of equal top and
// bottom, left to right within a band, touching bands with equal spans merged. Built from
// rectangles, polygons (the pixels the polygon fill paints), ellipses and rounded rectangles
// (the pixels their pen-less fill paints), combined with the RGN_* modes.
class Region {
public:
    Region();
    // CreateRectRgn: the pixels left <= x < right, top <= y < bottom, corners in any order.
    Region(int32_t left, int32_t top, int32_t right, int32_t bottom);
    explicit Region(const TRect& r);
    Region(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region();

    // CreatePolygonRgn and CreatePolyPolygonRgn with ALTERNATE or WINDING.
    [[nodiscard]] static Region polygon(const std::vector<TPoint>& pts, int fillMode);
    [[nodiscard]] static Region polyPolygon(const std::vector<TPoint>& pts,
                                            const std::vector<int32_t>& counts, int fillMode);
    // CreateEllipticRgn and CreateRoundRectRgn.
    [[nodiscard]] static Region ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    [[nodiscard]] static Region roundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                          int32_t ellipseWidth, int32_t ellipseHeight);
    // ExtCreateRegion: the union of the rectangles (any order, overlaps allowed), mapped by
    // the transform when one is given. With `within`, only the part of the result inside that
    // box is built: the time of a mapping that magnifies is then set by the box, not by how far
    // the mapped rectangles reach.
    [[nodiscard]] static Region fromRects(const std::vector<TRect>& rects,
                                          const XFORM* xform = nullptr,
                                          const TRect* within = nullptr);
    // The most rectangles a region from tryFromRects holds unless told otherwise (16 MB).
    static constexpr std::size_t kMaxRects = std::size_t{1} << 20;
    // fromRects for rectangles read from a file: nothing when the union, or a part of it on the
    // way, holds more than `limit` rectangles, or when joining rectangles that overlap from
    // band to band would cost more than 64 times that. A few thousand bars crossing one another
    // make millions of rectangles; the time and memory grow with the square of their count.
    // Rectangles already banded (as rects() gives them) cost one pass.
    [[nodiscard]] static std::optional<Region> tryFromRects(const std::vector<TRect>& rects,
                                                            const XFORM* xform = nullptr,
                                                            const TRect* within = nullptr,
                                                            std::size_t limit = kMaxRects);

    // GetRegionData: the banded rectangles.
    [[nodiscard]] std::vector<TRect> rects() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    [[nodiscard]] int type() const;
    // GetRgnBox: the bounding box (all zero when empty) and the region type.
    int box(TRect& out) const;
    [[nodiscard]] TRect bounds() const;
    [[nodiscard]] bool empty() const;
    // PtInRegion and RectInRegion (any pixel of the rectangle, corners in any order).
    [[nodiscard]] bool contains(int32_t x, int32_t y) const;
    [[nodiscard]] bool intersects(const TRect& r) const;
    // OffsetRgn; answers the region type.
    int offset(int32_t dx, int32_t dy);
    // SetRectRgn.
    void setRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // CombineRgn: this = a (mode) b, with RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY (b
    // unused). Answers the type of the result, or RGN_ERROR for an unknown mode (this is
    // unchanged then). this may be a or b.
    int combine(const Region& a, const Region& b, int mode);
    int combine(const Region& a, int mode); // RGN_COPY only

    // EqualRgn.
    friend bool operator==(const Region& a, const Region& b);

private:
    // fromRects into out; false (out empty) past `limit` rectangles.
    static bool build(Region& out, const std::vector<TRect>& rects, const XFORM* xform,
                      const TRect* within, std::size_t limit);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The pixels of Region::polyPolygon(pts, counts, fillMode) that lie inside `clip`, without
// building the region: one rectangle a row for each run, by row and then by column, none
// overlapping, in `out` (cleared first). Answers false when there are none.
bool polyPolygonRowsIn(const std::vector<TPoint>& pts, std::span<const int32_t> counts,
                       int fillMode, const TRect& clip, std::vector<TRect>& out);

} // namespace qv::plat::gfx
