#pragma once

// Squaring the corners of polygons in place. Every polygon gets one dominant direction m, the
// length-weighted mean of its segments' bearings folded into a quarter turn; each edge is turned
// to m or to a right angle to it, vertices on straight runs are removed, and each corner is
// moved to where its two turned edges meet.
//
// Bearings are radians clockwise from +y (atan2(dx, dy)); a bearing's tangent is a slope dx/dy.

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

namespace qv {

class TgobArray;

class TpolySquare : public TqvObject {
public:
    QV_CLASS_NAMES(TpolySquare, "r_VecTidy")

    TpolySquare() = default;

    // Squares every polygon of g in place; other objects are left alone. A polygon whose
    // segments have no length at all, and a ring that would keep fewer than four vertices, stay
    // as they were.
    void load(TgobArray& g);
    // Moves (x, y) to the crossing of the line through (M1x, M1y) with bearing A1 and the line
    // through (M2x, M2y) with bearing A2. Nothing moves when either bearing is within 0.0001 of
    // a quarter turn's multiple (an axis-parallel edge) or the two are parallel.
    void adjustCorner(double& x, double& y, double M1x, double M1y, double A1, double M2x,
                      double M2y, double A2) const;

private:
    void squareRings(TpolyXyValues& rings);
};

} // namespace qv
