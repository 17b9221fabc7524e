// Reprojection of a georeferenced bitmap by a mesh of clipped parallelogram blits.
#include "raster/draw/TLLbits.h"

#include "raster/draw/TbitMan.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "coords/TlatLong2.h"
#include "foundation/Ttrans.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/PlgCover.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

using plat::gfx::Bitmap;

namespace {

constexpr int32_t kLatLong = 101;
constexpr int32_t kWhite = 0xFFFFFF;
// A target above this many times the source's pixels comes from an extent that blew up (a pole,
// a point far outside the system's area) and is refused.
constexpr double kMostGrowth = 16;

int32_t canvasInt(double v) {
    return static_cast<int32_t>(plat::roundEven(v));
}

TPoint canvasPoint(double x, double y) {
    return TPoint{canvasInt(x), canvasInt(y)};
}

} // namespace

TLLbits::TLLbits() : blend(std::make_unique<Tblend>()), trans(std::make_unique<Ttrans>()) {}

TLLbits::~TLLbits() {
    freeSource();
}

Bitmap* TLLbits::target() const {
    return tbm ? &tbm->bitmap() : nullptr;
}

void TLLbits::freeSource() {
    if (sourceOwned)
        delete sbm;
    sbm = nullptr;
    sourceOwned = false;
}

bool TLLbits::toTarget(double x, double y, double& X, double& Y) const {
    double lon = x, lat = y;
    if (sLL->projType() != kLatLong && !sLL->getLL(lon, lat, x, y))
        return false;
    if (tLL->projType() == kLatLong) {
        X = lon;
        Y = lat;
    } else if (!tLL->getXY(lon, lat, X, Y)) {
        return false;
    }
    return std::isfinite(X) && std::isfinite(Y);
}

bool TLLbits::makeTarget() {
    tbm.reset();
    if (!sbm || !sLL || !tLL || sbm->width() < 1 || sbm->height() < 1 || c < 1)
        return false;
    // The boundary only: west, east, south and north sides, c + 1 points each. Points that do not
    // convert are left out of the box.
    bool any = false;
    auto take = [&](double x, double y) {
        double X = 0, Y = 0;
        if (!toTarget(x, y, X, Y))
            return;
        if (!any) {
            tx1 = tx2 = X;
            ty1 = ty2 = Y;
            any = true;
            return;
        }
        tx1 = std::min(tx1, X);
        ty1 = std::min(ty1, Y);
        tx2 = std::max(tx2, X);
        ty2 = std::max(ty2, Y);
    };
    for (double x : {sx1, sx2})
        for (int i = 0; i <= c; ++i)
            take(x, sy1 + i * (sy2 - sy1) / c);
    for (double y : {sy1, sy2})
        for (int i = 0; i <= c; ++i)
            take(sx1 + i * (sx2 - sx1) / c, y);
    if (!any)
        return false;
    const int32_t width = sbm->width();
    tmp = (tx2 - tx1) / width;
    if (!std::isfinite(tmp) || !(tmp > 0))
        return false;
    const double height = plat::roundEven((ty2 - ty1) / tmp);
    if (!std::isfinite(height) || height < 1 || height > kMostGrowth * sbm->height())
        return false;
    auto made = std::make_unique<TcanvasBitmap>(width, static_cast<int32_t>(height), sbm->format());
    if (!sbm->palette().empty())
        made->bitmap().palette() = sbm->palette();
    made->fill(kWhite);
    tbm = std::move(made);
    return true;
}

bool TLLbits::setsource(Bitmap& bm, double x1, double y1, double mp) {
    if (sbm != &bm) {
        freeSource();
        sbm = &bm;
    }
    tbm.reset();
    sx1 = x1;
    sy1 = y1;
    smp = mp;
    sx2 = x1 + mp * bm.width();
    sy2 = y1 + mp * bm.height();
    return makeTarget();
}

bool TLLbits::setsource(const std::string& value) {
    TbitMan& man = theBitMan();
    if (!man.calibrated(value, sx1, sy1, sx2, sy2, smp))
        return false;
    auto loaded = std::make_unique<Bitmap>();
    if (!man.GetAsBmp(*loaded, value) || loaded->empty())
        return false;
    freeSource();
    tbm.reset();
    sbm = loaded.release();
    sourceOwned = true;
    return makeTarget();
}

