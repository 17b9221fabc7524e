#include "platform/gfx/ImageCodec.h"

#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageCodec_p.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace qv::plat::gfx {

namespace codec {

// ---------------------------------------------------------------------------------------------
// Sources

std::size_t MemorySource::readAt(uint64_t offset, void* buf, std::size_t n) {
    if (offset >= bytes_.size())
        return 0;
    const std::size_t at = static_cast<std::size_t>(offset);
    const std::size_t k = std::min(n, bytes_.size() - at);
    std::memcpy(buf, bytes_.data() + at, k);
    return k;
}

FileSource::~FileSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSource::open(const std::string& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = std::string("cannot open (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

std::size_t FileSource::readAt(uint64_t offset, void* buf, std::size_t n) {
    std::size_t done = 0;
    auto* p = static_cast<uint8_t*>(buf);
    while (done < n && offset + done < size_) {
        const auto at = static_cast<off_t>(offset + done);
        const ssize_t k = ::pread(fd_, p + done, n - done, at);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        done += static_cast<std::size_t>(k);
    }
    return done;
}

bool StreamReader::fill() {
    begin_ = 0;
    end_ = src_.readAt(filePos_, buf_.data(), buf_.size());
    filePos_ += end_;
    return end_ > 0;
}

std::size_t StreamReader::read(void* buf, std::size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    std::size_t done = 0;
    while (done < n) {
        if (begin_ == end_ && !fill())
            break;
        const std::size_t k = std::min(n - done, end_ - begin_);
        std::memcpy(p + done, buf_.data() + begin_, k);
        begin_ += k;
        done += k;
    }
    return done;
}

std::string_view StreamReader::nextBlock() {
    if (begin_ == end_ && !fill())
        return {};
    std::string_view block(reinterpret_cast<const char*>(buf_.data() + begin_), end_ - begin_);
    begin_ = end_;
    return block;
}

void StreamReader::skip(std::size_t n) {
    const std::size_t inBuf = std::min(n, end_ - begin_);
    begin_ += inBuf;
    filePos_ += n - inBuf;
}

// ---------------------------------------------------------------------------------------------
// Pixel sink

std::vector<Rgba> greyPalette(int bits) {
    const int n = 1 << bits;
    std::vector<Rgba> pal(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<uint8_t>(i * 255 / (n - 1));
        pal[static_cast<std::size_t>(i)] = Rgba{v, v, v, 255};
    }
    return pal;
}

namespace {

std::string sizeText(int64_t w, int64_t h) {
    return std::to_string(w) + " x " + std::to_string(h);
}

// Bgr24 pixels into Pal8: exact colours when there are at most 256 of them, else the cube.
void quantizeToPal8(const Bitmap& src, Bitmap& out) {
    const int32_t w = src.width();
    const int32_t h = src.height();
    out.resize(w, h, PixelFormat::Pal8);
    std::unordered_map<uint32_t, uint8_t> index;
    std::vector<RGBQuad> pal;
    bool exact = true;
    for (int32_t y = 0; y < h && exact; ++y) {
        const uint8_t* s = src.scanLine(y);
        for (int32_t x = 0; x < w; ++x, s += 3) {
            const uint32_t key = uint32_t{s[0]} | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16);
            if (index.count(key) != 0)
                continue;
            if (pal.size() == 256) {
                exact = false;
                break;
            }
            index.emplace(key, static_cast<uint8_t>(pal.size()));
            pal.push_back(RGBQuad{s[0], s[1], s[2], 0});
        }
    }
    auto& outPal = out.palette();
    std::fill(outPal.begin(), outPal.end(), RGBQuad{});
    if (exact) {
        std::copy(pal.begin(), pal.end(), outPal.begin());
    } else {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    outPal[static_cast<std::size_t>(36 * r + 6 * g + b)] =
                        RGBQuad{static_cast<uint8_t>(51 * b), static_cast<uint8_t>(51 * g),
                                static_cast<uint8_t>(51 * r), 0};
    }
    // Nearest of the six levels 0, 51, ..., 255 (a tie cannot occur).
    const auto level = [](uint8_t v) { return (v * 5 + 127) / 255; };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = src.scanLine(y);
        uint8_t* d = out.scanLine(y);
        for (int32_t x = 0; x < w; ++x, s += 3) {
            if (exact) {
                const uint32_t key =
                    uint32_t{s[0]} | (uint32_t{s[1]} << 8) | (uint32_t{s[2]} << 16);
                d[x] = index.at(key);
            } else {
                d[x] = static_cast<uint8_t>(36 * level(s[2]) + 6 * level(s[1]) + level(s[0]));
            }
        }
    }
}

} // namespace

bool fileCanHold(int64_t width, int64_t height, uint64_t rawBytes, uint64_t fileBytes,
                 uint64_t bestRatio, std::string& error) {
    if (rawBytes <= timesOrMax(fileBytes, bestRatio))
        return true;
    error = "the file's " + std::to_string(fileBytes) + " bytes cannot hold the " +
            sizeText(width, height) + " pixels its header claims";
    return false;
}

bool PixelSink::area(int64_t imageWidth, int64_t imageHeight, const TRect* rect, TRect& out,
                     std::string& error) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (imageWidth <= 0 || imageHeight <= 0 || imageWidth > kMax || imageHeight > kMax) {
        error = "image size " + sizeText(imageWidth, imageHeight) + " out of range";
        return false;
    }
    if (rect) {
        if (rect->isEmpty() || rect->left < 0 || rect->top < 0 || rect->right > imageWidth ||
            rect->bottom > imageHeight) {
            error = "rectangle (" + std::to_string(rect->left) + ", " + std::to_string(rect->top) +
                    ") - (" + std::to_string(rect->right) + ", " + std::to_string(rect->bottom) +
                    ") is not inside the " + sizeText(imageWidth, imageHeight) + " image";
            return false;
        }
        out = *rect;
    } else {
        out = TRect{0, 0, static_cast<int32_t>(imageWidth), static_cast<int32_t>(imageHeight)};
    }
    const int64_t pixels = int64_t{out.width()} * out.height();
    if (pixels > kMaxDecodePixels) {
        error = "image too large to decode: " + sizeText(out.width(), out.height()) + " pixels";
        return false;
    }
    return true;
}

