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

// The fastest of a few runs, in seconds: the least disturbed by other work on the machine.
inline double fastestRun(const Tprepare& prepare, size_t n, int runs = 3) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const std::function<void()> work = prepare(n);
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        best = std::min(best, took.count());
    }
    return best;
}

// Fails when the time at 8n exceeds three times what n log n growth from the time at n allows
// (a quadratic path gives 64 where n log n gives about 9 to 10).
inline void expectNLogNGrowth(const Tprepare& prepare, size_t n) {
    constexpr double factor = 8;
    const double small = fastestRun(prepare, n);
    const double large = fastestRun(prepare, static_cast<size_t>(factor) * n);
    const double expected =
        factor * std::log2(factor * static_cast<double>(n)) / std::log2(static_cast<double>(n));
    // A floor of a millisecond keeps timer noise on a tiny first run out of the ratio.
    const double ratio = large / std::max(small, 1e-3);
    EXPECT_LT(ratio, 3 * expected) << "n = " << n << ": " << small << " s, 8n: " << large << " s";
}

} // namespace qv::testing_growth
