#pragma once

#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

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

// How our picture of a view compares with a peer's picture of the same view and size. Where the
// peer's picture is one colour over the pixels within `reach` of a pixel (inside a tile), ours must
// agree within `tolerance` of each channel; elsewhere each of our channels must lie within the
// peer's range over those pixels, give or take `tolerance`: a tile's border, which a stretch may
// blend over two pixels, lies where the peer has it, within `reach` pixels.
struct TpeerComparison {
    int32_t interior = 0;
    int32_t wrong = 0;
    // The first pixel that does not agree, for the failure message.
    std::string first;
};

inline TpeerComparison compareWithPeer(const plat::gfx::Bitmap& ours,
                                       const plat::gfx::Bitmap& theirs, int32_t reach,
                                       int tolerance) {
    TpeerComparison out;
    const auto fail = [&](int32_t x, int32_t y) {
        if (out.wrong++ == 0)
            out.first = std::to_string(x) + "," + std::to_string(y);
    };
    for (int32_t y = reach; y < ours.height() - reach; ++y)
        for (int32_t x = reach; x < ours.width() - reach; ++x) {
            int lo[3] = {255, 255, 255};
            int hi[3] = {0, 0, 0};
            for (int32_t dy = -reach; dy <= reach; ++dy)
                for (int32_t dx = -reach; dx <= reach; ++dx)
                    for (int k = 0; k < 3; ++k) {
                        const int v = (theirs.pixel(x + dx, y + dy) >> (8 * k)) & 255;
                        lo[k] = std::min(lo[k], v);
                        hi[k] = std::max(hi[k], v);
                    }
            const int32_t mine = ours.pixel(x, y);
            if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) {
                ++out.interior;
                if (tileChannelDiff(mine, theirs.pixel(x, y)) > tolerance)
                    fail(x, y);
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const int v = (mine >> (8 * k)) & 255;
                if (v < lo[k] - tolerance || v > hi[k] + tolerance) {
                    fail(x, y);
                    break;
                }
            }
        }
    return out;
}

} // namespace qv::test
