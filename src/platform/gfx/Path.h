#pragma once

#include "platform/gfx/GfxTypes.h"

#include <cstdint>
#include <vector>

namespace qv::plat::gfx {

// A path as the DC records it between BeginPath and EndPath: device-space points with the
// point types PT_MOVETO, PT_LINETO and PT_BEZIERTO (three points per bezier: two control points
// and the end), PT_CLOSEFIGURE or-ed into the last point of a closed figure.
class Path {
public:
    // An open or closed polyline (a figure after flattening).
    struct Figure {
        std::vector<PointD> pts;
        bool closed = false;
    };

    void clear();
    [[nodiscard]] bool empty() const { return pts_.empty(); }
    [[nodiscard]] const std::vector<PointD>& points() const { return pts_; }
    [[nodiscard]] const std::vector<uint8_t>& types() const { return types_; }

    void moveTo(PointD p);
    // A line or bezier continues the open figure; without one it starts a figure at the
    // given start point (the DC passes its current position).
    void lineTo(PointD p, PointD start);
    void bezierTo(PointD c1, PointD c2, PointD p, PointD start);
    // Marks the last point as closing its figure; the next segment starts a new figure.
    void closeFigure();
    [[nodiscard]] bool figureOpen() const { return open_; }

    // Appends closed figures given as points and types (PT_MOVETO starts a contour, PT_LINETO
    // and PT_BEZIERTO in groups of three continue it; PT_CLOSEFIGURE bits are ignored): glyph
    // outlines. Every contour is closed. Malformed input (a contour not starting with
    // PT_MOVETO, a bezier group cut short) appends nothing and answers false.
    bool addOutline(const std::vector<PointD>& pts, const std::vector<uint8_t>& types);

    // Beziers replaced by line segments that stay within `tolerance` of the curve.
    void flatten(double tolerance);
    [[nodiscard]] std::vector<Figure> figures(double tolerance) const;
    void transform(const Affine& m);
    // Replaces the contents by closed polygons. Pieces that overlap (the outline of a stroke
    // is its pieces' union) are marked so that fills take them with WINDING whatever the fill
    // mode: filled, they give exactly the union.
    void setPolygons(const std::vector<std::vector<PointD>>& polys, bool overlapping);
    [[nodiscard]] bool overlapping() const { return overlapping_; }

private:
    std::vector<PointD> pts_;
    std::vector<uint8_t> types_;
    bool open_ = false;
    bool overlapping_ = false;
};

// Appends the points of the cubic bezier (p0, c1, c2, p3) after p0 to out, flattened.
void flattenBezier(PointD p0, PointD c1, PointD c2, PointD p3, double tolerance,
                   std::vector<PointD>& out);

} // namespace qv::plat::gfx
