/*
 * Counts how often each style number occurs per object type and uses the counts to flag, renumber
 * and sort the entries of a style set. setLib fills one list per counted type and stores the set
 * in fm; eliminateDuplicates then changes entries and lists together, so it needs setLib first.
 * The static functions work on the set alone, so after renumber the counts are current only once
 * setLib runs again. Counts go by the number modulo 10000, while the search for free numbers looks
 * at exact numbers.
 */
#include "styles/TmicroNum.h"

#include "platform/sys/Report.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <memory>

namespace qv {

namespace {

constexpr int32_t kPolygon = 6;
constexpr int32_t kLine = 2;
constexpr int32_t kPoint = 1;
constexpr int32_t kText = 20;

using Theld = std::bitset<TmicroNum::numbers>;

// The numbers 0 to 9999 that entries of the type hold (exactly), defaults included.
Theld heldNumbers(const TmicroLibrary& lib, int32_t obtype) {
    Theld held;
    for (const auto& e : lib.a)
        if (e->obtype == obtype && e->UserStyleNum >= 0 && e->UserStyleNum < TmicroNum::numbers)
            held.set(static_cast<std::size_t>(e->UserStyleNum));
    return held;
}

int32_t firstFree(const Theld& held, int32_t from) {
    for (int32_t n = std::max(from, 0); n < TmicroNum::numbers; ++n)
        if (!held.test(static_cast<std::size_t>(n)))
            return n;
    return -1;
}

} // namespace

std::vector<TmicroNum::Tcount>* TmicroNum::listOf(int32_t obtype) {
    switch (obtype) {
    case kPolygon:
        return &polys;
    case kLine:
        return &lines;
    case kPoint:
        return &points;
    case kText:
        return &textobs;
    default:
        return nullptr;
    }
}

const std::vector<TmicroNum::Tcount>* TmicroNum::listOf(int32_t obtype) const {
    return const_cast<TmicroNum*>(this)->listOf(obtype);
}

void TmicroNum::clear() {
    polys.clear();
    lines.clear();
    points.clear();
    textobs.clear();
    fm = nullptr;
}

// The binary search needs an ascending list, so a new number goes in where the search ends. With 3
// and 8 listed, adding 10005 looks for 5 and inserts it at position 1 with count 1; adding 5 again
// only raises that count.
int32_t TmicroNum::add(int32_t obtype, int32_t number) {
    std::vector<Tcount>* list = listOf(obtype);
    if (!list)
        return 0;
    const int32_t n = number % numbers;
    auto it = std::lower_bound(list->begin(), list->end(), n,
                               [](const Tcount& c, int32_t v) { return c.number < v; });
    if (it != list->end() && it->number == n)
        ++it->count;
    else
        it = list->insert(it, Tcount{n, 1});
    return static_cast<int32_t>(it - list->begin());
}

int32_t TmicroNum::styleCount(int32_t obtype, int32_t number) const {
    const std::vector<Tcount>* list = listOf(obtype);
    if (!list)
        return 0;
    const int32_t n = number % numbers;
    const auto it = std::lower_bound(list->begin(), list->end(), n,
                                     [](const Tcount& c, int32_t v) { return c.number < v; });
    return it != list->end() && it->number == n ? it->count : 0;
}

void TmicroNum::setLib(TmicroLibrary* lib) {
    clear();
    fm = lib;
    if (!lib)
        return;
    lib->fDuplicates = false;
    // All entries must be counted before the next loop judges one: of two entries numbered 7, the
    // first would otherwise still look unique.
    for (const auto& e : lib->a)
        add(e->obtype, e->UserStyleNum);
    for (const auto& e : lib->a) {
        if (!listOf(e->obtype))
            continue; // entries of other types are not counted
        e->unique = isUnique(e->obtype, e->UserStyleNum);
        if (!e->unique)
            lib->fDuplicates = true;
    }
}

int32_t TmicroNum::typeCount(const TmicroLibrary& lib, int32_t obtype) {
    int32_t n = 0;
    for (int32_t i = lib.firstStyle(); i < lib.getcount(); ++i)
        if (lib.a[static_cast<std::size_t>(i)]->obtype == obtype)
            ++n;
    return n;
}

int32_t TmicroNum::nextFreeNumber(const TmicroLibrary& lib, int32_t obtype, int32_t minimum) {
    // Only the minimum is reduced: 10250 searches from 250 up to 9999, without wrapping round to
    // lower numbers.
    return firstFree(heldNumbers(lib, obtype), minimum % numbers);
}

bool TmicroNum::eliminateDuplicates(int32_t minimum) {
    if (!fm)
        return true;
    const int32_t from = std::max(minimum % numbers, 0);
    bool complete = true;
    for (const int32_t type : {kPolygon, kLine, kPoint, kText}) {
        std::vector<Tcount>* list = listOf(type);
        if (!list)
            continue;
        // Copied out first because add() below may insert into the list, which would invalidate a
        // loop running over it.
        std::vector<int32_t> shared;
        for (const Tcount& c : *list)
            if (c.count > 1 && c.number >= 0)
                shared.push_back(c.number);
        if (shared.empty())
            continue;
        Theld held = heldNumbers(*fm, type);
        // Held numbers only grow during the pass, so the search for the lowest free one never
        // has to look below where it last stopped.
        int32_t cursor = from;
        for (const int32_t number : shared) {
            int32_t holders = styleCount(type, number);
            for (const auto& e : fm->a) {
                // Stops with one holder left, the last in set order: of three entries numbered 7,
                // two move and the third keeps it.
                if (holders <= 1)
                    break;
                if (e->obtype != type || e->UserStyleNum % numbers != number)
                    continue;
                // A number given out is marked in held, so the next search passes it: with 1, 2
                // and 5 held and a start of 1, entries get 3, 4 and then 6.
                cursor = firstFree(held, cursor);
                if (cursor < 0) {
                    complete = false;
                    break;
                }
                e->UserStyleNum = cursor;
                e->unique = true;
                e->changed = true;
                held.set(static_cast<std::size_t>(cursor));
                add(type, cursor);
                // Looked up anew each time, since add() may have shifted or reallocated the list.
                const auto it =
                    std::lower_bound(list->begin(), list->end(), number,
                                     [](const Tcount& c, int32_t v) { return c.number < v; });
                --it->count;
                --holders;
            }
            // Leaves before the loop below, so entries that still share the number are not marked
            // unique.
            if (!complete)
                break;
            for (const auto& e : fm->a)
                if (e->obtype == type && e->UserStyleNum % numbers == number)
                    e->unique = true;
        }
        if (!complete) {
            plat::report(plat::ReportKind::Warning,
                         "no style number from " + std::to_string(from) +
                             " to 9999 is free: some styles keep a number they share");
            // One type running out ends the whole pass: later types are not handled, and entries
            // already moved keep their new numbers.
            break;
        }
    }
    if (complete)
        fm->fDuplicates = false;
    return complete;
}

// Serials count the type's entries from 0 in set order, beginning at firstStyle(). With
// firstNumber 100, firstSerial 2 and count 3, serials 2, 3 and 4 get 100, 101 and 102.
void TmicroNum::renumber(TmicroLibrary& lib, int32_t obtype, int32_t count, int32_t firstNumber,
                         int32_t firstSerial) {
    const int32_t first = firstNumber % numbers;
    int32_t serial = 0;
    for (int32_t i = lib.firstStyle(); i < lib.getcount(); ++i) {
        TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(i)];
        if (e.obtype != obtype)
            continue;
        if (serial >= firstSerial && serial <= firstSerial + count - 1)
            e.UserStyleNum = first + (serial - firstSerial);
        ++serial;
    }
}

