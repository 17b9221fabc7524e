#include "topology/TvertexTidy.h"
#include "topology/ExactKey_p.h"
#include "topology/FlatTable.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>

namespace qv {

namespace {

using topo::toolbox;

void caption(const char* text) {
    if (os)
        os->percentCaption = text;
}

using topo::ExactHash;
using topo::ExactKey;
using topo::exactKey;
using topo::mix64;

// Segment boxes on a uniform grid over the line work's extent, for finding the segments whose
// boxes may meet a given one. A segment stays listed in the cells of the box it had when added;
// boxes only shrink when segments are split, and the pieces split off lie inside the extent, so
// the cells listed always cover a segment's current box. Segments whose box spans many cells are
// kept apart and offered to every query.
class SegmentGrid {
public:
    // The cells' lists, kept from one grid to the next so that their room is reused.
    struct Store {
        std::vector<std::vector<uint32_t>> cells;
        std::vector<uint32_t> big;
        std::vector<size_t> seen;
    };

    // Queries look for boxes within grow of a segment's box.
    SegmentGrid(const std::vector<Tlnk>& lnk, double grow, Store& store)
        : grow_(grow), cells(store.cells), big(store.big), seen(store.seen) {
        big.clear();
        seen.clear();
        if (lnk.empty()) {
            ncells = 0;
            return;
        }
        x0 = lnk[0].minx;
        y0 = lnk[0].miny;
        double x1 = lnk[0].maxx, y1 = lnk[0].maxy, w = 0, h = 0;
        for (const Tlnk& l : lnk) {
            x0 = std::min(x0, l.minx);
            y0 = std::min(y0, l.miny);
            x1 = std::max(x1, l.maxx);
            y1 = std::max(y1, l.maxy);
            w += l.maxx - l.minx;
            h += l.maxy - l.miny;
        }
        const auto count = static_cast<double>(lnk.size());
        // About one segment per cell, and cells no smaller than a typical segment.
        const double spread = std::max(x1 - x0, y1 - y0);
        cell = std::max({spread / std::ceil(std::sqrt(count)), w / count, h / count});
        if (!(cell > 0) || !std::isfinite(cell))
            cell = 1;
        nx = side(x1 - x0);
        ny = side(y1 - y0);
        ncells = static_cast<size_t>(nx * ny);
        // Lists far beyond what this grid needs are given back; the rest are emptied.
        if (cells.size() > 4 * ncells + 4096)
            cells.resize(ncells);
        for (std::vector<uint32_t>& c : cells)
            c.clear();
        if (cells.size() < ncells)
            cells.resize(ncells);
        seen.assign(lnk.size(), noQuery);
        for (size_t i = 0; i < lnk.size(); ++i)
            add(lnk, i);
    }

    void add(const std::vector<Tlnk>& lnk, size_t i) {
        if (seen.size() <= i)
            seen.resize(i + 1, noQuery);
        if (ncells == 0)
            return;
        const Tlnk& l = lnk[i];
        const int64_t cx1 = col(l.minx), cx2 = col(l.maxx), cy1 = row(l.miny), cy2 = row(l.maxy);
        if ((cx2 - cx1 + 1) * (cy2 - cy1 + 1) > bigCells) {
            big.push_back(static_cast<uint32_t>(i));
            return;
        }
        for (int64_t y = cy1; y <= cy2; ++y)
            for (int64_t x = cx1; x <= cx2; ++x)
                cells[static_cast<size_t>(y * nx + x)].push_back(static_cast<uint32_t>(i));
    }

