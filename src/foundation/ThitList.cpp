/*
 * Keeps hit records in order as entries that pair a pointer used for reading with an owning
 * pointer that is set only where the list must free the record. Dropping an entry is therefore all
 * it takes to free or release a record. A position given by a caller passes through checked before
 * it is used. assign builds on append, and PurgeAllButCommonest picks a kind and leaves the
 * removal to PurgeAllBut and Delete, which shifts later positions down by one.
 */
#include "foundation/ThitList.h"

#include <stdexcept>
#include <string>

namespace qv {

ThitList::~ThitList() = default;

// The negative test must come first, since the cast would turn -1 into a huge unsigned number. The
// size is made signed for the message, so an empty list reports "0..-1" instead of a wrapped
// value.
std::size_t ThitList::checked(int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= a.size())
        throw std::out_of_range("ThitList: index " + std::to_string(index) + " outside 0.." +
                                std::to_string(static_cast<int64_t>(a.size()) - 1));
    return static_cast<std::size_t>(index);
}

int32_t ThitList::getcount() const {
    return static_cast<int32_t>(a.size());
}

// The const covers the list and not its records: the caller may change the record through the
// reference.
Thitrec& ThitList::getitem(int32_t index) const {
    return *a[checked(index)].rec;
}

bool ThitList::ownsItem(int32_t index) const {
    return a[checked(index)].own != nullptr;
}

int32_t ThitList::add() {
    Tentry e;
    e.own = std::make_unique<Thitrec>();
    // rec stays valid after the move into the vector, because moving a unique_ptr leaves the
    // record at its address.
    e.rec = e.own.get();
    a.push_back(std::move(e));
    return getcount() - 1;
}

int32_t ThitList::add(Thitrec& h) {
    a.push_back(Tentry{&h, nullptr});
    return getcount() - 1;
}

void ThitList::Delete(int32_t index) {
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(checked(index)));
}

void ThitList::clear() {
    a.clear();
    isAnEnd = false;
}

void ThitList::append(ThitList& source, bool clearSource) {
    if (source.a.empty())
        return;
    // Moving a list's records into itself changes nothing.
    if (&source == this && clearSource)
        return;
    const std::size_t n = source.a.size();
    a.reserve(a.size() + n);
    // By index: when the source is this list, the loop reads only the records that were there.
    for (std::size_t i = 0; i < n; ++i) {
        Tentry& s = source.a[i];
        if (clearSource) {
            a.push_back(std::move(s));
        } else {
            Tentry e;
            e.own = std::make_unique<Thitrec>();
            e.own->assign(*source.a[i].rec);
            e.rec = e.own.get();
            a.push_back(std::move(e));
        }
    }
    // The flag replaces this list's own and must be read before source.clear() resets it.
    isAnEnd = source.isAnEnd;
    if (clearSource)
        source.clear(); // its entries were moved out: nothing is freed there
}

void ThitList::assign(ThitList& source, bool clearSource) {
    if (&source == this)
        return;
    // The test for the same list has to precede this, as clear would destroy the very records to
    // be copied.
    clear();
    append(source, clearSource);
}

int32_t ThitList::IndexOf(int32_t uid) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].rec->uid == uid)
            return static_cast<int32_t>(i);
    return -1;
}

bool ThitList::inList(int32_t index) const {
    for (const Tentry& e : a)
        if (e.rec->index == index)
            return true;
    return false;
}

bool ThitList::IncludesObType(int32_t obType) const {
    for (const Tentry& e : a)
        if (e.rec->obType == obType)
            return true;
    return false;
}

void ThitList::PurgeAllBut(int32_t obType) {
    // Going backwards, the gap closed by Delete moves only entries that were already checked, so
    // none is skipped.
    for (int32_t i = getcount() - 1; i >= 0; --i)
        if (a[static_cast<std::size_t>(i)].rec->obType != obType)
            Delete(i);
}

void ThitList::PurgeAllButCommonest() {
    constexpr int32_t kText = 20;
    constexpr int32_t kLine = 2;
    constexpr int32_t kPoint = 1;
    constexpr int32_t kPolygon = 6;
    int32_t texts = 0;
    int32_t lines = 0;
    int32_t points = 0;
    int32_t polygons = 0;
    for (const Tentry& e : a) {
        switch (e.rec->obType) {
        case kText:
            ++texts;
            break;
        case kLine:
            ++lines;
            break;
        case kPoint:
            ++points;
            break;
        case kPolygon:
            ++polygons;
            break;
        default:
            break;
        }
    }
    // With 2 texts, 2 lines, 1 point and no polygon, lines win the tie at 2 and the later counts
    // fall short, so lines are kept. When all four counts are 0, each test passes and polygon is
    // kept, which removes every record.
    int32_t kept = kText;
    int32_t most = texts;
    // Each later kind wins a tie.
    if (lines >= most) {
        kept = kLine;
        most = lines;
    }
    if (points >= most) {
        kept = kPoint;
        most = points;
    }
    if (polygons >= most)
        kept = kPolygon;
    PurgeAllBut(kept);
}

} // namespace qv
