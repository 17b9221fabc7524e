#pragma once

// Work on the rows or columns of a picture shared among the machine's cores.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace qv::terrain_detail {

// Calls work(begin, end) over [0, n) in contiguous parts, on up to eight threads (the caller's
// among them) when there are at least `least` items for each, else once on the caller's. The
// parts must touch nothing but their own items and what every part only reads. The first
// exception a part throws is thrown again once all have ended.
template <class Work> void parallelParts(size_t n, size_t least, Work&& work) {
    const size_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    const size_t parts = std::min(cores, least > 0 ? n / least : n);
    if (parts <= 1) {
        work(size_t{0}, n);
        return;
    }
    std::vector<std::exception_ptr> failed(parts);
    const auto part = [&](size_t k) {
        try {
            work(n * k / parts, n * (k + 1) / parts);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    size_t k = 1;
    try {
        for (; k < parts; ++k)
            threads.emplace_back(part, k);
    } catch (...) {
        // No more threads to be had: the caller does the rest.
        for (; k < parts; ++k)
            part(k);
    }
    part(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : failed)
        if (e)
            std::rethrow_exception(e);
}

} // namespace qv::terrain_detail
