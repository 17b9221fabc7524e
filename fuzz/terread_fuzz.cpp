// libFuzzer target: any bytes as a .ter file read sample by sample. A refused file answers false
// or none to every query; an accepted one answers samples at and beyond every edge, curved
// heights and planes without reading outside its sample block.

#include "FuzzFiles.h"

#include "terrain/TTer.h"

#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.ter", data, size);
    TTerRead reader(file);
    double z = 0;
    double slope = 0;
    double bearing = 0;
    if (!reader.ok()) {
        fuzz::check(!reader.getZ(z, reader.minx, reader.miny));
        fuzz::check(reader.getPlane(reader.minx, reader.miny) == nullptr);
        return 0;
    }
    constexpr int32_t far = std::numeric_limits<int32_t>::max();
    for (const int32_t col : {-far, -1, 0, reader.cols - 1, reader.cols, far}) {
        for (const int32_t row : {-far, 0, reader.rows - 1, reader.rows, far})
            (void)reader.getrawz(col, row);
    }
    (void)reader.getZ(z, reader.minx, reader.miny);
    (void)reader.getZ(z, reader.maxx + 0.5, reader.maxy);
    (void)reader.GetZ(z, slope, bearing, (reader.minx + reader.maxx) / 2,
                      (reader.miny + reader.maxy) / 2);
    (void)reader.getPlane(2, reader.minx, reader.miny);
    return 0;
}
