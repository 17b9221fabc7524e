// The build of a whole network from points given at once. It makes the triangles of a point by
// point build in the same order, from a compact record per triangle slot (its corners and the
// slots across its three edges), and leaves the planes, bounds and the index of edges until the
// end, when only the triangles that remain need them.

#include "terrain/Ttri.h"

#include "geometry/r_Geom3D.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

// Corners as stored and, for each edge k (corner k to corner k + 1), the slot across it; -1 on
// the outer edge. A slot no longer in use has kGoneCorner as its first corner.
struct TplainTri {
    uint32_t v[3];
    int32_t n[3];
};

constexpr uint32_t kGoneCorner = ~uint32_t{0};

// Positive when (x, y) lies left of the directed line from p to q.
inline double plainLeft(double x, double y, const xyzrec& p, const xyzrec& q) {
    return (y - p.y) * (q.x - p.x) - (x - p.x) * (q.y - p.y);
}

// Twice the turn the triangle update weighs (positive for clockwise corners), and whether its
// sign is beyond what rounding can change.
struct TplainTurn {
    double s;
    bool clear;
};

inline TplainTurn plainTurn(const xyzrec& a, const xyzrec& b, const xyzrec& c) {
    const double t1 = (b.x - a.x) * (a.y + b.y) / 2;
    const double t2 = (c.x - b.x) * (b.y + c.y) / 2;
    const double t3 = (a.x - c.x) * (c.y + a.y) / 2;
    const double s = t1 + t2 + t3;
    return {s, std::fabs(s) > 1e-13 * (std::fabs(t1) + std::fabs(t2) + std::fabs(t3))};
}

// The edge of a slot between two of its corners: the one after the corner that is neither.
inline int plainEdge(const TplainTri& t, uint32_t u, uint32_t w) {
    for (int k = 0; k < 3; ++k)
        if (t.v[k] != u && t.v[k] != w)
            return (k + 1) % 3;
    return -1;
}

struct TplainBuild {
    explicit TplainBuild(Txyzvalues& vertices) : xyz(vertices) {}

    Txyzvalues& xyz;
    std::vector<TplainTri, ThugeRoom<TplainTri>> tris;
    // Per vertex, a slot that had it as a corner when last made or changed.
    std::vector<int32_t> vertexTri;
    // The enclosing vertices' height when a triangle using one was last made or changed.
    std::unordered_map<int32_t, double> enclosingZ;
    int32_t lastChanged = -1;
    int32_t lastMade = -1;
    int32_t flips = 0;
    bool plain = true;

    // Sets a slot's corners as the triangle update orders them; false when their turn is not
    // clear. raw: the turn of the corners as given.
    bool setCorners(int32_t slot, uint32_t a, uint32_t b, uint32_t c, double* raw = nullptr) {
        const TplainTurn turn = plainTurn(xyz[a], xyz[b], xyz[c]);
        if (!turn.clear)
            return false;
        if (raw != nullptr)
            *raw = turn.s;
        if (turn.s < 0)
            std::swap(a, b);
        TplainTri& t = tris[static_cast<size_t>(slot)];
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        vertexTri[a] = slot;
        vertexTri[b] = slot;
        vertexTri[c] = slot;
        if (a < 3 || b < 3 || c < 3)
            enclosingZ[slot] = xyz[0].z;
        lastChanged = slot;
        return true;
    }

    void link(int32_t s, uint32_t u, uint32_t w, int32_t across) {
        TplainTri& t = tris[static_cast<size_t>(s)];
        t.n[plainEdge(t, u, w)] = across;
    }

    // The slot across the edge u-w of slot s now is `to` where it was `from`.
    void relink(int32_t s, uint32_t u, uint32_t w, int32_t to) {
        if (s >= 0)
            link(s, u, w, to);
    }

    int32_t across(int32_t s, uint32_t u, uint32_t w) const {
        const TplainTri& t = tris[static_cast<size_t>(s)];
        return t.n[plainEdge(t, u, w)];
    }

