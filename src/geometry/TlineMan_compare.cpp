// Comparing whole shapes: overlap, identity, shared and retraced edges, and joins along shared
// edges.
//
// A shared edge is a segment of one ring that runs between the same two points as a segment of
// another ring, the other way round: neighbouring polygons of one winding share their common
// boundary like this. A retraced edge is the same within one line.

#include "geometry/TboxTree.h"
#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

using lineman_p::toIndex;

namespace {

bool exactlyEqual(const xyrec& a, const xyrec& b) {
    return a.x == b.x && a.y == b.y;
}

// The box of every part, or false when there is no point at all.
bool polyBox(const TlineMan& lm, const TpolyXyValues& xy, double& x1, double& y1, double& x2,
             double& y2) {
    bool any = false;
    for (const Txyvalues& part : xy) {
        if (part.empty())
            continue;
        double a = 0, b = 0, c = 0, d = 0;
        lm.bounds(a, b, c, d, part);
        if (!any) {
            x1 = a, y1 = b, x2 = c, y2 = d;
            any = true;
        } else {
            x1 = std::min(x1, a), y1 = std::min(y1, b);
            x2 = std::max(x2, c), y2 = std::max(y2, d);
        }
    }
    return any;
}

// Whether the boxes of a and b, each grown by the equality tolerance, meet.
bool grownBoxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1,
                    double bx2, double by2) {
    const double e = trig->equality;
    return trig->BoxesIntersect(ax1 - e, ay1 - e, ax2 + e, ay2 + e, bx1 - e, by1 - e, bx2 + e,
                                by2 + e);
}

// Which of n entries a list of indexes names (indexes outside 0 .. n - 1 name none).
std::vector<bool> marks(const TiList& list, size_t n) {
    std::vector<bool> marked(n, false);
    for (const int32_t i : list)
        if (i >= 0 && static_cast<size_t>(i) < n)
            marked[static_cast<size_t>(i)] = true;
    return marked;
}

// Below this many point pairs the searches compare every pair; above it they find the points near
// a point through a grid. Both give the same answers.
constexpr size_t gridFromPairs = 4096;

// Points found by position. The grid's cells are twice the tolerance e wide, and within 2^49
// cells of the origin a point's cell is computed to better than an eighth of a cell, so a point
// within (reach - 1/4) cells of the query point, in x and in y, lies in the query's cell or in
// one of the `reach` cells on each side of it: reach 1 covers e, reach 2 covers 3e. Points
// farther out and points that are not finite are left out; they match no query point that the
// grid answers. A query point beyond 2^48 cells, or a tolerance that is not a positive number,
// is not answered, and the caller compares every pair.
class TnearPoints {
public:
    TnearPoints(double e, int reach) : reach_(reach) {
        if (e > 0 && std::isfinite(e) && std::isfinite(2 * e))
            width_ = 2 * e;
    }

    void add(const xyrec& p, int32_t id) {
        int64_t cx = 0;
        int64_t cy = 0;
        if (cell(p, gridLimit, cx, cy))
            cells_.push_back({cx, cy, id});
    }

    // Sorts the cells; call once after the last add and before the first near.
    void build() {
        std::sort(cells_.begin(), cells_.end(), [](const entry& a, const entry& b) {
            return a.cx != b.cx ? a.cx < b.cx : a.cy != b.cy ? a.cy < b.cy : a.id < b.id;
        });
    }

    // Calls f(id) for the points near p, cell by cell, the ids of one cell ascending; f returns
    // false to leave that cell. False when p cannot be answered.
    template <typename F> bool near(const xyrec& p, F&& f) const {
        int64_t cx = 0;
        int64_t cy = 0;
        if (!cell(p, queryLimit, cx, cy))
            return false;
        for (int64_t dx = -reach_; dx <= reach_; ++dx) {
            for (int64_t dy = -reach_; dy <= reach_; ++dy) {
                const entry key{cx + dx, cy + dy, 0};
                auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                                           [](const entry& a, const entry& b) {
                                               return a.cx != b.cx ? a.cx < b.cx : a.cy < b.cy;
                                           });
                for (; it != cells_.end() && it->cx == key.cx && it->cy == key.cy; ++it)
                    if (!f(it->id))
                        break;
            }
        }
        return true;
    }

