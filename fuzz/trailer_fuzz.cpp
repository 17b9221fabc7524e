// libFuzzer target: any bytes as the end of an image file read for the calibration trailer, and
// as six-byte reals. Nothing may crash or read outside the file; a trailer that reads gives
// finite values with a pixel size above 0, and one written back reads the same.

#include "RasterFuzzFile.h"
#include "raster/r_BitBase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    for (std::size_t at = 0; at + 6 <= size && at < 60; at += 6) {
        const double v = r_BitBase::fromReal48(data + at);
        uint8_t again[6];
        if (!std::isfinite(v) || !r_BitBase::toReal48(v, again) ||
            r_BitBase::fromReal48(again) != v)
            std::abort();
    }
    const std::string file = fuzz::scratchFile("input.bmp", data, size);
    double x1 = 0, y2 = 0, mp = 0;
    if (!r_BitBase::getQVcalibration(file, x1, y2, mp))
        return 0;
    if (!std::isfinite(x1) || !std::isfinite(y2) || !(mp > 0) || !std::isfinite(mp))
        std::abort();
    // The left edge came from a six-byte real and is written back exactly; the top edge of a
    // version 3 trailer is worked out from its bottom edge and is stored to the nearest 39-bit
    // fraction, and one below the smallest six-byte real (2^-128) is stored as 0.
    if (r_BitBase::QVcalibrate(file, 1, 1, x1, y2, mp)) {
        double a = 0, b = 0, m = 0;
        if (!r_BitBase::getQVcalibration(file, a, b, m) || a != x1 ||
            std::fabs(b - y2) > std::max(std::ldexp(std::fabs(y2), -39), std::ldexp(1.0, -128)))
            std::abort();
    }
    return 0;
}
