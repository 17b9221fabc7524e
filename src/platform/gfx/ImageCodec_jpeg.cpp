#include "platform/gfx/ImageCodec_p.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on its configuration.
#include <jerror.h>

// libjpeg reports errors through error_exit, which must not return: ours longjmps back to the
// function that called setjmp. Those functions hold only trivially destructible locals, and every
// object with a destructor lives in a caller above them, so the jump skips no destructor.

namespace qv::plat::gfx::codec {

namespace {

// More scans than any sensible progressive file has; a file with thousands of tiny scans would
// otherwise take very long to decode.
constexpr int kMaxScans = 1000;
// What libjpeg may allocate for one image (progressive files keep all coefficients).
constexpr long kMaxJpegMemory = 1L << 30;

struct JpegErr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegErr* errOf(j_common_ptr c) {
    return reinterpret_cast<JpegErr*>(c->err);
}

[[noreturn]] void failWith(j_common_ptr c, const char* text) {
    JpegErr* e = errOf(c);
    std::snprintf(e->message, sizeof e->message, "%s", text);
    std::longjmp(e->jump, 1);
}

[[noreturn]] void jpegErrorExit(j_common_ptr c) {
    JpegErr* e = errOf(c);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings that mean the pixels are damaged end the decode; harmless ones (extra bytes between
// markers, odd version numbers) are ignored.
void jpegEmit(j_common_ptr c, int level) {
    if (level >= 0)
        return;
    switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_ARITH_BAD_CODE:
        jpegErrorExit(c);
    default:
        ++c->err->num_warnings;
        return;
    }
}

void setupErrors(JpegErr& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmit;
    err.message[0] = '\0';
}

void jpegProgress(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans)
        failWith(c, "too many progressive scans");
}

// Source manager over a StreamReader.
struct JpegSrc {
    jpeg_source_mgr pub;
    StreamReader* reader;
};

void srcInit(j_decompress_ptr) {}
void srcTerm(j_decompress_ptr) {}

boolean srcFill(j_decompress_ptr c) {
    auto* s = reinterpret_cast<JpegSrc*>(c->src);
    const std::string_view block = s->reader->nextBlock();
    if (block.empty())
        failWith(reinterpret_cast<j_common_ptr>(c), "data cut off");
    s->pub.next_input_byte = reinterpret_cast<const JOCTET*>(block.data());
    s->pub.bytes_in_buffer = block.size();
    return TRUE;
}

void srcSkip(j_decompress_ptr c, long n) {
    auto* s = reinterpret_cast<JpegSrc*>(c->src);
    if (n <= 0)
        return;
    const auto k = static_cast<std::size_t>(n);
    if (k <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += k;
        s->pub.bytes_in_buffer -= k;
        return;
    }
    s->reader->skip(k - s->pub.bytes_in_buffer);
    s->pub.bytes_in_buffer = 0;
}

struct JpegDecoder {
    jpeg_decompress_struct cinfo;
    JpegDecoder() { std::memset(&cinfo, 0, sizeof cinfo); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder() { jpeg_destroy_decompress(&cinfo); }
};

struct JpegProgress {
    jpeg_progress_mgr pub;
};

// Creates the decoder and reads the markers up to the first scan.
bool jpegOpen(JpegErr& err, j_decompress_ptr c, JpegSrc& src, JpegProgress& progress) {
    if (setjmp(err.jump))
        return false;
    c->err = &err.pub;
    jpeg_CreateDecompress(c, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    c->mem->max_memory_to_use = kMaxJpegMemory;
    progress.pub.progress_monitor = jpegProgress;
    c->progress = &progress.pub;
    src.pub.init_source = srcInit;
    src.pub.fill_input_buffer = srcFill;
    src.pub.skip_input_data = srcSkip;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = srcTerm;
    src.pub.next_input_byte = nullptr;
    src.pub.bytes_in_buffer = 0;
    c->src = &src.pub;
    jpeg_read_header(c, TRUE);
    return true;
}

struct JpegWindow {
    JDIMENSION x = 0;
    JDIMENSION width = 0;
};

// Starts decoding, crops the columns to whole blocks around the rectangle and skips the rows
// above it.
bool jpegStart(JpegErr& err, j_decompress_ptr c, J_COLOR_SPACE space, const TRect& r,
               JpegWindow& win) {
    if (setjmp(err.jump))
        return false;
    c->out_color_space = space;
    jpeg_start_decompress(c);
    win.x = 0;
    win.width = c->output_width;
    // Upsampled colours at the edge of a cropped window are worked out as at an image edge;
    // a margin of one block column keeps the rectangle's pixels as a whole decode gives them.
    const auto margin = static_cast<JDIMENSION>(c->max_h_samp_factor * DCTSIZE);
    const auto left = static_cast<JDIMENSION>(r.left);
    const auto right = static_cast<JDIMENSION>(r.right);
    const JDIMENSION x0 = left > margin ? left - margin : 0;
    const JDIMENSION x1 = std::min(c->output_width, right + margin);
    if (x0 > 0 || x1 < c->output_width) {
        win.x = x0;
        win.width = x1 - x0;
        jpeg_crop_scanline(c, &win.x, &win.width);
    }
    if (r.top > 0)
        jpeg_skip_scanlines(c, static_cast<JDIMENSION>(r.top));
    return true;
}

// CMYK as Adobe applications write it (inverted when the Adobe marker is there) to RGBA.
void cmykToRgba(const uint8_t* cmyk, uint8_t* rgba, std::size_t n, bool inverted) {
    for (std::size_t i = 0; i < n; ++i, cmyk += 4, rgba += 4) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int v = inverted ? cmyk[ch] : 255 - cmyk[ch];
            rgba[ch] = static_cast<uint8_t>((v * k + 127) / 255);
        }
        rgba[3] = 255;
    }
}

bool jpegRows(JpegErr& err, j_decompress_ptr c, const JpegWindow& win, PixelSink& sink,
              uint8_t* row, uint8_t* rgba, bool cmyk) {
    if (setjmp(err.jump))
        return false;
    const TRect r = sink.rect();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(c, rows, 1) != 1)
            failWith(reinterpret_cast<j_common_ptr>(c), "data cut off");
        if (cmyk) {
            cmykToRgba(row, rgba, win.width, c->saw_Adobe_marker != 0);
            sink.put(y, win.x, win.width, rgba);
        } else {
            sink.put(y, win.x, win.width, row);
        }
    }
    return true;
}

