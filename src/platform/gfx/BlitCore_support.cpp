/*
 * Supplies the building blocks of pixel transfers: raster operations, conversion of source and
 * brush colours to target values, clip spans and axis mapping. TargetColours is where colours
 * become stored values; SourceReader and PatternReader keep a reference to one, so it must outlive
 * them. Both readers build their lookup tables in the constructor, which leaves little work per
 * pixel, but a PatternReader also needs setRow before the values of a row are read. ClipSpans
 * works inside a target area such as visibleArea returns, and the strip limit is the one piece of
 * global state.
 */
#include "platform/gfx/BlitCore_p.h"

#include <algorithm>
#include <atomic>

namespace qv::plat::gfx {

namespace {
// Relaxed ordering is enough because no other data is published through this number.
std::atomic<int64_t> gStripPixels{25'000'000};
} // namespace

int64_t blitStripPixels() {
    return gStripPixels.load(std::memory_order_relaxed);
}

// Returns the previous limit so that a caller can put it back. Zero and negative requests become
// 1, which makes forEachStrip hand out single rows.
int64_t setBlitStripPixels(int64_t pixels) {
    return gStripPixels.exchange(std::max<int64_t>(1, pixels), std::memory_order_relaxed);
}

// Works on all 32 bits whatever the format, so the result can carry bits the target does not
// store: ~s for a Mono1 value of 1 is 0xFFFFFFFE. Mask it with valueMask where that matters.
uint32_t applyRop3(uint8_t op, uint32_t p, uint32_t s, uint32_t d) {
    // The codes the program uses by name are spelled out; the rest go through the truth table:
    // minterm i (bit i of op) stands for P = bit 2 of i, S = bit 1, D = bit 0.
    switch (op) {
    case 0x00:
        return 0;
    case 0xFF:
        return ~0u;
    case 0xCC:
        return s;
    case 0xAA:
        return d;
    case 0xF0:
        return p;
    case 0xEE:
        return s | d;
    case 0x88:
        return s & d;
    case 0x66:
        return s ^ d;
    case 0x44:
        return s & ~d;
    case 0x33:
        return ~s;
    case 0x11:
        return ~(s | d);
    case 0xC0:
        return p & s;
    case 0xBB:
        return ~s | d;
    // False only for P = 0, S = 1, D = 0, which is minterm 2; 0xFF without bit 2 is 0xFB.
    case 0xFB:
        return p | ~s | d;
    case 0x5A:
        return p ^ d;
    case 0x55:
        return ~d;
    default:
        break;
    }
    uint32_t r = 0;
    // ORs together the minterms whose bit is set. For 0xB8 these are 3, 4, 5 and 7: 3 and 7
    // combine to s & d, 4 and 5 to p & ~s.
    for (unsigned i = 0; i < 8; ++i) {
        if ((static_cast<unsigned>(op) >> i) & 1u)
            r |= ((i & 4u) ? p : ~p) & ((i & 2u) ? s : ~s) & ((i & 1u) ? d : ~d);
    }
    return r;
}

} // namespace qv::plat::gfx

