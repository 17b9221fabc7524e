#include "geometry/TlinesIntersect.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <cmath>

namespace qv {

TlinesIntersect::TlinesIntersect(const TlineMan& lm) : flineMan(lm) {}

double TlinesIntersect::angle1() {
    if (fangleA == noAngle)
        fangleA = trig->arcTan(fx2 - fx1, fy2 - fy1);
    return fangleA;
}

double TlinesIntersect::angle2() {
    if (fAngleB == noAngle)
        fAngleB = trig->arcTan(fx4 - fx3, fy4 - fy3);
    return fAngleB;
}

// Vocabulary: each of A's points is measured against the infinite line through B (distance, the
// position of its foot along B, and its side). Points on the same side, neither within snap of
// the line, mean no crossing. Both within snap means the segments lie on one line, where only an
// identity (either direction) counts. Otherwise the crossing lies at the fraction da / (da + db)
// of A, and its position along B is interpolated between the feet of A's two points.
bool TlinesIntersect::intersects() {
    const auto eq = [this](double a, double b) { return std::fabs(a - b) <= snap; };
    const auto greatereq = [&](double a, double b) { return eq(a, b) || a > b; };
    const auto lessereq = [&](double a, double b) { return eq(a, b) || a < b; };

    fcongruent = false;
    fendtoend = false;
    finSameLine = false;
    foverlaps = false;
    fx0 = 0;
    fy0 = 0;

    double da = 0;
    double db = 0;
    bool rightA = false;
    bool rightB = false;
    double xc = 0;
    double yc = 0;
    if (fx3 == fx4 && fy3 == fy4) {
        // A point has no direction: both of A's points count as lying on its line, so the pair is
        // handled as segments on one line (and meets only when A is that same point).
        fU1 = 0;
        fU2 = 0;
    } else {
        da = flineMan.DistanceToInfiniteLine(fx1, fy1, fx3, fy3, fx4, fy4, fU1, xc, yc, rightA);
        db = flineMan.DistanceToInfiniteLine(fx2, fy2, fx3, fy3, fx4, fy4, fU2, xc, yc, rightB);
    }

    if (rightA == rightB && !eq(da, 0) && !eq(db, 0))
        return false;

    if (eq(da, 0) && eq(db, 0)) {
        fx0 = fx1;
        fy0 = fy1;
        finSameLine = true;
        if (eq(fx1, fx3) && eq(fy1, fy3) && eq(fx2, fx4) && eq(fy2, fy4)) {
            fcongruent = true;
            fendtoend = true;
            foverlaps = true;
            return true;
        }
        if (eq(fx1, fx4) && eq(fy1, fy4) && eq(fx2, fx3) && eq(fy2, fy3)) {
            fendtoend = true;
            foverlaps = true;
            return true;
        }
        const double dx = fx2 - fx1;
        const double dy = fy2 - fy1;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0)
            return false;
        u3 = ((fx3 - fx1) * dx + (fy3 - fy1) * dy) / len2;
        u4 = ((fx4 - fx1) * dx + (fy4 - fy1) * dy) / len2;
        if (0 < u3 && u3 < 1 && 0 < u4 && u4 < 1)
            foverlaps = true;
        return false;
    }

    const double f = std::fabs(da) / (std::fabs(da) + std::fabs(db));
    fU2 = fU1 + (fU2 - fU1) * f;
    fU1 = f;

    const bool result =
        greatereq(fU1, 0) && lessereq(fU1, 1) && greatereq(fU2, 0) && lessereq(fU2, 1);
    if (result) {
        if (eq(fU1, 0))
            fU1 = 0;
        if (eq(fU1, 1))
            fU1 = 1;
        if (eq(fU2, 0))
            fU2 = 0;
        if (eq(fU2, 1))
            fU2 = 1;
        end1 = fU1 == 0;
        end2 = fU1 == 1;
        end3 = fU2 == 0;
        end4 = fU2 == 1;
        fendtoend = end1 || end2 || end3 || end4;
        fx0 = fx1 + (fx2 - fx1) * fU1;
        fy0 = fy1 + (fy2 - fy1) * fU1;
    }
    return result;
}

