#include "platform/gfx/ImageCodec_p.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// libpng reports errors by longjmp. Every function that calls setjmp here holds only trivially
// destructible locals, and every object with a destructor lives in a caller above it, so the jump
// never skips a destructor. The callbacks libpng calls are noexcept in practice (they copy bytes)
// and end any C++ scope before they raise a libpng error.

namespace qv::plat::gfx::codec {

namespace {

constexpr std::size_t kMessageSize = 200;
constexpr png_alloc_size_t kChunkMemoryLimit = 8'000'000;

struct PngIo {
    StreamReader* reader = nullptr;
    std::string* out = nullptr;
    char message[kMessageSize] = {};
};

[[noreturn]] void pngError(png_structp png, png_const_charp msg) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::snprintf(io->message, kMessageSize, "%s", msg ? msg : "libpng error");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (io->reader->read(data, n) != n)
        png_error(png, "data cut off");
}

void pngWrite(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        io->out->append(reinterpret_cast<const char*>(data), n);
    } catch (...) {
        failed = true;
    }
    if (failed)
        png_error(png, "out of memory");
}

void pngFlush(png_structp) {}

struct PngReadHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReadHandle() = default;
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;
    ~PngReadHandle() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

struct PngWriteHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngWriteHandle() = default;
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;
    ~PngWriteHandle() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// The image header and the row form chosen for it.
struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool indexed = false;
    bool greyIndexed = false;
    int passes = 1;
    std::size_t rowBytes = 0;
};

