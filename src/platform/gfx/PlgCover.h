#pragma once

#include "platform/gfx/BlitCore.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::plat::gfx {

class DC;

// A record of the target pixels that parallelogram transfers wrote, one byte a pixel of the
// target bitmap, rows from the top. Mark: every pixel written is marked (a later transfer still
// draws over it). Keep: marked pixels are left as they are and nothing is marked.
struct PlgCover {
    enum class Mode { mark, keep };
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    Mode mode = Mode::mark;
    // Empties the record for a target of width x height pixels.
    void reset(int32_t w, int32_t h);
};

namespace blit {

// plgBlt (see BlitCore.h) through a cover of the target's size; a cover of another size draws
// nothing and returns false.
bool plgBltCovered(Bitmap& dst, const std::array<BlitPoint, 3>& pts, const Bitmap& src, int32_t xs,
                   int32_t ys, int32_t ws, int32_t hs, const BlitContext& ctx, PlgCover& cover);

} // namespace blit

// DC::plgBlt without a mask through a cover of the DC's bitmap: the same clip, world transform,
// colours and result.
bool plgBltCovered(DC& dc, const std::array<TPoint, 3>& pts, const DC& src, int32_t xs, int32_t ys,
                   int32_t ws, int32_t hs, PlgCover& cover);

} // namespace qv::plat::gfx