// Whether the file is long enough for the image its header claims. Each 8 x 8 block of each
// component costs at least one bit of Huffman-coded data (its first DC code), so a minimum coded
// unit of `blocks` blocks costs `blocks` bits; arithmetic coding may pack a few dozen blocks into
// a bit. The claim is refused before libjpeg sets up its buffers (a progressive image keeps all
// its coefficients) and before any row is decoded.
bool jpegCanHold(j_decompress_ptr c, uint64_t fileBytes, std::string& error) {
    uint64_t blocks = 0;
    for (int i = 0; i < c->num_components; ++i)
        blocks += static_cast<uint64_t>(c->comp_info[i].h_samp_factor) *
                  static_cast<uint64_t>(c->comp_info[i].v_samp_factor);
    const uint64_t unitPixels = uint64_t{DCTSIZE2} * static_cast<uint64_t>(c->max_h_samp_factor) *
                                static_cast<uint64_t>(c->max_v_samp_factor);
    const uint64_t pixelsPerByte =
        std::max<uint64_t>(8 * unitPixels / std::max<uint64_t>(blocks, 1), 1) *
        (c->arith_code ? 64 : 1);
    return fileCanHold(c->image_width, c->image_height,
                       uint64_t{c->image_width} * uint64_t{c->image_height}, fileBytes,
                       pixelsPerByte, error);
}

} // namespace

bool probeJpeg(ImageSource& src, ImageInfo& info, std::string& error) {
    StreamReader reader(src);
    JpegErr err;
    setupErrors(err);
    JpegSrc jsrc{};
    jsrc.reader = &reader;
    JpegProgress progress{};
    JpegDecoder dec;
    if (!jpegOpen(err, &dec.cinfo, jsrc, progress)) {
        error = err.message;
        return false;
    }
    info = ImageInfo{};
    info.format = ImageFormat::Jpeg;
    info.width = static_cast<int32_t>(dec.cinfo.image_width);
    info.height = static_cast<int32_t>(dec.cinfo.image_height);
    info.bitsPerSample = dec.cinfo.data_precision;
    info.samplesPerPixel = dec.cinfo.num_components;
    return true;
}

