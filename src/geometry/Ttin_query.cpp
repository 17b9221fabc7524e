/*
 * Answers position and neighbour questions about a triangle network and carries the edits that add
 * a node or take edges away with their triangles. Point-in-triangle searches share one path: a
 * cell grid narrows the candidates, a box check thins them, and an exact side-of-line test
 * decides. Nearest-node and nearest-edge searches go through two box trees instead. Grid and trees
 * are built on the first query that needs them, so an edit only has to mark them stale, and the
 * next query pays for the rebuild. The side tests come from the shared trig object, which must
 * exist before a query runs.
 */
#include "geometry/Ttin.h"

#include "geometry/TlineMan.h"
#include "geometry/TlinesIntersect.h"
#include "geometry/TloopIndex.h"
#include "geometry/Ttin_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace qv {

// Only marks the grid stale, so several edits in a row cost one rebuild at the next query. Without
// a grid there is nothing to mark, because triGrid() makes one on demand.
void Ttriangles::trianglesChanged() {
    if (grid_)
        grid_->valid = false;
}

// The returned reference points into the grid owned by this object. A rebuild changes its
// contents, so it must not be kept across an edit of the triangles.
const Ttriangles::TtriGrid& Ttriangles::triGrid() {
    if (!grid_)
        grid_ = std::make_unique<TtriGrid>();
    if (!grid_->valid)
        grid_->build(tri);
    return *grid_;
}

