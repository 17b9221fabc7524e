/*
 * Pins down a 24-bit bitmap class by comparing exact pixels, bytes and sizes after each operation.
 * The cases build small bitmaps, often with fillAll or paint, run one operation and read the
 * result back through px for single pixels or bytesOf for the whole saved image. Expected colours
 * are worked out by hand, because the operations round differently: blending writes and centre
 * samples round halves to even, while corner samples truncate. Later groups work from one saved
 * image, damage or rearrange its header and rows, and load it again; the last ones need fixtures
 * that supply a resource folder or a clipboard. Some file cases also run the ImageMagick command
 * line tools as an independent reader and writer.
 */
#include "bitmap/TrawBitmap24.h"

#include "foundation/FoundationFixture.h"
#include "foundation/UiFixture.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/Clipboard.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::TrawBitmap24_test {
namespace {

// Tbgr lists blue first, then green, then red, so kRed has its 255 in the last place. TColor
// values in these tests are the other way round, with red in the lowest byte: 0x0000FF is red
// there.
constexpr Tbgr kWhite{255, 255, 255};
constexpr Tbgr kBlack{0, 0, 0};
constexpr Tbgr kRed{0, 0, 255};

// Reading outside the bitmap yields the nearest edge pixel, not an error, so px cannot show that a
// coordinate was out of range. Tests that look for stray writes compare bytesOf instead.
Tbgr px(TrawBitmap24& bm, int32_t col, int32_t row) {
    Tbgr c;
    bm.getPixel(col, row, c);
    return c;
}

// Assembles four bytes with the lowest first, as BMP headers store them. Each char passes through
// uint8_t because a plain char may be signed, and a byte of 0x80 or more would then be negative.
// The index is not checked, so b must hold at least at + 4 bytes.
uint32_t le32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
}

