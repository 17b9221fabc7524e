#pragma once

// Helpers shared by the sources of the polyline toolbox.

#include "foundation/r_types.h"
#include "geometry/Ttrig.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qv::lineman_p {

inline double distance(const xyrec& a, const xyrec& b) {
    return trig->getdistance(a.x, a.y, b.x, b.y);
}

// A point position (vertex + fraction) lies on a line of n points when the vertex exists and,
// for a fraction other than 0, so does the segment after it.
inline bool onLine(size_t n, int32_t vertex, double fraction) {
    if (vertex < 0 || static_cast<size_t>(vertex) >= n || !std::isfinite(fraction))
        return false;
    return fraction == 0 || static_cast<size_t>(vertex) + 1 < n;
}

// The point at vertex + fraction; a fraction of 0 gives the vertex itself.
inline xyrec pointAt(const Txyvalues& xy, size_t vertex, double fraction) {
    if (fraction == 0)
        return xy[vertex];
    const xyrec& a = xy[vertex];
    const xyrec& b = xy[vertex + 1];
    return {a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction};
}

inline int32_t toIndex(size_t i) {
    return static_cast<int32_t>(i);
}

inline Txyvalues toDoubles(const Tpoints& pts) {
    Txyvalues xy;
    xy.reserve(pts.size());
    for (const TPoint& p : pts)
        xy.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    return xy;
}

} // namespace qv::lineman_p
