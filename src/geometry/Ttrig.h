#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

namespace qv {

// Plane trigonometry with the process-wide equality tolerance (global `trig`).
class Ttrig : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttrig, "r_Geom")

    Ttrig();

    double defEquality = 0.000001;
    double equality = 0.000001;
    double xc = 0;
    double yc = 0;
    double u = 0;
};

extern Ttrig* trig;

// Fills the services object's hooks so that it creates and frees `trig`.
void registerGeometryServices();

} // namespace qv
