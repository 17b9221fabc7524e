#pragma once

#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

// A smooth curve through every vertex of a line: one cubic Bezier per segment, the tangent at a
// vertex running at the mean of the bearings of the two segments that meet there. The toolbox
// keeps a shared instance (`lineman->curve`); renderers, the edit tool and the terrain builder
// use it or their own.
//
// Vocabulary: a fraction u runs from 0 (first vertex) to 1 (last vertex). At the vertices it is
// the fraction of the curve's length (`control`); inside a segment it maps linearly onto the
// Bezier parameter of that segment, not onto arc length. Bearings are `trig->arcTan`(dx, dy):
// from +y towards +x. A turning angle is the bearing out of a vertex minus the bearing into it,
// brought into -pi .. pi (positive to the right).
//
// The build reads `trig`, which must exist. Evaluations of a curve given fewer than two vertices
// answer its one vertex (or leave the outputs alone when there is none).
class Tsinuous {
public:
    // An empty curve: total length 0, no turning angle given for the last vertex.
    Tsinuous() = default;

    // Whether the first and the last vertex are exactly equal; set for three or more vertices.
    bool isClosed = false;
    // Approximate length of each segment's Bezier (20 chords); n - 1 entries for n vertices.
    Tdlist lengths;
    // The Bezier control polygon, 3n - 2 points: a[3i] is vertex i; a[3i + 1] and a[3i + 2] are
    // the inner control points of segment i.
    Txyvalues a;
    // The turning angle to use at the last vertex of an open line; -1 means none is given.
    double endchange = -1.0;
    // After a fractional getXY: the Bezier parameter within the segment evaluated, and the
    // index of that segment.
    double localU = 0;
    int32_t controlIndex = 0;
    // n entries: the fraction of the curve's length at which each vertex lies, 0 .. 1.
    Tdlist control;

    // The vertices as last given.
    [[nodiscard]] const Txyvalues& xy() const { return fxy; }
    // Stores the vertices and builds the curve through them.
    void setXY(const Txyvalues& xy);
    // The same from screen points.
    void setXYi(const Tpoints& xy);
    // The length of the whole curve: the sum of `lengths`, or the chord of a two-vertex line.
    [[nodiscard]] double totalLength() const { return total; }

    // The point at fraction u (clamped into 0 .. 1; NaN counts as 0). Sets localU and
    // controlIndex.
    void getXY(double& x, double& y, double u);
    // The point of segment index at Bezier parameter t. An index without a segment leaves x and
    // y alone.
    void getXY(double& x, double& y, double t, int32_t index) const;
    // Fills curve with m + 1 samples even in u, m = trunc(total / maxstep) + 1, both end vertices
    // included. Refuses (false, curve untouched) a maxstep that is not above 0 or a sample count
    // beyond a 32-bit count.
    [[nodiscard]] bool GetXY(Txyvalues& curve, double maxstep);
    // The point at parameter t of the cubic Bezier from (x0, y0) to (x3, y3) with the inner
    // control points (x1, y1) and (x2, y2).
    static void GetBezier(double& x, double& y, double t, double x0, double y0, double x1,
                          double y1, double x2, double y2, double x3, double y3);
    // The direction of travel at u from the points at u - 0.005 and u + 0.005: measured from +x
    // with the y difference negated (towards +x gives 0, towards -y gives +pi/2).
    [[nodiscard]] double getDirection(double u);

private:
    // The length of one Bezier as the sum of 20 chords.
    [[nodiscard]] static double getBezierLength(double x0, double y0, double x1, double y1,
                                                double x2, double y2, double x3, double y3);

    Txyvalues fxy;
    double total = 0;
};

} // namespace qv
