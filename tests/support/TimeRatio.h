#pragma once

// Growth checks by the ratio of the times at two sizes: absolute times say nothing on a shared,
// sanitised build, the ratio of two sizes does. The work is timed on the thread's own processor
// clock, which other work on the machine cannot advance; work done on other threads of the process
// on the process's processor clock, under the same turns and second look.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>

namespace qv::test {

// The processor seconds this thread has used so far.
inline double threadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The processor seconds of one call on this thread.
inline double cpuSeconds(const std::function<void()>& run) {
    const double start = threadCpuNow();
    run();
    return threadCpuNow() - start;
}

// The processor seconds of one call on all of this process's threads, for work that it hands to
// other threads: unlike the wall clock, other programs on a loaded machine cannot advance it.
inline double processCpuSeconds(const std::function<void()>& run) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    run();
    return now() - start;
}

// One measured run: it prepares what it needs untimed and answers the seconds of the timed part
// (through cpuSeconds, or processCpuSeconds where the work is on other threads).
using Tmeasure = std::function<double()>;

// The fastest `large` over the fastest `small` of `runs` measurements each, the two taking turns
// so that both meet the same load (a busy machine still slows the caches and memory of a run). A
// floor of a tenth of a millisecond keeps timer noise on a tiny first run out of the ratio.
inline double fastestRatio(const Tmeasure& small, const Tmeasure& large, int runs,
                           double& smallSeconds, double& largeSeconds) {
    smallSeconds = HUGE_VAL;
    largeSeconds = HUGE_VAL;
    for (int r = 0; r < runs; ++r) {
        smallSeconds = std::min(smallSeconds, small());
        largeSeconds = std::min(largeSeconds, large());
    }
    return largeSeconds / std::max(smallSeconds, 1e-4);
}

// Fails when the ratio reaches `bound`, and answers the ratio. A ratio past the bound is measured
// once more before the test fails: a path that grows too fast exceeds it every time, a burst of
// other work seldom twice.
inline double expectRatioBelow(const Tmeasure& small, const Tmeasure& large, double bound,
                               int runs = 3, const std::string& what = {}) {
    double s = 0;
    double l = 0;
    double ratio = fastestRatio(small, large, runs, s, l);
    if (ratio >= bound)
        ratio = fastestRatio(small, large, runs, s, l);
    EXPECT_LT(ratio, bound) << what << (what.empty() ? "" : ": ") << s << " s against " << l
                            << " s";
    return ratio;
}

// The same for two calls timed whole on this thread's processor clock.
inline double timeRatio(const std::function<void()>& small, const std::function<void()>& large,
                        int runs, double& smallSeconds, double& largeSeconds) {
    return fastestRatio([&] { return cpuSeconds(small); }, [&] { return cpuSeconds(large); }, runs,
                        smallSeconds, largeSeconds);
}

inline void expectTimeRatioBelow(const std::function<void()>& small,
                                 const std::function<void()>& large, double bound, int runs = 3,
                                 const std::string& what = {}) {
    (void)expectRatioBelow([&] { return cpuSeconds(small); }, [&] { return cpuSeconds(large); },
                           bound, runs, what);
}

} // namespace qv::test
