// The grid's own sample operations: raw reads, planes at samples, the height range, contours,
// line intersections and re-sampling.

#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom3D.h"
#include "terrain/Tgrid.h"
#include "terrain/TgridGeom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <utility>

namespace qv {

double Tgrid::directZ(int64_t col, int64_t row) const {
    if (col < 0 || row < 0 || col >= fcols || row >= frows)
        return nullvalue;
    const size_t i = static_cast<size_t>(row) * fcols + static_cast<size_t>(col);
    return i < gmem.size() ? gmem[i] : nullvalue;
}

TplaneMin* Tgrid::gridPlane(int32_t col, int32_t row) {
    if (col < 0 || row < 0 || static_cast<uint32_t>(col) >= fcols ||
        static_cast<uint32_t>(row) >= frows || gmem.empty())
        return nullptr;
    const double dzdx = (gridZ(col + 1, row) - gridZ(col - 1, row)) / (2 * fstep);
    const double dzdy = (gridZ(col, row + 1) - gridZ(col, row - 1)) / (2 * fstep);
    if (!fPlane)
        fPlane = std::make_unique<TplaneMin>();
    // An upward normal, so that the plane's bearing points downhill.
    fPlane->init(fminx + col * fstep, fminy + row * fstep, getItem(col, row), -dzdx, -dzdy, 1);
    return fPlane.get();
}

void Tgrid::updateMinMax() {
    fminz = emptyMinZ;
    fmaxz = emptyMaxZ;
    for (const double z : gmem) {
        if (z == nullvalue)
            continue;
        fminz = std::min(fminz, z);
        fmaxz = std::max(fmaxz, z);
    }
}

namespace {

constexpr double mergeDistance = 1e-8;
constexpr double maxCurvedNodes = 64.0 * 1024 * 1024;

// Traces the contour at `level` through a lattice of nc × nr nodes (node (i, j) at
// (x0 + i·step, y0 + j·step), height node(i, j)) into loose two-point pieces. A node equal to the
// level counts as above it, so every triangle yields none or one piece; a crossing is always
// interpolated from the node below to the node above, so the two triangles sharing an edge find
// the same point bit for bit.
template <class Node>
void traceLattice(const Node& node, int32_t nc, int32_t nr, double x0, double y0, double step,
                  double level, double nullv, TpolyXyValues& pieces) {
    struct Vertex {
        int64_t id;
        double x;
        double y;
        double z;
    };
    // Pieces lying along a lattice edge whose two nodes are both at the level are found by the
    // triangles on both sides of it; they are kept once.
    std::set<std::pair<int64_t, int64_t>> edgePieces;
    const auto vertex = [&](int32_t i, int32_t j) {
        return Vertex{static_cast<int64_t>(j) * nc + i, x0 + i * step, y0 + j * step, node(i, j)};
    };
    const auto crossing = [level](const Vertex& below, const Vertex& above) {
        const double t = (level - below.z) / (above.z - below.z);
        return xyrec{below.x + t * (above.x - below.x), below.y + t * (above.y - below.y)};
    };
    const auto triangle = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        const Vertex* v[3] = {&a, &b, &c};
        int32_t above = 0;
        for (const Vertex* p : v) {
            if (p->z == nullv || std::isnan(p->z))
                return;
            above += p->z >= level ? 1 : 0;
        }
        if (above == 0 || above == 3)
            return;
        // The odd one out: the only node above, or the only node below.
        const bool loneAbove = above == 1;
        int32_t k = 0;
        while ((v[k]->z >= level) != loneAbove)
            ++k;
        const Vertex& lone = *v[k];
        const Vertex& p = *v[(k + 1) % 3];
        const Vertex& q = *v[(k + 2) % 3];
        const xyrec s = loneAbove ? crossing(p, lone) : crossing(lone, p);
        const xyrec e = loneAbove ? crossing(q, lone) : crossing(lone, q);
        if (std::hypot(e.x - s.x, e.y - s.y) < mergeDistance)
            return;
        if (!loneAbove && p.z == level && q.z == level &&
            !edgePieces.emplace(std::min(p.id, q.id), std::max(p.id, q.id)).second)
            return;
        pieces.push_back({s, e});
    };
    for (int32_t j = 0; j + 1 < nr; ++j) {
        for (int32_t i = 0; i + 1 < nc; ++i) {
            const Vertex sw = vertex(i, j);
            const Vertex se = vertex(i + 1, j);
            const Vertex ne = vertex(i + 1, j + 1);
            const Vertex nw = vertex(i, j + 1);
            triangle(sw, se, ne);
            triangle(sw, ne, nw);
        }
    }
}

} // namespace

