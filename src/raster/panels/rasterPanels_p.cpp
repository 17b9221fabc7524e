/*
 * Holds the helpers the raster panels share: outlined text, image sizes, the test for usable
 * images and extension changes. Size and acceptance both ask the image manager first and turn to
 * the file's name and header only for an image it does not hold. The acceptance test also depends
 * on the depth that the header readers leave behind.
 */
#include "raster/panels/rasterPanels_p.h"

#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_BitBase.h"

namespace qv::rasterPanels {

void haloText(plat::gfx::Canvas& c, int32_t x, int32_t y, const std::string& text, int32_t halo,
              int32_t width) {
    plat::gfx::DC* dc = c.handle();
    // The text is first recorded as a path and its outline stroked with the halo pen. Without a
    // device context, a positive width or a path, only the plain text is drawn.
    if (dc && width > 0 && dc->beginPath()) {
        c.textOut(x, y, text);
        (void)dc->endPath();
        const plat::gfx::Pen old = dc->selectPen(
            plat::gfx::Pen::extCreate(plat::gfx::PS_GEOMETRIC | plat::gfx::PS_SOLID |
                                          plat::gfx::PS_ENDCAP_ROUND | plat::gfx::PS_JOIN_ROUND,
                                      width, halo));
        (void)dc->strokePath();
        (void)dc->selectPen(old);
    }
    // Comes after the stroke, which is centred on the letter edges and would otherwise cover the
    // inner half of its width.
    c.textOut(x, y, text);
}

bool imageSize(const std::string& filename, int32_t& width, int32_t& height) {
    // Sizes are collected in locals, so the caller's values stay untouched when the answer is
    // false.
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

bool accepted(const std::string& filename, bool with32) {
    uint32_t depth = 0;
    TimageMan& man = theImageMan();
    if (const int32_t i = man.find(filename); i >= 0) {
        depth = man.getItem(i)->depth;
        if (depth == 1 || depth == 8 || depth == 24 || (with32 && depth == 32))
            return true;
    } else {
        if (r_BitBase::recognised(filename))
            return true;
        // Read directly after recognised(), which resets and then measures this shared value;
        // another reader in between would change the depth shown.
        depth = r_BitBase::lastDepth();
    }
    r_base::yo(std::to_string(depth) + " bit depth images not supported");
    return false;
}

std::string withExtension(const std::string& name, const std::string& ext) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A point in a folder name does not count: with "tif", "a.b/c" becomes "a.b/c.tif" and
    // "x.y.bmp" becomes "x.y.tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + "." + ext;
    return name.substr(0, dot + 1) + ext;
}

} // namespace qv::rasterPanels