// The inverse of le32, for spoiling header fields in place. A negative field is passed as its
// two's complement, as the top-down test does with a height of -3.
void setLe32(std::string& b, std::size_t at, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bitmap whose pixels all differ: (col, row) holds blue 10 + col, green 100 + row, red
// col * 16 + row.
void paint(TrawBitmap24& bm, int32_t w, int32_t h) {
    // The casts keep only the low 8 bits. Red starts to repeat after 16 columns, but blue follows
    // the column and green the row, so pixels stay distinct up to 256 x 256.
    bm.setsize(w, h);
    for (int32_t row = 0; row < h; ++row)
        for (int32_t col = 0; col < w; ++col)
            bm.setPixel(col, row,
                        Tbgr{static_cast<uint8_t>(10 + col), static_cast<uint8_t>(100 + row),
                             static_cast<uint8_t>(col * 16 + row)});
}

// What ImageMagick reports: width, height and bits per channel.
std::string runIdentify(const std::string& path) {
    // An empty result means that the pipe could not be opened or that the tool printed nothing;
    // the comparison in the caller then fails. The path goes into a shell command between single
    // quotes, so it must not contain one itself.
    std::string out;
    FILE* p = ::popen(("identify -format '%w %h %z' '" + path + "'").c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// A failed save is reported here but does not stop the test. The caller then compares whatever the
// string holds, so the first failure message is the one to read.
std::string bytesOf(TrawBitmap24& bm) {
    std::string s;
    EXPECT_TRUE(bm.saveToMem(s));
    return s;
}

TEST(TrawBitmap24, SizeGivesStrideBoxesAndHeaders) {
    struct Row {
        int32_t w, h, rowL;
    };
    // Rows are padded to a multiple of 4 bytes. Width 5 needs 15 bytes and gets 16, width 3 needs
    // 9 and gets 12, and width 4 needs exactly 12 and gets no padding.
    for (const Row r : {Row{1, 1, 4}, Row{5, 2, 16}, Row{3, 2, 12}, Row{4, 1, 12}}) {
        TrawBitmap24 bm;
        bm.setsize(r.w, r.h);
        EXPECT_EQ(bm.rowL, r.rowL) << r.w;
        EXPECT_EQ(bm.fImageSize, r.rowL * r.h);
    }
    TrawBitmap24 bm;
    int changes = 0;
    struct Counter {
        int* n;
        void hit(plat::TObject*) { ++*n; }
    } counter{&changes};
    // setWid and setHei each fire the event once, hence 2 for a bitmap brought to 3 x 2 in two
    // steps.
    bm.onChangeSize = plat::TNotifyEvent(&counter, &Counter::hit);
    bm.setWid(3);
    bm.setHei(2);
    EXPECT_EQ(changes, 2);
    // The two boxes differ in their right and bottom edges: fbox names the last column and row,
    // fboxPlus lies one beyond them. Drawing calls take the second form, so passing fbox to
    // fillRect would leave out the last column and row.
    EXPECT_EQ(bm.fbox, (TRect{0, 0, 2, 1}));
    EXPECT_EQ(bm.fboxPlus, (TRect{0, 0, 3, 2}));

    // 54 + 2 x 12 = 78 bytes in the documented form.
    bm.setPixel(0, 0, Tbgr{1, 2, 3});
    const std::string f = bytesOf(bm);
    // Fatal on purpose: the reads below index up to byte 68 without a bounds check.
    ASSERT_EQ(f.size(), 78u);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(le32(f, 2), 78u);
    EXPECT_EQ(le32(f, 10), 54u);
    EXPECT_EQ(le32(f, 14), 40u);
    EXPECT_EQ(le32(f, 18), 3u);
    EXPECT_EQ(le32(f, 22), 2u);
    // Two 16-bit fields read as one: the low half is the plane count 1, the high half 0x18 = 24
    // bits per pixel.
    EXPECT_EQ(le32(f, 26), 0x00180001u); // one plane, 24 bits
    EXPECT_EQ(le32(f, 30), 0u);
    // Pixel data only, without the 54 header bytes: 2 rows of 12.
    EXPECT_EQ(le32(f, 34), 24u);
    EXPECT_EQ(f.substr(38, 16), std::string(16, '\0'));
    EXPECT_EQ(f.substr(54 + 12, 3), "\x01\x02\x03"); // the top row is stored last

    // A negative size counts as 0; an empty bitmap saves nothing.
    bm.setsize(-4, 3);
    EXPECT_EQ(bm.fwidth, 0);
    EXPECT_EQ(bm.rowL, 0);
    EXPECT_EQ(bm.getPt(), nullptr);
    std::string none = "unchanged";
    EXPECT_FALSE(bm.saveToMem(none));
    EXPECT_EQ(none, "unchanged");
}

// The coordinates lie just one step outside each edge, where a missing check would do quiet
// damage. In a 5 x 4 bitmap column 5 starts at byte 15 of its row, so a write there would hit the
// padding byte and the start of the row next in memory. Comparing the saved bytes shows this,
// while reading the pixels back through px would clamp.
TEST(TrawBitmap24, WritesStayInsideAndReadsClamp) {
    TrawBitmap24 bm;
    paint(bm, 5, 4);
    const std::string before = bytesOf(bm);
    for (const auto& [c, r] : {std::pair{5, 0}, {-1, 0}, {0, 4}, {0, -1}}) {
        bm.setPixel(c, r, kWhite);
        bm.setPixel(c, r, 50.0, 255, 255, 255);
        bm.setPixelR(c, r, 7);
        bm.darken(c, r, 50);
        bm.makeGrey(c, r);
    }
    EXPECT_EQ(bytesOf(bm), before);

    // Each coordinate is clamped by itself: (99, -2) becomes column 4 of row 0.
    EXPECT_EQ(px(bm, -5, 3), px(bm, 0, 3));
    EXPECT_EQ(px(bm, 99, -2), px(bm, 4, 0));
    uint8_t r = 0, g = 0, b = 0;
    // From paint, (2, 1) holds blue 10 + 2 = 12, green 100 + 1 = 101 and red 2 x 16 + 1 = 33. This
    // overload hands the channels back as red, green, blue, the reverse of the order in Tbgr.
    bm.getPixel(2, 1, r, g, b);
    EXPECT_EQ(r, 33);
    EXPECT_EQ(g, 101);
    EXPECT_EQ(b, 12);
    TColor c = 0;
    bm.getPixel(2, 1, c);
    EXPECT_EQ(c, 33 | (101 << 8) | (12 << 16));

    // With no pixel to clamp to, a read gives white. One zero dimension is enough to make the
    // bitmap empty.
    for (const auto& [w, h] : {std::pair{0, 3}, {3, 0}, {0, 0}}) {
        TrawBitmap24 empty;
        empty.setsize(w, h);
        EXPECT_EQ(px(empty, 0, 0), kWhite);
        EXPECT_EQ(px(empty, -1, 7), kWhite);
    }
}

TEST(TrawBitmap24, FillAllLeavesRowPaddingAlone) {
    TrawBitmap24 bm;
    bm.setsize(5, 3); // 15 bytes of pixels, 1 of padding per row
    bm.fillAll(Tbgr{1, 2, 3});
    for (int32_t row = 0; row < 3; ++row) {
        // Index 15 is the single padding byte after 5 x 3 colour bytes. It must stay 0, since
        // saved images are compared byte for byte and stray padding would make equal pictures
        // differ.
        EXPECT_EQ(bm.rowPt(row)[15], 0) << row;
        EXPECT_EQ(px(bm, 4, row), (Tbgr{1, 2, 3}));
    }
    EXPECT_EQ(bm.rowPt(3), nullptr);
    EXPECT_EQ(bm.rowPt(2), bm.getPt()); // the bottom row comes first in memory
}

// Each row runs through two overloads, one with a floating-point percentage and separate channels,
// the other with a Tbgr and an integer percentage, which must agree. Two of the rows fix the
// rounding: 127.5 goes up to 128 but 0.5 goes down to 0, so rounding halves always up or always
// down would fail one of them.
TEST(TrawBitmap24, BlendingWritesRoundHalvesToEven) {
    struct Row {
        const char* name;
        Tbgr old, colour;
        double percent;
        Tbgr expected;
    };
    const Row rows[] = {
        {.name = "white over black at 50",
         .old = kBlack,
         .colour = kWhite,
         .percent = 50,
         .expected = {128, 128, 128}},
        {.name = "1 over 0 at 50",
         .old = kBlack,
         .colour = {1, 1, 1},
         .percent = 50,
         .expected = kBlack},
        {.name = "100 writes",
         .old = {9, 9, 9},
         .colour = {1, 2, 3},
         .percent = 100,
         .expected = {1, 2, 3}},
        {.name = "more than 100 writes",
         .old = {9, 9, 9},
         .colour = {1, 2, 3},
         .percent = 250,
         .expected = {1, 2, 3}},
        {.name = "25 towards",
         .old = {100, 0, 200},
         .colour = {200, 100, 0},
         .percent = 25,
         .expected = {125, 25, 150}},
    };
    for (const Row& r : rows) {
        TrawBitmap24 bm;
        bm.setsize(2, 1);
        bm.setPixel(0, 0, r.old);
        bm.setPixel(0, 0, r.percent, r.colour.r, r.colour.g, r.colour.b);
        EXPECT_EQ(px(bm, 0, 0), r.expected) << r.name;
        bm.setPixel(1, 0, r.old);
        bm.setPixel(1, 0, r.colour, static_cast<int32_t>(r.percent));
        EXPECT_EQ(px(bm, 1, 0), r.expected) << r.name << " (integer percent)";
    }
}

// The pixel's area is shared out among the up to four pixels it overlaps, and each share scales
// the percentage. For x 1.25, column 1 gets 0.75 and column 2 gets 0.25; y 2.5 halves both between
// rows 2 and 3.
TEST(TrawBitmap24, SubPixelWriteSpreadsOverTheTouchedPixels) {
    TrawBitmap24 bm;
    bm.setsize(4, 4);
    bm.fillAll(kBlack);
    // x 1.25, y 2.5: shares 0.75 x 0.5, 0.25 x 0.5 of 100 % red.
    bm.setPixel(1.25, 2.5, 100.0, 255, 0, 0);
    EXPECT_EQ(px(bm, 1, 2).r, 96); // 255 x 0.375 = 95.6
    EXPECT_EQ(px(bm, 2, 2).r, 32); // 255 x 0.125 = 31.9
    EXPECT_EQ(px(bm, 1, 3).r, 96);
    EXPECT_EQ(px(bm, 2, 3).r, 32);
    EXPECT_EQ(px(bm, 0, 2).r, 0);
    EXPECT_EQ(px(bm, 1, 1).r, 0);
    // Whole coordinates write one pixel.
    bm.setPixel(3.0, 0.0, 100.0, 0, 255, 0);
    EXPECT_EQ(px(bm, 3, 0), (Tbgr{0, 255, 0}));
    EXPECT_EQ(px(bm, 2, 0), kBlack);
}

// A 2 x 2 bitmap with four different corners for the getPixelD overload that takes coordinates
// first. There, whole numbers fall exactly on pixels, unlike in the overload that takes a colour
// first, where pixel centres lie at 0.5.
class CornerSample : public ::testing::Test {
protected:
    void SetUp() override {
        // 2 x 2: black, (255, 255, 255) / (0, 0, 200) red, (100, 100, 100).
        bm.setsize(2, 2);
        bm.setPixel(0, 0, kBlack);
        bm.setPixel(1, 0, kWhite);
        bm.setPixel(0, 1, Tbgr{0, 0, 200});
        bm.setPixel(1, 1, Tbgr{100, 100, 100});
    }
    // The three channels carry data both ways: going in they are the background colour, coming out
    // the sample. When the point is too far outside they keep the start value, which is how the
    // tests recognise that nothing was read.
    Tbgr sample(double x, double y, Tbgr start, bool useBackground = false) {
        uint8_t r = start.r, g = start.g, b = start.b;
        bm.getPixelD(x, y, r, g, b, useBackground);
        return Tbgr{b, g, r};
    }
    TrawBitmap24 bm;
};

TEST_F(CornerSample, WholeCoordinatesReadThePixel) {
    EXPECT_EQ(sample(1, 1, kRed), (Tbgr{100, 100, 100}));
    // dCnt is left behind by the last sample and tells how many pixels of the bitmap took part.
    // Check it before the next call overwrites it.
    EXPECT_EQ(bm.dCnt, 1);
    EXPECT_EQ(sample(0, 1, kWhite), (Tbgr{0, 0, 200}));
    EXPECT_EQ(bm.dCnt, 1);
}

TEST_F(CornerSample, FractionsTruncateAndCountNeighbours) {
    // Half-way between black and white: trunc(127.5) = 127.
    EXPECT_EQ(sample(0.5, 0, kRed), (Tbgr{127, 127, 127}));
    EXPECT_EQ(bm.dCnt, 2);
    // Between black and (0, 0, 200) downwards.
    EXPECT_EQ(sample(0, 0.25, kRed), (Tbgr{0, 0, 50}));
    EXPECT_EQ(bm.dCnt, 2);
    // All four: top 127, bottom trunc(200 + (100 - 200) x 0.5) = 150 red, 50 green and blue;
    // then half-way down.
    EXPECT_EQ(sample(0.5, 0.5, kRed), (Tbgr{88, 88, 138}));
    EXPECT_EQ(bm.dCnt, 4);
}

TEST_F(CornerSample, OutsideUsesTheBackgroundOrNothing) {
    // A value that no sample can produce, so that the check below proves dCnt was left alone as
    // well as the colours.
    bm.dCnt = 99;
    EXPECT_EQ(sample(-1.5, 0, kRed), kRed); // outputs untouched
    EXPECT_EQ(sample(0, -1.01, kRed), kRed);
    EXPECT_EQ(bm.dCnt, 99);
    // Left of the bitmap: the background (or black without one) half-way to pixel (0, 1).
    EXPECT_EQ(sample(-0.5, 1, Tbgr{0, 0, 100}, true), (Tbgr{0, 0, 150}));
    EXPECT_EQ(bm.dCnt, 2);
    // Without the flag the start colour is ignored and black stands in: half-way from 0 to 200 is
    // 100, where a background of red 30 would have given 115.
    EXPECT_EQ(sample(-0.5, 1, Tbgr{0, 0, 30}, false), (Tbgr{0, 0, 100}));
    // Right of the last column: the background on the right.
    EXPECT_EQ(sample(1.5, 1, Tbgr{20, 20, 20}, true), (Tbgr{60, 60, 60}));
}

// Here pixel n covers n to n + 1 with its centre at n + 0.5, so x = 1.0 is the border between
// pixels 0 and 1, and results are rounded, not truncated as in the corner samples.
TEST(TrawBitmap24, CentreSampleWeighsTheFourNearestCentres) {
    TrawBitmap24 bm;
    bm.setsize(3, 1);
    bm.setPixel(0, 0, kBlack);
    bm.setPixel(1, 0, kWhite);
    bm.setPixel(2, 0, Tbgr{1, 1, 1});
    Tbgr c;
    bm.getPixelD(c, 0.5, 0.5); // centre of pixel 0
    EXPECT_EQ(c, kBlack);
    bm.getPixelD(c, 1.5, 0.5);
    EXPECT_EQ(c, kWhite);
    bm.getPixelD(c, 1.0, 0.5); // edge between 0 and 1: 127.5 rounds to 128
    EXPECT_EQ(c, (Tbgr{128, 128, 128}));
    bm.getPixelD(c, 1.25, 0.5); // 0.25 of black, 0.75 of white: 191.25
    EXPECT_EQ(c, (Tbgr{191, 191, 191}));
    bm.getPixelD(c, 3.0, 0.0); // beyond the right edge: clamped to pixel 2 all round
    EXPECT_EQ(c, (Tbgr{1, 1, 1}));

    // The pair 0 and 1 separates rounding to even from rounding up: their mean of 0.5 must give 0,
    // while 127.5 above gives 128.
    TrawBitmap24 two;
    two.setsize(2, 1);
    two.setPixel(0, 0, kBlack);
    two.setPixel(1, 0, Tbgr{1, 1, 1});
    two.getPixelD(c, 1.0, 0.5); // 0.5 rounds to 0
    EXPECT_EQ(c, kBlack);
}

TEST(TrawBitmap24, FillRectCoversTheWholeRequestedRectangle) {
    TrawBitmap24 bm;
    bm.setsize(4, 3);
    bm.fillAll(kWhite);
    bm.fillRect(bm.fboxPlus, 100, kRed);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 4; ++col)
            EXPECT_EQ(px(bm, col, row), kRed) << col << "," << row;

    // Partly outside: only the inside part; the right and bottom edges of the box stay out.
    bm.fillAll(kWhite);
    // Right and bottom edges are exclusive, so the box covers row 1 only, and columns 2 to 8 are
    // cut to 2 and 3.
    bm.fillRect(TRect{2, 1, 9, 2}, 100, kBlack);
    EXPECT_EQ(px(bm, 1, 1), kWhite);
    EXPECT_EQ(px(bm, 2, 1), kBlack);
    EXPECT_EQ(px(bm, 3, 1), kBlack);
    EXPECT_EQ(px(bm, 3, 2), kWhite);

    // Translucent: a constant alpha of round(50 x 2.55) = 128 of black over white gives
    // round(255 x 127 / 255) = 127.
    bm.fillAll(kWhite);
    // The result differs from the per-pixel route: darken takes white to 128 at 50 %, whereas the
    // alpha of 128 leaves 127 here. Replacing one route by the other changes pixels.
    bm.fillRect(bm.fboxPlus, 50, kBlack);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 4; ++col)
            EXPECT_EQ(px(bm, col, row), (Tbgr{127, 127, 127})) << col << "," << row;

    // An empty or outside box does nothing.
    bm.fillAll(kWhite);
    // The first box has no width; the second begins at column 4, one past the last column.
    bm.fillRect(TRect{2, 2, 2, 3}, 100, kBlack);
    bm.fillRect(TRect{4, 0, 8, 3}, 50, kBlack);
    EXPECT_EQ(px(bm, 2, 2), kWhite);
    EXPECT_EQ(px(bm, 3, 0), kWhite);
}

TEST(TrawBitmap24, FillRectKeepsToTheClipRegion) {
    TrawBitmap24 bm;
    bm.setsize(4, 4);
    bm.fillAll(kWhite);
    // The clip keeps columns 0 and 1. Both the opaque and the translucent fill must respect it, so
    // (2, 0) remains white through both.
    bm.getBMdc()->intersectClipRect(0, 0, 2, 4);
    bm.fillRect(bm.fboxPlus, 100, kBlack);
    bm.fillRect(bm.fboxPlus, 50, kRed); // a larger work bitmap is made here
    // Red over the black of the first fill, with alpha 128: 255 x 128 / 255 = 128.
    EXPECT_EQ(px(bm, 1, 3), (Tbgr{0, 0, 128}));
    EXPECT_EQ(px(bm, 2, 0), kWhite);
    bm.fillWhite();
    EXPECT_EQ(px(bm, 0, 0), kWhite);
    EXPECT_EQ(px(bm, 3, 3), kWhite);
}

TEST(TrawBitmap24, WholeBitmapOperations) {
    TrawBitmap24 bm;
    bm.setsize(3, 1);
    bm.setPixel(0, 0, kWhite);
    bm.setPixel(1, 0, kBlack);
    bm.setPixel(2, 0, Tbgr{128, 128, 128});
    // Brightness becomes a mix between the given colour and white: black turns into the colour,
    // white stays white. For grey 128 and red, blue and green rise from 0 to 128 while red is 255
    // at both ends.
    bm.makeMonochrome(0x0000FF); // red
    EXPECT_EQ(px(bm, 0, 0), kWhite);
    EXPECT_EQ(px(bm, 1, 0), kRed);
    EXPECT_EQ(px(bm, 2, 0), (Tbgr{128, 128, 255})); // a tint of about half

    bm.setPixel(0, 0, kWhite);
    bm.darken(0, 0, 50); // round(127.5)
    EXPECT_EQ(px(bm, 0, 0), (Tbgr{128, 128, 128}));
    // A negative percentage does nothing; it does not lighten.
    bm.darken(0, 0, -10);
    EXPECT_EQ(px(bm, 0, 0), (Tbgr{128, 128, 128}));

    bm.setPixel(0, 0, Tbgr{10, 20, 31});
    // The channels sum to 61, and a third of that is 20.33, giving 20. The usual luminance weights
    // would favour green and red and give about 22.
    bm.makeGrey(0, 0);
    EXPECT_EQ(px(bm, 0, 0), (Tbgr{20, 20, 20}));

    bm.fillAll(Tbgr{100, 100, 100});
    bm.lighten(50); // 100 + 155 x 0.5 = 177.5
    EXPECT_EQ(px(bm, 2, 0), (Tbgr{178, 178, 178}));
    bm.darken(100);
    EXPECT_EQ(px(bm, 1, 0), kBlack);
    // With a column and row in front, lighten and darken touch one pixel; with the percentage
    // alone they run over the whole bitmap.
    bm.lighten(1, 0, 100);
    EXPECT_EQ(px(bm, 1, 0), kWhite);
}

TEST(TrawBitmap24, BlendTakesOnlySameSizedSources) {
    TrawBitmap24 bm, src, small;
    bm.setsize(2, 2);
    bm.fillAll(kBlack);
    src.setsize(2, 2);
    src.fillAll(kWhite);
    src.setPixel(1, 1, kRed);
    small.setsize(1, 1);
    small.fillAll(kWhite);

    // A source of another size is ignored as a whole; it is neither stretched nor laid over the
    // part that fits.
    bm.blend(small, 100);
    EXPECT_EQ(px(bm, 0, 0), kBlack);
    bm.blend(src, 50);
    EXPECT_EQ(px(bm, 0, 0), (Tbgr{128, 128, 128}));
    EXPECT_EQ(px(bm, 1, 1), (Tbgr{0, 0, 128}));

    bm.fillAll(kBlack);
    // White skipped and shifted right: only red is left, and it lands outside at (2, 1).
    bm.blend(src, true, 100, 1, 0);
    EXPECT_EQ(px(bm, 0, 0), kBlack);
    EXPECT_EQ(px(bm, 1, 1), kBlack);
    // The position is back at (0, 0) and the skipped colour is now red, so (1, 1), where the
    // source is red, keeps the black of the target.
    bm.blend(src, TColor{0x0000FF}, 100, 0, 0); // red skipped, the rest white
    EXPECT_EQ(px(bm, 0, 1), kWhite);
    EXPECT_EQ(px(bm, 1, 1), kBlack);
}

// A line steps along its longer axis and rounds the other coordinate. In the row "steep with a
// half", y = 1 gives x = 0.5, which rounds to 0. In the last row x falls from 5 to -2 while y
// falls by 3/7 per step: x = 4 gives 2.57, so 3, and x = 2 gives 1.71, so 2. The ends at x = 5 and
// x = -2 are outside and are dropped.
TEST(TrawBitmap24, SetLineRoundsHalvesToEven) {
    struct Row {
        const char* name;
        int32_t x1, y1, x2, y2;
        std::vector<std::pair<int32_t, int32_t>> pixels;
    };
    const Row rows[] = {
        {"point", 2, 2, 2, 2, {{2, 2}}},
        {"horizontal both ends", 0, 1, 3, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"steep with a half", 0, 0, 1, 2, {{0, 0}, {0, 1}, {1, 2}}},
        {"backwards, partly outside", 5, 3, -2, 0, {{4, 3}, {3, 2}, {2, 2}, {1, 1}, {0, 1}}},
    };
    for (const Row& r : rows) {
        TrawBitmap24 bm;
        bm.setsize(5, 4);
        bm.fillAll(kWhite);
        bm.setLine(r.x1, r.y1, r.x2, r.y2, kBlack);
        // Counting first makes the list exhaustive: with the number equal and each listed pixel
        // black, no other pixel can have been drawn.
        int black = 0;
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t col = 0; col < 5; ++col)
                black += px(bm, col, row) == kBlack;
        EXPECT_EQ(black, static_cast<int>(r.pixels.size())) << r.name;
        for (const auto& [c, rr] : r.pixels)
            EXPECT_EQ(px(bm, c, rr), kBlack) << r.name << " " << c << "," << rr;
    }
}

