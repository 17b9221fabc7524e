#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qv {

// The count of changes made to any object's bounding box in this process. Indexes over object
// boxes remember the count they were built at: while it stands still, no box anywhere has moved.
// Counting is process-wide, so a count that moved says only that some box may have changed.
inline std::atomic<uint64_t> gobBoxEpoch{0};

// One side of an object's bounding box: reads as a double; a write that changes the stored
// bits advances gobBoxEpoch. Writing the value already held (a box recomputed unchanged) costs
// no epoch, so an index over unchanged boxes stays valid.
class TboxCoord {
public:
    TboxCoord() = default;
    TboxCoord(const TboxCoord& other) = default;
    ~TboxCoord() = default;

    TboxCoord& operator=(double value) {
        if (!sameBits(value)) {
            v = value;
            gobBoxEpoch.fetch_add(1, std::memory_order_relaxed);
        }
        return *this;
    }
    TboxCoord& operator=(const TboxCoord& other) { return *this = other.v; }
    // Stores the value and answers whether the stored bits changed, leaving gobBoxEpoch to the
    // caller: one that sets every side of a box advances it once for the box.
    [[nodiscard]] bool storeUncounted(double value) {
        if (sameBits(value))
            return false;
        v = value;
        return true;
    }
    TboxCoord& operator+=(double d) { return *this = v + d; }
    TboxCoord& operator-=(double d) { return *this = v - d; }
    TboxCoord& operator*=(double d) { return *this = v * d; }
    TboxCoord& operator/=(double d) { return *this = v / d; }

    operator double() const { return v; } // NOLINT(google-explicit-constructor)
    [[nodiscard]] double value() const { return v; }

private:
    [[nodiscard]] bool sameBits(double value) const {
        return std::memcmp(&v, &value, sizeof v) == 0;
    }
    double v = 0;
};

} // namespace qv
