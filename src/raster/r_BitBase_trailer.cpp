// The calibration trailer appended to image files, and its six-byte reals.
#include "raster/r_BitBase.h"

#include "foundation/r_base.h"
#include "platform/sys/FileIO.h"
#include "raster/RasterBytes_p.h"
#include "raster/TrasterFile.h"
#include "raster/r_BitBase_p.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace qv::r_BitBase {

namespace {

// The trailer is 50 bytes: a 26-byte block, then the 24-byte block that holds the calibration.
// Each ends in a version byte and kSignature, so it is recognised from the end of the file
// backwards. The version 3 block is 22 bytes and stands alone.
constexpr int64_t kExtraBlock = 26;
constexpr int64_t kBlock = 24;
constexpr int64_t kTrailer = kExtraBlock + kBlock;
constexpr int64_t kVersion3Block = 22;
constexpr uint8_t kSignature = 0xED;
constexpr uint16_t kDpi = 300;
// Scale denominator of one ground unit a pixel at 300 dots per inch, in thousandths.
constexpr double kScalePerMp = 300.0 / 25.4 * 1000.0;

// 2^39, the fraction's unit.
constexpr double kFractionUnit = 549755813888.0;

bool marksAt(const uint8_t* p, uint8_t code) {
    return p[0] == code && p[1] == kSignature;
}

// Copies `count` bytes of `from` into the temporary file.
bool copyBytes(TrasterFile& from, int64_t count, int fd) {
    std::vector<uint8_t> buf(1 << 20);
    if (!from.FileSeek(0))
        return false;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(buf.size()));
        // A short read fails the copy, so QVcalibrate stops before it commits a file with bytes
        // missing.
        if (from.FileRead(buf.data(), n) != n)
            return false;
        // write may take fewer bytes than offered or be interrupted by a signal, so the loop
        // resumes where the last call stopped.
        for (int64_t w = 0; w < n;) {
            const ssize_t k = ::write(fd, buf.data() + w, static_cast<std::size_t>(n - w));
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            w += k;
        }
        done += n;
    }
    return true;
}

} // namespace

// Byte 0 is the exponent biased by 129, bytes 1 to 5 hold the 39-bit fraction, lowest byte first,
// and the top bit of byte 5 is the sign. 2.5 is 1.25 x 2^1: exponent 130 and fraction 2^37, stored
// as 82 00 00 00 00 20 in hex; -2.5 ends in A0.
bool toReal48(double value, uint8_t (&out)[6]) {
    std::memset(out, 0, 6);
    if (!std::isfinite(value))
        return false;
    if (value == 0)
        return true;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e); // |value| = m x 2^e, m in [0.5, 1)
    // |value| = (1 + f) x 2^(e - 1); f x 2^39 is exact in a double, and rounding it half away
    // from zero gives the nearest 39-bit fraction with ties away from zero.
    double fraction = std::round((2 * m - 1) * kFractionUnit);
    int exponent = e - 1 + 129;
    // Rounding can carry the fraction up to a full unit, which does not fit in 39 bits. A value
    // just below 2 then becomes fraction 0 with the exponent one higher, which is exactly 2.
    if (fraction >= kFractionUnit) {
        fraction = 0;
        ++exponent;
    }
    if (exponent < 1)
        return true; // too small for the exponent: stored as 0
    if (exponent > 255)
        return false;
    auto f = static_cast<uint64_t>(fraction);
    out[0] = static_cast<uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i) {
        out[i] = static_cast<uint8_t>(f & 0xFF);
        f >>= 8;
    }
    if (value < 0)
        out[5] = static_cast<uint8_t>(out[5] | 0x80);
    return true;
}

// Exponent byte 0 means zero whatever the other bytes hold. Otherwise the implied leading 1 is put
// back: 82 00 00 00 00 20 gives 1.25 x 2^(130 - 129) = 2.5.
double fromReal48(const uint8_t* in) {
    if (in[0] == 0)
        return 0;
    uint64_t f = in[5] & 0x7Fu;
    for (int i = 4; i >= 1; --i)
        f = f << 8 | in[i];
    const double v = std::ldexp(1.0 + static_cast<double>(f) / kFractionUnit, in[0] - 129);
    return (in[5] & 0x80) != 0 ? -v : v;
}

