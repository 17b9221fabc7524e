/*
 * Keeps a short text inside the object and a longer one in an allocated block, choosing by length.
 * Copying or taking in a text leads to assign, which secures the new characters, frees the old
 * block and then sets the last byte of b; moves hand the 12 bytes over as they are. Reading goes
 * through data and size, which both look at that last byte to learn where the text lies. A block
 * belongs to one object at a time, so code that overwrites b must first release the block or pass
 * it on.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// A text of an object (its id, its caption) in 12 bytes: up to 11 characters are held in place,
// a longer text in one block holding its length and its characters. Most ids and captions are
// short, and a std::string takes 32 bytes whatever it holds. It answers the reading part of
// std::string's interface that objects' texts use, turns into a std::string or std::string_view
// wherever one is asked for, and takes any text assigned to it. Its characters are always followed
// by a zero, so c_str() needs no copy.
class TshortText {
public:
    using size_type = std::size_t;
    using value_type = char;
    using const_iterator = const char*;
    static constexpr size_type npos = std::string::npos;
    // The longest text held in place.
    static constexpr size_type inPlace = 11;

    TshortText() noexcept { setInPlaceLength(0); }
    explicit TshortText(std::string_view v) { init(v); }
    explicit TshortText(const std::string& v) { init(v); }
    explicit TshortText(const char* v) { init(v); }
    TshortText(const TshortText& other) { init(other.view()); }
    // Takes over the bytes, a block's address included, and leaves the source empty; otherwise
    // both destructors would free the same block.
    TshortText(TshortText&& other) noexcept {
        std::memcpy(b, other.b, sizeof b);
        other.setInPlaceLength(0);
    }
    ~TshortText() { release(); }

    TshortText& operator=(const TshortText& other) {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    TshortText& operator=(TshortText&& other) noexcept {
        // Moving a text onto itself would free the block and then keep its address.
        if (this != &other) {
            release();
            std::memcpy(b, other.b, sizeof b);
            other.setInPlaceLength(0);
        }
        return *this;
    }
    TshortText& operator=(std::string_view v) { return assign(v); }
    TshortText& operator=(const std::string& v) { return assign(v); }
    TshortText& operator=(const char* v) { return assign(v); }
    TshortText& operator=(char c) { return assign(std::string_view(&c, 1)); }

    TshortText& assign(std::string_view v) {
        // The source may lie within this text.
        if (v.size() <= inPlace) {
            // release may free the block that v points into, so the characters wait in copy until
            // it is done. Assigning the last 11 characters of a 13-character text to itself is
            // such a case: they go from the block into b.
            char copy[inPlace];
            std::memcpy(copy, v.data(), v.size());
            release();
            std::memcpy(b, copy, v.size());
            b[v.size()] = 0;
            // With 11 characters, the zero just written and the count stored here share b[11], and
            // both are 0.
            setInPlaceLength(v.size());
        } else {
            // The block keeps its length in 32 bits. The check comes before any change, so the old
            // text survives the throw.
            if (v.size() > UINT32_MAX)
                throw std::length_error("text too long");
            const auto len = static_cast<uint32_t>(v.size());
            // A text of 20 characters takes 4 + 20 + 1 = 25 bytes. Allocating before release keeps
            // the old text when memory runs out, and keeps v readable if it lies in the old block.
            char* block = static_cast<char*>(::operator new(sizeof len + v.size() + 1));
            std::memcpy(block, &len, sizeof len);
            std::memcpy(block + sizeof len, v.data(), v.size());
            block[sizeof len + v.size()] = 0;
            release();
            setBlock(block);
        }
        return *this;
    }
    TshortText& operator+=(std::string_view v) {
        // Joining in a separate string lets v be part of this very text.
        std::string joined;
        joined.reserve(size() + v.size());
        joined.append(view()).append(v);
        return assign(joined);
    }
    TshortText& operator+=(char c) { return *this += std::string_view(&c, 1); }

    // --- Reading, as std::string reads.
    [[nodiscard]] std::string_view view() const noexcept { return {data(), size()}; }
    [[nodiscard]] std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); } // NOLINT
    operator std::string() const { return str(); }                // NOLINT
    // For a text held in place the pointer leads into the object itself, so it must not be used
    // once the object is moved, changed or destroyed. The same holds for view, c_str, begin and
    // end.
    [[nodiscard]] const char* data() const noexcept {
        return inBlock() ? block() + sizeof(uint32_t) : b;
    }
    [[nodiscard]] const char* c_str() const noexcept { return data(); }
    [[nodiscard]] size_type size() const noexcept {
        if (inBlock()) {
            uint32_t n;
            std::memcpy(&n, block(), sizeof n);
            return n;
        }
        return inPlace - static_cast<unsigned char>(b[inPlace]);
    }
    [[nodiscard]] size_type length() const noexcept { return size(); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] char operator[](size_type i) const noexcept { return data()[i]; }
    [[nodiscard]] char front() const noexcept { return data()[0]; }
    // The text must not be empty: size() - 1 would wrap round to the largest size_type.
    [[nodiscard]] char back() const noexcept { return data()[size() - 1]; }
    [[nodiscard]] const_iterator begin() const noexcept { return data(); }
    [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }
    // Throws std::out_of_range when pos is beyond size(); a pos equal to it gives an empty string.
    [[nodiscard]] std::string substr(size_type pos = 0, size_type n = npos) const {
        return std::string(view().substr(pos, n));
    }
    [[nodiscard]] size_type find(std::string_view v, size_type pos = 0) const noexcept {
        return view().find(v, pos);
    }
    [[nodiscard]] size_type find(char c, size_type pos = 0) const noexcept {
        return view().find(c, pos);
    }
    [[nodiscard]] size_type rfind(std::string_view v, size_type pos = npos) const noexcept {
        return view().rfind(v, pos);
    }
    [[nodiscard]] size_type rfind(char c, size_type pos = npos) const noexcept {
        return view().rfind(c, pos);
    }
    [[nodiscard]] bool starts_with(std::string_view v) const noexcept {
        return view().starts_with(v);
    }
    [[nodiscard]] int compare(std::string_view v) const noexcept { return view().compare(v); }

    void clear() noexcept {
        release();
        b[0] = 0;
        setInPlaceLength(0);
    }

    friend bool operator==(const TshortText& lhs, const TshortText& rhs) noexcept {
        return lhs.view() == rhs.view();
    }
    friend bool operator==(const TshortText& lhs, std::string_view rhs) noexcept {
        return lhs.view() == rhs;
    }
    friend bool operator==(const TshortText& lhs, const std::string& rhs) noexcept {
        return lhs.view() == std::string_view(rhs);
    }
    friend bool operator==(const TshortText& lhs, const char* rhs) noexcept {
        return lhs.view() == std::string_view(rhs);
    }
    // The compiler derives <, <=, > and >= from these operators, also with the operands swapped.
    // Characters compare as unsigned bytes, so one above 127 sorts after the ASCII letters.
    friend std::strong_ordering operator<=>(const TshortText& lhs, const TshortText& rhs) noexcept {
        return lhs.view() <=> rhs.view();
    }
    friend std::strong_ordering operator<=>(const TshortText& lhs, std::string_view rhs) noexcept {
        return lhs.view() <=> rhs;
    }
    friend std::strong_ordering operator<=>(const TshortText& lhs,
                                            const std::string& rhs) noexcept {
        return lhs.view() <=> std::string_view(rhs);
    }
    friend std::strong_ordering operator<=>(const TshortText& lhs, const char* rhs) noexcept {
        return lhs.view() <=> std::string_view(rhs);
    }
    friend std::string operator+(const TshortText& lhs, std::string_view rhs) {
        return joined(lhs.view(), rhs);
    }
    friend std::string operator+(const TshortText& lhs, const std::string& rhs) {
        return joined(lhs.view(), rhs);
    }
    friend std::string operator+(const TshortText& lhs, const char* rhs) {
        return joined(lhs.view(), rhs);
    }
    friend std::string operator+(const TshortText& lhs, char rhs) {
        return joined(lhs.view(), std::string_view(&rhs, 1));
    }
    friend std::string operator+(std::string_view lhs, const TshortText& rhs) {
        return joined(lhs, rhs.view());
    }
    friend std::string operator+(const std::string& lhs, const TshortText& rhs) {
        return joined(lhs, rhs.view());
    }
    friend std::string operator+(const char* lhs, const TshortText& rhs) {
        return joined(lhs, rhs.view());
    }
    friend std::string operator+(char lhs, const TshortText& rhs) {
        return joined(std::string_view(&lhs, 1), rhs.view());
    }
    // Appends to the expiring left string and reuses its storage, so a longer chain of + need not
    // build a new string at each step.
    friend std::string operator+(std::string&& lhs, const TshortText& rhs) {
        return std::move(lhs.append(rhs.view()));
    }
    friend std::ostream& operator<<(std::ostream& o, const TshortText& t) { return o << t.view(); }

private:
    // In place: the characters, a zero, and in the last byte how many fewer than 11 there are (so
    // that a text of 11 ends on the zero it needs). In a block: the block's address and the mark
    // in the last byte; the block holds the length (32 bits), the characters and a zero.
    static constexpr unsigned char blockMark = 0x80;

    static std::string joined(std::string_view a, std::string_view b) {
        std::string s;
        s.reserve(a.size() + b.size());
        s.append(a).append(b);
        return s;
    }
    // assign calls release, which reads the last byte. In a new object that byte is unset and
    // might happen to equal blockMark, so it gets a valid value first.
    void init(std::string_view v) {
        setInPlaceLength(0);
        assign(v);
    }
    [[nodiscard]] bool inBlock() const noexcept {
        // Texts in place store 0 to 11 here, so the mark cannot be mistaken for a count.
        return static_cast<unsigned char>(b[inPlace]) == blockMark;
    }
    [[nodiscard]] char* block() const noexcept {
        // b is a plain char array without a pointer's alignment, so the address is copied in and
        // out as bytes.
        char* p;
        std::memcpy(&p, b, sizeof p);
        return p;
    }
    void setBlock(char* p) noexcept {
        std::memcpy(b, &p, sizeof p);
        b[inPlace] = static_cast<char>(blockMark);
    }
    // n must not exceed 11. Three characters store 11 - 3 = 8, which size turns back into 3.
    // Except for an empty text, writing the closing zero is left to the caller.
    void setInPlaceLength(size_type n) noexcept {
        if (n == 0)
            b[0] = 0;
        b[inPlace] = static_cast<char>(inPlace - n);
    }
    void release() noexcept {
        if (inBlock()) {
            ::operator delete(block());
            // Forgets the freed address, so a later release, the destructor's included, does not
            // free it again.
            b[0] = 0;
            setInPlaceLength(0);
        }
    }

    char b[inPlace + 1];
};

} // namespace qv
