#include "geometry/TlineMan.h"

#include "foundation/r_base.h"
#include "geometry/Tclipper.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

namespace qv {

TlineMan* lineman = nullptr;

TlineMan& toolbox() {
    if (!lineman)
        lineman = new TlineMan();
    return *lineman;
}

// A companion that cannot be made is reported with the step mark reached; construction completes
// without it and without those after it. The unit-wide clipper is made unbound to this toolbox (it
// works with the global `lineman`), so it stays valid when this toolbox is freed.
TlineMan::TlineMan() {
    try {
        seterr("b2");
        polyIntersect = std::make_unique<TpolyIntersect>(*this);
        seterr("b3");
        curve = std::make_unique<Tsinuous>();
        if (!clipper)
            clipper = new Tclipper();
    } catch (const std::exception&) {
        r_base::yo(ClassName() + ".create " + ferr);
    }
}

TlineMan::~TlineMan() {
    polyIntersect.reset();
    curve.reset();
}

} // namespace qv
