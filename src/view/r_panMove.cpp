#include "view/r_panMove.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::r_panMove {

namespace {

// The pixels that a move of the centre by `metres` shifts the map by, when that is an even number
// to within rounding: whole coordinates are rounded half to even, so only a move by an even number
// of pixels moves every pixel of the map drawn before exactly as far.
bool evenPixels(double metres, double mp, int32_t& px) {
    const double v = metres / mp;
    const double r = 2 * std::nearbyint(v / 2);
    if (!std::isfinite(r) || std::fabs(v - r) > 1e-6 || std::fabs(r) > 1e9)
        return false;
    px = static_cast<int32_t>(r);
    return true;
}

} // namespace

ViewState ViewState::of(const Tview& v) {
    return {v.centrex, v.centrey, v.rotation, v.fscale, v.fppmm, v.mpy, v.magnify, v.box};
}

bool panOf(const ViewState& b, const Tview& v, int32_t& dx, int32_t& dy) {
    if (v.rotation != 0 || b.rotation != 0 || v.fscale != b.scale || v.fppmm != b.ppmm ||
        v.mpy != b.mpy || v.magnify != b.magnify || v.box != b.box)
        return false;
    const double mpY = v.mpy != 0 ? v.mpy : v.mp();
    if (!evenPixels(b.centrex - v.centrex, v.mp(), dx) ||
        !evenPixels(v.centrey - b.centrey, mpY, dy))
        return false;
    return (dx != 0 || dy != 0) && std::abs(dx) < v.box.width() && std::abs(dy) < v.box.height();
}

void moveInto(Tbm24& from, Tbm24& to, int32_t dx, int32_t dy) {
    const int32_t w = from.width();
    const int32_t h = from.height();
    if (to.width() != w || to.height() != h || std::abs(dx) >= w || std::abs(dy) >= h)
        return;
    const auto bytes = static_cast<std::size_t>(w - std::abs(dx)) * 3;
    const auto fromX = static_cast<std::size_t>(std::max(-dx, 0)) * 3;
    const auto toX = static_cast<std::size_t>(std::max(dx, 0)) * 3;
    const auto row = [&](int32_t y) {
        std::memmove(to.rowPt(y + dy) + toX, from.rowPt(y) + fromX, bytes);
    };
    // Rows are taken in the order that reads each before it is written over.
    if (dy > 0)
        for (int32_t y = h - 1 - dy; y >= 0; --y)
            row(y);
    else
        for (int32_t y = -dy; y < h; ++y)
            row(y);
}

void fillWhite(Tbm24& bm, const TRect& r) {
    const auto bytes = static_cast<std::size_t>(r.width()) * 3;
    const auto x = static_cast<std::size_t>(r.left) * 3;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memset(bm.rowPt(y) + x, 0xFF, bytes);
}

void copyRect(Tbm24& from, Tbm24& to, const TRect& r) {
    const auto bytes = static_cast<std::size_t>(r.width()) * 3;
    const auto x = static_cast<std::size_t>(r.left) * 3;
    for (int32_t y = r.top; y < r.bottom; ++y)
        std::memcpy(to.rowPt(y) + x, from.rowPt(y) + x, bytes);
}

ViewTarget::ViewTarget(Tview& v, Tbm24& bm, plat::gfx::Canvas* canvas)
    : v_(v), bm_(v.fbm), bm24_(v.fbm24), canvas_(v.canvas), box_(v.box), x_(v.centrex),
      y_(v.centrey) {
    v.fbm = bm.getBitmap();
    v.fbm24 = &bm;
    v.canvas = canvas;
}

ViewTarget::~ViewTarget() {
    v_.fbm = bm_;
    v_.fbm24 = bm24_;
    v_.canvas = canvas_;
    v_.box = box_;
    v_.centrex = x_;
    v_.centrey = y_;
}

} // namespace qv::r_panMove
