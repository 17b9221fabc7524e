/*
 * Checks BMP encoding and decoding in three ways: raw header bytes at fixed offsets, round trips
 * through encodeBmp and decodeBmp, and pixel comparison with ImageMagick run through a shell pipe.
 * pattern() supplies test images, and the little-endian helpers read or patch fields in an encoded
 * string. ourPixels() and imPixels() flatten both decoders' results into the same byte order, so a
 * plain string comparison decides. The refusal tests start from a valid file, damage it, and
 * require the target bitmap to stay as it was. The tests that compare with ImageMagick need its
 * convert and identify commands on the path.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/sys/FileIO.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_bmp_test {
namespace {

// Runs a command and returns what it wrote to standard output (binary safe).
std::string runCapture(const std::string& cmd) {
    // Failure has no separate signal: a pipe that can't be opened, or a command that prints
    // nothing, yields an empty string. The exit status is dropped and standard error isn't
    // captured, so callers must compare the output with something non-empty.
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    std::size_t n = 0;
    // Appending by count rather than as a C string keeps zero bytes, which raw pixel data is full
    // of. The loop ends on the first read that returns nothing.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// Reads four bytes, lowest first: 4E 00 00 00 gives 78. The caller must make sure that at + 3 lies
// inside the string, since indexing isn't checked.
uint32_t le32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t must come before widening: where char is signed, a byte of FF would
    // otherwise become FFFFFFFF and overwrite the higher bytes.
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
}

uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Overwrites four bytes in place and never grows the string. Negative values are passed as their
// two's complement, so -3 is stored as FD FF FF FF.
void setLe32(std::string& b, std::size_t at, uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void setLe16(std::string& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

// What ImageMagick decodes from a file: width x height pixels, R,G,B(,A) bytes, top row first.
std::string imPixels(const std::string& path, bool withAlpha = false) {
    // Forcing depth 8 gives one byte per channel whatever the file's own depth, so a 1-bit image
    // also comes out as three bytes per pixel and lines up with ourPixels().
    return runCapture("convert '" + path + "' -depth 8 " + (withAlpha ? "rgba:-" : "rgb:-"));
}

// Our pixels in the same order, through the palette where there is one.
std::string ourPixels(const Bitmap& bm, bool withAlpha = false) {
    std::string out;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            // pixel() gives the resolved colour, while the alpha below is taken from the top byte
            // of rawPixel(). That is why the callers ask for alpha only with Bgra32.
            const int32_t c = bm.pixel(x, y);
            out.push_back(static_cast<char>(getR(c)));
            out.push_back(static_cast<char>(getG(c)));
            out.push_back(static_cast<char>(getB(c)));
            if (withAlpha)
                out.push_back(static_cast<char>(bm.rawPixel(x, y) >> 24));
        }
    return out;
}

// The sizes are compared before memcmp, so the && chain stops before it could read past the
// shorter buffer. The comparison covers the whole buffer, including any bytes that belong to no
// pixel, so it is stricter than comparing ourPixels().
bool sameBitmap(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.sizeBytes() == b.sizeBytes() && std::memcmp(a.bits(), b.bits(), a.sizeBytes()) == 0 &&
           a.palette() == b.palette();
}

// A bitmap whose pixels all differ, so that a swapped channel, row or column shows.
Bitmap pattern(int32_t w, int32_t h, PixelFormat f) {
    // The formulas limit the size. With the largest pattern used here, 13x5, red reaches 10 + 20 *
    // 12 = 250, green falls to 200 - 30 * 4 = 80 and alpha reaches 60 + 40 * 4 = 220. A sixth row
    // would push alpha to 260, beyond one byte.
    Bitmap bm(w, h, f);
    if (f == PixelFormat::Pal8)
        for (std::size_t i = 0; i < 256; ++i)
            bm.palette()[i] = RGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                      static_cast<uint8_t>((i * 7) & 0xFF), 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            switch (f) {
            case PixelFormat::Mono1:
                // Sets every fifth pixel in a row and shifts the set with the row: x = 0, 5, 10 in
                // row 0, but x = 3, 8 in row 1. A mirrored row or swapped rows therefore change
                // the picture.
                bm.setRawPixel(x, y, static_cast<uint32_t>((x * 3 + y) % 5 == 0));
                break;
            case PixelFormat::Pal8:
                bm.setRawPixel(x, y, static_cast<uint32_t>((x * 11 + y * 37) & 0xFF));
                break;
            case PixelFormat::Bgra32:
                // Alpha depends on the row alone and differs from the colour channels' formulas,
                // so losing it or mixing it with a colour shows up in the comparison.
                bm.setRawPixel(x, y,
                               (static_cast<uint32_t>(60 + 40 * y) << 24) |
                                   static_cast<uint32_t>(RGB(10 + 20 * x, 200 - 30 * y, x * y)));
                break;
            default:
                bm.setRawPixel(x, y, static_cast<uint32_t>(RGB(10 + 20 * x, 200 - 30 * y, x * y)));
                break;
            }
        }
    return bm;
}

// Expected sizes follow from rows padded to 4 bytes. For 24-bit 3x2, a row is 9 bytes padded to
// 12, so the image is 24 and the file 54 + 24 = 78. For 8-bit 3x2, 256 palette entries of 4 bytes
// put the pixels at 54 + 1024 = 1078, and two 4-byte rows end the file at 1086.
struct HeaderCase {
    const char* name;
    PixelFormat format;
    int32_t w, h;
    std::size_t fileSize;
    uint32_t offBits;
    uint16_t bitCount;
    uint32_t imageSize;
};

TEST(BmpFile, WritesTheDocumentedHeaders) {
    const HeaderCase cases[] = {
        {.name = "24-bit 3x2",
         .format = PixelFormat::Bgr24,
         .w = 3,
         .h = 2,
         .fileSize = 78,
         .offBits = 54,
         .bitCount = 24,
         .imageSize = 24},
        {.name = "1-bit 16x2",
         .format = PixelFormat::Mono1,
         .w = 16,
         .h = 2,
         .fileSize = 70,
         .offBits = 62,
         .bitCount = 1,
         .imageSize = 8},
        {.name = "8-bit 3x2",
         .format = PixelFormat::Pal8,
         .w = 3,
         .h = 2,
         .fileSize = 1086,
         .offBits = 1078,
         .bitCount = 8,
         .imageSize = 8},
        {.name = "32-bit 3x2",
         .format = PixelFormat::Bgrx32,
         .w = 3,
         .h = 2,
         .fileSize = 78,
         .offBits = 54,
         .bitCount = 32,
         .imageSize = 24},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = encodeBmp(Bitmap(c.w, c.h, c.format));
        // A hard assertion, because the reads below index the string without checking its length.
        ASSERT_EQ(f.size(), c.fileSize);
        EXPECT_EQ(f.substr(0, 2), "BM");
        EXPECT_EQ(le32(f, 2), c.fileSize); // bfSize
        EXPECT_EQ(le32(f, 6), 0u);         // reserved
        EXPECT_EQ(le32(f, 10), c.offBits); // bfOffBits
        EXPECT_EQ(le32(f, 14), 40u);       // biSize
        EXPECT_EQ(le32(f, 18), uint32_t(c.w));
        EXPECT_EQ(le32(f, 22), uint32_t(c.h)); // positive: bottom-up
        EXPECT_EQ(le16(f, 26), 1u);            // planes
        EXPECT_EQ(le16(f, 28), c.bitCount);
        EXPECT_EQ(le32(f, 30), 0u); // uncompressed
        EXPECT_EQ(le32(f, 34), c.imageSize);
        // Bytes 38 to 53 hold the resolution and the two colour counts. A zero count of used
        // colours means a full palette, which agrees with the 1078-byte offset of the 8-bit case.
        EXPECT_EQ(f.substr(38, 16), std::string(16, '\0'));
    }
    // The 1-bit palette: entry 0 black, entry 1 white.
    const std::string mono = encodeBmp(Bitmap(16, 2, PixelFormat::Mono1));
    // The explicit length of 8 is needed because the literal begins with a zero byte and would
    // otherwise build an empty string.
    EXPECT_EQ(mono.substr(54, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
}

TEST(BmpFile, StoresTheBottomRowFirstInBgrOrder) {
    Bitmap bm(3, 2, PixelFormat::Bgr24);
    bm.setPixel(0, 0, RGB(1, 2, 3)); // top-left
    bm.setPixel(2, 1, RGB(4, 5, 6)); // bottom-right
    const std::string f = encodeBmp(bm);
    ASSERT_EQ(f.size(), 78u);
    // The bottom-right pixel has x = 2, so it sits 2 * 3 = 6 bytes into the first stored row. The
    // next row starts at 12, not 9, because of the padding.
    EXPECT_EQ(f.substr(54 + 6, 3), "\x06\x05\x04");  // first stored row = bottom row
    EXPECT_EQ(f.substr(54 + 12, 3), "\x03\x02\x01"); // second stored row = top row
}

TEST(BmpFile, ImageMagickReadsWhatWeWrite) {
    test::TestHome home;
    struct Case {
        const char* name;
        PixelFormat format;
        const char* depth;
        bool alpha;
    };
    const Case cases[] = {
        {.name = "bgr24", .format = PixelFormat::Bgr24, .depth = "8", .alpha = false},
        {.name = "mono1", .format = PixelFormat::Mono1, .depth = "1", .alpha = false},
        {.name = "pal8", .format = PixelFormat::Pal8, .depth = "8", .alpha = false},
        {.name = "bgrx32", .format = PixelFormat::Bgrx32, .depth = "8", .alpha = false},
        {.name = "bgra32", .format = PixelFormat::Bgra32, .depth = "8", .alpha = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A width of 13 fills no whole number of 4-byte units at 1, 8 or 24 bits per pixel (2, 13
        // and 39 bytes), so wrong row padding would skew the picture.
        const Bitmap bm = pattern(13, 5, c.format);
        const std::string path = home.path() + c.name + ".bmp";
        std::string err;
        ASSERT_TRUE(saveBmp(path, bm, &err)) << err;
        // Checks size and depth first, so a file that ImageMagick can't read fails here with a
        // clear message.
        EXPECT_EQ(runCapture("identify -format '%w %h %z' '" + path + "'"),
                  std::string("13 5 ") + c.depth);
        EXPECT_EQ(imPixels(path, c.alpha), ourPixels(bm, c.alpha));
    }
}

TEST(BmpFile, RoundTripKeepsEveryFormat) {
    for (PixelFormat f : {PixelFormat::Mono1, PixelFormat::Pal8, PixelFormat::Bgr24,
                          PixelFormat::Bgrx32, PixelFormat::Bgra32}) {
        SCOPED_TRACE(bitsPerPixel(f));
        const Bitmap bm = pattern(9, 4, f);
        Bitmap back;
        std::string err;
        ASSERT_TRUE(decodeBmp(encodeBmp(bm), back, &err)) << err;
        // The format is part of this comparison, so Bgrx32 and Bgra32 must each come back as
        // themselves, although both take 32 bits per pixel.
        EXPECT_TRUE(sameBitmap(bm, back));
    }
}

TEST(BmpFile, ReadsWhatImageMagickWrites) {
    test::TestHome home;
    struct Case {
        const char* name;
        const char* args; // convert arguments before the output file
        const char* prefix;
        uint32_t infoSize;
        uint16_t bitCount;
        PixelFormat format;
        bool alpha;
    };
    // These strings must outlive the cases array, which keeps only their c_str() pointers. Each
    // ends in a space because the format prefix is appended directly to it.
    const std::string colours =
        "-size 5x3 xc:red -fill blue -draw 'point 1,0' -fill lime -draw 'point 4,2' ";
    const std::string mono = "-size 10x2 xc:white -fill black -draw 'point 0,0' "
                             "-draw 'point 9,1' -type bilevel ";
    // The ramp yields more than 16 shades, too many for a 4-bit palette, so the file gets 8 bits
    // per pixel. Compression is switched off because decodeBmp refuses run-length data, as a later
    // test shows.
    const std::string ramp = "-size 40x3 xc:red -fx 'i/w*u' -type Palette -compress None ";
    // Red, blue and lime fit a 4-bit palette. The matching case expects Pal8, so 4-bit indices
    // have to be widened to one byte each on loading.
    const std::string four = colours + "-type Palette ";
    const std::string alpha = "-size 3x2 xc:'rgba(255,0,0,0.5)' -fill 'rgba(0,0,255,0.25)' "
                              "-draw 'point 2,1' ";
    const std::string trueColour = colours + "-type TrueColor ";
    const Case cases[] = {
        {.name = "bmp3-24",
         .args = trueColour.c_str(),
         .prefix = "BMP3:",
         .infoSize = 40,
         .bitCount = 24,
         .format = PixelFormat::Bgr24,
         .alpha = false},
        {.name = "bmp3-1",
         .args = mono.c_str(),
         .prefix = "BMP3:",
         .infoSize = 40,
         .bitCount = 1,
         .format = PixelFormat::Mono1,
         .alpha = false},
        {.name = "bmp3-4",
         .args = four.c_str(),
         .prefix = "BMP3:",
         .infoSize = 40,
         .bitCount = 4,
         .format = PixelFormat::Pal8,
         .alpha = false},
        {.name = "bmp3-8",
         .args = ramp.c_str(),
         .prefix = "BMP3:",
         .infoSize = 40,
         .bitCount = 8,
         .format = PixelFormat::Pal8,
         .alpha = false},
        {.name = "v5-24",
         .args = trueColour.c_str(),
         .prefix = "BMP:",
         .infoSize = 124,
         .bitCount = 24,
         .format = PixelFormat::Bgr24,
         .alpha = false},
        {.name = "v4-1",
         .args = mono.c_str(),
         .prefix = "BMP:",
         .infoSize = 108,
         .bitCount = 1,
         .format = PixelFormat::Mono1,
         .alpha = false},
        {.name = "v5-32-bitfields",
         .args = alpha.c_str(),
         .prefix = "BMP:",
         .infoSize = 124,
         .bitCount = 32,
         .format = PixelFormat::Bgra32,
         .alpha = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.path() + c.name + ".bmp";
        // The shell joins the prefix and the quoted path into one argument. BMP3: asks for the
        // 40-byte header, while BMP: lets ImageMagick write the longer 108 or 124-byte ones.
        runCapture(std::string("convert ") + c.args + c.prefix + "'" + path + "'");
        const std::optional<std::string> bytes = readWholeFile(path);
        ASSERT_TRUE(bytes.has_value());
        // The file is of the kind this row is meant to cover.
        ASSERT_EQ(le32(*bytes, 14), c.infoSize);
        ASSERT_EQ(le16(*bytes, 28), c.bitCount);
        Bitmap bm;
        std::string err;
        ASSERT_TRUE(loadBmp(path, bm, &err)) << err;
        EXPECT_EQ(bm.format(), c.format);
        EXPECT_EQ(ourPixels(bm, c.alpha), imPixels(path, c.alpha));
    }
}

// The same pixels stored top-down (negative height, top row first) read the same.
TEST(BmpFile, ReadsTopDownRows) {
    test::TestHome home;
    const std::string path = home.path() + "up.bmp";
    runCapture("convert -size 5x3 xc:red -fill blue -draw 'point 1,0' -fill lime "
               "-draw 'point 4,2' -type TrueColor BMP3:'" +
               path + "'");
    const std::optional<std::string> up = readWholeFile(path);
    ASSERT_TRUE(up.has_value());
    // A row of 5 pixels takes 15 bytes padded to 16, so three rows follow the 54 header bytes. The
    // row copying below relies on exactly this layout.
    ASSERT_EQ(up->size(), 54u + 3 * 16);
    std::string down = up->substr(0, 54);
    setLe32(down, 22, static_cast<uint32_t>(-3));
    // Stored row 2 is the top of the picture in the bottom-up file, so copying rows 2, 1, 0 puts
    // the top row first.
    for (int r = 2; r >= 0; --r)
        down += up->substr(54 + static_cast<std::size_t>(r) * 16, 16);

    Bitmap a, b;
    ASSERT_TRUE(decodeBmp(*up, a));
    ASSERT_TRUE(decodeBmp(down, b));
    EXPECT_TRUE(sameBitmap(a, b));
    // Fixed positions guard against both decodes being flipped alike: upside down, the blue point
    // would be at (1, 2) instead of (1, 0).
    EXPECT_EQ(b.pixel(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(b.pixel(4, 2), RGB(0, 255, 0));
    EXPECT_EQ(ourPixels(b), imPixels(path));
}

TEST(BmpFile, ShortPaletteAndLongerFile) {
    // An 8-bit 2x1 file with 2 palette entries; index 5 has no entry and reads as black.
    Bitmap src(2, 1, PixelFormat::Pal8);
    std::string f = encodeBmp(src);
    std::string shortPal = f.substr(0, 54);
    // Offset 46 is the count of used colours. The pixel offset must shrink with it, to 54 + 2 * 4
    // = 62, or it would still point beyond the full 256-entry palette.
    setLe32(shortPal, 46, 2);
    setLe32(shortPal, 10, 54 + 8);
    shortPal += std::string("\x10\x20\x30\0\x40\x50\x60\0", 8);
    // One padded row: indices 1 and 5, then two filler bytes. Index 1 finds the entry 40 50 60,
    // stored blue first, hence RGB(0x60, 0x50, 0x40).
    shortPal += std::string("\x01\x05\0\0", 4);
    shortPal += "trailing bytes are not pixels";
    Bitmap bm;
    std::string err;
    ASSERT_TRUE(decodeBmp(shortPal, bm, &err)) << err;
    ASSERT_EQ(bm.format(), PixelFormat::Pal8);
    EXPECT_EQ(bm.pixel(0, 0), RGB(0x60, 0x50, 0x40));
    EXPECT_EQ(bm.pixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(bm.palette()[0], (RGBQuad{0x10, 0x20, 0x30, 0}));
}

TEST(BmpFile, RefusesBrokenFilesAndKeepsTheBitmap) {
    const std::string good24 = encodeBmp(pattern(3, 2, PixelFormat::Bgr24));
    const std::string good8 = encodeBmp(pattern(3, 2, PixelFormat::Pal8));
    struct Case {
        const char* name;
        const std::string* base;
        // Damages a private copy of the base file, so cases can't affect each other. Apart from
        // those that cut bytes off, most patch a single header field: 10 is the pixel offset, 14
        // the header size, 18 the width, 22 the height, 28 the bit count and 30 the compression.
        std::function<void(std::string&)> spoil;
    };
    const Case cases[] = {
        {"no signature", &good24, [](std::string& b) { b[0] = 'X'; }},
        {"core header", &good24, [](std::string& b) { setLe32(b, 14, 12); }},
        {"info header 39", &good24, [](std::string& b) { setLe32(b, 14, 39); }},
        {"info header past end", &good24, [](std::string& b) { setLe32(b, 14, 4000); }},
        {"two planes", &good24, [](std::string& b) { setLe16(b, 26, 2); }},
        {"16 bits", &good24, [](std::string& b) { setLe16(b, 28, 16); }},
        {"run-length", &good8, [](std::string& b) { setLe32(b, 30, 1); }},
        {"bitfields on 24 bits", &good24, [](std::string& b) { setLe32(b, 30, 3); }},
        {"width 0", &good24, [](std::string& b) { setLe32(b, 18, 0); }},
        {"width negative", &good24, [](std::string& b) { setLe32(b, 18, uint32_t(-3)); }},
        {"height 0", &good24, [](std::string& b) { setLe32(b, 22, 0); }},
        {"height minimum", &good24, [](std::string& b) { setLe32(b, 22, 0x80000000u); }},
        {"huge height", &good24, [](std::string& b) { setLe32(b, 22, 0x7FFFFFFF); }},
        {"huge width and height", &good24,
         [](std::string& b) {
             // At 24 bits a row alone would need about 6.4 billion bytes, beyond 32 bits, and the
             // product with the height exceeds even a signed 64-bit integer. The refusal must not
             // depend on a wrapped size.
             setLe32(b, 18, 0x7FFFFFFF);
             setLe32(b, 22, 0x7FFFFFFF);
         }},
        {"offset past end", &good24, [](std::string& b) { setLe32(b, 10, 1000); }},
        {"offset inside header", &good24, [](std::string& b) { setLe32(b, 10, 20); }},
        {"palette over pixels", &good8, [](std::string& b) { setLe32(b, 10, 54 + 16); }},
        {"one byte short", &good24, [](std::string& b) { b.pop_back(); }},
        {"header only", &good24, [](std::string& b) { b.resize(54); }},
        {"ten bytes", &good24, [](std::string& b) { b.resize(10); }},
        {"empty", &good24, [](std::string& b) { b.clear(); }},
        {"bitfields mask with a gap", &good24,
         [](std::string& b) {
             setLe16(b, 28, 32);
             setLe32(b, 30, 3);
             std::string masks(12, '\0');
             // The mask F0F000 covers bits 12 to 15 and 20 to 23, leaving 16 to 19 out, so the
             // channel isn't one contiguous run.
             setLe32(masks, 0, 0x00F0F000);
             b.insert(54, masks);
             // The 12 mask bytes move the pixels from 54 to 66. Three pixels need 12 bytes per row
             // at 24 bits with padding and at 32 bits without, so the data still has the right
             // length and isn't itself a reason for refusal.
             setLe32(b, 10, 66);
         }},
    };
    // Its 4x4 size differs from the 3x2 sources, so a decoder that resized the target before
    // failing would be caught.
    const Bitmap before = pattern(4, 4, PixelFormat::Bgr24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = *c.base;
        c.spoil(bytes);
        Bitmap bm = before;
        std::string err;
        EXPECT_FALSE(decodeBmp(bytes, bm, &err));
        EXPECT_FALSE(err.empty());
        EXPECT_TRUE(sameBitmap(bm, before));
    }
}

// Every shorter prefix of a valid file is refused; any single damaged header byte is either
// refused (bitmap unchanged) or read as a bitmap the header describes.
TEST(BmpFile, TruncationAndDamagedHeadersNeverGetThrough) {
    const std::string good = encodeBmp(pattern(10, 3, PixelFormat::Mono1));
    const Bitmap before = pattern(2, 2, PixelFormat::Bgr24);
    // The file has 62 bytes before the pixels and three 4-byte rows, 74 in all. The loop stops at
    // 73, since the full length is valid.
    for (std::size_t n = 0; n < good.size(); ++n) {
        Bitmap bm = before;
        EXPECT_FALSE(decodeBmp(std::string_view(good).substr(0, n), bm)) << n;
        EXPECT_TRUE(sameBitmap(bm, before)) << n;
    }
    // Covers both headers and the two palette entries, 54 + 8 bytes. The four values include zero,
    // the largest positive and the sign-bit patterns. Some equal the byte already there, so a
    // successful decode is a legitimate outcome.
    for (std::size_t at = 0; at < 62; ++at)
        for (const char v : {'\x00', '\x7F', '\x80', '\xFF'}) {
            std::string bytes = good;
            bytes[at] = v;
            Bitmap bm = before;
            if (decodeBmp(bytes, bm)) {
                EXPECT_EQ(bm.width(), static_cast<int32_t>(le32(bytes, 18))) << at;
                // Only the sign is checked, because a negative height in the header means top-down
                // rows and is reported as a positive height.
                EXPECT_GT(bm.height(), 0) << at;
            } else {
                EXPECT_TRUE(sameBitmap(bm, before)) << at;
            }
        }
}

TEST(BmpFile, SaveRefusesEmptyBitmapsAndMissingFolders) {
    test::TestHome home;
    const std::string path = home.writeFile("old.bmp", "old contents");
    std::string err;
    EXPECT_FALSE(saveBmp(path, Bitmap(), &err));
    EXPECT_NE(err.find("no pixels"), std::string::npos);
    // The refused save must leave an existing file untouched. A deleted file would fail too, since
    // an empty optional never equals a string.
    EXPECT_EQ(readWholeFile(path), "old contents");
    EXPECT_FALSE(saveBmp(home.path() + "missing/x.bmp", Bitmap(2, 2, PixelFormat::Bgr24), &err));
    Bitmap bm;
    EXPECT_FALSE(loadBmp(home.path() + "nothing.bmp", bm, &err));
    // The same err string served the earlier failures, so looking for this file's name shows that
    // loadBmp wrote its own message.
    EXPECT_NE(err.find("nothing.bmp"), std::string::npos);
}

} // namespace
} // namespace qv::plat::gfx::gfx_bmp_test
