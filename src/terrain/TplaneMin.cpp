/*
 * Fits the plane A x + B y + C z + D = 0 to three points and solves it for z.
 */
#include "terrain/TplaneMin.h"

namespace qv {

void TplaneMin::init(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                     double y3, double z3) {
    isFlat = z1 == z2 && z2 == z3;
    flatZ = z1;
    // Points (0,0,0), (1,0,1) and (0,1,0) give A = -1, B = 0, C = 1 and D = 0, so z = x.
    A = (z2 - z3) * y1 + (z3 - z1) * y2 + (z1 - z2) * y3;
    B = z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
    C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
    D = -(x1 * (z3 * y2 - z2 * y3) + x2 * (z1 * y3 - z3 * y1) + x3 * (z2 * y1 - z1 * y2));
    isVertical = C == 0;
}

double TplaneMin::z(double x, double y) const {
    if (isFlat)
        return flatZ;
    if (C == 0)
        return 0;
    return -(A * x + B * y + D) / C;
}

} // namespace qv
