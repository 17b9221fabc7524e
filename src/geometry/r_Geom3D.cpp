/*
 * Builds planes from points or coefficients and answers heights, slopes, bearings, angles,
 * distances and line crossings from their normals. Initialisation comes first: it fills A, B, C
 * and D, and the later answers are worked out from these. TplaneLite runs the base initialisation,
 * then derives its normal length and bearing, leaving the slope until it is asked for. Both
 * classes share the same slope and bearing helpers, which work in radians; TplaneLite converts to
 * degrees.
 */
#include "geometry/r_Geom3D.h"

#include "geometry/Ttrig.h"

#include <cmath>
#include <numbers>

namespace qv {

// The next init of any plane overwrites these three, so read them directly after the call that set
// them.
double lastA = 0;
double lastB = 0;
double lastC = 0;

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// The angle rules of the geometry engine without depending on the global `trig` existing: planes
// are answered per pixel, also before the services object has been made.
const Ttrig& planeTrig() {
    static const Ttrig t;
    return t;
}

// Takes the normal's elevation above the horizontal and subtracts it from a right angle. Reversing
// the normal changes nothing: (1, 0, 1) gives t = pi/4 and (1, 0, -1) gives t = -pi/4, and both
// end as a slope of pi/4.
double radianSlope(double a, double b, double c) {
    const double h = std::sqrt(a * a + b * b);
    const double t = planeTrig().arcTan(c, h);
    const double s = t >= 0 ? std::numbers::pi / 2 - t : t + std::numbers::pi / 2;
    return std::fabs(s) < 1e-6 ? 0 : s;
}

// A level plane has no direction; with a and b both 0 the answer is pi/2.
double radianBearing(double a, double b) {
    return planeTrig().inPi(planeTrig().arcTan(a, b));
}

// With threePointB, gives the x and y parts of the cross product (P2 - P1) x (P3 - P1). Swapping
// two points reverses the sign.
double threePointA(double y1, double z1, double y2, double z2, double y3, double z3) {
    return y1 * (z2 - z3) + y2 * (z3 - z1) + y3 * (z1 - z2);
}

double threePointB(double x1, double z1, double x2, double z2, double x3, double z3) {
    return z1 * (x2 - x3) + z2 * (x3 - x1) + z3 * (x1 - x2);
}

} // namespace

// --- TplaneMin ---

void TplaneMin::publish() const {
    lastA = A;
    lastB = B;
    lastC = C;
}

void TplaneMin::init(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                     double y3, double z3) {
    // Decided from the heights because B can keep a rounding residue even when all three are
    // equal.
    isFlat = z1 == z2 && z1 == z3;
    if (isFlat)
        flatZ = z1;
    A = threePointA(y1, z1, y2, z2, y3, z3);
    B = threePointB(x1, z1, x2, z2, x3, z3);
    // Twice the signed plan area: positive for counter-clockwise points.
    C = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
    // Chosen so that the three points satisfy the plane equation. For (0,0,0), (1,0,1), (0,1,0)
    // the result is A = -1, B = 0, C = 1, D = 0, so z(1, 0) is 1.
    D = -(x1 * (y2 * z3 - y3 * z2) + x2 * (y3 * z1 - y1 * z3) + x3 * (y1 * z2 - y2 * z1));
    sq = 0;
    publish();
    isVertical = C == 0;
}

void TplaneMin::init(double x, double y, double z, double a, double b, double c) {
    A = a;
    B = b;
    C = c;
    D = -(a * x + b * y + c * z);
    sq = 0;
    publish();
    isFlat = a == 0 && b == 0;
    if (isFlat)
        flatZ = z;
    isVertical = c == 0;
}

void TplaneMin::init(double a, double b, double c, double d) {
    A = a;
    B = b;
    C = c;
    D = d;
    sq = 0;
    publish();
    isFlat = a == 0 && b == 0;
    if (isFlat)
        flatZ = c == 0 ? 0 : -d / c;
    isVertical = c == 0;
}

double TplaneMin::z(double x, double y) const {
    // Tested before C, so level points lying on one line in plan still answer their height.
    if (isFlat)
        return flatZ;
    if (C == 0)
        return 0;
    const double v = -(A * x + B * y + D) / C;
    return std::isfinite(v) ? v : 0;
}

double TplaneMin::slope() const {
    return radianSlope(A, B, C);
}

double TplaneMin::slopeOf(double a, double b, double c) {
    return radianSlope(a, b, c);
}

double TplaneMin::bearingOf(double a, double b) {
    return radianBearing(a, b);
}

double TplaneMin::bearing() const {
    return radianBearing(A, B);
}

void TplaneMin::slopeBearing(double& aSlope, double& aBearing) const {
    aSlope = slope();
    aBearing = bearing();
}

