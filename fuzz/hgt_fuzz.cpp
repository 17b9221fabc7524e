// libFuzzer target: SRTM tiles. The first byte picks the file's name (tile names of both
// hemispheres, a longer name, names out of range or not of the form); the other bytes are the
// file. A refused file keeps no samples and answers 0; a loaded one is square with 2 n² bytes and
// answers every sample, voids filled, and heights inside and on the edges of its box.

#include "FuzzFiles.h"

#include "terrain/Tsrtm.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    if (size == 0)
        return 0;
    static const char* const names[] = {"N51W002.hgt", "s05e003.hgt",         "N5XW002.hgt",
                                        "N95W002.hgt", "N51W002.SRTMGL1.hgt", "S90W180.hgt",
                                        "N51.hgt",     "n89e179.hgt"};
    const std::string folder = fuzz::freshFolder("hgt");
    const std::string file = folder + names[data[0] % 8];
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    Thgt tile;
    if (!tile.setname(file)) {
        fuzz::check(tile.samples.empty() && !tile.lastError.empty());
        fuzz::check(tile.getZ(tile.miny + 0.5, tile.minx + 0.5) == 0);
        return 0;
    }
    const auto n = static_cast<size_t>(tile.cols);
    fuzz::check(tile.cols == tile.rows && 2 * n * n == size - 1 && tile.samples.size() == n * n);
    constexpr int32_t far = std::numeric_limits<int32_t>::max();
    for (const int32_t c : {-far, 0, tile.cols / 2, tile.cols - 1, far})
        for (const int32_t r : {-far, 0, tile.rows / 3, tile.rows - 1, far})
            (void)tile.getHt(c, r);
    for (const double f : {0.0, 0.25, 0.5, 0.999, 1.0})
        (void)tile.getZ(tile.miny + f, tile.minx + 1 - f);
    // The folder finds the tile by the name a point's corner gives.
    Tsrtm folderOf;
    folderOf.setDirH(folder);
    double z = 0;
    (void)folderOf.getZLL(z, tile.minx + 0.5, tile.miny + 0.5);
    return 0;
}
