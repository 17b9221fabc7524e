#include "platform/gfx/IcoFile.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"

#include <optional>

namespace qv::plat::gfx {

namespace {

constexpr std::size_t kDirHeaderSize = 6;
constexpr std::size_t kDirEntrySize = 16;
constexpr int32_t kMaxIconSide = 256;
// Larger than any icon a desktop shows; bounds the memory a damaged entry can ask for.
constexpr int32_t kMaxReadSide = 1024;

void put8(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
}

void put16(std::string& out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        put8(out, v >> (8 * i));
}

uint8_t get8(std::string_view b, std::size_t at) {
    return static_cast<uint8_t>(b[at]);
}

uint16_t get16(std::string_view b, std::size_t at) {
    return static_cast<uint16_t>(get8(b, at) | (get8(b, at + 1) << 8));
}

uint32_t get32(std::string_view b, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t{get8(b, at + i)} << (8 * i);
    return v;
}

bool fail(std::string* error, const std::string& why) {
    if (error)
        *error = why;
    return false;
}

std::size_t maskStride(int32_t width) {
    return ((static_cast<std::size_t>(width) + 31) / 32) * 4;
}

// One image of the directory.
struct IconEntry {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitCount = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// A bitmap image: the info header, the colour table, the colour pixels and the mask.
bool decodeDibImage(std::string_view img, Bitmap& out, std::string* error) {
    if (img.size() < kBmpInfoHeaderSize)
        return fail(error, "icon image shorter than its header");
    const uint32_t headerSize = get32(img, 0);
    const auto width = static_cast<int32_t>(get32(img, 4));
    const auto doubleHeight = static_cast<int32_t>(get32(img, 8));
    const uint32_t bitCount = get16(img, 14);
    const uint32_t compression = get32(img, 16);
    const uint32_t clrUsed = get32(img, 32);
    if (headerSize < kBmpInfoHeaderSize || headerSize > img.size())
        return fail(error, "bad icon image header size");
    if (compression != kBiRgb)
        return fail(error, "compressed icon images are not supported");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return fail(error, "unsupported icon depth " + std::to_string(bitCount));
    const int32_t height = doubleHeight / 2;
    if (width <= 0 || height <= 0 || width > kMaxReadSide || height > kMaxReadSide)
        return fail(error, "bad icon image size");

    const uint64_t colours =
        bitCount <= 8 ? (clrUsed != 0 && clrUsed < (1u << bitCount) ? clrUsed : (1u << bitCount))
                      : 0;
    const uint64_t xorStride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    const uint64_t xorSize = xorStride * uint64_t(height);
    const uint64_t andSize = maskStride(width) * uint64_t(height);
    const uint64_t xorAt = headerSize + colours * 4;
    const uint64_t andAt = xorAt + xorSize;
    // A 32-bit image carries its transparency in the alpha bytes; some writers leave its mask
    // out.
    const bool hasMask = andAt + andSize <= img.size();
    if (andAt > img.size() || (!hasMask && bitCount != 32))
        return fail(error, "icon image cut off");

    // The colour part is a bitmap of its own: give it a file header and its real height, and let
    // the BMP reader take it apart.
    std::string bmp;
    BmpFileHeader fh;
    fh.bfOffBits = static_cast<uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize + colours * 4);
    fh.bfSize = static_cast<uint32_t>(fh.bfOffBits + xorSize);
    BmpInfoHeader bi;
    bi.biWidth = width;
    bi.biHeight = height;
    bi.biBitCount = static_cast<uint16_t>(bitCount);
    bi.biSizeImage = static_cast<uint32_t>(xorSize);
    bi.biClrUsed = static_cast<uint32_t>(colours);
    appendFileHeader(bmp, fh);
    appendInfoHeader(bmp, bi);
    bmp.append(img.substr(headerSize, static_cast<std::size_t>(colours * 4 + xorSize)));
    Bitmap colour;
    std::string why;
    if (!decodeBmp(bmp, colour, &why))
        return fail(error, "icon image: " + why);

    bool alphaUsed = false;
    if (bitCount == 32)
        for (uint64_t i = 3; i < xorSize && !alphaUsed; i += 4)
            alphaUsed = get8(img, static_cast<std::size_t>(xorAt + i)) != 0;

