#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

// Affine mapping between two triangles. A point of the source triangle S1, S2, S3 is written in
// the triangle's own coordinates, P = S1 + u2 * (S2 - S1) + u3 * (S3 - S1), and rebuilt from the
// same (u2, u3) in a destination triangle. The source triangle must not be degenerate (three
// points on one line or two equal points): its decomposition then gives infinities or NaN.
//
// The pixel walk reports the pixels of a triangle clipped to a view box one by one through
// (pendingX, pendingY). Its pixels are those the polygon fill paints (pixel centres inside, left
// and top edges in, right and bottom edges out), so two triangles that share an edge visit each
// pixel along it once between them.
class TtriangleTrans : public TqvObject {
public:
    QV_CLASS_NAMES(TtriangleTrans, "r_Geom")

    TtriangleTrans() = default;

    // The source triangle.
    double sx1 = 0;
    double sy1 = 0;
    double sx2 = 0;
    double sy2 = 0;
    double sx3 = 0;
    double sy3 = 0;
    // Its edge vectors S2 - S1 and S3 - S1.
    double dx2 = 0;
    double dy2 = 0;
    double dx3 = 0;
    double dy3 = 0;
    // The coordinates of the last point decomposed.
    double u2 = 0;
    double u3 = 0;
    // The pixel being reported by the pixel walk.
    int32_t pendingX = 0;
    int32_t pendingY = 0;

    // Sets the source triangle and its edge vectors.
    void initSource(double x1, double y1, double x2, double y2, double x3, double y3);
    // Sets u2 and u3 for the point.
    void getU(double inx, double iny);
    // Decomposes the point in the source triangle and rebuilds it in the destination triangle.
    void transform(double inx, double iny, double& x, double& y, double x1, double y1, double x2,
                   double y2, double x3, double y3);
    // The same, also carrying a third value.
    void transform(double inx, double iny, double& x, double& y, double& z, double x1, double y1,
                   double z1, double x2, double y2, double z2, double x3, double y3, double z3);
    // The value interpolated from the corner values after decomposing the point, or with the
    // current u2 and u3.
    [[nodiscard]] double getV(double inx, double iny, double v1, double v2, double v3);
    [[nodiscard]] double getV(double v1, double v2, double v3) const;
    // Makes the pixel triangle the source triangle, then raises onPixel (with this object as
    // sender) for each of its pixels inside viewBox, rectangle by rectangle of the region the
    // pixels form, each row from top to bottom and left to right; pendingX and pendingY hold the
    // pixel during the call. Nothing happens when onPixel is not set.
    void pixelTri(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  const TRect& viewBox, const TNotifyEvent& onPixel);
};

} // namespace qv
