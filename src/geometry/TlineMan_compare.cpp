// Comparing whole shapes: overlap, identity, shared and retraced edges, and joins along shared
// edges.
//
// A shared edge is a segment of one ring that runs between the same two points as a segment of
// another ring, the other way round: neighbouring polygons of one winding share their common
// boundary like this. A retraced edge is the same within one line.

#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

using lineman_p::toIndex;

namespace {

bool contains(const TiList& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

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

// The runs of consecutive segments not in links, each as a line from the first point of its
// first segment to the second point of its last, in line order.
void unsharedRuns(const Txyvalues& xy, const TiList& links, TpolyXyValues& pieces) {
    Txyvalues piece;
    for (size_t s = 0; s + 1 < xy.size(); ++s) {
        if (contains(links, toIndex(s))) {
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
    // m[i]: the first point of b matching point i of a, -1 for none.
    TiList m(a.size(), -1);
    for (size_t i = 0; i < a.size(); ++i) {
        const xyrec& p = a[i];
        if (checkBounds && !trig->inBox(p.x, p.y, bx1, by1, bx2, by2))
            continue;
        for (size_t j = 0; j < b.size(); ++j) {
            if (std::fabs(b[j].x - p.x) <= e && std::fabs(b[j].y - p.y) <= e) {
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
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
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

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) const {
    for (const Txyvalues& pa : a)
        for (const Txyvalues& pb : b)
            for (size_t k = 0; k + 1 < pa.size(); ++k)
                for (size_t i = 0; i + 1 < pb.size(); ++i)
                    if (equal(pa[k], pb[i + 1]) && equal(pa[k + 1], pb[i]))
                        return true;
    return false;
}

bool TlineMan::SelfAdjacent(Txyvalues& xy, TiList& links) const {
    links.clear();
    const auto n = static_cast<int64_t>(xy.size());
    for (int64_t i = 0; i <= n - 3; ++i) {
        if (contains(links, static_cast<int32_t>(i)))
            continue;
        const auto si = static_cast<size_t>(i);
        for (int64_t j = n - 2; j >= i + 2; --j) {
            if (contains(links, static_cast<int32_t>(j)))
                continue;
            const auto sj = static_cast<size_t>(j);
            if (equal(xy[si], xy[sj + 1]) && equal(xy[si + 1], xy[sj])) {
                // The retracing segment takes the earlier one's points exactly, so that later
                // joins meet without a gap.
                xy[sj + 1] = xy[si];
                xy[sj] = xy[si + 1];
                links.push_back(static_cast<int32_t>(i));
                links.push_back(static_cast<int32_t>(j));
                break;
            }
        }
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
    for (Txyvalues& part : a) {
        for (size_t j = 0; j < b.size(); ++j) {
            if (joined[j])
                continue;
            if (Join(part, b[j], true)) {
                joined[j] = true;
                result = true;
            }
        }
    }
    std::erase_if(a, [](const Txyvalues& part) { return part.empty(); });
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
    for (size_t p = 0; p < line.size(); ++p) {
        if (contains(links, toIndex(p))) {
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