    // The segments after p and before n listed where p's box lies, in index order.
    void candidates(const std::vector<Tlnk>& lnk, size_t p, size_t n, std::vector<uint32_t>& out) {
        out.clear();
        if (ncells == 0)
            return;
        const Tlnk& l = lnk[p];
        const int64_t cx1 = col(l.minx - grow_), cx2 = col(l.maxx + grow_);
        const int64_t cy1 = row(l.miny - grow_), cy2 = row(l.maxy + grow_);
        const auto take = [&](uint32_t q) {
            if (q > p && q < n && seen[q] != p) {
                seen[q] = p;
                out.push_back(q);
            }
        };
        if ((cx2 - cx1 + 1) * (cy2 - cy1 + 1) > bigCells) {
            // A box over much of the grid: every later segment is a candidate.
            for (size_t q = p + 1; q < n; ++q)
                out.push_back(static_cast<uint32_t>(q));
            return;
        }
        for (int64_t y = cy1; y <= cy2; ++y)
            for (int64_t x = cx1; x <= cx2; ++x)
                for (const uint32_t q : cells[static_cast<size_t>(y * nx + x)])
                    take(q);
        for (const uint32_t q : big)
            take(q);
        std::sort(out.begin(), out.end());
    }

private:
    static constexpr int64_t maxSide = 4096;
    static constexpr int64_t bigCells = 64;
    static constexpr size_t noQuery = std::numeric_limits<size_t>::max();

    [[nodiscard]] int64_t side(double extent) const {
        const double n = std::floor(extent / cell) + 1;
        return n >= static_cast<double>(maxSide) ? maxSide : n > 1 ? static_cast<int64_t>(n) : 1;
    }

    // Monotone in the coordinate, so boxes that meet share a cell; outside the extent (and for
    // a coordinate that is not a number) the edge cells.
    [[nodiscard]] int64_t place(double v, double origin, int64_t side) const {
        const double d = std::floor((v - origin) / cell);
        if (!(d > 0))
            return 0;
        return d >= static_cast<double>(side - 1) ? side - 1 : static_cast<int64_t>(d);
    }
    [[nodiscard]] int64_t col(double x) const { return place(x, x0, nx); }
    [[nodiscard]] int64_t row(double y) const { return place(y, y0, ny); }

