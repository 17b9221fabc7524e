#pragma once

// Work shared among the machine's cores.

#include <algorithm>
#include <cstddef>
#include <exception>
#if defined(__linux__)
#include <sched.h>
#endif
#include <thread>
#include <vector>

namespace qv {

// The cores this program may run on (those the system lets it use), at most eight.
inline std::size_t usableCores() {
    std::size_t cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<std::size_t>(CPU_COUNT(&allowed));
#endif
    return std::clamp<std::size_t>(cores, 1, 8);
}

// Runs work(k) for each part k of `parts`, the first on the caller's thread and each other on a
// thread of its own (on the caller's too when no more threads are to be had). The parts must
// touch nothing but their own items and what every part only reads. The first exception a part
// throws is thrown again once every part has ended.
template <class Work> void forEachPart(std::size_t parts, Work&& work) {
    std::vector<std::exception_ptr> failed(parts);
    const auto run = [&](std::size_t k) {
        try {
            work(k);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts > 0 ? parts - 1 : 0);
    std::size_t k = 1;
    try {
        for (; k < parts; ++k)
            threads.emplace_back(run, k);
    } catch (...) {
        // No more threads to be had: the caller does the rest.
        for (; k < parts; ++k)
            run(k);
    }
    if (parts > 0)
        run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
}

} // namespace qv
