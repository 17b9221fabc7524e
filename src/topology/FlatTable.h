#pragma once

// A hash table with open addressing for the topology code's working sets: keys and values live in
// one array, so a cleared table is filled again without allocating. Linear probing, at most half
// full, and removal by shifting the following entries back (no tombstones).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace qv::topo {

inline uint64_t mix64(uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDULL;
    k ^= k >> 33;
    k *= 0xC4CEB93FE53E16A9ULL;
    k ^= k >> 33;
    return k;
}

// Memory for a table's slots: a large table takes whole huge pages, which are set up many times
// faster than small ones.
template <class T> struct TableMemory {
    using value_type = T;
    static constexpr std::size_t hugePage = std::size_t{2} << 20;
    static constexpr std::size_t hugeFrom = std::size_t{4} << 20;
    TableMemory() = default;
    template <class U> explicit TableMemory(const TableMemory<U>& /*other*/) {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < hugeFrom)
            return std::allocator<T>().allocate(n);
        const std::size_t size = (bytes + hugePage - 1) / hugePage * hugePage;
        void* p = std::aligned_alloc(hugePage, size);
        if (p == nullptr)
            throw std::bad_alloc();
        (void)::madvise(p, size, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < hugeFrom)
            std::allocator<T>().deallocate(p, n);
        else
            std::free(p);
    }
    friend bool operator==(const TableMemory&, const TableMemory&) { return true; }
};

// Hash must give a well-mixed 64-bit value: the table takes its low bits.
template <class K, class V, class Hash> class FlatTable {
public:
    // Empties the table; the slots are kept unless they are far more than the last use needed.
    void clear() {
        if (slots_.size() > 64 && slots_.size() > 16 * size_) {
            slots_.clear();
            slots_.shrink_to_fit();
        } else {
            for (Slot& s : slots_)
                s.full = false;
        }
        size_ = 0;
    }
    [[nodiscard]] size_t size() const { return size_; }
    // Room for n keys without growing.
    void reserve(size_t n) {
        size_t want = 64;
        while (want < 2 * n)
            want *= 2;
        if (want <= slots_.size())
            return;
        Slots old;
        old.swap(slots_);
        slots_.assign(want, Slot{});
        size_ = 0;
        for (const Slot& s : old)
            if (s.full)
                insert(s.key, s.value);
    }

    // The value of key, made from value when the key is new; whether it is new.
    std::pair<V*, bool> insert(const K& key, const V& value) {
        if (2 * (size_ + 1) > slots_.size())
            grow();
        size_t i = home(key);
        for (; slots_[i].full; i = next(i))
            if (slots_[i].key == key)
                return {&slots_[i].value, false};
        slots_[i] = {key, value, true};
        ++size_;
        return {&slots_[i].value, true};
    }
    [[nodiscard]] const V* find(const K& key) const {
        if (size_ == 0)
            return nullptr;
        for (size_t i = home(key); slots_[i].full; i = next(i))
            if (slots_[i].key == key)
                return &slots_[i].value;
        return nullptr;
    }
    [[nodiscard]] V* find(const K& key) {
        return const_cast<V*>(static_cast<const FlatTable&>(*this).find(key));
    }
    bool erase(const K& key) {
        if (size_ == 0)
            return false;
        size_t i = home(key);
        for (; slots_[i].full; i = next(i))
            if (slots_[i].key == key)
                break;
        if (!slots_[i].full)
            return false;
        // Entries after the gap whose home lies at or before it move back into it.
        for (size_t j = next(i); slots_[j].full; j = next(j)) {
            const size_t h = home(slots_[j].key);
            if (((j - h) & mask()) >= ((j - i) & mask())) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].full = false;
        --size_;
        return true;
    }

private:
    struct Slot {
        K key{};
        V value{};
        bool full = false;
    };
    [[nodiscard]] size_t mask() const { return slots_.size() - 1; }
    [[nodiscard]] size_t home(const K& key) const {
        return static_cast<size_t>(Hash()(key)) & mask();
    }
    [[nodiscard]] size_t next(size_t i) const { return (i + 1) & mask(); }
    void grow() {
        Slots old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        size_ = 0;
        for (const Slot& s : old)
            if (s.full)
                insert(s.key, s.value);
    }

    using Slots = std::vector<Slot, TableMemory<Slot>>;
    Slots slots_;
    size_t size_ = 0;
};

} // namespace qv::topo
