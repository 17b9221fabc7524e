/*
 * Reads the pixels of a rectangle of a TIFF image into a PixelSink and writes a Bitmap as an
 * LZW-compressed TIFF in memory, leaving file structure and compression to libtiff. libtiff
 * reaches the data through callbacks that share one TiffIo, which also collects its first error,
 * so a TiffIo has to outlive the TiffHandle opened on it. Decoding goes in a fixed order: open,
 * pick the directory, readLayout, chunksPresent, PixelSink::begin, one of four readers,
 * PixelSink::finish. The flags that readLayout sets decide which reader runs and how many bytes
 * per pixel it passes to the sink.
 */
#include "platform/gfx/ImageCodec_p.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// libtiff reports errors through the handlers given when the file is opened (kept per file, so
// decodes on different threads do not mix their messages) and through return values.
//
// Pixels are read in one of two ways. The common layouts (grey, palette and RGB with contiguous
// unsigned samples of 1 to 16 bits, with or without alpha) are read with TIFFReadEncodedTile and
// TIFFReadEncodedStrip and converted here, which keeps palettes. Everything else libtiff can
// show (YCbCr, CMYK, separate planes, JPEG-in-TIFF, ...) goes through its RGBA interface, tile by
// tile or strip by strip. Either way only the tiles and strips that meet the rectangle are read.

