// libFuzzer target: any bytes opened as a JPEG 2000 file (boxes, GeoJP2 box, code stream header)
// and read through windows: the whole file at a small size, and a corner at its own resolution.
// Nothing may crash, read outside the bytes or write outside a line.

#include "raster/Tj2kView.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::vector<uint8_t> mem(data, data + size);
    Tj2kView view;
    if (view.openMemory({reinterpret_cast<const char*>(mem.data()), mem.size()}) != 0)
        return 0;
    const TViewInfo& info = view.info();
    if (info.nSizeX <= 0 || info.nSizeY <= 0 || info.nBands == 0)
        std::abort();
    const int32_t w = std::min(info.nSizeX, 32);
    const int32_t h = std::min(info.nSizeY, 32);
    // A guard byte after each line shows any write past it.
    std::vector<uint8_t> line(static_cast<std::size_t>(w) * 4 + 1, 0);
    for (const bool corner : {false, true}) {
        const int32_t right = corner ? w : info.nSizeX;
        const int32_t bottom = corner ? h : info.nSizeY;
        if (view.setView(0, 0, right, bottom, w, h) != 0)
            continue;
        line[line.size() - 1] = 0x5A;
        for (int32_t i = 0; i < h; ++i) {
            if (!(corner ? view.readLineBGRA(line.data()) : view.readLineBGR(line.data())))
                break;
        }
        if (line[line.size() - 1] != 0x5A)
            std::abort();
    }
    return 0;
}
