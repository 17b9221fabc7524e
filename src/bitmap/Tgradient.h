#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/gfx/BlitCore.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv {

// Whether the graphics layer's gradient fill and alpha blend are in use. Each Tgradient and Tblend
// reads it once, when it is made; while it is false their gradients fall back to the mid colour and
// their blends report failure and draw nothing. Tests clear it to see those fallbacks.
extern bool gdiBlendingAvailable;

// Gradient fills of boxes and triangles.
//
// A vertex carries 16-bit channels: red, green and blue are the 8-bit colour values times 256,
// alpha 0xFF00. The vertex and triangle arrays are emptied after each triangle fill.
class Tgradient : public plat::TObject {
public:
    QV_CLASS_NAMES(Tgradient, "r_base")

    // The gradient fill: draws `count` vertices with `meshCount` rectangles (GRADIENT_RECT, modes
    // GRADIENT_FILL_RECT_H and _V) or triangles (GRADIENT_TRIANGLE, mode GRADIENT_FILL_TRIANGLE).
    using TgradientFillProc = bool (*)(plat::gfx::DC& dc, const plat::gfx::TRIVERTEX* vertices,
                                       uint32_t count, const void* mesh, uint32_t meshCount,
                                       uint32_t mode);

    // Finds the gradient fill once: none while gdiBlendingAvailable is false.
    Tgradient();

    TgradientFillProc pt = nullptr;
    std::vector<plat::gfx::TRIVERTEX> corners;
    std::vector<plat::gfx::GRADIENT_TRIANGLE> tri;

    // 1 when the fill was drawn; 0 without the entry, for a call that failed or raised.
    int32_t GradientFill(plat::gfx::DC& dc, const plat::gfx::TRIVERTEX* vertices, uint32_t count,
                         const void* mesh, uint32_t meshCount, uint32_t mode);
    // Vertex `index` (the array grows to hold it) at (x, y) in the colour.
    void sc(int32_t index, int32_t x, int32_t y, TColor colour);
    // Triangle `index` (the array grows to hold it) of three vertex numbers.
    void tr(int32_t index, uint32_t first, uint32_t second, uint32_t third);
    // colourTop at the top edge to colourBottom at the bottom, only when top < bottom; when the
    // fill fails, the box in the colour half way between.
    void gradBox(plat::gfx::Canvas& canvas, const TRect& box, TColor colourTop,
                 TColor colourBottom);
    // colourLeft at the left edge to colourRight at the right, with the same fallback.
    void gradBoxH(plat::gfx::Canvas& canvas, const TRect& box, TColor colourLeft,
                  TColor colourRight);
    // A triangle fan: the points in edgeColour, the seed in seedColour, triangles (point i,
    // seed, point i + 1). The fan closes only when the last point repeats the first.
    void gradepoly(plat::gfx::Canvas& canvas, std::span<const TPoint> points, int32_t seedx,
                   int32_t seedy, TColor edgeColour, TColor seedColour);
    // One triangle with a colour at each corner.
    void GradientTriangle(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, TColor c1, int32_t x2,
                          int32_t y2, TColor c2, int32_t x3, int32_t y3, TColor c3);

private:
    void boxFill(plat::gfx::Canvas& canvas, const TRect& box, TColor c1, TColor c2, uint32_t mode);
    void triangleFill(plat::gfx::Canvas& canvas);
};

} // namespace qv
