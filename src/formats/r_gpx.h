#pragma once

#include <string>

namespace qv::r_gpx {

// The box around the waypoints, route points and track points of a GPX file, in degrees.
struct TgpxBox {
    double minLon = 0;
    double minLat = 0;
    double maxLon = 0;
    double maxLat = 0;
    int points = 0;
};

// Reads the box of a GPX file; points whose latitude or longitude is missing, not a number or
// outside the globe are left out. False when the file cannot be read or holds no usable point.
bool GpxBounds(const std::string& file, TgpxBox& box);

} // namespace qv::r_gpx
