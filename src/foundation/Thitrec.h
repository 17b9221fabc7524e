#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>

namespace qv {

// One result of a hit test: which object, part and vertex, where, and what kind of hit. Hit lists
// (ThitList) hold them; the polyline toolbox owns one that its point tests fill. A new record is
// all zeros.
//
// Hit type bits: 1 inside a ring or polygon, 2 on a segment within the snap distance, 4 at a
// vertex, 8 the first vertex, 16 the last vertex, 32 a one-point line within snap, 36 a point
// object; several are added together.
class Thitrec : public plat::TObject {
public:
    QV_CLASS_NAMES(Thitrec, "r_base")

    // Where the record came from: the hit tests of an object collection store its address.
    std::intptr_t tag = 0;
    int32_t styleDef = 0;
    double x = 0;
    double y = 0;
    // Position along the hit segment, 0 at a vertex.
    double u = 0;
    bool newvertex = false;
    int32_t hittype = 0;
    int32_t eventType = 0;
    // The vertex, or the first vertex of the hit segment, in the hit part.
    int32_t vertex = 0;
    // The part (ring) of the hit object.
    int32_t loop = 0;
    int32_t index = 0;
    int32_t obType = 0;
    int32_t uid = 0;
    int32_t layerIndex = 0;
    bool isNewVertex = false;
    bool isControl = false;
    // Index in allhits of the closest candidate.
    int32_t closest = 0;
    // Candidates found by the test: vertex, position and distance.
    Txyzvalues allhits;
    // The geometry carried with the hit.
    TpolyXyValues xy;

    // Empties xy and allhits, zeroes closest, hittype and obType, sets uid and layerIndex to -1
    // and clears the new-vertex and control flags; position, vertex, loop, index and tag stay.
    void clear();
    // Copies every field but styleDef and newvertex, the lists as copies of their own.
    void assign(const Thitrec& source);
    // The same kind of hit on the same object: hittype, uid and obType are equal.
    [[nodiscard]] bool isSame(const Thitrec& source) const;
};

} // namespace qv