namespace {

// The trailer's bytes; false when a value cannot be stored.
bool makeTrailer(int32_t height, double x1, double y2, double mp, uint8_t (&trailer)[kTrailer]) {
    std::memset(trailer, 0, sizeof trailer);
    trailer[kExtraBlock - 2] = 4;
    trailer[kExtraBlock - 1] = kSignature;
    uint8_t* block = trailer + kExtraBlock;
    // The pixel size is stored as a scale: 2.5 becomes about 29527.56, and getQVcalibration undoes
    // it as 29.52756 * (25.4 / 300) = 2.5.
    const double values[3] = {x1, y2, mp * kScalePerMp};
    // The comparison is also false for a NaN pixel size. The loop stops at the first value
    // toReal48 refuses.
    bool stored = mp > 0;
    for (int i = 0; i < 3 && stored; ++i) {
        uint8_t real[6];
        stored = toReal48(values[i], real);
        std::memcpy(block + 6 * i, real, 6);
    }
    // A pixel size whose scale is too small for the exponent would read back as none.
    if (!stored || block[12] == 0)
        return false;
    raster_p::put16(block + 18, kDpi, false);
    // getQVcalibration does not need this height, since version 4 stores the top edge itself.
    raster_p::put16(block + 20, static_cast<uint16_t>(height), false);
    block[22] = 4;
    block[23] = kSignature;
    return true;
}

} // namespace

bool QVtrailer(int32_t height, double x1, double y2, double mp, std::string& out) {
    out.clear();
    uint8_t trailer[kTrailer];
    if (!makeTrailer(height, x1, y2, mp, trailer))
        return false;
    out.assign(reinterpret_cast<const char*>(trailer), static_cast<std::size_t>(kTrailer));
    return true;
}

bool QVcalibrate(const std::string& filename, int32_t /*width*/, int32_t height, double x1,
                 double y2, double mp) {
    // The trailer is built before the image is opened, so values that cannot be stored leave the
    // file untouched.
    uint8_t trailer[kTrailer];
    if (!makeTrailer(height, x1, y2, mp, trailer)) {
        r_base::log("** r_BitBase.QVcalibrate: values that the trailer cannot hold for " +
                    filename);
        return false;
    }

    TrasterFile image;
    if (!image.fileOpen(filename))
        return false;
    const int64_t size = image.filesize();
    // An earlier version 4 trailer is replaced; anything else keeps all its bytes.
    int64_t keep = size;
    uint8_t tail[kTrailer];
    // Both blocks must carry their marks. Dropping the old 50 bytes keeps the file from growing
    // with each calibration.
    if (size >= kTrailer && image.readAt(size - kTrailer, tail, kTrailer) &&
        marksAt(tail + kTrailer - 2, 4) && marksAt(tail + kExtraBlock - 2, 4))
        keep = size - kTrailer;

    plat::AtomicFile out;
    // The order matters: the kept bytes, then the trailer, and the commit only after both were
    // written in full.
    if (!out.open(filename) || !copyBytes(image, keep, out.fd()) ||
        ::write(out.fd(), trailer, kTrailer) != kTrailer || !out.commit()) {
        r_base::log("** r_BitBase.QVcalibrate: cannot write " + filename + ": " +
                    std::strerror(errno));
        return false;
    }
    return true;
}

bool getQVcalibration(const std::string& filename, double& x1, double& y2, double& mp) {
    TrasterFile f;
    if (!f.fileOpen(filename))
        return false;
    const int64_t size = f.filesize();
    uint8_t tail[kTrailer];
    // A file shorter than 50 bytes can still hold a version 3 block, so as much of the tail as
    // exists is read, down to 22 bytes.
    const int64_t n = std::min(size, kTrailer);
    if (n < kVersion3Block || !f.readAt(size - n, tail, n))
        return false;
    const uint8_t* end = tail + n;
    double left = 0;
    double edge = 0;
    double scale = 0;
    uint16_t dpi = 0;
    bool bottomEdge = false;
    if (n == kTrailer && marksAt(end - 2, 4) && marksAt(end - kBlock - 2, 4)) {
        const uint8_t* b = end - kBlock;
        left = fromReal48(b);
        edge = fromReal48(b + 6);
        scale = fromReal48(b + 12);
        dpi = raster_p::get16(b + 18, false);
    } else if (marksAt(end - 2, 3)) {
        const uint8_t* b = end - kVersion3Block;
        left = fromReal48(b);
        edge = fromReal48(b + 6);
        scale = fromReal48(b + 12);
        dpi = raster_p::get16(b + 18, false);
        bottomEdge = true;
    } else {
        return false;
    }
    // The file is closed here because measure below goes back to it by name.
    f.FileClose();
    // A dpi of 0 makes this floating-point division non-finite rather than trapping, and the test
    // that follows refuses it. The outputs stay unchanged on every failure.
    const double pixel = scale / 1000.0 * (25.4 / dpi);
    if (dpi == 0 || !(pixel > 0) || !std::isfinite(pixel) || !std::isfinite(left) ||
        !std::isfinite(edge))
        return false;
    double top = edge;
    // Version 3 stores the bottom edge, so the image's height is needed to find the top: 180000 +
    // 4000 * 2.5 = 190000.
    if (bottomEdge) {
        int32_t w = 0;
        int32_t h = 0;
        if (!detail::measure(filename, w, h))
            return false;
        top = edge + h * pixel;
    }
    x1 = left;
    y2 = top;
    mp = pixel;
    return true;
}

} // namespace qv::r_BitBase