void TLLbits::convert() {
    if (!sbm || !tbm || !sLL || !tLL)
        return;
    const plat::gfx::DC source(sbm);
    plat::gfx::Canvas& canvas = tbm->canvas();
    struct Corner {
        double x, y;
        bool ok;
    };
    std::vector<Corner> grid;
    // The finer pass is drawn first and keeps a record of the pixels it wrote; the coarser one,
    // which it would cover, then fills only what it left (its seams and edges).
    plat::gfx::PlgCover cover;
    cover.reset(tbm->width(), tbm->height());
    for (int n = c; n >= c - 1; --n) {
        if (n < 1)
            continue;
        cover.mode = n == c ? plat::gfx::PlgCover::Mode::mark : plat::gfx::PlgCover::Mode::keep;
        // Each mesh point in target pixels, converted once for the four cells that share it.
        const auto side = static_cast<std::size_t>(n + 1);
        grid.assign(side * side, Corner{0, 0, false});
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                double X = 0, Y = 0;
                const bool ok =
                    toTarget(sx1 + i * (sx2 - sx1) / n, sy1 + j * (sy2 - sy1) / n, X, Y);
                grid[static_cast<std::size_t>(j) * side + static_cast<std::size_t>(i)] =
                    Corner{(X - tx1) / tmp, (ty2 - Y) / tmp, ok};
            }
        auto at = [&](int i, int j) -> const Corner& {
            return grid[static_cast<std::size_t>(j) * side + static_cast<std::size_t>(i)];
        };
        for (int j = 0; j < n; ++j) {
            setpercent(static_cast<int32_t>(plat::roundEven(50.0 * j / n)));
            const double y0 = sy1 + j * (sy2 - sy1) / n;
            const double y1 = sy1 + (j + 1) * (sy2 - sy1) / n;
            for (int i = 0; i < n; ++i) {
                const Corner& p1 = at(i, j);
                const Corner& p2 = at(i, j + 1);
                const Corner& p3 = at(i + 1, j + 1);
                const Corner& p4 = at(i + 1, j);
                // A corner that did not convert has no place: the cell stays white.
                if (!p1.ok || !p2.ok || !p3.ok || !p4.ok)
                    continue;
                const double x0 = sx1 + i * (sx2 - sx1) / n;
                const double x1 = sx1 + (i + 1) * (sx2 - sx1) / n;
                cell(source, canvas, (x0 - sx1) / smp, (sy2 - y1) / smp, (x1 - sx1) / smp,
                     (sy2 - y0) / smp, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y, &cover);
            }
        }
    }
    setpercent(0);
}

void TLLbits::cell(const plat::gfx::DC& source, plat::gfx::Canvas& target, double left, double top,
                   double right, double bottom, double x1, double y1, double x2, double y2,
                   double x3, double y3, double x4, double y4, plat::gfx::PlgCover* cover) {
    plat::gfx::DC* dc = target.handle();
    if (!dc)
        return;
    const int32_t sx = canvasInt(left);
    const int32_t sy = canvasInt(top);
    const int32_t sw = canvasInt(right - left);
    const int32_t sh = canvasInt(bottom - top);
    const TPoint p1 = canvasPoint(x1, y1), p2 = canvasPoint(x2, y2), p3 = canvasPoint(x3, y3),
                 p4 = canvasPoint(x4, y4);
    // One triangle: the clip to its path, then the blit onto the parallelogram of three corners.
    auto triangle = [&](TPoint a, TPoint b, TPoint d, const Tpoints& corners) {
        dc->selectClipRgn(nullptr);
        dc->beginPath();
        target.moveTo(a.x, a.y);
        target.lineTo(b.x, b.y);
        target.lineTo(d.x, d.y);
        target.lineTo(a.x, a.y);
        dc->endPath();
        if (trans->clipToPath(target)) {
            if (cover)
                plat::gfx::plgBltCovered(*dc, {corners[0], corners[1], corners[2]}, source, sx, sy,
                                         sw, sh, *cover);
            else
                blend->PlgBlt(*dc, corners, source, sx, sy, sw, sh, nullptr, 0, 0);
            trans->unclip();
        }
    };
    // North-west half: the source's upper-left, upper-right and lower-left corners on P2, P3, P1.
    triangle(p1, p2, p3, {p2, p3, p1});
    // South-east half: the parallelogram whose lower-right corner lands on P4.
    const double ux = x3 - x4 + x1, uy = y3 - y4 + y1;
    triangle(p1, p3, p4, {canvasPoint(ux, uy), p3, p1});
    dc->selectClipRgn(nullptr);
}

bool TLLbits::saveToFile(const std::string& filename) {
    if (!tbm)
        return false;
    // The raster manager takes the centre of the lower-left pixel; the drawing put the target's
    // outer top-left corner at (tx1, ty2).
    const double height = tbm->height();
    return theBitMan().savetofile(tbm->bitmap(), filename, tx1 + tmp / 2,
                                  ty2 - (height - 0.5) * tmp, tmp);
}

} // namespace qv
