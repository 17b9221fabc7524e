#include "foundation/Trandom.h"

namespace qv {

Trandom::~Trandom() {
    clear();
}

uint32_t Trandom::getIndex(int32_t id) {
    const auto uid = static_cast<uint32_t>(id);
    // The shortcut needs a sequence behind it: before any sequence exists, currentId is -1 too,
    // and the id -1 must then get a sequence of its own rather than the index -1.
    if (uid == currentId && lastIndex < pt.size())
        return lastIndex;
    std::size_t i = 0;
    while (i < pt.size() && pt[i].x != id)
        ++i;
    if (i == pt.size()) {
        pt.push_back(TPoint{id, defStartSeed});
        defStartSeed = static_cast<int32_t>(static_cast<uint32_t>(defStartSeed) + 1u);
    }
    lastIndex = static_cast<uint32_t>(i);
    currentId = uid;
    return lastIndex;
}

uint32_t Trandom::step(int32_t id) {
    TPoint& p = pt[getIndex(id)];
    const uint32_t state = static_cast<uint32_t>(p.y) * 134775813u + 1u;
    p.y = static_cast<int32_t>(state);
    return state;
}

int32_t Trandom::RandomI(int32_t id, int32_t range) {
    const uint64_t product = uint64_t{step(id)} * uint64_t{static_cast<uint32_t>(range)};
    return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

double Trandom::RandomD(int32_t id) {
    return step(id) / 4294967296.0;
}

void Trandom::clear() {
    pt.clear();
    currentId = UINT32_MAX;
    lastIndex = UINT32_MAX;
    defStartSeed = 1;
}

} // namespace qv
