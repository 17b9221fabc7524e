/*
 * Holds bitmaps in memory and reads and writes their pixels in five formats. Resizing works out
 * the padded row length, has the buffer supply zeroed bytes and sets the default palette. Pixel
 * access by colour checks the bounds, converts between the colour and the format's raw value, and
 * leaves the byte layout to the raw accessors, which find their row through scanLine. The buffer
 * owns its memory and gets it from an allocator that picks ordinary or huge-page memory by size
 * alone, so a block must be freed with the size it was requested with.
 */
#include "platform/gfx/Bitmap.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace qv::plat::gfx {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// From this size on a bitmap takes whole huge pages (a 1920 x 1080 view is about 6 MiB).
constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

} // namespace

uint8_t* PixelMemory::allocate(std::size_t n) {
    if (n < kHugeFrom)
        return std::allocator<uint8_t>().allocate(n);
    // aligned_alloc wants a size that is a multiple of the alignment. A 24-bit 1920 x 1080 view
    // needs 6,220,800 bytes and gets three pages, 6,291,456 bytes.
    const std::size_t size = (n + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, size);
    if (p == nullptr)
        throw std::bad_alloc();
    // Asked before the first write, so that the pages are huge from the start; a system without
    // them keeps small pages.
    (void)madvise(p, size, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(p);
}

// `n` must be the count given to allocate: it alone tells which of the two allocators the block
// came from.
void PixelMemory::deallocate(uint8_t* p, std::size_t n) noexcept {
    if (n < kHugeFrom)
        std::allocator<uint8_t>().deallocate(p, n);
    else
        std::free(p);
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) {
    reserveFresh(other.size_);
    size_ = other.size_;
    // An empty source may have no memory at all, so its pointer is not handed to memcpy.
    if (size_ > 0)
        std::memcpy(data_, other.data_, size_);
}

// The source is left empty with a null pointer, so its destructor does not free the memory taken
// over here.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    // Without this test reserveFresh would set the shared size to 0 and the contents would be
    // lost.
    if (this == &other)
        return *this;
    reserveFresh(other.size_);
    size_ = other.size_;
    if (size_ > 0)
        std::memcpy(data_, other.data_, size_);
    return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
    if (this == &other)
        return *this;
    // The old block goes first, since the next lines overwrite the only pointer to it.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

PixelBuffer::~PixelBuffer() {
    release();
}

void PixelBuffer::assignZeros(std::size_t n) {
    // Memory that is reused still holds old pixels, hence the memset below even when nothing is
    // allocated.
    reserveFresh(n);
    size_ = n;
    if (n > 0)
        std::memset(data_, 0, n);
}

// Leaves the size at 0 for the caller to set. Memory that is large enough is kept, whatever its
// contents.
void PixelBuffer::reserveFresh(std::size_t n) {
    size_ = 0;
    if (n <= capacity_)
        return;
    // Freed before the new request, so that two large blocks are not held at once. Should the
    // allocation throw, the buffer is empty and can still be destroyed.
    release();
    data_ = PixelMemory().allocate(n);
    capacity_ = n;
}

void PixelBuffer::release() noexcept {
    // The capacity, not the size, is what was allocated; a buffer made smaller could otherwise be
    // freed through the wrong allocator.
    if (data_ != nullptr)
        PixelMemory().deallocate(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

int bitsPerPixel(PixelFormat f) {
    switch (f) {
    case PixelFormat::Mono1:
        return 1;
    case PixelFormat::Pal8:
        return 8;
    case PixelFormat::Bgr24:
        return 24;
    case PixelFormat::Bgrx32:
    case PixelFormat::Bgra32:
        return 32;
    }
    return 24;
}

std::size_t strideFor(int32_t width, PixelFormat f) {
    if (width <= 0)
        return 0;
    const uint64_t bitsPerRow =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel(f));
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, giving 4 units or 16
    // bytes, of which the last one is padding.
    return static_cast<std::size_t>(((bitsPerRow + 31) / 32) * 4);
}

Bitmap::Bitmap(int32_t width, int32_t height, PixelFormat format) {
    resize(width, height, format);
}

void Bitmap::resize(int32_t width, int32_t height, PixelFormat format) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative bitmap size");
    const std::size_t stride = strideFor(width, format);
    const uint64_t total = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    // Refuse sizes that cannot be addressed (about 4 GiB is far beyond any bitmap we draw).
    if (height > 0 && total / static_cast<uint64_t>(height) != stride)
        throw std::length_error("bitmap too large");
    if (total > (uint64_t{1} << 32))
        throw std::length_error("bitmap too large");
    // No member has changed up to this point, so a size refused above leaves the bitmap as it was.
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = stride;
    bits_.assignZeros(static_cast<std::size_t>(total));
    // Palette entries changed by a caller do not survive a resize, even to the same format.
    palette_.clear();
    if (format == PixelFormat::Mono1) {
        palette_ = {RGBQuad{0, 0, 0, 0}, RGBQuad{255, 255, 255, 0}};
    } else if (format == PixelFormat::Pal8) {
        palette_.resize(256);
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<uint8_t>(i);
            // Entry i is the grey of level i, so in the default palette an index is also a
            // brightness.
            palette_[static_cast<std::size_t>(i)] = RGBQuad{v, v, v, 0};
        }
    }
}

void Bitmap::fillBytes(uint8_t value) {
    std::memset(bits_.data(), value, bits_.size());
}

// `y` must lie in [0, height): nothing is checked here. With 3 rows and a stride of 16, row 0
// starts at byte 32 and row 2 at byte 0.
uint8_t* Bitmap::scanLine(int32_t y) {
    return bits_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride_;
}

