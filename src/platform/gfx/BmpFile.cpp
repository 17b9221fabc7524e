/*
 * Turns a Bitmap into the bytes of a BMP file and back, in memory or by way of a path. Encoding
 * works out the layout first, then appends headers, masks, palette and pixels in file order to one
 * string. Decoding reads header fields at fixed offsets, checks them, and moves a finished local
 * bitmap into the caller's object as its last step. The checks build on one another: each makes
 * later reads or arithmetic valid, so their order matters. The path functions wrap these two with
 * file access.
 */
#include "platform/gfx/BmpFile.h"

#include "platform/gfx/Bitmap.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace qv::plat::gfx {

namespace {

constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr uint32_t kLcsGmImages = 4;       // rendering intent "perceptual"
constexpr uint32_t kCoreHeaderSize = 12;   // the old OS/2 header with 16-bit sizes
constexpr uint32_t kMasksAfterHeader = 12; // BI_BITFIELDS masks after a 40-byte header

// Low byte first, so the signature 0x4D42 goes out as 0x42, 0x4D, the letters "BM".
void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Shifting the value instead of copying its memory gives the same bytes on a host of either byte
// order.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The cast keeps the two's complement bits, so -1 is written as four 0xFF bytes and getI32 reads
// it back as -1.
void putI32(std::string& out, int32_t v) {
    put32(out, static_cast<uint32_t>(v));
}

// Little-endian reads; the caller has checked that the bytes are there.
uint16_t get16(std::string_view b, std::size_t at) {
    // Each char goes through uint8_t first. Where char is signed, a byte such as 0x80 would
    // otherwise widen with its sign and set all the higher bits.
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                                 (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t get32(std::string_view b, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
}

int32_t getI32(std::string_view b, std::size_t at) {
    return static_cast<int32_t>(get32(b, at));
}

// One channel of a BI_BITFIELDS mask: where it sits and how wide it is. A channel of other than
// 8 bits is scaled to 0..255.
struct MaskChannel {
    // Zero means the channel is absent; extract() then gives 0 without reading the other fields.
    uint32_t mask = 0;
    int shift = 0;
    // The largest value the channel can hold, 31 for five bits. It is nonzero whenever mask is,
    // which extract() needs for its division.
    uint64_t maxValue = 0;

    [[nodiscard]] uint8_t extract(uint32_t px) const {
        if (mask == 0)
            return 0;
        // Held in 64 bits because a mask may be up to 32 bits wide, and v * 255 would then
        // overflow 32 bits.
        const uint64_t v = (px & mask) >> shift;
        // Adding half the divisor rounds to nearest. With five bits, 31 gives (7905 + 15) / 31 =
        // 255 and 16 gives (4080 + 15) / 31 = 132. An 8-bit channel comes out unchanged.
        return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
    }
};

// A mask must be one run of set bits (or empty).
bool makeChannel(uint32_t mask, MaskChannel& ch) {
    // Reset first, so an empty or refused mask leaves an absent channel and not a half-filled one.
    ch = MaskChannel{};
    if (mask == 0)
        return true;
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    // Built in 64 bits, since a mask with all 32 bits set would need a shift by 32, which is
    // undefined for a 32-bit type.
    const uint64_t run = (uint64_t{1} << width) - 1;
    // Shifted down, a single run equals width ones. 0x00FF0000 has shift 16 and width 8 and gives
    // 255 on both sides; 0x5 has width 2, so 5 is compared with 3 and refused.
    if ((uint64_t{mask} >> shift) != run)
        return false;
    ch.mask = mask;
    ch.shift = shift;
    ch.maxValue = run;
    return true;
}

} // namespace

// Written field by field because the compiler may pad the struct after bfType, while the file
// needs exactly 14 bytes without gaps.
void appendFileHeader(std::string& out, const BmpFileHeader& fh) {
    put16(out, fh.bfType);
    put32(out, fh.bfSize);
    put16(out, fh.bfReserved1);
    put16(out, fh.bfReserved2);
    put32(out, fh.bfOffBits);
}

// The fields must go out in this order to make 40 bytes. For a version 5 header biSize says 124,
// and encodeBmp appends the other 84 bytes itself.
void appendInfoHeader(std::string& out, const BmpInfoHeader& bi) {
    put32(out, bi.biSize);
    putI32(out, bi.biWidth);
    putI32(out, bi.biHeight);
    put16(out, bi.biPlanes);
    put16(out, bi.biBitCount);
    put32(out, bi.biCompression);
    put32(out, bi.biSizeImage);
    putI32(out, bi.biXPelsPerMeter);
    putI32(out, bi.biYPelsPerMeter);
    put32(out, bi.biClrUsed);
    put32(out, bi.biClrImportant);
}

std::string encodeBmp(const Bitmap& bm) {
    if (bm.empty())
        return {};
    const PixelFormat fmt = bm.format();
    const std::size_t paletteEntries =
        fmt == PixelFormat::Mono1 ? 2 : (fmt == PixelFormat::Pal8 ? 256 : 0);
    // Bgra32 needs the long header, because the 40-byte one has no field for an alpha mask.
    const uint32_t infoSize = fmt == PixelFormat::Bgra32 ? kV5HeaderSize : kBmpInfoHeaderSize;
    // Gives 14 + 40 + 8 = 62 for Mono1, 14 + 40 + 1024 = 1078 for Pal8, 54 without a palette and
    // 14 + 124 = 138 for Bgra32.
    const uint64_t offBits = kBmpFileHeaderSize + infoSize + 4 * paletteEntries;
    const uint64_t image = bm.sizeBytes();
    // Sums stay in 64 bits until this test has passed; the narrowing casts below rely on it.
    if (offBits + image > std::numeric_limits<uint32_t>::max())
        return {}; // the file header cannot state the size

    BmpFileHeader fh;
    fh.bfSize = static_cast<uint32_t>(offBits + image);
    fh.bfOffBits = static_cast<uint32_t>(offBits);
    BmpInfoHeader bi;
    bi.biSize = infoSize;
    bi.biWidth = bm.width();
    // A positive height declares bottom-up rows, which is the order in which bits() holds them, so
    // the pixels can go out in one block.
    bi.biHeight = bm.height();
    bi.biBitCount = static_cast<uint16_t>(bm.bpp());
    bi.biCompression = fmt == PixelFormat::Bgra32 ? kBiBitfields : kBiRgb;
    bi.biSizeImage = static_cast<uint32_t>(image);

    std::string out;
    out.reserve(static_cast<std::size_t>(offBits + image));
    appendFileHeader(out, fh);
    appendInfoHeader(out, bi);
    // These fields follow the first 40 bytes: 16 for masks, 4 for the colour space, 48 for end
    // points and gammas, 4 for the intent and 12 at the end. Together they make 124, and any
    // change here must keep that total.
    if (infoSize == kV5HeaderSize) {
        // The version 5 part: the channel masks (B,G,R,A in memory), sRGB, no gamma or profile.
        put32(out, 0x00FF0000u);
        put32(out, 0x0000FF00u);
        put32(out, 0x000000FFu);
        put32(out, 0xFF000000u);
        put32(out, kLcsSrgb);
        out.append(36 + 12, '\0'); // colour space end points and gammas
        put32(out, kLcsGmImages);
        put32(out, 0); // profile data
        put32(out, 0); // profile size
        put32(out, 0); // reserved
    }
    const std::vector<RGBQuad>& pal = bm.palette();
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        // A palette shorter than the format needs is filled up with default entries, so the pixels
        // still start at bfOffBits.
        const RGBQuad q = i < pal.size() ? pal[i] : RGBQuad{};
        out.push_back(static_cast<char>(q.b));
        out.push_back(static_cast<char>(q.g));
        out.push_back(static_cast<char>(q.r));
        out.push_back('\0');
    }
    out.append(reinterpret_cast<const char*>(bm.bits()), bm.sizeBytes());
    return out;
}

bool decodeBmp(std::string_view bytes, Bitmap& out, std::string* error) {
    const auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    const uint64_t size = bytes.size();
    // The first 18 bytes hold the file header and the info header's own size, which is what is
    // read before the next length check.
    if (size < kBmpFileHeaderSize + 4)
        return fail("too short for a BMP file (" + std::to_string(size) + " bytes)");
    if (get16(bytes, 0) != kBmpSignature)
        return fail("no \"BM\" signature");
    const uint64_t offBits = get32(bytes, 10);
    const uint64_t infoSize = get32(bytes, 14);
    if (infoSize == kCoreHeaderSize)
        return fail("the 12-byte OS/2 core header is not supported");
    if (infoSize < kBmpInfoHeaderSize)
        return fail("info header of " + std::to_string(infoSize) + " bytes (at least 40 expected)");
    // From here on at least 54 bytes are present, which covers the fixed offsets read below, the
    // last of them ending at byte 50.
    if (kBmpFileHeaderSize + infoSize > size)
        return fail("info header of " + std::to_string(infoSize) + " bytes runs past the end");

    const int32_t width = getI32(bytes, 18);
    const int32_t height = getI32(bytes, 22);
    const uint16_t planes = get16(bytes, 26);
    const uint16_t bitCount = get16(bytes, 28);
    const uint32_t compression = get32(bytes, 30);
    const uint32_t clrUsed = get32(bytes, 46);

    if (planes != 1)
        return fail(std::to_string(planes) + " planes (1 expected)");
    if (width <= 0)
        return fail("width " + std::to_string(width) + " is not positive");
    // The smallest int32_t has no positive counterpart, so negating it for a top-down file would
    // overflow.
    if (height == 0 || height == std::numeric_limits<int32_t>::min())
        return fail("height " + std::to_string(height) + " is out of range");
    const bool topDown = height < 0;
    const int32_t rows = topDown ? -height : height;

    PixelFormat fmt = PixelFormat::Bgr24;
    switch (bitCount) {
    case 1:
        fmt = PixelFormat::Mono1;
        break;
    // Both become Pal8: the row loop spreads 4-bit pixels out to one byte each.
    case 4:
    case 8:
        fmt = PixelFormat::Pal8;
        break;
    case 24:
        fmt = PixelFormat::Bgr24;
        break;
    case 32:
        fmt = PixelFormat::Bgrx32;
        break;
    default:
        return fail(std::to_string(bitCount) + " bits per pixel are not supported");
    }

    // Where the headers end and what follows them before the pixels.
    uint64_t headersEnd = kBmpFileHeaderSize + infoSize;
    MaskChannel red, green, blue, alpha;
    const bool bitfields = compression == kBiBitfields;
    if (compression == kBiRgb) {
        // plain pixels
    } else if (bitfields && bitCount == 32) {
        // Byte 54 holds the red mask in either layout: just behind a 40-byte header, or inside a
        // longer one as its first field after the common 40 bytes.
        std::size_t maskAt = kBmpFileHeaderSize + kBmpInfoHeaderSize;
        if (infoSize == kBmpInfoHeaderSize) {
            // Three masks sit between the short header and the pixels. Longer headers contain
            // theirs, so there headersEnd stays as it is.
            headersEnd += kMasksAfterHeader;
            if (headersEnd > size)
                return fail("colour masks run past the end");
        }
        // The alpha mask fills header bytes 52 to 55, so it exists from a size of 56 on. Without
        // it alpha stays empty and the result is Bgrx32.
        const bool hasAlphaMask = infoSize >= 56;
        // Red, green and blue masks need 40 + 12 = 52 bytes.
        if (infoSize > kBmpInfoHeaderSize && infoSize < 52)
            return fail("info header of " + std::to_string(infoSize) +
                        " bytes has no room for masks");
        if (!makeChannel(get32(bytes, maskAt), red) ||
            !makeChannel(get32(bytes, maskAt + 4), green) ||
            !makeChannel(get32(bytes, maskAt + 8), blue) ||
            !makeChannel(hasAlphaMask ? get32(bytes, maskAt + 12) : 0, alpha))
            return fail("a colour mask is not one run of bits");
        if (red.mask == 0 && green.mask == 0 && blue.mask == 0)
            return fail("all colour masks are empty");
        if (alpha.mask != 0)
            fmt = PixelFormat::Bgra32;
    } else if (compression == 1 || compression == 2) {
        return fail("run-length compressed BMP files are not supported");
    } else {
        return fail("compression " + std::to_string(compression) + " with " +
                    std::to_string(bitCount) + " bits per pixel is not supported");
    }

    // Remembered before the palette's own size is added to headersEnd.
    uint64_t paletteAt = headersEnd;
    uint64_t paletteEntries = 0;
    if (bitCount <= 8) {
        const uint64_t most = uint64_t{1} << bitCount;
        // Zero stands for a full palette. A larger count than the bit depth can address is cut:
        // 300 in an 8-bit file becomes 256, while 20 stays 20.
        paletteEntries = clrUsed == 0 ? most : std::min<uint64_t>(clrUsed, most);
        headersEnd += 4 * paletteEntries;
    }
    // Together with the next check this also proves the palette lies within the bytes, as it ends
    // at headersEnd <= offBits <= size. A gap between headers and pixels is allowed.
    if (offBits < headersEnd)
        return fail("pixel data offset " + std::to_string(offBits) + " lies inside the headers (" +
                    std::to_string(headersEnd) + " bytes)");
    if (offBits > size)
        return fail("pixel data offset " + std::to_string(offBits) + " lies past the end (" +
                    std::to_string(size) + " bytes)");

    // Bits per row rounded up to whole 32-bit words. Three 24-bit pixels are 72 bits, (72 + 31) /
    // 32 = 3 words, so 12 bytes. As width is positive, the stride is at least 4 and can be divided
    // by.
    const uint64_t stride = ((uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32) * 4;
    // Dividing avoids forming rows * stride from values taken out of the file. The last row must
    // be present with its padding too. The row loop depends on this check for its reads.
    if (static_cast<uint64_t>(rows) > (size - offBits) / stride)
        return fail("pixel data truncated: " + std::to_string(rows) + " rows of " +
                    std::to_string(stride) + " bytes do not fit in the " +
                    std::to_string(size - offBits) + " bytes after offset " +
                    std::to_string(offBits));

    // Filled as a local, so that a failure leaves the caller's bitmap alone.
    Bitmap bm;
    try {
        bm.resize(width, rows, fmt);
    } catch (const std::exception& e) {
        return fail(std::string("cannot hold the bitmap: ") + e.what());
    }

    if (paletteEntries > 0) {
        std::vector<RGBQuad>& pal = bm.palette();
        // Runs over the bitmap's palette, not the file's: a 4-bit file brings at most 16 entries,
        // and the rest of the Pal8 palette is cleared.
        for (std::size_t i = 0; i < pal.size(); ++i) {
            if (i < paletteEntries) {
                const auto at = static_cast<std::size_t>(paletteAt + 4 * i);
                // File entries are stored blue, green, red and a fourth byte, which is ignored and
                // set to 0.
                pal[i] =
                    RGBQuad{static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(bytes[at + 1]),
                            static_cast<uint8_t>(bytes[at + 2]), 0};
            } else {
                pal[i] = RGBQuad{};
            }
        }
    }

    const auto w = static_cast<std::size_t>(width);
    for (int32_t i = 0; i < rows; ++i) {
        const char* src =
            bytes.data() + static_cast<std::size_t>(offBits + static_cast<uint64_t>(i) * stride);
        // File row i is the bottom row plus i, or in a top-down file the top row plus i.
        uint8_t* dst =
            topDown ? bm.scanLine(i) : bm.bits() + static_cast<std::size_t>(i) * bm.stride();
        switch (bitCount) {
        case 1:
            // Bits have the same layout on both sides, so whole bytes are copied: 10 pixels take
            // (10 + 7) / 8 = 2. Row padding is not copied here or in the cases below.
            std::memcpy(dst, src, (w + 7) / 8);
            break;
        case 4:
            for (std::size_t x = 0; x < w; ++x) {
                const auto b = static_cast<uint8_t>(src[x / 2]);
                // The high nibble is the left pixel. A byte 0x3A gives index 3 at even x and 10 at
                // the odd x after it.
                dst[x] = static_cast<uint8_t>((x % 2 == 0) ? (b >> 4) : (b & 0x0F));
            }
            break;
        case 8:
            std::memcpy(dst, src, w);
            break;
        case 24:
            std::memcpy(dst, src, w * 3);
            break;
        default: // 32
            for (std::size_t x = 0; x < w; ++x) {
                const char* s = src + 4 * x;
                uint8_t* d = dst + 4 * x;
                // Masked pixels are pulled apart and stored in the fixed order blue, green, red,
                // alpha, wherever the file kept them. With no alpha mask the fourth byte becomes
                // 0.
                if (bitfields) {
                    const uint32_t px = get32(std::string_view(s, 4), 0);
                    d[0] = blue.extract(px);
                    d[1] = green.extract(px);
                    d[2] = red.extract(px);
                    d[3] = alpha.extract(px);
                } else {
                    d[0] = static_cast<uint8_t>(s[0]);
                    d[1] = static_cast<uint8_t>(s[1]);
                    d[2] = static_cast<uint8_t>(s[2]);
                    // Without masks the file's fourth byte has no agreed meaning, so it is dropped
                    // and not taken for alpha.
                    d[3] = 0;
                }
            }
            break;
        }
    }
    out = std::move(bm);
    return true;
}

bool loadBmp(const std::string& path, Bitmap& out, std::string* error) {
    const std::optional<std::string> data = readWholeFile(path);
    if (!data) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    // Collected locally so the path can be put in front of the reason, and so decoding does not
    // depend on whether the caller wants one.
    std::string why;
    if (!decodeBmp(*data, out, &why)) {
        if (error)
            *error = path + ": " + why;
        return false;
    }
    return true;
}

bool saveBmp(const std::string& path, const Bitmap& bm, std::string* error) {
    const std::string data = encodeBmp(bm);
    // encodeBmp returns an empty string both for a bitmap without pixels and for one too large to
    // describe; asking the bitmap again tells the two apart.
    if (data.empty()) {
        if (error)
            *error = path + ": " +
                     (bm.empty() ? "the bitmap holds no pixels" : "too large for a BMP file");
        return false;
    }
    return writeFileAtomic(path, data, error);
}

} // namespace qv::plat::gfx
