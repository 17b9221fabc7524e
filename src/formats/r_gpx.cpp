/*
 * Loads a whole GPX file into a temporary collection and folds the vertices that lie within the
 * globe into one box, with x as longitude and y as latitude.
 */
#include "formats/r_gpx.h"

#include "formats/Tgpx.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <cmath>

namespace qv::r_gpx {

bool GpxBounds(const std::string& file, TgpxBox& box) {
    box = {};
    TgobArray g;
    // The project panel asks for the box of every file it adds: no address is ever looked up.
    Tgpx reader(false);
    if (!reader.create(g, file))
        return false;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        for (const Txyvalues& part : gob->xy)
            for (const xyrec& p : part) {
                if (std::fabs(p.y) > 90 || std::fabs(p.x) > 180)
                    continue;
                // The count, not the coordinates, tells the first point apart, since 0 is a real
                // longitude and latitude. Points 4.9,52.1 and 5.2,51.8 give 4.9 to 5.2 and 51.8 to
                // 52.1.
                if (box.points == 0) {
                    box.minLon = box.maxLon = p.x;
                    box.minLat = box.maxLat = p.y;
                } else {
                    box.minLon = std::min(box.minLon, p.x);
                    box.maxLon = std::max(box.maxLon, p.x);
                    box.minLat = std::min(box.minLat, p.y);
                    box.maxLat = std::max(box.maxLat, p.y);
                }
                ++box.points;
            }
    }
    return box.points > 0;
}

} // namespace qv::r_gpx
