// libFuzzer target: any bytes as a triangulated surface's text file. A refused file leaves the
// network as it was; a file that loads answers positions and heights anywhere, takes new points,
// and is written back as a file that loads again with the same vertices.

#include "FuzzFiles.h"

#include "terrain/Ttri.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.tin", data, size);
    Ttri t;
    const int32_t before = t.tri->count();
    if (!t.loadfromfile(file)) {
        fuzz::check(t.primed && t.tri->count() == before && !t.lastError.empty());
        return 0;
    }
    for (int32_t i = 0; i < t.tri->count() && i < 16; ++i) {
        double x = 0;
        double y = 0;
        t.centroid(i, x, y);
        const int32_t at = t.InOrOnTriangle(x, y);
        fuzz::check(at >= -1 && at < t.tri->count());
        (void)t.height(at, x, y);
        (void)t.area(i);
        (void)t.tri->isEdge(i);
    }
    const std::string back = fuzz::folder() + "back.tin";
    if (t.savetofile(back)) {
        Ttri again;
        fuzz::check(again.loadfromfile(back) && again.fxyz.size() == t.fxyz.size());
    }
    for (size_t k = 0; k < t.fxyz.size() && k < 8; ++k)
        t.addpoint(t.fxyz[k].x + 0.5, t.fxyz[k].y - 0.25, 1);
    t.deletePoint(0);
    return 0;
}
