// libFuzzer target: any bytes as a tile file name and as a typed grid reference. Nothing may
// crash or read outside the text; a name that reads gives a finite box of a tile size the names
// allow, a reference that reads gives a point in the grid's 500 km squares with a digit count of
// 2 to 10, and a reference written for that point reads back to the same point.

#include "coords/TukGridRef.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qv::TukGridRef g;

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (g.getTileBox(text, x1, y1, x2, y2)) {
        check(std::isfinite(x1) && std::isfinite(y1));
        const double side = x2 - x1;
        check(side == y2 - y1);
        check(side == 250 || side == 500 || side == 1000 || side == 5000 || side == 10000 ||
              side == 50000 || side == 100000);
    }
    double x = 0, y = 0, s = 0;
    if (g.getTileSW(text, x, y, s))
        check(std::isfinite(x) && std::isfinite(y) && s > 0);

    double gx = -1, gy = -1;
    if (g.GridReftoXY(text, gx, gy)) {
        check(gx >= 0 && gx < 1000000 && gy >= 0 && gy < 1500000);
        check(g.lastFormat == 0 || (g.lastFormat >= 2 && g.lastFormat <= 10));
        std::string again;
        g.OScoord(10, false, gx, gy, true, again);
        double rx = -1, ry = -1;
        check(g.GridReftoXY(again, rx, ry) && rx == gx && ry == gy);
    }
    return 0;
}
