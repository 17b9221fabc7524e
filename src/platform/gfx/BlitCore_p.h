#pragma once

// Helpers shared by the BlitCore sources: clip spans, strips, pixel values and source readers.
//
// Vocabulary: a "value" is a pixel as the target stores it (Mono1 bit, Pal8 index, or for the
// colour formats a 32-bit word B | G << 8 | R << 16 | A << 24); a "colour word" is a colour in
// that same B,G,R,A word whatever the format.

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace qv::plat::gfx::blitp {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

[[nodiscard]] inline i128 floorDiv(i128 a, i128 b) {
    // b > 0
    i128 q = a / b;
    if (a % b != 0 && a < 0)
        --q;
    return q;
}
[[nodiscard]] inline i128 ceilDiv(i128 a, i128 b) {
    return -floorDiv(-a, b);
}

// The quotient rounded half to even; den > 0.
[[nodiscard]] inline uint32_t roundDivEven(u128 num, u128 den) {
    if ((num >> 64) == 0 && (den >> 63) == 0) {
        const auto n = static_cast<uint64_t>(num);
        const auto d = static_cast<uint64_t>(den);
        uint64_t q = n / d;
        const uint64_t r = n % d;
        if (2 * r > d || (2 * r == d && (q & 1) != 0))
            ++q;
        return static_cast<uint32_t>(q);
    }
    u128 q = num / den;
    const u128 r = num % den;
    if (2 * r > den || (2 * r == den && (q & 1) != 0))
        ++q;
    return static_cast<uint32_t>(q);
}

inline constexpr uint32_t kBlackWord = 0xFF000000u;
inline constexpr uint32_t kWhiteWord = 0xFFFFFFFFu;

// 0x00BBGGRR to an opaque colour word, and back.
[[nodiscard]] inline uint32_t wordOf(int32_t colorref) {
    return uint32_t{getB(colorref)} | (uint32_t{getG(colorref)} << 8) |
           (uint32_t{getR(colorref)} << 16) | 0xFF000000u;
}
[[nodiscard]] inline int32_t colorrefOf(uint32_t word) {
    return RGB(static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF),
               static_cast<int>(word & 0xFF));
}
[[nodiscard]] inline uint32_t channel(uint32_t word, int ch) {
    return (word >> (8 * ch)) & 0xFFu;
}

enum class Kind { Mono, Index, Rgb };
[[nodiscard]] inline Kind kindOf(PixelFormat f) {
    switch (f) {
    case PixelFormat::Mono1:
        return Kind::Mono;
    case PixelFormat::Pal8:
        return Kind::Index;
    default:
        return Kind::Rgb;
    }
}

// The bits of a value that the format stores.
[[nodiscard]] uint32_t valueMask(PixelFormat f);

// A pixel of a row: Mono1 bit, Pal8 index, or the colour word (alpha 255 for Bgr24 and Bgrx32).
[[nodiscard]] inline uint32_t readRaw(const uint8_t* row, int32_t x, PixelFormat f) {
    const auto ux = static_cast<std::size_t>(x);
    switch (f) {
    case PixelFormat::Mono1:
        return (row[ux >> 3] >> (7 - (ux & 7))) & 1u;
    case PixelFormat::Pal8:
        return row[ux];
    case PixelFormat::Bgr24: {
        const uint8_t* p = row + ux * 3;
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | 0xFF000000u;
    }
    case PixelFormat::Bgrx32: {
        const uint8_t* p = row + ux * 4;
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | 0xFF000000u;
    }
    case PixelFormat::Bgra32: {
        const uint8_t* p = row + ux * 4;
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }
    }
    return 0;
}

// Writes a value; the X byte of Bgrx32 is written 0 as Bitmap does.
inline void writeRaw(uint8_t* row, int32_t x, PixelFormat f, uint32_t v) {
    const auto ux = static_cast<std::size_t>(x);
    switch (f) {
    case PixelFormat::Mono1: {
        const auto bit = static_cast<uint8_t>(0x80u >> (ux & 7));
        if (v & 1u)
            row[ux >> 3] = static_cast<uint8_t>(row[ux >> 3] | bit);
        else
            row[ux >> 3] = static_cast<uint8_t>(row[ux >> 3] & ~bit);
        return;
    }
    case PixelFormat::Pal8:
        row[ux] = static_cast<uint8_t>(v);
        return;
    case PixelFormat::Bgr24: {
        uint8_t* p = row + ux * 3;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        return;
    }
    case PixelFormat::Bgrx32: {
        uint8_t* p = row + ux * 4;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = 0;
        return;
    }
    case PixelFormat::Bgra32: {
        uint8_t* p = row + ux * 4;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
        return;
    }
    }
}

// The colour word of palette entry i (black past the end of a short palette).
[[nodiscard]] uint32_t paletteWord(const Bitmap& bm, uint32_t i);

// Colour words to the values of one target bitmap: the word itself on colour formats, the nearest
// palette index (Bitmap::nearestIndex, remembered in a small direct-mapped cache) on Pal8 and
// Mono1.
class TargetColours {
public:
    explicit TargetColours(const Bitmap& dst);
    [[nodiscard]] uint32_t value(uint32_t word);
    [[nodiscard]] Kind kind() const { return kind_; }

private:
    const Bitmap& dst_;
    Kind kind_;
    static constexpr std::size_t kSlots = 4096;
    std::vector<uint32_t> keys_;
    std::vector<uint8_t> indexes_;
};

