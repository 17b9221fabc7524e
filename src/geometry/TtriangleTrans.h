#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>

namespace qv {

// Affine mapping between two triangles. A point of the source triangle S1, S2, S3 is written in
// the triangle's own coordinates, P = S1 + u2 * (S2 - S1) + u3 * (S3 - S1), and rebuilt from the
// same (u2, u3) in a destination triangle. The source triangle must not be degenerate (three
// points on one line or two equal points): its decomposition then gives infinities or NaN.
//
// Walking the pixels of a triangle clipped to a view box, which reports each pixel through
// (pendingX, pendingY) to an event, waits for the platform's polygon regions.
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
};

} // namespace qv
