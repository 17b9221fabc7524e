#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qv::plat::gfx {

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

} // namespace qv::plat::gfx
