/*
 * Checks a 1-bit-per-pixel bitmap, from its row layout and bit order to drawing through its DC and
 * reading and writing BMP data. A size alone brings no pixels, so the tests call a fill before
 * they set, invert, draw or save. Contents are compared as text made by picture, so a failure
 * shows the whole image. The file tests share a fixture that saves one painted pattern to memory;
 * several of them patch copies of those bytes at fixed header offsets and load them back.
 */
#include "bitmap/TbitmapMono.h"

#include "bitmap/TrawBitmap24.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace qv::TbitmapMono_test {
namespace {

// Assembles four bytes, lowest first. The cast through uint8_t keeps a byte such as 0xFF from
// being sign-extended where char is signed. The caller must leave at + 4 within the string.
uint32_t le32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
}

// Patches a header field in place, lowest byte first, without changing the length: 64 becomes the
// bytes 40 00 00 00 in hex.
void setLe32(std::string& b, std::size_t at, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The white pixels, row by row, as '#' and '.'.
std::string picture(const TbitmapMono& bm) {
    std::string s;
    for (int32_t row = 0; row < bm.fheight; ++row) {
        for (int32_t col = 0; col < bm.fwidth; ++col)
            s += bm.isWhite(col, row) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// A 10 x 3 pattern that tells rows, columns and bit order apart.
void paint(TbitmapMono& bm) {
    bm.setSize(10, 3);
    // The fill must come before setPixel, since setSize leaves the bitmap without pixels. Columns
    // 7 and 8 of row 2 lie on both sides of a byte boundary.
    bm.fillBlack();
    for (const auto& [c, r] : {std::pair{0, 0}, {9, 0}, {1, 1}, {8, 2}, {7, 2}})
        bm.setPixel(c, r, true);
}

TEST(TbitmapMono, StrideHeadersAndBitOrder) {
    struct Row {
        int32_t w, rowL;
    };
    // Rows are padded to whole groups of 32 bits: 32 pixels fit in 4 bytes, while 33 need 8.
    for (const Row r : {Row{1, 4}, Row{33, 8}, Row{32, 4}, Row{8, 4}}) {
        TbitmapMono bm;
        bm.setSize(r.w, 2);
        EXPECT_EQ(bm.rowL, r.rowL) << r.w;
        EXPECT_EQ(bm.fImageSize, r.rowL * 2);
    }

    TbitmapMono bm;
    bm.setSize(16, 2);
    bm.fillWhite();
    EXPECT_EQ(picture(bm), "################\n################\n");
    bm.setPixel(0, 0, false);
    // The top row is the last row in memory; pixel 0 is the top bit.
    ASSERT_NE(bm.getRow(0), nullptr);
    EXPECT_EQ(bm.getRow(0), bm.getBitmap()->bits() + bm.rowL);
    EXPECT_EQ(bm.getRow(0)[0], 0x7F);
    bm.invert(15, 1);
    EXPECT_EQ(bm.getRow(1)[1], 0xFE);
    EXPECT_FALSE(bm.isWhite(15, 1));
    bm.invert(15, 1);
    EXPECT_TRUE(bm.isWhite(15, 1));

    std::string f;
    ASSERT_TRUE(bm.saveToMem(f));
    // 14 bytes of file header, 40 of info header and 8 of colour table make 62; two rows of 4
    // bytes bring it to 70.
    ASSERT_EQ(f.size(), 70u);
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(le32(f, 2), 70u);
    EXPECT_EQ(le32(f, 10), 62u);
    EXPECT_EQ(le32(f, 14), 40u);
    EXPECT_EQ(le32(f, 18), 16u);
    EXPECT_EQ(le32(f, 22), 2u);
    EXPECT_EQ(le32(f, 26), 0x00010001u); // one plane, 1 bit
    EXPECT_EQ(le32(f, 30), 0u);
    EXPECT_EQ(le32(f, 34), 8u);
    // The length is given because the colour table contains zero bytes that would end the literal
    // early.
    EXPECT_EQ(f.substr(54, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
    EXPECT_EQ(static_cast<uint8_t>(f[62 + 4]), 0x7F); // the top row is stored last
}

TEST(TbitmapMono, ANonPositiveSizeIsIgnoredWhole) {
    TbitmapMono bm;
    paint(bm);
    const std::string before = picture(bm);
    bm.setSize(0, 10);
    // The valid width 5 must not be taken when the height is refused, so that fwidth, rowL and the
    // pixels keep matching.
    bm.setSize(5, -1);
    bm.setwidth(0);
    bm.setHeight(-3);
    EXPECT_EQ(bm.fwidth, 10);
    EXPECT_EQ(bm.fheight, 3);
    EXPECT_EQ(bm.rowL, 4);
    EXPECT_EQ(picture(bm), before);
    bm.setHeight(4); // a real change drops the old pixels
    EXPECT_EQ(bm.fheight, 4);
    EXPECT_EQ(bm.getRow(0), nullptr);
}

TEST(TbitmapMono, BitAccessOutsideOrWithoutPixelsIsHarmless) {
    TbitmapMono bm;
    bm.setSize(8, 2);
    EXPECT_FALSE(bm.isWhite(0, 0)); // no section yet
    bm.invert(0, 0);
    EXPECT_EQ(bm.getRow(0), nullptr);
    bm.fillWhite();
    // Column 8 still has bits in the 4-byte row, but the limit is the width and not the padding.
    EXPECT_FALSE(bm.isWhite(8, 0));
    EXPECT_FALSE(bm.isWhite(0, -1));
    bm.setPixel(8, 0, false);
    bm.setPixel(-1, 1, false);
    bm.invert(0, 2);
    EXPECT_EQ(picture(bm), "########\n########\n");
    EXPECT_FALSE(bm.inRange(8, 0));
    EXPECT_TRUE(bm.inRange(7, 1));
}

TEST(TbitmapMono, PensAndBrushesDrawBlackAndWhite) {
    TbitmapMono bm;
    bm.setSize(8, 4);
    bm.fillBlack();
    bm.solidPen(1, 0x00FFFFFF);
    ASSERT_TRUE(bm.customPen().has_value());
    bm.solidPen(1, 0x00C0C0C0); // light grey: nearer white
    // The pen keeps the exact grey; it turns to white only in the pixels that are drawn.
    EXPECT_EQ(bm.customPen()->colour, 0x00C0C0C0);
    EXPECT_EQ(bm.getBMdc()->pen().colour, 0x00C0C0C0);
    bm.getBMdc()->moveTo(0, 0);
    bm.getBMdc()->lineTo(4, 0); // the last pixel is left out
    bm.blackPen();
    EXPECT_FALSE(bm.customPen().has_value());
    bm.whitePen();
    bm.blackBrush();
    bm.getBMdc()->rectangle(0, 1, 3, 4); // white frame, black inside
    bm.whiteBrush();
    bm.solidPen(1, 0x000000FF); // pure red: nearer black
    // The frame is black on black and disappears, leaving the white inside at columns 4 to 6 of
    // row 2.
    bm.getBMdc()->rectangle(3, 1, 8, 4);
    EXPECT_EQ(picture(bm), "####....\n"
                           "###.....\n"
                           "#.#.###.\n"
                           "###.....\n");
}

TEST(TbitmapMono, DrawGivesWhiteForSetBits) {
    TbitmapMono bm;
    paint(bm);
    TrawBitmap24 target;
    target.setsize(12, 4);
    target.fillAll(Tbgr{0, 0, 255});
    // The 10 x 3 pattern lands one pixel in and down: its white (0, 0) appears at (1, 1), its
    // black (1, 0) at (2, 1), and target pixel (0, 0) keeps the fill.
    bm.Draw(*target.getBMdc(), 1, 1);
    Tbgr c;
    target.getPixel(1, 1, c);
    EXPECT_EQ(c, (Tbgr{255, 255, 255}));
    target.getPixel(2, 1, c);
    EXPECT_EQ(c, (Tbgr{0, 0, 0}));
    target.getPixel(0, 0, c);
    EXPECT_EQ(c, (Tbgr{0, 0, 255}));
}

// Gives each file test the painted bitmap and its saved bytes: 62 of headers and colour table,
// then 3 rows of 4.
class MonoFiles : public ::testing::Test {
protected:
    void SetUp() override {
        paint(original);
        ASSERT_TRUE(original.saveToMem(good));
        ASSERT_EQ(good.size(), 62u + 12u);
    }
    test::TestHome home;
    TbitmapMono original;
    std::string good;
};

TEST_F(MonoFiles, SaveAndLoadRoundTrip) {
    const std::string path = home.path() + "m.bmp";
    ASSERT_TRUE(original.savetofile(path));
    TbitmapMono bm;
    ASSERT_TRUE(bm.loadFromfile(path));
    EXPECT_EQ(picture(bm), picture(original));
    EXPECT_EQ(bm.rowL, 4);
    std::string again;
    ASSERT_TRUE(bm.saveToMem(again));
    EXPECT_EQ(again, good);

    TbitmapMono noPixels;
    noPixels.setSize(4, 4);
    EXPECT_FALSE(noPixels.savetofile(home.path() + "none.bmp"));
    EXPECT_FALSE(plat::readWholeFile(home.path() + "none.bmp").has_value());
    std::string headersOnly;
    // Without pixels this fails, yet the string already holds the 62 header bytes, so callers must
    // go by the result and not by the length.
    EXPECT_FALSE(noPixels.saveToMem(headersOnly));
    EXPECT_EQ(headersOnly.size(), 62u);
}

TEST_F(MonoFiles, ReadsExactlyTheRowsFromTheStatedOffset) {
    // Two bytes of gap before the pixels, and more bytes after them than the rows need.
    std::string spaced =
        good.substr(0, 62) + "\xAA\xAA" + good.substr(62) + std::string(40, '\xFF');
    // Offset 10 holds where the pixels start; 62 plus the gap of 2 is 64.
    setLe32(spaced, 10, 64);
    TbitmapMono bm;
    ASSERT_TRUE(bm.LoadFromMem(spaced));
    EXPECT_EQ(picture(bm), picture(original));
    EXPECT_EQ(bm.fImageSize, 12);
}

TEST_F(MonoFiles, ASetBitMeansWhiteWhateverTheColourTable) {
    // The same picture stored with white as entry 0 and every bit turned.
    std::string swapped = good;
    for (std::size_t i = 0; i < 4; ++i)
        std::swap(swapped[54 + i], swapped[58 + i]);
    for (std::size_t i = 62; i < swapped.size(); ++i)
        swapped[i] = static_cast<char>(~swapped[i]);
    TbitmapMono bm;
    ASSERT_TRUE(bm.LoadFromMem(swapped));
    EXPECT_EQ(picture(bm), picture(original));
    // After loading, entry 1 is white again, so the loader has turned the bits rather than kept
    // the file's table.
    EXPECT_EQ(bm.getBitmap()->palette()[1], (plat::gfx::RGBQuad{255, 255, 255, 0}));

    // Both entries light: all white; both dark: all black.
    std::string light = good;
    light.replace(54, 4, std::string("\xC0\xC0\xC0\0", 4));
    ASSERT_TRUE(bm.LoadFromMem(light));
    EXPECT_EQ(picture(bm), "##########\n##########\n##########\n");
    std::string dark = good;
    dark.replace(58, 4, std::string("\x10\x20\x30\0", 4));
    ASSERT_TRUE(bm.LoadFromMem(dark));
    EXPECT_EQ(picture(bm), "..........\n..........\n..........\n");
}

TEST_F(MonoFiles, ReadsTopDownAndImageMagickFiles) {
    std::string down = good.substr(0, 62);
    // A negative height marks rows stored top first. The saved bytes run from the bottom up, so
    // they are copied from stored row 2 back to 0.
    setLe32(down, 22, static_cast<uint32_t>(-3));
    for (int r = 2; r >= 0; --r)
        down += good.substr(62 + static_cast<std::size_t>(r) * 4, 4);
    TbitmapMono bm;
    ASSERT_TRUE(bm.LoadFromMem(down));
    EXPECT_EQ(picture(bm), picture(original));

    const std::string path = home.path() + "im.bmp";
    // Needs ImageMagick's convert on the path; without it the test fails here rather than being
    // skipped.
    ASSERT_EQ(std::system(("convert -size 5x2 xc:white -fill black -draw 'point 0,0' "
                           "-draw 'point 4,1' -type bilevel BMP3:'" +
                           path + "'")
                              .c_str()),
              0);
    ASSERT_TRUE(bm.loadFromfile(path));
    EXPECT_EQ(picture(bm), ".####\n####.\n");
}

TEST_F(MonoFiles, RefusedFilesLeaveTheBitmapAsItWas) {
    TrawBitmap24 colour;
    colour.setsize(10, 3);
    std::string colourBytes;
    ASSERT_TRUE(colour.saveToMem(colourBytes));
    std::string truncated = good.substr(0, good.size() - 1);
    std::string noSignature = good;
    noSignature[0] = 'X';
    std::string compressed = good;
    setLe32(compressed, 30, 1);

    TbitmapMono bm;
    bm.setSize(4, 2);
    bm.fillWhite();
    bm.setPixel(1, 1, false);
    const std::string before = picture(bm);
    for (const std::string* bytes : {&colourBytes, &truncated, &noSignature, &compressed}) {
        EXPECT_FALSE(bm.LoadFromMem(*bytes));
        EXPECT_EQ(bm.fwidth, 4);
        EXPECT_EQ(picture(bm), before);
    }
    EXPECT_FALSE(bm.loadFromfile(home.path() + "absent.bmp"));
    EXPECT_EQ(picture(bm), before);
}

} // namespace
} // namespace qv::TbitmapMono_test
