#include "raster/panels/rasterPanels_p.h"

#include "raster/draw/TimageMan.h"
#include "raster/r_BitBase.h"

namespace qv::rasterPanels {

bool imageSize(const std::string& filename, int32_t& width, int32_t& height) {
    int32_t w = 0, h = 0;
    TimageMan& man = theImageMan();
    if (const int32_t i = man.find(filename); i >= 0) {
        const TimageOb* ob = man.getItem(i);
        w = ob->width;
        h = ob->height;
    } else {
        switch (os ? os->getFileType(filename) : 0) {
        case 3:
            r_BitBase::GetBmpSize(filename, w, h);
            break;
        case 4:
            r_BitBase::GetTifSize(filename, w, h);
            break;
        case 5:
            r_BitBase::GetJPGSize(filename, w, h);
            break;
        default:
            break;
        }
    }
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace qv::rasterPanels
