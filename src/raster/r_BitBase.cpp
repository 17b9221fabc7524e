// Type by name and the header readers of the raster unit.
#include "raster/r_BitBase.h"

#include "raster/RasterBytes_p.h"
#include "raster/TrasterFile.h"
#include "raster/r_BitBase_p.h"

#include "platform/base/Utf8.h"

#include <algorithm>
#include <cstdlib>

namespace qv::r_BitBase {

namespace {

// One value shared by the whole unit and overwritten by each successful measurement, so a caller
// must fetch it before another file is measured.
uint32_t gLastDepth = 24;

using raster_p::TbyteSource;

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The first `count` bytes of a file (fewer when it is shorter, none when it cannot be opened).
std::string headBytes(const std::string& filename, int64_t count) {
    TrasterFile f;
    if (!f.fileOpen(filename))
        return {};
    std::string s(static_cast<std::size_t>(count), '\0');
    const int64_t n = f.FileRead(s.data(), count);
    // Cut to what was really read, with a negative count taken as none, so the length checks of
    // the callers also catch short files.
    s.resize(static_cast<std::size_t>(std::max<int64_t>(n, 0)));
    return s;
}

// Neither this nor be32 checks bounds; the caller must first make sure that four bytes exist at
// `at`.
uint32_t le32(std::string_view s, std::size_t at) {
    return raster_p::get32(reinterpret_cast<const uint8_t*>(s.data()) + at, false);
}
uint32_t be32(std::string_view s, std::size_t at) {
    return raster_p::get32(reinterpret_cast<const uint8_t*>(s.data()) + at, true);
}

bool bmpSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t* depth) {
    // 30 bytes reach just past the 16-bit depth at byte 28, the last field read here.
    if (stream.size() < 30 || stream[0] != 'B' || stream[1] != 'M')
        return false;
    const auto w = static_cast<int32_t>(le32(stream, 18));
    const auto h = static_cast<int32_t>(le32(stream, 22));
    // Widened before abs, because the lowest 32-bit value has no positive 32-bit counterpart. A
    // stored height of -480 gives 480.
    const int64_t hAbs = std::abs(int64_t{h});
    if (!detail::sizeFits(w, hAbs))
        return false;
    width = w;
    height = static_cast<int32_t>(hAbs);
    const uint16_t bits =
        raster_p::get16(reinterpret_cast<const uint8_t*>(stream.data()) + 28, false);
    const uint32_t d = bits == 0 ? 24u : bits;
    gLastDepth = d;
    if (depth)
        *depth = d;
    return true;
}

// Three samples of 8 bits give depth 24. The product is formed in 64 bits and capped, so a huge
// value cannot wrap round to a small, plausible depth.
bool tifSize(const TbyteSource& src, int32_t& width, int32_t& height, uint32_t* depth) {
    raster_p::TtiffGeo geo;
    if (!raster_p::readFirstDirectory(src, geo) || !detail::sizeFits(geo.width, geo.height))
        return false;
    const uint64_t bits = geo.sawBits ? geo.bitsPerSample : 1;
    const uint64_t samples = geo.sawSamples ? geo.samplesPerPixel : 1;
    const auto d = static_cast<uint32_t>(std::min<uint64_t>(bits * samples, UINT32_MAX));
    width = geo.width;
    height = geo.height;
    gLastDepth = d;
    if (depth)
        *depth = d;
    return true;
}

// The marker walk up to the first frame header. Segments are skipped by their lengths; fill
// bytes (FF FF) are passed over; markers without a length (TEM, RSTn, SOI, EOI) have none.
bool jpgSize(const TbyteSource& src, int32_t& width, int32_t& height) {
    // Stopping 8 bytes before the end leaves room for the frame header read below; a file of 8
    // bytes or fewer is refused at once.
    const int64_t limit = src.size() - 8;
    if (limit <= 0)
        return false;
    uint8_t b[8];
    if (!src.read(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    // At the top of each round `lead` holds the byte just before `pos`, and it must be FF for the
    // walk to go on.
    int64_t pos = 2;
    uint8_t lead = 0;
    if (!src.read(pos++, &lead, 1))
        return false;
    while (pos < limit && lead == 0xFF) {
        // Starting at FF enters the loop, which then passes fill bytes: FF FF C0 yields C0. If the
        // file ends first, `code` is still FF and the walk fails.
        uint8_t code = 0xFF;
        while (code == 0xFF && src.read(pos, &code, 1))
            ++pos;
        if (code == 0xFF)
            return false;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD9)) {
            // no length
        } else if (code >= 0xC0 && code <= 0xC3) {
            // length, precision, height, width, components
            if (!src.read(pos, b, 8))
                return false;
            // Both are big-endian: bytes 01 E0 give a height of 480 and 02 80 a width of 640.
            const int32_t h = b[3] << 8 | b[4];
            const int32_t w = b[5] << 8 | b[6];
            if (!detail::sizeFits(w, h))
                return false;
            width = w;
            height = h;
            gLastDepth = 8u * b[7];
            return true;
        } else {
            if (!src.read(pos, b, 2))
                return false;
            const int64_t length = b[0] << 8 | b[1];
            // A length below 2 would step back into the segment's own marker and walk for ever.
            if (length < 2)
                return false;
            // The length counts its own two bytes and `pos` stands on them, so the sum lands on
            // the next marker. From 4 with length 16 the next FF is expected at 20.
            pos += length;
        }
        if (!src.read(pos++, &lead, 1))
            return false;
    }
    return false;
}

} // namespace

