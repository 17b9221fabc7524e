#pragma once

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"
#include "styles/TlineDraw.h"

#include <cstdint>

namespace qv::test {

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline Rgb at(TrawBitmap24& bm, int32_t x, int32_t y) {
    uint8_t r = 0, g = 0, b = 0;
    bm.getPixel(x, y, r, g, b);
    return {r, g, b};
}

inline bool isWhite(TrawBitmap24& bm, int32_t x, int32_t y) {
    return at(bm, x, y) == Rgb{255, 255, 255};
}

// A white bitmap drawn through a view of the given box at 1:1000 and `ppmm` pixels a
// millimetre, with a line drawer on it. The view's centre is the world origin, shown at the
// centre of the box.
struct Scene {
    Tview view;
    Tbm24 bm;
    TlineDraw ld;
    explicit Scene(TRect box, int32_t width = 60, int32_t height = 40, double ppmm = 4) {
        view.setppmm(ppmm);
        view.setscale(1000);
        view.box = box;
        bm.setsize(width, height);
        bm.fillWhite();
        view.fbm24 = &bm;
        ld.fview = &view;
    }
};

} // namespace qv::test
