#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

namespace qv {

// Maps points between two four-cornered figures A and B by interpolating along their top and
// bottom edges, and interpolates a value from four corner values.
//
// Corners are numbered 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left. A point of A is
// described by the fraction along the top edge and the fraction along the bottom edge at which
// its x falls, and by its height between those two edge points (0 on the bottom edge, 1 on the
// top edge); the same three numbers pick the point of B. When A is an axis-parallel rectangle
// this is the bilinear mapping of the rectangle onto B. BtoA runs the same rule from B to A and
// is therefore not the inverse of AtoB for a general quadrilateral: the two agree only where the
// edge fractions agree.
class TfourCorners : public plat::TObject {
public:
    QV_CLASS_NAMES(TfourCorners, "r_Geom")

    TfourCorners();

    // The corners of figure A and of figure B, four each.
    Txyvalues a;
    Txyvalues b;
    // Corner values: top-left, top-right, bottom-right, bottom-left.
    double z1 = 0;
    double z2 = 0;
    double z3 = 0;
    double z4 = 0;

    // Set corner 0, 1, 2 or 3 of A to (ax, ay) and of B to (bx, by).
    void setTopLeft(double ax, double ay, double bx, double by);
    void setTopRight(double ax, double ay, double bx, double by);
    void setBottomRight(double ax, double ay, double bx, double by);
    void setBottomLeft(double ax, double ay, double bx, double by);
    // Set the value of corner 0, 1, 2 or 3.
    void setTopLeft(double z);
    void setTopRight(double z);
    void setBottomRight(double z);
    void setBottomLeft(double z);

    // The point of B for the point of A. False, leaving bx and by alone, when a degenerate edge
    // (no width, or top and bottom at one height) gives no finite point.
    bool AtoB(double ax, double ay, double& bx, double& by) const;
    // The point of A for the point of B by the same rule; false as for AtoB.
    bool BtoA(double& ax, double& ay, double bx, double by) const;
    // The value at (ux, uy), ux from left (0) to right (1) and uy from bottom (0) to top (1).
    [[nodiscard]] double getZ(double ux, double uy) const;
};

} // namespace qv
