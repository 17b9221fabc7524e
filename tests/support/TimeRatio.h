#pragma once

// Growth checks by the ratio of the times at two sizes: absolute times say nothing on a shared,
// sanitised build, the ratio of two sizes does. The work is timed on the thread's own processor
// clock, which other work on the machine cannot advance; work done on other threads of the process
// on the process's processor clock, under the same turns and second look.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// Each sample gathers at least this much timed work. A run of a few milliseconds fits inside one
// turn of the scheduler: on a busy machine the fastest of a few such runs meets a quiet moment
// far more often than a long run does, so a ratio of a short run to a long one grows with the
// load. Samples of like length meet the load alike, and a mean over several turns is steadier
// than any one of them.
inline constexpr double kSampleSeconds = 0.03;

// The mean seconds of one measurement over a sample of at least kSampleSeconds of timed work, the
// measurement repeated as often as that needs. The untimed preparations a measurement makes are
// held to a bounded share: the repeats stop once this thread has spent four samples' worth.
inline double sampleSeconds(const Tmeasure& measure) {
    const double began = threadCpuNow();
    double timed = 0;
    int count = 0;
    do {
        timed += measure();
        ++count;
    } while (timed < kSampleSeconds && threadCpuNow() - began < 4 * kSampleSeconds);
    return timed / count;
}

// The fastest `large` over the fastest `small` of `runs` samples each, the two taking turns so
// that both meet the same load (a busy machine still slows the caches and memory of a run). A
// floor of a tenth of a millisecond keeps timer noise on a tiny small side out of the ratio.
inline double fastestRatio(const Tmeasure& small, const Tmeasure& large, int runs,
                           double& smallSeconds, double& largeSeconds) {
    smallSeconds = HUGE_VAL;
    largeSeconds = HUGE_VAL;
    for (int r = 0; r < runs; ++r) {
        smallSeconds = std::min(smallSeconds, sampleSeconds(small));
        largeSeconds = std::min(largeSeconds, sampleSeconds(large));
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
    std::printf("[ timing   ] %s%sratio %.2f against a bound of %.2f (%.4f s against %.4f s)\n",
                what.c_str(), what.empty() ? "" : ": ", ratio, bound, s, l);
    EXPECT_LT(ratio, bound) << what << (what.empty() ? "" : ": ") << s << " s against " << l
                            << " s";
    return ratio;
}

// The same for two calls timed whole on this thread's processor clock.
inline void expectTimeRatioBelow(const std::function<void()>& small,
                                 const std::function<void()>& large, double bound, int runs = 3,
                                 const std::string& what = {}) {
    (void)expectRatioBelow([&] { return cpuSeconds(small); }, [&] { return cpuSeconds(large); },
                           bound, runs, what);
}

} // namespace qv::test
