// libFuzzer target: any bytes as an OSM XML file, read into a collection and written back as
// OSM. Nothing may crash or hang; no line or polygon is made without vertices.

#include "FuzzFiles.h"

#include "formats/Tosm.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.osm", data, size);
    TgobArray g;
    Tosm reader;
    if (reader.doImport(g, file)) {
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const Tgob& gob = *g.getItem(i);
            fuzz::check(!gob.xy.empty() && !gob.xy.front().empty());
            for (const Txyvalues& part : gob.xy)
                for (const xyrec& p : part)
                    fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
        }
        TosmWrite writer(fuzz::folder() + "output.osm");
        writer.write(g);
        fuzz::check(writer.save());
    }
    return 0;
}
