// libFuzzer target: DTED level 2 tiles. The first byte picks the name (bands of 1,801 and 3,601
// meridians, above 70 degrees, names not of the form) and whether the other bytes are the file as
// they stand or a pattern repeated to the size of a whole tile of the name's band, less the second
// byte's count of bytes when it is not a multiple of three. A refused file keeps no samples; a
// loaded one answers every sample, voids filled, and heights over its box.

#include "FuzzFiles.h"

#include "terrain/Tsrtm.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    if (size < 2)
        return 0;
    static const char* const names[] = {"n51_w002_1arc_v3.dt2", "s05_e003_1arc_v3.dt2",
                                        "s60_w070_1arc_v3.dt2", "n75_e010_1arc_v3.dt2",
                                        "n51w002_1arc_v3.dt2",  "n5x_w002.dt2",
                                        "n70_e000.dt2",         "s90_w180.dt2"};
    const std::string file = fuzz::freshFolder("dted") + names[data[0] % 8];
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    if ((data[0] & 8) != 0 && !bytes.empty()) {
        const std::string base = std::string(names[data[0] % 8]);
        const int32_t lat = (base[0] == 's' ? -1 : 1) * ((base[1] - '0') * 10 + (base[2] - '0'));
        int64_t whole = Tdt2::headerBytes + Tdt2::recordBytes * Tdt2::meridiansFor(lat);
        if (data[1] % 3 != 0)
            whole -= data[1];
        std::string full;
        full.reserve(static_cast<size_t>(whole));
        while (static_cast<int64_t>(full.size()) < whole)
            full.append(bytes, 0, static_cast<size_t>(whole) - full.size());
        bytes.swap(full);
    }
    {
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Tdt2 tile;
    if (!tile.setname(file)) {
        fuzz::check(tile.samples.empty() && !tile.lastError.empty());
        return 0;
    }
    fuzz::check(tile.rows == 3601 && tile.samples.size() == static_cast<size_t>(tile.cols) * 3601);
    for (const int32_t c : {0, tile.cols / 2, tile.cols - 1})
        for (const int32_t r : {0, 1800, 3600}) {
            const int16_t h = tile.getHt(c, r);
            fuzz::check(h != -32767 || tile.samples.empty());
        }
    for (const double f : {0.0, 0.5, 1.0})
        (void)tile.getZ(tile.miny + f, tile.minx + f);
    return 0;
}
