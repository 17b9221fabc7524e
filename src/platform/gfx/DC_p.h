#pragma once

// Internals of DC shared by its sources: pen and brush paints, strokes, fills and the curve
// helpers that both drawing and path recording use.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Raster_p.h"
#include "platform/gfx/Stroke_p.h"

#include <cmath>
#include <span>
#include <vector>

namespace qv::plat::gfx {

// A device pixel position with room for logical coordinates plus origins.
struct P64 {
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const P64&, const P64&) = default;
};

// Flattening tolerance of curves in device pixels.
inline constexpr double kFlatTolerance = 0.25;
// Chord error of pen discs in device pixels.
inline constexpr double kDiscTolerance = 0.1;

// Appends the beziers (c1, c2, end per piece, at most a quarter turn each) of the arc of the
// ellipse centred at (cx, cy) with radii rx, ry, from parametric angle a0 sweeping `sweep`
// radians; positive angles turn counter-clockwise on a y-down surface (point at angle a:
// (cx + rx cos a, cy - ry sin a)).
void appendArcBeziers(double cx, double cy, double rx, double ry, double a0, double sweep,
                      std::vector<PointD>& out);
[[nodiscard]] inline PointD ellipsePoint(double cx, double cy, double rx, double ry, double a);

// The arc of Arc, ArcTo, Pie and Chord: the ellipse of a box and the radials through the
// start and end points, all in one coordinate space.
struct ArcGeom {
    double cx = 0, cy = 0, rx = 0, ry = 0;
    double a0 = 0;    // parametric start angle
    double sweep = 0; // signed, non-zero, at most a full turn
};
// Box corners inclusive of the curve (pixel-centre box); ccw chooses the direction.
[[nodiscard]] ArcGeom arcGeom(double l, double t, double r, double b, double xs, double ys,
                              double xe, double ye, bool ccw);

struct DCAccess {
    static Bitmap& bm(DC& dc) { return *dc.s_.bitmap; }
    static const DC::State& st(const DC& dc) { return dc.s_; }
    static DC::State& st(DC& dc) { return dc.s_; }
    static const raster::Clip& clip(const DC& dc) { return dc.clip(); }
    static bool canDraw(const DC& dc) { return dc.canDraw(); }
    static bool recording(const DC& dc) { return dc.recording(); }
    static bool integerMap(const DC& dc, int64_t& dx, int64_t& dy) { return dc.integerMap(dx, dy); }
    static double scale(const DC& dc) { return dc.deviceScale(); }

    static raster::Paint penPaint(const DC& dc);
    // The paint of cosmetic style gaps; false when gaps stay untouched.
    static bool gapPaint(const DC& dc, raster::Paint& out);
    static bool brushPaint(const DC& dc, const Brush& b, int rop, raster::Paint& out);
    static void paint(DC& dc, const raster::SpanList& spans, const raster::Paint& p);
    static void paintBrush(DC& dc, const raster::SpanList& spans, const Brush& b, int rop);

    // Device points of logical points (exact when the map is a whole-pixel translation).
    static std::vector<P64> devicePoints(const DC& dc, const std::vector<PointD>& logical);

    // An open polyline of the selected pen straight into the pixels of a 24 or 32-bit bitmap,
    // for a solid round geometric pen one pixel wide whose mix gives every pixel it touches one
    // value, a whole-pixel map and one clip rectangle holding all the polyline's pixels; the
    // very pixels strokeFigures lights. False, with nothing drawn, for any other polyline.
    static bool onePixelPolyline(DC& dc, std::span<const TPoint> pts);
    // Off, every polyline takes strokeFigures (tests compare the two).
    static inline bool onePixelDirect = true;
    // Strokes logical figures with the selected pen (style restarting at each figure).
    static void strokeFigures(DC& dc, const std::vector<Path::Figure>& logical);
    // A cosmetic polyline in device pixels; stylePos carries the style across calls.
    static void cosmeticPolyline(DC& dc, const std::vector<P64>& pts, bool closed,
                                 int64_t& stylePos);
    // Cosmetic pixels in the given order, one style step each.
    static void cosmeticPixels(DC& dc, const std::vector<TPoint>& pixels, int64_t& stylePos);
    // The outline pieces (device coordinates) of the selected pen, taken as geometric, along
    // logical figures; their WINDING fill is the stroke. onlyVisible leaves out dashes that
    // cannot be seen.
    // The stroke style of the DC's pen (geometric), and whether its map shifts by whole pixels.
    static stroke::Style penStyle(const DC& dc);
    static void penPieces(const DC& dc, const std::vector<Path::Figure>& logical,
                          std::vector<std::vector<PointD>>& device, bool onlyVisible);
    // The same pieces in logical coordinates, handed to a sink one by one.
    static void penPieces(const DC& dc, const std::vector<Path::Figure>& logical,
                          stroke::PieceSink& out, bool onlyVisible);
    // The pixels of the selected geometric pen along logical figures.
    static void geometricSpans(const DC& dc, const std::vector<Path::Figure>& logical,
                               raster::SpanList& out);
    // Fills device polygons with a fill mode, within the visible area.
    static void scanDevice(const DC& dc, const std::vector<std::vector<PointD>>& device, int mode,
                           raster::SpanList& out);
    // The device pixels inside logical figures (closed) by a fill mode, within the clip.
    static void fillSpans(const DC& dc, const std::vector<Path::Figure>& logical, int mode,
                          raster::SpanList& out);
    // Logical figures (closed) filled with a brush and a mix, whatever is selected.
    static void fillWith(DC& dc, const std::vector<Path::Figure>& logical, int mode,
                         const Brush& brush, int rop);
    // Brush inside, pen outline: logical figures (closed) of a filled shape.
    static void fillAndStroke(DC& dc, const std::vector<Path::Figure>& logical, int mode);

    // Path recording in device coordinates.
    static void pathPolyline(DC& dc, const std::vector<PointD>& logical, bool closed);
    static void pathBeziers(DC& dc, PointD start, const std::vector<PointD>& ctrl, bool lineTo);
    static void consumePath(DC& dc);
    static bool closedPath(const DC& dc);
    static Path& path(DC& dc) { return dc.s_.path; }
};

inline PointD ellipsePoint(double cx, double cy, double rx, double ry, double a) {
    return {cx + rx * std::cos(a), cy - ry * std::sin(a)};
}

} // namespace qv::plat::gfx
