#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/Region.h"

#include <vector>

namespace qv::plat::gfx {

// The region of a polygon (ALTERNATE or WINDING) inside a clip rectangle: the same pixels as
// Region::polygon combined with the rectangle, but only the clip's rows are scanned, so that the
// cost follows the clip and not the polygon. A polygon many times larger than a window (an image
// drawn at a deep zoom) is then as quick to clip as a small one.
[[nodiscard]] Region polygonRegionIn(const std::vector<TPoint>& pts, int fillMode,
                                     const TRect& clip);

} // namespace qv::plat::gfx