namespace qv::plat::gfx::codec {

namespace {

// Largest tile or strip buffer taken for one read. A strip larger than kMaxStripBuffer is read
// row by row.
constexpr uint64_t kMaxChunkBuffer = uint64_t{256} << 20;
// readLayout and decodeTiff must test strips against this same limit. The row-by-row reader asks
// for plane 0 only, so separate planes in larger strips have to be kept away from it.
constexpr uint64_t kMaxStripBuffer = uint64_t{4} << 20;

// ---------------------------------------------------------------------------------------------
// I/O procedures

struct TiffIo {
    // One of src and out is set, depending on the direction. Neither is owned, and both must stay
    // alive until the TIFF is closed.
    ImageSource* src = nullptr; // reading
    std::string* out = nullptr; // writing
    // Position for the next read or write. It may lie past the end: reading from out there gives 0
    // bytes, and writing there makes out grow.
    uint64_t pos = 0;
    // Set when out could not grow, so that encodeTiff can report lack of memory rather than a
    // general write error.
    bool failed = false;
    std::string error;
};

TiffIo* ioOf(thandle_t h) {
    return static_cast<TiffIo*>(h);
}

// Reading also works on the output string, since libtiff may read back what it has written. A
// count shorter than n tells it that the data ended.
tmsize_t ioRead(thandle_t h, void* buf, tmsize_t n) {
    TiffIo* io = ioOf(h);
    if (n <= 0)
        return 0;
    std::size_t k = 0;
    if (io->src) {
        k = io->src->readAt(io->pos, buf, static_cast<std::size_t>(n));
    } else if (io->out && io->pos < io->out->size()) {
        k = std::min(static_cast<std::size_t>(n),
                     io->out->size() - static_cast<std::size_t>(io->pos));
        std::memcpy(buf, io->out->data() + io->pos, k);
    }
    io->pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t ioWrite(thandle_t h, void* buf, tmsize_t n) {
    TiffIo* io = ioOf(h);
    if (!io->out || n < 0)
        return -1;
    const auto k = static_cast<std::size_t>(n);
    try {
        // Writing inside the existing bytes overwrites them and keeps the size. Writing past the
        // end fills the gap with zeros: with 100 bytes and pos 120, a write of 10 grows the string
        // to 130 and leaves 100 to 119 zero.
        if (io->pos + k > io->out->size())
            io->out->resize(static_cast<std::size_t>(io->pos + k));
    } catch (...) {
        // The exception stops here because it must not pass through libtiff's C code, so the
        // failure is carried by the flag and the return value.
        io->failed = true;
        return -1;
    }
    std::memcpy(io->out->data() + io->pos, buf, k);
    io->pos += k;
    return n;
}

uint64_t ioSizeOf(const TiffIo* io) {
    return io->src ? io->src->size() : io->out ? io->out->size() : 0;
}

toff_t ioSeek(thandle_t h, toff_t off, int whence) {
    TiffIo* io = ioOf(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = io->pos;
    else if (whence == SEEK_END)
        base = ioSizeOf(io);
    // toff_t is unsigned, so a negative offset arrives as a huge number and is refused: -8 becomes
    // 2^64 - 8, far above the limit of 2^63 - 1 less base. Callers can therefore only move forward
    // from the chosen base.
    if (off > std::numeric_limits<uint64_t>::max() / 2 - base)
        return static_cast<toff_t>(-1);
    io->pos = base + off;
    return io->pos;
}

// Nothing to release, because the source and the output string belong to the caller.
int ioClose(thandle_t) {
    return 0;
}

toff_t ioSize(thandle_t h) {
    return ioSizeOf(ioOf(h));
}

// Returning 0 says that the data cannot be mapped into memory, which makes libtiff use ioRead.
int ioMap(thandle_t, void**, toff_t*) {
    return 0;
}

void ioUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error: it names the cause, later ones its consequences.
int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* io = static_cast<TiffIo*>(user);
    // A nonzero result marks the message as handled, which keeps libtiff from passing it on to its
    // process-wide handler as well.
    if (!io->error.empty())
        return 1;
    // Longer messages are cut to 511 characters by vsnprintf, which still ends them with a zero.
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    try {
        // Building the string can throw. The error then stays empty and the caller's fallback text
        // is used instead.
        io->error = module && *module ? std::string(module) + ": " + text : std::string(text);
    } catch (...) {
    }
    return 1;
}

// Warnings are dropped and, by the nonzero result, kept from the process-wide handler too.
int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Closes the TIFF on every way out of a function. TIFFClose may still call the I/O procedures, so
// declare this after the TiffIo, and the string behind it, to have it destroyed first.
struct TiffHandle {
    TIFF* tif = nullptr;
    TiffHandle() = default;
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    ~TiffHandle() {
        if (tif)
            TIFFClose(tif);
    }
};

// Needed only during the open call: libtiff copies the settings into the TIFF, so they can be
// freed when openTiff returns.
struct OpenOptions {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    OpenOptions() = default;
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
    ~OpenOptions() {
        if (opts)
            TIFFOpenOptionsFree(opts);
    }
};

// Opens for reading ("O": strip and tile offsets are loaded when needed, so that opening a
// large file reads only its directory) or writing.
bool openTiff(TiffIo& io, const char* mode, TiffHandle& h, std::string& error) {
    OpenOptions o;
    if (!o.opts) {
        error = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(o.opts, onError, &io);
    TIFFOpenOptionsSetWarningHandlerExtR(o.opts, onWarning, &io);
    // Limits what libtiff itself may allocate in one piece, so that sizes claimed by a damaged
    // file cannot ask for more than the buffers used here.
    TIFFOpenOptionsSetMaxSingleMemAlloc(o.opts, static_cast<tmsize_t>(kMaxChunkBuffer));
    // The name serves only for messages. The address of io is kept by the TIFF as its handle for
    // every later callback.
    h.tif = TIFFClientOpenExt("image", mode, &io, ioRead, ioWrite, ioSeek, ioClose, ioSize, ioMap,
                              ioUnmap, o.opts);
    if (!h.tif) {
        error = io.error.empty() ? "cannot read the directory" : io.error;
        return false;
    }
    return true;
}

// Prefers libtiff's own message, as the fallback only says which step failed.
std::string tiffError(const TiffIo& io, const char* fallback) {
    return io.error.empty() ? std::string(fallback) : io.error;
}

// ---------------------------------------------------------------------------------------------
// Reading

struct TiffLayout {
    // What the readers need to know about the current directory. It is filled once by readLayout
    // and not changed afterwards; readChunksNative works on a modified copy for interleaved rows.
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bps = 1;
    uint16_t spp = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool tiled = false;
    // The tile sizes are filled for tiled images and rowsPerStrip for the others. The readers
    // divide by them, so readLayout makes sure that the ones in use are not 0.
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    uint32_t rowsPerStrip = 0;
    int colourSamples = 1; // samples before the extra ones: 1 grey or index, 3 RGB
    bool alpha = false;
    bool associated = false; // alpha premultiplied into the colours
    bool native = false;     // read and converted here rather than through the RGBA interface
    // One byte per pixel goes to the sink, together with a palette. Grey images use this too, with
    // a grey ramp as the palette. It is set only together with native.
    bool indexed = false;
};

// Fails only when a size is missing or out of range. A layout that cannot be converted here still
// succeeds, with native left false.
bool readLayout(TIFF* tif, TiffLayout& l, std::string& error) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height)) {
        error = "image size missing";
        return false;
    }
    // The upper limit is the largest int32_t, because widths and heights are later cast to that
    // type.
    if (l.width == 0 || l.height == 0 || l.width > 0x7FFFFFFFu || l.height > 0x7FFFFFFFu) {
        error = "image size " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                " out of range";
        return false;
    }
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    // Without this tag the colours are guessed from the sample count: three or more samples are
    // taken as RGB, fewer as grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.tiled = TIFFIsTiled(tif) != 0;
    if (l.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &l.tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &l.tileHeight);
        if (l.tileWidth == 0 || l.tileHeight == 0) {
            error = "tile size missing";
            return false;
        }
    } else {
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
        // The default for a missing tag is 2^32 - 1, meaning the whole image in one strip.
        // Clamping turns that into the image height and also keeps a stored 0 from becoming a
        // divisor.
        l.rowsPerStrip = std::clamp<uint32_t>(l.rowsPerStrip, 1, l.height);
    }
    l.colourSamples = l.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    uint16_t extra = 0;
    uint16_t* types = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &types);
    // Only the first extra sample can be alpha. A grey image with one unspecified extra sample
    // gets no alpha, as it has just two samples, while RGB with one gets premultiplied alpha.
    if (extra >= 1 && types && l.spp > l.colourSamples) {
        // An unspecified extra sample counts as premultiplied alpha when there are more than three
        // samples, as libtiff's RGBA interface assumes.
        const uint16_t t = types[0];
        l.alpha = t == EXTRASAMPLE_ASSOCALPHA || t == EXTRASAMPLE_UNASSALPHA ||
                  (t == EXTRASAMPLE_UNSPECIFIED && l.spp > 3);
        // This is also true for extra samples that are not alpha, so it means something only while
        // alpha is set.
        l.associated = t != EXTRASAMPLE_UNASSALPHA;
    }
    // With a single sample per pixel, both planar settings describe the same data.
    const bool contig = l.planar == PLANARCONFIG_CONTIG || l.spp == 1;
    // Separate planes of 8 or 16 bits are read plane by plane, except in strips too large to
    // hold (those go through the RGBA interface, which refuses them).
    const bool planes = l.planar == PLANARCONFIG_SEPARATE && (l.bps == 8 || l.bps == 16) &&
                        (l.tiled || TIFFStripSize64(tif) <= kMaxStripBuffer);
    const bool uintSamples =
        l.sampleFormat == SAMPLEFORMAT_UINT || l.sampleFormat == SAMPLEFORMAT_VOID;
    const bool grey =
        l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    // Grey without alpha and palette images become indexed; RGB and grey with alpha become RGBA.
    // What matches no case, such as 12-bit grey or a palette image with two samples, keeps native
    // false and goes through the RGBA interface.
    if ((contig || planes) && uintSamples && l.spp >= l.colourSamples) {
        if ((grey || l.photometric == PHOTOMETRIC_PALETTE) && l.spp == 1 &&
            (l.bps == 1 || l.bps == 2 || l.bps == 4 || l.bps == 8))
            l.native = l.indexed = true;
        else if (grey && !l.alpha && l.bps == 16)
            l.native = l.indexed = true;
        else if (grey && !l.alpha && l.bps == 8)
            l.native = l.indexed = true;
        else if ((grey || l.photometric == PHOTOMETRIC_RGB) && (l.bps == 8 || l.bps == 16))
            l.native = true;
    }
    return true;
}

