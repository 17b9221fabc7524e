#include "objects/TgobPool.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qv::TgobPool_test {
namespace {

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Slots over several blocks are distinct, aligned, lie wholly inside their own block after its
// head, and keep what was written into them; freed slots are handed out again before any new
// block is taken, and freed blocks go back to the system but one.
TEST(TgobPool, SlotsSpanBlocksWithoutOverlapAndAreReused) {
    TgobPool pool(100);
    EXPECT_EQ(pool.slotSize() % alignof(std::max_align_t), 0u);
    EXPECT_GE(pool.slotSize(), 100u);
    const std::size_t n = pool.slotsPerBlock() * 2 + 7; // three blocks, the last barely begun
    std::vector<unsigned char*> slots;
    for (std::size_t i = 0; i < n; ++i) {
        auto* p = static_cast<unsigned char*>(pool.allocate());
        std::memset(p, static_cast<int>(i & 0xFF), pool.slotSize());
        slots.push_back(p);
    }
    EXPECT_EQ(pool.inUse(), n);
    EXPECT_EQ(pool.blocks(), 3u);
    std::vector<unsigned char*> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::uintptr_t at = addressOf(sorted[i]);
        EXPECT_EQ(at % alignof(std::max_align_t), 0u);
        const std::uintptr_t block = at & ~(std::uintptr_t{TgobPool::blockSize} - 1);
        EXPECT_GT(at, block) << "a slot over its block's head";
        EXPECT_LE(at + pool.slotSize(), block + TgobPool::blockSize);
        if (i > 0) {
            ASSERT_GE(at, addressOf(sorted[i - 1]) + pool.slotSize()) << "slots overlap";
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(slots[i][pool.slotSize() - 1], static_cast<unsigned char>(i & 0xFF))
            << "slot " << i << " was overwritten";

    // Half of the first block freed and taken again: the same slots, no new block.
    const std::size_t half = pool.slotsPerBlock() / 2;
    std::set<void*> freed;
    for (std::size_t i = 0; i < half; ++i) {
        pool.deallocate(slots[i]);
        freed.insert(slots[i]);
    }
    for (std::size_t i = 0; i < half; ++i) {
        void* p = pool.allocate();
        EXPECT_EQ(freed.count(p), 1u) << "a new slot while freed ones were waiting";
        slots[i] = static_cast<unsigned char*>(p);
    }
    EXPECT_EQ(pool.blocks(), 3u);

    for (unsigned char* p : slots)
        pool.deallocate(p);
    EXPECT_EQ(pool.inUse(), 0u);
    EXPECT_EQ(pool.blocks(), 1u);
    pool.deallocate(nullptr);
    EXPECT_EQ(pool.inUse(), 0u);
}

// One object made and freed over and over keeps to the one block, and a block emptied while the
// kept one waits goes back at once.
TEST(TgobPool, MakingAndFreeingInTurnKeepsOneBlock) {
    TgobPool pool(480);
    for (int i = 0; i < 10000; ++i) {
        void* p = pool.allocate();
        ASSERT_EQ(pool.blocks(), 1u);
        pool.deallocate(p);
    }
    std::vector<void*> first(pool.slotsPerBlock() + 1);
    for (void*& p : first)
        p = pool.allocate();
    EXPECT_EQ(pool.blocks(), 2u);
    pool.deallocate(first.back()); // the second block is empty and kept
    first.pop_back();
    for (void* p : first)
        pool.deallocate(p); // the first is empty too, and goes
    EXPECT_EQ(pool.blocks(), 1u);
    EXPECT_EQ(pool.inUse(), 0u);
}

// Emptied blocks beyond the kept one give their memory back lazily, up to a bound, and are the
// first taken when blocks are needed again: a layer read again reuses the addresses of the last.
TEST(TgobPool, EmptiedBlocksAreKeptLazilyUpToABoundAndReusedFirst) {
    TgobPool pool(480);
    auto fill = [&](std::size_t blocks) {
        std::vector<void*> slots(pool.slotsPerBlock() * blocks);
        for (void*& p : slots)
            p = pool.allocate();
        return slots;
    };
    auto blockOf = [](const void* p) {
        return addressOf(p) & ~(std::uintptr_t{TgobPool::blockSize} - 1);
    };
    std::vector<void*> first = fill(4);
    std::set<std::uintptr_t> firstBlocks;
    for (void* p : first)
        firstBlocks.insert(blockOf(p));
    ASSERT_EQ(firstBlocks.size(), 4u);
    for (void* p : first)
        pool.deallocate(p);
    EXPECT_EQ(pool.blocks(), 1u);
    EXPECT_EQ(pool.lazyBlocks(), 3u);
    std::vector<void*> again = fill(4);
    EXPECT_EQ(pool.lazyBlocks(), 0u);
    EXPECT_EQ(pool.blocks(), 4u);
    for (void* p : again)
        EXPECT_EQ(firstBlocks.count(blockOf(p)), 1u) << "a fresh block while kept ones waited";
    for (void* p : again)
        pool.deallocate(p);

    // Far more emptied blocks than the bound: the rest go back to the system at once.
    std::vector<void*> many = fill(TgobPool::maxLazyBlocks + 10);
    for (void* p : many)
        pool.deallocate(p);
    EXPECT_EQ(pool.blocks(), 1u);
    EXPECT_EQ(pool.lazyBlocks(), TgobPool::maxLazyBlocks);
    EXPECT_EQ(pool.inUse(), 0u);
}

// A pool made with its own bound keeps that many emptied blocks, not the default number.
TEST(TgobPool, AnOwnBoundOfKeptBlocksHolds) {
    for (const std::size_t bound : {std::size_t{0}, std::size_t{2}, TgobPool::maxLazyBlocks + 4}) {
        TgobPool pool(480, bound);
        EXPECT_EQ(pool.lazyBound(), bound);
        std::vector<void*> slots(pool.slotsPerBlock() * (bound + 3));
        for (void*& p : slots)
            p = pool.allocate();
        for (void* p : slots)
            pool.deallocate(p);
        EXPECT_EQ(pool.blocks(), 1u) << bound;
        EXPECT_EQ(pool.lazyBlocks(), bound);
    }
}

TEST(TgobPool, ASlotLargerThanABlockIsRefused) {
    EXPECT_THROW((void)TgobPool(TgobPool::blockSize), std::invalid_argument);
    EXPECT_THROW(TgobPool(0), std::invalid_argument);
    EXPECT_THROW(TgobPool(40, 4, false, 12), std::invalid_argument);
    EXPECT_THROW(TgobPool(40, 4, false, 4), std::invalid_argument);
}

// A pool made with a smaller alignment packs its slots at that step: slots of 40 bytes at 8 lie
// 40 bytes apart, each 8-aligned and whole.
TEST(TgobPool, ASmallerAlignmentPacksTheSlots) {
    TgobPool pool(37, 4, false, 8);
    EXPECT_EQ(pool.slotSize(), 40u);
    std::vector<unsigned char*> slots;
    for (std::size_t i = 0; i < pool.slotsPerBlock() + 3; ++i) {
        auto* p = static_cast<unsigned char*>(pool.allocate());
        EXPECT_EQ(addressOf(p) % 8, 0u);
        std::memset(p, static_cast<int>(i & 0xFF), pool.slotSize());
        slots.push_back(p);
    }
    EXPECT_EQ(slots[1] - slots[0], 40);
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i][39], static_cast<unsigned char>(i & 0xFF)) << i;
    for (unsigned char* p : slots)
        pool.deallocate(p);
    EXPECT_EQ(pool.inUse(), 0u);
}

