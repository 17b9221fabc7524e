#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

namespace tutil_detail {
// The array types that one operation of Tutil accepts.
template <class A, class... Members>
concept OneOf = (std::same_as<A, Members> || ...);

template <class A> bool exists(const A& a, int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < a.size();
}
} // namespace tutil_detail

// Operations on the program's shared growable arrays (global `util`): clearing, copying,
// deleting, inserting, appending with and without duplicate suppression, sorted insertion,
// membership and position tests, counting, reversing, joining lines end to end, comparing two
// lines and swapping. Each operation is a family of overloads, one per array type.
//
// Indices are 0-based; results that are indices are -1 when nothing was found. Arrays of arrays
// are deep: every inner array that is stored is a copy of its own. An array that an operation
// only reads is passed as const and never changes.
//
// Tdlist and Ttlist are the same type (vectors of doubles), so one overload serves both.
//
// Indices outside the documented contract never touch memory outside an array: Delete ignores an
// index outside the array, insert ignores a prior below -1, swap ignores indices that do not
// exist, and count of a ring that does not exist is 0.
class Tutil : public plat::TObject {
public:
    QV_CLASS_NAMES(Tutil, "r_base")

    // While false, the point forms of add (and insert at the end of a point list) refuse a point
    // exactly equal to the last point and answer the last index. Callers that build lines set it
    // before they start; only the (x, u) form of addSorted changes it, for the call alone.
    bool allowduplicates = false;

    // --- clear: empties the array (inner arrays are released with it).
    template <class A>
    requires tutil_detail::OneOf<A, TiList, TcList, Tdlist, Txyvalues, Txyzvalues, Tpoints,
                                 TpolyIlist, TpolyDlist, TpolyPoints, TpolyXyValues, TpolyXyzValues,
                                 TpolyPolyXYvalues>
    void clear(A& a) const { a.clear(); }

    // --- copy: target becomes an independent (deep) copy of source.
    template <class A>
    requires tutil_detail::OneOf<A, TiList, TcList, Tdlist, Tpoints, Txyvalues, Txyzvalues,
                                 TpolyIlist, TpolyXyValues, TpolyXyzValues, TpolyPolyXYvalues>
    void copy(const A& source, A& target) const { target = source; }

    // --- Delete (the program's `delete`, a C++ keyword): removes the element at index; later
    // elements move down by one. An index outside the array changes nothing.
    template <class A>
    requires tutil_detail::OneOf<A, TiList, Tdlist, Tpoints, Txyvalues, Txyzvalues, TpolyIlist,
                                 TpolyPoints, TpolyXyValues, TpolyPolyXYvalues>
    void Delete(A& a, int32_t index) const {
        if (tutil_detail::exists(a, index))
            a.erase(a.begin() + index);
    }

    // --- insert: places the value at prior + 1 (prior -1 puts it first). A prior at or beyond
    // the last index appends: the point forms through add, so the duplicate rule applies there.
    void insert(Tpoints& a, int32_t prior, int32_t x, int32_t y) const;
    void insert(Txyvalues& a, int32_t prior, double x, double y) const;
    void insert(Txyzvalues& a, int32_t prior, double x, double y, double z) const;
    void insert(TpolyXyValues& a, int32_t prior, Txyvalues ring) const;
    void insert(TiList& a, int32_t prior, int32_t value) const;
    void insert(Tdlist& a, int32_t prior, double value) const;

    // --- add: appends and answers the index of the new element. The point forms follow the
    // duplicate rule: while allowduplicates is false a point equal to the last point is not
    // appended and the index of the last point is answered.
    int32_t add(TiList& a, int32_t value) const;
    int32_t add(TcList& a, uint32_t value) const;
    int32_t add(Tdlist& a, double value) const;
    int32_t add(TpolyIlist& a, TiList list) const;
    int32_t add(Txyvalues& a, double x, double y) const;
    // Refused when both coordinates differ from the last point's by strictly less than tolerance.
    int32_t add(Txyvalues& a, double x, double y, double tolerance) const;
    int32_t add(Txyvalues& a, const xyrec& p) const;
    int32_t add(Tpoints& a, int32_t x, int32_t y) const;
    int32_t add(Txyzvalues& a, double x, double y, double z) const;
    // Appends a copy, reversed when asked.
    void add(TpolyPoints& a, Tpoints points, bool reverse = false) const;
    // Grows the polygon to ring + 1 rings when it has fewer, then adds the point to that ring.
    void add(TpolyXyValues& a, int32_t ring, double x, double y) const;
    int32_t add(TpolyXyValues& a, Txyvalues ring) const;
    void add(TpolyXyValues& a, Txyvalues ring, bool reverse) const;
    // Appends copies of all rings of rings, in order.
    void add(TpolyXyValues& a, const TpolyXyValues& rings) const;
    void add(TpolyPolyXYvalues& a, TpolyXyValues polygon) const;
    void add(TpolyXyzValues& a, Txyzvalues line) const;

