#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace qv {

// A list that most objects of a large drawing leave empty, held one pointer wide: no list is
// held until an entry is set. It answers the reading part of the vector's interface and reads as
// a `const List&` wherever such a list is asked for; its iterators are plain pointers, valid
// until the list next changes, and an empty holder reads as an empty range. The holders of an
// object's lists derive from it and add what their callers write with.
template <class List> class TgobListHolder {
public:
    using value_type = typename List::value_type;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    // The entries as a list; an empty one when there are none.
    [[nodiscard]] const List& get() const { return p ? *p : none(); }
    operator const List&() const { return get(); } // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::size_t size() const { return p ? p->size() : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const value_type* data() const { return p ? p->data() : nullptr; }
    [[nodiscard]] value_type* data() { return p ? p->data() : nullptr; }
    [[nodiscard]] const_iterator begin() const { return data(); }
    [[nodiscard]] const_iterator end() const { return data() + size(); }
    [[nodiscard]] iterator begin() { return data(); }
    [[nodiscard]] iterator end() { return data() + size(); }
    [[nodiscard]] const value_type& operator[](std::size_t i) const { return (*p)[i]; }
    [[nodiscard]] value_type& operator[](std::size_t i) { return (*p)[i]; }

    // No entries, and no list held.
    void clear() noexcept { p.reset(); }
    // The list, leaving none.
    List take() {
        List out;
        if (p)
            out = std::move(*p);
        p.reset();
        return out;
    }
    friend bool operator==(const TgobListHolder& a, const TgobListHolder& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const TgobListHolder& a, const List& b) { return a.get() == b; }

protected:
    TgobListHolder() = default;
    TgobListHolder(const TgobListHolder& other) { assign(other.get()); }
    TgobListHolder(TgobListHolder&& other) noexcept = default;
    ~TgobListHolder() = default;
    TgobListHolder& operator=(const TgobListHolder& other) {
        if (this != &other)
            assign(other.get());
        return *this;
    }
    TgobListHolder& operator=(TgobListHolder&& other) noexcept = default;

    // Holds a copy of the list, or none when it is empty.
    void assign(const List& list) {
        if (list.empty())
            p.reset();
        else if (p)
            *p = list;
        else
            p = std::make_unique<List>(list);
    }
    void assign(List&& list) {
        if (list.empty())
            p.reset();
        else if (p)
            *p = std::move(list);
        else
            p = std::make_unique<List>(std::move(list));
    }
    // The list itself, made when it was not.
    List& made() {
        if (!p)
            p = std::make_unique<List>();
        return *p;
    }

private:
    static const List& none() {
        static const List empty;
        return empty;
    }

    std::unique_ptr<List> p;
};

} // namespace qv
