#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The projection parameter record that carries one coordinate system between objects: origin,
// false origin, standard parallels, scale, datum text, towgs84 text, projection code and EPSG
// code. Only its fields so far: reading and writing definition strings, and starting from the
// user's default projection, come with the coordinate system object.
struct TProjParams {
    bool changed = false;
    bool isdefined = false;
    double reflatitude = 0;  // latitude of origin, degrees
    double reflongitude = 0; // central meridian, degrees
    double refeasting = 0;
    double refnorthing = 0;
    double parallelNorth = 0;
    double parallelSouth = 0;
    double scaling = 1.0;
    std::string datumName;
    std::string towgs84str;
    bool singleParallel = false;
    bool southPositive = false;
    int32_t projection = -1;
    int32_t epsgcode = -1;
};

} // namespace qv