    double grow_ = 0;
    double x0 = 0, y0 = 0, cell = 1;
    int64_t nx = 0, ny = 0;
    size_t ncells = 0;
    std::vector<std::vector<uint32_t>>& cells;
    std::vector<uint32_t>& big;
    std::vector<size_t>& seen;
};

struct ExactKeyHash {
    uint64_t operator()(const ExactKey& k) const {
        return mix64(k.x * 0x9E3779B97F4A7C15ULL ^ k.y);
    }
};

struct U64Hash {
    uint64_t operator()(uint64_t k) const { return mix64(k); }
};

// A cell of the grid of the snap's size.
struct CellKey {
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
    uint64_t operator()(const CellKey& k) const {
        return mix64(static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ULL ^
                     static_cast<uint64_t>(k.y));
    }
};

} // namespace

struct TvertexTidy::Scratch {
    // Distinct points by their exact coordinates.
    topo::FlatTable<ExactKey, uint32_t, ExactKeyHash> index;
    // The segments by their end points, each pair once.
    topo::FlatTable<uint64_t, bool, U64Hash> pairs;
    // Points by cells a hair wider than the snap: the first point of each cell, and after each
    // point the next one of its cell.
    topo::FlatTable<CellKey, uint32_t, CellKeyHash> cellFirst;
    std::vector<uint32_t> cellNext;
    SegmentGrid::Store grid;
    // The segments at every point in index order: those of point i are list[start[i]] up to
    // list[start[i + 1]].
    std::vector<uint32_t> start, list, fill;
};

TvertexTidy::TvertexTidy() : scratch_(std::make_unique<Scratch>()) {}

TvertexTidy::~TvertexTidy() {
    log("Tvertextidy " + std::to_string(xyi.capacity()) + " " + std::to_string(lnk.capacity()));
    log("TvertexTidy destroyed");
}

void TvertexTidy::setg(TgobArray& g) {
    setproc("setg");
    fg = &g;
    xyi.clear();
    xyi.reserve(100000);
    caption("Snapping vertices");
    if (g.getcount() > 1)
        snapVertexToVertex();
    snapVertexToSegment();
    lnk.clear();
    built_ = false;
    setproc("");
}

void TvertexTidy::snapVertexToVertex() {
    TgobArray& g = *fg;
    const int32_t count = g.getcount();
    for (int32_t j = 0; j + 1 < count; ++j) {
        Tgob* gj = g.getItem(j);
        if (!gj)
            continue;
        const double bx1 = gj->x1 - snap, by1 = gj->y1 - snap, bx2 = gj->x2 + snap,
                     by2 = gj->y2 + snap;
        xyi.clear();
        // Only objects whose boxes may meet this one's, in ascending order as a full walk
        // would visit them.
        g.boxCandidates(bx1, by1, bx2, by2, candidates_);
        for (const int32_t k : candidates_) {
            if (k <= j)
                continue;
            Tgob* gk = g.getItem(k);
            if (!gk || !trig->BoxesIntersect(bx1, by1, bx2, by2, gk->x1, gk->y1, gk->x2, gk->y2))
                continue;
            for (size_t p = 0; p < gk->xy.size(); ++p)
                for (size_t v = 0; v < gk->xy[p].size(); ++v) {
                    const xyrec& c = gk->xy[p][v];
                    if (trig->inBox(c.x, c.y, bx1, by1, bx2, by2))
                        xyi.push_back(
                            {c.x, c.y, k, static_cast<int32_t>(p), static_cast<int32_t>(v)});
                }
        }
        if (xyi.empty())
            continue;
        for (const Txyvalues& part : gj->xy)
            for (const xyrec& w : part)
                for (Txyi& c : xyi)
                    if (std::fabs(c.x - w.x) <= snap && std::fabs(c.y - w.y) <= snap) {
                        g.getItem(c.i)->xy[static_cast<size_t>(c.loop)][static_cast<size_t>(c.v)] =
                            w;
                        c.x = w.x;
                        c.y = w.y;
                    }
    }
}

void TvertexTidy::snapVertexToSegment() {
    TgobArray& g = *fg;
    const int32_t count = g.getcount();
    for (int32_t j = 0; j < count; ++j) {
        Tgob* gj = g.getItem(j);
        if (!gj)
            continue;
        const double bx1 = gj->x1 - snap, by1 = gj->y1 - snap, bx2 = gj->x2 + snap,
                     by2 = gj->y2 + snap;
        xyi.clear();
        g.boxCandidates(bx1, by1, bx2, by2, candidates_);
        for (const int32_t k : candidates_) {
            Tgob* gk = k == j ? nullptr : g.getItem(k);
            if (!gk || !trig->BoxesIntersect(bx1, by1, bx2, by2, gk->x1, gk->y1, gk->x2, gk->y2))
                continue;
            for (const Txyvalues& part : gk->xy)
                for (const xyrec& c : part)
                    if (trig->inBox(c.x, c.y, bx1, by1, bx2, by2))
                        xyi.push_back({c.x, c.y, k, 0, 0});
        }
        if (xyi.empty())
            continue;
        for (Txyvalues& part : gj->xy) {
            for (size_t f = part.size() >= 2 ? part.size() - 1 : 0; f-- > 0;) {
                const xyrec p1 = part[f], p2 = part[f + 1];
                double minx = std::min(p1.x, p2.x), maxx = std::max(p1.x, p2.x);
                double miny = std::min(p1.y, p2.y), maxy = std::max(p1.y, p2.y);
                if (maxx - minx < snap) {
                    minx = (p1.x + p2.x) / 2 - snap / 2;
                    maxx = minx + snap;
                }
                if (maxy - miny < snap) {
                    miny = (p1.y + p2.y) / 2 - snap / 2;
                    maxy = miny + snap;
                }
                minx -= snap;
                miny -= snap;
                maxx += snap;
                maxy += snap;
                std::vector<std::pair<double, xyrec>> found;
                for (const Txyi& c : xyi) {
                    if (!trig->inBox(c.x, c.y, minx, miny, maxx, maxy))
                        continue;
                    const xyrec cp{c.x, c.y};
                    if (cp == p1 || cp == p2)
                        continue;
                    double u = 0;
                    if (!toolbox().PointOnLine(c.x, c.y, p1.x, p1.y, p2.x, p2.y, snap, u) ||
                        !(u > 0 && u < 1))
                        continue;
                    auto at = std::lower_bound(
                        found.begin(), found.end(), u,
                        [](const std::pair<double, xyrec>& e, double v) { return e.first < v; });
                    if (at != found.begin() && std::prev(at)->first == u)
                        continue;
                    if (at != found.end() && at->first == u)
                        continue;
                    found.insert(at, {u, cp});
                }
                Txyvalues ins;
                for (const auto& e : found)
                    ins.push_back(e.second);
                part.insert(part.begin() + static_cast<std::ptrdiff_t>(f + 1), ins.begin(),
                            ins.end());
            }
        }
    }
}

void TvertexTidy::boxOf(Tlnk& l) const {
    const Txyi& a = xyi[l.a];
    const Txyi& b = xyi[l.b];
    l.minx = std::min(a.x, b.x);
    l.maxx = std::max(a.x, b.x);
    l.miny = std::min(a.y, b.y);
    l.maxy = std::max(a.y, b.y);
}

namespace {

// Where a point lies against a segment, measured from the segment's first point so that large
// coordinates keep their precision: the distance and the fraction of the nearest point.
struct Foot {
    double distance = 0;
    double fraction = 0;
};

Foot footOn(const Txyi& p, const Txyi& a, const Txyi& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double px = p.x - a.x, py = p.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double f = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
    f = std::clamp(f, 0.0, 1.0);
    return {std::hypot(px - f * dx, py - f * dy), f};
}

// The side of the line from a to b on which p lies: 1 left, -1 right, 0 on it.
int sideOf(const Txyi& p, const Txyi& a, const Txyi& b) {
    const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}

uint64_t pairKey(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
}

} // namespace

// Vocabulary: the crossing step splits segments where they meet, with the tidier's snap as the
// one tolerance. A T junction is an end point of one segment lying within snap of the other
// segment and farther than snap from that segment's ends: the other segment is split at the end
// point itself. Segments without a T junction cross when the ends of each lie strictly on
// opposite sides of the other's line; both are split at the crossing point, or at a point
// already made within snap of it. A piece that repeats a segment already there (a collinear
// overlap split at both ends) is left out, so every segment between two points exists once.
void TvertexTidy::initLinks() {
    setproc("initLinks");
    xyi.clear();
    lnk.clear();
    lnk.reserve(100000);
    caption("Finding intersections");
    // Distinct points by their exact coordinates, and all points near a position.
    Scratch& sc = *scratch_;
    auto& index = sc.index;
    auto& pairs = sc.pairs;
    index.clear();
    pairs.clear();
    sc.cellFirst.clear();
    sc.cellNext.clear();
    // Cells a hair wider than the snap keep two points within it at most one cell apart despite
    // rounding in the division; with no snap, or coordinates too large for cells, only a point
    // at the very position is near.
    const double cellSize = snap > 0 ? snap * (1 + 1e-9) : 0;
    const auto inCells = [cellSize](double x, double y) {
        const double limit = 4e18;
        return cellSize > 0 && std::fabs(x / cellSize) < limit && std::fabs(y / cellSize) < limit;
    };
    const auto cellOf = [cellSize](double x, double y, int dx, int dy) {
        return CellKey{static_cast<int64_t>(std::floor(x / cellSize)) + dx,
                       static_cast<int64_t>(std::floor(y / cellSize)) + dy};
    };
    constexpr uint32_t noPoint = std::numeric_limits<uint32_t>::max();
    const auto pointAt = [&](double x, double y) {
        const auto [at, isNew] = index.insert(exactKey(x, y), static_cast<uint32_t>(xyi.size()));
        if (isNew) {
            if (xyi.size() == xyi.capacity())
                xyi.reserve(xyi.size() + 10000);
            xyi.push_back({x, y, 0, 0, 0});
            sc.cellNext.push_back(noPoint);
            if (inCells(x, y)) {
                const auto [first, fresh] = sc.cellFirst.insert(cellOf(x, y, 0, 0), *at);
                if (!fresh) {
                    sc.cellNext.back() = *first;
                    *first = *at;
                }
            }
        }
        return *at;
    };
    // Calls f for every point that may lie within snap of (x, y).
    const auto nearPoints = [&](double x, double y, auto&& f) {
        if (!inCells(x, y)) {
            if (const uint32_t* w = index.find(exactKey(x, y)))
                f(*w);
            return;
        }
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (const uint32_t* first = sc.cellFirst.find(cellOf(x, y, dx, dy)))
                    for (uint32_t w = *first; w != noPoint; w = sc.cellNext[w])
                        f(w);
    };
    const auto newPair = [&](uint32_t a, uint32_t b) {
        return pairs.insert(pairKey(a, b), true).second;
    };
    if (fg) {
        TgobArray& g = *fg;
        const int32_t count = g.getcount();
        for (int32_t j = 0; j < count; ++j) {
            setpercent(static_cast<int32_t>(std::nearbyint(20.0 * j / count)));
            Tgob* gob = g.getItem(j);
            if (!gob)
                continue;
            for (const Txyvalues& part : gob->xy) {
                if (part.size() < 2)
                    continue;
                uint32_t a = pointAt(part[0].x, part[0].y);
                for (size_t v = 1; v < part.size(); ++v) {
                    const uint32_t b = pointAt(part[v].x, part[v].y);
                    if (a != b && newPair(a, b)) {
                        Tlnk l{a, b, false, 0, 0, 0, 0};
                        boxOf(l);
                        lnk.push_back(l);
                    }
                    a = b;
                }
            }
        }
    }
    const size_t first = lnk.size();
    std::optional<SegmentGrid> gridMade;
    gridMade.emplace(lnk, snap, sc.grid);
    size_t gridFor = first;
    // Splits segment s at point u; false when u is one of its ends. The piece from u to the old
    // second point is appended unless it repeats a segment already there.
    const auto split = [&](size_t s, uint32_t u) {
        const uint32_t a = lnk[s].a, b = lnk[s].b;
        if (u == a || u == b)
            return false;
        pairs.erase(pairKey(a, b));
        const bool keepFirst = newPair(a, u);
        const bool keepSecond = newPair(u, b);
        if (keepFirst) {
            lnk[s].b = u;
        } else {
            // The first piece exists already: the segment becomes the second, or goes.
            lnk[s].a = keepSecond ? u : a;
            lnk[s].b = keepSecond ? b : a;
            lnk[s].used = !keepSecond;
        }
        boxOf(lnk[s]);
        gridMade->add(lnk, s);
        if (keepFirst && keepSecond) {
            Tlnk piece{u, b, false, 0, 0, 0, 0};
            boxOf(piece);
            lnk.push_back(piece);
            gridMade->add(lnk, lnk.size() - 1);
        }
        return true;
    };
    // The end points of `from` that lie on segment s (a T junction), farthest along s first.
    const auto junctions = [&](size_t s, size_t from,
                               std::vector<std::pair<double, uint32_t>>& out) {
        out.clear();
        const Txyi& a = xyi[lnk[s].a];
        const Txyi& b = xyi[lnk[s].b];
        for (const uint32_t e : {lnk[from].a, lnk[from].b}) {
            if (e == lnk[s].a || e == lnk[s].b)
                continue;
            const Txyi& p = xyi[e];
            const Foot f = footOn(p, a, b);
            if (f.distance <= snap && std::hypot(p.x - a.x, p.y - a.y) > snap &&
                std::hypot(p.x - b.x, p.y - b.y) > snap)
                out.push_back({f.fraction, e});
        }
        std::sort(out.begin(), out.end(), std::greater<>());
    };
    std::vector<uint32_t> candidates;
    std::vector<std::pair<double, uint32_t>> onP, onQ;
    for (size_t p = 0; p + 1 < lnk.size(); ++p) {
        setpercent(static_cast<int32_t>(
            std::nearbyint(20 + 80.0 * static_cast<double>(p) / static_cast<double>(first))));
        const size_t n = lnk.size();
        // Splits shorten the segments and add pieces: once they have doubled the grid is laid
        // again for the segments as they now stand, or its cells, sized for the long segments
        // of the start, would offer every piece as a candidate to every other.
        if (segmentIndex && n > 2 * gridFor) {
            gridMade.emplace(lnk, snap, sc.grid);
            gridFor = n;
        }
        // Every later segment whose box, grown by snap, meets p's, in index order; p and the
        // segments only shrink when split, so the boxes are tested again below as they stand.
        if (segmentIndex) {
            gridMade->candidates(lnk, p, n, candidates);
        } else {
            candidates.clear();
            for (size_t q = p + 1; q < n; ++q)
                candidates.push_back(static_cast<uint32_t>(q));
        }
        for (const uint32_t cq : candidates) {
            const size_t q = cq;
            if (lnk[p].used)
                break;
            if (lnk[q].used)
                continue;
            const Tlnk lp = lnk[p];
            const Tlnk lq = lnk[q];
            if (!trig->BoxesIntersect(lp.minx - snap, lp.miny - snap, lp.maxx + snap,
                                      lp.maxy + snap, lq.minx, lq.miny, lq.maxx, lq.maxy))
                continue;
            junctions(p, q, onP);
            junctions(q, p, onQ);
            if (!onP.empty() || !onQ.empty()) {
                for (const auto& [f, e] : onP)
                    split(p, e);
                for (const auto& [f, e] : onQ)
                    split(q, e);
                continue;
            }
            if (lp.a == lq.a || lp.a == lq.b || lp.b == lq.a || lp.b == lq.b)
                continue;
            const Txyi &p1 = xyi[lp.a], &p2 = xyi[lp.b], &q1 = xyi[lq.a], &q2 = xyi[lq.b];
            if (sideOf(q1, p1, p2) * sideOf(q2, p1, p2) >= 0 ||
                sideOf(p1, q1, q2) * sideOf(p2, q1, q2) >= 0)
                continue;
            const double dx = p2.x - p1.x, dy = p2.y - p1.y;
            const double ex = q2.x - q1.x, ey = q2.y - q1.y;
            const double t = (ex * (p1.y - q1.y) - ey * (p1.x - q1.x)) / (ey * dx - ex * dy);
            const double x = p1.x + t * dx, y = p1.y + t * dy;
            // A point already made within snap stands for the crossing.
            uint32_t u = 0;
            double best = snap;
            bool found = false;
            nearPoints(x, y, [&](uint32_t w) {
                const double d = std::hypot(xyi[w].x - x, xyi[w].y - y);
                if (d <= best && (!found || d < best || w < u)) {
                    best = d;
                    u = w;
                    found = true;
                }
            });
            if (!found)
                u = pointAt(x, y);
            split(p, u);
            split(q, u);
        }
    }
    // The degree of every point: the ends of the segments that remain.
    for (Txyi& pt : xyi)
        pt.i = 0;
    for (const Tlnk& l : lnk)
        if (!l.used) {
            ++xyi[l.a].i;
            ++xyi[l.b].i;
        }
    built_ = true;
    setproc("");
}

void TvertexTidy::insertIntersections(Txyvalues& xy) {
    for (const Txyi& p : xyi) {
        if (p.i <= 2)
            continue;
        int32_t vertex = 0;
        double u = 0;
        if (toolbox().PointOnLine(p.x, p.y, snap, xy, vertex, u) && u > 0 && vertex >= 0 &&
            static_cast<size_t>(vertex) < xy.size())
            xy.insert(xy.begin() + vertex + 1, xyrec{p.x, p.y});
    }
}

void TvertexTidy::insertIntersections(TpolyXyValues& xy) {
    for (Txyvalues& ring : xy)
        insertIntersections(ring);
}

void TvertexTidy::SaveAsLines(TpolyXyValues& lines) {
    setproc("SaveAsLines");
    if (!built_)
        initLinks();
    lines.clear();
    caption("Assembling boundaries");
    // The segments at every point, in index order.
    std::vector<uint32_t>& start = scratch_->start;
    std::vector<uint32_t>& list = scratch_->list;
    start.assign(xyi.size() + 1, 0);
    for (const Tlnk& l : lnk)
        if (!l.used) {
            ++start[l.a + 1];
            ++start[l.b + 1];
        }
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    list.resize(start.back());
    {
        std::vector<uint32_t>& fill = scratch_->fill;
        fill.assign(start.begin(), start.end() - 1);
        for (size_t s = 0; s < lnk.size(); ++s)
            if (!lnk[s].used) {
                list[fill[lnk[s].a]++] = static_cast<uint32_t>(s);
                list[fill[lnk[s].b]++] = static_cast<uint32_t>(s);
            }
    }
    const auto at = [&](uint32_t point) {
        return std::span<const uint32_t>(list.data() + start[point],
                                         list.data() + start[point + 1]);
    };
    const auto pt = [&](uint32_t i) { return xyrec{xyi[i].x, xyi[i].y}; };
    bool started = true;
    for (int pass = 0; pass < 10 && (pass < 2 || started); ++pass) {
        started = false;
        for (size_t s = 0; s < lnk.size(); ++s) {
            if (lnk[s].used)
                continue;
            setpercent(static_cast<int32_t>(
                std::nearbyint(100.0 * static_cast<double>(s) / static_cast<double>(lnk.size()))));
            uint32_t from = 0;
            if (pass == 0) {
                if (xyi[lnk[s].a].i != 2)
                    from = lnk[s].a;
                else if (xyi[lnk[s].b].i != 2)
                    from = lnk[s].b;
                else
                    continue;
            } else {
                from = lnk[s].a;
            }
            uint32_t to = lnk[s].a == from ? lnk[s].b : lnk[s].a;
            lnk[s].used = true;
            started = true;
            Txyvalues line{pt(from), pt(to)};
            uint32_t before = from;
            uint32_t here = to;
            while (xyi[here].i == 2) {
                int64_t next = -1;
                for (const uint32_t c : at(here)) {
                    const uint32_t other = lnk[c].a == here ? lnk[c].b : lnk[c].a;
                    if (other != before) {
                        next = c;
                        break;
                    }
                }
                if (next < 0 || lnk[static_cast<size_t>(next)].used)
                    break;
                Tlnk& l = lnk[static_cast<size_t>(next)];
                l.used = true;
                const uint32_t other = l.a == here ? l.b : l.a;
                line.push_back(pt(other));
                before = here;
                here = other;
            }
            lines.push_back(std::move(line));
        }
    }
    setproc("");
}

void TvertexTidy::SaveAsPolygons(TgobArray& source, bool deleteIfNotInOriginal) {
    source.clear();
    TpolyXyValues lines;
    SaveAsLines(lines);
    caption("Assembling polygons");
    TlinksLite net;
    net.onPercent = onPercent;
    net.MakeFromLines(lines);
    source.append(net.allPolys(), true, false);
    if (deleteIfNotInOriginal && fg)
        for (int32_t i = source.getcount(); i-- > 0;) {
            Tgob* gob = source.getItem(i);
            source.getseed(*gob);
            if (fg->hitPoly(gob->seedx, gob->seedy) < 0)
                source.Delete(i);
        }
}

} // namespace qv
