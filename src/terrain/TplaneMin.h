#pragma once

#include "foundation/TqvObject.h"

namespace qv {

// A plane z = f(x, y) through three points. Three equal heights give a flat plane; three points
// in one vertical plane (C = 0) give a vertical plane, whose z is 0 everywhere.
class TplaneMin : public TqvObject {
public:
    QV_CLASS_NAMES(TplaneMin, "r_terrain")

    using TqvObject::TqvObject;

    double flatZ = 0;
    bool isFlat = false;
    bool isVertical = false;
    double A = 0;
    double B = 0;
    double C = 0;
    double D = 0;

    void init(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
              double y3, double z3);
    [[nodiscard]] double z(double x, double y) const;
};

} // namespace qv