namespace detail {

bool sizeFits(int64_t w, int64_t h) {
    constexpr int64_t kMaxSide = int64_t{1} << 30;
    constexpr int64_t kMaxPixels = int64_t{1} << 36;
    // The sides are checked before the product, which therefore stays within 2^60 and cannot
    // overflow. A side of 2^30 passes with 64 rows but not with 65.
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

void setLastDepth(uint32_t depth) {
    gLastDepth = depth;
}

// Chooses the reader by the leading bytes, not by the file name, so a wrongly named image is still
// measured. The two-letter marks only select a reader, which then checks the rest of its header.
bool measure(const std::string& filename, int32_t& width, int32_t& height) {
    const std::string head = headBytes(filename, 8);
    if (head.starts_with("BM"))
        return GetBmpSize(filename, width, height);
    if (head.starts_with("II") || head.starts_with("MM"))
        return GetTifSize(filename, width, height);
    if (head.starts_with("\xFF\xD8"))
        return GetJPGSize(filename, width, height);
    if (head == kPngSignature)
        return GetPNGSize(filename, width, height);
    return false;
}

// The point is kept so that a new extension can be appended directly: "a.tif" gives "a.". Empty
// means there is no extension, as in "/a.b/c", where the point belongs to the folder.
std::string stemWithDot(const std::string& filename) {
    const std::size_t dot = filename.rfind('.');
    const std::size_t slash = filename.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return filename.substr(0, dot + 1);
}

} // namespace detail

uint32_t lastDepth() {
    return gLastDepth;
}

int32_t getfiletype(const std::string& name) {
    const std::string stem = detail::stemWithDot(name);
    if (stem.empty())
        return 0;
    // The stem's length marks where the extension starts: "x.TIF" is looked up as "tif" and gives
    // 4, while "x." leaves an empty text and gives 0.
    const std::string ext = plat::asciiLower(std::string_view(name).substr(stem.size()));
    static constexpr struct {
        std::string_view ext;
        int32_t code;
    } kTypes[] = {{"bmp", 3},  {"tif", 4},   {"tiff", 4},  {"jpg", 5},   {"jpeg", 5},
                  {"ecw", 14}, {"jp2", 100}, {"png", 140}, {"j2k", 210}, {"revurav", 215}};
    for (const auto& t : kTypes)
        if (ext == t.ext)
            return t.code;
    return 0;
}

bool isJpeg(const std::string& filename) {
    return headBytes(filename, 2) == "\xFF\xD8";
}

bool isPNG(const std::string& filename) {
    return headBytes(filename, 8) == kPngSignature;
}

uint16_t ReadMWord(std::string_view stream, std::size_t& pos) {
    // The position is compared first because the unsigned subtraction would wrap for a `pos`
    // beyond the end.
    if (pos > stream.size() || stream.size() - pos < 2)
        return 0;
    // Going through uint8_t keeps bytes above 7F from being sign-extended into the result.
    const auto v = static_cast<uint16_t>(static_cast<uint8_t>(stream[pos]) << 8 |
                                         static_cast<uint8_t>(stream[pos + 1]));
    pos += 2;
    return v;
}

bool GetBmpSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth) {
    return bmpSize(stream, width, height, &depth);
}

