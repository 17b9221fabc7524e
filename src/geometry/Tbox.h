#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

class TlineMan;

// An axis-parallel box (minx, miny)-(maxx, maxy) that answers where lines cross its edges: for the
// hit test of a small box round the cursor and for cutting lines at the box.
//
// Positions along a line are segment index + fraction; positions along one segment are fractions.
// Edges are crossed exactly, without tolerance: a crossing counts when both positions lie in
// 0..1, ends included. The user writes the box fields directly.
class Tbox : public TqvObject {
public:
    QV_CLASS_NAMES(Tbox, "r_Geom")

    // The point-in-ring tests come from the toolbox, which must outlive the box.
    explicit Tbox(TlineMan& lm);

    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    // Margin by which the box is shrunk for the quick extent test of a segment.
    double snap = 0;
    // After a segment test: the smallest and largest crossing positions along the segment.
    double minu = 0;
    double maxu = 0;
    // A crossing updated minu / maxu.
    bool minfound = false;
    bool maxfound = false;
    // The crossing points of the last line test, in the order found.
    Txyvalues cutXY;
    // The crossing positions of the last ring test of PolygonIntersects.
    Tdlist cutU;
    // The last polygon test found crossings.
    bool cutfound = false;
    // The line last tested lies wholly outside the box.
    bool isOutside = false;

    // The segment against the four edges (left, right, bottom, top); minu and maxu take the
    // extreme crossing positions. Without a crossing, isOutside tells whether the first point is
    // outside.
    bool lineintersects(double x1, double y1, double x2, double y2);
    // The segments in order until one crosses an edge; isOutside ends true only when every
    // segment tested was outside.
    bool lineintersects(const Txyvalues& xy);
    // Every crossing of the line with the edges: u receives the positions, ascending and once
    // each, and cutXY the points on the edges in the order found. A crossing at the very start of
    // a segment is not recorded (the segment before records it at its end). Without crossings,
    // isOutside tells whether the middle of the first segment (a one-point line: the point)
    // lies outside.
    bool lineintersects(const Txyvalues& xy, Tdlist& u);
    // The same against the ellipse inscribed in the box, drawn as ellipseSteps segments from the
    // top middle of the box clockwise; ellipseSteps below 1 means the box edges.
    bool lineintersects(const Txyvalues& xy, Tdlist& u, int32_t ellipseSteps);
    // Whether a ring (isLine false) or a line with the bounds (x1, y1)-(x2, y2) meets the box: it
    // lies wholly inside, holds the box centre (rings only), or crosses an edge (cutU and
    // cutfound receive the crossings).
    bool PolygonIntersects(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                           bool isLine);
    // The same for a polygon (the centre in the polygon) or a set of lines; each part is tried
    // until one crosses an edge.
    bool PolygonIntersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                           bool isLine);
    bool PolygonIntersects(const TpolyXyValues& xy, bool isLine);
    // True when the point lies outside the box; (cutX, cutY) then receives the place where the
    // way from the point to the box centre enters the box. A point inside leaves them alone.
    bool radialIntersects(double x1, double y1, double& cutX, double& cutY);
    // Clips a polygon, whose bounds are (x1, y1)-(x2, y2), to the box; true when the bounds are
    // not wholly inside the box (only then is xy changed). A ring with a vertex in the box gets
    // its edge crossings as vertices and its outside vertices pulled onto the box towards the
    // centre. A ring without a vertex in the box is clipped exactly (it may still cross or
    // enclose the box); a ring with nothing left is deleted, and the whole polygon is emptied
    // when that is the outer ring or when a hole covers the whole box.
    bool clipPolygon(TpolyXyValues& xy, double x1, double y1, double x2, double y2);

private:
    // Segment P1P2 against P3P4: positions u1 on P1P2 and u2 on P3P4, both in 0..1.
    bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, double& u1, double& u2);
    // The exact clip of a ring to the box; empty when nothing with area is left.
    [[nodiscard]] Txyvalues clipRing(const Txyvalues& ring) const;

    TlineMan& flineMan;
};

} // namespace qv
