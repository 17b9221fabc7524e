#pragma once

// Private helpers of the triangulated network: edge keys, the circle test of an insertion, the
// earlier nodes for the repeat and proximity tests, the walk to a point's cavity, the tree for
// the nearest node and edge, and the grid of triangle ids the queries read.

#include "geometry/Ttin.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv {

namespace tin_p {

// The same key for (a, b) and (b, a).
[[nodiscard]] inline uint64_t edgeKey(uint32_t a, uint32_t b) {
    if (a > b)
        std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
}

// The distance of two points as the toolbox measures it.
[[nodiscard]] inline double distance(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (dx == 0 && dy == 0)
        return 0;
    return std::sqrt(dx * dx + dy * dy);
}

// The circle through three points, from the crossing of the perpendicular bisectors of AB and
// AC. Collinear points have none: false, and the outputs are left as they were.
[[nodiscard]] inline bool circumcircle(double xa, double ya, double xb, double yb, double xc,
                                       double yc, double& cx, double& cy, double& radius) {
    const double mabx = (xa + xb) / 2;
    const double maby = (ya + yb) / 2;
    const double macx = (xa + xc) / 2;
    const double macy = (ya + yc) / 2;
    const double div = -(xc - xa) * (yb - ya) + (yc - ya) * (xb - xa);
    if (div == 0 || !std::isfinite(div))
        return false;
    const double s = ((yc - ya) * (maby - macy) + (xc - xa) * (mabx - macx)) / div;
    cx = mabx + (yb - ya) * s;
    cy = maby - (xb - xa) * s;
    radius = distance(cx, cy, xa, ya);
    return true;
}

// Whether the circle holds the point strictly: the circle's box first.
[[nodiscard]] inline bool inCircle(double cx, double cy, double radius, double x, double y) {
    if (std::fabs(x - cx) >= radius || std::fabs(y - cy) >= radius)
        return false;
    return distance(x, y, cx, cy) < radius;
}

// One triangle while points are inserted, with all that an insertion reads of it in two
// neighbouring cache lines: in the first the corners, neighbours, the marks of the cavity search
// and the circumcircle (all that the spread of a cavity reads), in the second the corners'
// positions (which the walk reads). The box the finished triangle carries is that of its corners
// when its circle was last found; `box` says where it is: 0 from the corners, 1 none yet
// (zeros), 2 kept aside (a triangle whose corners turned collinear keeps the box and circle it
// had).
struct alignas(128) TbuildTri {
    std::array<uint32_t, 3> c{};
    // The neighbour across a-b, b-c and c-a; -1 at the outside.
    std::array<int32_t, 3> nb{-1, -1, -1};
    uint32_t visited = 0;
    uint32_t taken = 0;
    double Cx = 0;
    double Cy = 0;
    double Cradius = 0;
    uint8_t box = 1;
    alignas(64) std::array<xyrec, 3> p{};
};
static_assert(sizeof(TbuildTri) == 128);

// The nodes met so far, for the test of a new node against the earlier ones: the nodes that
// repeat an earlier node's exact position are marked before the first insertion, by sorting the
// positions once; with a proximity, a hash of cells of that size holds the nodes met so far, so
// that "closer than the proximity to one" costs a few probes.
class TnodeHash {
public:
    void init(double proximity) {
        prox_ = proximity > 0 && std::isfinite(proximity) ? proximity : 0;
    }
    // Marks each of the first `count` nodes whose position (x and y equal, -0 and +0 alike) an
    // earlier node has. A NaN coordinate equals nothing.
    void markRepeats(const Txyvalues& xy, size_t count) {
        repeat_.assign(count, 0);
        struct Tpos {
            double x;
            double y;
            uint32_t i;
        };
        std::vector<Tpos> order;
        order.reserve(count);
        for (size_t i = 0; i < count; ++i)
            if (!std::isnan(xy[i].x) && !std::isnan(xy[i].y))
                order.push_back({xy[i].x, xy[i].y, static_cast<uint32_t>(i)});
        std::sort(order.begin(), order.end(), [](const Tpos& a, const Tpos& b) {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.i < b.i;
        });
        for (size_t k = 1; k < order.size(); ++k)
            if (order[k].x == order[k - 1].x && order[k].y == order[k - 1].y)
                repeat_[order[k].i] = 1;
    }
    [[nodiscard]] bool near(const Txyvalues& xy, uint32_t k, double proximity) const {
        if (k < repeat_.size() && repeat_[k] != 0)
            return true;
        if (prox_ <= 0 || proximity <= 0)
            return false;
        const double x = xy[k].x;
        const double y = xy[k].y;
        const int64_t cx = cell(x);
        const int64_t cy = cell(y);
        for (int64_t i = -1; i <= 1; ++i)
            for (int64_t j = -1; j <= 1; ++j) {
                const auto it = cells_.find(cellKey(cx + i, cy + j));
                if (it == cells_.end())
                    continue;
                for (const uint32_t n : it->second) {
                    double d = prox_;
                    if (trig->DistanceLessThan(xy[n].x, xy[n].y, x, y, d))
                        return true;
                }
            }
        return false;
    }
    void add(const Txyvalues& xy, uint32_t k) {
        if (prox_ > 0)
            cells_[cellKey(cell(xy[k].x), cell(xy[k].y))].push_back(k);
    }

private:
    [[nodiscard]] int64_t cell(double v) const {
        const double c = std::floor(v / prox_);
        if (!(c > -1e15))
            return -1000000000000000;
        if (!(c < 1e15))
            return 1000000000000000;
        return static_cast<int64_t>(c);
    }
    static uint64_t cellKey(int64_t cx, int64_t cy) {
        return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
    }
    double prox_ = 0;
    std::vector<uint8_t> repeat_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

// Twice the signed area of (p, q, r): positive for an anticlockwise turn.
[[nodiscard]] inline double cross(const xyrec& p, const xyrec& q, double rx, double ry) {
    return (q.x - p.x) * (ry - p.y) - (q.y - p.y) * (rx - p.x);
}

// Asks for the neighbours of a triangle to be fetched: a walk or the spread of a cavity reads
// one or more of them next, and their places in memory are as scattered as the points.
inline void prefetchAround(const std::vector<TbuildTri>& tri, const TbuildTri& t) {
    for (const int32_t n : t.nb)
        if (n >= 0)
            __builtin_prefetch(&tri[static_cast<size_t>(n)]);
}

// Finds the triangles whose circumcircles hold (x, y), in triangle order: walks from a triangle
// made near the point (State::startFor) towards it across the edge it lies beyond, then spreads
// from the triangle that holds it to neighbours whose circles hold it. In a Delaunay network those
// triangles form one connected cavity around the point, so this finds what testing every
// triangle finds. The cavity's triangles are marked `taken` with the State's current stamp.
// False when the walk cannot finish (a flat triangle, the outside reached, too many steps): the
// caller then tests every triangle.
template <class State>
bool collectByWalk(std::vector<TbuildTri>& tri, double x, double y, State& st,
                   std::vector<int32_t>& out) {
    int32_t cur = st.startFor(x, y);
    if (cur < 0 || static_cast<size_t>(cur) >= tri.size())
        return false;
    bool found = false;
    for (size_t steps = 0; steps <= tri.size() + 3 && !found; ++steps) {
        const TbuildTri& r = tri[static_cast<size_t>(cur)];
        prefetchAround(tri, r);
        const xyrec& pa = r.p[0];
        const xyrec& pb = r.p[1];
        const xyrec& pc = r.p[2];
        const double o = cross(pa, pb, pc.x, pc.y);
        if (o == 0 || !std::isfinite(o))
            return false;
        int32_t next = -1;
        bool outside = false;
        const xyrec* corner[4] = {&pa, &pb, &pc, &pa};
        for (int e = 0; e < 3 && !outside; ++e) {
            const double side = cross(*corner[e], *corner[e + 1], x, y);
            if ((o > 0 && side < 0) || (o < 0 && side > 0)) {
                outside = true;
                next = r.nb[static_cast<size_t>(e)];
            }
        }
        if (!outside)
            found = true;
        else if (next < 0)
            return false;
        else
            cur = next;
    }
    const TbuildTri& hold = tri[static_cast<size_t>(cur)];
    if (!found || !inCircle(hold.Cx, hold.Cy, hold.Cradius, x, y))
        return false;

    if (++st.stamp == 0) {
        for (TbuildTri& t : tri)
            t.visited = t.taken = 0;
        st.stamp = 1;
    }
    const uint32_t stamp = st.stamp;
    out.clear();
    out.push_back(cur);
    tri[static_cast<size_t>(cur)].visited = stamp;
    tri[static_cast<size_t>(cur)].taken = stamp;
    for (size_t i = 0; i < out.size(); ++i) {
        for (const int32_t n : tri[static_cast<size_t>(out[i])].nb) {
            if (n < 0)
                continue;
            TbuildTri& t = tri[static_cast<size_t>(n)];
            if (t.visited == stamp)
                continue;
            t.visited = stamp;
            if (inCircle(t.Cx, t.Cy, t.Cradius, x, y)) {
                prefetchAround(tri, t);
                t.taken = stamp;
                out.push_back(n);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return true;
}

// A static tree of boxes for nearest searches: median splits across the wider side of the box
// centres down to leaves of a few boxes, each tree node with the box of what lies below it. A
// search goes to the nearer child first and passes by any node whose box lies farther than the
// best distance found, so it reads a few leaves wherever the point lies, far outside included.
// Boxes with a coordinate that is not finite are left out: nothing can be nearest through them.
class TnearTree {
public:
    struct Tbox {
        double x0, y0, x1, y1;
    };
    void build(std::vector<Tbox> boxes) {
        boxes_ = std::move(boxes);
        ids_.clear();
        nodes_.clear();
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const Tbox& b = boxes_[i];
            if (std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
                std::isfinite(b.y1))
                ids_.push_back(static_cast<uint32_t>(i));
        }
        if (!ids_.empty()) {
            nodes_.resize(1);
            make(0, 0, ids_.size());
        }
    }
    // The item with the least distance (dist(i)) below `limit`, the lowest index of equally near
    // ones; -1 if none.
    template <class Dist>
    [[nodiscard]] int32_t nearest(double x, double y, double limit, Dist dist) const {
        int32_t best = -1;
        double bestD = limit;
        if (nodes_.empty())
            return best;
        stack_.clear();
        stack_.push_back(0);
        while (!stack_.empty()) {
            const Tnode& n = nodes_[stack_.back()];
            stack_.pop_back();
            if (far(n.box, x, y, bestD))
                continue;
            if (n.left == 0) {
                for (size_t k = n.lo; k < n.hi; ++k) {
                    const uint32_t i = ids_[k];
                    if (far(boxes_[i], x, y, bestD))
                        continue;
                    const double d = dist(i);
                    if (d < bestD || (d == bestD && best >= 0 && static_cast<int32_t>(i) < best)) {
                        bestD = d;
                        best = static_cast<int32_t>(i);
                    }
                }
                continue;
            }
            // The nearer child goes on top.
            const uint32_t a = n.left;
            const uint32_t b = n.left + 1;
            const bool aFirst = gap(nodes_[a].box, x, y) <= gap(nodes_[b].box, x, y);
            stack_.push_back(aFirst ? b : a);
            stack_.push_back(aFirst ? a : b);
        }
        return best;
    }

private:
    struct Tnode {
        Tbox box;
        size_t lo, hi;
        uint32_t left; // 0 for a leaf; the right child follows the left one
    };
    static constexpr size_t leafSize = 8;

    // The distance from the point to the box, or a little less: rounding must never pass by a
    // box that holds an item at the best distance.
    static double gap(const Tbox& b, double x, double y) {
        const double dx = x < b.x0 ? b.x0 - x : (x > b.x1 ? x - b.x1 : 0);
        const double dy = y < b.y0 ? b.y0 - y : (y > b.y1 ? y - b.y1 : 0);
        return std::sqrt(dx * dx + dy * dy) * (1 - 1e-12);
    }
    static bool far(const Tbox& b, double x, double y, double bestD) {
        return gap(b, x, y) > bestD;
    }

    void make(size_t slot, size_t lo, size_t hi) {
        Tbox box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (size_t k = lo; k < hi; ++k) {
            const Tbox& b = boxes_[ids_[k]];
            box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1),
                   std::max(box.y1, b.y1)};
        }
        nodes_[slot] = {box, lo, hi, 0};
        if (hi - lo <= leafSize)
            return;
        const bool alongX = box.x1 - box.x0 >= box.y1 - box.y0;
        const size_t mid = lo + (hi - lo) / 2;
        const auto centre = [this, alongX](uint32_t i) {
            const Tbox& b = boxes_[i];
            return alongX ? b.x0 + b.x1 : b.y0 + b.y1;
        };
        std::nth_element(ids_.begin() + static_cast<std::ptrdiff_t>(lo),
                         ids_.begin() + static_cast<std::ptrdiff_t>(mid),
                         ids_.begin() + static_cast<std::ptrdiff_t>(hi),
                         [&centre](uint32_t i, uint32_t j) { return centre(i) < centre(j); });
        const size_t left = nodes_.size();
        nodes_.resize(left + 2);
        nodes_[slot].left = static_cast<uint32_t>(left);
        make(left, lo, mid);
        make(left + 1, mid, hi);
    }

    std::vector<Tbox> boxes_;
    std::vector<uint32_t> ids_;
    std::vector<Tnode> nodes_;
    mutable std::vector<uint32_t> stack_;
};

} // namespace tin_p

// Triangle ids by grid cell, each cell's list in triangle order: every triangle whose box holds
// a point is listed in the point's cell, so the first one there that passes a test is the first
// in the whole list.
struct Ttriangles::TtriGrid {
    bool valid = false;
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double cw = 1;
    double ch = 1;
    int32_t nx = 0;
    int32_t ny = 0;
    std::vector<int32_t> start; // nx * ny + 1 offsets into ids
    std::vector<int32_t> ids;

