#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Geometry.h"

#include <cstdint>
#include <memory>

namespace qv {

namespace plat::gfx {
class Bitmap;
} // namespace plat::gfx

class TcanvasBitmap;

// Applies a pixel effect to a 24-bit bitmap through a 1-bit mask: inside the mask (and inside
// the clip bitmap, when there is one) one effect, outside it another. Effects (modes): 1 copies
// the source pixel, 2 paints a colour, 3 paints the source's grey, 4 paints highlight yellow;
// any other mode does nothing. Below 100 % each byte moves towards the effect's byte by the
// opacity, rounded half to even.
//
// Every bitmap is read only where it has pixels: a pixel outside the mask or the clip bitmap
// counts as outside, and a pixel outside the source is left alone.
class TmaskOp : public TqvObject {
public:
    QV_CLASS_NAMES(TmaskOp, "r_RgnMake")

    TmaskOp();
    ~TmaskOp() override;

    // Set pixels are where effects may apply; owned.
    std::unique_ptr<TcanvasBitmap> fclipBm;
    // The project's clip mask, lent by the caller (1-bit, white where painting is allowed).
    const plat::gfx::Bitmap* metaClipBM = nullptr;

    // Makes the clip bitmap width x height, black with the polygon rings white.
    void setClip(int32_t width, int32_t height, const Tpoints& points, const TiList& rings);
    void clearClip();

    // The masked pixel operation over box (target pixels, both edges included). target and
    // source are 24-bit (source may be null), mono is 1-bit or null; colours are 0x00BBGGRR,
    // opacities in percent. Without a mask the outer effect and the clip are not used.
    void doMask(plat::gfx::Bitmap& target, const plat::gfx::Bitmap* source,
                const plat::gfx::Bitmap* mono, const TRect& box, int32_t innerMode,
                TColor innerColour, int32_t innerOpacity, int32_t outerMode, TColor outerColour,
                int32_t outerOpacity);

private:
    void mergeMetaClip();
};

} // namespace qv
