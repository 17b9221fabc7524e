#pragma once

// Geometric pens: polylines turned into polygons whose WINDING fill is the stroke.
//
// Each segment becomes a rectangle of the pen width around it; joins add a disc (round), a
// triangle over the outer corner (bevel) or the miter quadrilateral (miter, when the miter
// length over the width stays within the limit, else a bevel); open ends get a disc (round),
// a half-square extension (square) or nothing (flat). Every piece is given the same
// orientation, so the non-zero winding rule fills their union exactly once.

#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Raster_p.h"

#include <cstddef>
#include <vector>

namespace qv::plat::gfx::stroke {

struct Style {
    double width = 1.0;
    int endCap = 0; // PS_ENDCAP_*
    int join = 0;   // PS_JOIN_*
    double miterLimit = 10.0;
    // Dash, gap, dash, ... lengths; empty for a solid pen.
    std::vector<double> dashes;
    // The pieces reach the device through whole-pixel shifts only. A disc of radius one half
    // round a whole-number point then covers that one pixel and no other, and is handed on as a
    // small square that covers the same pixel: half the edges of the polygon it stands for.
    bool wholePixels = false;
};

// A box of interest; dashes wholly outside it are skipped (the pattern keeps its phase).
struct Box {
    double l = 0, t = 0, r = 0, b = 0;
};

// Splits figures into their dashes (the pattern starts afresh at each figure). With a visible
// box, only the parts of the figures inside it are dashed: the cut ends must lie far enough
// outside the area that is drawn (the caller widens the box by the pen width).
[[nodiscard]] std::vector<Path::Figure> dash(const std::vector<Path::Figure>& figs,
                                             const std::vector<double>& pattern,
                                             const Box* visible = nullptr);

// Receives the outline pieces one at a time, each turning the positive way (positive area).
// The points are valid during the call only.
class PieceSink {
public:
    virtual ~PieceSink() = default;
    virtual void piece(const PointD* pts, std::size_t n) = 0;
};

// The stroke outline pieces; tolerance bounds the chord error of discs.
void widen(const std::vector<Path::Figure>& figs, const Style& style, double tolerance,
           PieceSink& out);
void widen(const std::vector<Path::Figure>& figs, const Style& style, double tolerance,
           std::vector<std::vector<PointD>>& out);

// The pixels of a solid round pen one pixel wide along the figures, on a device the map m reaches
// through whole-pixel shifts: the spans that scanning widen()'s pieces with WINDING gives (rows
// inside box, columns clamped just outside it), appended to out, found without making the
// pieces. Serves figures of whole-number points within 2^18 pixels of the origin on both sides
// of the map; false, with nothing appended, for others.
[[nodiscard]] bool onePixelSpans(const std::vector<Path::Figure>& figs, const Affine& m,
                                 const TRect& box, raster::SpanList& out);

} // namespace qv::plat::gfx::stroke
