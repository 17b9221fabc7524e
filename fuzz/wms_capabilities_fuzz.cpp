// libFuzzer target: any bytes as a WMS capabilities document. Nothing may crash, hang or grow
// without bound; the tree that is read keeps its bounds (depth, layer count) and every named
// layer points into it.

#include "RasterFuzzFile.h"
#include "web/Twms2.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    const std::string file = fuzz::scratchFile("wms.txt", data, size);
    Twms2 wms;
    wms.setCapabilities(file);
    if (wms.layerCount() > Twms2::kMaxLayers)
        std::abort();
    for (int32_t i = 0; i < wms.layerCount(); ++i) {
        const TwmsLayer2* l = wms.getItem(i);
        if (!l || l->level < 1 || l->level > Twms2::kMaxDepth)
            std::abort();
        // A layer with two Name elements is listed under both; the first entry of a name wins.
        const int32_t first = wms.indexOfName(wms.layerName(i));
        if (first < 0 || first > i)
            std::abort();
        double a = 0, b = 0, c = 0, d = 0;
        for (const auto& [key, proj] : wms.root->projections)
            if (!l->bounds(key, a, b, c, d))
                std::abort();
        (void)l->fullTitle();
        if (wms.LayerFromTitle(l->title) > i)
            std::abort();
    }
    return 0;
}
