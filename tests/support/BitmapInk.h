#pragma once

// What drawing tests ask of a picture: where its ink lies and how many pixels have a colour.

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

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

// Whether two pictures of the same size hold the same pixels.
[[nodiscard]] inline bool samePixels(const plat::gfx::Bitmap& a, const plat::gfx::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

[[nodiscard]] inline int countPixels(const plat::gfx::Bitmap& bm, int32_t colour) {
    int n = 0;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            n += bm.pixel(x, y) == colour;
    return n;
}

// How many pixels passing `keep` lie in the middle half of the box of all such pixels inside
// `area`: a missing glyph's hollow box has none there.
template <typename Keep>
[[nodiscard]] int innerInk(const plat::gfx::Bitmap& bm, const plat::TRect& area, Keep keep) {
    plat::TRect ink{area.right, area.bottom, area.left, area.top};
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x)
            if (keep(bm.pixel(x, y)))
                ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                       std::max(ink.bottom, y + 1)};
    const int32_t dx = ink.width() / 4;
    const int32_t dy = ink.height() / 4;
    int n = 0;
    for (int32_t y = ink.top + dy; y < ink.bottom - dy; ++y)
        for (int32_t x = ink.left + dx; x < ink.right - dx; ++x)
            n += keep(bm.pixel(x, y));
    return n;
}

// A white Bgr24 surface with a canvas (96 pixels per inch, clear brush).
struct WhiteSheet {
    plat::gfx::Bitmap bm;
    plat::gfx::DC dc;
    plat::gfx::Canvas cv;
    WhiteSheet(int32_t w, int32_t h) : bm(w, h, plat::gfx::PixelFormat::Bgr24), dc(&bm), cv(&dc) {
        bm.fillBytes(0xFF);
        cv.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    }
    [[nodiscard]] plat::TRect ink() const { return inkBox(bm); }
};

} // namespace qv::test
