#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// What a change did to the slots of an object collection: the places it took objects out of, in
// the collection as it was, and the places it put objects in, in the collection as it is, each
// ascending; every other object stayed, in its order. An object changed in place is taken out
// and put in at the same place.
struct TslotChange {
    int32_t before = 0;
    int32_t after = 0;
    std::vector<int32_t> removed;
    std::vector<int32_t> added;

    // Where the object at `place` before the change is after it; -1 for one taken out.
    [[nodiscard]] int32_t moved(int32_t place) const;
    // Whether objects after the first place touched change their places: not so when the places
    // below the smaller count are the same in both lists and every place past it was taken out
    // or put in (objects added or taken out at the end).
    [[nodiscard]] bool shifts() const {
        const int32_t common = std::min(before, after);
        const auto r = std::lower_bound(removed.begin(), removed.end(), common);
        const auto a = std::lower_bound(added.begin(), added.end(), common);
        return !std::equal(removed.begin(), r, added.begin(), a) ||
               removed.end() - r != before - common || added.end() - a != after - common;
    }
};

inline int32_t TslotChange::moved(int32_t place) const {
    const auto r = std::lower_bound(removed.begin(), removed.end(), place);
    if (r != removed.end() && *r == place)
        return -1;
    // Its rank among the objects that stayed, and the place of that rank among the places no
    // added object took: added[j] - j never falls, and the objects added before it are those
    // where it is at most the rank.
    const int32_t rank = place - static_cast<int32_t>(r - removed.begin());
    size_t lo = 0;
    size_t hi = added.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (added[mid] - static_cast<int32_t>(mid) <= rank)
            lo = mid + 1;
        else
            hi = mid;
    }
    return rank + static_cast<int32_t>(lo);
}

} // namespace qv