// Gives the colour of each byte that convertNative writes for an indexed image. An empty result
// means that the colour map is missing, which decodeTiff reports as an error.
std::vector<Rgba> indexedPalette(TIFF* tif, const TiffLayout& l) {
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t* r = nullptr;
        uint16_t* g = nullptr;
        uint16_t* b = nullptr;
        std::vector<Rgba> pal;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
            return pal;
        // The three arrays belong to libtiff and hold one entry per possible sample value, for
        // example 16 at 4 bits.
        const std::size_t n = std::size_t{1} << l.bps;
        // Some writers store 8-bit values in the 16-bit colour map.
        bool eightBit = true;
        // A single entry above 255 shows that the map really uses 16 bits. Otherwise the values
        // are taken as they are, so 200 stays 200 instead of being scaled down to almost black.
        for (std::size_t i = 0; i < n; ++i)
            if (r[i] > 255 || g[i] > 255 || b[i] > 255)
                eightBit = false;
        const auto v8 = [&](uint16_t v) { return eightBit ? static_cast<uint8_t>(v) : to8(v); };
        for (std::size_t i = 0; i < n; ++i)
            pal.push_back(Rgba{v8(r[i]), v8(g[i]), v8(b[i]), 255});
        return pal;
    }
    // 16-bit grey samples are reduced to 8 bits by convertNative, so 256 entries are enough for
    // them as well.
    std::vector<Rgba> pal = greyPalette(l.bps < 8 ? l.bps : 8);
    // Inverting the palette instead of the samples leaves the pixel bytes unchanged: sample 0 now
    // finds white.
    if (l.photometric == PHOTOMETRIC_MINISWHITE)
        std::reverse(pal.begin(), pal.end());
    return pal;
}

// The index counts samples, not bytes. Copying avoids a misaligned read, since p is a plain byte
// pointer.
uint16_t sample16(const uint8_t* p, std::size_t i) {
    uint16_t v = 0;
    std::memcpy(&v, p + 2 * i, 2); // libtiff hands out samples in native byte order
    return v;
}

// Divides the alpha back out, rounding to nearest: c = 64 at a = 128 gives (16320 + 64) / 128 =
// 128. A colour larger than its alpha would exceed the range and is held at 255. At alpha 0 there
// is nothing to divide by, so c is returned unchanged.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    if (a == 0 || a == 255)
        return c;
    return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Converts pixels first .. first + n - 1 of a decoded row into the sink's layout.
void convertNative(const TiffLayout& l, const uint8_t* row, std::size_t first, std::size_t n,
                   uint8_t* out) {
    // The output has one byte per pixel for an indexed layout and four otherwise, so out must have
    // room for n or 4 * n bytes.
    const std::size_t spp = l.spp;
    if (l.indexed) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t x = first + i;
            if (l.bps < 8) {
                // Samples are packed from the top bit down. At 2 bits, pixel 5 starts at bit 10,
                // which is byte 1 with a shift of 8 - 2 - 2 = 4. No step over extra samples is
                // needed, as readLayout accepts these depths only with one sample per pixel.
                const std::size_t bit = x * l.bps;
                const unsigned shift = 8u - l.bps - static_cast<unsigned>(bit & 7);
                out[i] = static_cast<uint8_t>((row[bit >> 3] >> shift) & ((1u << l.bps) - 1));
            } else if (l.bps == 8) {
                // Multiplying by spp steps over extra samples that are not shown.
                out[i] = row[x * spp];
            } else {
                out[i] = to8(sample16(row, x * spp));
            }
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i, out += 4) {
        const std::size_t s = (first + i) * spp;
        uint8_t v[4] = {0, 0, 0, 255};
        const int count = l.colourSamples + (l.alpha ? 1 : 0);
        for (int c = 0; c < count; ++c) {
            const std::size_t at = s + static_cast<std::size_t>(c);
            // The sample after the colours is alpha and goes to the last place. For grey with
            // alpha that is sample 1 into v[3], and the unused v[1] and v[2] are filled from v[0]
            // below.
            v[c == l.colourSamples ? 3 : c] = l.bps == 8 ? row[at] : to8(sample16(row, at));
        }
        if (l.colourSamples == 1) {
            // There is no palette to reverse on this path, so the sample itself is inverted,
            // before it is copied to green and blue.
            if (l.photometric == PHOTOMETRIC_MINISWHITE)
                v[0] = static_cast<uint8_t>(255 - v[0]);
            v[1] = v[2] = v[0];
        }
        // The encoder's alpha and the RGBA interface path use straight colours too, so
        // premultiplied ones are divided out here, once v[3] is known.
        if (l.alpha && l.associated)
            for (int c = 0; c < 3; ++c)
                v[c] = unpremultiply(v[c], v[3]);
        std::memcpy(out, v, 4);
    }
}