TEST(TrawBitmap24, DrawsIntoDeviceContexts) {
    TrawBitmap24 src, dst;
    paint(src, 3, 2);
    dst.setsize(5, 4);
    dst.fillAll(kWhite);
    src.Draw(*dst.getBMdc(), 1, 1);
    EXPECT_EQ(px(dst, 0, 0), kWhite);
    EXPECT_EQ(px(dst, 1, 1), px(src, 0, 0));
    EXPECT_EQ(px(dst, 3, 2), px(src, 2, 1));
    EXPECT_EQ(px(dst, 4, 2), kWhite);

    // A negative x draws at 0 from a source column further right, and fewer columns.
    dst.fillAll(kWhite);
    // Source column 0 would land at -1, so drawing starts with column 1 at target column 0. Two
    // columns remain, and target column 2 stays white.
    src.DrawExtract(*dst.getBMdc(), -1, 0, TRect{0, 0, 3, 2});
    EXPECT_EQ(px(dst, 0, 0), px(src, 1, 0));
    EXPECT_EQ(px(dst, 1, 1), px(src, 2, 1));
    EXPECT_EQ(px(dst, 2, 0), kWhite);

    // Stretched (halftone) into a box twice as large: each source pixel becomes 2 x 2.
    dst.fillAll(kWhite);
    TrawBitmap24 flat;
    flat.setsize(2, 1);
    flat.setPixel(0, 0, kBlack);
    flat.setPixel(1, 0, kRed);
    flat.Draw(*dst.getBMdc(), TRect{0, 0, 4, 2});
    EXPECT_EQ(px(dst, 1, 1), kBlack);
    EXPECT_EQ(px(dst, 2, 0), kRed);
    EXPECT_EQ(px(dst, 4, 0), kWhite);
}

