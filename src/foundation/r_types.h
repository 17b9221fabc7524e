#pragma once

#include "platform/base/Geometry.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

using plat::TPoint;
using plat::TRect;

// A point of two doubles: world coordinates in metres (x east, y north) or any plane values.
struct xyrec {
    double x = 0;
    double y = 0;
    friend bool operator==(const xyrec&, const xyrec&) = default;
};

struct xyzrec {
    double x = 0;
    double y = 0;
    double z = 0;
    friend bool operator==(const xyzrec&, const xyzrec&) = default;
};

// A box of four doubles; top is the larger y.
struct boxrec {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    friend bool operator==(const boxrec&, const boxrec&) = default;
};

// The program's shared growable arrays. Arrays of arrays own their inner arrays (deep copies).
using TiList = std::vector<int32_t>;
using TcList = std::vector<uint32_t>;
using Tdlist = std::vector<double>;
using Ttlist = std::vector<double>; // date-time values
using Txyvalues = std::vector<xyrec>;
using Txyzvalues = std::vector<xyzrec>;
using Tpoints = std::vector<TPoint>;
using TpolyIlist = std::vector<TiList>;
using TpolyDlist = std::vector<Tdlist>;
using TpolyPoints = std::vector<Tpoints>;
using TpolyXyzValues = std::vector<Txyzvalues>;
// A list of rings (or parts): the reading and writing calls of a std::vector<Txyvalues>, in the
// same 24 bytes, but a list of one ring holds that ring in place instead of in an array of its
// own. Most objects of a large drawing have one ring, and the array for it would cost each 32
// bytes of heap. A list that has held more rings than one (or was asked to reserve room for them)
// keeps them in a std::vector<Txyvalues> of its own, which it keeps until it is cleared, copied
// or shrunk to fit; as with a vector, taking a second ring moves the first.
//
// The three words hold either the one ring itself, or the address of the larger list with its
// lowest bit set (1 alone: no rings). A ring's first word is its vertices' address, which is
// null or a multiple of its alignment, so the lowest bit tells the two apart.
class TpolyXyValues {
public:
    using value_type = Txyvalues;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Txyvalues&;
    using const_reference = const Txyvalues&;
    using pointer = Txyvalues*;
    using const_pointer = const Txyvalues*;
    using iterator = Txyvalues*;
    using const_iterator = const Txyvalues*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using Tmany = std::vector<Txyvalues>;

    TpolyXyValues() noexcept { setWord(noRings); }
    explicit TpolyXyValues(size_type n) : TpolyXyValues() { resize(n); }
    TpolyXyValues(size_type n, const Txyvalues& ring) : TpolyXyValues() { assign(n, ring); }
    TpolyXyValues(std::initializer_list<Txyvalues> rings) : TpolyXyValues() {
        assign(rings.begin(), rings.end());
    }
    template <std::input_iterator It> TpolyXyValues(It first, It last) : TpolyXyValues() {
        assign(first, last);
    }
    TpolyXyValues(const Tmany& rings) : TpolyXyValues() { assign(rings.begin(), rings.end()); }
    TpolyXyValues(Tmany&& rings) : TpolyXyValues() {
        if (rings.size() == 1)
            new (raw) Txyvalues(std::move(rings.front()));
        else if (!rings.empty())
            setWord(reinterpret_cast<uintptr_t>(new Tmany(std::move(rings))) | 1);
        rings.clear();
    }
    TpolyXyValues(const TpolyXyValues& other) : TpolyXyValues() {
        assign(other.begin(), other.end());
    }
    TpolyXyValues(TpolyXyValues&& other) noexcept { takeFrom(other); }
    ~TpolyXyValues() { reset(); }

