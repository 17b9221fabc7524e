// libFuzzer target: any bytes as an ESRI ASCII grid, read whole and for its bounds. Nothing may
// crash or allocate beyond what the file can hold; a grid that reads holds every sample its
// header counts, and its bounds agree with the header's.

#include "FuzzFiles.h"

#include "terrain/TArcGrid.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.asc", data, size);
    TArcGrid grid;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double cell = 0;
    const bool bounded = grid.getBounds(file, minx, miny, maxx, maxy, cell);
    if (!grid.setname(file)) {
        fuzz::check(grid.gmem.empty() && !grid.lastError.empty());
        return 0;
    }
    fuzz::check(bounded && cell > 0);
    fuzz::check(grid.gmem.size() == static_cast<size_t>(grid.fcols) * grid.frows);
    fuzz::check(grid.fcols == static_cast<uint32_t>(grid.lastcols) &&
                grid.frows == static_cast<uint32_t>(grid.lastrows));
    fuzz::check(grid.gmem.size() <= size);
    for (const double z : grid.gmem)
        fuzz::check(std::isfinite(z));
    double z = 0;
    (void)grid.GetZ(z, grid.fminx, grid.fminy);
    (void)grid.GetZ(z, (grid.fminx + grid.fmaxx) / 2, grid.fmaxy + 0.5);
    return 0;
}