private:
    struct entry {
        int64_t cx;
        int64_t cy;
        int32_t id;
    };
    static constexpr double gridLimit = 0x1p49;
    static constexpr double queryLimit = 0x1p48;

    bool cell(const xyrec& p, double limit, int64_t& cx, int64_t& cy) const {
        if (!(width_ > 0))
            return false;
        const double fx = std::floor(p.x / width_);
        const double fy = std::floor(p.y / width_);
        if (!(std::fabs(fx) < limit && std::fabs(fy) < limit))
            return false;
        cx = static_cast<int64_t>(fx);
        cy = static_cast<int64_t>(fy);
        return true;
    }

    double width_ = 0;
    int64_t reach_;
    std::vector<entry> cells_;
};

// The boxes of the parts of a polygon in a tree, each grown by twice the tolerance: the parts
// whose box, grown by the tolerance, can meet a line's box grown by the same. Parts of fewer than
// two points have no segment and meet nothing.
class TpartBoxes {
public:
    TpartBoxes(const TlineMan& lm, const TpolyXyValues& parts) : count_(parts.size()) {
        const double e = trig->equality;
        // A negative tolerance shrinks the boxes; a wider box would then not be a safe filter.
        if (!(e >= 0)) {
            everyPart_ = true;
            return;
        }
        std::vector<boxrec> boxes(parts.size(), makeBox(nan, nan, nan, nan));
        for (size_t j = 0; j < parts.size(); ++j)
            if (parts[j].size() >= 2)
                boxes[j] = grownBox(lm, parts[j], 2 * e);
        tree_ = TboxTree(boxes);
    }

    // Replaces out by the parts whose boxes can meet xy's, ascending.
    void meeting(const TlineMan& lm, const Txyvalues& xy, std::vector<int32_t>& out) const {
        out.clear();
        if (everyPart_) {
            for (size_t j = 0; j < count_; ++j)
                out.push_back(toIndex(j));
            return;
        }
        if (xy.size() < 2)
            return;
        tree_.query(grownBox(lm, xy, 2 * trig->equality), out);
        std::sort(out.begin(), out.end());
    }

private:
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    static boxrec grownBox(const TlineMan& lm, const Txyvalues& xy, double by) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lm.bounds(x1, y1, x2, y2, xy);
        return makeBox(x1 - by, y1 - by, x2 + by, y2 + by);
    }

    size_t count_;
    bool everyPart_ = false;
    TboxTree tree_;
};

// The runs of consecutive segments not in links, each as a line from the first point of its
// first segment to the second point of its last, in line order.
void unsharedRuns(const Txyvalues& xy, const TiList& links, TpolyXyValues& pieces) {
    Txyvalues piece;
    const std::vector<bool> shared = marks(links, xy.size());
    for (size_t s = 0; s + 1 < xy.size(); ++s) {
        if (shared[s]) {
            if (piece.size() >= 2)
                pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        if (piece.empty())
            piece.push_back(xy[s]);
        piece.push_back(xy[s + 1]);
    }
    if (piece.size() >= 2)
        pieces.push_back(std::move(piece));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Overlap

int32_t TlineMan::Overlap(const Txyvalues& a, const Txyvalues& b) {
    if (a.empty() || b.empty())
        return 0;
    if (!assumeBounds) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        bounds(ax1, ay1, ax2, ay2, a);
        bounds(bx1, by1, bx2, by2, b);
        if (!trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2))
            return 0;
    }
    if (a.size() == 1)
        return inLoop(a[0].x, a[0].y, b) ? 1 : 0;

    const bool closedA = exactlyEqual(a.front(), a.back());
    // Every segment midpoint of a must give the same answer; a mixed answer means a lies partly
    // inside.
    const bool inside = inLoop((a[0].x + a[1].x) / 2, (a[0].y + a[1].y) / 2, b);
    for (size_t i = 1; i + 1 < a.size(); ++i)
        if (inLoop((a[i].x + a[i + 1].x) / 2, (a[i].y + a[i + 1].y) / 2, b) != inside)
            return 2;
    // All midpoints agree: a crossing strictly inside a segment of each still makes a partial
    // overlap.
    for (size_t i = 0; i + 1 < a.size(); ++i)
        for (size_t j = 0; j + 1 < b.size(); ++j)
            if (linesCross(a[i], a[i + 1], b[j], b[j + 1]) && u1 > 0 && u1 < 1 && u2 > 0 && u2 < 1)
                return 2;
    if (inside)
        return 1;
    if (closedA && inLoop(b[0].x, b[0].y, a))
        return 3;
    return 0;
}

