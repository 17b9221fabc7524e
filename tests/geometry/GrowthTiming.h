#pragma once

// Checks that an operation grows no faster than n log n: it is timed at two sizes and the ratio
// of the times is compared with the growth n log n would give. Absolute times say nothing on a
// shared, sanitised build; the ratio of two sizes does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <functional>

namespace qv::testing_growth {

// prepare(n) builds the input of size n (untimed) and answers the call to time.
using Tprepare = std::function<std::function<void()>(size_t)>;

// The seconds one call of the work prepared for size n takes.
inline double timeRun(const Tprepare& prepare, size_t n) {
    const std::function<void()> work = prepare(n);
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    return took.count();
}

// The time at 16n over the time at n. Each size is timed a few times, the two sizes taking turns
// so that both see the same load on a shared machine, and the fastest run of each counts: the
// least disturbed by other work. A floor of a millisecond keeps timer noise on a tiny first run
// out of the ratio.
inline double growthRatio(const Tprepare& prepare, size_t n, int runs, double& small,
                          double& large) {
    small = 1e300;
    large = 1e300;
    for (int r = 0; r < runs; ++r) {
        small = std::min(small, timeRun(prepare, n));
        large = std::min(large, timeRun(prepare, 16 * n));
    }
    return large / std::max(small, 1e-3);
}

// Fails when the time at 16n exceeds three times what n log n growth from the time at n allows
// (a quadratic path gives 256 where n log n gives about 20). A ratio past the bound is measured
// once more before the test fails: a quadratic path exceeds it every time, a burst of other work
// on the machine seldom twice.
inline void expectNLogNGrowth(const Tprepare& prepare, size_t n, int runs = 3) {
    const double factor = 16;
    const double bound =
        3 * factor * std::log2(factor * static_cast<double>(n)) / std::log2(static_cast<double>(n));
    double small = 0;
    double large = 0;
    double ratio = growthRatio(prepare, n, runs, small, large);
    if (ratio >= bound)
        ratio = growthRatio(prepare, n, runs, small, large);
    EXPECT_LT(ratio, bound) << "n = " << n << ": " << small << " s, 16n: " << large << " s";
}

} // namespace qv::testing_growth