    // The flip of the point-by-point build, on neighbours known by slot.
    void flip(uint32_t a, uint32_t b, uint32_t p, int32_t ex2, int32_t limit) {
        if (!plain)
            return;
        if (++flips >= Ttri::flipLimit) {
            plain = false;
            return;
        }
        const int32_t i = across(ex2, a, b);
        if (i < 0 || i >= limit)
            return;
        const TplainTri& n = tris[static_cast<size_t>(i)];
        const uint32_t e = n.v[0] != a && n.v[0] != b   ? n.v[0]
                           : n.v[1] != a && n.v[1] != b ? n.v[1]
                                                        : n.v[2];
        if (!Ttri::anglesExceedPi(xyz[a], xyz[b], xyz[p], xyz[e]))
            return;
        const int32_t outerA = across(ex2, a, p);
        const int32_t outerB = across(ex2, b, p);
        const int32_t farA = across(i, a, e);
        const int32_t farB = across(i, b, e);
        double turnA = 0;
        double turnB = 0;
        if (!setCorners(i, e, p, a, &turnA) || !setCorners(ex2, e, p, b, &turnB) ||
            (turnA < 0) == (turnB < 0)) {
            plain = false;
            return;
        }
        link(i, a, e, farA);
        link(i, a, p, outerA);
        link(i, e, p, ex2);
        link(ex2, b, e, farB);
        link(ex2, b, p, outerB);
        link(ex2, e, p, i);
        relink(outerA, a, p, i);
        relink(farB, b, e, ex2);
        flip(a, e, p, i, limit);
        flip(b, e, p, ex2, limit);
    }

    // The slot clearly holding the position, from a walk across the edges it lies beyond; -1
    // when the walk leaves the network, goes on too long or ends near an edge.
    int32_t locate(double x, double y, int32_t start) const {
        int32_t cur = start;
        int rot = 0;
        for (int step = 0; step < 1 << 20; ++step) {
            const TplainTri& t = tris[static_cast<size_t>(cur)];
            const xyzrec* c[3] = {&xyz[t.v[0]], &xyz[t.v[1]], &xyz[t.v[2]]};
            int beyond = -1;
            for (int j = 0; j < 3 && beyond < 0; ++j) {
                const int k = (j + rot) % 3;
                if (plainLeft(x, y, *c[k], *c[(k + 1) % 3]) > 0)
                    beyond = k;
            }
            if (beyond < 0) {
                for (int k = 0; k < 3; ++k) {
                    const xyzrec& P = *c[k];
                    const xyzrec& Q = *c[(k + 1) % 3];
                    const double dx = Q.x - P.x;
                    const double dy = Q.y - P.y;
                    const double tol =
                        1e-12 * (std::fabs((y - P.y) * dx) + std::fabs((x - P.x) * dy));
                    if (!(std::fabs(plainLeft(x, y, P, Q)) > tol))
                        return -1;
                }
                const bool inBox = x >= std::min({c[0]->x, c[1]->x, c[2]->x}) &&
                                   x <= std::max({c[0]->x, c[1]->x, c[2]->x}) &&
                                   y >= std::min({c[0]->y, c[1]->y, c[2]->y}) &&
                                   y <= std::max({c[0]->y, c[1]->y, c[2]->y});
                return inBox ? cur : -1;
            }
            cur = t.n[beyond];
            if (cur < 0)
                return -1;
            rot = rot == 2 ? 0 : rot + 1;
        }
        return -1;
    }
};

// A grid over the points' bounds holding the last vertex placed in each cell, about two vertices
// a cell; made again each time the vertices double.
struct TplainStarts {
    std::vector<int32_t> cells;
    int32_t cols = 0;
    int32_t rows = 0;
    double x0 = 0;
    double y0 = 0;
    double size = 1;
    size_t madeAt = 0;

    [[nodiscard]] size_t cellOf(double x, double y) const {
        const double fx = std::clamp(std::floor((x - x0) / size), 0.0, cols - 1.0);
        const double fy = std::clamp(std::floor((y - y0) / size), 0.0, rows - 1.0);
        return static_cast<size_t>(fy) * static_cast<size_t>(cols) + static_cast<size_t>(fx);
    }

    void make(const Txyzvalues& xyz, double w, double h) {
        const size_t n = xyz.size() - 3;
        madeAt = n;
        const double want = std::min(static_cast<double>(n) / 2, 4194304.0);
        size = std::sqrt(w * h / want);
        cols = static_cast<int32_t>(std::min(w / size + 1, 8192.0));
        rows = static_cast<int32_t>(std::min(h / size + 1, 8192.0));
        cells.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), -1);
        for (size_t v = 3; v < xyz.size(); ++v)
            cells[cellOf(xyz[v].x, xyz[v].y)] = static_cast<int32_t>(v);
        // An empty cell starts from the nearest vertex along its row.
        for (int32_t r = 0; r < rows; ++r) {
            int32_t* row = cells.data() + static_cast<size_t>(r) * static_cast<size_t>(cols);
            std::vector<int32_t> from(static_cast<size_t>(cols), -1);
            int32_t seen = -1;
            for (int32_t c = 0; c < cols; ++c) {
                if (row[c] >= 0)
                    seen = c;
                from[static_cast<size_t>(c)] = seen;
            }
            seen = -1;
            for (int32_t c = cols - 1; c >= 0; --c) {
                if (row[c] >= 0)
                    seen = c;
                const int32_t left = from[static_cast<size_t>(c)];
                if (row[c] < 0) {
                    const int32_t pick = left < 0               ? seen
                                         : seen < 0             ? left
                                         : c - left <= seen - c ? left
                                                                : seen;
                    from[static_cast<size_t>(c)] = pick;
                } else {
                    from[static_cast<size_t>(c)] = c;
                }
            }
            for (int32_t c = 0; c < cols; ++c)
                if (row[c] < 0 && from[static_cast<size_t>(c)] >= 0)
                    row[c] = row[from[static_cast<size_t>(c)]];
        }
    }
};

} // namespace

