#pragma once

#include "foundation/r_types.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>

namespace qv {

// The polygons of a multipolygon object: one pointer wide, holding no list until a polygon is
// set, as only multipolygons have any. It answers the part of the vector's interface that
// objects' polygons use and reads as a `const TpolyPolyXYvalues&` wherever such a list is asked
// for; `list()` gives the list itself to fill in place, made when it was not.
class TgobPolygons {
public:
    using value_type = TpolyXyValues;
    using iterator = TpolyXyValues*;
    using const_iterator = const TpolyXyValues*;

    TgobPolygons() = default;
    TgobPolygons(const TgobPolygons& other) { *this = other; }
    TgobPolygons(TgobPolygons&& other) noexcept = default;
    ~TgobPolygons() = default;

    TgobPolygons& operator=(const TgobPolygons& other) {
        if (this != &other)
            *this = other.get();
        return *this;
    }
    TgobPolygons& operator=(TgobPolygons&& other) noexcept = default;
    TgobPolygons& operator=(const TpolyPolyXYvalues& polygons) {
        if (polygons.empty())
            p.reset();
        else if (p)
            *p = polygons;
        else
            p = std::make_unique<TpolyPolyXYvalues>(polygons);
        return *this;
    }
    TgobPolygons& operator=(TpolyPolyXYvalues&& polygons) {
        if (polygons.empty())
            p.reset();
        else if (p)
            *p = std::move(polygons);
        else
            p = std::make_unique<TpolyPolyXYvalues>(std::move(polygons));
        return *this;
    }
    TgobPolygons& operator=(std::initializer_list<TpolyXyValues> polygons) {
        return *this = TpolyPolyXYvalues(polygons);
    }

    // The polygons as a list; an empty one when there are none.
    [[nodiscard]] const TpolyPolyXYvalues& get() const { return p ? *p : none(); }
    operator const TpolyPolyXYvalues&() const { return get(); } // NOLINT
    // The list itself, made when it was not, to be filled in place.
    TpolyPolyXYvalues& list() {
        if (!p)
            p = std::make_unique<TpolyPolyXYvalues>();
        return *p;
    }
    // The list, leaving none.
    TpolyPolyXYvalues take() {
        TpolyPolyXYvalues out;
        if (p)
            out = std::move(*p);
        p.reset();
        return out;
    }

    [[nodiscard]] std::size_t size() const { return p ? p->size() : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const_iterator begin() const { return p ? p->data() : nullptr; }
    [[nodiscard]] const_iterator end() const { return begin() + size(); }
    [[nodiscard]] iterator begin() { return p ? p->data() : nullptr; }
    [[nodiscard]] iterator end() { return begin() + size(); }
    [[nodiscard]] const TpolyXyValues& operator[](std::size_t i) const { return (*p)[i]; }
    [[nodiscard]] TpolyXyValues& operator[](std::size_t i) { return (*p)[i]; }
    // No polygons, and no list held.
    void clear() noexcept { p.reset(); }

    friend bool operator==(const TgobPolygons& a, const TgobPolygons& b) {
        return a.get() == b.get();
    }
    friend bool operator==(const TgobPolygons& a, const TpolyPolyXYvalues& b) {
        return a.get() == b;
    }

private:
    static const TpolyPolyXYvalues& none() {
        static const TpolyPolyXYvalues empty;
        return empty;
    }

    std::unique_ptr<TpolyPolyXYvalues> p;
};

} // namespace qv
