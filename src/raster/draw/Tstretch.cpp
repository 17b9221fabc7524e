// Triangle warping of bitmaps through parallelogram blits.
#include "raster/draw/Tstretch.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TrawBitmap24.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace qv {

namespace {

// The clip of the target triangle, optionally widened by a band along its edges; whatever clip
// the context had before is replaced, and removed again when the scope ends.
class TriangleClip {
public:
    TriangleClip(plat::gfx::DC& dc, const TPoint* t, bool widen) : dc_(dc) {
        plat::gfx::Region r = plat::gfx::Region::polygon({t[0], t[1], t[2]}, plat::gfx::ALTERNATE);
        if (widen) {
            const plat::gfx::Pen old = dc.selectPen(
                plat::gfx::Pen::extCreate(plat::gfx::PS_GEOMETRIC | plat::gfx::PS_SOLID, 3, 0));
            // The open path 1 -> 2 -> 3, then the edge 1 -> 3.
            addStroke(r, {t[0], t[1], t[2]});
            addStroke(r, {t[0], t[2]});
            dc.selectPen(old);
        }
        dc.selectClipRgn(&r);
    }
    ~TriangleClip() { dc_.selectClipRgn(nullptr); }
    TriangleClip(const TriangleClip&) = delete;
    TriangleClip& operator=(const TriangleClip&) = delete;

private:
    void addStroke(plat::gfx::Region& r, std::initializer_list<TPoint> pts) {
        dc_.beginPath();
        bool first = true;
        for (const TPoint& p : pts) {
            if (first)
                dc_.moveTo(p.x, p.y);
            else
                dc_.lineTo(p.x, p.y);
            first = false;
        }
        dc_.endPath();
        dc_.widenPath();
        if (std::optional<plat::gfx::Region> band = dc_.pathToRegion())
            r.combine(r, *band, plat::gfx::RGN_OR);
    }
    plat::gfx::DC& dc_;
};

bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) <= Tstretch::kFarthest;
}

} // namespace

Tstretch::Tstretch()
    : temp(std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Bgr24)),
      b(std::make_unique<Tblend>()) {}

Tstretch::~Tstretch() = default;

void Tstretch::triD(plat::gfx::DC& source, plat::gfx::DC& target, double sx1, double sy1,
                    double sx2, double sy2, double sx3, double sy3, double tx1, double ty1,
                    double tx2, double ty2, double tx3, double ty3) {
    for (double v : {sx1, sy1, sx2, sy2, sx3, sy3, tx1, ty1, tx2, ty2, tx3, ty3})
        if (!usable(v))
            return;
    tri(source, target, plat::round32(sx1), plat::round32(sy1), plat::round32(sx2),
        plat::round32(sy2), plat::round32(sx3), plat::round32(sy3), plat::round32(tx1),
        plat::round32(ty1), plat::round32(tx2), plat::round32(ty2), plat::round32(tx3),
        plat::round32(ty3));
}

void Tstretch::tri(plat::gfx::DC& source, plat::gfx::DC& target, int32_t sx1, int32_t sy1,
                   int32_t sx2, int32_t sy2, int32_t sx3, int32_t sy3, int32_t tx1, int32_t ty1,
                   int32_t tx2, int32_t ty2, int32_t tx3, int32_t ty3) {
    for (int32_t v : {sx1, sy1, sx2, sy2, sx3, sy3, tx1, ty1, tx2, ty2, tx3, ty3})
        if (!usable(v))
            return;
    // The clip reaches a pixel further up and left; the map itself stays on the given corners,
    // so that the content does not move with the clip.
    const int32_t tx[3] = {tx1, tx2, tx3};
    const int32_t ty[3] = {ty1, ty2, ty3};
    TPoint grown[3] = {{tx1, ty1}, {tx2, ty2}, {tx3, ty3}};
    xi = std::min({tx1, tx2, tx3});
    yi = std::min({ty1, ty2, ty3});
    for (TPoint& p : grown) {
        if (p.y == yi)
            --p.y;
        if (p.x == xi)
            --p.x;
    }
    --yi;
    --xi;
    wi = std::max({tx1, tx2, tx3}) - xi;
    hi = std::max({ty1, ty2, ty3}) - yi;
    if (box && (box->right < xi || box->bottom < yi || xi + wi < box->left || yi + hi < box->top))
        return;
    if (steps != 1 && (wi > 500 || hi > 500)) {
        // Pieces P(c, r) = P1 + (P2 - P1) c / n + (P3 - P2) r / n: row r of column c runs from
        // the edge P1 P2 towards P3, so the n^2 pieces tile the triangle.
        const int32_t n = std::max(wi, hi) / 300 + 1;
        steps = n;
        const int32_t sx[3] = {sx1, sx2, sx3};
        const int32_t sy[3] = {sy1, sy2, sy3};
        auto at = [n](const int32_t(&v)[3], int32_t c, int32_t r) {
            return plat::round32(v[0] + static_cast<double>(v[1] - v[0]) * c / n +
                                 static_cast<double>(v[2] - v[1]) * r / n);
        };
        auto piece = [&](int32_t c1, int32_t r1, int32_t c2, int32_t r2, int32_t c3, int32_t r3) {
            tri(source, target, at(sx, c1, r1), at(sy, c1, r1), at(sx, c2, r2), at(sy, c2, r2),
                at(sx, c3, r3), at(sy, c3, r3), at(tx, c1, r1), at(ty, c1, r1), at(tx, c2, r2),
                at(ty, c2, r2), at(tx, c3, r3), at(ty, c3, r3));
        };
        for (int32_t c = 0; c < n; ++c)
            for (int32_t r = 0; r <= c; ++r) {
                piece(c, r, c + 1, r, c + 1, r + 1);
                if (r < c)
                    piece(c, r, c + 1, r + 1, c, r + 1);
            }
        steps = n;
        return;
    }
    if (percent >= 100) {
        dotri(source, target, sx1, sy1, sx2, sy2, sx3, sy3, tx1, ty1, tx2, ty2, tx3, ty3, true,
              grown);
        return;
    }
    try {
        dotri(source, target, sx1, sy1, sx2, sy2, sx3, sy3, tx1, ty1, tx2, ty2, tx3, ty3, false,
              grown);
    } catch (const std::exception&) {
        // A partial-opacity piece that cannot be drawn is left out; the rest goes on.
    }
}

