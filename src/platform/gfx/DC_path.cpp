/*
 * Records shapes into a DC's path and turns the finished path into strokes, fills, regions or a
 * clip. Points pass through the map in force when they are recorded and are kept in device
 * coordinates, so a later map change does not move them. beginPath starts the path and endPath
 * closes it; what draws or converts the path fails until then. Stroking, filling and conversion to
 * a region or clip empty the path, while flattenPath, widenPath and getPath leave it closed for
 * further use.
 */
#include "platform/gfx/DC_p.h"

#include <algorithm>
#include <cmath>

namespace qv::plat::gfx {

using raster::SpanList;

void DCAccess::pathPolyline(DC& dc, const std::vector<PointD>& logical, bool closed) {
    if (logical.empty())
        return;
    Path& p = dc.s_.path;
    const Affine m = dc.toDevice();
    const PointD start = m.apply(logical[0]);
    p.moveTo(start);
    for (std::size_t i = 1; i < logical.size(); ++i)
        p.lineTo(m.apply(logical[i]), start);
    if (closed)
        p.closeFigure();
}

void DCAccess::pathBeziers(DC& dc, PointD start, const std::vector<PointD>& ctrl, bool lineTo) {
    Path& p = dc.s_.path;
    const Affine m = dc.toDevice();
    const PointD s = m.apply(start);
    if (!lineTo)
        p.moveTo(s);
    // Takes control points in threes and ignores an incomplete last group: with 7 points, pieces
    // start at 0 and 3 and the seventh point is dropped.
    for (std::size_t i = 0; i + 2 < ctrl.size(); i += 3)
        p.bezierTo(m.apply(ctrl[i]), m.apply(ctrl[i + 1]), m.apply(ctrl[i + 2]), s);
}

bool DCAccess::closedPath(const DC& dc) {
    return dc.s_.pathState == DC::PathState::Closed;
}

void DCAccess::consumePath(DC& dc) {
    dc.s_.path.clear();
    dc.s_.pathState = DC::PathState::None;
}

namespace {

// The path's figures (flattened, device coordinates) mapped back to logical units.
bool logicalFigures(const DC& dc, const Path& path, std::vector<Path::Figure>& out) {
    Affine inv;
    // The inverse is that of the current map, which may differ from the one used while recording.
    // A map without an inverse leaves the output untouched.
    if (!dc.toDevice().inverse(inv))
        return false;
    out = path.figures(kFlatTolerance);
    for (Path::Figure& f : out) {
        for (PointD& p : f.pts)
            p = inv.apply(p);
    }
    return true;
}

std::vector<std::vector<PointD>> devicePolys(const Path& path) {
    std::vector<std::vector<PointD>> polys;
    for (Path::Figure& f : path.figures(kFlatTolerance))
        polys.push_back(std::move(f.pts));
    return polys;
}

// A widened path is the union of its pieces.
int pathFillMode(const Path& p, int mode) {
    // Under an alternate fill, areas where two pieces overlap would cancel out and leave holes.
    return p.overlapping() ? WINDING : mode;
}

// The region a path fills, independent of the clip; with a `within` box that is not empty, only
// its part inside that box (the scan then costs no more than the box's rows, however far the
// path reaches). An empty box (a DC without a surface) keeps the whole path.
Region pathRegion(const Path& path, int mode, const TRect* within = nullptr) {
    const auto polys = devicePolys(path);
    double l = 0, t = 0, r = 0, b = 0;
    // Tells the first point apart, so that the bounds do not wrongly include the origin.
    bool any = false;
    for (const auto& poly : polys) {
        for (const PointD& p : poly) {
            if (!any) {
                l = r = p.x;
                t = b = p.y;
                any = true;
            }
            l = std::min(l, p.x);
            r = std::max(r, p.x);
            t = std::min(t, p.y);
            b = std::max(b, p.y);
        }
    }
    if (!any)
        return Region();
    // Clamping comes before the casts, because converting a double outside the int32 range is
    // undefined. The extra 1 leaves room at the right and bottom: x from 2.3 to 7.6 gives left 2
    // and right 9.
    const double lim = raster::kSafeCoord / 2;
    TRect box{static_cast<int32_t>(std::clamp(std::floor(l), -lim, lim)),
              static_cast<int32_t>(std::clamp(std::floor(t), -lim, lim)),
              static_cast<int32_t>(std::clamp(std::ceil(r) + 1, -lim, lim)),
              static_cast<int32_t>(std::clamp(std::ceil(b) + 1, -lim, lim))};
    // Boxes that do not meet give an inverted rectangle, such as left 20 and right 10, which the
    // emptiness test below has to catch.
    if (within && !within->isEmpty())
        box = TRect{std::max(box.left, within->left), std::max(box.top, within->top),
                    std::min(box.right, within->right), std::min(box.bottom, within->bottom)};
    if (box.isEmpty())
        return Region();
    raster::FixPolys fp;
    raster::addPolygonsD(fp, polys, box);
    SpanList spans;
    raster::scanPolygons(fp, mode, box, spans);
    return Region::fromRects(raster::rectsFromSpans(spans));
}

} // namespace

// Starting again discards whatever was recorded before, even a closed path not yet used.
bool DC::beginPath() {
    s_.path.clear();
    s_.pathState = PathState::Open;
    return true;
}

bool DC::endPath() {
    if (!recording())
        return false;
    s_.pathState = PathState::Closed;
    return true;
}

bool DC::abortPath() {
    DCAccess::consumePath(*this);
    return true;
}

bool DC::closeFigure() {
    if (!recording())
        return false;
    s_.path.closeFigure();
    return true;
}

// The pointer refers to the DC's own path, and is null unless a path is being recorded.
Path* DC::openPath() {
    return recording() ? &s_.path : nullptr;
}

bool DC::flattenPath() {
    if (s_.pathState != PathState::Closed)
        return false;
    s_.path.flatten(kFlatTolerance);
    return true;
}

bool DC::widenPath() {
    if (s_.pathState != PathState::Closed || s_.pen.isNull())
        return false;
    std::vector<Path::Figure> figs;
    if (!logicalFigures(*this, s_.path, figs))
        return false;
    std::vector<std::vector<PointD>> pieces;
    // The pen takes logical figures but gives back device pieces, which is what the path stores.
    // Dashes out of sight are kept, since the result may become a region or be read back.
    DCAccess::penPieces(*this, figs, pieces, false);
    s_.path.setPolygons(pieces, true);
    return true;
}

int DC::getPath(std::vector<TPoint>& pts, std::vector<uint8_t>& types) const {
    if (s_.pathState != PathState::Closed)
        return -1;
    Affine inv;
    if (!toDevice().inverse(inv))
        return -1;
    pts.clear();
    types = s_.path.types();
    for (const PointD& p : s_.path.points()) {
        const PointD l = inv.apply(p);
        // The first clamp keeps the cast to int64 defined; its limit of 4e9 lies beyond the int32
        // range, so clamp32 still decides the final value.
        pts.push_back(
            {raster::clamp32(static_cast<int64_t>(std::clamp(std::nearbyint(l.x), -4e9, 4e9))),
             raster::clamp32(static_cast<int64_t>(std::clamp(std::nearbyint(l.y), -4e9, 4e9)))});
    }
    return static_cast<int>(pts.size());
}

bool DC::strokePath() {
    if (s_.pathState != PathState::Closed)
        return false;
    std::vector<Path::Figure> figs;
    const bool ok = logicalFigures(*this, s_.path, figs);
    if (ok)
        DCAccess::strokeFigures(*this, figs);
    // The path is used up even when the map has no inverse and nothing was stroked.
    DCAccess::consumePath(*this);
    return ok;
}

bool DC::fillPath() {
    if (s_.pathState != PathState::Closed)
        return false;
    if (canDraw() && !s_.brush.isNull()) {
        SpanList fill;
        DCAccess::scanDevice(*this, devicePolys(s_.path), pathFillMode(s_.path, s_.fillMode), fill);
        DCAccess::paintBrush(*this, fill, s_.brush, s_.rop2);
    }
    // A null brush or a DC that cannot draw still uses up the path and counts as success.
    DCAccess::consumePath(*this);
    return true;
}

bool DC::strokeAndFillPath() {
    if (s_.pathState != PathState::Closed)
        return false;
    std::vector<Path::Figure> figs;
    if (!logicalFigures(*this, s_.path, figs)) {
        DCAccess::consumePath(*this);
        return false;
    }
    if (canDraw()) {
        SpanList fill;
        if (!s_.brush.isNull())
            DCAccess::scanDevice(*this, devicePolys(s_.path), pathFillMode(s_.path, s_.fillMode),
                                 fill);
        if (s_.pen.isGeometric() && !s_.pen.isNull()) {
            SpanList penSpans;
            DCAccess::geometricSpans(*this, figs, penSpans);
            // The pen's pixels are taken out of the fill so that each pixel is mixed once; with an
            // XOR mix, brush and pen would otherwise combine along the outline.
            DCAccess::paintBrush(*this, raster::subtract(fill, penSpans), s_.brush, s_.rop2);
            DCAccess::paint(*this, penSpans, DCAccess::penPaint(*this));
        } else {
            // Here the outline goes over the finished fill, so the fill has to come first.
            DCAccess::paintBrush(*this, fill, s_.brush, s_.rop2);
            DCAccess::strokeFigures(*this, figs);
        }
    }
    DCAccess::consumePath(*this);
    return true;
}

std::optional<Region> DC::pathToRegion() {
    if (s_.pathState != PathState::Closed)
        return std::nullopt;
    // No box is passed, so the region also covers parts outside the surface. An empty region is a
    // valid result, distinct from nullopt for a path that is not closed.
    Region r = pathRegion(s_.path, pathFillMode(s_.path, s_.fillMode));
    DCAccess::consumePath(*this);
    return r;
}

bool DC::selectClipPath(int mode) {
    // A bad mode is refused before the path is touched, so the caller can try again with the same
    // path.
    if (s_.pathState != PathState::Closed || mode < RGN_AND || mode > RGN_COPY)
        return false;
    // Only the surface and a margin of its own size around it can ever be seen through the clip
    // (an offset may move that margin in); a path that reaches far beyond is cut there, so that
    // its scan stays as small as the surface.
    const TRect s = surface();
    // A 100 by 50 surface at the origin gives a box from (-100, -50) to (200, 100).
    const TRect within{s.left - s.width(), s.top - s.height(), s.right + s.width(),
                       s.bottom + s.height()};
    const Region r = pathRegion(s_.path, pathFillMode(s_.path, s_.fillMode), &within);
    DCAccess::consumePath(*this);
    return DC::extSelectClipRgn(&r, mode) != RGN_ERROR;
}

} // namespace qv::plat::gfx