bool Ttri::buildPlain(const Txyzvalues& points, const std::vector<int32_t>& same) {
    // Starts from the network of the three enclosing vertices that clear (true) made.
    if (!primed || fxyz.size() != 3 || tri->count() != 1 || abort)
        return false;
    TplainBuild b(fxyz);
    b.tris.reserve(3 * points.size() + 1);
    {
        const TTriRec& first = tri->getitem(0);
        b.tris.push_back({{first.a, first.b, first.c}, {-1, -1, -1}});
    }
    fxyz.reserve(points.size() + 3);
    b.vertexTri.assign(3, 0);
    b.vertexTri.reserve(points.size() + 3);
    b.enclosingZ[0] = fxyz[0].z;

    // Bounds of the points that may become vertices, for the start grid.
    double bx0 = INFINITY;
    double by0 = INFINITY;
    double bx1 = -INFINITY;
    double by1 = -INFINITY;
    for (const xyzrec& p : points)
        if (std::fabs(p.x) < enclosingReach && std::fabs(p.y) < enclosingReach) {
            bx0 = std::min(bx0, p.x);
            by0 = std::min(by0, p.y);
            bx1 = std::max(bx1, p.x);
            by1 = std::max(by1, p.y);
        }
    TplainStarts starts;
    starts.x0 = bx0;
    starts.y0 = by0;
    const double bw = bx1 - bx0;
    const double bh = by1 - by0;
    const bool useGrid = bw > 0 && bh > 0 && std::isfinite(bw * bh);

    std::vector<uint8_t> taken(points.size(), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const xyzrec& pt = points[i];
        if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || !std::isfinite(pt.z))
            continue;
        bool copy = same[i] >= 0 && taken[static_cast<size_t>(same[i])] != 0;
        for (size_t v = 0; v < 3 && !copy; ++v)
            copy = fxyz[v].x == pt.x && fxyz[v].y == pt.y;
        if (copy) {
            taken[i] = 1;
            continue;
        }
        // Where the walk starts: a vertex placed in the point's cell of the grid, else the last
        // triangle made.
        int32_t start = b.lastMade >= 0 ? b.lastMade : 0;
        if (useGrid && fxyz.size() - 3 >= 64) {
            if (fxyz.size() - 3 >= 2 * starts.madeAt)
                starts.make(fxyz, bw, bh);
            const int32_t v = starts.cells[starts.cellOf(pt.x, pt.y)];
            if (v >= 0) {
                const int32_t s = b.vertexTri[static_cast<size_t>(v)];
                const TplainTri& t = b.tris[static_cast<size_t>(s)];
                // It had the vertex as a corner; a flip since then left it beside it.
                if (t.v[0] != kGoneCorner)
                    start = s;
            }
        }
        const int32_t at = b.locate(pt.x, pt.y, start);
        if (at < 0)
            return false;
        fxyz.push_back(pt);
        const auto p = static_cast<uint32_t>(fxyz.size() - 1);
        b.vertexTri.push_back(-1);
        taken[i] = 1;
        if (starts.cols > 0)
            starts.cells[starts.cellOf(pt.x, pt.y)] = static_cast<int32_t>(p);

        const TplainTri t = b.tris[static_cast<size_t>(at)];
        const uint32_t va = t.v[0];
        const uint32_t vb = t.v[1];
        const uint32_t vc = t.v[2];
        const auto limit = static_cast<int32_t>(b.tris.size());
        const int32_t n0 = limit;
        const int32_t n1 = limit + 1;
        const int32_t n2 = limit + 2;
        b.tris.resize(b.tris.size() + 3);
        double turn[3] = {0, 0, 0};
        if (!b.setCorners(n0, va, vb, p, &turn[0]) || !b.setCorners(n1, vb, vc, p, &turn[1]) ||
            !b.setCorners(n2, vc, va, p, &turn[2]) || turn[0] < 0 || turn[1] < 0 || turn[2] < 0)
            return false;
        b.lastMade = n2;
        const int32_t outAB = t.n[0];
        const int32_t outBC = t.n[1];
        const int32_t outCA = t.n[2];
        b.link(n0, va, vb, outAB);
        b.link(n0, vb, p, n1);
        b.link(n0, p, va, n2);
        b.link(n1, vb, vc, outBC);
        b.link(n1, vc, p, n2);
        b.link(n1, p, vb, n0);
        b.link(n2, vc, va, outCA);
        b.link(n2, va, p, n0);
        b.link(n2, p, vc, n1);
        b.relink(outAB, va, vb, n0);
        b.relink(outBC, vb, vc, n1);
        b.relink(outCA, vc, va, n2);
        b.tris[static_cast<size_t>(at)].v[0] = kGoneCorner;

        b.flips = 0;
        b.flip(va, vb, p, n0, limit);
        b.flips = 0;
        b.flip(vb, vc, p, n1, limit);
        b.flips = 0;
        b.flip(vc, va, p, n2, limit);
        if (!b.plain)
            return false;

        if (p == 3) {
            minx = maxx = pt.x;
            miny = maxy = pt.y;
            minz = maxz = pt.z;
        } else {
            minx = std::min(minx, pt.x);
            maxx = std::max(maxx, pt.x);
            miny = std::min(miny, pt.y);
            maxy = std::max(maxy, pt.y);
            minz = std::min(minz, pt.z);
            maxz = std::max(maxz, pt.z);
        }
        totalz += pt.z;
        const double mean = totalz / static_cast<double>(fxyz.size() - 3);
        for (size_t k = 0; k < 3; ++k)
            fxyz[k].z = mean;
    }

    // The triangles that remain, in slot order, with their bounds and planes as their last
    // change made them.
    std::vector<int32_t, ThugeRoom<int32_t>> newSlot(b.tris.size());
    int32_t kept = 0;
    for (size_t s = 0; s < b.tris.size(); ++s)
        newSlot[s] = b.tris[s].v[0] == kGoneCorner ? -1 : kept++;
    std::vector<TTriRec, ThugeRoom<TTriRec>> out;
    out.reserve(static_cast<size_t>(kept));
    std::vector<int32_t, ThugeRoom<int32_t>> across;
    across.reserve(3 * static_cast<size_t>(kept));
    const int32_t lastChanged =
        b.lastChanged >= 0 ? newSlot[static_cast<size_t>(b.lastChanged)] : -1;
    const int32_t lastMade = b.lastMade >= 0 ? newSlot[static_cast<size_t>(b.lastMade)] : -1;
    TplaneMin pl;
    const double finalZ = fxyz[0].z;
    for (size_t s = 0; s < b.tris.size(); ++s) {
        const TplainTri& t = b.tris[s];
        if (t.v[0] == kGoneCorner)
            continue;
        for (const int32_t o : t.n)
            across.push_back(o >= 0 ? newSlot[static_cast<size_t>(o)] : -1);
        const bool outer = t.v[0] < 3 || t.v[1] < 3 || t.v[2] < 3;
        if (outer) {
            const double z = b.enclosingZ[static_cast<int32_t>(s)];
            for (size_t k = 0; k < 3; ++k)
                fxyz[k].z = z;
        }
        const xyzrec& P = fxyz[t.v[0]];
        const xyzrec& Q = fxyz[t.v[1]];
        const xyzrec& R = fxyz[t.v[2]];
        TTriRec& r = out.emplace_back();
        r.a = t.v[0];
        r.b = t.v[1];
        r.c = t.v[2];
        r.minx = std::min({P.x, Q.x, R.x});
        r.miny = std::min({P.y, Q.y, R.y});
        r.minz = std::min({P.z, Q.z, R.z});
        r.maxx = std::max({P.x, Q.x, R.x});
        r.maxy = std::max({P.y, Q.y, R.y});
        r.maxz = std::max({P.z, Q.z, R.z});
        pl.init(P.x, P.y, P.z, Q.x, Q.y, Q.z, R.x, R.y, R.z);
        r.da = pl.A;
        r.db = pl.B;
        r.dc = pl.C;
        r.dd = pl.D;
        if (static_cast<int32_t>(out.size()) - 1 == lastChanged) {
            planeCorners_ = {P.x, P.y, P.z, Q.x, Q.y, Q.z, R.x, R.y, R.z};
            planeUnfinished_ = true;
        }
        if (outer)
            for (size_t k = 0; k < 3; ++k)
                fxyz[k].z = finalZ;
    }
    tri->adopt(std::move(out), std::move(across));
    vertexSlot_.assign(fxyz.size(), -1);
    for (int32_t s = 0; s < tri->slotCount(); ++s) {
        const TTriRec& r = tri->slot(s);
        vertexSlot_[r.a] = s;
        vertexSlot_[r.b] = s;
        vertexSlot_[r.c] = s;
    }
    lastSlot_ = lastMade;
    last = -1;
    startCells_.clear();
    gridCols_ = gridRows_ = 0;
    gridBuiltAt_ = 0;
    return true;
}

} // namespace qv
