/*
 * Changes the pixels of a 24-bit bitmap row by row, choosing between an inner and an outer effect
 * by the bits of a mask and a clip bitmap. setClip draws the clip from polygons, and doMask first
 * narrows it by metaClipBM, then limits the box to the target and runs effect on each pixel. The
 * narrowed clip stays in fclipBm between calls, so it can only lose pixels until setClip or
 * clearClip starts it afresh.
 */
#include "bitmap/TmaskOp.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

namespace {

// Reads the bits of one row of a 1-bit bitmap from left to right, one byte per eight pixels;
// columns outside the bitmap (or a missing row) read as clear.
class BitReader {
public:
    BitReader(const Bitmap* bm, int32_t y) {
        if (bm && y >= 0 && y < bm->height()) {
            // Rows lie bottom up in memory: in a bitmap 10 rows high, row 0 starts 9 strides after
            // bits(). A row outside the bitmap leaves row_ null, and every bit then reads as
            // clear.
            row_ = static_cast<const uint8_t*>(
                Tos::GetOffset(bm->bits(), static_cast<std::ptrdiff_t>(bm->height() - 1 - y) *
                                               static_cast<std::ptrdiff_t>(bm->stride())));
            width_ = bm->width();
        }
    }
    [[nodiscard]] bool hasRow() const { return row_ != nullptr; }
    // x runs up from the box's left edge, which loads the first byte.
    bool bit(int32_t x, bool first) {
        if (!row_ || x < 0 || x >= width_)
            return false;
        // The byte is loaded only at the first column and at multiples of 8, so the caller must
        // step x by one and skip no column. For x = 13 the cached byte is row_[1] and the bit is
        // number 2, since the leftmost pixel is the highest bit.
        if (first || x % 8 == 0)
            byte_ = row_[x / 8];
        if (byte_ == 0)
            return false;
        if (byte_ == 255)
            return true;
        return ((byte_ >> (7 - x % 8)) & 1) != 0;
    }

private:
    const uint8_t* row_ = nullptr;
    int32_t width_ = 0;
    uint8_t byte_ = 0;
};

// Unlike BitReader this does not check y, so callers must make sure the row exists first.
const uint8_t* rowOf(const Bitmap& bm, int32_t y) {
    return static_cast<const uint8_t*>(
        Tos::GetOffset(bm.bits(), static_cast<std::ptrdiff_t>(bm.height() - 1 - y) *
                                      static_cast<std::ptrdiff_t>(bm.stride())));
}

uint8_t towards(uint8_t old, int32_t target, double p) {
    // Moving 100 towards 200 with p = 0.25 gives 125; a half goes to the even number, so 10
    // towards 15 with p = 0.5 gives 12.
    const double v = std::nearbyint(old + (target - old) * p);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// One pixel: px is the target's B, G, R; src the source's (null where there is none).
void effect(uint8_t* px, const uint8_t* src, int32_t mode, TColor colour, int32_t opacity) {
    int32_t b = 0;
    int32_t g = 0;
    int32_t r = 0;
    switch (mode) {
    case 1:
        if (!src)
            return;
        b = src[0];
        g = src[1];
        r = src[2];
        break;
    case 2:
        b = plat::gfx::getB(colour);
        g = plat::gfx::getG(colour);
        r = plat::gfx::getR(colour);
        break;
    case 3:
        if (!src)
            return;
        // Plain average with the fraction dropped: bytes 10, 20 and 40 give 23.
        b = g = r = (src[0] + src[1] + src[2]) / 3;
        break;
    case 4:
        b = 0;
        g = 255;
        r = 255;
        break;
    default:
        return;
    }
    // A negative opacity counts as 0 and leaves the pixel unchanged; from 100 up the effect's
    // bytes are stored directly, without blending.
    const double p = std::max(opacity, 0) / 100.0;
    if (p >= 1) {
        px[0] = static_cast<uint8_t>(b);
        px[1] = static_cast<uint8_t>(g);
        px[2] = static_cast<uint8_t>(r);
        return;
    }
    px[0] = towards(px[0], b, p);
    px[1] = towards(px[1], g, p);
    px[2] = towards(px[2], r, p);
}

} // namespace

TmaskOp::TmaskOp() = default;

TmaskOp::~TmaskOp() = default;

void TmaskOp::setClip(int32_t width, int32_t height, const Tpoints& points, const TiList& rings) {
    if (!fclipBm)
        fclipBm = std::make_unique<TcanvasBitmap>(PixelFormat::Mono1);
    // The bitmap is kept from call to call and setSize may leave old pixels in place, so it has to
    // be blacked out before the new rings are drawn.
    fclipBm->setSize(width, height);
    fclipBm->fill(0);
    plat::gfx::Canvas& cv = fclipBm->canvas();
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.pen().setColor(0xFFFFFF);
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    cv.brush().setColor(0xFFFFFF);
    TosDraw::polygon(cv, points, rings);
}

void TmaskOp::clearClip() {
    fclipBm.reset();
}

// The clip bitmap takes in the project's clip mask: made as a copy of it when there is none,
// otherwise a pixel stays allowed only where the mask allows it too.
void TmaskOp::mergeMetaClip() {
    if (!metaClipBM || metaClipBM->format() != PixelFormat::Mono1)
        return;
    if (!fclipBm) {
        fclipBm = std::make_unique<TcanvasBitmap>(metaClipBM->width(), metaClipBM->height(),
                                                  PixelFormat::Mono1);
        fclipBm->canvas().draw(0, 0, *metaClipBM);
        return;
    }
    Bitmap& clip = fclipBm->bitmap();
    for (int32_t y = 0; y < clip.height(); ++y) {
        uint8_t* row = clip.scanLine(y);
        const bool metaRow = y < metaClipBM->height();
        const uint8_t* meta = metaRow ? rowOf(*metaClipBM, y) : nullptr;
        const int32_t common = metaRow ? std::min(clip.width(), metaClipBM->width()) : 0;
        // Whole bytes are combined eight pixels at a time and the rest bit by bit: with 20 common
        // columns, 2 bytes cover 0 to 15 and the loop below starts at 16.
        const auto fullBytes = static_cast<std::size_t>(common / 8);
        for (std::size_t i = 0; i < fullBytes; ++i)
            row[i] &= meta[i];
        for (int32_t x = static_cast<int32_t>(fullBytes) * 8; x < clip.width(); ++x) {
            // The test against common comes first because meta is null for rows below the mask.
            // There common is 0, so the whole row is cleared; columns to the right of the mask are
            // cleared too.
            const bool allowed = x < common && ((meta[x / 8] >> (7 - x % 8)) & 1) != 0;
            if (!allowed)
                row[x / 8] = static_cast<uint8_t>(row[x / 8] & ~(1u << (7 - x % 8)));
        }
    }
}

void TmaskOp::doMask(Bitmap& target, const Bitmap* source, const Bitmap* mono, const TRect& box,
                     int32_t innerMode, TColor innerColour, int32_t innerOpacity, int32_t outerMode,
                     TColor outerColour, int32_t outerOpacity) {
    setproc("doMask");
    mergeMetaClip();
    if (target.format() != PixelFormat::Bgr24 || target.empty() ||
        (source && source->format() != PixelFormat::Bgr24) ||
        (mono && mono->format() != PixelFormat::Mono1)) {
        seterr("bitmap format");
        setproc("");
        return;
    }
    const int32_t left = std::max(box.left, 0);
    const int32_t top = std::max(box.top, 0);
    // The box includes its right and bottom edges, so the last usable column is width - 1, and a
    // box one pixel wide has right equal to left.
    const int32_t right = std::min(box.right, target.width() - 1);
    const int32_t bottom = std::min(box.bottom, target.height() - 1);
    if (right < left || bottom < top) {
        setproc("");
        return;
    }
    const Bitmap* clip = fclipBm ? &fclipBm->bitmap() : nullptr;
    if (clip && clip->format() != PixelFormat::Mono1)
        clip = nullptr;
    const int32_t srcWidth = source ? source->width() : 0;

    for (int32_t y = top; y <= bottom; ++y) {
        uint8_t* row = target.scanLine(y);
        const bool srcRow = source && y < source->height();
        const uint8_t* srow = srcRow ? rowOf(*source, y) : nullptr;
        auto srcPixel = [&](int32_t x) -> const uint8_t* {
            return srow && x < srcWidth ? srow + static_cast<std::ptrdiff_t>(x) * 3 : nullptr;
        };
        // Without a mask, modes 1 and 3 skip rows that the source lacks, mode 2 needs no source,
        // and any other mode ends the loop at once.
        if (!mono) {
            if (innerMode == 1 || innerMode == 3) {
                if (!srow)
                    continue;
            } else if (innerMode != 2) {
                break;
            }
            for (int32_t x = left; x <= right; ++x)
                effect(row + static_cast<std::ptrdiff_t>(x) * 3, srcPixel(x), innerMode,
                       innerColour, innerOpacity);
            continue;
        }
        BitReader maskBits(mono, y);
        // When a source is given, a row below its end is skipped for both effects, even those that
        // only paint a colour.
        if (!maskBits.hasRow() || (source && !srow))
            continue;
        BitReader clipBits(clip, y);
        for (int32_t x = left; x <= right; ++x) {
            bool inside = maskBits.bit(x, x == left);
            // Both readers must be asked at every column, even where the mask is clear, or the
            // clip reader would miss a byte load and go on with old bits. A missing clip has to
            // count as allowed here, because a reader without a bitmap reports clear.
            const bool clipOk = clip ? clipBits.bit(x, x == left) : true;
            inside = inside && clipOk;
            uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 3;
            if (inside)
                effect(px, srcPixel(x), innerMode, innerColour, innerOpacity);
            else
                effect(px, srcPixel(x), outerMode, outerColour, outerOpacity);
        }
    }
    setproc("");
}

} // namespace qv