void Tgrid::GetContour(double z, TpolyXyValues& lines, int32_t subdivide) {
    GetContour(z, lines, fminx, fminy, fminx + (static_cast<double>(fcols) - 1) * fstep,
               fminy + (static_cast<double>(frows) - 1) * fstep, subdivide);
}

void Tgrid::GetContour(double z, TpolyXyValues& lines, double x1, double y1, double x2, double y2,
                       int32_t subdivide) {
    if (fcols < 2 || frows < 2 || gmem.size() < static_cast<size_t>(fcols) * frows ||
        !(fstep > 0) || !std::isfinite(z) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(x2) || !std::isfinite(y2))
        return;
    // The nodes of the cells that meet the box.
    const auto firstNode = [this](double v, double origin, uint32_t count) {
        return static_cast<int32_t>(
            std::clamp(std::floor((v - origin) / fstep), 0.0, static_cast<double>(count) - 1));
    };
    const auto lastNode = [this](double v, double origin, uint32_t count) {
        return static_cast<int32_t>(
            std::clamp(std::ceil((v - origin) / fstep), 0.0, static_cast<double>(count) - 1));
    };
    const int32_t c0 = firstNode(std::min(x1, x2), fminx, fcols);
    const int32_t c1 = lastNode(std::max(x1, x2), fminx, fcols);
    const int32_t r0 = firstNode(std::min(y1, y2), fminy, frows);
    const int32_t r1 = lastNode(std::max(y1, y2), fminy, frows);
    if (c1 <= c0 || r1 <= r0)
        return;
    const double x0 = fminx + c0 * fstep;
    const double y0 = fminy + r0 * fstep;
    TpolyXyValues pieces;
    const int32_t k = std::clamp(subdivide, 1, 1000);
    if (k == 1) {
        traceLattice([this, c0, r0](int32_t i, int32_t j) { return directZ(c0 + i, r0 + j); },
                     c1 - c0 + 1, r1 - r0 + 1, x0, y0, fstep, z, nullvalue, pieces);
    } else {
        const int64_t nc = static_cast<int64_t>(c1 - c0) * k + 1;
        const int64_t nr = static_cast<int64_t>(r1 - r0) * k + 1;
        // The curved lattice is held whole; beyond half a gigabyte of it the request is refused
        // rather than exhausting memory.
        if (static_cast<double>(nc) * static_cast<double>(nr) > maxCurvedNodes) {
            r_base::log("contours on " + std::to_string(nc) + " x " + std::to_string(nr) +
                        " curved nodes are refused: trace a smaller box or fewer sub-cells");
            return;
        }
        std::vector<double> nodes(static_cast<size_t>(nc) * static_cast<size_t>(nr));
        for (int64_t j = 0; j < nr; ++j) {
            for (int64_t i = 0; i < nc; ++i)
                nodes[static_cast<size_t>(j * nc + i)] =
                    curvedOrNull(c0 + static_cast<double>(i) / k, r0 + static_cast<double>(j) / k);
        }
        traceLattice(
            [&nodes, nc](int32_t i, int32_t j) { return nodes[static_cast<size_t>(j * nc + i)]; },
            static_cast<int32_t>(nc), static_cast<int32_t>(nr), x0, y0, fstep / k, z, nullvalue,
            pieces);
    }
    // The stitcher measures with the geometry engine's trigonometry, made on first use.
    if (trig == nullptr)
        trig = new Ttrig();
    toolbox().StitchLines(pieces, mergeDistance);
    for (auto& line : pieces) {
        if (!line.empty())
            lines.push_back(std::move(line));
    }
}

