#pragma once

namespace qv {

class Tview;

// A view's world-to-pixel mapping taken once for many points, for loops that turn every vertex
// of many objects into pixels. It holds the view's edges and metres per pixel as they are when it
// is made, so it must be made again after the view moves or changes scale. `apply` is the very
// arithmetic of Tview::screenXYd for a view that is not turned: each point lands on the same
// fractional pixel, bit for bit. `turned` says that the view is turned, where the caller must use
// the view's own mapping.
struct TscreenMap {
    explicit TscreenMap(const Tview& view);

    bool turned = false;
    double left = 0;
    double top = 0;
    double mp = 1;
    double mpy = 1;
    double boxLeft = 0;
    double boxTop = 0;

    void apply(double x, double y, double& xd, double& yd) const {
        xd = (x - left) / mp + boxLeft;
        yd = (top - y) / mpy + boxTop;
    }
};

} // namespace qv