bool PixelSink::begin(int64_t imageWidth, int64_t imageHeight, const TRect* rect,
                      PixelFormat target, RowLayout layout, std::vector<Rgba> palette,
                      std::string& error) {
    if (!area(imageWidth, imageHeight, rect, rect_, error))
        return false;
    if (palette.size() > 256) {
        error = "palette of more than 256 colours";
        return false;
    }
    target_ = target;
    layout_ = layout;
    palette_ = std::move(palette);
    palette_.resize(256, Rgba{0, 0, 0, 255});
    quantize_ = layout == RowLayout::Rgba && target == PixelFormat::Pal8;
    try {
        bm_.resize(rect_.width(), rect_.height(), quantize_ ? PixelFormat::Bgr24 : target);
    } catch (const std::exception&) {
        error = "not enough memory for " + sizeText(rect_.width(), rect_.height()) + " pixels";
        return false;
    }
    const bool keepAlpha = target == PixelFormat::Bgra32;
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgba& c = palette_[i];
        const uint8_t r = keepAlpha ? c.r : overWhite(c.r, c.a);
        const uint8_t g = keepAlpha ? c.g : overWhite(c.g, c.a);
        const uint8_t b = keepAlpha ? c.b : overWhite(c.b, c.a);
        const uint8_t a = keepAlpha ? c.a : 255;
        bgraLut_[i] = uint32_t{b} | (uint32_t{g} << 8) | (uint32_t{r} << 16) | (uint32_t{a} << 24);
        monoLut_[i] = isWhite(overWhite(c.r, c.a), overWhite(c.g, c.a), overWhite(c.b, c.a));
    }
    if (target == PixelFormat::Pal8 && layout == RowLayout::Indexed)
        for (std::size_t i = 0; i < 256; ++i) {
            const uint32_t v = bgraLut_[i];
            bm_.palette()[i] = RGBQuad{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                       static_cast<uint8_t>(v >> 16), 0};
        }
    return true;
}

