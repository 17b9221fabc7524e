#pragma once

#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qv::test {

// The background of a tile test view.
inline constexpr int32_t kTileViewGrey = 0x808080;

// The largest difference of one channel between two colours.
inline int tileChannelDiff(int32_t a, int32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(((a >> shift) & 255) - ((b >> shift) & 255)));
    return d;
}

// A view of w x h pixels of mp metres centred on (cx, cy), with its own grey picture.
struct TileView {
    plat::gfx::Bitmap bm;
    Tview v;
    TileView(int32_t w, int32_t h, double cx, double cy, double mp)
        : bm(w, h, plat::gfx::PixelFormat::Bgr24) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                bm.setPixel(x, y, kTileViewGrey);
        v.fbm = &bm;
        v.box = TRect{0, 0, w, h};
        v.centrex = cx;
        v.centrey = cy;
        v.setmp(mp);
    }
    // The pixels no longer grey.
    [[nodiscard]] int32_t changed() const {
        int32_t n = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                n += bm.pixel(x, y) != kTileViewGrey;
        return n;
    }
};

} // namespace qv::test
