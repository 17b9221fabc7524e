// libFuzzer target: any bytes read as a TIFF by the raster unit's header and georeference
// readers: the first directory's size and depth, its GeoTIFF tags, and the whole directory chain.
// Nothing may crash, read outside the bytes or run on; what is read must be self-consistent.

#include "RasterFuzzFile.h"
#include "raster/TgeoTiff.h"
#include "raster/r_BitBase.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    // A copy of exactly the input, so that the sanitizer sees any read past its end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view stream(bytes);
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    if (r_BitBase::GetTifSize(stream, w, h, depth) && (w <= 0 || h <= 0))
        std::abort();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    std::string description;
    if (r_BitBase::GetGeoTiff(stream, x1, y1, x2, y2, mp, w, h, description) &&
        (!(mp > 0) || !std::isfinite(x1) || !std::isfinite(y2)))
        std::abort();
    if (description.size() > size)
        std::abort();

    const std::string file = fuzz::scratchFile("input.tif", data, size);
    int32_t fw = 0;
    int32_t fh = 0;
    uint32_t fd = 0;
    int32_t sw = 0;
    int32_t shh = 0;
    uint32_t sd = 0;
    if (r_BitBase::GetTifSize(file, fw, fh, fd) != r_BitBase::GetTifSize(stream, sw, shh, sd) ||
        fw != sw || fh != shh || fd != sd)
        std::abort();
    TgeoTiff g;
    if (g.getcalibration(file, mp, x1, y2) && !(mp > 0))
        std::abort();
    if (!g.tags.empty() || g.imageDescription.size() > size)
        std::abort();
    (void)r_BitBase::doGetCalibration(file, x1, y1, x2, y2, mp, w, h);
    return 0;
}
