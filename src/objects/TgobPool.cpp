#include "objects/TgobPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

namespace qv {

namespace {

constexpr std::size_t roundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

// The head of a block; the slots follow it. A free slot holds the address of the next free slot
// of its block. Slots from `fresh` on have never been handed out, so a new block costs no pass
// over its slots (and touches no page before an object needs it).
struct TgobPool::Tblock {
    Tblock* prevFree = nullptr;
    Tblock* nextFree = nullptr;
    Tblock* prevAll = nullptr;
    Tblock* nextAll = nullptr;
    void* freeSlots = nullptr;
    std::size_t used = 0;
    std::size_t fresh = 0;
    bool listed = false;
};

TgobPool::TgobPool(std::size_t slotSize, std::size_t lazyBound, bool hugePages,
                   std::size_t alignment)
    : lazyLimit(lazyBound), huge(hugePages) {
    if (alignment < alignof(void*) || (alignment & (alignment - 1)) != 0)
        throw std::invalid_argument("pool slots need a power-of-two alignment of at least " +
                                    std::to_string(alignof(void*)) + " bytes");
    slotBytes = roundUp(slotSize < sizeof(void*) ? sizeof(void*) : slotSize, alignment);
    firstSlot = roundUp(sizeof(Tblock), 64);
    if (slotSize == 0 || slotBytes > blockSize - firstSlot)
        throw std::invalid_argument("pool slots of " + std::to_string(slotSize) +
                                    " bytes do not fit a block");
    perBlock = (blockSize - firstSlot) / slotBytes;
    lazy.reserve(lazyLimit);
}

TgobPool::~TgobPool() {
    while (all) {
        Tblock* next = all->nextAll;
        unmapBlock(all);
        all = next;
    }
    for (void* block : lazy)
        munmap(block, blockSize);
    for (void* block : ready)
        munmap(block, blockSize);
}

TgobPool::Tblock* TgobPool::mapBlock() {
    void* at = nullptr;
    if (!ready.empty()) {
        at = ready.back();
        ready.pop_back();
    } else if (!lazy.empty()) {
        // Its pages are the old ones if the system has not taken them, else fresh zeroed ones;
        // the head is made anew either way.
        at = lazy.back();
        lazy.pop_back();
    } else {
        at = mapAligned();
    }
    auto* block = new (at) Tblock();
    block->nextAll = all;
    if (all)
        all->prevAll = block;
    all = block;
    ++mapped;
    return block;
}

void* TgobPool::mapAligned() {
    // Twice the size, so that an aligned block lies inside; the rest goes straight back.
    void* raw =
        mmap(nullptr, 2 * blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto rawAt = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t at = (rawAt + blockSize - 1) & ~(std::uintptr_t{blockSize} - 1);
    const std::size_t head = at - rawAt;
    if (head > 0)
        munmap(raw, head);
    if (blockSize - head > 0)
        munmap(reinterpret_cast<void*>(at + blockSize), blockSize - head);
    // Only advice: without huge pages the block is made of small pages as any other memory.
    if (huge)
        (void)madvise(reinterpret_cast<void*>(at), blockSize, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(at);
}

void TgobPool::unmapBlock(Tblock* block) noexcept {
    block->~Tblock();
    munmap(block, blockSize);
    --mapped;
}

void TgobPool::retireBlock(Tblock* block) noexcept {
    if (lazy.size() < lazyLimit) {
        block->~Tblock();
        // A system without lazy freeing gets the block back at once.
        if (madvise(block, blockSize, MADV_FREE) == 0) {
            lazy.push_back(block); // within the reserved room: no allocation
            --mapped;
            return;
        }
        munmap(block, blockSize);
        --mapped;
        return;
    }
    unmapBlock(block);
}

void TgobPool::listFree(Tblock* block) noexcept {
    block->prevFree = nullptr;
    block->nextFree = withFree;
    if (withFree)
        withFree->prevFree = block;
    withFree = block;
    block->listed = true;
}

void TgobPool::unlistFree(Tblock* block) noexcept {
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        withFree = block->nextFree;
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    block->prevFree = block->nextFree = nullptr;
    block->listed = false;
}

void* TgobPool::allocate() {
    const std::lock_guard<std::mutex> guard(lock);
    Tblock* block = withFree;
    if (!block) {
        block = mapBlock();
        listFree(block);
    }
    if (block == spare)
        spare = nullptr;
    void* slot = nullptr;
    if (block->freeSlots) {
        slot = block->freeSlots;
        block->freeSlots = *static_cast<void**>(slot);
    } else {
        slot = reinterpret_cast<char*>(block) + firstSlot + block->fresh * slotBytes;
        ++block->fresh;
    }
    if (++block->used == perBlock)
        unlistFree(block);
    ++used;
    return slot;
}

void TgobPool::deallocate(void* slot) noexcept {
    if (!slot)
        return;
    const std::lock_guard<std::mutex> guard(lock);
    auto* block = reinterpret_cast<Tblock*>(reinterpret_cast<std::uintptr_t>(slot) &
                                            ~(std::uintptr_t{blockSize} - 1));
    *static_cast<void**>(slot) = block->freeSlots;
    block->freeSlots = slot;
    if (!block->listed)
        listFree(block);
    --used;
    if (--block->used > 0)
        return;
    if (!spare) {
        // Kept, and handed out again from its start.
        spare = block;
        block->freeSlots = nullptr;
        block->fresh = 0;
        return;
    }
    unlistFree(block);
    if (block->prevAll)
        block->prevAll->nextAll = block->nextAll;
    else
        all = block->nextAll;
    if (block->nextAll)
        block->nextAll->prevAll = block->prevAll;
    retireBlock(block);
}

std::vector<void*> TgobPool::prepare(std::size_t slots) {
    const std::lock_guard<std::mutex> guard(lock);
    const std::size_t free = mapped * perBlock - used + ready.size() * perBlock;
    std::vector<void*> order;
    if (slots <= free)
        return order;
    std::size_t more = (slots - free + perBlock - 1) / perBlock;
    ready.reserve(ready.size() + more);
    order.reserve(ready.size() + more);
    // Pushed in the opposite order to the taking; the lazily kept blocks, whose pages may still
    // be there, are handed out first.
    std::vector<void*> fresh;
    fresh.reserve(more);
    while (more > 0 && !lazy.empty()) {
        fresh.push_back(lazy.back());
        lazy.pop_back();
        --more;
    }
    try {
        for (; more > 0; --more)
            fresh.push_back(mapAligned());
    } catch (const std::bad_alloc&) {
        // The blocks not made here are mapped one by one as the objects come, as without.
    }
    ready.insert(ready.begin(), fresh.rbegin(), fresh.rend());
    order.assign(ready.rbegin(), ready.rend());
    return order;
}

void TgobPool::settle() {
    const std::lock_guard<std::mutex> guard(lock);
    while (!ready.empty()) {
        void* block = ready.back();
        ready.pop_back();
        if (lazy.size() < lazyLimit && madvise(block, blockSize, MADV_FREE) == 0)
            lazy.push_back(block);
        else
            munmap(block, blockSize);
    }
}

std::size_t TgobPool::readyBlocks() const {
    const std::lock_guard<std::mutex> guard(lock);
    return ready.size();
}

std::size_t TgobPool::inUse() const {
    const std::lock_guard<std::mutex> guard(lock);
    return used;
}

std::size_t TgobPool::blocks() const {
    const std::lock_guard<std::mutex> guard(lock);
    return mapped;
}

std::size_t TgobPool::lazyBlocks() const {
    const std::lock_guard<std::mutex> guard(lock);
    return lazy.size();
}

} // namespace qv
