/*
 * Keeps a list of texts in one heap block: a head with the block's size, the text count n and the
 * entry count m, then m entries in ascending column order, then the characters of the texts joined
 * together. Only a non-empty text has an entry, which holds its column (the text's index) and the
 * offset where its characters end. A block is either compact, with byte-wide fields, or wide, with
 * 32-bit ones. Single edits go through put, with ensure first making room and picking the form,
 * while setText lays out the whole block at once.
 */
#include "objects/TgobValues.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace qv {

namespace {

// Blocks are sized in steps of this many bytes, the step of the value pools.
constexpr std::size_t kValueBlockStep = 8;

// A large block's first byte is the lowest of its size, whose lowest bit is always clear.
static_assert(std::endian::native == std::endian::little);

// Rounds up to a multiple of the step: 13 becomes 16, and 16 stays 16. The even result leaves the
// lowest bit of a size free to mark the compact form.
std::size_t roundedValueBlock(std::size_t bytes) {
    return (bytes + kValueBlockStep - 1) / kValueBlockStep * kValueBlockStep;
}

} // namespace

// A compact block stores its size plus one in its first byte, so a 24-byte block holds 25 there
// and the mask gives 24 back.
std::size_t TgobValues::cap() const {
    if (compact())
        return b[0] & ~1u;
    return reinterpret_cast<const WideHead*>(b)->cap;
}

// Like m and the entry accessors, this reads through the block, so the list must have one; writing
// methods call make first.
int32_t TgobValues::n() const {
    return compact() ? reinterpret_cast<const SmallHead*>(b)->n
                     : reinterpret_cast<const WideHead*>(b)->n;
}

int32_t TgobValues::m() const {
    return compact() ? reinterpret_cast<const SmallHead*>(b)->m
                     : reinterpret_cast<const WideHead*>(b)->m;
}

// Compact storage narrows the value to a byte unchecked, so a caller raising the count must have
// gone through ensure or regrow with the new count.
void TgobValues::setN(std::size_t v) {
    if (compact())
        reinterpret_cast<SmallHead*>(b)->n = static_cast<uint8_t>(v);
    else
        reinterpret_cast<WideHead*>(b)->n = static_cast<int32_t>(v);
}

void TgobValues::setM(std::size_t v) {
    if (compact())
        reinterpret_cast<SmallHead*>(b)->m = static_cast<uint8_t>(v);
    else
        reinterpret_cast<WideHead*>(b)->m = static_cast<int32_t>(v);
}

// Here k is the position among the entries, not the index of a text; lowerBound turns the one into
// the other.
int32_t TgobValues::columnAt(std::size_t k) const {
    return compact() ? reinterpret_cast<const SmallEntry*>(entryAt(k))->column
                     : reinterpret_cast<const WideEntry*>(entryAt(k))->column;
}

// Ends count from the first character, so a text starts where the entry before it ends. The texts
// "ab", "" and "cde" give the entries (0, 2) and (2, 5).
uint32_t TgobValues::endAt(std::size_t k) const {
    return compact() ? reinterpret_cast<const SmallEntry*>(entryAt(k))->end
                     : reinterpret_cast<const WideEntry*>(entryAt(k))->end;
}

void TgobValues::setColumnAt(std::size_t k, int32_t column) {
    if (compact())
        reinterpret_cast<SmallEntry*>(entryAt(k))->column = static_cast<uint8_t>(column);
    else
        reinterpret_cast<WideEntry*>(entryAt(k))->column = column;
}

void TgobValues::setEndAt(std::size_t k, uint32_t end) {
    if (compact())
        reinterpret_cast<SmallEntry*>(entryAt(k))->end = static_cast<uint8_t>(end);
    else
        reinterpret_cast<WideEntry*>(entryAt(k))->end = end;
}

void TgobValues::setEntry(std::size_t k, int32_t column, uint32_t end) {
    setColumnAt(k, column);
    setEndAt(k, end);
}

// The entry count needs no test of its own, as it cannot exceed n. The size is tested after
// rounding because the rounded size is what the head has to store.
bool TgobValues::fitsSmall(std::size_t n, std::size_t m, std::size_t used) {
    return n <= smallMax && used <= smallMax &&
           roundedValueBlock(bytesFor(true, m, used)) <= smallMaxBytes;
}

