#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

// The polyline and polygon toolbox (global `lineman`): questions about lines (Txyvalues), polygons
// and sets of lines (TpolyXyValues).
//
// Vocabulary: a line of n points has n - 1 segments, segment i running from point i to point
// i + 1. A ring is closed when its last point repeats its first. A position on a line is a double
// u = vertex index + fraction (2.25 lies a quarter of the way from point 2 to point 3). The signed
// area of a ring is positive when it runs clockwise with y upward; built polygons have a clockwise
// outer ring first and anticlockwise holes after it.
//
// Results beyond the return value travel in the fields (xc, yc, vc, u1, u2, crossstatus); a caller
// reads them right after the call. Lists passed in are left alone unless an operation edits them
// in place through a reference. The tolerant tests read `trig->equality`, so `trig` must exist.
class TlineMan : public TqvObject {
public:
    QV_CLASS_NAMES(TlineMan, "r_Geom")

    // The hit record `fhit` and the companions `polyIntersect` (polyline intersector) and `curve`
    // (smooth-curve builder), and the unit-wide `clipper` that the first toolbox creates, are not
    // part of the engine yet; construction will create them in that order, each after its step
    // mark, once they exist.
    TlineMan();
    ~TlineMan() override;

    // Centre of the last hit-test query.
    double lastx = 0;
    double lasty = 0;
    // When set, the crossing and overlap tests skip their bounding-box pre-test.
    bool assumeBounds = false;
    // Positions found by the last crossing test: u1 on the first segment, u2 on the second.
    double u1 = 0;
    double u2 = 0;
    // Status flags of the last crossing test.
    int32_t crossstatus = 0;
    // When set, the point-on-line tests snap to vertices.
    bool snaptocorners = false;

    // The point found by the last crossing or point-on-line test, and its distance.
    [[nodiscard]] double xc() const { return fxc; }
    [[nodiscard]] double yc() const { return fyc; }
    [[nodiscard]] double vc() const { return fvc; }

    // --- Measures ---

    // Signed area sum of (x[i+1] - x[i]) * (y[i+1] + y[i]) / 2; positive for a clockwise ring.
    // Only a ring that repeats its first point as its last gives its true area.
    double area(const Txyvalues& xy);
    // The bounding box; an empty list leaves the four values as they were.
    void bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const;

    // --- Point in ring ---

    // The point lies strictly inside the ring: a point within `trig->equality` of a segment's
    // height, or on a vertical segment, is on the boundary and outside. An open ring is tested
    // without its closing segment.
    [[nodiscard]] bool inLoop(double x, double y, const Txyvalues& xy) const;

    // --- Points, closure and extraction ---

    // Both coordinates within `trig->equality`, or within snap.
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b) const;
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b, double snap) const;
    // At least two points, the first equal to the last.
    [[nodiscard]] bool closed(const Txyvalues& xy) const;
    // Closes a line of at least three points: a last point equal to the first is overwritten with
    // it exactly, otherwise a copy of the first point is appended.
    void closeLoop(Txyvalues& xy) const;
    // Replaces xy by the part of source between two positions (vertex + fraction), the ends
    // interpolated. False, with xy untouched, when the positions are equal or do not lie on the
    // source (a vertex outside it, or a fraction on a segment that does not exist).
    bool extract(Txyvalues& xy, const Txyvalues& source, int32_t vertex1, double frac1,
                 int32_t vertex2, double frac2) const;
    bool extract(Txyvalues& xy, const Txyvalues& source, double pos1, double pos2) const;

    // --- Cleaning ---

    // Merges consecutive points equal within `trig->equality` (or snap) into their midpoint,
    // walking from the end; the first and last points of a ring are not compared.
    void eliminateDuplicates(Txyvalues& xy) const;
    void eliminateDuplicates(Txyvalues& xy, double snap) const;
    // Removes there-and-back spikes: wherever the points on either side of a point are equal, the
    // point after it and the point itself go. A closed ring wraps around and is closed again.
    void eliminateSpikes(Txyvalues& xy) const;
    // Removes segments shorter than minlength by deleting one of their points; the first and last
    // points stay. True when a short segment was met.
    bool removeShortSegments(Txyvalues& xy, double minlength) const;

    // --- Ring nesting ---

    // Replaces polys by polygons built from the rings: each ring without a parent or with
    // children (every ring when saveInnerIslands) becomes a clockwise outer ring followed by its
    // direct children as anticlockwise holes. A ring's parent is the smallest larger ring that
    // holds a point of its boundary.
    void ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands);
    void ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys);

private:
    double fxc = 0;
    double fyc = 0;
    double fvc = 0;
    // Set by area: the last ring measured had an area >= 0.
    bool fclockwise = false;
    // The signed area left by the ring-or-boundary test.
    double farea = 0;
};

extern TlineMan* lineman;

} // namespace qv
