#include "objects/TpagesAhead.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace qv::TpagesAhead_test {
namespace {

// An anonymous mapping, unmapped at the end.
struct Tmapping {
    explicit Tmapping(std::size_t n) : bytes(n) {
        void* at = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(at, MAP_FAILED);
        base = static_cast<unsigned char*>(at == MAP_FAILED ? nullptr : at);
    }
    ~Tmapping() {
        if (base)
            munmap(base, bytes);
    }
    Tmapping(const Tmapping&) = delete;
    Tmapping& operator=(const Tmapping&) = delete;

    // Pages of the mapping the process holds now.
    [[nodiscard]] std::size_t resident() const {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in((bytes + page - 1) / page);
        if (mincore(base, bytes, in.data()) != 0)
            return 0;
        std::size_t n = 0;
        for (unsigned char c : in)
            n += c & 1;
        return n;
    }

    std::size_t bytes;
    unsigned char* base = nullptr;
};

// Whether this system faults pages in on request; where it does not, the pages stay for the
// writer to fault in, which the test cannot tell from a slow thread.
bool populateWorks() {
    Tmapping probe(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    return madvise(probe.base, probe.bytes, 23 /* MADV_POPULATE_WRITE */) == 0;
}

// Blocks handed over are faulted in while another thread writes into them, and every byte the
// writer wrote, before the blocks were handed over or while they were being faulted in, is still
// there; pages no one asked for stay out.
TEST(TpagesAhead, FaultsInTheBlocksGivenAndChangesNothingWritten) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t blockBytes = std::size_t{1} << 20;
    constexpr std::size_t blockCount = 6;
    Tmapping blocks(blockBytes * (blockCount + 1));
    ASSERT_NE(blocks.base, nullptr);
    std::vector<void*> given;
    for (std::size_t k = 0; k < blockCount; ++k)
        given.push_back(blocks.base + k * blockBytes);
    // The pattern's byte for an offset: never zero, so a page made fresh again would show.
    auto mark = [](std::size_t at) { return static_cast<unsigned char>(1 + at % 251); };
    for (std::size_t at = 0; at < blockBytes; at += 97)
        blocks.base[at] = mark(at);
    {
        TpagesAhead ahead;
        ahead.add(given, blockBytes);
        // The writer walks the blocks from the far end towards the pages being faulted in.
        for (std::size_t at = blockCount * blockBytes; at-- > blockBytes;)
            if (at % 97 == 0)
                blocks.base[at] = mark(at);
        if (populateWorks()) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ahead.bytesAsked() < blockCount * blockBytes &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(ahead.bytesAsked(), blockCount * blockBytes);
            EXPECT_GE(blocks.resident(), blockCount * blockBytes / page);
        }
    }
    for (std::size_t at = 0; at < blockCount * blockBytes; ++at)
        ASSERT_EQ(blocks.base[at], at % 97 == 0 ? mark(at) : 0) << at;
    // The last block was not given: none of it was faulted in (huge pages aside).
    std::vector<unsigned char> in(blockBytes / page);
    ASSERT_EQ(mincore(blocks.base + blockCount * blockBytes, blockBytes, in.data()), 0);
    std::size_t lastIn = 0;
    for (unsigned char c : in)
        lastIn += c & 1;
    EXPECT_LT(lastIn, in.size());
}

// Ending it while it has far more to do than it could have done returns without waiting for the
// rest.
TEST(TpagesAhead, EndsBetweenSteps) {
    constexpr std::size_t blockBytes = std::size_t{2} << 20;
    Tmapping blocks(blockBytes * 256);
    ASSERT_NE(blocks.base, nullptr);
    std::vector<void*> given;
    for (std::size_t k = 0; k < 256; ++k)
        given.push_back(blocks.base + k * blockBytes);
    std::size_t asked = 0;
    {
        TpagesAhead ahead;
        ahead.add(given, blockBytes);
        ahead.followHeap();
        asked = ahead.bytesAsked();
    }
    EXPECT_LT(asked, given.size() * blockBytes);
    EXPECT_LT(blocks.resident() * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
              given.size() * blockBytes);
}

} // namespace
} // namespace qv::TpagesAhead_test