// Returns the index in tri of the first triangle whose box holds the point and which passes test,
// or -1. The test runs only after the box check, so it may leave out the extent and look at the
// sides alone.
template <class Test> int32_t Ttriangles::firstTriangle(double x, double y, Test test) {
    const TtriGrid& g = triGrid();
    if (g.nx == 0) {
        // No grid (no triangles, or boxes that are not finite): every triangle in order.
        for (size_t i = 0; i < tri.size(); ++i) {
            const TriRec& r = tri[i];
            if (trig->inBox(x, y, r.x1, r.y1, r.x2, r.y2) && test(r))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    // Outside the grid no box holds the point (NaN fails here too).
    if (!(x >= g.x0 && x <= g.x1 && y >= g.y0 && y <= g.y1))
        return -1;
    // Cells are numbered row by row: with nx = 10, a point in row 2 and column 3 falls in cell 2 *
    // 10 + 3 = 23.
    const size_t cell = static_cast<size_t>(g.cellY(y)) * static_cast<size_t>(g.nx) +
                        static_cast<size_t>(g.cellX(x));
    // The triangles of a cell are ids[start[cell]] up to, but not including, ids[start[cell + 1]],
    // so start needs one entry more than there are cells. An empty cell has two equal starts and
    // the loop does not run.
    for (int32_t k = g.start[cell]; k < g.start[cell + 1]; ++k) {
        const TriRec& r = tri[static_cast<size_t>(g.ids[static_cast<size_t>(k)])];
        if (trig->inBox(x, y, r.x1, r.y1, r.x2, r.y2) && test(r))
            return g.ids[static_cast<size_t>(k)];
    }
    return -1;
}

// Strictly inside: the point must lie right of a-b, b-c and c-a, which only corners in clockwise
// order (y upwards) can satisfy. For a (0,0), b (0,4), c (4,0) and the point (1,1) the three side
// values are -4, -8 and -4, all negative, so it is inside. A point on a side gives 0 there and is
// refused, so a point on a side shared by two triangles is in neither.
int32_t Ttriangles::InTriangle(double x, double y) {
    return firstTriangle(x, y, [&](const TriRec& r) {
        const xyrec& a = fxy[r.a];
        const xyrec& b = fxy[r.b];
        const xyrec& c = fxy[r.c];
        return trig->rightOfLine(x, y, a.x, a.y, b.x, b.y) &&
               trig->rightOfLine(x, y, b.x, b.y, c.x, c.y) &&
               trig->rightOfLine(x, y, c.x, c.y, a.x, a.y);
    });
}

// As InTriangle, but a side value of 0 passes too. A point on a shared side fits both triangles,
// and the one met first in the search order is returned.
int32_t Ttriangles::InOrOnTriangle(double x, double y) {
    return firstTriangle(x, y, [&](const TriRec& r) {
        const xyrec& a = fxy[r.a];
        const xyrec& b = fxy[r.b];
        const xyrec& c = fxy[r.c];
        return trig->rightOrOnLine(x, y, a.x, a.y, b.x, b.y) &&
               trig->rightOrOnLine(x, y, b.x, b.y, c.x, c.y) &&
               trig->rightOrOnLine(x, y, c.x, c.y, a.x, a.y);
    });
}

// With checkClock set, triangles of either winding are accepted; without it the result is that of
// the two-argument form, which expects clockwise corners.
int32_t Ttriangles::InOrOnTriangle(double x, double y, bool checkClock) {
    return firstTriangle(x, y, [&](const TriRec& r) {
        const xyrec& a = fxy[r.a];
        const xyrec& b = fxy[r.b];
        const xyrec& c = fxy[r.c];
        // The triangle is clockwise when its third corner lies right of the line from the first to
        // the second.
        const bool clock = !checkClock || trig->rightOfLine(c.x, c.y, a.x, a.y, b.x, b.y);
        if (clock)
            return trig->rightOrOnLine(x, y, a.x, a.y, b.x, b.y) &&
                   trig->rightOrOnLine(x, y, b.x, b.y, c.x, c.y) &&
                   trig->rightOrOnLine(x, y, c.x, c.y, a.x, a.y);
        // Counterclockwise corners: each side is walked backwards, so that the inside is again on
        // the right.
        return trig->rightOrOnLine(x, y, b.x, b.y, a.x, a.y) &&
               trig->rightOrOnLine(x, y, c.x, c.y, b.x, b.y) &&
               trig->rightOrOnLine(x, y, a.x, a.y, c.x, c.y);
    });
}

// Tests one known triangle with the strict, clockwise rule of InTriangle and needs no grid. An
// index outside the list, negative ones included, makes at() throw.
bool Ttriangles::PointInTriangle(int32_t index, double x, double y) const {
    const TriRec& r = tri.at(static_cast<size_t>(index));
    const xyrec& a = fxy[r.a];
    const xyrec& b = fxy[r.b];
    const xyrec& c = fxy[r.c];
    return trig->rightOfLine(x, y, a.x, a.y, b.x, b.y) &&
           trig->rightOfLine(x, y, b.x, b.y, c.x, c.y) &&
           trig->rightOfLine(x, y, c.x, c.y, a.x, a.y);
}

// The centroid is found as the crossing of two medians, from the middle of a-b to c and from the
// middle of a-c to b. For (0,0), (6,0), (0,6) these run from (3,0) to (0,6) and from (0,3) to
// (6,0) and meet at (2,2). The intersection object is made once and reused, so all eight
// coordinates must be set before intersects() and the result read after it.
void Ttriangles::centroid(int32_t index, double& x, double& y) {
    if (!li)
        li = std::make_unique<TlinesIntersect>(*lineman);
    const TriRec& r = tri.at(static_cast<size_t>(index));
    const xyrec& a = fxy[r.a];
    const xyrec& b = fxy[r.b];
    const xyrec& c = fxy[r.c];
    li->setx1((a.x + b.x) / 2);
    li->sety1((a.y + b.y) / 2);
    li->setx2(c.x);
    li->sety2(c.y);
    li->setx3((a.x + c.x) / 2);
    li->sety3((a.y + c.y) / 2);
    li->setx4(b.x);
    li->sety4(b.y);
    (void)li->intersects();
    x = li->x0();
    y = li->y0();
}

const tin_p::TnearTree& Ttriangles::nodeTree() const {
    // A changed node count is what shows that the tree is out of date, so adding a node needs no
    // call to here.
    if (!nodeTree_ || nodeTreeSize_ != fxy.size()) {
        std::vector<tin_p::TnearTree::Tbox> boxes(fxy.size());
        // Each node becomes a box without size. Its place in the list is its node number, which is
        // how a search result can be used as an index into fxy.
        for (size_t i = 0; i < fxy.size(); ++i)
            boxes[i] = {fxy[i].x, fxy[i].y, fxy[i].x, fxy[i].y};
        nodeTree_ = std::make_unique<tin_p::TnearTree>();
        nodeTree_->build(std::move(boxes));
        nodeTreeSize_ = fxy.size();
    }
    return *nodeTree_;
}

const tin_p::TnearTree& Ttriangles::edgeTree() const {
    if (!edgeTree_ || edgeTreeSize_ != edge.size()) {
        std::vector<tin_p::TnearTree::Tbox> boxes(edge.size());
        for (size_t i = 0; i < edge.size(); ++i) {
            // The check must come before the reads below, which index fxy without a bounds test.
            // The entry is still filled so that later edges keep their own numbers in the tree.
            if (edge[i].a >= fxy.size() || edge[i].b >= fxy.size()) {
                boxes[i] = {NAN, NAN, NAN, NAN}; // names no node: left out of the tree
                continue;
            }
            const xyrec& a = fxy[edge[i].a];
            const xyrec& b = fxy[edge[i].b];
            // The ends may come in any order, so the smaller and larger coordinates are sorted out
            // here. The segment lies wholly inside this box, hence is never nearer to a point than
            // the box is.
            boxes[i] = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                        std::max(a.y, b.y)};
        }
        edgeTree_ = std::make_unique<tin_p::TnearTree>();
        edgeTree_->build(std::move(boxes));
        edgeTreeSize_ = edge.size();
    }
    return *edgeTree_;
}

// The nearest node through the tree: the least distance below 2147483647 and, of equally near
// nodes, the first, as a scan in order that keeps only strictly nearer ones finds.
int32_t Ttriangles::closestNode(double x, double y) const {
    const int32_t best = nodeTree().nearest(x, y, 2147483647.0, [&](uint32_t i) {
        return trig->getdistance(x, y, fxy[i].x, fxy[i].y);
    });
    // With no node found the answer is 0, the same as for the first node, so a caller has to rule
    // out an empty network itself, as getWeights does.
    return best < 0 ? 0 : best;
}

// Returns the nearest edge, with its closest point in xc, yc and the position along it in the
// member u. If no edge is found it returns 0 and leaves xc, yc and u as they were.
int32_t Ttriangles::closestEdge(double x, double y, double& xc, double& yc) {
    const auto distance = [&](uint32_t i, double& uu, double& cx, double& cy) {
        const xyrec& a = fxy[edge[i].a];
        const xyrec& b = fxy[edge[i].b];
        return lineman->DistanceTo(x, y, a.x, a.y, b.x, b.y, uu, cx, cy);
    };
    // The search measures candidates that may not win, so their positions go into throwaway
    // locals. The winner is measured once more afterwards to fill the real outputs.
    const int32_t best = edgeTree().nearest(x, y, 2147483647.0, [&](uint32_t i) {
        double uu = 0;
        double cx = 0;
        double cy = 0;
        return distance(i, uu, cx, cy);
    });
    if (best < 0)
        return 0;
    (void)distance(static_cast<uint32_t>(best), u, xc, yc);
    return best;
}

// Gives up to three nodes and their weights for interpolating at the point. The weights add up to
// 1, except in a network without nodes, where they all stay 0.
void Ttriangles::getWeights(double x, double y, uint32_t& a, uint32_t& b, uint32_t& c, double& wa,
                            double& wb, double& wc) {
    a = b = c = 0;
    wa = wb = wc = 0;
    if (fxy.empty())
        return;
    // The test is strict, so a point exactly on a triangle's side is handled by the node and edge
    // branch further down.
    const int32_t t0 = InTriangle(x, y);
    if (t0 >= 0) {
        const TriRec& r = tri[static_cast<size_t>(t0)];
        a = r.a;
        b = r.b;
        c = r.c;
        const double da = trig->getdistance(x, y, fxy[a].x, fxy[a].y);
        const double db = trig->getdistance(x, y, fxy[b].x, fxy[b].y);
        const double dc = trig->getdistance(x, y, fxy[c].x, fxy[c].y);
        // A zero distance would divide by zero below, so that corner takes the whole weight.
        if (da == 0) {
            wa = 1;
        } else if (db == 0) {
            wb = 1;
        } else if (dc == 0) {
            wc = 1;
        } else {
            // Each corner counts by the inverse square of its distance. Distances 1, 2 and 2 give
            // 1, 0.25 and 0.25 with sum 1.5, so the weights are 2/3, 1/6 and 1/6.
            const double ka = 1 / (da * da);
            const double kb = 1 / (db * db);
            const double kc = 1 / (dc * dc);
            const double sum = ka + kb + kc;
            wa = ka / sum;
            wb = kb / sum;
            wc = kc / sum;
        }
        return;
    }
    // Outside every triangle: the nearest node, or the nearest of its edges when that is nearer.
    const auto n = static_cast<uint32_t>(closestNode(x, y));
    // An edge replaces the node only when strictly nearer, so a point whose closest spot on the
    // edges is the node itself keeps best at -1.
    double d = trig->getdistance(x, y, fxy[n].x, fxy[n].y);
    int32_t best = -1;
    double p = 0;
    for (const int32_t m : getJunction(static_cast<int32_t>(n))) {
        const xyrec& q = fxy[static_cast<size_t>(m)];
        double uu = 0;
        double cx = 0;
        double cy = 0;
        const double dist = lineman->DistanceTo(x, y, fxy[n].x, fxy[n].y, q.x, q.y, uu, cx, cy);
        if (dist < d) {
            d = dist;
            best = m;
            p = uu;
        }
    }
    b = c = 1;
    if (best < 0) {
        a = n;
        wa = 1;
    } else if (p == 1) {
        // At p = 1 the closest spot is the far end. It gets full weight here, since 1 - p would be
        // a zero divisor below.
        a = static_cast<uint32_t>(best);
        wa = 1;
    } else {
        a = n;
        b = static_cast<uint32_t>(best);
        // The inverse square rule again, now with the position p along the edge from n: p = 0.25
        // gives 16 and about 1.78, so n weighs 0.9 and the other end 0.1.
        const double kn = 1 / (p * p);
        const double km = 1 / ((1 - p) * (1 - p));
        wa = kn / (kn + km);
        wb = km / (kn + km);
    }
}

// A bad edge index throws, while the node numbers stored in the edge must be valid, as fxy is read
// without a check.
void Ttriangles::getEdge(int32_t index, double& x1, double& y1, double& x2, double& y2) const {
    const edgeRec& e = edge.at(static_cast<size_t>(index));
    x1 = fxy[e.a].x;
    y1 = fxy[e.a].y;
    x2 = fxy[e.b].x;
    y2 = fxy[e.b].y;
}

// Both triples are sorted before comparing, so the order and winding of the corners do not matter:
// 5, 2, 9 finds a triangle stored as 9, 5, 2. Returns the lowest matching index, or -1.
int32_t Ttriangles::findTriangle(uint32_t a, uint32_t b, uint32_t c) const {
    std::array<uint32_t, 3> want{a, b, c};
    std::sort(want.begin(), want.end());
    for (size_t i = 0; i < tri.size(); ++i) {
        std::array<uint32_t, 3> have{tri[i].a, tri[i].b, tri[i].c};
        std::sort(have.begin(), have.end());
        if (have == want)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Scans all edges, so the result is in ascending order and is empty for a node that no edge uses.
TiList Ttriangles::getJunctionEdges(int32_t index) const {
    TiList out;
    const auto node = static_cast<uint32_t>(index);
    for (size_t i = 0; i < edge.size(); ++i)
        if (edge[i].a == node || edge[i].b == node)
            out.push_back(static_cast<int32_t>(i));
    return out;
}

TiList Ttriangles::getJunctionTriangles(int32_t index) const {
    TiList out;
    // In a regular grid the answer is computed instead of searched. This relies on tri holding two
    // triangles for each cell, row by row, with none missing. With cols = 4 and rows = 3, node 5
    // is at r = 1, c = 1 and gets triangles 1, 2, 3 from the cell row before it and 6, 7, 8 from
    // the one after.
    if (isgrid && cols > 1 && rows > 1) {
        const int32_t r = index / cols;
        const int32_t c = index % cols;
        if (r > 0) {
            // Number of the first triangle in cell c of row r - 1. The node touches both triangles
            // of this cell but only the second one of cell c - 1, because of the way the diagonal
            // runs.
            const int32_t t0 = 2 * ((r - 1) * (cols - 1) + c);
            if (c > 0)
                out.push_back(t0 - 1);
            if (c < cols - 1) {
                out.push_back(t0);
                out.push_back(t0 + 1);
            }
        }
        if (r < rows - 1) {
            // In the node's own cell row it is the other way round: both triangles of cell c - 1,
            // but only the first of cell c.
            const int32_t t0 = 2 * (r * (cols - 1) + c);
            if (c > 0) {
                out.push_back(t0 - 2);
                out.push_back(t0 - 1);
            }
            if (c < cols - 1)
                out.push_back(t0);
        }
        return out;
    }
    const auto node = static_cast<uint32_t>(index);
    for (size_t i = 0; i < tri.size(); ++i)
        if (tri[i].a == node || tri[i].b == node || tri[i].c == node)
            out.push_back(static_cast<int32_t>(i));
    return out;
}

// Returns the number of a node at exactly this position if there is one, so repeated calls do not
// create duplicates. No tolerance is applied.
uint32_t Ttriangles::addNode(double x, double y) {
    for (size_t i = 0; i < fxy.size(); ++i)
        if (fxy[i].x == x && fxy[i].y == y)
            return static_cast<uint32_t>(i);
    if (fxy.empty()) {
        // The first node sets the extent outright, since earlier values of it mean nothing without
        // nodes.
        minx = maxx = x;
        miny = maxy = y;
    } else {
        minx = std::min(minx, x);
        miny = std::min(miny, y);
        maxx = std::max(maxx, x);
        maxy = std::max(maxy, y);
    }
    fxy.push_back({x, y});
    // The stored junctions do not know the new node.
    junctionValid_ = false;
    return static_cast<uint32_t>(fxy.size() - 1);
}

// Removes the edge and the triangles that have it as a side. Edges and triangles after a removed
// one move down, so indices obtained earlier no longer fit.
void Ttriangles::invalidateEdge(int32_t index) {
    const edgeRec e = edge.at(static_cast<size_t>(index));
    const auto has = [](const TriRec& r, uint32_t n) { return r.a == n || r.b == n || r.c == n; };
    // Any two corners of a triangle are joined by a side, so holding both ends of the edge is
    // enough.
    std::erase_if(tri, [&](const TriRec& r) { return has(r, e.a) && has(r, e.b); });
    edge.erase(edge.begin() + index);
    trianglesChanged();
    edgesChanged();
}

// Each edge's fate depends on its own ends alone, so the edges are judged first and then removed
// together with the triangles that have a removed edge as a side, both lists keeping their order:
// what removing them one by one from the last gives. A ring vertex is found by exact position,
// its first occurrence in the ring, and the midpoints are tested against the polygon prepared once.
void Ttriangles::invalidateEdgesOutside(const TpolyXyValues& polygon) {
    // The standard library has no hash for a pair.
    struct TposHash {
        size_t operator()(const std::pair<double, double>& p) const {
            return std::hash<double>()(p.first) * 31 + std::hash<double>()(p.second);
        }
    };
    std::vector<std::unordered_map<std::pair<double, double>, int64_t, TposHash>> firstAt(
        polygon.size());
    // try_emplace keeps an existing entry, so a ring's repeated closing vertex keeps the index of
    // the first.
    for (size_t r = 0; r < polygon.size(); ++r)
        for (size_t i = 0; i < polygon[r].size(); ++i)
            firstAt[r].try_emplace({polygon[r][i].x, polygon[r][i].y}, static_cast<int64_t>(i));
    const auto along = [&](const xyrec& a, const xyrec& b) {
        for (size_t r = 0; r < polygon.size(); ++r) {
            const auto ia = firstAt[r].find({a.x, a.y});
            const auto ib = firstAt[r].find({b.x, b.y});
            if (ia == firstAt[r].end() || ib == firstAt[r].end())
                continue;
            const int64_t diff =
                ia->second > ib->second ? ia->second - ib->second : ib->second - ia->second;
            // Neighbours in the ring differ by 1. The closing side joins index 0 to the last
            // distinct vertex: in the ring A B C D A of size 5, D and A are 3 apart, which is 5 -
            // 2. This counts on rings that repeat their first vertex at the end.
            if (diff == 1 || diff == static_cast<int64_t>(polygon[r].size()) - 2)
                return true;
        }
        return false;
    };
    const TpolygonIndex inside(polygon);
    std::vector<uint8_t> gone(edge.size(), 0);
    std::unordered_set<uint64_t> goneKeys;
    for (size_t i = 0; i < edge.size(); ++i) {
        const xyrec a = fxy[edge[i].a];
        const xyrec b = fxy[edge[i].b];
        // Ring sides are accepted first, because their midpoints lie on the boundary, where an
        // inside test is no sound guide.
        if (along(a, b) || inside.inPolygon((a.x + b.x) / 2, (a.y + b.y) / 2))
            continue;
        gone[i] = 1;
        goneKeys.insert(tin_p::edgeKey(edge[i].a, edge[i].b));
    }
    // With no edge removed, the lists are untouched and the grid stays valid.
    if (goneKeys.empty())
        return;
    // The sides are looked up by key in corner order, which relies on edgeKey giving the same key
    // for both directions of an edge.
    std::erase_if(tri, [&goneKeys](const TriRec& r) {
        return goneKeys.count(tin_p::edgeKey(r.a, r.b)) != 0 ||
               goneKeys.count(tin_p::edgeKey(r.b, r.c)) != 0 ||
               goneKeys.count(tin_p::edgeKey(r.c, r.a)) != 0;
    });
    // Closes the gaps in place: kept never runs ahead of i, so no entry is overwritten before it
    // has been read.
    size_t kept = 0;
    for (size_t i = 0; i < edge.size(); ++i)
        if (!gone[i])
            edge[kept++] = edge[i];
    edge.resize(kept);
    trianglesChanged();
    edgesChanged();
}

} // namespace qv