// Gives a new block holding the contents of `from`, or just a zero-count head when that has no
// block. `bytes` must already be rounded and large enough for the contents; `from` is left as it
// was, and freeing its block is up to the caller.
unsigned char* TgobValues::laidOut(const TgobValues& from, std::size_t bytes, bool small) {
    if (bytes > UINT32_MAX)
        throw std::length_error("value list too long");
    auto* fresh = static_cast<unsigned char*>(gobvalues_detail::allocate(bytes));
    const std::size_t n = from.b ? static_cast<std::size_t>(from.n()) : 0;
    const std::size_t m = from.b ? static_cast<std::size_t>(from.m()) : 0;
    const std::size_t used = from.b ? from.usedChars() : 0;
    unsigned char* entries = fresh + (small ? sizeof(SmallHead) : sizeof(WideHead));
    if (small) {
        *reinterpret_cast<SmallHead*>(fresh) = {static_cast<uint8_t>(bytes + 1),
                                                static_cast<uint8_t>(n), static_cast<uint8_t>(m)};
    } else {
        *reinterpret_cast<WideHead*>(fresh) = {static_cast<uint32_t>(bytes),
                                               static_cast<int32_t>(n), static_cast<int32_t>(m)};
    }
    if (!from.b)
        return fresh;
    // In the same form the entries and the characters behind them are laid out alike, so one copy
    // takes both.
    if (small == from.compact()) {
        std::memcpy(entries, from.entryAt(0), m * from.entryBytes() + used);
        return fresh;
    }
    // Between forms the entries differ in width and are converted one by one. Their ends need no
    // adjusting, as they count from the first character and not from the block's start.
    for (std::size_t k = 0; k < m; ++k) {
        if (small)
            reinterpret_cast<SmallEntry*>(entries)[k] = {static_cast<uint8_t>(from.columnAt(k)),
                                                         static_cast<uint8_t>(from.endAt(k))};
        else
            reinterpret_cast<WideEntry*>(entries)[k] = {from.columnAt(k), from.endAt(k)};
    }
    std::memcpy(entries + m * (small ? sizeof(SmallEntry) : sizeof(WideEntry)), from.chars(), used);
    return fresh;
}

// The form and size are chosen from the contents alone, so the copy of a wide list that has since
// shrunk can be compact, without the source's spare room.
TgobValues::TgobValues(const TgobValues& other) {
    if (!other.b)
        return;
    const std::size_t m = static_cast<std::size_t>(other.m());
    const bool small = fitsSmall(static_cast<std::size_t>(other.n()), m, other.usedChars());
    b = laidOut(other, roundedValueBlock(bytesFor(small, m, other.usedChars())), small);
}

