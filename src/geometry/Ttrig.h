#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>

namespace qv {

// Plane trigonometry with the process-wide equality tolerance (global `trig`): angles and their
// normalisation, tolerant equality, box tests, distances between points and from points to
// segments, the side of a directed line and point-in-triangle tests.
//
// Coordinates are doubles with y growing upward; angles are radians. A bearing is `arcTan`(dx,
// dy): measured from +y towards +x. A position on a segment is a fraction, 0 at its first point
// and 1 at its second.
class Ttrig : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttrig, "r_Geom")

    Ttrig();

    double defEquality = 0.000001;
    // The tolerance of every tolerant test of the geometry engine. Callers that change it for
    // their work restore it afterwards (TequalityScope).
    double equality = 0.000001;
    // Closest point and its unclamped position from the last point-to-segment DistanceLessThan
    // that passed its box test.
    double xc = 0;
    double yc = 0;
    double u = 0;

    // --- Angles ---

    // The angle of opposite/adjacent in -pi < a <= pi; an adjacent of exactly 0 gives +pi/2 when
    // opposite >= 0 (so arcTan(0, 0) is +pi/2) and -pi/2 otherwise.
    [[nodiscard]] double arcTan(double opposite, double adjacent) const;
    void sinCos(double angle, double& sinA, double& cosA) const;
    // Exactly 0 gives pi/2; X is clamped to -1..1.
    [[nodiscard]] long double ArcCos(long double X) const;
    // Exactly 0 gives 0; X is clamped to -1..1.
    [[nodiscard]] long double ArcSin(long double X) const;
    [[nodiscard]] double Tan(double angle) const;
    // Brings an angle into 0..2pi, both ends possible (2pi stays 2pi). A value beyond a few turns
    // is first reduced with fmod; NaN stays NaN and an infinity gives NaN.
    [[nodiscard]] double in2pi(double value) const;
    // Brings an angle into -pi..pi, both ends possible; non-finite and huge values as in2pi.
    [[nodiscard]] double inPi(double value) const;
    // The angle opposite side a of a triangle with sides a, b, c; 0 when a >= b + c.
    [[nodiscard]] double AngleFromKnownSides(double a, double b, double c) const;
    // The angle at (x2, y2) between its legs to (x1, y1) and (x3, y3), 0..pi; 0 for a fold-back,
    // for a middle point on a neighbour and for three points on one line with the middle between.
    [[nodiscard]] double AngleBetweenLines(double x1, double y1, double x2, double y2, double x3,
                                           double y3) const;
    [[nodiscard]] double AngleBetweenLines(double x1, double y1, double z1, double x2, double y2,
                                           double z2, double x3, double y3, double z3) const;
    // The turn at (x2, y2) going from point 1 through point 2 to point 3: right (clockwise with y
    // up) positive, left negative, in -pi..pi.
    [[nodiscard]] double changeOfDirection(double x1, double y1, double x2, double y2, double x3,
                                           double y3) const;

    // --- Tolerant equality and ordering ---

    // |a - b| <= equality (inclusive).
    [[nodiscard]] bool equal(double a, double b) const;
    [[nodiscard]] bool equal(double a, double b, double snap) const;
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b) const;
    void swap(double& a, double& b) const;
    void order(double& min, double& max) const;
    void order(int32_t& min, int32_t& max) const;
    [[nodiscard]] double greatest(double a, double b) const;
    [[nodiscard]] double greatest(double a, double b, double c) const;
    [[nodiscard]] double greatest(double a, double b, double c, double d) const;
    [[nodiscard]] double least(double a, double b) const;
    [[nodiscard]] double least(double a, double b, double c) const;
    [[nodiscard]] double least(double a, double b, double c, double d) const;
    // Fuzzy comparisons: a and b count as equal when |a - b| <= max(min(|a|, |b|) * 1e-12, 1e-12).
    [[nodiscard]] bool greaterEqual(double a, double b) const;
    [[nodiscard]] bool lesserEqual(double a, double b) const;
    [[nodiscard]] bool greater(double a, double b) const;
    [[nodiscard]] bool lesser(double a, double b) const;
    // v strictly below (lessthan) or above (morethan) every other argument.
    [[nodiscard]] bool lessthan(double v, double v1, double v2) const;
    [[nodiscard]] bool lessthan(double v, double v1, double v2, double v3) const;
    [[nodiscard]] bool morethan(double v, double v1, double v2) const;
    [[nodiscard]] bool morethan(double v, double v1, double v2, double v3) const;

    // --- Boxes: lower-left (x1, y1), upper-right (x2, y2); corners are not reordered ---

    // Border points are inside.
    [[nodiscard]] bool inBox(double x, double y, double x1, double y1, double x2, double y2) const;
    // The boxes share at least one point: touching boxes intersect.
    [[nodiscard]] bool BoxesIntersect(double x1, double y1, double x2, double y2, double x3,
                                      double y3, double x4, double y4) const;
    // The boxes share an area: touching boxes do not overlap.
    [[nodiscard]] bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3,
                                    double y3, double x4, double y4) const;
    // As above; on true box receives the common part, on false it is left unchanged.
    bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                      double y4, boxrec& box) const;
    // The bounding boxes of two segments intersect, whatever the order of each one's points.
    [[nodiscard]] bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3,
                                        double y3, double x4, double y4) const;
    // As above with the first segment's box grown by snap on every side.
    [[nodiscard]] bool ExtentsIntersect(double x1, double y1, double x2, double y2, double x3,
                                        double y3, double x4, double y4, double snap) const;
    [[nodiscard]] bool TriangleInBox(double tx1, double ty1, double tx2, double ty2, double tx3,
                                     double ty3, double x1, double y1, double x2, double y2) const;
    // Screen form: the box is (Left, Top)-(Right, Bottom).
    [[nodiscard]] bool TriangleInBox(int32_t tx1, int32_t ty1, int32_t tx2, int32_t ty2,
                                     int32_t tx3, int32_t ty3, const TRect& box) const;
    void triangleExtent(double x1, double y1, double x2, double y2, double x3, double y3,
                        double& left, double& bottom, double& right, double& top) const;

    // --- Distances ---

    // Exactly 0 when both differences are 0.
    [[nodiscard]] double getdistance(double x1, double y1, double x2, double y2) const;
    [[nodiscard]] double getdistance(double x, double y) const;
    [[nodiscard]] double getdistance(double x1, double y1, double z1, double x2, double y2,
                                     double z2) const;
    // Whether the points are strictly closer than d; on true d is lowered to their distance.
    bool DistanceLessThan(double x1, double y1, double x2, double y2, double& d) const;
    // Whether the point is strictly closer than d to the segment; writes u, xc, yc once the
    // point passes the box test.
    [[nodiscard]] bool DistanceLessThan(double x, double y, double x1, double y1, double x2,
                                        double y2, double d);
    // Distance from the point to the segment; u unclamped, (xc, yc) the closest point. A
    // zero-length segment gives u = 0 and (x1, y1).
    double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u,
                      double& xc, double& yc) const;
    [[nodiscard]] double DistanceTo(double x, double y, double x1, double y1, double x2,
                                    double y2) const;
    // The point at position u (not clamped) of the segment.
    void getCut(double x1, double y1, double x2, double y2, double u, double& x, double& y) const;
    // A snap distance for data whose extent runs from (x1, y1) to (x2, y2).
    [[nodiscard]] double DefaultSnap(double x1, double y1, double x2, double y2) const;

    // --- Sides of a line and triangles (no tolerance) ---

    // Strictly right of the directed line from (x1, y1) to (x2, y2).
    [[nodiscard]] bool rightOfLine(double x, double y, double x1, double y1, double x2,
                                   double y2) const;
    bool rightOfLine(double x, double y, double x1, double y1, double x2, double y2,
                     bool& onTheLine) const;
    [[nodiscard]] bool rightOrOnLine(double x, double y, double x1, double y1, double x2,
                                     double y2) const;
    // Strictly inside a triangle of either winding, or exactly at a corner; a point on an edge
    // between corners is outside.
    [[nodiscard]] bool pointInTriangle(double x, double y, double x1, double y1, double x2,
                                       double y2, double x3, double y3) const;
    // Inside the triangle or exactly on its border.
    [[nodiscard]] bool InOrOnTriangle(double x, double y, double x1, double y1, double x2,
                                      double y2, double x3, double y3) const;
};

extern Ttrig* trig;

// Sets `trig->equality` for the life of the scope and puts the previous value back at its end,
// also when an exception leaves the scope.
class TequalityScope {
public:
    TequalityScope(Ttrig& t, double value) : trig_(t), saved_(t.equality) { t.equality = value; }
    // The global `trig`, which must exist.
    explicit TequalityScope(double value) : TequalityScope(*trig, value) {}
    ~TequalityScope() { trig_.equality = saved_; }
    TequalityScope(const TequalityScope&) = delete;
    TequalityScope& operator=(const TequalityScope&) = delete;

private:
    Ttrig& trig_;
    double saved_;
};

// Fills the services object's hooks so that it creates and frees `trig`. Freeing also ends the
// geometry engine first (r_Geom::finalization: `clipper`, then `lineman`).
void registerGeometryServices();

} // namespace qv
