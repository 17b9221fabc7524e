/*
 * Checks the software blitter by building tiny bitmaps from literal colours, running one blit call
 * on them and reading the pixels back. The expected values are either worked out by hand or taken
 * from a second route to the same picture, such as an unclipped, unmirrored or uncut run.
 * BlitContext carries the clip, brush, colours and stretch mode into the calls, and a call that
 * refuses its arguments returns false. Colours keep red in the low byte, while raw 32-bit pixels
 * read as 0xAARRGGBB, so the two are not interchangeable. The strip size is the one setting that
 * outlives a call, so a test that changes it must put it back.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace gfx_blit_test {

using namespace qv::plat;
using namespace qv::plat::gfx;

namespace {

// Colour values hold red in bits 0 to 7, green in bits 8 to 15 and blue in bits 16 to 23, which is
// why pure red is 0x0000FF and pure blue is 0xFF0000.
constexpr int32_t kBlack = 0x000000;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kMagenta = 0xFF00FF;

// Equal channels make the value independent of red and blue order, and on the default palette of a
// Pal8 bitmap grey(v) sits at index v, so one number serves as colour, byte and index.
int32_t grey(int v) {
    return RGB(v, v, v);
}

// A bitmap filled row by row from colours (set through setPixel, so palettes map them).
Bitmap make(PixelFormat f, int32_t w, int32_t h, const std::vector<int32_t>& colours) {
    // The list is in row order, top row first, and at() throws if it holds fewer than w * h
    // colours, so a miscounted test table fails loudly instead of reading past the end.
    Bitmap bm(w, h, f);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            bm.setPixel(x, y, colours.at(static_cast<std::size_t>(y * w + x)));
    return bm;
}

// Goes through make, so on a Pal8 bitmap the colour ends up as the palette entry that setPixel
// picks for it.
Bitmap filled(PixelFormat f, int32_t w, int32_t h, int32_t colour) {
    return make(f, w, h, std::vector<int32_t>(static_cast<std::size_t>(w * h), colour));
}

// Returns the colours in the same row order that make takes, so a result can be compared directly
// with a literal list. Palette entries and mono bits come back as colours; a difference in alpha
// does not show here.
std::vector<int32_t> pixels(const Bitmap& bm) {
    std::vector<int32_t> out;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            out.push_back(bm.pixel(x, y));
    return out;
}

// Reads what is stored rather than the colour it stands for: 0 or 1 on Mono1 and the palette index
// on Pal8. That tells apart two indexes that share a colour.
std::vector<int> bits(const Bitmap& bm) {
    std::vector<int> out;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            out.push_back(static_cast<int>(bm.rawPixel(x, y)));
    return out;
}

// Sets the bits raw, so no colour matching is involved. The width is the length of the list.
Bitmap monoRow(const std::vector<int>& b) {
    Bitmap bm(static_cast<int32_t>(b.size()), 1, PixelFormat::Mono1);
    for (std::size_t i = 0; i < b.size(); ++i)
        bm.setRawPixel(static_cast<int32_t>(i), 0, static_cast<uint32_t>(b[i]));
    return bm;
}

// Only the stretch mode differs from a default context: there is no clip, and the brush stays
// hollow.
BlitContext withMode(int mode) {
    BlitContext ctx;
    ctx.stretchMode = mode;
    return ctx;
}

// Sets the strip size for one test and puts it back.
class StripLimit {
public:
    // setBlitStripPixels returns the previous limit, which the destructor hands back. An ASSERT
    // that leaves the test early therefore still restores it, and nested limits unwind in the
    // right order. Copying is deleted because each copy would restore the limit again at its own
    // end of life.
    explicit StripLimit(int64_t pixels) : old_(setBlitStripPixels(pixels)) {}
    ~StripLimit() { setBlitStripPixels(old_); }
    StripLimit(const StripLimit&) = delete;
    StripLimit& operator=(const StripLimit&) = delete;

private:
    int64_t old_;
};

// A deterministic colour pattern.
Bitmap noise(PixelFormat f, int32_t w, int32_t h, uint32_t seed) {
    Bitmap bm(w, h, f);
    uint32_t s = seed;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // A linear congruential step in unsigned arithmetic, where overflow wraps modulo 2^32
            // and is well defined. The same seed thus gives the same picture on every run and
            // platform.
            s = s * 1664525u + 1013904223u;
            // The shift drops the low eight bits, which repeat with short periods when the modulus
            // is a power of two, and leaves 24 bits, just enough for one colour.
            bm.setPixel(x, y, static_cast<int32_t>(s >> 8) & 0xFFFFFF);
        }
    return bm;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ROP3

// The pixel memory itself: a copy owns its bytes, a move leaves an empty bitmap, and a resize
// gives zero bytes whether the memory grows, shrinks or is kept (above the huge-page size too).
TEST(BitmapMemory, CopiesOwnTheirPixelsAndEveryResizeStartsFromZeros) {
    // Six distinct colours let a pixel read from the wrong place show up as a wrong value.
    Bitmap a = make(PixelFormat::Bgr24, 3, 2, {kRed, kGreen, kBlue, kWhite, kMagenta, grey(7)});
    Bitmap copy = a;
    // Writing to the original after the copy tells owned memory from shared memory: with shared
    // bytes copy.pixel(0, 0) would turn black as well.
    a.setPixel(0, 0, kBlack);
    EXPECT_EQ(copy.pixel(0, 0), kRed);
    EXPECT_EQ(copy.pixel(2, 1), grey(7));
    // The target of the assignment starts larger and in another format, so the assignment has to
    // replace size and format as well as the pixels.
    Bitmap big = filled(PixelFormat::Bgrx32, 9, 9, kWhite);
    big = copy;
    EXPECT_EQ(big.sizeBytes(), copy.sizeBytes());
    EXPECT_EQ(big.pixel(1, 0), kGreen);
    Bitmap moved = std::move(copy);
    EXPECT_EQ(moved.pixel(1, 1), kMagenta);
    EXPECT_EQ(copy.sizeBytes(), 0U);
    // A bitmap that was moved from has no bytes but must still accept a new value.
    copy = moved;
    EXPECT_EQ(copy.pixel(2, 0), kBlue);

    // Walks the whole block, including any padding at the row ends, which pixel() could not reach.
    const auto allZero = [](const Bitmap& b) {
        for (std::size_t i = 0; i < b.sizeBytes(); ++i)
            if (b.bits()[i] != 0)
                return false;
        return true;
    };
    Bitmap r = filled(PixelFormat::Bgr24, 40, 30, kWhite);
    // The steps are, in order: same size, smaller, larger again, much larger, one row fewer and
    // tiny. 1200 x 1200 at three bytes a pixel is 4,320,000 bytes, so the fourth and fifth steps
    // exercise large allocations.
    const struct {
        int32_t w, h;
    } sizes[] = {{40, 30}, {10, 5}, {40, 30}, {1200, 1200}, {1200, 1199}, {3, 3}};
    for (const auto& s : sizes) {
        // The non-zero filler makes stale bytes visible. Without it, memory that was merely kept
        // from the round before would already be zero and the check would prove nothing.
        r.fillBytes(0xAB);
        r.resize(s.w, s.h, PixelFormat::Bgr24);
        EXPECT_EQ(r.sizeBytes(),
                  strideFor(s.w, PixelFormat::Bgr24) * static_cast<std::size_t>(s.h));
        EXPECT_TRUE(allZero(r)) << s.w << " x " << s.h;
    }
}

// Bit i of the three operands spells i in binary as P, S, D. For i = 6, which is 110, P and S have
// the bit set and D does not, so bit 6 of the result is the code's answer for that combination.
TEST(BlitRop, EveryCodeIsItsOwnTruthTable) {
    // P = 0xF0, S = 0xCC, D = 0xAA enumerate the eight minterms, so the result is the code byte.
    for (unsigned op = 0; op < 256; ++op)
        EXPECT_EQ(applyRop3(static_cast<uint8_t>(op), 0xF0, 0xCC, 0xAA) & 0xFF, op) << op;
}

TEST(BlitRop, NamedCodesOnKnownBytes) {
    // Worked by hand with P = 0x3C, S = 0x5A, D = 0x66, through the whole blit on a Bgr24 and a
    // Pal8 target (grey palette: index ROPs equal byte ROPs here).
    struct Row {
        const char* name;
        uint32_t rop;
        int expected;
    };
    // For example SRCERASE is S and not D: 0x5A & 0x99 = 0x18. MERGEPAINT is not S or D: 0xA5 |
    // 0x66 = 0xE7. The last row picks bit by bit: (0x5A & 0x3C) | (0xA5 & 0x66) = 0x18 | 0x24 =
    // 0x3C.
    const Row rows[] = {
        {"SRCCOPY", SRCCOPY, 0x5A},         {"SRCPAINT", SRCPAINT, 0x7E},
        {"SRCAND", SRCAND, 0x42},           {"SRCINVERT", SRCINVERT, 0x3C},
        {"SRCERASE", SRCERASE, 0x18},       {"NOTSRCCOPY", NOTSRCCOPY, 0xA5},
        {"NOTSRCERASE", NOTSRCERASE, 0x81}, {"MERGECOPY", MERGECOPY, 0x18},
        {"MERGEPAINT", MERGEPAINT, 0xE7},   {"PATCOPY", PATCOPY, 0x3C},
        {"PATPAINT", PATPAINT, 0xFF},       {"PATINVERT", PATINVERT, 0x5A},
        {"DSTINVERT", DSTINVERT, 0x99},     {"BLACKNESS", BLACKNESS, 0x00},
        {"WHITENESS", WHITENESS, 0xFF},     {"S ? P : D (0xE2)", 0x00E20746, 0x3C},
    };
    const Bitmap src = filled(PixelFormat::Bgr24, 1, 1, grey(0x5A));
    BlitContext ctx;
    ctx.brush = BlitBrush::solid(grey(0x3C));
    for (const Row& r : rows) {
        for (PixelFormat f : {PixelFormat::Bgr24, PixelFormat::Pal8}) {
            // The target is an operand too, so each code needs a fresh one; otherwise the result
            // of one row would become D of the next.
            Bitmap dst = filled(f, 1, 1, grey(0x66));
            EXPECT_TRUE(blit::bitBlt(dst, 0, 0, 1, 1, &src, 0, 0, r.rop, ctx));
            EXPECT_EQ(dst.pixel(0, 0), grey(r.expected)) << r.name;
        }
    }
}

TEST(BlitRop, OperandsAndRefusals) {
    EXPECT_TRUE(ropUsesSource(SRCCOPY));
    EXPECT_FALSE(ropUsesSource(PATINVERT));
    EXPECT_TRUE(ropUsesPattern(MERGECOPY));
    EXPECT_FALSE(ropUsesPattern(SRCINVERT));
    EXPECT_FALSE(ropUsesDest(NOTSRCCOPY));
    EXPECT_TRUE(ropUsesDest(DSTINVERT));

    // Green inverted is 0xFF00FF, which is magenta. The comparison after the inversion also shows
    // that the refused SRCCOPY before it wrote nothing to the second pixel.
    Bitmap dst = filled(PixelFormat::Bgr24, 2, 1, kGreen);
    EXPECT_FALSE(blit::bitBlt(dst, 0, 0, 2, 1, nullptr, 0, 0, SRCCOPY, {}));
    // A ROP that reads no source needs none.
    EXPECT_TRUE(blit::bitBlt(dst, 0, 0, 1, 1, nullptr, 0, 0, DSTINVERT, {}));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kMagenta, kGreen}));
    // A hollow brush paints nothing.
    EXPECT_TRUE(blit::bitBlt(dst, 0, 0, 2, 1, nullptr, 0, 0, PATCOPY, {}));
    // A hollow brush is not an error: the call returns true and leaves the pixels as they were.
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kMagenta, kGreen}));
}

// A source without alpha counts as opaque, so SRCCOPY stores 0xFF in the top byte.
TEST(BlitRop, AlphaOfBgra32TargetsTakesPartInTheRop) {
    const Bitmap src = filled(PixelFormat::Bgr24, 1, 1, RGB(1, 2, 3));
    Bitmap dst(2, 1, PixelFormat::Bgra32);
    ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 1, 1, &src, 0, 0, SRCCOPY, {}));
    EXPECT_EQ(dst.rawPixel(0, 0), 0xFF010203u); // opaque
    // The start value has alpha 0x80, so BLACKNESS must clear all four bytes; a blit that spared
    // alpha would leave 0x80000000.
    dst.setRawPixel(1, 0, 0x80112233u);
    ASSERT_TRUE(blit::bitBlt(dst, 1, 0, 1, 1, nullptr, 0, 0, BLACKNESS, {}));
    EXPECT_EQ(dst.rawPixel(1, 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Clip, brushes, overlap

TEST(BlitClip, OverlappingRectanglesCountOnceAndEmptyClipsEverything) {
    Bitmap dst = filled(PixelFormat::Bgr24, 5, 1, kBlack);
    // Right edges are exclusive, so the rectangles cover x = 0 to 2 and x = 1 to 3 and share
    // pixels 1 and 2. DSTINVERT exposes double work, since inverting those two twice would bring
    // them back to black.
    const std::vector<TRect> clip{{0, 0, 3, 1}, {1, 0, 4, 1}};
    BlitContext ctx;
    ctx.clip = &clip;
    ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 5, 1, nullptr, 0, 0, DSTINVERT, ctx));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kWhite, kWhite, kWhite, kWhite, kBlack}));

    // An empty list differs from no list. A null clip pointer lets the whole target through,
    // whereas a list with no rectangles lets nothing through, and the call still succeeds.
    const std::vector<TRect> none;
    ctx.clip = &none;
    ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 5, 1, nullptr, 0, 0, DSTINVERT, ctx));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kWhite, kWhite, kWhite, kWhite, kBlack}));
}

// The sampling positions must come from the full target rectangle. Were they worked out from the
// clipped part, the picture would shift or rescale inside each clip rectangle.
TEST(BlitClip, ClippingKeepsTheMapping) {
    const Bitmap src = noise(PixelFormat::Bgr24, 7, 5, 3);
    for (int mode : {COLORONCOLOR, HALFTONE, BLACKONWHITE}) {
        Bitmap whole = filled(PixelFormat::Bgr24, 11, 9, kBlack);
        Bitmap part = whole;
        BlitContext ctx = withMode(mode);
        // The extents -2, 13 and 8, -7 cover columns -2 to 10 and rows 2 to 8, so the picture
        // hangs over the left edge and is upside down while it is being clipped.
        ASSERT_TRUE(blit::stretchBlt(whole, -2, 8, 13, -7, &src, 0, 0, 7, 5, SRCCOPY, ctx));
        const std::vector<TRect> clip{{3, 2, 6, 4}, {5, 5, 20, 6}};
        ctx.clip = &clip;
        ASSERT_TRUE(blit::stretchBlt(part, -2, 8, 13, -7, &src, 0, 0, 7, 5, SRCCOPY, ctx));
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 11; ++x) {
                const bool in = clip[0].contains({x, y}) || clip[1].contains({x, y});
                // Inside the clip the pixel must equal the unclipped picture, and outside it must
                // still have the starting black. The second clip rectangle also runs past the
                // right edge of the bitmap.
                EXPECT_EQ(part.pixel(x, y), in ? whole.pixel(x, y) : kBlack)
                    << "mode " << mode << " at " << x << "," << y;
            }
    }
}

TEST(BlitBrush, MonoPatternTilesFromTheBrushOrigin) {
    // Pattern bits: row 0 = 0 1, row 1 = 1 0. Target pixel (x, y) takes ((x - 1) mod 2, y mod 2).
    Bitmap pat(2, 2, PixelFormat::Mono1);
    // With the origin at x = 1, target (0, 0) takes pattern column (0 - 1) mod 2 = 1, whose bit is
    // 1, and so gets the background blue. The remainder has to wrap to 1; the % operator of C++
    // alone would give -1.
    pat.setRawPixel(1, 0, 1);
    pat.setRawPixel(0, 1, 1);
    Bitmap dst = filled(PixelFormat::Bgr24, 4, 2, kBlack);
    BlitContext ctx;
    ctx.textColour = kRed;
    ctx.backColour = kBlue;
    ctx.brush = BlitBrush::patterned(pat, {1, 0});
    ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 4, 2, nullptr, 0, 0, PATCOPY, ctx));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kBlue, kRed, kBlue, kRed, //
                                                 kRed, kBlue, kRed, kBlue}));

    // A hatch brush brings its own colours for the two bits.
    ctx.brush.monoZero = kGreen;
    // The brush's own pair wins over the text and background colours still set in ctx. The bits
    // are unchanged, so pixel 0 with bit 1 turns white and pixel 1 with bit 0 turns green.
    ctx.brush.monoOne = kWhite;
    ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 2, 1, nullptr, 0, 0, PATCOPY, ctx));
    EXPECT_EQ(dst.pixel(0, 0), kWhite);
    EXPECT_EQ(dst.pixel(1, 0), kGreen);
}

TEST(BlitOverlap, ScrollingWithinOneBitmapReadsTheOldPixels) {
    Bitmap bm = make(PixelFormat::Bgr24, 4, 1, {kRed, kGreen, kBlue, kWhite});
    // Moving right by one. An in-place copy from left to right would read the pixel it had just
    // written and smear red over the whole row.
    ASSERT_TRUE(blit::bitBlt(bm, 1, 0, 3, 1, &bm, 0, 0, SRCCOPY, {}));
    EXPECT_EQ(pixels(bm), (std::vector<int32_t>{kRed, kRed, kGreen, kBlue}));
    Bitmap mono = monoRow({1, 0, 0, 1});
    // Moving left is the opposite danger: a copy from right to left would spread the last 1 over
    // the row. Together the two cases rule out any one fixed copy direction without a buffer.
    ASSERT_TRUE(blit::bitBlt(mono, 0, 0, 3, 1, &mono, 1, 0, SRCCOPY, {}));
    EXPECT_EQ(bits(mono), (std::vector<int>{0, 0, 1, 1}));
}

TEST(BlitSource, OutsideTheSourceLeavesTheTarget) {
    const Bitmap src = make(PixelFormat::Bgr24, 2, 1, {kRed, kBlue});
    Bitmap dst = filled(PixelFormat::Bgr24, 4, 1, kGreen);
    // The source offset of -1 makes target pixels 0 and 3 read source columns -1 and 2, which do
    // not exist. Those pixels keep their green, and the call still succeeds.
    ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 4, 1, &src, -1, 0, SRCCOPY, {}));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kGreen, kRed, kBlue, kGreen}));
}

// ---------------------------------------------------------------------------------------------
// Format conversion

TEST(BlitFormats, ConversionsBetweenFormats) {
    const int32_t white = kWhite;
    // For a mono source, text and back are the colours for bits 0 and 1. For a colour source going
    // to mono, sourceBack is the one colour that becomes a 1 bit, and expected is read back as
    // colours.
    struct Row {
        const char* name;
        PixelFormat from;
        PixelFormat to;
        std::vector<int32_t> src;
        int32_t text;
        int32_t back;
        int32_t sourceBack;
        std::vector<int32_t> expected;
    };
    // The nearest grey to pure red minimises (255 - g)^2 + 2g^2, which gives g = 85; pure blue
    // gives the same by symmetry. In the mono to mono row the text and background colours are
    // swapped on purpose, so a conversion through colours would invert the bits.
    const Row rows[] = {
        {"Bgr24 to Pal8: nearest grey",
         PixelFormat::Bgr24,
         PixelFormat::Pal8,
         {grey(10), kRed},
         kBlack,
         white,
         white,
         {grey(10), grey(85)}},
        {"Pal8 to Bgr24: palette colour",
         PixelFormat::Pal8,
         PixelFormat::Bgr24,
         {grey(7), grey(250)},
         kBlack,
         white,
         white,
         {grey(7), grey(250)}},
        {"Bgr24 to Mono1: only the background colour is white",
         PixelFormat::Bgr24,
         PixelFormat::Mono1,
         {RGB(1, 2, 3), white},
         kBlack,
         white,
         RGB(1, 2, 3),
         {white, kBlack}},
        {"Mono1 to Bgr24: 0 text, 1 background",
         PixelFormat::Mono1,
         PixelFormat::Bgr24,
         {kBlack, white},
         kRed,
         kBlue,
         white,
         {kRed, kBlue}},
        {"Mono1 to Pal8: nearest of text and background",
         PixelFormat::Mono1,
         PixelFormat::Pal8,
         {kBlack, white},
         grey(30),
         grey(200),
         white,
         {grey(30), grey(200)}},
        {"Pal8 to Mono1: background colour",
         PixelFormat::Pal8,
         PixelFormat::Mono1,
         {grey(40), kBlack},
         kBlack,
         white,
         grey(40),
         {white, kBlack}},
        {"Mono1 to Mono1 copies bits",
         PixelFormat::Mono1,
         PixelFormat::Mono1,
         {kBlack, white},
         white,
         kBlack,
         kBlack,
         {kBlack, white}},
        {"Bgra32 to Bgr24",
         PixelFormat::Bgra32,
         PixelFormat::Bgr24,
         {RGB(1, 2, 3), RGB(4, 5, 6)},
         kBlack,
         white,
         white,
         {RGB(1, 2, 3), RGB(4, 5, 6)}},
        {"Bgr24 to Bgra32",
         PixelFormat::Bgr24,
         PixelFormat::Bgra32,
         {RGB(1, 2, 3), RGB(4, 5, 6)},
         kBlack,
         white,
         white,
         {RGB(1, 2, 3), RGB(4, 5, 6)}},
        {"Bgra32 to Mono1",
         PixelFormat::Bgra32,
         PixelFormat::Mono1,
         {grey(9), grey(10)},
         kBlack,
         white,
         grey(9),
         {white, kBlack}},
        {"Pal8 to Bgra32",
         PixelFormat::Pal8,
         PixelFormat::Bgra32,
         {grey(3), grey(4)},
         kBlack,
         white,
         white,
         {grey(3), grey(4)}},
        {"Bgrx32 to Pal8",
         PixelFormat::Bgrx32,
         PixelFormat::Pal8,
         {grey(60), RGB(0, 0, 255)},
         kBlack,
         white,
         white,
         {grey(60), grey(85)}},
    };
    for (const Row& r : rows) {
        // The source is written with setPixel, so mono sources given as black and white hold the
        // bits 0 and 1.
        const Bitmap src = make(r.from, 2, 1, r.src);
        Bitmap dst(2, 1, r.to);
        BlitContext ctx;
        ctx.textColour = r.text;
        ctx.backColour = r.back;
        ctx.sourceBackColour = r.sourceBack;
        ASSERT_TRUE(blit::bitBlt(dst, 0, 0, 2, 1, &src, 0, 0, SRCCOPY, ctx)) << r.name;
        EXPECT_EQ(pixels(dst), r.expected) << r.name;
    }
}

TEST(BlitFormats, PlainCopiesBetweenColourFormatsWriteWhatTheGeneralPathWrites) {
    // The general path is taken through a mask that is set everywhere: every pixel gets the
    // foreground copy, with the per-pixel operation that a plain copy goes without. Both go
    // through the same clip, with the source reaching only part of the target.
    const PixelFormat formats[] = {PixelFormat::Bgr24, PixelFormat::Bgrx32, PixelFormat::Bgra32};
    const std::vector<TRect> clip{{1, 0, 20, 9}, {4, 9, 30, 40}};
    // BLACKNESS is the background half of the ROP4 used with this mask, so a pixel wrongly taken
    // as unmasked would come out black and not go unnoticed.
    Bitmap mask(30, 30, PixelFormat::Mono1);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            mask.setRawPixel(x, y, 1);
    const auto bytesOf = [](const Bitmap& bm) {
        std::vector<uint8_t> out;
        // Only the bytes that belong to pixels are compared. Any padding at the row ends is left
        // out, since its content is not part of the result.
        const auto rowBytes =
            static_cast<std::size_t>(bm.width()) * static_cast<std::size_t>(bm.bpp() / 8);
        for (int32_t y = 0; y < bm.height(); ++y)
            out.insert(out.end(), bm.scanLine(y), bm.scanLine(y) + rowBytes);
        return out;
    };
    BlitContext ctx;
    ctx.clip = &clip;
    for (const PixelFormat from : formats)
        for (const PixelFormat to : formats) {
            Bitmap src = noise(from, 37, 23, 11);
            // Gives every source pixel its own alpha byte, which wraps modulo 256. With one
            // constant alpha, a path that set alpha instead of copying it might go unnoticed.
            if (from == PixelFormat::Bgra32)
                for (int32_t y = 0; y < src.height(); ++y)
                    for (int32_t x = 0; x < src.width(); ++x)
                        src.scanLine(y)[x * 4 + 3] = static_cast<uint8_t>(x * 7 + y * 13);
            Bitmap plain = filled(to, 30, 30, kMagenta);
            Bitmap general = filled(to, 30, 30, kMagenta);
            // The source offset of -3 leaves target columns 2 to 4 without source pixels. The 23
            // source rows run out after target row 23, so both paths have to trim the left side
            // and the bottom alike.
            ASSERT_TRUE(blit::bitBlt(plain, 2, 1, 28, 28, &src, -3, 0, SRCCOPY, ctx));
            ASSERT_TRUE(blit::maskBlt(general, 2, 1, 28, 28, &src, -3, 0, &mask, 0, 0,
                                      MAKEROP4(SRCCOPY, BLACKNESS), ctx));
            // Compares raw bytes because pixel() does not show alpha or the spare byte of the
            // 32-bit formats.
            EXPECT_EQ(bytesOf(plain), bytesOf(general))
                << "from format " << static_cast<int>(from) << " to " << static_cast<int>(to);
            // Guards against a pass by default: if both calls drew nothing, the two bitmaps would
            // be equal as well.
            EXPECT_NE(pixels(plain), pixels(filled(to, 30, 30, kMagenta)));
        }
}

TEST(BlitFormats, PalettesMapByColourUnlessEqual) {
    Bitmap src(3, 1, PixelFormat::Pal8);
    // The entries are given in the order blue, green, red, so this one is red. Entries that are
    // not replaced keep the default grey, which makes entry 3, and therefore entry 5, grey 3.
    src.palette()[1] = RGBQuad{0, 0, 255, 0};     // red
    src.palette()[2] = RGBQuad{200, 200, 200, 0}; // grey 200
    src.palette()[5] = src.palette()[3];          // a duplicate of entry 3
    src.setRawPixel(0, 0, 1);
    src.setRawPixel(1, 0, 2);
    src.setRawPixel(2, 0, 5);

    Bitmap rgb(3, 1, PixelFormat::Bgr24);
    ASSERT_TRUE(blit::bitBlt(rgb, 0, 0, 3, 1, &src, 0, 0, SRCCOPY, {}));
    EXPECT_EQ(pixels(rgb), (std::vector<int32_t>{kRed, grey(200), grey(3)}));

    Bitmap greyTarget(3, 1, PixelFormat::Pal8);
    ASSERT_TRUE(blit::bitBlt(greyTarget, 0, 0, 3, 1, &src, 0, 0, SRCCOPY, {}));
    // The palettes differ, so each index is translated through its colour: red finds its nearest
    // grey at 85, and index 5 lands on 3, the entry of the same colour in the target.
    EXPECT_EQ(bits(greyTarget), (std::vector<int>{85, 200, 3}));

    Bitmap same(3, 1, PixelFormat::Pal8);
    same.palette() = src.palette();
    ASSERT_TRUE(blit::bitBlt(same, 0, 0, 3, 1, &src, 0, 0, SRCCOPY, {}));
    // With equal palettes the indexes pass unchanged. Index 5 tells the two ways apart, since a
    // search by colour could just as well answer 3.
    EXPECT_EQ(bits(same), (std::vector<int>{1, 2, 5}));
}

// ---------------------------------------------------------------------------------------------
// StretchBlt

TEST(BlitStretch, ColorOnColorSamplesAtPixelCentres) {
    struct Row {
        const char* name;
        std::vector<int32_t> src;
        int32_t width;
        std::vector<int32_t> expected;
    };
    const int32_t a = kRed, b = kGreen, c = kBlue, d = kWhite;
    // Target pixel x takes source pixel floor((x + 0.5) * n / width). For 4 to 3 the positions are
    // 0.67, 2.0 and 3.33, hence a, c, d. For 2 to 5 the middle one is exactly 1.0, which belongs
    // to b.
    const Row rows[] = {
        {"4 to 2", {a, b, c, d}, 2, {b, d}},
        {"4 to 3", {a, b, c, d}, 3, {a, c, d}},
        {"2 to 5: centre on an edge takes the right pixel", {a, b}, 5, {a, a, b, b, b}},
        {"3 to 3", {a, b, c}, 3, {a, b, c}},
    };
    for (const Row& r : rows) {
        const auto n = static_cast<int32_t>(r.src.size());
        const Bitmap src = make(PixelFormat::Bgr24, n, 1, r.src);
        Bitmap dst(r.width, 1, PixelFormat::Bgr24);
        ASSERT_TRUE(blit::stretchBlt(dst, 0, 0, r.width, 1, &src, 0, 0, n, 1, SRCCOPY,
                                     withMode(COLORONCOLOR)));
        EXPECT_EQ(pixels(dst), r.expected) << r.name;
    }
    // Rows use the same rule: 1 x 3 to 1 x 2 takes rows 0 and 2.
    const Bitmap col = make(PixelFormat::Bgr24, 1, 3, {a, b, c});
    Bitmap dst(1, 2, PixelFormat::Bgr24);
    // The centres fall at 0.75 and 2.25, and the default context samples them in the same way.
    ASSERT_TRUE(blit::stretchBlt(dst, 0, 0, 1, 2, &col, 0, 0, 1, 3, SRCCOPY, {}));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{a, c}));
}

TEST(BlitStretch, HalftoneAveragesTheCoveredArea) {
    struct Row {
        const char* name;
        std::vector<int> src;
        int32_t width;
        std::vector<int> expected;
    };
    // Each target pixel averages the source span it covers, weighted by overlap. For 4 to 3 a span
    // is 4/3 wide: the first is (0 + 100 / 3) / (4/3) = 25, and the last is (200 / 3 + 255) /
    // (4/3) = 241.25, which rounds to 241.
    const Row rows[] = {
        {"4 to 2, 226.5 rounds to even", {0, 100, 200, 253}, 2, {50, 226}},
        {"4 to 2, 227.5 rounds to even", {0, 100, 200, 255}, 2, {50, 228}},
        {"4 to 3 with thirds", {0, 100, 200, 255}, 3, {25, 150, 241}},
        {"2 to 3 enlarges", {0, 100}, 3, {0, 50, 100}},
        {"2 to 4 enlarges", {0, 100}, 4, {0, 0, 100, 100}},
    };
    for (const Row& r : rows) {
        std::vector<int32_t> colours;
        for (int v : r.src)
            colours.push_back(grey(v));
        const auto n = static_cast<int32_t>(colours.size());
        const Bitmap src = make(PixelFormat::Bgr24, n, 1, colours);
        Bitmap dst(r.width, 1, PixelFormat::Bgr24);
        ASSERT_TRUE(
            blit::stretchBlt(dst, 0, 0, r.width, 1, &src, 0, 0, n, 1, SRCCOPY, withMode(HALFTONE)));
        std::vector<int32_t> expected;
        for (int v : r.expected)
            expected.push_back(grey(v));
        EXPECT_EQ(pixels(dst), expected) << r.name;
    }

    // Both axes: 4 x 2 to 2 x 1 averages 2 x 2 blocks.
    const Bitmap src = make(PixelFormat::Bgr24, 4, 2,
                            {grey(0), grey(100), grey(200), grey(255), //
                             grey(50), grey(50), grey(50), grey(51)});
    Bitmap dst(2, 1, PixelFormat::Bgr24);
    ASSERT_TRUE(blit::stretchBlt(dst, 0, 0, 2, 1, &src, 0, 0, 4, 2, SRCCOPY, withMode(HALFTONE)));
    // The blocks sum to 0 + 100 + 50 + 50 = 200 and 200 + 255 + 50 + 51 = 556; divided by four
    // they give 50 and 139.
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{grey(50), grey(139)}));

    // On Mono1 more than half white is white; exactly half is black.
    const Bitmap mono = monoRow({1, 1, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0});
    Bitmap monoDst(3, 1, PixelFormat::Mono1);
    ASSERT_TRUE(
        blit::stretchBlt(monoDst, 0, 0, 3, 1, &mono, 0, 0, 12, 1, SRCCOPY, withMode(HALFTONE)));
    EXPECT_EQ(bits(monoDst), (std::vector<int>{1, 0, 0}));

    // On Pal8 the average maps to the nearest entry.
    Bitmap pal(2, 1, PixelFormat::Pal8);
    ASSERT_TRUE(blit::stretchBlt(pal, 0, 0, 2, 1, &src, 0, 0, 4, 2, SRCCOPY, withMode(HALFTONE)));
    EXPECT_EQ(bits(pal), (std::vector<int>{50, 139}));
}

TEST(BlitStretch, BlackOnWhiteAndWhiteOnBlackCombineEliminatedPixels) {
    // 6 to 2: target 0 gets source 0..2, target 1 source 3..5; nearest takes 1 and 4.
    const Bitmap mono = monoRow({1, 1, 0, 0, 0, 1});
    struct Row {
        const char* name;
        int mode;
        std::vector<int> expected;
    };
    // The two groups are 1, 1, 0 and 0, 0, 1. Each is mixed, so AND gives 0 and OR gives 1 for
    // both, while nearest sampling picks bits 1 and 4, giving 1 and 0.
    const Row rows[] = {
        {"BLACKONWHITE ANDs", BLACKONWHITE, {0, 0}},
        {"WHITEONBLACK ORs", WHITEONBLACK, {1, 1}},
        {"COLORONCOLOR takes one", COLORONCOLOR, {1, 0}},
    };
    for (const Row& r : rows) {
        Bitmap dst(2, 1, PixelFormat::Mono1);
        ASSERT_TRUE(
            blit::stretchBlt(dst, 0, 0, 2, 1, &mono, 0, 0, 6, 1, SRCCOPY, withMode(r.mode)));
        EXPECT_EQ(bits(dst), r.expected) << r.name;
    }

    // On colour targets the colour bits combine; both axes shrink here.
    const Bitmap src = make(PixelFormat::Bgr24, 2, 2,
                            {RGB(0xF0, 0x0F, 0xFF), RGB(0x3C, 0xFF, 0x00), //
                             RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0x80)});
    Bitmap dst(1, 1, PixelFormat::Bgr24);
    ASSERT_TRUE(
        blit::stretchBlt(dst, 0, 0, 1, 1, &src, 0, 0, 2, 2, SRCCOPY, withMode(BLACKONWHITE)));
    // The four pixels are ANDed channel by channel: red 0xF0 & 0x3C = 0x30, green stays at 0x0F,
    // and blue is cleared by the 0x00 of the second pixel.
    EXPECT_EQ(dst.pixel(0, 0), RGB(0x30, 0x0F, 0x00));
    ASSERT_TRUE(
        blit::stretchBlt(dst, 0, 0, 1, 1, &src, 0, 0, 2, 2, SRCCOPY, withMode(WHITEONBLACK)));
    EXPECT_EQ(dst.pixel(0, 0), RGB(0xFF, 0xFF, 0xFF));

    // Enlarging is nearest sampling.
    Bitmap wide(4, 1, PixelFormat::Mono1);
    // When enlarging, no source pixel is eliminated, so there is nothing to combine and each bit
    // simply appears twice.
    const Bitmap two = monoRow({1, 0});
    ASSERT_TRUE(
        blit::stretchBlt(wide, 0, 0, 4, 1, &two, 0, 0, 2, 1, SRCCOPY, withMode(BLACKONWHITE)));
    EXPECT_EQ(bits(wide), (std::vector<int>{1, 1, 0, 0}));
}

TEST(BlitStretch, NegativeExtentsMirror) {
    const int32_t a = kRed, b = kGreen, c = kBlue, d = kWhite;
    const Bitmap src = make(PixelFormat::Bgr24, 4, 1, {a, b, c, d});
    struct Row {
        const char* name;
        int32_t x, w, xs, ws;
        int mode;
        std::vector<int32_t> expected;
    };
    // In the shrinking row the plain result a, c, d is reversed to d, c, a. Reversing the source
    // first and then sampling would give d, b, a, because the centre that falls on an edge would
    // then pick the other neighbour.
    const Row rows[] = {
        {"target negative", 3, -4, 0, 4, COLORONCOLOR, {d, c, b, a}},
        {"source negative", 0, 4, 3, -4, COLORONCOLOR, {d, c, b, a}},
        {"both negative", 3, -4, 3, -4, COLORONCOLOR, {a, b, c, d}},
        {"shrinking mirrors the plain result", 2, -3, 0, 4, COLORONCOLOR, {d, c, a}},
    };
    for (const Row& r : rows) {
        Bitmap dst(static_cast<int32_t>(r.expected.size()), 1, PixelFormat::Bgr24);
        ASSERT_TRUE(blit::stretchBlt(dst, r.x, 0, r.w, 1, &src, r.xs, 0, r.ws, 1, SRCCOPY,
                                     withMode(r.mode)));
        EXPECT_EQ(pixels(dst), r.expected) << r.name;
    }

    // Vertically, and for HALFTONE: the mirror image of the plain result, pixel for pixel.
    const Bitmap big = noise(PixelFormat::Bgr24, 9, 7, 11);
    for (int mode : {COLORONCOLOR, HALFTONE, BLACKONWHITE, WHITEONBLACK}) {
        Bitmap plain(5, 4, PixelFormat::Bgr24);
        Bitmap mirrored(5, 4, PixelFormat::Bgr24);
        ASSERT_TRUE(blit::stretchBlt(plain, 0, 0, 5, 4, &big, 0, 0, 9, 7, SRCCOPY, withMode(mode)));
        // Starting at (4, 3) with extents -5 and -4 covers columns 0 to 4 and rows 0 to 3, the
        // same area as the plain call, so the two results can be compared with both coordinates
        // flipped.
        ASSERT_TRUE(
            blit::stretchBlt(mirrored, 4, 3, -5, -4, &big, 0, 0, 9, 7, SRCCOPY, withMode(mode)));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(mirrored.pixel(4 - x, 3 - y), plain.pixel(x, y)) << "mode " << mode;
    }
}

// A negative extent w covers the pixels x + w + 1 .. x, the pixel at x itself included, in the
// target as in the source and the mask: a mirrored picture lands exactly where the plain one
// would.
TEST(BlitNegative, ExtentsCoverFromXPlusWPlusOneToX) {
    const int32_t a = kRed, b = kGreen, c = kBlue, d = kWhite, m = kMagenta;
    const Bitmap src = make(PixelFormat::Bgr24, 4, 1, {a, b, c, d});
    Bitmap mask(4, 1, PixelFormat::Mono1);
    mask.setRawPixel(0, 0, 1);
    mask.setRawPixel(2, 0, 1);
    // Selects the blit call for a row. Plain bit blits, pattern fills and masked blits have no
    // separate source width, so ws stays 0 in their rows.
    enum class Op { Stretch, Bit, Pat, Mask };
    struct Row {
        const char* name;
        Op op;
        int32_t x, w, xs, ws, xm;
        std::vector<int32_t> expected; // a 5-pixel black row afterwards
    };
    // Only stretching mirrors. The bitblt row covers target pixels 2 to 3 and source pixels 2 to 3
    // and keeps c before d: a negative width there just names the rectangle from its right end.
    const Row rows[] = {
        {"stretch, target negative", Op::Stretch, 4, -4, 0, 4, 0, {kBlack, d, c, b, a}},
        {"stretch, source negative", Op::Stretch, 1, 4, 3, -4, 0, {kBlack, d, c, b, a}},
        {"stretch, both negative", Op::Stretch, 4, -4, 3, -4, 0, {kBlack, a, b, c, d}},
        {"stretch, target negative, enlarging", Op::Stretch, 4, -4, 0, 2, 0, {kBlack, b, b, a, a}},
        {"stretch, source negative, shrinking",
         Op::Stretch,
         0,
         2,
         3,
         -4,
         0,
         {d, b, kBlack, kBlack, kBlack}},
        {"bitblt, negative width", Op::Bit, 3, -2, 3, 0, 0, {kBlack, kBlack, c, d, kBlack}},
        {"patblt, negative width", Op::Pat, 2, -3, 0, 0, 0, {m, m, m, kBlack, kBlack}},
        {"maskblt, negative width", Op::Mask, 4, -3, 3, 0, 3, {kBlack, kBlack, b, kBlack, d}},
    };
    BlitContext ctx;
    ctx.brush = BlitBrush::solid(m);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bitmap dst = filled(PixelFormat::Bgr24, 5, 1, kBlack);
        switch (r.op) {
        case Op::Stretch:
            ASSERT_TRUE(
                blit::stretchBlt(dst, r.x, 0, r.w, 1, &src, r.xs, 0, r.ws, 1, SRCCOPY, ctx));
            break;
        case Op::Bit:
            ASSERT_TRUE(blit::bitBlt(dst, r.x, 0, r.w, 1, &src, r.xs, 0, SRCCOPY, ctx));
            break;
        case Op::Pat:
            ASSERT_TRUE(blit::bitBlt(dst, r.x, 0, r.w, 1, nullptr, 0, 0, PATCOPY, ctx));
            break;
        // Code 0xAA keeps the target where the mask is 1 and 0xCC copies where it is 0. Source
        // pixels 1 to 3 are b, c, d, so c is held back and black remains at target pixel 3.
        case Op::Mask: // the source where the mask is 0 (mask pixels 1..3: 0, 1, 0)
            ASSERT_TRUE(
                blit::maskBlt(dst, r.x, 0, r.w, 1, &src, r.xs, 0, &mask, r.xm, 0, 0xCCAA0029, ctx));
            break;
        }
        EXPECT_EQ(pixels(dst), r.expected);
    }

    // A 2 x 2 target at (1, 1) with extent (-2, -2) is filled whole, turned half a turn.
    const Bitmap square = make(PixelFormat::Bgr24, 2, 2, {a, b, c, d});
    // At equal size each halftone average covers exactly one source pixel, so both modes must give
    // the same exact half turn.
    for (int mode : {COLORONCOLOR, HALFTONE}) {
        Bitmap dst = filled(PixelFormat::Bgr24, 2, 2, kBlack);
        ASSERT_TRUE(
            blit::stretchBlt(dst, 1, 1, -2, -2, &square, 0, 0, 2, 2, SRCCOPY, withMode(mode)));
        EXPECT_EQ(pixels(dst), (std::vector<int32_t>{d, c, b, a})) << "mode " << mode;
    }
}

TEST(BlitStretch, RopAppliesAfterSampling) {
    const Bitmap src = make(PixelFormat::Bgr24, 2, 1, {grey(0x0F), grey(0xF0)});
    Bitmap dst = filled(PixelFormat::Bgr24, 4, 1, grey(0xFF));
    ASSERT_TRUE(blit::stretchBlt(dst, 0, 0, 4, 1, &src, 0, 0, 2, 1, SRCINVERT, {}));
    // The source is first widened to 0x0F, 0x0F, 0xF0, 0xF0, and only then combined with the
    // target: 0x0F ^ 0xFF = 0xF0 and 0xF0 ^ 0xFF = 0x0F.
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{grey(0xF0), grey(0xF0), grey(0x0F), grey(0x0F)}));
}

// ---------------------------------------------------------------------------------------------
// Strips

TEST(BlitStrips, ResultsDoNotDependOnTheStripSize) {
    const Bitmap src = noise(PixelFormat::Bgr24, 37, 23, 5);
    const std::vector<TRect> clip{{1, 0, 20, 9}, {4, 9, 30, 40}};
    // The cases mix overhang at the edges, both mirror directions, clipping, three stretch modes
    // and three target formats, since a strip boundary has to fit with each of them.
    struct Case {
        int32_t x, y, w, h;
        int mode;
        PixelFormat to;
        bool clipped;
    };
    const Case cases[] = {
        {0, 0, 13, 11, HALFTONE, PixelFormat::Bgr24, false},
        {-3, 2, 29, 31, HALFTONE, PixelFormat::Bgr24, true},
        {29, 0, -29, 31, HALFTONE, PixelFormat::Pal8, false},
        {0, 30, 17, -27, BLACKONWHITE, PixelFormat::Bgr24, true},
        {2, -1, 41, 29, COLORONCOLOR, PixelFormat::Bgra32, false},
    };
    for (const Case& c : cases) {
        BlitContext ctx = withMode(c.mode);
        if (c.clipped)
            ctx.clip = &clip;
        // The reference is drawn before a limit is set. At the default of 25,000,000 pixels, even
        // the largest case of 41 x 29 pixels fits into one strip.
        Bitmap whole = filled(c.to, 30, 30, kMagenta);
        ASSERT_TRUE(blit::stretchBlt(whole, c.x, c.y, c.w, c.h, &src, 0, 0, 37, 23, SRCCOPY, ctx));
        // The limits are less than one target row, exactly one row, and three rows with two pixels
        // to spare. For the width of -29 that is 1, 29 and 89 pixels.
        for (int64_t limit : {int64_t{1}, int64_t{std::abs(c.w)}, int64_t{3 * std::abs(c.w) + 2}}) {
            // Scoped to the loop body, so each limit is undone before the next one is set.
            StripLimit strips(limit);
            Bitmap cut = filled(c.to, 30, 30, kMagenta);
            ASSERT_TRUE(
                blit::stretchBlt(cut, c.x, c.y, c.w, c.h, &src, 0, 0, 37, 23, SRCCOPY, ctx));
            EXPECT_EQ(pixels(cut), pixels(whole)) << "mode " << c.mode << " limit " << limit;
        }
    }
    // Alpha blends and plain copies too.
    Bitmap whole = filled(PixelFormat::Bgr24, 30, 30, kGreen);
    BLENDFUNCTION bf;
    bf.SourceConstantAlpha = 77;
    ASSERT_TRUE(blit::alphaBlend(whole, 1, 1, 28, 27, src, 0, 0, 37, 23, bf, {}));
    // Must come after the reference blend above, which needs the default limit. It lasts to the
    // end of the test.
    StripLimit strips(5);
    Bitmap cut = filled(PixelFormat::Bgr24, 30, 30, kGreen);
    ASSERT_TRUE(blit::alphaBlend(cut, 1, 1, 28, 27, src, 0, 0, 37, 23, bf, {}));
    EXPECT_EQ(pixels(cut), pixels(whole));
}

TEST(BlitStrips, ZeroSizeDoesNothing) {
    const Bitmap src = filled(PixelFormat::Bgr24, 2, 2, kRed);
    Bitmap dst = filled(PixelFormat::Bgr24, 2, 2, kGreen);
    // A zero extent is an empty job, not an error: the call succeeds and the target stays green.
    EXPECT_TRUE(blit::stretchBlt(dst, 0, 0, 2, 0, &src, 0, 0, 2, 2, SRCCOPY, {}));
    EXPECT_TRUE(blit::stretchBlt(dst, 0, 0, 0, 2, &src, 0, 0, 2, 2, SRCCOPY, {}));
    EXPECT_TRUE(blit::bitBlt(dst, 0, 0, 2, 0, nullptr, 0, 0, WHITENESS, {}));
    EXPECT_EQ(pixels(dst), std::vector<int32_t>(4, kGreen));
    // The setter returns the previous limit, so this line also relies on earlier tests having
    // restored the default. The next line puts it back and sees that the 0 was stored as 1.
    EXPECT_EQ(setBlitStripPixels(0), 25'000'000);
    EXPECT_EQ(setBlitStripPixels(25'000'000), 1); // clamped to at least one pixel
}

// ---------------------------------------------------------------------------------------------
// MaskBlt

TEST(BlitMask, Rop4PicksForegroundWhereTheMaskIsSet) {
    const Bitmap src = make(PixelFormat::Bgr24, 2, 2, {kRed, kGreen, kBlue, kWhite});
    Bitmap mask(2, 2, PixelFormat::Mono1);
    mask.setRawPixel(0, 0, 1);
    mask.setRawPixel(1, 1, 1);
    struct Row {
        const char* name;
        uint32_t rop4;
        std::vector<int32_t> expected;
    };
    // The top byte of a ROP4 is the background code, used where the mask is 0, and the next byte
    // is the foreground code, used where it is 1. 0xCC copies the source and 0xAA keeps the
    // target.
    const Row rows[] = {
        {"0xCCAA0029 copies where the mask is 0", 0xCCAA0029, {kBlack, kGreen, kBlue, kBlack}},
        {"0xAACC0020 copies where the mask is 1", 0xAACC0020, {kRed, kBlack, kBlack, kWhite}},
        {"MAKEROP4(SRCCOPY, PATCOPY)",
         MAKEROP4(SRCCOPY, PATCOPY),
         {kRed, kMagenta, kMagenta, kWhite}},
    };
    BlitContext ctx;
    ctx.brush = BlitBrush::solid(kMagenta);
    for (const Row& r : rows) {
        Bitmap dst = filled(PixelFormat::Bgr24, 2, 2, kBlack);
        ASSERT_TRUE(blit::maskBlt(dst, 0, 0, 2, 2, &src, 0, 0, &mask, 0, 0, r.rop4, ctx));
        EXPECT_EQ(pixels(dst), r.expected) << r.name;
    }

    // The mask goes with the target rectangle through its own offset; outside it counts as 0.
    Bitmap dst = filled(PixelFormat::Bgr24, 3, 1, kBlack);
    // Target pixel 1 pairs with mask pixel (1, 1), which is set, and receives the blue at source
    // (0, 1). Target pixel 2 pairs with mask column 2, beyond the mask, and so stays black.
    ASSERT_TRUE(blit::maskBlt(dst, 1, 0, 2, 1, &src, 0, 1, &mask, 1, 1, 0xAACC0020, ctx));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kBlack, kBlue, kBlack}));

    // Without a mask the foreground code applies everywhere; a colour mask is refused.
    ASSERT_TRUE(blit::maskBlt(dst, 0, 0, 2, 1, &src, 0, 0, nullptr, 0, 0, 0xAACC0020, ctx));
    // The copy is two pixels wide, so it replaces the earlier blue while the third pixel stays
    // black.
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kRed, kGreen, kBlack}));
    EXPECT_FALSE(blit::maskBlt(dst, 0, 0, 2, 1, &src, 0, 0, &src, 0, 0, 0xAACC0020, ctx));
}

// ---------------------------------------------------------------------------------------------
// PlgBlt

TEST(BlitPlg, ParallelogramsRotateMirrorAndMask) {
    const int32_t a = kRed, b = kGreen, c = kBlue, d = kWhite;
    const Bitmap src = make(PixelFormat::Bgr24, 2, 2, {a, b, c, d});
    struct Row {
        const char* name;
        // The target positions of the source's upper left, upper right and lower left corners, in
        // that order. The fourth corner follows from these three.
        std::array<BlitPoint, 3> pts;
        int32_t xs, ws;
        std::vector<int32_t> expected;
    };
    // In the quarter turn the centre of target (0, 0) lies a quarter along the source's width and
    // three quarters down its height, which is c. In the mirrored row xs = 2 is the right edge of
    // the source, so the pixels read are 1 and then 0; stretchBlt would count pixel 2 itself.
    const Row rows[] = {
        {"identity", {{{0, 0}, {2, 0}, {0, 2}}}, 0, 2, {a, b, c, d}},
        {"quarter turn clockwise", {{{2, 0}, {2, 2}, {0, 0}}}, 0, 2, {c, a, d, b}},
        {"negative source width mirrors", {{{0, 0}, {2, 0}, {0, 2}}}, 2, -2, {b, a, d, c}},
        {"enlarged to 4 x 2", {{{0, 0}, {4, 0}, {0, 2}}}, 0, 2, {a, a, b, b, c, c, d, d}},
    };
    for (const Row& r : rows) {
        // The table gives no target width: eight expected pixels mean 4 x 2 and four mean 2 x 2.
        const int32_t w = r.expected.size() == 8 ? 4 : 2;
        Bitmap dst = filled(PixelFormat::Bgr24, w, 2, kBlack);
        ASSERT_TRUE(blit::plgBlt(dst, r.pts, src, r.xs, 0, r.ws, 2, nullptr, 0, 0, {}));
        EXPECT_EQ(pixels(dst), r.expected) << r.name;
    }

    // Pixel centres on the far edges are out: a parallelogram from x = 0.5 covers centres
    // 0.5 and 1.5 only.
    Bitmap edge = filled(PixelFormat::Bgr24, 3, 1, kBlack);
    // The centre 0.5 lies on the near edge and counts as inside, whereas 2.5 lies on the far edge
    // and does not. Two parallelograms that share an edge can therefore meet without drawing a
    // pixel twice.
    ASSERT_TRUE(
        blit::plgBlt(edge, {{{0.5, 0}, {2.5, 0}, {0.5, 1}}}, src, 0, 0, 2, 1, nullptr, 0, 0, {}));
    EXPECT_EQ(pixels(edge), (std::vector<int32_t>{a, b, kBlack}));

    // The mask goes with source pixels: bit 0 at source (0, 0) keeps target (1, 0) of the turn.
    Bitmap mask(2, 2, PixelFormat::Mono1);
    // Fills the mask with ones by whole bytes, so that only the single bit cleared next holds a
    // pixel back.
    mask.fillBytes(0xFF);
    mask.setRawPixel(0, 0, 0);
    Bitmap dst = filled(PixelFormat::Bgr24, 2, 2, kBlack);
    // The quarter turn sends source (0, 0) to target (1, 0), which is why the black gap appears
    // there and not at the position of the mask bit.
    ASSERT_TRUE(blit::plgBlt(dst, {{{2, 0}, {2, 2}, {0, 0}}}, src, 0, 0, 2, 2, &mask, 0, 0, {}));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{c, kBlack, d, b}));
}

// ---------------------------------------------------------------------------------------------
// AlphaBlend

TEST(BlitAlpha, ConstantAndPremultipliedBlends) {
    struct Row {
        const char* name;
        uint32_t srcRaw; // Bgra32 source pixel, 0xAARRGGBB
        int32_t dst;
        uint8_t constant;
        bool perPixel;
        int32_t expected;
    };
    // With a constant only, each channel is s * c / 255 + d * (255 - c) / 255, so 128 over white
    // leaves 255 * 127 / 255 = 127. With per-pixel alpha the source channels are already
    // multiplied and are added as they stand.
    const Row rows[] = {
        {"50 % of 255 over 0", 0xFFFFFFFF, grey(0), 128, false, grey(128)},
        {"50 % of 0 over 255", 0xFF000000, grey(255), 128, false, grey(127)},
        {"constant 0 keeps the target", 0xFFFFFFFF, grey(9), 0, false, grey(9)},
        {"constant 255 copies", 0xFF102030, grey(9), 255, false, RGB(0x10, 0x20, 0x30)},
        // 200 * 127 / 255 = 99.6 -> 100 added to the premultiplied source.
        {"premultiplied half red over grey", 0x80640000, grey(200), 255, true, RGB(200, 100, 100)},
        {"premultiplied transparent keeps the target", 0x00000000, grey(200), 255, true, grey(200)},
        {"premultiplied opaque copies", 0xFF0A141E, grey(200), 255, true, RGB(10, 20, 30)},
        // s' = 128, alpha' = 128: 128 + round(200 * 127 / 255) = 228.
        {"premultiplied and constant 128", 0xFFFFFFFF, grey(200), 128, true, grey(228)},
    };
    for (const Row& r : rows) {
        Bitmap src(1, 1, PixelFormat::Bgra32);
        src.setRawPixel(0, 0, r.srcRaw);
        Bitmap dst = filled(PixelFormat::Bgr24, 1, 1, r.dst);
        BLENDFUNCTION bf;
        bf.SourceConstantAlpha = r.constant;
        // Without this flag the source's alpha byte takes no part, and the constant alone sets the
        // weight.
        bf.AlphaFormat = r.perPixel ? AC_SRC_ALPHA : 0;
        ASSERT_TRUE(blit::alphaBlend(dst, 0, 0, 1, 1, src, 0, 0, 1, 1, bf, {})) << r.name;
        EXPECT_EQ(dst.pixel(0, 0), r.expected) << r.name;
    }
}

TEST(BlitAlpha, TargetAlphaStretchingAndRefusals) {
    Bitmap src(2, 1, PixelFormat::Bgra32);
    src.setRawPixel(0, 0, 0x80800000); // premultiplied red at half alpha
    src.setRawPixel(1, 0, 0xFF0000FF); // opaque blue
    BLENDFUNCTION bf;
    bf.AlphaFormat = AC_SRC_ALPHA;

    // Alpha blends like a colour channel on Bgra32 targets; nearest stretching 2 -> 4.
    Bitmap dst(4, 1, PixelFormat::Bgra32);
    ASSERT_TRUE(blit::alphaBlend(dst, 0, 0, 4, 1, src, 0, 0, 2, 1, bf, {}));
    EXPECT_EQ(dst.rawPixel(0, 0), 0x80800000u);
    EXPECT_EQ(dst.rawPixel(1, 0), 0x80800000u);
    EXPECT_EQ(dst.rawPixel(2, 0), 0xFF0000FFu);
    EXPECT_EQ(dst.rawPixel(3, 0), 0xFF0000FFu);

    // Pal8 targets blend their palette colours and take the nearest entry.
    Bitmap pal = filled(PixelFormat::Pal8, 1, 1, grey(0));
    const Bitmap white = filled(PixelFormat::Bgr24, 1, 1, kWhite);
    BLENDFUNCTION half;
    half.SourceConstantAlpha = 128;
    // White at 128 over black gives 255 * 128 / 255 = 128, which the default grey palette holds at
    // index 128.
    ASSERT_TRUE(blit::alphaBlend(pal, 0, 0, 1, 1, white, 0, 0, 1, 1, half, {}));
    EXPECT_EQ(pal.rawPixel(0, 0), 128u);

    // Unlike the plain blits, a blend takes neither mirrored extents nor a source rectangle that
    // leaves the bitmap: here columns 1 to 2 of a source two pixels wide.
    EXPECT_FALSE(blit::alphaBlend(dst, 2, 0, -2, 1, src, 0, 0, 2, 1, bf, {}));
    EXPECT_FALSE(blit::alphaBlend(dst, 0, 0, 2, 1, src, 1, 0, 2, 1, bf, {}));
    BLENDFUNCTION badOp = bf;
    badOp.BlendOp = 1;
    EXPECT_FALSE(blit::alphaBlend(dst, 0, 0, 2, 1, src, 0, 0, 2, 1, badOp, {}));
}

// ---------------------------------------------------------------------------------------------
// GradientFill

namespace {

// The exact 8-bit value of a 16-bit channel interpolated at fraction t.
double exact8(double c0, double c1, double t) {
    // The 8-bit value is the high byte of the 16-bit channel, so 0xFF00 stands for 255 and 0x1234
    // for about 18.2. The fraction is kept so that the caller can allow a tolerance.
    return (c0 + (c1 - c0) * t) / 256.0;
}

} // namespace

TEST(BlitGradient, RectanglesFollowTheLinearRampWithinOne) {
    // The vertices are opposite corners and the far one is exclusive: (200, 3) fills columns 0 to
    // 199 and rows 0 to 2. Green falls while red rises, so a ramp run backwards would fail.
    const std::vector<TRIVERTEX> v{{0, 0, 0x0000, 0xFF00, 0x1234, 0},
                                   {200, 3, 0xFF00, 0x0000, 0x8000, 0}};
    const std::vector<GRADIENT_RECT> r{{0, 1}};
    Bitmap h(200, 3, PixelFormat::Bgr24);
    ASSERT_TRUE(blit::gradientFill(h, v, r, GRADIENT_FILL_RECT_H, {}));
    for (int32_t x = 0; x < 200; ++x) {
        // The fraction is taken at the left edge of the pixel, so column 0 has exactly the first
        // colour, and column 199 stops one step short of the second.
        const double t = x / 200.0;
        const int32_t c = h.pixel(x, 1);
        EXPECT_NEAR(getR(c), exact8(0x0000, 0xFF00, t), 1.0) << x;
        EXPECT_NEAR(getG(c), exact8(0xFF00, 0x0000, t), 1.0) << x;
        EXPECT_NEAR(getB(c), exact8(0x1234, 0x8000, t), 1.0) << x;
        EXPECT_EQ(h.pixel(x, 0), c); // constant down the columns
    }
    EXPECT_EQ(h.pixel(0, 0), RGB(0, 255, 0x12)); // the first column has the first colour

    // Vertical, with the vertices given bottom-right first: the top vertex still starts.
    const std::vector<TRIVERTEX> vv{{2, 100, 0xFF00, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    Bitmap vert(2, 100, PixelFormat::Bgr24);
    ASSERT_TRUE(blit::gradientFill(vert, vv, r, GRADIENT_FILL_RECT_V, {}));
    for (int32_t y = 0; y < 100; ++y)
        EXPECT_NEAR(getR(vert.pixel(1, y)), exact8(0, 0xFF00, y / 100.0), 1.0) << y;

    // Alpha lands on Bgra32 targets.
    const std::vector<TRIVERTEX> va{{0, 0, 0, 0, 0, 0xFF00}, {4, 1, 0, 0, 0, 0xFF00}};
    Bitmap alpha(4, 1, PixelFormat::Bgra32);
    ASSERT_TRUE(blit::gradientFill(alpha, va, r, GRADIENT_FILL_RECT_H, {}));
    // The alpha channel is 16 bits wide like the others, so 0xFF00 at both ends gives 255 across
    // the whole row.
    EXPECT_EQ(alpha.rawPixel(2, 0) >> 24, 255u);

    // Index 2 is out of range for a list of two vertices, and the triangle mode does not go with a
    // list of rectangles. Both are refused.
    EXPECT_FALSE(
        blit::gradientFill(h, v, std::vector<GRADIENT_RECT>{{0, 2}}, GRADIENT_FILL_RECT_H, {}));
    EXPECT_FALSE(blit::gradientFill(h, v, r, GRADIENT_FILL_TRIANGLE, {}));
}

TEST(BlitGradient, TrianglesCoverByPixelCentresAndInterpolate) {
    // Two triangles that share the diagonal of a 64 x 64 square.
    const std::vector<TRIVERTEX> v{{0, 0, 0xFF00, 0, 0, 0},
                                   {64, 0, 0, 0xFF00, 0, 0},
                                   {0, 64, 0, 0, 0xFF00, 0},
                                   {64, 64, 0x8000, 0x8000, 0x8000, 0}};
    // The two triangles list vertices 1 and 2 in common, which makes the edge from (64, 0) to (0,
    // 64) their shared diagonal.
    const std::vector<GRADIENT_TRIANGLE> upper{{0, 1, 2}};
    const std::vector<GRADIENT_TRIANGLE> lower{{1, 3, 2}};
    // Every pixel of either triangle has a channel of at least a third of 0xFF00, so a pixel
    // still all zero was not written.
    Bitmap a(64, 64, PixelFormat::Bgra32);
    Bitmap b(64, 64, PixelFormat::Bgra32);
    ASSERT_TRUE(blit::gradientFill(a, v, upper, {}));
    ASSERT_TRUE(blit::gradientFill(b, v, lower, {}));
    int inA = 0;
    int inB = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // Centres exactly on the diagonal are those with x + y = 63. The strict comparison
            // gives these 64 pixels to the lower triangle.
            const bool centreInUpper = (x + 0.5) + (y + 0.5) < 64.0;
            const bool wroteA = a.rawPixel(x, y) != 0;
            const bool wroteB = b.rawPixel(x, y) != 0;
            EXPECT_NE(wroteA, wroteB) << x << "," << y; // covered exactly once
            EXPECT_EQ(wroteA, centreInUpper) << x << "," << y;
            inA += wroteA ? 1 : 0;
            inB += wroteB ? 1 : 0;
            if (wroteA) {
                // l0, l1 and l2 are the weights of the three vertices at the pixel centre and add
                // up to 1. Each vertex has a single channel, so red, green and blue show the
                // weights directly: at (0, 0) l0 is 0.984 and red is about 251.
                const double l1 = (x + 0.5) / 64.0;
                const double l2 = (y + 0.5) / 64.0;
                const double l0 = 1.0 - l1 - l2;
                const int32_t c = a.pixel(x, y);
                EXPECT_NEAR(getR(c), l0 * 0xFF00 / 256.0, 1.0);
                EXPECT_NEAR(getG(c), l1 * 0xFF00 / 256.0, 1.0);
                EXPECT_NEAR(getB(c), l2 * 0xFF00 / 256.0, 1.0);
            }
        }
    // The rows of the upper triangle hold 63, 62 and so on down to 0 pixels, together 2016. The
    // other 2080 pixels belong to the lower triangle.
    EXPECT_EQ(inA, 63 * 64 / 2);
    EXPECT_EQ(inA + inB, 64 * 64);
}

// ---------------------------------------------------------------------------------------------
// TransparentBlt

TEST(BlitTransparent, SkipsTheTransparentColourWhileStretching) {
    const Bitmap src = make(PixelFormat::Bgr24, 3, 1, {kRed, kMagenta, kBlue});
    Bitmap dst = filled(PixelFormat::Bgr24, 6, 1, kGreen);
    // Each source pixel becomes two target pixels. The magenta one is left out whole, so the green
    // beneath shows through at 2 and 3 without any mixed colours at the borders.
    ASSERT_TRUE(blit::transparentBlt(dst, 0, 0, 6, 1, src, 0, 0, 3, 1, kMagenta, {}));
    EXPECT_EQ(pixels(dst), (std::vector<int32_t>{kRed, kRed, kGreen, kGreen, kBlue, kBlue}));

    // Palette sources compare their palette colours.
    Bitmap pal = make(PixelFormat::Pal8, 2, 1, {grey(7), grey(8)});
    Bitmap dst2 = filled(PixelFormat::Bgr24, 2, 1, kGreen);
    // The transparent value is given as a colour even though the source stores indexes, and it is
    // matched against the colour each index stands for.
    ASSERT_TRUE(blit::transparentBlt(dst2, 0, 0, 2, 1, pal, 0, 0, 2, 1, grey(8), {}));
    EXPECT_EQ(pixels(dst2), (std::vector<int32_t>{grey(7), kGreen}));

    // Mirrored extents are refused here just as they are for alpha blends.
    EXPECT_FALSE(blit::transparentBlt(dst, 6, 0, -6, 1, src, 0, 0, 3, 1, kMagenta, {}));
}

} // namespace gfx_blit_test
