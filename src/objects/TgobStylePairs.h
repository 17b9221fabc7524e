#pragma once

#include "foundation/r_types.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>

namespace qv {

// An object's own style pairs (property code, value): one pointer wide, holding no list until a
// pair is set, as most objects of a large drawing take their whole style from the style set. It
// answers the part of the vector's interface that objects' pairs use and reads as a
// `const Tpoints&` wherever a list of pairs is asked for. Its iterators are plain pointers, valid
// until the pairs next change; the pairs of an object without any read as an empty range.
class TgobStylePairs {
public:
    using value_type = TPoint;
    using iterator = TPoint*;
    using const_iterator = const TPoint*;

    TgobStylePairs() = default;
    TgobStylePairs(const TgobStylePairs& other) { *this = other; }
    TgobStylePairs(TgobStylePairs&& other) noexcept = default;
    ~TgobStylePairs() = default;

    TgobStylePairs& operator=(const TgobStylePairs& other) {
        if (this != &other)
            *this = other.list();
        return *this;
    }
    TgobStylePairs& operator=(TgobStylePairs&& other) noexcept = default;
    TgobStylePairs& operator=(const Tpoints& pairs) {
        if (pairs.empty())
            p.reset();
        else if (p)
            *p = pairs;
        else
            p = std::make_unique<Tpoints>(pairs);
        return *this;
    }
    TgobStylePairs& operator=(std::initializer_list<TPoint> pairs) {
        return *this = Tpoints(pairs);
    }

    // The pairs as a list; an empty one when there are none.
    [[nodiscard]] const Tpoints& list() const { return p ? *p : none(); }
    operator const Tpoints&() const { return list(); } // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::size_t size() const { return p ? p->size() : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const TPoint* data() const { return p ? p->data() : nullptr; }
    [[nodiscard]] TPoint* data() { return p ? p->data() : nullptr; }
    [[nodiscard]] const_iterator begin() const { return data(); }
    [[nodiscard]] const_iterator end() const { return data() + size(); }
    [[nodiscard]] iterator begin() { return data(); }
    [[nodiscard]] iterator end() { return data() + size(); }
    [[nodiscard]] const TPoint& operator[](std::size_t i) const { return (*p)[i]; }
    [[nodiscard]] TPoint& operator[](std::size_t i) { return (*p)[i]; }

    // No pairs, and no list held.
    void clear() noexcept { p.reset(); }
    void push_back(const TPoint& pair) { made().push_back(pair); }
    void reserve(std::size_t n) {
        if (n > 0)
            made().reserve(n);
    }
    void resize(std::size_t n) {
        if (n == 0)
            p.reset();
        else
            made().resize(n);
    }
    iterator erase(const_iterator at) {
        const auto i = at - data();
        const auto next = p->erase(p->begin() + i);
        return p->data() + (next - p->begin());
    }
    template <class It> iterator insert(const_iterator at, It first, It last) {
        const auto i = at == nullptr ? 0 : at - data();
        if (first == last)
            return data() + i;
        Tpoints& list = made();
        const auto put = list.insert(list.begin() + i, first, last);
        return list.data() + (put - list.begin());
    }

    friend bool operator==(const TgobStylePairs& a, const TgobStylePairs& b) {
        return a.list() == b.list();
    }
    friend bool operator==(const TgobStylePairs& a, const Tpoints& b) { return a.list() == b; }

private:
    static const Tpoints& none() {
        static const Tpoints empty;
        return empty;
    }
    Tpoints& made() {
        if (!p)
            p = std::make_unique<Tpoints>();
        return *p;
    }

    std::unique_ptr<Tpoints> p;
};

} // namespace qv
