#pragma once

// Work on the rows or columns of a picture shared among the machine's cores.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

// Calls work(k) once for each k in [0, n), the items taken one by one by the caller's thread and
// by up to `helpers` more as each comes free, and returns once every item is done. A helper the
// machine starts late (its cores busy with other programs) finds nothing left and ends without
// being waited for, so a busy machine delays the whole only by the items under way. Items must
// touch nothing but their own and what every item only reads. The first exception an item throws
// is thrown again once all have ended.
inline void takeItems(size_t n, size_t helpers, const std::function<void(size_t)>& work) {
    struct Share {
        std::atomic<size_t> next{0};
        size_t n = 0;
        std::function<void(size_t)> work;
        std::mutex m;
        std::condition_variable allDone;
        size_t done = 0;
        std::exception_ptr failed;
        // Takes items until none is left; the work is not called once every item is taken, so
        // a helper that starts after the caller returned touches nothing but this share.
        void run() {
            for (size_t k = next++; k < n; k = next++) {
                std::exception_ptr e;
                try {
                    work(k);
                } catch (...) {
                    e = std::current_exception();
                }
                const std::lock_guard<std::mutex> lock(m);
                if (e && !failed)
                    failed = e;
                if (++done == n)
                    allDone.notify_all();
            }
        }
    };
    if (n == 0)
        return;
    auto share = std::make_shared<Share>();
    share->n = n;
    share->work = work;
    for (size_t h = 0; h < std::min(helpers, n - 1); ++h) {
        try {
            std::thread([share] { share->run(); }).detach();
        } catch (...) {
            // No more threads to be had: those there are, and the caller, do the rest.
            break;
        }
    }
    share->run();
    std::unique_lock<std::mutex> lock(share->m);
    share->allDone.wait(lock, [&] { return share->done == share->n; });
    if (share->failed)
        std::rethrow_exception(share->failed);
}

} // namespace qv::terrain_detail