void TlinesIntersect::getOverlap(double& u1a, double& u1b, double& u2a, double& u2b) const {
    if (fcongruent) {
        u1a = 0;
        u1b = 1;
        u2a = 0;
        u2b = 1;
        return;
    }
    if (fendtoend) {
        u1a = 0;
        u1b = 1;
        u2a = 1;
        u2b = 0;
        return;
    }
    u1a = u3;
    u1b = u4;
    const double dx = fx4 - fx3;
    const double dy = fy4 - fy3;
    const double len2 = dx * dx + dy * dy;
    u2a = ((fx1 - fx3) * dx + (fy1 - fy3) * dy) / len2;
    u2b = ((fx2 - fx3) * dx + (fy2 - fy3) * dy) / len2;
}

bool TlinesIntersect::TeeJunction() const {
    constexpr double touch = 1e-7;
    double u = 0;
    double xc = 0;
    double yc = 0;
    return flineMan.DistanceTo(fx1, fy1, fx3, fy3, fx4, fy4, u, xc, yc) < touch ||
           flineMan.DistanceTo(fx2, fy2, fx3, fy3, fx4, fy4, u, xc, yc) < touch ||
           flineMan.DistanceTo(fx3, fy3, fx1, fy1, fx2, fy2, u, xc, yc) < touch ||
           flineMan.DistanceTo(fx4, fy4, fx1, fy1, fx2, fy2, u, xc, yc) < touch;
}

// Vocabulary: a candidate is an end point of one segment with its foot on the other; it is valid
// when the foot lies on that segment (0 <= u <= 1). The first valid candidate is taken and a
// later one replaces it only when strictly nearer. Without any valid candidate the nearest pair
// of end points decides.
double TlinesIntersect::Distance() {
    const double la = trig->getdistance(fx1, fy1, fx2, fy2);
    const double lb = trig->getdistance(fx3, fy3, fx4, fy4);
    bool found = false;
    double best = 0;
    const auto consider = [&](double d, double xa, double ya, double xb, double yb) {
        if (found && !(d < best))
            return;
        found = true;
        best = d;
        closestXa = xa;
        closestYa = ya;
        closestXb = xb;
        closestYb = yb;
    };

    // An end of B projected on A.
    const auto onA = [&](double px, double py) {
        const double u = ((px - fx1) * (fx2 - fx1) + (py - fy1) * (fy2 - fy1)) / (la * la);
        if (!(0 <= u && u <= 1))
            return;
        const double cx = fx1 + u * (fx2 - fx1);
        const double cy = fy1 + u * (fy2 - fy1);
        consider(trig->getdistance(px, py, cx, cy), cx, cy, px, py);
    };
    // An end of A projected on B.
    const auto onB = [&](double px, double py) {
        const double u = ((px - fx3) * (fx4 - fx3) + (py - fy3) * (fy4 - fy3)) / (lb * lb);
        if (!(0 <= u && u <= 1))
            return;
        const double cx = fx3 + u * (fx4 - fx3);
        const double cy = fy3 + u * (fy4 - fy3);
        consider(trig->getdistance(px, py, cx, cy), px, py, cx, cy);
    };
    onA(fx3, fy3);
    onA(fx4, fy4);
    onB(fx1, fy1);
    onB(fx2, fy2);

    if (!found) {
        const auto ends = [&](double xa, double ya, double xb, double yb) {
            consider(trig->getdistance(xa, ya, xb, yb), xa, ya, xb, yb);
        };
        ends(fx1, fy1, fx3, fy3);
        ends(fx2, fy2, fx3, fy3);
        ends(fx1, fy1, fx4, fy4);
        ends(fx2, fy2, fx4, fy4);
    }
    return best;
}

} // namespace qv