void PixelSink::put(int64_t y, int64_t x, int64_t count, const uint8_t* pixels) {
    if (!wantsRow(y))
        return;
    const int64_t x0 = std::max<int64_t>(x, rect_.left);
    const int64_t x1 = std::min<int64_t>(x + count, rect_.right);
    if (x0 >= x1)
        return;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    const std::size_t bytesPer = layout_ == RowLayout::Indexed ? 1 : 4;
    const uint8_t* s = pixels + static_cast<std::size_t>(x0 - x) * bytesPer;
    uint8_t* row = bm_.scanLine(static_cast<int32_t>(y - rect_.top));
    const auto dx = static_cast<std::size_t>(x0 - rect_.left);
    const bool indexed = layout_ == RowLayout::Indexed;
    const PixelFormat direct = quantize_ ? PixelFormat::Bgr24 : target_;

    switch (direct) {
    case PixelFormat::Mono1:
        for (std::size_t i = 0; i < n; ++i) {
            bool white = false;
            if (indexed) {
                white = monoLut_[s[i]] != 0;
            } else {
                const uint8_t* p = s + 4 * i;
                white =
                    isWhite(overWhite(p[0], p[3]), overWhite(p[1], p[3]), overWhite(p[2], p[3]));
            }
            const std::size_t px = dx + i;
            const auto bit = static_cast<uint8_t>(0x80u >> (px & 7));
            if (white)
                row[px >> 3] = static_cast<uint8_t>(row[px >> 3] | bit);
            else
                row[px >> 3] = static_cast<uint8_t>(row[px >> 3] & ~bit);
        }
        return;
    case PixelFormat::Pal8:
        std::memcpy(row + dx, s, n);
        return;
    case PixelFormat::Bgr24:
        for (std::size_t i = 0; i < n; ++i) {
            uint8_t* d = row + 3 * (dx + i);
            if (indexed) {
                const uint32_t v = bgraLut_[s[i]];
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
                d[2] = static_cast<uint8_t>(v >> 16);
            } else {
                const uint8_t* p = s + 4 * i;
                d[0] = overWhite(p[2], p[3]);
                d[1] = overWhite(p[1], p[3]);
                d[2] = overWhite(p[0], p[3]);
            }
        }
        return;
    case PixelFormat::Bgrx32:
    case PixelFormat::Bgra32: {
        const bool alpha = direct == PixelFormat::Bgra32;
        for (std::size_t i = 0; i < n; ++i) {
            uint8_t* d = row + 4 * (dx + i);
            if (indexed) {
                const uint32_t v = bgraLut_[s[i]];
                d[0] = static_cast<uint8_t>(v);
                d[1] = static_cast<uint8_t>(v >> 8);
                d[2] = static_cast<uint8_t>(v >> 16);
                d[3] = alpha ? static_cast<uint8_t>(v >> 24) : 0;
            } else {
                const uint8_t* p = s + 4 * i;
                if (alpha) {
                    d[0] = p[2];
                    d[1] = p[1];
                    d[2] = p[0];
                    d[3] = p[3];
                } else {
                    d[0] = overWhite(p[2], p[3]);
                    d[1] = overWhite(p[1], p[3]);
                    d[2] = overWhite(p[0], p[3]);
                    d[3] = 0;
                }
            }
        }
        return;
    }
    }
}

