#pragma once

#include "foundation/r_types.h"

namespace qv {

class TlineMan;

// The nesting of TlineMan::ParentPolys, grouped by depth: every ring at an even depth (an outer
// ring, or an island inside a hole) becomes a clockwise outer ring followed by its direct
// children as anticlockwise holes, in ring order; rings at odd depths are holes only. This is how
// a polygon stored as rings (a shapefile's) is read. Uses the trigonometry's equality tolerance
// as ParentPolys does.
void NestedPolys(TlineMan& lm, const TpolyXyValues& xy, TpolyPolyXYvalues& polys);
// The same, taking the rings instead of copying them (`xy` is left empty or unspecified).
void NestedPolys(TlineMan& lm, TpolyXyValues&& xy, TpolyPolyXYvalues& polys);

} // namespace qv
