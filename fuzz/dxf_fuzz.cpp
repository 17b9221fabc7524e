// libFuzzer target: any bytes as a DXF drawing. Nothing may crash or hang; every object made has
// vertices with finite coordinates and a type the reader makes.

#include "FuzzFiles.h"

#include "formats/TReadDxf.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    TgobArray g;
    TReadDxf reader(g);
    // A few kilobytes of nested inserts can ask for billions of placements; smaller caps keep
    // each run short while still reaching them.
    reader.maxResolved = 20000;
    reader.maxResolvedTotal = 40000;
    if (!reader.importText(fuzz::bytesOf(data, size)))
        return 0;
    fuzz::check(reader.placedByInserts <= 40000);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.slot(i);
        fuzz::check(gob != nullptr);
        const int32_t t = gob->obType();
        fuzz::check(t == obPoint || t == obLine || t == obPolygon || t == obText);
        fuzz::check(gob->xy.size() == 1 && !gob->xy[0].empty());
        for (const xyrec& p : gob->xy[0])
            fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
    }
    return 0;
}