bool decodeJpeg(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
                std::string& error) {
    StreamReader reader(src);
    JpegErr err;
    setupErrors(err);
    JpegSrc jsrc{};
    jsrc.reader = &reader;
    JpegProgress progress{};
    JpegDecoder dec;
    j_decompress_ptr c = &dec.cinfo;
    if (!jpegOpen(err, c, jsrc, progress)) {
        error = err.message;
        return false;
    }
    TRect area;
    if (!PixelSink::area(c->image_width, c->image_height, rect, area, error) ||
        !jpegCanHold(c, src.size(), error))
        return false;
    const bool grey = c->jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
    const J_COLOR_SPACE space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    PixelSink sink;
    if (!sink.begin(c->image_width, c->image_height, rect, target,
                    grey ? RowLayout::Indexed : RowLayout::Rgba,
                    grey ? greyPalette(8) : std::vector<Rgba>{}, error))
        return false;
    JpegWindow win;
    if (!jpegStart(err, c, space, sink.rect(), win)) {
        error = err.message;
        return false;
    }
    const auto width = static_cast<std::size_t>(c->output_width);
    std::vector<uint8_t> row(width * static_cast<std::size_t>(c->output_components));
    std::vector<uint8_t> rgba(cmyk ? width * 4 : 0);
    if (!jpegRows(err, c, win, sink, row.data(), rgba.data(), cmyk)) {
        error = err.message;
        return false;
    }
    return sink.finish(out, error);
}

namespace {

// Destination manager that appends to a string.
struct JpegDest {
    jpeg_destination_mgr pub;
    std::string* out;
    JOCTET buf[65536];
};

bool appendBytes(JpegDest* d, std::size_t n) {
    try {
        d->out->append(reinterpret_cast<const char*>(d->buf), n);
    } catch (...) {
        return false;
    }
    return true;
}

void destInit(j_compress_ptr c) {
    auto* d = reinterpret_cast<JpegDest*>(c->dest);
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = sizeof d->buf;
}

boolean destEmpty(j_compress_ptr c) {
    auto* d = reinterpret_cast<JpegDest*>(c->dest);
    if (!appendBytes(d, sizeof d->buf))
        failWith(reinterpret_cast<j_common_ptr>(c), "out of memory");
    d->pub.next_output_byte = d->buf;
    d->pub.free_in_buffer = sizeof d->buf;
    return TRUE;
}

void destTerm(j_compress_ptr c) {
    auto* d = reinterpret_cast<JpegDest*>(c->dest);
    if (!appendBytes(d, sizeof d->buf - d->pub.free_in_buffer))
        failWith(reinterpret_cast<j_common_ptr>(c), "out of memory");
}

struct JpegEncoder {
    jpeg_compress_struct cinfo;
    JpegEncoder() { std::memset(&cinfo, 0, sizeof cinfo); }
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;
    ~JpegEncoder() { jpeg_destroy_compress(&cinfo); }
};

bool jpegWriteAll(JpegErr& err, j_compress_ptr c, JpegDest& dest, const Bitmap& bm, bool grey,
                  uint8_t* rgba, uint8_t* row) {
    if (setjmp(err.jump))
        return false;
    c->err = &err.pub;
    jpeg_CreateCompress(c, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    dest.pub.init_destination = destInit;
    dest.pub.empty_output_buffer = destEmpty;
    dest.pub.term_destination = destTerm;
    c->dest = &dest.pub;
    c->image_width = static_cast<JDIMENSION>(bm.width());
    c->image_height = static_cast<JDIMENSION>(bm.height());
    c->input_components = grey ? 1 : 3;
    c->in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, 90, TRUE);
    jpeg_start_compress(c, TRUE);
    const auto w = static_cast<std::size_t>(bm.width());
    for (int32_t y = 0; y < bm.height(); ++y) {
        rowRgba(bm, y, rgba);
        for (std::size_t x = 0; x < w; ++x) {
            const uint8_t* p = rgba + 4 * x;
            if (grey) {
                row[x] = p[0];
            } else {
                row[3 * x] = overWhite(p[0], p[3]);
                row[3 * x + 1] = overWhite(p[1], p[3]);
                row[3 * x + 2] = overWhite(p[2], p[3]);
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(c, rows, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

} // namespace

bool encodeJpeg(const Bitmap& bm, std::string& out, std::string& error) {
    if (bm.width() > JPEG_MAX_DIMENSION || bm.height() > JPEG_MAX_DIMENSION) {
        error = "a JPEG holds at most " + std::to_string(JPEG_MAX_DIMENSION) +
                " pixels across and down";
        return false;
    }
    const bool grey = (bm.format() == PixelFormat::Mono1 || bm.format() == PixelFormat::Pal8) &&
                      greyPaletteOnly(bm);
    std::string bytes;
    JpegErr err;
    setupErrors(err);
    auto dest = std::make_unique<JpegDest>();
    dest->out = &bytes;
    JpegEncoder enc;
    const auto w = static_cast<std::size_t>(bm.width());
    std::vector<uint8_t> rgba(w * 4);
    std::vector<uint8_t> row(w * 3);
    if (!jpegWriteAll(err, &enc.cinfo, *dest, bm, grey, rgba.data(), row.data())) {
        error = err.message;
        return false;
    }
    out = std::move(bytes);
    return true;
}

} // namespace qv::plat::gfx::codec
