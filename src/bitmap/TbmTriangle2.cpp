/*
 * Stretches a source picture over a four-cornered target by cutting it along the P2–P4 diagonal
 * and painting two triangles. The Draw and drawTriangle forms all end in doDrawTriangle, which
 * refits the shared planes xpm and ypm for the triangle at hand, walks its clipped region and
 * samples the source at each pixel. The result goes to onPixel or to the destination passed in. A
 * source has to be set before drawing, and because the planes and pending fields belong to the
 * object, one drawing has to finish before the next begins.
 */
#include "bitmap/TbmTriangle2.h"

#include "bitmap/Tbm24.h"
#include "geometry/r_Geom3D.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <vector>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

TbmTriangle2::TbmTriangle2()
    : xpm(std::make_unique<TplaneMin>()), ypm(std::make_unique<TplaneMin>()) {}

TbmTriangle2::~TbmTriangle2() = default;

void TbmTriangle2::setBM(Bitmap* value) {
    // A refused bitmap clears fbm instead of keeping the previous one, so drawing then falls back
    // to fbm24 if that is set.
    fbm = value && value->format() == PixelFormat::Bgr24 && !value->empty() ? value : nullptr;
    pt02 = fbm ? fbm->bits() : nullptr;
    rowL2 = fbm ? static_cast<int32_t>(fbm->stride()) : 0;
}

void TbmTriangle2::Draw(Tbm24& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                        int32_t y3, int32_t x4, int32_t y4) {
    // Both triangles contain P2 and P4 with the same source corners, top-right and bottom-left, so
    // the two mappings agree along the shared diagonal and the picture continues across it.
    drawTriangle(dest, x1, y1, x2, y2, x4, y4, true);
    drawTriangle(dest, x2, y2, x3, y3, x4, y4, false);
}

void TbmTriangle2::Draw(Bitmap& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                        int32_t y3, int32_t x4, int32_t y4) {
    drawTriangle(dest, x1, y1, x2, y2, x4, y4, true);
    drawTriangle(dest, x2, y2, x3, y3, x4, y4, false);
}

void TbmTriangle2::Draw(plat::gfx::Canvas& canvas, TRect canvasBox, int32_t x1, int32_t y1,
                        int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    doDrawTriangle(&canvas, canvasBox, nullptr, nullptr, x1, y1, x2, y2, x4, y4, true);
    doDrawTriangle(&canvas, canvasBox, nullptr, nullptr, x2, y2, x3, y3, x4, y4, false);
}

void TbmTriangle2::Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        int32_t x4, int32_t y4) {
    doDrawTriangle(nullptr, TRect{}, nullptr, nullptr, x1, y1, x2, y2, x4, y4, true);
    doDrawTriangle(nullptr, TRect{}, nullptr, nullptr, x2, y2, x3, y3, x4, y4, false);
}

void TbmTriangle2::drawTriangle(Tbm24& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                int32_t x3, int32_t y3, bool upper) {
    doDrawTriangle(nullptr, TRect{}, &dest, nullptr, x1, y1, x2, y2, x3, y3, upper);
}

void TbmTriangle2::drawTriangle(Bitmap& dest, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                int32_t x3, int32_t y3, bool upper) {
    // The pixel write below steps 3 bytes per pixel, so any other format is ignored silently.
    if (dest.format() != PixelFormat::Bgr24)
        return;
    doDrawTriangle(nullptr, TRect{}, nullptr, &dest, x1, y1, x2, y2, x3, y3, upper);
}

