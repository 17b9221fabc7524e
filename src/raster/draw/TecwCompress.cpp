/*
 * Compresses a picture to JPEG 2000 in memory and puts the finished file on disk in one step.
 * saveToFile checks its settings, pulls the picture row by row through cancel and readLine into
 * OpenJPEG's planes, lets the stream callbacks collect the code stream in a MemoryOut, wraps it in
 * boxes for a ".jp2" and hands the bytes to an atomic file. NewCalibratedFile sets up a
 * TecwCompress for a bitmap and repeats the save with an enlarged copy when the answer is
 * kTooSmall. TecwWrite loads image files, passes them to NewCalibratedFile and reports the outcome
 * through doFinish.
 */
#include "raster/draw/TecwCompress.h"

#include "bitmap/Twic.h"
#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/FileIO.h"
#include "raster/draw/TecwDraw.h"
#include "raster/r_BitBase.h"

#include <openjpeg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace qv {

namespace {

// The UUID that marks a GeoJP2 box.
constexpr uint8_t kGeoJp2Uuid[16] = {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43,
                                     0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6, 0xCE, 0x03};
// The compressor's resolution levels: each side must be at least 2^(levels - 1) pixels.
constexpr int kLevels = 6;

// The dot stays in the result: "a.JP2" gives ".jp2". A name without an extension gives an empty
// string, and so does a bare ".jp2", which the standard library takes as a stem; saveToFile then
// refuses it. The cast to unsigned char matters because std::tolower is undefined for negative
// values.
std::string lowerExt(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Big-endian, as JP2 boxes need it: 12 becomes the bytes 00 00 00 0C. The TIFF inside the GeoJP2
// box uses le16 and le32 instead, and the two families must not be mixed.
void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>(v >> s & 0xFF));
}
void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}
// The length field counts its own 4 bytes and the 4 of the type, hence the 8: an ihdr body of 14
// bytes gives a length of 22. The type must have at least 4 characters, and the body must leave
// room for the 8 in 32 bits.
void box(std::string& out, const char* type, const std::string& body) {
    put32(out, static_cast<uint32_t>(body.size() + 8));
    out.append(type, 4);
    out += body;
}

// Little-endian TIFF pieces.
void le16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void le32(std::string& out, uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        out.push_back(static_cast<char>(v >> s & 0xFF));
}