bool PixelSink::finish(Bitmap& out, std::string& error) {
    try {
        if (quantize_) {
            Bitmap pal;
            quantizeToPal8(bm_, pal);
            out = std::move(pal);
        } else {
            out = std::move(bm_);
        }
    } catch (const std::exception&) {
        error = "not enough memory for " + sizeText(rect_.width(), rect_.height()) + " pixels";
        return false;
    }
    bm_ = Bitmap();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps as sources

void rowRgba(const Bitmap& bm, int32_t y, uint8_t* rgba) {
    const uint8_t* s = bm.scanLine(y);
    const int32_t w = bm.width();
    const auto& pal = bm.palette();
    for (int32_t x = 0; x < w; ++x, rgba += 4) {
        switch (bm.format()) {
        case PixelFormat::Mono1:
        case PixelFormat::Pal8: {
            const std::size_t i = bm.format() == PixelFormat::Mono1
                                      ? static_cast<std::size_t>((s[x >> 3] >> (7 - (x & 7))) & 1)
                                      : s[x];
            const RGBQuad q = i < pal.size() ? pal[i] : RGBQuad{};
            rgba[0] = q.r;
            rgba[1] = q.g;
            rgba[2] = q.b;
            rgba[3] = 255;
            break;
        }
        case PixelFormat::Bgr24:
            rgba[0] = s[3 * x + 2];
            rgba[1] = s[3 * x + 1];
            rgba[2] = s[3 * x];
            rgba[3] = 255;
            break;
        case PixelFormat::Bgrx32:
        case PixelFormat::Bgra32:
            rgba[0] = s[4 * x + 2];
            rgba[1] = s[4 * x + 1];
            rgba[2] = s[4 * x];
            rgba[3] = bm.format() == PixelFormat::Bgra32 ? s[4 * x + 3] : 255;
            break;
        }
    }
}

bool greyPaletteOnly(const Bitmap& bm) {
    return std::all_of(bm.palette().begin(), bm.palette().end(),
                       [](const RGBQuad& q) { return q.r == q.g && q.g == q.b; });
}

bool convertBitmap(const Bitmap& src, const TRect* rect, PixelFormat target, Bitmap& out,
                   std::string& error) {
    const bool indexed = src.format() == PixelFormat::Mono1 || src.format() == PixelFormat::Pal8;
    std::vector<Rgba> pal;
    if (indexed)
        for (const RGBQuad& q : src.palette())
            pal.push_back(Rgba{q.r, q.g, q.b, 255});
    PixelSink sink;
    if (!sink.begin(src.width(), src.height(), rect, target,
                    indexed ? RowLayout::Indexed : RowLayout::Rgba, std::move(pal), error))
        return false;
    const TRect r = sink.rect();
    std::vector<uint8_t> row(static_cast<std::size_t>(src.width()) * 4);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        if (indexed) {
            const uint8_t* s = src.scanLine(y);
            for (int32_t x = r.left; x < r.right; ++x)
                row[static_cast<std::size_t>(x)] =
                    src.format() == PixelFormat::Pal8
                        ? s[x]
                        : static_cast<uint8_t>((s[x >> 3] >> (7 - (x & 7))) & 1);
        } else {
            rowRgba(src, y, row.data());
        }
        sink.put(y, 0, src.width(), row.data());
    }
    return sink.finish(out, error);
}

// ---------------------------------------------------------------------------------------------
// BMP: the codec is BmpFile; only the header reading for probes lives here.

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool probeBmp(ImageSource& src, ImageInfo& info, std::string& error) {
    // File header, then the info header up to the alpha mask of the version 4 and 5 headers.
    constexpr std::size_t kAlphaMaskAt = kBmpFileHeaderSize + 52;
    uint8_t h[kAlphaMaskAt + 4] = {};
    const std::size_t n = src.readAt(0, h, sizeof h);
    if (n < kBmpFileHeaderSize + 16) {
        error = "file header cut off";
        return false;
    }
    const uint32_t infoSize = le32(h + 14);
    int64_t w = 0;
    int64_t ht = 0;
    int bits = 0;
    bool alpha = false;
    if (infoSize == 12) {
        w = le16(h + 18);
        ht = le16(h + 20);
        bits = le16(h + 24);
    } else if (infoSize >= kBmpInfoHeaderSize && n >= kBmpFileHeaderSize + kBmpInfoHeaderSize) {
        w = static_cast<int32_t>(le32(h + 18));
        ht = static_cast<int32_t>(le32(h + 22));
        bits = le16(h + 28);
        // 32-bit pixels keep alpha only with bit-field masks that include one for alpha.
        alpha = bits == 32 && le32(h + 30) == kBiBitfields && infoSize >= 56 && n >= sizeof h &&
                le32(h + kAlphaMaskAt) != 0;
    } else {
        error = "unsupported or cut-off info header";
        return false;
    }
    ht = ht < 0 ? -ht : ht;
    if (w <= 0 || ht <= 0 || ht > std::numeric_limits<int32_t>::max()) {
        error = "image size " + sizeText(w, ht) + " out of range";
        return false;
    }
    info = ImageInfo{};
    info.format = ImageFormat::Bmp;
    info.width = static_cast<int32_t>(w);
    info.height = static_cast<int32_t>(ht);
    info.bitsPerSample = bits;
    info.samplesPerPixel = 1;
    info.hasPalette = bits <= 8;
    info.hasAlpha = alpha;
    return true;
}