TEST(TrawBitmap24, DrawingInStripsOfOneRowAndNothingFromAnEmptyBitmap) {
    TrawBitmap24 src, whole, strips, empty;
    paint(src, 4, 3);
    whole.setsize(6, 5);
    whole.fillAll(kWhite);
    strips.setsize(6, 5);
    strips.fillAll(kWhite);
    src.Draw(*whole.getBMdc(), 1, 1);
    // The strip limit is a process-wide setting. The call returns the previous value, which has to
    // be put back below so that later tests blit as usual.
    const int64_t old = plat::gfx::setBlitStripPixels(1);
    src.Draw(*strips.getBMdc(), 1, 1);
    empty.Draw(*strips.getBMdc(), 0, 0);
    // Has a width but no height, which is a different way of being empty from the bitmap that
    // never got a size.
    empty.setsize(3, 0);
    empty.Draw(*strips.getBMdc(), 0, 0);
    plat::gfx::setBlitStripPixels(old);
    EXPECT_EQ(bytesOf(strips), bytesOf(whole));
}

TEST(TrawBitmap24, DrawIntoRawBitmapKeepsToBoundsClipAndTransparency) {
    TrawBitmap24 src, dst;
    src.setsize(2, 2);
    src.fillAll(kRed);
    src.setPixel(1, 1, kWhite);
    dst.setsize(3, 3);
    dst.fillAll(kBlack);
    dst.getBMdc()->excludeClipRect(2, 0, 3, 1); // (2, 0) is not visible
    // Source (1, 1) is white, the transparent colour, and falls on (2, 1), which therefore stays
    // black. The red pixels are blended at 50 %: 127.5 rounds to 128.
    src.Draw(dst, 1, 0, 50.0, TColor{0xFFFFFF});
    EXPECT_EQ(px(dst, 1, 0), (Tbgr{0, 0, 128}));
    EXPECT_EQ(px(dst, 2, 0), kBlack); // clipped
    EXPECT_EQ(px(dst, 1, 1), (Tbgr{0, 0, 128}));
    EXPECT_EQ(px(dst, 2, 1), kBlack); // transparent white
    EXPECT_EQ(px(dst, 0, 0), kBlack);
    // Only source (1, 0) still falls on the target, at (0, 2): column 0 lands at -1 and source row
    // 1 lands below the last row.
    src.Draw(dst, -1, 2, 100.0);
    EXPECT_EQ(px(dst, 0, 2), kRed);
}

