#pragma once

// What the coordinate benchmarks share: one benchmark per system, way and method, named
// "<system>/<ours|proj_trans>/<forward|reverse>", and the table of each system's times with
// PROJ's time over ours.

#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace qv::bench {

// Registers every pair; run(state, system index, forward, ours) times one.
inline void registerProjPairs(const std::vector<std::string>& systems,
                              std::function<void(benchmark::State&, std::size_t, bool, bool)> run) {
    for (std::size_t i = 0; i < systems.size(); ++i)
        for (const bool forward : {true, false})
            for (const bool ours : {true, false}) {
                const std::string name = systems[i] + "/" + (ours ? "ours" : "proj_trans") + "/" +
                                         (forward ? "forward" : "reverse");
                benchmark::RegisterBenchmark(name.c_str(), [i, forward, ours,
                                                            run](benchmark::State& st) {
                    run(st, i, forward, ours);
                })->Unit(benchmark::kMillisecond);
            }
}

// Each system's time both ways, and PROJ's time over ours.
inline void printProjTable(const std::vector<std::string>& systems, const Times& ms) {
    std::printf("\n%-10s %-8s %12s %14s %14s\n", "system", "way", "ours ms", "proj_trans ms",
                "PROJ/ours");
    for (const std::string& s : systems)
        for (const char* way : {"forward", "reverse"}) {
            const double ours = ms[s + "/ours/" + way];
            const double proj = ms[s + "/proj_trans/" + way];
            std::printf("%-10s %-8s %12.1f %14.1f %14.2f\n", s.c_str(), way, ours, proj,
                        peerOverOurs(proj, ours));
        }
}

} // namespace qv::bench
