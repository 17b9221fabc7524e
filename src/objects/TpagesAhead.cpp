#include "objects/TpagesAhead.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace qv {

namespace {

std::uintptr_t heapEndNow() {
    // The C library keeps the program break it last set; asking it for no more returns that.
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

std::uintptr_t pageDown(std::uintptr_t at) {
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return at & ~(page - 1);
}

} // namespace

void heapForWholeReads() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kStep = 32 << 20;
        (void)mallopt(M_MMAP_THRESHOLD, kStep);
        (void)mallopt(M_TOP_PAD, kStep);
        (void)mallopt(M_TRIM_THRESHOLD, 256 << 20);
    });
}

TpagesAhead::TpagesAhead() {
    heapDone = heapEnd = pageDown(heapEndNow());
    worker = std::thread([this] { run(); });
}

TpagesAhead::~TpagesAhead() {
    {
        const std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}

void TpagesAhead::add(const std::vector<void*>& blocks, std::size_t blockBytes) {
    if (blocks.empty())
        return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        for (void* block : blocks) {
            const auto at = reinterpret_cast<std::uintptr_t>(block);
            spans.emplace_back(at, at + blockBytes);
        }
    }
    wake.notify_one();
}

void TpagesAhead::followHeap() {
    const std::uintptr_t end = pageDown(heapEndNow());
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (end <= heapEnd)
            return;
        heapEnd = end;
    }
    wake.notify_one();
}

std::size_t TpagesAhead::bytesAsked() const {
    const std::lock_guard<std::mutex> guard(lock);
    return asked;
}

bool TpagesAhead::populate(std::pair<std::uintptr_t, std::uintptr_t>& span) {
    // Steps end on step boundaries, so that a huge page is asked for whole.
    std::uintptr_t to = (span.first + stepBytes) & ~(std::uintptr_t{stepBytes} - 1);
    if (to > span.second)
        to = span.second;
    const std::size_t bytes = to - span.first;
    const int done = madvise(reinterpret_cast<void*>(span.first), bytes, MADV_POPULATE_WRITE);
    const int why = done == 0 ? 0 : errno;
    span.first = to;
    const std::lock_guard<std::mutex> guard(lock);
    asked += bytes;
    // EINVAL: no such request on this system. Other refusals (the heap shrank under the step,
    // no memory to give now) leave that step to the reading thread's own faults.
    return why != EINVAL;
}

void TpagesAhead::run() {
    for (;;) {
        std::pair<std::uintptr_t, std::uintptr_t> span;
        bool heap = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return stop || heapDone < heapEnd || !spans.empty(); });
            if (stop)
                return;
            heap = heapDone < heapEnd;
            span = heap ? std::pair{heapDone, heapEnd} : spans.front();
        }
        const bool supported = populate(span);
        {
            // Only this thread takes spans off the front (add puts them at the back), so the
            // front is still the one stepped through; nothing here allocates.
            const std::lock_guard<std::mutex> guard(lock);
            if (heap)
                heapDone = span.first > heapDone ? span.first : heapDone;
            else if (span.first < span.second)
                spans.front().first = span.first;
            else
                spans.pop_front();
            if (!supported) {
                stop = true;
                return;
            }
        }
    }
}

} // namespace qv