// An RGBA-interface pixel (A, B, G, R from the top byte, premultiplied) into R, G, B, A bytes.
void convertPacked(const uint32_t* px, std::size_t n, uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i, out += 4) {
        const uint32_t v = px[i];
        // Alpha is taken first because the three colours are divided by it. Opaque pixels pass
        // through unchanged.
        const auto a = static_cast<uint8_t>(TIFFGetA(v));
        out[0] = unpremultiply(static_cast<uint8_t>(TIFFGetR(v)), a);
        out[1] = unpremultiply(static_cast<uint8_t>(TIFFGetG(v)), a);
        out[2] = unpremultiply(static_cast<uint8_t>(TIFFGetB(v)), a);
        out[3] = a;
    }
}

struct Span {
    uint32_t first = 0; // pixel column
    uint32_t count = 0;
};

// The columns of a tile that the rectangle needs.
Span columns(const TRect& r, uint32_t x0, uint32_t w) {
    // For a tile at 256 that is 256 wide and a rectangle from 300 to 600, this gives first 300 and
    // count 212; the next tile gives 512 and 88. The right side of the rectangle also cuts off the
    // padding of a tile that sticks out of the image. The rectangle must not have negative sides,
    // as they are cast to unsigned.
    const uint32_t a = std::max<uint32_t>(x0, static_cast<uint32_t>(r.left));
    const uint32_t b = std::min<uint32_t>(x0 + w, static_cast<uint32_t>(r.right));
    return Span{a, b > a ? b - a : 0};
}

// Size 0 is refused as well, since libtiff's size functions return 0 when they cannot work out a
// size.
bool allocate(std::vector<uint8_t>& buf, uint64_t size, std::string& error) {
    if (size == 0 || size > kMaxChunkBuffer) {
        error = "tile or strip of " + std::to_string(size) + " bytes is too large";
        return false;
    }
    buf.assign(static_cast<std::size_t>(size), 0);
    return true;
}

