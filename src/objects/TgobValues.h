#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

namespace gobvalues_detail {

// Memory for value lists. A drawing holds one list per object, most of a few short values: small
// sizes come from pools of large blocks as the objects themselves do (see TgobPool), larger ones
// from the general heap. Builds with a sanitizer take everything from the general heap.
[[nodiscard]] void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes) noexcept;

} // namespace gobvalues_detail

// The attribute values of one map object: one text per column of its collection's schema, in
// column order. It answers the part of the string list's interface that objects' values use
// (count, indexed read and write, add, insert, remove, exchange, the text of lines). Indexed
// access outside the list throws std::out_of_range, as the string list does.
//
// A drawing keeps hundreds of thousands of these, so a list is one block: a head, then one
// (column, end) entry per text that is not empty, in column order, then the characters of those
// texts one after another. A small block (at most 255 columns and 255 characters, the common
// case) keeps a head of three bytes and entries of two; a larger one a head of twelve and entries
// of eight. Empty texts are not stored at all, so a schema of many columns of
// which an object fills a few (every key of an OSM file is a column, every attribute tag of a DXF
// file too) costs the object only what it holds. Texts are read as views into the block, valid
// until the list next changes.
//
// A list not made yet holds no block; made (made() true) it keeps one, even when emptied.
class TgobValues {
public:
    TgobValues() = default;
    TgobValues(const TgobValues& other);
    TgobValues(TgobValues&& other) noexcept : b(other.b) { other.b = nullptr; }
    TgobValues& operator=(const TgobValues& other);
    TgobValues& operator=(TgobValues&& other) noexcept;
    ~TgobValues() { release(); }

    [[nodiscard]] int count() const { return b ? n() : 0; }
    [[nodiscard]] bool empty() const { return count() == 0; }
    [[nodiscard]] std::string_view operator[](int i) const { return strings(i); }
    [[nodiscard]] std::string_view strings(int i) const;
    void setString(int i, std::string_view s);

    int add(std::string_view s);
    void insert(int i, std::string_view s);
    void remove(int i);
    void exchange(int a, int b);
    // No texts; the list stays made.
    void clear();
    // Room for this many stored texts of this many characters in all; a hint for lists filled
    // text by text in column order.
    void reserve(int texts, std::size_t chars = 0);
    // Cut to count texts, or made that long with empty texts (which cost nothing).
    void resize(int count);

    // Every value followed by lineBreak.
    [[nodiscard]] std::string text(std::string_view lineBreak = "\r\n") const;
    // One value per line: CR, LF and CR LF each end one; text after the last break is one more.
    void setText(std::string_view t);

    // The list holds its block (it was used, though it may be empty now).
    [[nodiscard]] bool made() const { return b != nullptr; }
    void make();
    // Back to a list not made, holding nothing.
    void release() noexcept;
    // The bytes the block takes, none when not made.
    [[nodiscard]] std::size_t blockBytes() const { return b ? cap() : 0; }
    // The block's first byte, none when not made; for prefetching.
    [[nodiscard]] const void* data() const { return b; }
    // Whether the block has the small layout (none made counts as small).
    [[nodiscard]] bool compact() const { return !b || (b[0] & 1u) != 0; }

private:
    // The two layouts. The first byte tells them apart: a small block keeps its size there with
    // the lowest bit set (sizes are multiples of 8), a large one the low byte of its size, lowest
    // bit clear. The characters' count is the last entry's end, so neither head keeps it.
    struct SmallHead {
        uint8_t capTag; // the block's size in bytes, plus 1
        uint8_t n;      // the count, stored texts or not
        uint8_t m;      // the stored texts
    };
    struct WideHead {
        uint32_t cap; // the block's size in bytes
        int32_t n;
        int32_t m;
    };
    struct SmallEntry {
        uint8_t column;
        uint8_t end; // one past its last character
    };
    struct WideEntry {
        int32_t column;
        uint32_t end;
    };
    // The largest count, character total and block size of the small layout.
    static constexpr std::size_t smallMax = 255;
    static constexpr std::size_t smallMaxBytes = 248;

    [[nodiscard]] std::size_t cap() const;
    [[nodiscard]] int32_t n() const;
    [[nodiscard]] int32_t m() const;
    void setN(std::size_t v);
    void setM(std::size_t v);
    [[nodiscard]] std::size_t headBytes() const {
        return compact() ? sizeof(SmallHead) : sizeof(WideHead);
    }
    [[nodiscard]] std::size_t entryBytes() const {
        return compact() ? sizeof(SmallEntry) : sizeof(WideEntry);
    }
    [[nodiscard]] unsigned char* entryAt(std::size_t k) const {
        return b + headBytes() + k * entryBytes();
    }
    [[nodiscard]] int32_t columnAt(std::size_t k) const;
    [[nodiscard]] uint32_t endAt(std::size_t k) const;
    void setEntry(std::size_t k, int32_t column, uint32_t end);
    void setColumnAt(std::size_t k, int32_t column);
    void setEndAt(std::size_t k, uint32_t end);
    [[nodiscard]] char* chars() const {
        return reinterpret_cast<char*>(entryAt(static_cast<std::size_t>(m())));
    }
    // The characters the stored texts take.
    [[nodiscard]] uint32_t usedChars() const {
        const int32_t k = m();
        return k > 0 ? endAt(static_cast<std::size_t>(k - 1)) : 0;
    }
    [[nodiscard]] static std::size_t bytesFor(bool small, std::size_t m, std::size_t used) {
        return small ? sizeof(SmallHead) + m * sizeof(SmallEntry) + used
                     : sizeof(WideHead) + m * sizeof(WideEntry) + used;
    }
    // Whether a list of n texts, m stored, of used characters fits the small layout.
    [[nodiscard]] static bool fitsSmall(std::size_t n, std::size_t m, std::size_t used);
    // The first stored text at column i or after it.
    [[nodiscard]] int32_t lowerBound(int i) const;
    void check(int i) const;
    // Makes room for a list of n texts, m stored, of used characters: a larger block, and the
    // large layout once the small one cannot hold them.
    void ensure(std::size_t n, std::size_t m, std::size_t used, bool exact = false);
    // Stores s under column i (within the count).
    void put(int i, std::string_view s);
    // A new block of at least bytes in the layout asked, holding the texts of the old one.
    void regrow(std::size_t bytes, bool small);
    // A block of bytes (a multiple of 8) in the layout asked, holding the texts of from.
    [[nodiscard]] static unsigned char* laidOut(const TgobValues& from, std::size_t bytes,
                                                bool small);

    unsigned char* b = nullptr;
};

// Where an object keeps its value list: a list made on first use, read through it as through a
// pointer (false until made).
class TgobValuesSlot {
public:
    explicit operator bool() const { return v.made(); }
    friend bool operator==(const TgobValuesSlot& s, std::nullptr_t) { return !s.v.made(); }
    TgobValues* operator->() { return &v; }
    const TgobValues* operator->() const { return &v; }
    TgobValues& operator*() { return v; }
    const TgobValues& operator*() const { return v; }
    TgobValues* get() { return v.made() ? &v : nullptr; }
    const TgobValues* get() const { return v.made() ? &v : nullptr; }
    // The list, made when it was not.
    TgobValues& make() {
        v.make();
        return v;
    }
    void reset() noexcept { v.release(); }

private:
    TgobValues v;
};

} // namespace qv
