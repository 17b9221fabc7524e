#include "objects/TgobValues.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace qv {

namespace {

// Blocks are sized in steps of this many bytes, the step of the value pools.
constexpr std::size_t kValueBlockStep = 8;

std::size_t roundedValueBlock(std::size_t bytes) {
    return (bytes + kValueBlockStep - 1) / kValueBlockStep * kValueBlockStep;
}

} // namespace

TgobValues::TgobValues(const TgobValues& other) {
    if (!other.b)
        return;
    const std::size_t bytes =
        roundedValueBlock(bytesFor(static_cast<std::size_t>(other.b->m), other.usedChars()));
    b = static_cast<Head*>(gobvalues_detail::allocate(bytes));
    std::memcpy(b, other.b, bytesFor(static_cast<std::size_t>(other.b->m), other.usedChars()));
    b->cap = static_cast<uint32_t>(bytes);
}

TgobValues& TgobValues::operator=(const TgobValues& other) {
    if (this != &other)
        *this = TgobValues(other);
    return *this;
}

TgobValues& TgobValues::operator=(TgobValues&& other) noexcept {
    if (this != &other) {
        release();
        b = other.b;
        other.b = nullptr;
    }
    return *this;
}

void TgobValues::release() noexcept {
    if (b)
        gobvalues_detail::deallocate(b, b->cap);
    b = nullptr;
}

void TgobValues::make() {
    if (!b)
        regrow(sizeof(Head));
}

void TgobValues::regrow(std::size_t bytes) {
    bytes = roundedValueBlock(bytes);
    if (bytes > UINT32_MAX)
        throw std::length_error("value list too long");
    auto* fresh = static_cast<Head*>(gobvalues_detail::allocate(bytes));
    if (b) {
        std::memcpy(fresh, b, bytesFor(static_cast<std::size_t>(b->m), usedChars()));
        gobvalues_detail::deallocate(b, b->cap);
    } else {
        *fresh = Head{0, 0, 0};
    }
    fresh->cap = static_cast<uint32_t>(bytes);
    b = fresh;
}

void TgobValues::check(int i) const {
    if (i < 0 || i >= count())
        throw std::out_of_range("value list index out of range");
}

int32_t TgobValues::lowerBound(int i) const {
    const Entry* e = entries();
    return static_cast<int32_t>(
        std::lower_bound(e, e + b->m, i,
                         [](const Entry& x, int column) { return x.column < column; }) -
        e);
}

std::string_view TgobValues::strings(int i) const {
    check(i);
    const int32_t k = lowerBound(i);
    const Entry* e = entries();
    if (k == b->m || e[k].column != i)
        return {};
    const uint32_t start = k > 0 ? e[k - 1].end : 0;
    return {chars() + start, e[k].end - start};
}

void TgobValues::setString(int i, std::string_view s) {
    check(i);
    put(i, s);
}

int TgobValues::add(std::string_view s) {
    make();
    const int i = b->n;
    if (i == INT32_MAX)
        throw std::length_error("value list too long");
    ++b->n;
    put(i, s);
    return i;
}

void TgobValues::put(int i, std::string_view s) {
    // A text read from this very list moves as the block changes: it is copied first.
    std::string own;
    if (b && !s.empty() &&
        std::less_equal<const char*>()(reinterpret_cast<const char*>(b), s.data()) &&
        std::less<const char*>()(s.data(), reinterpret_cast<const char*>(b) + b->cap)) {
        own.assign(s);
        s = own;
    }
    const int32_t k = lowerBound(i);
    const bool present = k < b->m && entries()[k].column == i;
    if (!present && s.empty())
        return;
    if (s.size() > UINT32_MAX - usedChars())
        throw std::length_error("value list too long");
    const uint32_t start = k > 0 ? entries()[k - 1].end : 0;
    const uint32_t oldEnd = present ? entries()[k].end : start;
    const std::size_t m2 = static_cast<std::size_t>(b->m) + (present ? 0 : 1) - (s.empty() ? 1 : 0);
    const std::size_t used2 = usedChars() - (oldEnd - start) + s.size();
    const std::size_t need = bytesFor(m2, used2);
    if (need > b->cap)
        regrow(std::max(need, static_cast<std::size_t>(b->cap) + b->cap / 2));

    // The entries lie before the characters: when there are more of them the characters move
    // right first, when fewer the entries move first, so that neither overwrites the other.
    const std::size_t m = static_cast<std::size_t>(b->m);
    const uint32_t used = this->usedChars();
    auto moveChars = [&] {
        char* oldChars = reinterpret_cast<char*>(entries() + m);
        char* newChars = reinterpret_cast<char*>(entries() + m2);
        // Pieces: [0, start), then s, then [oldEnd, used); moved in the order that does not
        // overwrite what is still to move.
        const std::size_t tail = used - oldEnd;
        if (newChars > oldChars) {
            std::memmove(newChars + start + s.size(), oldChars + oldEnd, tail);
            std::memmove(newChars, oldChars, start);
        } else {
            std::memmove(newChars, oldChars, start);
            std::memmove(newChars + start + s.size(), oldChars + oldEnd, tail);
        }
        if (!s.empty())
            std::memcpy(newChars + start, s.data(), s.size());
    };
    // The entry at k replaced, added or dropped; the later ones shifted by the change in length.
    auto moveEntries = [&] {
        Entry* e = entries();
        const auto delta = static_cast<int64_t>(s.size()) - static_cast<int64_t>(oldEnd - start);
        const std::size_t after = m - static_cast<std::size_t>(k) - (present ? 1 : 0);
        const std::size_t from = static_cast<std::size_t>(k) + (present ? 1 : 0);
        const std::size_t to = static_cast<std::size_t>(k) + (s.empty() ? 0 : 1);
        std::memmove(e + to, e + from, after * sizeof(Entry));
        for (std::size_t q = to; q < to + after; ++q)
            e[q].end = static_cast<uint32_t>(static_cast<int64_t>(e[q].end) + delta);
        if (!s.empty())
            e[k] = Entry{i, static_cast<uint32_t>(start + s.size())};
    };
    if (m2 > m) {
        moveChars();
        moveEntries();
    } else {
        moveEntries();
        moveChars();
    }
    b->m = static_cast<int32_t>(m2);
}