int32_t TlineMan::Overlap(const Txyvalues& a, const TpolyXyValues& b) {
    if (b.empty())
        return 0;
    int32_t result = Overlap(a, b[0]);
    for (size_t k = 1; k < b.size() && result != 2; ++k)
        if (Overlap(a, b[k]) == 2)
            result = 2;
    return result;
}

int32_t TlineMan::Overlap(const TpolyXyValues& a, const TpolyXyValues& b) {
    if (a.empty())
        return 0;
    int32_t result = Overlap(a[0], b);
    for (size_t k = 1; k < a.size() && result != 2; ++k)
        if (Overlap(a[k], b) == 2)
            result = 2;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Identity

bool TlineMan::identical(const Txyvalues& a, const Txyvalues& b) const {
    const size_t n = a.size();
    if (n != b.size())
        return false;
    if (n == 0)
        return true;
    size_t k = 0;
    while (k < n && !exactlyEqual(b[k], a[0]))
        ++k;
    if (k == n)
        return false;
    const bool ring = closed(a);
    if (!ring && k != 0)
        return false;
    // A ring's last point repeats its first and is not compared; the walk through b wraps from
    // its last point to its point 1, past the repeated first point.
    const size_t last = ring ? n - 1 : n;
    size_t j = k;
    for (size_t i = 1; i < last; ++i) {
        ++j;
        if (j >= n)
            j = std::min<size_t>(1, n - 1);
        if (!equal(a[i], b[j]))
            return false;
    }
    return true;
}

bool TlineMan::identical(const TpolyXyValues& a, const TpolyXyValues& b) const {
    if (a.size() != b.size())
        return false;
    if (a.size() == 1)
        return identical(a[0], b[0]);
    for (const Txyvalues& part : a) {
        if (part.empty())
            return false;
        const auto match = std::find_if(b.begin(), b.end(), [&](const Txyvalues& other) {
            return std::any_of(other.begin(), other.end(),
                               [&](const xyrec& p) { return exactlyEqual(p, part[0]); });
        });
        if (match == b.end() || !identical(part, *match))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shared and retraced edges

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB,
                        bool checkBounds) const {
    linksA.clear();
    linksB.clear();
    if (a.size() < 2 || b.size() < 2)
        return false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(bx1, by1, bx2, by2, b);
    if (checkBounds) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
        bounds(ax1, ay1, ax2, ay2, a);
        if (!grownBoxesMeet(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2))
            return false;
    }
    const double e = trig->equality;
    const auto matches = [&](const xyrec& p, size_t j) {
        return std::fabs(b[j].x - p.x) <= e && std::fabs(b[j].y - p.y) <= e;
    };
    std::optional<TnearPoints> grid;
    if (a.size() * b.size() > gridFromPairs) {
        grid.emplace(e, 1);
        for (size_t j = 0; j < b.size(); ++j)
            grid->add(b[j], toIndex(j));
        grid->build();
    }
    // m[i]: the first point of b matching point i of a, -1 for none.
    TiList m(a.size(), -1);
    for (size_t i = 0; i < a.size(); ++i) {
        const xyrec& p = a[i];
        if (checkBounds && !trig->inBox(p.x, p.y, bx1, by1, bx2, by2))
            continue;
        int32_t first = -1;
        const bool answered = grid && grid->near(p, [&](int32_t j) {
            if (first >= 0 && j >= first)
                return false;
            if (!matches(p, static_cast<size_t>(j)))
                return true;
            first = j;
            return false;
        });
        if (answered) {
            m[i] = first;
            continue;
        }
        for (size_t j = 0; j < b.size(); ++j) {
            if (matches(p, j)) {
                m[i] = toIndex(j);
                break;
            }
        }
    }
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        if (m[i] > 0 && m[i + 1] == m[i] - 1) {
            linksA.push_back(toIndex(i));
            linksB.push_back(m[i] - 1);
        }
    }
    return !linksA.empty();
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b) const {
    TiList la, lb;
    return Adjacent(a, b, la, lb, false);
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA,
                        Tpoints& linksB, bool checkBounds) const {
    linksA.clear();
    linksB.clear();
    if (checkBounds) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        if (!polyBox(*this, a, ax1, ay1, ax2, ay2) || !polyBox(*this, b, bx1, by1, bx2, by2) ||
            !grownBoxesMeet(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2))
            return false;
    }
    TiList la, lb;
    // Only parts whose boxes meet can share an edge: the parts of b that can are found through
    // their boxes.
    const TpartBoxes boxesB(*this, b);
    std::vector<int32_t> candidates;
    for (size_t i = 0; i < a.size(); ++i) {
        boxesB.meeting(*this, a[i], candidates);
        for (const int32_t jj : candidates) {
            const auto j = static_cast<size_t>(jj);
            if (!Adjacent(a[i], b[j], la, lb, true))
                continue;
            for (size_t k = 0; k < la.size(); ++k) {
                linksA.push_back({toIndex(i), la[k]});
                linksB.push_back({toIndex(j), lb[k]});
            }
        }
    }
    return !linksA.empty();
}

