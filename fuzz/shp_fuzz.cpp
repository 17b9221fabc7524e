// libFuzzer target: any bytes as a shapefile's main file: the header and every shape. Nothing may
// crash, hang or read outside the file; a header that is read has finite bounds and every shape
// read is a point, line or polygon.

#include "FuzzFiles.h"

#include "formats/TReadShp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string file = fuzz::writeInput("input.shp", data, size);
    TReadShp shp;
    if (!shp.setname(file))
        return 0;
    fuzz::check(std::isfinite(shp.minx) && std::isfinite(shp.miny) && std::isfinite(shp.maxx) &&
                std::isfinite(shp.maxy));
    while (shp.getnext())
        fuzz::check(shp.obType == 1 || shp.obType == 2 || shp.obType == 6);
    return 0;
}
