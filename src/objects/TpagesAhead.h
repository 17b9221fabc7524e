#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

// Sets the process's heap for collections read whole, once (later calls do nothing); the
// readers call it before they make their objects. A large file's vertex lists and values are
// hundreds of thousands of small blocks of the general heap, and on their first touch each of
// their pages costs a fault. The heap then grows in steps of 32 MiB (whole huge pages where the
// system has them to give) and keeps up to 256 MiB that a freed collection gave back, so that
// the next file read, or the same file read again, finds its memory without faulting again;
// blocks up to 32 MiB come from the heap, not from mappings of their own. Steps that large also
// leave a TpagesAhead room to fault the pages in ahead of the reading thread.
void heapForWholeReads();

// Faults in, on a thread of its own, the memory that the thread reading a large drawing is about
// to fill: the blocks an object pool made ready for it (TgobPool::prepare) and the general heap
// as it grows. On a machine where each first touch of a page costs the kernel's zeroing of it,
// that zeroing was most of the reading; done beside it, the reading thread finds its pages there.
//
// The pages are asked for with madvise(MADV_POPULATE_WRITE), which maps them as a write would but
// leaves their contents alone, so the reading thread may already be using any of them: nothing it
// wrote is changed. Where the system has no such request the thread does nothing more. Only
// memory that the process is about to use is asked for (the blocks are the objects', the heap up
// to its end as the C library has set it), so the process holds no more than it would without.
class TpagesAhead {
public:
    // Starts the thread; the heap is followed from its end as it is now.
    TpagesAhead();
    // Stops the thread between two steps of at most a huge page and waits for it.
    ~TpagesAhead();
    TpagesAhead(const TpagesAhead&) = delete;
    TpagesAhead& operator=(const TpagesAhead&) = delete;

    // Pages to fault in, taken in the order given, after the heap's.
    void add(const std::vector<void*>& blocks, std::size_t blockBytes);
    // Called by the reading thread every so often: the heap's end, if it moved on since the last
    // call, marks more pages to fault in, taken before the blocks.
    void followHeap();

    // Bytes asked for so far (those the system refused included); for tests.
    [[nodiscard]] std::size_t bytesAsked() const;

private:
    void run();
    // One step of at most stepBytes from the front of `span`; false when the system has no such
    // request.
    bool populate(std::pair<std::uintptr_t, std::uintptr_t>& span);

    static constexpr std::size_t stepBytes = std::size_t{2} << 20;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // Heap pages not faulted in yet: [heapDone, heapEnd).
    std::uintptr_t heapDone = 0;
    std::uintptr_t heapEnd = 0;
    std::deque<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    std::size_t asked = 0;
    std::thread worker;
};

} // namespace qv