void TplaneMin::UnitVector(double& ua, double& ub, double& uc) {
    if (sq == 0)
        sq = std::sqrt(A * A + B * B + C * C);
    ua = A / sq;
    ub = B / sq;
    uc = C / sq;
}

double TplaneMin::SinOfAngleToLine(double x1, double y1, double z1, double x2, double y2,
                                   double z2) {
    if (sq == 0)
        sq = std::sqrt(A * A + B * B + C * C);
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The dot product over both lengths is the cosine of the angle to the normal, hence the sine
    // of the angle to the plane. It is positive when the line runs towards the normal's side.
    return (A * dx + B * dy + C * dz) / (len * sq);
}

double TplaneMin::angleToLine(double x1, double y1, double z1, double x2, double y2, double z2) {
    return static_cast<double>(planeTrig().ArcSin(SinOfAngleToLine(x1, y1, z1, x2, y2, z2)));
}

// --- TplaneLite ---

bool TplaneLite::finishInit() {
    bool ok = true;
    denom = std::sqrt(A * A + B * B + C * C);
    if (!std::isfinite(denom)) {
        denom = 1;
        ok = false;
    }
    // The base version must be named here, since TplaneLite's own bearing() only returns fbear.
    fbear = TplaneMin::bearing() * degreesPerRadian;
    fslope = notComputed;
    return ok;
}

bool TplaneLite::init(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                      double y3, double z3) {
    TplaneMin::init(x1, y1, z1, x2, y2, z2, x3, y3, z3);
    return finishInit();
}

bool TplaneLite::init(double a, double b, double c, double d) {
    TplaneMin::init(a, b, c, d);
    return finishInit();
}

double TplaneLite::slope() {
    // The marker cannot be mistaken for a real slope, which is at most 90 degrees.
    if (fslope != notComputed)
        return fslope;
    double s = radianSlope(A, B, C) * degreesPerRadian;
    if (std::fabs(s) < 0.0001)
        s = 0;
    fslope = s;
    return fslope;
}

double TplaneLite::quickbearingRadians(double x1, double y1, double z1, double x2, double y2,
                                       double z2, double x3, double y3, double z3) {
    A = threePointA(y1, z1, y2, z2, y3, z3);
    B = threePointB(x1, z1, x2, z2, x3, z3);
    fbear = radianBearing(A, B);
    fslope = notComputed;
    return fbear;
}

double TplaneLite::quickbearing(double x1, double y1, double z1, double x2, double y2, double z2,
                                double x3, double y3, double z3) {
    return quickbearingRadians(x1, y1, z1, x2, y2, z2, x3, y3, z3) * degreesPerRadian;
}

bool TplaneLite::lineintersects(double x1, double y1, double z1, double x2, double y2, double z2,
                                double& u) const {
    // Uses P1 - P2, so the numerator below needs no minus sign. For the plane z = 0 with C = 1,
    // heights 2 and -2 give 2 / 4 = 0.5.
    const double den = (x1 - x2) * A + (y1 - y2) * B + (z1 - z2) * C;
    if (std::fabs(den) < 1e-6)
        return false;
    u = (A * x1 + B * y1 + C * z1 + D) / den;
    return true;
}

bool TplaneLite::lineintersects(double x1, double y1, double z1, double x2, double y2, double z2,
                                double& x, double& y, double& z, double& u) const {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double dz = z2 - z1;
    const double den = A * dx + B * dy + C * dz;
    // On false the output arguments keep their old values. Otherwise u is not clamped, so the
    // point may lie outside P1 to P2.
    if (std::fabs(den) < 1e-6)
        return false;
    u = -(A * x1 + B * y1 + C * z1 + D) / den;
    x = x1 + u * dx;
    y = y1 + u * dy;
    z = z1 + u * dz;
    return true;
}

bool TplaneLite::pointAbovePlane(double x, double y, double z) const {
    // The sign alone decides, so no division by the length is needed. A point exactly on the plane
    // gives false.
    return A * x + B * y + C * z + D > 0;
}

double TplaneLite::distanceFromPlane(double x, double y, double z) const {
    return (A * x + B * y + C * z + D) / denom;
}

double TplaneLite::DistanceFromPlaneEx(double x, double y, double z, double& xp, double& yp,
                                       double& zp) const {
    const double s = distanceFromPlane(x, y, z);
    // s is already a true distance; this second division scales (A, B, C) to unit length. With
    // normal (0, 0, 2), D = 0 and z = 3, s is 3, f is 1.5 and zp is 0.
    const double f = s / denom;
    xp = x - f * A;
    yp = y - f * B;
    zp = z - f * C;
    return s;
}

} // namespace qv
