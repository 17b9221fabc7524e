#pragma once

#include "platform/base/TObject.h"

namespace qv {

class TlineMan;

// A reusable calculator for two straight segments: A from (x1, y1) to (x2, y2) and B from
// (x3, y3) to (x4, y4). The caller writes the eight coordinates, calls intersects (or Distance, or
// TeeJunction) and reads the results from the fields right after the call. The object is meant to
// be kept and reused for many pairs.
//
// Positions along a segment are fractions: 0 at its first point, 1 at its second. The tolerance
// `snap` (1e-4 by default) is absolute, in coordinate units, and serves at once for distances,
// positions along the segments and coordinates; it is unrelated to trig->equality.
//
// The setters store their value and nothing else, so the results of the last test stay readable
// until the next one; the setters of a segment forget that segment's cached bearing.
class TlinesIntersect : public plat::TObject {
public:
    QV_CLASS_NAMES(TlinesIntersect, "r_Geom")

    // The point-to-line measures come from the toolbox, which must outlive the calculator.
    explicit TlinesIntersect(const TlineMan& lm);

    void setx1(double v) {
        fx1 = v;
        fangleA = noAngle;
    }
    void sety1(double v) {
        fy1 = v;
        fangleA = noAngle;
    }
    void setx2(double v) {
        fx2 = v;
        fangleA = noAngle;
    }
    void sety2(double v) {
        fy2 = v;
        fangleA = noAngle;
    }
    void setx3(double v) {
        fx3 = v;
        fAngleB = noAngle;
    }
    void sety3(double v) {
        fy3 = v;
        fAngleB = noAngle;
    }
    void setx4(double v) {
        fx4 = v;
        fAngleB = noAngle;
    }
    void sety4(double v) {
        fy4 = v;
        fAngleB = noAngle;
    }

    // The point found by the last intersects (0, 0 when none, A's first point for segments on
    // one line).
    [[nodiscard]] double x0() const { return fx0; }
    [[nodiscard]] double y0() const { return fy0; }
    // After a crossing: its position on A and on B. Otherwise: the positions of A's first and
    // second point projected on B.
    [[nodiscard]] double U1() const { return fU1; }
    [[nodiscard]] double U2() const { return fU2; }
    // The last test found the segments identical, in the same direction.
    [[nodiscard]] bool congruent() const { return fcongruent; }
    // Identical segments (either direction), or a crossing at an end of either segment.
    [[nodiscard]] bool endtoend() const { return fendtoend; }
    // The segments lie on one line and share a stretch.
    [[nodiscard]] bool overlaps() const { return foverlaps; }
    // Both points of A lie on the infinite line through B.
    [[nodiscard]] bool inSameLine() const { return finSameLine; }
    // The bearing of A (angle1) and of B (angle2), measured from +y towards +x; cached until a
    // setter of that segment runs.
    [[nodiscard]] double angle1();
    [[nodiscard]] double angle2();

    // The crossing lies exactly at A's first, A's second, B's first, B's second point. Written
    // only when intersects returns true.
    bool end1 = false;
    bool end2 = false;
    bool end3 = false;
    bool end4 = false;
    // Tolerance of the intersection test.
    double snap = 1e-4;
    // The closest points on A and on B found by Distance.
    double closestXa = 0;
    double closestYa = 0;
    double closestXb = 0;
    double closestYb = 0;

    // Whether the segments meet. A crossing within snap beyond an end counts and is moved onto
    // that end. Segments on one line meet only when identical in either direction; a stretch of B
    // lying strictly inside A is reported through overlaps() alone, with the result false.
    bool intersects();
    // The overlap parameters after an intersects that set overlaps(): u1a, u1b on A and u2a, u2b
    // on B.
    void getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const;
    // An end point of either segment lies strictly closer than 1e-7 to the other segment.
    [[nodiscard]] bool TeeJunction() const;
    // The shortest distance between segments that do not cross; fills closestXa .. closestYb.
    double Distance();

private:
    static constexpr double noAngle = -99;

    const TlineMan& flineMan;
    double fx1 = 0;
    double fy1 = 0;
    double fx2 = 0;
    double fy2 = 0;
    double fx3 = 0;
    double fy3 = 0;
    double fx4 = 0;
    double fy4 = 0;
    double fx0 = 0;
    double fy0 = 0;
    double fU1 = 0;
    double fU2 = 0;
    // Positions of B's first and second point projected on A, for segments on one line.
    double u3 = 0;
    double u4 = 0;
    double fangleA = noAngle;
    double fAngleB = noAngle;
    bool fcongruent = false;
    bool fendtoend = false;
    bool foverlaps = false;
    bool finSameLine = false;
};

} // namespace qv