// Reads the chunks before the image data and sets the transforms that give one palette index
// per byte (palette and plain grey images) or R, G, B, A bytes (everything else). libpng takes
// no row memory yet: that comes with pngRowsSetUp, once the size has been checked.
bool pngStart(png_structp png, png_infop info, PngHeader& h) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    h.bitDepth = png_get_bit_depth(png, info);
    h.colourType = png_get_color_type(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
        h.indexed = true;
        if (h.bitDepth < 8)
            png_set_packing(png);
    } else if (h.colourType == PNG_COLOR_TYPE_GRAY && !trns) {
        h.indexed = true;
        h.greyIndexed = true;
        if (h.bitDepth < 8)
            png_set_packing(png);
        else if (h.bitDepth == 16)
            png_set_scale_16(png);
    } else {
        png_set_expand(png);
        if (h.bitDepth == 16)
            png_set_scale_16(png);
        if (h.colourType == PNG_COLOR_TYPE_GRAY || h.colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if ((h.colourType & PNG_COLOR_MASK_ALPHA) == 0 && !trns)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    h.passes = png_set_interlace_handling(png);
    h.rowBytes = static_cast<std::size_t>(h.width) * (h.indexed ? 1 : 4);
    return true;
}

// Lets libpng take its row buffers (several rows of the full image width).
bool pngRowsSetUp(png_structp png, png_infop info, std::size_t& rowBytes) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_update_info(png, info);
    rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Reads the rows up to the last one the rectangle needs. Rows of an interlaced image are built
// up over its passes in `held` (the rectangle's rows), and every pass but the last runs over
// all rows; the rows of a plain image go straight to the sink.
bool pngRows(png_structp png, const PngHeader& h, PixelSink& sink, uint8_t* row, uint8_t* held) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const TRect r = sink.rect();
    for (int pass = 0; pass < h.passes; ++pass) {
        const int32_t last = pass + 1 == h.passes ? r.bottom : static_cast<int32_t>(h.height);
        for (int32_t y = 0; y < last; ++y) {
            if (!sink.wantsRow(y)) {
                png_read_row(png, nullptr, nullptr);
            } else if (h.passes == 1) {
                png_read_row(png, row, nullptr);
                sink.put(y, 0, h.width, row);
            } else {
                png_read_row(png, held + static_cast<std::size_t>(y - r.top) * h.rowBytes, nullptr);
            }
        }
    }
    return true;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool validDepth(int colourType, int depth) {
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

bool readPngHeader(ImageSource& src, ImageInfo& info, std::string& error) {
    uint8_t h[33] = {};
    if (src.readAt(0, h, sizeof h) != sizeof h) {
        error = "header cut off";
        return false;
    }
    if (be32(h + 8) != 13 || std::memcmp(h + 12, "IHDR", 4) != 0) {
        error = "the first chunk is not IHDR";
        return false;
    }
    const uint32_t w = be32(h + 16);
    const uint32_t ht = be32(h + 20);
    const int depth = h[24];
    const int type = h[25];
    if (w == 0 || ht == 0 || w > 0x7FFFFFFFu || ht > 0x7FFFFFFFu) {
        error = "image size " + std::to_string(w) + " x " + std::to_string(ht) + " out of range";
        return false;
    }
    if (!validDepth(type, depth)) {
        error = "bit depth " + std::to_string(depth) + " with colour type " + std::to_string(type) +
                " is not valid";
        return false;
    }
    info = ImageInfo{};
    info.format = ImageFormat::Png;
    info.width = static_cast<int32_t>(w);
    info.height = static_cast<int32_t>(ht);
    info.bitsPerSample = depth;
    info.samplesPerPixel = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    info.hasPalette = type == 3;
    info.hasAlpha = (type & 4) != 0;
    // A transparent colour (tRNS) comes among the chunks before the image data; only their
    // headers are read. A file cut off there still probes.
    uint64_t at = 33;
    for (int i = 0; i < 10000 && !info.hasAlpha; ++i) {
        uint8_t ch[8] = {};
        if (src.readAt(at, ch, sizeof ch) != sizeof ch)
            break;
        if (std::memcmp(ch + 4, "IDAT", 4) == 0 || std::memcmp(ch + 4, "IEND", 4) == 0)
            break;
        if (std::memcmp(ch + 4, "tRNS", 4) == 0)
            info.hasAlpha = true;
        at += 12 + uint64_t{be32(ch)};
    }
    return true;
}

} // namespace

bool probePng(ImageSource& src, ImageInfo& info, std::string& error) {
    return readPngHeader(src, info, error);
}

bool decodePng(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
               std::string& error) {
    StreamReader reader(src);
    PngIo io;
    io.reader = &reader;
    PngReadHandle hd;
    hd.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, pngError, pngWarning);
    if (hd.png)
        hd.info = png_create_info_struct(hd.png);
    if (!hd.png || !hd.info) {
        error = "cannot set up the decoder";
        return false;
    }
    png_set_read_fn(hd.png, &io, pngRead);
    // Our own size checks apply to what is decoded, so that a rectangle of a very wide image
    // can be read. They run on the header, before libpng takes any memory for rows.
    png_set_user_limits(hd.png, 0x7FFFFFFF, 0x7FFFFFFF);
    // A chunk before the image data may claim any length, and libpng takes and clears memory for
    // the whole of a chunk it understands (a suggested palette, a profile, texts) before it reads
    // a byte of it. The pixels need only the header, the palette and its transparency (which
    // libpng always reads), so every other chunk is passed over as it is read.
    png_set_keep_unknown_chunks(hd.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(hd.png, kChunkMemoryLimit);
    PngHeader h;
    if (!pngStart(hd.png, hd.info, h)) {
        error = io.message;
        return false;
    }
    // Rows as stored, a filter byte each, inflate to at most 1032 bytes for a byte of deflate
    // data (258-byte matches of two one-bit codes).
    const uint64_t storedRow = 1 + (uint64_t{h.width} * png_get_channels(hd.png, hd.info) *
                                        static_cast<uint64_t>(h.bitDepth) +
                                    7) /
                                       8;
    TRect area;
    if (!PixelSink::area(h.width, h.height, rect, area, error))
        return false;
    // Rows are decoded at the image's full width whatever the rectangle; an interlaced image
    // also keeps the rectangle's rows until its last pass.
    const uint64_t heldRows = h.passes > 1 ? static_cast<uint64_t>(area.height()) : 0;
    if (!decoderRowsFit(h.rowBytes, heldRows)) {
        error = "image rows of " + std::to_string(h.width) + " pixels are too wide to decode";
        return false;
    }
    if (!fileCanHold(h.width, h.height, timesOrMax(storedRow, h.height), src.size(), 1032, error))
        return false;
    std::vector<Rgba> palette;
    if (h.greyIndexed) {
        palette = greyPalette(h.bitDepth >= 8 ? 8 : h.bitDepth);
    } else if (h.indexed) {
        png_colorp plte = nullptr;
        int count = 0;
        if (png_get_PLTE(hd.png, hd.info, &plte, &count) == 0 || count <= 0) {
            error = "palette image without a palette";
            return false;
        }
        for (int i = 0; i < count && i < 256; ++i)
            palette.push_back(Rgba{plte[i].red, plte[i].green, plte[i].blue, 255});
        png_bytep alpha = nullptr;
        int nTrans = 0;
        if (png_get_tRNS(hd.png, hd.info, &alpha, &nTrans, nullptr) != 0 && alpha)
            for (int i = 0; i < nTrans && i < count && i < 256; ++i)
                palette[static_cast<std::size_t>(i)].a = alpha[i];
    }
    PixelSink sink;
    if (!sink.begin(h.width, h.height, rect, target,
                    h.indexed ? RowLayout::Indexed : RowLayout::Rgba, std::move(palette), error))
        return false;
    const TRect r = sink.rect();
    std::size_t rowBytes = 0;
    if (!pngRowsSetUp(hd.png, hd.info, rowBytes)) {
        error = io.message;
        return false;
    }
    if (rowBytes != h.rowBytes) {
        error = "unexpected row size";
        return false;
    }
    std::vector<uint8_t> row(h.passes == 1 ? h.rowBytes : 0);
    std::vector<uint8_t> held;
    if (h.passes > 1)
        held.resize(h.rowBytes * static_cast<std::size_t>(r.height()));
    const bool ok = pngRows(hd.png, h, sink, row.data(), held.data());
    if (!ok) {
        error = io.message;
        return false;
    }
    if (h.passes > 1)
        for (int32_t y = r.top; y < r.bottom; ++y)
            sink.put(y, 0, h.width, held.data() + static_cast<std::size_t>(y - r.top) * h.rowBytes);
    return sink.finish(out, error);
}

namespace {

struct PngLayout {
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    int paletteSize = 0;
    bool raw = false; // rows go out as they are in memory
    bool alpha = false;
};

bool pngWriteAll(png_structp png, png_infop info, const Bitmap& bm, const PngLayout& lay,
                 const png_color* palette, uint8_t* rgba, uint8_t* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const auto w = static_cast<png_uint_32>(bm.width());
    png_set_IHDR(png, info, w, static_cast<png_uint_32>(bm.height()), lay.bitDepth, lay.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (lay.paletteSize > 0)
        png_set_PLTE(png, info, palette, lay.paletteSize);
    png_set_compression_level(png, Z_DEFAULT_COMPRESSION);
    png_write_info(png, info);
    const std::size_t channels = lay.alpha ? 4 : 3;
    for (int32_t y = 0; y < bm.height(); ++y) {
        if (lay.raw) {
            png_write_row(png, bm.scanLine(y));
            continue;
        }
        rowRgba(bm, y, rgba);
        for (std::size_t x = 0; x < w; ++x)
            std::memcpy(row + x * channels, rgba + x * 4, channels);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

bool encodePng(const Bitmap& bm, std::string& out, std::string& error) {
    PngLayout lay;
    std::vector<png_color> palette;
    const auto& pal = bm.palette();
    switch (bm.format()) {
    case PixelFormat::Mono1:
        lay.bitDepth = 1;
        lay.raw = true;
        if (pal.size() == 2 && pal[0] == RGBQuad{0, 0, 0, 0} &&
            pal[1] == RGBQuad{255, 255, 255, 0}) {
            lay.colourType = PNG_COLOR_TYPE_GRAY;
            break;
        }
        [[fallthrough]];
    case PixelFormat::Pal8:
        lay.colourType = PNG_COLOR_TYPE_PALETTE;
        lay.bitDepth = bm.format() == PixelFormat::Mono1 ? 1 : 8;
        lay.raw = true;
        for (std::size_t i = 0; i < (bm.format() == PixelFormat::Mono1 ? 2u : 256u); ++i) {
            const RGBQuad q = i < pal.size() ? pal[i] : RGBQuad{};
            palette.push_back(png_color{q.r, q.g, q.b});
        }
        lay.paletteSize = static_cast<int>(palette.size());
        break;
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
        lay.colourType = PNG_COLOR_TYPE_RGB;
        break;
    case PixelFormat::Bgra32:
        lay.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        lay.alpha = true;
        break;
    }
    std::string bytes;
    PngIo io;
    io.out = &bytes;
    PngWriteHandle hd;
    hd.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, pngError, pngWarning);
    if (hd.png)
        hd.info = png_create_info_struct(hd.png);
    if (!hd.png || !hd.info) {
        error = "cannot set up the encoder";
        return false;
    }
    png_set_write_fn(hd.png, &io, pngWrite, pngFlush);
    const auto w = static_cast<std::size_t>(bm.width());
    std::vector<uint8_t> rgba(lay.raw ? 0 : w * 4);
    std::vector<uint8_t> row(lay.raw ? 0 : w * 4);
    if (!pngWriteAll(hd.png, hd.info, bm, lay, palette.data(), rgba.data(), row.data())) {
        error = io.message;
        return false;
    }
    out = std::move(bytes);
    return true;
}

} // namespace qv::plat::gfx::codec
