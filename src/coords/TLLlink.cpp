/*
 * Converts points, polylines and boxes between two coordinate systems, going through longitude and
 * latitude. checkIfSame compares the two definitions and stores the result, which lets later
 * conversions return early. The line and box versions pass each point to the single-point
 * ToDisplay or ToRaw.
 */
#include "coords/TLLlink.h"

#include "coords/TlatLong.h"

#include <algorithm>
#include <array>

namespace qv {

TLLlink::TLLlink() : fpp(TProjParams::create()) {}

void TLLlink::checkIfSame() {
    // The record must reach the raw system before any conversion, or that system would work with
    // older parameters.
    if (fLL)
        fLL->setP(fpp);
    fisSame = fpp.projection == -1 || (fdisplayPP && fpp.getdef() == fdisplayPP->getdef());
}

void TLLlink::ToDisplay(double& x, double& y) {
    if (onToDisplay) {
        // Seeding with the raw point means the handler still gets defined values when there is no
        // raw system.
        pendingx = x;
        pendingy = y;
        if (fLL)
            (void)fLL->getLL(x, y, pendingx, pendingy);
        onToDisplay(this);
        x = pendingx;
        y = pendingy;
        return;
    }
    if (fisSame || !fLL || !fDisplayLL)
        return;
    double lon = x, lat = y;
    (void)fLL->getLL(x, y, lon, lat);
    (void)fDisplayLL->getXY(lon, lat, x, y);
}

void TLLlink::ToRaw(double& x, double& y) {
    double lon = x, lat = y;
    if (!onToDisplay) {
        if (fisSame)
            return;
        if (fDisplayLL)
            (void)fDisplayLL->getLL(x, y, lon, lat);
    }
    // With a handler the display coordinates are longitude and latitude already.
    if (fLL)
        (void)fLL->getXY(lon, lat, x, y);
}

void TLLlink::ToDisplay(TpolyXyValues& lines) {
    if (fisSame)
        return;
    for (Txyvalues& part : lines)
        for (xyrec& p : part)
            ToDisplay(p.x, p.y);
}

namespace {

// The box of the four corners (x1, y2), (x2, y2), (x1, y1), (x2, y1), each converted by `convert`.
template <class F> void convertBox(double& x1, double& y1, double& x2, double& y2, F convert) {
    // All four corners are copied first because a converted box can be turned or bent, so two
    // opposite corners need not hold its extremes.
    std::array<double, 4> xs{x1, x2, x1, x2};
    std::array<double, 4> ys{y2, y2, y1, y1};
    for (size_t i = 0; i < xs.size(); ++i)
        convert(xs[i], ys[i]);
    x1 = *std::min_element(xs.begin(), xs.end());
    x2 = *std::max_element(xs.begin(), xs.end());
    y1 = *std::min_element(ys.begin(), ys.end());
    y2 = *std::max_element(ys.begin(), ys.end());
}

} // namespace

void TLLlink::ToRawBounds(double& x1, double& y1, double& x2, double& y2) {
    // ToRaw itself decides whether a point changes; even if none does, the corners come back
    // ordered, least first.
    convertBox(x1, y1, x2, y2, [this](double& x, double& y) { ToRaw(x, y); });
}

void TLLlink::ToDisplayBounds(double& x1, double& y1, double& x2, double& y2) {
    if (fisSame)
        return;
    convertBox(x1, y1, x2, y2, [this](double& x, double& y) { ToDisplay(x, y); });
}

} // namespace qv
