/*
 * Keeps lines with their objects and tags in one vector, and offers searching, sorting, name=value
 * access and text forms on top of it. A sorted list is searched by halving, which relies on the
 * items being in the order compare gives; an unsorted one is walked from the front. Changes of the
 * lines end in changed(), which renews the content stamp and tells the listener, while setText
 * holds the notices back until the whole text is in.
 */
#include "platform/sys/TStringList.h"

#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace qv::plat {

int TStringList::compare(std::string_view a, std::string_view b) const {
    if (caseSensitive)
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return compareTextAscii(a, b);
}

// Each thread takes its numbers from a block of its own, so that reading a file of many lines
// does not touch the shared counter for every line; a block is never handed out twice.
uint64_t TStringList::Tstamp::next() {
    // The first block holds 1 to 4096, the next starts at 4097, so 0 is not given out at the
    // start. Relaxed order is enough, because the numbers need only be different, not follow the
    // order of changes across threads.
    static std::atomic<uint64_t> counter{1};
    constexpr uint64_t kBlock = 4096;
    struct Tblock {
        uint64_t next = 0;
        uint64_t end = 0;
    };
    // Without a destructor the block can still be used while a thread ends and its other
    // thread-local objects are destroyed.
    static_assert(std::is_trivially_destructible_v<Tblock>);
    thread_local Tblock block;
    // Also true for a fresh block, where both are 0.
    if (block.next == block.end) {
        block.next = counter.fetch_add(kBlock, std::memory_order_relaxed);
        block.end = block.next + kBlock;
    }
    return block.next++;
}

// The stamp moves on even while notices are held back, so a result kept under the old number is
// not taken for current. Objects and tags are not lines: setting them does not come here.
void TStringList::changed() {
    stamp_.value = Tstamp::next();
    if (updating_ == 0)
        onChange.raise(this);
}

void TStringList::setString(int i, std::string s) {
    // idx turns a negative index into a huge one, so `at` throws for it too.
    items_.at(idx(i)).s = std::move(s);
    changed();
}

// When equal lines are accepted the search goes on to the left and ends at the first of them: in
// a, b, b, b, c a search for b meets index 2, then 0, then 1, and answers 1. Otherwise the first
// hit ends the loop, since lo = mid then exceeds hi = mid - 1.
bool TStringList::find(std::string_view s, int& at) const {
    int lo = 0;
    int hi = count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compare(items_[idx(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (duplicates != Duplicates::Accept)
                    lo = mid;
            }
        }
    }
    at = lo;
    return found;
}

int TStringList::addObject(std::string s, TObject* o) {
    int at = count();
    if (sorted_) {
        if (find(s, at)) {
            // The new object is dropped with the line, and no change is announced. The duplicates
            // setting counts only in a sorted list; an unsorted one appends.
            if (duplicates == Duplicates::Ignore)
                return at;
            if (duplicates == Duplicates::Error)
                throw std::runtime_error("string list does not allow duplicates: " + s);
        }
        // Equal lines go after those already present.
        while (at < count() && compare(items_[idx(at)].s, s) == 0)
            ++at;
    }
    items_.insert(items_.begin() + at, Item{std::move(s), o, 0});
    changed();
    return at;
}

void TStringList::insert(int i, std::string s, TObject* o) {
    if (i < 0 || i > count())
        throw std::out_of_range("string list index out of range");
    items_.insert(items_.begin() + i, Item{std::move(s), o, 0});
    changed();
}

void TStringList::remove(int i) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(idx(i)));
    changed();
}

void TStringList::clear() {
    if (items_.empty())
        return;
    items_.clear();
    changed();
}

void TStringList::exchange(int a, int b) {
    std::swap(items_.at(idx(a)), items_.at(idx(b)));
    changed();
}

