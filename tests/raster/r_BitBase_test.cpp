/*
 * Checks the sizes, depths and placements that r_BitBase reads from image headers and world files.
 * The inputs come from ImageMagick and GDAL, or are built byte by byte where a damaged or rare
 * header is wanted, and gdalinfo serves as a second opinion. A reader given a std::string opens
 * that file; given a std::string_view it parses the bytes themselves. The JPEG and PNG readers
 * have no depth parameter: the depth stays in the class until another read changes it, so
 * lastDepth() has to be asked straight after the call.
 */
#include "raster/r_BitBase.h"

#include "foundation/FoundationFixture.h"
#include "raster/RasterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

using test::readBytes;
using test::sh;

class RBitBase : public test::FoundationFixture {};

// Header sizes of files that ImageMagick wrote.
TEST_F(RBitBase, HeaderSizesAndDepthsOfEachFormat) {
    const std::string dir = home->path();
    // The prefix BMP3: asks ImageMagick for the version 3 header, and bilevel for one bit a pixel.
    // The reads below need these files, so a non-empty answer from sh() stops the test.
    ASSERT_EQ(sh("convert -size 37x23 xc:red -type TrueColor " + dir +
                 "a.bmp && convert -size "
                 "37x23 xc:red -type TrueColor -depth 8 " +
                 dir + "a.tif && convert -size 37x23 xc:red " + dir +
                 "a.jpg && convert -size 37x23 xc:red " + dir +
                 "a.png && convert -size "
                 "37x23 xc:white -type bilevel BMP3:" +
                 dir + "m.bmp"),
              "");
    int32_t w = 0, h = 0;
    uint32_t d = 0;
    ASSERT_TRUE(r_BitBase::GetBmpSize(dir + "a.bmp", w, h, d));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(d, 24u);
    ASSERT_TRUE(r_BitBase::GetBmpSize(dir + "m.bmp", w, h, d));
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(r_BitBase::lastDepth(), 1u);
    // The pictures share one size, 37 by 23, so the variables are cleared to keep an earlier
    // result from passing for a new one.
    w = h = 0;
    d = 0;
    ASSERT_TRUE(r_BitBase::GetTifSize(dir + "a.tif", w, h, d));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(d, 24u);
    w = h = 0;
    ASSERT_TRUE(r_BitBase::GetJPGSize(dir + "a.jpg", w, h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    w = h = 0;
    ASSERT_TRUE(r_BitBase::GetPNGSize(dir + "a.png", w, h));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    // The stream forms read the same bytes.
    w = h = 0;
    ASSERT_TRUE(r_BitBase::GetJPGSize(std::string_view(readBytes(dir + "a.jpg")), w, h));
    EXPECT_EQ(w, 37);
}

// A PNG header's bit depth and colour type give the depth; a palette counts as 8 bits whatever
// its size, so that only a one-bit grey image is black and white. A header cut before them
// leaves the depth as it was.
TEST_F(RBitBase, PngDepthsFromTheHeader) {
    // For grey and colour the depth is bits times channels: 16-bit colour is 16 * 3 = 48, grey
    // with alpha 8 * 2 = 16. Colour type 3 holds palette indexes, so its 1-bit row still expects
    // 8.
    const struct {
        const char* name;
        char bits, colourType;
        uint32_t depth;
    } cases[] = {
        {"one-bit grey", 1, 0, 1},       {"grey", 8, 0, 8},
        {"16-bit grey", 16, 0, 16},      {"colour", 8, 2, 24},
        {"16-bit colour", 16, 2, 48},    {"1-bit palette", 1, 3, 8},
        {"8-bit palette", 8, 3, 8},      {"grey with alpha", 8, 4, 16},
        {"colour with alpha", 8, 6, 32}, {"an unknown colour type", 8, 5, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length 24 is given because the header contains zero bytes, at which a plain literal
        // would end. It covers the signature (8), chunk length (4), IHDR (4), width 16 and height
        // 32 (4 each), so the two bytes added next are the bit depth and colour type.
        std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x20", 24);
        bytes += c.bits;
        bytes += c.colourType;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(r_BitBase::GetPNGSize(std::string_view(bytes), w, h));
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 32);
        EXPECT_EQ(r_BitBase::lastDepth(), c.depth);
    }
    const std::string cut("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x20", 24);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(r_BitBase::GetPNGSize(std::string_view(cut), w, h));
    // 32 is what the last row of the table left, so this part has to follow the loop.
    EXPECT_EQ(r_BitBase::lastDepth(), 32u);
}

TEST_F(RBitBase, DamagedOrForeignHeadersSetNothing) {
    int32_t w = 5, h = 6;
    uint32_t d = 7;
    std::string bytes("\x89PNX\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
    EXPECT_FALSE(r_BitBase::GetPNGSize(std::string_view(bytes), w, h));
    // With the signature mended the width alone is wrong. Byte 16 is its highest byte, as PNG
    // numbers are big-endian, and 0x80000010 does not fit a signed 32-bit width.
    bytes[3] = 'G';
    bytes[16] = '\x80'; // a width above 2^31
    EXPECT_FALSE(r_BitBase::GetPNGSize(std::string_view(bytes), w, h));
    EXPECT_FALSE(r_BitBase::GetBmpSize(std::string_view("BM"), w, h, d));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(d, 7u);
}

// The world file names the centre of the top-left pixel, and gdalinfo (the peer) places the
// image where the program meant it.
TEST_F(RBitBase, WorldFileRoundTripAndGdalReadsIt) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 40x30 xc:blue -type TrueColor -depth 8 " + dir + "g.tif"), "");
    ASSERT_TRUE(r_BitBase::MakeWorldFile(dir + "g.tif", 40, 30, 1000, 2000, 2.5));
    const std::string wf = readBytes(dir + "g.tfw");
    // The top edge is 2000 + 30 * 2.5 = 2075. Half a pixel is 1.25, so the centre of the first
    // pixel lies at 1000 + 1.25 and 2075 - 1.25. The pixel height is negative because rows run
    // downwards while y grows upwards. Each number fills 20 columns with 8 decimals.
    EXPECT_EQ(wf, "          2.50000000\n          0.00000000\n          0.00000000\n"
                  "         -2.50000000\n       1001.25000000\n       2073.75000000\n");
    const test::GdalInfo g = test::gdalinfo(dir + "g.tif");
    ASSERT_TRUE(g.corners) << g.text;
    EXPECT_NEAR(g.left, 1000, 1e-9);
    EXPECT_NEAR(g.top, 2075, 1e-9);
    EXPECT_NEAR(g.right, 1100, 1e-9);
    EXPECT_NEAR(g.bottom, 2000, 1e-9);

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    ASSERT_TRUE(r_BitBase::getCalibration(dir + "g.tif", x1, y1, x2, y2, mp));
    EXPECT_DOUBLE_EQ(x1, 1000);
    EXPECT_DOUBLE_EQ(y1, 2000);
    EXPECT_DOUBLE_EQ(x2, 1100);
    EXPECT_DOUBLE_EQ(y2, 2075);
    EXPECT_DOUBLE_EQ(mp, 2.5);
}

TEST_F(RBitBase, WorldFileNamesByType) {
    const std::string dir = home->path();
    // The name keeps the first and last letter of the extension and adds w, with tiff counted as
    // tif. No image is made here; the name alone decides.
    EXPECT_EQ(r_BitBase::worldFileName(dir + "a.bmp"), dir + "a.bpw");
    EXPECT_EQ(r_BitBase::worldFileName(dir + "a.jpg"), dir + "a.jgw");
    EXPECT_EQ(r_BitBase::worldFileName(dir + "a.tiff"), dir + "a.tfw");
    // PNG world files are read, as the next tests show, but not written.
    EXPECT_FALSE(r_BitBase::MakeWorldFile(dir + "a.png", 1, 1, 0, 0, 1));
    EXPECT_FALSE(std::ifstream(dir + "a.pgw").good());
}

TEST_F(RBitBase, RotatedWorldFileIsNotACalibration) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 4x4 xc:blue " + dir + "r.png"), "");
    // The second line is a rotation term, which a box of left, bottom, right and top cannot
    // express.
    home->writeFile("r.pgw", "1\n0.5\n0\n-1\n10\n20\n");
    double x1 = -1, y1 = -1, x2 = -1, y2 = -1, mp = -1;
    // Without a georeference the image lies with one unit a pixel at the origin.
    EXPECT_FALSE(r_BitBase::getCalibration(dir + "r.png", x1, y1, x2, y2, mp));
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y2, 4);
    EXPECT_EQ(mp, 1);
    // The same file without the rotation is accepted, so the rotation alone caused the refusal.
    // The top edge is 20 + 0.5 = 20.5, and four rows of one unit below it give 16.5.
    home->writeFile("r.pgw", "1\n0\n0\n-1\n10\n20\n");
    EXPECT_TRUE(r_BitBase::getCalibration(dir + "r.png", x1, y1, x2, y2, mp));
    // Line 6 centres the top row: the top edge is half a pixel above it.
    EXPECT_DOUBLE_EQ(y1, 16.5);
}