TEST(TrawBitmap24, DrawIntoRawBitmapWritesWhatTheClipShowsAndNothingElse) {
    // A 40 x 30 picture of distinct pixels onto a 50 x 40 target, through clips of several
    // rectangles, with the target's coordinates moved or scaled against its device: every
    // target pixel is the source's where the clip shows it and untouched elsewhere.
    struct Case {
        const char* name;
        int32_t x, y;
        double percent;
        plat::TPoint viewport;
        bool scaled;
    };
    const Case cases[] = {
        {.name = "opaque", .x = 5, .y = 4, .percent = 100, .viewport = {0, 0}, .scaled = false},
        {.name = "half off the target",
         .x = -12,
         .y = 20,
         .percent = 100,
         .viewport = {0, 0},
         .scaled = false},
        {.name = "blended", .x = 3, .y = -6, .percent = 40, .viewport = {0, 0}, .scaled = false},
        {.name = "viewport moved",
         .x = 5,
         .y = 4,
         .percent = 100,
         .viewport = {7, -3},
         .scaled = false},
        {.name = "world transform scaled",
         .x = 5,
         .y = 4,
         .percent = 100,
         .viewport = {0, 0},
         .scaled = true},
    };
    TrawBitmap24 src;
    src.setsize(40, 30);
    // The factors keep blue at most 39 x 6 = 234 and green at most 29 x 8 = 232, so nothing wraps.
    // The constant red of 200 makes a written pixel differ from the black target, even at 40 %.
    for (int32_t r = 0; r < 30; ++r)
        for (int32_t c = 0; c < 40; ++c)
            src.setPixel(c, r, Tbgr{static_cast<uint8_t>(c * 6), static_cast<uint8_t>(r * 8), 200});
    for (const Case& k : cases) {
        TrawBitmap24 dst;
        dst.setsize(50, 40);
        dst.fillAll(kBlack);
        auto* dc = dst.getBMdc();
        // Two rectangles with a hole in the first.
        dc->intersectClipRect(2, 1, 30, 35);
        dc->excludeClipRect(10, 10, 20, 20);
        plat::gfx::Region more(36, 5, 48, 38);
        dc->extSelectClipRgn(&more, plat::gfx::RGN_OR);
        dc->setViewportOrg(k.viewport.x, k.viewport.y);
        if (k.scaled) {
            // As in GDI, a world transform needs the advanced graphics mode, so the mode has to be
            // set first.
            dc->setGraphicsMode(plat::gfx::GM_ADVANCED);
            plat::gfx::XFORM xf{2, 0, 0, 2, 0, 0};
            dc->setWorldTransform(xf);
        }
        src.Draw(dst, k.x, k.y, k.percent);
        int32_t written = 0;
        for (int32_t ty = 0; ty < 40; ++ty)
            for (int32_t tx = 0; tx < 50; ++tx) {
                // The picture's position counts in target pixels and is not moved by the viewport
                // or transform. Only the visibility question goes through the mapping: when scaled
                // by 2, pixel (5, 4) is visible if the clip contains the device point (10, 8).
                const int32_t c = tx - k.x;
                const int32_t r = ty - k.y;
                Tbgr want = kBlack;
                if (c >= 0 && c < 40 && r >= 0 && r < 30 && dc->ptVisible(tx, ty)) {
                    const Tbgr s = px(src, c, r);
                    // The expected blend comes from setPixel on a single black pixel, so the
                    // rounding is the one already fixed by the blending test and is not repeated
                    // here.
                    TrawBitmap24 one;
                    one.setsize(1, 1);
                    one.fillAll(kBlack);
                    one.setPixel(0, 0, k.percent, s.r, s.g, s.b);
                    want = px(one, 0, 0);
                    ++written;
                }
                // Fatal, so that a wrong clip reports its first pixel and not up to 2000 of them.
                ASSERT_EQ(px(dst, tx, ty), want) << k.name << " at " << tx << ", " << ty;
            }
        // Guards against an empty success: if the clip hid everything, all expected pixels would
        // be black and the comparison would pass without testing any drawing.
        EXPECT_GT(written, 100) << k.name;
    }
}