int TStringList::indexOf(std::string_view s) const {
    if (sorted_) {
        int at = 0;
        if (!find(s, at))
            return -1;
        // Unless duplicates are accepted, find may stop in the middle of a run of equal lines left
        // from before, so step back to its first.
        while (at > 0 && compare(items_[idx(at - 1)].s, s) == 0)
            --at;
        return at;
    }
    for (int i = 0; i < count(); ++i)
        if (compare(items_[idx(i)].s, s) == 0)
            return i;
    return -1;
}

int TStringList::indexOfObject(const TObject* o) const {
    for (int i = 0; i < count(); ++i)
        if (items_[idx(i)].obj == o)
            return i;
    return -1;
}

void TStringList::setSorted(bool v) {
    if (v && !sorted_)
        sort();
    sorted_ = v;
}

void TStringList::sort() {
    // Equal lines keep their order, and objects and tags travel with their lines.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return compare(a.s, b.s) < 0; });
    changed();
}

std::string TStringList::names(int i) const {
    const std::string& s = strings(i);
    const auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStringList::valueFromIndex(int i) const {
    const std::string& s = strings(i);
    // Only the first equals sign divides: "a=b=c" has the name "a" and the value "b=c".
    const auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int TStringList::indexOfName(std::string_view name) const {
    for (int i = 0; i < count(); ++i) {
        const std::string& s = items_[idx(i)].s;
        const auto eq = s.find('=');
        // A line without an equals sign has no name, so even an empty name does not match it.
        if (eq != std::string::npos && compare(std::string_view(s).substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string TStringList::values(std::string_view name) const {
    const int i = indexOfName(name);
    return i < 0 ? std::string() : valueFromIndex(i);
}

void TStringList::setValue(std::string_view name, std::string_view value) {
    const int i = indexOfName(name);
    // An empty value removes the first line of that name and does nothing when there is none.
    if (value.empty()) {
        if (i >= 0)
            remove(i);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    if (i >= 0)
        setString(i, std::move(line));
    else
        add(std::move(line));
}

std::string TStringList::text(std::string_view lineBreak) const {
    std::string r;
    for (const Item& it : items_) {
        r += it.s;
        r += lineBreak;
    }
    return r;
}

// The old lines go before the new text is read, so `t` must not point into this list. Lines pass
// through addObject, so a sorted list puts them in place and applies its duplicates setting.
void TStringList::setText(std::string_view t) {
    ++updating_;
    items_.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\r' && t[i] != '\n')
            continue;
        addObject(std::string(t.substr(start, i - start)), nullptr);
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line of its own: "a\n" gives one line, "a\n\nb" gives "a", an
    // empty line and "b".
    if (start < t.size())
        addObject(std::string(t.substr(start)), nullptr);
    --updating_;
    changed();
}

std::string TStringList::commaText() const {
    std::string r;
    for (int i = 0; i < count(); ++i) {
        if (i)
            r += ',';
        const std::string& s = items_[idx(i)].s;
        // Quotes are doubled inside a quoted line: say "x" becomes "say ""x""". An empty line is
        // written as two quotes, which tells it from no line at all.
        if (s.find_first_of(", \"") != std::string::npos || s.empty()) {
            r += '"';
            for (char c : s) {
                if (c == '"')
                    r += '"';
                r += c;
            }
            r += '"';
        } else {
            r += s;
        }
    }
    return r;
}

bool TStringList::loadFromFile(const std::string& path, int* error) {
    int why = 0;
    auto data = readWholeFile(path, why);
    if (error)
        *error = why;
    // A failed read leaves the present lines and the stamp as they were.
    if (!data)
        return false;
    std::string_view v = *data;
    if (v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF")
        v.remove_prefix(3);
    setText(decode8bit(v));
    return true;
}

bool TStringList::saveToFile(const std::string& path, std::string_view lineBreak) const {
    std::string bytes = encode8bit(text(lineBreak));
    // A first line starting with a zero-width no-break space would read back as a byte-order
    // mark and lose it: a mark of its own goes first, which the reader drops.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.insert(0, "\xEF\xBB\xBF");
    return writeFileAtomic(path, bytes);
}

} // namespace qv::plat
