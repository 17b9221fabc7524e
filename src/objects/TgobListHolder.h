#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace qv {

// A list that most objects of a large drawing leave empty. It takes no room in the object (it is
// declared [[no_unique_address]]): the list hangs from the object's rare record (TgobRare), made
// the first time an entry is set, and the holder finds its object from its own place in it, as
// the rare fields do (TgobRareField). Tag names the record's member that holds the list. It
// answers the reading part of the vector's interface and reads as a `const List&` wherever such
// a list is asked for; its iterators are plain pointers, valid until the list next changes, and
// an empty holder reads as an empty range. The holders of an object's lists derive from it and
// add what their callers write with. A holder belongs to its object, so it is never copied
// itself; assigning one holder to another copies the list.
template <class List, class Tag> class TgobListHolder {
public:
    using value_type = typename List::value_type;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    // The entries as a list; an empty one when there are none.
    [[nodiscard]] const List& get() const {
        const List* p = peek();
        return p ? *p : none();
    }
    operator const List&() const { return get(); } // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::size_t size() const {
        const List* p = peek();
        return p ? p->size() : 0;
    }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const value_type* data() const {
        const List* p = peek();
        return p ? p->data() : nullptr;
    }
    [[nodiscard]] value_type* data() {
        List* p = peek();
        return p ? p->data() : nullptr;
    }
    [[nodiscard]] const_iterator begin() const { return data(); }
    [[nodiscard]] const_iterator end() const { return data() + size(); }
    [[nodiscard]] iterator begin() { return data(); }
    [[nodiscard]] iterator end() { return data() + size(); }
    [[nodiscard]] const value_type& operator[](std::size_t i) const { return (*peek())[i]; }
    [[nodiscard]] value_type& operator[](std::size_t i) { return (*peek())[i]; }

    // No entries, and no list held.
    void clear() noexcept;
    // The list, leaving none.
    List take() {
        List out;
        if (List* p = peek())
            out = std::move(*p);
        clear();
        return out;
    }
    friend bool operator==(const TgobListHolder& a, const TgobListHolder& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const TgobListHolder& a, const List& b) { return a.get() == b; }

protected:
    TgobListHolder() = default;
    TgobListHolder(const TgobListHolder&) = delete;
    ~TgobListHolder() = default;
    TgobListHolder& operator=(const TgobListHolder& other) {
        if (this != &other)
            assign(other.get());
        return *this;
    }

    // Holds a copy of the list, or none when it is empty.
    void assign(const List& list) {
        if (list.empty())
            clear();
        else
            made() = list;
    }
    void assign(List&& list) {
        if (list.empty())
            clear();
        else
            made() = std::move(list);
    }
    // The list itself, made (with the object's rare record) when it was not.
    List& made();

private:
    // The list, or nullptr while none is held; given next to Tgob.
    [[nodiscard]] const List* peek() const;
    [[nodiscard]] List* peek();

    static const List& none() {
        static const List empty;
        return empty;
    }
};

} // namespace qv
