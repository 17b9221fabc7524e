// The style manager's object drawing: leader paths of captions.

#include "geometry/Tsinuous.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace qv {

namespace {

constexpr double pi = std::numbers::pi;

double arcTan(double opposite, double adjacent) {
    r_style::draw_p::ensureGeometry();
    return trig->arcTan(opposite, adjacent);
}

// 21 points of the cubic from p0 to p3 at t = 0, 1/20, ..., 1, rounded.
void bezier(Tpoints& a, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
            double y3) {
    for (int i = 0; i <= 20; ++i) {
        double x = 0;
        double y = 0;
        Tsinuous::GetBezier(x, y, i / 20.0, x0, y0, x1, y1, x2, y2, x3, y3);
        a.push_back({plat::round32(x), plat::round32(y)});
    }
}

} // namespace

void TstyleMan::ArrowPath(int32_t tipsize, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                          int32_t pathType, double labelRotation, const TRect& extent, Tpoints& a,
                          double& arrowangle) {
    a.clear();
    if (pathType == 5)
        pathType = std::abs(int64_t{x} - tipx) > std::abs(int64_t{y} - tipy) ? 4 : 3;
    const TPoint tip{tipx, tipy};
    const double s = std::hypot(double(tipx) - x, double(tipy) - y) / 4;
    const double sr = std::sin(labelRotation);
    const double cr = std::cos(labelRotation);
    switch (pathType) {
    case 0:
        a = {{x, y}, tip};
        arrowangle = arcTan(double(tipx) - x, double(y) - tipy);
        break;
    case 1: {
        const int32_t m = plat::round32(1.5 * tipsize);
        x = x >= tipx ? std::max(x, tipx + m) : std::min(x, tipx - m);
        a = {{x, y}, {x, tipy}, tip};
        arrowangle = arcTan(double(tipx) - x, 0);
        break;
    }
    case 2: {
        const int32_t m = plat::round32(1.5 * tipsize);
        y = y >= tipy ? std::max(y, tipy + m) : std::min(y, tipy - m);
        a = {{x, y}, {tipx, y}, tip};
        arrowangle = y < tipy ? pi : 0;
        break;
    }
    case 3: {
        const bool fromLeft = x < tipx;
        const double endx = fromLeft ? double(tipx) - tipsize : double(tipx) + tipsize;
        const double x1 = y < tipy ? x - 2 * s * sr : x + 2 * s * sr;
        const double y1 = y < tipy ? y + 2 * s * cr : y - 2 * s * cr;
        bezier(a, x, y, x1, y1, fromLeft ? endx - s : endx + s, tipy, endx, tipy);
        if (tipsize > 0)
            a.push_back(tip);
        arrowangle = tipx < x ? -pi / 2 : pi / 2;
        break;
    }
    case 4: {
        const bool fromAbove = y < tipy;
        const double endy = fromAbove ? double(tipy) - tipsize : double(tipy) + tipsize;
        const double x1 = x < tipx ? x + 2 * s * cr : x - 2 * s * cr;
        const double y1 = x < tipx ? y + 2 * s * sr : y - 2 * s * sr;
        bezier(a, x, y, x1, y1, tipx, fromAbove ? endy - s : endy + s, tipx, endy);
        if (tipsize > 0)
            a.push_back(tip);
        arrowangle = tipy < y ? 0 : pi;
        break;
    }
    case 6: {
        const bool aboveOrBelow = tipy < extent.top || tipy > extent.bottom;
        if (aboveOrBelow) {
            const int32_t q = (extent.right - extent.left) / 4;
            const bool middle = tipx >= extent.left + q && tipx <= extent.right - q;
            const bool beside = tipx < extent.left || tipx > extent.right;
            if (middle || beside) {
                if (middle)
                    a = {{tipx, y}, tip};
                else
                    a = {{x, y}, {tipx, y}, tip};
                arrowangle = tipy >= y ? pi : 0;
            } else {
                a = {{x, y}, {x, tipy}, tip};
                arrowangle = tipx >= x ? pi / 2 : -pi / 2;
            }
        } else {
            a = {{x, tipy}, tip};
            arrowangle = tipx >= x ? pi / 2 : -pi / 2;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace qv