    TpolyXyValues& operator=(const TpolyXyValues& other) {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    TpolyXyValues& operator=(TpolyXyValues&& other) noexcept {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    TpolyXyValues& operator=(std::initializer_list<Txyvalues> rings) {
        assign(rings.begin(), rings.end());
        return *this;
    }

    operator Tmany() const& { return Tmany(begin(), end()); }

    // --- Reading.
    [[nodiscard]] size_type size() const noexcept {
        const uintptr_t w = word();
        if ((w & 1) == 0)
            return 1;
        return w == noRings ? 0 : manyList().size();
    }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    // There is always room for one ring in place, so reserving room for one makes nothing.
    [[nodiscard]] size_type capacity() const noexcept {
        const uintptr_t w = word();
        if ((w & 1) == 0 || w == noRings)
            return 1;
        return manyList().capacity();
    }
    [[nodiscard]] size_type max_size() const noexcept { return Tmany().max_size(); }
    // Never null, so that no caller's path is seen to read through a null pointer; a list without
    // rings answers its own place, which nothing reads through as begin and end are equal.
    [[nodiscard]] Txyvalues* data() noexcept {
        const uintptr_t w = word();
        if ((w & 1) == 0)
            return &one();
        if (w == noRings)
            return reinterpret_cast<Txyvalues*>(raw);
        Txyvalues* rings = manyList().data();
        return rings ? rings : reinterpret_cast<Txyvalues*>(raw);
    }
    [[nodiscard]] const Txyvalues* data() const noexcept {
        return const_cast<TpolyXyValues*>(this)->data();
    }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }
    Txyvalues& operator[](size_type i) noexcept { return data()[i]; }
    const Txyvalues& operator[](size_type i) const noexcept { return data()[i]; }
    Txyvalues& at(size_type i) {
        if (i >= size())
            throw std::out_of_range("TpolyXyValues::at");
        return data()[i];
    }
    [[nodiscard]] const Txyvalues& at(size_type i) const {
        return const_cast<TpolyXyValues*>(this)->at(i);
    }
    Txyvalues& front() noexcept { return data()[0]; }
    const Txyvalues& front() const noexcept { return data()[0]; }
    Txyvalues& back() noexcept { return data()[size() - 1]; }
    const Txyvalues& back() const noexcept { return data()[size() - 1]; }

    // --- Changing.
    void clear() noexcept { reset(); }
    void reserve(size_type n) {
        if (n > capacity())
            made().reserve(n);
    }
    void shrink_to_fit() {
        const uintptr_t w = word();
        if ((w & 1) == 0 || w == noRings)
            return;
        Tmany& m = manyList();
        if (m.size() > 1) {
            m.shrink_to_fit();
            return;
        }
        TpolyXyValues compact(std::move(m));
        *this = std::move(compact);
    }
    void push_back(const Txyvalues& ring) { emplace_back(ring); }
    void push_back(Txyvalues&& ring) { emplace_back(std::move(ring)); }
    template <class... Args> Txyvalues& emplace_back(Args&&... args) {
        if (word() == noRings)
            return *new (raw) Txyvalues(std::forward<Args>(args)...);
        if (isOne()) {
            // Made before the ring in place moves, which the arguments may refer to.
            Txyvalues ring(std::forward<Args>(args)...);
            return made().emplace_back(std::move(ring));
        }
        return manyList().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() {
        if (isOne() || word() == noRings)
            reset();
        else
            manyList().pop_back();
    }
    void resize(size_type n) {
        if (n == 0)
            reset();
        else if (n == 1 && word() == noRings)
            new (raw) Txyvalues();
        else if (!(n == 1 && isOne()))
            made().resize(n);
    }
    void resize(size_type n, const Txyvalues& ring) {
        if (n <= size()) {
            resize(n);
            return;
        }
        const Txyvalues copy(ring);
        if (n == 1 && word() == noRings)
            new (raw) Txyvalues(copy);
        else
            made().resize(n, copy);
    }
    void assign(size_type n, const Txyvalues& ring) {
        TpolyXyValues list;
        if (n == 1)
            new (list.raw) Txyvalues(ring);
        else if (n > 1)
            list.setWord(reinterpret_cast<uintptr_t>(new Tmany(n, ring)) | 1);
        *this = std::move(list);
    }
    template <std::input_iterator It> void assign(It first, It last) {
        TpolyXyValues list;
        for (; first != last; ++first)
            list.emplace_back(*first);
        *this = std::move(list);
    }
    void assign(std::initializer_list<Txyvalues> rings) { assign(rings.begin(), rings.end()); }
    iterator insert(const_iterator pos, const Txyvalues& ring) { return emplace(pos, ring); }
    iterator insert(const_iterator pos, Txyvalues&& ring) { return emplace(pos, std::move(ring)); }
    iterator insert(const_iterator pos, size_type n, const Txyvalues& ring) {
        if (word() == noRings) {
            assign(n, ring);
            return begin();
        }
        const difference_type at = pos - begin();
        const Txyvalues copy(ring);
        Tmany& m = made();
        return m.data() + (m.insert(m.begin() + at, n, copy) - m.begin());
    }
    template <std::input_iterator It> iterator insert(const_iterator pos, It first, It last) {
        if (word() == noRings) {
            assign(first, last);
            return begin();
        }
        const difference_type at = pos - begin();
        const Tmany rings(first, last);
        Tmany& m = made();
        return m.data() + (m.insert(m.begin() + at, rings.begin(), rings.end()) - m.begin());
    }
    iterator insert(const_iterator pos, std::initializer_list<Txyvalues> rings) {
        return insert(pos, rings.begin(), rings.end());
    }
    template <class... Args> iterator emplace(const_iterator pos, Args&&... args) {
        const difference_type at = pos - begin();
        Txyvalues ring(std::forward<Args>(args)...);
        if (word() == noRings) {
            new (raw) Txyvalues(std::move(ring));
            return data();
        }
        Tmany& m = made();
        return m.data() + (m.emplace(m.begin() + at, std::move(ring)) - m.begin());
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const difference_type at = first - begin();
        if (first == last)
            return begin() + at;
        if (isOne() || word() == noRings) {
            reset();
            return end();
        }
        Tmany& m = manyList();
        return m.data() + (m.erase(m.begin() + at, m.begin() + (last - begin())) - m.begin());
    }
    void swap(TpolyXyValues& other) noexcept {
        TpolyXyValues t(std::move(other));
        other = std::move(*this);
        *this = std::move(t);
    }
    friend void swap(TpolyXyValues& a, TpolyXyValues& b) noexcept { a.swap(b); }

    friend bool operator==(const TpolyXyValues& a, const TpolyXyValues& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr uintptr_t noRings = 1;

    [[nodiscard]] uintptr_t word() const noexcept {
        uintptr_t w = 0;
        std::memcpy(&w, raw, sizeof w);
        return w;
    }
    void setWord(uintptr_t w) noexcept { std::memcpy(raw, &w, sizeof w); }
    [[nodiscard]] bool isOne() const noexcept { return (word() & 1) == 0; }
    Txyvalues& one() noexcept { return *std::launder(reinterpret_cast<Txyvalues*>(raw)); }
    // The larger list, of a list whose word is odd and not noRings.
    [[nodiscard]] Tmany& manyList() const noexcept { return *reinterpret_cast<Tmany*>(word() - 1); }
    // The larger list, made (taking the ring in place) when there is none.
    Tmany& made() {
        const uintptr_t w = word();
        if ((w & 1) != 0 && w != noRings)
            return manyList();
        auto list = std::make_unique<Tmany>();
        if (isOne()) {
            list->reserve(2);
            list->push_back(std::move(one()));
            one().~Txyvalues();
        }
        Tmany* m = list.release();
        setWord(reinterpret_cast<uintptr_t>(m) | 1);
        return *m;
    }
    void reset() noexcept {
        const uintptr_t w = word();
        if ((w & 1) == 0)
            one().~Txyvalues();
        else if (w != noRings)
            delete &manyList();
        setWord(noRings);
    }
    void takeFrom(TpolyXyValues& other) noexcept {
        if (other.isOne()) {
            new (raw) Txyvalues(std::move(other.one()));
            other.one().~Txyvalues();
        } else {
            setWord(other.word());
        }
        other.setWord(noRings);
    }

    alignas(Txyvalues) unsigned char raw[sizeof(Txyvalues)];
};
static_assert(sizeof(TpolyXyValues) == sizeof(Txyvalues));

// What std::erase_if does for a vector: removes the rings pred holds for, keeping the order of
// the rest, and answers how many went.
template <class Pred> std::size_t erase_if(TpolyXyValues& list, Pred pred) {
    const auto kept = std::remove_if(list.begin(), list.end(), pred);
    const auto removed = static_cast<std::size_t>(list.end() - kept);
    list.erase(kept, list.end());
    return removed;
}
static_assert(alignof(xyrec) > 1, "a ring's vertices' address leaves its lowest bit clear");
using TpolyPolyXYvalues = std::vector<TpolyXyValues>;

// Colours are 0x00BBGGRR; a negative value means no colour.
using TColor = int32_t;

} // namespace qv
