#include "geometry/TlineMan.h"

#include "foundation/r_base.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

namespace qv {

TlineMan* lineman = nullptr;

// A companion that cannot be made is reported with the step mark reached; construction completes
// without it.
TlineMan::TlineMan() {
    try {
        seterr("b2");
        polyIntersect = std::make_unique<TpolyIntersect>(*this);
    } catch (const std::exception&) {
        r_base::yo(ClassName() + ".create " + ferr);
    }
}

TlineMan::~TlineMan() {
    polyIntersect.reset();
}

} // namespace qv
