// Blends, strip-wise copies, palettes and regions of Tblend; the tints and masks are in
// Tblend_tint.cpp.
#include "bitmap/Tblend.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "bitmap/drawing_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace qv {

using namespace plat::gfx;

using namespace drawing_detail;

Tblend::Tblend()
    : tiny(std::make_unique<TcanvasBitmap>(200, 200)), temp(std::make_unique<TcanvasBitmap>()),
      tempmask(std::make_unique<TcanvasBitmap>(PixelFormat::Mono1)),
      tempGray(std::make_unique<TcanvasBitmap>(PixelFormat::Pal8)),
      available_(gdiBlendingAvailable) {}

// Defined here because the header only forward-declares TcanvasBitmap, and unique_ptr needs the
// complete type to delete it.
Tblend::~Tblend() = default;

int32_t Tblend::stripWidth(int32_t h) const {
    // Guards the division below and keeps a negative height from becoming a huge unsigned one.
    // With the default maxsize, a height of 1000 gives strips of 25000 columns; a height above
    // maxsize would give 0, hence the minimum of 1.
    if (h <= 0)
        return 1;
    return static_cast<int32_t>(std::max<uint32_t>(1, maxsize / static_cast<uint32_t>(h)));
}

uint8_t Tblend::percentAlpha(double percent) {
    double p = std::fabs(percent);
    if (std::isnan(p)) // no readable opacity: nothing of the source
        p = 0.0;
    if (p > 100.0)
        p = 100.0;
    // In the default rounding mode halves go to the even neighbour: 50 percent is 127.5 and gives
    // 128, 30 percent is 76.5 and gives 76.
    return static_cast<uint8_t>(std::nearbyint(p * 255 / 100));
}

// Stops at the first strip that fails; strips made before it stay on the target. For 6000 x 10000
// pixels and the default maxsize the calls are (0, 2500), (2500, 2500) and (5000, 1000).
template <class Call> bool Tblend::eachStrip(int32_t w, int32_t h, Call call) const {
    if (w == 0 || h == 0)
        return false;
    if (w < 0) // a mirrored transfer goes in one piece
        return call(0, w);
    const int32_t strip = stripWidth(std::abs(h));
    bool ok = true;
    // The offset is 64-bit because the last step goes past w, which could overflow 32 bits for a
    // very wide transfer.
    for (int64_t o = 0; ok && o < w; o += strip)
        ok = call(static_cast<int32_t>(o), static_cast<int32_t>(std::min<int64_t>(strip, w - o)));
    return ok;
}

