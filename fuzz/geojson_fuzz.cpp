// libFuzzer target: any bytes as a GeoJSON file. Nothing may crash or hang; lines have at least
// two vertices and polygons an outer ring of at least four.

#include "FuzzFiles.h"

#include "formats/Tjson.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.geojson", data, size);
    TgobArray g;
    Tjson reader;
    if (reader.doImport(g, file))
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const Tgob& gob = *g.getItem(i);
            fuzz::check(!gob.xy.empty());
            if (gob.obType() == obLine)
                fuzz::check(gob.xy.front().size() >= 2);
            if (gob.obType() == obPolygon)
                fuzz::check(gob.xy.front().size() >= 4);
        }
    return 0;
}