void TbmTriangle2::doDrawTriangle(plat::gfx::Canvas* canvas, TRect canvasBox, Tbm24* dest24,
                                  Bitmap* destBm, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  int32_t x3, int32_t y3, bool upper) {
    double W = 0;
    double H = 0;
    // fbm wins when both sources are set. With neither, W and H stay 0 and nothing is drawn.
    if (fbm) {
        W = fbm->width();
        H = fbm->height();
    } else if (fbm24) {
        W = fbm24->width();
        H = fbm24->height();
    }
    if (W <= 0 || H <= 0)
        return;
    // The flag says which source corners the three points stand for: top-left, top-right,
    // bottom-left for upper, otherwise top-right, bottom-right, bottom-left. For example, a 100 x
    // 50 source with upper corners (0,0), (200,0), (0,100) gives x/2 and y/2, so pixel (50,20)
    // samples (25,10).
    if (upper) {
        xpm->init(x1, y1, 0, x2, y2, W, x3, y3, 0);
        ypm->init(x1, y1, 0, x2, y2, 0, x3, y3, H);
    } else {
        xpm->init(x1, y1, W, x2, y2, W, x3, y3, 0);
        ypm->init(x1, y1, 0, x2, y2, H, x3, y3, H);
    }

    // The clip: clipBox, cut to a destination bitmap's bounds; else the destination's bounds.
    TRect clip;
    TRect bounds;
    bool hasBounds = true;
    if (destBm)
        bounds = {0, 0, destBm->width(), destBm->height()};
    else if (dest24)
        bounds = {0, 0, dest24->width(), dest24->height()};
    else if (canvas)
        bounds = canvasBox;
    else
        hasBounds = false;
    // Intersecting keeps the direct writes below inside the bitmap: a clipBox of 50,50 to 150,150
    // on a 100 x 80 destination becomes 50,50 to 100,80.
    if (clipBox)
        clip = hasBounds ? TRect::intersect(*clipBox, bounds) : *clipBox;
    else
        clip = bounds;
    if (clip.isEmpty())
        return;

    plat::gfx::Region screenRg(clip);
    plat::gfx::Region rg =
        plat::gfx::Region::polygon({{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}}, plat::gfx::ALTERNATE);
    // A triangle that misses the clip completely ends here, before any sampling.
    if (rg.combine(rg, screenRg, plat::gfx::RGN_AND) == plat::gfx::NULLREGION)
        return;

    for (const TRect& r : rg.rects())
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                // The planes are evaluated at the whole-number pixel position, with no half-pixel
                // added.
                const double sx = xpm->z(x, y);
                const double sy = ypm->z(x, y);
                Tbgr c;
                if (fbm)
                    getBMPixel(sx, sy, c.r, c.g, c.b);
                else
                    fbm24->getPixelD(sx, sy, c.r, c.g, c.b);
                // The callback takes precedence even when a destination was passed, which then
                // only supplies bounds. The pending fields are overwritten for the next pixel, so
                // the handler must use them during the call.
                if (onPixel) {
                    pendingX = x;
                    pendingY = y;
                    pendingC = c;
                    onPixel(this);
                } else if (destBm) {
                    uint8_t* p = destBm->scanLine(y) + static_cast<std::ptrdiff_t>(x) * 3;
                    p[0] = c.b;
                    p[1] = c.g;
                    p[2] = c.r;
                } else if (dest24) {
                    dest24->setPixel(x, y, c);
                } else if (canvas) {
                    canvas->setPixels(x, y, plat::gfx::RGB(c.r, c.g, c.b));
                }
            }
}

void TbmTriangle2::getBMPixel(double x, double y, uint8_t& r, uint8_t& g, uint8_t& b) const {
    if (!fbm) {
        r = g = b = 255;
        return;
    }
    const int32_t w = fbm->width();
    const int32_t h = fbm->height();
    auto pixel = [&](int32_t col, int32_t row) {
        // Clamping each neighbour repeats the border pixel: with w = 4 and x = 3.5, columns 3 and
        // 4 both read column 3.
        col = std::clamp(col, 0, w - 1);
        row = std::clamp(row, 0, h - 1);
        const uint8_t* p = fbm->scanLine(row) + static_cast<std::ptrdiff_t>(col) * 3;
        return Tbgr{p[0], p[1], p[2]};
    };
    auto mix = [](Tbgr a, Tbgr c2, double t) {
        // The difference is taken as a signed int, so falling values work too: 100 towards 50 at
        // 0.25 is 87.5, stored as 87.
        auto ch = [t](uint8_t u, uint8_t v) {
            return static_cast<uint8_t>(std::clamp(plat::trunc32(u + (v - u) * t), 0, 255));
        };
        return Tbgr{ch(a.b, c2.b), ch(a.g, c2.g), ch(a.r, c2.r)};
    };
    const int32_t ix = plat::trunc32(x);
    const int32_t iy = plat::trunc32(y);
    const double fx = plat::frac(x);
    const double fy = plat::frac(y);
    Tbgr c = pixel(ix, iy);
    // Blends along the row first, then between rows, and reads a neighbour only when its fraction
    // is above zero. With 0 and 100 above, 100 and 200 below and both fractions 0.5, the rows give
    // 50 and 150, and the result is 100.
    if (fx > 0 || fy > 0) {
        Tbgr c2;
        if (fy > 0)
            c2 = pixel(ix, iy + 1);
        if (fx > 0) {
            c = mix(c, pixel(ix + 1, iy), fx);
            if (fy > 0)
                c2 = mix(c2, pixel(ix + 1, iy + 1), fx);
        }
        if (fy > 0)
            c = mix(c, c2, fy);
    }
    r = c.r;
    g = c.g;
    b = c.b;
}

} // namespace qv
