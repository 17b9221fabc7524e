#pragma once

// Helpers shared by the legacy renderers: the part of a segment a walk must visit, and pens.

#include "foundation/r_types.h"

#include <cstddef>
#include <cstdint>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv::r_style::draw_p {

// Segment i of a screen polyline: its ends, length and unit direction (0, 0 without length).
struct Tsegment {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double len = 0;
    double ux = 0;
    double uy = 0;
};
[[nodiscard]] Tsegment segmentOf(const Tpoints& xy, size_t i);

// The distances along the segment (x1, y1)-(x2, y2) of length len between which it lies inside
// the box grown by margin on every side: lo = hi = len when it misses the box. A pattern or mark
// walk draws only there; elsewhere it may advance its phase arithmetically, so that the cost of a
// line follows what can be seen of it, not its length in pixels.
struct Twindow {
    double lo = 0;
    double hi = 0;
};
[[nodiscard]] Twindow segmentWindow(double x1, double y1, double x2, double y2, double len,
                                    const TRect& box, double margin);

// Makes the geometry's shared angle helper and line toolbox when they do not exist yet.
void ensureGeometry();

// The canvas's visible area in its logical units (empty when it has no device context).
[[nodiscard]] TRect visibleBox(plat::gfx::Canvas& canvas);

// Selects a geometric solid pen of the width and colour with flat or round line ends.
void geometricPen(plat::gfx::Canvas& canvas, int32_t width, TColor colour, bool roundEnds);

// The canvas pen: solid, of the width and colour (wider than 1: round ends and joins).
void plainPen(plat::gfx::Canvas& canvas, int32_t width, TColor colour);

// The right arrow of split point swatches: "è" of WingDings, black, centred on (cx, cy) in the
// canvas font's size, over what is there.
void rightArrow(plat::gfx::Canvas& canvas, int32_t cx, int32_t cy);

} // namespace qv::r_style::draw_p
