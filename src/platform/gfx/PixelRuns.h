#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qv::plat::gfx {

class Bitmap;
class DC;

// Pixels [x0, x1) of row y.
struct PixelRun {
    int32_t y = 0;
    int32_t x0 = 0;
    int32_t x1 = 0;
    friend bool operator==(const PixelRun&, const PixelRun&) = default;
};

// The pixels DC::polyline would set with the selected pen along an open polyline, appended to
// out as runs inside the clip rectangle: a wide pen's stroke comes as the rows of each of its
// pieces (segments, joins and ends), so runs overlap where pieces meet and come in no particular
// order; their union is the very set of pixels polyline draws. For a solid or dashed geometric
// pen on a bitmap clipped to one rectangle and not recording; false, with nothing appended, for
// anything else (polyline then draws it). Lets a caller write many strokes of one value straight
// into its own pixels.
bool polylineRuns(DC& dc, std::span<const TPoint> pts, std::vector<PixelRun>& out);

// The passes of solid round geometric pens of widths 2, 4, ..., 2n (n = values.size()) along an
// open polyline, each raising the pixels DC::polyline would paint with it in target, an 8-bit
// bitmap the DC draws on, to at least values[r - 1] (the values falling as the pens widen): the
// picture of the passes drawn one over another, widest first, in those values. Each piece of the
// stroke (a segment's rectangle, a disc at a corner or an end) is walked once a pass, and of each
// row only what it reaches beyond the narrower pen is written. Appends to reached the rows of the
// pixels written, piece by piece. For a DC clipped to one rectangle, not recording, whose pieces
// come out convex; false otherwise (target may then be partly raised).
bool raisePenPasses(DC& dc, Bitmap& target, std::span<const TPoint> pts,
                    std::span<const uint8_t> values, std::vector<PixelRun>& reached);

} // namespace qv::plat::gfx