    // --- addSorted: inserts into an array kept in order and answers the index at which the value
    // stands. The value goes before the first element it precedes (ascending: the first greater
    // one; descending: the first smaller one), so equal values follow those already present; with
    // no such element it is appended through add. Where duplicates are refused and the element
    // just before the insertion point has an equal key, nothing changes and the answer is the
    // insertion point.
    int32_t addSorted(Tdlist& a, bool lowestFirst, double value) const;
    // With duplicates refused, a value equal to the last element is not appended at the end
    // either; the answer is then the last index.
    int32_t addSorted(Tdlist& a, bool lowestFirst, bool allowDuplicates, double value) const;
    int32_t addSorted(TiList& a, bool lowestFirst, int32_t value) const;
    // With duplicates refused, a value present anywhere in the array leaves it unchanged; the
    // answer is the index of the first element equal to the value.
    int32_t addSorted(TiList& a, bool lowestFirst, bool allowDuplicates, int32_t value) const;
    // Points (x, y, u) kept ascending by u (the z member); the end goes through add(x, y, u).
    int32_t addSorted(Txyzvalues& a, double x, double y, double u) const;
    // Pairs (x, u) stored as x and y, kept in order of u. The member allowduplicates takes the
    // value of allowDuplicates for the call and gets its own value back afterwards.
    int32_t addSorted(Txyvalues& a, bool lowestFirst, bool allowDuplicates, double x, double u);
    int32_t addSorted(Txyvalues& a, bool allowDuplicates, double x, double u); // ascending
    int32_t addSorted(Txyvalues& a, double x, double u); // ascending, duplicates refused
    // Screen points kept ascending by x; no duplicate test before the end.
    int32_t addSorted(Tpoints& a, int32_t x, int32_t y) const;
    // The order flag comes before the value; these catch calls that swap them, which would
    // otherwise compile through the implicit conversions between bool and numbers.
    int32_t addSorted(Tdlist& a, double value, bool lowestFirst) const = delete;
    int32_t addSorted(TiList& a, int32_t value, bool lowestFirst) const = delete;

    // --- inList: true when some element matches (linear search from the start).
    [[nodiscard]] bool inList(const TiList& a, int32_t value) const;
    [[nodiscard]] bool inList(const Tdlist& a, double value) const;
    // Matches when the absolute difference is at most tolerance.
    [[nodiscard]] bool inList(const Tdlist& a, double value, double tolerance) const;
    [[nodiscard]] bool inList(const Txyvalues& a, double x, double y) const;
    // Matches when both absolute differences are at most snap (a square, not a circle).
    [[nodiscard]] bool inList(const Txyvalues& a, double x, double y, double snap) const;

    // --- indexOf: index of the first matching element, -1 when none.
    [[nodiscard]] int32_t indexOf(const Tpoints& a, int32_t x, int32_t y) const;
    [[nodiscard]] int32_t indexOf(const Tpoints& a, int32_t x) const; // x alone
    [[nodiscard]] int32_t indexOf(const TiList& a, int32_t value) const;
    [[nodiscard]] int32_t indexOf(const TcList& a, uint32_t value) const;
    [[nodiscard]] int32_t indexOf(const Tdlist& a, double value) const;
    [[nodiscard]] int32_t indexOf(const Txyvalues& a, const xyrec& p) const;
    [[nodiscard]] int32_t indexOf(const Txyvalues& a, double x, double y) const;
    // Both absolute differences at most snap.
    [[nodiscard]] int32_t indexOf(const Txyvalues& a, double x, double y, double snap) const;
    [[nodiscard]] int32_t indexOf(const Txyzvalues& a, double x, double y, double z) const;
    // x and y within xysnap each, z exactly equal.
    [[nodiscard]] int32_t indexOf(const Txyzvalues& a, double x, double y, double z,
                                  double xysnap) const;
    // The first inner list with the same elements in the same order.
    [[nodiscard]] int32_t indexOf(const TpolyIlist& a, const TiList& list) const;

