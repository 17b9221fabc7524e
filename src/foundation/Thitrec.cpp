/*
 * Resets, copies and compares hit records field by field, so a new field needs a decision in each
 * of the three methods.
 */
#include "foundation/Thitrec.h"

namespace qv {

void Thitrec::clear() {
    xy.clear();
    allhits.clear();
    closest = 0;
    hittype = 0;
    obType = 0;
    // A cleared record differs from a new one here: uid and layerIndex start at 0 but are cleared
    // to -1.
    uid = -1;
    layerIndex = -1;
    isNewVertex = false;
    isControl = false;
}

void Thitrec::assign(const Thitrec& source) {
    if (&source == this)
        return;
    tag = source.tag;
    x = source.x;
    y = source.y;
    u = source.u;
    hittype = source.hittype;
    eventType = source.eventType;
    vertex = source.vertex;
    loop = source.loop;
    index = source.index;
    uid = source.uid;
    layerIndex = source.layerIndex;
    obType = source.obType;
    closest = source.closest;
    isControl = source.isControl;
    isNewVertex = source.isNewVertex;
    xy = source.xy;
    allhits = source.allhits;
}

// Position, vertex and loop do not count.
bool Thitrec::isSame(const Thitrec& source) const {
    return hittype == source.hittype && uid == source.uid && obType == source.obType;
}

} // namespace qv
