// libFuzzer target: any bytes as a GPX file, read for the box of its points. Nothing may crash or
// hang; a box that is read holds only points on the globe.

#include "FuzzFiles.h"

#include "formats/r_gpx.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.gpx", data, size);
    r_gpx::TgpxBox box;
    if (r_gpx::GpxBounds(file, box)) {
        fuzz::check(box.points > 0);
        fuzz::check(box.minLat >= -90 && box.maxLat <= 90 && box.minLat <= box.maxLat);
        fuzz::check(box.minLon >= -180 && box.maxLon <= 180 && box.minLon <= box.maxLon);
    }
    return 0;
}
