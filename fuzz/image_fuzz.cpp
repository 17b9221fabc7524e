// libFuzzer target: any bytes as an image of one format (QV_FUZZ_FORMAT, one target per codec):
// probed, decoded whole into each pixel format, and decoded by rectangles. Nothing may crash,
// hang or take memory the file cannot justify; what decodes has the size the probe read, and a
// rectangle decode gives the rectangle's size.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/IcoFile.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/ImageCodec_p.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef QV_FUZZ_FORMAT
#error "QV_FUZZ_FORMAT names the codec: 1 PNG, 2 JPEG, 3 TIFF, 4 GIF, 5 BMP, 6 ICO"
#endif

namespace {

using namespace qv::plat::gfx;
using qv::plat::TRect;

void check(bool condition) {
    if (!condition)
        std::abort();
}

constexpr PixelFormat kFormats[] = {PixelFormat::Bgr24, PixelFormat::Mono1, PixelFormat::Pal8,
                                    PixelFormat::Bgra32};

bool probe(std::string_view bytes, ImageInfo& info, std::string& error) {
    codec::MemorySource src(bytes);
    switch (QV_FUZZ_FORMAT) {
    case 1:
        return codec::probePng(src, info, error);
    case 2:
        return codec::probeJpeg(src, info, error);
    case 3:
        return codec::probeTiff(src, info, error);
    case 4:
        return codec::probeGif(src, info, error);
    default:
        return probeImage(bytes, info, &error);
    }
}

bool decode(std::string_view bytes, const TRect* rect, PixelFormat target, Bitmap& out,
            std::string& error) {
    codec::MemorySource src(bytes);
    switch (QV_FUZZ_FORMAT) {
    case 1:
        return codec::decodePng(src, rect, target, out, error);
    case 2:
        return codec::decodeJpeg(src, rect, target, out, error);
    case 3:
        return codec::decodeTiff(src, rect, target, out, error);
    case 4:
        return codec::decodeGif(src, rect, target, out, error);
    default:
        return rect ? decodeImageRect(bytes, *rect, out, target, &error)
                    : decodeImage(bytes, out, target, &error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (QV_FUZZ_FORMAT == 6) {
        Bitmap icon;
        std::string error;
        if (decodeIco(bytes, icon, &error))
            check(icon.width() >= 1 && icon.height() >= 1 && icon.format() == PixelFormat::Bgra32);
        return 0;
    }
    ImageInfo info;
    std::string error;
    const bool probed = probe(bytes, info, error);
    // A tiny file may rightly claim a picture of hundreds of millions of pixels (a GIF's screen
    // is mostly background): such a picture is decoded by its rectangles only, so that each input
    // stays within the run's time.
    const bool huge = probed && int64_t{info.width} * info.height > (int64_t{1} << 24);
    for (const PixelFormat target : kFormats) {
        Bitmap whole;
        if (!huge && decode(bytes, nullptr, target, whole, error)) {
            check(whole.format() == target);
            check(probed && whole.width() == info.width && whole.height() == info.height);
        }
        if (!probed)
            continue;
        // The bottom-right corner and a band through the middle.
        const TRect rects[] = {
            TRect{std::max(info.width - 5, 0), std::max(info.height - 3, 0), info.width,
                  info.height},
            TRect{0, info.height / 2, info.width, std::min(info.height / 2 + 2, info.height)}};
        for (const TRect& r : rects) {
            Bitmap part;
            if (decode(bytes, &r, target, part, error))
                check(part.width() == r.width() && part.height() == r.height());
        }
    }
    return 0;
}
