#pragma once

#include "foundation/r_types.h"
#include "objects/TgobListHolder.h"

#include <initializer_list>
#include <utility>

namespace qv {

// The polygons of a multipolygon object: one pointer wide, holding no list until a polygon is
// set, as only multipolygons have any. It reads as a `const TpolyPolyXYvalues&` wherever such a
// list is asked for; `list()` gives the list itself to fill in place, made when it was not.
class TgobPolygons : public TgobListHolder<TpolyPolyXYvalues> {
public:
    TgobPolygons() = default;

    TgobPolygons& operator=(const TpolyPolyXYvalues& polygons) {
        assign(polygons);
        return *this;
    }
    TgobPolygons& operator=(TpolyPolyXYvalues&& polygons) {
        assign(std::move(polygons));
        return *this;
    }
    TgobPolygons& operator=(std::initializer_list<TpolyXyValues> polygons) {
        return *this = TpolyPolyXYvalues(polygons);
    }

    // The list itself, made when it was not, to be filled in place.
    TpolyPolyXYvalues& list() { return made(); }
};

} // namespace qv
