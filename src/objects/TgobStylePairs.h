#pragma once

#include "foundation/r_types.h"
#include "objects/TgobListHolder.h"

#include <cstddef>
#include <initializer_list>

namespace qv {

// An object's own style pairs (property code, value): one pointer wide, holding no list until a
// pair is set, as most objects of a large drawing take their whole style from the style set. It
// reads as a `const Tpoints&` wherever a list of pairs is asked for and answers the writing part
// of the vector's interface that objects' pairs use.
class TgobStylePairs : public TgobListHolder<Tpoints> {
public:
    TgobStylePairs() = default;

    TgobStylePairs& operator=(const Tpoints& pairs) {
        assign(pairs);
        return *this;
    }
    TgobStylePairs& operator=(std::initializer_list<TPoint> pairs) {
        return *this = Tpoints(pairs);
    }

    // The pairs as a list; an empty one when there are none.
    [[nodiscard]] const Tpoints& list() const { return get(); }

    void push_back(const TPoint& pair) { made().push_back(pair); }
    void reserve(std::size_t n) {
        if (n > 0)
            made().reserve(n);
    }
    void resize(std::size_t n) {
        if (n == 0)
            clear();
        else
            made().resize(n);
    }
    iterator erase(const_iterator at) {
        Tpoints& list = made();
        const auto next = list.erase(list.begin() + (at - data()));
        return list.data() + (next - list.begin());
    }
    template <class It> iterator insert(const_iterator at, It first, It last) {
        const auto i = at == nullptr ? 0 : at - data();
        if (first == last)
            return data() + i;
        Tpoints& list = made();
        const auto put = list.insert(list.begin() + i, first, last);
        return list.data() + (put - list.begin());
    }
};

} // namespace qv