namespace qv::plat::gfx::blitp {

uint32_t valueMask(PixelFormat f) {
    switch (f) {
    case PixelFormat::Mono1:
        return 1u;
    case PixelFormat::Pal8:
        return 0xFFu;
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
        return 0x00FFFFFFu;
    case PixelFormat::Bgra32:
        return 0xFFFFFFFFu;
    }
    return 0xFFFFFFFFu;
}

uint32_t paletteWord(const Bitmap& bm, uint32_t i) {
    const auto& pal = bm.palette();
    // Pixel bytes can exceed a short palette, and the table builders below ask for all 256
    // entries.
    if (i >= pal.size())
        return kBlackWord;
    const RGBQuad& q = pal[i];
    return q.b | (uint32_t{q.g} << 8) | (uint32_t{q.r} << 16) | 0xFF000000u;
}

TargetColours::TargetColours(const Bitmap& dst) : dst_(dst), kind_(kindOf(dst.format())) {
    if (kind_ != Kind::Rgb) {
        // Keys looked up have only 24 bits, so the all-ones filler never matches and each slot
        // starts as a miss.
        keys_.assign(kSlots, 0xFFFFFFFFu);
        indexes_.assign(kSlots, 0);
    }
}

uint32_t TargetColours::value(uint32_t word) {
    if (kind_ == Kind::Rgb)
        return word;
    // Alpha plays no part in the palette match, so words differing only in alpha share an entry.
    const uint32_t key = word & 0x00FFFFFFu;
    // The 32-bit product shifted by 20 leaves 12 bits, one of the 4096 slots; key 1 goes to slot
    // 2531. A colliding colour simply replaces the slot's previous one. Nothing resets the cache,
    // so the target's palette must stay the same while this object is in use.
    const std::size_t slot = ((key * 2654435761u) >> 20) & (kSlots - 1);
    if (keys_[slot] != key) {
        keys_[slot] = key;
        indexes_[slot] = static_cast<uint8_t>(dst_.nearestIndex(colorrefOf(word)));
    }
    return indexes_[slot];
}

SourceReader::SourceReader(const Bitmap& src, const Bitmap& dst, const BlitContext& ctx,
                           TargetColours& target)
    : src_(src), target_(target), srcKind_(kindOf(src.format())), dstKind_(kindOf(dst.format())),
      srcBack_(wordOf(ctx.sourceBackColour) & 0x00FFFFFFu) {
    // The tables depend on the source kind. Colour sources leave all three empty, which is how the
    // read methods know to work on the raw word instead.
    if (srcKind_ == Kind::Mono) {
        blendLut_ = {wordOf(ctx.textColour), wordOf(ctx.backColour)};
        if (dstKind_ == Kind::Mono) {
            // Mono to mono copies the bits as they are; the text and background colours affect
            // only blendLut_ here.
            lut_ = {0u, 1u};
            colourLut_ = {kBlackWord, kWhiteWord};
        } else {
            colourLut_ = blendLut_;
            lut_ = {target_.value(colourLut_[0]), target_.value(colourLut_[1])};
        }
    } else if (srcKind_ == Kind::Index) {
        // With equal palettes the index is kept. A nearest-colour search could move a pixel to
        // another entry of the same colour.
        const bool samePalette = dstKind_ == Kind::Index && src.palette() == dst.palette();
        // Full size even for a short palette, so that every byte a Pal8 pixel can hold is a valid
        // index.
        lut_.resize(256);
        colourLut_.resize(256);
        blendLut_.resize(256);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t w = paletteWord(src, i);
            blendLut_[i] = w;
            if (dstKind_ == Kind::Mono) {
                // Colour-to-mono rule: the source background becomes 1, everything else 0. Alpha
                // is masked off on both sides of the comparison.
                const bool back = (w & 0x00FFFFFFu) == srcBack_;
                lut_[i] = back ? 1u : 0u;
                colourLut_[i] = back ? kWhiteWord : kBlackWord;
            } else {
                colourLut_[i] = w;
                lut_[i] = samePalette ? i : target_.value(w);
            }
        }
    }
}

uint32_t SourceReader::value(int32_t x, int32_t y) {
    const uint32_t raw = readRaw(src_.scanLine(y), x, src_.format());
    if (!lut_.empty())
        return lut_[raw];
    switch (dstKind_) {
    case Kind::Mono:
        return (raw & 0x00FFFFFFu) == srcBack_ ? 1u : 0u;
    case Kind::Index:
        return target_.value(raw);
    case Kind::Rgb:
        break;
    }
    // The raw word passes unchanged to a colour target, including the alpha of a Bgra32 source.
    return raw;
}

uint32_t SourceReader::colour(int32_t x, int32_t y) const {
    const uint32_t raw = readRaw(src_.scanLine(y), x, src_.format());
    if (!colourLut_.empty())
        return colourLut_[raw];
    if (dstKind_ == Kind::Mono)
        return (raw & 0x00FFFFFFu) == srcBack_ ? kWhiteWord : kBlackWord;
    return raw;
}

// Differs from colour() for a Mono1 target: the result keeps the real colours instead of being
// reduced to black or white.
uint32_t SourceReader::blendColour(int32_t x, int32_t y) const {
    const uint32_t raw = readRaw(src_.scanLine(y), x, src_.format());
    if (!blendLut_.empty())
        return blendLut_[raw];
    return raw;
}