// Only whether such a segment exists is answered, so the order of the search is free: the
// segment ends of b are found near each point of a.
bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) const {
    const auto plain = [&](const xyrec& p, const xyrec& q) {
        for (const Txyvalues& pb : b)
            for (size_t i = 0; i + 1 < pb.size(); ++i)
                if (equal(p, pb[i + 1]) && equal(q, pb[i]))
                    return true;
        return false;
    };
    size_t pointsA = 0;
    size_t pointsB = 0;
    for (const Txyvalues& pa : a)
        pointsA += pa.size();
    for (const Txyvalues& pb : b)
        pointsB += pb.size();
    if (pointsA * pointsB <= gridFromPairs) {
        for (const Txyvalues& pa : a)
            for (size_t k = 0; k + 1 < pa.size(); ++k)
                if (plain(pa[k], pa[k + 1]))
                    return true;
        return false;
    }
    // The id of the second point of a segment of b: its point index, after those of the parts
    // before it.
    TnearPoints grid(trig->equality, 1);
    std::vector<std::pair<size_t, size_t>> where;
    where.reserve(pointsB);
    for (size_t j = 0; j < b.size(); ++j) {
        for (size_t t = 1; t < b[j].size(); ++t) {
            grid.add(b[j][t], static_cast<int32_t>(where.size()));
            where.emplace_back(j, t);
        }
    }
    grid.build();
    for (const Txyvalues& pa : a) {
        for (size_t k = 0; k + 1 < pa.size(); ++k) {
            bool found = false;
            const bool answered = grid.near(pa[k], [&](int32_t point) {
                const auto [j, t] = where[static_cast<size_t>(point)];
                if (!found)
                    found = equal(pa[k], b[j][t]) && equal(pa[k + 1], b[j][t - 1]);
                return !found;
            });
            if (!answered)
                found = plain(pa[k], pa[k + 1]);
            if (found)
                return true;
        }
    }
    return false;
}

// Each segment i takes the last later segment j that retraces it. On long lines the segments j
// are found through the grid of their second points, placed where the points were given: a point
// moves by at most the tolerance each time a segment it ends is linked, and that happens at most
// twice, so a match lies within three tolerances of its grid place, which a reach of two cells
// covers.
bool TlineMan::SelfAdjacent(Txyvalues& xy, TiList& links) const {
    links.clear();
    const auto n = static_cast<int64_t>(xy.size());
    if (n < 4)
        return false;
    std::vector<bool> linked(xy.size(), false);
    const auto retraces = [&](size_t i, size_t j) {
        return !linked[j] && equal(xy[i], xy[j + 1]) && equal(xy[i + 1], xy[j]);
    };
    std::optional<TnearPoints> grid;
    if (xy.size() * xy.size() > gridFromPairs) {
        grid.emplace(trig->equality, 2);
        for (size_t t = 3; t < xy.size(); ++t)
            grid->add(xy[t], toIndex(t));
        grid->build();
    }
    for (int64_t i = 0; i <= n - 3; ++i) {
        const auto si = static_cast<size_t>(i);
        if (linked[si])
            continue;
        int64_t found = -1;
        const bool answered = grid && grid->near(xy[si], [&](int32_t t) {
            const int64_t j = t - 1;
            if (j > found && j >= i + 2 && j <= n - 2 && retraces(si, static_cast<size_t>(j)))
                found = j;
            return true;
        });
        if (!answered) {
            for (int64_t j = n - 2; j >= i + 2; --j) {
                if (retraces(si, static_cast<size_t>(j))) {
                    found = j;
                    break;
                }
            }
        }
        if (found < 0)
            continue;
        const auto sj = static_cast<size_t>(found);
        // The retracing segment takes the earlier one's points exactly, so that later joins meet
        // without a gap.
        xy[sj + 1] = xy[si];
        xy[sj] = xy[si + 1];
        linked[si] = true;
        linked[sj] = true;
        links.push_back(static_cast<int32_t>(i));
        links.push_back(static_cast<int32_t>(found));
    }
    return !links.empty();
}