// The strength of a write depends on how much of the source was under the sample: 25 % for each
// source pixel read. That is 50 % for two pixels and 25 % for one, so a lone pixel is never drawn
// at full strength here.
TEST(TrawBitmap24, DrawDPlacesAtFractionsOverTheTarget) {
    TrawBitmap24 src, dst;
    src.setsize(1, 1);
    src.fillAll(kRed);
    dst.setsize(4, 2);
    dst.fillAll(kWhite);
    // At x = 1.5 the red pixel covers half of target pixels 1 and 2. Each samples half red,
    // half the white target (trunc(127.5) = 127 green and blue) from 2 pixels, and so is
    // written at 50 %: 255 + (127 - 255) / 2 = 191.
    src.DrawD(dst, 1.5, 0.0, 100.0, TColor{-1});
    EXPECT_EQ(px(dst, 0, 0), kWhite);
    EXPECT_EQ(px(dst, 1, 0), (Tbgr{191, 191, 255}));
    EXPECT_EQ(px(dst, 2, 0), (Tbgr{191, 191, 255}));
    EXPECT_EQ(px(dst, 3, 0), kWhite);
    EXPECT_EQ(px(dst, 2, 1), kWhite);

    // Scaled by 2 the source covers 3 x 3 target pixels; (0, 0) samples the pixel itself, read
    // from 1 pixel and so written at 25 %: round(255 - 255 x 0.25) = 191 green and blue.
    dst.fillAll(kWhite);
    src.DrawD(dst, 0.0, 0.0, 2.0, 100.0);
    EXPECT_EQ(px(dst, 0, 0), (Tbgr{191, 191, 255}));
    EXPECT_EQ(px(dst, 3, 0), kWhite);
}

