// libFuzzer target: any bytes cut into a shapefile set (.shp, .shx and .dbf) by two leading
// 32-bit little-endian lengths, read whole, area by area through the box index, and for its
// bounds. Nothing may crash, read outside the files, allocate beyond what they hold or hang; a set
// that cannot be read whole must leave the collection of the entry point as it was.

#include "formats/TReadShp.h"
#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string folder() {
    static const std::string made = [] {
        char name[] = "/tmp/shp_fuzz.XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        static std::string made = name;
        // The services object that the readers ask about files, with its home in the folder.
        ::setenv("QUORVANE_HOME", (made + "/home").c_str(), 1);
        qv::os = new qv::Tos();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return made + "/";
    }();
    return made;
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put(const std::string& name, const uint8_t* p, std::size_t n) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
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
    const std::string dir = folder();
    put(dir + "f.shp", rest, shpSize);
    put(dir + "f.shx", rest + shpSize, shxSize);
    put(dir + "f.dbf", rest + shpSize + shxSize, left - shpSize - shxSize);
    ::unlink((dir + "f.index").c_str());

    // Whole-file reading through the entry point: all or nothing.
    TgobArray target;
    target.addPoint(1, 2)->fcaption = "kept";
    if (!r_formats::GetVectors(target, dir + "f.shp") &&
        (target.getcount() != 1 || target.getItem(0)->fcaption != "kept"))
        std::abort();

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
            if (!area.slot(i) || area.slot(i)->xy.empty())
                std::abort();
    }
    TReadShp index;
    (void)index.makeIndex(dir + "f.shp");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    (void)r_formats::GetShpBounds(dir + "f.shp", x1, y1, x2, y2);
    return 0;
}
