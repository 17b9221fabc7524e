/*
 * Draws a Twic picture onto a 24-bit bitmap, stretched over a four-cornered outline. setWic comes
 * first: it stores the source corners and loads the pixels, and without a picture nothing is
 * drawn. DrawRotated computes the target corners and hands them to Draw, which splits the outline
 * into two triangles. DrawTriangle keeps the target's buffer details in members, and the triangle
 * walker calls doPixel back, which uses them and isTopRight to fetch and store a colour.
 */
#include "raster/draw/TbmTriangle.h"

#include "bitmap/TrawBitmap24.h"
#include "bitmap/Twic.h"
#include "bitmap/r_ColourBase.h"
#include "foundation/Angles.h"
#include "geometry/TtriangleTrans.h"
#include "platform/base/DelphiMath.h"

#include <cmath>
#include <numbers>

namespace qv {

TbmTriangle::TbmTriangle() : tt(std::make_unique<TtriangleTrans>()) {}

TbmTriangle::~TbmTriangle() = default;

void TbmTriangle::setWic(Twic* value) {
    fwic = value;
    if (!fwic)
        return;
    const int32_t w = fwic->fwidth;
    const int32_t h = fwic->fheight;
    c[0] = {0, 0};
    c[1] = {w, 0};
    c[2] = {w, h};
    c[3] = {0, h};
    fwic->getBuf(0, 0, w, h);
}

void TbmTriangle::DrawRotated(TrawBitmap24& target, int32_t centrex, int32_t centrey, int32_t bmx,
                              int32_t bmy, int32_t width, double clockwiseRotation) {
    if (!fwic || fwic->fwidth <= 0)
        return;
    const double w = fwic->fwidth;
    const double h = fwic->fheight;
    const double r = -clockwiseRotation * std::numbers::pi / 180;
    const double px[4] = {0, w, w, 0};
    const double py[4] = {0, 0, h, h};
    int32_t* out[4][2] = {{&x1, &y1}, {&x2, &y2}, {&x3, &y3}, {&x4, &y4}};
    for (int k = 0; k < 4; ++k) {
        // Corners are measured from the pivot (bmx, bmy) and scaled by width / w, so the height
        // follows in proportion: with w=200 and width=100, a corner 50 pixels away lands 25 away.
        const double dx = px[k] - bmx;
        const double dy = py[k] - bmy;
        const double d = std::hypot(dx, dy) * width / w;
        const double theta = angles::arcTan(dx, dy);
        *out[k][0] = plat::round32(centrex + d * std::sin(theta + r));
        *out[k][1] = plat::round32(centrey + d * std::cos(theta + r));
    }
    Draw(target, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TbmTriangle::Draw(TrawBitmap24& target, int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2,
                       int32_t ax3, int32_t ay3, int32_t ax4, int32_t ay4) {
    isTopRight = true;
    DrawTriangle(target, ax1, ay1, ax2, ay2, ax3, ay3);
    isTopRight = false;
    DrawTriangle(target, ax1, ay1, ax3, ay3, ax4, ay4);
    isTopRight = true;
}

void TbmTriangle::DrawTriangle(TrawBitmap24& target, int32_t ax1, int32_t ay1, int32_t ax2,
                               int32_t ay2, int32_t ax3, int32_t ay3) {
    bm24 = &target;
    pt0B = target.getPt();
    rowLB = target.rowL;
    targetHeight = target.height();
    if (!pt0B || !fwic)
        return;
    const TRect clip{0, 0, target.width(), target.height()};
    tt->pixelTri(ax1, ay1, ax2, ay2, ax3, ay3, clip, TNotifyEvent(this, &TbmTriangle::doPixel));
}

void TbmTriangle::doPixel(plat::TObject*) {
    const int32_t X = tt->pendingX;
    const int32_t Y = tt->pendingY;
    // Draft mode fills only every other pixel, like a chessboard.
    if (draft && (X + Y) % 2 != 0)
        return;
    const TPoint& a = c[0];
    // These corners must match the order in Draw: 0, 1, 2 for the first triangle and 0, 2, 3 for
    // the second.
    const TPoint& b = isTopRight ? c[1] : c[2];
    const TPoint& d = isTopRight ? c[2] : c[3];
    double sx = 0;
    double sy = 0;
    tt->transform(X, Y, sx, sy, a.x, a.y, b.x, b.y, d.x, d.y);
    // Outside the source box the target keeps its colour.
    if (!(sx >= c[0].x && sy >= c[0].y && sx < c[2].x && sy < c[2].y))
        return;
    Tbgr s;
    fwic->getPixelD(s, sx - c[0].x, sy - c[0].y);
    // Rows are stored bottom up: with height 100, Y=0 is row 99.
    uint8_t* p = pt0B + static_cast<ptrdiff_t>(rowLB) * (targetHeight - 1 - Y) + 3 * X;
    if (opacity < 100) {
        // At opacity 25 a target value of 200 and a source value of 100 give 175.
        auto mix = [this](uint8_t t, uint8_t src) {
            return static_cast<uint8_t>(
                std::nearbyint(t + (src - t) * static_cast<double>(opacity) / 100));
        };
        p[0] = mix(p[0], s.b);
        p[1] = mix(p[1], s.g);
        p[2] = mix(p[2], s.r);
    } else {
        p[0] = s.b;
        p[1] = s.g;
        p[2] = s.r;
    }
}

} // namespace qv