int32_t SourceReader::ownColour(int32_t x, int32_t y) const {
    const uint32_t raw = readRaw(src_.scanLine(y), x, src_.format());
    // Uses the bitmap's own palette even for Mono1, where the other readers substitute the
    // context's text and background colours.
    if (srcKind_ != Kind::Rgb)
        return colorrefOf(paletteWord(src_, raw));
    return colorrefOf(raw);
}

PatternReader::PatternReader(const BlitBrush& brush, const BlitContext& ctx, TargetColours& target)
    : target_(target) {
    switch (brush.kind) {
    case BlitBrush::Kind::None:
        return;
    case BlitBrush::Kind::Solid:
        present_ = true;
        solidValue_ = target_.value(wordOf(brush.colour));
        return;
    case BlitBrush::Kind::Pattern:
        break;
    }
    // A missing or empty pattern counts as no brush, so present() stays false. Otherwise only the
    // pointer is kept, and the pattern must outlive the reader.
    if (brush.pattern == nullptr || brush.pattern->empty())
        return;
    present_ = true;
    solid_ = false;
    pattern_ = brush.pattern;
    origin_ = brush.origin;
    if (pattern_->format() == PixelFormat::Mono1) {
        // A negative monoZero or monoOne means the brush sets no colour for that bit, and the
        // context's text or background colour takes its place.
        wordLut_ = {wordOf(brush.monoZero >= 0 ? brush.monoZero : ctx.textColour),
                    wordOf(brush.monoOne >= 0 ? brush.monoOne : ctx.backColour)};
    } else if (pattern_->format() == PixelFormat::Pal8) {
        wordLut_.resize(256);
        for (uint32_t i = 0; i < 256; ++i)
            wordLut_[i] = paletteWord(*pattern_, i);
    }
}

namespace {
int32_t wrap(int64_t v, int32_t n) {
    // The remainder takes the sign of v, so coordinates left of or above the origin need the
    // correction: -3 with n = 8 becomes 5. n must be positive.
    const int64_t m = v % n;
    return static_cast<int32_t>(m < 0 ? m + n : m);
}
} // namespace

void PatternReader::setRow(int32_t y) {
    if (!present_ || solid_)
        return;
    const int32_t w = pattern_->width();
    const int32_t py = wrap(int64_t{y} - origin_.y, pattern_->height());
    const uint8_t* row = pattern_->scanLine(py);
    // Converts one whole pattern row to target values, so that value(x) is just an index however
    // often the pattern repeats across the target. Solid brushes skip this.
    row_.resize(static_cast<std::size_t>(w));
    for (int32_t px = 0; px < w; ++px) {
        const uint32_t raw = readRaw(row, px, pattern_->format());
        const uint32_t word = wordLut_.empty() ? raw : wordLut_[raw];
        row_[static_cast<std::size_t>(px)] = target_.value(word);
    }
}

uint32_t PatternReader::value(int32_t x) const {
    if (solid_)
        return solidValue_;
    return row_[static_cast<std::size_t>(wrap(int64_t{x} - origin_.x, pattern_->width()))];
}