// The GeoTIFF of a GeoJP2 box: a one-pixel TIFF whose pixel scale and tie point place the
// picture's top-left corner at (left, top), with pixels of mp and raster type "pixel is area".
std::string geoTiff(double left, double top, double mp) {
    // One directory entry before layout. count is the number of values, not of bytes: three
    // doubles have count 3 and 24 bytes of data.
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::string data; // the value bytes, little-endian
    };
    const auto shorts = [](std::initializer_list<uint16_t> v) {
        std::string s;
        for (uint16_t x : v)
            le16(s, x);
        return s;
    };
    // Copying the bits into an integer and writing its low half first gives little-endian doubles
    // whatever the byte order of the machine.
    const auto doubles = [](std::initializer_list<double> v) {
        std::string s;
        for (double x : v) {
            uint64_t bits;
            std::memcpy(&bits, &x, 8);
            le32(s, static_cast<uint32_t>(bits));
            le32(s, static_cast<uint32_t>(bits >> 32));
        }
        return s;
    };
    // GeoKey directory: version 1.1.0, two keys: GTModelTypeGeoKey projected, GTRasterTypeGeoKey
    // pixel is area.
    const std::string keys = shorts({1, 1, 0, 2, 1024, 0, 1, 1, 1025, 0, 1, 1});
    // TIFF wants the entries in ascending order of tag, so a new one must go in at its place. The
    // sizes below follow from entries.size().
    std::vector<Entry> entries = {
        {256, 3, 1, shorts({1})},                                 // ImageWidth
        {257, 3, 1, shorts({1})},                                 // ImageLength
        {258, 3, 1, shorts({8})},                                 // BitsPerSample
        {259, 3, 1, shorts({1})},                                 // Compression: none
        {262, 3, 1, shorts({1})},                                 // Photometric: black is zero
        {273, 4, 1, std::string()},                               // StripOffsets, set below
        {277, 3, 1, shorts({1})},                                 // SamplesPerPixel
        {278, 3, 1, shorts({1})},                                 // RowsPerStrip
        {279, 4, 1, std::string("\1\0\0\0", 4)},                  // StripByteCounts
        {33550, 12, 3, doubles({mp, mp, 0})},                     // ModelPixelScale
        {33922, 12, 6, doubles({0, 0, 0, left, top, 0})},         // ModelTiepoint
        {34735, 3, static_cast<uint32_t>(keys.size() / 2), keys}, // GeoKeyDirectory
    };
    const uint32_t ifdAt = 8;
    // A directory is a 2-byte count, 12 bytes for each entry and a 4-byte link to the next one.
    // With 12 entries that is 2 + 144 + 4 = 150, so the data starts at 8 + 150 = 158.
    const uint32_t ifdSize = 2 + static_cast<uint32_t>(entries.size()) * 12 + 4;
    uint32_t dataAt = ifdAt + ifdSize;
    std::string data;
    std::string ifd;
    le16(ifd, static_cast<uint16_t>(entries.size()));
    // The single pixel is the first byte of the data area, so its offset is known before any entry
    // is written and StripOffsets can be filled in when the loop reaches it.
    const uint32_t pixelAt = dataAt;
    data.push_back('\0');
    for (Entry& e : entries) {
        if (e.tag == 273) {
            e.data.clear();
            le32(e.data, pixelAt);
        }
        le16(ifd, e.tag);
        le16(ifd, e.type);
        le32(ifd, e.count);
        // Values of up to 4 bytes stand in the entry itself, left-aligned and padded with zeros:
        // the short 1 becomes 01 00 00 00. Longer ones go to the data area and the entry holds
        // their offset.
        if (e.data.size() <= 4) {
            std::string v = e.data;
            v.resize(4, '\0');
            ifd += v;
        } else {
            // TIFF offsets must be even. dataAt is even (158), so an even data.size() is enough:
            // after the one pixel byte a pad byte is added and the pixel scale lands at 160, the
            // tie point at 184 and the keys at 232.
            if (data.size() % 2)
                data.push_back('\0');
            le32(ifd, dataAt + static_cast<uint32_t>(data.size()));
            data += e.data;
        }
    }
    // A zero link ends the chain of directories.
    le32(ifd, 0);
    // The explicit length keeps the closing zero byte, which is the high half of the little-endian
    // 42.
    std::string out("II*\0", 4);
    le32(out, ifdAt);
    return out + ifd + data;
}

// An OpenJPEG output stream into memory.
struct MemoryOut {
    std::string bytes;
    size_t at = 0;
};
// Writes at the current position and not at the end, so after a seek back the bytes there are
// overwritten and the string grows only by what reaches past it.
OPJ_SIZE_T memWrite(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* m = static_cast<MemoryOut*>(user);
    if (m->at + size > m->bytes.size())
        m->bytes.resize(m->at + size);
    std::memcpy(m->bytes.data() + m->at, buffer, size);
    m->at += size;
    return size;
}
// A skip to before the start is refused with -1 and leaves the position alone. A skip past the end
// fills the gap with zero bytes, which keeps at within bytes.
OPJ_OFF_T memSkip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryOut*>(user);
    if (n < 0 && static_cast<size_t>(-n) > m->at)
        return -1;
    m->at = static_cast<size_t>(static_cast<OPJ_OFF_T>(m->at) + n);
    if (m->at > m->bytes.size())
        m->bytes.resize(m->at);
    return n;
}
OPJ_BOOL memSeek(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryOut*>(user);
    if (n < 0)
        return OPJ_FALSE;
    m->at = static_cast<size_t>(n);
    if (m->at > m->bytes.size())
        m->bytes.resize(m->at);
    return OPJ_TRUE;
}

