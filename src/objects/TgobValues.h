#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

namespace gobvalues_detail {

// Memory for value lists and their texts' arrays. A drawing holds one list per object, most of a
// few values: small sizes come from pools of large blocks as the objects themselves do (see
// TgobPool), larger ones from the general heap. Builds with a sanitizer take everything from the
// general heap.
[[nodiscard]] void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

template <class T> struct Tallocator {
    using value_type = T;
    Tallocator() = default;
    template <class U> Tallocator(const Tallocator<U>& /*other*/) noexcept {}
    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(gobvalues_detail::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        gobvalues_detail::deallocate(p, n * sizeof(T));
    }
    template <class U> bool operator==(const Tallocator<U>& /*other*/) const noexcept {
        return true;
    }
};

} // namespace gobvalues_detail

// The attribute values of one map object: one text per column of its collection's schema, in
// column order. It answers the part of the string list's interface that objects' values use
// (count, indexed read and write, add, insert, remove, exchange, the text of lines), and holds
// the texts alone: a drawing keeps hundreds of thousands of these, and a string list's per-line
// object and tag, its own events and its sorting state are no use here. Indexed access outside
// the list throws std::out_of_range, as the string list does.
class TgobValues {
public:
    static void* operator new(std::size_t size) { return gobvalues_detail::allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
        gobvalues_detail::deallocate(p, size);
    }

    [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    [[nodiscard]] const std::string& operator[](int i) const { return items_.at(at(i)); }
    [[nodiscard]] const std::string& strings(int i) const { return items_.at(at(i)); }
    void setString(int i, std::string s) { items_.at(at(i)) = std::move(s); }

    int add(std::string s) {
        items_.push_back(std::move(s));
        return count() - 1;
    }
    void insert(int i, std::string s) {
        if (i < 0 || i > count())
            throw std::out_of_range("value list index out of range");
        items_.insert(items_.begin() + i, std::move(s));
    }
    void remove(int i) {
        if (i < 0 || i >= count())
            throw std::out_of_range("value list index out of range");
        items_.erase(items_.begin() + i);
    }
    void exchange(int a, int b) { std::swap(items_.at(at(a)), items_.at(at(b))); }
    void clear() { items_.clear(); }
    void reserve(int n) {
        if (n > 0)
            items_.reserve(static_cast<std::size_t>(n));
    }

    // Every value followed by lineBreak.
    [[nodiscard]] std::string text(std::string_view lineBreak = "\r\n") const {
        std::string r;
        for (const std::string& s : items_) {
            r += s;
            r += lineBreak;
        }
        return r;
    }
    // One value per line: CR, LF and CR LF each end one; text after the last break is one more.
    void setText(std::string_view t) {
        items_.clear();
        std::size_t start = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '\r' && t[i] != '\n')
                continue;
            items_.emplace_back(t.substr(start, i - start));
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        if (start < t.size())
            items_.emplace_back(t.substr(start));
    }

private:
    // A negative index becomes one past any size, so that at() refuses it.
    [[nodiscard]] static std::size_t at(int i) { return static_cast<std::size_t>(i); }

    std::vector<std::string, gobvalues_detail::Tallocator<std::string>> items_;
};

} // namespace qv