// Reads the tiles or strips that meet the rectangle with TIFFReadEncodedTile/Strip. Samples
// stored in separate planes are read plane by plane (only the planes shown) and interleaved.
bool readChunksNative(TIFF* tif, TiffIo& io, const TiffLayout& l, PixelSink& sink,
                      std::string& error) {
    const TRect r = sink.rect();
    // With one sample per pixel, separate planes need no interleaving and are read like contiguous
    // data.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    const std::size_t planes = separate ? std::size_t(l.colourSamples) + (l.alpha ? 1 : 0) : 1;
    const uint32_t cw = l.tiled ? l.tileWidth : l.width;
    const uint32_t ch = l.tiled ? l.tileHeight : l.rowsPerStrip;
    const uint64_t chunkBytes = l.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const uint64_t rowBytes = l.tiled ? TIFFTileRowSize64(tif) : TIFFScanlineSize64(tif);
    std::vector<uint8_t> buf;
    // chunkBytes is tested alone first, so that the product with at most four planes cannot
    // overflow. The limit then applies to all planes together: three planes of 100 MiB are
    // refused.
    if (chunkBytes > kMaxChunkBuffer || !allocate(buf, chunkBytes * planes, error)) {
        error = "tile or strip of " + std::to_string(chunkBytes) + " bytes is too large";
        return false;
    }
    const std::size_t sampleBytes = l.bps / 8u;
    TiffLayout rowLayout = l;
    // An interleaved row holds only the planes that were read, so its step differs from the
    // file's: RGB with alpha and two more samples has spp 6 but is interleaved with 4.
    rowLayout.spp = static_cast<uint16_t>(planes);
    std::vector<uint8_t> interleaved(separate ? cw * planes * sampleBytes : 0);
    // Four bytes per pixel is enough for RGBA output and more than enough for indexed output.
    std::vector<uint8_t> conv(static_cast<std::size_t>(cw) * 4);
    // Rounding down finds the chunk that holds the first row: top 300 with chunks of 128 rows
    // starts at 256.
    for (uint32_t cy = static_cast<uint32_t>(r.top) / ch * ch; cy < static_cast<uint32_t>(r.bottom);
         cy += ch) {
        const uint32_t rows = std::min(ch, l.height - cy);
        for (uint32_t cx = static_cast<uint32_t>(r.left) / cw * cw;
             cx < static_cast<uint32_t>(r.right); cx += cw) {
            for (std::size_t p = 0; p < planes; ++p) {
                const auto plane = static_cast<uint16_t>(p);
                // Each plane gets its own part of the buffer, chunkBytes apart, so the same row of
                // another plane is found by adding a multiple of chunkBytes.
                uint8_t* into = buf.data() + p * chunkBytes;
                const tmsize_t got =
                    l.tiled ? TIFFReadEncodedTile(tif, TIFFComputeTile(tif, cx, cy, 0, plane), into,
                                                  static_cast<tmsize_t>(chunkBytes))
                            : TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, cy, plane), into,
                                                   static_cast<tmsize_t>(chunkBytes));
                // The last strip may decode to less than chunkBytes. With height 100 and 64 rows
                // per strip, the second one has to supply only 36 rows.
                if (got < 0 || static_cast<uint64_t>(got) < rows * rowBytes) {
                    error = tiffError(io, l.tiled ? "cannot read a tile" : "cannot read a strip");
                    return false;
                }
            }
            const Span cols = columns(r, cx, cw);
            const uint32_t yEnd = std::min<uint32_t>(cy + rows, static_cast<uint32_t>(r.bottom));
            for (uint32_t y = std::max<uint32_t>(cy, static_cast<uint32_t>(r.top)); y < yEnd; ++y) {
                const uint8_t* row = buf.data() + (y - cy) * rowBytes;
                if (separate) {
                    // Moves sample i of plane p to place i * planes + p: with three 8-bit planes,
                    // pixel 2 of plane 1 lands at byte 7.
                    for (std::size_t i = 0; i < cols.count; ++i)
                        for (std::size_t p = 0; p < planes; ++p)
                            std::memcpy(interleaved.data() + (i * planes + p) * sampleBytes,
                                        row + p * chunkBytes + (cols.first - cx + i) * sampleBytes,
                                        sampleBytes);
                    // The interleaved row already begins at cols.first, so conversion starts at 0,
                    // while the contiguous row below begins at the chunk's left edge.
                    convertNative(rowLayout, interleaved.data(), 0, cols.count, conv.data());
                } else {
                    convertNative(l, row, cols.first - cx, cols.count, conv.data());
                }
                // In a tiled image one row reaches the sink in several pieces, and y goes back to
                // the top of the tile row for each new tile.
                sink.put(y, cols.first, cols.count, conv.data());
            }
        }
    }
    return true;
}

// A strip too large to hold (often the whole image in one) is decoded row by row. Compressed
// rows can only be reached in order, so the rows of the first strip above the rectangle are
// decoded and dropped.
bool readRowsNative(TIFF* tif, TiffIo& io, const TiffLayout& l, PixelSink& sink,
                    std::string& error) {
    const TRect r = sink.rect();
    const Span cols = columns(r, 0, l.width);
    std::vector<uint8_t> conv(static_cast<std::size_t>(cols.count) * 4);
    std::vector<uint8_t> row;
    if (!allocate(row, TIFFScanlineSize64(tif), error))
        return false;
    // Strips above this one need no decoding, as each strip starts afresh. With top 1000, strips
    // of 300 rows start at 900, but strips of 4000 rows start at 0.
    const uint32_t first = static_cast<uint32_t>(r.top) / l.rowsPerStrip * l.rowsPerStrip;
    for (uint32_t y = first; y < static_cast<uint32_t>(r.bottom); ++y) {
        // Plane 0 is the only one asked for, which suits contiguous or single-sample data, the
        // only kinds that decodeTiff sends here.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            error = tiffError(io, "cannot read a row");
            return false;
        }
        if (y < static_cast<uint32_t>(r.top))
            continue;
        convertNative(l, row.data(), cols.first, cols.count, conv.data());
        sink.put(y, cols.first, cols.count, conv.data());
    }
    return true;
}

bool readTilesRgba(TIFF* tif, TiffIo& io, const TiffLayout& l, PixelSink& sink,
                   std::string& error) {
    const TRect r = sink.rect();
    // Computed in 64 bits, since the product of two tile sizes may not fit in 32. A raster pixel
    // takes four bytes, so the limit allows 8192 x 8192 pixels.
    const uint64_t pixels = uint64_t{l.tileWidth} * l.tileHeight;
    if (pixels > kMaxChunkBuffer / 4) {
        error = "tiles too large";
        return false;
    }
    std::vector<uint32_t> raster(static_cast<std::size_t>(pixels));
    std::vector<uint8_t> conv(static_cast<std::size_t>(l.tileWidth) * 4);
    const uint32_t tx0 = static_cast<uint32_t>(r.left) / l.tileWidth * l.tileWidth;
    const uint32_t ty0 = static_cast<uint32_t>(r.top) / l.tileHeight * l.tileHeight;
    for (uint32_t ty = ty0; ty < static_cast<uint32_t>(r.bottom); ty += l.tileHeight)
        for (uint32_t tx = tx0; tx < static_cast<uint32_t>(r.right); tx += l.tileWidth) {
            // The last argument makes libtiff stop at the first decoding error instead of
            // returning a partly filled tile as a success.
            if (!TIFFReadRGBATileExt(tif, tx, ty, raster.data(), 1)) {
                error = tiffError(io, "cannot read a tile");
                return false;
            }
            const Span cols = columns(r, tx, l.tileWidth);
            const uint32_t yEnd =
                std::min<uint32_t>(ty + l.tileHeight, static_cast<uint32_t>(r.bottom));
            // A tile cut off by the bottom of the image still takes up the full tile height in the
            // raster, so rows are counted from tileHeight. For a tile at 256 of height 256, row
            // 300 is raster row 256 - 1 - 44 = 211.
            for (uint32_t y = std::max<uint32_t>(ty, static_cast<uint32_t>(r.top)); y < yEnd; ++y) {
                // The raster holds the tile bottom row first.
                const uint32_t* row =
                    raster.data() + std::size_t{l.tileHeight - 1 - (y - ty)} * l.tileWidth;
                convertPacked(row + (cols.first - tx), cols.count, conv.data());
                sink.put(y, cols.first, cols.count, conv.data());
            }
        }
    return true;
}