bool GetBmpSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth) {
    return bmpSize(headBytes(filename, 30), width, height, &depth);
}

bool GetBmpSize(const std::string& filename, int32_t& width, int32_t& height) {
    // Passing no depth pointer only spares the caller an output; the shared last depth is still
    // updated.
    return bmpSize(headBytes(filename, 30), width, height, nullptr);
}

bool GetTifSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth) {
    return tifSize(TbyteSource(stream), width, height, &depth);
}

bool GetTifSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth) {
    TrasterFile f;
    // The reader runs only if the file opened, and `f` stays alive for as long as the byte source
    // reads from it.
    return f.fileOpen(filename) && tifSize(TbyteSource(f), width, height, &depth);
}

bool GetTifSize(const std::string& filename, int32_t& width, int32_t& height) {
    TrasterFile f;
    return f.fileOpen(filename) && tifSize(TbyteSource(f), width, height, nullptr);
}

uint32_t getTiffDepth(const std::string& filename) {
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    return GetTifSize(filename, w, h, depth) ? depth : 0;
}

bool GetJPGSize(std::string_view stream, int32_t& width, int32_t& height) {
    return jpgSize(TbyteSource(stream), width, height);
}

bool GetJPGSize(const std::string& filename, int32_t& width, int32_t& height) {
    TrasterFile f;
    return f.fileOpen(filename) && jpgSize(TbyteSource(f), width, height);
}

bool GetPNGSize(std::string_view stream, int32_t& width, int32_t& height) {
    // Signature, chunk length, "IHDR", width, height.
    if (stream.size() < 24 || stream.substr(0, 8) != kPngSignature ||
        stream.substr(12, 4) != "IHDR")
        return false;
    // Held in 64 bits, so a stored value of 2^31 or more stays positive and is refused by the size
    // limit instead of turning negative.
    const int64_t w = be32(stream, 16);
    const int64_t h = be32(stream, 20);
    if (!detail::sizeFits(w, h))
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    // The depth fields are optional here: a header cut after 24 bytes still gives the size but
    // leaves the last depth alone.
    if (stream.size() >= 26) {
        auto bits = static_cast<uint8_t>(stream[24]);
        uint32_t channels = 0;
        switch (static_cast<uint8_t>(stream[25])) {
        case 0:
            channels = 1;
            break;
        case 3:
            // A palette of any size is decoded as colours: only grey images of one bit are
            // black and white.
            channels = 1;
            bits = 8;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            break;
        }
        // An unknown colour type leaves `channels` at 0 and the last depth unchanged. Colour with
        // alpha at 16 bits gives 4 x 16 = 64.
        if (channels > 0 && bits > 0 && bits <= 16)
            gLastDepth = channels * bits;
    }
    return true;
}

bool GetPNGSize(const std::string& filename, int32_t& width, int32_t& height) {
    // 26 bytes take in the bit depth and colour type as well as the size.
    const std::string head = headBytes(filename, 26);
    return GetPNGSize(std::string_view(head), width, height);
}

bool recognised(const std::string& filename) {
    // JPEG and ECW return without being opened, so this is the depth reported for them.
    gLastDepth = 24;
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    bool measured = false;
    switch (getfiletype(filename)) {
    case 3:
        measured = GetBmpSize(filename, w, h, depth);
        break;
    case 4:
        measured = GetTifSize(filename, w, h, depth);
        break;
    case 5:
    case 14:
        return true;
    default:
        return false;
    }
    // A 4-bit BMP is measured but refused, and lastDepth() then says 4, which lets a caller name
    // the depth in its message.
    return measured && (depth == 1 || depth == 8 || depth == 24 || depth == 32);
}

} // namespace qv::r_BitBase
