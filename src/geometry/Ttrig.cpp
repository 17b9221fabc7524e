#include "geometry/Ttrig.h"

#include "foundation/r_base.h"

namespace qv {

Ttrig* trig = nullptr;

Ttrig::Ttrig() = default;

void registerGeometryServices() {
    serviceHooks().createTrig = [] {
        if (!trig)
            trig = new Ttrig();
    };
    serviceHooks().freeTrig = [] {
        delete trig;
        trig = nullptr;
    };
}

} // namespace qv