bool readStripsRgba(TIFF* tif, TiffIo& io, const TiffLayout& l, PixelSink& sink,
                    std::string& error) {
    const TRect r = sink.rect();
    const uint32_t rps = l.rowsPerStrip;
    // rowsPerStrip is at most the image height, so a file with one strip needs a raster for the
    // whole image here, even for a small rectangle.
    const uint64_t pixels = uint64_t{l.width} * rps;
    if (pixels > kMaxChunkBuffer / 4) {
        error = "strips too large for this layout";
        return false;
    }
    std::vector<uint32_t> raster(static_cast<std::size_t>(pixels));
    const Span cols = columns(r, 0, l.width);
    std::vector<uint8_t> conv(static_cast<std::size_t>(cols.count) * 4);
    for (uint32_t y0 = static_cast<uint32_t>(r.top) / rps * rps;
         y0 < static_cast<uint32_t>(r.bottom); y0 += rps) {
        // libtiff accepts only the first row of a strip here, which is why y0 starts at a multiple
        // of rps and moves by rps.
        if (!TIFFReadRGBAStripExt(tif, y0, raster.data(), 1)) {
            error = tiffError(io, "cannot read a strip");
            return false;
        }
        // Unlike a tile, a short last strip fills only its own rows of the raster, so the flip
        // counts from rows: with 36 rows from 64 on, row 70 is raster row 36 - 1 - 6 = 29.
        const uint32_t rows = std::min(rps, l.height - y0);
        const uint32_t yEnd = std::min<uint32_t>(y0 + rows, static_cast<uint32_t>(r.bottom));
        for (uint32_t y = std::max<uint32_t>(y0, static_cast<uint32_t>(r.top)); y < yEnd; ++y) {
            // The raster holds the strip bottom row first.
            const uint32_t* row = raster.data() + std::size_t{rows - 1 - (y - y0)} * l.width;
            convertPacked(row + cols.first, cols.count, conv.data());
            sink.put(y, cols.first, cols.count, conv.data());
        }
    }
    return true;
}

// The most decoded bytes one stored byte gives under a compression: what its best case packs
// (a one-bit row of fax coding, a 128-byte run of PackBits, 258-byte deflate matches, long LZW
// strings, a bit per JPEG block), and a bound no coder reaches for the others.
uint64_t bestRatio(TIFF* tif, uint64_t rowBytes) {
    // The result must be an upper bound. Too high a value merely weakens the test in
    // chunksPresent, but too low a value would refuse valid images.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 1032;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        // One bit can stand for a whole row, so a stored byte can give eight rows: 1600 bytes when
        // a row has 200.
        return 8 * std::max<uint64_t>(rowBytes, 1);
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return 2048;
    default:
        return uint64_t{1} << 17;
    }
}

// Every strip or tile that the rectangle needs, in every plane read, must lie in the file and be
// long enough for what it decodes to. A strip that is not there (offset or length 0, or one the
// offset table does not list) would otherwise be read from wherever its offset points, the file's
// header included. Checked before any pixel memory is taken; the walk ends at the first chunk
// that fails, so a table that claims more chunks than the file holds costs no more than the file.
bool chunksPresent(TIFF* tif, const TiffLayout& l, const TRect& r, uint64_t fileBytes,
                   std::string& error) {
    // The planes read: those shown when read here, all of them through libtiff's RGBA interface.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    // This must match what the readers ask for. Fewer planes would leave some unchecked, and more
    // would refuse an image over a plane that is not shown.
    const uint32_t planes = !separate  ? 1
                            : l.native ? static_cast<uint32_t>(l.colourSamples + (l.alpha ? 1 : 0))
                                       : l.spp;
    const uint32_t cw = l.tiled ? l.tileWidth : l.width;
    const uint32_t ch = l.tiled ? l.tileHeight : l.rowsPerStrip;
    const uint64_t rowBytes = l.tiled ? TIFFTileRowSize64(tif) : TIFFScanlineSize64(tif);
    const uint64_t ratio = bestRatio(tif, rowBytes);
    const uint32_t count = l.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t cy = static_cast<uint32_t>(r.top) / ch * ch;
             cy < static_cast<uint32_t>(r.bottom); cy += ch)
            for (uint32_t cx = static_cast<uint32_t>(r.left) / cw * cw;
                 cx < static_cast<uint32_t>(r.right); cx += cw) {
                const auto plane = static_cast<uint16_t>(p);
                const uint32_t chunk = l.tiled ? TIFFComputeTile(tif, cx, cy, 0, plane)
                                               : TIFFComputeStrip(tif, cy, plane);
                const char* what = l.tiled ? "tile " : "strip ";
                // An index beyond the table counts as offset 0 and length 0, and so ends in the
                // same error as an empty entry.
                const uint64_t at = chunk < count ? TIFFGetStrileOffset(tif, chunk) : 0;
                const uint64_t stored = chunk < count ? TIFFGetStrileByteCount(tif, chunk) : 0;
                if (at == 0 || stored == 0) {
                    error = what + std::to_string(chunk) + " is missing from the file";
                    return false;
                }
                // Subtracting after the first test avoids a sum that could overflow. In a file of
                // 1000 bytes, a chunk at 900 with 200 bytes fails, because only 100 are left.
                if (at > fileBytes || stored > fileBytes - at) {
                    error = what + std::to_string(chunk) + " runs past the end of the file";
                    return false;
                }
                // Tiles are stored at full height with padding, while the last strip holds only
                // the rows that remain.
                const uint64_t rows = l.tiled ? ch : std::min(ch, l.height - cy);
                const uint64_t decoded = timesOrMax(rows, rowBytes);
                // A deflate strip of 10 bytes can give at most 10320, so it is refused when 64
                // rows of 300 bytes, 19200 in all, are expected from it.
                if (timesOrMax(stored, ratio) < decoded) {
                    error = what + std::to_string(chunk) + " holds " + std::to_string(stored) +
                            " bytes, too few for its " + std::to_string(decoded);
                    return false;
                }
            }
    return true;
}

} // namespace