bool TlineMan::SelfAdjacent(TpolyXyValues& xy, std::vector<TiList>& links) const {
    links.assign(xy.size(), TiList{});
    bool any = false;
    for (size_t k = 0; k < xy.size(); ++k)
        if (SelfAdjacent(xy[k], links[k]))
            any = true;
    return any;
}

// ---------------------------------------------------------------------------------------------
// Joins

bool TlineMan::Join(Txyvalues& a, const Txyvalues& b, bool checkbounds) {
    TiList linksA, linksB;
    if (!Adjacent(a, b, linksA, linksB, checkbounds))
        return false;
    if (linksA.size() + 1 >= a.size()) {
        a.clear();
        return true;
    }
    // What is left of both rings once the shared edges are gone; every piece is kept, however
    // short, since a single unshared segment is still part of the joined boundary.
    TpolyXyValues pieces;
    unsharedRuns(a, linksA, pieces);
    unsharedRuns(b, linksB, pieces);
    StitchLines(pieces);
    if (pieces.empty())
        a.clear();
    else
        a = std::move(pieces[0]);
    return true;
}

bool TlineMan::Join(TpolyXyValues& a, const TpolyXyValues& b, bool checkbounds,
                    bool allowseparated) {
    if (a.size() == 1 && b.size() == 1) {
        if (Join(a[0], b[0], checkbounds))
            return true;
        if (!allowseparated)
            return false;
        a.push_back(b[0]);
        return true;
    }
    if (checkbounds && !allowseparated) {
        double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
        if (!polyBox(*this, a, ax1, ay1, ax2, ay2) || !polyBox(*this, b, bx1, by1, bx2, by2) ||
            !grownBoxesMeet(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2))
            return false;
    }
    bool result = false;
    std::vector<bool> joined(b.size(), false);
    // A ring join with its bounds check joins only parts whose boxes meet. A join changes the
    // part, so the parts of b that can meet it are found again after each one.
    const TpartBoxes boxesB(*this, b);
    std::vector<int32_t> candidates;
    for (Txyvalues& part : a) {
        size_t from = 0;
        bool again = true;
        while (again && part.size() >= 2) {
            again = false;
            boxesB.meeting(*this, part, candidates);
            for (const int32_t jj : candidates) {
                const auto j = static_cast<size_t>(jj);
                if (j < from || joined[j])
                    continue;
                if (Join(part, b[j], true)) {
                    joined[j] = true;
                    result = true;
                    from = j + 1;
                    again = true;
                    break;
                }
            }
        }
    }
    erase_if(a, [](const Txyvalues& part) { return part.empty(); });
    for (size_t j = 0; j < b.size(); ++j)
        if (!joined[j])
            a.push_back(b[j]);
    return result || allowseparated;
}

bool TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy) {
    Txyvalues line = a;
    TiList links;
    if (!SelfAdjacent(line, links))
        return false;
    xy.clear();
    // A point that starts a retraced segment closes the open piece; the point after it starts
    // the next one. One-point pieces are no lines and are dropped.
    Txyvalues piece;
    const std::vector<bool> starts = marks(links, line.size());
    for (size_t p = 0; p < line.size(); ++p) {
        if (starts[p]) {
            if (!piece.empty()) {
                piece.push_back(line[p]);
                if (piece.size() >= 2)
                    xy.push_back(std::move(piece));
                piece.clear();
            }
        } else {
            piece.push_back(line[p]);
        }
    }
    if (piece.size() >= 2)
        xy.push_back(std::move(piece));
    StitchLines(xy);
    return true;
}

bool TlineMan::SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy) {
    xy.clear();
    TpolyXyValues copy = a;
    std::vector<TiList> links;
    if (!SelfAdjacent(copy, links))
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        TpolyXyValues pieces;
        if (!links[k].empty() && SelfJoin(a[k], pieces))
            xy.insert(xy.end(), pieces.begin(), pieces.end());
        else
            xy.push_back(a[k]);
    }
    return true;
}

} // namespace qv