double Tgrid::curvedOrNull(double colF, double rowF) {
    // A node that is a sample answers the sample itself.
    if (colF == std::floor(colF) && rowF == std::floor(rowF))
        return directZ(static_cast<int64_t>(colF), static_cast<int64_t>(rowF));
    // Elsewhere the curved surface reads the samples around the cell (further with smoothing):
    // one null among them would pull the height towards -999.
    const auto c = static_cast<int64_t>(std::min(std::floor(colF), static_cast<double>(fcols) - 2));
    const auto r = static_cast<int64_t>(std::min(std::floor(rowF), static_cast<double>(frows) - 2));
    const int64_t reach = smoothen ? 2 : 1;
    for (int64_t j = std::max<int64_t>(r - reach, 0); j <= r + 1 + reach && j < frows; ++j) {
        for (int64_t i = std::max<int64_t>(c - reach, 0); i <= c + 1 + reach && i < fcols; ++i) {
            if (directZ(i, j) == nullvalue)
                return nullvalue;
        }
    }
    return CurvedZ(colF, rowF);
}

bool Tgrid::GetIntersection(double x1, double y1, double z1, double x2, double y2, double z2,
                            double& x, double& y, double& z) {
    if (!(fstep > 0))
        return false;
    const double length = std::hypot(x2 - x1, y2 - y1);
    if (!std::isfinite(length) || !std::isfinite(z1) || !std::isfinite(z2))
        return false;
    // The height of the line above the surface at distance t from its first point.
    const auto above = [&](double t, double& diff) {
        const double f = length > 0 ? t / length : 0;
        double ground = 0;
        if (!GetZ(ground, x1 + f * (x2 - x1), y1 + f * (y2 - y1)))
            return false;
        diff = z1 + f * (z2 - z1) - ground;
        return true;
    };
    const auto answer = [&](double t) {
        const double f = length > 0 ? t / length : 0;
        x = x1 + f * (x2 - x1);
        y = y1 + f * (y2 - y1);
        z = z1 + f * (z2 - z1);
        return true;
    };
    double t = 0;
    double d = 0;
    if (!above(0, d))
        return false;
    if (d == 0)
        return answer(0);
    if (length == 0) {
        // A vertical line meets the surface when its two ends lie on either side of it.
        double ground = 0;
        if (!GetZ(ground, x1, y1) || (z1 - ground) * (z2 - ground) > 0)
            return false;
        x = x1;
        y = y1;
        z = ground;
        return true;
    }
    double step = fstep;
    double direction = 1;
    for (;;) {
        const double prevT = t;
        const double prevD = d;
        t = std::clamp(t + direction * step, 0.0, length);
        if (!above(t, d))
            return false;
        if (d == 0)
            return answer(t);
        if ((d > 0) != (prevD > 0)) {
            direction = -direction;
            step /= 4;
            if (step < 0.1)
                // The crossing lies between the last two probes: take it where the line meets
                // the chord of the surface between them.
                return answer(prevT + (t - prevT) * prevD / (prevD - d));
        } else if (t == length || (t == 0 && direction < 0)) {
            return false;
        }
    }
}

bool Tgrid::resample(double newstep) {
    if (!std::isfinite(newstep) || !(newstep > 0) || !(fstep > 0) || fcols == 0 || frows == 0 ||
        gmem.size() < static_cast<size_t>(fcols) * frows)
        return false;
    const double ratio = newstep / fstep;
    const double ncF = std::floor((static_cast<double>(fcols) - 1) / ratio + 1e-9) + 1;
    const double nrF = std::floor((static_cast<double>(frows) - 1) / ratio + 1e-9) + 1;
    if (!(ncF <= UINT32_MAX && nrF <= UINT32_MAX))
        return false;
    const auto nc = static_cast<uint32_t>(ncF);
    const auto nr = static_cast<uint32_t>(nrF);
    const double k = std::round(ratio);
    const bool everyKth = k >= 1 && std::abs(ratio - k) <= 1e-9 * ratio;
    std::vector<double> samples;
    try {
        samples.resize(static_cast<size_t>(nc) * nr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t j = 0; j < nr; ++j) {
        for (uint32_t i = 0; i < nc; ++i) {
            samples[static_cast<size_t>(j) * nc + i] =
                everyKth ? directZ(static_cast<int64_t>(i * k), static_cast<int64_t>(j * k))
                         : curvedOrNull(i * ratio, j * ratio);
        }
    }
    gmem = std::move(samples);
    fcols = nc;
    frows = nr;
    fstep = newstep;
    fmaxx = fminx + (static_cast<double>(nc) - 1) * fstep;
    fmaxy = fminy + (static_cast<double>(nr) - 1) * fstep;
    // Heights cached by the evaluator belong to the old samples and spacing.
    g2.reset();
    updateMinMax();
    return true;
}

} // namespace qv
