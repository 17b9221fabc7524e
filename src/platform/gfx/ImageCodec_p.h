#pragma once

// Shared pieces of the image codecs: byte sources, the pixel sink that clips decoded rows to the
// requested rectangle and converts them to the target format, and row access for the encoders.

#include "platform/base/Geometry.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::gfx::codec {

// The bytes of an image: a block of memory or an open file, read where asked.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    [[nodiscard]] virtual uint64_t size() const = 0;
    // Copies up to n bytes from `offset`; returns how many were there (fewer at the end of the
    // data, 0 past it or on a read error).
    virtual std::size_t readAt(uint64_t offset, void* buf, std::size_t n) = 0;
};

class MemorySource final : public ImageSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(uint64_t offset, void* buf, std::size_t n) override;

private:
    std::string_view bytes_;
};

class FileSource final : public ImageSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    // Opens a regular file for reading; false (with a reason) when it cannot.
    [[nodiscard]] bool open(const std::string& path, std::string& error);
    [[nodiscard]] uint64_t size() const override { return size_; }
    std::size_t readAt(uint64_t offset, void* buf, std::size_t n) override;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Sequential reading with a buffer, for the decoders that consume a stream.
class StreamReader {
public:
    explicit StreamReader(ImageSource& src) : src_(src) {}
    // Copies up to n bytes; fewer only at the end of the data.
    std::size_t read(void* buf, std::size_t n);
    // Hands out the next block of buffered bytes (empty at the end of the data).
    std::string_view nextBlock();
    void skip(std::size_t n);

private:
    bool fill();

    ImageSource& src_;
    uint64_t filePos_ = 0;
    std::array<uint8_t, 65536> buf_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

struct Rgba {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

// How a decoder hands over pixels: one palette index per byte, or R, G, B, A bytes.
enum class RowLayout { Indexed, Rgba };

// A colour with alpha composited over white.
[[nodiscard]] inline uint8_t overWhite(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// Mono1 threshold: luminance 0.299 R + 0.587 G + 0.114 B of at least 128.
[[nodiscard]] inline bool isWhite(uint8_t r, uint8_t g, uint8_t b) {
    return 299 * r + 587 * g + 114 * b >= 128000;
}

// A 16-bit sample rounded to 8 bits.
[[nodiscard]] inline uint8_t to8(uint32_t v16) {
    return static_cast<uint8_t>((v16 * 255 + 32767) / 65535);
}

// The grey palette of 2^bits levels spread over 0..255.
[[nodiscard]] std::vector<Rgba> greyPalette(int bits);

// Most bytes of full-width rows a decoder keeps while it decodes (libpng keeps a few of its own
// beside ours): a rectangle of an image whose rows are wider than this is refused before any row
// memory is taken.
inline constexpr uint64_t kMaxDecoderRowBytes = uint64_t{256} << 20;

// Whether `rowBytes` per row fit for a decoder that works on a few rows and also holds `held`
// rows (interlaced images).
[[nodiscard]] inline bool decoderRowsFit(uint64_t rowBytes, uint64_t held) {
    return rowBytes <= kMaxDecoderRowBytes &&
           (held == 0 || rowBytes * held <= uint64_t{4} * kMaxDecodePixels);
}

// a x b, or the largest number when that does not fit.
[[nodiscard]] inline uint64_t timesOrMax(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Whether a file of `fileBytes` bytes can hold the `rawBytes` of image data (pixels as the format
// lays them out before it compresses them) that its header claims for a `width` x `height` image,
// when its compression packs at best `bestRatio` raw bytes into one stored byte. A header that
// claims more is refused before any pixel memory is taken or any row decoded; `error` says so.
// Decoders check the requested area first (PixelSink::area), so that a claim too large to decode
// at all says that.
[[nodiscard]] bool fileCanHold(int64_t width, int64_t height, uint64_t rawBytes, uint64_t fileBytes,
                               uint64_t bestRatio, std::string& error);

// Receives decoded pixels, keeps those inside the rectangle and converts them to the target.
class PixelSink {
public:
    // Checks the image size and the rectangle (null: the whole image) and takes the output
    // memory. For Indexed rows `palette` gives the colours (at most 256; missing indices read
    // as black).
    [[nodiscard]] bool begin(int64_t imageWidth, int64_t imageHeight, const TRect* rect,
                             PixelFormat target, RowLayout layout, std::vector<Rgba> palette,
                             std::string& error);
    // The checks of begin without taking memory: the image size, the rectangle (null: the
    // whole image), which becomes `out`, and the pixels it has.
    [[nodiscard]] static bool area(int64_t imageWidth, int64_t imageHeight, const TRect* rect,
                                   TRect& out, std::string& error);

    [[nodiscard]] const TRect& rect() const { return rect_; }
    [[nodiscard]] bool wantsRow(int64_t y) const { return y >= rect_.top && y < rect_.bottom; }

    // Pixels x .. x + count - 1 of image row y in the sink's layout; what lies outside the
    // rectangle is dropped.
    void put(int64_t y, int64_t x, int64_t count, const uint8_t* pixels);

    // Hands over the result.
    [[nodiscard]] bool finish(Bitmap& out, std::string& error);

private:
    TRect rect_;
    PixelFormat target_ = PixelFormat::Bgr24;
    RowLayout layout_ = RowLayout::Rgba;
    std::vector<Rgba> palette_;
    std::array<uint8_t, 256> monoLut_{};
    std::array<uint32_t, 256> bgraLut_{}; // B,G,R,A in memory order
    Bitmap bm_;
    bool quantize_ = false; // Rgba into Pal8: collected as Bgr24, converted at the end
};

// Converts any bitmap to another format by the rules of ImageCodec.h.
[[nodiscard]] bool convertBitmap(const Bitmap& src, const TRect* rect, PixelFormat target,
                                 Bitmap& out, std::string& error);

// Row y of a bitmap as R, G, B, A bytes (through the palette; A is 255 unless Bgra32).
void rowRgba(const Bitmap& bm, int32_t y, uint8_t* rgba);

// Whether every palette entry is grey.
[[nodiscard]] bool greyPaletteOnly(const Bitmap& bm);

// Per-format entry points. Each says why it failed in `error` (without the format's name).
bool probePng(ImageSource& src, ImageInfo& info, std::string& error);
bool decodePng(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
               std::string& error);
bool encodePng(const Bitmap& bm, std::string& out, std::string& error);

bool probeJpeg(ImageSource& src, ImageInfo& info, std::string& error);
bool decodeJpeg(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
                std::string& error);
bool encodeJpeg(const Bitmap& bm, std::string& out, std::string& error);

bool probeTiff(ImageSource& src, ImageInfo& info, std::string& error);
bool decodeTiff(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
                std::string& error, int directory = 0);
// The directories of a TIFF that hold reduced-resolution images of the first (overviews), or
// with `all` every directory but masks: index and size, in file order.
bool tiffLevels(ImageSource& src, bool all, std::vector<TiffLevel>& out, std::string& error);
bool encodeTiff(const Bitmap& bm, std::string& out, std::string& error);

bool probeGif(ImageSource& src, ImageInfo& info, std::string& error);
bool decodeGif(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
               std::string& error);
bool encodeGif(const Bitmap& bm, std::string& out, std::string& error);

} // namespace qv::plat::gfx::codec