bool readAll(ImageSource& src, std::string& bytes, std::string& error) {
    if (src.size() > std::numeric_limits<std::size_t>::max() / 2) {
        error = "file too large";
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(src.size()));
    } catch (const std::exception&) {
        error = "file too large to read";
        return false;
    }
    if (src.readAt(0, bytes.data(), bytes.size()) != bytes.size()) {
        error = "read error";
        return false;
    }
    return true;
}

bool decodeBmpSource(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
                     std::string& error) {
    std::string bytes;
    if (!readAll(src, bytes, error))
        return false;
    Bitmap bm;
    if (!decodeBmp(bytes, bm, &error))
        return false;
    return convertBitmap(bm, rect, target, out, error);
}

ImageFormat sniff(ImageSource& src) {
    char head[8] = {};
    const std::size_t n = src.readAt(0, head, sizeof head);
    return imageFormatFromSignature(std::string_view(head, n));
}

const char* kKnownFormats = "not an image in a known format (BMP, PNG, JPEG, TIFF, GIF)";

bool probeSource(ImageSource& src, ImageInfo& info, std::string& error) {
    const ImageFormat f = sniff(src);
    ImageInfo got;
    bool ok = false;
    try {
        switch (f) {
        case ImageFormat::Bmp:
            ok = probeBmp(src, got, error);
            break;
        case ImageFormat::Png:
            ok = probePng(src, got, error);
            break;
        case ImageFormat::Jpeg:
            ok = probeJpeg(src, got, error);
            break;
        case ImageFormat::Tiff:
            ok = probeTiff(src, got, error);
            break;
        case ImageFormat::Gif:
            ok = probeGif(src, got, error);
            break;
        case ImageFormat::Unknown:
            error = kKnownFormats;
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        ok = false;
    }
    if (!ok) {
        error = std::string(imageFormatName(f)) + ": " + error;
        return false;
    }
    info = got;
    return true;
}

bool decodeSource(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
                  std::string& error) {
    const ImageFormat f = sniff(src);
    Bitmap got;
    bool ok = false;
    try {
        switch (f) {
        case ImageFormat::Bmp:
            ok = decodeBmpSource(src, rect, target, got, error);
            break;
        case ImageFormat::Png:
            ok = decodePng(src, rect, target, got, error);
            break;
        case ImageFormat::Jpeg:
            ok = decodeJpeg(src, rect, target, got, error);
            break;
        case ImageFormat::Tiff:
            ok = decodeTiff(src, rect, target, got, error);
            break;
        case ImageFormat::Gif:
            ok = decodeGif(src, rect, target, got, error);
            break;
        case ImageFormat::Unknown:
            error = kKnownFormats;
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        ok = false;
    }
    if (!ok) {
        error = std::string(imageFormatName(f)) + ": " + error;
        return false;
    }
    out = std::move(got);
    return true;
}

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

} // namespace

} // namespace codec

const char* imageFormatName(ImageFormat f) {
    switch (f) {
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Tiff:
        return "TIFF";
    case ImageFormat::Gif:
        return "GIF";
    case ImageFormat::Unknown:
        break;
    }
    return "unknown";
}

ImageFormat imageFormatFromSignature(std::string_view b) {
    const auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
    using namespace std::string_view_literals;
    if (starts("\x89PNG\r\n\x1a\n"sv))
        return ImageFormat::Png;
    if (starts("\xFF\xD8\xFF"sv))
        return ImageFormat::Jpeg;
    if (starts("II*\0"sv) || starts("MM\0*"sv) || starts("II+\0"sv) || starts("MM\0+"sv))
        return ImageFormat::Tiff;
    if (starts("GIF87a"sv) || starts("GIF89a"sv))
        return ImageFormat::Gif;
    if (starts("BM"sv))
        return ImageFormat::Bmp;
    return ImageFormat::Unknown;
}

bool probeImage(std::string_view bytes, ImageInfo& info, std::string* error) {
    codec::MemorySource src(bytes);
    std::string why;
    if (codec::probeSource(src, info, why))
        return true;
    codec::setError(error, why);
    return false;
}