    [[nodiscard]] int32_t cellX(double x) const {
        return std::clamp(static_cast<int32_t>(std::floor((x - x0) / cw)), 0, nx - 1);
    }
    [[nodiscard]] int32_t cellY(double y) const {
        return std::clamp(static_cast<int32_t>(std::floor((y - y0) / ch)), 0, ny - 1);
    }

    void build(const std::vector<TriRec>& tris) {
        valid = true;
        nx = ny = 0;
        start.clear();
        ids.clear();
        if (tris.empty())
            return;
        x0 = y0 = HUGE_VAL;
        x1 = y1 = -HUGE_VAL;
        for (const TriRec& r : tris) {
            x0 = std::min(x0, r.x1);
            y0 = std::min(y0, r.y1);
            x1 = std::max(x1, r.x2);
            y1 = std::max(y1, r.y2);
        }
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return; // no grid: the queries test every triangle
        const double w = x1 - x0;
        const double h = y1 - y0;
        const double cells = std::max(1.0, static_cast<double>(tris.size()) / 2);
        double side = std::sqrt(w * h / cells);
        if (!(side > 0))
            side = std::max(w, h) / cells;
        if (!(side > 0))
            side = 1;
        nx = static_cast<int32_t>(std::clamp(std::ceil(w / side), 1.0, 4096.0));
        ny = static_cast<int32_t>(std::clamp(std::ceil(h / side), 1.0, 4096.0));
        cw = w > 0 ? w / nx : 1;
        ch = h > 0 ? h / ny : 1;
        const auto ncell = static_cast<size_t>(nx) * static_cast<size_t>(ny);
        std::vector<int32_t> counts(ncell + 1, 0);
        const auto forCells = [this](const TriRec& r, auto&& f) {
            const int32_t ax = cellX(r.x1);
            const int32_t bx = cellX(r.x2);
            const int32_t ay = cellY(r.y1);
            const int32_t by = cellY(r.y2);
            for (int32_t j = ay; j <= by; ++j)
                for (int32_t i = ax; i <= bx; ++i)
                    f(static_cast<size_t>(j) * static_cast<size_t>(nx) + static_cast<size_t>(i));
        };
        for (const TriRec& r : tris)
            forCells(r, [&counts](size_t c) { ++counts[c + 1]; });
        for (size_t c = 0; c < ncell; ++c)
            counts[c + 1] += counts[c];
        start = counts;
        ids.resize(static_cast<size_t>(counts[ncell]));
        for (size_t n = 0; n < tris.size(); ++n)
            forCells(tris[n], [&](size_t c) {
                ids[static_cast<size_t>(counts[c]++)] = static_cast<int32_t>(n);
            });
    }
};

} // namespace qv
