#include "raster/draw/TBMoperations.h"

#include "bitmap/Tbm24.h"
#include "foundation/Angles.h"
#include "geometry/TfourCorners.h"
#include "platform/base/DelphiMath.h"
#include "raster/draw/TimageMan.h"
#include "raster/draw/Tstretch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

// A width and height that a bitmap of 24-bit pixels can take.
bool fits(double w, double h) {
    if (!(w >= 1 && h >= 1) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    const double rowBytes = std::ceil(w * 3 / 4) * 4;
    return rowBytes * h <= static_cast<double>(TBMoperations::kMaxBitmapBytes);
}

} // namespace

TBMoperations::TBMoperations() = default;

TBMoperations::~TBMoperations() = default;

bool TBMoperations::fourcorners(Tbm24& bm, const std::string& filename) {
    log("four corners A");
    auto ratio = [&](int i, int j) {
        const double pixels = std::hypot(cp[i].xi - cp[j].xi, cp[i].yi - cp[j].yi);
        const double world = std::hypot(cp[i].x - cp[j].x, cp[i].y - cp[j].y);
        return pixels > 0 ? world / pixels : 0.0;
    };
    const double m = std::max(ratio(0, 2), ratio(1, 3));
    if (!(m > 0) || !std::isfinite(m)) {
        log("four corners: the control points give no scale");
        return false;
    }
    log("four corners B");
    TfourCorners map;
    map.setTopLeft(cp[0].xi, cp[0].yi, cp[0].x, cp[0].y);
    map.setTopRight(cp[1].xi, cp[1].yi, cp[1].x, cp[1].y);
    map.setBottomRight(cp[2].xi, cp[2].yi, cp[2].x, cp[2].y);
    map.setBottomLeft(cp[3].xi, cp[3].yi, cp[3].x, cp[3].y);
    const double w = bm.width();
    const double h = bm.height();
    const double ax[4] = {0, w, w, 0};
    const double ay[4] = {0, 0, h, h};
    double minx = HUGE_VAL, miny = HUGE_VAL, maxx = -HUGE_VAL, maxy = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        double bx = 0;
        double by = 0;
        if (!map.AtoB(ax[k], ay[k], bx, by) || !std::isfinite(bx) || !std::isfinite(by)) {
            log("four corners: the control points give no mapping");
            return false;
        }
        minx = std::min(minx, bx);
        miny = std::min(miny, by);
        maxx = std::max(maxx, bx);
        maxy = std::max(maxy, by);
    }
    minx -= 5 * m;
    miny -= 5 * m;
    maxx += 5 * m;
    maxy += 5 * m;
    log("four corners C");
    const double ow = std::nearbyint((maxx - minx) / m);
    const double oh = std::nearbyint((maxy - miny) / m);
    if (!fits(ow, oh)) {
        log("four corners: the output would be too large");
        return false;
    }
    Tbm24 out;
    out.setsize(static_cast<int32_t>(ow), static_cast<int32_t>(oh));
    if (!bm.getPt() || !out.getPt()) {
        log("four corners: no bitmap to draw on");
        return false;
    }
    stretch = std::make_unique<Tstretch>();
    log("four corners D");
    const auto W = static_cast<int32_t>(ow);
    const auto H = static_cast<int32_t>(oh);
    // The cells' corners are whole output pixels, and their world positions are those pixels'
    // own under the saved georeference (bottom-left at minx, miny, m metres a pixel), so that the
    // picture lies where the world file says. The source corners are not rounded: each target
    // pixel takes the source pixel under its centre, as a nearest-neighbour warp does.
    auto X = [&](int k) { return plat::round32(W * k / 10.0); };
    auto Y = [&](int k) { return plat::round32(H * (1 - k / 10.0)); };
    auto wx = [&](int32_t x) { return minx + x * m; };
    auto wy = [&](int32_t y) { return miny + (H - y) * m; };
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const int32_t tx[4] = {X(i), X(i + 1), X(i + 1), X(i)};
            const int32_t ty[4] = {Y(j + 1), Y(j + 1), Y(j), Y(j)};
            double sx[4];
            double sy[4];
            bool ok = true;
            for (int k = 0; k < 4 && ok; ++k)
                ok = map.BtoA(sx[k], sy[k], wx(tx[k]), wy(ty[k]));
            if (!ok)
                continue;
            stretch->triExact(bm, out, sx[0], sy[0], sx[1], sy[1], sx[2], sy[2], tx[0], ty[0],
                              tx[1], ty[1], tx[2], ty[2]);
            stretch->triExact(bm, out, sx[0], sy[0], sx[2], sy[2], sx[3], sy[3], tx[0], ty[0],
                              tx[2], ty[2], tx[3], ty[3]);
        }
    log("four corners E");
    const bool saved = saveas(out, minx, miny, m, filename);
    log(saved ? "four corners F" : "four corners: the image was not saved");
    stretch.reset();
    return saved;
}

