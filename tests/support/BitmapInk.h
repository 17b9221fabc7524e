#pragma once

// What drawing tests ask of a picture: where its ink lies and how many pixels have a colour.

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <cstdint>

namespace qv::test {

// The box of the pixels whose colour passes `keep` (empty when none does).
template <typename Keep>
[[nodiscard]] plat::TRect pixelBox(const plat::gfx::Bitmap& bm, Keep keep) {
    plat::TRect r{bm.width(), bm.height(), 0, 0};
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (keep(bm.pixel(x, y))) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r.isEmpty() ? plat::TRect{} : r;
}

// The box of every pixel that is not white.
[[nodiscard]] inline plat::TRect inkBox(const plat::gfx::Bitmap& bm) {
    return pixelBox(bm, [](int32_t c) { return c != 0xFFFFFF; });
}

[[nodiscard]] inline int countPixels(const plat::gfx::Bitmap& bm, int32_t colour) {
    int n = 0;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            n += bm.pixel(x, y) == colour;
    return n;
}

} // namespace qv::test