namespace {

// Keeps a device context's clip region and puts it back at the end of the scope.
class SavedClip {
public:
    // getClipRgn answers 1 when the context has a clip region. Without one, had_ is false and a
    // null region is selected later, which removes the clipping. clip_ has to stay declared before
    // had_, since the initialiser of had_ fills it.
    explicit SavedClip(DC& dc) : dc_(dc), had_(dc.getClipRgn(clip_) == 1) {}
    ~SavedClip() { dc_.selectClipRgn(had_ ? &clip_ : nullptr); }
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;
    // The saved clip narrowed to a logical rectangle.
    void narrowTo(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        // The saved clip goes back first because intersecting can only shrink a clip: taken from
        // the previous strip's clip, the next strip would come out empty.
        dc_.selectClipRgn(had_ ? &clip_ : nullptr);
        dc_.intersectClipRect(left, top, right, bottom);
    }

private:
    DC& dc_;
    Region clip_;
    bool had_;
};

// Edges are summed in 64 bits and cut to the 32-bit range here, so a box near the limits does not
// wrap round.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

template <class Call>
bool Tblend::eachClippedStrip(DC& target, int32_t x, int32_t y, int32_t w, int32_t h,
                              Call call) const {
    if (w == 0 || h == 0)
        return false;
    // A mirrored transfer, or one that fits a single strip, runs under the target's own clip with
    // nothing saved or changed.
    if (w < 0 || stripWidth(std::abs(h)) >= w) // one piece
        return call();
    SavedClip saved(target);
    // The clip bounds the columns only; it reaches one row and column past the transfer, which
    // writes nothing there, so that a map that turns an axis round loses no edge pixel.
    const int32_t top = clamp32(std::min<int64_t>(y, int64_t{y} + h) - 1);
    const int32_t bottom = clamp32(std::max<int64_t>(y, int64_t{y} + h) + 1);
    // Strips meet without overlapping, as a clip rectangle excludes its right edge. With x 10, w
    // 6000 and strips of 2500 the clips run 9 to 2510, 2510 to 5010 and 5010 to 6011; only the
    // outer edges get the spare column.
    return eachStrip(w, h, [&](int32_t o, int32_t strip) {
        const int64_t left = o == 0 ? int64_t{x} - 1 : int64_t{x} + o;
        const int64_t right = o + strip >= w ? int64_t{x} + w + 1 : int64_t{x} + o + strip;
        saved.narrowTo(clamp32(left), top, clamp32(right), bottom);
        return call();
    });
}

// ---- blends

int32_t Tblend::AlphaBlend(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                           const BLENDFUNCTION& blend) {
    if (!available_)
        return 0;
    int32_t result = 0;
    try {
        // Each call blends the whole rectangle, and the clip lets through only one strip's
        // columns. Without that a pixel would be blended once per strip and come out too strong.
        // When no strip runs, as for an empty size, result stays 0.
        eachClippedStrip(target, x, y, w, h, [&]() {
            result = target.alphaBlend(x, y, w, h, &source, sx, sy, sw, sh, blend) ? 1 : 0;
            return result != 0;
        });
    } catch (const std::exception&) {
        // Strips blended before the exception stay on the target, although the answer is 0.
        return 0;
    }
    return result;
}

bool Tblend::PercentBlend(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                          int32_t sx, int32_t sy, int32_t sw, int32_t sh, double percent) {
    BLENDFUNCTION bf;
    bf.BlendOp = AC_SRC_OVER;
    bf.SourceConstantAlpha = percentAlpha(percent);
    bf.AlphaFormat = 0;
    return AlphaBlend(target, x, y, w, h, source, sx, sy, sw, sh, bf) != 0;
}

bool Tblend::PercentBlend(Canvas& target, Canvas& source, int32_t width, int32_t height,
                          double percent) {
    return PercentBlend(dcOf(target), 0, 0, width, height, dcOf(source), 0, 0, width, height,
                        percent);
}

// The box gives the position in both canvases, so source and target must share the same
// coordinates.
bool Tblend::PercentBlend(Canvas& target, Canvas& source, const TRect& box, double percent) {
    return PercentBlend(dcOf(target), box.left, box.top, box.width(), box.height(), dcOf(source),
                        box.left, box.top, box.width(), box.height(), percent);
}

bool Tblend::PercentBlend(Canvas& target, const Bitmap& bitmap, int32_t x, int32_t y,
                          double percent) {
    return PercentBlend(target, bitmap, x, y, bitmap.width(), bitmap.height(), percent);
}

bool Tblend::PercentBlend(Canvas& target, const Bitmap& bitmap, int32_t x, int32_t y, int32_t width,
                          int32_t height, double percent) {
    const DC source = readerOf(bitmap);
    return PercentBlend(dcOf(target), x, y, width, height, source, 0, 0, width, height, percent);
}

// The source is read completely into tempGray before anything is written to the destination, so
// both may be the same bitmap; the masked blend relies on this when it passes temp twice. The grey
// palette must be in place before the first copy, because that copy matches colours to its
// entries.
void Tblend::throughGrey(const DC& source, int32_t sx, int32_t sy, int32_t w, int32_t h,
                         TcanvasBitmap& into) {
    tempGray->grow(w, h);
    tempGray->bitmap().palette() = graypalette();
    tempGray->dc().bitBlt(0, 0, w, h, &source, sx, sy, SRCCOPY);
    into.dc().bitBlt(0, 0, w, h, &tempGray->dc(), 0, 0, SRCCOPY);
}

// Expects the new picture in temp at (0, 0) and overwrites it. Where the mask is white, temp AND
// FFFFFF keeps the picture, the target is cleared to 0, and the OR puts the picture in. Where it
// is black, temp becomes 0 and the target's pixel passes through the OR unchanged.
bool Tblend::maskCombine(DC& target, const TRect& box, const Bitmap& mask, bool invert) {
    const int32_t w = box.width();
    const int32_t h = box.height();
    // The box's part of the mask; what lies beyond the mask counts as black.
    Bitmap part(w, h, PixelFormat::Mono1);
    {
        DC partDC(&part);
        const DC maskDC = readerOf(mask);
        partDC.bitBlt(0, 0, w, h, &maskDC, box.left, box.top, SRCCOPY);
    }
    // The context that wrote part ended with the block above, before part is read.
    const DC partDC = readerOf(part);
    // A mono source paints its 0 bits in the target's text colour and its 1 bits in the
    // background colour: white bits become all ones, black bits zero (the other way round with
    // invert).
    const int32_t zero = invert ? 0xFFFFFF : 0x000000;
    const int32_t one = invert ? 0x000000 : 0xFFFFFF;
    DC& t = temp->dc();
    // Both contexts outlive this call, so their text and background colours are put back after the
    // copy, even when it failed.
    int32_t oldText = t.setTextColor(zero);
    int32_t oldBack = t.setBkColor(one);
    bool ok = t.bitBlt(0, 0, w, h, &partDC, 0, 0, SRCAND); // temp AND mask
    t.setTextColor(oldText);
    t.setBkColor(oldBack);
    oldText = target.setTextColor(zero);
    oldBack = target.setBkColor(one);
    constexpr uint32_t andNotSource = 0x00220326; // D AND NOT S
    // If preparing temp failed, the target is not touched at all.
    ok = ok && target.bitBlt(box.left, box.top, w, h, &partDC, 0, 0, andNotSource);
    target.setTextColor(oldText);
    target.setBkColor(oldBack);
    return ok && target.bitBlt(box.left, box.top, w, h, &t, 0, 0, SRCPAINT); // OR
}

bool Tblend::PercentBlend(Canvas& target, Canvas& source, const TRect& box, double percent,
                          int32_t sourceX, int32_t sourceY, const Bitmap* mask, bool invertMask,
                          bool grayscale) {
    DC& t = dcOf(target);
    DC& s = dcOf(source);
    const int32_t w = box.width();
    const int32_t h = box.height();
    // The work bitmaps need a real size, so mirrored boxes are refused here, unlike in the plain
    // blend.
    if (w <= 0 || h <= 0)
        return false;
    if (mask) {
        temp->grow(w, h);
        bool ok = false;
        // Below 100 percent temp starts as a copy of the canvas area and the source is blended
        // over it, so maskCombine only has to choose between finished pixels. At 100 the canvas
        // would not show through, and a plain copy of the source is enough.
        if (percent < 100) {
            ok = temp->dc().bitBlt(0, 0, w, h, &t, box.left, box.top, SRCCOPY) &&
                 PercentBlend(temp->dc(), 0, 0, w, h, s, sourceX, sourceY, w, h, percent);
        } else {
            ok = temp->dc().bitBlt(0, 0, w, h, &s, sourceX, sourceY, SRCCOPY);
        }
        if (!ok)
            return false;
        if (grayscale)
            throughGrey(temp->dc(), 0, 0, w, h, *temp);
        return maskCombine(t, box, *mask, invertMask);
    }
    // Without a mask the source turns grey in tempGray first, and the blend then reads from there
    // at (0, 0).
    if (grayscale) {
        tempGray->grow(w, h);
        tempGray->bitmap().palette() = graypalette();
        tempGray->dc().bitBlt(0, 0, w, h, &s, sourceX, sourceY, SRCCOPY);
        return PercentBlend(t, box.left, box.top, w, h, tempGray->dc(), 0, 0, w, h, percent);
    }
    return PercentBlend(t, box.left, box.top, w, h, s, sourceX, sourceY, w, h, percent);
}

bool Tblend::PercentBlend(Canvas& target, const Bitmap& bitmap, int32_t x, int32_t y, int32_t width,
                          int32_t height, double percent, const Bitmap* mask) {
    // The bitmap is read through a canvas of its own.
    Canvas source;
    DC reader = readerOf(bitmap);
    source.setHandle(&reader);
    const bool ok =
        PercentBlend(target, source, plat::Bounds(x, y, width, height), percent, 0, 0, mask);
    // The canvas must let go of the context before the return: reader was declared after source
    // and is therefore destroyed first.
    source.setHandle(nullptr);
    return ok;
}

bool Tblend::PercentBlend(Canvas& target, int32_t width, int32_t height, double percent,
                          const TcanvasDrawEvent& onDraw) {
    if (width <= 0 || height <= 0)
        return false;
    DC& t = dcOf(target);
    temp->setSize(width, height);
    // Starting from the target's own pixels means that whatever onDraw leaves alone is blended
    // with its own colour and looks unchanged.
    temp->dc().bitBlt(0, 0, width, height, &t, 0, 0, SRCCOPY);
    processMessages();
    if (onDraw)
        onDraw(temp->canvas());
    const bool ok = PercentBlend(t, 0, 0, width, height, temp->dc(), 0, 0, width, height, percent);
    processMessages();
    return ok;
}

int32_t Tblend::Blend32(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                        int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    BLENDFUNCTION bf;
    bf.BlendOp = AC_SRC_OVER;
    // At 255 the constant alpha has no effect and only the pixels' own alpha counts. Premultiplied
    // means that a half-transparent pure red is stored with red at about 128, not 255.
    bf.SourceConstantAlpha = 255;
    bf.AlphaFormat = AC_SRC_ALPHA;
    return AlphaBlend(target, x, y, w, h, source, sx, sy, sw, sh, bf);
}

// ---- strip-wise copies

bool Tblend::BitBlt(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                    int32_t sx, int32_t sy, uint32_t rop) {
    target.setStretchBltMode(HALFTONE);
    // Nothing is scaled here, so a strip can simply start o columns further on in both source and
    // target. The stretching copies cannot do this, since a strip's edge may fall between two
    // source pixels; they use eachClippedStrip.
    return eachStrip(w, h, [&](int32_t o, int32_t strip) {
        return target.bitBlt(x + o, y, strip, h, &source, sx + o, sy, rop);
    });
}

bool Tblend::CopyRect(DC& target, const DC& source, const TRect& targetBox, int32_t sx,
                      int32_t sy) {
    return BitBlt(target, targetBox.left, targetBox.top, targetBox.width(), targetBox.height(),
                  source, sx, sy, SRCCOPY);
}

void Tblend::StretchBlt(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                        int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop) {
    // Shrinking from 200 to 100 columns takes HALFTONE, which averages source pixels; enlarging or
    // keeping the width takes COLORONCOLOR. Only the widths decide, and the result of the copy is
    // dropped.
    StretchBlt(target, x, y, w, h, source, sx, sy, sw, sh, rop, w < sw ? HALFTONE : COLORONCOLOR);
}

bool Tblend::StretchBlt(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                        int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop,
                        int stretchMode) {
    target.setStretchBltMode(stretchMode);
    // The brush origin has to be set after the HALFTONE mode, which otherwise can leave brushes
    // misaligned. Neither the mode nor the origin is put back afterwards.
    if (stretchMode == HALFTONE)
        target.setBrushOrg(0, 0);
    return eachClippedStrip(target, x, y, w, h, [&]() {
        return target.stretchBlt(x, y, w, h, &source, sx, sy, sw, sh, rop);
    });
}

bool Tblend::MaskBlt(DC& target, int32_t x, int32_t y, int32_t w, int32_t h, const DC& source,
                     int32_t sx, int32_t sy, const Bitmap* mask, int32_t maskX, int32_t maskY,
                     uint32_t rop) {
    // The mask column advances with the source column, so each strip meets its own part of the
    // mask.
    return eachStrip(w, h, [&](int32_t o, int32_t strip) {
        return target.maskBlt(x + o, y, strip, h, &source, sx + o, sy, mask, maskX + o, maskY, rop);
    });
}

bool Tblend::PlgBlt(DC& target, const Tpoints& corners, const DC& source, int32_t sx, int32_t sy,
                    int32_t sw, int32_t sh, const Bitmap* mask, int32_t maskX, int32_t maskY) {
    if (corners.size() < 3)
        return false;
    // The corners are the target places of the source's upper left, upper right and lower left;
    // the fourth follows from them. Further points are ignored, and the transfer is not cut into
    // strips.
    const std::array<TPoint, 3> pts{corners[0], corners[1], corners[2]};
    return target.plgBlt(pts, &source, sx, sy, sw, sh, mask, maskX, maskY);
}

// ---- palettes and regions

std::vector<RGBQuad> Tblend::graypalette() {
    std::vector<RGBQuad> p(256);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto v = static_cast<uint8_t>(i);
        p[i] = RGBQuad{v, v, v, 0};
    }
    return p;
}