bool TBMoperations::RotateBitmap(Tbm24& bm, double degrees, double fixedx, double fixedy,
                                 double& x1, double& y1, double mp) {
    if (!(mp > 0) || bm.width() <= 0 || bm.height() <= 0)
        return false;
    const double u = (fixedx - x1) / mp;
    const double v = (fixedy - y1) / mp;
    const double r = degrees * std::numbers::pi / 180;
    const double w = bm.width();
    const double h = bm.height();
    // A point at distance d and angle theta (from +y towards +x) goes to angle theta + r.
    auto turn = [r](double px, double py, double& qx, double& qy) {
        const double d = std::hypot(px, py);
        const double theta = angles::arcTan(px, py);
        qx = d * std::sin(theta + r);
        qy = d * std::cos(theta + r);
    };
    double minx = HUGE_VAL, miny = HUGE_VAL, maxx = -HUGE_VAL, maxy = -HUGE_VAL;
    const double cx[4] = {0, w, w, 0};
    const double cy[4] = {0, 0, h, h};
    for (int k = 0; k < 4; ++k) {
        double qx = 0;
        double qy = 0;
        turn(cx[k], cy[k], qx, qy);
        minx = std::min(minx, qx);
        miny = std::min(miny, qy);
        maxx = std::max(maxx, qx);
        maxy = std::max(maxy, qy);
    }
    const double nw = std::nearbyint(maxx - minx);
    const double nh = std::nearbyint(maxy - miny);
    if (!fits(nw, nh))
        return false;
    const auto W = static_cast<int32_t>(nw);
    const auto H = static_cast<int32_t>(nh);
    Tbm24 out;
    out.setsize(W, H);
    if (!out.getPt() || !bm.getPt())
        return false;
    out.fillWhite();
    // A positive angle turns clockwise, as the fixed point below turns (rows count downwards, so
    // a clockwise turn takes the offset (x, y) to (x cos r - y sin r, x sin r + y cos r)).
    // Each new pixel's centre, turned back by r about the new centre, lands on the source pixel
    // it shows (the source's centre taken at whole pixels, as tiles placed at minus half its
    // size in integers are).
    // Whole quarter turns exactly, so that no pixel falls to its neighbour by a rounding of
    // cos(pi / 2).
    auto exact = [](double value) {
        const double n = std::nearbyint(value);
        return std::fabs(value - n) < 1e-12 ? n : value;
    };
    const double cosr = exact(std::cos(r));
    const double sinr = exact(std::sin(r));
    const int32_t halfW = bm.width() / 2;
    const int32_t halfH = bm.height() / 2;
    for (int32_t ty = 0; ty < H; ++ty) {
        uint8_t* row = out.rowPt(ty);
        for (int32_t tx = 0; tx < W; ++tx) {
            const double X = tx + 0.5 - W / 2.0;
            const double Y = ty + 0.5 - H / 2.0;
            const double ox = X * cosr + Y * sinr;
            const double oy = Y * cosr - X * sinr;
            const auto sx = static_cast<int32_t>(std::floor(halfW + ox));
            const auto sy = static_cast<int32_t>(std::floor(halfH + oy));
            if (sx < 0 || sy < 0 || sx >= bm.width() || sy >= bm.height())
                continue;
            const uint8_t* src = bm.rowPt(sy) + 3 * sx;
            uint8_t* dst = row + 3 * tx;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    // The fixed point's new pixel.
    double qx = 0;
    double qy = 0;
    turn(u - w / 2, v - h / 2, qx, qy);
    const double nu = W / 2.0 + qx;
    const double nv = H / 2.0 + qy;
    bm.setsize(W, H);
    if (!bm.getPt())
        return false;
    for (int32_t ty = 0; ty < H; ++ty)
        std::copy_n(out.rowPt(ty), 3 * static_cast<size_t>(W), bm.rowPt(ty));
    x1 = fixedx - nu * mp;
    y1 = fixedy - nv * mp;
    return true;
}

bool TBMoperations::saveas(Tbm24& bm, double x1, double y1, double mp,
                           const std::string& filename) {
    return theImageMan().saveAs(bm, x1, y1, mp, filename);
}

} // namespace qv
