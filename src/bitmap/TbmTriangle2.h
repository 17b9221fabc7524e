#pragma once

#include "bitmap/r_ColourBase.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
} // namespace plat::gfx

class Tbm24;
class TplaneMin;

// Warps a whole source picture onto a quadrilateral of a destination. The quadrilateral P1..P4
// (P1 takes the source's top-left corner, P2 its top-right, P3 its bottom-right, P4 its
// bottom-left) is drawn as the triangles (P1, P2, P4) and (P2, P3, P4). Inside each triangle
// two planes fitted through its corners give every destination pixel its source position
// (x from 0 to W, y from 0 to H, pixel (i, j) starting at (i, j)), where the source is sampled
// bilinearly.
//
// Only the pixels of the triangle's region within the clip are visited: clipBox when set, else
// the destination's bounds (or the canvas box); a clipBox is also cut to the destination
// bitmap's bounds, so no write leaves the destination.
class TbmTriangle2 : public TqvObject {
public:
    QV_CLASS_NAMES(TbmTriangle2, "r_bmTriangle2")

    TbmTriangle2();
    ~TbmTriangle2() override;

    Tbm24* fbm24 = nullptr;
    plat::gfx::Bitmap* fbm = nullptr;
    const uint8_t* pt02 = nullptr;
    int32_t rowL2 = 0;
    std::unique_ptr<TplaneMin> xpm;
    std::unique_ptr<TplaneMin> ypm;
    // Receives every pixel (pendingX, pendingY, pendingC) instead of a destination when set.
    plat::TNotifyEvent onPixel;
    int32_t pendingX = 0;
    int32_t pendingY = 0;
    Tbgr pendingC;
    // Lent by the caller.
    const TRect* clipBox = nullptr;

    [[nodiscard]] plat::gfx::Bitmap* bm() const { return fbm; }
    // A 24-bit bitmap (others are not taken).
    void setBM(plat::gfx::Bitmap* value);
    [[nodiscard]] Tbm24* bm24() const { return fbm24; }
    void set24(Tbm24* value) { fbm24 = value; }

    void Draw(Tbm24& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
              int32_t x4, int32_t y4);
    void Draw(plat::gfx::Bitmap& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
              int32_t y3, int32_t x4, int32_t y4);
    void Draw(plat::gfx::Canvas& canvas, TRect canvasBox, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    // Every pixel goes to onPixel, within clipBox (nothing without one).
    void Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
              int32_t y4);

    void drawTriangle(Tbm24& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                      int32_t y3, bool upper);
    void drawTriangle(plat::gfx::Bitmap& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t x3, int32_t y3, bool upper);
    void doDrawTriangle(plat::gfx::Canvas* canvas, TRect canvasBox, Tbm24* dest24,
                        plat::gfx::Bitmap* destBm, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, bool upper);

    // Bilinear sample of fbm at (x, y), the position clamped into the picture; each channel
    // trunc(a + (b - a) x t). White without a picture.
    void getBMPixel(double x, double y, uint8_t& r, uint8_t& g, uint8_t& b) const;
};

} // namespace qv
