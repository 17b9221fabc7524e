#include "view/TdotStamp.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::DC;

namespace {

// Nothing the dot's own pixels do not hold: a plain device context drawing straight into a
// bitmap of whole bytes a pixel, with no clip, no mapping and no mix.
bool plainTarget(const DC& dc) {
    if (typeid(dc) != typeid(DC))
        return false; // a recording surface takes the ellipse as a record
    const Bitmap* bm = dc.bitmap();
    if (!bm || bm->empty() || bm->bpp() < 24)
        return false;
    if (const_cast<DC&>(dc).openPath() != nullptr || dc.rop2() != plat::gfx::R2_COPYPEN)
        return false;
    const plat::gfx::Affine m = dc.toDevice();
    if (!m.isTranslation() || m.dx != 0 || m.dy != 0)
        return false;
    plat::gfx::Region clip;
    if (dc.getClipRgn(clip) != 0)
        return false;
    // A hatched or patterned brush lines up with the bitmap, not the dot; a geometric pen's
    // outline is worked out in fractions that need not repeat from place to place.
    const plat::gfx::Brush& b = dc.brush();
    if (b.style != plat::gfx::BS_SOLID && b.style != plat::gfx::BS_NULL)
        return false;
    return !dc.pen().isGeometric() || dc.pen().isNull();
}

} // namespace

bool TdotStamp::prepare(DC& dc, int32_t r) {
    target_ = nullptr;
    if (r < 0 || r > 256 || !plainTarget(dc))
        return false;
    Bitmap* bm = dc.bitmap();
    const int format = static_cast<int>(bm->format());
    const bool same = r == r_ && format == format_ && dc.graphicsMode() == graphicsMode_ &&
                      dc.arcDirection() == arcDirection_ && dc.pen() == pen_ &&
                      dc.brush() == brush_;
    target_ = bm;
    if (same)
        return true;
    r_ = r;
    format_ = format;
    graphicsMode_ = dc.graphicsMode();
    arcDirection_ = dc.arcDirection();
    pen_ = dc.pen();
    brush_ = dc.brush();
    pixelBytes_ = bm->bpp() / 8;
    runs_.clear();
    bytes_.clear();
    reach_ = 0;

    // The dot drawn twice in a bitmap of its own, on black and on white: the pixels it paints
    // are those the same in both. A margin keeps every pixel the pen reaches.
    constexpr int32_t kMargin = 3;
    const int32_t side = 2 * r + 1 + 2 * kMargin;
    const int32_t c = kMargin + r;
    Bitmap pics[2] = {Bitmap(side, side, bm->format()), Bitmap(side, side, bm->format())};
    for (int k = 0; k < 2; ++k) {
        pics[k].fillBytes(k == 0 ? 0x00 : 0xFF);
        DC scratch(&pics[k]);
        scratch.setGraphicsMode(graphicsMode_);
        scratch.setArcDirection(arcDirection_);
        scratch.selectPen(pen_);
        scratch.selectBrush(brush_);
        scratch.ellipse(c - r, c - r, c + r, c + r);
    }
    const auto pb = static_cast<std::size_t>(pixelBytes_);
    for (int32_t y = 0; y < side; ++y) {
        const uint8_t* a = pics[0].scanLine(y);
        const uint8_t* b = pics[1].scanLine(y);
        int32_t x = 0;
        while (x < side) {
            const auto painted = [&](int32_t at) {
                const std::size_t o = static_cast<std::size_t>(at) * pb;
                return std::memcmp(a + o, b + o, pb) == 0;
            };
            if (!painted(x)) {
                ++x;
                continue;
            }
            const int32_t from = x;
            while (x < side && painted(x))
                ++x;
            runs_.push_back({y - c, from - c, x - from, bytes_.size()});
            bytes_.insert(bytes_.end(), a + static_cast<std::size_t>(from) * pb,
                          a + static_cast<std::size_t>(x) * pb);
            reach_ = std::max({reach_, std::abs(y - c), c - from, x - 1 - c});
        }
    }
    return true;
}

bool TdotStamp::paint(int32_t x, int32_t y) const {
    if (!target_)
        return false;
    const int64_t cx = x;
    const int64_t cy = y;
    const int64_t w = target_->width();
    const int64_t h = target_->height();
    // Wholly off the bitmap: nothing to paint, whichever way it is drawn.
    if (cx + reach_ < 0 || cy + reach_ < 0 || cx - reach_ >= w || cy - reach_ >= h)
        return true;
    const auto pb = static_cast<std::ptrdiff_t>(pixelBytes_);
    // Rows lie a whole stride apart.
    uint8_t* row0 = target_->scanLine(0);
    const std::ptrdiff_t stride = h > 1 ? target_->scanLine(1) - row0 : 0;
    if (cx - reach_ >= 0 && cy - reach_ >= 0 && cx + reach_ < w && cy + reach_ < h) {
        // Wholly on the bitmap: every run is copied whole.
        uint8_t* centre = row0 + stride * cy + pb * cx;
        for (const Run& run : runs_)
            std::memcpy(centre + stride * run.dy + pb * run.dx, bytes_.data() + run.at,
                        static_cast<std::size_t>(run.n * pb));
        return true;
    }
    for (const Run& run : runs_) {
        const int64_t row = cy + run.dy;
        if (row < 0 || row >= h)
            continue;
        const int64_t from = std::max<int64_t>(cx + run.dx, 0);
        const int64_t to = std::min<int64_t>(cx + run.dx + run.n, w);
        if (from >= to)
            continue;
        uint8_t* line = row0 + stride * row;
        const int64_t skip = from - (cx + run.dx);
        std::memcpy(line + from * pb, bytes_.data() + run.at + skip * pb,
                    static_cast<std::size_t>((to - from) * pb));
    }
    return true;
}

} // namespace qv