TEST(TrawBitmap24, DrawIntoBoxStretchesWithCentreSamples) {
    TrawBitmap24 src, dst;
    src.setsize(2, 1);
    src.setPixel(0, 0, kBlack);
    src.setPixel(1, 0, kWhite);
    dst.setsize(4, 1);
    dst.fillAll(kRed);
    // The step is 2 source pixels over 4 target pixels, 0.5 each. Position 0 lies left of the
    // first centre and is clamped to black, 0.5 is the centre of the black pixel, 1 is the border
    // and gives 127.5, so 128, and 1.5 is the centre of the white one.
    src.Draw(dst, TRect{0, 0, 4, 1}, 100);
    // Samples at x = 0, 0.5, 1, 1.5 of the source.
    EXPECT_EQ(px(dst, 0, 0), kBlack);
    EXPECT_EQ(px(dst, 1, 0), kBlack);
    EXPECT_EQ(px(dst, 2, 0), (Tbgr{128, 128, 128}));
    EXPECT_EQ(px(dst, 3, 0), kWhite);
    dst.fillAll(kRed);
    src.Draw(dst, TRect{2, 0, 6, 1}, 50); // half over red; clipped to the target
    EXPECT_EQ(px(dst, 1, 0), kRed);
    // The first sample is black, laid over red 255 at half strength: 127.5 rounds to 128.
    EXPECT_EQ(px(dst, 2, 0), (Tbgr{0, 0, 128}));
}

// ---- files and streams

class RawBitmapFiles : public ::testing::Test {
protected:
    // The 5 x 3 picture saves to 54 + 3 x 16 = 102 bytes. The tests below rely on this layout when
    // they cut and patch the string.
    void SetUp() override {
        paint(original, 5, 3);
        ASSERT_TRUE(original.saveToMem(good));
    }
    test::TestHome home;
    TrawBitmap24 original;
    std::string good;
};

TEST_F(RawBitmapFiles, SaveAndLoadRoundTrip) {
    const std::string path = home.path() + "a.bmp";
    ASSERT_TRUE(original.savetofile(path));
    EXPECT_EQ(plat::readWholeFile(path), good);
    // The last number is bits per channel, so a 24-bit image reports 8.
    EXPECT_EQ(runIdentify(path), "5 3 8");

    TrawBitmap24 bm;
    // Starts with another size so that the load has to replace the dimensions, both boxes and the
    // buffer.
    bm.setsize(1, 1);
    int loads = 0;
    struct Counter {
        int* n;
        void hit(plat::TObject*) { ++*n; }
    } counter{&loads};
    bm.onLoad = plat::TNotifyEvent(&counter, &Counter::hit);
    ASSERT_TRUE(bm.loadfromFile(path));
    // One event for each successful load, whether it comes from a file or from memory.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(bm.fboxPlus, (TRect{0, 0, 5, 3}));
    EXPECT_EQ(bm.fbox, (TRect{0, 0, 4, 2}));
    EXPECT_EQ(bm.fImageSize, 48);
    EXPECT_EQ(bytesOf(bm), good);
    ASSERT_TRUE(bm.loadfromMem(good));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(bytesOf(bm), good);

    EXPECT_FALSE(original.savetofile(home.path() + "missing/a.bmp"));
    TrawBitmap24 empty;
    EXPECT_FALSE(empty.savetofile(home.path() + "empty.bmp"));
    // A refused save must not leave an empty file behind.
    EXPECT_FALSE(plat::readWholeFile(home.path() + "empty.bmp").has_value());
}

// A negative height marks a file whose first stored row is the top one. The rows of the saved
// image are appended in reverse to build such a file, and saving the loaded bitmap must give back
// the usual bottom-up bytes with a positive height.
TEST_F(RawBitmapFiles, TopDownFileIsTurnedOver) {
    std::string down = good.substr(0, 54);
    setLe32(down, 22, static_cast<uint32_t>(-3));
    for (int r = 2; r >= 0; --r)
        down += good.substr(54 + static_cast<std::size_t>(r) * 16, 16);
    TrawBitmap24 bm;
    ASSERT_TRUE(bm.loadfromMem(down));
    EXPECT_EQ(bm.fheight, 3);
    EXPECT_EQ(bytesOf(bm), good);
}