// write may take only part of the bytes, so the rest is offered again until all are gone; a call
// interrupted by a signal is repeated. On failure errno is left for the caller's message.
bool writeWhole(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TecwCompress::TecwCompress() = default;
TecwCompress::~TecwCompress() = default;

// Only the pointer is kept, so the bitmap must live until the last save or row read. A null bitmap
// sets both sides to 0, which saveToFile refuses as an empty picture.
void TecwCompress::setBM(const plat::gfx::Bitmap* bitmap) {
    fbm = bitmap;
    height = bitmap ? bitmap->height() : 0;
    setwidth(bitmap ? bitmap->width() : 0);
}

// rowBuf is made to fit here, and readLine relies on it holding fwidth * 3 bytes; changing fwidth
// directly would break that. Negative widths count as 0.
void TecwCompress::setwidth(int32_t n) {
    fwidth = std::max(n, 0);
    rowBuf.assign(static_cast<size_t>(fwidth) * 3, 0);
}

// A row outside the bitmap leaves rowBuf as it was. When fwidth is larger than the bitmap, the
// columns beyond it are not written either.
void TecwCompress::fillLine() {
    if (!fbm || fline < 0 || fline >= fbm->height())
        return;
    const int32_t n = std::min(fwidth, fbm->width());
    if (fbm->format() == plat::gfx::PixelFormat::Bgr24) {
        std::memcpy(rowBuf.data(), fbm->scanLine(fline), static_cast<size_t>(n) * 3);
        return;
    }
    for (int32_t x = 0; x < n; ++x) {
        const int32_t c = fbm->pixel(x, fline);
        uint8_t* p = rowBuf.data() + static_cast<size_t>(x) * 3;
        p[0] = plat::gfx::getB(c);
        p[1] = plat::gfx::getG(c);
        p[2] = plat::gfx::getR(c);
    }
}

// fline is set before the row is filled because fillLine, and a handler through lineNumber(),
// learn from it which row is wanted. rowBuf holds blue first, so red comes from offset 2 and blue
// from offset 0.
bool TecwCompress::readLine(int32_t line, float* red, float* green, float* blue) {
    fline = line;
    if (onFillLine)
        onFillLine(*this);
    else
        fillLine();
    for (size_t i = 0; i < static_cast<size_t>(fwidth); ++i) {
        red[i] = rowBuf[i * 3 + 2];
        green[i] = rowBuf[i * 3 + 1];
        blue[i] = rowBuf[i * 3];
    }
    return true;
}

// The handler runs first, so an abort it sets takes effect before the next row. Nothing in this
// class clears abort: once set, it also stops later saves until the owner resets it.
bool TecwCompress::cancel() {
    if (onContinue)
        onContinue();
    return abort;
}

bool TecwCompress::saveToFile(const std::string& target) {
    lastError.clear();
    // Sets code and reason together and returns false, so each failing path can leave in one
    // statement.
    const auto refuse = [&](int32_t code, const std::string& why) {
        error = code;
        lastError = why;
        return false;
    };
    if (!fpresent || fwidth <= 0 || height <= 0)
        return refuse(kRefused, "the picture is empty");
    const std::string ext = lowerExt(target);
    const bool jp2 = ext == ".jp2";
    if (ext == ".ecw")
        return refuse(kRefused, "ECW files are not supported");
    if (!jp2 && ext != ".j2k")
        return refuse(kRefused, "not a JPEG 2000 file name");
    // The check holds for ".j2k" too, although that form stores no georeference.
    if (!std::isfinite(leftX) || !std::isfinite(topY) || !std::isfinite(mp) || mp <= 0)
        return refuse(kRefused, "the georeference is not valid");
    if (jp2)
        compressionRatio = 1;
    // Comes after the other checks so that kTooSmall means size is the only objection;
    // NewCalibratedFile enlarges the picture on this answer alone.
    if (std::min(fwidth, height) < kMinSide)
        return refuse(kTooSmall, "the picture is too small for the compressor");
    error = 0;

    // The picture, pulled row by row into the encoder's planes.
    opj_image_cmptparm_t parms[3]{};
    for (auto& p : parms) {
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(fwidth);
        p.h = static_cast<OPJ_UINT32>(height);
        p.prec = 8;
        p.sgnd = 0;
    }
    // The deleters give the OpenJPEG objects back on each early return below.
    struct ImageFree {
        void operator()(opj_image_t* i) const { opj_image_destroy(i); }
    };
    std::unique_ptr<opj_image_t, ImageFree> image(opj_image_create(3, parms, OPJ_CLRSPC_SRGB));
    if (!image)
        return refuse(kFailed, "out of memory");
    // The image area is separate from the sizes of the components and has to be set as well, since
    // the encoder takes the extent to compress from it.
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(fwidth);
    image->y1 = static_cast<OPJ_UINT32>(height);
    // One row in planar form: fwidth reds, then the greens, then the blues. Band c therefore
    // matches component c of the sRGB image.
    std::vector<float> bands(static_cast<size_t>(fwidth) * 3);
    for (int32_t y = 0; y < height; ++y) {
        // The only place where a save can be stopped; once the last row is in, encoding and
        // writing run to their end.
        if (cancel())
            return refuse(kFailed, "the compression was stopped");
        const size_t w = static_cast<size_t>(fwidth);
        readLine(y, bands.data(), bands.data() + w, bands.data() + 2 * w);
        for (size_t c = 0; c < 3; ++c) {
            OPJ_INT32* row = image->comps[c].data + static_cast<size_t>(y) * w;
            const float* src = bands.data() + c * w;
            for (int32_t x = 0; x < fwidth; ++x)
                row[x] = static_cast<OPJ_INT32>(std::lround(std::clamp(src[x], 0.0f, 255.0f)));
        }
    }

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // Six resolutions mean five halvings, which take a side of 32 down to 1; this is why kMinSide
    // is 32.
    params.numresolution = kLevels;
    params.tcp_numlayers = 1;
    // Makes the encoder follow tcp_rates. The colour transform set next needs three components of
    // equal size, which the loop over parms ensures.
    params.cp_disto_alloc = 1;
    params.tcp_mct = 1;
    // The rate is relative to the raw size: 1000 by 1000 pixels are 3,000,000 bytes, so a ratio of
    // 10 aims at about 300,000. Ratios of 1 or less take the reversible path.
    if (compressionRatio > 1) {
        params.irreversible = 1;
        params.tcp_rates[0] = static_cast<float>(compressionRatio);
    } else {
        params.irreversible = 0;
        params.tcp_rates[0] = 0; // lossless
    }
    struct CodecFree {
        void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
    };
    struct StreamFree {
        void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
    };
    // The bare code stream serves both forms: ".j2k" is exactly this, and ".jp2" gets it as the
    // body of its last box.
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_compress(OPJ_CODEC_J2K));
    // Declared before the stream, which holds a pointer to it, so the stream is destroyed first on
    // an early return.
    MemoryOut out;
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(1 << 20, OPJ_FALSE));
    if (!codec || !stream)
        return refuse(kFailed, "out of memory");
    opj_stream_set_user_data(stream.get(), &out, nullptr);
    opj_stream_set_write_function(stream.get(), memWrite);
    opj_stream_set_skip_function(stream.get(), memSkip);
    opj_stream_set_seek_function(stream.get(), memSeek);
    // The four steps must run in this order; the first that fails ends the chain.
    if (!opj_setup_encoder(codec.get(), &params, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        return refuse(kFailed, "the JPEG 2000 compression failed");
    stream.reset();

    std::string file;
    if (jp2) {
        // The signature box comes first and ftyp second, as JP2 demands. The length is given
        // because the text begins with zero bytes.
        file.append("\0\0\0\x0CjP  \r\n\x87\n", 12);
        std::string ftyp("jp2 ", 4);
        put32(ftyp, 0);
        ftyp.append("jp2 ", 4);
        box(file, "ftyp", ftyp);
        std::string ihdr;
        put32(ihdr, static_cast<uint32_t>(height));
        put32(ihdr, static_cast<uint32_t>(fwidth));
        put16(ihdr, 3);
        ihdr.push_back(7); // 8 bits unsigned
        ihdr.push_back(7); // compressed with JPEG 2000
        ihdr.push_back(0);
        ihdr.push_back(0);
        // Method 1 says that a numbered colour space follows; precedence and approximation are 0.
        std::string colr("\x01\x00\x00", 3);
        put32(colr, 16); // sRGB
        std::string header;
        box(header, "ihdr", ihdr);
        box(header, "colr", colr);
        box(file, "jp2h", header);
        // The UUID comes before the TIFF and tells readers how to take the rest: 16 + 256 bytes,
        // or 280 with the box header.
        std::string geo(reinterpret_cast<const char*>(kGeoJp2Uuid), 16);
        geo += geoTiff(leftX, topY, mp);
        box(file, "uuid", geo);
        // Tested before box is called, because its 32-bit length would wrap around for a larger
        // stream.
        if (out.bytes.size() > 0xFFFFFFF0u)
            return refuse(kFailed, "the picture is too large");
        box(file, "jp2c", out.bytes);
    } else {
        file = std::move(out.bytes);
    }

    plat::AtomicFile atomic;
    if (!atomic.open(target))
        return refuse(kFailed, std::string("cannot write the file: ") + std::strerror(errno));
    if (!writeWhole(atomic.fd(), file)) {
        // Kept before discard, which may change errno.
        const int saved = errno;
        atomic.discard();
        return refuse(kFailed, std::string("cannot write the file: ") + std::strerror(saved));
    }
    if (!atomic.commit())
        return refuse(kFailed, std::string("cannot write the file: ") + std::strerror(errno));
    return true;
}

// The result is stored first so that the handler can ask success().
void TecwWrite::doFinish(bool ok) {
    fsuccess = ok;
    if (onFinish)
        onFinish(*this);
}

void TecwWrite::convert(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        return;
    plat::gfx::Bitmap bm;
    bool ok = r_wic::BMload(bm, source);
    if (ok) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 1;
        r_BitBase::getCalibration(source, x1, y1, x2, y2, mp);
        // Passes the lower edge, worked out from the top one; NewCalibratedFile adds the height
        // back. With y2 = 1000, 200 rows and mp = 2 it passes 600, and the top is 1000 again.
        ok = TecwDraw::NewCalibratedFile(target, bm, x1, y2 - bm.height() * mp, mp);
    }
    doFinish(ok);
}