std::vector<RGBQuad> Tblend::tintPalette(uint8_t blackRed, uint8_t blackGreen, uint8_t blackBlue) {
    // With a black level of 55, entry 0 is 55, entry 51 is 0.2 * 200 + 55 = 95 and entry 255 is
    // 255.
    const auto ramp = [](int i, int black) {
        return static_cast<uint8_t>(std::nearbyint(i / 255.0 * (255 - black) + black));
    };
    std::vector<RGBQuad> p(256);
    for (int i = 0; i < 256; ++i)
        p[static_cast<std::size_t>(i)] =
            RGBQuad{ramp(i, blackBlue), ramp(i, blackGreen), ramp(i, blackRed), 0};
    return p;
}

void Tblend::ColourToMono(const Bitmap& colourBitmap, Bitmap& mono, TColor colour) {
    // The resize comes before the test for an empty picture, so mono takes over an empty size too
    // and keeps no old pixels.
    mono.resize(colourBitmap.width(), colourBitmap.height(), PixelFormat::Mono1);
    if (colourBitmap.empty())
        return;
    DC source = readerOf(colourBitmap);
    // A copy from colour to monochrome sets a bit where the pixel equals the source context's
    // background colour and clears it elsewhere, so this one setting does the whole comparison.
    source.setBkColor(colour);
    DC target(&mono);
    target.bitBlt(0, 0, mono.width(), mono.height(), &source, 0, 0, SRCCOPY);
    source.setBkColor(0x000000);
}

