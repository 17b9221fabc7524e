#pragma once

// Growth checks by the ratio of the times at two sizes: absolute times say nothing on a shared,
// sanitised build, the ratio of two sizes does. The work is timed on the thread's own processor
// clock, which other work on the machine cannot advance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>

namespace qv::test {

// The processor seconds of one call on this thread.
inline double cpuSeconds(const std::function<void()>& run) {
    timespec a{};
    timespec b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    run();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) +
           static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

// The time of `large` over the time of `small`. Each runs `runs` times, the two taking turns so
// that both meet the same load (a busy machine still slows the caches and memory of a run), and
// the fastest run of each counts. A floor of a tenth of a millisecond keeps timer noise on a tiny
// first run out of the ratio.
inline double timeRatio(const std::function<void()>& small, const std::function<void()>& large,
                        int runs, double& smallSeconds, double& largeSeconds) {
    smallSeconds = HUGE_VAL;
    largeSeconds = HUGE_VAL;
    for (int r = 0; r < runs; ++r) {
        smallSeconds = std::min(smallSeconds, cpuSeconds(small));
        largeSeconds = std::min(largeSeconds, cpuSeconds(large));
    }
    return largeSeconds / std::max(smallSeconds, 1e-4);
}

// Fails when the ratio reaches `bound`. A ratio past the bound is measured once more before the
// test fails: a path that grows too fast exceeds it every time, a burst of other work seldom twice.
inline void expectTimeRatioBelow(const std::function<void()>& small,
                                 const std::function<void()>& large, double bound, int runs = 3,
                                 const std::string& what = {}) {
    double s = 0;
    double l = 0;
    double ratio = timeRatio(small, large, runs, s, l);
    if (ratio >= bound)
        ratio = timeRatio(small, large, runs, s, l);
    EXPECT_LT(ratio, bound) << what << (what.empty() ? "" : ": ") << s << " s against " << l
                            << " s";
}

} // namespace qv::test