void TecwWrite::convert(const std::string& sourceFolder, int32_t fileType,
                        const std::string& targetFolder) {
    // The "x." makes a file name of the extension, so both sides of the comparison go through
    // lowerExt.
    const std::string want = lowerExt("x." + Tos::getEXT(fileType));
    // The list is complete before the first conversion, so files written into the same folder are
    // not picked up as sources. Sorting fixes which file is last, and with it the final success.
    std::vector<std::filesystem::path> sources;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(sourceFolder, ec))
        if (entry.is_regular_file(ec) && lowerExt(entry.path().string()) == want)
            sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    for (const auto& source : sources)
        convert(source.string(),
                (std::filesystem::path(targetFolder) / source.stem()).string() + ".jp2");
}

bool TecwDraw::NewCalibratedFile(const std::string& filename, const plat::gfx::Bitmap& bitmap,
                                 double x1, double y1, double mp) {
    TecwCompress w;
    w.setBM(&bitmap);
    w.leftX = x1;
    // Set once from the original height; the enlarged copies cover the same ground and keep it.
    w.topY = bitmap.height() * mp + y1;
    w.mp = mp;
    bool result = w.saveToFile(filename);
    // A picture too small for the compressor is enlarged by whole factors over the same ground;
    // a bounded number of tries, so a degenerate picture cannot grow without end.
    for (int32_t k = 2;
         !result && w.error == TecwCompress::kTooSmall && k <= TecwCompress::kMaxTries; ++k) {
        plat::gfx::Bitmap big;
        try {
            big.resize(bitmap.width() * k, bitmap.height() * k, plat::gfx::PixelFormat::Bgr24);
        } catch (const std::exception&) {
            // No memory for the larger copy: the kTooSmall failure stands as the result.
            break;
        }
        // Whole-number division turns each source pixel into a block of k by k. With a shorter
        // side of 10 the tries give 20, 30 and 40, and the last passes the limit of 32.
        for (int32_t y = 0; y < big.height(); ++y)
            for (int32_t x = 0; x < big.width(); ++x)
                big.setPixel(x, y, bitmap.pixel(x / k, y / k));
        w.setBM(&big);
        // k times the pixels at a k-th of the size keep the ground extent unchanged.
        w.mp = mp / k;
        result = w.saveToFile(filename);
    }
    return result;
}

bool TecwDraw::NewFile(const std::string& filename, const plat::gfx::Bitmap& bitmap) {
    return NewCalibratedFile(filename, bitmap, 0, 0, 1);
}

} // namespace qv
