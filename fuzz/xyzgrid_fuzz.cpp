// libFuzzer target: any bytes as an XYZ point grid, for its bounds (what the terrain tile sets
// ask of it) and read whole. A file that is valid is a lattice of at least 2 × 2 points whose
// extent its spacing divides.

#include "FuzzFiles.h"

#include "terrain/TxyzGrid.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.xyz", data, size);
    TxyzGrid grid;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double cell = 0;
    const bool valid = grid.getBounds(file, minx, miny, maxx, maxy, cell);
    if (!valid)
        return 0;
    fuzz::check(grid.fcols >= 2 && grid.frows >= 2 && cell > 0 && std::isfinite(cell));
    fuzz::check(static_cast<uint64_t>(grid.fcols) * grid.frows <= size);
    TxyzGrid whole;
    fuzz::check(whole.setname(file));
    fuzz::check(whole.gmem.size() == static_cast<size_t>(grid.fcols) * grid.frows);
    return 0;
}
