#pragma once

// Work on the rows or columns of a picture shared among the machine's cores.

#include "foundation/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#if defined(__linux__)
#include <sched.h>
#endif
#include <thread>
#include <vector>

namespace qv::terrain_detail {

using qv::usableCores;

// Calls work(begin, end) over [0, n) in contiguous parts, on up to eight threads (the caller's
// among them) when there are at least `least` items for each, else once on the caller's. The
// parts must touch nothing but their own items and what every part only reads. The first
// exception a part throws is thrown again once all have ended.
template <class Work> void parallelParts(size_t n, size_t least, Work&& work) {
    const size_t cores = usableCores();
    const size_t parts = std::min(cores, least > 0 ? n / least : n);
    if (parts <= 1) {
        work(size_t{0}, n);
        return;
    }
    qv::forEachPart(parts, [&](size_t k) { work(n * k / parts, n * (k + 1) / parts); });
}

// What the caller of takeItems and its helpers share: the items not yet taken and the count of
// those done.
struct ItemShare {
    std::atomic<size_t> next{0};
    size_t n = 0;
    // Helpers that may still join.
    std::atomic<ptrdiff_t> seats{0};
    std::function<void(size_t)> work;
    std::mutex m;
    std::condition_variable allDone;
    size_t done = 0;
    std::exception_ptr failed;
    // Takes items until none is left; the work is not called once every item is taken, so a
    // helper that comes after the caller returned touches nothing but this share.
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

// The helper threads of takeItems: started when first wanted and kept asleep between calls, so
// that a call pays for neither starting threads nor giving their stacks back. Each call's share
// is offered to all; a helper busy elsewhere or woken late finds it taken and sleeps again.
class ItemHelpers {
public:
    // Never destroyed: helpers may be asleep on it when the program ends.
    static ItemHelpers& get() {
        static auto* helpers = new ItemHelpers;
        return *helpers;
    }
    void offer(const std::shared_ptr<ItemShare>& share, size_t wanted) {
        {
            const std::lock_guard<std::mutex> lock(m_);
            while (started_ < wanted) {
                try {
                    std::thread([this] { serve(); }).detach();
                } catch (...) {
                    // No more threads to be had: those there are, and the caller, do the work.
                    break;
                }
                ++started_;
            }
            current_ = share;
            ++generation_;
        }
        wake_.notify_all();
    }
    // Lets go of a share once its call is over (helpers still holding it touch only the share).
    void withdraw(const std::shared_ptr<ItemShare>& share) {
        const std::lock_guard<std::mutex> lock(m_);
        if (current_ == share)
            current_.reset();
    }

private:
    void serve() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            std::shared_ptr<ItemShare> share = current_;
            lock.unlock();
            if (share && share->seats-- > 0)
                share->run();
            share.reset();
            lock.lock();
        }
    }
    std::mutex m_;
    std::condition_variable wake_;
    std::shared_ptr<ItemShare> current_;
    uint64_t generation_ = 0;
    size_t started_ = 0;
};

// Calls work(k) once for each k in [0, n), the items taken one by one by the caller's thread and
// by up to `helpers` more as each comes free, and returns once every item is done. A helper the
// machine wakes late (its cores busy with other programs) finds nothing left and is not waited
// for, so a busy machine delays the whole only by the items under way. Items must touch nothing
// but their own and what every item only reads. The first exception an item throws is thrown
// again once all have ended.
inline void takeItems(size_t n, size_t helpers, const std::function<void(size_t)>& work) {
    if (n == 0)
        return;
    auto share = std::make_shared<ItemShare>();
    share->n = n;
    share->work = work;
    const size_t wanted = std::min(helpers, n - 1);
    share->seats = static_cast<ptrdiff_t>(wanted);
    if (wanted > 0)
        ItemHelpers::get().offer(share, wanted);
    share->run();
    {
        std::unique_lock<std::mutex> lock(share->m);
        share->allDone.wait(lock, [&] { return share->done == share->n; });
    }
    if (wanted > 0)
        ItemHelpers::get().withdraw(share);
    if (share->failed)
        std::rethrow_exception(share->failed);
}

} // namespace qv::terrain_detail