bool probeImageFile(const std::string& path, ImageInfo& info, std::string* error) {
    codec::FileSource src;
    std::string why;
    if (src.open(path, why) && codec::probeSource(src, info, why))
        return true;
    codec::setError(error, path + ": " + why);
    return false;
}

bool decodeImage(std::string_view bytes, Bitmap& out, PixelFormat target, std::string* error) {
    codec::MemorySource src(bytes);
    std::string why;
    if (codec::decodeSource(src, nullptr, target, out, why))
        return true;
    codec::setError(error, why);
    return false;
}

bool loadImage(const std::string& path, Bitmap& out, PixelFormat target, std::string* error) {
    codec::FileSource src;
    std::string why;
    if (src.open(path, why) && codec::decodeSource(src, nullptr, target, out, why))
        return true;
    codec::setError(error, path + ": " + why);
    return false;
}

bool tiffLevels(const std::string& path, std::vector<TiffLevel>& out, bool all,
                std::string* error) {
    codec::FileSource src;
    std::string why;
    std::vector<TiffLevel> levels;
    try {
        if (src.open(path, why) && codec::tiffLevels(src, all, levels, why)) {
            out = std::move(levels);
            return true;
        }
    } catch (const std::bad_alloc&) {
        why = "out of memory";
    }
    codec::setError(error, path + ": " + why);
    return false;
}

bool loadTiffRect(const std::string& path, int directory, const TRect& rect, Bitmap& out,
                  PixelFormat target, std::string* error) {
    codec::FileSource src;
    std::string why;
    Bitmap got;
    bool ok = false;
    try {
        ok = src.open(path, why) && codec::decodeTiff(src, &rect, target, got, why, directory);
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        ok = false;
    }
    if (!ok) {
        codec::setError(error, path + ": TIFF: " + why);
        return false;
    }
    out = std::move(got);
    return true;
}

bool decodeImageRect(std::string_view bytes, const TRect& rect, Bitmap& out, PixelFormat target,
                     std::string* error) {
    codec::MemorySource src(bytes);
    std::string why;
    if (codec::decodeSource(src, &rect, target, out, why))
        return true;
    codec::setError(error, why);
    return false;
}

bool loadImageRect(const std::string& path, const TRect& rect, Bitmap& out, PixelFormat target,
                   std::string* error) {
    codec::FileSource src;
    std::string why;
    if (src.open(path, why) && codec::decodeSource(src, &rect, target, out, why))
        return true;
    codec::setError(error, path + ": " + why);
    return false;
}

bool encodeImage(const Bitmap& bm, ImageFormat format, std::string& out, std::string* error) {
    if (bm.empty()) {
        codec::setError(error, "an empty bitmap cannot be written");
        return false;
    }
    std::string bytes;
    std::string why;
    bool ok = false;
    try {
        switch (format) {
        case ImageFormat::Bmp:
            bytes = encodeBmp(bm);
            ok = !bytes.empty();
            if (!ok)
                why = "the bitmap could not be encoded";
            break;
        case ImageFormat::Png:
            ok = codec::encodePng(bm, bytes, why);
            break;
        case ImageFormat::Jpeg:
            ok = codec::encodeJpeg(bm, bytes, why);
            break;
        case ImageFormat::Tiff:
            ok = codec::encodeTiff(bm, bytes, why);
            break;
        case ImageFormat::Gif:
            ok = codec::encodeGif(bm, bytes, why);
            break;
        case ImageFormat::Unknown:
            codec::setError(error, "no image format given");
            return false;
        }
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        ok = false;
    }
    if (!ok) {
        codec::setError(error, std::string(imageFormatName(format)) + ": " + why);
        return false;
    }
    out = std::move(bytes);
    return true;
}

bool saveImage(const std::string& path, const Bitmap& bm, ImageFormat format, std::string* error) {
    std::string bytes;
    std::string why;
    if (!encodeImage(bm, format, bytes, &why)) {
        codec::setError(error, path + ": " + why);
        return false;
    }
    return writeFileAtomic(path, bytes, error);
}

} // namespace qv::plat::gfx