ClipSpans::ClipSpans(const std::vector<TRect>* clip, const TRect& area) {
    if (area.isEmpty())
        return;
    // A null clip means no restriction, whereas an empty list ends up with no bands and lets
    // nothing through.
    if (clip == nullptr) {
        bands_.push_back({area.top, area.bottom, {Span{area.left, area.right}}});
        bounds_ = area;
        return;
    }
    std::vector<TRect> rects;
    rects.reserve(clip->size());
    std::vector<int32_t> ys;
    for (const TRect& r : *clip) {
        const TRect c = TRect::intersect(r, area);
        if (c.isEmpty())
            continue;
        rects.push_back(c);
        // Between two neighbouring boundaries the set of covering rectangles cannot change, so one
        // span list serves the whole band. Rectangles [0, 10) x [0, 4) and [5, 15) x [2, 6) give
        // boundaries 0, 2, 4, 6 and the spans [0, 10), [0, 15) and [5, 15).
        ys.push_back(c.top);
        ys.push_back(c.bottom);
    }
    if (rects.empty())
        return;
    std::sort(rects.begin(), rects.end(),
              [](const TRect& a, const TRect& b) { return a.top < b.top; });
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    // Sweep down the band boundaries, keeping the rectangles that span the current band.
    std::vector<TRect> active;
    std::size_t next = 0;
    std::vector<Span> spans;
    for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
        const int32_t y0 = ys[k];
        const int32_t y1 = ys[k + 1];
        // Sorting by top lets next move forward only, so each rectangle enters the active list
        // once.
        while (next < rects.size() && rects[next].top <= y0)
            active.push_back(rects[next++]);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [y0](const TRect& r) { return r.bottom <= y0; }),
                     active.end());
        spans.clear();
        for (const TRect& r : active)
            spans.push_back({r.left, r.right});
        // A vertical gap between rectangles stores no band, so every stored band has at least one
        // span.
        if (spans.empty())
            continue;
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.x0 < b.x0; });
        std::vector<Span> merged;
        for (const Span& s : spans) {
            // Touching spans merge as well as overlapping ones: [0, 5) and [5, 9) become [0, 9).
            // This keeps a pixel from being visited twice where clip rectangles overlap.
            if (!merged.empty() && s.x0 <= merged.back().x1)
                merged.back().x1 = std::max(merged.back().x1, s.x1);
            else
                merged.push_back(s);
        }
        // Extends the previous band when the rows are adjacent and the spans identical, which
        // keeps the list short for row().
        if (!bands_.empty() && bands_.back().y1 == y0 &&
            std::equal(merged.begin(), merged.end(), bands_.back().spans.begin(),
                       bands_.back().spans.end(),
                       [](const Span& a, const Span& b) { return a.x0 == b.x0 && a.x1 == b.x1; })) {
            bands_.back().y1 = y1;
        } else {
            bands_.push_back({y0, y1, std::move(merged)});
        }
    }
    for (const Band& b : bands_) {
        bounds_ = TRect::unite(bounds_, TRect{b.spans.front().x0, b.y0, b.spans.back().x1, b.y1});
    }
}

const std::vector<Span>& ClipSpans::row(int32_t y) const {
    // Finds the first band starting below y and steps back one. That band may already have ended:
    // with bands [0, 2) and [5, 9), row 3 steps back to the first and yields none_. The returned
    // reference belongs to this object.
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y,
                               [](int32_t v, const Band& b) { return v < b.y0; });
    if (it == bands_.begin())
        return none_;
    --it;
    return y < it->y1 ? it->spans : none_;
}

TRect visibleArea(const Bitmap& dst, int64_t x0, int64_t y0, int64_t w, int64_t h) {
    // Clamping happens in 64 bits, before the casts; afterwards the edges lie within the bitmap's
    // size and fit 32 bits. A zero or negative w or h gives the empty rectangle.
    const int64_t l = std::max<int64_t>(x0, 0);
    const int64_t t = std::max<int64_t>(y0, 0);
    const int64_t r = std::min<int64_t>(x0 + w, dst.width());
    const int64_t b = std::min<int64_t>(y0 + h, dst.height());
    if (l >= r || t >= b)
        return TRect{};
    return TRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                 static_cast<int32_t>(b)};
}

Axis makeAxis(int64_t x, int64_t w, int64_t xs, int64_t ws) {
    Axis a;
    const bool flipDst = w < 0;
    const bool flipSrc = ws < 0;
    // A negative extent covers x + w + 1 .. x: the pixel at the origin is the first one of
    // the mirrored run.
    a.dst0 = flipDst ? x + w + 1 : x;
    a.W = flipDst ? -w : w;
    a.src0 = flipSrc ? xs + ws + 1 : xs;
    a.S = flipSrc ? -ws : ws;
    // Two negative extents cancel out, since both runs are then reversed. An extent of 0 is passed
    // through, but Axis::nearest and groupStart divide by W, so it must be ruled out before they
    // are called.
    a.mirror = flipDst != flipSrc;
    return a;
}

} // namespace qv::plat::gfx::blitp
