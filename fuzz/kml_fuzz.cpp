// libFuzzer target: any bytes as a KML file, read into a collection and written back as KML.
// Nothing may crash or hang; every object read has finite vertices.

#include "FuzzFiles.h"

#include "formats/Tkml.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.kml", data, size);
    TgobArray g;
    Tkml reader;
    if (reader.doImport(g, file)) {
        for (int32_t i = 0; i < g.getcount(); ++i)
            for (const Txyvalues& part : g.getItem(i)->xy)
                for (const xyrec& p : part)
                    fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
        TkmlWrite writer(fuzz::folder() + "output.kml");
        writer.write(g, 0, -7, -10);
        fuzz::check(writer.save());
    }
    return 0;
}
