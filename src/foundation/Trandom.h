#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>

namespace qv {

// Repeatable pseudo-random sequences, one per integer id. Each sequence is the class library's
// linear congruential generator (state = state x 134775813 + 1 modulo 2^32) with its own state;
// a new id starts from `defStartSeed`, which grows by one for every id, so the numbers depend
// only on the start seed and on the order in which ids are first used.
class Trandom : public plat::TObject {
public:
    QV_CLASS_NAMES(Trandom, "r_base")

    Trandom() = default;
    ~Trandom() override;

    uint32_t currentId = UINT32_MAX; // the id asked for last, -1 when none
    uint32_t lastIndex = UINT32_MAX; // index of that id's sequence, -1 when none
    int32_t defStartSeed = 1;        // the seed the next new sequence gets
    Tpoints pt;                      // per sequence: x the id, y the 32-bit state

    void setStartSeed(int32_t seed) { defStartSeed = seed; }
    // The index of the id's sequence in `pt`, made when missing.
    uint32_t getIndex(int32_t id);
    // The next whole number of the id's sequence, 0 to range - 1 (range taken as unsigned).
    int32_t RandomI(int32_t id, int32_t range);
    // The next real of the id's sequence, at least 0 and below 1.
    double RandomD(int32_t id);
    double value(int32_t id) { return RandomD(id); }
    int32_t value(int32_t id, int32_t range) { return RandomI(id, range); }
    // Drops every sequence; the next new one starts from the seed 1 again.
    void clear();

private:
    // Advances the id's state and returns the new one.
    uint32_t step(int32_t id);
};

} // namespace qv
