#pragma once

// A smooth gaussian hill given to GDAL as an ASCII grid with centre registration (node (0, 0) is
// the south-west sample at (1000, 2000)), and gdaldem's slope and aspect of it, the judges of the
// curved surface's slopes and bearings.

#include "support/Programs.h"
#include "support/TestHome.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>

namespace qv::test {

constexpr int hillSide = 200;
constexpr double hillCell = 10;
constexpr double hillX = 1000;
constexpr double hillY = 2000;

inline double hillHeight(int32_t c, int32_t r) {
    const double dx = (c - 100.0) * hillCell;
    const double dy = (r - 95.0) * hillCell;
    return 300 * std::exp(-(dx * dx + dy * dy) / (2 * 450.0 * 450.0));
}

// Writes hill.asc in the home and has gdaldem write slope.asc and aspect.asc beside it; answers
// an empty text, or gdaldem's complaint.
inline std::string makeGdaldemHill(const TestHome& home) {
    if (!onPath("gdaldem"))
        return "gdaldem (gdal-bin) is required";
    std::ostringstream asc;
    asc << "ncols " << hillSide << "\nnrows " << hillSide << "\nxllcenter " << hillX
        << "\nyllcenter " << hillY << "\ncellsize " << hillCell << "\n";
    asc.precision(17);
    for (int r = hillSide - 1; r >= 0; --r) {
        for (int c = 0; c < hillSide; ++c)
            asc << hillHeight(c, r) << (c + 1 < hillSide ? " " : "\n");
    }
    const std::string src = home.writeFile("hill.asc", asc.str());
    const std::string log = home.path() + "gdal.log";
    for (const char* what : {"slope", "aspect"}) {
        if (runProgram({"gdaldem", what, "-q", "-of", "AAIGrid", src, home.path() + what + ".asc"},
                       log) != 0)
            return slurp(log);
    }
    return {};
}

struct HillComparison {
    double worstSlope = 0;
    double worstAspect = 0;
    int compared = 0;
};

// Compares slopes and bearings (radians, bearing downhill) at every third interior node with
// gdaldem's (degrees; aspect the downhill direction clockwise from north in 0..360), bearings
// only where gdaldem's slope exceeds 2°.
inline HillComparison compareWithGdaldem(
    const std::function<void(int32_t c, int32_t r, double& slope, double& bearing)>& ours,
    const std::function<double(int32_t c, int32_t r)>& gdalSlope,
    const std::function<double(int32_t c, int32_t r)>& gdalAspect) {
    constexpr double degrees = 180 / std::numbers::pi;
    HillComparison k;
    for (int32_t r = 2; r < hillSide - 2; r += 3) {
        for (int32_t c = 2; c < hillSide - 2; c += 3) {
            double s = 0;
            double b = 0;
            ours(c, r, s, b);
            const double slope = gdalSlope(c, r);
            k.worstSlope = std::max(k.worstSlope, std::fabs(s * degrees - slope));
            if (slope > 2) {
                const double d = std::remainder(b * degrees - gdalAspect(c, r), 360.0);
                k.worstAspect = std::max(k.worstAspect, std::fabs(d));
                ++k.compared;
            }
        }
    }
    return k;
}

} // namespace qv::test
