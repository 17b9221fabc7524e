#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <array>
#include <cstdint>

namespace qv {

// A height at a point from scattered points: the nearest point in each of eight sectors around
// it, weighted by inverse distance squared. Sectors are numbered 0 to 7 clockwise from north,
// sector 0 spanning bearings -22.5 to +22.5 degrees.
class Tinterpolate : public TqvObject {
public:
    QV_CLASS_NAMES(Tinterpolate, "r_3d")

    struct Tsector {
        double d = 0;
        int32_t index = -1;
    };

    Txyzvalues xyz;
    std::array<Tsector, 8> sectors;

    void add(double x, double y, double z) { xyz.push_back({x, y, z}); }
    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(xyz.size()); }
    void clear();
    // No points: 0; one point: its z; a point at (x, y): its z. Otherwise the weighted mean over
    // the filled sectors when the weighted sum of heights is above 0, else 0.
    [[nodiscard]] double getZ(double x, double y);
    // The sector of a point at (dx, dy) from the query point.
    [[nodiscard]] static int32_t sectorOf(double dx, double dy);
};

} // namespace qv