TgobValues& TgobValues::operator=(const TgobValues& other) {
    // The copy is finished before the old block is released, so a failed allocation leaves this
    // list unchanged.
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

// The size comes from the block's own head and equals the one it was allocated with, so the head
// must be intact until here.
void TgobValues::release() noexcept {
    if (b)
        gobvalues_detail::deallocate(b, cap());
    b = nullptr;
}

void TgobValues::make() {
    if (!b)
        regrow(sizeof(SmallHead), true);
}

// The new block is filled before the old one goes, since laidOut reads from it. Pointers and views
// into the old block end here.
void TgobValues::regrow(std::size_t bytes, bool small) {
    unsigned char* fresh = laidOut(*this, roundedValueBlock(bytes), small);
    release();
    b = fresh;
}

// Makes room for n texts, m entries and `used` characters without changing the counts. A wide
// block stays wide here even when the contents would fit a compact one. The list must already have
// a block.
void TgobValues::ensure(std::size_t n, std::size_t m, std::size_t used, bool exact) {
    if (n > static_cast<std::size_t>(INT32_MAX) || used > UINT32_MAX)
        throw std::length_error("value list too long");
    const bool small = compact() && fitsSmall(n, m, used);
    const std::size_t need = bytesFor(small, m, used);
    if (small == compact() && need <= cap())
        return;
    // Growing by half keeps repeated appends from reallocating each time: with 24 bytes held and
    // 26 needed, 36 are asked for and rounded to 40.
    std::size_t bytes = exact ? need : std::max(need, cap() + cap() / 2);
    // The spare room could push a compact block past its largest size; the bare need is known to
    // fit, as fitsSmall has checked it.
    if (small && roundedValueBlock(bytes) > smallMaxBytes)
        bytes = need;
    regrow(bytes, small);
}

void TgobValues::check(int i) const {
    if (i < 0 || i >= count())
        throw std::out_of_range("value list index out of range");
}

// Finds the first entry whose column is at least i, or m when there is none. With columns 0 and 2,
// asking for 1 gives entry 1, which is also where an entry for text 1 would go.
int32_t TgobValues::lowerBound(int i) const {
    int32_t lo = 0;
    int32_t hi = m();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (columnAt(static_cast<std::size_t>(mid)) < i)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The view points into the block and holds only until the list next changes. A text without an
// entry reads as empty.
std::string_view TgobValues::strings(int i) const {
    check(i);
    const int32_t k = lowerBound(i);
    if (k == m() || columnAt(static_cast<std::size_t>(k)) != i)
        return {};
    const uint32_t start = k > 0 ? endAt(static_cast<std::size_t>(k - 1)) : 0;
    return {chars() + start, endAt(static_cast<std::size_t>(k)) - start};
}

void TgobValues::setString(int i, std::string_view s) {
    check(i);
    put(i, s);
}

int TgobValues::add(std::string_view s) {
    make();
    const int i = n();
    if (i == INT32_MAX)
        throw std::length_error("value list too long");
    // Room is asked for even if s is empty and gets no entry, because the higher count alone may
    // call for the wide form.
    ensure(static_cast<std::size_t>(i) + 1, static_cast<std::size_t>(m()), usedChars());
    setN(static_cast<std::size_t>(i) + 1);
    put(i, s);
    return i;
}

// Sets text i by replacing, adding or dropping its entry, and shifts the entries and characters
// after it. The index is not checked here, and the list must have a block that already counts text
// i.
void TgobValues::put(int i, std::string_view s) {
    // A text read from this very list moves as the block changes: it is copied first.
    std::string own;
    // std::less orders pointers into unrelated objects consistently, which the built-in comparison
    // does not promise.
    if (b && !s.empty() &&
        std::less_equal<const char*>()(reinterpret_cast<const char*>(b), s.data()) &&
        std::less<const char*>()(s.data(), reinterpret_cast<const char*>(b) + cap())) {
        own.assign(s);
        s = own;
    }
    const int32_t k = lowerBound(i);
    const std::size_t m = static_cast<std::size_t>(this->m());
    const bool present =
        static_cast<std::size_t>(k) < m && columnAt(static_cast<std::size_t>(k)) == i;
    if (!present && s.empty())
        return;
    const uint32_t used = usedChars();
    if (s.size() > UINT32_MAX - used)
        throw std::length_error("value list too long");
    const uint32_t start = k > 0 ? endAt(static_cast<std::size_t>(k - 1)) : 0;
    // Without an entry the old range is empty, so adding is handled as replacing zero characters
    // at `start`.
    const uint32_t oldEnd = present ? endAt(static_cast<std::size_t>(k)) : start;
    const std::size_t m2 = m + (present ? 0 : 1) - (s.empty() ? 1 : 0);
    // Replacing "ab" by "wxyz" in a list of "ab" and "cde" gives 5 - 2 + 4 = 7 characters.
    const std::size_t used2 = used - (oldEnd - start) + s.size();
    // This may move the block and change its form, so what was found above is kept as numbers
    // rather than pointers, and the entry width is read only afterwards.
    ensure(static_cast<std::size_t>(n()), m2, used2);

    // The entries lie before the characters: when there are more of them the characters move
    // right first, when fewer the entries move first, so that neither overwrites the other.
    const std::size_t eb = entryBytes();
    auto moveChars = [&] {
        char* oldChars = reinterpret_cast<char*>(entryAt(m));
        char* newChars = reinterpret_cast<char*>(entryAt(m2));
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
        // Signed, as a shorter text moves the later ends back. In the example above it is 2, and
        // the end of "cde" goes from 5 to 7.
        const auto delta = static_cast<int64_t>(s.size()) - static_cast<int64_t>(oldEnd - start);
        const std::size_t after = m - static_cast<std::size_t>(k) - (present ? 1 : 0);
        const std::size_t from = static_cast<std::size_t>(k) + (present ? 1 : 0);
        const std::size_t to = static_cast<std::size_t>(k) + (s.empty() ? 0 : 1);
        std::memmove(entryAt(to), entryAt(from), after * eb);
        for (std::size_t q = to; q < to + after; ++q)
            setEndAt(q, static_cast<uint32_t>(static_cast<int64_t>(endAt(q)) + delta));
        if (!s.empty())
            setEntry(static_cast<std::size_t>(k), i, static_cast<uint32_t>(start + s.size()));
    };
    if (m2 > m) {
        moveChars();
        moveEntries();
    } else {
        moveEntries();
        moveChars();
    }
    // chars() goes by the stored entry count, so it finds the new place only from here on; the
    // moves above reach both places through entryAt.
    setM(m2);
}

void TgobValues::insert(int i, std::string_view s) {
    if (i < 0 || i > count())
        throw std::out_of_range("value list index out of range");
    make();
    if (n() == INT32_MAX)
        throw std::length_error("value list too long");
    // This comes before the columns are raised, as the last one may grow to the old count and must
    // fit the form of its entry.
    ensure(static_cast<std::size_t>(n()) + 1, static_cast<std::size_t>(m()), usedChars());
    // Moving the later texts up by one leaves column i free for put. Inserting at 1 among columns
    // 0 and 2 turns the 2 into 3. An index equal to the count appends.
    for (int32_t k = lowerBound(i); k < m(); ++k)
        setColumnAt(static_cast<std::size_t>(k), columnAt(static_cast<std::size_t>(k)) + 1);
    setN(static_cast<std::size_t>(n()) + 1);
    put(i, s);
}

void TgobValues::remove(int i) {
    check(i);
    // Emptying the text first drops its entry, so lowering the later columns cannot make two
    // equal: removing 1 from columns 0, 1 and 3 leaves 0 and 2.
    put(i, {});
    for (int32_t k = lowerBound(i); k < m(); ++k)
        setColumnAt(static_cast<std::size_t>(k), columnAt(static_cast<std::size_t>(k)) - 1);
    setN(static_cast<std::size_t>(n()) - 1);
}

void TgobValues::exchange(int a, int c) {
    check(a);
    check(c);
    // Both texts are copied, since the first put may move the characters that a view would point
    // at.
    const std::string sa(strings(a));
    const std::string sc(strings(c));
    put(a, sc);
    put(c, sa);
}

// The block is kept with its size and form, ready to be filled again.
void TgobValues::clear() {
    if (b) {
        setN(0);
        setM(0);
    }
}

void TgobValues::reserve(int texts, std::size_t chars) {
    // A list not made yet is made at the size asked, in one allocation.
    const std::size_t m = b ? static_cast<std::size_t>(this->m()) : 0;
    const std::size_t n = b ? static_cast<std::size_t>(this->n()) : 0;
    const std::size_t used = b ? this->usedChars() : 0;
    // Reckons with each text being non-empty and so needing an entry. The maxima keep a smaller
    // request from shrinking the list, and the text count itself does not change.
    const std::size_t m2 = std::max(static_cast<std::size_t>(std::max(texts, 0)), m);
    const std::size_t used2 = std::max(chars, used);
    if (!b) {
        const bool small = fitsSmall(m2, m2, used2);
        regrow(bytesFor(small, m2, used2), small);
        return;
    }
    ensure(std::max(n, m2), m2, used2, true);
}

void TgobValues::resize(int count) {
    count = std::max(count, 0);
    make();
    if (count < n()) {
        const int32_t k = lowerBound(count);
        // Dropping the texts from k on: their characters are the last ones, so the rest moves
        // left by the entries dropped.
        const std::size_t kept = k > 0 ? endAt(static_cast<std::size_t>(k - 1)) : 0;
        // Taken before setM, because chars() moves with the entry count. Cutting columns 0, 2 and
        // 5 to three texts keeps two entries, and the characters move left by the width of one.
        char* from = chars();
        setM(static_cast<std::size_t>(k));
        std::memmove(chars(), from, kept);
    } else {
        // Added texts are empty, so they need no entries; only the count may require the wide
        // form.
        ensure(static_cast<std::size_t>(count), static_cast<std::size_t>(m()), usedChars());
    }
    setN(static_cast<std::size_t>(count));
}

// The break follows the last text too, so setText can tell a final empty text: "a" and "" with a
// line feed give two line feeds after the "a", which read back as two texts.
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
        std::less<const char*>()(t.data(), reinterpret_cast<const char*>(b) + cap())) {
        own.assign(t);
        t = own;
    }
    // Each text in turn, ended by a line break (CR LF counting once), the last perhaps by the end.
    const auto lines = [&t](auto&& each) {
        // CR LF followed by LF between "a" and "b" gives "a", "" and "b". A break at the very end
        // starts no further text, and an empty input gives none.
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
    // Chosen afresh from the new contents, so unlike in ensure a wide list can become compact
    // again.
    const bool small = fitsSmall(n, m, used);
    const std::size_t need = bytesFor(small, m, used);
    if (!b || compact() != small || need > cap()) {
        // Dropping the old block first means regrow has no old contents to copy and starts from
        // zero counts.
        release();
        regrow(need, small);
    }
    setN(n);
    // The entry count must be set before chars() is asked for, as the characters begin behind the
    // last entry.
    setM(m);
    char* c = chars();
    uint32_t end = 0;
    int32_t column = 0;
    std::size_t k = 0;
    // The second pass splits the input exactly as the counting one did, so the writes fit the
    // space. The column advances for empty texts too, but k does not: "a", "" and "bc" give the
    // entries (0, 1) and (2, 3).
    lines([&](std::string_view v) {
        if (!v.empty()) {
            std::memcpy(c + end, v.data(), v.size());
            end += static_cast<uint32_t>(v.size());
            setEntry(k++, column, end);
        }
        ++column;
    });
}

} // namespace qv
