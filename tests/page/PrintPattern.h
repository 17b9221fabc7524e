#pragma once

#include "platform/gfx/Bitmap.h"

#include <cstdint>

namespace qv::test {

// A page bitmap whose every pixel differs from its neighbours, so that a printed copy that is
// shifted or stretched by a single dot shows.
inline plat::gfx::Bitmap printPattern(int32_t w, int32_t h) {
    plat::gfx::Bitmap bm(w, h, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y,
                        ((x * 7) & 255) | (((y * 13) & 255) << 8) | ((((x + y) * 3) & 127) << 16));
    return bm;
}

} // namespace qv::test