    Bitmap result(width, height, PixelFormat::Bgra32);
    for (int32_t y = 0; y < height; ++y) {
        const auto row = static_cast<uint64_t>(height - 1 - y); // stored bottom-up
        for (int32_t x = 0; x < width; ++x) {
            const int32_t c = colour.pixel(x, y);
            uint32_t alpha = 255;
            if (alphaUsed) {
                alpha = get8(
                    img, static_cast<std::size_t>(xorAt + row * xorStride + uint64_t(x) * 4 + 3));
            } else if (hasMask) {
                const uint8_t bits =
                    get8(img, static_cast<std::size_t>(andAt + row * maskStride(width) +
                                                       static_cast<uint64_t>(x) / 8));
                alpha = (bits >> (7 - (x & 7))) & 1 ? 0 : 255;
            }
            result.setRawPixel(x, y,
                               (alpha << 24) | (uint32_t{getR(c)} << 16) |
                                   (uint32_t{getG(c)} << 8) | getB(c));
        }
    }
    out = std::move(result);
    return true;
}

} // namespace

bool encodeIco(const Bitmap& bm, int32_t maskColour, std::string& out, std::string* error) {
    const int32_t w = bm.width();
    const int32_t h = bm.height();
    if (bm.empty())
        return fail(error, "an icon needs a picture");
    if (w > kMaxIconSide || h > kMaxIconSide)
        return fail(error, "an icon is at most 256 x 256 pixels, not " + std::to_string(w) + " x " +
                               std::to_string(h));
    const std::size_t xorStride = static_cast<std::size_t>(w) * 4;
    const std::size_t andStride = maskStride(w);
    const std::size_t xorSize = xorStride * static_cast<std::size_t>(h);
    const std::size_t andSize = andStride * static_cast<std::size_t>(h);
    const std::size_t imageSize = kBmpInfoHeaderSize + xorSize + andSize;
    const auto offset = static_cast<uint32_t>(kDirHeaderSize + kDirEntrySize);

    std::string f;
    f.reserve(offset + imageSize);
    put16(f, 0); // reserved
    put16(f, 1); // icon
    put16(f, 1); // one image
    put8(f, w == kMaxIconSide ? 0u : static_cast<uint32_t>(w));
    put8(f, h == kMaxIconSide ? 0u : static_cast<uint32_t>(h));
    put8(f, 0);  // no colour table
    put8(f, 0);  // reserved
    put16(f, 1); // planes
    put16(f, 32);
    put32(f, static_cast<uint32_t>(imageSize));
    put32(f, offset);

    BmpInfoHeader bi;
    bi.biWidth = w;
    bi.biHeight = 2 * h;
    bi.biBitCount = 32;
    bi.biSizeImage = static_cast<uint32_t>(xorSize + andSize);
    appendInfoHeader(f, bi);

    std::string mask(andSize, '\0');
    for (int32_t row = 0; row < h; ++row) {
        const int32_t y = h - 1 - row; // bottom-up
        for (int32_t x = 0; x < w; ++x) {
            const int32_t c = bm.pixel(x, y);
            if (maskColour >= 0 && c == maskColour) {
                put32(f, 0);
                char& bits = mask[static_cast<std::size_t>(row) * andStride +
                                  static_cast<std::size_t>(x) / 8];
                bits = static_cast<char>(static_cast<uint8_t>(bits) | (0x80u >> (x & 7)));
            } else {
                put8(f, getB(c));
                put8(f, getG(c));
                put8(f, getR(c));
                put8(f, 255);
            }
        }
    }
    f += mask;
    out = std::move(f);
    return true;
}

bool saveIco(const std::string& path, const Bitmap& bm, int32_t maskColour, std::string* error) {
    std::string bytes;
    if (!encodeIco(bm, maskColour, bytes, error))
        return false;
    return writeFileAtomic(path, bytes, error);
}

bool decodeIco(std::string_view bytes, Bitmap& out, std::string* error) {
    if (bytes.size() < kDirHeaderSize || get16(bytes, 0) != 0 || get16(bytes, 2) != 1)
        return fail(error, "not an icon file");
    const std::size_t count = get16(bytes, 4);
    if (count == 0)
        return fail(error, "icon file without images");
    if (kDirHeaderSize + count * kDirEntrySize > bytes.size())
        return fail(error, "icon directory cut off");

    std::optional<IconEntry> best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirHeaderSize + i * kDirEntrySize;
        IconEntry e;
        e.width = get8(bytes, at) == 0 ? kMaxIconSide : get8(bytes, at);
        e.height = get8(bytes, at + 1) == 0 ? kMaxIconSide : get8(bytes, at + 1);
        e.bitCount = get16(bytes, at + 6);
        e.size = get32(bytes, at + 8);
        e.offset = get32(bytes, at + 12);
        if (uint64_t{e.offset} + e.size > bytes.size() || e.size == 0)
            continue; // an entry that points outside the file is skipped
        const int64_t area = int64_t{e.width} * e.height;
        if (!best || area > int64_t{best->width} * best->height ||
            (area == int64_t{best->width} * best->height && e.bitCount > best->bitCount))
            best = e;
    }
    if (!best)
        return fail(error, "no icon image lies inside the file");

    const std::string_view img = bytes.substr(best->offset, best->size);
    if (imageFormatFromSignature(img) == ImageFormat::Png) {
        std::string why;
        if (!decodeImage(img, out, PixelFormat::Bgra32, &why))
            return fail(error, "icon image: " + why);
        return true;
    }
    return decodeDibImage(img, out, error);
}

bool loadIco(const std::string& path, Bitmap& out, std::string* error) {
    const std::optional<std::string> data = readWholeFile(path);
    if (!data)
        return fail(error, "cannot read " + path);
    std::string why;
    if (!decodeIco(*data, out, &why))
        return fail(error, path + ": " + why);
    return true;
}

} // namespace qv::plat::gfx
