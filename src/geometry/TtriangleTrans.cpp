#include "geometry/TtriangleTrans.h"

#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/RegionClip.h"

#include <vector>

namespace qv {

void TtriangleTrans::initSource(double x1, double y1, double x2, double y2, double x3, double y3) {
    sx1 = x1;
    sy1 = y1;
    sx2 = x2;
    sy2 = y2;
    sx3 = x3;
    sy3 = y3;
    dx2 = x2 - x1;
    dy2 = y2 - y1;
    dx3 = x3 - x1;
    dy3 = y3 - y1;
}

// An edge straight above or below S1 is handled on its own; otherwise the point's parallels to
// the two edges are cut with the other edge, using the edges' slopes.
void TtriangleTrans::getU(double inx, double iny) {
    if (dx2 == 0) {
        u3 = (inx - sx1) / (sx3 - sx1);
        u2 = (iny - (sy3 - sy1) * u3 - sy1) / (sy2 - sy1);
    } else if (dx3 == 0) {
        u2 = (inx - sx1) / (sx2 - sx1);
        u3 = (iny - (sy2 - sy1) * u2 - sy1) / (sy3 - sy1);
    } else {
        const double g2 = dy2 / dx2;
        const double g3 = dy3 / dx3;
        const double xOn3 = (sy1 - iny + inx * g2 - sx1 * g3) / (g2 - g3);
        u3 = (xOn3 - sx1) / (sx3 - sx1);
        const double xOn2 = (sy1 - iny + inx * g3 - sx1 * g2) / (g3 - g2);
        u2 = (xOn2 - sx1) / (sx2 - sx1);
    }
}

void TtriangleTrans::transform(double inx, double iny, double& x, double& y, double x1, double y1,
                               double x2, double y2, double x3, double y3) {
    getU(inx, iny);
    x = x1 + (x2 - x1) * u2 + (x3 - x1) * u3;
    y = y1 + (y2 - y1) * u2 + (y3 - y1) * u3;
}

void TtriangleTrans::transform(double inx, double iny, double& x, double& y, double& z, double x1,
                               double y1, double z1, double x2, double y2, double z2, double x3,
                               double y3, double z3) {
    transform(inx, iny, x, y, x1, y1, x2, y2, x3, y3);
    z = z1 + (z2 - z1) * u2 + (z3 - z1) * u3;
}

double TtriangleTrans::getV(double inx, double iny, double v1, double v2, double v3) {
    getU(inx, iny);
    return getV(v1, v2, v3);
}

double TtriangleTrans::getV(double v1, double v2, double v3) const {
    return v1 + (v2 - v1) * u2 + (v3 - v1) * u3;
}

void TtriangleTrans::pixelTri(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                              int32_t y3, const TRect& viewBox, const TNotifyEvent& onPixel) {
    if (!onPixel.assigned())
        return;
    initSource(x1, y1, x2, y2, x3, y3);
    using plat::gfx::Region;
    // Only the view's rows are scanned: a triangle far larger than the view (an image at a deep
    // zoom) costs what its visible part does.
    const Region pixels = plat::gfx::polygonRegionIn({{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}},
                                                     plat::gfx::WINDING, viewBox);
    if (pixels.empty())
        return;
    // The rectangles are read out first: the handler may use this object (or walk another
    // triangle) while the walk goes on.
    const std::vector<TRect> rects = pixels.rects();
    for (const TRect& r : rects)
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                pendingY = y;
                pendingX = x;
                onPixel(this);
            }
}

} // namespace qv