TEST_F(RawBitmapFiles, RefusedFilesLeaveTheBitmapAsItWas) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
    };
    // Each entry spoils one thing in a fresh copy of the valid image, so a wrongly accepted file
    // points to one check. The offset of 60 leaves 42 bytes where 48 are needed. The huge height
    // times 16 bytes per row is exactly 2^32, which would wrap to 0 in 32-bit arithmetic and seem
    // to fit.
    const Case cases[] = {
        {"no signature", [](std::string& b) { b[1] = 'N'; }},
        {"info header of 12", [](std::string& b) { setLe32(b, 14, 12); }},
        {"two planes", [](std::string& b) { b[26] = 2; }},
        {"8 bits", [](std::string& b) { b[28] = 8; }},
        {"32 bits", [](std::string& b) { b[28] = 32; }},
        {"compressed", [](std::string& b) { setLe32(b, 30, 1); }},
        {"width 0", [](std::string& b) { setLe32(b, 18, 0); }},
        {"height 0", [](std::string& b) { setLe32(b, 22, 0); }},
        {"huge height", [](std::string& b) { setLe32(b, 22, 0x10000000); }},
        {"offset past the data", [](std::string& b) { setLe32(b, 10, 60); }},
        {"truncated", [](std::string& b) { b.resize(b.size() - 3); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    TrawBitmap24 bm;
    paint(bm, 2, 2);
    const std::string before = bytesOf(bm);
    for (const Case& c : cases) {
        std::string bytes = good;
        c.spoil(bytes);
        EXPECT_FALSE(bm.loadfromMem(bytes)) << c.name;
        // The size and box are checked besides the bytes because a refused header must not be
        // taken over in part; a half-updated bitmap could later be indexed with the wrong
        // dimensions.
        EXPECT_EQ(bm.fwidth, 2) << c.name;
        EXPECT_EQ(bm.fboxPlus, (TRect{0, 0, 2, 2})) << c.name;
        EXPECT_EQ(bytesOf(bm), before) << c.name;
    }
    EXPECT_FALSE(bm.loadfromFile(home.path() + "not there.bmp"));
    EXPECT_EQ(bytesOf(bm), before);
}

TEST_F(RawBitmapFiles, ReadsImageMagickTrueColour) {
    const std::string path = home.path() + "im.bmp";
    // The image has two colours, which ImageMagick might store with a palette; the TrueColor type
    // asks for 24 bits, and the BMP3 prefix for the older, plain info header. The blue point at
    // (1, 0) is off centre, so a flipped or mirrored load would be noticed.
    ASSERT_EQ(std::system(("convert -size 5x3 xc:red -fill blue -draw 'point 1,0' -type TrueColor "
                           "BMP3:'" +
                           path + "'")
                              .c_str()),
              0);
    TrawBitmap24 bm;
    ASSERT_TRUE(bm.loadfromFile(path));
    EXPECT_EQ(px(bm, 0, 0), kRed);
    EXPECT_EQ(px(bm, 1, 0), (Tbgr{255, 0, 0}));
    EXPECT_EQ(px(bm, 4, 2), kRed);
}

using RawBitmapResources = test::FoundationFixture;

TEST_F(RawBitmapResources, LoadsFromTheResourcesFolder) {
    // Set before the first lookup. loadFromResource gets a bare name and finds the file with .bmp
    // added in this folder.
    os->resourcedir = home->path() + "resources/";
    TrawBitmap24 pic;
    paint(pic, 2, 3);
    std::string bytes;
    ASSERT_TRUE(pic.saveToMem(bytes));
    home->writeFile("resources/pic.bmp", bytes);
    home->writeFile("resources/hollow.bmp", "");

    TrawBitmap24 bm;
    // The failing loads come first, while the bitmap is still empty, so the width of 0 shows that
    // neither a missing nor a zero-length file gave it a size.
    EXPECT_FALSE(bm.loadFromResource("missing"));
    EXPECT_FALSE(bm.loadFromResource("hollow"));
    EXPECT_EQ(bm.fwidth, 0);
    ASSERT_TRUE(bm.loadFromResource("pic"));
    EXPECT_EQ(bytesOf(bm), bytes);
    EXPECT_FALSE(bm.saveToClipboard()); // no application, so no clipboard
}

using RawBitmapClipboard = test::UiFixture;

TEST_F(RawBitmapClipboard, SaveToClipboardPutsTheImageThere) {
    TrawBitmap24 empty;
    EXPECT_FALSE(empty.saveToClipboard()); // nothing to copy
    // A refused copy must not put an image format on the clipboard.
    EXPECT_FALSE(app->clipboard().hasFormat(plat::ui::CF_DIB));

    TrawBitmap24 bm;
    paint(bm, 5, 3);
    ASSERT_TRUE(bm.saveToClipboard());
    plat::gfx::Bitmap out;
    ASSERT_TRUE(app->clipboard().getBitmap(out));
    ASSERT_EQ(out.width(), 5);
    ASSERT_EQ(out.height(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const Tbgr p = px(bm, x, y);
            // The clipboard bitmap returns colours with red in the lowest byte, so the Tbgr
            // channels are put together in that order.
            EXPECT_EQ(out.pixel(x, y), p.r | (p.g << 8) | (p.b << 16)) << x << "," << y;
        }
    // The clipboard holds a copy: later changes to the bitmap do not reach it.
    bm.setPixel(0, 0, Tbgr{1, 2, 3});
    plat::gfx::Bitmap again;
    ASSERT_TRUE(app->clipboard().getBitmap(again));
    EXPECT_EQ(again.pixel(0, 0), out.pixel(0, 0));
}

} // namespace
} // namespace qv::TrawBitmap24_test