    // --- count: element count; the ring form gives the point count of ring index (0 when the
    // ring does not exist).
    template <class A>
    requires tutil_detail::OneOf<A, TiList, Txyvalues, TpolyXyValues>
    [[nodiscard]] int32_t count(const A& a) const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] int32_t count(int32_t index, const TpolyXyValues& a) const;

    // --- reverse: reverses the array in place.
    template <class A>
    requires tutil_detail::OneOf<A, TiList, Tdlist, Tpoints, Txyvalues, Txyzvalues>
    void reverse(A& a) const { std::reverse(a.begin(), a.end()); }

    // --- append: joins source to the end of list, taken from its last element backwards when
    // reverse is true (and it has more than one element). When the first element joined equals
    // the list's last element exactly, it is not repeated. The answer is the list itself after
    // the join, or an empty array when nothing was appended; it stays valid while list does.
    const Txyvalues& append(Txyvalues& list, const Txyvalues& source, bool reverse) const;
    void append(Txyvalues& list, const Txyvalues& source) const;
    const Tpoints& append(Tpoints& list, const Tpoints& source, bool reverse = false) const;
    const Tdlist& append(Tdlist& list, const Tdlist& source, bool reverse = false) const;
    const TiList& append(TiList& list, const TiList& source, bool reverse = false) const;
    // Adds item to a comma-separated text: an item containing "," is enclosed in double quotes
    // (quotes inside are not doubled); it follows the text after a "," or becomes the text.
    void append(std::string& commaStr, const std::string& item) const;

    // --- duplicate: true when a and b have the same count and the same points, exactly, either
    // in the same order or in the opposite order; reverse tells which (false for the same order,
    // which is tried first, and false when they are not duplicates). Two empty lines are
    // duplicates.
    [[nodiscard]] bool duplicate(const Txyvalues& a, const Txyvalues& b) const;
    [[nodiscard]] bool duplicate(const Txyvalues& a, const Txyvalues& b, bool& reverse) const;

    // --- swap: exchanges two values, or elements (rings) a and b of a list; indices that do not
    // both exist change nothing.
    void swap(int32_t& a, int32_t& b) const;
    void swap(double& a, double& b) const;
    template <class A>
    requires tutil_detail::OneOf<A, TpolyXyValues, Txyvalues, Txyzvalues, Tdlist, TiList,
                                 TpolyIlist>
    void swap(A& list, int32_t a, int32_t b) const {
        if (tutil_detail::exists(list, a) && tutil_detail::exists(list, b))
            std::swap(list[static_cast<std::size_t>(a)], list[static_cast<std::size_t>(b)]);
    }

    // --- colours: the named colours and colour texts of r_colour (r_colour.h).
    [[nodiscard]] int32_t colourCodeFromName(std::string_view name) const;
    [[nodiscard]] std::string colourNameFromCode(int32_t code) const;
    [[nodiscard]] TColor colourFromCode(int32_t code) const;
    [[nodiscard]] std::string colourNameFromRGB(TColor colour) const;
    // Always true. "none" gives the colour -1 and the tint 100; otherwise the tint is the integer
    // after the first ":" (100 without one) and the colour is the text before it read as r_colour
    // reads it, but without a fourth-field intensity and without fading.
    bool colourFromName(std::string_view text, TColor& colour, int32_t& tint) const;
    // The colour of the above, faded from white by the tint when the tint is below 100.
    [[nodiscard]] TColor colourFromName(std::string_view text) const;
    // The last code whose colour equals it; 2004 ("light gray") when none does.
    [[nodiscard]] int32_t colourCodeFromRGB(TColor colour) const;
    // Each channel round(255 x (1 - ink / 100) x (1 - black / 100)), inks in percent; a channel
    // that inks outside 0..100 would take beyond 0..255 is kept at the nearer end.
    TColor colourFromCMYK(double cyan, double magenta, double yellow, double black, uint8_t& red,
                          uint8_t& green, uint8_t& blue) const;
    [[nodiscard]] TColor colourFromCMYK(double cyan, double magenta, double yellow,
                                        double black) const;
};

} // namespace qv
