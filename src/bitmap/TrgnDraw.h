#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>

namespace qv {

namespace plat::gfx {
class Canvas;
class Region;
} // namespace plat::gfx

class TcanvasBitmap;
class TrgnMake;
class Tview;

// The freehand brush painter: while the mouse is dragged it stamps a brush shape along the path
// into a 1-bit stroke bitmap (the work bitmap of its own TrgnMake); when the mouse is released
// the painted pixels become a region and, on request, world polygons.
//
// Brush shapes: 0 circle, 1 triangle pointing up, 2 triangle pointing down, 3 square; other
// values paint nothing. A brush of one pixel paints its pixel.
class TrgnDraw : public TqvObject {
public:
    QV_CLASS_NAMES(TrgnDraw, "r_RgnMake")

    TrgnDraw();
    ~TrgnDraw() override;

    // View of the map window, lent by the caller; nothing is painted without it.
    Tview* vw = nullptr;
    // Region of the last finished stroke; owned by `rm` (deleted by its next conversion).
    plat::gfx::Region* r = nullptr;
    // Box of all mouse positions of the stroke, and of the last segment painted.
    TRect t;
    TRect flast;
    // Brush width in metres; 0 means that fpenwidth is used as it stands.
    double fwid = 0;
    int32_t fpenwidth = 1;
    int32_t lastx = 0;
    int32_t lasty = 0;
    int32_t firstx = 0;
    int32_t firsty = 0;
    bool fdrawing = false;
    // Raised with the painter as sender when a stroke ends with a region.
    TNotifyEvent onResult;
    // When set, painting is clipped to it; lent by the caller.
    const plat::gfx::Region* clipRgn = nullptr;
    std::unique_ptr<TrgnMake> rm;
    int32_t brushShape = 0;

    [[nodiscard]] Tview* view() const { return vw; }
    void setView(Tview* value) { vw = value; }
    [[nodiscard]] double penWidthMetres() const { return fwid; }
    void setwid(double metres) { fwid = metres; }
    [[nodiscard]] int32_t penwidth() const { return fpenwidth; }
    void setPenWidth(int32_t pixels);
    [[nodiscard]] bool drawing() const { return fdrawing; }
    [[nodiscard]] TRect bounds() const;
    [[nodiscard]] TRect lastBounds() const;
    [[nodiscard]] plat::gfx::Region* result() const { return r; }

    void MouseDown(int32_t x, int32_t y);
    void MouseMove(int32_t x, int32_t y);
    // Ends the stroke; true when a region resulted.
    bool MouseUp();
    // Abandons the stroke: no region, no event.
    void MouseQuit();
    // A whole stroke through the points; answers MouseUp's result (false for no points).
    bool Polyline(const Tpoints& points);
    // The world line through the view.
    bool Polyline(const Txyvalues& line);

    // `t` and `flast` widened on every side by half the brush width.
    void getBox(TRect& out) const;
    void getLast(TRect& out) const;
    // The stroke bitmap.
    [[nodiscard]] TcanvasBitmap& getbm();
    // The region of the last stroke as world polygons; polys is left as it is without one.
    void getXY(TpolyPolyXYvalues& polys);

    // Stamps the brush shape centred on (x, y).
    void DrawBrush(plat::gfx::Canvas& canvas, int32_t x, int32_t y);
    // Stamps the brush along the segment, its end included.
    void doLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
};

} // namespace qv