void TgobValues::insert(int i, std::string_view s) {
    if (i < 0 || i > count())
        throw std::out_of_range("value list index out of range");
    make();
    if (b->n == INT32_MAX)
        throw std::length_error("value list too long");
    Entry* e = entries();
    for (int32_t k = lowerBound(i); k < b->m; ++k)
        ++e[k].column;
    ++b->n;
    put(i, s);
}

void TgobValues::remove(int i) {
    check(i);
    put(i, {});
    Entry* e = entries();
    for (int32_t k = lowerBound(i); k < b->m; ++k)
        --e[k].column;
    --b->n;
}

void TgobValues::exchange(int a, int c) {
    check(a);
    check(c);
    const std::string sa(strings(a));
    const std::string sc(strings(c));
    put(a, sc);
    put(c, sa);
}

void TgobValues::clear() {
    if (b) {
        b->n = 0;
        b->m = 0;
    }
}

void TgobValues::reserve(int texts, std::size_t chars) {
    // A list not made yet is made at the size asked, in one allocation.
    const int32_t m = b ? b->m : 0;
    const std::size_t used = b ? this->usedChars() : 0;
    const std::size_t need =
        bytesFor(static_cast<std::size_t>(std::max(texts, m)), std::max<std::size_t>(chars, used));
    if (!b || need > b->cap)
        regrow(need);
}

void TgobValues::resize(int count) {
    count = std::max(count, 0);
    make();
    if (count < b->n) {
        const int32_t k = lowerBound(count);
        // Dropping the texts from k on: their characters are the last ones, so the rest moves
        // left by the entries dropped.
        const std::size_t kept = k > 0 ? entries()[k - 1].end : 0;
        char* from = chars();
        b->m = k;
        std::memmove(chars(), from, kept);
    }
    b->n = count;
}

std::string TgobValues::text(std::string_view lineBreak) const {
    std::string r;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        r += strings(i);
        r += lineBreak;
    }
    return r;
}

void TgobValues::setText(std::string_view t) {
    // A text read from this very list is copied first: the block is written over.
    std::string own;
    if (b && !t.empty() &&
        std::less_equal<const char*>()(reinterpret_cast<const char*>(b), t.data()) &&
        std::less<const char*>()(t.data(), reinterpret_cast<const char*>(b) + b->cap)) {
        own.assign(t);
        t = own;
    }
    // Each text in turn, ended by a line break (CR LF counting once), the last perhaps by the end.
    const auto lines = [&t](auto&& each) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '\r' && t[i] != '\n')
                continue;
            each(t.substr(start, i - start));
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        if (start < t.size())
            each(t.substr(start));
    };
    // The block is laid out once for all the texts: their entries, then their characters.
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t used = 0;
    lines([&](std::string_view v) {
        ++n;
        if (!v.empty()) {
            ++m;
            used += v.size();
        }
    });
    if (n > static_cast<std::size_t>(INT32_MAX) || used > UINT32_MAX)
        throw std::length_error("value list too long");
    const std::size_t need = bytesFor(m, used);
    if (!b || need > b->cap) {
        release();
        regrow(need);
    }
    b->n = static_cast<int32_t>(n);
    b->m = static_cast<int32_t>(m);
    Entry* e = entries();
    char* c = chars();
    uint32_t end = 0;
    int32_t column = 0;
    lines([&](std::string_view v) {
        if (!v.empty()) {
            std::memcpy(c + end, v.data(), v.size());
            end += static_cast<uint32_t>(v.size());
            *e++ = {column, end};
        }
        ++column;
    });
}

} // namespace qv
