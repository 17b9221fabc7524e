#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace qv {

// Storage for many objects of one size: slots carved out of blocks of 2 MiB, each block aligned
// to its own size so that a slot finds its block by masking its address. A drawing holds map
// objects by the hundred thousand; taken one by one from the general heap, each costs a search
// of the heap and, as the heap grows, the first touch of fresh small pages. Blocks are asked of
// the system as transparent huge pages where the system allows it (unless the pool is made
// without), freed slots are kept for
// reuse within their block, and a block whose slots are all free goes back to the system,
// except one kept for the next object (so that making and freeing one object in turn does not
// map and unmap a block each time). The memory of more emptied blocks, up to a bound, is given
// back lazily: the system takes their pages when it needs them, and until then the next blocks the
// pool needs are those, without the system zeroing fresh pages for them (a layer read again or
// an operation run again over as many objects costs no page faults).
//
// Safe to use from several threads at once. A slot is aligned for any fundamental type unless
// the pool is made with a smaller alignment.
class TgobPool {
public:
    static constexpr std::size_t blockSize = std::size_t{2} << 20;

    // Slots of at least slotSize bytes, keeping up to lazyBound emptied blocks lazily; blocks are
    // asked for as huge pages unless hugePages is false. Slots are aligned to `alignment` (a
    // power of two, at least that of a pointer). A size that leaves no room for one slot in a
    // block, or an alignment that is no such power, is refused with std::invalid_argument.
    explicit TgobPool(std::size_t slotSize, std::size_t lazyBound = maxLazyBlocks,
                      bool hugePages = true, std::size_t alignment = alignof(std::max_align_t));
    // Returns every block to the system: whatever still lives in a slot is gone with it.
    ~TgobPool();
    TgobPool(const TgobPool&) = delete;
    TgobPool& operator=(const TgobPool&) = delete;

    // A free slot; std::bad_alloc when the system gives no block.
    [[nodiscard]] void* allocate();
    // Gives a slot of this pool back; nullptr does nothing.
    void deallocate(void* slot) noexcept;

    [[nodiscard]] std::size_t slotSize() const { return slotBytes; }
    [[nodiscard]] std::size_t slotsPerBlock() const { return perBlock; }
    // Slots handed out and not given back.
    [[nodiscard]] std::size_t inUse() const;
    // Blocks holding objects now, the kept empty one included.
    [[nodiscard]] std::size_t blocks() const;
    // Emptied blocks whose memory the system may take back, kept for the next blocks needed.
    [[nodiscard]] std::size_t lazyBlocks() const;
    // At most this many are kept so unless the pool is made with another bound; more emptied
    // blocks are unmapped.
    static constexpr std::size_t maxLazyBlocks = 32;
    [[nodiscard]] std::size_t lazyBound() const { return lazyLimit; }

    // Makes ready the blocks that `slots` more objects need beyond the pool's free slots (the
    // lazily kept blocks first, then fresh ones) and returns them in the order the pool will hand
    // them out, so that another thread may fault their pages in (madvise MADV_POPULATE_WRITE)
    // while this one makes the objects: their contents are the pool's, never to be written by
    // the caller. Blocks made ready earlier and not yet used count towards the number.
    [[nodiscard]] std::vector<void*> prepare(std::size_t slots);
    // Blocks made ready and not used: kept lazily as emptied ones (up to the bound), the rest
    // unmapped.
    void settle();
    // Blocks made ready and not used yet.
    [[nodiscard]] std::size_t readyBlocks() const;

private:
    struct Tblock;

    Tblock* mapBlock();
    // A fresh block of blockSize bytes aligned to its size.
    void* mapAligned();
    void unmapBlock(Tblock* block) noexcept;
    // Takes an emptied block out of use: kept lazily while there is room, else unmapped.
    void retireBlock(Tblock* block) noexcept;
    void listFree(Tblock* block) noexcept;
    void unlistFree(Tblock* block) noexcept;

    std::size_t slotBytes = 0;
    std::size_t firstSlot = 0;
    std::size_t perBlock = 0;
    mutable std::mutex lock;
    // Blocks with at least one free slot, and every block mapped.
    Tblock* withFree = nullptr;
    Tblock* all = nullptr;
    // The empty block kept back (also on both lists), or nullptr.
    Tblock* spare = nullptr;
    std::size_t used = 0;
    std::size_t mapped = 0;
    std::size_t lazyLimit = maxLazyBlocks;
    bool huge = true;
    // The lazily kept blocks' addresses (room for all of them is reserved at construction).
    std::vector<void*> lazy;
    // Blocks made ready by prepare, taken from the back before any other.
    std::vector<void*> ready;
};

} // namespace qv
