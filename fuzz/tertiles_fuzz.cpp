// libFuzzer target: a folder of terrain tiles. The first byte picks the tiles' form (ASCII grids
// or .ter files); the rest, cut at each "\n=TILE=\n", gives the files of four neighbouring 1 km
// tiles named by their references. The set is read as the program reads a tile folder, heights
// are asked for across the tiles and their shared edges (where a tile borrows its neighbour's
// samples), and the contours of the folder's box are traced. Nothing may crash, hang or grow
// without bound, and every height, slope and contour vertex given is finite.

#include "FuzzFiles.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "terrain/Tcontours.h"
#include "terrain/TterSet.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    fuzz::services();
    const std::string ext = data[0] % 2 == 0 ? "asc" : "ter";
    const std::string folder = fuzz::freshFolder("tiles");
    static const char* const kNames[] = {"44005100", "44105100", "44005110", "44105110"};
    std::string_view rest = fuzz::bytesOf(data + 1, size - 1);
    constexpr std::string_view kCut = "\n=TILE=\n";
    for (const char* name : kNames) {
        const std::size_t cut = rest.find(kCut);
        const std::string_view part = rest.substr(0, cut);
        std::ofstream(folder + name + "." + ext, std::ios::binary)
            .write(part.data(), static_cast<std::streamsize>(part.size()));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + kCut.size());
    }
    TterSet set(folder, ext);
    set.initView(440000, 510000, 442000, 512000);
    for (double y = 509990; y <= 512010; y += 250)
        for (double x = 439990; x <= 442010; x += 250) {
            double z = 0, slope = 0, bearing = 0;
            if (set.getZ(z, slope, bearing, x, y))
                fuzz::check(std::isfinite(z) && std::isfinite(slope) && std::isfinite(bearing));
            fuzz::check(std::isfinite(set.gridZ(x, y)));
            fuzz::check(std::isfinite(set.sampleZ(x, y)));
        }
    // Along the edge the tiles share, and at the corner of all four.
    for (double d = 0; d <= 2000; d += 125) {
        double z = 0;
        if (set.getZ(z, 441000, 510000 + d))
            fuzz::check(std::isfinite(z));
        if (set.getZ(z, 440000 + d, 511000))
            fuzz::check(std::isfinite(z));
    }
    double ox = 0, oy = 0;
    set.nodeOrigin(ox, oy);
    Tcontours lines;
    // Heights that cross far too many levels are refused whole.
    if (!set.generateVectorContours(lines, 2, 440000, 510000, 442000, 512000, 10, false, false))
        fuzz::check(lines.zList.empty());
    TgobArray objects;
    lines.save(objects);
    for (int32_t i = 0; i < objects.getcount(); ++i)
        for (const Txyvalues& part : objects.getItem(i)->xy)
            for (const xyrec& p : part)
                fuzz::check(std::isfinite(p.x) && std::isfinite(p.y));
    return 0;
}
