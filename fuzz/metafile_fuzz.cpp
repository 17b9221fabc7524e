// libFuzzer target: any bytes loaded as a metafile and played into small bitmaps, fitted at the
// picture's size and mirrored into a larger rectangle. Nothing may crash, hang or grow without
// bound; a load failure or a partial play is a normal outcome.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv::plat::gfx;
    using qv::plat::TRect;
    Metafile mf;
    if (!mf.loadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    Bitmap bm(48, 48, PixelFormat::Bgr24);
    for (const TRect& r : {TRect{0, 0, 48, 48}, TRect{60, -10, -20, 70}}) {
        DC dc(&bm);
        PlayReport report;
        playMetafile(dc, mf, r, &report);
    }
    return 0;
}