std::optional<Region> Tblend::MaskToRgn(const Bitmap& mono, bool overlapping) {
    if (mono.format() != PixelFormat::Mono1 || mono.empty())
        return std::nullopt;
    std::vector<TRect> rects;
    const int32_t w = mono.width();
    for (int32_t row = 0; row < mono.height(); ++row) {
        const uint8_t* bits = mono.scanLine(row);
        const auto set = [bits](int32_t col) {
            // The leftmost pixel is the top bit: column 10 is tested in byte 1 with 0x80 >> 2 =
            // 0x20.
            return (bits[col >> 3] & (0x80 >> (col & 7))) != 0;
        };
        int32_t col = 0;
        while (col < w) {
            if (!set(col)) {
                ++col;
                continue;
            }
            const int32_t a = col;
            while (col < w && set(col))
                ++col;
            // Here col is the first clear column, or w at the row's end, and so already the
            // excluded right edge. Set columns 1 and 2 in row 5 give (1, 5, 3, 6), or (1, 5, 4, 7)
            // with overlapping. The enlarged form can reach one pixel beyond the bitmap on the
            // right and at the bottom.
            rects.push_back(overlapping ? TRect{a, row, col + 1, row + 2}
                                        : TRect{a, row, col, row + 1});
        }
    }
    if (rects.empty())
        return std::nullopt;
    return Region::fromRects(rects);
}

} // namespace qv
