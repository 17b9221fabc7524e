#include "foundation/Tutil.h"

#include "foundation/Tos.h"
#include "foundation/r_colour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>

namespace qv {

namespace {

int32_t toIndex(std::ptrdiff_t i) {
    return static_cast<int32_t>(i);
}
int32_t toIndex(std::size_t i) {
    return static_cast<int32_t>(i);
}

template <class A> int32_t lastIndex(const A& a) {
    return toIndex(a.size()) - 1;
}

template <class A> auto at(A& a, int32_t i) {
    return a.begin() + static_cast<std::ptrdiff_t>(i);
}

bool within(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// The duplicate rule of every appending operation: unless duplicates are allowed, an element
// equal to the last one is not appended. Answers the index of the element that ends the array.
template <class A>
int32_t appendUnlessRepeat(A& a, typename A::value_type e, bool allowDuplicates) {
    if (allowDuplicates || a.empty() || !(a.back() == e))
        a.push_back(std::move(e));
    return lastIndex(a);
}

// Places e after index prior (prior -1 puts it first); a prior at or beyond the last index
// appends under the duplicate rule. A prior below -1 lies outside every array: nothing changes.
template <class A>
void insertAfter(A& a, int32_t prior, typename A::value_type e, bool allowDuplicates) {
    if (prior < -1)
        return;
    if (prior >= lastIndex(a))
        appendUnlessRepeat(a, std::move(e), allowDuplicates);
    else
        a.insert(at(a, prior + 1), std::move(e));
}

// Appends an inner array (the caller's copy), reversed in place when asked.
template <class A> void appendInner(A& a, typename A::value_type inner, bool reverse) {
    a.push_back(std::move(inner));
    if (reverse)
        std::reverse(a.back().begin(), a.back().end());
}

template <class A, class Pred> int32_t firstMatch(const A& a, Pred matches) {
    const auto it = std::find_if(a.begin(), a.end(), matches);
    return it == a.end() ? -1 : toIndex(it - a.begin());
}

// Joins source to the end of list (forwards, or from its last element back when reverse is true
// and it has more than one). The join is shared when the first element joined equals the list's
// last element exactly: that element is not repeated. Answers whether anything was appended.
template <class A> bool joinLine(A& list, const A& source, bool reverse) {
    if (source.empty())
        return false;
    if (&list == &source) {
        const A own(source);
        return joinLine(list, own, reverse);
    }
    const bool backwards = reverse && source.size() > 1;
    const bool shared =
        !list.empty() && list.back() == (backwards ? source.back() : source.front());
    if (shared && source.size() == 1)
        return false;
    const std::ptrdiff_t skip = shared ? 1 : 0;
    if (backwards)
        list.insert(list.end(), source.rbegin() + skip, source.rend());
    else
        list.insert(list.end(), source.begin() + skip, source.end());
    return true;
}

// The answer of the joining forms of append: the list itself after a join, else an empty array.
template <class A> const A& joined(A& list, const A& source, bool reverse) {
    static const A nothing;
    return joinLine(list, source, reverse) ? list : nothing;
}

// Sorted insertion. The insertion point of a key is the first element it precedes: the first
// greater key when ascending, the first smaller key when descending, so equal keys keep the order
// in which they came. With no such element atEnd() appends and gives the answer. When refuseEqual
// holds and the element just before the insertion point has the same key, nothing is inserted;
// the answer is the insertion point either way.
template <class A, class K, class KeyOf, class AtEnd>
int32_t placeSorted(A& a, typename A::value_type e, K key, bool lowestFirst, bool refuseEqual,
                    KeyOf keyOf, AtEnd atEnd) {
    const auto pos = std::find_if(a.begin(), a.end(), [&](const auto& other) {
        return lowestFirst ? key < keyOf(other) : keyOf(other) < key;
    });
    if (pos == a.end())
        return atEnd();
    const int32_t i = toIndex(pos - a.begin());
    if (!(refuseEqual && i > 0 && keyOf(a[static_cast<std::size_t>(i) - 1]) == key))
        a.insert(pos, std::move(e));
    return i;
}

const auto itself = [](auto v) { return v; };
const auto xOf = [](const auto& p) { return p.x; };
const auto yOf = [](const auto& p) { return p.y; };
const auto zOf = [](const auto& p) { return p.z; };

// Gives a flag its saved value back when the scope ends, however it ends.
class RestoreOnExit {
public:
    explicit RestoreOnExit(bool& flag) : flag_(flag), saved_(flag) {}
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;
    ~RestoreOnExit() { flag_ = saved_; }

private:
    bool& flag_;
    bool saved_;
};

} // namespace

// --- insert: point lists keep the duplicate rule at the end; other arrays append freely.

void Tutil::insert(Tpoints& a, int32_t prior, int32_t x, int32_t y) const {
    insertAfter(a, prior, {x, y}, allowduplicates);
}
void Tutil::insert(Txyvalues& a, int32_t prior, double x, double y) const {
    insertAfter(a, prior, {x, y}, allowduplicates);
}
void Tutil::insert(Txyzvalues& a, int32_t prior, double x, double y, double z) const {
    insertAfter(a, prior, {x, y, z}, allowduplicates);
}
void Tutil::insert(TpolyXyValues& a, int32_t prior, Txyvalues ring) const {
    insertAfter(a, prior, std::move(ring), true);
}
void Tutil::insert(TiList& a, int32_t prior, int32_t value) const {
    insertAfter(a, prior, value, true);
}
void Tutil::insert(Tdlist& a, int32_t prior, double value) const {
    insertAfter(a, prior, value, true);
}

// --- add

int32_t Tutil::add(TiList& a, int32_t value) const {
    return appendUnlessRepeat(a, value, true);
}
int32_t Tutil::add(TcList& a, uint32_t value) const {
    return appendUnlessRepeat(a, value, true);
}
int32_t Tutil::add(Tdlist& a, double value) const {
    return appendUnlessRepeat(a, value, true);
}
int32_t Tutil::add(TpolyIlist& a, TiList list) const {
    return appendUnlessRepeat(a, std::move(list), true);
}

int32_t Tutil::add(Txyvalues& a, double x, double y) const {
    return appendUnlessRepeat(a, {x, y}, allowduplicates);
}

int32_t Tutil::add(Txyvalues& a, double x, double y, double tolerance) const {
    if (!allowduplicates && !a.empty() && std::fabs(a.back().x - x) < tolerance &&
        std::fabs(a.back().y - y) < tolerance)
        return lastIndex(a);
    a.push_back({x, y});
    return lastIndex(a);
}

int32_t Tutil::add(Txyvalues& a, const xyrec& p) const {
    return appendUnlessRepeat(a, p, allowduplicates);
}
int32_t Tutil::add(Tpoints& a, int32_t x, int32_t y) const {
    return appendUnlessRepeat(a, {x, y}, allowduplicates);
}
int32_t Tutil::add(Txyzvalues& a, double x, double y, double z) const {
    return appendUnlessRepeat(a, {x, y, z}, allowduplicates);
}

void Tutil::add(TpolyPoints& a, Tpoints points, bool reverse) const {
    appendInner(a, std::move(points), reverse);
}

// A negative ring number names no ring: nothing changes.
void Tutil::add(TpolyXyValues& a, int32_t ring, double x, double y) const {
    if (ring < 0)
        return;
    if (a.size() <= static_cast<std::size_t>(ring))
        a.resize(static_cast<std::size_t>(ring) + 1);
    add(a[static_cast<std::size_t>(ring)], x, y);
}

int32_t Tutil::add(TpolyXyValues& a, Txyvalues ring) const {
    return appendUnlessRepeat(a, std::move(ring), true);
}

void Tutil::add(TpolyXyValues& a, Txyvalues ring, bool reverse) const {
    appendInner(a, std::move(ring), reverse);
}

// The rings are copied before they are appended, so a polygon may be added to itself.
void Tutil::add(TpolyXyValues& a, const TpolyXyValues& rings) const {
    TpolyXyValues copies(rings);
    a.insert(a.end(), std::make_move_iterator(copies.begin()),
             std::make_move_iterator(copies.end()));
}

void Tutil::add(TpolyPolyXYvalues& a, TpolyXyValues polygon) const {
    a.push_back(std::move(polygon));
}
void Tutil::add(TpolyXyzValues& a, Txyzvalues line) const {
    a.push_back(std::move(line));
}

// --- addSorted

int32_t Tutil::addSorted(Tdlist& a, bool lowestFirst, double value) const {
    return addSorted(a, lowestFirst, true, value);
}

int32_t Tutil::addSorted(Tdlist& a, bool lowestFirst, bool allowDuplicates, double value) const {
    return placeSorted(a, value, value, lowestFirst, !allowDuplicates, itself,
                       [&] { return appendUnlessRepeat(a, value, allowDuplicates); });
}

int32_t Tutil::addSorted(TiList& a, bool lowestFirst, int32_t value) const {
    return placeSorted(a, value, value, lowestFirst, false, itself,
                       [&] { return appendUnlessRepeat(a, value, true); });
}

// A refused value leaves the array as it is and answers where that value already stands.
int32_t Tutil::addSorted(TiList& a, bool lowestFirst, bool allowDuplicates, int32_t value) const {
    const int32_t present = allowDuplicates ? -1 : indexOf(a, value);
    return present >= 0 ? present : addSorted(a, lowestFirst, value);
}

// Before the end an equal u is always refused; at the end add decides under the duplicate rule.
int32_t Tutil::addSorted(Txyzvalues& a, double x, double y, double u) const {
    return placeSorted(a, {x, y, u}, u, true, true, zOf, [&] { return add(a, x, y, u); });
}

int32_t Tutil::addSorted(Txyvalues& a, bool lowestFirst, bool allowDuplicates, double x, double u) {
    const RestoreOnExit restore(allowduplicates);
    allowduplicates = allowDuplicates;
    return placeSorted(a, {x, u}, u, lowestFirst, !allowDuplicates, yOf,
                       [&] { return add(a, x, u); });
}

int32_t Tutil::addSorted(Txyvalues& a, bool allowDuplicates, double x, double u) {
    return addSorted(a, true, allowDuplicates, x, u);
}

int32_t Tutil::addSorted(Txyvalues& a, double x, double u) {
    return addSorted(a, true, false, x, u);
}

int32_t Tutil::addSorted(Tpoints& a, int32_t x, int32_t y) const {
    return placeSorted(a, {x, y}, x, true, false, xOf, [&] { return add(a, x, y); });
}

// --- inList

bool Tutil::inList(const TiList& a, int32_t value) const {
    return indexOf(a, value) >= 0;
}
bool Tutil::inList(const Tdlist& a, double value) const {
    return inList(a, value, 0.0);
}

bool Tutil::inList(const Tdlist& a, double value, double tolerance) const {
    return firstMatch(a, [&](double v) { return within(v, value, tolerance); }) >= 0;
}

bool Tutil::inList(const Txyvalues& a, double x, double y) const {
    return indexOf(a, x, y) >= 0;
}

bool Tutil::inList(const Txyvalues& a, double x, double y, double snap) const {
    return indexOf(a, x, y, snap) >= 0;
}

// --- indexOf

int32_t Tutil::indexOf(const Tpoints& a, int32_t x, int32_t y) const {
    return firstMatch(a, [&](const TPoint& p) { return p == TPoint{x, y}; });
}

int32_t Tutil::indexOf(const Tpoints& a, int32_t x) const {
    return firstMatch(a, [&](const TPoint& p) { return p.x == x; });
}

int32_t Tutil::indexOf(const TiList& a, int32_t value) const {
    return firstMatch(a, [&](int32_t v) { return v == value; });
}

int32_t Tutil::indexOf(const TcList& a, uint32_t value) const {
    return firstMatch(a, [&](uint32_t v) { return v == value; });
}

int32_t Tutil::indexOf(const Tdlist& a, double value) const {
    return firstMatch(a, [&](double v) { return v == value; });
}

int32_t Tutil::indexOf(const Txyvalues& a, const xyrec& p) const {
    return indexOf(a, p.x, p.y);
}

int32_t Tutil::indexOf(const Txyvalues& a, double x, double y) const {
    return firstMatch(a, [&](const xyrec& p) { return p == xyrec{x, y}; });
}

int32_t Tutil::indexOf(const Txyvalues& a, double x, double y, double snap) const {
    return firstMatch(a,
                      [&](const xyrec& p) { return within(p.x, x, snap) && within(p.y, y, snap); });
}

int32_t Tutil::indexOf(const Txyzvalues& a, double x, double y, double z) const {
    return firstMatch(a, [&](const xyzrec& p) { return p == xyzrec{x, y, z}; });
}

int32_t Tutil::indexOf(const Txyzvalues& a, double x, double y, double z, double xysnap) const {
    return firstMatch(a, [&](const xyzrec& p) {
        return within(p.x, x, xysnap) && within(p.y, y, xysnap) && p.z == z;
    });
}

int32_t Tutil::indexOf(const TpolyIlist& a, const TiList& list) const {
    return firstMatch(a, [&](const TiList& l) { return l == list; });
}

// --- count

int32_t Tutil::count(int32_t index, const TpolyXyValues& a) const {
    return tutil_detail::exists(a, index) ? count(a[static_cast<std::size_t>(index)]) : 0;
}

// --- append

const Txyvalues& Tutil::append(Txyvalues& list, const Txyvalues& source, bool reverse) const {
    return joined(list, source, reverse);
}
void Tutil::append(Txyvalues& list, const Txyvalues& source) const {
    joinLine(list, source, false);
}
const Tpoints& Tutil::append(Tpoints& list, const Tpoints& source, bool reverse) const {
    return joined(list, source, reverse);
}
const Tdlist& Tutil::append(Tdlist& list, const Tdlist& source, bool reverse) const {
    return joined(list, source, reverse);
}
const TiList& Tutil::append(TiList& list, const TiList& source, bool reverse) const {
    return joined(list, source, reverse);
}

void Tutil::append(std::string& commaStr, const std::string& item) const {
    const std::string field = item.find(',') == std::string::npos ? item : '"' + item + '"';
    if (commaStr.empty())
        commaStr = field;
    else
        commaStr += ',' + field;
}

// --- duplicate

bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b) const {
    bool reverse = false;
    return duplicate(a, b, reverse);
}

bool Tutil::duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const {
    reverse = false;
    if (a.size() != b.size())
        return false;
    if (std::equal(a.begin(), a.end(), b.begin()))
        return true;
    reverse = std::equal(a.begin(), a.end(), b.rbegin());
    return reverse;
}

// --- swap

void Tutil::swap(int32_t& a, int32_t& b) const {
    std::swap(a, b);
}
void Tutil::swap(double& a, double& b) const {
    std::swap(a, b);
}

// --- colours

int32_t Tutil::colourCodeFromName(std::string_view name) const {
    return r_colour::colourCodeFromName(name);
}

std::string Tutil::colourNameFromCode(int32_t code) const {
    return r_colour::colourNameFromCode(code);
}

TColor Tutil::colourFromCode(int32_t code) const {
    return r_colour::colourFromCode(code);
}

std::string Tutil::colourNameFromRGB(TColor colour) const {
    return r_colour::colourNameFromRGB(colour);
}

bool Tutil::colourFromName(std::string_view text, TColor& colour, int32_t& tint) const {
    r_colour::colourAndTint(text, colour, tint);
    return true;
}

TColor Tutil::colourFromName(std::string_view text) const {
    TColor colour = -1;
    int32_t tint = 100;
    colourFromName(text, colour, tint);
    return tint < 100 ? r_colour::FadeColour(0xFFFFFF, colour, tint) : colour;
}

int32_t Tutil::colourCodeFromRGB(TColor colour) const {
    for (int32_t code = 2023; code >= 2001; --code)
        if (r_colour::colourFromCode(code) == colour)
            return code;
    return 2004;
}

TColor Tutil::colourFromCMYK(double cyan, double magenta, double yellow, double black, uint8_t& red,
                             uint8_t& green, uint8_t& blue) const {
    const auto channel = [black](double ink) -> uint8_t {
        const double v = std::nearbyint(255 * (1 - ink / 100) * (1 - black / 100));
        if (!(v > 0)) // NaN included
            return 0;
        return v >= 255 ? uint8_t{255} : static_cast<uint8_t>(v);
    };
    red = channel(cyan);
    green = channel(magenta);
    blue = channel(yellow);
    return red | (green << 8) | (blue << 16);
}

TColor Tutil::colourFromCMYK(double cyan, double magenta, double yellow, double black) const {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    return colourFromCMYK(cyan, magenta, yellow, black, r, g, b);
}

} // namespace qv
