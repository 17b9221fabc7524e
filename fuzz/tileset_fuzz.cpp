// libFuzzer target: any bytes opened as a raster tile set (an SQLite file): its level list, the
// level chosen for views of several scales, and the tiles of that level decoded into a small
// view. Nothing may crash, hang or write outside the view's bitmap; the file is never changed.

#include "RasterFuzzFile.h"
#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "raster/draw/r_ReVurav.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string file = fuzz::scratchFile("set.REvurav", data, size);
    {
        TreVurav set(file);
        if (set.valid()) {
            for (int i = 0; i < set.fgroups.count(); ++i)
                if (!r_ReVurav::validLevelName(set.fgroups[i]))
                    std::abort();
            const double cx = std::isfinite(set.fx1 + set.fx2) ? (set.fx1 + set.fx2) / 2 : 0;
            const double cy = std::isfinite(set.fy1 + set.fy2) ? (set.fy1 + set.fy2) / 2 : 0;
            for (const double mp : {0.5, 1.0, 3.0, 1000.0}) {
                Tbm24 bm;
                bm.setsize(24, 16);
                bm.fillWhite();
                Tview view;
                view.setppmm(1);
                view.setscale(mp * 1000);
                view.box = TRect{0, 0, 24, 16};
                view.centrex = cx;
                view.centrey = cy;
                view.fbm24 = &bm;
                set.Draw(view);
            }
        }
    }
    // Reading never writes: the file holds the input still.
    std::ifstream in(file, std::ios::binary);
    std::stringstream back;
    back << in.rdbuf();
    const std::string bytes = back.str();
    if (bytes.size() != size || (size > 0 && std::memcmp(bytes.data(), data, size) != 0))
        std::abort();
    return 0;
}
