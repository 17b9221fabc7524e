/*
 * Draws gradients by collecting coloured vertices in corners, and for triangles their vertex
 * numbers in tri, then passing both through GradientFill to the function in pt. The constructor
 * sets pt once from gdiBlendingAvailable, so a later change of the flag does not reach an existing
 * object. Boxes have a plain fill to fall back on; triangles have none. The arrays are shared
 * scratch space, so each drawing method clears them before it fills them.
 */
#include "bitmap/Tgradient.h"

#include "foundation/r_colour.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <exception>

namespace qv {

using namespace plat::gfx;

bool gdiBlendingAvailable = true;

namespace {

bool gradientFillEntry(DC& dc, const TRIVERTEX* vertices, uint32_t count, const void* mesh,
                       uint32_t meshCount, uint32_t mode) {
    // The mesh arrives untyped, so mode alone decides how it is read: meshCount counts triangles
    // or rectangles, not bytes, and a mode that does not match the array would misread it.
    if (!vertices || !mesh)
        return false;
    const std::span<const TRIVERTEX> v(vertices, count);
    if (mode == GRADIENT_FILL_TRIANGLE)
        return dc.gradientFill(v, std::span<const GRADIENT_TRIANGLE>(
                                      static_cast<const GRADIENT_TRIANGLE*>(mesh), meshCount));
    return dc.gradientFill(
        v, std::span<const GRADIENT_RECT>(static_cast<const GRADIENT_RECT*>(mesh), meshCount),
        mode);
}

// Shift 0 takes red, 8 green and 16 blue. The byte goes into the high half of the channel, so 0x80
// becomes 0x8000.
COLOR16 channel16(TColor colour, int shift) {
    return static_cast<COLOR16>(((colour >> shift) & 0xFF) << 8);
}

} // namespace

Tgradient::Tgradient() {
    if (gdiBlendingAvailable)
        pt = &gradientFillEntry;
}

int32_t Tgradient::GradientFill(DC& dc, const TRIVERTEX* vertices, uint32_t count, const void* mesh,
                                uint32_t meshCount, uint32_t mode) {
    if (!pt)
        return 0;
    try {
        return pt(dc, vertices, count, mesh, meshCount, mode) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

void Tgradient::sc(int32_t index, int32_t x, int32_t y, TColor colour) {
    if (index < 0)
        return;
    const auto i = static_cast<std::size_t>(index);
    // Growing keeps the vertices already set and zeroes those skipped, but may move the array, so
    // no pointer into corners may be held across a call.
    if (corners.size() <= i)
        corners.resize(i + 1);
    TRIVERTEX& v = corners[i];
    v.x = x;
    v.y = y;
    v.Red = channel16(colour, 0);
    v.Green = channel16(colour, 8);
    v.Blue = channel16(colour, 16);
    v.Alpha = 0xFF00;
}

void Tgradient::tr(int32_t index, uint32_t first, uint32_t second, uint32_t third) {
    if (index < 0)
        return;
    const auto i = static_cast<std::size_t>(index);
    if (tri.size() <= i)
        tri.resize(i + 1);
    tri[i] = GRADIENT_TRIANGLE{first, second, third};
}

void Tgradient::boxFill(Canvas& canvas, const TRect& box, TColor c1, TColor c2, uint32_t mode) {
    DC* dc = canvas.handle();
    if (!dc)
        return;
    corners.clear();
    sc(0, box.left, box.top, c1);
    sc(1, box.right, box.bottom, c2);
    // The rectangle names vertices 0 and 1, the top left and bottom right corners; mode decides
    // along which axis the colours run.
    const GRADIENT_RECT rect{0, 1};
    const int32_t done = GradientFill(*dc, corners.data(), 2, &rect, 1, mode);
    corners.clear();
    if (done != 0)
        return;
    const TColor mid = r_colour::FadeColour(c1, c2, 50);
    // A negative mid colour is no colour to paint with, so the box is then left as it is.
    if (mid >= 0)
        dc->fillRect(box, Brush::solid(mid));
}

void Tgradient::gradBox(Canvas& canvas, const TRect& box, TColor colourTop, TColor colourBottom) {
    if (box.top < box.bottom)
        boxFill(canvas, box, colourTop, colourBottom, GRADIENT_FILL_RECT_V);
}

void Tgradient::gradBoxH(Canvas& canvas, const TRect& box, TColor colourLeft, TColor colourRight) {
    boxFill(canvas, box, colourLeft, colourRight, GRADIENT_FILL_RECT_H);
}

void Tgradient::triangleFill(Canvas& canvas) {
    if (DC* dc = canvas.handle(); dc && !tri.empty())
        GradientFill(*dc, corners.data(), static_cast<uint32_t>(corners.size()), tri.data(),
                     static_cast<uint32_t>(tri.size()), GRADIENT_FILL_TRIANGLE);
    // Cleared even when there was no device context, so that leftovers never join the next fill.
    corners.clear();
    tri.clear();
}

void Tgradient::gradepoly(Canvas& canvas, std::span<const TPoint> points, int32_t seedx,
                          int32_t seedy, TColor edgeColour, TColor seedColour) {
    corners.clear();
    tri.clear();
    if (points.size() < 2)
        return;
    const auto count = static_cast<int32_t>(points.size());
    for (int32_t i = 0; i < count; ++i)
        sc(i, points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y,
           edgeColour);
    // The seed takes the number after the last point. With 4 points it is vertex 4 and the
    // triangles are (0,4,1), (1,4,2) and (2,4,3).
    sc(count, seedx, seedy, seedColour);
    const auto seed = static_cast<uint32_t>(count);
    for (int32_t i = 0; i + 1 < count; ++i)
        tr(i, static_cast<uint32_t>(i), seed, static_cast<uint32_t>(i + 1));
    triangleFill(canvas);
}

void Tgradient::GradientTriangle(Canvas& canvas, int32_t x1, int32_t y1, TColor c1, int32_t x2,
                                 int32_t y2, TColor c2, int32_t x3, int32_t y3, TColor c3) {
    corners.clear();
    tri.clear();
    sc(0, x1, y1, c1);
    sc(1, x2, y2, c2);
    sc(2, x3, y3, c3);
    sc(3, x1, y1, c1);
    tr(0, 0, 1, 2);
    triangleFill(canvas);
}

} // namespace qv
