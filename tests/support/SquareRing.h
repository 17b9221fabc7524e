#pragma once

#include "foundation/r_types.h"

namespace qv::test {

// A clockwise (positive) square ring of the given side with its lower left corner at (x, y).
inline Txyvalues square(double x, double y, double side) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}, {x, y}};
}

} // namespace qv::test
