#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

namespace qv {

// Operations on the program's shared growable arrays (global `util`).
class Tutil : public plat::TObject {
public:
    QV_CLASS_NAMES(Tutil, "r_base")

    // While false, the point forms of add refuse a point equal to the last point.
    bool allowduplicates = false;
};

} // namespace qv
