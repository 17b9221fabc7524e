#pragma once

#include "platform/gfx/Brush.h"
#include "platform/gfx/Pen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class DC;
} // namespace qv::plat::gfx

namespace qv {

// The pixels that an ellipse of one box size paints with a device context's pen and brush,
// worked out once and copied for every dot of that size: many small dots then cost a copy of
// their rows each instead of building the ellipse's shape, spans and paint for every one.
class TdotStamp {
public:
    // Ready for boxes (x - r, y - r, x + r, y + r) drawn on dc as it stands. False where the
    // pixels could depend on where the dot lies or on what lies under it (a clip region, a
    // mapping other than the identity, a mix other than copy, a brush other than solid or null,
    // a geometric pen, an open path, a recording surface, a bitmap of fewer than 24 bits): the
    // caller then draws each dot with the ellipse itself. A stamp made for the same size, pen,
    // brush and target is kept.
    bool prepare(plat::gfx::DC& dc, int32_t r);
    // The dot centred on (x, y) painted into the prepared dc's bitmap, cut to its edges; false
    // (nothing painted) when no stamp is prepared.
    bool paint(int32_t x, int32_t y) const;

private:
    // A run of painted pixels: its row and first column from the centre, its length, and where
    // its pixels start in bytes_.
    struct Run {
        int32_t dy;
        int32_t dx;
        int32_t n;
        std::size_t at;
    };
    std::vector<Run> runs_;
    std::vector<uint8_t> bytes_;
    plat::gfx::Bitmap* target_ = nullptr;
    int32_t pixelBytes_ = 0;
    int32_t reach_ = 0; // the farthest painted pixel from the centre, in rows or columns
    // What the runs were made for.
    int32_t r_ = -1;
    int format_ = -1;
    int graphicsMode_ = 0;
    int arcDirection_ = 0;
    plat::gfx::Pen pen_;
    plat::gfx::Brush brush_;
};

} // namespace qv