// Threads making and freeing slots at once never share a slot and leave none in use.
TEST(TgobPool, ThreadsNeverShareASlot) {
    TgobPool pool(64);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    const std::size_t each = pool.slotsPerBlock() / 2;
    std::vector<std::thread> threads;
    std::vector<int> bad(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint64_t*> mine;
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t i = 0; i < each; ++i) {
                    auto* p = static_cast<uint64_t*>(pool.allocate());
                    p[0] = static_cast<uint64_t>(t) << 32 | i;
                    p[7] = p[0];
                    mine.push_back(p);
                }
                for (std::size_t i = 0; i < mine.size(); ++i)
                    if (mine[i][0] != (static_cast<uint64_t>(t) << 32 | i) ||
                        mine[i][7] != mine[i][0])
                        ++bad[static_cast<std::size_t>(t)];
                for (uint64_t* p : mine)
                    pool.deallocate(p);
                mine.clear();
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(bad[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_EQ(pool.inUse(), 0u);
    EXPECT_EQ(pool.blocks(), 1u);
}

// Objects made by the collection and freed by it, in any order, with their values and geometry:
// what the pool holds is whole objects, freed with everything they own.
TEST(TgobPool, CollectionsMakeAndFreeWholeObjects) {
    TgobArray g;
    g.addColumn("NAME", "none", 1);
    for (int i = 0; i < 3000; ++i) {
        Tgob* gob = g.addPoint(i, -i);
        gob->setRawValue(0, "object number " + std::to_string(i) + " with a long name");
    }
    for (int i = 2999; i >= 0; i -= 3)
        ASSERT_TRUE(g.Delete(i));
    ASSERT_EQ(g.getcount(), 2000);
    for (int i = 0; i < g.getcount(); ++i) {
        const Tgob* gob = g.slot(i);
        const int k = static_cast<int>(gob->xy[0][0].x);
        ASSERT_NE(k % 3, 2);
        ASSERT_EQ(gob->rawValue(0), "object number " + std::to_string(k) + " with a long name");
        ASSERT_EQ(gob->g, &g);
    }
    Tgob* again = g.add(5);
    EXPECT_EQ(again->rawValue(0), "none");
    EXPECT_EQ(g.slot(5), again);
}

// Blocks made ready for a number of objects are the ones those objects then fill, in the order
// given (kept emptied blocks first), counting the free slots the pool already has; what a reading
// did not use goes back to the kept blocks, within their bound.
TEST(TgobPool, PreparedBlocksAreFilledInTheirOrderAndTheRestKept) {
    TgobPool pool(480, 3);
    const std::size_t per = pool.slotsPerBlock();
    auto blockOf = [](const void* p) {
        return addressOf(p) & ~(std::uintptr_t{TgobPool::blockSize} - 1);
    };
    // Two emptied blocks kept, one block with half its slots taken.
    std::vector<void*> earlier(3 * per);
    for (void*& p : earlier)
        p = pool.allocate();
    std::set<std::uintptr_t> keptBlocks;
    for (std::size_t k = per / 2; k < earlier.size(); ++k) {
        if (k >= per)
            keptBlocks.insert(blockOf(earlier[k]));
        pool.deallocate(earlier[k]);
    }
    ASSERT_EQ(pool.lazyBlocks(), 1u); // the other emptied block is the pool's spare
    const std::size_t freeSlots = per - per / 2 + per;

    EXPECT_TRUE(pool.prepare(freeSlots).empty());
    const std::size_t wanted = freeSlots + 3 * per + 1;
    const std::vector<void*> ready = pool.prepare(wanted);
    ASSERT_EQ(ready.size(), 4u);
    EXPECT_EQ(keptBlocks.count(addressOf(ready[0])), 1u) << "a fresh block before a kept one";
    EXPECT_EQ(pool.lazyBlocks(), 0u);
    EXPECT_EQ(pool.readyBlocks(), 4u);
    // Asking again for as many adds nothing.
    EXPECT_TRUE(pool.prepare(wanted).empty());
    EXPECT_EQ(pool.readyBlocks(), 4u);

    std::vector<void*> made(wanted);
    for (void*& p : made)
        p = pool.allocate();
    std::vector<std::uintptr_t> newBlocks;
    for (void* p : made) {
        const std::uintptr_t b = blockOf(p);
        if (b != blockOf(earlier[0]) && b != blockOf(earlier[per]) &&
            std::find(newBlocks.begin(), newBlocks.end(), b) == newBlocks.end())
            newBlocks.push_back(b);
    }
    ASSERT_EQ(newBlocks.size(), ready.size());
    for (std::size_t k = 0; k < ready.size(); ++k)
        EXPECT_EQ(newBlocks[k], addressOf(ready[k])) << k;
    EXPECT_EQ(pool.readyBlocks(), 0u);
    pool.settle();
    EXPECT_EQ(pool.blocks(), 6u);

    // Made ready for a reading that ended early: kept up to the bound, the rest unmapped.
    EXPECT_EQ(pool.prepare(5 * per).size(), 5u);
    pool.settle();
    EXPECT_EQ(pool.readyBlocks(), 0u);
    EXPECT_EQ(pool.lazyBlocks(), 3u);
    for (std::size_t k = 0; k < per / 2; ++k)
        pool.deallocate(earlier[k]);
    for (void* p : made)
        pool.deallocate(p);
    EXPECT_EQ(pool.inUse(), 0u);
    EXPECT_EQ(pool.blocks(), 1u);
}

} // namespace
} // namespace qv::TgobPool_test
