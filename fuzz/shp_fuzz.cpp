// libFuzzer target: any bytes cut into a shapefile set (.shp, .shx and .dbf) by two leading
// 32-bit little-endian lengths, read whole, area by area through the box index, and for its
// bounds. Nothing may crash, read outside the files, allocate beyond what they hold or hang; a set
// that cannot be read whole must leave the collection of the entry point as it was.

#include "FuzzFiles.h"

#include "formats/TReadShp.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <unistd.h>

namespace {

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size < 8)
        return 0;
    std::size_t shpSize = le32(data);
    std::size_t shxSize = le32(data + 4);
    const uint8_t* rest = data + 8;
    std::size_t left = size - 8;
    shpSize = std::min(shpSize, left);
    shxSize = std::min(shxSize, left - shpSize);
    // The services object that the readers ask about files.
    fuzz::services();
    const std::string dir = fuzz::folder();
    fuzz::writeInput("f.shp", rest, shpSize);
    fuzz::writeInput("f.shx", rest + shpSize, shxSize);
    fuzz::writeInput("f.dbf", rest + shpSize + shxSize, left - shpSize - shxSize);
    ::unlink((dir + "f.index").c_str());

    // Whole-file reading through the entry point: all or nothing.
    TgobArray target;
    target.addPoint(1, 2)->fcaption = "kept";
    if (!r_formats::GetVectors(target, dir + "f.shp"))
        fuzz::check(target.getcount() == 1 && target.getItem(0)->fcaption == "kept");

    // Area reading through a box index, written and then read as it stands.
    for (int pass = 0; pass < 2; ++pass) {
        TgobArray area;
        TReadShp reader;
        reader.indexFile = dir + "f.index";
        if (!reader.Open(area, dir + "f.shp"))
            break;
        (void)reader.Refresh(-1e300, -1e300, 1e300, 1e300);
        (void)reader.Refresh(0, 0, 100, 100);
        for (int32_t i = 0; i < area.getcount(); ++i)
            fuzz::check(area.slot(i) && !area.slot(i)->xy.empty());
    }
    TReadShp index;
    (void)index.makeIndex(dir + "f.shp");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    (void)r_formats::GetShpBounds(dir + "f.shp", x1, y1, x2, y2);
    return 0;
}
