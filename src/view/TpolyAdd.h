#pragma once

#include "foundation/TqvObject.h"

namespace qv {

// The polygon overlay engine of the brush and cutter tools. The overlay engine itself is not
// built yet: the live layer display only creates and frees this placeholder so that the tools
// find an instance where they expect one.
class TpolyAdd : public TqvObject {
public:
    QV_CLASS_NAMES(TpolyAdd, "r_polyAdd")
};

} // namespace qv
