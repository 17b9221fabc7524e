/*
 * Converts doubles to integers by rounding or truncating first, then clamping to the target type's
 * range, with NaN giving 0.
 */
#include "platform/base/DelphiMath.h"

#include <limits>

namespace qv::plat {

namespace {
template <class T> T clampTo(double v) {
    if (std::isnan(v))
        return 0;
    constexpr auto lo = static_cast<double>(std::numeric_limits<T>::min());
    // For int64_t this becomes 2^63, one above the real maximum, so the test below must stay >= to
    // keep the cast defined.
    constexpr auto hi = static_cast<double>(std::numeric_limits<T>::max());
    if (v <= lo)
        return std::numeric_limits<T>::min();
    if (v >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}
} // namespace

// Out-of-range values saturate instead of being undefined.
int32_t round32Outside(double v) {
    return clampTo<int32_t>(std::nearbyint(v));
}
int64_t round64(double v) {
    return clampTo<int64_t>(std::nearbyint(v));
}
int32_t trunc32(double v) {
    // For example, -1.9 gives -1 and 3e9 gives 2147483647.
    return clampTo<int32_t>(std::trunc(v));
}

} // namespace qv::plat
