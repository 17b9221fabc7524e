#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"
#include "support/TestHome.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

// Image codecs checked against ImageMagick: it reads what we write, and what it writes we read.
// Every picture is made by the test in its own temporary folder.

namespace qv::plat::gfx::gfx_codec_test {
namespace {

struct Shell {
    std::string out;
    int status = -1;
};

// Runs a shell command; standard output is returned byte for byte.
Shell run(const std::string& cmd) {
    Shell r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// A 37 x 23 picture whose pixels all differ: red to blue down, green rising to the right.
const std::string kColour = "-size 37x23 gradient:red-blue '(' -size 23x37 gradient:black-lime "
                            "-rotate 90 ')' -compose plus -composite -depth 8";
// The same with alpha falling from opaque at the top to clear at the bottom.
const std::string kAlpha = kColour + " '(' -size 37x23 gradient:white-black ')' -alpha off "
                                     "-compose CopyOpacity -composite";

// Pixels as ImageMagick decodes them: R,G,B(,A) bytes, top row first.
std::string imPixels(const std::string& path, bool alpha, const std::string& options = "") {
    return run("convert " + quoted(path) + " " + options + " -depth 8 " +
               (alpha ? "rgba:-" : "rgb:-"))
        .out;
}

// Our pixels in the same order (through the palette; alpha only for Bgra32).
std::string ourPixels(const Bitmap& bm, bool alpha) {
    std::string out;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            const int32_t c = bm.pixel(x, y);
            out.push_back(static_cast<char>(getR(c)));
            out.push_back(static_cast<char>(getG(c)));
            out.push_back(static_cast<char>(getB(c)));
            if (alpha)
                out.push_back(static_cast<char>(bm.rawPixel(x, y) >> 24));
        }
    return out;
}

// The largest difference of one channel, and how many pixels differ by more than `tolerance`.
struct Diff {
    int maxChannel = 0;
    int pixelsOver = 0;
};

Diff diff(const std::string& a, const std::string& b, int channels, int tolerance) {
    Diff d;
    if (a.size() != b.size())
        return Diff{256, -1};
    for (std::size_t i = 0; i < a.size(); i += static_cast<std::size_t>(channels)) {
        int worst = 0;
        for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c)
            worst = std::max(
                worst, std::abs(static_cast<uint8_t>(a[i + c]) - static_cast<uint8_t>(b[i + c])));
        d.maxChannel = std::max(d.maxChannel, worst);
        d.pixelsOver += worst > tolerance ? 1 : 0;
    }
    return d;
}

uint8_t overWhite(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

bool samePixels(const Bitmap& a, const Bitmap& b, int32_t dx = 0, int32_t dy = 0) {
    if (a.format() != b.format() || a.palette() != b.palette())
        return false;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            if (a.rawPixel(x, y) != b.rawPixel(x + dx, y + dy))
                return false;
    return true;
}

// A bitmap whose pixels differ enough that a swapped channel, row or column shows. Pal8 gets
// a palette of our own; Mono1 keeps black, white.
Bitmap pattern(int32_t w, int32_t h, PixelFormat f) {
    Bitmap bm(w, h, f);
    if (f == PixelFormat::Pal8)
        for (std::size_t i = 0; i < 256; ++i)
            bm.palette()[i] = RGBQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                      static_cast<uint8_t>((i * 7) & 0xFF), 0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto rgb = static_cast<uint32_t>(RGB(10 + 8 * x, 200 - 9 * y, 3 * x + 5 * y));
            switch (f) {
            case PixelFormat::Mono1:
                bm.setRawPixel(x, y, static_cast<uint32_t>((x * 3 + y) % 5 == 0));
                break;
            case PixelFormat::Pal8:
                bm.setRawPixel(x, y, static_cast<uint32_t>((x * 11 + y * 37) & 0xFF));
                break;
            case PixelFormat::Bgra32:
                bm.setRawPixel(x, y, (static_cast<uint32_t>(255 - 14 * y) << 24) | rgb);
                break;
            default:
                bm.setRawPixel(x, y, rgb);
                break;
            }
        }
    return bm;
}

std::string slurp(const std::string& path) {
    return readWholeFile(path).value_or(std::string());
}

uint32_t be32(const std::string& b, std::size_t at) {
    return (uint32_t{static_cast<uint8_t>(b[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(b[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(b[at + 2])} << 8) | static_cast<uint8_t>(b[at + 3]);
}

void putBe32(std::string& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t crc32(const std::string& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG chunk with its length and CRC.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string out;
    putBe32(out, static_cast<uint32_t>(data.size()));
    out += type + data;
    putBe32(out, crc32(type + data));
    return out;
}

// Where the data of the first chunk of a type starts in a PNG (npos when missing).
std::size_t pngChunkData(const std::string& png, const char* type) {
    std::size_t at = 8;
    while (at + 8 <= png.size()) {
        const uint32_t len = be32(png, at);
        if (png.compare(at + 4, 4, type) == 0)
            return at + 8;
        at += 12 + len;
    }
    return std::string::npos;
}

// What a decode run in a child process did: whether it decoded, why not, and how far the child's
// peak resident memory grew (kilobytes).
struct Tchild {
    bool ran = false;
    bool decoded = false;
    long peakKb = 0;
    std::string error;
};

Tchild inChild(const std::function<bool(std::string&)>& decode) {
    Tchild r;
    int fds[2];
    if (::pipe(fds) != 0)
        return r;
    const pid_t pid = ::fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::string err;
        const bool ok = decode(err);
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const std::string report = std::string(ok ? "1 " : "0 ") +
                                   std::to_string(after.ru_maxrss - before.ru_maxrss) + " " + err;
        const ssize_t n = ::write(fds[1], report.data(), report.size());
        ::_exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        report.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return r;
    std::size_t at = 0;
    r.decoded = std::stoi(report, &at) == 1;
    const std::size_t next = report.find(' ', at + 1);
    r.peakKb = std::stol(report.substr(at + 1, next - at - 1));
    r.error = next == std::string::npos ? std::string() : report.substr(next + 1);
    r.ran = true;
    return r;
}

class ImageCodecTest : public ::testing::Test {
protected:
    test::TestHome home;

    std::string path(const std::string& name) const { return home.path() + name; }

    // Makes a file with ImageMagick: convert <source> <options> <prefix><file>.
    std::string make(const std::string& name, const std::string& source,
                     const std::string& options = "", const std::string& prefix = "") {
        const std::string p = path(name);
        const Shell r =
            run("convert " + source + " " + options + " " + quoted(prefix + p) + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        return p;
    }
};

// ---------------------------------------------------------------------------------------------
// Encoding: ImageMagick reads back the sizes and pixels we wrote.

struct EncodeCase {
    const char* name;
    const Bitmap* bm;
    ImageFormat codec;
    // identify properties after "%w %h ", and what they must say after "29 17 "
    const char* property;
    const char* expected;
    // Per channel: JPEG loses detail at quality 90 (the pattern has steep ramps); GIF
    // rounds more than 256 colours to the 6 x 6 x 6 cube.
    int tolerance;
};

const char* const kPngHeader = "%[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]";

// The bitmaps every encoding case saves, and the check that ImageMagick reads them back. One test
// per family keeps each test short.
class ImageCodecEncodeTest : public ImageCodecTest {
protected:
    ImageCodecEncodeTest() {
        // A grey Pal8 bitmap with smooth content, which JPEG stores as grey.
        for (int32_t y = 0; y < 17; ++y)
            for (int32_t x = 0; x < 29; ++x)
                greyRamp.setRawPixel(x, y, static_cast<uint32_t>(6 * x + 5 * y));
    }

    Bitmap greyRamp{29, 17, PixelFormat::Pal8};
    const Bitmap mono = pattern(29, 17, PixelFormat::Mono1);
    const Bitmap pal8 = pattern(29, 17, PixelFormat::Pal8);
    const Bitmap bgr24 = pattern(29, 17, PixelFormat::Bgr24);
    const Bitmap bgrx32 = pattern(29, 17, PixelFormat::Bgrx32);
    const Bitmap bgra32 = pattern(29, 17, PixelFormat::Bgra32);

    void imageMagickReads(std::initializer_list<EncodeCase> cases) {
        for (const EncodeCase& c : cases) {
            SCOPED_TRACE(c.name);
            const Bitmap& bm = *c.bm;
            const std::string file = path(c.name);
            std::string err;
            ASSERT_TRUE(saveImage(file, bm, c.codec, &err)) << err;
            EXPECT_EQ(
                run("identify -format '%w %h " + std::string(c.property) + "' " + quoted(file)).out,
                std::string("29 17 ") + c.expected);

            // What we meant to store: formats without alpha get it composited over white.
            const bool hasAlpha = bm.format() == PixelFormat::Bgra32;
            const bool keepsAlpha =
                hasAlpha && (c.codec == ImageFormat::Png || c.codec == ImageFormat::Tiff);
            std::string expected = ourPixels(bm, keepsAlpha);
            if (hasAlpha && !keepsAlpha)
                for (int32_t y = 0; y < bm.height(); ++y)
                    for (int32_t x = 0; x < bm.width(); ++x)
                        for (std::size_t ch = 0; ch < 3; ++ch) {
                            const std::size_t i = 3 * static_cast<std::size_t>(y * bm.width() + x);
                            expected[i + ch] = static_cast<char>(
                                overWhite(static_cast<uint8_t>(expected[i + ch]),
                                          static_cast<uint8_t>(bm.rawPixel(x, y) >> 24)));
                        }
            const int channels = keepsAlpha ? 4 : 3;
            const Diff d = diff(imPixels(file, keepsAlpha), expected, channels, c.tolerance);
            EXPECT_EQ(d.pixelsOver, 0) << "largest channel difference " << d.maxChannel;

            // ImageMagick's own comparison against the pixels given as raw data.
            if (c.tolerance == 0) {
                const std::string raw = path(std::string(c.name) + ".raw");
                ASSERT_TRUE(writeFileAtomic(raw, expected));
                const std::string rawSpec = std::string(keepsAlpha ? "rgba:" : "rgb:") + raw;
                const Shell cmp = run("compare -metric AE " + quoted(file) +
                                      " -size 29x17 -depth 8 " + quoted(rawSpec) + " null: 2>&1");
                EXPECT_EQ(cmp.out, "0");
            }
        }
    }
};

TEST_F(ImageCodecEncodeTest, ImageMagickReadsWhatWeEncodePng) {
    imageMagickReads({
        {"mono.png", &mono, ImageFormat::Png, kPngHeader, "1 0", 0},
        {"pal8.png", &pal8, ImageFormat::Png, kPngHeader, "8 3", 0},
        {"bgr24.png", &bgr24, ImageFormat::Png, kPngHeader, "8 2", 0},
        {"bgrx32.png", &bgrx32, ImageFormat::Png, kPngHeader, "8 2", 0},
        {"bgra32.png", &bgra32, ImageFormat::Png, kPngHeader, "8 6", 0},
    });
}

TEST_F(ImageCodecEncodeTest, ImageMagickReadsWhatWeEncodeTiff) {
    imageMagickReads({
        {"mono.tif", &mono, ImageFormat::Tiff, "%z %C %[tiff:photometric]", "1 LZW min-is-black",
         0},
        {"pal8.tif", &pal8, ImageFormat::Tiff, "%z %C %[tiff:photometric]", "8 LZW palette", 0},
        {"bgr24.tif", &bgr24, ImageFormat::Tiff, "%z %C %[tiff:photometric]", "8 LZW RGB", 0},
        {"bgra32.tif", &bgra32, ImageFormat::Tiff, "%C %[tiff:alpha]", "LZW unassociated", 0},
    });
}

TEST_F(ImageCodecEncodeTest, ImageMagickReadsWhatWeEncodeJpegGifAndBmp) {
    imageMagickReads({
        {"bgr24.jpg", &bgr24, ImageFormat::Jpeg, "%Q %[jpeg:sampling-factor] %[interlace]",
         "90 2x2,1x1,1x1 None", 16},
        {"greyramp.jpg", &greyRamp, ImageFormat::Jpeg, "%Q %[colorspace]", "90 Gray", 2},
        {"bgra32.jpg", &bgra32, ImageFormat::Jpeg, "%Q", "90", 16},
        {"mono.gif", &mono, ImageFormat::Gif, "%m %k", "GIF 2", 0},
        {"pal8.gif", &pal8, ImageFormat::Gif, "%m %r", "GIF PseudoClass sRGB ", 0},
        {"bgr24.gif", &bgr24, ImageFormat::Gif, "%m", "GIF", 25},
        {"bgr24.bmp", &bgr24, ImageFormat::Bmp, "%m %z", "BMP3 8", 0},
    });
}

TEST_F(ImageCodecEncodeTest, ImageMagickReadsOurTwoColourPalettes) {
    // A Mono1 bitmap with other colours than black, white keeps them (PNG and TIFF palettes,
    // TIFF white-is-zero).
    Bitmap redBlue = mono;
    redBlue.palette() = {RGBQuad{255, 0, 0, 0}, RGBQuad{0, 0, 255, 0}};
    Bitmap whiteBlack = mono;
    whiteBlack.palette() = {RGBQuad{255, 255, 255, 0}, RGBQuad{0, 0, 0, 0}};
    struct MonoCase {
        const char* name;
        const Bitmap* bm;
        ImageFormat codec;
    };
    const MonoCase monoCases[] = {
        {.name = "redblue.png", .bm = &redBlue, .codec = ImageFormat::Png},
        {.name = "redblue.tif", .bm = &redBlue, .codec = ImageFormat::Tiff},
        {.name = "whiteblack.tif", .bm = &whiteBlack, .codec = ImageFormat::Tiff},
        {.name = "redblue.gif", .bm = &redBlue, .codec = ImageFormat::Gif},
    };
    for (const MonoCase& c : monoCases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        ASSERT_TRUE(saveImage(file, *c.bm, c.codec));
        EXPECT_EQ(imPixels(file, false), ourPixels(*c.bm, false));
    }
}

TEST_F(ImageCodecTest, OurFilesProbeAndDecodeAsWritten) {
    struct Case {
        const char* name;
        PixelFormat format;
        ImageFormat codec;
        int bitsPerPixel;
        bool palette, alpha;
    };
    const Case cases[] = {
        {"mono png", PixelFormat::Mono1, ImageFormat::Png, 1, false, false},
        {"pal8 png", PixelFormat::Pal8, ImageFormat::Png, 8, true, false},
        {"bgr24 png", PixelFormat::Bgr24, ImageFormat::Png, 24, false, false},
        {"bgra32 png", PixelFormat::Bgra32, ImageFormat::Png, 32, false, true},
        {"mono tiff", PixelFormat::Mono1, ImageFormat::Tiff, 1, false, false},
        {"pal8 tiff", PixelFormat::Pal8, ImageFormat::Tiff, 8, true, false},
        {"bgr24 tiff", PixelFormat::Bgr24, ImageFormat::Tiff, 24, false, false},
        {"bgra32 tiff", PixelFormat::Bgra32, ImageFormat::Tiff, 32, false, true},
        {"mono gif", PixelFormat::Mono1, ImageFormat::Gif, 1, true, false},
        {"pal8 gif", PixelFormat::Pal8, ImageFormat::Gif, 8, true, false},
        {"bgrx32 bmp", PixelFormat::Bgrx32, ImageFormat::Bmp, 32, false, false},
        {"bgra32 bmp", PixelFormat::Bgra32, ImageFormat::Bmp, 32, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bm = pattern(29, 17, c.format);
        std::string bytes;
        std::string err;
        ASSERT_TRUE(encodeImage(bm, c.codec, bytes, &err)) << err;
        ImageInfo info;
        ASSERT_TRUE(probeImage(bytes, info, &err)) << err;
        EXPECT_EQ(info.format, c.codec);
        EXPECT_EQ(info.width, 29);
        EXPECT_EQ(info.height, 17);
        EXPECT_EQ(info.bitsPerPixel(), c.bitsPerPixel);
        EXPECT_EQ(info.hasPalette, c.palette);
        EXPECT_EQ(info.hasAlpha, c.alpha);
        Bitmap back;
        ASSERT_TRUE(decodeImage(bytes, back, c.format, &err)) << err;
        EXPECT_TRUE(samePixels(back, bm));
    }
}

TEST_F(ImageCodecTest, GifKeepsUpTo256ColoursExactly) {
    // 200 colours: more than a palette of 6 x 6 x 6 levels would keep, fewer than 256.
    Bitmap bm(20, 10, PixelFormat::Bgr24);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            bm.setPixel(x, y, RGB(x * 13 + 1, y * 27 + 2, (x * y) % 251));
    const std::string file = path("few.gif");
    ASSERT_TRUE(saveImage(file, bm, ImageFormat::Gif));
    EXPECT_EQ(imPixels(file, false), ourPixels(bm, false));
}

TEST_F(ImageCodecTest, SaveIsAtomicAndReportsFailure) {
    const std::string file = path("keep.png");
    ASSERT_TRUE(writeFileAtomic(file, "old"));
    std::string err;
    EXPECT_FALSE(saveImage(file, Bitmap(), ImageFormat::Png, &err));
    EXPECT_NE(err.find("empty"), std::string::npos) << err;
    EXPECT_EQ(slurp(file), "old");
    EXPECT_FALSE(saveImage(path("no/such/folder/x.png"), pattern(3, 3, PixelFormat::Bgr24),
                           ImageFormat::Png, &err));
    EXPECT_FALSE(err.empty());
    Bitmap tooWide(70000, 1, PixelFormat::Mono1);
    EXPECT_FALSE(saveImage(file, tooWide, ImageFormat::Gif, &err));
    EXPECT_NE(err.find("65535"), std::string::npos) << err;
    EXPECT_EQ(slurp(file), "old");
}

// ---------------------------------------------------------------------------------------------
// Decoding what ImageMagick writes.

// Decoding: each file ImageMagick writes decodes to the pixels ImageMagick itself reads from it,
// from the file and from memory alike. One test per family keeps each test short.
struct DecodeCase {
    const char* name; // file name; its extension picks ImageMagick's writer
    const std::string* source;
    const char* options;
    const char* prefix;
    PixelFormat target;
    const char* imOptions; // how ImageMagick reads the file for the reference pixels
    int tolerance;
};

const char* const kOnWhite = "-background white -alpha remove -alpha off";

class ImageCodecDecodeTest : public ImageCodecTest {
protected:
    void decodesAsImageMagickReads(std::initializer_list<DecodeCase> cases) {
        for (const DecodeCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string file = make(c.name, *c.source, c.options, c.prefix);
            Bitmap bm;
            std::string err;
            ASSERT_TRUE(loadImage(file, bm, c.target, &err)) << err;
            ASSERT_EQ(bm.width(), 37);
            ASSERT_EQ(bm.height(), 23);
            EXPECT_EQ(bm.format(), c.target);
            const bool withAlpha = c.target == PixelFormat::Bgra32;
            const Diff d = diff(ourPixels(bm, withAlpha), imPixels(file, withAlpha, c.imOptions),
                                withAlpha ? 4 : 3, c.tolerance);
            EXPECT_EQ(d.pixelsOver, 0) << "largest channel difference " << d.maxChannel;

            // The same bytes decode the same from memory.
            Bitmap fromMemory;
            ASSERT_TRUE(decodeImage(slurp(file), fromMemory, c.target, &err)) << err;
            EXPECT_TRUE(samePixels(fromMemory, bm));
        }
    }
};

TEST_F(ImageCodecDecodeTest, DecodesWhatImageMagickWritesPng) {
    decodesAsImageMagickReads({
        {"rgb.png", &kColour, "", "PNG24:", PixelFormat::Bgr24, "", 0},
        {"rgba.png", &kAlpha, "", "PNG32:", PixelFormat::Bgra32, "", 0},
        {"rgba-on-white.png", &kAlpha, "", "PNG32:", PixelFormat::Bgr24, kOnWhite, 1},
        {"palette.png", &kColour, "", "PNG8:", PixelFormat::Bgr24, "", 0},
        {"grey8.png", &kColour, "-colorspace gray -define png:color-type=0", "", PixelFormat::Bgr24,
         "", 0},
        {"grey4.png", &kColour, "-colorspace gray -depth 4 -define png:bit-depth=4", "",
         PixelFormat::Bgr24, "", 0},
        {"grey1.png", &kColour, "-type bilevel", "", PixelFormat::Bgr24, "", 0},
        {"rgb16.png", &kColour, "-depth 16", "PNG48:", PixelFormat::Bgr24, "", 0},
        // ImageMagick rounds some 16-bit alpha values up (62556 / 257 = 243.4 gives 244).
        {"rgba16.png", &kAlpha, "-depth 16", "PNG64:", PixelFormat::Bgra32, "", 1},
        {"interlaced.png", &kColour, "-interlace PNG", "PNG24:", PixelFormat::Bgr24, "", 0},
    });
}

TEST_F(ImageCodecDecodeTest, DecodesWhatImageMagickWritesJpeg) {
    decodesAsImageMagickReads({
        {"baseline.jpg", &kColour, "-quality 85", "", PixelFormat::Bgr24, "", 1},
        {"progressive.jpg", &kColour, "-quality 85 -interlace JPEG", "", PixelFormat::Bgr24, "", 1},
        {"grey.jpg", &kColour, "-colorspace gray", "", PixelFormat::Bgr24, "", 1},
        {"cmyk.jpg", &kColour, "-colorspace cmyk -quality 95", "", PixelFormat::Bgr24, "", 1},
    });
}

TEST_F(ImageCodecDecodeTest, DecodesWhatImageMagickWritesTiff) {
    decodesAsImageMagickReads({
        {"strips.tif", &kColour, "-compress lzw -define tiff:rows-per-strip=5", "",
         PixelFormat::Bgr24, "", 0},
        {"tiles.tif", &kColour, "-compress lzw -define tiff:tile-geometry=16x16", "",
         PixelFormat::Bgr24, "", 0},
        {"bilevel.tif", &kColour, "-type bilevel -depth 1 -compress group4", "", PixelFormat::Mono1,
         "", 0},
        {"bilevel-tiles.tif", &kColour, "-type bilevel -depth 1 -define tiff:tile-geometry=16x16",
         "", PixelFormat::Mono1, "", 0},
        // ImageMagick rounds some 16-bit colour-map values down (1414 / 257 = 5.502 gives 5).
        {"palette.tif", &kColour, "-type palette -compress lzw", "", PixelFormat::Pal8, "", 1},
        {"rgba.tif", &kAlpha, "-compress lzw", "", PixelFormat::Bgra32, "", 0},
        {"rgb16.tif", &kColour, "-depth 16", "", PixelFormat::Bgr24, "", 0},
        {"planes.tif", &kColour, "-interlace plane -compress lzw", "", PixelFormat::Bgr24, "", 0},
        {"planes-tiles.tif", &kColour, "-interlace plane -define tiff:tile-geometry=16x16", "",
         PixelFormat::Bgr24, "", 0},
        {"cmyk-tiles.tif", &kColour, "-colorspace cmyk -define tiff:tile-geometry=16x16", "",
         PixelFormat::Bgr24, "", 1},
        {"cmyk-strips.tif", &kColour, "-colorspace cmyk -compress lzw", "", PixelFormat::Bgr24, "",
         1},
        {"jpeg.tif", &kColour, "-compress jpeg -quality 85", "", PixelFormat::Bgr24, "", 1},
    });
}

TEST_F(ImageCodecDecodeTest, DecodesWhatImageMagickWritesGifAndBmp) {
    decodesAsImageMagickReads({
        {"picture.gif", &kColour, "", "", PixelFormat::Bgr24, "", 0},
        {"interlaced.gif", &kColour, "-interlace GIF", "", PixelFormat::Bgr24, "", 0},
        {"transparent.gif", &kAlpha, "", "", PixelFormat::Bgr24, kOnWhite, 0},
        {"picture.bmp", &kColour, "-type truecolor", "BMP3:", PixelFormat::Bgr24, "", 0},
    });
}

TEST_F(ImageCodecTest, Mono1IsALuminanceThreshold) {
    // Ramps across the threshold: grey, red with rising green, blue-grey with rising red, and
    // blue alone, which never reaches it.
    std::string raw;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            const int rgb[4][3] = {
                {96 + x, 96 + x, 96 + x}, {255, 60 + x, 0}, {50 + x, 128, 255}, {0, 0, 192 + x}};
            for (const int v : rgb[y])
                raw.push_back(static_cast<char>(v));
        }
    const std::string rawFile = home.writeFile("ramps.rgb", raw);
    const std::string file =
        make("ramps.png", "-size 64x4 -depth 8 " + quoted("rgb:" + rawFile), "", "PNG24:");
    Bitmap bm;
    std::string err;
    ASSERT_TRUE(loadImage(file, bm, PixelFormat::Mono1, &err)) << err;
    ASSERT_EQ(bm.format(), PixelFormat::Mono1);
    EXPECT_EQ(bm.palette(), (std::vector<RGBQuad>{RGBQuad{0, 0, 0, 0}, RGBQuad{255, 255, 255, 0}}));
    const std::string rgb = imPixels(file, false);
    ASSERT_EQ(rgb, raw);
    int white = 0;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const std::size_t i = 3 * static_cast<std::size_t>(y * 64 + x);
            const int lum = 299 * static_cast<uint8_t>(rgb[i]) +
                            587 * static_cast<uint8_t>(rgb[i + 1]) +
                            114 * static_cast<uint8_t>(rgb[i + 2]);
            EXPECT_EQ(bm.rawPixel(x, y), lum >= 128000 ? 1u : 0u) << x << "," << y;
            white += lum >= 128000;
        }
    // Grey 128 (luminance exactly 128) is white; both sides occur in the first three rows.
    EXPECT_EQ(bm.rawPixel(32, 0), 1u);
    EXPECT_EQ(bm.rawPixel(31, 0), 0u);
    EXPECT_EQ(white, 32 + 35 + 34);
}

TEST_F(ImageCodecTest, Pal8KeepsTheSourcePalette) {
    const std::string file = make("palette.png", kColour, "", "PNG8:");
    Bitmap bm;
    std::string err;
    ASSERT_TRUE(loadImage(file, bm, PixelFormat::Pal8, &err)) << err;
    const std::string png = slurp(file);
    const std::size_t plte = pngChunkData(png, "PLTE");
    ASSERT_NE(plte, std::string::npos);
    const std::size_t entries = be32(png, plte - 8) / 3;
    ASSERT_EQ(bm.palette().size(), 256u);
    for (std::size_t i = 0; i < entries; ++i) {
        const RGBQuad q = bm.palette()[i];
        EXPECT_EQ(q.r, static_cast<uint8_t>(png[plte + 3 * i])) << i;
        EXPECT_EQ(q.g, static_cast<uint8_t>(png[plte + 3 * i + 1])) << i;
        EXPECT_EQ(q.b, static_cast<uint8_t>(png[plte + 3 * i + 2])) << i;
    }
    for (std::size_t i = entries; i < 256; ++i)
        EXPECT_EQ(bm.palette()[i], RGBQuad{}) << i;
    EXPECT_EQ(ourPixels(bm, false), imPixels(file, false));
}

TEST_F(ImageCodecTest, Pal8FromGreyAndTrueColour) {
    std::string err;
    // Grey: the index is the grey level.
    const std::string grey = make("grey.png", kColour, "-colorspace gray -define png:color-type=0");
    Bitmap g;
    ASSERT_TRUE(loadImage(grey, g, PixelFormat::Pal8, &err)) << err;
    const std::string levels = run("convert " + quoted(grey) + " -depth 8 gray:-").out;
    ASSERT_EQ(levels.size(), 37u * 23u);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
            ASSERT_EQ(g.rawPixel(x, y), static_cast<uint8_t>(levels[std::size_t(y * 37 + x)]));

    // Few colours in an RGB file: kept exactly.
    const std::string few = make("few.png",
                                 "-size 9x5 xc:red -fill lime -draw 'rectangle 3,0 5,4' -fill "
                                 "'rgb(1,2,3)' -draw 'point 8,4'",
                                 "", "PNG24:");
    Bitmap f;
    ASSERT_TRUE(loadImage(few, f, PixelFormat::Pal8, &err)) << err;
    EXPECT_EQ(ourPixels(f, false), imPixels(few, false));
    std::set<uint32_t> used;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x)
            used.insert(f.rawPixel(x, y));
    EXPECT_EQ(used.size(), 3u);

    // Many colours: each channel within half a step of the 6 x 6 x 6 cube.
    const std::string many = make("many.png", kColour, "", "PNG24:");
    Bitmap m;
    ASSERT_TRUE(loadImage(many, m, PixelFormat::Pal8, &err)) << err;
    for (const RGBQuad& q : m.palette())
        EXPECT_TRUE(q.r % 51 == 0 && q.g % 51 == 0 && q.b % 51 == 0);
    const Diff d = diff(ourPixels(m, false), imPixels(many, false), 3, 25);
    EXPECT_EQ(d.pixelsOver, 0) << d.maxChannel;
}

// ---------------------------------------------------------------------------------------------
// Rectangles

TEST_F(ImageCodecTest, RectangleEqualsTheSameRegionOfTheWholeImage) {
    struct Case {
        const char* name;
        const char* options;
        const char* prefix;
        PixelFormat target;
    };
    const Case cases[] = {
        {"rgb.png", "", "PNG24:", PixelFormat::Bgr24},
        {"interlaced.png", "-interlace PNG", "PNG24:", PixelFormat::Bgr24},
        {"palette.png", "", "PNG8:", PixelFormat::Pal8},
        {"mono.png", "", "PNG24:", PixelFormat::Mono1},
        {"baseline.jpg", "-quality 85", "", PixelFormat::Bgr24},
        {"progressive.jpg", "-quality 85 -interlace JPEG", "", PixelFormat::Bgr24},
        {"grey.jpg", "-colorspace gray", "", PixelFormat::Mono1},
        {"strips.tif", "-compress lzw -define tiff:rows-per-strip=3", "", PixelFormat::Bgr24},
        {"tiles.tif", "-compress lzw -define tiff:tile-geometry=16x16", "", PixelFormat::Bgr24},
        {"bilevel.tif", "-type bilevel -depth 1 -define tiff:tile-geometry=16x16", "",
         PixelFormat::Mono1},
        {"planes.tif", "-interlace plane -define tiff:rows-per-strip=4", "", PixelFormat::Bgr24},
        {"planes-tiles.tif", "-interlace plane -define tiff:tile-geometry=16x16", "",
         PixelFormat::Bgra32},
        {"cmyk-tiles.tif", "-colorspace cmyk -define tiff:tile-geometry=16x16", "",
         PixelFormat::Bgr24},
        {"cmyk-strips.tif", "-colorspace cmyk -define tiff:rows-per-strip=5", "",
         PixelFormat::Bgr24},
        {"picture.gif", "", "", PixelFormat::Pal8},
        {"interlaced.gif", "-interlace GIF", "", PixelFormat::Bgr24},
        {"picture.bmp", "", "BMP3:", PixelFormat::Bgrx32},
    };
    const TRect rects[] = {Rect(5, 3, 29, 20), Rect(17, 0, 37, 9), Rect(0, 22, 1, 23),
                           Rect(0, 0, 37, 23)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = make(c.name, kColour, c.options, c.prefix);
        Bitmap whole;
        std::string err;
        ASSERT_TRUE(loadImage(file, whole, c.target, &err)) << err;
        for (const TRect& r : rects) {
            SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
            Bitmap part;
            ASSERT_TRUE(loadImageRect(file, r, part, c.target, &err)) << err;
            ASSERT_EQ(part.width(), r.width());
            ASSERT_EQ(part.height(), r.height());
            EXPECT_TRUE(samePixels(part, whole, r.left, r.top));
        }
    }
}

TEST_F(ImageCodecTest, RectangleMustLieInsideTheImage) {
    const std::string bytes = slurp(make("r.png", kColour, "", "PNG24:"));
    for (const TRect& r : {Rect(0, 0, 0, 5), Rect(-1, 0, 5, 5), Rect(30, 20, 38, 23),
                           Rect(0, 20, 5, 24), Rect(5, 5, 3, 8)}) {
        Bitmap out(2, 2, PixelFormat::Bgr24);
        std::string err;
        EXPECT_FALSE(decodeImageRect(bytes, r, out, PixelFormat::Bgr24, &err));
        EXPECT_NE(err.find("not inside"), std::string::npos) << err;
        EXPECT_EQ(out.width(), 2); // left as it was
    }
}

// Offsets of the tiles or strips of the first directory of a little-endian classic TIFF.
struct ChunkTable {
    std::size_t at = 0; // where the 32-bit offsets are
    uint32_t count = 0;
};

uint32_t le(const std::string& b, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t{static_cast<uint8_t>(b[at + static_cast<std::size_t>(i)])} << (8 * i);
    return v;
}

ChunkTable offsetTable(const std::string& tif, uint16_t tag) {
    EXPECT_EQ(tif.substr(0, 4), std::string("II*\0", 4));
    const std::size_t ifd = le(tif, 4, 4);
    const uint32_t n = le(tif, ifd, 2);
    for (uint32_t i = 0; i < n; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        if (le(tif, e, 2) != tag)
            continue;
        EXPECT_EQ(le(tif, e + 2, 2), 4u) << "offsets are not 32-bit";
        const uint32_t count = le(tif, e + 4, 4);
        return ChunkTable{count == 1 ? e + 8 : le(tif, e + 8, 4), count};
    }
    ADD_FAILURE() << "no tag " << tag;
    return {};
}

TEST_F(ImageCodecTest, RectangleOfALargeTiffReadsOnlyTheChunksItNeeds) {
    // Every tile or strip outside the rectangle is made unreadable (its offset points past the
    // end of the file): the whole image no longer decodes, the rectangle still does.
    struct Case {
        const char* name;
        const char* options;
        uint16_t offsetsTag;
        uint32_t chunkW, chunkH;
    };
    const Case cases[] = {
        {"tiles", "-define tiff:tile-geometry=64x64", 324, 64, 64},
        {"strips", "-define tiff:rows-per-strip=16", 273, 1024, 16},
    };
    const std::string big = "-size 1024x1024 gradient:red-blue '(' -size 1024x1024 "
                            "gradient:black-lime -rotate 90 ')' -compose plus -composite "
                            "-depth 8 -compress lzw";
    const TRect r = Rect(300, 200, 420, 290);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = make(std::string(c.name) + ".tif", big, c.options);
        std::string tif = slurp(original);
        const ChunkTable table = offsetTable(tif, c.offsetsTag);
        const uint32_t across = (1024 + c.chunkW - 1) / c.chunkW;
        ASSERT_EQ(table.count, across * ((1024 + c.chunkH - 1) / c.chunkH));
        uint32_t kept = 0;
        for (uint32_t i = 0; i < table.count; ++i) {
            const uint32_t x = i % across * c.chunkW;
            const uint32_t y = i / across * c.chunkH;
            const bool needed = x < uint32_t(r.right) && x + c.chunkW > uint32_t(r.left) &&
                                y < uint32_t(r.bottom) && y + c.chunkH > uint32_t(r.top);
            kept += needed;
            if (!needed)
                for (std::size_t k = 0; k < 4; ++k)
                    tif[table.at + 4 * i + k] = static_cast<char>(k == 3 ? 0x7F : 0xFF);
        }
        EXPECT_EQ(kept, c.offsetsTag == 324 ? 6u : 7u);
        const std::string damaged = home.writeFile(std::string(c.name) + "-damaged.tif", tif);

        Bitmap whole;
        std::string err;
        EXPECT_FALSE(loadImage(damaged, whole, PixelFormat::Bgr24, &err));
        EXPECT_FALSE(err.empty());

        ImageInfo info;
        ASSERT_TRUE(probeImageFile(damaged, info, &err)) << err;
        EXPECT_EQ(info.width, 1024);
        EXPECT_EQ(info.tiled, c.offsetsTag == 324);

        Bitmap part;
        ASSERT_TRUE(loadImageRect(damaged, r, part, PixelFormat::Bgr24, &err)) << err;
        const std::string crop =
            run("convert " + quoted(original) + " -crop 120x90+300+200 +repage -depth 8 rgb:-").out;
        EXPECT_EQ(ourPixels(part, false), crop);
    }
}

TEST_F(ImageCodecTest, OneLargeStripIsReadRowByRow) {
    // One LZW strip of 1300 x 1300 RGB (about 5 MB decoded), read row by row.
    const std::string file = make("one-strip.tif",
                                  "-size 1300x1300 gradient:red-blue '(' -size 1300x1300 "
                                  "gradient:black-lime -rotate 90 ')' -compose plus -composite "
                                  "-depth 8",
                                  "-compress lzw -define tiff:rows-per-strip=1300");
    Bitmap part;
    std::string err;
    ASSERT_TRUE(loadImageRect(file, Rect(1000, 1200, 1040, 1230), part, PixelFormat::Bgr24, &err))
        << err;
    EXPECT_EQ(ourPixels(part, false),
              run("convert " + quoted(file) + " -crop 40x30+1000+1200 +repage -depth 8 rgb:-").out);
}

// ---------------------------------------------------------------------------------------------
// Probing, damaged files

TEST_F(ImageCodecTest, ProbeReadsHeadersOnly) {
    struct Case {
        const char* name;
        const std::string* source;
        const char* options;
        const char* prefix;
        ImageFormat format;
        int bitsPerSample, samplesPerPixel;
        bool palette, alpha;
        // Bytes kept for the header-only probe: up to the start of this marker, plus `extra`.
        std::string marker;
        std::size_t extra;
    };
    const std::string& colour = kColour;
    const std::string& alpha = kAlpha;
    using namespace std::string_literals;
    const Case cases[] = {
        {"rgb.png", &colour, "", "PNG24:", ImageFormat::Png, 8, 3, false, false, "IDAT", 10},
        {"rgba16.png", &alpha, "-depth 16", "PNG64:", ImageFormat::Png, 16, 4, false, true, "IDAT",
         10},
        {"palette.png", &colour, "", "PNG8:", ImageFormat::Png, 8, 1, true, false, "IDAT", 10},
        {"baseline.jpg", &colour, "", "", ImageFormat::Jpeg, 8, 3, false, false, "\xFF\xDA", 30},
        {"grey.jpg", &colour, "-colorspace gray", "", ImageFormat::Jpeg, 8, 1, false, false,
         "\xFF\xDA", 30},
        {"transparent.gif", &alpha, "", "", ImageFormat::Gif, 8, 1, true, true,
         std::string(",\0\0\0\0", 5), 12},
        {"picture.bmp", &colour, "-type truecolor", "BMP3:", ImageFormat::Bmp, 24, 1, false, false,
         "", 60},
        {"tiles.tif", &colour, "-define tiff:tile-geometry=16x16", "", ImageFormat::Tiff, 8, 3,
         false, false, "", 0},
        {"rgba.tif", &alpha, "", "", ImageFormat::Tiff, 8, 4, false, true, "", 0},
        {"bilevel.tif", &colour, "-type bilevel -depth 1", "", ImageFormat::Tiff, 1, 1, false,
         false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = make(c.name, *c.source, c.options, c.prefix);
        ImageInfo info;
        std::string err;
        ASSERT_TRUE(probeImageFile(file, info, &err)) << err;
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, 37);
        EXPECT_EQ(info.height, 23);
        EXPECT_EQ(info.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(info.samplesPerPixel, c.samplesPerPixel);
        EXPECT_EQ(info.hasPalette, c.palette);
        EXPECT_EQ(info.hasAlpha, c.alpha);
        EXPECT_EQ(info.tiled, std::string(c.name) == "tiles.tif");
        if (c.extra == 0)
            continue; // a TIFF directory follows its pixel data
        // The file cut off just after its headers still probes the same, but does not decode.
        const std::string bytes = slurp(file);
        std::size_t cut = c.extra;
        if (!c.marker.empty()) {
            // (A GIF's image separator is looked for after its colour table.)
            const auto flags = static_cast<uint8_t>(bytes[10]);
            const std::size_t from =
                c.format == ImageFormat::Gif ? 13 + 3 * (std::size_t{2} << (flags & 7)) : 0;
            const std::size_t at = bytes.find(c.marker, from);
            ASSERT_NE(at, std::string::npos);
            cut += at;
        }
        ASSERT_LT(cut, bytes.size());
        const std::string head = bytes.substr(0, cut);
        ImageInfo cutInfo;
        ASSERT_TRUE(probeImage(head, cutInfo, &err)) << err;
        EXPECT_EQ(cutInfo.width, info.width);
        EXPECT_EQ(cutInfo.height, info.height);
        EXPECT_EQ(cutInfo.bitsPerPixel(), info.bitsPerPixel());
        Bitmap bm;
        EXPECT_FALSE(decodeImage(head, bm, PixelFormat::Bgr24, &err));
        EXPECT_FALSE(err.empty());
    }
}

TEST_F(ImageCodecTest, AbsurdSizesProbeButDoNotDecode) {
    // A PNG whose header claims 100000 x 100000 pixels, and a GIF whose screen is 65535 square
    // around a 1-pixel image: both probe, neither is decoded whole.
    std::string ihdr;
    putBe32(ihdr, 100000);
    putBe32(ihdr, 100000);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
                            pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
                            pngChunk("IEND", "");
    // (Screen background: colour 1, white; the one image pixel: colour 0, black.)
    const std::string gif = std::string("GIF89a\xFF\xFF\xFF\xFF\x80\x01\x00", 13) +
                            std::string("\0\0\0\xFF\xFF\xFF", 6) +
                            std::string(",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 16);
    struct Case {
        const char* name;
        const std::string* bytes;
        int32_t w, h;
    };
    const Case cases[] = {{"png", &png, 100000, 100000}, {"gif", &gif, 65535, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfo info;
        std::string err;
        ASSERT_TRUE(probeImage(*c.bytes, info, &err)) << err;
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        Bitmap bm;
        EXPECT_FALSE(decodeImage(*c.bytes, bm, PixelFormat::Bgr24, &err));
        EXPECT_NE(err.find("too large"), std::string::npos) << err;
        EXPECT_TRUE(bm.empty());
    }
    // A small corner of the huge GIF decodes: the image pixel and the background around it.
    Bitmap corner;
    std::string err;
    ASSERT_TRUE(decodeImageRect(gif, Rect(0, 0, 3, 2), corner, PixelFormat::Bgr24, &err)) << err;
    EXPECT_EQ(corner.pixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(corner.pixel(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(corner.pixel(2, 1), RGB(255, 255, 255));
    // The PNG has no pixel data for the rows the rectangle needs.
    EXPECT_FALSE(decodeImageRect(png, Rect(0, 0, 10, 10), corner, PixelFormat::Bgr24, &err));
    EXPECT_FALSE(err.empty());
}

// A tiny PNG whose header claims rows billions of pixels wide is refused from its header, for the
// whole image and for a small rectangle alike, before the decoder takes memory for such rows. The
// decode runs in a child process that reports how far its peak resident memory grew.
TEST_F(ImageCodecTest, HugeRowsAreRefusedBeforeTheirMemoryIsTaken) {
    struct Case {
        const char* name;
        uint32_t width;
        bool whole; // else the rectangle (0, 0, 10, 1)
        const char* says;
    };
    const Case cases[] = {
        {.name = "whole, 2^31 - 1 wide", .width = 0x7FFFFFFF, .whole = true, .says = "too large"},
        {.name = "corner, 2^31 - 1 wide", .width = 0x7FFFFFFF, .whole = false, .says = "too wide"},
        {.name = "corner, 10^8 wide", .width = 100000000, .whole = false, .says = "too wide"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ihdr;
        putBe32(ihdr, c.width);
        putBe32(ihdr, 1);
        ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
        const std::string png =
            std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
            pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
            pngChunk("IEND", "");
        const Tchild child = inChild([&](std::string& err) {
            Bitmap bm;
            return c.whole ? decodeImage(png, bm, PixelFormat::Bgr24, &err)
                           : decodeImageRect(png, Rect(0, 0, 10, 1), bm, PixelFormat::Bgr24, &err);
        });
        SCOPED_TRACE(child.error);
        ASSERT_TRUE(child.ran);
        EXPECT_FALSE(child.decoded);
        // The child's peak grew by less than 32 MB (a row of the smallest claimed width takes
        // 400 MB).
        EXPECT_LT(child.peakKb, 32 * 1024);
        EXPECT_NE(child.error.find(c.says), std::string::npos);
    }
}

// Headers that claim far more pixels than their few bytes can hold (2^28 pixels in a 35-byte GIF,
// a 234-byte TIFF and a 568-byte JPEG), and a PNG chunk claiming far more bytes than the file
// holds, are refused at once, whole and by rectangle, before memory is taken for them; a TIFF
// whose strips are not in the file is an error, not pixels taken from elsewhere in the file. Each
// decode runs in a child that reports how far its peak memory grew; the time is set against
// decoding a small honest image of the same kind.
TEST_F(ImageCodecTest, ClaimsBeyondWhatTheFileHoldsAreRefusedAtOnce) {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string seeds = std::string(data ? data : "tests/data") + "/";
    struct Case {
        const char* file;
        const char* honest;
        const char* says;
    };
    const Case cases[] = {
        {"gif_seeds/huge_screen.gif", "gif_seeds/picture.gif", "cannot hold"},
        {"tiff_seeds/huge.tif", "tiff_seeds/strips.tif", "too few"},
        {"jpeg_seeds/huge.jpg", "jpeg_seeds/progressive.jpg", "cannot hold"},
        {"tiff_seeds/missing_strips.tif", "tiff_seeds/strips.tif", "strip 1 is missing"},
        // An ancillary chunk claiming 1 GB in a 128-byte PNG.
        {"png_seeds/huge-chunk.png", "png_seeds/rgb.png", "cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = slurp(seeds + c.file);
        const std::string honest = slurp(seeds + c.honest);
        ASSERT_FALSE(bytes.empty());
        ImageInfo info;
        std::string err;
        ASSERT_TRUE(probeImage(bytes, info, &err)) << err;
        for (const bool whole : {true, false}) {
            const Tchild child = inChild([&](std::string& why) {
                Bitmap bm;
                return whole ? decodeImage(bytes, bm, PixelFormat::Bgr24, &why)
                             : decodeImageRect(bytes, Rect(0, 0, 16, 16), bm, PixelFormat::Bgr24,
                                               &why);
            });
            SCOPED_TRACE(child.error);
            ASSERT_TRUE(child.ran);
            EXPECT_FALSE(child.decoded);
            EXPECT_LT(child.peakKb, 32 * 1024);
            EXPECT_NE(child.error.find(c.says), std::string::npos);
        }
        Bitmap bm;
        ASSERT_TRUE(decodeImage(honest, bm, PixelFormat::Bgr24, &err)) << err;
        test::expectTimeRatioBelow([&] { (void)decodeImage(honest, bm, PixelFormat::Bgr24); },
                                   [&] { (void)decodeImage(bytes, bm, PixelFormat::Bgr24); }, 20.0,
                                   3, c.file);
    }
}

TEST_F(ImageCodecTest, DamagedFilesGiveAnError) {
    struct Case {
        const char* name;
        const char* options;
        const char* prefix;
    };
    const Case cases[] = {
        {"rgb.png", "", "PNG24:"},
        {"interlaced.png", "-interlace PNG", "PNG24:"},
        {"baseline.jpg", "", ""},
        {"progressive.jpg", "-interlace JPEG", ""},
        {"strips.tif", "-compress lzw", ""},
        {"tiles.tif", "-define tiff:tile-geometry=16x16", ""},
        {"picture.gif", "", ""},
        {"picture.bmp", "", "BMP3:"},
    };
    std::mt19937 random(20240611);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (No metadata after the pixel data, so that every cut falls inside the picture.)
        const std::string bytes =
            slurp(make(c.name, kColour, std::string("-strip ") + c.options, c.prefix));
        ASSERT_GT(bytes.size(), 100u);
        // Cut off: an error, never a picture that looks whole.
        for (const std::size_t keep : {bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4}) {
            Bitmap bm;
            std::string err;
            EXPECT_FALSE(decodeImage(bytes.substr(0, keep), bm, PixelFormat::Bgr24, &err)) << keep;
            EXPECT_FALSE(err.empty());
        }
        // Random damage must not crash or overrun (the sanitizer build watches); when a
        // damaged file still decodes, it has the size its header gives.
        for (int i = 0; i < 150; ++i) {
            std::string bad = bytes;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < flips; ++k)
                bad[random() % bad.size()] = static_cast<char>(random() & 0xFF);
            ImageInfo info;
            const bool probed = probeImage(bad, info);
            Bitmap bm;
            if (decodeImage(bad, bm, PixelFormat::Bgr24) && probed) {
                EXPECT_EQ(bm.width(), info.width);
                EXPECT_EQ(bm.height(), info.height);
            }
            (void)decodeImageRect(bad, Rect(3, 4, 20, 11), bm, PixelFormat::Mono1);
        }
    }
    // Damage that checksums or structure show: a PNG data byte (zlib's check or the chunk's
    // CRC), an unknown TIFF compression, nothing that is an image at all.
    std::string png = slurp(path("rgb.png"));
    const std::size_t idat = pngChunkData(png, "IDAT");
    ASSERT_NE(idat, std::string::npos);
    png[idat + 5] = static_cast<char>(png[idat + 5] ^ 0x10);
    std::string tif = slurp(path("strips.tif"));
    const std::size_t ifd = le(tif, 4, 4);
    for (uint32_t i = 0; i < le(tif, ifd, 2); ++i)
        if (le(tif, ifd + 2 + 12 * i, 2) == 259) // Compression
            tif[ifd + 2 + 12 * i + 8] = 0x77;
    struct Bad {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Bad bad[] = {
        {"png data", png, "IDAT"},
        {"tiff compression", tif, "ompression"},
        {"empty", "", "not an image"},
        {"text", "hello, world", "not an image"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Bitmap bm;
        std::string err;
        EXPECT_FALSE(decodeImage(b.bytes, bm, PixelFormat::Bgr24, &err));
        EXPECT_NE(err.find(b.says), std::string::npos) << err;
    }
    std::string err;
    ImageInfo info;
    EXPECT_FALSE(probeImageFile(path("missing.png"), info, &err));
    EXPECT_NE(err.find("missing.png"), std::string::npos) << err;
}

} // namespace
} // namespace qv::plat::gfx::gfx_codec_test
