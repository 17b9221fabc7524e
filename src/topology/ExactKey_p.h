#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qv::topo {

// A point by the exact bits of its coordinates, for hashing points that must be equal, not near.
struct ExactKey {
    uint64_t x = 0;
    uint64_t y = 0;
    friend bool operator==(const ExactKey&, const ExactKey&) = default;
};

struct ExactHash {
    std::size_t operator()(const ExactKey& k) const {
        return std::hash<uint64_t>()(k.x * 0x9E3779B97F4A7C15ULL ^ k.y);
    }
};

inline ExactKey exactKey(double x, double y) {
    // -0 and +0 are the same point.
    return {std::bit_cast<uint64_t>(x == 0 ? 0.0 : x), std::bit_cast<uint64_t>(y == 0 ? 0.0 : y)};
}

} // namespace qv::topo