// Source pixels as target values and as colour words, by the conversion rules of BlitCore.h.
class SourceReader {
public:
    SourceReader(const Bitmap& src, const Bitmap& dst, const BlitContext& ctx,
                 TargetColours& target);
    [[nodiscard]] const Bitmap& bitmap() const { return src_; }
    // The target value of source pixel (x, y) (inside the source).
    [[nodiscard]] uint32_t value(int32_t x, int32_t y);
    // Its colour word: for a Mono1 target black or white after the colour-to-mono rule, otherwise
    // the colour it stands for (a Mono1 source's text and background colours).
    [[nodiscard]] uint32_t colour(int32_t x, int32_t y) const;
    // Its own colour 0x00BBGGRR (palette colour for Mono1 and Pal8).
    [[nodiscard]] int32_t ownColour(int32_t x, int32_t y) const;
    // The colour word as a colour target sees it, whatever the target (for blending).
    [[nodiscard]] uint32_t blendColour(int32_t x, int32_t y) const;

private:
    const Bitmap& src_;
    TargetColours& target_;
    Kind srcKind_;
    Kind dstKind_;
    uint32_t srcBack_ = 0;            // the source background as 0x00RRGGBB in word layout
    std::vector<uint32_t> lut_;       // palette sources: index to target value
    std::vector<uint32_t> colourLut_; // palette sources: index to colour word (target domain)
    std::vector<uint32_t> blendLut_;  // palette sources: index to colour word (colour domain)
};

// The brush as target values, one pattern row at a time.
class PatternReader {
public:
    PatternReader(const BlitBrush& brush, const BlitContext& ctx, TargetColours& target);
    [[nodiscard]] bool present() const { return present_; }
    // Prepares target row y; then value(x) gives the pattern value at (x, y).
    void setRow(int32_t y);
    [[nodiscard]] uint32_t value(int32_t x) const;

private:
    bool present_ = false;
    bool solid_ = true;
    uint32_t solidValue_ = 0;
    const Bitmap* pattern_ = nullptr;
    TPoint origin_{};
    std::vector<uint32_t> wordLut_; // Mono1/Pal8 patterns: index to colour word
    TargetColours& target_;
    std::vector<uint32_t> row_;
};

struct Span {
    int32_t x0 = 0;
    int32_t x1 = 0;
};

// The clip as sorted, disjoint spans per row, within an area (the visible target rectangle).
class ClipSpans {
public:
    ClipSpans(const std::vector<TRect>* clip, const TRect& area);
    [[nodiscard]] bool empty() const { return bands_.empty(); }
    // The bounding box of all spans.
    [[nodiscard]] const TRect& bounds() const { return bounds_; }
    // The spans of row y (empty outside the clip).
    [[nodiscard]] const std::vector<Span>& row(int32_t y) const;

private:
    struct Band {
        int32_t y0 = 0;
        int32_t y1 = 0;
        std::vector<Span> spans;
    };
    std::vector<Band> bands_;
    std::vector<Span> none_;
    TRect bounds_{};
};

// The target rectangle [x0, x0 + w) x [y0, y0 + h) (64-bit, may be far outside) within the
// bitmap; empty when they share no pixel.
[[nodiscard]] TRect visibleArea(const Bitmap& dst, int64_t x0, int64_t y0, int64_t w, int64_t h);

// Calls f(y0, y1) for each strip of rows of the visible rows [vy0, vy1). Strips are cut from the
// transfer's first row top with rows of rowWidth pixels, at most blitStripPixels() per strip and
// at least one row.
template <class F>
void forEachStrip(int64_t top, int64_t rowWidth, int32_t vy0, int32_t vy1, F&& f) {
    if (vy1 <= vy0 || rowWidth <= 0)
        return;
    const int64_t rows = std::max<int64_t>(1, blitStripPixels() / rowWidth);
    int64_t k = (vy0 - top) / rows;
    for (int64_t s = top + k * rows; s < vy1; s += rows) {
        const auto y0 = static_cast<int32_t>(std::max<int64_t>(s, vy0));
        const auto y1 = static_cast<int32_t>(std::min<int64_t>(s + rows, vy1));
        if (y0 < y1)
            f(y0, y1);
    }
}

// One axis of a rectangle-to-rectangle mapping, normalised to positive extents: target pixels
// dst0 .. dst0 + W - 1 and source pixels src0 .. src0 + S - 1; mirror reverses the target order.
struct Axis {
    int64_t dst0 = 0;
    int64_t W = 0;
    int64_t src0 = 0;
    int64_t S = 0;
    bool mirror = false;

    // The target index (before mirroring) of device coordinate X.
    [[nodiscard]] int64_t index(int64_t X) const {
        const int64_t i = X - dst0;
        return mirror ? W - 1 - i : i;
    }
    // The source pixel under the centre of target index i.
    [[nodiscard]] int64_t nearest(int64_t i) const {
        return src0 + static_cast<int64_t>(floorDiv(i128{2 * i + 1} * S, i128{2} * W));
    }
    // The first source pixel whose centre maps into target index i (i = W gives the end).
    [[nodiscard]] int64_t groupStart(int64_t i) const {
        return src0 + static_cast<int64_t>(ceilDiv(i128{2} * i * S - W, i128{2} * W));
    }
};
[[nodiscard]] Axis makeAxis(int64_t x, int64_t w, int64_t xs, int64_t ws);

} // namespace qv::plat::gfx::blitp