// A value that is not wholly a number (a decimal comma, trailing text) makes the file unreadable,
// instead of being read up to the first character that does not fit.
TEST_F(RBitBase, WorldFileValuesMustBeWholeNumbers) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("convert -size 4x4 xc:blue " + dir + "n.png"), "");
    struct Case {
        const char* name;
        const char* text;
        bool readable;
    };
    // Blanks around a number, a plus sign, an exponent (-25e-1 is -2.5) and a missing last line
    // break are allowed. inf is refused although number parsers commonly accept it, since an
    // infinite pixel size places nothing.
    const Case cases[] = {
        {.name = "plain", .text = "2.5\n0\n0\n-2.5\n10\n20\n", .readable = true},
        {.name = "spaces, CRLF and exponent",
         .text = "  2.5  \r\n0\r\n0\r\n-25e-1\r\n+10\r\n20",
         .readable = true},
        {.name = "decimal comma", .text = "2,5\n0\n0\n-2,5\n10\n20\n", .readable = false},
        {.name = "comma in a corner", .text = "2.5\n0\n0\n-2.5\n10,75\n20\n", .readable = false},
        {.name = "trailing text", .text = "2.5m\n0\n0\n-2.5\n10\n20\n", .readable = false},
        {.name = "two numbers on a line", .text = "2.5 3\n0\n0\n-2.5\n10\n20\n", .readable = false},
        {.name = "empty line", .text = "2.5\n\n0\n-2.5\n10\n20\n", .readable = false},
        {.name = "infinite", .text = "inf\n0\n0\n-2.5\n10\n20\n", .readable = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home->writeFile("n.pgw", c.text);
        double x1 = -1, y1 = -1, x2 = -1, y2 = -1, mp = -1;
        EXPECT_EQ(r_BitBase::getCalibration(dir + "n.png", x1, y1, x2, y2, mp), c.readable);
        if (c.readable) {
            EXPECT_DOUBLE_EQ(mp, 2.5);
            // Half of 2.5 is 1.25: the left edge is 10 - 1.25 = 8.75, the top 21.25, and four rows
            // of 2.5 below that give 11.25.
            EXPECT_DOUBLE_EQ(x1, 8.75);
            EXPECT_DOUBLE_EQ(y1, 11.25);
        } else {
            // An unreadable world file counts as none: the origin and one unit a pixel.
            EXPECT_EQ(mp, 1);
            EXPECT_EQ(x1, 0);
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using test::gdalinfo;
using test::sh;
using test::TiffBuilder;

class RBitBaseHeaders : public test::FoundationFixture {};

// A BMP of 24 bits a pixel whose height is stored negative (rows top down); `bits` is the stored
// bit count.
std::string bmp(int w, int h, uint16_t bits) {
    // BMP rows are padded to a multiple of four bytes: 13 pixels take 39 bytes and fill 40. The
    // row is sized for 24 bits whatever bits says.
    const int row = (w * 3 + 3) / 4 * 4;
    std::string b(54, '\0');
    // BMP numbers are little-endian, so the bytes are written lowest first and do not depend on
    // the machine.
    const auto put32 = [&b](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(54 + row * h));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // The cast keeps the two's complement bits: -9 is stored as 0xFFFFFFF7.
    put32(22, static_cast<uint32_t>(-h));
    b[26] = 1;
    b[28] = static_cast<char>(bits);
    put32(34, static_cast<uint32_t>(row * h));
    b.append(static_cast<std::size_t>(row * h), '\x40');
    return b;
}

// The sizes and depths our readers give against gdalinfo's size, bands and bits on files that
// ImageMagick and GDAL wrote, and on headers built by hand where those programs write none.
TEST_F(RBitBaseHeaders, HeaderReadersAgreeWithGdalinfo) {
    const std::string dir = home->path();
    ASSERT_EQ(sh("cd " + dir + " && convert -size 41x29 gradient:red-blue -depth 8 src.tif"), "");
    // A JPEG whose frame header follows large APP segments and a comment.
    ASSERT_EQ(sh("convert -size 45x31 gradient:red-blue " + dir + "plain.jpg"), "");
    {
        std::string j = test::readBytes(dir + "plain.jpg");
        std::string segments;
        for (const char marker : {'\xE1', '\xE2', '\xFE'}) {
            // 0x0FA2 is 4002 and counts its own two bytes, hence 4000 bytes of filler. With its
            // marker a segment takes 4004 bytes, so the three push the frame header 12012 bytes
            // further into the file.
            segments += std::string("\xFF", 1) + marker + std::string("\x0F\xA2", 2);
            segments.append(0x0FA2 - 2, 'x');
        }
        j.insert(2, segments);
        test::writeBytes(dir + "app.jpg", j);
    }
    ASSERT_EQ(sh("convert -size 47x33 gradient: -interlace JPEG " + dir + "prog.jpg"), "");
    ASSERT_EQ(sh("cd " + dir +
                 " && gdal_translate -q -co ENDIANNESS=LITTLE src.tif little.tif"
                 " && gdal_translate -q -co ENDIANNESS=BIG src.tif big.tif"
                 " && gdal_translate -q -ot UInt16 -co ENDIANNESS=BIG src.tif wide.tif"),
              "");
    // TIFF's default of one bit a sample applies when the tag is absent.
    test::writeBytes(dir + "nobits.tif", TiffBuilder::image(false, 50, 7, false, {}));
    // 70000 does not fit the 16-bit SHORT, so the width has to be read as a LONG.
    test::writeBytes(dir + "longs.tif", TiffBuilder::image(true, 70000, 2, true, {}));
    test::writeBytes(dir + "down.bmp", bmp(13, 9, 24));
    // A PNG 70000 pixels wide (one row of 1-bit grey), chunk by chunk.
    ASSERT_EQ(sh("python3 -c \"import struct,zlib\n"
                 "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',"
                 "zlib.crc32(t+d))\n"
                 "raw=b'\\\\x00'+b'\\\\xff'*8750\n"
                 "open('" +
                 dir +
                 "wide.png','wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n'+chunk(b'IHDR',"
                 "struct.pack('>IIBBBBB',70000,1,1,0,0,0,0))+chunk(b'IDAT',zlib.compress(raw))+"
                 "chunk(b'IEND',b''))\""),
              "");

    enum Kind { Tif, Jpg, Png, Bmp };
    struct Case {
        const char* name;
        const char* file;
        Kind kind;
    };
    const Case cases[] = {
        {.name = "little-endian TIFF", .file = "little.tif", .kind = Tif},
        {.name = "big-endian TIFF", .file = "big.tif", .kind = Tif},
        {.name = "BitsPerSample at an offset, 16 bits", .file = "wide.tif", .kind = Tif},
        {.name = "no BitsPerSample", .file = "nobits.tif", .kind = Tif},
        {.name = "big-endian LONG width and height", .file = "longs.tif", .kind = Tif},
        {.name = "JPEG with APP segments first", .file = "app.jpg", .kind = Jpg},
        {.name = "progressive JPEG", .file = "prog.jpg", .kind = Jpg},
        {.name = "PNG wider than 65535", .file = "wide.png", .kind = Png},
        {.name = "BMP with a negative height", .file = "down.bmp", .kind = Bmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir + c.file;
        const test::GdalInfo g = gdalinfo(name);
        ASSERT_GT(g.width, 0) << g.text;
        int32_t w = 0;
        int32_t h = 0;
        uint32_t depth = 0;
        const std::string bytes = test::readBytes(name);
        const std::string_view stream(bytes);
        bool read = false;
        bool fromStream = false;
        int32_t sw = 0;
        int32_t sh2 = 0;
        uint32_t sd = 0;
        switch (c.kind) {
        case Tif:
            read = r_BitBase::GetTifSize(name, w, h, depth);
            fromStream = r_BitBase::GetTifSize(stream, sw, sh2, sd);
            EXPECT_EQ(r_BitBase::getTiffDepth(name), depth);
            break;
        case Jpg:
            read = r_BitBase::GetJPGSize(name, w, h);
            // Taken before the stream call, which sets the same class-wide depth again.
            depth = r_BitBase::lastDepth();
            fromStream = r_BitBase::GetJPGSize(stream, sw, sh2);
            sd = r_BitBase::lastDepth();
            break;
        case Png:
            read = r_BitBase::GetPNGSize(name, w, h);
            fromStream = r_BitBase::GetPNGSize(stream, sw, sh2);
            // For PNG the size alone is compared; this fills in gdalinfo's own depth so that the
            // common checks below apply. PngDepthsFromTheHeader covers PNG depths.
            depth = sd = static_cast<uint32_t>(g.bands * g.bits);
            break;
        case Bmp:
            read = r_BitBase::GetBmpSize(name, w, h, depth);
            fromStream = r_BitBase::GetBmpSize(stream, sw, sh2, sd);
            break;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(w, g.width);
        EXPECT_EQ(h, g.height);
        const int gdalBits =
            c.kind == Tif && g.text.find("Type=UInt16") != std::string::npos ? 16 : g.bits;
        EXPECT_EQ(depth, static_cast<uint32_t>(g.bands * gdalBits)) << g.text;
        EXPECT_TRUE(fromStream);
        EXPECT_EQ(sw, w);
        EXPECT_EQ(sh2, h);
        EXPECT_EQ(sd, depth);
    }

    // A bit count of 0 (the pixels stored compressed) counts as 24; GDAL reads no such file.
    test::writeBytes(dir + "zero.bmp", bmp(5, 3, 0));
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    ASSERT_TRUE(r_BitBase::GetBmpSize(dir + "zero.bmp", w, h, depth));
    EXPECT_EQ(depth, 24u);
    EXPECT_EQ(h, 3);
}

TEST(RBitBaseTypes, FileTypeByTheExtensionAfterTheLastDot) {
    struct Case {
        const char* name;
        int32_t type;
    };
    // Case does not matter, and 0 means no known type. A name needs the dot: thetif has none, and
    // in /maps.tif/readme it belongs to the folder.
    const Case cases[] = {
        {"/maps/a.TIFF", 4},
        {"a.tif", 4},
        {"scan.jpeg", 5},
        {"scan.JPG", 5},
        {"a.bmp", 3},
        {"a.png", 140},
        {"a.jp2", 100},
        {"a.J2K", 210},
        {"a.ecw", 14},
        {"tiles.REvurav", 215},
        {"tiles.revurav", 215},
        {"thetif", 0},
        {"photojpeg", 0},
        {"/maps.tif/readme", 0},
        {"a.tif.txt", 0},
        {"", 0},
        {"les", 0},
        {"a.", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r_BitBase::getfiletype(c.name), c.type) << c.name;
}

// The marker walk of damaged JPEG files ends, with false, however the lengths lie.
TEST(RBitBaseJpeg, DamagedMarkerSegmentsAnswerFalse) {
    // A frame header: marker FF C0, length 17, 8 bits a sample, height 0x17 = 23, width 0x25 = 37
    // and three components, hence the depth 8 * 3 = 24.
    const std::string sof("\xFF\xC0\x00\x11\x08\x00\x17\x00\x25\x03", 10);
    // Length 17 reaches 9 bytes past the end of sof; the padding supplies them, so a segment
    // counted as whole really is.
    const std::string pad(16, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        bool sized;
    };
    // A length counts its own two bytes, so 0 and 1 are impossible; they are refused even though a
    // good frame header follows. The fill-bytes row drops sof's own FF because the last fill byte
    // takes its place.
    const Case cases[] = {
        {"a whole frame header", std::string("\xFF\xD8", 2) + sof + pad, true},
        {"fill bytes before a marker", std::string("\xFF\xD8\xFF\xFF\xFF", 5) + sof.substr(1) + pad,
         true},
        {"segment length 0", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + sof + pad, false},
        {"segment length 1", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + sof + pad, false},
        {"length past the end", std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6) + pad, false},
        {"frame header cut off", std::string("\xFF\xD8", 2) + sof.substr(0, 6), false},
        {"eight bytes", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00", 8), false},
        {"no start of image", std::string("\xFF\xD9", 2) + sof + pad, false},
        {"zero width", std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x17\x00\x00\x03", 12) + pad,
         false},
    };
    for (const Case& c : cases) {
        int32_t w = -5;
        int32_t h = -5;
        EXPECT_EQ(r_BitBase::GetJPGSize(std::string_view(c.bytes), w, h), c.sized) << c.name;
        if (c.sized) {
            EXPECT_EQ(w, 37) << c.name;
            EXPECT_EQ(h, 23) << c.name;
            EXPECT_EQ(r_BitBase::lastDepth(), 24u) << c.name;
        } else {
            EXPECT_EQ(w, -5) << c.name;
        }
    }
}

// recognised() measures BMP and TIFF files and takes JPEG and ECW by their names.
TEST_F(RBitBaseHeaders, RecognisedImagesByDepth) {
    const std::string dir = home->path();
    // A gradient of 256 rows has 256 shades and so needs the full 8-bit palette; 16 colours fit in
    // 4 bits.
    ASSERT_EQ(sh("cd " + dir +
                 " && convert -size 8x8 xc:red -type TrueColor BMP3:c24.bmp"
                 " && convert -size 1x256 gradient: -type Palette BMP3:c8.bmp"
                 " && convert -size 8x8 gradient: -colors 16 -depth 4 BMP3:c4.bmp"
                 " && convert -size 8x8 xc:red -define bmp:subtype=RGB565 BMP3:c16.bmp"
                 " && convert -size 8x8 xc:red -depth 8 c24.tif"),
              "");
    test::writeBytes(dir + "c1.tif", TiffBuilder::image(false, 8, 8, false, {}));
    struct Case {
        const char* file;
        bool recognised;
    };
    // Depths 1, 8 and 24 are accepted, 4 and 16 refused. The none files and c24.png are not
    // written by this test: the JPEG and ECW names pass on their extension, the PNG and JP2 names
    // do not.
    const Case cases[] = {{"c24.bmp", true},  {"c8.bmp", true},   {"c4.bmp", false},
                          {"c16.bmp", false}, {"c24.tif", true},  {"c1.tif", true},
                          {"none.jpg", true}, {"none.ecw", true}, {"c24.png", false},
                          {"none.jp2", false}};
    for (const Case& c : cases)
        EXPECT_EQ(r_BitBase::recognised(dir + c.file), c.recognised) << c.file;
}

} // namespace
} // namespace qv