void TmicroNum::reorder(TmicroLibrary& lib, int32_t obtype) {
    std::vector<std::size_t> places;
    std::vector<std::unique_ptr<TmicroLibraryItem>> items;
    for (int32_t i = lib.firstStyle(); i < lib.getcount(); ++i) {
        auto& slot = lib.a[static_cast<std::size_t>(i)];
        if (slot->obtype == obtype) {
            places.push_back(static_cast<std::size_t>(i));
            items.push_back(std::move(slot));
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
        return x->UserStyleNum < y->UserStyleNum;
    });
    for (std::size_t k = 0; k < places.size(); ++k)
        lib.a[places[k]] = std::move(items[k]);
}

// Compares exact numbers, so 5 and 10005 do not clash here although the lists count both as 5. A
// hit raises the set's flag; a miss leaves it as it was.
bool TmicroNum::duplicatesExist(TmicroLibrary& lib, int32_t obtype) {
    if (lib.getcount() < 2)
        return false;
    std::vector<int32_t> nums;
    for (int32_t i = lib.firstStyle(); i < lib.getcount(); ++i)
        if (lib.a[static_cast<std::size_t>(i)]->obtype == obtype)
            nums.push_back(lib.a[static_cast<std::size_t>(i)]->UserStyleNum);
    std::sort(nums.begin(), nums.end());
    if (std::adjacent_find(nums.begin(), nums.end()) == nums.end())
        return false;
    lib.fDuplicates = true;
    return true;
}

} // namespace qv