const uint8_t* Bitmap::scanLine(int32_t y) const {
    return bits_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride_;
}

// Does no bounds check; pixel() tests the position before calling it.
uint32_t Bitmap::rawPixel(int32_t x, int32_t y) const {
    const uint8_t* row = scanLine(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (format_) {
    case PixelFormat::Mono1:
        // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted down by 5.
        return (row[ux >> 3] >> (7 - (ux & 7))) & 1u;
    case PixelFormat::Pal8:
        return row[ux];
    case PixelFormat::Bgr24: {
        const uint8_t* p = row + ux * 3;
        return p[2] | (uint32_t{p[1]} << 8) | (uint32_t{p[0]} << 16);
    }
    // The fourth byte is left out, so whatever it holds never shows in the value.
    case PixelFormat::Bgrx32: {
        const uint8_t* p = row + ux * 4;
        return p[2] | (uint32_t{p[1]} << 8) | (uint32_t{p[0]} << 16);
    }
    case PixelFormat::Bgra32: {
        const uint8_t* p = row + ux * 4;
        // Here blue is lowest and red third, the reverse of the two formats above; pixel() swaps
        // them back.
        return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }
    }
    return 0;
}

void Bitmap::setRawPixel(int32_t x, int32_t y, uint32_t v) {
    uint8_t* row = scanLine(y);
    const auto ux = static_cast<std::size_t>(x);
    switch (format_) {
    case PixelFormat::Mono1: {
        // The same bit rawPixel reads: x = 10 gives 0x20, bit 5. The other seven pixels in the
        // byte are kept.
        const auto mask = static_cast<uint8_t>(0x80u >> (ux & 7));
        if (v & 1u)
            row[ux >> 3] = static_cast<uint8_t>(row[ux >> 3] | mask);
        else
            row[ux >> 3] = static_cast<uint8_t>(row[ux >> 3] & ~mask);
        return;
    }
    case PixelFormat::Pal8:
        row[ux] = static_cast<uint8_t>(v);
        return;
    case PixelFormat::Bgr24: {
        uint8_t* p = row + ux * 3;
        p[0] = static_cast<uint8_t>(v >> 16);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
        return;
    }
    case PixelFormat::Bgrx32: {
        uint8_t* p = row + ux * 4;
        p[0] = static_cast<uint8_t>(v >> 16);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v);
        p[3] = 0;
        return;
    }
    case PixelFormat::Bgra32: {
        uint8_t* p = row + ux * 4;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
        return;
    }
    }
}

int Bitmap::nearestIndex(int32_t colour) const {
    // The colour itself is nearest where the palette holds it, and the first entry holding it is
    // the answer: found by comparing whole entries, the distances left out (a mask's grey palette
    // holds every grey, and its white, drawn most, is last).
    const RGBQuad want{getB(colour), getG(colour), getR(colour), 0};
    const auto same = [&](const RGBQuad& q) {
        return q.b == want.b && q.g == want.g && q.r == want.r;
    };
    // The palette size stands for "not found", as no index can reach it. The loop runs from the
    // end, so the last match stored is the lowest index.
    int found = static_cast<int>(palette_.size());
    for (std::size_t i = palette_.size(); i-- > 0;)
        found = same(palette_[i]) ? static_cast<int>(i) : found;
    if (found < static_cast<int>(palette_.size()))
        return found;
    int best = 0;
    int bestDist = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const RGBQuad& q = palette_[i];
        const int dr = q.r - getR(colour);
        const int dg = q.g - getG(colour);
        const int db = q.b - getB(colour);
        // At most 3 * 255 * 255 = 195,075, well within int. With black and white, RGB(200, 0, 0)
        // is 40,000 from black and 133,075 from white, so it becomes black.
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so that the earlier entry keeps a tie.
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int32_t Bitmap::pixel(int32_t x, int32_t y) const {
    // -1 cannot be mistaken for a colour, as colours here stay within 0xFFFFFF.
    if (!inside(x, y))
        return -1;
    const uint32_t raw = rawPixel(x, y);
    if (format_ == PixelFormat::Mono1 || format_ == PixelFormat::Pal8) {
        // at() throws std::out_of_range if the caller has cut the palette short of this index.
        const RGBQuad& q = palette_.at(raw);
        return RGB(q.r, q.g, q.b);
    }
    if (format_ == PixelFormat::Bgra32)
        return RGB(static_cast<int>((raw >> 16) & 0xFF), static_cast<int>((raw >> 8) & 0xFF),
                   static_cast<int>(raw & 0xFF));
    return static_cast<int32_t>(raw);
}

void Bitmap::setPixel(int32_t x, int32_t y, int32_t colour) {
    if (!inside(x, y))
        return;
    switch (format_) {
    case PixelFormat::Mono1:
    case PixelFormat::Pal8:
        setRawPixel(x, y, static_cast<uint32_t>(nearestIndex(colour)));
        return;
    case PixelFormat::Bgra32:
        // A colour carries no alpha, so the pixel is written fully opaque; setRawPixel is the way
        // to store another alpha.
        setRawPixel(x, y,
                    0xFF000000u | (uint32_t{getR(colour)} << 16) | (uint32_t{getG(colour)} << 8) |
                        getB(colour));
        return;
    default:
        // The raw value of the remaining formats has the colour's own layout; only bits above the
        // three channels are dropped.
        setRawPixel(x, y, static_cast<uint32_t>(colour & 0xFFFFFF));
        return;
    }
}

} // namespace qv::plat::gfx