bool probeTiff(ImageSource& src, ImageInfo& info, std::string& error) {
    TiffIo io;
    io.src = &src;
    TiffHandle h;
    // The m turns off memory mapping, so all data comes through ioRead.
    if (!openTiff(io, "rmO", h, error))
        return false;
    TiffLayout l;
    if (!readLayout(h.tif, l, error))
        return false;
    // Filled only after the layout was read, so a failed probe leaves the caller's info as it was.
    info = ImageInfo{};
    info.format = ImageFormat::Tiff;
    info.width = static_cast<int32_t>(l.width);
    info.height = static_cast<int32_t>(l.height);
    info.bitsPerSample = l.bps;
    info.samplesPerPixel = l.spp;
    info.hasPalette = l.photometric == PHOTOMETRIC_PALETTE;
    info.hasAlpha = l.alpha;
    info.tiled = l.tiled;
    return true;
}

// Lists directories of the file that can be decoded as images of their own: with all set, every
// one that is not a mask, otherwise only reduced images after the first directory. Entries are
// appended to out, and finding none is still a success.
bool tiffLevels(ImageSource& src, bool all, std::vector<TiffLevel>& out, std::string& error) {
    TiffIo io;
    io.src = &src;
    TiffHandle h;
    if (!openTiff(io, "rmO", h, error))
        return false;
    // A damaged or looping chain ends the list; libtiff refuses a directory seen before.
    constexpr int kMaxLevels = 64;
    // Counts skipped directories too, because decodeTiff takes this number as its directory
    // argument.
    int index = 0;
    // Opening has already loaded directory 0, so it is examined before the first call to
    // TIFFReadDirectory.
    do {
        uint32_t type = 0;
        if (!TIFFGetField(h.tif, TIFFTAG_SUBFILETYPE, &type))
            type = 0;
        uint32_t w = 0;
        uint32_t hgt = 0;
        // Directories without a usable size are left out, but the walk goes on behind them.
        const bool sized = TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w) &&
                           TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &hgt) && w > 0 && hgt > 0 &&
                           w <= INT32_MAX && hgt <= INT32_MAX;
        const bool level = (type & FILETYPE_MASK) == 0 &&
                           (all || (index > 0 && (type & FILETYPE_REDUCEDIMAGE) != 0));
        if (sized && level)
            out.push_back({index, static_cast<int32_t>(w), static_cast<int32_t>(hgt)});
        ++index;
    } while (index < kMaxLevels && TIFFReadDirectory(h.tif));
    return true;
}

bool decodeTiff(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
                std::string& error, int directory) {
    TiffIo io;
    io.src = &src;
    TiffHandle h;
    if (!openTiff(io, "rmO", h, error))
        return false;
    // Directory 0 is current after opening and needs no call. The switch has to come before
    // readLayout, which reads the tags of the current directory.
    if (directory > 0 && !TIFFSetDirectory(h.tif, static_cast<tdir_t>(directory))) {
        error = tiffError(io, "no such directory");
        return false;
    }
    TiffLayout l;
    if (!readLayout(h.tif, l, error))
        return false;
    // Asks libtiff in advance whether its RGBA interface can show this layout, which gives a clear
    // reason before any memory is taken for pixels.
    if (!l.native) {
        char why[1024] = {};
        if (!TIFFRGBAImageOK(h.tif, why)) {
            error = why;
            return false;
        }
    }
    std::vector<Rgba> palette;
    if (l.indexed) {
        palette = indexedPalette(h.tif, l);
        if (palette.empty()) {
            error = "palette image without a colour map";
            return false;
        }
    }
    // What the rectangle needs must be in the file.
    TRect area;
    if (!PixelSink::area(l.width, l.height, rect, area, error) ||
        !chunksPresent(h.tif, l, area, src.size(), error))
        return false;
    PixelSink sink;
    // The row layout given here must agree with what the readers pass to put: one byte per pixel
    // when indexed, four otherwise. The palette is moved away and is not usable afterwards.
    if (!sink.begin(l.width, l.height, rect, target,
                    l.indexed ? RowLayout::Indexed : RowLayout::Rgba, std::move(palette), error))
        return false;
    bool ok = false;
    // Only strips can be read by rows, so large tiles stay with readChunksNative and its buffer
    // limit.
    if (l.native && !l.tiled && TIFFStripSize64(h.tif) > kMaxStripBuffer)
        ok = readRowsNative(h.tif, io, l, sink, error);
    else if (l.native)
        ok = readChunksNative(h.tif, io, l, sink, error);
    else
        ok = l.tiled ? readTilesRgba(h.tif, io, l, sink, error)
                     : readStripsRgba(h.tif, io, l, sink, error);
    return ok && sink.finish(out, error);
}

