/*
 * Nulls each global before deleting its object, so nothing reaches it during destruction.
 */
#include "geometry/r_Geom.h"

#include "geometry/Tclipper.h"
#include "geometry/TlineMan.h"

namespace qv::r_Geom {

void finalization() {
    Tclipper* c = clipper;
    clipper = nullptr;
    delete c;
    TlineMan* l = lineman;
    lineman = nullptr;
    delete l;
}

} // namespace qv::r_Geom
