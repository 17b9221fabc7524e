#pragma once

#include "foundation/TqvObject.h"

namespace qv {

// A plane A·x + B·y + C·z + D = 0 in one linear unit for x, y and heights. Slope is the angle to
// the horizontal in radians, 0..pi/2; bearing is the direction of the normal's horizontal part
// (A, B), clockwise from north (+y), in -pi..pi. With C > 0 (points given counter-clockwise in
// plan) that is the downhill direction; with C < 0 the uphill one.
//
// Every initialisation copies A, B and C into the globals lastA, lastB and lastC, so that a
// caller that only asked a surface for a height and slope can read the normal used.
class TplaneMin : public TqvObject {
public:
    QV_CLASS_NAMES(TplaneMin, "r_Geom3D")

    using TqvObject::TqvObject;

    double flatZ = 0;
    bool isFlat = false;
    // C = 0: the plane contains the vertical and has no height function (z answers 0).
    bool isVertical = false;
    double A = 0;
    double B = 0;
    double C = 0;
    double D = 0;
    // Length of the normal, computed on first need; every initialisation resets it to 0.
    double sq = 0;

    // Through three points; level only when the three heights are exactly equal.
    void init(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
              double y3, double z3);
    // Through a point with the normal (a, b, c).
    void init(double x, double y, double z, double a, double b, double c);
    // From the four coefficients.
    void init(double a, double b, double c, double d);

    // The height at (x, y): flatZ when level, 0 when vertical or when the arithmetic overflows.
    [[nodiscard]] double z(double x, double y) const;
    [[nodiscard]] double slope() const;
    [[nodiscard]] double bearing() const;
    void slopeBearing(double& aSlope, double& aBearing) const;
    // The slope (radians) and bearing (radians, −π..π) of a plane of normal (a, b, c), as slope()
    // and bearing() answer them; they touch nothing shared, so any thread may ask.
    [[nodiscard]] static double slopeOf(double a, double b, double c);
    [[nodiscard]] static double bearingOf(double a, double b);
    void UnitVector(double& ua, double& ub, double& uc);
    [[nodiscard]] double SinOfAngleToLine(double x1, double y1, double z1, double x2, double y2,
                                          double z2);
    [[nodiscard]] double angleToLine(double x1, double y1, double z1, double x2, double y2,
                                     double z2);

protected:
    void publish() const;
};

// A plane that also keeps its bearing in degrees, its slope in degrees (computed on first read)
// and the length of its normal for distances and line intersections.
class TplaneLite : public TplaneMin {
public:
    QV_CLASS_NAMES(TplaneLite, "r_Geom3D")

    using TplaneMin::init;
    using TplaneMin::TplaneMin;

    static constexpr double notComputed = 2147483647.0;

    double fbear = 0;
    double fslope = notComputed;
    // Length of the normal; 1 when it cannot be computed.
    double denom = 1;

    // False when the length of the normal cannot be computed (denom is then 1).
    bool init(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
              double y3, double z3);
    bool init(double a, double b, double c, double d);

    // Degrees.
    [[nodiscard]] double bearing() const { return fbear; }
    [[nodiscard]] double slope();

    // The bearing of the plane through three points from A and B alone. Leaves the radian value
    // in fbear and clears the slope cache; C, D and the flags keep their values.
    double quickbearingRadians(double x1, double y1, double z1, double x2, double y2, double z2,
                               double x3, double y3, double z3);
    double quickbearing(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                        double y3, double z3);

    // Where the line through P1 and P2 meets the plane; false when they are parallel. The
    // parameter form's u is such that the point is P1 + u·(P2 − P1).
    bool lineintersects(double x1, double y1, double z1, double x2, double y2, double z2,
                        double& u) const;
    bool lineintersects(double x1, double y1, double z1, double x2, double y2, double z2, double& x,
                        double& y, double& z, double& u) const;

    [[nodiscard]] bool pointAbovePlane(double x, double y, double z) const;
    // Signed distance, positive on the side the normal points to.
    [[nodiscard]] double distanceFromPlane(double x, double y, double z) const;
    double DistanceFromPlaneEx(double x, double y, double z, double& xp, double& yp,
                               double& zp) const;

private:
    bool finishInit();
};

// The A, B and C of the last plane initialised anywhere in the process.
extern double lastA;
extern double lastB;
extern double lastC;

} // namespace qv
