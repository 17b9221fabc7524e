#pragma once

#include "bitmap/TrawBitmap24.h"
#include "foundation/r_types.h"

namespace qv {

// A raw 24-bit bitmap for drawing with the graphics interface: its device context (getBMdc)
// carries the pen and brush, and fillPolygon fills a polygon translucently.
//
// The canvas wrapper over the device context (field `cv`, getcv, and the Draw and DrawExtract
// forms that take a canvas) comes with the canvas layer; until then callers draw through the
// device context, and doChangeSize has no canvas to move to the new device context.
class Tbm24 : public TrawBitmap24 {
public:
    QV_CLASS_NAMES(Tbm24, "r_base")

    Tbm24();
    ~Tbm24() override;

    using TrawBitmap24::Draw;
    using TrawBitmap24::DrawExtract;

    [[nodiscard]] TrawBitmap24& getRaw() { return *this; }

    // Fills the polygon (one ring when ringCounts has fewer than 2 entries, else the rings of
    // those point counts, with the device context's fill mode) in the colour of the selected
    // brush, blended by opacity percent: the polygon's path becomes the clip region for the
    // translucent rectangle fill of its bounds, and the clip region is removed afterwards.
    void fillPolygon(const Tpoints& points, const TiList& ringCounts, double opacity);

    // Bound to onChangeSize: moves the canvas to the new device context once there is a canvas.
    void doChangeSize(plat::TObject* sender);
};

} // namespace qv