// ---------------------------------------------------------------------------------------------
// Writing

bool encodeTiff(const Bitmap& bm, std::string& out, std::string& error) {
    // Output is collected here and moved to out at the very end, so a failure leaves the caller's
    // string unchanged. It comes before the handle because closing may still write to it.
    std::string bytes;
    TiffIo io;
    io.out = &bytes;
    TiffHandle h;
    if (!openTiff(io, "w", h, error))
        return false;
    TIFF* tif = h.tif;
    const auto w = static_cast<uint32_t>(bm.width());
    const auto ht = static_cast<uint32_t>(bm.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, ht);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);

    const auto& pal = bm.palette();
    // Set when the bitmap's rows already have the TIFF sample layout and can be copied as they
    // are; other formats go through rowRgba.
    bool raw = false;
    int samples = 3;
    std::vector<uint16_t> map;
    const auto setColourMap = [&](std::size_t n) {
        // The map holds all reds, then all greens, then all blues, n of each, as the tag takes
        // three separate arrays.
        map.assign(3 * n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            // A palette shorter than n is filled up with default entries, because the tag needs a
            // full table.
            const RGBQuad q = i < pal.size() ? pal[i] : RGBQuad{};
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and
            // 128 becomes 32896.
            map[i] = static_cast<uint16_t>(q.r * 257);
            map[n + i] = static_cast<uint16_t>(q.g * 257);
            map[2 * n + i] = static_cast<uint16_t>(q.b * 257);
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
    };
    switch (bm.format()) {
    case PixelFormat::Mono1: {
        raw = true;
        samples = 1;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        const RGBQuad black{0, 0, 0, 0};
        const RGBQuad white{255, 255, 255, 0};
        // A plain black and white palette is expressed by the photometric tag alone, in either
        // order. Other colour pairs need a colour map.
        if (pal.size() == 2 && pal[0] == black && pal[1] == white)
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        else if (pal.size() == 2 && pal[0] == white && pal[1] == black)
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        else
            setColourMap(2);
        break;
    }
    case PixelFormat::Pal8:
        raw = true;
        samples = 1;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        setColourMap(256);
        break;
    case PixelFormat::Bgr24:
    // Written with three samples; the fourth byte of this format is not stored.
    case PixelFormat::Bgrx32:
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    case PixelFormat::Bgra32: {
        samples = 4;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        // Marks the alpha as not premultiplied, so that decodeTiff takes the colours as they are
        // when it reads the file back.
        uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        break;
    }
    }
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    // The suggested strip size depends on the bytes in a row, so width, bits and samples must be
    // set before this call. The same holds for the row size taken below.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));

    const auto sw = static_cast<std::size_t>(w);
    std::vector<uint8_t> rgba(raw ? 0 : sw * 4);
    // For raw formats this is the TIFF's own row length without the bitmap's padding: a 1-bit row
    // of 10 pixels takes 2 bytes.
    std::vector<uint8_t> row(raw ? static_cast<std::size_t>(TIFFScanlineSize64(tif))
                                 : sw * static_cast<std::size_t>(samples));
    for (int32_t y = 0; y < bm.height(); ++y) {
        if (raw) {
            // Copied rather than passed directly, since libtiff takes a writable buffer and the
            // bitmap is const.
            std::memcpy(row.data(), bm.scanLine(y), row.size());
        } else {
            rowRgba(bm, y, rgba.data());
            // Takes the first three or four bytes of each RGBA pixel, so alpha drops out when
            // samples is 3: pixel 2 is copied from byte 8 to byte 6.
            for (std::size_t x = 0; x < sw; ++x)
                std::memcpy(row.data() + x * static_cast<std::size_t>(samples), rgba.data() + 4 * x,
                            static_cast<std::size_t>(samples));
        }
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
            error = tiffError(io, "cannot write a row");
            return false;
        }
    }
    // Writes the last strip and the directory while errors can still be reported, as TIFFClose
    // returns nothing.
    if (!TIFFFlush(tif) || io.failed) {
        error = tiffError(io, io.failed ? "out of memory" : "cannot write the directory");
        return false;
    }
    TIFFClose(h.tif);
    // Keeps the destructor from closing the TIFF a second time. The bytes are moved only after
    // closing, when libtiff no longer uses them.
    h.tif = nullptr;
    out = std::move(bytes);
    return true;
}

} // namespace qv::plat::gfx::codec
