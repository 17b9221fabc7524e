#pragma once

#include "geometry/r_Geom3D.h"

#include <memory>

namespace qv::terrain_detail {

// Fills `plane` through the curved heights at (x, y), (x, y + d) and (x + d, y) and returns it; a
// side height whose evaluation throws takes the centre height. `heightAt` answers world points.
template <class HeightAt>
TplaneMin* planeThrough(std::unique_ptr<TplaneMin>& plane, HeightAt heightAt, double x, double y,
                        double d) {
    const double z0 = heightAt(x, y);
    const auto side = [&](double px, double py) {
        try {
            return heightAt(px, py);
        } catch (...) {
            return z0;
        }
    };
    const double z1 = side(x, y + d);
    const double z2 = side(x + d, y);
    if (!plane)
        plane = std::make_unique<TplaneMin>();
    plane->init(x, y, z0, x, y + d, z1, x + d, y, z2);
    return plane.get();
}

} // namespace qv::terrain_detail
