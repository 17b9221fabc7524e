// libFuzzer target: any bytes as a GPX file, read whole into a collection and for the box of its
// points, then written back as GPX. Nothing may crash or hang; a box that is read holds only
// points on the globe, and every object read has a finite position.

#include "FuzzFiles.h"

#include "formats/Tgpx.h"
#include "formats/r_gpx.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.gpx", data, size);
    r_gpx::TgpxBox box;
    if (r_gpx::GpxBounds(file, box)) {
        fuzz::check(box.points > 0);
        fuzz::check(box.minLat >= -90 && box.maxLat <= 90 && box.minLat <= box.maxLat);
        fuzz::check(box.minLon >= -180 && box.maxLon <= 180 && box.minLon <= box.maxLon);
    }
    TgobArray g;
    Tgpx reader(false);
    if (reader.create(g, file)) {
        for (int32_t i = 0; i < g.getcount(); ++i)
            for (const Txyvalues& part : g.getItem(i)->xy) {
                fuzz::check(!part.empty());
                for (const xyrec& p : part)
                    fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
            }
        TgpxWrite writer(fuzz::folder() + "output.gpx");
        writer.write(g, 0, -99, 1);
        fuzz::check(writer.save());
    }
    return 0;
}
