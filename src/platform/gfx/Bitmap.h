#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::plat::gfx {

// Device-independent bitmap memory as the program's drawing code expects it: rows stored
// bottom-up and counted from the top, each row padded to a multiple of 4 bytes
// (stride = ((w * bpp + 31) / 32) * 4), 24-bit pixels B,G,R, 32-bit pixels B,G,R,X (or A),
// 1-bit pixels with the leftmost pixel in the top bit, palettes as RGBQUAD (B,G,R,0).
enum class PixelFormat { Mono1, Pal8, Bgr24, Bgrx32, Bgra32 };

struct RGBQuad {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t reserved = 0;
    friend bool operator==(const RGBQuad&, const RGBQuad&) = default;
};

// Pixel memory. A large bitmap is laid on huge pages where the system has them: small shapes
// drawn all over it touch rows on many pages, and with small pages each costs a walk of the page
// tables.
struct PixelMemory {
    using value_type = uint8_t;
    // Bytes only.
    template <class U> struct rebind { using other = PixelMemory; };
    PixelMemory() = default;
    template <class U> explicit PixelMemory(const U&) {}
    [[nodiscard]] uint8_t* allocate(std::size_t n);
    void deallocate(uint8_t* p, std::size_t n) noexcept;
    friend bool operator==(const PixelMemory&, const PixelMemory&) { return true; }
};

// The bytes of a bitmap in PixelMemory, zeroed and copied whole (one memset or memcpy rather than
// a store per byte, which the checked builds make many times slower). Like a vector it keeps its
// memory when it is made smaller.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    ~PixelBuffer();

    // `n` bytes, all zero.
    void assignZeros(std::size_t n);
    [[nodiscard]] uint8_t* data() { return data_; }
    [[nodiscard]] const uint8_t* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    // Room for `n` bytes; the old bytes are not kept.
    void reserveFresh(std::size_t n);
    void release() noexcept;

    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

[[nodiscard]] int bitsPerPixel(PixelFormat f);
// Bytes per row; 0 when the width is not positive. Throws std::length_error when it overflows.
[[nodiscard]] std::size_t strideFor(int32_t width, PixelFormat f);

class Bitmap : public TObject {
public:
    QV_CLASS_NAMES(Bitmap, "gfx")

    Bitmap() = default;
    // Throws std::length_error when width x height x bytes does not fit in memory sizes, and
    // std::invalid_argument for a negative size. A 0 x 0 bitmap holds no pixels.
    Bitmap(int32_t width, int32_t height, PixelFormat format);

    [[nodiscard]] int32_t width() const { return width_; }
    [[nodiscard]] int32_t height() const { return height_; }
    [[nodiscard]] PixelFormat format() const { return format_; }
    [[nodiscard]] int bpp() const { return bitsPerPixel(format_); }
    [[nodiscard]] std::size_t stride() const { return stride_; }
    [[nodiscard]] std::size_t sizeBytes() const { return bits_.size(); }
    [[nodiscard]] bool empty() const { return width_ <= 0 || height_ <= 0; }

    // The whole pixel memory, bottom row first.
    [[nodiscard]] uint8_t* bits() { return bits_.data(); }
    [[nodiscard]] const uint8_t* bits() const { return bits_.data(); }
    // Row y counted from the top: bits + (h - 1 - y) * stride.
    [[nodiscard]] uint8_t* scanLine(int32_t y);
    [[nodiscard]] const uint8_t* scanLine(int32_t y) const;

    // The palette of Mono1 (2 entries: black, white by default) and Pal8 (256 entries: a grey
    // ramp by default). Empty for the other formats.
    [[nodiscard]] std::vector<RGBQuad>& palette() { return palette_; }
    [[nodiscard]] const std::vector<RGBQuad>& palette() const { return palette_; }

    // Changes size and format; the contents become zero bytes.
    void resize(int32_t width, int32_t height, PixelFormat format);
    // Every byte of the pixel memory, padding included.
    void fillBytes(uint8_t value);

    // A pixel as 0x00BBGGRR (through the palette for Mono1 and Pal8). Outside the bitmap: -1.
    [[nodiscard]] int32_t pixel(int32_t x, int32_t y) const;
    // Writes the colour 0x00BBGGRR, mapped to the nearest palette entry for Mono1 and Pal8.
    void setPixel(int32_t x, int32_t y, int32_t colour);
    // The raw value: palette index for Mono1/Pal8, 0x00BBGGRR for Bgr24/Bgrx32,
    // 0xAARRGGBB-in-memory-order (A in the top byte, then R, G, B) for Bgra32.
    [[nodiscard]] uint32_t rawPixel(int32_t x, int32_t y) const;
    void setRawPixel(int32_t x, int32_t y, uint32_t value);

    // The palette index nearest to the colour (squared distance in RGB; first wins on ties).
    [[nodiscard]] int nearestIndex(int32_t colour) const;

    [[nodiscard]] bool inside(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    PixelFormat format_ = PixelFormat::Bgr24;
    std::size_t stride_ = 0;
    PixelBuffer bits_;
    std::vector<RGBQuad> palette_;
};

// Colour helpers for 0x00BBGGRR values.
[[nodiscard]] constexpr uint8_t getR(int32_t c) {
    return static_cast<uint8_t>(c & 0xFF);
}
[[nodiscard]] constexpr uint8_t getG(int32_t c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
[[nodiscard]] constexpr uint8_t getB(int32_t c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}
[[nodiscard]] constexpr int32_t RGB(int r, int g, int b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

} // namespace qv::plat::gfx
