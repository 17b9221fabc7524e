#pragma once

// Checks that an operation grows no faster than n log n: it is timed at two sizes and the ratio
// of the times is compared with the growth n log n would give, through the shared growth check
// (processor time of this thread, sizes taking turns, a passed bound measured once more).

#include "support/TimeRatio.h"

#include <cmath>
#include <cstddef>
#include <functional>

namespace qv::testing_growth {

// prepare(n) builds the input of size n (untimed) and answers the call to time.
using Tprepare = std::function<std::function<void()>(size_t)>;

// Fails when the time at 16n exceeds three times what n log n growth from the time at n allows
// (a quadratic path gives 256 where n log n gives about 20).
inline void expectNLogNGrowth(const Tprepare& prepare, size_t n, int runs = 3) {
    const double factor = 16;
    const double bound =
        3 * factor * std::log2(factor * static_cast<double>(n)) / std::log2(static_cast<double>(n));
    const auto at = [&](size_t size) {
        return [&prepare, size] { return qv::test::cpuSeconds(prepare(size)); };
    };
    qv::test::expectRatioBelow(at(n), at(16 * n), bound, runs, "n = " + std::to_string(n));
}

} // namespace qv::testing_growth