bool Tstretch::triExact(TrawBitmap24& source, TrawBitmap24& target, double sx1, double sy1,
                        double sx2, double sy2, double sx3, double sy3, int32_t tx1, int32_t ty1,
                        int32_t tx2, int32_t ty2, int32_t tx3, int32_t ty3) {
    for (double v : {sx1, sy1, sx2, sy2, sx3, sy3})
        if (!usable(v))
            return false;
    for (int32_t v : {tx1, ty1, tx2, ty2, tx3, ty3})
        if (!usable(v))
            return false;
    // Corners and pixel centres in doubled integer coordinates, so that every inside test is
    // exact: pixel (x, y) has its centre at (2x + 1, 2y + 1).
    std::array<int64_t, 3> X = {2 * int64_t{tx1}, 2 * int64_t{tx2}, 2 * int64_t{tx3}};
    std::array<int64_t, 3> Y = {2 * int64_t{ty1}, 2 * int64_t{ty2}, 2 * int64_t{ty3}};
    std::array<double, 3> SX = {sx1, sx2, sx3};
    std::array<double, 3> SY = {sy1, sy2, sy3};
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return false;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        std::swap(SX[1], SX[2]);
        std::swap(SY[1], SY[2]);
    }
    // The map of target points onto source points: s = S0 + A (t - T0), in target pixels.
    const double ax = static_cast<double>(X[1] - X[0]) / 2,
                 ay = static_cast<double>(Y[1] - Y[0]) / 2,
                 bx = static_cast<double>(X[2] - X[0]) / 2,
                 by = static_cast<double>(Y[2] - Y[0]) / 2;
    const double det = ax * by - ay * bx;
    const double ux = SX[1] - SX[0], uy = SY[1] - SY[0], vx = SX[2] - SX[0], vy = SY[2] - SY[0];
    // (p, q) of a target offset (dx, dy): p = (dx by - dy bx) / det, q = (ax dy - ay dx) / det.
    const double a11 = (ux * by - vx * ay) / det, a12 = (vx * ax - ux * bx) / det;
    const double a21 = (uy * by - vy * ay) / det, a22 = (vy * ax - uy * bx) / det;
    // Edge k runs from corner k to corner k + 1; with a positive area the inside is where every
    // edge function is positive. A centre on an edge is inside on a top edge (running right) and
    // a left edge (running up).
    std::array<int64_t, 3> ex{}, ey{};
    std::array<bool, 3> takesTies{};
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        ex[static_cast<size_t>(k)] = X[static_cast<size_t>(n)] - X[static_cast<size_t>(k)];
        ey[static_cast<size_t>(k)] = Y[static_cast<size_t>(n)] - Y[static_cast<size_t>(k)];
        takesTies[static_cast<size_t>(k)] =
            ey[static_cast<size_t>(k)] < 0 ||
            (ey[static_cast<size_t>(k)] == 0 && ex[static_cast<size_t>(k)] > 0);
    }
    const int32_t width = target.width(), height = target.height();
    const int32_t srcW = source.width(), srcH = source.height();
    const int64_t left = std::max<int64_t>(0, std::min({X[0], X[1], X[2]}) / 2);
    const int64_t right = std::min<int64_t>(width, std::max({X[0], X[1], X[2]}) / 2);
    const int64_t top = std::max<int64_t>(0, std::min({Y[0], Y[1], Y[2]}) / 2);
    const int64_t bottom = std::min<int64_t>(height, std::max({Y[0], Y[1], Y[2]}) / 2);
    if (left >= right || top >= bottom || srcW <= 0 || srcH <= 0 || !source.getPt() ||
        !target.getPt())
        return true;
    for (int64_t y = top; y < bottom; ++y) {
        const int64_t cy = 2 * y + 1;
        // The span of centres inside every edge: edge k's function grows by -2 ey per pixel to
        // the right, so each edge bounds the span from one side.
        int64_t from = left, to = right;
        for (size_t k = 0; k < 3 && from < to; ++k) {
            // f(x) = ex (cy - Yk) - ey (2x + 1 - Xk); inside when f > 0, or f == 0 with ties.
            const int64_t c0 = ex[k] * (cy - Y[k]) - ey[k] * (1 - X[k]);
            const int64_t step = -2 * ey[k];
            auto inside = [&](int64_t x) {
                const int64_t f = c0 + step * x;
                return f > 0 || (f == 0 && takesTies[k]);
            };
            if (step == 0) {
                if (!inside(0))
                    to = from;
                continue;
            }
            // The boundary where f crosses 0, then nudged onto the first or last inside pixel.
            const double root = static_cast<double>(-c0) / static_cast<double>(step);
            auto x0 = static_cast<int64_t>(std::floor(root));
            if (step > 0) {
                while (x0 > from && inside(x0 - 1))
                    --x0;
                while (x0 < to && !inside(x0))
                    ++x0;
                from = std::max(from, x0);
            } else {
                ++x0;
                while (x0 < to && inside(x0))
                    ++x0;
                while (x0 > from && !inside(x0 - 1))
                    --x0;
                to = std::min(to, x0);
            }
        }
        if (from >= to)
            continue;
        uint8_t* row = target.rowPt(static_cast<int32_t>(y));
        const double dy = static_cast<double>(y) + 0.5 - static_cast<double>(Y[0]) / 2;
        const double fx = static_cast<double>(from) + 0.5 - static_cast<double>(X[0]) / 2;
        double px = SX[0] + a11 * fx + a12 * dy;
        double py = SY[0] + a21 * fx + a22 * dy;
        for (int64_t x = from; x < to; ++x, px += a11, py += a21) {
            if (!(px >= 0 && py >= 0 && px < srcW && py < srcH))
                continue;
            const auto sx = static_cast<int32_t>(px);
            const auto sy = static_cast<int32_t>(py);
            const uint8_t* s = source.rowPt(sy) + 3 * sx;
            uint8_t* d = row + 3 * x;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return true;
}

void Tstretch::dotri(plat::gfx::DC& source, plat::gfx::DC& target, int32_t sx1, int32_t sy1,
                     int32_t sx2, int32_t sy2, int32_t sx3, int32_t sy3, int32_t tx1, int32_t ty1,
                     int32_t tx2, int32_t ty2, int32_t tx3, int32_t ty3, bool direct,
                     const TPoint* clipCorners) {
    const int32_t left = std::min({sx1, sx2, sx3});
    const int32_t top = std::min({sy1, sy2, sy3});
    const int32_t sw = std::max({sx1, sx2, sx3}) - left;
    const int32_t sh = std::max({sy1, sy2, sy3}) - top;
    if (sw == 0 || sh == 0)
        return;
    // The affine map s -> t from the three corner pairs: t = T1 + M (s - S1).
    const double ax = sx2 - sx1, ay = sy2 - sy1, bx = sx3 - sx1, by = sy3 - sy1;
    const double det = ax * by - ay * bx;
    if (det == 0)
        return;
    const double ux = tx2 - tx1, uy = ty2 - ty1, vx = tx3 - tx1, vy = ty3 - ty1;
    // M = [u v] [a b]^-1
    const double m11 = (ux * by - vx * ay) / det;
    const double m12 = (vx * ax - ux * bx) / det;
    const double m21 = (uy * by - vy * ay) / det;
    const double m22 = (vy * ax - uy * bx) / det;
    if (direct) {
        xi = 0;
        yi = 0;
    }
    auto image = [&](double x, double y) {
        const double dx = x - sx1, dy = y - sy1;
        return TPoint{plat::round32(tx1 + m11 * dx + m12 * dy - xi),
                      plat::round32(ty1 + m21 * dx + m22 * dy - yi)};
    };
    // The images of the source box's upper-left, upper-right and lower-left corners.
    const Tpoints corners = {image(left, top), image(left + sw, top), image(left, top + sh)};
    const TPoint given[3] = {{tx1, ty1}, {tx2, ty2}, {tx3, ty3}};
    TriangleClip clip(target, clipCorners ? clipCorners : given, widen);
    if (direct) {
        b->PlgBlt(target, corners, source, left, top, sw, sh, nullptr, 0, 0);
        return;
    }
    temp->setSize(wi, hi);
    temp->fill(0xFFFFFF);
    b->PlgBlt(temp->dc(), corners, source, left, top, sw, sh, nullptr, 0, 0);
    b->PercentBlend(target, xi, yi, wi, hi, temp->dc(), 0, 0, wi, hi, percent);
}

} // namespace qv
