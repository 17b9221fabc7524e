#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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
//
// The list has a length (count) and keeps only what it must to answer it. Held densely, the
// first texts are stored in column order and every column past them reads empty; a schema of
// many columns of which an object fills a few (every key of an OSM file is a column, every
// attribute tag of a DXF file too) would cost each object the whole width, so once a text lands
// far past the stored ones the list turns sparse: each stored text beside its column, empty
// texts not stored at all. Memory then follows the texts an object holds, not the schema.
class TgobValues {
public:
    static void* operator new(std::size_t size) { return gobvalues_detail::allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
        gobvalues_detail::deallocate(p, size);
    }

    TgobValues() = default;
    TgobValues(const TgobValues& other)
        : items(other.items),
          columns(other.dense() ? nullptr : std::make_unique<Tvector<int32_t>>(*other.columns)),
          n(other.n) {}
    TgobValues(TgobValues&& other) noexcept = default;
    TgobValues& operator=(const TgobValues& other) {
        if (this != &other)
            *this = TgobValues(other);
        return *this;
    }
    TgobValues& operator=(TgobValues&& other) noexcept = default;
    ~TgobValues() = default;

    [[nodiscard]] int count() const { return n; }
    [[nodiscard]] bool empty() const { return n == 0; }
    [[nodiscard]] const std::string& operator[](int i) const { return strings(i); }
    [[nodiscard]] const std::string& strings(int i) const {
        check(i);
        const std::string* s = find(i);
        return s ? *s : none();
    }
    void setString(int i, std::string s) {
        check(i);
        put(i, std::move(s));
    }

    int add(std::string s) {
        ++n;
        put(n - 1, std::move(s));
        return n - 1;
    }
    void insert(int i, std::string s) {
        if (i < 0 || i > n)
            throw std::out_of_range("value list index out of range");
        if (dense() && static_cast<std::size_t>(i) <= items.size()) {
            if (static_cast<std::size_t>(i) < items.size() || !s.empty())
                items.insert(items.begin() + i, std::move(s));
            ++n;
            return;
        }
        // Dense here means no stored text at or after i.
        if (!dense())
            for (auto it = firstAtOrAfter(i); it != columns->end(); ++it)
                ++*it;
        ++n;
        put(i, std::move(s));
    }
    void remove(int i) {
        check(i);
        if (dense()) {
            if (static_cast<std::size_t>(i) < items.size())
                items.erase(items.begin() + i);
        } else {
            auto it = firstAtOrAfter(i);
            if (it != columns->end() && *it == i) {
                items.erase(items.begin() + (it - columns->begin()));
                it = columns->erase(it);
            }
            for (; it != columns->end(); ++it)
                --*it;
        }
        --n;
    }
    void exchange(int a, int b) {
        check(a);
        check(b);
        std::string sa = strings(a);
        std::string sb = strings(b);
        put(a, std::move(sb));
        put(b, std::move(sa));
    }
    void clear() {
        items.clear();
        columns.reset();
        n = 0;
    }
    // Room for count stored texts; a hint for lists filled text by text in column order.
    void reserve(int count) {
        if (count > 0)
            items.reserve(static_cast<std::size_t>(count));
    }
    // Cut to count texts, or made that long with empty texts (which cost nothing).
    void resize(int count) {
        count = std::max(count, 0);
        if (count < n) {
            if (dense()) {
                if (items.size() > static_cast<std::size_t>(count))
                    items.resize(static_cast<std::size_t>(count));
            } else {
                const auto it = firstAtOrAfter(count);
                items.erase(items.begin() + (it - columns->begin()), items.end());
                columns->erase(it, columns->end());
            }
        }
        n = count;
    }

    // Every value followed by lineBreak.
    [[nodiscard]] std::string text(std::string_view lineBreak = "\r\n") const {
        std::string r;
        for (int i = 0; i < n; ++i) {
            if (const std::string* s = find(i))
                r += *s;
            r += lineBreak;
        }
        return r;
    }
    // One value per line: CR, LF and CR LF each end one; text after the last break is one more.
    void setText(std::string_view t) {
        clear();
        std::size_t start = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '\r' && t[i] != '\n')
                continue;
            add(std::string(t.substr(start, i - start)));
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        if (start < t.size())
            add(std::string(t.substr(start)));
    }

private:
    template <class T> using Tvector = std::vector<T, gobvalues_detail::Tallocator<T>>;

    // A dense list pads with empty texts up to a new text only while the gap is no wider than
    // this and no wider than what it already holds; past that it turns sparse.
    static constexpr std::size_t denseGap = 8;

    [[nodiscard]] bool dense() const { return !columns || columns->empty(); }
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }
    void check(int i) const {
        if (i < 0 || i >= n)
            throw std::out_of_range("value list index out of range");
    }
    [[nodiscard]] Tvector<int32_t>::iterator firstAtOrAfter(int i) {
        return std::lower_bound(columns->begin(), columns->end(), i);
    }
    [[nodiscard]] const std::string* find(int i) const {
        if (dense())
            return static_cast<std::size_t>(i) < items.size() ? &items[static_cast<std::size_t>(i)]
                                                              : nullptr;
        const auto it = std::lower_bound(columns->begin(), columns->end(), i);
        if (it == columns->end() || *it != i)
            return nullptr;
        return &items[static_cast<std::size_t>(it - columns->begin())];
    }
    // Stores s under column i (within the count).
    void put(int i, std::string s) {
        const auto at = static_cast<std::size_t>(i);
        if (dense()) {
            if (at < items.size()) {
                items[at] = std::move(s);
                return;
            }
            if (s.empty())
                return;
            const std::size_t gap = at - items.size();
            if (gap <= denseGap || gap <= items.size()) {
                items.resize(at);
                items.push_back(std::move(s));
                return;
            }
            makeSparse();
            if (dense()) {
                // Nothing was stored: the one text is the whole sparse list.
                columns->push_back(i);
                items.push_back(std::move(s));
                return;
            }
        }
        auto it = firstAtOrAfter(i);
        const auto k = it - columns->begin();
        if (it != columns->end() && *it == i) {
            if (s.empty()) {
                columns->erase(it);
                items.erase(items.begin() + k);
            } else {
                items[static_cast<std::size_t>(k)] = std::move(s);
            }
        } else if (!s.empty()) {
            columns->insert(it, i);
            items.insert(items.begin() + k, std::move(s));
        }
    }
    // From dense to sparse: the stored texts that are not empty, each beside its column.
    void makeSparse() {
        Tvector<std::string> kept;
        Tvector<int32_t> at;
        for (std::size_t k = 0; k < items.size(); ++k)
            if (!items[k].empty()) {
                kept.push_back(std::move(items[k]));
                at.push_back(static_cast<int32_t>(k));
            }
        items = std::move(kept);
        columns = std::make_unique<Tvector<int32_t>>(std::move(at));
    }

    Tvector<std::string> items; // the stored texts
    // None or empty: dense; else the column of each stored text, ascending. Apart, as most lists
    // are dense and a list's own size is paid once per object.
    std::unique_ptr<Tvector<int32_t>> columns;
    int32_t n = 0; // the count, stored texts or not
};

} // namespace qv
